#include "Runtime/Animation/Runtime/Human/HumanIK.h"

#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Human/HumanMuscles.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Human/LimbIK.h"
#include "Runtime/Animation/Runtime/Human/LookAt.h"
#include "Runtime/Animation/Runtime/Human/MuscleAxes.h"
#include "Runtime/Animation/Runtime/Math/Rotation.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"

namespace HumanIKDetail
{
struct GoalChain
{
    int32_t end, upper, middle;
    bool leg;
};

const GoalChain kGoalChains[kGoalCount] = {
    {kLeftFoot, kLeftUpperLeg, kLeftLowerLeg, true},
    {kRightFoot, kRightUpperLeg, kRightLowerLeg, true},
    {kLeftHand, kLeftUpperArm, kLeftLowerArm, false},
    {kRightHand, kRightUpperArm, kRightLowerArm, false},
};

// The hint step leaves limbs bent less than this share of their length alone.
const float kHintThreshold = 0.05f;
const float kEndTwistThreshold = 0.05f;

float Weight(float w)
{
    return w < 1.0f ? w : 1.0f;
}
}

void EvaluateHumanIK(const Human& human, const HumanPose& humanPose, SkeletonPose& local, SkeletonPose& global,
                     SkeletonPose& work)
{
    using namespace HumanIKDetail;
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t hips = human.m_HumanBoneIndex[kHips];
    SolveLookAt(human, humanPose, local, global);

    for (int32_t g = 0; g < kGoalCount; ++g)
    {
        const GoalChain& chain = kGoalChains[g];
        const HumanGoal& goal = humanPose.m_GoalArray[g];
        const int32_t E = human.m_HumanBoneIndex[chain.end];
        const int32_t U = human.m_HumanBoneIndex[chain.upper];
        const int32_t M = human.m_HumanBoneIndex[chain.middle];
        if (goal.m_WeightT > 0.0f)
        {
            const float w = Weight(goal.m_WeightT);
            ComposeSkeletonGlobalPose(skeleton, local, global, E, hips);
            // The stretch sees the blended target; the two-bone solve aims at the goal itself.
            const float4 P = global.m_X[E].t;
            const float4 blended = P + (goal.m_X.t - P) * w;
            const float stretch = (chain.leg ? human.m_LegStretch : human.m_ArmStretch) * w;
            StretchLimb(skeleton, U, M, E, blended, float4{stretch, stretch, stretch, stretch}, local, global);
            ComposeSkeletonGlobalPose(skeleton, local, global, E, U);
            SolveTwoBoneLimb(skeleton, U, M, E, goal.m_X.t, w, local, global);
        }
        if (goal.m_HintWeightT > 0.0f)
        {
            ComposeSkeletonGlobalPose(skeleton, local, global, E, U);
            ApplyLimbHint(skeleton, U, M, E, goal.m_HintT, Weight(goal.m_HintWeightT), local, global, kHintThreshold);
        }
    }

    for (int32_t g = 0; g < kGoalCount; ++g)
    {
        const GoalChain& chain = kGoalChains[g];
        const HumanGoal& goal = humanPose.m_GoalArray[g];
        if (!(goal.m_WeightR > 0.0f))
            continue;
        const float w = Weight(goal.m_WeightR);
        const int32_t E = human.m_HumanBoneIndex[chain.end];
        ComposeSkeletonGlobalPose(skeleton, local, global, E, hips);
        // The goal rotation is a rotation of the end bone's frame, not of the bone itself.
        const float4 frame = ApplyBonePostRotation(human, E, global.m_X[E].q);
        const float4 blended = NlerpQuaternion(frame, goal.m_X.q, w);
        const float4 rotation = RemoveBonePostRotation(human, E, blended);
        const int32_t parent = skeleton.m_Node[E].m_ParentId;
        local.m_X[E].q = Normalize4(QuatMul(QuatConj(global.m_X[parent].q), rotation));
        TransferEndBoneTwist(human, local, work, chain.middle, chain.end, kEndTwistThreshold, 1);
    }
}
