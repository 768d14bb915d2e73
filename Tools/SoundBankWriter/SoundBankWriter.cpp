#include "Tools/SoundBankWriter/SoundBankWriter.h"

#include "Platform/SoundKit/SoundKit.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace SoundBankWriter
{
namespace
{
void Put16(std::vector<uint8_t>& bytes, uint16_t value)
{
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void Put64(std::vector<uint8_t>& bytes, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

int SampleBytes(int32_t format)
{
    switch (format)
    {
    case SoundKit::kFormatPCM8:
        return 1;
    case SoundKit::kFormatPCM16:
        return 2;
    case SoundKit::kFormatPCM24:
        return 3;
    default:
        return 4;
    }
}

float Clamp(float value)
{
    return value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value);
}

void AppendPage(std::vector<uint8_t>& bytes, const ogg_page& page)
{
    bytes.insert(bytes.end(), page.header, page.header + page.header_len);
    bytes.insert(bytes.end(), page.body, page.body + page.body_len);
}

void IgnoreCodebook(const SoundKit::VorbisCodebook&, void*) {}

int BitsFor(long value)
{
    int bits = 0;
    for (; value > 0; value >>= 1)
        ++bits;
    return bits;
}

// The greatest v with v to the dimensions no more than the entries.
long LatticeValues(long entries, long dimensions)
{
    const auto fits = [entries, dimensions](long v) {
        long product = 1;
        for (long i = 0; i < dimensions; ++i)
        {
            product *= v;
            if (product > entries)
                return false;
        }
        return true;
    };
    long values = 1;
    while (fits(values + 1))
        ++values;
    return values;
}

// Copies the next `bits` of the packet being read.
void CopyBits(oggpack_buffer& in, long bits, oggpack_buffer& out)
{
    for (long left = bits; left > 0;)
    {
        const int count = left < 16 ? static_cast<int>(left) : 16;
        oggpack_write(&out, static_cast<unsigned long>(oggpack_read(&in, count)), count);
        left -= count;
    }
}

// The ordered book: the runs of entries at each code length, from the shortest.
void WriteOrderedBook(oggpack_buffer& out, const AddedCodebook& book)
{
    // A complete tree of n entries: with 2^(L-1) < n <= 2^L, 2^L - n codes of L - 1 bits and the
    // rest of L bits (a single entry has the one code of one bit).
    const long complete = book.entries + (book.oneCodeShort ? 1 : 0);
    const int longest = complete > 1 ? BitsFor(complete - 1) : 1;
    const long shorter = complete > 1 ? (1L << longest) - complete : 0;
    oggpack_write(&out, 0x564342, 24);
    oggpack_write(&out, static_cast<unsigned long>(book.dimensions), 16);
    oggpack_write(&out, static_cast<unsigned long>(book.entries), 24);
    oggpack_write(&out, 1, 1);
    const int first = shorter > 0 ? longest - 1 : longest;
    oggpack_write(&out, static_cast<unsigned long>(first - 1), 5);
    long written = 0;
    const long runs[2] = {shorter, book.entries - shorter};
    for (int run = shorter > 0 ? 0 : 1; run < 2 && written < book.entries; ++run)
    {
        oggpack_write(&out, static_cast<unsigned long>(runs[run]), BitsFor(book.entries - written));
        written += runs[run];
    }
    oggpack_write(&out, static_cast<unsigned long>(book.lookupType), 4);
    if (book.lookupType == 0)
        return;
    // The least value and the step as the library's packed floats (zero), values of one bit, no
    // running sum.
    oggpack_write(&out, 0, 32);
    oggpack_write(&out, 0, 32);
    oggpack_write(&out, 0, 4);
    oggpack_write(&out, 0, 1);
    const long values = book.lookupType == 1 ? LatticeValues(book.entries, book.dimensions) : book.entries * book.dimensions;
    for (long i = 0; i < values; ++i)
        oggpack_write(&out, 0, 1);
}
} // namespace

bool AddVorbisCodebook(std::vector<uint8_t>& setup, const AddedCodebook& book)
{
    const long bytes = static_cast<long>(setup.size());
    const long booksEnd = SoundKit::ReadVorbisCodebooks(setup.data(), bytes, &IgnoreCodebook, nullptr);
    // The type, the signature and the count of books less one.
    const long countAt = 7 * 8;
    if (booksEnd < 0 || setup[7] == 0xFF || book.entries < 1)
        return false;
    oggpack_buffer in;
    oggpack_readinit(&in, setup.data(), static_cast<int>(bytes));
    oggpack_buffer out;
    oggpack_writeinit(&out);
    CopyBits(in, countAt, out);
    oggpack_write(&out, static_cast<unsigned long>(oggpack_read(&in, 8) + 1), 8);
    CopyBits(in, booksEnd - countAt - 8, out);
    WriteOrderedBook(out, book);
    CopyBits(in, bytes * 8 - booksEnd, out);
    const unsigned char* written = oggpack_get_buffer(&out);
    setup.assign(written, written + oggpack_bytes(&out));
    oggpack_writeclear(&out);
    return true;
}

std::vector<uint8_t> EncodePCM(const std::vector<float>& samples, int32_t format)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(samples.size() * SampleBytes(format));
    for (float sample : samples)
    {
        const float value = Clamp(sample);
        switch (format)
        {
        case SoundKit::kFormatPCM8:
            bytes.push_back(static_cast<uint8_t>(lrintf(value * 127.0f) + 128));
            break;
        case SoundKit::kFormatPCM16:
            Put16(bytes, static_cast<uint16_t>(static_cast<int16_t>(lrintf(value * 32767.0f))));
            break;
        case SoundKit::kFormatPCM24:
        {
            const int32_t scaled = static_cast<int32_t>(lrintf(value * 8388607.0f));
            bytes.push_back(static_cast<uint8_t>(scaled));
            bytes.push_back(static_cast<uint8_t>(scaled >> 8));
            bytes.push_back(static_cast<uint8_t>(scaled >> 16));
            break;
        }
        case SoundKit::kFormatPCM32:
            Put32(bytes, static_cast<uint32_t>(static_cast<int32_t>(llrint(static_cast<double>(value) * 2147483647.0))));
            break;
        default:
        {
            uint32_t bits;
            memcpy(&bits, &sample, 4);
            Put32(bytes, bits);
            break;
        }
        }
    }
    return bytes;
}

std::vector<uint8_t> EncodeOggVorbis(const std::vector<float>& samples, int channels, int frequency, float quality,
                                     int serialNumber, const AddedCodebook& added, HeaderPages headerPages)
{
    std::vector<uint8_t> bytes;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, frequency, quality) != 0)
    {
        vorbis_info_clear(&info);
        return bytes;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serialNumber);
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    std::vector<uint8_t> setup(codeHeader.packet, codeHeader.packet + codeHeader.bytes);
    if (added.entries > 0 && AddVorbisCodebook(setup, added))
    {
        codeHeader.packet = setup.data();
        codeHeader.bytes = static_cast<long>(setup.size());
    }
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_page page;
    if (headerPages == HeaderPages::kSetupOnItsOwnPage)
    {
        while (ogg_stream_flush(&stream, &page) != 0)
            AppendPage(bytes, page);
    }
    ogg_stream_packetin(&stream, &codeHeader);
    while (ogg_stream_flush(&stream, &page) != 0)
        AppendPage(bytes, page);
    const size_t frames = samples.size() / channels;
    size_t done = 0;
    bool ended = false;
    while (!ended)
    {
        const size_t count = frames - done < 1024 ? frames - done : 1024;
        if (count == 0)
        {
            vorbis_analysis_wrote(&dsp, 0);
        }
        else
        {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            for (size_t frame = 0; frame < count; ++frame)
            {
                for (int channel = 0; channel < channels; ++channel)
                    buffer[channel][frame] = samples[(done + frame) * channels + channel];
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(count));
            done += count;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1)
            {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                {
                    AppendPage(bytes, page);
                    if (ogg_page_eos(&page))
                        ended = true;
                }
            }
        }
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return bytes;
}

