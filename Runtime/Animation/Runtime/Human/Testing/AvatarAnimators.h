#pragma once
// Test support: one animator's avatar evaluation records made for a constant the way the Animator
// makes them (input, memory, output, a full-human workspace with its values and root motion), and
// the pose samples a humanoid frame feeds them: a walk cycle of body poses with their goals as the
// skeleton-to-human direction reads them, and the root motion of each frame.

#include "Runtime/Animation/Runtime/Clips/RootMotionResult.h"
#include "Runtime/Animation/Runtime/Constants/AvatarEvalMemory.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Human/HumanRetargeting.h"
#include "Runtime/Animation/Runtime/Human/Testing/HumanoidRig.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"

#include <cmath>
#include <vector>

namespace HumanoidRig
{
struct AnimatorRecords
{
    RuntimeAllocator& allocator;
    AvatarEvalInput* input = nullptr;
    AvatarEvalMemory* memory = nullptr;
    AvatarEvalOutput* output = nullptr;
    AvatarEvalWorkspace* workspace = nullptr;

    AnimatorRecords(const AvatarConstant& constant, const ValueArrayConstant& values, RuntimeAllocator& runtimeAllocator)
        : allocator(runtimeAllocator)
    {
        input = CreateAvatarEvalInput(constant, allocator);
        memory = CreateAvatarEvalMemory(constant, allocator);
        output = CreateAvatarEvalOutput(constant, allocator);
        workspace = CreateAvatarEvalWorkspace(constant, true, false, allocator);
        AllocAvatarEvalWorkspaceValues(*workspace, true, values, allocator);
    }
    ~AnimatorRecords()
    {
        FreeAvatarEvalWorkspaceValues(*workspace, allocator);
        FreeAvatarEvalWorkspace(workspace, allocator);
        FreeAvatarEvalOutput(output, allocator);
        FreeAvatarEvalMemory(memory, allocator);
        FreeAvatarEvalInput(input, allocator);
    }
    AnimatorRecords(const AnimatorRecords&) = delete;
    AnimatorRecords& operator=(const AnimatorRecords&) = delete;
};

const int kWalkCycleFrames = 40;
const float kFrameTime = 1.0f / 30.0f;

// The walk cycle's body poses as clip evaluation gives them: legs, knees and arms swinging, read
// back through the rig so that root and goals are where the muscles put them.
inline void BuildWalkCycle(const Rig& rig, RuntimeAllocator& allocator, std::vector<HumanPose>& cycle)
{
    WorkPoses work(rig, allocator);
    cycle.resize(kWalkCycleFrames);
    for (int frame = 0; frame < kWalkCycleFrames; ++frame)
    {
        const float phase = 6.2831855f * float(frame) / float(kWalkCycleFrames);
        const float s = std::sin(phase), c = std::cos(phase);
        HumanPose muscles, placed;
        ResetHumanPose(muscles);
        muscles.m_RootX.t = float3(0.0f, 1.0f + 0.02f * c, 0.0f);
        muscles.m_RootX.q = Normalize4(float4{0.0f, 0.05f * s, 0.0f, 1.0f});
        muscles.m_DoFArray[18] = 0.5f + 0.4f * s;
        muscles.m_DoFArray[26] = 0.5f - 0.4f * s;
        muscles.m_DoFArray[21] = 0.7f + 0.25f * c;
        muscles.m_DoFArray[29] = 0.7f - 0.25f * c;
        muscles.m_DoFArray[23] = 0.2f * s;
        muscles.m_DoFArray[31] = -0.2f * s;
        muscles.m_DoFArray[36] = 0.3f;
        muscles.m_DoFArray[45] = 0.3f;
        muscles.m_DoFArray[37] = -0.3f * s;
        muscles.m_DoFArray[46] = 0.3f * s;
        muscles.m_DoFArray[39] = 0.5f + 0.1f * c;
        muscles.m_DoFArray[48] = 0.5f - 0.1f * c;
        muscles.m_DoFArray[2] = 0.1f * s;
        muscles.m_DoFArray[11] = -0.1f * s;
        for (int32_t m = 0; m < kHandMuscleCount; ++m)
        {
            muscles.m_LeftHandPose.m_DoFArray[m] = 0.3f * c;
            muscles.m_RightHandPose.m_DoFArray[m] = -0.3f * c;
        }
        RetargetHumanToSkeletonPose(*rig.human, muscles, nullptr, IdentityXform(), placed, work[0], work[1]);
        HumanPose& pose = cycle[frame];
        ResetHumanPose(pose);
        RetargetSkeletonToHumanPose(*rig.human, work[0], pose, work[2], work[3], work[4], work[5], nullptr);
        // The skeleton gives goals relative to the root, as clips store them; an evaluated pose
        // carries them into the root's frame.
        for (HumanGoal& goal : pose.m_GoalArray)
            goal.m_X = XformMul(pose.m_RootX, goal.m_X);
    }
}

// The root motion of a walking frame: forward at 1.2 per second with a slow turn, the feet moving
// in turn.
inline void FillWalkRootMotion(RootMotionResult& motion, int frame, float deltaTime)
{
    ResetRootMotionResult(motion);
    const float phase = 6.2831855f * float(frame) / float(kWalkCycleFrames);
    motion.m_DeltaTime = deltaTime;
    motion.m_Velocity = float4{0.1f * std::sin(phase), 0.0f, 1.2f, 0.0f};
    motion.m_AngularVelocity = float4{0.0f, 0.2f * std::cos(0.5f * phase), 0.0f, 0.0f};
    const float left = 0.04f * (1.0f + std::sin(phase)), right = 0.04f * (1.0f - std::sin(phase));
    motion.m_LeftFootX.t = float3(0.0f, 0.0f, left);
    motion.m_RightFootX.t = float3(0.0f, 0.0f, right);
    motion.m_LeftFootSpeedT = deltaTime > 0.0f ? left / deltaTime : 0.0f;
    motion.m_RightFootSpeedT = deltaTime > 0.0f ? right / deltaTime : 0.0f;
    motion.m_FeetPivotActive = 1.0f;
}
}
