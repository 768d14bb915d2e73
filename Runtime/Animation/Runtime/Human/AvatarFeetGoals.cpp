#include "Runtime/Animation/Runtime/Human/AvatarEvaluation.h"

#include "Runtime/Animation/Runtime/Clips/RootMotionResult.h"
#include "Runtime/Animation/Runtime/Constants/AvatarEvalMemory.h"
#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Human/MuscleAxes.h"
#include "Runtime/Animation/Runtime/Math/Approximations.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"

#include <algorithm>
#include <cmath>

namespace AvatarFeetGoalsDetail
{
// Speeds (metres and radians per second) below which a stabilised foot may not move at all, and
// above which it may move twice as fast.
const float kStillTranslationSpeed = 0.1f;
const float kFastTranslationSpeed = 1.0f;
const float kStillRotationSpeed = 0.17453292f;
const float kFastRotationSpeed = 1.7453293f;
const float kTangentGuard = 0.000001f;

float Length3(const float4& v)
{
    return std::sqrt(Dot3(v, v));
}

// 2 × (atan(x / w), atan(y / w), atan(z / w)), w at least 1e-6 in magnitude.
float4 RotationVector(const float4& q)
{
    const float w = std::fabs(q.w) < kTangentGuard ? kTangentGuard : q.w;
    return float4{2.0f * ApproxAtan(q.x / w), 2.0f * ApproxAtan(q.y / w), 2.0f * ApproxAtan(q.z / w), 0.0f};
}

float4 RotationFromVector(const float4& r)
{
    const float4 t = HalfAngleTangents(r);
    return Normalize4(float4{t.x, t.y, t.z, 1.0f});
}

// How far a foot moving at `speed` may go, as a rate.
float SpeedLimit(float speed, float still, float fast)
{
    if (!(speed > still))
        return 0.0f;
    return speed > fast ? 2.0f * speed : speed;
}

// The share of an offset moving at `rate` that the limit allows. An infinite rate (a time step of
// 0) allows nothing, so the foot stays where it was.
float AllowedShare(float limit, float rate)
{
    if (std::isinf(rate))
        return 0.0f;
    return std::min(limit, rate) / rate;
}
}

void AvatarSetFootGoal(const AvatarConstant& constant, const AvatarEvalInput& input, AvatarEvalWorkspace& workspace,
                       AvatarEvalMemory& memory, const AvatarEvalOutput& output, bool left)
{
    using namespace AvatarFeetGoalsDetail;
    const Human* human = GetEvaluatedHuman(constant);
    if (human == nullptr || workspace.m_IKHumanPose == nullptr)
        return;
    HumanGoal& goal = workspace.m_IKHumanPose->m_GoalArray[left ? kLeftFootGoal : kRightFootGoal];
    xform& foot = left ? memory.m_LeftFootX : memory.m_RightFootX;
    const float dt = input.m_DeltaTime;
    const xform& M = memory.m_AvatarX;
    const xform& O = output.m_AvatarX;

    const float4 conjM = QuatConj(M.q);
    float translationSpeed = Length3(QuatRotate(conjM, O.t - M.t)) / dt;
    float rotationSpeed = Length3(RotationVector(QuatMul(conjM, O.q))) / dt;
    goal.m_WeightT = 1.0f;
    goal.m_WeightR = 1.0f;

    xform G = goal.m_X;
    if (input.m_StabilizeFeet && !memory.m_FirstEval)
    {
        if (const RootMotionResult* motion = workspace.m_RootMotion)
        {
            translationSpeed += left ? motion->m_LeftFootSpeedT : motion->m_RightFootSpeedT;
            rotationSpeed += left ? motion->m_LeftFootSpeedQ : motion->m_RightFootSpeedQ;
        }
        const float4 conjF = QuatConj(foot.q);
        float4 e = QuatMul(conjF, G.q);
        float4 c = QuatRotate(conjF, G.t - foot.t);
        const float distance = Length3(c);
        if (distance > 0.0f)
        {
            const float limit = SpeedLimit(translationSpeed, kStillTranslationSpeed, kFastTranslationSpeed);
            c = c * AllowedShare(limit, distance / dt);
        }
        const float4 r = RotationVector(e);
        const float angle = Length3(r);
        if (angle > 0.0f)
        {
            const float limit = SpeedLimit(rotationSpeed, kStillRotationSpeed, kFastRotationSpeed);
            e = RotationFromVector(r * AllowedShare(limit, angle / dt));
        }
        foot.t = float3(foot.t + QuatRotate(foot.q, foot.s * c));
        foot.q = QuatMul(foot.q, e);
        G = xform{foot.t, foot.q, foot.s};
    }

    const float side = (left ? -1.0f : 1.0f) * human->m_Scale * human->m_FeetSpacing;
    const float4 offset = QuatRotate(G.q, float4{0.0f, 0.0f, side, 0.0f});
    G.t.x += offset.x * M.s.x;
    G.t.z += offset.z * M.s.z;
    goal.m_X = G;
}
