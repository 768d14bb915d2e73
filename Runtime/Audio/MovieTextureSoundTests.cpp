// A movie texture's sound: scripts reading and controlling the movie, the movie's clip taking its
// layout, its sound through the channel of the clip's source into the mix, the frame pass on a
// sound's clock (frames shown in order without waiting, a movie still downloading), the sound heard
// to its last sample, and the clock after a stop.

#include "Runtime/Audio/Bindings/Testing/AudioBindingTestSupport.h"
#include "Runtime/Audio/Core/Testing/AudioSourceTestSupport.h"
#include "Runtime/Audio/Video/Testing/MovieTextureTestSupport.h"
#include "Runtime/Audio/Video/Testing/VideoTestSupport.h"
#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/Audio/Video/MovieTexture.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
TEST(MovieTexture, ScriptsReadAndControlTheMovie)
{
    ASSERT_TRUE(PrepareAudioBindingScripts());
    MovieClock clock;
    MovieTexture* movie = NewMovie();
    MovieWriterOptions options;
    options.frameCount = 2;
    options.theoraComments = {"DURATION=0.2"};
    const std::vector<uint8_t> bytes = WriteMovie(options);
    movie->SetMovieData(bytes.data(), bytes.size());
    movie->AfterLoad(0);
    EXPECT_EQ("0.2 ready True loop True playing True paused False stopped False clip none",
              CallTestScriptForText("AudioScripts.dll", "MovieTextureCalls", "Controls", {GetManagedWrapper(movie)}, {}));
    EXPECT_TRUE(movie->GetLoop());
    ScriptingObjectPtr wrapper = GetManagedWrapper(movie);
    DestroyObjectNow(movie);
    EXPECT_EQ("NullReferenceException:empty",
              CallTestScriptForText("AudioScripts.dll", "MovieTextureCalls", "Controls", {wrapper}, {}));
}
// A downloaded movie's sound: the source playing the movie's clip gets a voice on the movie's own
// sound, which the decoder feeds from the Vorbis stream, and the mix carries the movie's tone.
class MovieSoundTest : public AudioSourceTest
{
protected:
    // A stored movie of the bytes with a clip of its own, woken as a loaded one, a listener and a
    // source of the clip: the source, or null.
    AudioSource* ListenToStoredMovie(const std::vector<uint8_t>& bytes, MovieTexture*& movie, AudioClip*& clip)
    {
        clip = static_cast<AudioClip*>(ObjectFactory<AudioClip>(kMemBaseObject, kCreateAndRegister));
        if (clip == nullptr)
            return nullptr;
        Object::AssignInstanceID(clip);
        clip->ResetToDefaults();
        movie = NewMovie();
        movie->SetMovieData(bytes.data(), bytes.size());
        movie->SetAudioClip(clip);
        movie->AfterLoad(kAfterLoadFromSerializedFile);
        NewListener();
        return NewSource(clip);
    }
    // The movie made from the download, with the clip of its own, a listener and a source of that
    // clip: the source, or null (the movie and clip then as far as they were made).
    AudioSource* ListenToDownload(WWW& download, MovieTexture*& movie, AudioClip*& clip)
    {
        movie = NewMovieTextureFromDownload(download);
        clip = movie != nullptr ? ClipOf(*movie) : nullptr;
        if (clip == nullptr || !movie->GetMoviePlayback().HasAudio())
            return nullptr;
        NewListener();
        return NewSource(clip);
    }
};

