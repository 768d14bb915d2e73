// The movie decoder over movies from the project's writer: what loading finds (streams, sizes,
// duration, the sound buffer), how broken files fail, and the running side: the clock, the frames
// that reach the texture, looping and stopping.

#include "Runtime/Audio/Video/Testing/VideoTestSupport.h"
#include "Runtime/Audio/Video/Testing/VideoTextureTestClasses.h"
#include "Runtime/Audio/Video/MoviePlayback.h"
#include "Runtime/Audio/Video/MovieTexture.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/Log.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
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
