#include "Runtime/Animation/Runtime/Clips/MuscleClipPreparation.h"

#include "Runtime/Animation/Runtime/Clips/Clip.h"
#include "Runtime/Animation/Runtime/Clips/ClipMuscleConstant.h"
#include "Runtime/Animation/Runtime/Clips/MuscleClipMath.h"
#include "Runtime/Animation/Runtime/Human/HumanPoseAlgebra.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"
#include "Runtime/Serialize/RuntimeAllocator.h"

#include <cmath>

namespace
{
// A cache and sample buffers for one clip, released with the allocator that made them.
class ClipSampler
{
public:
    ClipSampler(const Clip& clip, RuntimeAllocator& allocator, int bufferCount)
        : m_Clip(clip), m_Allocator(allocator), m_Cache(AllocClipEvalCache(clip, allocator))
    {
        for (int i = 0; i < bufferCount; ++i)
            m_Buffers[i] = AllocClipSampleBuffer(clip, allocator);
        for (int i = bufferCount; i < 2; ++i)
            m_Buffers[i] = nullptr;
        m_Complete = m_Cache != nullptr && m_Buffers[0] != nullptr && (bufferCount < 2 || m_Buffers[1] != nullptr);
    }
    ~ClipSampler()
    {
        FreeClipSampleBuffer(m_Buffers[1], m_Allocator);
        FreeClipSampleBuffer(m_Buffers[0], m_Allocator);
        FreeClipEvalCache(m_Cache, m_Allocator);
    }
    ClipSampler(const ClipSampler&) = delete;
    ClipSampler& operator=(const ClipSampler&) = delete;

    bool IsComplete() const { return m_Complete; }
    const float* Sample(int buffer, float time)
    {
        SampleClipCurves(m_Clip, time, *m_Cache, *m_Buffers[buffer]);
        return m_Buffers[buffer]->m_Values;
    }

private:
    const Clip& m_Clip;
    RuntimeAllocator& m_Allocator;
    ClipEvalCache* m_Cache;
    ClipSampleBuffer* m_Buffers[2];
    bool m_Complete;
};

// The motion transform of one sample: the motion curves, or the root with its rotation replaced by
// the orientation offset after the root's (or the start's) turn about the vertical axis.
xform SampleMotionXform(const ClipMuscleConstant& constant, const float* values, bool motionCurves,
                        const float4& orientation)
{
    if (motionCurves)
        return MotionXformFromValues(constant, values);
    xform root = RootXformFromValues(constant, values);
    const float4 source = constant.m_LoopBlendOrientation ? constant.m_StartX.q : root.q;
    root.q = Normalize4(QuatMul(orientation, VerticalTurn(source)));
    return root;
}

void FillHumanPoseAt(const ClipMuscleConstant& constant, const float* values, HumanPose& pose)
{
    ResetHumanPose(pose);
    ClipValuesToHumanPose(constant, values, pose);
}
}

bool InitClipMuscleDeltas(ClipMuscleConstant& constant, bool human)
{
    LabelRuntimeAllocator temporary(kMemTempAlloc);
    return InitClipMuscleDeltas(constant, human, temporary);
}

bool InitClipMuscleDeltas(ClipMuscleConstant& constant, bool human, RuntimeAllocator& temporary)
{
    const Clip& clip = *constant.m_Clip;
    ClipSampler sampler(clip, temporary, 2);
    if (!sampler.IsComplete())
        return false;
    const float* start = sampler.Sample(0, constant.m_StartTime);
    const float* stop = sampler.Sample(1, constant.m_StopTime);

    const uint32_t curveCount = GetClipCurveCount(clip);
    const uint32_t count = constant.m_ValueArrayDeltaCount < curveCount ? constant.m_ValueArrayDeltaCount : curveCount;
    ValueDelta* deltas = constant.m_ValueArrayDelta.Get();
    for (uint32_t i = 0; i < count; ++i)
    {
        deltas[i].m_Start = start[i];
        deltas[i].m_Stop = stop[i];
    }
    constant.m_StartX = RootXformFromValues(constant, start);
    constant.m_StopX = RootXformFromValues(constant, stop);
    if (human)
    {
        HumanPose startPose, stopPose;
        FillHumanPoseAt(constant, start, startPose);
        FillHumanPoseAt(constant, stop, stopPose);
        SubtractHumanPose(constant.m_DeltaPose, startPose, stopPose);
        constant.m_LeftFootStartX = startPose.m_GoalArray[kLeftFootGoal].m_X;
        constant.m_RightFootStartX = startPose.m_GoalArray[kRightFootGoal].m_X;
    }
    return true;
}

