#include "Runtime/Animation/Runtime/Human/HumanPoseMixing.h"

#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Human/Testing/HumanPoseSamples.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace HumanPoseSamples;

namespace HumanPoseMixingTests
{
HumanPoseMask FullMask()
{
    HumanPoseMask mask;
    InitFullHumanPoseMask(mask);
    return mask;
}

void SetBit(HumanPoseMask& mask, uint32_t bit)
{
    (bit < 32 ? mask.word0 : (bit < 64 ? mask.word1 : mask.word2)) |= 1u << (bit % 32);
}

TEST(HumanPoseMixing, OnePoseOfWeightOneComesBackWithUnitScales)
{
    HumanPose pose, acc;
    FillDistinctPose(pose, 0.4f);
    pose.m_GoalArray[2].m_X.s = float3(2.0f, 2.0f, 2.0f, 2.0f);
    FillDistinctPose(acc, 5.0f);
    ClearHumanPoseForAccumulation(acc);
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 0.0f}, acc.m_RootX.q, 0.0f);
    AccumulateHumanPose(acc, pose, 1.0f);
    FinishHumanPoseAccumulation(acc, 1.0f);
    ExpectSameMotion(pose, acc, 1e-6f);
    for (int32_t i = 0; i < 1 + kGoalCount; ++i)
        ExpectNear4(float4{1.0f, 1.0f, 1.0f, 1.0f}, PoseXform(acc, i).s, 0.0f);
    // The look-at and the hand controls are the accumulator's own.
    EXPECT_EQ(10.0f, acc.m_LookAtPosition.x);
    EXPECT_EQ(0.25f, acc.m_RightHandPose.m_CloseOpen);
}

TEST(HumanPoseMixing, OppositeQuaternionsAccumulateOnOneHemisphere)
{
    HumanPose a, b, acc;
    FillDistinctPose(a, 0.0f);
    b = a;
    b.m_RootX.q = -a.m_RootX.q;
    ClearHumanPoseForAccumulation(acc);
    AccumulateHumanPose(acc, a, 1.0f);
    AccumulateHumanPose(acc, b, 1.0f);
    ExpectNear4(a.m_RootX.q * 2.0f, acc.m_RootX.q, 1e-6f);
}

TEST(HumanPoseMixing, FinishingTopsRotationsUpWithTheMissingWeight)
{
    HumanPose pose, acc;
    FillDistinctPose(pose, 0.2f);
    const float4 q = pose.m_GoalArray[0].m_X.q;
    // weight sum -> identity share
    const struct
    {
        float sum;
        double identity;
    } cases[] = {{0.25f, 0.75}, {1.0f, 0.0}, {1.5f, 0.0}, {-1.0f, 1.0}};
    for (const auto& c : cases)
    {
        ClearHumanPoseForAccumulation(acc);
        AccumulateHumanPose(acc, pose, 0.25f);
        FinishHumanPoseAccumulation(acc, c.sum);
        ExpectNear4(UnitQuaternion(0.25 * q.x, 0.25 * q.y, 0.25 * q.z, 0.25 * q.w + c.identity), acc.m_GoalArray[0].m_X.q,
                    1e-6f);
        // Muscles stay the weighted sum.
        EXPECT_FLOAT_EQ(0.25f * pose.m_DoFArray[3], acc.m_DoFArray[3]);
    }
}

TEST(HumanPoseMixing, LayerBlendCopiesAtOneKeepsAtZeroAndReadsOnlyMaskedParts)
{
    HumanPose base, layer;
    FillDistinctPose(base, 1.0f);
    FillDistinctPose(layer, 3.0f);

    HumanPose dst = base;
    BlendHumanPoseMasked(dst, layer, 1.0f, FullMask());
    ExpectSameMotion(layer, dst, 0.0f);
    EXPECT_EQ(base.m_LookAtWeight.x, dst.m_LookAtWeight.x);
    EXPECT_EQ(base.m_GoalArray[0].m_WeightT, dst.m_GoalArray[0].m_WeightT);

    dst = base;
    BlendHumanPoseMasked(dst, layer, 0.0f, FullMask());
    EXPECT_EQ(0, memcmp(&dst, &base, sizeof(HumanPose)));
    AddHumanPoseMasked(dst, layer, -1.0f, FullMask());
    EXPECT_EQ(0, memcmp(&dst, &base, sizeof(HumanPose)));

    // Only muscle 5 and the right hand: every other part of a poisoned source is never read.
    HumanPose poisoned;
    memset(static_cast<void*>(&poisoned), 0xFF, sizeof(poisoned));
    poisoned.m_DoFArray[5] = 2.0f;
    for (float& m : poisoned.m_RightHandPose.m_DoFArray)
        m = 4.0f;
    HumanPoseMask mask = {0, 0, 0};
    SetBit(mask, kHumanPoseMaskFirstMuscleBit + 5);
    SetBit(mask, kHumanPoseMaskRightHandBit);
    dst = base;
    BlendHumanPoseMasked(dst, poisoned, 0.25f, mask);
    EXPECT_FLOAT_EQ(base.m_DoFArray[5] * 0.75f + 2.0f * 0.25f, dst.m_DoFArray[5]);
    EXPECT_FLOAT_EQ(base.m_RightHandPose.m_DoFArray[7] * 0.75f + 4.0f * 0.25f, dst.m_RightHandPose.m_DoFArray[7]);
    dst.m_DoFArray[5] = base.m_DoFArray[5];
    memcpy(dst.m_RightHandPose.m_DoFArray, base.m_RightHandPose.m_DoFArray, sizeof(base.m_RightHandPose.m_DoFArray));
    EXPECT_EQ(0, memcmp(&dst, &base, sizeof(HumanPose)));
}

