#include "Runtime/Animation/Runtime/Human/HumanSetup.h"

#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Human/HumanColliders.h"
#include "Runtime/Animation/Runtime/Human/HumanMuscles.h"
#include "Runtime/Animation/Runtime/Human/HumanNames.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Human/MuscleAxes.h"
#include "Runtime/Animation/Runtime/Human/Testing/HumanoidRig.h"
#include "Runtime/Animation/Runtime/Math/Testing/VectorTestSupport.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace HumanSetupTests
{
using namespace HumanoidRig;

const double kRadians = 3.14159265358979323846 / 180.0;

// Two nodes: a root and a child at `childPosition`, both with axes records; the root turned by
// `rotation` in the global pose.
struct TwoNodes
{
    RecordingRuntimeAllocator allocator;
    Skeleton* skeleton;
    SkeletonPose* global;
    SkeletonPose* local;

    TwoNodes(const float4& childPosition, const float4& rotation)
    {
        skeleton = AllocSkeleton(2, 2, allocator);
        skeleton->m_Node[0].m_AxesId = 0;
        skeleton->m_Node[1].m_ParentId = 0;
        skeleton->m_Node[1].m_AxesId = 1;
        global = AllocSkeletonPose(*skeleton, allocator);
        local = AllocSkeletonPose(*skeleton, allocator);
        global->m_X[0].q = rotation;
        global->m_X[1].t = float3(childPosition);
        global->m_X[1].q = rotation;
        DecomposeSkeletonLocalPoseAll(*skeleton, *global, *local);
    }
    ~TwoNodes()
    {
        FreeSkeletonPose(global, allocator);
        FreeSkeletonPose(local, allocator);
        FreeSkeleton(skeleton, allocator);
    }
    const Axes& RootAxes() const { return skeleton->m_AxesArray[0]; }
    // The direction the root's muscle frame puts its x axis along.
    float4 MainAxis() const { return QuatXAxis(QuatMul(global->m_X[0].q, RootAxes().m_PostQ)); }
};

AxesTemplate SpineTemplate()
{
    return GetHumanBoneAxesTemplate(kSpine);
}

TEST(BoneAxesSetup, LengthIsTheFactorSquaredTimesTheDistance)
{
    TwoNodes nodes(float4{0.0f, 0.45f, 0.0f, 0.0f}, UnitQuaternion(0.1, 0.2, -0.3, 0.9));
    SetupBoneAxes(*nodes.skeleton, *nodes.global, SpineTemplate(), 0, 1, true, 1.5f);
    EXPECT_NEAR(1.0125f, nodes.RootAxes().m_Length, 1e-6f);
    ExpectNear4(float4{0.0f, 1.0f, 0.0f, 0.0f}, nodes.MainAxis(), 1e-6f, false);
    EXPECT_NEAR(40.0 * kRadians, nodes.RootAxes().m_Limit.m_Max.x, 1e-7);
    EXPECT_NEAR(-40.0 * kRadians, nodes.RootAxes().m_Limit.m_Min.z, 1e-7);
    EXPECT_EQ(0.0f, nodes.RootAxes().m_Limit.m_Min.w);
    EXPECT_EQ(1u, nodes.RootAxes().m_Type);
    // With an identity rest rotation the reference pose reads no muscles.
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 0.0f}, AxesRotationToMuscles(*nodes.skeleton, *nodes.local, 0), 1e-6f);
}

