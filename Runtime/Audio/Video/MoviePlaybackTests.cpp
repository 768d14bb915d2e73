// The movie decoder over movies from the project's writer: what loading finds (streams, sizes,
// duration, the sound buffer), how broken files fail, and the running side: the clock, the frames
// that reach the texture, looping and stopping.

#include "Runtime/Audio/Video/Testing/VideoTestSupport.h"
#include "Runtime/Audio/Video/Testing/VideoTextureTestClasses.h"
#include "Runtime/Audio/Video/MoviePlayback.h"
#include "Runtime/Audio/Video/MovieTexture.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/Log.h"
#include "Tools/Testing/AddressSpaceLimit.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <cstdio>

namespace
{
std::string g_Console;
bool CollectConsole(int, const char* format, va_list arguments)
{
    char text[512];
    vsnprintf(text, sizeof(text), format, arguments);
    g_Console += text;
    return true;
}

MovieWriterOptions VideoAndSound()
{
    MovieWriterOptions options;
    options.width = 64;
    options.height = 48;
    options.frameCount = 4;
    options.audioSeconds = 0.4;
    options.channels = 1;
    options.vorbisComments = {"DURATION=0.4"};
    return options;
}

// Red for the first second, then blue, at 10 frames a second, video only.
MovieWriterOptions RedThenBlue()
{
    MovieWriterOptions options;
    options.width = 64;
    options.height = 64;
    options.frameCount = 20;
    options.frameColors.clear();
    for (int frame = 0; frame < 20; ++frame)
        options.frameColors.push_back(frame < 10 ? 0xFF0000u : 0x0000FFu);
    return options;
}

// The Ogg pages of a file, each as its own bytes, in file order.
std::vector<std::vector<uint8_t>> SplitPages(const std::vector<uint8_t>& bytes)
{
    std::vector<std::vector<uint8_t>> pages;
    size_t at = 0;
    while (at + 27 <= bytes.size())
    {
        const size_t segments = bytes[at + 26];
        size_t size = 27 + segments;
        for (size_t i = 0; i < segments && at + 27 + i < bytes.size(); ++i)
            size += bytes[at + 27 + i];
        if (at + size > bytes.size())
            break;
        pages.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                           bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
    return pages;
}

const uint8_t* PageBody(const std::vector<uint8_t>& page) { return page.data() + 27 + page[26]; }

bool PageContains(const std::vector<uint8_t>& page, const char* text, size_t length)
{
    const uint8_t* begin = PageBody(page);
    const uint8_t* end = page.data() + page.size();
    return std::search(begin, end, text, text + length,
                       [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }) != end;
}

// A damaged layout: the first Theora data page moved in front of the page that ends the Vorbis
// headers, so a video packet waits in its stream while the sound headers are still being read.
std::vector<uint8_t> WithVideoDataBeforeSoundHeadersEnd(const std::vector<uint8_t>& bytes)
{
    std::vector<std::vector<uint8_t>> pages = SplitPages(bytes);
    size_t setup = pages.size();
    for (size_t i = 0; i < pages.size() && setup == pages.size(); ++i)
        if (PageContains(pages[i], "\x05vorbis", 7))
            setup = i;
    uint32_t theoraSerial = 0;
    bool theoraSeen = false;
    size_t video = pages.size();
    for (size_t i = 0; i < pages.size() && video == pages.size(); ++i)
    {
        uint32_t serial;
        std::memcpy(&serial, pages[i].data() + 14, sizeof(serial));
        const bool continued = (pages[i][5] & 1) != 0;
        if (!theoraSeen && PageContains(pages[i], "\x80theora", 7))
        {
            theoraSerial = serial;
            theoraSeen = true;
        }
        else if (theoraSeen && serial == theoraSerial && !continued && (PageBody(pages[i])[0] & 0x80) == 0)
            video = i;
    }
    if (setup == pages.size() || video == pages.size() || video < setup)
        return {};
    std::vector<uint8_t> page = pages[video];
    pages.erase(pages.begin() + static_cast<std::ptrdiff_t>(video));
    pages.insert(pages.begin() + static_cast<std::ptrdiff_t>(setup), page);
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& p : pages)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(MoviePlayback, AMovieWithBothStreamsLoadsItsSizeDurationAndSoundLayout)
{
    const std::vector<uint8_t> bytes = WriteMovie(VideoAndSound());
    ASSERT_FALSE(bytes.empty());
    MoviePlayback movie;
    ASSERT_TRUE(movie.LoadMovieData(bytes.data(), static_cast<int32_t>(bytes.size())));
    EXPECT_TRUE(movie.HasVideo());
    EXPECT_TRUE(movie.HasAudio());
    EXPECT_EQ(64, movie.GetMovieWidth());
    EXPECT_EQ(48, movie.GetMovieHeight());
    EXPECT_FLOAT_EQ(0.4f, movie.m_Duration);
    EXPECT_EQ(1, movie.GetAudioChannelCount());
    EXPECT_EQ(22050, movie.GetAudioFrequency());
    EXPECT_EQ(16384, movie.GetAudioBufferSize());
    // Loading again cleans the first load up first.
    EXPECT_TRUE(movie.LoadMovieData(bytes.data(), static_cast<int32_t>(bytes.size())));
    EXPECT_TRUE(movie.HasVideo());
    movie.Unload();
    EXPECT_FALSE(movie.HasVideo());
    EXPECT_FALSE(movie.HasAudio());
}

TEST(MoviePlayback, SoundOnlyMoviesHaveNoVideoAndABufferOfWholeFrames)
{
    struct Case
    {
        int channels;
        int32_t bufferSize;
    };
    for (const Case& c : {Case{1, 16384}, Case{2, 16384}, Case{6, 16380}})
    {
        MovieWriterOptions options;
        options.audioSeconds = 0.2;
        options.channels = c.channels;
        options.sampleRate = 44100;
        const std::vector<uint8_t> bytes = WriteMovie(options);
        ASSERT_FALSE(bytes.empty()) << c.channels;
        MoviePlayback movie;
        ASSERT_TRUE(movie.LoadMovieData(bytes.data(), static_cast<int32_t>(bytes.size()))) << c.channels;
        EXPECT_FALSE(movie.HasVideo());
        EXPECT_EQ(0, movie.GetMovieWidth());
        EXPECT_EQ(0, movie.GetMovieHeight());
        EXPECT_EQ(c.channels, movie.GetAudioChannelCount());
        EXPECT_EQ(c.bufferSize, movie.GetAudioBufferSize());
        EXPECT_FLOAT_EQ(-1.0f, movie.m_Duration);
    }
}

TEST(MoviePlayback, TheTheoraDurationIgnoresLetterCaseAndTheVorbisOneDoesNot)
{
    MovieWriterOptions options = VideoAndSound();
    options.theoraComments = {"duration=1.5"};
    options.vorbisComments = {"duration=2.5", "DURATIONX=3"};
    const std::vector<uint8_t> bytes = WriteMovie(options);
    MoviePlayback movie;
    ASSERT_TRUE(movie.LoadMovieData(bytes.data(), static_cast<int32_t>(bytes.size())));
    EXPECT_FLOAT_EQ(1.5f, movie.m_Duration);
}

TEST(MoviePlayback, BrokenFilesFailWithTheirMessages)
{
    LogCapture log;
    g_Console.clear();
    SetConsolePrintfOverride(&CollectConsole);
    const std::vector<uint8_t> corrupt = WriteMovieWithCorruptTheoraHeader(VideoAndSound());
    MoviePlayback movie;
    EXPECT_FALSE(movie.LoadMovieData(corrupt.data(), static_cast<int32_t>(corrupt.size())));
    EXPECT_NE(std::string::npos, g_Console.find("Error parsing Theora stream headers; corrupt stream?\n"));
    EXPECT_FALSE(movie.HasVideo());
    SetConsolePrintfOverride(nullptr);

    EXPECT_FALSE(movie.LoadMovieData(nullptr, 10));
    EXPECT_TRUE(log.Contains("MoviePlayback::LoadMovieData got NULL!"));

    // Data that ends inside the headers, and bytes that are no Ogg file at all.
    const std::vector<uint8_t> good = WriteMovie(VideoAndSound());
    MoviePlayback truncated;
    EXPECT_FALSE(truncated.LoadMovieData(good.data(), 200));
    const std::vector<uint8_t> junk(5000, 0x41);
    MoviePlayback notOgg;
    EXPECT_FALSE(notOgg.LoadMovieData(junk.data(), static_cast<int32_t>(junk.size())));
    EXPECT_FALSE(notOgg.HasAudio());
}

// The decoder is made for the coded frame (whole macroblocks of 16 pixels) and the texture for the
// picture inside it, both at the sizes the header gives: a frame wider or taller than the device's
// largest texture, or than 8192 whatever the device answers, fails the load before the decoder is
// made, with one error naming the movie and the coded size, however often the movie is loaded. The
// 64 x 64 red and blue movie's header is changed to claim each coded size (a software GL driver
// answers 16384); at the bound it loads, one macroblock past it does not.
TEST(MoviePlayback, AFrameLargerThanTheDeviceShowsIsRefusedBeforeTheDecoderWithOneError)
{
    const struct
    {
        int device;
        uint16_t columns;
        uint16_t rows;
        bool loads;
    } cases[] = {
        {16384, 512, 4, true},     {16384, 513, 4, false}, {16384, 4, 512, true}, {16384, 4, 513, false},
        {16384, 1024, 1024, false}, {4096, 256, 256, true}, {4096, 257, 4, false}, {4096, 4, 257, false},
    };
    const std::vector<uint8_t> written = WriteMovie(RedThenBlue());
    ASSERT_FALSE(written.empty());
    GraphicsCaps& caps = *GetGraphicsCaps();
    const int deviceBefore = caps.maxTextureSize;
    CountingVideoTexture* texture = NewCountingVideoTexture();
    texture->SetName("Claimed Size");
    for (const auto& c : cases)
    {
        const int width = c.columns * 16;
        const int height = c.rows * 16;
        SCOPED_TRACE(testing::Message() << width << " x " << height << " on a device of " << c.device);
        caps.maxTextureSize = c.device;
        std::vector<uint8_t> bytes = written;
        ASSERT_TRUE(SetTheoraMacroblockCounts(bytes.data(), bytes.size(), c.columns, c.rows));
        const int bound = c.device < 8192 ? c.device : 8192;
        const std::string refusal = "The movie 'Claimed Size' has frames of " + std::to_string(width) + " x " +
                                    std::to_string(height) + ", larger than the " + std::to_string(bound) + " x " +
                                    std::to_string(bound) + " this player shows: it is not loaded.";
        LogCapture log;
        MoviePlayback playback;
        playback.SetTexture(texture);
        for (int load = 0; load < 2; ++load)
        {
            EXPECT_EQ(c.loads, playback.LoadMovieData(bytes.data(), static_cast<int32_t>(bytes.size())));
            EXPECT_EQ(c.loads, playback.HasVideo());
        }
        EXPECT_EQ(c.loads ? 0 : 1, log.Count(refusal)) << "said once for two loads";
        EXPECT_EQ(c.loads ? 0u : 1u, log.Entries().size());
        EXPECT_EQ(c.loads ? 64 : 0, playback.GetMovieWidth()) << "the picture inside the coded frame";
    }
    caps.maxTextureSize = deviceBefore;
    DestroyObjectNow(texture);
}

// The Vorbis header packets of a movie's sound, in order.
std::vector<std::vector<uint8_t>> VorbisHeaderPackets(const std::vector<uint8_t>& bytes)
{
    std::vector<std::vector<uint8_t>> pages = SplitPages(bytes);
    std::vector<std::vector<uint8_t>> packets;
    uint32_t serial = 0;
    bool found = false;
    ogg_stream_state stream;
    for (std::vector<uint8_t>& page : pages)
    {
        uint32_t pageSerial;
        std::memcpy(&pageSerial, page.data() + 14, sizeof(pageSerial));
        if (!found && PageContains(page, "\x01vorbis", 7))
        {
            serial = pageSerial;
            found = ogg_stream_init(&stream, static_cast<int>(serial)) == 0;
        }
        if (!found || pageSerial != serial)
            continue;
        ogg_page view = {page.data(), 27 + page[26], page.data() + 27 + page[26],
                         static_cast<long>(page.size()) - 27 - page[26]};
        ogg_stream_pagein(&stream, &view);
        ogg_packet packet;
        while (packets.size() < 3 && ogg_stream_packetout(&stream, &packet) == 1)
            packets.emplace_back(packet.packet, packet.packet + packet.bytes);
        if (packets.size() == 3)
            break;
    }
    if (found)
        ogg_stream_clear(&stream);
    return packets;
}

// What the C heap holds for the program.
size_t HeapInUse()
{
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
}

// The bytes the Vorbis library allocates to read the headers and set a decoder up for them.
size_t VorbisSetUpAllocation(const std::vector<std::vector<uint8_t>>& headers)
{
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    const size_t before = HeapInUse();
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
    for (size_t i = 0; i < headers.size(); ++i)
    {
        ogg_packet packet = {const_cast<unsigned char*>(headers[i].data()), static_cast<long>(headers[i].size()),
                             i == 0 ? 1 : 0, 0, 0, static_cast<ogg_int64_t>(i)};
        vorbis_synthesis_headerin(&info, &comment, &packet);
    }
    vorbis_synthesis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    const size_t allocated = HeapInUse() - before;
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return allocated;
}

// The Vorbis library writes through the null pointer of an allocation it is refused while it sets a
// decoder up. A movie whose sound's set-up cannot have the memory it needs is refused before the
// library runs, with one error naming the movie and the memory, however often it is opened: in a
// child that has opened the movie once (so that the heap holds what the other steps of an open take)
// and then caps its address space 128 KB above what it maps, under the room the set-up asks. The
// memory named covers what the library allocates for the same headers, measured beside it, for a
// mono 22050 Hz, a stereo 44100 Hz and a six-channel 48000 Hz sound.
TEST(MoviePlayback, ASoundWhoseDecoderCannotHaveItsMemoryIsRefusedWithOneErrorAndNoCrash)
{
    if (!AddressSpaceCanBeLimitedForTest())
        GTEST_SKIP() << "the sanitizer's shadow memory is address space of its own";
    const struct
    {
        int channels;
        int rate;
    } cases[] = {{1, 22050}, {2, 44100}, {6, 48000}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.channels << " channels at " << c.rate << " Hz");
        MovieWriterOptions options = VideoAndSound();
        options.channels = c.channels;
        options.sampleRate = c.rate;
        const std::vector<uint8_t> bytes = WriteMovie(options);
        ASSERT_FALSE(bytes.empty());
        const std::vector<std::vector<uint8_t>> headers = VorbisHeaderPackets(bytes);
        ASSERT_EQ(3u, headers.size());
        const size_t allocated = VorbisSetUpAllocation(headers);
        ASSERT_GT(allocated, 0u);
        CountingVideoTexture* texture = NewCountingVideoTexture();
        texture->SetName("Sound Set-up");
        const ChildProcessResult child = RunInChildProcess([&] {
            MoviePlayback playback;
            playback.SetTexture(texture);
            const int32_t size = static_cast<int32_t>(bytes.size());
            if (!playback.LoadMovieData(bytes.data(), size) || !LimitAddressSpaceToMappedPlus(128 * 1024))
                return;
            LogCapture log;
            const bool first = playback.LoadMovieData(bytes.data(), size);
            const bool second = playback.LoadMovieData(bytes.data(), size);
            const std::vector<CapturedLogEntry> entries = log.Entries();
            printf("loaded %d %d, entries %zu\n", first, second, entries.size());
            if (!entries.empty())
                printf("%s\n", entries[0].message.c_str());
        });
        DestroyObjectNow(texture);
        ASSERT_TRUE(child.exited) << child.standardError;
        EXPECT_EQ(0, child.exitStatus);
        // The log prints its lines on the standard output too: the child's verdict is its last two.
        const std::string& output = child.standardOutput;
        const std::string prefix = "loaded 0 0, entries 1\nThe movie 'Sound Set-up' cannot set up its sound: its decoder needs ";
        const std::string suffix = " MB more memory than this process can have; it is not loaded.\n";
        const size_t verdict = output.rfind(prefix);
        ASSERT_NE(std::string::npos, verdict) << output;
        ASSERT_GE(output.size(), verdict + prefix.size() + suffix.size());
        EXPECT_EQ(suffix, output.substr(output.size() - suffix.size())) << output;
        const double named = std::atof(output.c_str() + verdict + prefix.size());
        EXPECT_GE(named * 1024.0 * 1024.0, static_cast<double>(allocated)) << output;
    }
}

// What loading the movie twice logs, on a texture of that name, and whether each load took it.
struct TwoLoads
{
    bool first;
    bool second;
    std::vector<CapturedLogEntry> entries;
};
TwoLoads LoadTwice(const std::vector<uint8_t>& bytes, const char* name)
{
    CountingVideoTexture* texture = NewCountingVideoTexture();
    texture->SetName(name);
    TwoLoads loads;
    {
        LogCapture log;
        MoviePlayback playback;
        playback.SetTexture(texture);
        loads.first = playback.LoadMovieData(bytes.data(), static_cast<int32_t>(bytes.size()));
        loads.second = playback.LoadMovieData(bytes.data(), static_cast<int32_t>(bytes.size()));
        loads.entries = log.Entries();
    }
    DestroyObjectNow(texture);
    return loads;
}

// The Vorbis library sets a decoder up for each codebook with a pointer and an index an entry of the
// calling thread's stack at once (12 bytes here): a movie whose sound has a book past the budget of
// 256 KiB, 21,845 entries, is refused before the library reads its setup header, with one error
// naming the movie, the book and the stack, however often it is loaded (2^20 entries would take
// 12 MiB, past the main thread's 8); one at the budget loads with its sound.
TEST(MoviePlayback, ASoundWithACodebookPastTheStackBudgetIsRefusedWithOneError)
{
    const struct
    {
        long entries;
        bool loads;
    } cases[] = {{21845, true}, {21846, false}, {1L << 20, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.entries << " entries");
        MovieWriterOptions options = VideoAndSound();
        options.addedVorbisCodebook = {c.entries, false};
        const std::vector<uint8_t> bytes = WriteMovie(options);
        ASSERT_FALSE(bytes.empty());
        const TwoLoads loads = LoadTwice(bytes, "Codebooks");
        EXPECT_EQ(c.loads, loads.first);
        EXPECT_EQ(c.loads, loads.second);
        if (c.loads)
        {
            EXPECT_TRUE(loads.entries.empty());
            continue;
        }
        EXPECT_EQ(1u, loads.entries.size()) << "said once for two loads";
        if (!loads.entries.empty())
        {
            EXPECT_EQ("The movie 'Codebooks' cannot set up its sound: a codebook of " + std::to_string(c.entries) +
                          " entries would take " + std::to_string(c.entries * 12) +
                          " bytes of stack, more than the 262144 its decoder may have; it is not loaded.",
                      loads.entries[0].message);
        }
    }
}

// A codebook whose tree of codes lacks one passes the library's reading of the setup header, but its
// decoder cannot be set up for it: the movie is refused with one error however often it is loaded,
// as the same movie with a complete tree of those entries loads.
TEST(MoviePlayback, ASoundWhoseDecoderRefusesItsCodebooksIsRefusedWithOneError)
{
    for (bool oneCodeShort : {false, true})
    {
        SCOPED_TRACE(oneCodeShort ? "one code short" : "complete");
        MovieWriterOptions options = VideoAndSound();
        options.addedVorbisCodebook = {3, oneCodeShort};
        const std::vector<uint8_t> bytes = WriteMovie(options);
        ASSERT_FALSE(bytes.empty());
        const TwoLoads loads = LoadTwice(bytes, "Short Tree");
        EXPECT_EQ(!oneCodeShort, loads.first);
        EXPECT_EQ(!oneCodeShort, loads.second);
        ASSERT_EQ(oneCodeShort ? 1u : 0u, loads.entries.size()) << "said once for two loads";
        if (oneCodeShort)
        {
            EXPECT_EQ("The movie 'Short Tree' cannot set up its sound: its decoder refuses the stream's codebooks; it "
                      "is not loaded.",
                      loads.entries[0].message);
        }
    }
}

// The heap the sound's set-up is reckoned to take grows by what the library allocates for a book
// added to the header: an ordered book of 1000 entries (24 codes of 9 bits, 976 of 10) takes its list
// of lengths (1000 bytes), a code, an index and a length of each entry (4 + 4 + 1 bytes), lookup
// tables of 256 words and 256 bytes (1280 bytes) and, with a lookup of values, its quantised values
// (8 bytes each) and a float of each entry and dimension:
//   - one dimension and no values: 1000 + 13000 + 1280 = 15280 bytes;
//   - two dimensions over a lattice of 31 values (31 x 31 = 961 entries, 32 x 32 = 1024 too many):
//     1000 + 248 + 1280 + 1000 x (13 + 8) = 23528 bytes;
//   - two dimensions with a value of each entry and dimension, 2000 values: 1000 + 16000 + 1280 +
//     21000 = 39280 bytes.
// The library's own growth for the same headers, measured beside it, is no more (and at least its
// code list and index, 8 bytes an entry).
TEST(MoviePlayback, TheSoundSetUpEstimateGrowsByWhatTheLibraryAllocatesForABook)
{
    MovieWriterOptions options = VideoAndSound();
    const std::vector<uint8_t> plain = WriteMovie(options);
    ASSERT_FALSE(plain.empty());
    MoviePlayback without;
    ASSERT_TRUE(without.LoadMovieData(plain.data(), static_cast<int32_t>(plain.size())));
    ASSERT_GT(without.GetSoundSetupBytes(), 0u);
    // The sanitizers' allocators serve the heap in place of the C library's, which measures it.
    const bool measured = AddressSpaceCanBeLimitedForTest();
    // The library's first set-up in the process allocates what it keeps for later ones.
    if (measured)
        VorbisSetUpAllocation(VorbisHeaderPackets(plain));
    const struct
    {
        int lookupType;
        long dimensions;
        size_t growth;
    } cases[] = {{0, 1, 15280}, {1, 2, 23528}, {2, 2, 39280}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "lookup type " << c.lookupType << ", " << c.dimensions << " dimensions");
        SoundBankWriter::AddedCodebook book;
        book.entries = 1000;
        book.lookupType = c.lookupType;
        book.dimensions = c.dimensions;
        options.addedVorbisCodebook = book;
        const std::vector<uint8_t> added = WriteMovie(options);
        ASSERT_FALSE(added.empty());
        {
            MoviePlayback with;
            ASSERT_TRUE(with.LoadMovieData(added.data(), static_cast<int32_t>(added.size())));
            EXPECT_EQ(c.growth, with.GetSoundSetupBytes() - without.GetSoundSetupBytes());
        }
        if (!measured)
            continue;
        const size_t before = VorbisSetUpAllocation(VorbisHeaderPackets(plain));
        const size_t libraryGrowth = VorbisSetUpAllocation(VorbisHeaderPackets(added)) - before;
        // At least the code list and the index, 8 bytes an entry.
        EXPECT_GT(libraryGrowth, 8000u);
        EXPECT_LE(libraryGrowth, c.growth);
    }
}

