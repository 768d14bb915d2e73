// The movie texture: a movie made from a download (the reference it keeps on the download for its
// life, the clip of its own it has before any data arrives, its sampler defaults), its stored form,
// opening from its stored bytes as it wakes or from a download (at 16384 bytes of a running one, or
// all of one that has ended), readiness from the download's estimate, and the stored reference to
// its clip looked up as it wakes.

#include "Runtime/Audio/Video/Testing/MovieTextureTestSupport.h"
#include "Runtime/Audio/Video/Testing/VideoTestSupport.h"
#include "Runtime/Graphics/Testing/TextureTestFixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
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

// A running download opens its movie once 16384 bytes have arrived; one that has ended will get no
// more and opens with what it has. A movie of two seconds of 64 x 64 frames and a mono tone, under
// 16384 bytes, is not opened with all but its last byte while its download runs, however often it
// is asked, and opens, is ready and plays once the download has ended with it whole.
TEST(MovieTexture, ASmallMovieOpensOnceItsDownloadHasEndedAndNotWhileItRuns)
{
    RecordingVideoDevice device;
    MovieWriterOptions options;
    options.frameCount = 20;
    options.audioSeconds = 2.0;
    options.theoraComments = {"DURATION=2"};
    ArrivingDownload* download = ZANTH_NEW(ArrivingDownload, kMemWebRequest)();
    download->data = WriteMovie(options);
    const uint32_t size = static_cast<uint32_t>(download->data.size());
    ASSERT_LT(size, 16384u);
    download->Receive(size - 1);
    MovieTexture* movie = NewMovieTextureFromDownload(*download);
    ASSERT_NE(nullptr, movie);
    for (int ask = 0; ask < 3; ++ask)
        EXPECT_FALSE(movie->IsReadyToPlay()) << "asked " << ask;
    EXPECT_FALSE(movie->GetMoviePlayback().HasVideo());
    download->Receive(size);
    ASSERT_TRUE(download->IsDone());
    EXPECT_TRUE(movie->IsReadyToPlay());
    EXPECT_TRUE(movie->GetMoviePlayback().HasVideo());
    EXPECT_TRUE(movie->GetMoviePlayback().HasAudio());
    EXPECT_FLOAT_EQ(2.0f, movie->GetDuration());
    movie->Play();
    EXPECT_TRUE(movie->IsPlaying());
    AudioClip* clip = ClipOf(*movie);
    DestroyObjectNow(movie);
    DestroyObjectNow(clip);
    download->Release();
}

AudioClip* NewClip()
{
    AudioClip* clip = static_cast<AudioClip*>(ObjectFactory<AudioClip>(kMemBaseObject, kCreateAndRegister));
    Object::AssignInstanceID(clip);
    clip->ResetToDefaults();
    return clip;
}

// The movie holds the clip's id as its stored reference; its playback forgets the clip, as a movie
// read from a file has none yet when it wakes.
MovieTexture* NewMovieReferring(AudioClip* clip)
{
    MovieTexture* movie = NewMovie();
    movie->SetAudioClip(clip);
    movie->GetMoviePlayback().DetachAudioClip();
    return movie;
}

// A clip that lives is found by its id as the movie wakes and takes the movie's playback; a
// reference to none (id 0) and one to a clip destroyed since (its id found neither alive nor in a
// file) leave the movie without a clip.
TEST(MovieTextureClip, AStoredMoviesClipIsFoundAfterLoadAndAReferenceToNoneFindsNothing)
{
    AudioClip* clip = NewClip();
    MovieTexture* movie = NewMovieReferring(clip);
    ASSERT_EQ(clip->GetInstanceID(), movie->GetAudioClipInstanceID());
    ASSERT_EQ(nullptr, movie->GetMoviePlayback().GetAudioClip());
    movie->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_EQ(clip, movie->GetMoviePlayback().GetAudioClip());
    EXPECT_EQ(&movie->GetMoviePlayback(), clip->GetMoviePlaybackIfAny());
    DestroyObjectNow(movie);

    MovieTexture* none = NewMovieReferring(nullptr);
    ASSERT_EQ(0, none->GetAudioClipInstanceID());
    none->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_EQ(nullptr, none->GetMoviePlayback().GetAudioClip());
    DestroyObjectNow(none);

    MovieTexture* gone = NewMovieReferring(clip);
    DestroyObjectNow(clip);
    gone->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_EQ(nullptr, gone->GetMoviePlayback().GetAudioClip());
    DestroyObjectNow(gone);
}
} // namespace