TEST(BoneAxesSetup, FallbacksOfTheFrame)
{
    const float4 rotation = UnitQuaternion(-0.2, 0.4, 0.1, 0.8);
    {
        // A foot without a child: its length is |factor|; its rule puts the main axis along −y.
        TwoNodes nodes(float4{0.0f, 0.45f, 0.0f, 0.0f}, rotation);
        SetupBoneAxes(*nodes.skeleton, *nodes.global, GetHumanBoneAxesTemplate(kLeftFoot), 0, -1, true, -0.08f);
        EXPECT_NEAR(0.08f, nodes.RootAxes().m_Length, 1e-7f);
        ExpectNear4(float4{0.0f, -1.0f, 0.0f, 0.0f}, nodes.MainAxis(), 1e-6f, false);
    }
    {
        // No child and no rule: the default frame (x, y, z) of the pose's space.
        TwoNodes nodes(float4{0.0f, 0.45f, 0.0f, 0.0f}, rotation);
        SetupBoneAxes(*nodes.skeleton, *nodes.global, SpineTemplate(), 0, -1, true, -0.08f);
        EXPECT_NEAR(0.08f, nodes.RootAxes().m_Length, 1e-7f);
        ExpectNear4(QuatConj(rotation), nodes.RootAxes().m_PostQ, 1e-6f);
    }
    {
        // Rule +y with hint +y has no usable cross product: the frame towards the child stays.
        AxesTemplate degenerate = SpineTemplate();
        degenerate.m_HintAxis = float4{0.0f, 1.0f, 0.0f, 0.0f};
        degenerate.m_AxisRule = kAxesRulePositiveY;
        TwoNodes nodes(float4{0.3f, 0.0f, 0.0f, 0.0f}, rotation);
        SetupBoneAxes(*nodes.skeleton, *nodes.global, degenerate, 0, 1, true, 1.0f);
        ExpectNear4(float4{1.0f, 0.0f, 0.0f, 0.0f}, nodes.MainAxis(), 1e-6f, false);
        EXPECT_NEAR(0.3f, nodes.RootAxes().m_Length, 1e-6f);
    }
    {
        // Rule 7 is −z; the measured length stays.
        AxesTemplate seven = SpineTemplate();
        seven.m_AxisRule = 7;
        TwoNodes nodes(float4{0.0f, 0.3f, 0.0f, 0.0f}, rotation);
        SetupBoneAxes(*nodes.skeleton, *nodes.global, seven, 0, 1, true, 1.0f);
        ExpectNear4(float4{0.0f, 0.0f, -1.0f, 0.0f}, nodes.MainAxis(), 1e-6f, false);
        EXPECT_NEAR(0.3f, nodes.RootAxes().m_Length, 1e-6f);
    }
    {
        // A node without an axes record is left alone.
        TwoNodes nodes(float4{0.3f, 0.0f, 0.0f, 0.0f}, rotation);
        nodes.skeleton->m_Node[0].m_AxesId = -1;
        SetupBoneAxes(*nodes.skeleton, *nodes.global, SpineTemplate(), 0, 1, true, 1.0f);
        EXPECT_EQ(3u, nodes.skeleton->m_AxesArray[0].m_Type);
        EXPECT_EQ(1.0f, nodes.skeleton->m_AxesArray[0].m_Length);
    }
}

TEST(BoneAxesSetup, RightHandFingersMirrorSignsAndRestRotation)
{
    const AxesTemplate& index = GetFingerBoneAxesTemplate(kIndex * 3 + kProximal);
    TwoNodes left(float4{0.04f, 0.0f, 0.0f, 0.0f}, UnitQuaternion(0.0, 0.3, 0.0, 0.95));
    TwoNodes right(float4{0.04f, 0.0f, 0.0f, 0.0f}, UnitQuaternion(0.0, 0.3, 0.0, 0.95));
    SetupBoneAxes(*left.skeleton, *left.global, index, 1, 0, true, 1.0f);
    SetupBoneAxes(*right.skeleton, *right.global, index, 1, 0, false, 1.0f);
    const Axes& l = left.skeleton->m_AxesArray[1];
    const Axes& r = right.skeleton->m_AxesArray[1];
    ExpectNear4(float4{-1.0f, -1.0f, -1.0f, 0.0f}, l.m_Sgn, 0.0f);
    ExpectNear4(float4{1.0f, -1.0f, 1.0f, 0.0f}, r.m_Sgn, 0.0f);
    ExpectNear4(l.m_Limit.m_Min, r.m_Limit.m_Min, 0.0f);
    ExpectNear4(l.m_Limit.m_Max, r.m_Limit.m_Max, 0.0f);
    ExpectNear4(l.m_PostQ, r.m_PostQ, 0.0f);
    // The rest rotation's w is negated: pre = conj(parent) ⊗ (x, y, z, −w) ⊗ frame.
    const float4 frame = QuatMul(left.global->m_X[1].q, l.m_PostQ);
    const float4 rest = float4{index.m_PreRotation.x, index.m_PreRotation.y, index.m_PreRotation.z, -index.m_PreRotation.w};
    const float4 expected = Normalize4(QuatMul(QuatMul(QuatConj(right.global->m_X[0].q), rest), frame));
    EXPECT_NEAR(1.0, std::fabs(double(Dot4(expected, r.m_PreQ))), 1e-6);
    EXPECT_LT(std::fabs(Dot4(l.m_PreQ, r.m_PreQ)), 0.9999f);
}