// A copy of the movie whose sound's identification header says other channels or another long block
// (as a power of two), the page's checksum set anew; the setup header stays as it was.
std::vector<uint8_t> WithSoundLayout(std::vector<uint8_t> bytes, int channels, int longBlockBits)
{
    const char* const signature = "\x01vorbis";
    const auto header = std::search(bytes.begin(), bytes.end(), signature, signature + 7,
                                    [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
    // The channel count follows the type, the signature and the version; the block sizes' exponents
    // share the byte after the three bit rates, the long one in its high half.
    if (bytes.end() - header < 30)
        return {};
    header[11] = static_cast<uint8_t>(channels);
    header[28] = static_cast<uint8_t>((header[28] & 0x0F) | (longBlockBits << 4));
    RecomputeOggPageChecksums(bytes.data(), bytes.size());
    return bytes;
}

// Beside its books, the sound's set-up is reckoned to take a long block of floats for each channel's
// buffer and four more for the transforms of both block sizes. The writer's mono sound at 22050 Hz
// has long blocks of 1024 samples: a stereo copy of it, the same setup header under an
// identification header of two channels, takes one long block more (1024 x 4 = 4096 bytes), and a
// mono copy whose long blocks are of 2048 takes five long blocks of 1024 more (20480 bytes). Both
// copies load, as the library sets their decoders up.
TEST(MoviePlayback, TheSoundSetUpEstimateTakesALongBlockForEachChannelAndFourMore)
{
    const std::vector<uint8_t> mono = WriteMovie(VideoAndSound());
    ASSERT_FALSE(mono.empty());
    ASSERT_EQ(mono, WithSoundLayout(mono, 1, 10)) << "a mono sound of long blocks of 2^10 as written";
    MoviePlayback original;
    ASSERT_TRUE(original.LoadMovieData(mono.data(), static_cast<int32_t>(mono.size())));
    const struct
    {
        int channels;
        int longBlockBits;
        size_t growth;
    } cases[] = {{2, 10, 4096}, {1, 11, 20480}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, long blocks of 2^" << c.longBlockBits);
        const std::vector<uint8_t> copy = WithSoundLayout(mono, c.channels, c.longBlockBits);
        ASSERT_FALSE(copy.empty());
        MoviePlayback playback;
        ASSERT_TRUE(playback.LoadMovieData(copy.data(), static_cast<int32_t>(copy.size())));
        EXPECT_EQ(c.channels, playback.GetAudioChannelCount());
        EXPECT_EQ(c.growth, playback.GetSoundSetupBytes() - original.GetSoundSetupBytes());
    }
}

class MovieFramesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        texture = NewCountingVideoTexture();
        playback.SetTexture(texture);
    }
    void TearDown() override { DestroyObjectNow(texture); }
    void Open(const std::vector<uint8_t>& bytes)
    {
        m_Bytes = bytes;
        ASSERT_TRUE(playback.LoadMovieData(m_Bytes.data(), static_cast<int32_t>(m_Bytes.size())));
        texture->AllocateFrameBuffer(playback.GetMovieWidth(), playback.GetMovieHeight());
    }
    // Red of the frame's middle pixel.
    uint8_t MiddleRed() const
    {
        uint8_t rgb[3];
        FramePixel(texture->GetFrameBuffer(), texture->GetDataWidth() * texture->GetDataHeight() / 2 + 3, rgb);
        return rgb[0];
    }
    uint8_t MiddleBlue() const
    {
        uint8_t rgb[3];
        FramePixel(texture->GetFrameBuffer(), texture->GetDataWidth() * texture->GetDataHeight() / 2 + 3, rgb);
        return rgb[2];
    }
    MovieClock clock;
    RecordingVideoDevice device;
    CountingVideoTexture* texture = nullptr;
    MoviePlayback playback;
    std::vector<uint8_t> m_Bytes;
};

