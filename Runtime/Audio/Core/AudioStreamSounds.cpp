#include "Runtime/Audio/Core/AudioStreamSounds.h"

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/Audio/Core/AudioClipMovie.h"
#include "Runtime/Audio/Core/Sound/SoundManager.h"
#include "Runtime/Web/AudioStreamSource.h"

#include <cstring>

namespace audio_stream_sounds
{
constexpr unsigned int kDownloadDecodeBuffer = 16384;
constexpr unsigned int kMovieDecodeBuffer = 4096;

// Where the kit stands in one opened stream.
struct StreamCursor
{
    uint8_t unused;
    AudioStreamSource* stream;
    uint32_t position;
    uint32_t totalSize;
};

// The stream's lock for one callback.
class StreamLock
{
public:
    explicit StreamLock(AudioStreamSource& stream) : m_Stream(stream) { m_Stream.LockData(); }
    ~StreamLock() { m_Stream.UnlockData(); }
    StreamLock(const StreamLock&) = delete;
    StreamLock& operator=(const StreamLock&) = delete;

private:
    AudioStreamSource& m_Stream;
};
} // namespace audio_stream_sounds

SoundKit::Result StreamFileOpen(const char* name, int, unsigned int* fileSize, void** handle, void** userData)
{
    if (name == nullptr)
        return SoundKit::kErrInvalidParam;
    AudioStreamSource* stream = reinterpret_cast<AudioStreamSource*>(const_cast<char*>(name));
    audio_stream_sounds::StreamLock lock(*stream);
    if (stream->GetSize() == 0)
        return SoundKit::kErrNotReady;
    const uint32_t total = stream->GetEstimatedTotalSize();
    audio_stream_sounds::StreamCursor* cursor = ZANTH_NEW(audio_stream_sounds::StreamCursor, kMemAudio)();
    if (cursor == nullptr)
        return SoundKit::kErrMemory;
    cursor->unused = 0;
    cursor->stream = stream;
    cursor->position = 0;
    cursor->totalSize = total;
    if (fileSize != nullptr)
        *fileSize = total;
    if (handle != nullptr)
        *handle = stream;
    if (userData != nullptr)
        *userData = cursor;
    return SoundKit::kOK;
}

SoundKit::Result StreamFileClose(void* handle, void* userData)
{
    if (handle == nullptr)
        return SoundKit::kErrInvalidParam;
    ZANTH_DELETE(static_cast<audio_stream_sounds::StreamCursor*>(userData), kMemAudio);
    return SoundKit::kOK;
}

SoundKit::Result StreamFileRead(void* handle, void* buffer, unsigned int sizeBytes, unsigned int* bytesRead, void* userData)
{
    if (handle == nullptr || userData == nullptr)
        return SoundKit::kErrInvalidParam;
    audio_stream_sounds::StreamCursor& cursor = *static_cast<audio_stream_sounds::StreamCursor*>(userData);
    audio_stream_sounds::StreamLock lock(*cursor.stream);
    const uint32_t received = cursor.stream->GetSize();
    if (received < cursor.position)
        return SoundKit::kErrNotReady;
    const uint32_t available = received - cursor.position;
    const uint32_t count = available < sizeBytes ? available : sizeBytes;
    if (bytesRead != nullptr)
        *bytesRead = count;
    if (count > 0)
        memcpy(buffer, cursor.stream->GetData() + cursor.position, count);
    cursor.position += count;
    return count < sizeBytes ? SoundKit::kErrFileEOF : SoundKit::kOK;
}

SoundKit::Result StreamFileSeek(void* handle, unsigned int position, void* userData)
{
    if (handle == nullptr || userData == nullptr)
        return SoundKit::kErrInvalidParam;
    audio_stream_sounds::StreamCursor& cursor = *static_cast<audio_stream_sounds::StreamCursor*>(userData);
    audio_stream_sounds::StreamLock lock(*cursor.stream);
    if (cursor.stream->GetSize() < position || position > cursor.totalSize)
        return SoundKit::kErrFileCouldNotSeek;
    cursor.position = position;
    return SoundKit::kOK;
}