// Each transform answers to its own bit: the root to the root bit, goal g to the goals' first bit
// plus g. A source poisoned everywhere else shows a transform taken under another's bit.
TEST(HumanPoseMixing, EachTransformIsMixedUnderItsOwnMaskBitAlone)
{
    HumanPose base, layer;
    FillDistinctPose(base, 1.0f);
    FillDistinctPose(layer, 3.0f);
    for (int32_t i = 0; i < 1 + kGoalCount; ++i)
    {
        HumanPose poisoned;
        memset(static_cast<void*>(&poisoned), 0xFF, sizeof(poisoned));
        PoseXform(poisoned, i) = PoseXform(layer, i);
        HumanPoseMask mask = {0, 0, 0};
        SetBit(mask, i == 0 ? kHumanPoseMaskRootBit : kHumanPoseMaskFirstGoalBit + uint32_t(i - 1));
        HumanPose dst = base;
        BlendHumanPoseMasked(dst, poisoned, 1.0f, mask);
        EXPECT_EQ(0, memcmp(&PoseXform(dst, i), &PoseXform(layer, i), sizeof(xform))) << i;
        PoseXform(dst, i) = PoseXform(base, i);
        EXPECT_EQ(0, memcmp(&dst, &base, sizeof(HumanPose))) << i;
    }
}

TEST(HumanPoseMixing, PartialLayerBlendInterpolatesOnTheDestinationsHemisphere)
{
    HumanPose base, layer;
    FillDistinctPose(base, 1.0f);
    FillDistinctPose(layer, 3.0f);
    layer.m_RootX.q = -layer.m_RootX.q;
    layer.m_GoalArray[3].m_X.s = float3(3.0f, 3.0f, 3.0f, 3.0f);
    HumanPose dst = base;
    BlendHumanPoseMasked(dst, layer, 0.25f, FullMask());
    const float4 a = base.m_RootX.q, b = -layer.m_RootX.q;
    ExpectNear4(UnitQuaternion(a.x + 0.25 * (b.x - a.x), a.y + 0.25 * (b.y - a.y), a.z + 0.25 * (b.z - a.z),
                               a.w + 0.25 * (b.w - a.w)),
                dst.m_RootX.q, 1e-6f);
    EXPECT_FLOAT_EQ(1.0f + (3.0f - 1.0f) * 0.25f, dst.m_GoalArray[3].m_X.s.x);
    EXPECT_FLOAT_EQ(base.m_TDoFArray[2].x * 0.75f + layer.m_TDoFArray[2].x * 0.25f, dst.m_TDoFArray[2].x);
}

TEST(HumanPoseMixing, AdditiveLayerComposesAWeightedDelta)
{
    HumanPose base, delta;
    FillDistinctPose(base, 1.0f);
    FillDistinctPose(delta, 0.5f);
    for (int32_t i = 0; i < 1 + kGoalCount; ++i)
    {
        PoseXform(delta, i).t = float3(0.0f, 0.0f, 0.0f, 0.0f);
        PoseXform(delta, i).q = float4{0.0f, 0.0f, 0.0f, 1.0f};
    }
    // An identity delta leaves the transforms unchanged.
    HumanPose dst = base;
    AddHumanPoseMasked(dst, delta, 1.0f, FullMask());
    for (int32_t i = 0; i < 1 + kGoalCount; ++i)
    {
        ExpectNear4(PoseXform(base, i).t, PoseXform(dst, i).t, 1e-6f);
        ExpectNear4(PoseXform(base, i).q, PoseXform(dst, i).q, 1e-6f);
    }
    EXPECT_FLOAT_EQ(base.m_DoFArray[9] + delta.m_DoFArray[9], dst.m_DoFArray[9]);

    // A turn of 90 degrees about y and a step along x, at half weight, on a scaled base.
    FillDistinctPose(delta, 0.5f);
    delta.m_RootX.t = float3(2.0f, 0.0f, 0.0f, 0.0f);
    delta.m_RootX.q = AxisRotation(1, 3.14159265358979 / 2);
    base.m_RootX.s = float3(2.0f, 2.0f, 2.0f, 2.0f);
    dst = base;
    AddHumanPoseMasked(dst, delta, 0.5f, FullMask());
    const float4 d = delta.m_RootX.q;
    const float4 halfTurn = UnitQuaternion(0.5 * d.x, 0.5 * d.y, 0.5 * d.z, d.w);
    ExpectNear4(QuatMul(base.m_RootX.q, halfTurn), dst.m_RootX.q, 1e-6f);
    ExpectNear4(base.m_RootX.t + QuatRotate(base.m_RootX.q, float4{2.0f, 0.0f, 0.0f, 0.0f}), dst.m_RootX.t, 1e-5f, false);
    ExpectNear4(float4{2.0f, 2.0f, 2.0f, 2.0f}, dst.m_RootX.s, 0.0f);
    EXPECT_FLOAT_EQ(base.m_TDoFArray[1].y + 0.5f * delta.m_TDoFArray[1].y, dst.m_TDoFArray[1].y);
    EXPECT_EQ(base.m_TDoFArray[1].w, dst.m_TDoFArray[1].w);
}
}