TEST_F(MovieFramesTest, FramesComeDueWithTheClockAndShowTheirColours)
{
    Open(WriteMovie(RedThenBlue()));
    playback.Play();
    int presented = 0;
    bool sawBlue = false;
    for (int step = 0; step < 80 && playback.IsPlaying(); ++step)
    {
        clock.Advance(0.05);
        if (playback.Update())
        {
            ++presented;
            const double time = playback.GetMovieTime(false);
            if (time < 0.95)
            {
                EXPECT_NEAR(255, MiddleRed(), 4) << time;
                EXPECT_NEAR(0, MiddleBlue(), 4) << time;
            }
            else if (time > 1.15)
            {
                EXPECT_NEAR(0, MiddleRed(), 4) << time;
                EXPECT_NEAR(255, MiddleBlue(), 4) << time;
                sawBlue = true;
            }
        }
    }
    EXPECT_TRUE(sawBlue);
    EXPECT_GE(presented, 10);
    // Not looping: the end of the data stops the movie.
    EXPECT_FALSE(playback.IsPlaying());
}

TEST_F(MovieFramesTest, AfterAPauseTheClockMovesAtMostATenthPerReading)
{
    Open(WriteMovie(RedThenBlue()));
    playback.Play();
    clock.Advance(0.05);
    playback.Update();
    const double before = playback.GetMovieTime(false);
    playback.Pause();
    clock.Advance(1.0);
    EXPECT_FALSE(playback.Update());
    playback.Play();
    const double first = playback.GetMovieTime(false);
    EXPECT_NEAR(before + 0.1, first, 1e-9);
    const double second = playback.GetMovieTime(false);
    EXPECT_LE(second - first, 0.1 + 1e-9);
    EXPECT_GE(second, first);
}

