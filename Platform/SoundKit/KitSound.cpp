// Sounds: opening them from files, memory, the bank container, WAV, Ogg Vorbis, raw PCM and user
// callbacks as samples, compressed samples or streams; the open thread of non-blocking sounds;
// the stream thread that decodes ahead of playing streams; and the Sound calls.

#include "Platform/SoundKit/KitInternal.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <cmath>

namespace SoundKit
{
namespace Internal
{
// A queued non-blocking open: everything createSound was given, kept until the open thread runs it.
struct OpenRequest
{
    SoundImpl* sound = nullptr;
    char* name = nullptr;
    // What the file callbacks are handed as the name: the copied text, or, when the caller brings
    // its own callbacks, the caller's pointer as given (they may name any object of theirs by it).
    const char* fileName = nullptr;
    uint32_t mode = 0;
    CreateSoundExInfo exinfo = {};
    bool hasExinfo = false;
    // The caller's bytes of a memory sound, copied at createSound.
    ByteSource* memory = nullptr;
    OpenRequest* next = nullptr;
    bool running = false;
    std::atomic<bool> done{false};
};

class OpenThread
{
public:
    Thread thread;
    Semaphore wake;
    Mutex mutex;
    OpenRequest* first = nullptr;
    OpenRequest* last = nullptr;
    SystemImpl* system = nullptr;
};

class StreamThread
{
public:
    Thread thread;
    Semaphore wake;
    // Set by a wake until the thread starts its next pass, so that a mixer reading every block
    // signals a busy thread once, not once per block.
    std::atomic<bool> wakePending{false};
    // The active streams: after the system's lock, before a stream's (KitInternal.h).
    Mutex mutex;
    LinkList streams;
};

namespace
{
bool RefusedSoundType(int32_t type)
{
    return type == 10 || type == 12 || type == 13 || type == 17 || type == 21;
}

bool ValidUserLayout(int channels, int frequency, int32_t format)
{
    return channels >= 1 && channels <= 8 && frequency > 0 && format >= kFormatPCM8 && format <= kFormatPCMFloat;
}

Storage StorageForMode(uint32_t mode)
{
    if ((mode & kModeCreateStream) != 0)
        return kStorageStream;
    if ((mode & kModeCreateCompressedSample) != 0)
        return kStorageCompressed;
    return kStorageSample;
}

void ApplyLayout(SoundImpl& sound, const StreamLayout& layout)
{
    sound.m_Type = layout.type;
    sound.m_Codec = layout.codec;
    sound.m_Format = layout.format;
    sound.m_Channels = layout.channels;
    sound.m_DefaultFrequency = static_cast<float>(layout.frequency);
    sound.m_LengthFrames = layout.lengthFrames;
    sound.m_LoopStart = layout.hasLoop ? layout.loopStart : 0;
    sound.m_LoopEnd = layout.hasLoop ? layout.loopEnd
                                     : static_cast<uint32_t>(layout.lengthFrames > 0
                                                                 ? (layout.lengthFrames - 1 > 0xffffffffu ? 0xffffffffu
                                                                                                          : layout.lengthFrames - 1)
                                                                 : 0);
}

// Reads the PCM window of a layout into the sound's sample data.
Result LoadPCMSample(SoundImpl& sound, ByteSource& source, const StreamLayout& layout)
{
    const size_t frameBytes = static_cast<size_t>(BytesPerSample(layout.format)) * layout.channels;
    const size_t bytes = static_cast<size_t>(layout.lengthFrames) * frameBytes;
    if (bytes > layout.dataLength)
        return kErrFormat;
    sound.m_Data = static_cast<uint8_t*>(Allocate(bytes > 0 ? bytes : 1, kMemorySampleData));
    if (sound.m_Data == nullptr)
        return kErrMemory;
    sound.m_DataBytes = bytes;
    if (bytes > 0)
    {
        if (source.Seek(layout.dataOffset) != kOK)
            return kErrFileCouldNotSeek;
        unsigned int got = 0;
        const Result result = source.Read(sound.m_Data, static_cast<unsigned int>(bytes), &got);
        if (got != bytes)
            return result == kOK || result == kErrFileEOF ? kErrFileBad : result;
    }
    sound.m_Storage = kStorageSample;
    return kOK;
}

// Decodes a whole Vorbis window into float sample data. The buffer grows as frames arrive, so a
// header's length claim never decides an allocation.
Result LoadVorbisSample(SoundImpl& sound, ByteSource& source, const StreamLayout& layout)
{
    Result result = kOK;
    Decoder* decoder = CreateVorbisDecoder(source, layout, &result);
    if (decoder == nullptr)
        return result;
    const size_t frameBytes = sizeof(float) * layout.channels;
    size_t capacity = 4096;
    size_t frames = 0;
    uint8_t* data = static_cast<uint8_t*>(Allocate(capacity * frameBytes, kMemorySampleData));
    while (data != nullptr)
    {
        if (frames == capacity)
        {
            capacity *= 2;
            uint8_t* grown = static_cast<uint8_t*>(Reallocate(data, capacity * frameBytes, kMemorySampleData));
            if (grown == nullptr)
            {
                Free(data, kMemorySampleData);
                data = nullptr;
                break;
            }
            data = grown;
        }
        const unsigned int got = decoder->Decode(reinterpret_cast<float*>(data + frames * frameBytes),
                                                 static_cast<unsigned int>(capacity - frames));
        if (got == 0)
            break;
        frames += got;
    }
    Delete(decoder, kMemoryStreamDecode);
    if (data == nullptr)
        return kErrMemory;
    sound.m_Data = data;
    sound.m_DataBytes = frames * frameBytes;
    sound.m_LengthFrames = frames;
    sound.m_Storage = kStorageSample;
    return kOK;
}

Result LoadCompressed(SoundImpl& sound, ByteSource& source, const StreamLayout& layout)
{
    sound.m_Data = static_cast<uint8_t*>(Allocate(layout.dataLength > 0 ? layout.dataLength : 1, kMemorySampleData));
    if (sound.m_Data == nullptr)
        return kErrMemory;
    sound.m_DataBytes = layout.dataLength;
    if (source.Seek(layout.dataOffset) != kOK)
        return kErrFileCouldNotSeek;
    unsigned int got = 0;
    source.Read(sound.m_Data, layout.dataLength, &got);
    if (got != layout.dataLength)
        return kErrFileBad;
    sound.m_Storage = kStorageCompressed;
    return kOK;
}

StreamState* NewStream(SoundImpl& sound, const CreateSoundExInfo* exinfo)
{
    StreamState* stream = New<StreamState>(kMemoryNormal);
    if (stream == nullptr)
        return nullptr;
    stream->channels = sound.m_Channels;
    stream->chunk = exinfo != nullptr && exinfo->decodebuffersize != 0 ? exinfo->decodebuffersize : 4096;
    if (stream->chunk > 65536)
        stream->chunk = 65536;
    stream->capacity = stream->chunk * 4;
    if (!stream->ring.Resize(static_cast<size_t>(stream->capacity) * stream->channels))
    {
        Delete(stream, kMemoryNormal);
        return nullptr;
    }
    stream->lengthFrames = sound.m_LengthFrames;
    stream->endless = sound.m_Endless;
    sound.m_Stream = stream;
    sound.m_Storage = kStorageStream;
    return stream;
}

void DestroyStream(StreamState* stream)
{
    if (stream == nullptr)
        return;
    Delete(stream->decoder, kMemoryStreamDecode);
    Delete(stream->source, kMemoryStreamFile);
    Delete(stream, kMemoryNormal);
}

// Takes the source into the stream with the decoder for the layout.
Result SetUpStream(SoundImpl& sound, ByteSource* source, const StreamLayout& layout, const CreateSoundExInfo* exinfo)
{
    StreamState* stream = NewStream(sound, exinfo);
    if (stream == nullptr)
    {
        Delete(source, kMemoryStreamFile);
        return kErrMemory;
    }
    stream->source = source;
    Result result = kOK;
    if (layout.codec == kCodecVorbis)
        stream->decoder = CreateVorbisDecoder(*source, layout, &result);
    else
        stream->decoder = CreatePCMDecoder(*source, layout);
    if (stream->decoder == nullptr)
        return result != kOK ? result : kErrMemory;
    return kOK;
}

Result OpenUserSound(SoundImpl& sound, const OpenRequest& request)
{
    const CreateSoundExInfo& exinfo = request.exinfo;
    sound.m_Type = kSoundTypeUser;
    sound.m_Format = exinfo.format;
    sound.m_Channels = exinfo.numchannels;
    sound.m_DefaultFrequency = static_cast<float>(exinfo.defaultfrequency);
    const size_t frameBytes = static_cast<size_t>(BytesPerSample(exinfo.format)) * exinfo.numchannels;
    sound.m_Endless = exinfo.length == 0xffffffffu;
    sound.m_LengthFrames = sound.m_Endless ? 0 : exinfo.length / frameBytes;
    sound.m_LoopStart = 0;
    sound.m_LoopEnd = sound.m_Endless ? 0xffffffffu
                                      : (sound.m_LengthFrames > 0 ? static_cast<uint32_t>(sound.m_LengthFrames - 1) : 0);
    if (StorageForMode(request.mode) == kStorageStream)
    {
        StreamState* stream = NewStream(sound, &exinfo);
        if (stream == nullptr)
            return kErrMemory;
        stream->decoder = CreateUserDecoder(sound);
        return stream->decoder != nullptr ? kOK : kErrMemory;
    }
    const size_t bytes = static_cast<size_t>(sound.m_LengthFrames) * frameBytes;
    sound.m_Data = static_cast<uint8_t*>(Allocate(bytes > 0 ? bytes : 1, kMemorySampleData));
    if (sound.m_Data == nullptr)
        return kErrMemory;
    sound.m_DataBytes = bytes;
    memset(sound.m_Data, 0, bytes);
    sound.m_Storage = kStorageSample;
    if (sound.m_ReadCallback != nullptr && bytes > 0)
    {
        // A user sample with a reader is filled once, block by block.
        const size_t block = static_cast<size_t>(exinfo.decodebuffersize != 0 ? exinfo.decodebuffersize : 4096) * frameBytes;
        for (size_t offset = 0; offset < bytes; offset += block)
        {
            const size_t size = bytes - offset < block ? bytes - offset : block;
            if (sound.m_ReadCallback(&sound, sound.m_Data + offset, static_cast<unsigned int>(size)) != kOK)
                break;
        }
    }
    return kOK;
}

Result OpenSubSounds(SystemImpl& system, SoundImpl& parent, ByteSource& source, const Array<BankEntry>& entries,
                     const OpenRequest& request)
{
    const Storage storage = StorageForMode(request.mode);
    for (const BankEntry& entry : entries)
    {
        SoundImpl* child = New<SoundImpl>(kMemoryNormal);
        if (child == nullptr)
            return kErrMemory;
        child->m_System = &system;
        child->m_Parent = &parent;
        child->m_Mode = request.mode & ~kModeNonBlocking;
        child->m_UserData.store(parent.m_UserData.load(std::memory_order_acquire), std::memory_order_release);
        parent.m_SubSounds.push_back(child);
        {
            Mutex::AutoLock lock(system.m_SoundListMutex);
            system.m_Sounds.PushBack(child->m_SystemLink, child);
        }
        StreamLayout layout = entry.layout;
        ApplyLayout(*child, layout);
        Result result = kOK;
        if (layout.codec == kCodecVorbis)
        {
            // The stored length is the writer's; the decoder's own count is what plays.
            result = ProbeVorbis(source, layout);
            if (result != kOK)
                return result;
            if (layout.channels != entry.layout.channels || layout.frequency != entry.layout.frequency)
                return kErrFormat;
            layout.type = kSoundTypeBank;
            child->m_LengthFrames = layout.lengthFrames;
        }
        if (storage == kStorageStream)
        {
            ByteSource* childSource = nullptr;
            // The bank's own bytes go when its open ends: a streamed entry keeps a copy.
            if (source.Bytes() != nullptr)
                childSource = OpenMemorySource(source.Bytes(), source.Size(), true, kMemoryStreamFile);
            else
                result = OpenFileSource(request.hasExinfo && request.exinfo.useropen != nullptr
                                            ? FileCallbacks{request.exinfo.useropen, request.exinfo.userclose,
                                                            request.exinfo.userread, request.exinfo.userseek}
                                            : system.m_Files,
                                        request.fileName, request.hasExinfo ? request.exinfo.fileoffset : 0,
                                        source.Size(), &childSource);
            if (childSource == nullptr)
                return result != kOK ? result : kErrMemory;
            result = SetUpStream(*child, childSource, layout, request.hasExinfo ? &request.exinfo : nullptr);
        }
        else if (layout.codec == kCodecVorbis)
        {
            result = storage == kStorageCompressed ? LoadCompressed(*child, source, layout)
                                                   : LoadVorbisSample(*child, source, layout);
        }
        else
        {
            result = LoadPCMSample(*child, source, layout);
        }
        if (result != kOK)
            return result;
    }
    return kOK;
}

Result OpenSound(SystemImpl& system, SoundImpl& sound, OpenRequest& request)
{
    if ((request.mode & kModeOpenUser) != 0)
        return OpenUserSound(sound, request);
    const CreateSoundExInfo* exinfo = request.hasExinfo ? &request.exinfo : nullptr;
    ByteSource* source = request.memory;
    request.memory = nullptr;
    if (source == nullptr)
    {
        FileCallbacks callbacks = system.m_Files;
        if (exinfo != nullptr && exinfo->useropen != nullptr && exinfo->userclose != nullptr &&
            exinfo->userread != nullptr && exinfo->userseek != nullptr)
            callbacks = {exinfo->useropen, exinfo->userclose, exinfo->userread, exinfo->userseek};
        const Result opened = OpenFileSource(callbacks, request.fileName, exinfo != nullptr ? exinfo->fileoffset : 0,
                                             exinfo != nullptr ? exinfo->length : 0, &source);
        if (opened != kOK)
            return opened;
    }
    const int32_t suggested = exinfo != nullptr ? exinfo->suggestedsoundtype : kSoundTypeUnknown;
    const Storage storage = StorageForMode(request.mode);
    StreamLayout layout;
    Result result = kOK;
    if ((request.mode & kModeOpenRaw) != 0 || suggested == kSoundTypeRaw)
    {
        if (exinfo == nullptr || !ValidUserLayout(exinfo->numchannels, exinfo->defaultfrequency, exinfo->format))
        {
            Delete(source, kMemoryStreamFile);
            return kErrInvalidParam;
        }
        layout.type = kSoundTypeRaw;
        layout.format = exinfo->format;
        layout.channels = exinfo->numchannels;
        layout.frequency = exinfo->defaultfrequency;
        layout.dataOffset = 0;
        layout.dataLength = source->Size();
        layout.lengthFrames = source->Size() / static_cast<unsigned int>(BytesPerSample(layout.format) * layout.channels);
    }
    else
    {
        uint8_t magic[4] = {};
        unsigned int got = 0;
        if (source->Size() < 4 || source->Seek(0) != kOK || (source->Read(magic, 4, &got), got != 4))
        {
            Delete(source, kMemoryStreamFile);
            return kErrFormat;
        }
        int32_t type = kSoundTypeUnknown;
        if (memcmp(magic, "RIFF", 4) == 0)
            type = kSoundTypeWav;
        else if (memcmp(magic, "OggS", 4) == 0)
            type = kSoundTypeOggVorbis;
        else if (memcmp(magic, "ZSBK", 4) == 0)
            type = kSoundTypeBank;
        if (type == kSoundTypeUnknown || (suggested != kSoundTypeUnknown && suggested != type))
        {
            Delete(source, kMemoryStreamFile);
            return kErrFormat;
        }
        if (type == kSoundTypeBank)
        {
            Array<BankEntry> entries;
            result = ParseBank(*source, entries);
            sound.m_Type = kSoundTypeBank;
            if (result == kOK)
                result = OpenSubSounds(system, sound, *source, entries, request);
            Delete(source, kMemoryStreamFile);
            return result;
        }
        if (type == kSoundTypeWav)
        {
            result = ParseWav(*source, layout);
        }
        else
        {
            layout.type = kSoundTypeOggVorbis;
            layout.dataOffset = 0;
            layout.dataLength = source->Size();
            result = ProbeVorbis(*source, layout);
        }
        if (result != kOK)
        {
            Delete(source, kMemoryStreamFile);
            return result;
        }
    }
    ApplyLayout(sound, layout);
    if (storage == kStorageStream && layout.lengthUnknown)
        sound.m_Endless = true;
    if (storage == kStorageStream)
        return SetUpStream(sound, source, layout, exinfo);
    if (layout.codec == kCodecVorbis)
        result = storage == kStorageCompressed ? LoadCompressed(sound, *source, layout) : LoadVorbisSample(sound, *source, layout);
    else
        result = LoadPCMSample(sound, *source, layout);
    Delete(source, kMemoryStreamFile);
    return result;
}

void FreeRequest(OpenRequest* request)
{
    if (request == nullptr)
        return;
    FreeText(request->name);
    Delete(request->memory, kMemoryStreamFile);
    Delete(request, kMemoryNormal);
}

void* RunOpenThread(void* data)
{
    MarkKitThread();
    OpenThread& open = *static_cast<OpenThread*>(data);
    while (true)
    {
        open.wake.WaitForSignal();
        if (open.thread.IsQuitRequested())
            break;
        OpenRequest* request = nullptr;
        {
            Mutex::AutoLock lock(open.mutex);
            request = open.first;
            if (request != nullptr)
            {
                open.first = request->next;
                if (open.first == nullptr)
                    open.last = nullptr;
                request->running = true;
            }
        }
        if (request == nullptr)
            continue;
        SoundImpl& sound = *request->sound;
        const Result result = OpenSound(*open.system, sound, *request);
        sound.m_OpenResult = result;
        SoundNonBlockCallback callback = request->hasExinfo ? request->exinfo.nonblockcallback : nullptr;
        sound.m_OpenState.store(result == kOK ? kOpenStateReady : kOpenStateError, std::memory_order_release);
        if (callback != nullptr)
            callback(&sound, result);
        request->done.store(true, std::memory_order_release);
    }
    return nullptr;
}

// Decodes one chunk into the ring's free part when fewer than `frames` frames lie ahead of the read
// position; false when nothing was wanted or the stream ended. The caller holds decodeMutex only.
bool FillChunk(StreamState& stream, uint64_t frames)
{
    if (stream.decoder == nullptr)
        return false;
    if (frames > stream.capacity)
        frames = stream.capacity;
    float* target = nullptr;
    unsigned int count = 0;
    {
        Mutex::AutoLock lock(stream.mutex);
        if (stream.ended || stream.write - stream.read >= frames)
            return false;
        const uint64_t space = stream.capacity - (stream.write - stream.read);
        const unsigned int index = static_cast<unsigned int>(stream.write % stream.capacity);
        uint64_t wanted = stream.capacity - index;
        if (wanted > space)
            wanted = space;
        if (wanted > stream.chunk)
            wanted = stream.chunk;
        if (stream.loop)
        {
            if (stream.decodePosition > stream.loopEnd)
            {
                stream.decoder->Seek(stream.loopStart);
                stream.decodePosition = stream.loopStart;
            }
            if (wanted > stream.loopEnd + 1 - stream.decodePosition)
                wanted = stream.loopEnd + 1 - stream.decodePosition;
        }
        target = stream.ring.Data() + static_cast<size_t>(index) * stream.channels;
        count = static_cast<unsigned int>(wanted);
    }
    // Only the reader moves while the decoder runs, and it never reads past write.
    const unsigned int got = stream.decoder->Decode(target, count);
    Mutex::AutoLock lock(stream.mutex);
    stream.write += got;
    stream.decodePosition += got;
    if (got > 0)
        stream.seekPending = false;
    if (got == 0)
    {
        // A loop whose end lies past what the data holds turns at the data's end.
        if (stream.loop && stream.decodePosition > stream.loopStart)
        {
            stream.loopEnd = stream.decodePosition - 1;
            return true;
        }
        stream.ended = true;
        stream.seekPending = false;
        return false;
    }
    return true;
}

void* RunStreamThread(void* data)
{
    MarkKitThread();
    StreamThread& streams = *static_cast<StreamThread*>(data);
    while (true)
    {
        streams.wake.WaitForSignal();
        if (streams.thread.IsQuitRequested())
            break;
        streams.wakePending.store(false, std::memory_order_release);
        Mutex::AutoLock lock(streams.mutex);
        for (Link* link = streams.streams.First(); link != streams.streams.End(); link = link->next)
        {
            StreamState& stream = *static_cast<StreamState*>(link->owner);
            // The decoder is let go between chunks, so a mixer that ran dry waits for one chunk at most.
            bool more = true;
            while (more)
            {
                Mutex::AutoLock decodeLock(stream.decodeMutex);
                more = FillChunk(stream, stream.capacity);
            }
        }
    }
    return nullptr;
}

// Every channel of the sound and its sub-sounds ends, its callback delivered now.
void StopChannelsOf(SystemImpl& system, SoundImpl& sound)
{
    Link* link = system.m_Channels.First();
    while (link != system.m_Channels.End())
    {
        ChannelImpl& channel = *static_cast<ChannelImpl*>(link->owner);
        link = link->next;
        SoundImpl* played = channel.m_Sound;
        while (played != nullptr && played != &sound)
            played = played->m_Parent;
        if (played == nullptr)
            continue;
        // The end callback may stop other channels: walk again from the start.
        system.EndChannel(channel, true);
        link = system.m_Channels.First();
    }
}

#define SOUNDKIT_SOUND_ENTRY(operation)                                                                               \
    SOUNDKIT_FAILURE_POINT(operation);                                                                                \
    SoundImpl& sound = *Impl(this);                                                                                   \
    Mutex::AutoLock soundLock(sound.m_System->m_Mutex)

#define SOUNDKIT_REQUIRE_READY()                                                                                      \
    do                                                                                                                \
    {                                                                                                                 \
        const int32_t openState = sound.m_OpenState.load(std::memory_order_acquire);                                 \
        if (openState == kOpenStateLoading)                                                                           \
            return kErrNotReady;                                                                                      \
        if (openState == kOpenStateError)                                                                             \
            return sound.m_OpenResult;                                                                                \
    } while (0)

unsigned int FrameBytes(const SoundImpl& sound)
{
    return static_cast<unsigned int>(BytesPerSample(sound.m_Format) * sound.m_Channels);
}

// A length or position in frames from one of the units; false for an unknown unit.
bool ToFrames(const SoundImpl& sound, unsigned int value, uint32_t unit, uint64_t& frames)
{
    switch (unit)
    {
    case kTimeUnitPCM:
        frames = value;
        return true;
    case kTimeUnitMS:
        frames = static_cast<uint64_t>(static_cast<double>(value) * sound.m_DefaultFrequency / 1000.0);
        return true;
    case kTimeUnitPCMBytes:
        frames = FrameBytes(sound) != 0 ? value / FrameBytes(sound) : 0;
        return true;
    default:
        return false;
    }
}

bool FromFrames(const SoundImpl& sound, uint64_t frames, uint32_t unit, unsigned int& value)
{
    uint64_t result = 0;
    switch (unit)
    {
    case kTimeUnitPCM:
        result = frames;
        break;
    case kTimeUnitMS:
        result = sound.m_DefaultFrequency > 0.0f
                     ? static_cast<uint64_t>(static_cast<double>(frames) * 1000.0 / sound.m_DefaultFrequency)
                     : 0;
        break;
    case kTimeUnitPCMBytes:
        result = frames * FrameBytes(sound);
        break;
    default:
        return false;
    }
    value = result > 0xffffffffu ? 0xffffffffu : static_cast<unsigned int>(result);
    return true;
}
} // namespace

Result CreateSoundObject(SystemImpl& system, const char* nameOrData, uint32_t mode, const CreateSoundExInfo* exinfo,
                         SoundImpl** result)
{
    *result = nullptr;
    if (exinfo != nullptr && exinfo->cbsize != static_cast<int32_t>(sizeof(CreateSoundExInfo)))
        return kErrInvalidParam;
    const bool user = (mode & kModeOpenUser) != 0;
    const bool memory = (mode & (kModeOpenMemory | kModeOpenMemoryPoint)) != 0;
    if (user)
    {
        if (exinfo == nullptr || !ValidUserLayout(exinfo->numchannels, exinfo->defaultfrequency, exinfo->format))
            return kErrInvalidParam;
        if (exinfo->length == 0 && StorageForMode(mode) != kStorageStream)
            return kErrInvalidParam;
    }
    else if (memory)
    {
        if (nameOrData == nullptr || exinfo == nullptr || exinfo->length == 0)
            return kErrInvalidParam;
    }
    else if (nameOrData == nullptr)
    {
        return kErrInvalidParam;
    }
    if (exinfo != nullptr && RefusedSoundType(exinfo->suggestedsoundtype))
        return kErrFormat;

    SoundImpl* sound = New<SoundImpl>(kMemoryNormal);
    OpenRequest* request = New<OpenRequest>(kMemoryNormal);
    if (sound == nullptr || request == nullptr)
    {
        Delete(sound, kMemoryNormal);
        Delete(request, kMemoryNormal);
        return kErrMemory;
    }
    sound->m_System = &system;
    sound->m_Mode = mode & ~kModeNonBlocking;
    const bool ownFiles = exinfo != nullptr && exinfo->useropen != nullptr && exinfo->userclose != nullptr &&
                          exinfo->userread != nullptr && exinfo->userseek != nullptr;
    if (exinfo != nullptr)
    {
        sound->m_UserData.store(exinfo->userdata, std::memory_order_release);
        sound->m_ReadCallback = exinfo->pcmreadcallback;
        sound->m_SetPositionCallback = exinfo->pcmsetposcallback;
        request->exinfo = *exinfo;
        request->hasExinfo = true;
    }
    request->sound = sound;
    request->mode = mode;
    request->name = CopyText(user || memory || ownFiles ? "" : nameOrData);
    request->fileName = ownFiles && !user && !memory ? nameOrData : request->name;
    if (memory)
        request->memory = OpenMemorySource(reinterpret_cast<const uint8_t*>(nameOrData), exinfo->length,
                                           (mode & kModeOpenMemoryPoint) == 0 || (mode & kModeNonBlocking) != 0,
                                           kMemorySampleData);
    {
        Mutex::AutoLock lock(system.m_SoundListMutex);
        system.m_Sounds.PushBack(sound->m_SystemLink, sound);
    }
    if ((mode & kModeNonBlocking) != 0)
    {
        sound->m_OpenState.store(kOpenStateLoading);
        sound->m_Open = request;
        const Result queued = QueueOpen(system, *sound);
        if (queued != kOK)
        {
            sound->m_Open = nullptr;
            FreeRequest(request);
            DestroySound(sound);
            return queued;
        }
        *result = sound;
        return kOK;
    }
    const Result opened = OpenSound(system, *sound, *request);
    FreeRequest(request);
    if (opened != kOK)
    {
        DestroySound(sound);
        return opened;
    }
    *result = sound;
    return kOK;
}

void DestroySound(SoundImpl* sound)
{
    if (sound == nullptr)
        return;
    SystemImpl& system = *sound->m_System;
    for (SoundImpl* child : sound->m_SubSounds)
        DestroySound(child);
    sound->m_SubSounds.clear();
    if (sound->m_Stream != nullptr)
    {
        StopStream(*sound);
        DestroyStream(sound->m_Stream);
        sound->m_Stream = nullptr;
    }
    if (sound->m_DataOwned)
        Free(sound->m_Data, sound->m_Storage == kStorageNone ? kMemoryNormal : kMemorySampleData);
    {
        Mutex::AutoLock lock(system.m_SoundListMutex);
        LinkList::Remove(sound->m_SystemLink);
    }
    Delete(sound, kMemoryNormal);
}

Result QueueOpen(SystemImpl& system, SoundImpl& sound)
{
    if (system.m_OpenThread == nullptr)
    {
        OpenThread* open = New<OpenThread>(kMemoryNormal);
        if (open == nullptr)
            return kErrMemory;
        open->system = &system;
        open->thread.SetName("SoundKit Open");
        if (!open->thread.Start(&RunOpenThread, open))
        {
            Delete(open, kMemoryNormal);
            return kErrThreadStart;
        }
        system.m_OpenThread = open;
    }
    OpenThread& open = *system.m_OpenThread;
    {
        Mutex::AutoLock lock(open.mutex);
        if (open.last != nullptr)
            open.last->next = sound.m_Open;
        else
            open.first = sound.m_Open;
        open.last = sound.m_Open;
    }
    open.wake.Signal();
    return kOK;
}

void WaitForOpen(SystemImpl& system, SoundImpl& sound)
{
    OpenRequest* request = sound.m_Open;
    if (request == nullptr)
        return;
    OpenThread* open = system.m_OpenThread;
    bool dropped = false;
    if (open != nullptr)
    {
        Mutex::AutoLock lock(open->mutex);
        if (!request->running)
        {
            // Still queued: it never runs.
            OpenRequest** link = &open->first;
            OpenRequest* previous = nullptr;
            while (*link != nullptr && *link != request)
            {
                previous = *link;
                link = &(*link)->next;
            }
            if (*link == request)
            {
                *link = request->next;
                if (open->last == request)
                    open->last = previous;
                dropped = true;
            }
        }
    }
    if (dropped)
    {
        sound.m_OpenResult = kErrOpenCancelled;
        sound.m_OpenState.store(kOpenStateError);
    }
    else
    {
        while (!request->done.load(std::memory_order_acquire))
            ThreadSleep(0.001);
    }
    sound.m_Open = nullptr;
    FreeRequest(request);
}

void StopOpenThread(OpenThread* open)
{
    if (open == nullptr)
        return;
    open->thread.RequestQuit();
    open->wake.Signal();
    open->thread.StopAndJoin(true);
    Delete(open, kMemoryNormal);
}

StreamThread* StartStreamThread(SystemImpl&)
{
    StreamThread* streams = New<StreamThread>(kMemoryNormal);
    if (streams == nullptr)
        return nullptr;
    streams->thread.SetName("SoundKit Stream");
    if (!streams->thread.Start(&RunStreamThread, streams))
    {
        Delete(streams, kMemoryNormal);
        return nullptr;
    }
    return streams;
}

void StopStreamThread(StreamThread* streams)
{
    if (streams == nullptr)
        return;
    streams->thread.RequestQuit();
    streams->wake.Signal();
    streams->thread.StopAndJoin(true);
    Delete(streams, kMemoryNormal);
}

void WakeStreamThread(StreamThread* streams)
{
    if (streams != nullptr && !streams->wakePending.exchange(true, std::memory_order_acq_rel))
        streams->wake.Signal();
}

void AddActiveStream(StreamThread* streams, StreamState& stream)
{
    if (streams == nullptr)
        return;
    {
        Mutex::AutoLock lock(streams->mutex);
        streams->streams.PushBack(stream.activeLink, &stream);
    }
    WakeStreamThread(streams);
}

void RemoveActiveStream(StreamThread* streams, StreamState& stream)
{
    if (streams == nullptr)
    {
        LinkList::Remove(stream.activeLink);
        return;
    }
    Mutex::AutoLock lock(streams->mutex);
    LinkList::Remove(stream.activeLink);
}

void StartStream(SoundImpl& sound, ChannelImpl& channel)
{
    StreamState& stream = *sound.m_Stream;
    {
        Mutex::AutoLock decodeLock(stream.decodeMutex);
        Mutex::AutoLock lock(stream.mutex);
        stream.loop = (channel.m_Mode & kModeLoopNormal) != 0 && (channel.m_Mode & kModeLoopOff) == 0;
        stream.loopStart = sound.m_LoopStart;
        stream.loopEnd = sound.m_Endless ? UINT64_MAX - 1
                                         : (sound.m_LoopEnd < sound.m_LengthFrames || sound.m_LengthFrames == 0
                                                ? sound.m_LoopEnd
                                                : sound.m_LengthFrames - 1);
        if (stream.decodePosition != 0 && stream.decoder != nullptr)
            stream.decoder->Seek(0);
        stream.decodePosition = 0;
        stream.read = 0;
        stream.write = 0;
        stream.ended = false;
        stream.active = true;
    }
    sound.m_StreamChannel = &channel;
    AddActiveStream(sound.m_System->m_StreamThread, stream);
}

void StopStream(SoundImpl& sound)
{
    if (sound.m_Stream == nullptr)
        return;
    RemoveActiveStream(sound.m_System->m_StreamThread, *sound.m_Stream);
    sound.m_Stream->active = false;
    sound.m_StreamChannel = nullptr;
}

const float* PeekStream(SoundImpl& sound, unsigned int frames, unsigned int* count)
{
    StreamState& stream = *sound.m_Stream;
    bool starved = false;
    {
        Mutex::AutoLock lock(stream.mutex);
        starved = stream.write - stream.read < frames && !stream.ended;
    }
    if (starved)
    {
        // Dry: decode here what the block needs (after the chunk the stream thread may be on).
        Mutex::AutoLock decodeLock(stream.decodeMutex);
        while (FillChunk(stream, frames))
        {
        }
    }
    Mutex::AutoLock lock(stream.mutex);
    const uint64_t available = stream.write - stream.read;
    const unsigned int index = static_cast<unsigned int>(stream.read % stream.capacity);
    unsigned int run = stream.capacity - index;
    if (run > frames)
        run = frames;
    if (run > available)
        run = static_cast<unsigned int>(available);
    *count = run;
    return stream.ring.Data() + static_cast<size_t>(index) * stream.channels;
}

void ConsumeStream(SoundImpl& sound, unsigned int frames)
{
    StreamState& stream = *sound.m_Stream;
    bool roomForAChunk = false;
    {
        Mutex::AutoLock lock(stream.mutex);
        stream.read += frames;
        roomForAChunk = !stream.ended && stream.capacity - (stream.write - stream.read) >= stream.chunk;
    }
    if (roomForAChunk)
        WakeStreamThread(sound.m_System->m_StreamThread);
}

unsigned int ReadStream(SoundImpl& sound, float* destination, unsigned int frames)
{
    const int channels = sound.m_Stream->channels;
    unsigned int copied = 0;
    while (copied < frames)
    {
        unsigned int run = 0;
        const float* ready = PeekStream(sound, frames - copied, &run);
        if (run == 0)
            break;
        memcpy(destination + static_cast<size_t>(copied) * channels, ready, static_cast<size_t>(run) * channels * sizeof(float));
        ConsumeStream(sound, run);
        copied += run;
    }
    return copied;
}

void SkipStream(SoundImpl& sound, uint64_t frames)
{
    StreamState& stream = *sound.m_Stream;
    Mutex::AutoLock decodeLock(stream.decodeMutex);
    Mutex::AutoLock lock(stream.mutex);
    const uint64_t available = stream.write - stream.read;
    if (frames <= available)
    {
        stream.read += frames;
        return;
    }
    uint64_t target = stream.decodePosition + (frames - available);
    if (stream.loop && stream.loopEnd >= stream.loopStart && target > stream.loopEnd)
        target = stream.loopStart + (target - stream.loopStart) % (stream.loopEnd + 1 - stream.loopStart);
    stream.read = stream.write;
    if (!stream.endless && target >= stream.lengthFrames && !stream.loop)
    {
        stream.ended = true;
        return;
    }
    if (stream.decoder != nullptr && stream.decoder->Seek(target))
        stream.decodePosition = target;
}
} // namespace Internal

using namespace Internal;

Result Sound::release()
{
    SOUNDKIT_SOUND_ENTRY("Sound::release");
    if (sound.m_Parent != nullptr)
        return kErrSubSoundOwned;
    SystemImpl& system = *sound.m_System;
    WaitForOpen(system, sound);
    StopChannelsOf(system, sound);
    StopRecordingsOf(system, sound);
    for (SoundImpl* child : sound.m_SubSounds)
        StopRecordingsOf(system, *child);
    DestroySound(&sound);
    return kOK;
}

Result Sound::lock(unsigned int offset, unsigned int length, void** pointer1, void** pointer2, unsigned int* length1,
                   unsigned int* length2)
{
    SOUNDKIT_FAILURE_POINT("Sound::lock");
    SoundImpl& sound = *Impl(this);
    SystemImpl& system = *sound.m_System;
    system.m_Mutex.Lock();
    const auto refuse = [&system](Result result) {
        system.m_Mutex.Unlock();
        return result;
    };
    const int32_t openState = sound.m_OpenState.load(std::memory_order_acquire);
    if (openState != kOpenStateReady)
        return refuse(openState == kOpenStateLoading ? kErrNotReady : sound.m_OpenResult);
    if (pointer1 == nullptr || length1 == nullptr)
        return refuse(kErrInvalidParam);
    if (sound.m_Storage != kStorageSample)
        return refuse(kErrNotASample);
    if (sound.m_Locked)
        return refuse(kErrAlreadyLocked);
    if (offset >= sound.m_DataBytes)
        return refuse(kErrInvalidParam);
    const size_t first = sound.m_DataBytes - offset < length ? sound.m_DataBytes - offset : length;
    *pointer1 = sound.m_Data + offset;
    *length1 = static_cast<unsigned int>(first);
    const size_t rest = length - first;
    void* second = nullptr;
    unsigned int secondLength = 0;
    if (rest > 0)
    {
        second = sound.m_Data;
        secondLength = static_cast<unsigned int>(rest < sound.m_DataBytes ? rest : sound.m_DataBytes);
    }
    if (pointer2 != nullptr)
        *pointer2 = second;
    if (length2 != nullptr)
        *length2 = secondLength;
    sound.m_Locked = true;
    // The lock stays held until unlock, so that the mixer never reads half-written data.
    return kOK;
}

Result Sound::unlock(void*, void*, unsigned int, unsigned int)
{
    SOUNDKIT_FAILURE_POINT("Sound::unlock");
    SoundImpl& sound = *Impl(this);
    SystemImpl& system = *sound.m_System;
    Mutex::AutoLock lock(system.m_Mutex);
    if (!sound.m_Locked)
        return kErrNotLocked;
    sound.m_Locked = false;
    system.m_Mutex.Unlock();
    return kOK;
}

Result Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority)
{
    SOUNDKIT_SOUND_ENTRY("Sound::getDefaults");
    SOUNDKIT_REQUIRE_READY();
    if (frequency != nullptr)
        *frequency = sound.m_DefaultFrequency;
    if (volume != nullptr)
        *volume = sound.m_DefaultVolume;
    if (pan != nullptr)
        *pan = sound.m_DefaultPan;
    if (priority != nullptr)
        *priority = sound.m_DefaultPriority;
    return kOK;
}