std::vector<uint8_t> MakeWav(const std::vector<uint8_t>& samples, int32_t format, int channels, int frequency)
{
    const int bytesPerSample = SampleBytes(format);
    std::vector<uint8_t> bytes;
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    Put32(bytes, static_cast<uint32_t>(36 + samples.size()));
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(bytes, 16);
    Put16(bytes, format == SoundKit::kFormatPCMFloat ? 3 : 1);
    Put16(bytes, static_cast<uint16_t>(channels));
    Put32(bytes, static_cast<uint32_t>(frequency));
    Put32(bytes, static_cast<uint32_t>(frequency * channels * bytesPerSample));
    Put16(bytes, static_cast<uint16_t>(channels * bytesPerSample));
    Put16(bytes, static_cast<uint16_t>(bytesPerSample * 8));
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    Put32(bytes, static_cast<uint32_t>(samples.size()));
    bytes.insert(bytes.end(), samples.begin(), samples.end());
    if (samples.size() % 2 != 0)
        bytes.push_back(0);
    return bytes;
}

BankEntry MakePCMEntry(const std::vector<float>& samples, int32_t format, int channels, int frequency)
{
    BankEntry entry;
    entry.codec = 0;
    entry.format = format;
    entry.channels = channels;
    entry.frequency = frequency;
    entry.lengthFrames = static_cast<uint32_t>(samples.size() / channels);
    entry.data = EncodePCM(samples, format);
    return entry;
}

