#pragma once
// Test support: a human avatar constant of every kind of record built the way the avatar builder
// builds one, a non-human one with a root-motion chain, the field-by-field comparison of two
// constants, and the writer of the older stored layouts (versions 1 and 2, the old field names)
// that the checked reader upgrades.

#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"
#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/Serialize/BlobArray.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace AvatarFixtures
{
// The avatar skeleton: node 0 a root above the hips, the human bones, one finger bone and a prop
// that takes no part in the human description.
enum AvatarNode : int32_t
{
    kRootNode,
    kHipsNode,
    kLeftUpperLegNode,
    kLeftLowerLegNode,
    kLeftFootNode,
    kRightUpperLegNode,
    kRightLowerLegNode,
    kRightFootNode,
    kSpineNode,
    kChestNode,
    kNeckNode,
    kHeadNode,
    kLeftShoulderNode,
    kLeftUpperArmNode,
    kLeftLowerArmNode,
    kLeftHandNode,
    kRightShoulderNode,
    kRightUpperArmNode,
    kRightLowerArmNode,
    kRightHandNode,
    kLeftIndexNode,
    kPropNode,
    kAvatarNodeCount
};

inline const int32_t kAvatarParents[kAvatarNodeCount] = {
    -1, kRootNode, kHipsNode, kLeftUpperLegNode, kLeftLowerLegNode, kHipsNode, kRightUpperLegNode, kRightLowerLegNode,
    kHipsNode, kSpineNode, kChestNode, kNeckNode, kChestNode, kLeftShoulderNode, kLeftUpperArmNode, kLeftLowerArmNode,
    kChestNode, kRightShoulderNode, kRightUpperArmNode, kRightLowerArmNode, kLeftHandNode, kRootNode,
};

// The human skeleton holds avatar nodes 0 to 20 (the root above the hips to the finger bone) as its
// nodes 0 to 20, and one node of an identifier no avatar node has.
constexpr uint32_t kHumanNodeCount = 22;
constexpr int32_t kUnmatchedHumanNode = 21;

inline uint32_t AvatarNodeID(int32_t node)
{
    return 0x1000u + uint32_t(node) * 7u;
}

inline int32_t HumanNodeOfAvatarNode(int32_t avatarNode)
{
    return avatarNode;
}

// A transform with every lane its own value (fourth lanes as the stored forms read them back).
inline xform SampleXform(int32_t seed)
{
    const float s = float(seed);
    xform x;
    x.t = float3(0.25f * s, -0.5f * s + 1.0f, 0.125f * s * s, 0.0f);
    const float c = 0.8f / (1.0f + 0.01f * s);
    const float rest = 0.6f;
    x.q = float4{c * 0.6f, -c * 0.8f, rest * 0.48f, rest * 0.64f + 0.2f * (seed % 3)};
    x.s = float3(1.0f + 0.0625f * s, 1.0f, 1.0f - 0.03125f * (seed % 5), 0.0f);
    return x;
}

// Everything the sample constant reaches, owned through one allocator.
struct SampleAvatar
{
    RuntimeAllocator& allocator;
    Skeleton* avatarSkeleton = nullptr;
    SkeletonPose* avatarPose = nullptr;
    SkeletonPose* defaultPose = nullptr;
    Human* human = nullptr;
    Skeleton* rootMotionSkeleton = nullptr;
    AvatarConstant* constant = nullptr;

    explicit SampleAvatar(RuntimeAllocator& runtimeAllocator) : allocator(runtimeAllocator) {}
};

inline void FillAvatarSkeleton(SampleAvatar& sample)
{
    Skeleton* skeleton = AllocSkeleton(kAvatarNodeCount, 2, sample.allocator);
    for (int32_t n = 0; n < kAvatarNodeCount; ++n)
    {
        skeleton->m_Node[n].m_ParentId = kAvatarParents[n];
        skeleton->m_ID[n] = AvatarNodeID(n);
    }
    skeleton->m_Node[kPropNode].m_AxesId = 1;
    skeleton->m_Node[kHipsNode].m_AxesId = 0;
    skeleton->m_AxesArray[1].m_Length = 0.75f;
    skeleton->m_AxesArray[1].m_Type = 5;
    sample.avatarSkeleton = skeleton;
    sample.avatarPose = AllocSkeletonPose(*skeleton, sample.allocator);
    sample.defaultPose = AllocSkeletonPose(*skeleton, sample.allocator);
    for (int32_t n = 0; n < kAvatarNodeCount; ++n)
    {
        sample.avatarPose->m_X[n] = SampleXform(n + 1);
        sample.defaultPose->m_X[n] = SampleXform(2 * n + 3);
    }
}

// The human description of the sample: every body bone but toes, eyes and jaw, a left hand with
// one finger bone, two handles and three shapes.
inline void FillHuman(SampleAvatar& sample)
{
    Human* human = NewBlobRecord<Human>(&sample.allocator);
    Skeleton* skeleton = AllocSkeleton(kHumanNodeCount, kHumanNodeCount, sample.allocator);
    for (uint32_t h = 0; h < kHumanNodeCount; ++h)
    {
        const int32_t avatarNode = int32_t(h);
        skeleton->m_ID[h] = h == uint32_t(kUnmatchedHumanNode) ? 0xDEADBEEFu : AvatarNodeID(avatarNode);
        skeleton->m_Node[h].m_ParentId =
            h == 0 ? -1 : (h == uint32_t(kUnmatchedHumanNode) ? 0 : HumanNodeOfAvatarNode(kAvatarParents[avatarNode]));
        skeleton->m_Node[h].m_AxesId = int32_t(h);
        Axes& axes = skeleton->m_AxesArray[h];
        const float f = float(h);
        axes.m_PreQ = float4{0.0f, 0.6f, 0.0f, 0.8f};
        axes.m_PostQ = float4{0.28f * (h % 2 == 0 ? 1.0f : -1.0f), 0.0f, 0.96f, 0.0f};
        axes.m_Sgn = float3(h % 2 == 0 ? 1.0f : -1.0f, 1.0f, -1.0f, 1.0f);
        axes.m_Limit.m_Min = float3(-0.5f - 0.01f * f, -0.25f, -1.0f, 1.0f);
        axes.m_Limit.m_Max = float3(0.5f + 0.01f * f, 0.25f, 1.0f, -1.0f);
        axes.m_Length = 0.1f + 0.02f * f;
        axes.m_Type = h % 4;
    }
    human->m_Skeleton.Set(skeleton);
    SkeletonPose* pose = AllocSkeletonPose(*skeleton, sample.allocator);
    for (uint32_t h = 0; h < kHumanNodeCount; ++h)
        pose->m_X[h] = SampleXform(int32_t(h) + 40);
    human->m_SkeletonPose.Set(pose);

    const int32_t boneNodes[kHumanBoneCount] = {
        kHipsNode,      kLeftUpperLegNode, kRightUpperLegNode, kLeftLowerLegNode, kRightLowerLegNode, kLeftFootNode,
        kRightFootNode, kSpineNode,        kChestNode,         kNeckNode,         kHeadNode,          kLeftShoulderNode,
        kRightShoulderNode, kLeftUpperArmNode, kRightUpperArmNode, kLeftLowerArmNode, kRightLowerArmNode, kLeftHandNode,
        kRightHandNode, -1, -1, -1, -1, -1,
    };
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        human->m_HumanBoneIndex[bone] = boneNodes[bone] == -1 ? -1 : HumanNodeOfAvatarNode(boneNodes[bone]);
    Hand* left = NewBlobRecord<Hand>(&sample.allocator);
    left->m_HandBoneIndex[kIndex * kPhalanxCount + kProximal] = HumanNodeOfAvatarNode(kLeftIndexNode);
    human->m_LeftHand.Set(left);
    human->m_HasLeftHand = true;
    human->m_HasTDoF = true;

    human->m_HandlesCount = 2;
    Handle* handles = NewBlobElements<Handle>(&sample.allocator, 2);
    handles[0].m_X = SampleXform(60);
    handles[0].m_ParentHumanIndex = kHead;
    handles[0].m_ID = 77;
    handles[1].m_ParentHumanIndex = kLeftHand;
    human->m_Handles.Set(handles);
    human->m_ColliderCount = 3;
    HumanCollider* colliders = NewBlobElements<HumanCollider>(&sample.allocator, 3);
    for (uint32_t i = 0; i < 3; ++i)
    {
        colliders[i].m_X = SampleXform(int32_t(i) + 70);
        colliders[i].m_Type = 2 + i;
        colliders[i].m_XMotionType = i;
        colliders[i].m_YMotionType = 1;
        colliders[i].m_ZMotionType = 2;
        colliders[i].m_MinLimitX = -10.0f * float(i + 1);
        colliders[i].m_MaxLimitX = 20.0f;
        colliders[i].m_MaxLimitY = 30.0f;
        colliders[i].m_MaxLimitZ = 40.0f + float(i);
    }
    human->m_ColliderArray.Set(colliders);
    human->m_ColliderIndex[kHips] = 0;
    human->m_ColliderIndex[kHead] = 2;
    human->m_RootX = SampleXform(80);
    human->m_Scale = 1.25f;
    human->m_ArmTwist = 0.4f;
    human->m_ForeArmTwist = 0.6f;
    human->m_UpperLegTwist = 0.3f;
    human->m_LegTwist = 0.7f;
    human->m_ArmStretch = 0.04f;
    human->m_LegStretch = 0.06f;
    human->m_FeetSpacing = 0.125f;
    sample.human = human;
}

inline void FillNameIDs(SampleAvatar& sample)
{
    const uint32_t count = sample.avatarSkeleton != nullptr ? sample.avatarSkeleton->m_Count : 0;
    uint32_t* ids = NewBlobElements<uint32_t>(&sample.allocator, count);
    for (uint32_t n = 0; n < count; ++n)
        ids[n] = 0xA0000000u + n;
    sample.constant->m_SkeletonNameIDCount = count;
    sample.constant->m_SkeletonNameIDArray.Set(ids);
}

// The human sample, as the avatar builder makes it.
inline void BuildHumanSample(SampleAvatar& sample)
{
    FillAvatarSkeleton(sample);
    FillHuman(sample);
    sample.constant = CreateAvatarConstant(sample.avatarSkeleton, sample.avatarPose, sample.defaultPose, sample.human,
                                           nullptr, -1, IdentityXform(), sample.allocator);
    FillNameIDs(sample);
}

// An avatar without a human description whose root-motion bone is the hips: the chain root, hips.
inline void BuildRootMotionSample(SampleAvatar& sample)
{
    FillAvatarSkeleton(sample);
    Skeleton* chain = AllocSkeleton(2, 0, sample.allocator);
    chain->m_ID[0] = AvatarNodeID(kRootNode);
    chain->m_ID[1] = AvatarNodeID(kHipsNode);
    chain->m_Node[1].m_ParentId = 0;
    sample.rootMotionSkeleton = chain;
    sample.constant = CreateAvatarConstant(sample.avatarSkeleton, sample.avatarPose, sample.defaultPose, nullptr, chain,
                                           kHipsNode, SampleXform(90), sample.allocator);
    SkeletonPose* chainPose = AllocSkeletonPose(*chain, sample.allocator);
    chainPose->m_X[1] = SampleXform(91);
    sample.constant->m_RootMotionSkeletonPose.Set(chainPose);
    FillNameIDs(sample);
}

// Vectors compare on x, y and z (the stored forms keep no more of a float3) unless all four lanes
// are asked for, as the blob image keeps them.
inline void ExpectFloat4Equal(const float4& expected, const float4& actual, bool fourLanes, const char* what)
{
    EXPECT_EQ(expected.x, actual.x) << what;
    EXPECT_EQ(expected.y, actual.y) << what;
    EXPECT_EQ(expected.z, actual.z) << what;
    if (fourLanes)
    {
        EXPECT_EQ(expected.w, actual.w) << what;
    }
}

inline void ExpectXformEqual(const xform& expected, const xform& actual, bool fourLanes, const char* what)
{
    ExpectFloat4Equal(expected.t, actual.t, fourLanes, what);
    ExpectFloat4Equal(expected.q, actual.q, true, what);
    ExpectFloat4Equal(expected.s, actual.s, fourLanes, what);
}

// A null link compares equal to a link to a default record: the stored forms write a default record
// for a null link, which reads back as one.
inline void ExpectSkeletonsEqual(const Skeleton* expected, const Skeleton* actual, bool fourLanes, const char* what)
{
    const Skeleton empty;
    expected = expected != nullptr ? expected : &empty;
    actual = actual != nullptr ? actual : &empty;
    ASSERT_EQ(expected->m_Count, actual->m_Count) << what;
    for (uint32_t n = 0; n < expected->m_Count; ++n)
    {
        EXPECT_EQ(expected->m_Node[n].m_ParentId, actual->m_Node[n].m_ParentId) << what << " node " << n;
        EXPECT_EQ(expected->m_Node[n].m_AxesId, actual->m_Node[n].m_AxesId) << what << " node " << n;
        EXPECT_EQ(expected->m_ID[n], actual->m_ID[n]) << what << " node " << n;
    }
    ASSERT_EQ(expected->m_AxesCount, actual->m_AxesCount) << what;
    for (uint32_t i = 0; i < expected->m_AxesCount; ++i)
    {
        const Axes& a = expected->m_AxesArray[i];
        const Axes& b = actual->m_AxesArray[i];
        ExpectFloat4Equal(a.m_PreQ, b.m_PreQ, true, what);
        ExpectFloat4Equal(a.m_PostQ, b.m_PostQ, true, what);
        ExpectFloat4Equal(a.m_Sgn, b.m_Sgn, fourLanes, what);
        ExpectFloat4Equal(a.m_Limit.m_Min, b.m_Limit.m_Min, fourLanes, what);
        ExpectFloat4Equal(a.m_Limit.m_Max, b.m_Limit.m_Max, fourLanes, what);
        EXPECT_EQ(a.m_Length, b.m_Length) << what;
        EXPECT_EQ(a.m_Type, b.m_Type) << what;
    }
}

inline void ExpectPosesEqual(const SkeletonPose* expected, const SkeletonPose* actual, bool fourLanes, const char* what)
{
    const SkeletonPose empty;
    expected = expected != nullptr ? expected : &empty;
    actual = actual != nullptr ? actual : &empty;
    ASSERT_EQ(expected->m_Count, actual->m_Count) << what;
    for (uint32_t n = 0; n < expected->m_Count; ++n)
        ExpectXformEqual(expected->m_X[n], actual->m_X[n], fourLanes, what);
}

template<class T>
void ExpectArraysEqual(uint32_t expectedCount, const T* expected, uint32_t actualCount, const T* actual, const char* what)
{
    ASSERT_EQ(expectedCount, actualCount) << what;
    ASSERT_EQ(expectedCount == 0, actual == nullptr) << what;
    for (uint32_t i = 0; i < expectedCount; ++i)
        EXPECT_EQ(expected[i], actual[i]) << what << " entry " << i;
}

inline void ExpectHandsEqual(const Hand* expected, const Hand* actual, const char* what)
{
    const Hand empty;
    expected = expected != nullptr ? expected : &empty;
    actual = actual != nullptr ? actual : &empty;
    for (int32_t i = 0; i < kHandBoneCount; ++i)
        EXPECT_EQ(expected->m_HandBoneIndex[i], actual->m_HandBoneIndex[i]) << what;
}

inline void ExpectHumansEqual(const Human* expected, const Human* actual, bool fourLanes)
{
    const Human empty;
    expected = expected != nullptr ? expected : &empty;
    actual = actual != nullptr ? actual : &empty;
    ExpectXformEqual(expected->m_RootX, actual->m_RootX, fourLanes, "m_RootX");
    ExpectSkeletonsEqual(expected->m_Skeleton.Get(), actual->m_Skeleton.Get(), fourLanes, "human skeleton");
    ExpectPosesEqual(expected->m_SkeletonPose.Get(), actual->m_SkeletonPose.Get(), fourLanes, "human pose");
    ExpectHandsEqual(expected->m_LeftHand.Get(), actual->m_LeftHand.Get(), "m_LeftHand");
    ExpectHandsEqual(expected->m_RightHand.Get(), actual->m_RightHand.Get(), "m_RightHand");
    ASSERT_EQ(expected->m_HandlesCount, actual->m_HandlesCount);
    for (uint32_t i = 0; i < expected->m_HandlesCount; ++i)
    {
        ExpectXformEqual(expected->m_Handles[i].m_X, actual->m_Handles[i].m_X, fourLanes, "handle");
        EXPECT_EQ(expected->m_Handles[i].m_ParentHumanIndex, actual->m_Handles[i].m_ParentHumanIndex);
        EXPECT_EQ(expected->m_Handles[i].m_ID, actual->m_Handles[i].m_ID);
    }
    ASSERT_EQ(expected->m_ColliderCount, actual->m_ColliderCount);
    for (uint32_t i = 0; i < expected->m_ColliderCount; ++i)
    {
        const HumanCollider& a = expected->m_ColliderArray[i];
        const HumanCollider& b = actual->m_ColliderArray[i];
        ExpectXformEqual(a.m_X, b.m_X, fourLanes, "collider");
        EXPECT_EQ(a.m_Type, b.m_Type);
        EXPECT_EQ(a.m_XMotionType, b.m_XMotionType);
        EXPECT_EQ(a.m_YMotionType, b.m_YMotionType);
        EXPECT_EQ(a.m_ZMotionType, b.m_ZMotionType);
        EXPECT_EQ(a.m_MinLimitX, b.m_MinLimitX);
        EXPECT_EQ(a.m_MaxLimitX, b.m_MaxLimitX);
        EXPECT_EQ(a.m_MaxLimitY, b.m_MaxLimitY);
        EXPECT_EQ(a.m_MaxLimitZ, b.m_MaxLimitZ);
    }
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        EXPECT_EQ(expected->m_HumanBoneIndex[bone], actual->m_HumanBoneIndex[bone]) << "bone " << bone;
        EXPECT_EQ(expected->m_HumanBoneMass[bone], actual->m_HumanBoneMass[bone]) << "bone " << bone;
        EXPECT_EQ(expected->m_ColliderIndex[bone], actual->m_ColliderIndex[bone]) << "bone " << bone;
    }
    EXPECT_EQ(expected->m_Scale, actual->m_Scale);
    EXPECT_EQ(expected->m_ArmTwist, actual->m_ArmTwist);
    EXPECT_EQ(expected->m_ForeArmTwist, actual->m_ForeArmTwist);
    EXPECT_EQ(expected->m_UpperLegTwist, actual->m_UpperLegTwist);
    EXPECT_EQ(expected->m_LegTwist, actual->m_LegTwist);
    EXPECT_EQ(expected->m_ArmStretch, actual->m_ArmStretch);
    EXPECT_EQ(expected->m_LegStretch, actual->m_LegStretch);
    EXPECT_EQ(expected->m_FeetSpacing, actual->m_FeetSpacing);
    EXPECT_EQ(expected->m_HasLeftHand, actual->m_HasLeftHand);
    EXPECT_EQ(expected->m_HasRightHand, actual->m_HasRightHand);
    EXPECT_EQ(expected->m_HasTDoF, actual->m_HasTDoF);
}

