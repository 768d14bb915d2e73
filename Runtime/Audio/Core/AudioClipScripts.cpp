// Clips whose samples come from scripts: the user sound they are made as, and the kit callbacks
// that read its samples from, and report its jumps to, the clip's managed wrapper.
#include "Runtime/Audio/Core/AudioClip.h"

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Audio/Core/AudioManagedClasses.h"
#include "Runtime/Audio/Core/AudioScriptBuffers.h"
#include "Runtime/Audio/Core/Sound/SoundManager.h"
#include "Runtime/Audio/Core/Sound/SoundMessages.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Threads/Primitives/Mutex.h"

#include <cstring>

namespace audio_clip_scripts
{
const char* const kScriptClipSource = "Runtime/Audio/AudioClip";
const char* const kCreateCall = "GetSoundManager()->CreateSoundInternal (GetName(), mode, &exinfo, m_Sound, 0, this)";

ScriptingMethod InstanceMethod(void* method)
{
    ScriptingMethod result;
    result.method = static_cast<MonoMethod*>(method);
    result.isInstance = method != nullptr;
    return result;
}
} // namespace audio_clip_scripts

using namespace audio_clip_scripts;

bool AudioClip::CreateUserSound(const char* name, int32_t lengthFrames, int32_t channels, int32_t frequency, bool stream)
{
    if (IsAudioDisabled())
        return false;
    AudioClipLegacyData& legacy = m_LegacyData != nullptr ? *m_LegacyData : CreateLegacyData();
    m_Sound.Release();
    if (!m_Resource.m_Source.empty())
        if (SoundManager* manager = GetSoundManager())
            manager->UnloadClip(this);
    m_Channels = static_cast<int16_t>(channels);
    m_BitsPerSample = 32;
    m_Frequency = frequency;
    legacy.userSound = true;
    legacy.lengthFrames = lengthFrames;
    legacy.stream = stream;
    legacy.sampleFormat = SoundKit::kFormatPCMFloat;
    SetName(name != nullptr ? name : "");
    legacy.scriptingDomain = nullptr;
    legacy.readerMethod = nullptr;
    legacy.setPositionMethod = nullptr;
    if (GetMonoRuntimeFunctions().mono_domain_get != nullptr)
    {
        legacy.scriptingDomain = ScriptingDomainGet();
        if (legacy.scriptingDomain != nullptr && GetManagedWrapper(this) != nullptr)
            if (const AudioManagedClasses* classes = GetAudioManagedClasses())
            {
                legacy.readerMethod = classes->invokePCMReaderCallback.method;
                legacy.setPositionMethod = classes->invokePCMSetPositionCallback.method;
            }
    }
    m_Sound = CreateSound();
    return true;
}

SoundHandle AudioClip::CreateScriptSound()
{
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return SoundHandle();
    const AudioClipLegacyData& legacy = *m_LegacyData;
    // Frames times four bytes times channels, which 32 bits would wrap into a short sound.
    const int64_t bytes = static_cast<int64_t>(legacy.lengthFrames) * 4 * static_cast<int64_t>(m_Channels);
    SoundKit::CreateSoundExInfo exinfo = {};
    exinfo.cbsize = sizeof(exinfo);
    exinfo.length = static_cast<uint32_t>(bytes);
    exinfo.numchannels = m_Channels;
    exinfo.defaultfrequency = static_cast<int32_t>(m_Frequency);
    exinfo.format = legacy.sampleFormat;
    exinfo.suggestedsoundtype = legacy.audioType;
    exinfo.pcmreadcallback = &AudioClip::ScriptPCMReadCallback;
    exinfo.pcmsetposcallback = &AudioClip::ScriptPCMSetPositionCallback;
    const uint32_t mode = SoundKit::kModeOpenUser | SoundKit::kModeSoftware | SoundKit::kMode3D | SoundKit::kModeLoopNormal |
                          (legacy.stream ? SoundKit::kModeCreateStream : SoundKit::kModeCreateSample);
    SoundKit::Result result = SoundKit::kErrInvalidParam;
    if (bytes >= 0 && bytes <= static_cast<int64_t>(0xFFFFFFFFu))
        result = manager->CreateSoundInternal(GetName(), mode, &exinfo, m_Sound, 0, this);
    else
        m_Sound = SoundHandle();
    SOUND_KIT_CHECK(kScriptClipSource, result, kCreateCall);
    return m_Sound;
}