TEST_F(MovieSoundTest, AMoviesSoundPlaysThroughTheChannelOfItsClipsSource)
{
    RecordingVideoDevice device;
    MovieClock clock;
    MovieWriterOptions options;
    options.frameCount = 60;
    options.audioSeconds = 6.0;
    options.channels = 1;
    options.sampleRate = 44100;
    options.toneFrequency = 441.0f;
    IdleDownload* download = NewDownload();
    download->data = WriteMovie(options);
    // A download opens once 16384 bytes have arrived.
    ASSERT_GE(download->data.size(), 16384u);
    download->done = true;
    download->progress = 1.0f;
    MovieTexture* movie = nullptr;
    AudioClip* clip = nullptr;
    AudioSource* source = ListenToDownload(*download, movie, clip);
    ASSERT_NE(nullptr, source);
    movie->Play();
    source->Play();
    ASSERT_NE(nullptr, movie->GetMoviePlayback().GetAudioChannel().GetInstance());

    // Feed and mix until half a second of output holds the tone (a generous bound of blocks).
    std::vector<float> heard;
    for (int block = 0; block < 400 && heard.size() < 2u * 22050u; ++block)
    {
        UpdateAllVideoTextures();
        const std::vector<float> mixed = Mix(1);
        const size_t first = heard.empty() ? FirstNonZeroFrame(mixed) * 2 : 0;
        if (first < mixed.size())
            heard.insert(heard.end(), mixed.begin() + static_cast<ptrdiff_t>(first), mixed.end());
    }
    ASSERT_GE(heard.size(), 2u * 22050u);
    heard.resize(2u * 22050u);
    // Mono through a 2D source: both sides alike; a 441 Hz tone crosses zero 882 times a second.
    int crossings = 0;
    float peak = 0.0f;
    for (size_t frame = 0; frame < heard.size() / 2; ++frame)
    {
        EXPECT_FLOAT_EQ(heard[frame * 2], heard[frame * 2 + 1]) << frame;
        peak = std::max(peak, std::fabs(heard[frame * 2]));
        if (frame > 0 && (heard[frame * 2 - 2] < 0.0f) != (heard[frame * 2] < 0.0f))
            ++crossings;
    }
    const double rate = static_cast<double>(OutputRate());
    const double expected = 2.0 * 441.0 * 22050.0 / rate;
    EXPECT_NEAR(expected, crossings, expected * 0.05) << "peak " << peak;
    EXPECT_GT(peak, 0.1f);
    // While its sound plays, the movie's clock is the sound's position.
    EXPECT_GT(movie->GetMoviePlayback().GetMovieTime(true), 0.0);

    source->Stop(true);
    DestroyObjectNow(movie);
    DestroyObjectNow(clip);
    download->Release();
}

