#include "Runtime/Animation/Runtime/Human/HumanPoseAlgebra.h"

#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"

#include <utility>

namespace
{
// The left-right, twist, tilt and turn muscles of spine, chest, neck and head, the eyes' in-out and
// the jaw's left-right: their sign flips under mirroring.
const int32_t kMirrorNegatedMuscles[] = {1, 2, 4, 5, 7, 8, 10, 11, 13, 15, 17};
// The first left muscle of each exchanged run, the first right one and the run's length: legs, feet
// and toes; shoulders, arms, forearms and hands.
const int32_t kMirrorExchangedMuscles[][3] = {{18, 26, 8}, {34, 43, 9}};

const float4 kMirrorFootGoalTurn = {0.0f, 1.0f, 0.0f, 0.0f};
const float4 kMirrorHandGoalTurn = {0.0f, 0.0f, 1.0f, 0.0f};

xform* PoseXforms(HumanPose& pose, int32_t index)
{
    return index == 0 ? &pose.m_RootX : &pose.m_GoalArray[index - 1].m_X;
}

const xform* PoseXforms(const HumanPose& pose, int32_t index)
{
    return index == 0 ? &pose.m_RootX : &pose.m_GoalArray[index - 1].m_X;
}

const int32_t kPoseXformCount = 1 + kGoalCount;

// Muscles and finger muscles by f, offsets on all four lanes by g.
template<class MuscleOp, class OffsetOp>
void ForEachValue(HumanPose& dst, const HumanPose& a, const HumanPose& b, MuscleOp f, OffsetOp g)
{
    for (int32_t i = 0; i < kHumanMuscleCount; ++i)
        dst.m_DoFArray[i] = f(a.m_DoFArray[i], b.m_DoFArray[i]);
    for (int32_t i = 0; i < kHandMuscleCount; ++i)
    {
        dst.m_LeftHandPose.m_DoFArray[i] = f(a.m_LeftHandPose.m_DoFArray[i], b.m_LeftHandPose.m_DoFArray[i]);
        dst.m_RightHandPose.m_DoFArray[i] = f(a.m_RightHandPose.m_DoFArray[i], b.m_RightHandPose.m_DoFArray[i]);
    }
    for (int32_t i = 0; i < kTranslationOffsetCount; ++i)
        dst.m_TDoFArray[i] = g(a.m_TDoFArray[i], b.m_TDoFArray[i]);
}

// (−x, y, z, 0).
float3 MirrorPosition(const float4& t)
{
    return float3(-t.x, t.y, t.z, 0.0f);
}

// (x, −y, −z, w).
float4 MirrorRotation(const float4& q)
{
    return float4{q.x, -q.y, -q.z, q.w};
}

xform MirrorGoal(const xform& x, const float4& turn)
{
    return xform{MirrorPosition(x.t), Normalize4(QuatMul(MirrorRotation(x.q), turn)), x.s};
}
}

void AddHumanPose(HumanPose& dst, const HumanPose& base, const HumanPose& delta)
{
    for (int32_t i = 0; i < kPoseXformCount; ++i)
        *PoseXforms(dst, i) = XformMul(*PoseXforms(base, i), *PoseXforms(delta, i));
    ForEachValue(
        dst, base, delta, [](float a, float b) { return a + b; }, [](const float3& a, const float3& b) { return float3(a + b); });
}

void SubtractHumanPose(HumanPose& dst, const HumanPose& a, const HumanPose& b)
{
    for (int32_t i = 0; i < kPoseXformCount; ++i)
    {
        const xform& x = *PoseXforms(a, i);
        const xform& y = *PoseXforms(b, i);
        const float4 inverse = QuatConj(y.q);
        *PoseXforms(dst, i) = xform{float3(QuatRotate(inverse, x.t - y.t)), QuatMul(inverse, x.q),
                                    float3(1.0f, 1.0f, 1.0f, 1.0f)};
    }
    ForEachValue(
        dst, a, b, [](float p, float q) { return p - q; }, [](const float3& p, const float3& q) { return float3(p - q); });
}

void ScaleHumanPose(HumanPose& dst, const HumanPose& src, float w)
{
    for (int32_t i = 0; i < kPoseXformCount; ++i)
    {
        const xform& x = *PoseXforms(src, i);
        *PoseXforms(dst, i) = xform{float3(x.t * w), Normalize4(float4{w * x.q.x, w * x.q.y, w * x.q.z, x.q.w}),
                                    float3(1.0f, 1.0f, 1.0f, 1.0f)};
    }
    ForEachValue(
        dst, src, src, [w](float p, float) { return w * p; }, [w](const float3& p, const float3&) { return float3(p * w); });
}

void MirrorHumanPose(HumanPose& pose)
{
    for (int32_t muscle : kMirrorNegatedMuscles)
        pose.m_DoFArray[muscle] = -pose.m_DoFArray[muscle];
    for (const auto& run : kMirrorExchangedMuscles)
    {
        for (int32_t i = 0; i < run[2]; ++i)
            std::swap(pose.m_DoFArray[run[0] + i], pose.m_DoFArray[run[1] + i]);
    }

    const xform leftFoot = pose.m_GoalArray[kLeftFootGoal].m_X;
    const xform rightFoot = pose.m_GoalArray[kRightFootGoal].m_X;
    const xform leftHand = pose.m_GoalArray[kLeftHandGoal].m_X;
    const xform rightHand = pose.m_GoalArray[kRightHandGoal].m_X;
    pose.m_GoalArray[kLeftFootGoal].m_X = MirrorGoal(rightFoot, kMirrorFootGoalTurn);
    pose.m_GoalArray[kRightFootGoal].m_X = MirrorGoal(leftFoot, kMirrorFootGoalTurn);
    pose.m_GoalArray[kLeftHandGoal].m_X = MirrorGoal(rightHand, kMirrorHandGoalTurn);
    pose.m_GoalArray[kRightHandGoal].m_X = MirrorGoal(leftHand, kMirrorHandGoalTurn);

    pose.m_RootX.t = MirrorPosition(pose.m_RootX.t);
    pose.m_RootX.q = MirrorRotation(pose.m_RootX.q);

    for (int32_t i = 0; i < kHandMuscleCount; ++i)
        std::swap(pose.m_LeftHandPose.m_DoFArray[i], pose.m_RightHandPose.m_DoFArray[i]);

    for (int32_t offset : {kSpineTDoF, kChestTDoF, kNeckTDoF})
        pose.m_TDoFArray[offset] = MirrorPosition(pose.m_TDoFArray[offset]);
    const float3 leftLeg = pose.m_TDoFArray[kLeftUpperLegTDoF];
    const float3 leftShoulder = pose.m_TDoFArray[kLeftShoulderTDoF];
    pose.m_TDoFArray[kLeftUpperLegTDoF] = MirrorPosition(pose.m_TDoFArray[kRightUpperLegTDoF]);
    pose.m_TDoFArray[kRightUpperLegTDoF] = MirrorPosition(leftLeg);
    pose.m_TDoFArray[kLeftShoulderTDoF] = MirrorPosition(pose.m_TDoFArray[kRightShoulderTDoF]);
    pose.m_TDoFArray[kRightShoulderTDoF] = MirrorPosition(leftShoulder);
}