TEST(HumanConstant, CreationDefaultsAndRelease)
{
    RecordingRuntimeAllocator allocator;
    Human* human = CreateHuman(nullptr, nullptr, 2, 3, allocator);
    ASSERT_NE(nullptr, human);
    for (const auto& request : allocator.Requests())
        EXPECT_EQ(16u, request.second);
    float sum = 0.0f;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        EXPECT_EQ(-1, human->m_HumanBoneIndex[bone]);
        EXPECT_EQ(-1, human->m_ColliderIndex[bone]);
        sum += human->m_HumanBoneMass[bone];
    }
    EXPECT_NEAR(1.0f, sum, 1e-6f);
    EXPECT_EQ(12.0f / 82.5f, human->m_HumanBoneMass[kHips]);
    EXPECT_EQ(1.0f, human->m_Scale);
    EXPECT_EQ(0.5f, human->m_ForeArmTwist);
    EXPECT_EQ(0.05f, human->m_LegStretch);
    EXPECT_EQ(0.0f, human->m_FeetSpacing);
    EXPECT_FALSE(human->m_HasTDoF);
    EXPECT_TRUE(human->m_Skeleton.IsNull());
    ASSERT_EQ(2u, human->m_HandlesCount);
    EXPECT_EQ(0xFFFFFFFFu, human->m_Handles[1].m_ParentHumanIndex);
    EXPECT_EQ(0xFFFFFFFFu, human->m_Handles[1].m_ID);
    ASSERT_EQ(3u, human->m_ColliderCount);
    EXPECT_EQ(1u, human->m_ColliderArray[2].m_Type);
    EXPECT_EQ(0.0f, human->m_ColliderArray[2].m_MaxLimitZ);
    Human filled = *human;
    filled.m_HumanBoneIndex[kHead] = 4;
    filled.m_Scale = 3.0f;
    filled.m_HasTDoF = true;
    InitHumanDefaults(filled);
    EXPECT_EQ(-1, filled.m_HumanBoneIndex[kHead]);
    EXPECT_EQ(1.0f, filled.m_Scale);
    EXPECT_FALSE(filled.m_HasTDoF);
    EXPECT_TRUE(filled.m_Handles.IsNull());

    Hand* hand = CreateHand(allocator);
    ASSERT_NE(nullptr, hand);
    EXPECT_EQ(4u, allocator.Requests().back().second);
    for (int32_t index : hand->m_HandBoneIndex)
        EXPECT_EQ(-1, index);
    DestroyHand(hand, allocator);
    DestroyHand(nullptr, allocator);
    DestroyHuman(nullptr, allocator);
    DestroyHuman(human, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
}