namespace audio_stream_sounds
{
// Made here rather than through the creation of resource sounds: the name is no text a failure
// message could show, and a failure is the clip's to report.
SoundHandle::Instance* MakeUnloggedInstance(const char* name, uint32_t mode, SoundKit::CreateSoundExInfo& info,
                                            SampleClip* clip, SoundKit::Result* result = nullptr)
{
    SoundKit::Result ignored;
    SoundKit::Result& answer = result != nullptr ? *result : ignored;
    answer = SoundKit::kErrMemory;
    SoundHandle::Instance* instance = ZANTH_NEW(SoundHandle::Instance, kMemAudio)();
    if (instance == nullptr)
        return nullptr;
    instance->m_LoadState = SoundHandleShared::kLoadStateLoadingSubSound;
    instance->m_Mode = mode;
    instance->m_SampleClip = clip;
    info.userdata = &instance->m_UserData;
    SoundKit::Sound* sound = nullptr;
    answer = GetSoundSystem()->createSound(name, mode, &info, &sound);
    if (answer != SoundKit::kOK)
    {
        DestroySoundInstance(instance);
        return nullptr;
    }
    instance->m_FSB = sound;
    return instance;
}
} // namespace audio_stream_sounds

uint32_t StreamSoundMode(int32_t audioType, bool stream, bool compressed)
{
    uint32_t mode = SoundKit::kModeLoopOff | SoundKit::kMode3D | SoundKit::kModeSoftware;
    mode |= audioType == kAudioTypeMPEG ? SoundKit::kModeMPEGSearch : SoundKit::kModeIgnoreTags;
    if (stream)
        mode |= SoundKit::kModeCreateStream;
    else if (compressed)
        mode |= SoundKit::kModeCreateCompressedSample;
    else
        mode |= SoundKit::kModeCreateSample;
    if (audioType == kAudioTypeRaw)
        mode |= SoundKit::kModeOpenRaw;
    return mode;
}

SoundHandle::Instance* CreateSoundFromStream(AudioStreamSource* source, int32_t audioType, int32_t sampleFormat,
                                             int32_t frequency, int32_t channels, bool stream, bool compressed,
                                             SampleClip* clip, SoundKit::Result* result)
{
    if (result != nullptr)
        *result = SoundKit::kErrUninitialized;
    if (GetSoundSystem() == nullptr || source == nullptr)
        return nullptr;
    SoundKit::CreateSoundExInfo info = {};
    info.cbsize = sizeof(info);
    info.numchannels = channels;
    info.defaultfrequency = frequency;
    info.format = sampleFormat;
    info.decodebuffersize = audio_stream_sounds::kDownloadDecodeBuffer;
    info.suggestedsoundtype = audioType;
    info.useropen = &StreamFileOpen;
    info.userclose = &StreamFileClose;
    info.userread = &StreamFileRead;
    info.userseek = &StreamFileSeek;
    return audio_stream_sounds::MakeUnloggedInstance(reinterpret_cast<const char*>(source),
                                                     StreamSoundMode(audioType, stream, compressed), info, clip, result);
}

SoundHandle::Instance* CreateSoundForMovie(AudioClip* clip)
{
    if (GetSoundSystem() == nullptr || clip == nullptr)
        return nullptr;
    const AudioClipMovie* movie = clip->GetMoviePlaybackIfAny();
    SoundKit::CreateSoundExInfo info = {};
    info.cbsize = sizeof(info);
    info.length = 0xFFFFFFFFu;
    info.numchannels = movie != nullptr ? movie->GetAudioChannelCount() : 0;
    info.defaultfrequency = movie != nullptr ? movie->GetAudioFrequency() : 0;
    info.format = SoundKit::kFormatPCM16;
    info.decodebuffersize = audio_stream_sounds::kMovieDecodeBuffer;
    info.pcmreadcallback = &AudioClip::moviepcmread;
    info.pcmsetposcallback = &AudioClip::moviepcmsetposition;
    const uint32_t mode = SoundKit::kModeLoopOff | SoundKit::kMode3D | SoundKit::kModeSoftware | SoundKit::kModeCreateStream |
                          SoundKit::kModeOpenUser | SoundKit::kModeIgnoreTags;
    return audio_stream_sounds::MakeUnloggedInstance(nullptr, mode, info, clip);
}
