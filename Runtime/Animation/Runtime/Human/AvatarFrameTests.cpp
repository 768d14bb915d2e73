// The humanoid frame as the Animator runs it: root motion, its integration, retargeting with IK on
// feet and stabilised feet, the IK pass (with goals and look-at that scripts set on some frames)
// and the write into the avatar skeleton, for many animators, each step kind one job set over all
// of them.

#include "Runtime/Animation/Runtime/Human/AvatarEvaluation.h"

#include "Runtime/Animation/Runtime/Human/Testing/AvatarAnimators.h"
#include "Runtime/Animation/Runtime/Math/Testing/VectorTestSupport.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace AvatarFrameTests
{
using namespace HumanoidRig;

const int kAnimatorCount = 64;
const int kFrameCount = 300;

enum StepKind
{
    kStepRootMotion,
    kStepIntegrate,
    kStepRetarget,
    kStepIK,
    kStepWrite,
    kStepFirstEval,
    kStepKindCount
};

struct Crowd
{
    const AvatarConstant* constant;
    const std::vector<HumanPose>* cycle;
    std::vector<std::unique_ptr<AnimatorRecords>> animators;
    int frame = 0;
    int kind = 0;

    float DeltaTime() const { return frame == 0 ? 0.0f : kFrameTime; }
};

// What the controller, the playables and the Animator's settings hand this animator this frame.
void PrepareFrame(const Crowd& crowd, AnimatorRecords& a, int index)
{
    const int sample = (crowd.frame + 7 * index) % kWalkCycleFrames;
    // The controller evaluates both human poses: the body pose and the pose the IK starts from.
    CopyHumanPose(*a.workspace->m_HumanPose, (*crowd.cycle)[sample], false);
    CopyHumanPose(*a.workspace->m_IKHumanPose, (*crowd.cycle)[(sample + 1) % kWalkCycleFrames], false);
    FillWalkRootMotion(*a.workspace->m_RootMotion, crowd.frame + index, crowd.DeltaTime());
    a.input->m_DeltaTime = crowd.DeltaTime();
    a.input->m_PivotCorrectionFactor = 1.0f;
    a.input->m_StabilizeFeet = index % 2 == 0;
    a.input->m_IKOnFeet = true;
}

// A script's IK request on some frames: the left hand towards a point and a look at another.
void ScriptIK(const Crowd& crowd, AnimatorRecords& a, int index)
{
    if ((crowd.frame + index) % 5 != 2)
        return;
    HumanPose& ik = *a.workspace->m_IKHumanPose;
    const xform& avatar = a.memory->m_AvatarX;
    HumanGoal& hand = ik.m_GoalArray[kLeftHandGoal];
    hand.m_X.t = float3(avatar.t + QuatRotate(avatar.q, float4{0.35f, 1.2f, 0.35f, 0.0f}));
    hand.m_WeightT = 0.7f;
    hand.m_HintWeightT = 0.5f;
    ik.m_LookAtPosition = float3(avatar.t + QuatRotate(avatar.q, float4{-0.5f, 1.7f, 2.0f, 0.0f}));
    ik.m_LookAtWeight = float4{0.5f, 0.3f, 0.8f, 1.0f};
}

void RunStep(void* userData, unsigned index)
{
    Crowd& crowd = *static_cast<Crowd*>(userData);
    AnimatorRecords& a = *crowd.animators[index];
    const AvatarConstant& c = *crowd.constant;
    switch (crowd.kind)
    {
        case kStepRootMotion:
            PrepareFrame(crowd, a, int(index));
            AvatarEvaluateRootMotion(c, *a.input, *a.workspace, *a.memory, *a.output);
            break;
        case kStepIntegrate: AvatarIntegrateRootMotion(c, *a.input, *a.workspace, *a.memory); break;
        case kStepRetarget:
            AvatarRetargetHumanPose(c, *a.input, *a.workspace, *a.memory, *a.output, false);
            a.output->m_IKRequested = true;
            a.output->m_ComputeHints = true;
            break;
        case kStepIK:
            ScriptIK(crowd, a, int(index));
            if (a.output->m_IKRequested)
                AvatarEvaluateIK(c, *a.input, *a.workspace, *a.memory, *a.output, a.output->m_ComputeHints);
            break;
        case kStepWrite: AvatarWriteSkeletonPose(c, *a.input, *a.workspace, *a.memory, *a.output); break;
        default: AvatarUpdateFirstEval(*a.memory, crowd.DeltaTime()); break;
    }
}

uint64_t HashBytes(uint64_t hash, const void* data, size_t size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

struct RunResult
{
    std::vector<std::vector<xform>> poses;
    std::vector<uint64_t> hashes;
    size_t requestsDuringFrames = 0;
    bool finite = true;
    float distanceWalked = 0.0f;
};

// 300 frames of the crowd, each step kind one job set of one job per animator (workers 0: the
// calling thread runs them in order).
RunResult RunCrowd(const AvatarConstant& constant, const std::vector<HumanPose>& cycle, int workers)
{
    RecordingRuntimeAllocator allocator;
    ValueArrayConstant* values = CreateUniformValueArrayConstant(1, 1, allocator);
    Crowd crowd;
    crowd.constant = &constant;
    crowd.cycle = &cycle;
    for (int i = 0; i < kAnimatorCount; ++i)
    {
        crowd.animators.emplace_back(new AnimatorRecords(constant, *values, allocator));
        crowd.animators.back()->memory->m_AvatarX =
            xform{float3(2.0f * float(i % 8), 0.0f, 2.0f * float(i / 8)), AxisRotation(1, 0.1 * i), float3(1.0f, 1.0f, 1.0f, 1.0f)};
    }
    if (workers > 0)
        CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", workers);
    RunResult result;
    result.hashes.assign(kAnimatorCount, 1469598103934665603ull);
    const size_t requests = allocator.Requests().size();
    for (crowd.frame = 0; crowd.frame < kFrameCount; ++crowd.frame)
    {
        for (crowd.kind = 0; crowd.kind < kStepKindCount; ++crowd.kind)
        {
            if (workers > 0)
            {
                JobToken token;
                EnqueueJobForEach(token, RunStep, &crowd, kAnimatorCount);
                WaitJobToken(token);
            }
            else
            {
                for (int i = 0; i < kAnimatorCount; ++i)
                    RunStep(&crowd, unsigned(i));
            }
        }
        for (int i = 0; i < kAnimatorCount; ++i)
        {
            const SkeletonPose& pose = *crowd.animators[i]->workspace->m_SkeletonPose;
            result.hashes[i] = HashBytes(result.hashes[i], pose.m_X.Get(), sizeof(xform) * pose.m_Count);
        }
    }
    result.requestsDuringFrames = allocator.Requests().size() - requests;
    if (workers > 0)
        DestroyMainJobWorkerPool();
    for (int i = 0; i < kAnimatorCount; ++i)
    {
        const AnimatorRecords& a = *crowd.animators[i];
        const SkeletonPose& pose = *a.workspace->m_SkeletonPose;
        result.poses.emplace_back(pose.m_X.Get(), pose.m_X.Get() + pose.m_Count);
        for (const xform& x : result.poses.back())
            result.finite = result.finite && std::isfinite(x.t.x + x.t.y + x.t.z + x.q.x + x.q.y + x.q.z + x.q.w);
        const float4 start{2.0f * float(i % 8), 0.0f, 2.0f * float(i / 8), 0.0f};
        const float4 moved = a.memory->m_AvatarX.t - start;
        result.distanceWalked += std::sqrt(Dot3(moved, moved)) / float(kAnimatorCount);
    }
    crowd.animators.clear();
    FreeValueArrayConstant(values, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
    return result;
}

TEST(AvatarFrame, CrowdsOnZeroAndFourWorkersAndOnTheBlobEndWithTheSameBytes)
{
    RecordingRuntimeAllocator allocator;
    Rig rig;
    BuildHumanoidRig(rig, allocator);
    std::vector<HumanPose> cycle;
    BuildWalkCycle(rig, allocator, cycle);
    // The pooled crowd reads the packed image the Avatar asset keeps, the other the builder's records.
    ASSERT_NE(nullptr, rig.blob);
    EXPECT_EQ(nullptr, ValidateAvatarConstant(*rig.blob));
    const RunResult alone = RunCrowd(*rig.constant, cycle, 0);
    const RunResult pooled = RunCrowd(*rig.blob, cycle, 4);
    EXPECT_TRUE(alone.finite);
    // Ten seconds at about 1.2 per second along a turning path, corrected towards the feet pivot.
    EXPECT_GT(alone.distanceWalked, 6.0f);
    EXPECT_EQ(0u, alone.requestsDuringFrames);
    EXPECT_EQ(0u, pooled.requestsDuringFrames);
    for (int i = 0; i < kAnimatorCount; ++i)
    {
        EXPECT_EQ(alone.hashes[i], pooled.hashes[i]) << i;
        ASSERT_EQ(alone.poses[i].size(), pooled.poses[i].size());
        EXPECT_EQ(0, memcmp(alone.poses[i].data(), pooled.poses[i].data(), sizeof(xform) * alone.poses[i].size())) << i;
    }
    // Animators at different places of the cycle end differently.
    EXPECT_NE(0, memcmp(alone.poses[0].data(), alone.poses[1].data(), sizeof(xform) * alone.poses[0].size()));
    FreeHumanoidRig(rig, allocator);
}

TEST(AvatarFrame, AMemoryCopiedByBlobRunsInStepWithItsOriginal)
{
    RecordingRuntimeAllocator allocator;
    Rig rig;
    BuildHumanoidRig(rig, allocator);
    std::vector<HumanPose> cycle;
    BuildWalkCycle(rig, allocator, cycle);
    ValueArrayConstant* values = CreateUniformValueArrayConstant(1, 1, allocator);
    Crowd original, twin;
    original.constant = twin.constant = rig.constant;
    original.cycle = twin.cycle = &cycle;
    original.animators.emplace_back(new AnimatorRecords(*rig.constant, *values, allocator));
    original.animators[0]->memory->m_AvatarX.t = float3(1.0f, 0.0f, -3.0f);
    for (int frame = 0; frame < kFrameCount; ++frame)
    {
        if (frame == 100)
        {
            // The twin starts from fresh records and an image of the original's memory.
            twin.animators.emplace_back(new AnimatorRecords(*rig.constant, *values, allocator));
            AnimatorRecords& copy = *twin.animators[0];
            FreeAvatarEvalMemory(copy.memory, allocator);
            uint32_t size = 0;
            copy.memory = CreateAvatarEvalMemoryBlob(*original.animators[0]->memory, allocator, size);
            ASSERT_NE(nullptr, copy.memory);
            EXPECT_EQ(AvatarEvalMemoryBlobSize(), size);
        }
        for (Crowd* crowd : {&original, &twin})
        {
            if (crowd->animators.empty())
                continue;
            crowd->frame = frame;
            for (crowd->kind = 0; crowd->kind < kStepKindCount; ++crowd->kind)
                RunStep(crowd, 0);
        }
        if (twin.animators.empty())
            continue;
        const AnimatorRecords& a = *original.animators[0];
        const AnimatorRecords& b = *twin.animators[0];
        ASSERT_EQ(0, memcmp(a.memory, b.memory, sizeof(AvatarEvalMemory))) << frame;
        const SkeletonPose& pa = *a.workspace->m_SkeletonPose;
        ASSERT_EQ(0, memcmp(pa.m_X.Get(), b.workspace->m_SkeletonPose->m_X.Get(), sizeof(xform) * pa.m_Count)) << frame;
        // Stabilised feet and the pivot keep moving the memory.
        if (frame == 200)
        {
            EXPECT_NE(a.memory->m_LeftFootX.t.z, 0.0f);
        }
    }
    original.animators.clear();
    twin.animators.clear();
    FreeValueArrayConstant(values, allocator);
    FreeHumanoidRig(rig, allocator);
}
}