TEST(HumanConstant, CreationThatCannotHaveItsArraysKeepsNothing)
{
    for (size_t refuse = 1; refuse <= 3; ++refuse)
    {
        RecordingRuntimeAllocator allocator;
        allocator.RefuseFrom(refuse);
        EXPECT_EQ(nullptr, CreateHuman(nullptr, nullptr, 2, 3, allocator)) << refuse;
        EXPECT_EQ(0u, allocator.LiveBlocks()) << refuse;
    }
    RecordingRuntimeAllocator allocator;
    Human* human = CreateHuman(nullptr, nullptr, 1, 1, allocator);
    DestroyHuman(human, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
}

TEST(HumanConstant, MassOfAbsentBonesFoldsIntoPresentOnes)
{
    RecordingRuntimeAllocator allocator;
    Rig full, reduced;
    BuildHumanoidRig(full, allocator);
    BuildHumanoidRig(reduced, allocator, RigOptions{false, false});
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        EXPECT_EQ(kHumanBoneDefaultMass[bone] / 82.5f, full.human->m_HumanBoneMass[bone]) << bone;
    const float* mass = reduced.human->m_HumanBoneMass;
    EXPECT_NEAR((2.5f + 24.0f + 1.0f + 0.5f + 0.5f) / 82.5f, mass[kSpine], 1e-7f);
    EXPECT_NEAR((0.8f + 0.2f) / 82.5f, mass[kLeftFoot], 1e-7f);
    EXPECT_NEAR((0.8f + 0.2f) / 82.5f, mass[kRightFoot], 1e-7f);
    for (int32_t bone : {kChest, kNeck, kLeftShoulder, kRightShoulder, kLeftToes, kRightToes, kLeftEye, kRightEye, kJaw})
        EXPECT_EQ(0.0f, mass[bone]) << bone;
    float sum = 0.0f;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        sum += mass[bone];
    EXPECT_NEAR(1.0f, sum, 1e-6f);
    FreeHumanoidRig(full, allocator);
    FreeHumanoidRig(reduced, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
}

TEST(HumanConstant, AxesAndLimitsOfPresentAndAbsentBones)
{
    RecordingRuntimeAllocator allocator;
    Rig reduced;
    BuildHumanoidRig(reduced, allocator, RigOptions{false, false});
    const Human& human = *reduced.human;
    float minimum, maximum;
    GetMuscleLimits(human, 3, minimum, maximum);
    EXPECT_EQ(1.0f, minimum);
    EXPECT_EQ(-1.0f, maximum);
    const Axes absent = GetHumanBoneAxes(human, kNeck);
    EXPECT_EQ(3u, absent.m_Type);
    EXPECT_EQ(1.0f, absent.m_Length);
    EXPECT_EQ(-1.0f, absent.m_Limit.m_Max.y);
    // "Left Arm Down-Up" is the z axis of the upper arm: -60 to 100 degrees.
    GetMuscleLimits(human, 36, minimum, maximum);
    EXPECT_NEAR(-60.0 * kRadians, minimum, 1e-6);
    EXPECT_NEAR(100.0 * kRadians, maximum, 1e-6);
    // "Left Foot Twist In-Out" is the foot's y axis.
    GetMuscleLimits(human, 24, minimum, maximum);
    EXPECT_NEAR(30.0 * kRadians, maximum, 1e-6);
    // The head, with neither neck nor chest, is measured from the spine with factor −0.25.
    const float4 spineToHead = reduced.referenceGlobal->m_X[reduced.Node(kHead)].t - reduced.referenceGlobal->m_X[reduced.Node(kSpine)].t;
    EXPECT_NEAR(0.0625f * std::sqrt(Dot3(spineToHead, spineToHead)), GetHumanBoneAxes(human, kHead).m_Length, 1e-6f);
    FreeHumanoidRig(reduced, allocator);
}

TEST(HumanConstant, SetupFromTheReferencePose)
{
    RecordingRuntimeAllocator allocator;
    Rig rig;
    BuildHumanoidRig(rig, allocator);
    const Human& human = *rig.human;
    EXPECT_EQ(nullptr, ValidateAvatarConstant(*rig.constant));
    const float4 centre = GetHumanCentreOfMass(human, *rig.referenceGlobal);
    ExpectNear4(centre, human.m_RootX.t, 0.0f, false);
    EXPECT_EQ(centre.y, human.m_Scale);
    // The reference pose's body frame: facing +z with the right side at +x, the identity.
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 1.0f}, human.m_RootX.q, 1e-6f);
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 1.0f}, GetHumanBodyOrientation(human, *rig.referenceGlobal), 1e-6f);
    // The reference local pose composes back to the T-pose.
    SkeletonPose* global = AllocSkeletonPose(*rig.humanSkeleton, allocator);
    ComposeSkeletonGlobalPoseAll(*rig.humanSkeleton, *rig.humanPose, *global);
    for (uint32_t n = 0; n < rig.nodeCount; ++n)
        ExpectNear4(rig.referenceGlobal->m_X[n].t, global->m_X[n].t, 1e-6f, false);
    FreeSkeletonPose(global, allocator);

    const SkeletonPose& reference = *rig.referenceGlobal;
    auto distance = [&](int32_t a, int32_t b) {
        const float4 d = reference.m_X[rig.Node(a)].t - reference.m_X[rig.Node(b)].t;
        return std::sqrt(Dot3(d, d));
    };
    EXPECT_NEAR(distance(kLeftUpperLeg, kLeftLowerLeg), GetHumanBoneAxes(human, kLeftUpperLeg).m_Length, 1e-6f);
    // A hand gets a quarter of its forearm, a toe a quarter of its distance to the foot, a foot its
    // height above the ground.
    EXPECT_NEAR(0.25f * distance(kLeftLowerArm, kLeftHand), GetHumanBoneAxes(human, kLeftHand).m_Length, 1e-6f);
    EXPECT_NEAR(0.25f * distance(kRightToes, kRightFoot), GetHumanBoneAxes(human, kRightToes).m_Length, 1e-6f);
    EXPECT_NEAR(0.08f, GetHumanFootBottomHeight(human, true), 1e-7f);
    EXPECT_NEAR(distance(kNeck, kHead), GetHumanBoneAxes(human, kHead).m_Length, 1e-6f);
    EXPECT_NEAR(0.1f, GetHumanBoneAxes(human, kJaw).m_Length, 1e-7f);
    // Every present bone's frame points where its rule says.
    auto mainAxis = [&](int32_t bone) {
        const int32_t node = rig.Node(bone);
        return QuatXAxis(QuatMul(reference.m_X[node].q, GetHumanBoneAxes(human, bone).m_PostQ));
    };
    ExpectNear4(float4{0.0f, -1.0f, 0.0f, 0.0f}, mainAxis(kLeftFoot), 1e-6f, false);
    ExpectNear4(float4{0.0f, 1.0f, 0.0f, 0.0f}, mainAxis(kHead), 1e-6f, false);
    ExpectNear4(float4{0.0f, 0.0f, 1.0f, 0.0f}, mainAxis(kJaw), 1e-6f, false);
    // A hand continues its forearm.
    for (int32_t side = 0; side < 2; ++side)
    {
        const float4 forearm = reference.m_X[rig.Node(kLeftHand + side)].t - reference.m_X[rig.Node(kLeftLowerArm + side)].t;
        ExpectNear4(Normalize3(forearm), mainAxis(kLeftHand + side), 1e-6f, false);
    }
    FreeHumanoidRig(rig, allocator);
}

