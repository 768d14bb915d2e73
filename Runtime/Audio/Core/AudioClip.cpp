#include "Runtime/Audio/Core/AudioClip.h"

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Audio/Core/AudioClipMovie.h"
#include "Runtime/Audio/Core/AudioManager.h"
#include "Runtime/Audio/Core/Sound/SoundManager.h"
#include "Runtime/Audio/Core/Sound/SoundMessages.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Web/AudioStreamSource.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Startup/StaticObjectHolder.h"
#include "Runtime/Threads/Primitives/Mutex.h"

constinit ClassRecord g_AudioClipClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace
{
// The lock of the clips' byte queues: made by a runtime initialisation entry, destroyed by its
// cleanup.
constinit StaticObjectHolder g_AudioClipQueueMutexHolder = {nullptr, kMemAudio, 16, "", ""};
RuntimeInitCleanupRegistrar g_AudioClipQueueMutexRegistrar(&StaticObjectHolderInit<Mutex>,
                                                            &StaticObjectHolderCleanup<Mutex>, 0,
                                                            &g_AudioClipQueueMutexHolder);
} // namespace

Mutex& GetAudioClipQueueMutex()
{
    return *StaticObjectHolderGetOrCreate<Mutex>(g_AudioClipQueueMutexHolder);
}

namespace audio_clip
{
const char* const kClipSource = "Runtime/Audio/AudioClip";
const char* const kTrackerInBackground =
    "At present background loading of tracked music files is not supported and will therefore block the system. "
    "Consider changing the load type of the AudioClip such that it is loaded when the scene is initialized.";
const char* const kSetDelayCall =
    "channel->setDelay (FMOD_DELAYTYPE_DSPCLOCK_START, Zanth_HiWord(startTime), Zanth_LoWord(startTime))";

// Compression formats whose sounds the kit is asked to mix in hardware.
bool IsHardwareCompression(int32_t format)
{
    const uint32_t value = static_cast<uint32_t>(format);
    return value == 4 || value == 5 || value == 8;
}

// A product of stored values as a frame count: NaN and negatives give 0, values past the range the
// largest count, so that the conversion is always defined.
uint32_t SaturatedFrames(float frames)
{
    if (!(frames > 0.0f))
        return 0;
    if (frames >= 4294967296.0f)
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(frames);
}

// A script's sound's length as the kit counts it, whole milliseconds of its frames at its rate.
float ScriptSoundLengthMS(int32_t frames, int32_t frequency)
{
    if (frames <= 0 || frequency <= 0)
        return 0.0f;
    const uint64_t milliseconds =
        static_cast<uint64_t>(static_cast<double>(frames) * 1000.0 / static_cast<float>(frequency));
    return static_cast<float>(milliseconds > 0xffffffffu ? 0xffffffffu : milliseconds);
}
} // namespace audio_clip

using namespace audio_clip;

AudioClip::AudioClip(MemoryLabel label, ObjectCreationMode mode)
    : SampleClip(label, mode), m_LegacyData(nullptr), m_PendingSoundInstance(nullptr)
{
}

AudioClip::~AudioClip()
{
    FreeLegacyData();
}

void AudioClip::FreeLegacyData()
{
    if (m_LegacyData == nullptr)
        return;
    if (m_LegacyData->queueBegin != nullptr)
        FreeWithLabel(m_LegacyData->queueBegin, kMemAudioData);
    ZANTH_DELETE(m_LegacyData, kMemAudio);
    m_LegacyData = nullptr;
}

AudioClipLegacyData& AudioClip::CreateLegacyData()
{
    FreeLegacyData();
    m_LegacyData = ZANTH_NEW(AudioClipLegacyData, kMemAudio)();
    return *m_LegacyData;
}

uint32_t AudioClip::GetFMODMode() const
{
    uint32_t mode = (IsHardwareCompression(m_CompressionFormat) ? SoundKit::kModeHardware : SoundKit::kModeSoftware) |
                    SoundKit::kMode3D | SoundKit::kModeLoopNormal;
    if (m_IsTrackerFormat)
    {
        mode |= SoundKit::kModeAccurateTime;
        if (m_LoadInBackground)
            EmitLogMessage(kTrackerInBackground, 0, "", 0, kLogModeError, GetInstanceID(), 0, 0);
    }
    else if (m_LoadInBackground)
        mode |= SoundKit::kModeNonBlocking;

    // Short clips are never streamed; compressed multichannel data streams instead of staying
    // compressed in memory.
    if (m_Channels <= 2 && m_Length < 0.5f && m_LoadType == kStreaming)
        mode |= SoundKit::kModeCreateCompressedSample;
    else if (m_Channels > 2 && m_CompressionFormat != 0 && m_LoadType == kCompressedInMemory)
        mode |= SoundKit::kModeCreateStream;
    else if (m_LoadType == kDecompressOnLoad)
        mode |= SoundKit::kModeCreateSample;
    else if (m_LoadType == kCompressedInMemory)
        mode |= SoundKit::kModeCreateCompressedSample;
    else if (m_LoadType == kStreaming)
        mode |= SoundKit::kModeCreateStream;
    return mode;
}

