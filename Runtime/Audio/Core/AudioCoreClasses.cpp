#include "Runtime/Audio/Core/AudioCoreClasses.h"

#include "Runtime/Audio/Core/AudioBuiltinFilters.h"
#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/Audio/Core/AudioFilter.h"
#include "Runtime/Audio/Core/AudioListener.h"
#include "Runtime/Audio/Core/AudioLowPassFilter.h"
#include "Runtime/Audio/Core/AudioManager.h"
#include "Runtime/Audio/Core/AudioReverbFilter.h"
#include "Runtime/Audio/Core/AudioReverbZone.h"
#include "Runtime/Audio/Core/AudioSource.h"
#include "Runtime/Audio/Core/SampleClip.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

ClassRegistration AudioClassRegistration(const ClassRecord& base, ClassRecord::Factory factory, const char* name,
                                         int32_t classID, int32_t size, ClassRecord& record)
{
    return ClassRegistration{&base, factory, name, "", classID, size, kClassRecordUnnumbered, 0, false, false, false,
                             false, false, &record, nullptr, nullptr, nullptr};
}

ClassRegistration AbstractAudioClassRegistration(const ClassRecord& base, const char* name, int32_t classID,
                                                 int32_t size, ClassRecord& record)
{
    return ClassRegistration{&base, nullptr, name, "", classID, size, kClassRecordUnnumbered, 0, true, false, false,
                             false, false, &record, nullptr, nullptr, nullptr};
}

void RegisterAudioClassRows(TypeRegistry& registry, const AudioClassRow* rows, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (rows[i].registerClass != nullptr)
            rows[i].registerClass(registry);
    }
}

namespace audio_core_classes
{
void RegisterAudioBehaviourClass(TypeRegistry& registry)
{
    RegisterClass(registry, AbstractAudioClassRegistration(g_BehaviourClassRecord, "AudioBehaviour", 180,
                                                           sizeof(AudioBehaviour), g_AudioBehaviourClassRecord));
}

void RegisterAudioFilterClass(TypeRegistry& registry)
{
    RegisterClass(registry, AbstractAudioClassRegistration(g_BehaviourClassRecord, "AudioFilter", 181,
                                                           sizeof(AudioFilter), g_AudioFilterClassRecord));
}

void RegisterAudioListenerClass(TypeRegistry& registry)
{
    ClassRegistration registration = AudioClassRegistration(g_AudioBehaviourClassRecord, &ObjectFactory<AudioListener>,
                                                            "AudioListener", 81, sizeof(AudioListener),
                                                            g_AudioListenerClassRecord);
    registration.initializeClass = &AudioListener::InitializeClass;
    RegisterClass(registry, registration);
}

void RegisterAudioSourceClass(TypeRegistry& registry)
{
    ClassRegistration registration = AudioClassRegistration(g_AudioBehaviourClassRecord, &ObjectFactory<AudioSource>,
                                                            "AudioSource", 82, sizeof(AudioSource), g_AudioSourceClassRecord);
    registration.initializeClass = &AudioSource::InitializeClass;
    RegisterClass(registry, registration);
}

template<class Filter>
void RegisterFilterClass(TypeRegistry& registry, const char* name, int32_t classID, ClassRecord& record)
{
    RegisterClass(registry, AudioClassRegistration(g_AudioFilterClassRecord, &ObjectFactory<Filter>, name, classID,
                                                   sizeof(Filter), record));
}

void RegisterAudioLowPassFilterClass(TypeRegistry& registry)
{
    RegisterFilterClass<AudioLowPassFilter>(registry, "AudioLowPassFilter", 169, g_AudioLowPassFilterClassRecord);
}

void RegisterAudioHighPassFilterClass(TypeRegistry& registry)
{
    RegisterFilterClass<AudioHighPassFilter>(registry, "AudioHighPassFilter", 165, g_AudioHighPassFilterClassRecord);
}

void RegisterAudioChorusFilterClass(TypeRegistry& registry)
{
    RegisterFilterClass<AudioChorusFilter>(registry, "AudioChorusFilter", 166, g_AudioChorusFilterClassRecord);
}

void RegisterAudioEchoFilterClass(TypeRegistry& registry)
{
    RegisterFilterClass<AudioEchoFilter>(registry, "AudioEchoFilter", 168, g_AudioEchoFilterClassRecord);
}

void RegisterAudioDistortionFilterClass(TypeRegistry& registry)
{
    RegisterFilterClass<AudioDistortionFilter>(registry, "AudioDistortionFilter", 170,
                                               g_AudioDistortionFilterClassRecord);
}

void RegisterAudioReverbFilterClass(TypeRegistry& registry)
{
    RegisterFilterClass<AudioReverbFilter>(registry, "AudioReverbFilter", 164, g_AudioReverbFilterClassRecord);
}

void RegisterAudioReverbZoneClass(TypeRegistry& registry)
{
    RegisterClass(registry, AudioClassRegistration(g_BehaviourClassRecord, &ObjectFactory<AudioReverbZone>,
                                                   "AudioReverbZone", 167, sizeof(AudioReverbZone),
                                                   g_AudioReverbZoneClassRecord));
}

void RegisterAudioManagerClass(TypeRegistry& registry)
{
    RegisterClass(registry, AudioClassRegistration(g_GlobalGameManagerClassRecord, &ObjectFactory<AudioManager>,
                                                   "AudioManager", 11, sizeof(AudioManager), g_AudioManagerClassRecord));
}

// A derived clip registers before its base; the numbering follows the bases.
void RegisterAudioClipClass(TypeRegistry& registry)
{
    RegisterClass(registry, AudioClassRegistration(g_SampleClipClassRecord, &ObjectFactory<AudioClip>, "AudioClip", 83,
                                                   sizeof(AudioClip), g_AudioClipClassRecord));
}

void RegisterSampleClipClass(TypeRegistry& registry)
{
    RegisterClass(registry, AudioClassRegistration(g_NamedObjectClassRecord, &ObjectFactory<SampleClip>, "SampleClip", 271,
                                                   sizeof(SampleClip), g_SampleClipClassRecord));
}

// Each issue that brings a class fills its row.
constexpr AudioClassRow kAudioCoreClassTable[kAudioCoreClassRowCount] = {
    {11, "AudioManager", &RegisterAudioManagerClass},
    {81, "AudioListener", &RegisterAudioListenerClass},
    {82, "AudioSource", &RegisterAudioSourceClass},
    {83, "AudioClip", &RegisterAudioClipClass},
    {180, "AudioBehaviour", &RegisterAudioBehaviourClass},
    {271, "SampleClip", &RegisterSampleClipClass},
    {164, "AudioReverbFilter", &RegisterAudioReverbFilterClass},
    {165, "AudioHighPassFilter", &RegisterAudioHighPassFilterClass},
    {166, "AudioChorusFilter", &RegisterAudioChorusFilterClass},
    {167, "AudioReverbZone", &RegisterAudioReverbZoneClass},
    {168, "AudioEchoFilter", &RegisterAudioEchoFilterClass},
    {169, "AudioLowPassFilter", &RegisterAudioLowPassFilterClass},
    {170, "AudioDistortionFilter", &RegisterAudioDistortionFilterClass},
    {181, "AudioFilter", &RegisterAudioFilterClass},
};
} // namespace audio_core_classes

const AudioClassRow* GetAudioCoreClassTable()
{
    return audio_core_classes::kAudioCoreClassTable;
}
