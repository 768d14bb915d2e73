// The avatar: its table of strings (hash, first text kept, lookups), the human skeleton index array
// rebuilt only when stale, and the "OnDidModifyAvatar" notices to linked users on a reload and
// before destruction.
#include "Runtime/Animation/Animator/Avatar/Avatar.h"
#include "Runtime/Animation/Animator/Avatar/AvatarQueries.h"

#include "Runtime/Animation/Motion.h"
#include "Runtime/Animation/Runtime/Constants/Testing/AvatarConstantFixtures.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/Testing/GameObjectTestFixtures.h"
#include "Runtime/Utilities/Crc32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const bool g_AvatarClassForTests = ObjectTestFixtures::AddTestClassRegistration(&RegisterAvatarClass);

Avatar* NewAvatar()
{
    return static_cast<Avatar*>(Object::CreateByFactory(&g_AvatarClassRecord, 0, kMemBaseObject, kCreateAndRegister));
}

class AvatarTest : public testing::Test
{
protected:
    void SetUp() override
    {
        (void)g_AvatarClassForTests;
        BuildCrcTable();
        m_Avatar = NewAvatar();
        ASSERT_NE(nullptr, m_Avatar);
    }
    void TearDown() override
    {
        if (m_Avatar != nullptr)
            DestroyObjectNow(m_Avatar);
    }
    Avatar* m_Avatar = nullptr;
};

TEST_F(AvatarTest, ConstructionLeavesItEmptyAndRegisteredAsClass90)
{
    EXPECT_EQ(nullptr, m_Avatar->GetAvatarConstant());
    EXPECT_EQ(0u, m_Avatar->GetAvatarConstantSize());
    EXPECT_TRUE(m_Avatar->GetTableOfStrings().empty());
    EXPECT_EQ(nullptr, m_Avatar->GetAllocator().GetFirstBlock());
    EXPECT_EQ(4096u, m_Avatar->GetAllocator().GetMinimumBlockSize());
    EXPECT_EQ(0u, m_Avatar->GetUserList().size());
    EXPECT_EQ(90, m_Avatar->GetClassRecord()->classID);
    EXPECT_STREQ("Avatar", m_Avatar->GetClassRecord()->className);
}

TEST(AvatarTableOfStrings, KeysAreTheTextsCrcAndTheFirstTextUnderAKeyStays)
{
    BuildCrcTable();
    AvatarTableOfStrings table;
    // The check value of the IEEE CRC-32.
    EXPECT_EQ(0xCBF43926u, HashAndStoreName(table, "123456789"));
    const uint32_t hips = HashAndStoreName(table, "Root/Hips");
    EXPECT_EQ(hips, HashAndStoreName(table, "Root/Hips"));
    EXPECT_EQ(2u, table.size());
    EXPECT_EQ("Root/Hips", FindNameByHash(table, hips));

    EXPECT_EQ(0u, HashAndStoreName(table, ""));
    ASSERT_EQ(1u, table.count(0u));
    EXPECT_EQ("", FindNameByHash(table, 0u));

    // Two texts of one CRC-32: the later one is hashed but not stored.
    const uint32_t first = HashAndStoreName(table, "plumless");
    EXPECT_EQ(first, HashAndStoreName(table, "buckeroo"));
    EXPECT_EQ("plumless", FindNameByHash(table, first));
    EXPECT_EQ(4u, table.size());

    // A text ends at its first zero, as a stored path does.
    EXPECT_EQ(hips, HashAndStoreName(table, std::string_view("Root/Hips\0tail", 14)));
    EXPECT_EQ(4u, table.size());

    EXPECT_EQ("", FindNameByHash(table, 0x12345678u));
}

