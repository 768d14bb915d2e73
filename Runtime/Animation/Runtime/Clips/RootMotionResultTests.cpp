#include "Runtime/Animation/Runtime/Clips/RootMotionResult.h"

#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Math/Testing/VectorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace RootMotionResultTests
{
const double kPi = 3.14159265358979323846;

HumanPoseMask FullMask()
{
    HumanPoseMask mask;
    InitFullHumanPoseMask(mask);
    return mask;
}

// A result whose every field differs from a reset one.
RootMotionResult Distinct(float base)
{
    RootMotionResult r;
    memset(static_cast<void*>(&r), 0, sizeof(r));
    ResetRootMotionResult(r);
    r.m_DeltaTime = base;
    r.m_Velocity = float4{base, base + 1.0f, base + 2.0f, 9.0f};
    r.m_AngularVelocity = float4{-base, 0.5f, 0.25f, 9.0f};
    xform* transforms[] = {&r.m_DeltaX, &r.m_MotionX, &r.m_MotionStartX, &r.m_MotionStopX,
                           &r.m_LeftFootX, &r.m_RightFootX, &r.m_HumanRootX};
    float k = 0.0f;
    for (xform* x : transforms)
    {
        x->t = float3(base + k, 1.0f, -k, 3.0f);
        x->q = AxisRotation(1, 0.1 * double(base + k));
        x->s = float3(1.0f + k, 2.0f, 3.0f, 4.0f);
        k += 1.0f;
    }
    r.m_LeftFootSpeedT = base + 10.0f;
    r.m_LeftFootSpeedQ = base + 11.0f;
    r.m_RightFootSpeedT = base + 12.0f;
    r.m_RightFootSpeedQ = base + 13.0f;
    r.m_VerticalWeight = base + 14.0f;
    r.m_FeetPivotActive = base + 15.0f;
    return r;
}

// normalise(a + w (b' − a)) in double precision, b' on a's hemisphere.
float4 NlerpQuaternionExpected(const float4& a, const float4& b, double w)
{
    const double dot = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w;
    const double s = dot < 0.0 ? -1.0 : 1.0;
    return UnitQuaternion(a.x + w * (s * b.x - a.x), a.y + w * (s * b.y - a.y), a.z + w * (s * b.z - a.z),
                          a.w + w * (s * b.w - a.w));
}

void ExpectSameXform(const xform& a, const xform& b)
{
    EXPECT_EQ(0, memcmp(&a, &b, sizeof(xform)));
}

TEST(RootMotionResult, ResetAndClearSetTheirStatesAndClearKeepsTheDeltaTime)
{
    RootMotionResult r = Distinct(2.0f);
    ResetRootMotionResult(r);
    EXPECT_EQ(0.0f, r.m_DeltaTime);
    ExpectSameXform(IdentityXform(), r.m_MotionStopX);
    ExpectSameXform(IdentityXform(), r.m_HumanRootX);
    EXPECT_EQ(0.0f, r.m_FeetPivotActive);

    r = Distinct(2.0f);
    ClearRootMotionResult(r);
    EXPECT_EQ(2.0f, r.m_DeltaTime);
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 0.0f}, r.m_LeftFootX.q, 0.0f);
    ExpectNear4(float4{1.0f, 1.0f, 1.0f, 1.0f}, r.m_LeftFootX.s, 0.0f);
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 0.0f}, r.m_Velocity, 0.0f);
    EXPECT_EQ(0.0f, r.m_RightFootSpeedQ);
}