SoundKit::Result AudioClip::ScriptPCMReadCallback(SoundKit::Sound* sound, void* data, unsigned int length)
{
    AudioClip* clip = GetClipOfSound(sound);
    if (clip == nullptr)
        return SoundKit::kErrFileEOF;
    if (clip->ReportNonLegacy("static FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD_SOUND*, void*, unsigned int)"))
        return SoundKit::kErrFileEOF;
    const AudioClipLegacyData& legacy = *clip->m_LegacyData;
    if (legacy.readerMethod == nullptr || data == nullptr)
        return SoundKit::kOK;
    ScopedAudioScriptThread thread(static_cast<ScriptingDomainPtr>(legacy.scriptingDomain));
    const ScriptingObjectPtr wrapper = thread.IsReady() ? GetManagedWrapper(clip) : nullptr;
    if (wrapper == nullptr)
        return SoundKit::kOK;
    // The managed side never gets an array past the reader array's capacity: a larger request is
    // read in calls of that many floats, until one throws.
    uint8_t* destination = static_cast<uint8_t*>(data);
    uint32_t floats = length / sizeof(float);
    while (floats > 0)
    {
        const uint32_t count = floats < AudioScriptBuffers::kReaderCapacity ? floats : AudioScriptBuffers::kReaderCapacity;
        Mutex::AutoLock lock(AudioScriptBuffers::GetReaderMutex());
        const ScriptingArrayPtr array = AudioScriptBuffers::GetReaderArray(count);
        if (array == nullptr)
            break;
        ManagedMethodCall call;
        call.InitWithTarget(wrapper, InstanceMethod(legacy.readerMethod));
        call.arguments.AddManagedObject(array);
        call.contextInstanceID = clip->GetInstanceID();
        ScriptingObjectPtr exception = nullptr;
        call.Invoke(exception);
        if (exception != nullptr)
            break;
        memcpy(destination, GetScriptingArrayElementPtr(array, 0, sizeof(float)), static_cast<size_t>(count) * sizeof(float));
        destination += static_cast<size_t>(count) * sizeof(float);
        floats -= count;
    }
    return SoundKit::kOK;
}

SoundKit::Result AudioClip::ScriptPCMSetPositionCallback(SoundKit::Sound* sound, int subsound, unsigned int position,
                                                         uint32_t timeUnit)
{
    (void)subsound;
    (void)timeUnit;
    AudioClip* clip = GetClipOfSound(sound);
    if (clip == nullptr)
        return SoundKit::kErrFileCouldNotSeek;
    if (clip->ReportNonLegacy("static FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback(FMOD_SOUND*, int, unsigned int, "
                              "FMOD_TIMEUNIT)"))
        return SoundKit::kErrFileCouldNotSeek;
    const AudioClipLegacyData& legacy = *clip->m_LegacyData;
    if (legacy.setPositionMethod == nullptr)
        return SoundKit::kOK;
    ScopedAudioScriptThread thread(static_cast<ScriptingDomainPtr>(legacy.scriptingDomain));
    const ScriptingObjectPtr wrapper = thread.IsReady() ? GetManagedWrapper(clip) : nullptr;
    if (wrapper == nullptr)
        return SoundKit::kOK;
    ManagedMethodCall call;
    call.InitWithTarget(wrapper, InstanceMethod(legacy.setPositionMethod));
    call.arguments.AddInt(static_cast<int32_t>(position));
    call.contextInstanceID = clip->GetInstanceID();
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(exception);
    return SoundKit::kOK;
}
