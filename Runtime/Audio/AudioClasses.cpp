#include "Runtime/Audio/AudioClasses.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/MovieTexture.h"
#include "Runtime/Audio/SampleClip.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

namespace
{
ClassRegistration AudioClassRegistration(const ClassRecord& base, ClassRecord::Factory factory, const char* name,
                                         int32_t classID, int32_t size, ClassRecord& record)
{
    return ClassRegistration{&base, factory, name, "", classID, size, kClassRecordUnnumbered, 0, false, false, false,
                             false, false, &record, nullptr, nullptr, nullptr};
}
} // namespace

void RegisterAudioClasses(TypeRegistry& registry)
{
    // The module's order: a derived clip may come before its base, the numbering follows the bases.
    RegisterClass(registry, AudioClassRegistration(g_GlobalGameManagerClassRecord, &ObjectFactory<AudioManager>,
                                                   "AudioManager", 11, sizeof(AudioManager), g_AudioManagerClassRecord));
    RegisterClass(registry, AudioClassRegistration(g_SampleClipClassRecord, &ObjectFactory<AudioClip>, "AudioClip", 83,
                                                   sizeof(AudioClip), g_AudioClipClassRecord));
    RegisterClass(registry, AudioClassRegistration(g_NamedObjectClassRecord, &ObjectFactory<SampleClip>, "SampleClip",
                                                   271, sizeof(SampleClip), g_SampleClipClassRecord));
    RegisterClass(registry, AudioClassRegistration(g_TextureClassRecord, &ObjectFactory<MovieTexture>, "MovieTexture",
                                                   152, sizeof(MovieTexture), g_MovieTextureClassRecord));
}
