// The avatar root search over real transform hierarchies: path hashes, path matches that follow
// the skeleton's parents with children out of order, ties to the earliest candidate in pre-order,
// name matches of a stripped hierarchy and the search's early stop.
#include "Runtime/Animation/Animator/ClipBindings/AvatarRootSearch.h"

#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"
#include "Runtime/Utilities/Crc32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace AvatarRootSearchTestsDetail
{
uint32_t Crc(const std::string& text)
{
    return Crc32Finish(Crc32Update(Crc32Init(), text.data(), text.size()));
}

uint32_t PathHash(std::initializer_list<const char*> names)
{
    uint32_t reg = kPathHashStart;
    for (const char* name : names)
        reg = AppendPathHash(reg, name);
    return Crc32Finish(reg);
}

class AvatarRootSearchTest : public testing::Test
{
protected:
    void SetUp() override { BuildCrcTable(); }
    void TearDown() override
    {
        for (Transform* root : m_Roots)
            TransformTestFixtures::DestroyTree(root);
        for (Skeleton* skeleton : m_Skeletons)
            FreeSkeleton(skeleton, m_Allocator);
    }
    // A named transform under parent (or a new root).
    Transform* Add(Transform* parent, const char* name)
    {
        Transform* t = TransformTestFixtures::NewTransform();
        TransformTestFixtures::Attach(*t, name, false);
        if (parent != nullptr)
            TransformTestFixtures::Link(*parent, *t);
        else
            m_Roots.push_back(t);
        return t;
    }
    // Nodes given as (parent, path) in parent-first order; node 0 is the root (path "").
    Skeleton* MakeSkeleton(std::initializer_list<std::pair<int32_t, const char*>> nodes)
    {
        Skeleton* skeleton = AllocSkeleton(uint32_t(nodes.size()), 0, m_Allocator);
        uint32_t n = 0;
        for (const auto& node : nodes)
        {
            skeleton->m_Node[n].m_ParentId = node.first;
            skeleton->m_ID[n] = Crc(node.second);
            ++n;
        }
        m_Skeletons.push_back(skeleton);
        return skeleton;
    }
    RecordingRuntimeAllocator m_Allocator;
    std::vector<Transform*> m_Roots;
    std::vector<Skeleton*> m_Skeletons;
};

TEST_F(AvatarRootSearchTest, PathHashesJoinNamesWithASlashAfterTheFirst)
{
    EXPECT_EQ(0u, PathHash({}));
    EXPECT_EQ(Crc("A"), PathHash({"A"}));
    EXPECT_EQ(Crc("A/B"), PathHash({"A", "B"}));
    EXPECT_EQ(Crc("Hips/Spine/Chest"), PathHash({"Hips", "Spine", "Chest"}));
}

TEST_F(AvatarRootSearchTest, PathMatchesFindTheSkeletonRootBelowTheCharacter)
{
    // Character / Armature / Hips / {LeftLeg, Spine / Chest}, plus a prop the skeleton lacks; the
    // skeleton names Spine before LeftLeg, the hierarchy the other way round.
    Transform* character = Add(nullptr, "Character");
    Transform* armature = Add(character, "Armature");
    Transform* hips = Add(armature, "Hips");
    Add(hips, "LeftLeg");
    Transform* spine = Add(hips, "Spine");
    Add(spine, "Chest");
    Add(character, "Sword");
    const Skeleton* skeleton =
        MakeSkeleton({{-1, ""}, {0, "Hips"}, {1, "Hips/Spine"}, {2, "Hips/Spine/Chest"}, {1, "Hips/LeftLeg"}});

    EXPECT_EQ(4, CountSkeletonPathMatches(*armature, *skeleton, 0, kPathHashStart));
    EXPECT_EQ(0, CountSkeletonPathMatches(*character, *skeleton, 0, kPathHashStart));
    EXPECT_EQ(armature, FindAvatarRoot(*skeleton, nullptr, *character, true));

    const Skeleton* unrelated = MakeSkeleton({{-1, ""}, {0, "Pelvis"}});
    EXPECT_EQ(nullptr, FindAvatarRoot(*unrelated, nullptr, *character, true));
}

TEST_F(AvatarRootSearchTest, PathMatchScoresCountMatchedNodesBelowTheCandidate)
{
    // Root / {A / C, B, A}: two children named A, the second one without a child.
    Transform* root = Add(nullptr, "Root");
    Transform* a = Add(root, "A");
    Add(a, "C");
    Add(root, "B");
    Transform* secondA = Add(root, "A");
    Transform* leaf = Add(nullptr, "Leaf");
    // Three children, so that the search's rotating start must wrap round past the last one.
    Transform* three = Add(nullptr, "Three");
    Add(three, "X");
    Add(three, "Y");
    Add(three, "Z");
    struct Case
    {
        const char* what;
        Transform* candidate;
        const Skeleton* skeleton;
        int32_t expected;
    };
    const Case cases[] = {
        {"no children", leaf, MakeSkeleton({{-1, ""}, {0, "A"}}), 0},
        {"only the root node", root, MakeSkeleton({{-1, ""}}), 0},
        // A, its child C, and B: the separator is not hashed before a root child's name.
        {"two children, one with a child", root, MakeSkeleton({{-1, ""}, {0, "A"}, {1, "A/C"}, {0, "B"}}), 3},
        // Two nodes of one path take the two children of that name, the rotating start moving on.
        {"repeated names", root, MakeSkeleton({{-1, ""}, {0, "A"}, {0, "A"}}), 2},
        {"a path below the wrong twin", secondA, MakeSkeleton({{-1, ""}, {0, "C"}}), 0},
        {"unknown names", root, MakeSkeleton({{-1, ""}, {0, "Z"}, {1, "Z/C"}}), 0},
        {"the middle of three children", three, MakeSkeleton({{-1, ""}, {0, "Y"}}), 1},
        {"the last of three after a match", three, MakeSkeleton({{-1, ""}, {0, "X"}, {0, "Z"}}), 2},
        {"the first of three after a match", three, MakeSkeleton({{-1, ""}, {0, "Z"}, {0, "X"}}), 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, CountSkeletonPathMatches(*c.candidate, *c.skeleton, 0, kPathHashStart)) << c.what;
}

TEST_F(AvatarRootSearchTest, TiesGoToTheEarlierCandidateInPreOrder)
{
    // Two siblings carry the same rig: the first one wins.
    Transform* root = Add(nullptr, "Root");
    Transform* first = Add(root, "First");
    Add(Add(first, "Hips"), "Spine");
    Transform* second = Add(root, "Second");
    Add(Add(second, "Hips"), "Spine");
    const Skeleton* rig = MakeSkeleton({{-1, ""}, {0, "Hips"}, {1, "Hips/Spine"}});
    EXPECT_EQ(first, FindAvatarRoot(*rig, nullptr, *root, true));

    // One candidate inside the other with equal scores: the shallower one.
    Transform* top = Add(nullptr, "Top");
    Transform* middle = Add(top, "Hips");
    Add(middle, "Hips");
    const Skeleton* single = MakeSkeleton({{-1, ""}, {0, "Hips"}});
    EXPECT_EQ(1, CountSkeletonPathMatches(*middle, *single, 0, kPathHashStart));
    EXPECT_EQ(top, FindAvatarRoot(*single, nullptr, *top, true));
}

TEST_F(AvatarRootSearchTest, AStrippedHierarchyMatchesItsChildrensNamesAndTheSearchStopsEarly)
{
    // Root / {X, Y / Z}: name hashes X three times, Z four times. Root scores 3 from X, which is
    // as many as the three candidates after it, so Y (which would score 4) is never asked.
    Transform* root = Add(nullptr, "Root");
    Add(root, "X");
    Transform* y = Add(root, "Y");
    Add(y, "Z");
    const Skeleton* skeleton = MakeSkeleton({{-1, ""}, {0, "a"}, {0, "b"}, {0, "c"}, {0, "d"}, {0, "e"}, {0, "f"}});
    const uint32_t names[] = {Crc("X"), Crc("X"), Crc("X"), Crc("Z"), Crc("Z"), Crc("Z"), Crc("Z")};
    EXPECT_EQ(3, CountSkeletonNameMatches(*root, *skeleton, names));
    EXPECT_EQ(4, CountSkeletonNameMatches(*y, *skeleton, names));
    EXPECT_EQ(root, FindAvatarRoot(*skeleton, names, *root, false));

    // Met by the second candidate: Other / {P / X, Q / Z} scores 0, then P scores 3, as many as
    // the three candidates after it, so Q (which would score 4) is never asked either.
    Transform* other = Add(nullptr, "Other");
    Transform* p = Add(other, "P");
    Add(p, "X");
    Add(Add(other, "Q"), "Z");
    EXPECT_EQ(0, CountSkeletonNameMatches(*other, *skeleton, names));
    EXPECT_EQ(p, FindAvatarRoot(*skeleton, names, *other, false));

    // Without the early bound the later, higher score takes over.
    const uint32_t fewer[] = {Crc("X"), Crc("Z"), Crc("Z"), 0, 0, 0, 0};
    EXPECT_EQ(y, FindAvatarRoot(*skeleton, fewer, *root, false));
    const uint32_t none[] = {1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(nullptr, FindAvatarRoot(*skeleton, none, *root, false));
}
} // namespace AvatarRootSearchTestsDetail
