#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"

#include "Runtime/Animation/Runtime/AnimationRuntimeMessages.h"
#include "Runtime/Animation/Runtime/Constants/Testing/AvatarConstantFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace AvatarFixtures;

namespace
{
TEST(AvatarConstant, EmptyConstantIsOneBlockWithNothingLinked)
{
    RecordingRuntimeAllocator allocator;
    const xform rootMotion = SampleXform(5);
    AvatarConstant* constant = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, rootMotion, allocator);
    ASSERT_NE(nullptr, constant);
    EXPECT_EQ(1u, allocator.LiveBlocks());
    EXPECT_EQ(16u, allocator.Requests()[0].second);
    EXPECT_TRUE(constant->m_AvatarSkeleton.IsNull());
    EXPECT_TRUE(constant->m_AvatarSkeletonPose.IsNull());
    EXPECT_TRUE(constant->m_DefaultPose.IsNull());
    EXPECT_TRUE(constant->m_Human.IsNull());
    EXPECT_TRUE(constant->m_RootMotionSkeleton.IsNull());
    EXPECT_TRUE(constant->m_RootMotionSkeletonPose.IsNull());
    for (uint32_t count : {constant->m_SkeletonNameIDCount, constant->m_HumanSkeletonIndexCount,
                           constant->m_HumanSkeletonReverseIndexCount, constant->m_RootMotionSkeletonIndexCount})
        EXPECT_EQ(0u, count);
    EXPECT_TRUE(constant->m_HumanSkeletonIndexArray.IsNull());
    EXPECT_EQ(-1, constant->m_RootMotionBoneIndex);
    ExpectXformEqual(rootMotion, constant->m_RootMotionBoneX, true, "root-motion transform");
    EXPECT_EQ(nullptr, ValidateAvatarConstant(*constant));
    FreeAvatarConstant(constant, allocator);
    FreeAvatarConstant(nullptr, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
}

TEST(AvatarConstant, HumanConstantMapsHumanNodesOntoAvatarNodesAndBack)
{
    RecordingRuntimeAllocator allocator;
    SampleAvatar sample(allocator);
    BuildHumanSample(sample);
    const AvatarConstant& constant = *sample.constant;
    ASSERT_EQ(kHumanNodeCount, constant.m_HumanSkeletonIndexCount);
    for (uint32_t h = 0; h < kHumanNodeCount; ++h)
    {
        const int32_t expected = h == uint32_t(kUnmatchedHumanNode) ? -1 : int32_t(h);
        EXPECT_EQ(expected, constant.m_HumanSkeletonIndexArray[h]) << "human node " << h;
    }
    ASSERT_EQ(uint32_t(kAvatarNodeCount), constant.m_HumanSkeletonReverseIndexCount);
    EXPECT_EQ(HumanNodeOfAvatarNode(kRootNode), constant.m_HumanSkeletonReverseIndexArray[kRootNode]);
    EXPECT_EQ(-1, constant.m_HumanSkeletonReverseIndexArray[kPropNode]);
    EXPECT_EQ(HumanNodeOfAvatarNode(kHeadNode), constant.m_HumanSkeletonReverseIndexArray[kHeadNode]);
    // No reverse entry points at the human node that matched nothing.
    for (int32_t a = 0; a < kAvatarNodeCount; ++a)
        EXPECT_NE(kUnmatchedHumanNode, constant.m_HumanSkeletonReverseIndexArray[a]);
    // A human avatar gets no root-motion map.
    EXPECT_TRUE(constant.m_RootMotionSkeletonIndexArray.IsNull());
    EXPECT_EQ(nullptr, ValidateAvatarConstant(constant));
}

TEST(AvatarConstant, TwoHumanNodesOfOneIdentifierMapToOneAvatarNodeAndTheLaterWins)
{
    RecordingRuntimeAllocator allocator;
    Skeleton* avatar = AllocSkeleton(3, 0, allocator);
    for (uint32_t n = 0; n < 3; ++n)
        avatar->m_ID[n] = 10 + n;
    Human* human = NewBlobRecord<Human>(&allocator);
    Skeleton* humanSkeleton = AllocSkeleton(3, 0, allocator);
    humanSkeleton->m_ID[0] = 12;
    humanSkeleton->m_ID[1] = 11;
    humanSkeleton->m_ID[2] = 11;
    human->m_Skeleton.Set(humanSkeleton);
    AvatarConstant* constant = CreateAvatarConstant(avatar, nullptr, nullptr, human, nullptr, -1, IdentityXform(), allocator);
    ASSERT_EQ(3u, constant->m_HumanSkeletonIndexCount);
    EXPECT_EQ(2, constant->m_HumanSkeletonIndexArray[0]);
    EXPECT_EQ(1, constant->m_HumanSkeletonIndexArray[1]);
    EXPECT_EQ(1, constant->m_HumanSkeletonIndexArray[2]);
    EXPECT_EQ(-1, constant->m_HumanSkeletonReverseIndexArray[0]);
    EXPECT_EQ(2, constant->m_HumanSkeletonReverseIndexArray[1]);
    EXPECT_EQ(0, constant->m_HumanSkeletonReverseIndexArray[2]);
}

TEST(AvatarConstant, HumanWithoutSkeletonGetsAnEmptyIndexAndAnAllUnmappedReverse)
{
    RecordingRuntimeAllocator allocator;
    Skeleton* avatar = AllocSkeleton(4, 0, allocator);
    Human* human = NewBlobRecord<Human>(&allocator);
    AvatarConstant* constant = CreateAvatarConstant(avatar, nullptr, nullptr, human, nullptr, -1, IdentityXform(), allocator);
    EXPECT_EQ(0u, constant->m_HumanSkeletonIndexCount);
    EXPECT_TRUE(constant->m_HumanSkeletonIndexArray.IsNull());
    ASSERT_EQ(4u, constant->m_HumanSkeletonReverseIndexCount);
    for (uint32_t a = 0; a < 4; ++a)
        EXPECT_EQ(-1, constant->m_HumanSkeletonReverseIndexArray[a]);
}

TEST(AvatarConstant, RootMotionMapIsBuiltOnlyForARootMotionBone)
{
    RecordingRuntimeAllocator allocator;
    SampleAvatar sample(allocator);
    BuildRootMotionSample(sample);
    const AvatarConstant& constant = *sample.constant;
    ASSERT_EQ(2u, constant.m_RootMotionSkeletonIndexCount);
    EXPECT_EQ(int32_t(kRootNode), constant.m_RootMotionSkeletonIndexArray[0]);
    EXPECT_EQ(int32_t(kHipsNode), constant.m_RootMotionSkeletonIndexArray[1]);
    EXPECT_TRUE(constant.m_HumanSkeletonIndexArray.IsNull());
    EXPECT_EQ(nullptr, ValidateAvatarConstant(constant));

    AvatarConstant* withoutBone = CreateAvatarConstant(sample.avatarSkeleton, nullptr, nullptr, nullptr,
                                                       sample.rootMotionSkeleton, -1, IdentityXform(), allocator);
    EXPECT_EQ(sample.rootMotionSkeleton, withoutBone->m_RootMotionSkeleton.Get());
    EXPECT_EQ(0u, withoutBone->m_RootMotionSkeletonIndexCount);
    EXPECT_TRUE(withoutBone->m_RootMotionSkeletonIndexArray.IsNull());
}

TEST(AvatarConstant, FreeReleasesOnlyWhatCreateMade)
{
    RecordingRuntimeAllocator allocator;
    SampleAvatar sample(allocator);
    BuildHumanSample(sample);
    const size_t before = allocator.LiveBlocks();
    FreeAvatarConstant(sample.constant, allocator);
    // The record and its two index arrays; the name identifiers belong to the builder.
    EXPECT_EQ(before - 3, allocator.LiveBlocks());
    EXPECT_TRUE(allocator.Owns(sample.human));
    EXPECT_TRUE(allocator.Owns(sample.avatarSkeleton));
    EXPECT_EQ(0u, allocator.ForeignFrees());
}

TEST(AvatarConstant, NewRecordsHoldTheirDefaults)
{
    const Axes axes;
    EXPECT_EQ(1.0f, axes.m_Limit.m_Min.x);
    EXPECT_EQ(1.0f, axes.m_Limit.m_Min.w);
    EXPECT_EQ(-1.0f, axes.m_Limit.m_Max.z);
    EXPECT_EQ(-1.0f, axes.m_Limit.m_Max.w);
    EXPECT_EQ(1.0f, axes.m_Sgn.w);
    EXPECT_EQ(1.0f, axes.m_PostQ.w);
    EXPECT_EQ(1.0f, axes.m_Length);
    EXPECT_EQ(3u, axes.m_Type);

    const Handle handle;
    EXPECT_EQ(0xFFFFFFFFu, handle.m_ParentHumanIndex);
    EXPECT_EQ(0xFFFFFFFFu, handle.m_ID);
    EXPECT_EQ(1.0f, handle.m_X.q.w);

    const Hand hand;
    for (int32_t index : hand.m_HandBoneIndex)
        EXPECT_EQ(-1, index);

    const Node node;
    EXPECT_EQ(-1, node.m_ParentId);
    EXPECT_EQ(-1, node.m_AxesId);

    const HumanCollider collider;
    EXPECT_EQ(1u, collider.m_Type);

    const Human human;
    float massSum = 0.0f;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        EXPECT_EQ(-1, human.m_HumanBoneIndex[bone]);
        EXPECT_EQ(-1, human.m_ColliderIndex[bone]);
        massSum += human.m_HumanBoneMass[bone];
    }
    EXPECT_NEAR(1.0f, massSum, 1e-6f);
    EXPECT_EQ(12.0f / 82.5f, human.m_HumanBoneMass[kHips]);
    EXPECT_EQ(24.0f / 82.5f, human.m_HumanBoneMass[kChest]);
    EXPECT_EQ(0.0f, human.m_HumanBoneMass[kJaw]);
    EXPECT_EQ(1.0f, human.m_Scale);
    EXPECT_EQ(0.5f, human.m_LegTwist);
    EXPECT_EQ(0.05f, human.m_ArmStretch);
    EXPECT_FALSE(human.m_HasTDoF);
    EXPECT_TRUE(human.m_Skeleton.IsNull());
}

