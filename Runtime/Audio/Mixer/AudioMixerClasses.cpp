#include "Runtime/Audio/Mixer/AudioMixerClasses.h"

#include "Runtime/Audio/Mixer/AudioMixer.h"
#include "Runtime/Audio/Mixer/AudioMixerGroup.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

namespace audio_mixer_classes
{
template<class Asset>
void RegisterNamedAudioClass(TypeRegistry& registry, const char* name, int32_t classID, ClassRecord& record)
{
    RegisterClass(registry, AudioClassRegistration(g_NamedObjectClassRecord, &ObjectFactory<Asset>, name, classID,
                                                   sizeof(Asset), record));
}

void RegisterAudioMixerClass(TypeRegistry& registry)
{
    RegisterNamedAudioClass<AudioMixer>(registry, "AudioMixer", 240, g_AudioMixerClassRecord);
    InstallAudioMixerHooks();
}

void RegisterAudioMixerGroupClass(TypeRegistry& registry)
{
    RegisterNamedAudioClass<AudioMixerGroup>(registry, "AudioMixerGroup", 273, g_AudioMixerGroupClassRecord);
}

void RegisterAudioMixerSnapshotClass(TypeRegistry& registry)
{
    RegisterNamedAudioClass<AudioMixerSnapshot>(registry, "AudioMixerSnapshot", 272, g_AudioMixerSnapshotClassRecord);
}

constexpr AudioClassRow kAudioMixerClassTable[kAudioMixerClassRowCount] = {
    {240, "AudioMixer", &RegisterAudioMixerClass},
    {273, "AudioMixerGroup", &RegisterAudioMixerGroupClass},
    {272, "AudioMixerSnapshot", &RegisterAudioMixerSnapshotClass},
};
} // namespace audio_mixer_classes

const AudioClassRow* GetAudioMixerClassTable()
{
    return audio_mixer_classes::kAudioMixerClassTable;
}
