// The Animator's binding set and skeleton bindings on a small hierarchy (Root > A > B, Root > A
// again, Root > C): the first of two equal paths, a humanoid bone left to the human pose, the
// constants flag against the scene, a root with only a scale binding, default values, and targets
// destroyed under the set.
#include "Runtime/Animation/Animator/ClipBindings/AnimatorBindingSet.h"

#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/ClipBindings/ClipSet.h"
#include "Runtime/Animation/Animator/ClipBindings/ClipSetBindings.h"
#include "Runtime/Animation/Animator/ClipBindings/Testing/ClipBindingTestSupport.h"
#include "Runtime/Animation/Runtime/Clips/Clip.h"
#include "Runtime/Animation/Runtime/Clips/ClipMuscleConstant.h"
#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"
#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/Animation/Testing/AnimationClipTestSupport.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace AnimatorBindingSetTestsDetail
{
using AnimatorTestSupport::Crc;

GenericBinding TransformBinding(uint32_t path, uint32_t channel)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = channel;
    binding.classID = 4;
    return binding;
}

class AnimatorBindingSetTest : public AnimationClipTestSupport::ClipTest
{
protected:
    void SetUp() override
    {
        ClipTest::SetUp();
        Transform::InstallClassHooks();
        if (GetAnimationBindingRegistry() == nullptr)
        {
            CreateAnimationBindingRegistry(nullptr);
            m_OwnsRegistry = true;
        }
        m_Root = MakeNode("Root");
        m_A = MakeNode("A", m_Root);
        m_B = MakeNode("B", m_A);
        m_SecondA = MakeNode("A", m_Root);
        m_C = MakeNode("C", m_Root);
    }
    void TearDown() override
    {
        DestroyAnimatorBindingSet(m_Set, m_Allocator);
        DestroySkeletonTransformBindings(m_Skeleton, m_Allocator);
        FreeClipBlobArrays(m_ClipSet, m_Allocator);
        if (m_Values != nullptr)
            DeallocateIfNotNull(m_Values, m_Allocator);
        DestroyObjectWithRules(m_Root->GetGameObject(), false);
        EXPECT_EQ(0u, m_Allocator.LiveBlocks());
        if (m_OwnsRegistry)
            DestroyAnimationBindingRegistry(nullptr);
        ClipTest::TearDown();
    }
    Transform* MakeNode(const char* name, Transform* parent = nullptr) { return AnimatorTestSupport::NewNode(name, parent); }
    // A clip of the bindings: the first animatedCurves curves streamed, the rest constant curves.
    void BuildClipSet(const std::vector<GenericBinding>& bindings, uint32_t animatedCurves,
                      const std::vector<float>& constants = {})
    {
        AnimationClip* clip = AnimatorTestSupport::NewLaidOutClip(bindings, animatedCurves, constants);
        m_ClipSet = CreateClipSetBindingsForClips(&clip, 1, m_Allocator);
        ASSERT_NE(nullptr, m_ClipSet);
        m_Values = AllocValueArray(*m_ClipSet->m_ClipSet->m_ValueDescription, m_Allocator);
    }

    RecordingRuntimeAllocator m_Allocator;
    bool m_OwnsRegistry = false;
    Transform* m_Root = nullptr;
    Transform* m_A = nullptr;
    Transform* m_B = nullptr;
    Transform* m_SecondA = nullptr;
    Transform* m_C = nullptr;
    ClipSetBindings* m_ClipSet = nullptr;
    ValueArray* m_Values = nullptr;
    AnimatorBindingSet* m_Set = nullptr;
    SkeletonTransformBindings* m_Skeleton = nullptr;
};