Result Sound::getLength(unsigned int* length, uint32_t unit)
{
    SOUNDKIT_SOUND_ENTRY("Sound::getLength");
    SOUNDKIT_REQUIRE_READY();
    if (length == nullptr)
        return kErrInvalidParam;
    if (sound.m_Endless)
    {
        *length = 0xffffffffu;
        return kOK;
    }
    if (unit == kTimeUnitRawBytes)
    {
        *length = static_cast<unsigned int>(sound.m_Storage == kStorageCompressed ? sound.m_DataBytes
                                                                                  : sound.m_LengthFrames * FrameBytes(sound));
        return kOK;
    }
    return FromFrames(sound, sound.m_LengthFrames, unit, *length) ? kOK : kErrInvalidParam;
}

Result Sound::getFormat(int32_t* type, int32_t* format, int* channels, int* bits)
{
    SOUNDKIT_SOUND_ENTRY("Sound::getFormat");
    SOUNDKIT_REQUIRE_READY();
    if (type != nullptr)
        *type = sound.m_Type;
    if (format != nullptr)
        *format = sound.m_Format;
    if (channels != nullptr)
        *channels = sound.m_Channels;
    if (bits != nullptr)
        *bits = BytesPerSample(sound.m_Format) * 8;
    return kOK;
}

