// Bone hashes mapped onto an avatar skeleton: every bone found, none asked, and an unknown bone
// in the middle with its one message naming the avatar or "NULL".
#include "Runtime/Animation/Animator/SkeletonBoneMapping.h"

#include "Runtime/Animation/Animator/ClipBindings/AnimatorMessages.h"
#include "Runtime/Animation/Animator/Avatar/Avatar.h"
#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace SkeletonBoneMappingTestsDetail
{
const bool g_AvatarClassForMappingTests = ObjectTestFixtures::AddTestClassRegistration(&RegisterAvatarClass);

std::string ExpectedMessage(const char* avatarName)
{
    char text[512];
    snprintf(text, sizeof(text), AnimatorMessages::kBonesDoNotMatchAvatarFormat, avatarName);
    return text;
}

class SkeletonBoneMappingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        (void)g_AvatarClassForMappingTests;
        m_Skeleton = AllocSkeleton(4, 0, m_Allocator);
        const uint32_t ids[] = {0u, 0x1111u, 0x2222u, 0x3333u};
        for (uint32_t n = 0; n < 4; ++n)
            m_Skeleton->m_ID[n] = ids[n];
    }
    void TearDown() override { FreeSkeleton(m_Skeleton, m_Allocator); }
    RecordingRuntimeAllocator m_Allocator;
    Skeleton* m_Skeleton = nullptr;
};

TEST_F(SkeletonBoneMappingTest, KnownBonesMapAndNoBonesWriteNothing)
{
    LogCapture log;
    const uint32_t hashes[] = {0x3333u, 0u, 0x2222u};
    uint16_t out[3] = {7, 7, 7};
    EXPECT_TRUE(MapBoneHashesToSkeleton(*m_Skeleton, hashes, 3, out, nullptr));
    EXPECT_EQ(3, out[0]);
    EXPECT_EQ(0, out[1]);
    EXPECT_EQ(2, out[2]);

    uint16_t untouched[1] = {9};
    EXPECT_TRUE(MapBoneHashesToSkeleton(*m_Skeleton, hashes, 0, untouched, nullptr));
    EXPECT_EQ(9, untouched[0]);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(SkeletonBoneMappingTest, AnUnknownBoneStopsTheMapWithOneMessageNamingTheAvatar)
{
    Avatar* avatar =
        static_cast<Avatar*>(Object::CreateByFactory(&g_AvatarClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, avatar);
    avatar->SetName("Hero");
    const uint32_t hashes[] = {0x1111u, 0xBADu, 0x2222u};
    for (const Avatar* named : {static_cast<const Avatar*>(avatar), static_cast<const Avatar*>(nullptr)})
    {
        LogCapture log;
        uint16_t out[3] = {7, 7, 7};
        EXPECT_FALSE(MapBoneHashesToSkeleton(*m_Skeleton, hashes, 3, out, named));
        EXPECT_EQ(1, out[0]);
        EXPECT_EQ(0xFFFF, out[1]);
        EXPECT_EQ(7, out[2]);
        const std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ(ExpectedMessage(named != nullptr ? "Hero" : "NULL"), entries[0].message);
        EXPECT_EQ(uint32_t(kLogModeError), entries[0].mode & uint32_t(kLogModeError));
        EXPECT_EQ(named != nullptr ? avatar->GetInstanceID() : 0, entries[0].instanceID);
        EXPECT_EQ("", entries[0].file);
    }
    DestroyObjectNow(avatar);
}
} // namespace SkeletonBoneMappingTestsDetail