TEST_F(AnimatorBindingSetTest, TheFirstOfTwoEqualPathsIsBoundAndDestroyedTargetsAreNulled)
{
    m_A->SetLocalPosition(Vector3f(4.0f, 5.0f, 6.0f));
    m_C->GetGameObject()->SetActive(true);
    GenericBinding active;
    active.path = Crc("C");
    active.classID = 1;
    active.attribute = GetAnimationBindingRegistry()->GetIsActiveHash();
    BuildClipSet({TransformBinding(Crc("A"), 1), TransformBinding(Crc("C"), 3), active}, 7);
    m_Set = CreateAnimatorBindingSet(*m_ClipSet, *m_Root, nullptr, nullptr, false, m_Allocator);
    ASSERT_NE(nullptr, m_Set);
    ASSERT_EQ(2u, m_Set->m_TransformCount);
    EXPECT_EQ(m_A, m_Set->m_Transforms[0].m_Transform) << "the first A in pre-order";
    EXPECT_EQ(m_C, m_Set->m_Transforms[1].m_Transform);
    EXPECT_EQ(11u, m_Set->m_TransformChangeMask) << "a scale is bound";
    ASSERT_EQ(1u, m_Set->m_FloatCount);
    EXPECT_EQ(m_C->GetGameObject(), m_Set->m_Floats[0].targetObject);
    const ValueArray& defaults = *m_Set->m_ControllerBindings->m_DefaultValues;
    EXPECT_EQ(4.0f, defaults.m_PositionValues[0].x) << "defaults are the scene's values";
    EXPECT_EQ(6.0f, defaults.m_PositionValues[0].z);
    EXPECT_EQ(1.0f, defaults.m_FloatValues[0]) << "C is active";

    m_Values->m_PositionValues[0] = float4{1.0f, 2.0f, 3.0f, 0.0f};
    m_Values->m_ScaleValues[0] = float4{2.0f, 2.0f, 2.0f, 0.0f};
    WriteBoundTransforms(*m_Set, *m_Values, nullptr);
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), m_A->GetLocalPosition());
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), m_SecondA->GetLocalPosition());
    EXPECT_EQ(Vector3f(2.0f, 2.0f, 2.0f), m_C->GetLocalScale());

    DestroyObjectWithRules(m_C->GetGameObject(), false);
    m_C = nullptr;
    EXPECT_EQ(nullptr, m_Set->m_Transforms[1].m_Transform);
    EXPECT_EQ(nullptr, m_Set->m_Floats[0].targetObject);
    EXPECT_EQ(0, m_Set->m_Floats[0].valueType);
    WriteBoundTransforms(*m_Set, *m_Values, nullptr);
    WriteBoundFloats(*m_Set, *m_Values);
}

