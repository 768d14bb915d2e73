// A movie texture made from a download: the reference it keeps on the download for its life, the clip
// of its own it has before any data arrives, and its sampler defaults.

#include "Runtime/Audio/AudioClasses.h"
#include "Runtime/Audio/Bindings/Testing/AudioBindingTestSupport.h"
#include "Runtime/Audio/Core/Testing/AudioSourceTestSupport.h"
#include "Runtime/Audio/Video/Testing/VideoTestSupport.h"
#include "Runtime/Audio/Video/Testing/VideoTextureTestClasses.h"
#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/Audio/Video/MovieTexture.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Graphics/Testing/TextureTestFixtures.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Web/Testing/ScriptedWWW.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
class IdleDownload : public ScriptedWWW
{
public:
    IdleDownload() : ScriptedWWW("http://host/movie.ogv") { done = false; }
};

// The test's own reference keeps the download alive past the movie.
IdleDownload* NewDownload()
{
    return ZANTH_NEW(IdleDownload, kMemWebRequest)();
}

AudioClip* ClipOf(const MovieTexture& movie)
{
    Object* clip = Object::FindByInstanceID(movie.GetAudioClipInstanceID());
    return clip != nullptr && clip->IsDerivedFrom(g_AudioClipClassRecord) ? static_cast<AudioClip*>(clip) : nullptr;
}

TEST(MovieTexture, AMovieFromADownloadHoldsItUntilDestroyedAndHasAClipOfItsOwn)
{
    IdleDownload* download = NewDownload();
    MovieTexture* movie = NewMovieTextureFromDownload(*download);
    ASSERT_NE(nullptr, movie);
    EXPECT_LT(movie->GetInstanceID(), 0);
    EXPECT_EQ(&g_MovieTextureClassRecord, FindClassByID(152));
    EXPECT_TRUE(movie->IsDerivedFrom(g_TextureClassRecord));
    EXPECT_EQ(download, movie->GetDownload());
    // The texture's reference and the playback's, which tried to open the movie.
    EXPECT_EQ(3, download->GetReferenceCount());
    // Clamped, and no frame before the movie opens.
    EXPECT_EQ(1, movie->GetWrapMode());
    EXPECT_EQ(16, movie->GetDataWidth());
    EXPECT_EQ(nullptr, movie->GetFrameBuffer());

    AudioClip* clip = ClipOf(*movie);
    ASSERT_NE(nullptr, clip);
    EXPECT_LT(clip->GetInstanceID(), 0);
    EXPECT_NE(movie->GetInstanceID(), clip->GetInstanceID());
    EXPECT_EQ(0, clip->GetLoadState());

    DestroyObjectNow(movie);
    EXPECT_EQ(1, download->GetReferenceCount());
    DestroyObjectNow(clip);
    download->Release();
}

TEST(MovieTexture, AttachingAgainKeepsOneReferenceAndNoDownloadClearsTheClip)
{
    IdleDownload* first = NewDownload();
    IdleDownload* second = NewDownload();
    MovieTexture* movie = NewMovieTextureFromDownload(*first);
    ASSERT_NE(nullptr, movie);
    AudioClip* firstClip = ClipOf(*movie);
    ASSERT_NE(nullptr, firstClip);

    movie->AttachDownload(second);
    // The playback keeps the first until it next loads.
    EXPECT_EQ(2, first->GetReferenceCount());
    EXPECT_EQ(2, second->GetReferenceCount());
    AudioClip* secondClip = ClipOf(*movie);
    ASSERT_NE(nullptr, secondClip);
    EXPECT_NE(firstClip, secondClip);
    // The replaced clip no longer plays this movie: destroying the movie leaves it nothing to reach.
    EXPECT_EQ(nullptr, firstClip->GetMoviePlaybackIfAny());
    EXPECT_EQ(&movie->GetMoviePlayback(), secondClip->GetMoviePlaybackIfAny());

    movie->AttachDownload(nullptr);
    EXPECT_EQ(1, second->GetReferenceCount());
    EXPECT_EQ(nullptr, movie->GetDownload());
    EXPECT_EQ(0, movie->GetAudioClipInstanceID());

    movie->SetAudioClip(firstClip);
    EXPECT_EQ(firstClip->GetInstanceID(), movie->GetAudioClipInstanceID());
    movie->SetAudioClip(nullptr);
    EXPECT_EQ(0, movie->GetAudioClipInstanceID());

    DestroyObjectNow(movie);
    DestroyObjectNow(firstClip);
    DestroyObjectNow(secondClip);
    first->Release();
    second->Release();
}

MovieTexture* NewMovie()
{
    MovieTexture* movie = static_cast<MovieTexture*>(ObjectFactory<MovieTexture>(kMemBaseObject, kCreateAndRegister));
    Object::AssignInstanceID(movie);
    return movie;
}

std::vector<uint8_t> RedMovie()
{
    MovieWriterOptions options;
    options.width = 32;
    options.height = 16;
    options.frameCount = 3;
    return WriteMovie(options);
}

