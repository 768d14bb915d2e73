#include "Tools/MovieWriter/MovieWriter.h"

#include <ogg/ogg.h>
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{
void AppendPage(std::vector<uint8_t>& out, const ogg_page& page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

uint8_t Clamp(double value)
{
    return static_cast<uint8_t>(value < 0.0 ? 0.0 : value > 255.0 ? 255.0 : std::lround(value));
}

class TheoraStream
{
public:
    bool Open(const MovieWriterOptions& o, int serial, bool corruptHeader)
    {
        m_Options = &o;
        ogg_stream_init(&m_Stream, serial);
        th_info info;
        th_info_init(&info);
        info.frame_width = static_cast<ogg_uint32_t>((o.width + 15) & ~15);
        info.frame_height = static_cast<ogg_uint32_t>((o.height + 15) & ~15);
        info.pic_width = static_cast<ogg_uint32_t>(o.width);
        info.pic_height = static_cast<ogg_uint32_t>(o.height);
        info.pic_x = 0;
        info.pic_y = 0;
        info.fps_numerator = static_cast<ogg_uint32_t>(o.framesPerSecond);
        info.fps_denominator = 1;
        info.aspect_numerator = 1;
        info.aspect_denominator = 1;
        info.colorspace = TH_CS_UNSPECIFIED;
        info.pixel_fmt = TH_PF_420;
        info.target_bitrate = o.targetBitrate;
        info.quality = o.targetBitrate == 0 ? o.quality : 0;
        info.keyframe_granule_shift = 6;
        m_Encoder = th_encode_alloc(&info);
        th_info_clear(&info);
        if (m_Encoder == nullptr)
            return false;
        th_comment comment;
        th_comment_init(&comment);
        for (const std::string& text : o.theoraComments)
            th_comment_add(&comment, const_cast<char*>(text.c_str()));
        ogg_packet packet;
        int index = 0;
        while (th_encode_flushheader(m_Encoder, &comment, &packet) > 0)
        {
            std::vector<uint8_t> bytes(packet.packet, packet.packet + packet.bytes);
            if (corruptHeader && index == 1)
                for (size_t i = 1; i < bytes.size(); ++i)
                    bytes[i] = 0xA5;
            ogg_packet copy = packet;
            copy.packet = bytes.data();
            ogg_stream_packetin(&m_Stream, &copy);
            if (index == 0)
                FlushInto(m_FirstPage);
            ++index;
        }
        th_comment_clear(&comment);
        FlushInto(m_OtherHeaders);
        return true;
    }
    ~TheoraStream()
    {
        if (m_Encoder != nullptr)
            th_encode_free(m_Encoder);
        ogg_stream_clear(&m_Stream);
    }
    // Encodes the next frame; false once all frames are written.
    bool EncodeNext(std::vector<uint8_t>& pages, uint32_t colorOverride)
    {
        const MovieWriterOptions& o = *m_Options;
        if (m_Frame >= o.frameCount)
            return false;
        const int paddedWidth = (o.width + 15) & ~15;
        const int paddedHeight = (o.height + 15) & ~15;
        std::vector<uint8_t> rgb(static_cast<size_t>(o.width) * o.height * 3);
        if (o.framePixels)
            o.framePixels(m_Frame, rgb);
        else
        {
            const uint32_t color = colorOverride != 0xFFFFFFFFu ? colorOverride
                                                                 : o.frameColors[static_cast<size_t>(m_Frame) % o.frameColors.size()];
            for (size_t i = 0; i < rgb.size(); i += 3)
            {
                rgb[i] = static_cast<uint8_t>(color >> 16);
                rgb[i + 1] = static_cast<uint8_t>(color >> 8);
                rgb[i + 2] = static_cast<uint8_t>(color);
            }
        }
        std::vector<uint8_t> y(static_cast<size_t>(paddedWidth) * paddedHeight, 16);
        std::vector<uint8_t> u(static_cast<size_t>(paddedWidth / 2) * (paddedHeight / 2), 128);
        std::vector<uint8_t> v(u.size(), 128);
        for (int row = 0; row < o.height; ++row)
            for (int column = 0; column < o.width; ++column)
            {
                const uint8_t* p = &rgb[(static_cast<size_t>(row) * o.width + column) * 3];
                // Studio-range BT.601, the inverse of the player's tables.
                const double r = p[0], g = p[1], b = p[2];
                y[static_cast<size_t>(row) * paddedWidth + column] = Clamp(16.0 + 0.257 * r + 0.504 * g + 0.098 * b);
                if ((row & 1) == 0 && (column & 1) == 0)
                {
                    const size_t c = static_cast<size_t>(row / 2) * (paddedWidth / 2) + column / 2;
                    u[c] = Clamp(128.0 - 0.148 * r - 0.291 * g + 0.439 * b);
                    v[c] = Clamp(128.0 + 0.439 * r - 0.368 * g - 0.071 * b);
                }
            }
        th_ycbcr_buffer planes;
        planes[0] = {paddedWidth, paddedHeight, paddedWidth, y.data()};
        planes[1] = {paddedWidth / 2, paddedHeight / 2, paddedWidth / 2, u.data()};
        planes[2] = {paddedWidth / 2, paddedHeight / 2, paddedWidth / 2, v.data()};
        if (th_encode_ycbcr_in(m_Encoder, planes) != 0)
            return false;
        ++m_Frame;
        ogg_packet packet;
        const int last = m_Frame == o.frameCount ? 1 : 0;
        while (th_encode_packetout(m_Encoder, last, &packet) > 0)
            ogg_stream_packetin(&m_Stream, &packet);
        ogg_page page;
        while ((last ? ogg_stream_flush(&m_Stream, &page) : ogg_stream_pageout(&m_Stream, &page)) > 0)
            AppendPage(pages, page);
        return true;
    }
    double Time() const { return static_cast<double>(m_Frame) / m_Options->framesPerSecond; }

    std::vector<uint8_t> m_FirstPage;
    std::vector<uint8_t> m_OtherHeaders;

private:
    void FlushInto(std::vector<uint8_t>& out)
    {
        ogg_page page;
        while (ogg_stream_flush(&m_Stream, &page) > 0)
            AppendPage(out, page);
    }
    const MovieWriterOptions* m_Options = nullptr;
    ogg_stream_state m_Stream{};
    th_enc_ctx* m_Encoder = nullptr;
    int m_Frame = 0;
};

class VorbisStream
{
public:
    bool Open(const MovieWriterOptions& o, int serial)
    {
        m_Options = &o;
        vorbis_info_init(&m_Info);
        if (vorbis_encode_init_vbr(&m_Info, o.channels, o.sampleRate, 0.3f) != 0)
            return false;
        m_Open = true;
        vorbis_comment comment;
        vorbis_comment_init(&comment);
        for (const std::string& text : o.vorbisComments)
            vorbis_comment_add(&comment, text.c_str());
        vorbis_analysis_init(&m_Dsp, &m_Info);
        vorbis_block_init(&m_Dsp, &m_Block);
        ogg_stream_init(&m_Stream, serial);
        ogg_packet header, commentPacket, codebooks;
        vorbis_analysis_headerout(&m_Dsp, &comment, &header, &commentPacket, &codebooks);
        std::vector<uint8_t> setup(codebooks.packet, codebooks.packet + codebooks.bytes);
        if (o.addedVorbisCodebook.entries > 0)
        {
            if (!SoundBankWriter::AddVorbisCodebook(setup, o.addedVorbisCodebook))
                return false;
            codebooks.packet = setup.data();
            codebooks.bytes = static_cast<long>(setup.size());
        }
        ogg_stream_packetin(&m_Stream, &header);
        ogg_page page;
        while (ogg_stream_flush(&m_Stream, &page) > 0)
            AppendPage(m_FirstPage, page);
        ogg_stream_packetin(&m_Stream, &commentPacket);
        ogg_stream_packetin(&m_Stream, &codebooks);
        while (ogg_stream_flush(&m_Stream, &page) > 0)
            AppendPage(m_OtherHeaders, page);
        vorbis_comment_clear(&comment);
        return true;
    }
    ~VorbisStream()
    {
        if (!m_Open)
        {
            vorbis_info_clear(&m_Info);
            return;
        }
        ogg_stream_clear(&m_Stream);
        vorbis_block_clear(&m_Block);
        vorbis_dsp_clear(&m_Dsp);
        vorbis_info_clear(&m_Info);
    }
    // Encodes the next 1024 frames of the tone; false once the sound is written.
    bool EncodeNext(std::vector<uint8_t>& pages)
    {
        const MovieWriterOptions& o = *m_Options;
        const long total = static_cast<long>(o.audioSeconds * o.sampleRate);
        if (m_Done)
            return false;
        const long count = total - m_Written < 1024 ? total - m_Written : 1024;
        if (count > 0)
        {
            float** buffer = vorbis_analysis_buffer(&m_Dsp, static_cast<int>(count));
            for (long i = 0; i < count; ++i)
            {
                const float sample = 0.25f * std::sin(2.0f * 3.14159265f * o.toneFrequency * static_cast<float>(m_Written + i) / o.sampleRate);
                for (int c = 0; c < o.channels; ++c)
                    buffer[c][i] = sample;
            }
            vorbis_analysis_wrote(&m_Dsp, static_cast<int>(count));
            m_Written += count;
        }
        else
        {
            vorbis_analysis_wrote(&m_Dsp, 0);
            m_Done = true;
        }
        while (vorbis_analysis_blockout(&m_Dsp, &m_Block) == 1)
        {
            vorbis_analysis(&m_Block, nullptr);
            vorbis_bitrate_addblock(&m_Block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&m_Dsp, &packet))
                ogg_stream_packetin(&m_Stream, &packet);
        }
        ogg_page page;
        while ((m_Done ? ogg_stream_flush(&m_Stream, &page) : ogg_stream_pageout(&m_Stream, &page)) > 0)
            AppendPage(pages, page);
        return true;
    }
    double Time() const { return static_cast<double>(m_Written) / m_Options->sampleRate; }

    std::vector<uint8_t> m_FirstPage;
    std::vector<uint8_t> m_OtherHeaders;

private:
    const MovieWriterOptions* m_Options = nullptr;
    vorbis_info m_Info{};
    vorbis_dsp_state m_Dsp{};
    vorbis_block m_Block{};
    ogg_stream_state m_Stream{};
    bool m_Open = false;
    bool m_Done = false;
    long m_Written = 0;
};

std::vector<uint8_t> Write(const MovieWriterOptions& options, bool corruptTheora)
{
    std::vector<uint8_t> out;
    std::unique_ptr<TheoraStream> video, secondVideo;
    std::unique_ptr<VorbisStream> sound;
    if (options.frameCount > 0)
    {
        video = std::make_unique<TheoraStream>();
        if (!video->Open(options, 0x1001, corruptTheora))
            return {};
        if (options.secondTheoraStream)
        {
            secondVideo = std::make_unique<TheoraStream>();
            if (!secondVideo->Open(options, 0x1003, false))
                return {};
        }
    }
    if (options.audioSeconds > 0.0)
    {
        sound = std::make_unique<VorbisStream>();
        if (!sound->Open(options, 0x1002))
            return {};
    }
    // Every beginning page first, then the other headers, then the data by time.
    for (auto* first : {video ? &video->m_FirstPage : nullptr, secondVideo ? &secondVideo->m_FirstPage : nullptr,
                        sound ? &sound->m_FirstPage : nullptr})
        if (first != nullptr)
            out.insert(out.end(), first->begin(), first->end());
    for (auto* rest : {video ? &video->m_OtherHeaders : nullptr, secondVideo ? &secondVideo->m_OtherHeaders : nullptr,
                       sound ? &sound->m_OtherHeaders : nullptr})
        if (rest != nullptr)
            out.insert(out.end(), rest->begin(), rest->end());
    bool videoLeft = video != nullptr, soundLeft = sound != nullptr;
    const uint32_t otherColor = options.frameColors.size() > 1 ? options.frameColors[1] : 0x0000FFu;
    while (videoLeft || soundLeft)
    {
        const bool takeVideo = videoLeft && (!soundLeft || video->Time() <= sound->Time());
        if (takeVideo)
        {
            videoLeft = video->EncodeNext(out, 0xFFFFFFFFu);
            if (secondVideo)
                secondVideo->EncodeNext(out, otherColor);
        }
        else
            soundLeft = sound->EncodeNext(out);
    }
    return out;
}
} // namespace