TEST(HumanConstant, TheReferencePoseReadsItsRestRotations)
{
    RecordingRuntimeAllocator allocator;
    Rig rig;
    BuildHumanoidRig(rig, allocator);
    HumanPose pose;
    ResetHumanPose(pose);
    SkeletonRotationsToHumanPose(*rig.human, *rig.humanPose, pose);
    // Bones whose template rests at the identity read 0; the others read their rest rotation, the
    // jaw's 2·atan(0.09) over its 10 degrees, the upper legs' 2·atan(0.268) over 50 degrees, the
    // lower limbs' 2·atan(0.839) over 80 degrees (all about their frames' z within the tilt of the
    // T-pose's limbs).
    for (int32_t muscle = 0; muscle < kHumanMuscleCount; ++muscle)
    {
        const AxesTemplate& t = GetHumanBoneAxesTemplate(GetBoneFromMuscle(muscle));
        if (t.m_PreRotation.x == 0.0f && t.m_PreRotation.y == 0.0f && t.m_PreRotation.z == 0.0f)
        {
            EXPECT_NEAR(0.0f, pose.m_DoFArray[muscle], 2e-6f) << GetMuscleName(muscle);
        }
    }
    EXPECT_NEAR(2.0 * std::atan(0.09) / (10.0 * kRadians), pose.m_DoFArray[16], 1e-5);
    EXPECT_NEAR(2.0 * std::atan(0.268) / (50.0 * kRadians), pose.m_DoFArray[18], 1e-3);
    EXPECT_NEAR(2.0 * std::atan(0.268) / (50.0 * kRadians), pose.m_DoFArray[26], 1e-3);
    EXPECT_NEAR(2.0 * std::atan(0.839) / (80.0 * kRadians), pose.m_DoFArray[21], 1e-3);
    EXPECT_NEAR(2.0 * std::atan(0.839) / (80.0 * kRadians), pose.m_DoFArray[48], 1e-3);
    // Both hands read alike: the right hand's templates are mirrored.
    for (int32_t m = 0; m < kHandMuscleCount; ++m)
        EXPECT_NEAR(pose.m_LeftHandPose.m_DoFArray[m], pose.m_RightHandPose.m_DoFArray[m], 2e-6f) << m;
    FreeHumanoidRig(rig, allocator);
}

