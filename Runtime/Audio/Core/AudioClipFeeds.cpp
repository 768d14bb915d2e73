// The clips fed at run time: the sound type of a download from its URL, the download stream and the
// sound read through it, and the byte queue that decoded samples wait in for the kit.
#include "Runtime/Audio/Core/AudioClip.h"

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Audio/Core/AudioClipMovie.h"
#include "Runtime/Audio/Core/AudioStreamSounds.h"
#include "Runtime/Audio/Core/Sound/SoundManager.h"
#include "Runtime/Audio/Core/Sound/SoundMessages.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Utilities/PathUtilities.h"
#include "Runtime/Utilities/StringUtilities.h"
#include "Runtime/Web/AudioStreamSource.h"

#include <cstring>
#include <string>

namespace audio_clip_feeds
{
const char* const kUnknownAudioType = "Unable to determine the audio type from the URL (%s) . Please specify the type.";
const char* const kTrackerWhileDownloading =
    "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can play.";
const char* const kStreamingNotSupported = "Streaming of '%s' on this platform is not supported";
const char* const kNonLegacyClip = "Trying to call %s on non-legacy AudioClip!";


// The most bytes the queue ever holds, and the storage a download clip's queue gets at once.
constexpr size_t kQueueLimit = 65535;
constexpr size_t kDownloadQueueCapacity = 65536;

std::string LowerAscii(const char* text)
{
    std::string lower = text != nullptr ? text : "";
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

size_t QueuedBytes(const AudioClipLegacyData& legacy)
{
    return static_cast<size_t>(legacy.queueEnd - legacy.queueBegin);
}

// Moves the queue into storage of exactly `capacity` bytes; false (the queue as it was) when no
// storage could be had.
bool ResizeQueue(AudioClipLegacyData& legacy, size_t capacity)
{
    const size_t queued = QueuedBytes(legacy);
    uint8_t* storage = static_cast<uint8_t*>(ZANTH_MALLOC(kMemAudioData, capacity));
    if (storage == nullptr)
        return false;
    if (queued > 0)
        memcpy(storage, legacy.queueBegin, queued);
    if (legacy.queueBegin != nullptr)
        FreeWithLabel(legacy.queueBegin, kMemAudioData);
    legacy.queueBegin = storage;
    legacy.queueEnd = storage + queued;
    legacy.queueCapacity = storage + capacity;
    return true;
}

// The sound that reads the queue from now on, its stream going on from the frame.
void PlaceQueueReader(AudioClipLegacyData& legacy, const SoundKit::Sound* sound, uint64_t frame)
{
    legacy.queueReader = sound;
    legacy.readerStartFrame = frame;
    legacy.readerBytes = 0;
    legacy.readerBytesToLastData = 0;
}

// The bytes of one sample of the kit's format; 0 for none.
uint64_t SampleBytes(int32_t format)
{
    switch (format)
    {
    case SoundKit::kFormatPCM8:
        return 1;
    case SoundKit::kFormatPCM16:
        return 2;
    case SoundKit::kFormatPCM24:
        return 3;
    case SoundKit::kFormatPCM32:
    case SoundKit::kFormatPCMFloat:
        return 4;
    default:
        return 0;
    }
}
} // namespace audio_clip_feeds

using namespace audio_clip_feeds;

int AudioClip::GetAudioTypeFromExtension(const char* extension)
{
    const std::string lower = LowerAscii(extension);
    if (lower == "ogg")
        return kAudioTypeOggVorbis;
    if (lower == "mp2" || lower == "mp3")
        return kAudioTypeMPEG;
    if (lower == "wav")
        return kAudioTypeWAV;
    if (lower == "it")
        return kAudioTypeIT;
    if (lower == "xm")
        return kAudioTypeXM;
    if (lower == "s3m")
        return kAudioTypeS3M;
    if (lower == "mod")
        return kAudioTypeMOD;
    return 0;
}

bool AudioClip::IsStreamableExtension(const char* extension)
{
    const int type = GetAudioTypeFromExtension(extension);
    return type != 0 && type != kAudioTypeMPEG;
}

bool AudioClip::InitStream(AudioStreamSource* stream, const char* url, AudioClipMovie* movie,
                           bool playWhileDownloading, bool compressed, int audioType)
{
    AudioClipLegacyData& legacy = m_LegacyData != nullptr ? *m_LegacyData : CreateLegacyData();
    if (stream == nullptr)
    {
        SetMoviePlayback(movie);
        if (movie != nullptr)
        {
            legacy.external = true;
            ReloadSound();
        }
        return true;
    }
    // A missing URL reads as one without extension.
    const std::string extension = LowerAscii(GetPathExtension(url != nullptr ? url : "").c_str());
    legacy.audioType = audioType != 0 ? audioType : GetAudioTypeFromExtension(extension.c_str());
    if (legacy.audioType == 0)
    {
        EmitLogMessage(FormatString(kUnknownAudioType, url != nullptr ? url : "").c_str(), 0, "", 0, kLogModeError,
                       GetInstanceID(), 0, 0);
        return false;
    }
    const int32_t type = legacy.audioType;
    if (playWhileDownloading && (type == kAudioTypeXM || type == kAudioTypeIT || type == kAudioTypeMOD || type == kAudioTypeS3M))
    {
        EmitLogMessage(kTrackerWhileDownloading, 0, "", 0, kLogModeError, GetInstanceID(), 0, 0);
        return false;
    }
    if (type == kAudioTypeMPEG)
    {
        EmitLogMessage(FormatString(kStreamingNotSupported, extension.c_str()).c_str(), 0, "", 0, kLogModeError,
                       GetInstanceID(), 0, 0);
        return false;
    }
    legacy.downloadStream = stream;
    legacy.url = url != nullptr ? url : "";
    legacy.external = true;
    legacy.playWhileDownloading = playWhileDownloading;
    legacy.compressed = compressed;
    {
        Mutex::AutoLock lock(GetAudioClipQueueMutex());
        if (static_cast<size_t>(legacy.queueCapacity - legacy.queueBegin) < kDownloadQueueCapacity)
            ResizeQueue(legacy, kDownloadQueueCapacity);
    }
    ReloadSound();
    SetMoviePlayback(movie);
    if (movie != nullptr)
    {
        legacy.external = true;
        ReloadSound();
    }
    return true;
}

void AudioClip::SetMoviePlayback(AudioClipMovie* movie)
{
    if (IsAudioDisabled())
        return;
    AudioClipLegacyData& legacy = m_LegacyData != nullptr ? *m_LegacyData : CreateLegacyData();
    legacy.movie = movie;
    if (movie == nullptr)
        return;
    legacy.external = true;
    if (legacy.downloadStream != nullptr)
    {
        ZANTH_DELETE(legacy.downloadStream, kMemAudio);
        legacy.downloadStream = nullptr;
    }
    m_Channels = movie->GetAudioChannelCount();
    m_Frequency = movie->GetAudioFrequency();
    m_BitsPerSample = 16;
    legacy.sampleFormat = SoundKit::kFormatPCM16;
    legacy.audioType = kAudioTypeRaw;
    legacy.soundPending = 3;
}

AudioClipMovie* AudioClip::GetMoviePlayback() const
{
    if (ReportNonLegacy("MoviePlayback* AudioClip::GetMoviePlayback() const"))
        return nullptr;
    return m_LegacyData->movie;
}

AudioClipMovie* AudioClip::GetMoviePlaybackIfAny() const
{
    if (IsAudioDisabled() || m_LegacyData == nullptr)
        return nullptr;
    return m_LegacyData->movie;
}

AudioClip* AudioClip::GetClipOfSound(SoundKit::Sound* sound)
{
    void* userData = nullptr;
    if (sound != nullptr)
        sound->getUserData(&userData);
    const SoundHandle::Instance* instance = SoundUserDataGeneric::Get<SoundHandle::Instance>(userData);
    return instance != nullptr && instance->GetSampleClip() != nullptr &&
                   instance->GetSampleClip()->IsDerivedFrom(g_AudioClipClassRecord)
               ? static_cast<AudioClip*>(instance->GetSampleClip())
               : nullptr;
}

SoundKit::Result AudioClip::moviepcmread(SoundKit::Sound* sound, void* data, unsigned int length)
{
    AudioClip* clip = GetClipOfSound(sound);
    if (clip == nullptr)
        return SoundKit::kErrFileNotFound;
    if (clip->ReportNonLegacy("static FMOD_RESULT AudioClip::moviepcmread(FMOD_SOUND*, void*, unsigned int)"))
        return SoundKit::kErrFileNotFound;
    return clip->ReadQueueFor(sound, data, length) ? SoundKit::kOK : SoundKit::kErrNotReady;
}

SoundKit::Result AudioClip::moviepcmsetposition(SoundKit::Sound* sound, int, unsigned int position, uint32_t)
{
    // The kit hands the frame in the sound's own frames.
    if (AudioClip* clip = GetClipOfSound(sound))
        clip->SeekQueueReader(sound, position);
    return SoundKit::kOK;
}

bool AudioClip::InitWithFMODSound(SoundHandle::Instance* instance)
{
    if (IsAudioDisabled())
        return false;
    AudioClipLegacyData& legacy = m_LegacyData != nullptr ? *m_LegacyData : CreateLegacyData();
    m_Sound.Release();
    SoundManager* manager = GetSoundManager();
    if (!m_Resource.m_Source.empty() && manager != nullptr)
        manager->UnloadClip(this);
    if (manager != nullptr)
        m_Sound = manager->GetHandleFromFMODSound(instance, 0, this);
    legacy.soundPending = 0;
    return true;
}

SoundHandle AudioClip::CreateExternalSound()
{
    AudioClipLegacyData& legacy = *m_LegacyData;
    if (legacy.downloadStream == nullptr)
    {
        if (legacy.movie == nullptr)
            return m_Sound;
        SoundManager* manager = GetSoundManager();
        if (manager == nullptr)
            return SoundHandle();
        return manager->GetHandleFromFMODSound(CreateSoundForMovie(this), 0, this);
    }
    // Asked before the sound is made: a download that had ended then gave the kit all its bytes.
    const bool ended = legacy.downloadStream->IsDone();
    if (!legacy.playWhileDownloading && !ended)
        return SoundHandle();
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return SoundHandle();
    SoundKit::Result result = SoundKit::kOK;
    SoundHandle::Instance* instance =
        CreateSoundFromStream(legacy.downloadStream, legacy.audioType, legacy.sampleFormat, m_Frequency, m_Channels,
                              legacy.playWhileDownloading, legacy.compressed, this, &result);
    // A download still arriving may open once more of it is there; one that has ended never will.
    if (instance == nullptr && ended && !legacy.refusalSaid)
    {
        legacy.refusalSaid = true;
        EmitLogMessage(
            FormatString(SoundMessages::kCannotCreateSound, legacy.url.c_str(), SoundKit::ErrorString(result)).c_str(), 0,
            "", 0, kLogModeError, GetInstanceID(), 0, 0);
    }
    return manager->GetHandleFromFMODSound(instance, 0, this);
}

bool AudioClip::ReportNonLegacy(const char* function) const
{
    if (m_LegacyData != nullptr)
        return false;
    EmitLogMessage(FormatString(kNonLegacyClip, function).c_str(), 0, "", 0, kLogModeError, GetInstanceID(), 0, 0);
    return true;
}

bool AudioClip::QueueAudioData(const void* bytes, unsigned int count)
{
    if (IsAudioDisabled() || ReportNonLegacy("bool AudioClip::QueueAudioData(const void*, unsigned int)"))
        return false;
    AudioClipLegacyData& legacy = *m_LegacyData;
    Mutex::AutoLock lock(GetAudioClipQueueMutex());
    const size_t queued = QueuedBytes(legacy);
    if (queued + count > kQueueLimit)
        return false;
    const size_t capacity = static_cast<size_t>(legacy.queueCapacity - legacy.queueBegin);
    if (queued + count > capacity)
    {
        // Grows on demand, never past the queue's limit.
        size_t grown = capacity < 4096 ? 4096 : capacity * 2;
        if (grown < queued + count)
            grown = queued + count;
        if (grown > kQueueLimit)
            grown = kQueueLimit;
        if (!ResizeQueue(legacy, grown))
            return false;
    }
    if (count > 0)
        memcpy(legacy.queueEnd, bytes, count);
    legacy.queueEnd += count;
    return true;
}

bool AudioClip::GetQueuedAudioData(void** destination, unsigned int count)
{
    if (IsAudioDisabled() || ReportNonLegacy("bool AudioClip::GetQueuedAudioData(void**, unsigned int)"))
        return false;
    AudioClipLegacyData& legacy = *m_LegacyData;
    Mutex::AutoLock lock(GetAudioClipQueueMutex());
    const size_t queued = QueuedBytes(legacy);
    if (queued < count)
        return false;
    if (count > 0)
    {
        memcpy(*destination, legacy.queueBegin, count);
        memmove(legacy.queueBegin, legacy.queueBegin + count, queued - count);
    }
    legacy.queueEnd -= count;
    return true;
}

bool AudioClip::ReadQueueFor(const SoundKit::Sound* sound, void* destination, unsigned int count)
{
    // Without a queue there is nothing to place: the read answers and reports as it does.
    if (IsAudioDisabled() || m_LegacyData == nullptr)
        return GetQueuedAudioData(&destination, count);
    AudioClipLegacyData& legacy = *m_LegacyData;
    Mutex::AutoLock lock(GetAudioClipQueueMutex());
    // Another sound's stream starts from its own beginning (a source plays a movie's clip on a
    // sound made for that play): what the last one read is not in it.
    if (legacy.queueReader != sound)
        PlaceQueueReader(legacy, sound, 0);
    const bool read = GetQueuedAudioData(&destination, count);
    legacy.readerBytes += count;
    if (read && count > 0)
        legacy.readerBytesToLastData = legacy.readerBytes;
    return read;
}

void AudioClip::SeekQueueReader(const SoundKit::Sound* sound, uint64_t frame)
{
    if (m_LegacyData == nullptr)
        return;
    Mutex::AutoLock lock(GetAudioClipQueueMutex());
    PlaceQueueReader(*m_LegacyData, sound, frame);
}

int64_t AudioClip::GetQueueEndFrame(const SoundKit::Sound* sound) const
{
    if (m_LegacyData == nullptr)
        return -1;
    Mutex::AutoLock lock(GetAudioClipQueueMutex());
    const AudioClipLegacyData& legacy = *m_LegacyData;
    const uint64_t frameBytes = SampleBytes(legacy.sampleFormat) * static_cast<uint64_t>(m_Channels > 0 ? m_Channels : 0);
    if (sound == nullptr || legacy.queueReader != sound || frameBytes == 0)
        return -1;
    return static_cast<int64_t>(legacy.readerStartFrame + legacy.readerBytesToLastData / frameBytes);
}

void AudioClip::ClearQueue()
{
    if (IsAudioDisabled() || ReportNonLegacy("void AudioClip::ClearQueue()"))
        return;
    Mutex::AutoLock lock(GetAudioClipQueueMutex());
    m_LegacyData->queueEnd = m_LegacyData->queueBegin;
    PlaceQueueReader(*m_LegacyData, nullptr, 0);
}

size_t AudioClip::GetQueuedByteCount() const
{
    if (m_LegacyData == nullptr)
        return 0;
    Mutex::AutoLock lock(GetAudioClipQueueMutex());
    return QueuedBytes(*m_LegacyData);
}