// Field by field; a null link equals a link to a default record (see ExpectSkeletonsEqual).
inline void ExpectAvatarConstantsEqual(const AvatarConstant& expected, const AvatarConstant& actual, bool fourLanes)
{
    ExpectSkeletonsEqual(expected.m_AvatarSkeleton.Get(), actual.m_AvatarSkeleton.Get(), fourLanes, "avatar skeleton");
    ExpectPosesEqual(expected.m_AvatarSkeletonPose.Get(), actual.m_AvatarSkeletonPose.Get(), fourLanes, "avatar pose");
    ExpectPosesEqual(expected.m_DefaultPose.Get(), actual.m_DefaultPose.Get(), fourLanes, "default pose");
    ExpectArraysEqual(expected.m_SkeletonNameIDCount, expected.m_SkeletonNameIDArray.Get(), actual.m_SkeletonNameIDCount,
                      actual.m_SkeletonNameIDArray.Get(), "name identifiers");
    ExpectHumansEqual(expected.m_Human.Get(), actual.m_Human.Get(), fourLanes);
    ExpectArraysEqual(expected.m_HumanSkeletonIndexCount, expected.m_HumanSkeletonIndexArray.Get(),
                      actual.m_HumanSkeletonIndexCount, actual.m_HumanSkeletonIndexArray.Get(), "human index");
    ExpectArraysEqual(expected.m_HumanSkeletonReverseIndexCount, expected.m_HumanSkeletonReverseIndexArray.Get(),
                      actual.m_HumanSkeletonReverseIndexCount, actual.m_HumanSkeletonReverseIndexArray.Get(),
                      "human reverse index");
    EXPECT_EQ(expected.m_RootMotionBoneIndex, actual.m_RootMotionBoneIndex);
    ExpectXformEqual(expected.m_RootMotionBoneX, actual.m_RootMotionBoneX, fourLanes, "m_RootMotionBoneX");
    ExpectSkeletonsEqual(expected.m_RootMotionSkeleton.Get(), actual.m_RootMotionSkeleton.Get(), fourLanes,
                         "root-motion skeleton");
    ExpectPosesEqual(expected.m_RootMotionSkeletonPose.Get(), actual.m_RootMotionSkeletonPose.Get(), fourLanes,
                     "root-motion pose");
    ExpectArraysEqual(expected.m_RootMotionSkeletonIndexCount, expected.m_RootMotionSkeletonIndexArray.Get(),
                      actual.m_RootMotionSkeletonIndexCount, actual.m_RootMotionSkeletonIndexArray.Get(),
                      "root-motion index");
}