TEST(HandConstant, FingerAxesAndLengths)
{
    RecordingRuntimeAllocator allocator;
    Rig rig;
    BuildHumanoidRig(rig, allocator);
    const SkeletonPose& reference = *rig.referenceGlobal;
    auto distance = [&](int32_t a, int32_t b) {
        const float4 d = reference.m_X[a].t - reference.m_X[b].t;
        return std::sqrt(Dot3(d, d));
    };
    float lengths[5];
    GetFingerLengths(*rig.leftHand, *rig.humanSkeleton, lengths);
    for (int32_t finger = 0; finger < kFingerCount; ++finger)
    {
        const int32_t* bones = rig.leftHand->m_HandBoneIndex + finger * 3;
        const float proximal = distance(bones[0], bones[1]);
        const float intermediate = distance(bones[1], bones[2]);
        // The distal bone continues its intermediate bone at 0.75², the intermediate's length.
        const Axes& distal = rig.humanSkeleton->m_AxesArray[rig.humanSkeleton->m_Node[bones[2]].m_AxesId];
        EXPECT_NEAR(0.5625f * intermediate, distal.m_Length, 1e-6f) << finger;
        // Nodes do not own the axes record at their own index, which would be a neighbour's.
        EXPECT_NE(bones[2], rig.humanSkeleton->m_Node[bones[2]].m_AxesId);
        EXPECT_NEAR(proximal + intermediate + 0.5625f * intermediate, lengths[finger], 1e-6f) << finger;
    }
    float right[5];
    GetFingerLengths(*rig.rightHand, *rig.humanSkeleton, right);
    for (int32_t finger = 0; finger < kFingerCount; ++finger)
        EXPECT_NEAR(lengths[finger], right[finger], 1e-6f);

    // A finger with only its distal bone: length 1; with no intermediate, the distal is set up
    // without a child.
    Hand lonely;
    ClearHandBoneIndices(lonely);
    lonely.m_HandBoneIndex[kIndex * 3 + kDistal] = rig.leftHand->m_HandBoneIndex[kIndex * 3 + kDistal];
    SetupHandAxes(lonely, reference, *rig.humanSkeleton, true);
    GetFingerLengths(lonely, *rig.humanSkeleton, lengths);
    EXPECT_EQ(1.0f, lengths[kIndex]);
    EXPECT_EQ(0.0f, lengths[kThumb]);
    // An intermediate bone without a distal one is measured back from its proximal bone.
    Hand noDistal = *rig.leftHand;
    noDistal.m_HandBoneIndex[kRing * 3 + kDistal] = -1;
    SetupHandAxes(noDistal, reference, *rig.humanSkeleton, true);
    const int32_t ringP = noDistal.m_HandBoneIndex[kRing * 3], ringI = noDistal.m_HandBoneIndex[kRing * 3 + 1];
    EXPECT_NEAR(0.5625f * distance(ringP, ringI),
                rig.humanSkeleton->m_AxesArray[rig.humanSkeleton->m_Node[ringI].m_AxesId].m_Length, 1e-6f);
    FreeHumanoidRig(rig, allocator);
}