// One fault per case, made on a well-formed human sample.
struct ValidationCase
{
    const char* name;
    std::function<void(SampleAvatar&)> damage;
    const char* message;
};

TEST(AvatarConstant, ValidationNamesTheFirstBrokenInvariant)
{
    using namespace AnimationRuntimeMessages;
    const std::vector<ValidationCase> cases = {
        {"parent past the node count", [](SampleAvatar& s) { s.avatarSkeleton->m_Node[3].m_ParentId = 99; },
         kSkeletonParentNotBefore},
        {"parent after its child", [](SampleAvatar& s) { s.avatarSkeleton->m_Node[3].m_ParentId = 4; },
         kSkeletonParentNotBefore},
        {"a second root", [](SampleAvatar& s) { s.avatarSkeleton->m_Node[5].m_ParentId = -1; }, kSkeletonRootNotFirst},
        {"node 0 with a parent", [](SampleAvatar& s) { s.human->m_Skeleton->m_Node[0].m_ParentId = 0; },
         kSkeletonRootNotFirst},
        {"axes past the axes array", [](SampleAvatar& s) { s.avatarSkeleton->m_Node[kPropNode].m_AxesId = 2; },
         kSkeletonAxesOutOfRange},
        {"pose shorter than its skeleton", [](SampleAvatar& s) { s.defaultPose->m_Count = 3; }, kPoseCountMismatch},
        {"human pose longer than its skeleton", [](SampleAvatar& s) { s.human->m_SkeletonPose->m_Count = kHumanNodeCount + 1; },
         kPoseCountMismatch},
        {"name identifiers short", [](SampleAvatar& s) { s.constant->m_SkeletonNameIDCount = 4; }, kNameIDCountMismatch},
        {"name identifiers without storage", [](SampleAvatar& s) { s.constant->m_SkeletonNameIDArray.Set(nullptr); },
         kArrayMissing},
        {"human index short", [](SampleAvatar& s) { s.constant->m_HumanSkeletonIndexCount = 2; }, kHumanIndexCountMismatch},
        {"human index past the avatar", [](SampleAvatar& s) { s.constant->m_HumanSkeletonIndexArray[2] = kAvatarNodeCount; },
         kHumanIndexOutOfRange},
        {"reverse not the inverse", [](SampleAvatar& s) { s.constant->m_HumanSkeletonReverseIndexArray[kPropNode] = 0; },
         kHumanReverseIndexMismatch},
        {"reverse missing a mapped node", [](SampleAvatar& s) { s.constant->m_HumanSkeletonReverseIndexArray[kHeadNode] = -1; },
         kHumanReverseIndexMismatch},
        {"human bone past the human skeleton", [](SampleAvatar& s) { s.human->m_HumanBoneIndex[kChest] = int32_t(kHumanNodeCount); },
         kHumanBoneIndexOutOfRange},
        {"finger bone past the human skeleton", [](SampleAvatar& s) { s.human->m_LeftHand->m_HandBoneIndex[0] = 400; },
         kHumanBoneIndexOutOfRange},
        {"required bone absent", [](SampleAvatar& s) { s.human->m_HumanBoneIndex[kRightFoot] = -1; }, kRequiredHumanBoneMissing},
        {"required bone without axes",
         [](SampleAvatar& s) { s.human->m_Skeleton->m_Node[s.human->m_HumanBoneIndex[kHead]].m_AxesId = -1; },
         kRequiredHumanBoneMissing},
        {"described hand without its table", [](SampleAvatar& s) { s.human->m_HasRightHand = true; }, kHandMissing},
        {"chest without axes",
         [](SampleAvatar& s) { s.human->m_Skeleton->m_Node[s.human->m_HumanBoneIndex[kChest]].m_AxesId = -1; },
         kOptionalHumanBoneWithoutAxes},
        {"eye without axes",
         [](SampleAvatar& s) {
             s.human->m_HumanBoneIndex[kLeftEye] = kUnmatchedHumanNode;
             s.human->m_Skeleton->m_Node[kUnmatchedHumanNode].m_AxesId = -1;
         },
         kOptionalHumanBoneWithoutAxes},
        {"hips on the root node", [](SampleAvatar& s) { s.human->m_HumanBoneIndex[kHips] = 0; }, kHumanHipsNotBelowRoot},
        {"hips below another bone", [](SampleAvatar& s) { s.human->m_HumanBoneIndex[kHips] = s.human->m_HumanBoneIndex[kSpine]; },
         kHumanHipsNotBelowRoot},
        {"human root on no avatar node", [](SampleAvatar& s) { s.constant->m_HumanSkeletonIndexArray[0] = -1; }, kHumanRootUnmapped},
        {"human reference pose missing", [](SampleAvatar& s) { s.human->m_SkeletonPose.Set(nullptr); }, kPoseCountMismatch},
        {"avatar pose missing", [](SampleAvatar& s) { s.constant->m_AvatarSkeletonPose.Set(nullptr); }, kPoseCountMismatch},
        {"collider index past the shapes", [](SampleAvatar& s) { s.human->m_ColliderIndex[kSpine] = 3; }, kColliderIndexOutOfRange},
        {"handles without storage", [](SampleAvatar& s) { s.human->m_Handles.Set(nullptr); }, kArrayMissing},
        {"skeleton nodes without storage", [](SampleAvatar& s) { s.avatarSkeleton->m_ID.Set(nullptr); }, kSkeletonArraysMissing},
        {"root-motion bone past the avatar", [](SampleAvatar& s) { s.constant->m_RootMotionBoneIndex = kAvatarNodeCount; },
         kRootMotionBoneOutOfRange},
    };
    for (const ValidationCase& validation : cases)
    {
        SCOPED_TRACE(validation.name);
        RecordingRuntimeAllocator allocator;
        SampleAvatar sample(allocator);
        BuildHumanSample(sample);
        ASSERT_EQ(nullptr, ValidateAvatarConstant(*sample.constant));
        validation.damage(sample);
        const char* message = ValidateAvatarConstant(*sample.constant);
        ASSERT_NE(nullptr, message);
        EXPECT_STREQ(validation.message, message);
    }
}

TEST(AvatarConstant, ValidationChecksTheRootMotionChain)
{
    RecordingRuntimeAllocator allocator;
    SampleAvatar sample(allocator);
    BuildRootMotionSample(sample);
    sample.constant->m_RootMotionSkeletonIndexArray[1] = kAvatarNodeCount;
    EXPECT_STREQ(AnimationRuntimeMessages::kRootMotionIndexMismatch, ValidateAvatarConstant(*sample.constant));
    sample.constant->m_RootMotionSkeletonIndexArray[1] = kHipsNode;
    sample.rootMotionSkeleton->m_Node[1].m_ParentId = 1;
    EXPECT_STREQ(AnimationRuntimeMessages::kSkeletonParentNotBefore, ValidateAvatarConstant(*sample.constant));
}
}