TEST_F(AvatarTest, CheckConsistencyRebuildsOnlyAStaleHumanIndexArray)
{
    using namespace AvatarFixtures;
    SampleAvatar sample(m_Avatar->GetAllocator());
    BuildHumanSample(sample);
    ASSERT_NE(nullptr, sample.constant);
    AvatarConstant& constant = *sample.constant;
    m_Avatar->SetAvatarConstant(&constant, 1024);
    const uint32_t humanCount = sample.human->m_Skeleton->m_Count;

    // A fresh array of the right count is left alone, even with contents the rebuild would change.
    int32_t* original = constant.m_HumanSkeletonIndexArray.Get();
    ASSERT_EQ(humanCount, constant.m_HumanSkeletonIndexCount);
    original[0] = 12345;
    m_Avatar->CheckConsistency();
    EXPECT_EQ(original, constant.m_HumanSkeletonIndexArray.Get());
    EXPECT_EQ(12345, original[0]);

    // A stale count gets a new array: the first avatar node of each human node's id, -1 where none.
    constant.m_HumanSkeletonIndexCount = 3;
    m_Avatar->CheckConsistency();
    ASSERT_EQ(humanCount, constant.m_HumanSkeletonIndexCount);
    const int32_t* rebuilt = constant.m_HumanSkeletonIndexArray.Get();
    ASSERT_NE(nullptr, rebuilt);
    EXPECT_NE(original, rebuilt);
    EXPECT_EQ(12345, original[0]);
    for (uint32_t h = 0; h < humanCount; ++h)
    {
        const int32_t expected = h == uint32_t(kUnmatchedHumanNode) ? -1 : int32_t(h);
        EXPECT_EQ(expected, rebuilt[h]) << "human node " << h;
    }
}

// A loaded human skeleton may be as small as one node; only one with none at all has nothing to index.
TEST_F(AvatarTest, CheckConsistencyRebuildsAOneNodeHumansStaleArrayButLeavesAnEmptyOnesAlone)
{
    using namespace AvatarFixtures;
    struct Case
    {
        uint32_t humanNodes;
        bool rebuilt;
    };
    const Case cases[] = {{0, false}, {1, true}, {2, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.humanNodes << " human nodes");
        // One avatar per case, destroyed however the case ends.
        struct Owned
        {
            Avatar* avatar = NewAvatar();
            ~Owned()
            {
                if (avatar != nullptr)
                    DestroyObjectNow(avatar);
            }
        } owned;
        ASSERT_NE(nullptr, owned.avatar);
        Avatar* avatar = owned.avatar;
        SampleAvatar sample(avatar->GetAllocator());
        BuildHumanSample(sample);
        ASSERT_NE(nullptr, sample.constant);
        AvatarConstant& constant = *sample.constant;
        avatar->SetAvatarConstant(&constant, 1024);
        sample.human->m_Skeleton->m_Count = c.humanNodes;
        int32_t* stale = constant.m_HumanSkeletonIndexArray.Get();
        constant.m_HumanSkeletonIndexCount = 3;
        avatar->CheckConsistency();
        if (c.rebuilt)
        {
            EXPECT_EQ(c.humanNodes, constant.m_HumanSkeletonIndexCount);
            const int32_t* rebuilt = constant.m_HumanSkeletonIndexArray.Get();
            ASSERT_NE(nullptr, rebuilt);
            EXPECT_NE(stale, rebuilt);
            // Human node h stands for avatar node h in the sample.
            for (uint32_t h = 0; h < c.humanNodes; ++h)
                EXPECT_EQ(int32_t(h), rebuilt[h]) << "human node " << h;
        }
        else
        {
            EXPECT_EQ(3u, constant.m_HumanSkeletonIndexCount);
            EXPECT_EQ(stale, constant.m_HumanSkeletonIndexArray.Get());
        }
    }
}

TEST_F(AvatarTest, CheckConsistencyWithoutAConstantOrAHumanDoesNothing)
{
    m_Avatar->CheckConsistency();
    EXPECT_EQ(nullptr, m_Avatar->GetAllocator().GetFirstBlock());

    using namespace AvatarFixtures;
    SampleAvatar sample(m_Avatar->GetAllocator());
    BuildRootMotionSample(sample);
    ASSERT_NE(nullptr, sample.constant);
    m_Avatar->SetAvatarConstant(sample.constant, 512);
    m_Avatar->CheckConsistency();
    EXPECT_EQ(0u, sample.constant->m_HumanSkeletonIndexCount);
    EXPECT_TRUE(sample.constant->m_HumanSkeletonIndexArray.IsNull());
}