BankEntry MakeVorbisEntry(const std::vector<float>& samples, int channels, int frequency, float quality)
{
    BankEntry entry;
    entry.codec = 1;
    entry.format = SoundKit::kFormatPCMFloat;
    entry.channels = channels;
    entry.frequency = frequency;
    entry.lengthFrames = static_cast<uint32_t>(samples.size() / channels);
    entry.data = EncodeOggVorbis(samples, channels, frequency, quality);
    return entry;
}

std::vector<uint8_t> MakeBank(const std::vector<BankEntry>& entries)
{
    std::vector<uint8_t> bytes;
    bytes.insert(bytes.end(), {'Z', 'S', 'B', 'K'});
    Put32(bytes, 1);
    Put32(bytes, static_cast<uint32_t>(entries.size()));
    Put32(bytes, 0);
    uint64_t offset = 16 + 48 * entries.size();
    std::vector<uint64_t> offsets;
    for (const BankEntry& entry : entries)
    {
        offset = (offset + 15) & ~static_cast<uint64_t>(15);
        offsets.push_back(offset);
        offset += entry.data.size();
    }
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const BankEntry& entry = entries[i];
        Put32(bytes, entry.codec);
        Put32(bytes, static_cast<uint32_t>(entry.format));
        Put32(bytes, static_cast<uint32_t>(entry.channels));
        Put32(bytes, static_cast<uint32_t>(entry.frequency));
        Put32(bytes, entry.lengthFrames);
        Put32(bytes, entry.loopStart);
        Put32(bytes, entry.loopEnd);
        Put32(bytes, entry.loop ? 1u : 0u);
        Put64(bytes, offsets[i]);
        Put64(bytes, entry.data.size());
    }
    for (size_t i = 0; i < entries.size(); ++i)
    {
        bytes.resize(offsets[i], 0);
        bytes.insert(bytes.end(), entries[i].data.begin(), entries[i].data.end());
    }
    return bytes;
}

std::vector<float> MakeSine(unsigned int frames, int channels, int rate, float frequency, float amplitude)
{
    std::vector<float> samples(static_cast<size_t>(frames) * channels);
    for (unsigned int frame = 0; frame < frames; ++frame)
    {
        for (int channel = 0; channel < channels; ++channel)
        {
            const double phase = 2.0 * 3.14159265358979 * frequency * (channel + 1) * frame / rate;
            samples[static_cast<size_t>(frame) * channels + channel] = amplitude * static_cast<float>(sin(phase));
        }
    }
    return samples;
}

std::vector<uint8_t> MakeNoise(size_t count)
{
    std::vector<uint8_t> bytes(count);
    uint32_t state = 12345;
    for (uint8_t& byte : bytes)
    {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && written;
}
} // namespace SoundBankWriter