Result Sound::getNumSubSounds(int* count)
{
    SOUNDKIT_SOUND_ENTRY("Sound::getNumSubSounds");
    SOUNDKIT_REQUIRE_READY();
    if (count == nullptr)
        return kErrInvalidParam;
    *count = static_cast<int>(sound.m_SubSounds.size());
    return kOK;
}

Result Sound::getSubSound(int index, Sound** subSound)
{
    SOUNDKIT_SOUND_ENTRY("Sound::getSubSound");
    SOUNDKIT_REQUIRE_READY();
    if (subSound == nullptr)
        return kErrInvalidParam;
    *subSound = nullptr;
    if (sound.m_SubSounds.empty())
        return kErrNoSubSounds;
    if (index < 0 || static_cast<size_t>(index) >= sound.m_SubSounds.size())
        return kErrSubSoundIndex;
    *subSound = sound.m_SubSounds[static_cast<size_t>(index)];
    return kOK;
}

Result Sound::getOpenState(int32_t* state, unsigned int* percentBuffered, bool* starving, bool* diskBusy)
{
    SOUNDKIT_SOUND_ENTRY("Sound::getOpenState");
    const int32_t openState = sound.m_OpenState.load(std::memory_order_acquire);
    if (state != nullptr)
        *state = openState;
    if (percentBuffered != nullptr)
    {
        *percentBuffered = openState == kOpenStateReady ? 100 : 0;
        if (sound.m_Stream != nullptr && openState == kOpenStateReady)
        {
            StreamState& stream = *sound.m_Stream;
            Mutex::AutoLock lock(stream.mutex);
            *percentBuffered = static_cast<unsigned int>((stream.write - stream.read) * 100 / stream.capacity);
        }
    }
    if (starving != nullptr)
        *starving = false;
    if (diskBusy != nullptr)
        *diskBusy = false;
    return openState == kOpenStateError ? sound.m_OpenResult : kOK;
}

