#include "Runtime/Animation/Runtime/Human/LookAt.h"

#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Human/HumanMuscles.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Human/HumanUtilities.h"
#include "Runtime/Animation/Runtime/Math/Approximations.h"
#include "Runtime/Animation/Runtime/Math/Rotation.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"

#include <cmath>
#include <initializer_list>

namespace LookAtDetail
{
const float4 kHeadAxis{0.0f, 1.0f, 0.0f, 0.0f};
const float4 kEyeAxis{-1.0f, 0.0f, 0.0f, 0.0f};

float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

float4 Weight3(float w)
{
    return float4{w, w, w, w};
}

int32_t NodeOf(const Human& human, int32_t bone)
{
    return human.m_HumanBoneIndex[bone];
}

float4 FrameOf(const Human& human, const SkeletonPose& global, int32_t bone)
{
    const int32_t node = NodeOf(human, bone);
    return ApplyBonePostRotation(human, node, global.m_X[node].q);
}

// The point the eyes look from: between the eyes when both are present, else the head.
float4 LookFrom(const Human& human, const SkeletonPose& global)
{
    const xform& head = global.m_X[NodeOf(human, kHead)];
    if (NodeOf(human, kLeftEye) < 0 || NodeOf(human, kRightEye) < 0)
        return head.t;
    const SkeletonPose& rest = *human.m_SkeletonPose;
    const float4 between = (rest.m_X[NodeOf(human, kLeftEye)].t + rest.m_X[NodeOf(human, kRightEye)].t) * 0.5f;
    return head.t + QuatRotate(head.q, head.s * between);
}

struct Context
{
    const Human& human;
    const Skeleton& skeleton;
    SkeletonPose& local;
    SkeletonPose& global;

    int32_t Node(int32_t bone) const { return NodeOf(human, bone); }
    bool Has(int32_t bone) const { return Node(bone) >= 0; }
    const xform& Global(int32_t bone) const { return global.m_X[Node(bone)]; }
    float4 Frame(int32_t bone) const { return FrameOf(human, global, bone); }
    float4 LookFrom() const { return LookAtDetail::LookFrom(human, global); }

    // The node's global rotation turned by R, and its local rotation solved against its parent.
    void Turn(int32_t bone, const float4& R)
    {
        const int32_t node = Node(bone);
        xform& g = global.m_X[node];
        g.q = Normalize4(QuatMul(R, g.q));
        const int32_t parent = skeleton.m_Node[node].m_ParentId;
        local.m_X[node].q = parent == -1 ? g.q : Normalize4(QuatMul(QuatConj(global.m_X[parent].q), g.q));
    }

    void Compose(int32_t bone, int32_t top) { ComposeSkeletonGlobalPose(skeleton, local, global, Node(bone), Node(top)); }
};

// The target moved so that it lies within the turn the clamp weight allows from the head's look
// direction; beyond that the turn fades towards none.
float4 ClampTarget(const Human& human, const SkeletonPose& global, const float4& target, float clampWeight)
{
    const float4 E = LookFrom(human, global);
    const float4 toTarget = target - E;
    const float distance = std::sqrt(Dot3(toTarget, toTarget));
    const float4 look = QuatRotate(FrameOf(human, global, kHead), float4{0.0f, -distance, 0.0f, 0.0f});
    float4 q = ShortestArcRotation(look, toTarget);
    if (q.w < 0.0f)
        q = -q;
    const float limit = CosTurns((1.0f - clampWeight) * 0.25f);
    if (q.w < limit)
    {
        const float k = (limit - q.w) / limit;
        q = float4{(1.0f - k) * q.x, (1.0f - k) * q.y, (1.0f - k) * q.z, limit + k * (1.0f - limit)};
    }
    return E + QuatRotate(q, look);
}
}

float4 ClampLookAtTarget(const Human& human, const SkeletonPose& global, const float4& target, float clampWeight)
{
    return LookAtDetail::ClampTarget(human, global, target, clampWeight);
}

void SolveLookAt(const Human& human, const HumanPose& humanPose, SkeletonPose& local, SkeletonPose& global)
{
    using namespace LookAtDetail;
    Context c{human, *human.m_Skeleton, local, global};
    const float4& weights = humanPose.m_LookAtWeight;
    const float clampWeight = Clamp01(weights.x), bodyWeight = Clamp01(weights.y);
    const float headWeight = Clamp01(weights.z), eyesWeight = Clamp01(weights.w);
    float4 target = humanPose.m_LookAtPosition;

    if (clampWeight > 0.0f)
        target = ClampTarget(human, global, target, clampWeight);

    if (bodyWeight > 0.0f)
    {
        const bool chest = c.Has(kChest);
        const float4 spineTurn = ComputeAimRotation(c.Global(kSpine).t, c.Global(kHead).t, c.Frame(kHead), kHeadAxis, target,
                                                    Weight3(chest ? bodyWeight * 0.5f : bodyWeight));
        c.Turn(kSpine, spineTurn);
        c.Compose(kHead, kSpine);
        if (chest)
            c.Turn(kChest, ComputeAimRotation(c.Global(kChest).t, c.Global(kHead).t, c.Frame(kHead), kHeadAxis, target,
                                              Weight3(bodyWeight)));
    }

    if (headWeight > 0.0f)
    {
        c.Compose(kHead, kSpine);
        if (c.Has(kNeck))
            c.Turn(kNeck, ComputeAimRotation(c.Global(kNeck).t, c.LookFrom(), c.Frame(kHead), kHeadAxis, target,
                                             Weight3(headWeight * 0.5f)));
        // A fixed count of iterations: the first starts from the head before the neck turned.
        for (int32_t i = 0; i < 3; ++i)
        {
            c.Turn(kHead, ComputeAimRotation(c.Global(kHead).t, c.LookFrom(), c.Frame(kHead), kHeadAxis, target,
                                             Weight3(headWeight * headWeight)));
            c.Compose(kHead, kHead);
        }
    }

    if (eyesWeight > 0.0f)
    {
        for (int32_t eye : {kLeftEye, kRightEye})
        {
            if (!c.Has(eye))
                continue;
            c.Compose(eye, kSpine);
            c.Turn(eye, ComputeAimRotation(c.Global(eye).t, c.Global(eye).t, c.Frame(eye), kEyeAxis, target, Weight3(eyesWeight)));
        }
    }
}