std::vector<uint8_t> WriteMovie(const MovieWriterOptions& options)
{
    return Write(options, false);
}

std::vector<uint8_t> WriteMovieWithCorruptTheoraHeader(const MovieWriterOptions& options)
{
    return Write(options, true);
}

namespace
{
// The whole page that starts at `at`, or 0 bytes when none does.
size_t OggPageSize(const uint8_t* bytes, size_t size, size_t at)
{
    if (size - at < 27 || memcmp(bytes + at, "OggS", 4) != 0)
        return 0;
    const size_t segments = bytes[at + 26];
    if (size - at < 27 + segments)
        return 0;
    size_t page = 27 + segments;
    for (size_t i = 0; i < segments; ++i)
        page += bytes[at + 27 + i];
    return page <= size - at ? page : 0;
}

void SetOggPageChecksum(uint8_t* page, size_t pageSize)
{
    ogg_page view;
    view.header = page;
    view.header_len = 27 + page[26];
    view.body = page + view.header_len;
    view.body_len = static_cast<long>(pageSize) - view.header_len;
    ogg_page_checksum_set(&view);
}
} // namespace

int RecomputeOggPageChecksums(uint8_t* bytes, size_t size)
{
    int pages = 0;
    for (size_t at = 0; at < size;)
    {
        const size_t page = OggPageSize(bytes, size, at);
        if (page == 0)
        {
            ++at;
            continue;
        }
        SetOggPageChecksum(bytes + at, page);
        ++pages;
        at += page;
    }
    return pages;
}