// Probe components standing in for Animators, linked to the avatar, recording what they hear.
class AvatarNoticeTest : public AvatarTest
{
protected:
    void SetUp() override
    {
        AvatarTest::SetUp();
        using namespace GameObjectTestFixtures;
        GameObject::InitializeClass();
        MessageTable& table = GetMessageTable();
        table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
        table.RegisterCallback(g_MeshFilterClassRecord, kOnDidModifyAvatar, &RecordMessage, nullptr);
        table.ResolveHandlers();
        for (int i = 0; i < 2; ++i)
        {
            m_Probes[i] = NewRegisteredObject<MeshFilterProbe>();
            m_Probes[i]->tag = i == 0 ? "first" : "second";
            m_Targets[i] = new TrackedComponentTarget(m_Probes[i], false);
            m_Avatar->LinkUserList(*m_Targets[i]);
        }
        ReceivedMessages().clear();
    }
    void TearDown() override
    {
        for (int i = 0; i < 2; ++i)
        {
            UnlinkMotionUser(*m_Targets[i]);
            m_Probes[i]->onMessage = nullptr;
        }
        AvatarTest::TearDown();
        for (int i = 0; i < 2; ++i)
        {
            delete m_Targets[i];
            m_Probes[i]->tag.clear();
            DestroyObjectNow(m_Probes[i]);
        }
        GetMessageTable().Cleanup();
        GameObject::CleanupClass();
        GameObjectTestFixtures::ReceivedMessages().clear();
    }
    static std::vector<std::string> Heard()
    {
        std::vector<std::string> tags;
        for (GameObjectTestFixtures::ProbeComponent* receiver : GameObjectTestFixtures::ReceiversOf(kOnDidModifyAvatar))
            tags.push_back(receiver->tag);
        return tags;
    }
    GameObjectTestFixtures::MeshFilterProbe* m_Probes[2] = {};
    TrackedComponentTarget* m_Targets[2] = {};
};

TEST_F(AvatarNoticeTest, EveryLoadModeTellsEachUserOnceLastLinkedFirst)
{
    for (int32_t mode : {0, 1, 3})
    {
        GameObjectTestFixtures::ReceivedMessages().clear();
        m_Avatar->AfterLoad(mode);
        EXPECT_EQ((std::vector<std::string>{"second", "first"}), Heard()) << "mode " << mode;
    }
    EXPECT_EQ(2u, m_Avatar->GetUserList().size());
}

TEST_F(AvatarNoticeTest, ANewConstantTellsEachUserOnceButInPlaceEditsDoNot)
{
    using namespace AvatarFixtures;
    ClipBlockAllocator source;
    SampleAvatar sample(source);
    BuildHumanSample(sample);
    ASSERT_NE(nullptr, sample.constant);
    ASSERT_TRUE(AvatarSetAvatarConstant(*m_Avatar, *sample.constant, AvatarTableOfStrings()));
    EXPECT_EQ((std::vector<std::string>{"second", "first"}), Heard());
    GameObjectTestFixtures::ReceivedMessages().clear();
    AvatarSetParameter(*m_Avatar, 0, 0.5f);
    AvatarSetMuscleMinMax(*m_Avatar, 18, -10.0f, 10.0f);
    EXPECT_TRUE(Heard().empty());
}

TEST_F(AvatarNoticeTest, DestructionTellsTheUsersWhoDetachAndLeavesNoLinkBehind)
{
    for (int i = 0; i < 2; ++i)
    {
        TrackedComponentTarget* target = m_Targets[i];
        m_Probes[i]->onMessage = [target](GameObjectTestFixtures::ProbeComponent&) { UnlinkMotionUser(*target); };
    }
    DestroyObjectNow(m_Avatar);
    m_Avatar = nullptr;
    EXPECT_EQ((std::vector<std::string>{"second", "first"}), Heard());
    EXPECT_TRUE(m_Targets[0]->backLinks.empty());
    EXPECT_TRUE(m_Targets[1]->backLinks.empty());
}

TEST_F(AvatarNoticeTest, AUserThatStaysLinkedThroughDestructionIsUnlinkedNotLeftDangling)
{
    DestroyObjectNow(m_Avatar);
    m_Avatar = nullptr;
    EXPECT_EQ((std::vector<std::string>{"second", "first"}), Heard());
    EXPECT_TRUE(m_Targets[0]->backLinks.empty());
    EXPECT_TRUE(m_Targets[1]->backLinks.empty());
}
} // namespace