TEST(HumanConstant, AxesCopiesBetweenHumans)
{
    RecordingRuntimeAllocator allocator;
    Rig a, b;
    BuildHumanoidRig(a, allocator);
    BuildHumanoidRig(b, allocator, RigOptions{false, false});
    Axes marker;
    marker.m_Length = 7.0f;
    marker.m_Type = 2;
    a.humanSkeleton->m_AxesArray[a.humanSkeleton->m_Node[a.Node(kLeftHand)].m_AxesId] = marker;
    a.humanSkeleton->m_AxesArray[a.humanSkeleton->m_Node[a.leftHand->m_HandBoneIndex[4]].m_AxesId] = marker;
    CopyHumanAxes(*a.human, *b.human);
    EXPECT_EQ(7.0f, GetHumanBoneAxes(*b.human, kLeftHand).m_Length);
    EXPECT_EQ(2u, GetHumanBoneAxes(*b.human, kLeftHand).m_Type);
    // Bones absent in the destination are skipped.
    EXPECT_EQ(1.0f, GetHumanBoneAxes(*b.human, kChest).m_Length);
    Hand target;
    ClearHandBoneIndices(target);
    target.m_HandBoneIndex[4] = b.Node(kRightHand);
    CopyHandAxes(*a.leftHand, *a.humanSkeleton, target, *b.humanSkeleton);
    EXPECT_EQ(7.0f, GetHumanBoneAxes(*b.human, kRightHand).m_Length);
    FreeHumanoidRig(a, allocator);
    FreeHumanoidRig(b, allocator);
}