TEST_F(MovieFramesTest, ALoopingMovieRestartsAtItsFirstFrame)
{
    Open(WriteMovie(RedThenBlue()));
    playback.SetLoop(true);
    playback.Play();
    bool sawBlue = false;
    bool redAgain = false;
    for (int step = 0; step < 120 && !redAgain; ++step)
    {
        clock.Advance(0.05);
        if (!playback.Update())
            continue;
        if (MiddleBlue() > 200)
            sawBlue = true;
        else if (sawBlue && MiddleRed() > 200)
            redAgain = true;
    }
    EXPECT_TRUE(sawBlue);
    EXPECT_TRUE(redAgain);
    EXPECT_TRUE(playback.IsPlaying());
}

TEST_F(MovieFramesTest, TheFirstOfTwoTheoraStreamsIsPlayed)
{
    MovieWriterOptions options = RedThenBlue();
    options.frameColors = {0xFF0000u};
    options.secondTheoraStream = true;
    options.frameColors.push_back(0xFF0000u);
    // The second stream is written in the list's other colour: make it blue.
    options.frameColors = {0xFF0000u, 0x0000FFu};
    options.framePixels = nullptr;
    options.frameCount = 6;
    std::vector<uint8_t> bytes = WriteMovie(options);
    Open(bytes);
    playback.Play();
    int presented = 0;
    int red = 0;
    for (int step = 0; step < 40 && playback.IsPlaying(); ++step)
    {
        clock.Advance(0.05);
        if (playback.Update())
        {
            ++presented;
            // The first stream alternates red and blue; the second is blue only.
            red += MiddleRed() > 200 ? 1 : 0;
        }
    }
    EXPECT_GE(red, 1);
    EXPECT_GE(presented, 1);
    EXPECT_FALSE(playback.IsPlaying());
}