namespace
{
// The lacing values of one packet that ends on its page.
void AppendLacing(std::vector<uint8_t>& lacing, size_t length)
{
    for (; length >= 255; length -= 255)
        lacing.push_back(255);
    lacing.push_back(static_cast<uint8_t>(length));
}

size_t LacingCount(size_t length)
{
    return length / 255 + 1;
}
} // namespace

bool AddVorbisCodebookInPlace(uint8_t* bytes, size_t size, const SoundBankWriter::AddedCodebook& book)
{
    static const uint8_t kComment[7] = {3, 'v', 'o', 'r', 'b', 'i', 's'};
    for (size_t at = 0; at < size;)
    {
        const size_t page = OggPageSize(bytes, size, at);
        if (page == 0)
        {
            ++at;
            continue;
        }
        const size_t segments = bytes[at + 26];
        const uint8_t* body = bytes + at + 27 + segments;
        if (page - 27 - segments < sizeof(kComment) || memcmp(body, kComment, sizeof(kComment)) != 0)
        {
            at += page;
            continue;
        }
        // The page must hold the comment and the setup header whole, and nothing else.
        std::vector<size_t> lengths;
        size_t run = 0;
        for (size_t i = 0; i < segments; ++i)
        {
            run += bytes[at + 27 + i];
            if (bytes[at + 27 + i] < 255)
            {
                lengths.push_back(run);
                run = 0;
            }
        }
        if (run != 0 || lengths.size() != 2 || lengths[0] < 11)
            return false;
        std::vector<uint8_t> comment(body, body + lengths[0]);
        std::vector<uint8_t> setup(body + lengths[0], body + lengths[0] + lengths[1]);
        if (!SoundBankWriter::AddVorbisCodebook(setup, book))
            return false;
        // The comment header: its type and signature, the vendor text's length and the text.
        const size_t vendor = static_cast<size_t>(comment[7]) | static_cast<size_t>(comment[8]) << 8 |
                              static_cast<size_t>(comment[9]) << 16 | static_cast<size_t>(comment[10]) << 24;
        if (vendor > comment.size() - 11)
            return false;
        // The least cut of the vendor text that leaves room for the grown setup header, which takes
        // zeros after its last field up to the page's size.
        for (size_t cut = 0; cut <= vendor; ++cut)
        {
            const size_t commentLength = comment.size() - cut;
            const size_t room = page - 27 - commentLength - LacingCount(commentLength);
            for (size_t setupLacing = 1; setupLacing <= 255 && setupLacing < room; ++setupLacing)
            {
                const size_t setupLength = room - setupLacing;
                if (setupLength < setup.size() || LacingCount(setupLength) != setupLacing ||
                    LacingCount(commentLength) + setupLacing > 255)
                    continue;
                const size_t kept = vendor - cut;
                comment.erase(comment.begin() + static_cast<std::ptrdiff_t>(11 + kept),
                              comment.begin() + static_cast<std::ptrdiff_t>(11 + vendor));
                for (int i = 0; i < 4; ++i)
                    comment[7 + i] = static_cast<uint8_t>(kept >> (8 * i));
                setup.resize(setupLength, 0);
                std::vector<uint8_t> lacing;
                AppendLacing(lacing, commentLength);
                AppendLacing(lacing, setupLength);
                uint8_t* out = bytes + at + 26;
                *out++ = static_cast<uint8_t>(lacing.size());
                out = std::copy(lacing.begin(), lacing.end(), out);
                out = std::copy(comment.begin(), comment.end(), out);
                std::copy(setup.begin(), setup.end(), out);
                SetOggPageChecksum(bytes + at, page);
                return true;
            }
        }
        return false;
    }
    return false;
}

