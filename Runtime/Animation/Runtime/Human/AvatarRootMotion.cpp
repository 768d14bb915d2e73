#include "Runtime/Animation/Runtime/Human/AvatarEvaluation.h"

#include "Runtime/Animation/Runtime/Clips/RootMotionResult.h"
#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"
#include "Runtime/Animation/Runtime/Constants/AvatarEvalMemory.h"
#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"

#include <cmath>

namespace AvatarRootMotionDetail
{
// A foot goal moved by the frame's motion, less the foot transform's translation in the goal's
// frame: the point the foot turns about. A scale lane below 1e-9 drops that lane of the offset.
simd::v4 FootPivot(const xform& motion, const xform& goal, const xform& foot)
{
    const xform w = XformMul(motion, goal);
    const simd::v4 ws = simd::Load(w.s);
    const simd::v4 unit = _mm_mul_ps(ws, simd::GuardedReciprocal(ws));
    const simd::v4 back = simd::QuatRotate(simd::QuatConj(simd::Load(foot.q)), _mm_xor_ps(simd::Load(foot.t), simd::SignMask()));
    return _mm_add_ps(simd::Load(w.t), simd::QuatRotate(simd::Load(w.q), _mm_mul_ps(unit, back)));
}

simd::v4 Lerp(simd::v4 a, simd::v4 b, float w)
{
    return _mm_add_ps(a, _mm_mul_ps(simd::Splat(w), _mm_sub_ps(b, a)));
}

float Length3(const float4& v)
{
    return std::sqrt(Dot3(v, v));
}
}

const Human* GetEvaluatedHuman(const AvatarConstant& constant)
{
    const Human* human = constant.m_Human.Get();
    if (human == nullptr || human->m_Skeleton.IsNull() || human->m_Skeleton->m_Count == 0)
        return nullptr;
    return human;
}

void AvatarEvaluateRootMotion(const AvatarConstant& constant, const AvatarEvalInput& input, AvatarEvalWorkspace& workspace,
                              AvatarEvalMemory& memory, AvatarEvalOutput& output)
{
    using namespace AvatarRootMotionDetail;
    const Human* human = GetEvaluatedHuman(constant);
    if (human == nullptr || workspace.m_RootMotion == nullptr || workspace.m_IKHumanPose == nullptr)
        return;
    RootMotionResult& motion = *workspace.m_RootMotion;
    xform D = GetRootMotionDeltaX(motion);
    const xform& leftGoal = workspace.m_IKHumanPose->m_GoalArray[kLeftFootGoal].m_X;
    const xform& rightGoal = workspace.m_IKHumanPose->m_GoalArray[kRightFootGoal].m_X;
    const simd::v4 leftPivot = FootPivot(D, leftGoal, motion.m_LeftFootX);
    const simd::v4 rightPivot = FootPivot(D, rightGoal, motion.m_RightFootX);

    const float dt = motion.m_DeltaTime;
    const float leftSpeed = dt != 0.0f ? Length3(motion.m_LeftFootX.t) / dt : 0.0f;
    const float rightSpeed = dt != 0.0f ? Length3(motion.m_RightFootX.t) / dt : 0.0f;

    const float active = motion.m_FeetPivotActive;
    if (!memory.m_FirstEval)
    {
        // Only the horizontal motion is corrected towards the stored pivot.
        const float k = input.m_PivotCorrectionFactor * active;
        const float4 delta = simd::Store(_mm_sub_ps(simd::Load(memory.m_Pivot), Lerp(leftPivot, rightPivot, memory.m_PivotWeight)));
        const float4 correction{k * delta.x, 0.0f, k * delta.z, 0.0f};
        D.t = simd::Store(_mm_add_ps(simd::Load(D.t), simd::QuatRotate(simd::Load(D.q), _mm_mul_ps(simd::Load(D.s), simd::Load(correction)))));
        SetRootMotionVelocity(motion, D.t);
    }

    const float total = leftSpeed + rightSpeed;
    float share = 0.5f;
    if (total > 0.0f)
    {
        share = leftSpeed / total;
        share = share < 0.0f ? 0.0f : (share > 1.0f ? 1.0f : share);
    }
    memory.m_PivotWeight = (share - 0.5f) * active + 0.5f;
    memory.m_Pivot = simd::Store(Lerp(simd::Load(leftGoal.t), simd::Load(rightGoal.t), memory.m_PivotWeight));

    const float s = human->m_Scale;
    const xform step{float3(simd::Store(_mm_mul_ps(simd::Load(D.t), simd::Set(s, s, s, 1.0f)))), D.q, D.s};
    output.m_AvatarX = XformMul(memory.m_AvatarX, step);
}

void AvatarIntegrateRootMotion(const AvatarConstant& constant, const AvatarEvalInput&, AvatarEvalWorkspace& workspace,
                               AvatarEvalMemory& memory)
{
    if (workspace.m_RootMotion == nullptr)
        return;
    xform D = GetRootMotionDeltaX(*workspace.m_RootMotion);
    if (const Human* human = GetEvaluatedHuman(constant))
    {
        const float s = human->m_Scale;
        D.t = simd::Store(_mm_mul_ps(simd::Load(D.t), simd::Set(s, s, s, 1.0f)));
    }
    memory.m_AvatarX = XformMul(memory.m_AvatarX, D);
}
