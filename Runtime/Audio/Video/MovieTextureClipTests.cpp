// A stored movie's clip: the instance id its stored reference holds is looked up as the movie wakes,
// and the clip found is the one its playback's sound goes to.

#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/Audio/Video/MovieTexture.h"
#include "Runtime/Audio/Video/Testing/VideoTestSupport.h"

#include <gtest/gtest.h>

namespace
{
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
    MovieTexture* movie = static_cast<MovieTexture*>(ObjectFactory<MovieTexture>(kMemBaseObject, kCreateAndRegister));
    Object::AssignInstanceID(movie);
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
