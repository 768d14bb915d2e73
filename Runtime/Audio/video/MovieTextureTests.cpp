// A movie texture made from a download: the reference it keeps on the download for its life, the clip
// of its own it has before any data arrives, and its sampler defaults.

#include "Runtime/Audio/AudioClasses.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/video/MovieTexture.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Graphics/Testing/TextureTestFixtures.h"
#include "Runtime/Web/Testing/ScriptedWWW.h"

#include <gtest/gtest.h>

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
} // namespace
