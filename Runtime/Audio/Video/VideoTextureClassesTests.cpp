// The video textures' classes as registered: the movie texture under its id with its base, making
// its own objects, and the abstract video base, which makes nothing.

#include "Runtime/Audio/Video/Testing/VideoTextureTestClasses.h"
#include "Runtime/Audio/Video/MovieTexture.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"

#include <gtest/gtest.h>

namespace
{
TEST(VideoTextureClasses, TheMovieTextureIsRegisteredUnderItsIDWithItsBaseAndTheVideoBaseIsAbstract)
{
    const ClassRecord* movie = FindClassByID(152);
    ASSERT_EQ(&g_MovieTextureClassRecord, movie);
    EXPECT_STREQ("MovieTexture", movie->className);
    EXPECT_EQ(&g_BaseVideoTextureClassRecord, movie->base);
    EXPECT_FALSE(movie->isAbstract);
    Object* object = Object::CreateByFactory(movie, 0, kMemBaseObject, kCreateAndRegister);
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(&g_MovieTextureClassRecord, object->GetClassRecord());
    EXPECT_STREQ("MovieTexture", object->GetClassName());
    EXPECT_TRUE(object->IsDerivedFrom(g_BaseVideoTextureClassRecord));
    DestroyObjectNow(object);

    const ClassRecord* video = FindClassByID(237);
    ASSERT_EQ(&g_BaseVideoTextureClassRecord, video);
    EXPECT_EQ(&g_TextureClassRecord, video->base);
    EXPECT_TRUE(video->isAbstract);
    EXPECT_EQ(nullptr, Object::CreateByFactory(video, 0, kMemBaseObject, kCreateAndRegister));
}
} // namespace