Result Sound::setLoopPoints(unsigned int start, uint32_t startUnit, unsigned int end, uint32_t endUnit)
{
    SOUNDKIT_SOUND_ENTRY("Sound::setLoopPoints");
    SOUNDKIT_REQUIRE_READY();
    uint64_t startFrame = 0;
    uint64_t endFrame = 0;
    if (!ToFrames(sound, start, startUnit, startFrame) || !ToFrames(sound, end, endUnit, endFrame))
        return kErrInvalidParam;
    if (startFrame > endFrame || (!sound.m_Endless && endFrame >= sound.m_LengthFrames) || endFrame > 0xffffffffu)
        return kErrInvalidParam;
    sound.m_LoopStart = static_cast<uint32_t>(startFrame);
    sound.m_LoopEnd = static_cast<uint32_t>(endFrame);
    // Voices that read a frame ahead under the old loop read it again under the new one.
    SystemImpl& system = *sound.m_System;
    for (Link* link = system.m_Channels.First(); link != system.m_Channels.End(); link = link->next)
    {
        ChannelImpl& channel = *static_cast<ChannelImpl*>(link->owner);
        if (channel.m_Sound == &sound)
            DropCarriedFrame(channel);
    }
    return kOK;
}

Result Sound::getLoopPoints(unsigned int* start, uint32_t startUnit, unsigned int* end, uint32_t endUnit)
{
    SOUNDKIT_SOUND_ENTRY("Sound::getLoopPoints");
    SOUNDKIT_REQUIRE_READY();
    if (start != nullptr && !FromFrames(sound, sound.m_LoopStart, startUnit, *start))
        return kErrInvalidParam;
    if (end != nullptr && !FromFrames(sound, sound.m_LoopEnd, endUnit, *end))
        return kErrInvalidParam;
    return kOK;
}