bool SetTheoraMacroblockCounts(uint8_t* bytes, size_t size, uint16_t columns, uint16_t rows)
{
    // The identification header: 0x80 "theora", three version bytes, then the macroblock columns and
    // rows as 16-bit big-endian numbers.
    static const uint8_t kIdentification[7] = {0x80, 't', 'h', 'e', 'o', 'r', 'a'};
    for (size_t at = 0; at < size;)
    {
        const size_t page = OggPageSize(bytes, size, at);
        if (page == 0)
        {
            ++at;
            continue;
        }
        uint8_t* body = bytes + at + 27 + bytes[at + 26];
        const size_t bodySize = page - 27 - bytes[at + 26];
        if (bodySize >= 14 && memcmp(body, kIdentification, sizeof(kIdentification)) == 0)
        {
            body[10] = static_cast<uint8_t>(columns >> 8);
            body[11] = static_cast<uint8_t>(columns);
            body[12] = static_cast<uint8_t>(rows >> 8);
            body[13] = static_cast<uint8_t>(rows);
            SetOggPageChecksum(bytes + at, page);
            return true;
        }
        at += page;
    }
    return false;
}

#include <theora/theoradec.h>

int DecodeMovieReference(const std::vector<uint8_t>& bytes, const std::function<void(const ReferencePicture&)>& picture)
{
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(bytes.size()));
    memcpy(buffer, bytes.data(), bytes.size());
    ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));
    th_info info;
    th_comment comment;
    th_info_init(&info);
    th_comment_init(&comment);
    th_setup_info* setup = nullptr;
    th_dec_ctx* decoder = nullptr;
    ogg_stream_state stream;
    bool haveStream = false;
    int headers = 0;
    int pictures = 0;
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) > 0)
    {
        if (!haveStream && ogg_page_bos(&page))
        {
            ogg_stream_init(&stream, ogg_page_serialno(&page));
            haveStream = true;
        }
        if (!haveStream || ogg_stream_pagein(&stream, &page) != 0)
            continue;
        ogg_packet packet;
        while (ogg_stream_packetout(&stream, &packet) > 0)
        {
            if (headers < 3)
            {
                if (th_decode_headerin(&info, &comment, &setup, &packet) <= 0)
                    break;
                if (++headers == 3)
                    decoder = th_decode_alloc(&info, setup);
                continue;
            }
            if (decoder == nullptr || th_decode_packetin(decoder, &packet, nullptr) != 0)
                continue;
            th_ycbcr_buffer planes;
            th_decode_ycbcr_out(decoder, planes);
            picture({planes[0].data, planes[1].data, planes[2].data, planes[0].stride, planes[1].stride,
                     static_cast<int>(info.pic_width), static_cast<int>(info.pic_height)});
            ++pictures;
        }
    }
    if (decoder != nullptr)
        th_decode_free(decoder);
    th_setup_free(setup);
    th_comment_clear(&comment);
    th_info_clear(&info);
    if (haveStream)
        ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    return pictures;
}