TEST_F(MovieFramesTest, StopRewindsSoPlayingAgainStartsFromTheBeginning)
{
    Open(WriteMovie(RedThenBlue()));
    playback.Play();
    for (int step = 0; step < 30; ++step)
    {
        clock.Advance(0.05);
        playback.Update();
    }
    ASSERT_GT(MiddleBlue(), 200);
    playback.Stop();
    EXPECT_FALSE(playback.IsPlaying());
    EXPECT_TRUE(playback.HasVideo());
    playback.Play();
    bool presented = false;
    for (int step = 0; step < 5 && !presented; ++step)
    {
        clock.Advance(0.05);
        presented = playback.Update();
    }
    ASSERT_TRUE(presented);
    EXPECT_GT(MiddleRed(), 200);
}
// A video page that arrives before the sound headers end holds a picture, not a header: the
// loader must leave it for playback, and the movie still opens with both streams and shows it.
TEST_F(MovieFramesTest, AVideoPageAmongTheSoundHeadersIsKeptForPlayback)
{
    MovieWriterOptions options = VideoAndSound();
    options.frameColors = {0xFF0000u};
    const std::vector<uint8_t> written = WriteMovie(options);
    const std::vector<uint8_t> damaged = WithVideoDataBeforeSoundHeadersEnd(written);
    ASSERT_EQ(written.size(), damaged.size());
    ASSERT_NE(written, damaged);
    g_Console.clear();
    SetConsolePrintfOverride(&CollectConsole);
    Open(damaged);
    SetConsolePrintfOverride(nullptr);
    EXPECT_EQ(std::string::npos, g_Console.find("corrupt stream"));
    EXPECT_TRUE(playback.HasVideo());
    EXPECT_TRUE(playback.HasAudio());
    EXPECT_EQ(64, playback.GetMovieWidth());
    EXPECT_EQ(48, playback.GetMovieHeight());
    playback.Play();
    bool presented = false;
    for (int step = 0; step < 10 && !presented; ++step)
    {
        clock.Advance(0.05);
        presented = playback.Update();
    }
    ASSERT_TRUE(presented);
    EXPECT_GT(MiddleRed(), 200);
}
} // namespace