TEST_F(AnimatorBindingSetTest, TheConstantsFlagWritesConstantsOnlyUpToTheLastTheSceneDiffersFrom)
{
    struct Row
    {
        const char* name;
        Vector3f bPosition;
        Vector3f cScale;
        uint32_t written;
        bool match;
    };
    const Row rows[] = {
        {"the scene holds every constant", Vector3f(0, 0, 0), Vector3f(1, 1, 1), 1, true},
        {"B moved", Vector3f(0, 5, 0), Vector3f(1, 1, 1), 2, false},
        {"C scaled", Vector3f(0, 0, 0), Vector3f(1, 3, 1), 3, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        m_B->SetLocalPosition(row.bPosition);
        m_C->SetLocalScale(row.cScale);
        // A's position animated; B's position and C's scale on constant curves.
        BuildClipSet({TransformBinding(Crc("A"), 1), TransformBinding(Crc("A/B"), 1), TransformBinding(Crc("C"), 3)}, 3,
                     {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f});
        ASSERT_EQ(1u, m_ClipSet->m_AnimatedTransformCount);
        m_Set = CreateAnimatorBindingSet(*m_ClipSet, *m_Root, nullptr, nullptr, true, m_Allocator);
        ASSERT_NE(nullptr, m_Set);
        EXPECT_EQ(row.written, m_Set->m_TransformCount);
        EXPECT_EQ(row.match, m_Set->m_ConstantsMatch);
        EXPECT_EQ(row.written, m_Set->m_ControllerBindings->m_Values->m_Count) << "the written transforms' values";
        DestroyAnimatorBindingSet(m_Set, m_Allocator);
        m_Set = nullptr;
        FreeClipBlobArrays(m_ClipSet, m_Allocator);
        m_ClipSet = nullptr;
        DeallocateIfNotNull(m_Values, m_Allocator);
        m_Values = nullptr;
    }
}

TEST_F(AnimatorBindingSetTest, ARootWithOnlyAScaleBindingWritesOnlyItsScale)
{
    m_Root->SetLocalPosition(Vector3f(7.0f, 0.0f, 0.0f));
    BuildClipSet({TransformBinding(0, 3)}, 3);
    m_Set = CreateAnimatorBindingSet(*m_ClipSet, *m_Root, nullptr, nullptr, false, m_Allocator);
    ASSERT_NE(nullptr, m_Set);
    EXPECT_EQ(-1, m_Set->m_RootPositionIndex);
    EXPECT_EQ(0, m_Set->m_RootScaleIndex);
    EXPECT_TRUE(HasRootBindings(*m_Set, false));
    EXPECT_TRUE(HasRootBindings(*m_Set, true));
    m_Values->m_ScaleValues[0] = float4{2.0f, 2.0f, 2.0f, 0.0f};
    WriteRootTransform(*m_Set, *m_Values, *m_Root, false);
    EXPECT_EQ(Vector3f(2.0f, 2.0f, 2.0f), m_Root->GetLocalScale());
    EXPECT_EQ(Vector3f(7.0f, 0.0f, 0.0f), m_Root->GetLocalPosition());

    DestroyAnimatorBindingSet(m_Set, m_Allocator);
    FreeClipBlobArrays(m_ClipSet, m_Allocator);
    DeallocateIfNotNull(m_Values, m_Allocator);
    BuildClipSet({TransformBinding(Crc("A"), 3)}, 3);
    m_Set = CreateAnimatorBindingSet(*m_ClipSet, *m_Root, nullptr, nullptr, false, m_Allocator);
    EXPECT_FALSE(HasRootBindings(*m_Set, false));
}

TEST_F(AnimatorBindingSetTest, AHumanoidsBoneIsLeftToTheHumanPoseAndTheSkeletonBindsItsNeededNodes)
{
    // Nodes: Root (""), "A", "A/B"; the human skeleton's one bone is A.
    Skeleton* skeleton = AllocSkeleton(3, 0, m_Allocator);
    const int32_t parents[] = {-1, 0, 1};
    const char* paths[] = {"", "A", "A/B"};
    for (uint32_t n = 0; n < 3; ++n)
    {
        skeleton->m_Node[n].m_ParentId = parents[n];
        skeleton->m_ID[n] = Crc(paths[n]);
    }
    Skeleton* humanSkeleton = AllocSkeleton(1, 0, m_Allocator);
    Human human;
    human.m_Skeleton.Set(humanSkeleton);
    int32_t humanToAvatar[] = {1};
    int32_t avatarToHuman[] = {-1, 0, -1};
    AvatarConstant avatar;
    avatar.m_AvatarSkeleton.Set(skeleton);
    avatar.m_Human.Set(&human);
    avatar.m_HumanSkeletonIndexCount = 1;
    avatar.m_HumanSkeletonIndexArray.Set(humanToAvatar);
    avatar.m_HumanSkeletonReverseIndexCount = 3;
    avatar.m_HumanSkeletonReverseIndexArray.Set(avatarToHuman);

    BuildClipSet({TransformBinding(Crc("A"), 1), TransformBinding(Crc("A/B"), 1)}, 6);
    m_Set = CreateAnimatorBindingSet(*m_ClipSet, *m_Root, &avatar, nullptr, false, m_Allocator);
    ASSERT_NE(nullptr, m_Set);
    // The set orders the two positions by path hash.
    const int32_t a = m_ClipSet->m_TransformBindings[0].m_Path == Crc("A") ? 0 : 1;
    const int32_t b = 1 - a;
    EXPECT_EQ(nullptr, m_Set->m_Transforms[a].m_Transform) << "A is a human bone";
    EXPECT_EQ(m_B, m_Set->m_Transforms[b].m_Transform);
    const TransformValueBinding* table = m_Set->m_ControllerBindings->m_NodeBindings;
    ASSERT_NE(nullptr, table);
    EXPECT_EQ(a, table[1].m_PositionIndex) << "the node table still names A's value";
    EXPECT_EQ(b, table[2].m_PositionIndex);
    EXPECT_EQ(-1, table[0].m_PositionIndex);

    m_A->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
    m_Skeleton = CreateSkeletonTransformBindings(*m_Root, avatar, m_Allocator);
    ASSERT_NE(nullptr, m_Skeleton);
    EXPECT_EQ(m_Root, m_Skeleton->m_Transforms[0]) << "on the chain from the first human bone up";
    EXPECT_EQ(m_A, m_Skeleton->m_Transforms[1]);
    EXPECT_EQ(nullptr, m_Skeleton->m_Transforms[2]) << "not needed by the human description";
    EXPECT_EQ(3u, m_Skeleton->m_ChangeMask);
    EXPECT_EQ(1.0f, m_Skeleton->m_Pose->m_X[1].t.y) << "the pose is read at creation";
    m_Skeleton->m_Pose->m_X[0].t = float3(9.0f, 0.0f, 0.0f);
    m_Skeleton->m_Pose->m_X[1].t = float3(0.0f, 2.0f, 0.0f);
    WriteSkeletonPose(*m_Skeleton, *m_Skeleton->m_Pose, 1);
    EXPECT_EQ(Vector3f(0.0f, 2.0f, 0.0f), m_A->GetLocalPosition());
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), m_Root->GetLocalPosition()) << "nodes before the first stay";

    DestroyObjectWithRules(m_A->GetGameObject(), false);
    EXPECT_EQ(nullptr, m_Skeleton->m_Transforms[1]);
    EXPECT_EQ(nullptr, m_Set->m_Transforms[b].m_Transform) << "B went with A";
    FreeSkeleton(humanSkeleton, m_Allocator);
    FreeSkeleton(skeleton, m_Allocator);
}
} // namespace AnimatorBindingSetTestsDetail

