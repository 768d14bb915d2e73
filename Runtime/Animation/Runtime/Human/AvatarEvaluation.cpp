#include "Runtime/Animation/Runtime/Human/AvatarEvaluation.h"

#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"
#include "Runtime/Animation/Runtime/Constants/AvatarEvalMemory.h"
#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Human/HumanIK.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Human/HumanRetargeting.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"

namespace AvatarEvaluationDetail
{
// A goal or look-at request lasts one pass.
void ClearIKWeights(HumanPose& pose)
{
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_WeightT = 0.0f;
        goal.m_WeightR = 0.0f;
        goal.m_HintWeightT = 0.0f;
    }
    pose.m_LookAtWeight = float4{0.0f, 0.0f, 0.0f, 0.0f};
}

bool NeedsIK(const HumanPose& pose)
{
    const float4& lookAt = pose.m_LookAtWeight;
    if (lookAt.x > 0.0f || lookAt.y > 0.0f || lookAt.z > 0.0f || lookAt.w > 0.0f)
        return true;
    for (const HumanGoal& goal : pose.m_GoalArray)
    {
        if (goal.m_WeightT > 0.0f || goal.m_WeightR > 0.0f || goal.m_HintWeightT > 0.0f)
            return true;
    }
    return false;
}
}

void AvatarRetargetHumanPose(const AvatarConstant& constant, const AvatarEvalInput& input, AvatarEvalWorkspace& workspace,
                             AvatarEvalMemory& memory, AvatarEvalOutput& output, bool copyPose)
{
    const Human* human = GetEvaluatedHuman(constant);
    if (human == nullptr)
        return;
    HumanPose& body = *workspace.m_HumanPose;
    HumanPose& ik = *workspace.m_IKHumanPose;
    const xform placement = memory.m_AvatarX;
    // The IK pose receives the working copy, so the second pose is a copy of it.
    HumanPose second;
    const HumanPose* secondPose = nullptr;
    if (copyPose)
        CopyHumanPose(body, ik, false);
    else
    {
        ResetHumanPose(second);
        CopyHumanPose(second, ik, false);
        secondPose = &second;
    }
    RetargetHumanToSkeletonPose(*human, body, secondPose, placement, ik, *output.m_LocalPose, *output.m_GlobalPose);
    AvatarEvaluationDetail::ClearIKWeights(ik);
    if (input.m_IKOnFeet)
    {
        AvatarSetFootGoal(constant, input, workspace, memory, output, true);
        AvatarSetFootGoal(constant, input, workspace, memory, output, false);
    }
}

void AvatarEvaluateIK(const AvatarConstant& constant, const AvatarEvalInput&, AvatarEvalWorkspace& workspace,
                      AvatarEvalMemory& memory, AvatarEvalOutput& output, bool computeHints)
{
    const Human* human = GetEvaluatedHuman(constant);
    if (human == nullptr)
        return;
    HumanPose& ik = *workspace.m_IKHumanPose;
    SkeletonPose& local = *output.m_LocalPose;
    SkeletonPose& global = *output.m_GlobalPose;
    const bool needsIK = AvatarEvaluationDetail::NeedsIK(ik);
    local.m_X[0] = ik.m_RootX;
    if (computeHints || needsIK)
    {
        ComposeSkeletonGlobalPoseAll(*human->m_Skeleton, local, global);
        if (computeHints)
        {
            for (int32_t goal = 0; goal < kGoalCount; ++goal)
                ik.m_GoalArray[goal].m_HintT = GetHumanGoalHintPosition(*human, global, goal);
        }
        if (needsIK)
            EvaluateHumanIK(*human, ik, local, global, *output.m_ScratchPose);
    }
    memory.m_LeftFootX = ik.m_GoalArray[kLeftFootGoal].m_X;
    memory.m_RightFootX = ik.m_GoalArray[kRightFootGoal].m_X;
    AvatarEvaluationDetail::ClearIKWeights(ik);
}

void AvatarWriteSkeletonPose(const AvatarConstant& constant, const AvatarEvalInput&, AvatarEvalWorkspace& workspace,
                             AvatarEvalMemory& memory, AvatarEvalOutput& output)
{
    const Human* human = GetEvaluatedHuman(constant);
    if (human == nullptr)
        return;
    const Skeleton& humanSkeleton = *human->m_Skeleton;
    const Skeleton& avatarSkeleton = *constant.m_AvatarSkeleton;
    SkeletonPose& pose = *output.m_GlobalPose;
    CopySkeletonPose(*output.m_LocalPose, pose);
    DistributeLimbTwist(*human, pose, *output.m_ScratchPose);

    const int32_t* humanToAvatar = constant.m_HumanSkeletonIndexArray.Get();
    const int32_t n = humanToAvatar[0];
    SkeletonPose& W = *workspace.m_SkeletonPose;
    CopySkeletonPose(*constant.m_AvatarSkeletonPose, W);
    W.m_X[0] = memory.m_AvatarX;

    // The hips, expressed under the avatar node the human root stands on.
    const int32_t hips = human->m_HumanBoneIndex[kHips];
    ComposeSkeletonGlobalPose(humanSkeleton, pose, pose, hips, hips);
    ComposeSkeletonGlobalPose(avatarSkeleton, W, W, n, 0);
    pose.m_X[0] = W.m_X[n];
    DecomposeSkeletonLocalPose(avatarSkeleton, W, W, n, 0);
    DecomposeSkeletonLocalPose(humanSkeleton, pose, pose, hips, hips);
    pose.m_X[0] = W.m_X[n];

    // Human nodes without an avatar node have nowhere to go.
    for (uint32_t i = 0; i < constant.m_HumanSkeletonIndexCount; ++i)
    {
        if (humanToAvatar[i] >= 0)
            W.m_X[humanToAvatar[i]] = pose.m_X[i];
    }
}

void AvatarUpdateFirstEval(AvatarEvalMemory& memory, float deltaTime)
{
    // Stored only when it changes: the memory's line then stays in the cache of the worker that
    // evaluates the Animator, rather than going back and forth with the main thread every frame.
    const uint8_t firstEval = memory.m_FirstEval && deltaTime == 0.0f ? 1 : 0;
    if (memory.m_FirstEval != firstEval)
        memory.m_FirstEval = firstEval;
}