// A clip reaches its movie before the movie's streams are known: a stored movie hands its clip over
// as it wakes, before it opens, and a download's movie as it is made, before its data arrives. Once
// the streams are read the clip has the movie's layout, and so counts its samples: 22050 a second
// over two channels for the six seconds the movie's "DURATION" says, 264600; its length is the
// movie's. A rewind (each loop makes one) keeps the sound the clip made, which a playing source's
// voice reads. A movie without sound leaves the clip's layout as it was: a movie's clip counts no
// samples then.
TEST_F(MovieSoundTest, AMoviesClipTakesTheMoviesLayoutOnceItsStreamsAreRead)
{
    RecordingVideoDevice device;
    MovieClock clock;
    struct Case
    {
        const char* name;
        bool download;
        double audioSeconds;
        int channels;
        int frequency;
        uint32_t samples;
    };
    const Case cases[] = {
        {"stored", false, 6.0, 2, 22050, 264600u},
        {"downloaded", true, 6.0, 2, 22050, 264600u},
        {"stored without sound", false, 0.0, 0, 0, 0u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Sixty frames at ten a second: six seconds, whose sound is more than the 16384 bytes a
        // download's movie waits for before it opens.
        MovieWriterOptions options;
        options.frameCount = 60;
        options.channels = 2;
        options.sampleRate = 22050;
        options.audioSeconds = c.audioSeconds;
        options.theoraComments = {"DURATION=6"};
        const std::vector<uint8_t> bytes = WriteMovie(options);
        ASSERT_GE(bytes.size(), c.download ? 16384u : 1u);
        MovieTexture* movie = nullptr;
        IdleDownload* download = nullptr;
        AudioClip* clip = nullptr;
        if (c.download)
        {
            download = NewDownload();
            download->data = bytes;
            download->done = true;
            download->progress = 1.0f;
            movie = NewMovieTextureFromDownload(*download);
            ASSERT_NE(nullptr, movie);
            clip = ClipOf(*movie);
        }
        else
        {
            clip = static_cast<AudioClip*>(ObjectFactory<AudioClip>(kMemBaseObject, kCreateAndRegister));
            ASSERT_NE(nullptr, clip);
            Object::AssignInstanceID(clip);
            clip->ResetToDefaults();
            movie = NewMovie();
            movie->SetMovieData(bytes.data(), bytes.size());
            movie->SetAudioClip(clip);
            movie->AfterLoad(kAfterLoadFromSerializedFile);
        }
        ASSERT_NE(nullptr, clip);
        EXPECT_FLOAT_EQ(6.0f, clip->GetLengthSec());
        EXPECT_EQ(c.channels, clip->SampleClip::GetChannelCount());
        EXPECT_EQ(c.frequency, clip->SampleClip::GetFrequency());
        EXPECT_EQ(c.samples, clip->GetSampleCount());
        if (c.channels > 0)
        {
            const SoundHandle::Instance* sound = clip->GetSound().GetInstance();
            ASSERT_NE(nullptr, sound);
            EXPECT_EQ(static_cast<uint32_t>(c.frequency), clip->GetFrequency());
            EXPECT_EQ(c.channels, clip->GetChannelCount());
            movie->Rewind();
            EXPECT_EQ(sound, clip->GetSound().GetInstance()) << "a rewind made the clip's sound again";
            EXPECT_EQ(c.samples, clip->GetSampleCount());
        }
        DestroyObjectNow(movie);
        DestroyObjectNow(clip);
        if (download != nullptr)
            download->Release();
    }
}

// The readings of the real clock the movie takes, counted per update. A pass that went round its
// loop until the wall clock brought the pending frame's time would read it without end: every 10000
// readings move it on by a millisecond, so that such a pass ends once the time has come.
int g_MovieClockReads = 0;
double CountedMovieClock()
{
    if (++g_MovieClockReads % 10000 == 0)
        g_MovieClock += 0.001;
    return g_MovieClock;
}

// Frame k of a numbered movie is grey 4 k (up to 63 frames), which reads back as its index within
// the coding's error of a level or two.
constexpr int kGreyStep = 4;
std::vector<uint32_t> NumberedGreys(int frames)
{
    std::vector<uint32_t> colours;
    for (int k = 0; k < frames; ++k)
        colours.push_back(static_cast<uint32_t>(k * kGreyStep) * 0x010101u);
    return colours;
}

// What one update of the frame pass did: the clock's readings, the movie time it left (the sound's
// clock moves on as the pass decodes, and every pass checks the pending frame after it decoded),
// the frame it showed (-1 for none), and the frames the source's channel had mixed as it began.
struct MovieUpdate
{
    int reads;
    double timeAfter;
    int shown;
    uint32_t mixedBefore;
};

class MoviePassTest : public MovieSoundTest
{
protected:
    // Plays the movie with its clip's source: each update the clock moves 1/60 s, `arrive` may hand
    // over bytes, then the frame pass and one kit block run (its output kept in `heard` when given).
    // `blocksFirst` kit blocks run between the source's start and the first update.
    std::vector<MovieUpdate> Play(MovieTexture& movie, AudioSource& source, int updates,
                                  const std::function<void(int)>& arrive, std::vector<float>* heard = nullptr,
                                  int blocksFirst = 0)
    {
        MoviePlayback& playback = movie.GetMoviePlayback();
        clock.Time().SetRealClock(&CountedMovieClock);
        movie.Play();
        source.Play();
        const std::vector<float> first = Mix(blocksFirst);
        if (heard != nullptr)
            heard->insert(heard->end(), first.begin(), first.end());
        std::vector<MovieUpdate> passes;
        uint32_t lastPixel = 0xFFFFFFFFu;
        for (int update = 0; update < updates && playback.IsPlaying(); ++update)
        {
            clock.Advance(1.0 / 60.0);
            arrive(update);
            g_MovieClockReads = 0;
            const uint32_t mixed = source.GetTimeSamples();
            UpdateAllVideoTextures();
            const int reads = g_MovieClockReads;
            const double after = playback.GetMovieTime(true);
            int shown = -1;
            const uint32_t* frame = movie.GetFrameBuffer();
            if (frame != nullptr)
            {
                uint8_t rgb[3];
                FramePixel(frame, movie.GetDataWidth() * movie.GetDataHeight() / 2 + 3, rgb);
                const uint32_t pixel = rgb[0];
                if (pixel != lastPixel && lastPixel != 0xFFFFFFFFu)
                    shown = static_cast<int>((pixel + kGreyStep / 2) / kGreyStep);
                lastPixel = pixel;
            }
            passes.push_back({reads, after, shown, mixed});
            const std::vector<float> block = Mix(1);
            if (heard != nullptr)
                heard->insert(heard->end(), block.begin(), block.end());
        }
        return passes;
    }
    MovieClock clock;
};

// The frames shown are each shown once, in order without a gap from the first shown to the movie's
// last, and each after the first at the first update whose movie time reached its time ((k + 1) /
// 10 s for frame k at ten a second, the end of its display; the first comes as the clock starts,
// which moves the time without a look at the frame); every pass returns without waiting for the wall
// clock: a pass reads the clock once a round and once a packet it decodes, and the movie holds fewer
// than a thousand packets, where waiting for the counted clock to move a millisecond takes 10000
// readings.
void ExpectFramesShownInOrderWithoutWaiting(const std::vector<MovieUpdate>& passes, int lastFrame)
{
    int previous = -1;
    int shown = 0;
    for (size_t update = 0; update < passes.size(); ++update)
    {
        EXPECT_LT(passes[update].reads, 1000) << "update " << update << " waited for the clock";
        const int frame = passes[update].shown;
        if (frame < 0)
            continue;
        ++shown;
        const double due = (frame + 1) / 10.0;
        EXPECT_GE(passes[update].timeAfter, due - 1e-9) << "frame " << frame << " shown before its time";
        if (previous >= 0)
        {
            EXPECT_EQ(previous + 1, frame) << "update " << update;
            EXPECT_LT(passes[update - 1].timeAfter, due) << "frame " << frame << " shown an update late";
        }
        previous = frame;
    }
    EXPECT_EQ(lastFrame, previous);
    EXPECT_GE(shown, lastFrame - 5) << "the frames shown from the first on";
}

// A movie whose sound ends 2 s before its picture: 40 frames at ten a second over 2 s of a mono
// 22050 Hz tone. Once the sound's data is out (its last buffer filled up with silence and queued)
// the sound wants samples that never come; a pass that went round until the pending frame's time
// reads the clock without end. From a movie time of 1 s on, every byte is read (reading runs ahead of the sound's
// clock by the clip's queue, 1.49 s), and a pass does one round of no progress at most: an update
// after a frame was shown reads the clock three times (the next frame's packet decoded, one round
// at the pending frame, the round that finds nothing), any other once.
TEST_F(MoviePassTest, AMovieWhoseSoundEndsFirstShowsItsLastFramesWithoutWaitingForThem)
{
    RecordingVideoDevice device;
    MovieWriterOptions options;
    options.frameCount = 40;
    options.frameColors = NumberedGreys(40);
    options.audioSeconds = 2.0;
    options.channels = 1;
    options.sampleRate = 22050;
    const std::vector<uint8_t> bytes = WriteMovie(options);
    MovieTexture* movie = nullptr;
    AudioClip* clip = nullptr;
    AudioSource* source = ListenToStoredMovie(bytes, movie, clip);
    ASSERT_NE(nullptr, source);
    const std::vector<MovieUpdate> passes = Play(*movie, *source, 400, [](int) {});
    EXPECT_FALSE(movie->IsPlaying()) << "the movie plays to its end";
    ExpectFramesShownInOrderWithoutWaiting(passes, 39);
    // The last update ends the movie: its pass finds the data out without a round at a frame.
    int steady = 0;
    for (size_t update = 1; update + 1 < passes.size(); ++update)
    {
        if (passes[update - 1].timeAfter < 1.0 || passes[update].shown >= 0)
            continue;
        ++steady;
        EXPECT_EQ(passes[update - 1].shown >= 0 ? 3 : 1, passes[update].reads) << "update " << update;
    }
    EXPECT_GT(steady, 100);
    source->Stop(true);
    DestroyObjectNow(movie);
    DestroyObjectNow(clip);
}

// The movie of the sound's tests: `frames` pictures at ten a second over 2 s of a mono 660 Hz tone
// at 22050 Hz.
MovieWriterOptions TwoSecondsOfTone(int frames)
{
    MovieWriterOptions options;
    options.frameCount = frames;
    options.audioSeconds = 2.0;
    options.channels = 1;
    options.sampleRate = 22050;
    options.toneFrequency = 660.0f;
    return options;
}

// A movie's sound is heard whole, with and without pictures: 2 s of a mono 22050 Hz tone are 88200
// bytes, five buffers of 16384 and 6280 bytes of a sixth, which goes to the clip filled up with
// silence (its reader takes whole requests of 8192 bytes, which the part alone never holds). Every
// frame of the sound sounds in the output once, 44100 frames at 22050 Hz heard at the output's rate,
// and nothing else does (a sample of the tone that rounds to 0 stays silent: a frame or two; where
// the resampler blends an edge of the tone with the silence beside it, one frame more at each end
// may sound). The
// movie counts the silence on as sound, 49152 frames in all, and ends at the first update whose
// pass finds the source's channel past them, mixed to the last frame queued: until then the clip
// plays out what it holds (a sound with pictures would end with its last picture at 2 s, one
// without at once as its data runs out, the clip's queue cleared with it). Its clock runs on through
// the silence, past 2 s. Each update the clock moves 1/60 s while the kit mixes a block of 1024
// frames (470.4 of the sound's at the output's 48000 Hz), as a headless player's frame does, so
// that the mix runs ahead of the clock. A source whose stream is read before the movie queued its
// first buffer plays silence in the queue's place first, as a real-time output's stream thread
// reads ahead at once: ten blocks mixed before the first pass (4704 of the sound's frames) read two
// requests of 4096 frames, 8192 frames of silence before the sound, after which the channel's last
// frame queued is 57344; the sound is still heard whole.
TEST_F(MoviePassTest, AMoviesSoundIsHeardToItsLastSampleAndItsClockRunsOnThroughTheSilenceAfterIt)
{
    RecordingVideoDevice device;
    const struct
    {
        const char* name;
        bool pictures;
        int blocksFirst;
        uint32_t lastQueued;
    } cases[] = {
        {"with pictures", true, 0, 49152},
        {"sound only", false, 0, 49152},
        {"silence read before the first buffer", false, 10, 49152 + 8192},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = WriteMovie(TwoSecondsOfTone(c.pictures ? 20 : 0));
        MovieTexture* movie = nullptr;
        AudioClip* clip = nullptr;
        AudioSource* source = ListenToStoredMovie(bytes, movie, clip);
        ASSERT_NE(nullptr, source);
        std::vector<float> heard;
        const std::vector<MovieUpdate> passes = Play(*movie, *source, 2000, [](int) {}, &heard, c.blocksFirst);
        EXPECT_FALSE(movie->IsPlaying()) << "the movie plays to its end";
        ASSERT_GE(passes.size(), 2u);
        EXPECT_GE(passes.back().mixedBefore, c.lastQueued);
        EXPECT_LT(passes[passes.size() - 2].mixedBefore, c.lastQueued);
        EXPECT_GT(passes[passes.size() - 2].timeAfter, 2.0);
        const std::vector<float> after = Mix(30);
        heard.insert(heard.end(), after.begin(), after.end());
        size_t sounding = 0;
        for (size_t frame = 0; frame < heard.size() / 2; ++frame)
            sounding += heard[2 * frame] != 0.0f ? 1 : 0;
        const double expected = 44100.0 * OutputRate() / 22050.0;
        EXPECT_LE(static_cast<double>(sounding), expected + 2.0);
        EXPECT_GE(static_cast<double>(sounding), expected - 3.0);
        source->Stop(true);
        DestroyObjectNow(movie);
        DestroyObjectNow(clip);
    }
}

// A movie whose source stops once its data is out ends at the pass after the stop, with what was
// queued still unmixed: its 2 s of sound, stopped once the channel has mixed 1.5 s of it (33075
// frames at 22050 Hz), by which time the data is read (the clip's queue and the kit's ring hold
// 1.1 s and 0.74 s of it ahead of the mix). A source that plays on keeps the movie playing to the
// last frame queued, 49152.
TEST_F(MoviePassTest, AMovieWhoseSourceStopsOnceItsDataIsOutEndsAtTheNextPass)
{
    const std::vector<uint8_t> bytes = WriteMovie(TwoSecondsOfTone(0));
    MovieTexture* movie = nullptr;
    AudioClip* clip = nullptr;
    AudioSource* source = ListenToStoredMovie(bytes, movie, clip);
    ASSERT_NE(nullptr, source);
    int stoppedAt = -1;
    const std::vector<MovieUpdate> passes = Play(*movie, *source, 2000, [&](int update) {
        if (stoppedAt < 0 && source->GetTimeSamples() >= 33075)
        {
            source->Stop(true);
            stoppedAt = update;
        }
    });
    EXPECT_FALSE(movie->IsPlaying());
    ASSERT_GT(stoppedAt, 0);
    EXPECT_EQ(static_cast<size_t>(stoppedAt) + 1, passes.size()) << "the movie ended at update " << passes.size() - 1;
    EXPECT_LT(passes[static_cast<size_t>(stoppedAt) - 1].mixedBefore, 49152u);
    DestroyObjectNow(movie);
    DestroyObjectNow(clip);
}

// A movie still downloading: 60 frames at ten a second (each some kilobytes), the first second of
// them over a mono 22050 Hz tone, its bytes handed over an eighth of the file every 30 updates after
// the first 16384 bytes and a sixth of the file, always ahead of the movie's clock (by a real time r
// the bytes hold more than 1.9 + 1.5 r s of the movie). Between two hand-overs the pass runs out of
// bytes while the sound, its data out, wants samples and a frame waits for its time; the size is
// taken once an update, so a pass that went round until that time reads the clock without end. The
// movie ends only once the download is complete and its data read.
TEST_F(MoviePassTest, AMovieStillDownloadingShowsItsFramesWithoutWaitingForThem)
{
    RecordingVideoDevice device;
    MovieWriterOptions options;
    options.frameCount = 60;
    // Frame k: its left half grey 4 k, its right half noise, so that each frame holds kilobytes.
    options.framePixels = [](int frame, std::vector<uint8_t>& rgb) {
        uint32_t noise = 2463534242u + static_cast<uint32_t>(frame) * 7919u;
        for (size_t pixel = 0; pixel < rgb.size() / 3; ++pixel)
        {
            noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
            const bool left = pixel % 64 < 32;
            for (size_t c = 0; c < 3; ++c)
                rgb[3 * pixel + c] = left ? static_cast<uint8_t>(frame * kGreyStep) : static_cast<uint8_t>(noise >> (8 * c));
        }
    };
    options.audioSeconds = 1.0;
    options.channels = 1;
    options.sampleRate = 22050;
    ArrivingDownload* download = ZANTH_NEW(ArrivingDownload, kMemWebRequest)();
    download->data = WriteMovie(options);
    const uint32_t size = static_cast<uint32_t>(download->data.size());
    const uint32_t first = 16384 + size / 6;
    ASSERT_GT(size, first + size / 2) << "the download arrives in several hand-overs";
    download->Receive(first);
    MovieTexture* movie = nullptr;
    AudioClip* clip = nullptr;
    AudioSource* source = ListenToDownload(*download, movie, clip);
    ASSERT_NE(nullptr, source);
    int handOvers = 0;
    const std::vector<MovieUpdate> passes = Play(*movie, *source, 600, [&](int update) {
        if (update % 30 != 29 || download->received == size)
            return;
        download->Receive(download->received + size / 8);
        ++handOvers;
    });
    EXPECT_GE(handOvers, 4);
    EXPECT_EQ(size, download->received);
    EXPECT_FALSE(movie->IsPlaying()) << "the movie plays to its end";
    ExpectFramesShownInOrderWithoutWaiting(passes, 59);
    source->Stop(true);
    DestroyObjectNow(movie);
    DestroyObjectNow(clip);
    download->Release();
}

TEST_F(MovieSoundTest, AfterAStopTheSoundClockStartsAgainFromTheBeginning)
{
    RecordingVideoDevice device;
    MovieClock clock;
    MovieWriterOptions options;
    options.frameCount = 60;
    options.audioSeconds = 6.0;
    options.channels = 1;
    options.sampleRate = 44100;
    IdleDownload* download = NewDownload();
    download->data = WriteMovie(options);
    download->done = true;
    download->progress = 1.0f;
    MovieTexture* movie = NewMovieTextureFromDownload(*download);
    ASSERT_NE(nullptr, movie);
    AudioClip* clip = ClipOf(*movie);
    ASSERT_NE(nullptr, clip);
    NewListener();
    AudioSource* source = NewSource(clip);
    ASSERT_NE(nullptr, source);
    MoviePlayback& playback = movie->GetMoviePlayback();

    // The sound's clock runs well past its first page of samples, counted from the movie's own
    // start: the real clock already stands at 5 s when the movie starts...
    clock.Advance(5.0);
    movie->Play();
    source->Play();
    for (int block = 0; block < 2000 && playback.GetMovieTime(true) < 2.0; ++block)
    {
        UpdateAllVideoTextures();
        Mix(1);
    }
    const double played = playback.GetMovieTime(true);
    ASSERT_GE(played, 2.0);

    // ...and after a stop it counts from the movie's start, not on from where it stopped.
    movie->Stop();
    movie->Play();
    source->Play();
    double restarted = 0.0;
    for (int block = 0; block < 2000 && restarted <= 0.0; ++block)
    {
        UpdateAllVideoTextures();
        Mix(1);
        restarted = playback.GetMovieTime(true);
    }
    // The first reading holds at most the one buffer decoded since: 16384 bytes of 16-bit mono at
    // 44100 Hz, 8192 / 44100 = 0.186 s.
    EXPECT_GT(restarted, 0.0);
    EXPECT_LT(restarted, 8192.0 / 44100.0 + 0.05);

    source->Stop(true);
    DestroyObjectNow(movie);
    DestroyObjectNow(clip);
    download->Release();
}
} // namespace