namespace AnimatorBindingSetTestsDetail
{
// A stripped character: Root keeps Spine and Head (bones, found by name) and Prop (no bone); the
// skeleton is Root > Hips > Spine > Head, Head a human bone.
class StrippedBindingSetTest : public AnimatorBindingSetTest
{
protected:
    void SetUp() override
    {
        AnimatorBindingSetTest::SetUp();
        m_Spine = MakeNode("Spine", m_Root);
        m_Head = MakeNode("Head", m_Root);
        m_Prop = MakeNode("Prop", m_Root);
        m_Skeleton3 = AllocSkeleton(4, 0, m_Allocator);
        const int32_t parents[] = {-1, 0, 1, 2};
        const char* paths[] = {"", "Hips", "Hips/Spine", "Hips/Spine/Head"};
        for (uint32_t n = 0; n < 4; ++n)
        {
            m_Skeleton3->m_Node[n].m_ParentId = parents[n];
            m_Skeleton3->m_ID[n] = Crc(paths[n]);
        }
        m_Pose = AllocSkeletonPose(*m_Skeleton3, m_Allocator);
        m_Pose->m_X[1].t = float3(0.0f, 1.0f, 0.0f);
        m_Pose->m_X[1].s = float3(2.0f, 2.0f, 2.0f);
        m_HumanSkeleton = AllocSkeleton(1, 0, m_Allocator);
        m_Human.m_Skeleton.Set(m_HumanSkeleton);
        m_Avatar.m_AvatarSkeleton.Set(m_Skeleton3);
        m_Avatar.m_AvatarSkeletonPose.Set(m_Pose);
        m_Avatar.m_Human.Set(&m_Human);
        m_Avatar.m_HumanSkeletonIndexCount = 1;
        m_Avatar.m_HumanSkeletonIndexArray.Set(m_HumanToAvatar);
        m_Avatar.m_HumanSkeletonReverseIndexCount = 4;
        m_Avatar.m_HumanSkeletonReverseIndexArray.Set(m_AvatarToHuman);
        m_Avatar.m_SkeletonNameIDCount = 4;
        m_Avatar.m_SkeletonNameIDArray.Set(m_NameIDs);
        const char* names[] = {"Root", "Hips", "Spine", "Head"};
        for (uint32_t n = 0; n < 4; ++n)
            m_NameIDs[n] = Crc(names[n]);
    }
    void TearDown() override
    {
        DestroySkeletonTransformBindings(m_Skeleton, m_Allocator);
        m_Skeleton = nullptr;
        FreeSkeletonPose(m_Pose, m_Allocator);
        FreeSkeleton(m_HumanSkeleton, m_Allocator);
        FreeSkeleton(m_Skeleton3, m_Allocator);
        AnimatorBindingSetTest::TearDown();
    }
    Transform* m_Spine = nullptr;
    Transform* m_Head = nullptr;
    Transform* m_Prop = nullptr;
    Skeleton* m_Skeleton3 = nullptr;
    Skeleton* m_HumanSkeleton = nullptr;
    SkeletonPose* m_Pose = nullptr;
    Human m_Human;
    int32_t m_HumanToAvatar[1] = {3};
    int32_t m_AvatarToHuman[4] = {-1, -1, -1, 0};
    uint32_t m_NameIDs[4] = {};
    AvatarConstant m_Avatar;
};

TEST_F(StrippedBindingSetTest, ScalesFlagTheExposedBonesBelowThemAndPropertiesBindThroughTheSkeleton)
{
    m_Skeleton = CreateExposedTransformBindings(*m_Root, m_Avatar, m_Allocator);
    ASSERT_NE(nullptr, m_Skeleton);
    EXPECT_EQ(0u, m_Skeleton->m_NodeCount);
    EXPECT_EQ(nullptr, m_Skeleton->m_Pose);
    ASSERT_EQ(2u, m_Skeleton->m_ExposedCount) << "the prop is no bone";
    EXPECT_EQ(m_Spine, m_Skeleton->m_Exposed[0].m_Transform);
    EXPECT_EQ(2, m_Skeleton->m_Exposed[0].m_OwnNode);
    EXPECT_EQ(2, m_Skeleton->m_Exposed[0].m_DrivenNode);
    EXPECT_EQ(m_Head, m_Skeleton->m_Exposed[1].m_Transform);

    GenericBinding active;
    active.path = Crc("Hips/Spine");
    active.classID = 1;
    active.attribute = GetAnimationBindingRegistry()->GetIsActiveHash();
    GenericBinding outside = active;
    outside.path = Crc("Elsewhere");
    // Hips: scale animated, position held at the skeleton pose's value.
    BuildClipSet({TransformBinding(Crc("Hips"), 3), TransformBinding(Crc("Hips"), 1), active, outside}, 5,
                 {0.0f, 1.0f, 0.0f});
    m_Set = CreateAnimatorBindingSetStripped(*m_ClipSet, *m_Root, m_Avatar, nullptr, true, m_Skeleton->m_Exposed,
                                             m_Skeleton->m_ExposedCount, m_Allocator);
    ASSERT_NE(nullptr, m_Set);
    EXPECT_EQ(0u, m_Set->m_TransformCount) << "a stripped Animator writes the skeleton, not transforms";
    ASSERT_EQ(2u, m_Set->m_ExposedCount);
    EXPECT_EQ(1, m_Set->m_ScaleBelowFlags[0]) << "Spine is below the scaled hips";
    EXPECT_EQ(0, m_Set->m_ScaleBelowFlags[1]) << "Head is a human bone";
    EXPECT_TRUE(m_Set->m_ConstantsMatch) << "the position holds the skeleton pose's value";

    ASSERT_EQ(2u, m_Set->m_FloatCount);
    const int32_t spineFloat = m_ClipSet->m_GenericBindings[0].path == Crc("Hips/Spine") ? 0 : 1;
    EXPECT_EQ(m_Spine->GetGameObject(), m_Set->m_Floats[spineFloat].targetObject);
    EXPECT_EQ(nullptr, m_Set->m_Floats[1 - spineFloat].targetObject) << "a path outside the skeleton binds nothing";

    const AnimatorControllerBindings& controller = *m_Set->m_ControllerBindings;
    EXPECT_EQ(0, controller.m_NodeBindings[1].m_ScaleIndex);
    EXPECT_EQ(2.0f, controller.m_DefaultValues->m_ScaleValues[0].y) << "defaults from the skeleton pose";

    DestroyObjectWithRules(m_Spine->GetGameObject(), false);
    EXPECT_EQ(nullptr, m_Skeleton->m_Exposed[0].m_Transform);
}

TEST_F(StrippedBindingSetTest, AScaledNodeFlagsTheNodesBelowItFromTheRootDown)
{
    m_Skeleton = CreateExposedTransformBindings(*m_Root, m_Avatar, m_Allocator);
    ASSERT_NE(nullptr, m_Skeleton);
    ASSERT_EQ(2u, m_Skeleton->m_ExposedCount);
    // Flags of the exposed Spine and Head; the Head is a human bone.
    struct Case
    {
        const char* path;
        uint32_t channel;
        uint8_t spine, head;
    } cases[] = {{"", 3, 1, 0}, {"Hips/Spine", 3, 1, 0}, {"", 1, 0, 0}};
    for (const Case& c : cases)
    {
        BuildClipSet({TransformBinding(Crc(c.path), c.channel)}, 3);
        m_Set = CreateAnimatorBindingSetStripped(*m_ClipSet, *m_Root, m_Avatar, nullptr, true, m_Skeleton->m_Exposed,
                                                 m_Skeleton->m_ExposedCount, m_Allocator);
        ASSERT_NE(nullptr, m_Set) << c.path;
        EXPECT_EQ(c.spine, m_Set->m_ScaleBelowFlags[0]) << c.path << " " << c.channel;
        EXPECT_EQ(c.head, m_Set->m_ScaleBelowFlags[1]) << c.path << " " << c.channel;
        DestroyAnimatorBindingSet(m_Set, m_Allocator);
        m_Set = nullptr;
        FreeClipBlobArrays(m_ClipSet, m_Allocator);
        m_ClipSet = nullptr;
        DeallocateIfNotNull(m_Values, m_Allocator);
        m_Values = nullptr;
    }
}
} // namespace AnimatorBindingSetTestsDetail