bool ComputeClipAverageSpeeds(ClipMuscleConstant& constant, int32_t intervals)
{
    LabelRuntimeAllocator temporary(kMemTempAlloc);
    return ComputeClipAverageSpeeds(constant, intervals, temporary);
}

bool ComputeClipAverageSpeeds(ClipMuscleConstant& constant, int32_t intervals, RuntimeAllocator& temporary)
{
    const float dt = intervals > 0 ? (constant.m_StopTime - constant.m_StartTime) / float(intervals) : 0.0f;
    // No intervals, or intervals of no length (a clip of zero length): the averages would divide by
    // zero, and are zero.
    if (!(dt != 0.0f) || !std::isfinite(dt))
    {
        constant.m_AverageSpeed = float4{0.0f, 0.0f, 0.0f, 0.0f};
        constant.m_AverageAngularSpeed = 0.0f;
        return true;
    }
    ClipSampler sampler(*constant.m_Clip, temporary, 1);
    if (!sampler.IsComplete())
        return false;

    const bool motionCurves = ClipHasMotionCurves(constant);
    float4 orientation = OrientationOffsetRotation(constant.m_OrientationOffsetY);
    if (constant.m_KeepOriginalOrientation)
        orientation = Normalize4(QuatMul(orientation, QuatConj(constant.m_StartX.q)));

    float4 velocitySum{0.0f, 0.0f, 0.0f, 0.0f};
    float turningSum = 0.0f;
    float t = constant.m_StartTime;
    xform previous;
    for (int32_t i = 0; i <= intervals; ++i)
    {
        const xform current = SampleMotionXform(constant, sampler.Sample(0, t), motionCurves, orientation);
        if (i > 0)
        {
            const float4 inverse = QuatConj(previous.q);
            float4 d = QuatMul(inverse, current.q);
            float4 v = QuatRotate(inverse, current.t - previous.t) * GuardedReciprocal(previous.s);
            if (constant.m_Mirror)
            {
                v.x = -v.x;
                d = float4{d.x, -d.y, -d.z, d.w};
            }
            const float4 e = RotationTangent(d);
            velocitySum = velocitySum + float4{v.x / dt, v.y / dt, v.z / dt, v.w / dt};
            turningSum = turningSum + (2.0f * std::atan(e.y)) / dt;
        }
        previous = current;
        t = t + dt;
    }
    constant.m_AverageAngularSpeed = turningSum / float(intervals);
    const float n = float(intervals);
    float4 average{velocitySum.x / n, velocitySum.y / n, velocitySum.z / n, velocitySum.w / n};
    if (constant.m_LoopBlendPositionXZ)
    {
        average.x = 0.0f;
        average.z = 0.0f;
    }
    if (constant.m_LoopBlendPositionY)
        average.y = 0.0f;
    constant.m_AverageSpeed = average;
    return true;
}

bool ComputeMuscleClipPoseDelta(const ClipMuscleConstant& constant, float a, float b, HumanPose& delta, xform& rootA,
                                xform& rootB, xform& leftFootA, xform& rightFootA, RuntimeAllocator& allocator)
{
    ClipSampler sampler(*constant.m_Clip, allocator, 2);
    if (!sampler.IsComplete())
        return false;
    HumanPose poseA, poseB;
    FillHumanPoseAt(constant, sampler.Sample(0, a), poseA);
    FillHumanPoseAt(constant, sampler.Sample(1, b), poseB);
    SubtractHumanPose(delta, poseA, poseB);
    rootA = poseA.m_RootX;
    rootB = poseB.m_RootX;
    leftFootA = poseA.m_GoalArray[kLeftFootGoal].m_X;
    rightFootA = poseA.m_GoalArray[kRightFootGoal].m_X;
    return true;
}