TEST(RootMotionResult, WeightedAccumulationAveragesAndTopsUpRotationsWithTheIdentity)
{
    const HumanPoseMask mask = FullMask();
    RootMotionResult a = Distinct(1.0f), b = Distinct(3.0f);
    a.m_LeftFootSpeedT = 2.0f;
    b.m_LeftFootSpeedT = 5.0f;
    RootMotionResult acc = Distinct(0.0f);
    ClearRootMotionResult(acc);
    AccumulateRootMotionResult(acc, a, 0.25f, true, true, mask);
    AccumulateRootMotionResult(acc, b, 0.5f, true, true, mask);
    NormalizeRootMotionResult(acc, true, true, mask, 0.75f);

    EXPECT_FLOAT_EQ((0.25f * a.m_VerticalWeight + 0.5f * b.m_VerticalWeight) / 0.75f, acc.m_VerticalWeight);
    EXPECT_FLOAT_EQ((0.25f * a.m_FeetPivotActive + 0.5f * b.m_FeetPivotActive) / 0.75f, acc.m_FeetPivotActive);
    // Velocities and translations stay weighted sums, w lanes untouched.
    EXPECT_FLOAT_EQ(0.25f * a.m_Velocity.y + 0.5f * b.m_Velocity.y, acc.m_Velocity.y);
    EXPECT_EQ(0.0f, acc.m_Velocity.w);
    EXPECT_FLOAT_EQ(0.25f * a.m_MotionX.t.x + 0.5f * b.m_MotionX.t.x, acc.m_MotionX.t.x);
    // Rotations: the weighted sum plus 0.25 of the identity, normalised.
    const float4 qa = a.m_DeltaX.q, qb = b.m_DeltaX.q;
    ExpectNear4(UnitQuaternion(0.25 * qa.x + 0.5 * qb.x, 0.25 * qa.y + 0.5 * qb.y, 0.25 * qa.z + 0.5 * qb.z,
                               0.25 * qa.w + 0.5 * qb.w + 0.25),
                acc.m_DeltaX.q, 1e-6f);
    // Foot speeds take the larger whatever the weights; scales are not accumulated.
    EXPECT_EQ(5.0f, acc.m_LeftFootSpeedT);
    ExpectNear4(float4{1.0f, 1.0f, 1.0f, 1.0f}, acc.m_LeftFootX.s, 0.0f);
}

TEST(RootMotionResult, AccumulationFlipsARotationOntoTheAccumulatorsHemisphere)
{
    const HumanPoseMask mask = FullMask();
    RootMotionResult acc = Distinct(0.0f), src = Distinct(0.0f);
    acc.m_MotionX.q = float4{0.0f, 0.0f, 0.0f, 1.0f};
    src.m_MotionX.q = float4{0.0f, 0.0f, 0.0f, -1.0f};
    AccumulateRootMotionResult(acc, src, 0.5f, true, false, mask);
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 1.5f}, acc.m_MotionX.q, 0.0f);
}

TEST(RootMotionResult, LerpCopiesAtWeightOneKeepsAtZeroAndTakesTheLargerFootSpeed)
{
    const HumanPoseMask mask = FullMask();
    const RootMotionResult src = Distinct(3.0f);
    for (float w : {1.0f, 1.5f, std::nanf("")})
    {
        RootMotionResult dst = Distinct(1.0f), copied = Distinct(1.0f);
        LerpRootMotionResult(dst, src, w, true, true, mask);
        CopyRootMotionResult(copied, src, true, true, mask);
        EXPECT_EQ(0, memcmp(&dst, &copied, sizeof(dst))) << w;
    }
    RootMotionResult dst = Distinct(1.0f);
    const RootMotionResult before = dst;
    LerpRootMotionResult(dst, src, 0.0f, true, true, mask);
    EXPECT_EQ(before.m_MotionX.t.x, dst.m_MotionX.t.x);
    ExpectNear4(before.m_MotionX.q, dst.m_MotionX.q, 1e-6f);
    EXPECT_EQ(src.m_LeftFootSpeedT, dst.m_LeftFootSpeedT);

    dst = Distinct(1.0f);
    LerpRootMotionResult(dst, src, 0.25f, true, true, mask);
    EXPECT_FLOAT_EQ(1.0f + (3.0f - 1.0f) * 0.25f, dst.m_Velocity.x);
    EXPECT_FLOAT_EQ(9.0f, dst.m_Velocity.w);
    EXPECT_FLOAT_EQ(before.m_VerticalWeight + (src.m_VerticalWeight - before.m_VerticalWeight) * 0.25f, dst.m_VerticalWeight);
    ExpectNear4(NlerpQuaternionExpected(before.m_RightFootX.q, src.m_RightFootX.q, 0.25), dst.m_RightFootX.q, 1e-6f);
}