uint32_t AudioClip::GetHandleFlags() const
{
    if ((GetFMODMode() & SoundKit::kModeCreateStream) != 0)
        return kSoundFlagInstancePerChannel;
    if (m_IsTrackerFormat && m_LoadType == kCompressedInMemory)
        return kSoundFlagInstancePerChannel;
    return 0;
}

void AudioClip::MakeAssetSound()
{
    if (m_Resource.m_Source.empty())
        return;
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return;
    m_Sound = manager->GetHandle(m_Resource, m_SubsoundIndex, GetFMODMode(), GetHandleFlags(), this, false);
}

bool AudioClip::LoadAudioData()
{
    if (IsAudioDisabled())
        return true;
    if (m_Resource.m_Source.empty())
        return true;
    MakeAssetSound();
    if (!m_PreloadAudioData)
        if (SoundManager* manager = GetSoundManager())
            manager->RegisterModifiedClip(this);
    return true;
}

bool AudioClip::ReloadSound()
{
    if (IsAudioDisabled())
        return false;
    m_Sound.Release();
    if (!m_Resource.m_Source.empty())
        if (SoundManager* manager = GetSoundManager())
            manager->UnloadClip(this);
    m_Sound = CreateSound();
    if (m_Sound.GetInstance() == nullptr)
        return false;
    if (m_LegacyData != nullptr)
        m_LegacyData->soundPending = 0;
    return true;
}

SoundHandle AudioClip::CreateSound()
{
    if (IsAudioDisabled())
        return SoundHandle();
    if (m_LegacyData != nullptr)
    {
        if (m_LegacyData->userSound)
            return CreateScriptSound();
        return m_LegacyData->external ? CreateExternalSound() : m_Sound;
    }
    MakeAssetSound();
    return m_Sound;
}

void AudioClip::ReleaseSound()
{
    const AudioManager* audio = GetAudioManagerOrNull();
    if (audio != nullptr && audio->IsAudioDisabled())
        return;
    m_Sound.Release();
    if (audio != nullptr && !m_Resource.m_Source.empty())
        if (SoundManager* manager = GetSoundManager())
            manager->UnloadClip(this);
}

void AudioClip::AfterLoadThreaded()
{
    if (IsAudioDisabled() || !m_PreloadAudioData || m_LoadType == kStreaming || m_Resource.m_Source.empty())
        return;
    // A failed instance is kept too, for the main thread's hook to destroy.
    CreateFMODSoundInstanceThreaded(&m_PendingSoundInstance, m_Resource.m_Source.c_str(), GetFMODMode(), this,
                                    static_cast<unsigned int>(m_Resource.m_Size),
                                    static_cast<unsigned int>(m_Resource.m_Offset));
}

void AudioClip::AfterLoad(int32_t mode)
{
    SampleClip::AfterLoad(mode);
    if ((mode & 2) != 0)
    {
        SoundHandle::Instance* pending = m_PendingSoundInstance;
        m_PendingSoundInstance = nullptr;
        SoundManager* manager = GetSoundManager();
        if (pending == nullptr)
            return;
        if (manager == nullptr || pending->m_LoadState == SoundHandleShared::kLoadStateFailed)
        {
            // The kit refused the sound, or sound went down between the two hooks: nothing will
            // list the instance, and the clip stays without a sound.
            DestroySoundInstance(pending);
            return;
        }
        m_Sound = manager->IntegrateFMODSound(pending, m_Resource, GetHandleFlags(), m_SubsoundIndex,
                                              SoundHandleShared::kLoadStateLoading);
        return;
    }
    if (m_PreloadAudioData && m_LoadType != kStreaming)
        ReloadSound();
}

void AudioClip::PrepareForDestruction()
{
    const AudioManager* audio = GetAudioManagerOrNull();
    if (audio == nullptr || !audio->IsAudioDisabled())
    {
        m_Sound.Release();
        if (audio != nullptr && !m_Resource.m_Source.empty())
            if (SoundManager* manager = GetSoundManager())
                manager->UnloadClip(this);
    }
    // A clip destroyed between its two load hooks still holds the opened sound.
    DestroySoundInstance(m_PendingSoundInstance);
    m_PendingSoundInstance = nullptr;
    if (m_LegacyData != nullptr && m_LegacyData->downloadStream != nullptr)
    {
        ZANTH_DELETE(m_LegacyData->downloadStream, kMemAudio);
        m_LegacyData->downloadStream = nullptr;
    }
    if (m_LegacyData != nullptr && m_LegacyData->movie != nullptr)
    {
        AudioClipMovie* movie = m_LegacyData->movie;
        m_LegacyData->movie = nullptr;
        movie->SetAudioClip(nullptr);
    }
    SampleClip::PrepareForDestruction();
}

// A script's clip asked on another thread than the main one (its reader and position callbacks on
// the sound kit's threads, with its stream's locks held) answers from what it made its sound with,
// which the kit keeps as it was made: the sound's own queries belong to the main thread and take
// the kit's system lock, which a start or a move of the stream holds while it waits for the stream.
bool AudioClip::AnswersFromItsScript() const
{
    return m_LegacyData->userSound && !CurrentThreadIsMainThread();
}