Result Sound::getMemoryInfo(uint32_t memoryBits, uint32_t, unsigned int* used, void*)
{
    SOUNDKIT_SOUND_ENTRY("Sound::getMemoryInfo");
    if (used == nullptr)
        return kErrInvalidParam;
    size_t total = 0;
    if ((memoryBits & kMemorySampleData) != 0 || memoryBits == kMemoryNormal)
        total += sound.m_DataBytes;
    if (sound.m_Stream != nullptr && (memoryBits & kMemoryStreamDecode) != 0)
        total += sound.m_Stream->ring.Size() * sizeof(float);
    if (memoryBits == kMemoryAll || (memoryBits & 0xffff) == 0)
        total += sizeof(SoundImpl);
    *used = total > 0xffffffffu ? 0xffffffffu : static_cast<unsigned int>(total);
    return kOK;
}

Result Sound::getMusicNumChannels(int* count)
{
    SOUNDKIT_SOUND_ENTRY("Sound::getMusicNumChannels");
    if (count != nullptr)
        *count = 0;
    return kErrFormat;
}

// The read and position callbacks call these with the stream's decode lock held, which the system
// lock is taken before: the system lock here would close a cycle with every public call and mixed
// block that reaches the stream (see the lock order in KitInternal.h).
Result Sound::setUserData(void* userData)
{
    SOUNDKIT_FAILURE_POINT("Sound::setUserData");
    Impl(this)->m_UserData.store(userData, std::memory_order_release);
    return kOK;
}

Result Sound::getUserData(void** userData)
{
    SOUNDKIT_FAILURE_POINT("Sound::getUserData");
    if (userData == nullptr)
        return kErrInvalidParam;
    *userData = Impl(this)->m_UserData.load(std::memory_order_acquire);
    return kOK;
}
} // namespace SoundKit