TEST(RootMotionResult, GroupsFollowTheFlagsAndTheMask)
{
    // Human without the root bit and with only the left foot goal: the left foot and the feet pivot.
    HumanPoseMask mask = {0, 0, 0};
    mask.word1 = 1u << (53 - 32);
    const RootMotionResult src = Distinct(3.0f);
    RootMotionResult dst = Distinct(1.0f);
    const RootMotionResult before = dst;
    CopyRootMotionResult(dst, src, false, true, mask);
    ExpectSameXform(src.m_LeftFootX, dst.m_LeftFootX);
    EXPECT_EQ(src.m_LeftFootSpeedQ, dst.m_LeftFootSpeedQ);
    EXPECT_EQ(src.m_FeetPivotActive, dst.m_FeetPivotActive);
    ExpectSameXform(before.m_RightFootX, dst.m_RightFootX);
    ExpectSameXform(before.m_MotionX, dst.m_MotionX);
    ExpectSameXform(before.m_HumanRootX, dst.m_HumanRootX);
    EXPECT_EQ(before.m_VerticalWeight, dst.m_VerticalWeight);
    EXPECT_EQ(before.m_DeltaTime, dst.m_DeltaTime);

    // Neither flag: nothing.
    dst = before;
    AccumulateRootMotionResult(dst, src, 1.0f, false, false, FullMask());
    LerpRootMotionResult(dst, src, 0.5f, false, false, FullMask());
    EXPECT_EQ(0, memcmp(&dst, &before, sizeof(dst)));

    // The root flag alone: the root group, not the human root or the feet.
    CopyRootMotionResult(dst, src, true, false, FullMask());
    ExpectSameXform(src.m_MotionStopX, dst.m_MotionStopX);
    ExpectSameXform(before.m_HumanRootX, dst.m_HumanRootX);
    ExpectSameXform(before.m_LeftFootX, dst.m_LeftFootX);
    EXPECT_EQ(before.m_FeetPivotActive, dst.m_FeetPivotActive);
}

TEST(RootMotionResult, VelocityAccessorsTurnDeltasIntoVelocitiesAndBack)
{
    RootMotionResult r = Distinct(0.0f);
    r.m_DeltaTime = 0.5f;
    SetRootMotionAngularVelocity(r, float4{0.0f, 0.0f, 0.0f, 1.0f});
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 0.0f}, r.m_AngularVelocity, 0.0f);
    SetRootMotionAngularVelocity(r, AxisRotation(1, kPi / 2));
    ExpectNear4(float4{0.0f, float(kPi), 0.0f, 0.0f}, r.m_AngularVelocity, 2e-6f);
    ExpectNear4(AxisRotation(1, kPi / 2), GetRootMotionDeltaQ(r), 2e-6f);
    // Half turns: the rotation's vector part reaches length 1, after normalisation a rounding step
    // above it for (sin 0.002, 0, cos 0.002, 0).
    SetRootMotionAngularVelocity(r, float4{0.0f, 0.0f, 1.0f, 0.0f});
    ExpectNear4(float4{0.0f, 0.0f, float(2 * kPi), 0.0f}, r.m_AngularVelocity, 4e-6f);
    SetRootMotionAngularVelocity(r, float4{std::sin(0.002f), 0.0f, std::cos(0.002f), 0.0f});
    EXPECT_NEAR(2 * kPi * std::cos(0.002), r.m_AngularVelocity.z, 1e-4);
    EXPECT_NEAR(2 * kPi * std::sin(0.002), r.m_AngularVelocity.x, 1e-4);

    SetRootMotionVelocity(r, float4{1.0f, 2.0f, 3.0f, 0.0f});
    ExpectNear4(float4{2.0f, 4.0f, 6.0f, 0.0f}, r.m_Velocity, 0.0f);
    ExpectNear4(float4{1.0f, 2.0f, 3.0f, 0.0f}, GetRootMotionDeltaT(r), 0.0f);
    xform x = IdentityXform();
    x.t = float3(0.5f, 0.0f, 0.0f);
    x.q = AxisRotation(0, 0.3);
    SetRootMotionDeltaX(r, x);
    const xform back = GetRootMotionDeltaX(r);
    ExpectNear4(x.t, back.t, 1e-6f);
    ExpectNear4(x.q, back.q, 1e-6f);

    r.m_DeltaTime = 0.0f;
    SetRootMotionVelocity(r, float4{1.0f, 2.0f, 3.0f, 0.0f});
    SetRootMotionAngularVelocity(r, AxisRotation(1, 1.0));
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 0.0f}, r.m_Velocity, 0.0f);
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 0.0f}, r.m_AngularVelocity, 0.0f);
    r.m_AngularVelocity = float4{1.0f, 2.0f, 3.0f, 0.0f};
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 1.0f}, GetRootMotionDeltaQ(r), 0.0f);
}
}