float AudioClip::GetLengthSec() const
{
    if (IsAudioDisabled() || m_LegacyData == nullptr)
        return m_Length;
    if (m_LegacyData->movie != nullptr)
        return m_LegacyData->movie->GetDuration();
    if (AnswersFromItsScript())
        return ScriptSoundLengthMS(m_LegacyData->lengthFrames, m_Frequency) * 0.001f;
    return m_Sound.GetLengthMS() * 0.001f;
}

uint32_t AudioClip::GetSampleCount() const
{
    if (IsAudioDisabled() || m_LegacyData == nullptr)
        return SaturatedFrames(static_cast<float>(m_Frequency) * m_Length);
    if (const AudioClipMovie* movie = m_LegacyData->movie)
    {
        // Unlike an asset clip's frames, a movie counts the samples of every channel.
        if (movie->GetDuration() < 0.0f)
            return 0;
        return SaturatedFrames(static_cast<float>(m_Frequency) * movie->GetDuration() * static_cast<float>(m_Channels));
    }
    if (AnswersFromItsScript())
        return m_LegacyData->lengthFrames > 0 ? static_cast<uint32_t>(m_LegacyData->lengthFrames) : 0;
    return m_Sound.GetLengthPCM();
}

int AudioClip::GetChannelCount() const
{
    if (IsAudioDisabled() || m_LegacyData == nullptr)
        return m_Channels;
    if (AnswersFromItsScript())
        return m_Channels;
    return m_Sound.GetNumChannels();
}

uint32_t AudioClip::GetFrequency() const
{
    if (IsAudioDisabled() || m_LegacyData == nullptr)
        return static_cast<uint32_t>(m_Frequency);
    // The kit keeps a sound's rate as a float.
    if (AnswersFromItsScript())
        return SaturatedFrames(static_cast<float>(m_Frequency));
    if (m_Sound.GetInstance() == nullptr)
        return static_cast<uint32_t>(m_Frequency);
    return SaturatedFrames(m_Sound.GetFrequency());
}

bool AudioClip::IsReadyToPlay()
{
    if (IsAudioDisabled())
        return false;
    if (m_LegacyData == nullptr)
        return m_Sound.GetLoadState() == SoundHandleShared::kLoadStateLoaded;
    AudioClipLegacyData& legacy = *m_LegacyData;
    if ((legacy.downloadStream == nullptr && legacy.movie == nullptr) || legacy.userSound || legacy.soundPending == 0)
        return true;
    ReloadSound();
    if (m_Sound.GetInstance() != nullptr)
    {
        legacy.soundPending = 0;
        return true;
    }
    legacy.soundPending = 3;
    return false;
}

bool AudioClip::SetData(const float* data, unsigned int frames, unsigned int offset)
{
    if (IsAudioDisabled())
        return false;
    if (!m_Sound.SetData(data, frames, offset))
        return false;
    if (SoundManager* manager = GetSoundManager())
        manager->RegisterModifiedClip(this);
    return true;
}

bool AudioClip::GetData(float* data, unsigned int frames, unsigned int offset) const
{
    if (IsAudioDisabled())
        return false;
    return m_Sound.GetData(data, frames, offset);
}

SoundChannel AudioClip::CreateChannel(bool paused, uint64_t startTime)
{
    if (IsAudioDisabled())
        return SoundChannel();
    if (m_Sound.GetInstance() == nullptr && !m_Resource.m_Source.empty())
        MakeAssetSound();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    if (!channel.IsNull() && startTime != 0)
    {
        const SoundKit::Result result =
            channel->setDelay(SoundKit::kDelayDSPClockStart, static_cast<unsigned int>(startTime >> 32),
                              static_cast<unsigned int>(startTime & 0xFFFFFFFFu));
        CheckSoundKitResult(result, kClipSource, __LINE__, kSetDelayCall);
    }
    return channel;
}

const ClassRecord* AudioClip::GetClassRecord() const
{
    return &g_AudioClipClassRecord;
}

template<class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_LoadType, "m_LoadType");
    transfer.Transfer(m_Channels, "m_Channels");
    transfer.Transfer(m_Frequency, "m_Frequency");
    transfer.Transfer(m_BitsPerSample, "m_BitsPerSample");
    transfer.Transfer(m_Length, "m_Length");
    transfer.Transfer(m_IsTrackerFormat, "m_IsTrackerFormat");
    transfer.Align();
    transfer.Transfer(m_SubsoundIndex, "m_SubsoundIndex");
    transfer.Transfer(m_PreloadAudioData, "m_PreloadAudioData");
    transfer.Transfer(m_LoadInBackground, "m_LoadInBackground");
    transfer.Transfer(m_Legacy3D, "m_Legacy3D");
    transfer.Align();
    transfer.Transfer(m_Resource, "m_Resource");
    transfer.Transfer(m_CompressionFormat, "m_CompressionFormat");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(AudioClip);