// An "AvatarConstant" as older data stores it: the version of the record, the first two fields
// under their old names, and without the fields the version lacked (the root-motion chain and the
// human reverse index array). Writes through the records' own routines.
struct StoredAvatarConstantLayout
{
    AvatarConstant* constant;
    int version;
    bool oldNames;
    bool rootMotionChain;
    bool reverseIndex;

    static const char* GetTypeName() { return "AvatarConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        AvatarConstant& c = *constant;
        transfer.SetVersion(version);
        TransferBlobOffsetPtr(transfer, c.m_AvatarSkeleton, oldNames ? "m_Skeleton" : "m_AvatarSkeleton");
        TransferBlobOffsetPtr(transfer, c.m_AvatarSkeletonPose, oldNames ? "m_SkeletonPose" : "m_AvatarSkeletonPose");
        TransferBlobOffsetPtr(transfer, c.m_DefaultPose, "m_DefaultPose");
        TransferBlobArray(transfer, MakeBlobArrayRef(transfer, c.m_SkeletonNameIDArray, c.m_SkeletonNameIDCount),
                          "m_SkeletonNameIDArray");
        TransferBlobOffsetPtr(transfer, c.m_Human, "m_Human");
        TransferBlobArray(transfer, MakeBlobArrayRef(transfer, c.m_HumanSkeletonIndexArray, c.m_HumanSkeletonIndexCount),
                          "m_HumanSkeletonIndexArray");
        if (reverseIndex)
            TransferBlobArray(transfer,
                              MakeBlobArrayRef(transfer, c.m_HumanSkeletonReverseIndexArray, c.m_HumanSkeletonReverseIndexCount),
                              "m_HumanSkeletonReverseIndexArray");
        transfer.Transfer(c.m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
        transfer.Transfer(c.m_RootMotionBoneX, "m_RootMotionBoneX");
        if (rootMotionChain)
        {
            TransferBlobOffsetPtr(transfer, c.m_RootMotionSkeleton, "m_RootMotionSkeleton");
            TransferBlobOffsetPtr(transfer, c.m_RootMotionSkeletonPose, "m_RootMotionSkeletonPose");
            TransferBlobArray(transfer,
                              MakeBlobArrayRef(transfer, c.m_RootMotionSkeletonIndexArray, c.m_RootMotionSkeletonIndexCount),
                              "m_RootMotionSkeletonIndexArray");
        }
        transfer.Align();
    }
};
}
