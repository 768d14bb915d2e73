// Where sounds' bytes come from and how they become frames: file and memory windows, sample format
// conversions, the WAV, bank and Ogg Vorbis headers, and the PCM, Vorbis and user decoders.

#include "Platform/SoundKit/KitInternal.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <cerrno>
#include <cmath>
#include <emmintrin.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SoundKit
{
namespace Internal
{
namespace
{
// ---- The kit's own file access, when the engine installs none ------------------------------------
struct PosixFile
{
    int descriptor;
};

Result PosixOpen(const char* name, int, unsigned int* fileSize, void** handle, void**)
{
    if (name == nullptr || name[0] == '\0')
        return kErrFileNotFound;
    const int descriptor = ::open(name, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return errno == ENOENT ? kErrFileNotFound : kErrFileOpenFailed;
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
    {
        ::close(descriptor);
        return kErrFileOpenFailed;
    }
    PosixFile* file = New<PosixFile>(kMemoryStreamFile);
    if (file == nullptr)
    {
        ::close(descriptor);
        return kErrMemory;
    }
    file->descriptor = descriptor;
    if (fileSize != nullptr)
        *fileSize = status.st_size > 0xffffffff ? 0xffffffffu : static_cast<unsigned int>(status.st_size);
    *handle = file;
    return kOK;
}

Result PosixClose(void* handle, void*)
{
    PosixFile* file = static_cast<PosixFile*>(handle);
    if (file == nullptr)
        return kErrFileBad;
    ::close(file->descriptor);
    Delete(file, kMemoryStreamFile);
    return kOK;
}

Result PosixRead(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead, void*)
{
    PosixFile* file = static_cast<PosixFile*>(handle);
    if (file == nullptr)
        return kErrInvalidHandle;
    size_t total = 0;
    while (total < size)
    {
        const ssize_t got = ::read(file->descriptor, static_cast<uint8_t*>(buffer) + total, size - total);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return kErrFileBad;
        if (got == 0)
            break;
        total += static_cast<size_t>(got);
    }
    if (bytesRead != nullptr)
        *bytesRead = static_cast<unsigned int>(total);
    return total < size ? kErrFileEOF : kOK;
}

Result PosixSeek(void* handle, unsigned int position, void*)
{
    PosixFile* file = static_cast<PosixFile*>(handle);
    if (file == nullptr)
        return kErrInvalidHandle;
    return ::lseek(file->descriptor, static_cast<off_t>(position), SEEK_SET) < 0 ? kErrFileCouldNotSeek : kOK;
}

class FileSource : public ByteSource
{
public:
    FileSource(const FileCallbacks& callbacks, void* handle, void* userData, unsigned int offset, unsigned int length)
        : m_Callbacks(callbacks), m_Handle(handle), m_UserData(userData), m_Offset(offset), m_Length(length)
    {
    }
    ~FileSource() override { m_Callbacks.close(m_Handle, m_UserData); }

    Result Read(void* buffer, unsigned int size, unsigned int* bytesRead) override
    {
        *bytesRead = 0;
        const unsigned int remaining = m_Position < m_Length ? m_Length - m_Position : 0;
        const unsigned int wanted = size < remaining ? size : remaining;
        if (wanted > 0)
        {
            if (m_FilePosition != m_Offset + m_Position)
            {
                if (m_Callbacks.seek(m_Handle, m_Offset + m_Position, m_UserData) != kOK)
                    return kErrFileCouldNotSeek;
                m_FilePosition = m_Offset + m_Position;
            }
            unsigned int got = 0;
            const Result result = m_Callbacks.read(m_Handle, buffer, wanted, &got, m_UserData);
            if (result != kOK && result != kErrFileEOF)
            {
                m_FilePosition = 0xffffffffu;
                return result;
            }
            if (got > wanted)
                got = wanted;
            m_Position += got;
            m_FilePosition += got;
            *bytesRead = got;
        }
        return *bytesRead < size ? kErrFileEOF : kOK;
    }
    Result Seek(unsigned int position) override
    {
        if (position > m_Length)
            return kErrFileCouldNotSeek;
        m_Position = position;
        return kOK;
    }
    unsigned int Size() const override { return m_Length; }

private:
    FileCallbacks m_Callbacks;
    void* m_Handle;
    void* m_UserData;
    unsigned int m_Offset;
    unsigned int m_Length;
    unsigned int m_Position = 0;
    // Where the file stands, so that sequential reads need no seek; unknown after a failure.
    unsigned int m_FilePosition = 0xffffffffu;
};

class MemorySource : public ByteSource
{
public:
    MemorySource(const uint8_t* bytes, unsigned int length, uint8_t* owned, uint32_t type)
        : m_Bytes(bytes), m_Length(length), m_Owned(owned), m_Type(type)
    {
    }
    ~MemorySource() override { Free(m_Owned, m_Type); }
    Result Read(void* buffer, unsigned int size, unsigned int* bytesRead) override
    {
        const unsigned int remaining = m_Length - m_Position;
        const unsigned int got = size < remaining ? size : remaining;
        memcpy(buffer, m_Bytes + m_Position, got);
        m_Position += got;
        *bytesRead = got;
        return got < size ? kErrFileEOF : kOK;
    }
    Result Seek(unsigned int position) override
    {
        if (position > m_Length)
            return kErrFileCouldNotSeek;
        m_Position = position;
        return kOK;
    }
    unsigned int Size() const override { return m_Length; }
    const uint8_t* Bytes() const override { return m_Bytes; }

private:
    const uint8_t* m_Bytes;
    unsigned int m_Length;
    unsigned int m_Position = 0;
    uint8_t* m_Owned;
    uint32_t m_Type;
};

// Reads exactly size bytes at a window position; kErrFormat when the window is shorter.
Result ReadAt(ByteSource& source, unsigned int position, void* buffer, unsigned int size)
{
    if (position > source.Size() || size > source.Size() - position)
        return kErrFormat;
    Result result = source.Seek(position);
    if (result != kOK)
        return result;
    unsigned int got = 0;
    result = source.Read(buffer, size, &got);
    if (got != size)
        return result == kErrFileEOF || result == kOK ? kErrFormat : result;
    return kOK;
}

uint32_t Little32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

uint16_t Little16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

uint64_t Little64(const uint8_t* bytes)
{
    return static_cast<uint64_t>(Little32(bytes)) | (static_cast<uint64_t>(Little32(bytes + 4)) << 32);
}

// ---- Vorbis setup headers before the library sees them -------------------------------------------
// The library sets a decoder up for each codebook with a pointer and an index an entry on the
// calling thread's stack, whatever the entries a setup header declares: a few bytes of a crafted
// header would take a kit thread's whole stack and end the process. This reads the header packets
// of Ogg bytes fed in file order as the library will (in each link, a run of beginning pages and the
// pages after it, the first stream whose first packet is a Vorbis identification header; its third
// packet is the setup header) and refuses a setup header with a book past the budget.
void NoteLargestBook(const VorbisCodebook& book, void* context)
{
    long& largest = *static_cast<long*>(context);
    if (book.usedEntries > largest)
        largest = book.usedEntries;
}

class VorbisSetupCheck
{
public:
    VorbisSetupCheck() { ogg_sync_init(&m_Sync); }
    ~VorbisSetupCheck()
    {
        EndStream();
        ogg_sync_clear(&m_Sync);
    }
    VorbisSetupCheck(const VorbisSetupCheck&) = delete;
    VorbisSetupCheck& operator=(const VorbisSetupCheck&) = delete;

    // False once a setup header fed so far holds a book past the budget.
    bool Feed(const uint8_t* bytes, size_t count)
    {
        if (m_Refused || count == 0)
            return !m_Refused;
        char* buffer = ogg_sync_buffer(&m_Sync, static_cast<long>(count));
        if (buffer == nullptr)
        {
            m_Refused = true;
            return false;
        }
        memcpy(buffer, bytes, count);
        ogg_sync_wrote(&m_Sync, static_cast<long>(count));
        ogg_page page;
        while (!m_Refused && ogg_sync_pageout(&m_Sync, &page) > 0)
            TakePage(page);
        return !m_Refused;
    }
    bool Refused() const { return m_Refused; }
    // Setup headers read whole so far.
    int SetupsRead() const { return m_SetupsRead; }

private:
    void TakePage(ogg_page& page)
    {
        const bool beginning = ogg_page_bos(&page) != 0;
        // A beginning page after other pages starts a link.
        if (beginning && !m_InBeginnings)
        {
            EndStream();
            m_LinkHasVorbis = false;
        }
        m_InBeginnings = beginning;
        if (beginning)
        {
            if (!m_LinkHasVorbis)
                AdoptIfVorbis(page);
            return;
        }
        if (!m_Tracking || ogg_page_serialno(&page) != m_Serial || ogg_stream_pagein(&m_Stream, &page) != 0)
            return;
        ogg_packet packet;
        while (m_Tracking && ogg_stream_packetout(&m_Stream, &packet) > 0)
        {
            if (++m_Headers < 3)
                continue;
            long largest = 0;
            ReadVorbisCodebooks(packet.packet, packet.bytes, &NoteLargestBook, &largest);
            m_Refused = VorbisCodebookStackBytes(largest) > kVorbisCodebookStackBudget;
            ++m_SetupsRead;
            EndStream();
        }
    }
    void AdoptIfVorbis(ogg_page& page)
    {
        if (ogg_stream_init(&m_Stream, ogg_page_serialno(&page)) != 0)
            return;
        ogg_packet packet;
        if (ogg_stream_pagein(&m_Stream, &page) == 0 && ogg_stream_packetout(&m_Stream, &packet) == 1 &&
            packet.bytes >= 7 && memcmp(packet.packet, "\x01vorbis", 7) == 0)
        {
            m_Tracking = true;
            m_LinkHasVorbis = true;
            m_Serial = ogg_page_serialno(&page);
            m_Headers = 1;
            return;
        }
        ogg_stream_clear(&m_Stream);
    }
    void EndStream()
    {
        if (m_Tracking)
            ogg_stream_clear(&m_Stream);
        m_Tracking = false;
    }

    ogg_sync_state m_Sync;
    ogg_stream_state m_Stream = {};
    bool m_Tracking = false;
    int m_Serial = 0;
    int m_Headers = 0;
    bool m_InBeginnings = false;
    bool m_LinkHasVorbis = false;
    bool m_Refused = false;
    int m_SetupsRead = 0;
};

// ---- Vorbis over a byte window -------------------------------------------------------------------
struct VorbisInput
{
    ByteSource* source;
    const uint8_t* memory;
    unsigned int base;
    unsigned int length;
    unsigned int position;
    // A stream read as it arrives, in order: every chunk passes the check before the library has it.
    VorbisSetupCheck* arriving;
};

size_t VorbisRead(void* buffer, size_t size, size_t count, void* data)
{
    VorbisInput& input = *static_cast<VorbisInput*>(data);
    if (size == 0 || count == 0)
        return 0;
    size_t wanted = size * count;
    const size_t remaining = input.length - input.position;
    if (wanted > remaining)
        wanted = remaining;
    if (wanted == 0)
        return 0;
    if (input.memory != nullptr)
    {
        memcpy(buffer, input.memory + input.base + input.position, wanted);
        input.position += static_cast<unsigned int>(wanted);
        return wanted / size;
    }
    if (input.source->Seek(input.base + input.position) != kOK)
    {
        errno = EIO;
        return 0;
    }
    unsigned int got = 0;
    const Result result = input.source->Read(buffer, static_cast<unsigned int>(wanted), &got);
    if (result != kOK && result != kErrFileEOF)
    {
        errno = EIO;
        return 0;
    }
    if (input.arriving != nullptr && !input.arriving->Feed(static_cast<const uint8_t*>(buffer), got))
    {
        // The library takes this as the end of the stream: it never reads the refused header.
        input.length = input.position;
        return 0;
    }
    input.position += got;
    return got / size;
}

int VorbisSeek(void* data, ogg_int64_t offset, int whence)
{
    VorbisInput& input = *static_cast<VorbisInput*>(data);
    int64_t target = offset;
    if (whence == SEEK_CUR)
        target += input.position;
    else if (whence == SEEK_END)
        target += input.length;
    if (target < 0 || target > input.length)
        return -1;
    input.position = static_cast<unsigned int>(target);
    return 0;
}

long VorbisTell(void* data)
{
    return static_cast<long>(static_cast<VorbisInput*>(data)->position);
}

const ov_callbacks kVorbisCallbacks = {&VorbisRead, &VorbisSeek, nullptr, &VorbisTell};
const ov_callbacks kVorbisStreamCallbacks = {&VorbisRead, nullptr, nullptr, nullptr};

// The decoder's planar channels into interleaved frames; stereo four frames at a time.
void InterleaveFrames(float** planes, int channels, float* destination, long frames)
{
    long frame = 0;
    if (channels == 2)
    {
        for (; frame + 4 <= frames; frame += 4)
        {
            const __m128 left = _mm_loadu_ps(planes[0] + frame);
            const __m128 right = _mm_loadu_ps(planes[1] + frame);
            _mm_storeu_ps(destination + frame * 2, _mm_unpacklo_ps(left, right));
            _mm_storeu_ps(destination + frame * 2 + 4, _mm_unpackhi_ps(left, right));
        }
    }
    for (; frame < frames; ++frame)
    {
        for (int channel = 0; channel < channels; ++channel)
            destination[frame * channels + channel] = planes[channel][frame];
    }
}

class VorbisDecoder : public Decoder
{
public:
    ~VorbisDecoder() override
    {
        if (m_Open)
            ov_clear(&m_File);
    }
    Result Open(ByteSource* source, const uint8_t* memory, unsigned int base, unsigned int length)
    {
        m_Input = {source, memory, base, length, 0, nullptr};
        uint8_t magic[4];
        if (length < 4)
            return kErrFormat;
        if (memory != nullptr)
            memcpy(magic, memory + base, 4);
        else if (ReadAt(*source, base, magic, 4) != kOK)
            return kErrFormat;
        if (memcmp(magic, "OggS", 4) != 0)
            return kErrFormat;
        // A file whose end cannot be read yet (it still arrives) is decoded as it comes, without
        // seeking: the decoder would otherwise look for its last page and refuse the file.
        uint8_t last = 0;
        m_Seekable = memory != nullptr || ReadAt(*source, base + length - 1, &last, 1) == kOK;
        m_Input.position = 0;
        // A file read as it arrives has each chunk checked as the library reads it; a seekable one
        // has its first link's headers checked now and, once the library has found them, those of
        // its other links, which it sets up only when it plays on into them.
        if (!m_Seekable)
            m_Input.arriving = &m_ArrivingCheck;
        else if (!LinkCanBeSetUp(0, length))
            return kErrFormat;
        if (ov_open_callbacks(&m_Input, &m_File, nullptr, 0, m_Seekable ? kVorbisCallbacks : kVorbisStreamCallbacks) != 0)
            return kErrFormat;
        m_Open = true;
        for (int link = 1; m_Seekable && link < ov_streams(&m_File); ++link)
            if (!LinkCanBeSetUp(m_File.offsets[link], m_File.dataoffsets[link]))
                return kErrFormat;
        // Opening a seekable chain leaves the decoder past its first link (it read to the end to
        // find the links): start over at the first sample, or a chain would begin at its last link.
        if (m_Seekable && ov_streams(&m_File) > 1 && ov_pcm_seek(&m_File, 0) != 0)
            return kErrFormat;
        const vorbis_info* info = ov_info(&m_File, -1);
        if (info == nullptr || info->channels < 1 || info->channels > 8 || info->rate <= 0)
            return kErrFormat;
        m_Channels = info->channels;
        m_Rate = static_cast<int>(info->rate);
        const ogg_int64_t total = m_Seekable ? ov_pcm_total(&m_File, -1) : 0;
        m_Length = total > 0 ? static_cast<uint64_t>(total) : 0;
        return kOK;
    }
    unsigned int Decode(float* destination, unsigned int frames) override
    {
        unsigned int produced = 0;
        while (produced < frames)
        {
            float** pcm = nullptr;
            int section = 0;
            const int asked = static_cast<int>(frames - produced > 4096 ? 4096 : frames - produced);
            const long got = ov_read_float(&m_File, &pcm, asked, &section);
            if (got == OV_HOLE)
                continue;
            if (got <= 0)
                break;
            // A chained stream whose layout changes ends here.
            const vorbis_info* info = ov_info(&m_File, section);
            if (info == nullptr || info->channels != m_Channels)
                break;
            InterleaveFrames(pcm, m_Channels, destination + static_cast<size_t>(produced) * m_Channels, got);
            produced += static_cast<unsigned int>(got);
        }
        return produced;
    }
    bool Seek(uint64_t frame) override
    {
        return ov_pcm_seek(&m_File, static_cast<ogg_int64_t>(frame)) == 0;
    }
    int m_Channels = 0;
    int m_Rate = 0;
    uint64_t m_Length = 0;
    bool m_Seekable = true;

private:
    // Whether the first setup header from `begin` on, before `end`, of the window is one the library
    // can set up; a window without one leaves the library to refuse it.
    bool LinkCanBeSetUp(int64_t begin, int64_t end)
    {
        if (begin < 0 || end > m_Input.length)
            return false;
        VorbisSetupCheck check;
        uint8_t chunk[4096];
        for (int64_t at = begin; at < end && check.SetupsRead() == 0 && !check.Refused();)
        {
            const unsigned int count = static_cast<unsigned int>(end - at < 4096 ? end - at : 4096);
            const unsigned int position = m_Input.base + static_cast<unsigned int>(at);
            if (m_Input.memory != nullptr)
                check.Feed(m_Input.memory + position, count);
            else if (ReadAt(*m_Input.source, position, chunk, count) == kOK)
                check.Feed(chunk, count);
            else
                return false;
            at += count;
        }
        return !check.Refused();
    }

    VorbisInput m_Input = {};
    OggVorbis_File m_File = {};
    bool m_Open = false;
    VorbisSetupCheck m_ArrivingCheck;
};

class PCMDecoder : public Decoder
{
public:
    PCMDecoder(ByteSource& source, const StreamLayout& layout) : m_Source(source), m_Layout(layout)
    {
        m_FrameBytes = static_cast<unsigned int>(BytesPerSample(layout.format) * layout.channels);
    }
    ~PCMDecoder() override { Free(m_Bytes, kMemoryStreamFile); }
    unsigned int Decode(float* destination, unsigned int frames) override
    {
        unsigned int produced = 0;
        while (produced < frames && m_Frame < m_Layout.lengthFrames)
        {
            uint64_t count = frames - produced;
            if (count > m_Layout.lengthFrames - m_Frame)
                count = m_Layout.lengthFrames - m_Frame;
            if (count > kChunkFrames)
                count = kChunkFrames;
            if (m_Bytes == nullptr)
            {
                m_Bytes = static_cast<uint8_t*>(Allocate(kChunkFrames * m_FrameBytes, kMemoryStreamFile));
                if (m_Bytes == nullptr)
                    break;
            }
            const unsigned int byteCount = static_cast<unsigned int>(count) * m_FrameBytes;
            const uint64_t position = m_Layout.dataOffset + m_Frame * m_FrameBytes;
            if (position > 0xffffffffu || m_Source.Seek(static_cast<unsigned int>(position)) != kOK)
                break;
            unsigned int got = 0;
            m_Source.Read(m_Bytes, byteCount, &got);
            const unsigned int gotFrames = got / m_FrameBytes;
            if (gotFrames == 0)
                break;
            ConvertToFloat(m_Bytes, m_Layout.format, static_cast<size_t>(gotFrames) * m_Layout.channels,
                           destination + static_cast<size_t>(produced) * m_Layout.channels);
            produced += gotFrames;
            m_Frame += gotFrames;
            if (gotFrames < count)
                break;
        }
        return produced;
    }
    bool Seek(uint64_t frame) override
    {
        if (frame > m_Layout.lengthFrames)
            return false;
        m_Frame = frame;
        return true;
    }

private:
    enum
    {
        kChunkFrames = 2048,
    };
    ByteSource& m_Source;
    StreamLayout m_Layout;
    unsigned int m_FrameBytes;
    uint64_t m_Frame = 0;
    uint8_t* m_Bytes = nullptr;
};

class UserDecoder : public Decoder
{
public:
    explicit UserDecoder(SoundImpl& sound) : m_Sound(sound)
    {
        m_FrameBytes = static_cast<unsigned int>(BytesPerSample(sound.m_Format) * sound.m_Channels);
    }
    ~UserDecoder() override { Free(m_Bytes, kMemoryStreamDecode); }
    unsigned int Decode(float* destination, unsigned int frames) override
    {
        if (m_Sound.m_ReadCallback == nullptr)
        {
            memset(destination, 0, static_cast<size_t>(frames) * m_Sound.m_Channels * sizeof(float));
            return frames;
        }
        const size_t bytes = static_cast<size_t>(frames) * m_FrameBytes;
        if (bytes > m_Capacity)
        {
            Free(m_Bytes, kMemoryStreamDecode);
            m_Bytes = static_cast<uint8_t*>(Allocate(bytes, kMemoryStreamDecode));
            m_Capacity = m_Bytes != nullptr ? bytes : 0;
            if (m_Bytes == nullptr)
                return 0;
        }
        memset(m_Bytes, 0, bytes);
        // A source that has nothing yet (a movie whose decoder has not caught up) plays silence and
        // stays open; any other failure ends the stream.
        const Result result = m_Sound.m_ReadCallback(&m_Sound, m_Bytes, static_cast<unsigned int>(bytes));
        if (result != kOK && result != kErrNotReady)
            return 0;
        ConvertToFloat(m_Bytes, m_Sound.m_Format, static_cast<size_t>(frames) * m_Sound.m_Channels, destination);
        return frames;
    }
    bool Seek(uint64_t frame) override
    {
        if (m_Sound.m_SetPositionCallback != nullptr)
            m_Sound.m_SetPositionCallback(&m_Sound, 0, static_cast<unsigned int>(frame), kTimeUnitPCM);
        return true;
    }

private:
    SoundImpl& m_Sound;
    unsigned int m_FrameBytes;
    uint8_t* m_Bytes = nullptr;
    size_t m_Capacity = 0;
};
} // namespace

int BytesPerSample(int32_t format)
{
    switch (format)
    {
    case kFormatPCM8:
        return 1;
    case kFormatPCM16:
        return 2;
    case kFormatPCM24:
        return 3;
    case kFormatPCM32:
    case kFormatPCMFloat:
        return 4;
    default:
        return 0;
    }
}

void ConvertToFloat(const uint8_t* data, int32_t format, size_t samples, float* destination)
{
    switch (format)
    {
    case kFormatPCM8:
        for (size_t i = 0; i < samples; ++i)
            destination[i] = (static_cast<float>(data[i]) - 128.0f) * (1.0f / 128.0f);
        break;
    case kFormatPCM16:
        for (size_t i = 0; i < samples; ++i)
        {
            int16_t value;
            memcpy(&value, data + 2 * i, 2);
            destination[i] = static_cast<float>(value) * (1.0f / 32768.0f);
        }
        break;
    case kFormatPCM24:
        for (size_t i = 0; i < samples; ++i)
        {
            const uint8_t* sample = data + 3 * i;
            int32_t value = static_cast<int32_t>(static_cast<uint32_t>(sample[0]) << 8 |
                                                 static_cast<uint32_t>(sample[1]) << 16 |
                                                 static_cast<uint32_t>(sample[2]) << 24) >> 8;
            destination[i] = static_cast<float>(value) * (1.0f / 8388608.0f);
        }
        break;
    case kFormatPCM32:
        for (size_t i = 0; i < samples; ++i)
        {
            int32_t value;
            memcpy(&value, data + 4 * i, 4);
            destination[i] = static_cast<float>(value) * (1.0f / 2147483648.0f);
        }
        break;
    case kFormatPCMFloat:
        memcpy(destination, data, samples * sizeof(float));
        break;
    default:
        memset(destination, 0, samples * sizeof(float));
        break;
    }
}

namespace
{
int32_t ClampedScale(float value, float scale, int32_t low, int32_t high)
{
    const float scaled = value * scale;
    if (!(scaled >= static_cast<float>(low)))
        return low;
    if (scaled >= static_cast<float>(high))
        return high;
    return static_cast<int32_t>(lrintf(scaled));
}
} // namespace

void ConvertFromFloat(const float* source, int32_t format, size_t samples, uint8_t* destination)
{
    switch (format)
    {
    case kFormatPCM8:
        for (size_t i = 0; i < samples; ++i)
            destination[i] = static_cast<uint8_t>(ClampedScale(source[i], 128.0f, -128, 127) + 128);
        break;
    case kFormatPCM16:
        for (size_t i = 0; i < samples; ++i)
        {
            const int16_t value = static_cast<int16_t>(ClampedScale(source[i], 32768.0f, -32768, 32767));
            memcpy(destination + 2 * i, &value, 2);
        }
        break;
    case kFormatPCM24:
        for (size_t i = 0; i < samples; ++i)
        {
            const int32_t value = ClampedScale(source[i], 8388608.0f, -8388608, 8388607);
            destination[3 * i] = static_cast<uint8_t>(value);
            destination[3 * i + 1] = static_cast<uint8_t>(value >> 8);
            destination[3 * i + 2] = static_cast<uint8_t>(value >> 16);
        }
        break;
    case kFormatPCM32:
        for (size_t i = 0; i < samples; ++i)
        {
            const double scaled = static_cast<double>(source[i]) * 2147483648.0;
            int32_t value;
            if (!(scaled >= -2147483648.0))
                value = INT32_MIN;
            else if (scaled >= 2147483647.0)
                value = INT32_MAX;
            else
                value = static_cast<int32_t>(llrint(scaled));
            memcpy(destination + 4 * i, &value, 4);
        }
        break;
    case kFormatPCMFloat:
        memcpy(destination, source, samples * sizeof(float));
        break;
    default:
        break;
    }
}

Result OpenFileSource(const FileCallbacks& given, const char* name, unsigned int offset, unsigned int length,
                      ByteSource** result)
{
    *result = nullptr;
    FileCallbacks callbacks = given;
    if (callbacks.open == nullptr || callbacks.close == nullptr || callbacks.read == nullptr ||
        callbacks.seek == nullptr)
        callbacks = {&PosixOpen, &PosixClose, &PosixRead, &PosixSeek};
    unsigned int fileSize = 0;
    void* handle = nullptr;
    void* userData = nullptr;
    const Result opened = callbacks.open(name, 0, &fileSize, &handle, &userData);
    if (opened != kOK)
        return opened;
    if (offset > fileSize || (length != 0 && length > fileSize - offset))
    {
        callbacks.close(handle, userData);
        return kErrFileBad;
    }
    const unsigned int window = length != 0 ? length : fileSize - offset;
    FileSource* source = New<FileSource>(kMemoryStreamFile, callbacks, handle, userData, offset, window);
    if (source == nullptr)
    {
        callbacks.close(handle, userData);
        return kErrMemory;
    }
    *result = source;
    return kOK;
}

ByteSource* OpenMemorySource(const uint8_t* bytes, unsigned int length, bool copy, uint32_t type)
{
    uint8_t* owned = nullptr;
    if (copy && length > 0)
    {
        owned = static_cast<uint8_t*>(Allocate(length, type));
        if (owned == nullptr)
            return nullptr;
        memcpy(owned, bytes, length);
        bytes = owned;
    }
    return New<MemorySource>(kMemoryNormal, bytes, length, owned, type);
}

Result ParseWav(ByteSource& source, StreamLayout& layout)
{
    uint8_t header[12];
    if (ReadAt(source, 0, header, sizeof(header)) != kOK)
        return kErrFormat;
    if (memcmp(header, "RIFF", 4) != 0 || memcmp(header + 8, "WAVE", 4) != 0)
        return kErrFormat;
    const unsigned int size = source.Size();
    unsigned int position = 12;
    bool haveFormat = false;
    bool haveData = false;
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;
    while ((!haveFormat || !haveData) && size - position >= 8)
    {
        uint8_t chunk[8];
        if (ReadAt(source, position, chunk, 8) != kOK)
            return kErrFormat;
        uint32_t chunkSize = Little32(chunk + 4);
        position += 8;
        const unsigned int remaining = size - position;
        if (memcmp(chunk, "data", 4) == 0)
        {
            // A writer that could not know the length leaves it open; the data then runs to the end.
            if (chunkSize == 0xffffffffu || chunkSize == 0)
                chunkSize = remaining;
            if (chunkSize > remaining)
                return kErrFormat;
            layout.dataOffset = position;
            layout.dataLength = chunkSize;
            haveData = true;
        }
        else if (chunkSize > remaining)
        {
            return kErrFormat;
        }
        else if (memcmp(chunk, "fmt ", 4) == 0)
        {
            if (chunkSize < 16)
                return kErrFormat;
            uint8_t format[40] = {};
            const unsigned int readSize = chunkSize < sizeof(format) ? chunkSize : sizeof(format);
            if (ReadAt(source, position, format, readSize) != kOK)
                return kErrFormat;
            tag = Little16(format);
            channels = Little16(format + 2);
            rate = Little32(format + 4);
            blockAlign = Little16(format + 12);
            bits = Little16(format + 14);
            if (tag == 0xfffe)
            {
                if (readSize < 26)
                    return kErrFormat;
                tag = Little16(format + 24);
            }
            haveFormat = true;
        }
        // Chunks are padded to an even size.
        const uint64_t next = static_cast<uint64_t>(position) + chunkSize + (chunkSize & 1u);
        position = next > size ? size : static_cast<unsigned int>(next);
    }
    if (!haveFormat || !haveData)
        return kErrFormat;
    if (channels < 1 || channels > 8 || rate == 0 || rate > 1000000)
        return kErrFormat;
    int32_t format = kFormatNone;
    if (tag == 1 && bits == 8)
        format = kFormatPCM8;
    else if (tag == 1 && bits == 16)
        format = kFormatPCM16;
    else if (tag == 1 && bits == 24)
        format = kFormatPCM24;
    else if (tag == 1 && bits == 32)
        format = kFormatPCM32;
    else if (tag == 3 && bits == 32)
        format = kFormatPCMFloat;
    if (format == kFormatNone || blockAlign != channels * BytesPerSample(format))
        return kErrFormat;
    layout.type = kSoundTypeWav;
    layout.codec = kCodecPCM;
    layout.format = format;
    layout.channels = channels;
    layout.frequency = static_cast<int>(rate);
    layout.lengthFrames = layout.dataLength / blockAlign;
    return kOK;
}

Result ParseBank(ByteSource& source, Array<BankEntry>& entries)
{
    enum
    {
        kHeaderBytes = 16,
        kEntryBytes = 48,
    };
    uint8_t header[kHeaderBytes];
    if (ReadAt(source, 0, header, sizeof(header)) != kOK)
        return kErrFormat;
    if (memcmp(header, "ZSBK", 4) != 0 || Little32(header + 4) != 1)
        return kErrFormat;
    const uint32_t count = Little32(header + 8);
    const unsigned int size = source.Size();
    if (count == 0 || count > (size - kHeaderBytes) / kEntryBytes)
        return kErrFormat;
    entries.clear();
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint8_t entry[kEntryBytes];
        if (ReadAt(source, kHeaderBytes + i * kEntryBytes, entry, kEntryBytes) != kOK)
            return kErrFormat;
        BankEntry parsed;
        StreamLayout& layout = parsed.layout;
        const uint32_t codec = Little32(entry);
        layout.format = static_cast<int32_t>(Little32(entry + 4));
        const uint32_t channels = Little32(entry + 8);
        const uint32_t frequency = Little32(entry + 12);
        layout.lengthFrames = Little32(entry + 16);
        layout.loopStart = Little32(entry + 20);
        layout.loopEnd = Little32(entry + 24);
        layout.hasLoop = (Little32(entry + 28) & 1u) != 0;
        const uint64_t dataOffset = Little64(entry + 32);
        const uint64_t dataLength = Little64(entry + 40);
        if (codec > kCodecVorbis || channels < 1 || channels > 8 || frequency == 0 || frequency > 1000000)
            return kErrFormat;
        if (dataOffset > size || dataLength > size - dataOffset)
            return kErrFormat;
        layout.type = kSoundTypeBank;
        layout.codec = static_cast<int>(codec);
        layout.channels = static_cast<int>(channels);
        layout.frequency = static_cast<int>(frequency);
        layout.dataOffset = static_cast<unsigned int>(dataOffset);
        layout.dataLength = static_cast<unsigned int>(dataLength);
        if (codec == kCodecPCM)
        {
            const int bytes = BytesPerSample(layout.format);
            if (bytes == 0 || layout.lengthFrames * static_cast<uint64_t>(bytes) * channels > dataLength)
                return kErrFormat;
        }
        else
        {
            layout.format = kFormatPCMFloat;
        }
        if (layout.hasLoop && (layout.loopStart > layout.loopEnd || layout.loopEnd >= layout.lengthFrames))
            return kErrFormat;
        entries.push_back(parsed);
    }
    return kOK;
}

Result ProbeVorbis(ByteSource& source, StreamLayout& layout)
{
    VorbisDecoder decoder;
    const Result result = decoder.Open(&source, source.Bytes(), layout.dataOffset, layout.dataLength);
    if (result != kOK)
        return result;
    layout.codec = kCodecVorbis;
    layout.format = kFormatPCMFloat;
    layout.channels = decoder.m_Channels;
    layout.frequency = decoder.m_Rate;
    layout.lengthFrames = decoder.m_Length;
    layout.lengthUnknown = !decoder.m_Seekable;
    return kOK;
}

Decoder* CreatePCMDecoder(ByteSource& source, const StreamLayout& layout)
{
    return New<PCMDecoder>(kMemoryStreamDecode, source, layout);
}

namespace
{
// A Vorbis decoder over a source window or over bytes in memory; null with the reason otherwise.
Decoder* OpenVorbisDecoder(ByteSource* source, const uint8_t* bytes, unsigned int offset, unsigned int length,
                           Result* result)
{
    VorbisDecoder* decoder = New<VorbisDecoder>(kMemoryStreamDecode);
    if (decoder == nullptr)
    {
        *result = kErrMemory;
        return nullptr;
    }
    *result = decoder->Open(source, bytes, offset, length);
    if (*result != kOK)
    {
        Delete(decoder, kMemoryStreamDecode);
        return nullptr;
    }
    return decoder;
}
} // namespace

Decoder* CreateVorbisDecoder(ByteSource& source, const StreamLayout& layout, Result* result)
{
    return OpenVorbisDecoder(&source, source.Bytes(), layout.dataOffset, layout.dataLength, result);
}

Decoder* CreateVorbisMemoryDecoder(const uint8_t* bytes, unsigned int length, Result* result)
{
    return OpenVorbisDecoder(nullptr, bytes, 0, length, result);
}

Decoder* CreateUserDecoder(SoundImpl& sound)
{
    return New<UserDecoder>(kMemoryStreamDecode, sound);
}
} // namespace Internal
} // namespace SoundKit