TEST(MovieTexture, TheStoredFormIsLoopClipDataAndColourSpace)
{
    MovieTexture* movie = NewMovie();
    movie->SetLoop(true);
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    movie->SetMovieData(data, sizeof(data));
    movie->SetStoredColorSpace(1);
    const dynamic_array<uint8_t> bytes = TextureTestFixtures::WriteStreamed(*movie, false);
    // After the texture's own field (the empty name).
    const std::vector<uint8_t> expected = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                           5, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(expected, std::vector<uint8_t>(bytes.begin(), bytes.end()));

    MovieTexture* copy = NewMovie();
    EXPECT_EQ(bytes.size(), TextureTestFixtures::ReadStreamed(*copy, bytes, false));
    EXPECT_TRUE(copy->GetLoop());
    EXPECT_EQ(5u, copy->GetMovieData().size());
    EXPECT_EQ(5, copy->GetMovieData()[4]);
    EXPECT_EQ(1, copy->GetStoredColorSpace());

    // A stored count of 0 leaves no storage.
    dynamic_array<uint8_t> empty(bytes);
    empty[20] = 0;
    empty.resize(24);
    const uint8_t tail[4] = {1, 0, 0, 0};
    empty.insert(empty.end(), tail, tail + 4);
    EXPECT_EQ(empty.size(), TextureTestFixtures::ReadStreamed(*copy, empty, false));
    EXPECT_TRUE(copy->GetMovieData().empty());

    // A count beyond the bytes that remain reads nothing and allocates nothing.
    dynamic_array<uint8_t> overlong(bytes);
    overlong[20] = 0xFF, overlong[21] = 0xFF, overlong[22] = 0xFF, overlong[23] = 0x7F;
    TextureTestFixtures::ReadStreamed(*copy, overlong, false);
    EXPECT_TRUE(copy->GetMovieData().empty());
    DestroyObjectNow(copy);
    DestroyObjectNow(movie);
}

TEST(MovieTexture, AStoredMovieOpensOnWakingAndPlaysThroughTheFramePass)
{
    RecordingVideoDevice device;
    MovieClock clock;
    MovieTexture* movie = NewMovie();
    const std::vector<uint8_t> bytes = RedMovie();
    movie->SetMovieData(bytes.data(), bytes.size());
    movie->AfterLoad(0);
    ASSERT_NE(nullptr, movie->GetFrameBuffer());
    EXPECT_EQ(32, movie->GetDataWidth());
    EXPECT_EQ(16, movie->GetDataHeight());
    EXPECT_TRUE(movie->IsReadyToPlay());
    EXPECT_FALSE(movie->IsPlaying());

    movie->Play();
    EXPECT_TRUE(movie->IsPlaying());
    bool uploaded = false;
    for (int frame = 0; frame < 40 && !uploaded; ++frame)
    {
        clock.Advance(0.05);
        UpdateAllVideoTextures();
        uploaded = movie->DidUpdateThisFrame();
    }
    ASSERT_TRUE(uploaded);
    ASSERT_FALSE(device.uploads.empty());
    uint8_t rgb[3];
    FramePixel(movie->GetFrameBuffer(), 40, rgb);
    EXPECT_NEAR(255, rgb[0], 4);
    EXPECT_NEAR(0, rgb[2], 4);

    movie->Stop();
    EXPECT_FALSE(movie->IsPlaying());
    // Stop and restore, as the quit sequence does: a new device texture of the same size.
    device.creates.clear();
    StopAndRestoreAllVideoTextures();
    ASSERT_EQ(1u, device.creates.size());
    EXPECT_EQ(32, device.creates[0].width);
    DestroyObjectNow(movie);
}

TEST(MovieTexture, AMovieWithoutUsableStreamsDoesNothing)
{
    MovieTexture* movie = NewMovie();
    const uint8_t junk[64] = {};
    movie->SetMovieData(junk, sizeof(junk));
    movie->AfterLoad(0);
    movie->Play();
    EXPECT_FALSE(movie->IsPlaying());
    EXPECT_FALSE(movie->IsReadyToPlay());
    EXPECT_EQ(nullptr, movie->GetFrameBuffer());
    DestroyObjectNow(movie);
}

TEST(MovieTexture, ReadinessComparesTheEstimatedDurationWithTheDownloadsTimeLeft)
{
    const std::vector<uint8_t> bytes = RedMovie();
    struct Case
    {
        float progress;
        double secondsLeft;
        bool ready;
        float duration;
    };
    // 400000 bytes at half progress and 500000 bits a second: 800000 / 62500 = 12.8 s. No progress,
    // or so little that the total passes the largest integer (4e9 bytes), estimates the most
    // negative one: -2147483648 / 62500 s.
    const Case cases[] = {{0.5f, 14.0, true, 12.8f},
                          {0.5f, 14.1, false, 12.8f},
                          {0.0f, 14.0, false, -34359.738f},
                          {1e-4f, 14.0, false, -34359.738f}};
    for (const Case& c : cases)
    {
        IdleDownload* download = NewDownload();
        download->data = bytes;
        download->data.resize(400000, 0);
        download->progress = c.progress;
        download->secondsRemaining = c.secondsLeft;
        MovieTexture* movie = NewMovieTextureFromDownload(*download);
        ASSERT_NE(nullptr, movie);
        EXPECT_EQ(c.ready, movie->IsReadyToPlay()) << c.secondsLeft;
        EXPECT_NEAR(c.duration, movie->GetDuration(), 1e-2f) << c.progress;
        AudioClip* clip = ClipOf(*movie);
        DestroyObjectNow(movie);
        DestroyObjectNow(clip);
        download->Release();
    }
}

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
    MovieTexture* movie = NewMovieTextureFromDownload(*download);
    ASSERT_NE(nullptr, movie);
    ASSERT_TRUE(movie->GetMoviePlayback().HasAudio());
    AudioClip* clip = ClipOf(*movie);
    ASSERT_NE(nullptr, clip);
    NewListener();
    AudioSource* source = NewSource(clip);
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