TEST(HumanColliders, SizedFromLengthsAndWidths)
{
    RecordingRuntimeAllocator allocator;
    Rig rig;
    BuildHumanoidRig(rig, allocator);
    const Human& human = *rig.human;
    const SkeletonPose& reference = *rig.referenceGlobal;
    auto width = [&](int32_t a, int32_t b) {
        const float4 d = reference.m_X[rig.Node(a)].t - reference.m_X[rig.Node(b)].t;
        return std::sqrt(Dot3(d, d));
    };
    const float w = width(kLeftUpperLeg, kRightUpperLeg);
    const float d = width(kLeftUpperArm, kRightUpperArm);
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        EXPECT_EQ(bone, human.m_ColliderIndex[bone]);
    auto collider = [&](int32_t bone) -> const HumanCollider& { return human.m_ColliderArray[human.m_ColliderIndex[bone]]; };
    auto length = [&](int32_t bone) { return GetHumanBoneAxes(human, bone).m_Length; };

    const HumanCollider& hips = collider(kHips);
    EXPECT_EQ(1u, hips.m_Type);
    EXPECT_EQ(length(kHips), hips.m_X.s.x);
    EXPECT_EQ(w, hips.m_X.s.y);
    EXPECT_EQ(1.5f * w, hips.m_X.s.z);
    EXPECT_EQ(0.0f, hips.m_X.t.x);
    EXPECT_EQ(0.0f, hips.m_MaxLimitX);
    const HumanCollider& leg = collider(kRightLowerLeg);
    EXPECT_EQ(4u, leg.m_Type);
    EXPECT_EQ(0.175f * length(kRightLowerLeg), leg.m_X.s.z);
    EXPECT_EQ(0.5f * length(kRightLowerLeg), leg.m_X.t.x);
    EXPECT_EQ(1u, leg.m_YMotionType);
    EXPECT_EQ(130.0f, leg.m_MaxLimitX);
    const HumanCollider& foot = collider(kLeftFoot);
    EXPECT_EQ(0.85f * d, foot.m_X.s.y);
    EXPECT_EQ(-0.25f * (0.85f * d), foot.m_X.t.y);
    EXPECT_EQ(-45.0f, foot.m_MinLimitX);
    // The head is sized by the shoulders; its offset is half its own axes length.
    const HumanCollider& head = collider(kHead);
    EXPECT_EQ(0.6f * d, head.m_X.s.x);
    EXPECT_EQ(0.5f * length(kHead), head.m_X.t.x);
    EXPECT_EQ(0.2f * (0.6f * d), head.m_X.t.y);
    EXPECT_EQ(8.0f, head.m_MaxLimitX);
    EXPECT_EQ(0.1f * length(kNeck), collider(kNeck).m_X.t.y);
    EXPECT_EQ(-130.0f, collider(kLeftLowerArm).m_MinLimitX);
    EXPECT_EQ(130.0f, collider(kRightLowerArm).m_MaxLimitX);
    EXPECT_EQ(0.6f * d, collider(kChest).m_X.s.y);
    EXPECT_EQ(1.2f * w, collider(kSpine).m_X.s.z);
    EXPECT_EQ(-0.5f * (0.2f * d), collider(kLeftToes).m_X.t.y);
    for (int32_t bone : {kLeftShoulder, kLeftToes, kLeftEye, kJaw})
    {
        EXPECT_EQ(0u, collider(bone).m_Type) << bone;
        EXPECT_EQ(0u, collider(bone).m_XMotionType) << bone;
        EXPECT_EQ(0.0f, collider(bone).m_MaxLimitY) << bone;
    }
    // Eyes and jaw keep the scale a new collider has.
    EXPECT_EQ(1.0f, collider(kJaw).m_X.s.y);

    Rig reduced;
    BuildHumanoidRig(reduced, allocator, RigOptions{false, false});
    int32_t next = 0;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        EXPECT_EQ(IsHumanBoneRequired(bone) ? next++ : -1, reduced.human->m_ColliderIndex[bone]) << bone;
    EXPECT_EQ(15, next);
    EXPECT_EQ(15u, reduced.human->m_ColliderCount);
    FreeHumanoidRig(rig, allocator);
    FreeHumanoidRig(reduced, allocator);
}

TEST(HumanColliders, TransformsBetweenBoneAndCollider)
{
    RecordingRuntimeAllocator allocator;
    Rig rig;
    BuildHumanoidRig(rig, allocator);
    Human& human = *rig.human;
    human.m_ColliderArray[human.m_ColliderIndex[kLeftUpperArm]].m_X.q = UnitQuaternion(0.1, 0.0, 0.3, 0.9);
    const xform bone{float3(0.3f, 1.2f, -0.4f), UnitQuaternion(0.2, -0.5, 0.1, 0.7), float3(1.0f, 1.0f, 1.0f, 1.0f)};
    const xform collider = GetColliderXform(human, bone, kLeftUpperArm);
    const HumanCollider& c = human.m_ColliderArray[human.m_ColliderIndex[kLeftUpperArm]];
    const float4 frame = Normalize4(QuatMul(bone.q, GetHumanBoneAxes(human, kLeftUpperArm).m_PostQ));
    ExpectNear4(bone.t + QuatRotate(frame, c.m_X.t), collider.t, 1e-6f, false);
    ExpectNear4(c.m_X.s, collider.s, 0.0f, false);
    const xform back = GetBoneXformFromCollider(human, collider, kLeftUpperArm);
    ExpectNear4(bone.t, back.t, 1e-6f, false);
    ExpectNear4(bone.q, back.q, 1e-6f);
    ExpectNear4(float4{1.0f, 1.0f, 1.0f, 1.0f}, back.s, 0.0f);
    // A bone without a collider answers the identity.
    human.m_ColliderIndex[kLeftUpperArm] = -1;
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 1.0f}, GetColliderXform(human, bone, kLeftUpperArm).q, 0.0f);
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 0.0f}, GetBoneXformFromCollider(human, collider, kLeftUpperArm).t, 0.0f);
    FreeHumanoidRig(rig, allocator);
}
}
