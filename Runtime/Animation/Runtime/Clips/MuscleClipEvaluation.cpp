#include "Runtime/Animation/Runtime/Clips/MuscleClipEvaluation.h"

#include "Runtime/Animation/Runtime/Clips/Clip.h"
#include "Runtime/Animation/Runtime/Clips/ClipMuscleConstant.h"
#include "Runtime/Animation/Runtime/Clips/MuscleClipMath.h"
#include "Runtime/Animation/Runtime/Clips/RootMotionResult.h"
#include "Runtime/Animation/Runtime/Human/HumanPoseAlgebra.h"
#include "Runtime/Animation/Runtime/Math/Approximations.h"
#include "Runtime/Animation/Runtime/Math/Rotation.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"
#include "Runtime/Serialize/RuntimeAllocator.h"

#include <cmath>
#include <new>

namespace
{
const float3 kUnitScale = float3(1.0f, 1.0f, 1.0f, 1.0f);
// Cycle counts up to this are composed one cycle at a time; larger ones (a script may set any time)
// by repeated squaring, so that a frame never loops once per cycle.
const int32_t kLinearCycleLimit = 64;

// inverse(a) ∘ b for a frame of unit scale: t = conj(a.q)(b.t − a.t), q = conj(a.q) ⊗ b.q.
xform RelativeXform(const xform& a, const xform& b)
{
    const float4 inverse = QuatConj(a.q);
    return xform{float3(QuatRotate(inverse, b.t - a.t)), QuatMul(inverse, b.q), b.s};
}

// The inverse of a transform of unit scale.
xform InverseXform(const xform& x)
{
    const float4 inverse = QuatConj(x.q);
    return xform{float3(-QuatRotate(inverse, x.t)), inverse, kUnitScale};
}

// k ∘ d for frames of unit scale: t = k.t + k.q(d.t), q = k.q ⊗ d.q.
xform ComposeFrames(const xform& k, const xform& d)
{
    return xform{float3(k.t + QuatRotate(k.q, d.t)), QuatMul(k.q, d.q), kUnitScale};
}

// A scaled delta, as ScaleHumanPose scales a transform: translation × u, rotation (u·xyz, w)
// normalised, scale 1.
xform ScaledDelta(const xform& x, float u)
{
    return xform{float3(x.t * u), Normalize4(float4{x.q.x * u, x.q.y * u, x.q.z * u, x.q.w}), kUnitScale};
}

// (−x, y, z, 0).
float3 MirrorTranslation(const float4& t)
{
    return float3(-t.x, t.y, t.z, 0.0f);
}

// (x, −y, −z, w).
float4 MirrorRotation(const float4& q)
{
    return float4{q.x, -q.y, -q.z, q.w};
}

// A foot goal moved to the other side, as MirrorHumanPose moves it.
xform MirrorFoot(const xform& x)
{
    return xform{MirrorTranslation(x.t), Normalize4(QuatMul(MirrorRotation(x.q), float4{0.0f, 1.0f, 0.0f, 0.0f})), x.s};
}

float Lower(float a, float b)
{
    return b < a ? b : a;
}

// A whole float count of cycles as an integer, by truncation, held inside the integer range.
int32_t CycleCount(float cycles)
{
    if (!(cycles > -2147483648.0f))
        return cycles != cycles ? 0 : -2147483647;
    if (!(cycles < 2147483648.0f))
        return 2147483647;
    return static_cast<int32_t>(cycles);
}

// |2 atan(f)| over the three lanes of the rotation's tangent, the standard arc tangent.
float RotationSpeedAngle(const float4& q)
{
    const float4 f = RotationTangent(q);
    const float x = 2.0f * std::atan(f.x), y = 2.0f * std::atan(f.y), z = 2.0f * std::atan(f.z);
    return std::sqrt(x * x + y * y + z * z);
}

// The correction that bends a relative root towards the loop's start, for normalized time u.
xform LoopBlendCorrection(const xform& startRelative, const xform& stopRelative, float u)
{
    const float4 inverse = QuatConj(stopRelative.q);
    const float4 t = QuatRotate(inverse, startRelative.t - stopRelative.t) * u;
    const float4 q = QuatMul(inverse, startRelative.q);
    return xform{float3(t), Normalize4(float4{q.x * u, q.y * u, q.z * u, q.w}), kUnitScale};
}

// The seven frames of root mode: root transforms reduced to their vertical turn, raised off the
// feet, offset and flagged as the clip says.
struct MotionFrames
{
    xform current, previous, start, stop;
};
}

float4 VerticalTurn(const float4& q)
{
    const float4 up = QuatRotate(q, float4{0.0f, 1.0f, 0.0f, 0.0f});
    const float4 back = ShortestArcRotation(up, float4{0.0f, 1.0f, 0.0f, 0.0f});
    const float4 p = QuatMul(back, q);
    return Normalize4(float4{0.0f, p.y, 0.0f, p.w});
}

float4 OrientationOffsetRotation(float degrees)
{
    const float a = degrees * 0.017453292f;
    const float magnitude = std::fabs(a);
    const float k = std::trunc((magnitude + 3.1415927f) / 6.2831855f);
    float wrapped = ((magnitude + 3.1415927f) - k * 6.2831855f) - 3.1415927f;
    if (a < 0.0f)
        wrapped = -wrapped;
    float h = wrapped * 0.5f;
    if (h < -1.5707954f)
        h = -1.5707954f;
    if (h > 1.5707954f)
        h = 1.5707954f;
    const float turns = h / 6.2831855f;
    const float tangent = SinTurns(turns) / CosTurns(turns);
    return Normalize4(float4{0.0f, tangent, 0.0f, 1.0f});
}

float4 RotationTangent(const float4& q)
{
    const float divisor = std::fabs(q.w) < 1e-6f ? 1e-6f : q.w;
    return float4{q.x / divisor, q.y / divisor, q.z / divisor, q.w / divisor};
}

ClipMuscleInput* CreateClipMuscleInput(RuntimeAllocator& allocator)
{
    void* block = allocator.Allocate(sizeof(ClipMuscleInput), alignof(ClipMuscleInput));
    if (block == nullptr)
        return nullptr;
    ClipMuscleInput* input = ::new (block) ClipMuscleInput;
    input->m_Time = 0.0f;
    input->m_PreviousTime = 0.0f;
    input->m_Speed = 1.0f;
    input->m_Mirror = false;
    input->m_CycleOffset = 0.0f;
    input->m_AccumulateCycles = false;
    input->m_RelativeToStart = true;
    return input;
}

void FreeClipMuscleInput(ClipMuscleInput* input, RuntimeAllocator& allocator)
{
    if (input != nullptr)
        allocator.Deallocate(input);
}

float ComputeClipTime(float n, float startTime, float stopTime, float cycleOffset, bool loop, float speed,
                      float& normalizedTime, float& loopCount, bool negative)
{
    float whole;
    const float fraction = std::modf(n + cycleOffset, &whole);
    float t;
    if (loop)
    {
        t = fraction;
        loopCount = whole;
        if (negative)
            t = t + 1.0f;
    }
    else
    {
        t = n < 0.0f ? 0.0f : (n > 1.0f ? 1.0f : n);
        loopCount = 0.0f;
    }
    if (std::signbit(speed))
        t = 1.0f - t;
    normalizedTime = t;
    return startTime + (stopTime - startTime) * t;
}

void EvaluateMuscleClipPose(const ClipMuscleConstant& constant, const ClipMuscleInput& input,
                            const ClipSampleBuffer& current, const RootMotionResult& root, HumanPose& pose)
{
    float t, loops;
    ComputeClipTime(input.m_Time, constant.m_StartTime, constant.m_StopTime, constant.m_CycleOffset + input.m_CycleOffset,
                    constant.m_LoopTime, input.m_Speed, t, loops, input.m_Time < 0.0f);
    ClipValuesToHumanPose(constant, current.m_Values, pose);
    if (constant.m_LoopTime && constant.m_LoopBlend)
    {
        HumanPose correction;
        ResetHumanPose(correction);
        ScaleHumanPose(correction, constant.m_DeltaPose, t);
        AddHumanPose(pose, pose, correction);
    }
    if (input.m_Mirror != constant.m_Mirror)
        MirrorHumanPose(pose);
    pose.m_RootX = root.m_DeltaX;
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_X = XformMul(pose.m_RootX, goal.m_X);
}

void ComputeClipReferenceHumanPose(const ClipMuscleConstant& constant, HumanPose& pose)
{
    ResetHumanPose(pose);
    if (constant.m_ValueArrayReferencePoseCount != 0 && !constant.m_ValueArrayReferencePose.IsNull())
        ClipValuesToHumanPose(constant, constant.m_ValueArrayReferencePose.Get(), pose);
    else if (!constant.m_ValueArrayDelta.IsNull())
        ClipStartValuesToHumanPose(constant, constant.m_ValueArrayDelta.Get(), pose);
    if (constant.m_Mirror)
        MirrorHumanPose(pose);
}

void EvaluateMuscleClipRootMotion(const ClipMuscleConstant& constant, const ClipMuscleInput& input,
                                  const ClipSampleBuffer& previous, const ClipSampleBuffer& current,
                                  RootMotionResult& result, bool human)
{
    const ClipMuscleConstant& cm = constant;
    const bool motionMode = ClipHasMotionCurves(cm);
    const bool rootMode = !motionMode && (ClipHasRootCurves(cm) || human);
    ResetRootMotionResult(result);
    if (!motionMode && !rootMode)
        return;
    const bool mirror = input.m_Mirror != cm.m_Mirror;

    // Times.
    const float cycleOffset = cm.m_CycleOffset + input.m_CycleOffset;
    const bool negative = input.m_Time < 0.0f;
    float np, lp, nc, lc;
    ComputeClipTime(input.m_PreviousTime, cm.m_StartTime, cm.m_StopTime, cycleOffset, cm.m_LoopTime, input.m_Speed, np, lp,
                    negative);
    ComputeClipTime(input.m_Time, cm.m_StartTime, cm.m_StopTime, cycleOffset, cm.m_LoopTime, input.m_Speed, nc, lc, negative);

    // Root and feet of both samples.
    const float* q = current.m_Values;
    const float* p = previous.m_Values;
    const xform rc = RootXformFromValues(cm, q);
    const xform rp = RootXformFromValues(cm, p);
    xform lfc, rfc, lfp, rfp;
    if (human)
    {
        lfc = GoalXformFromValues(cm, q, kLeftFootGoal);
        rfc = GoalXformFromValues(cm, q, kRightFootGoal);
        lfp = GoalXformFromValues(cm, p, kLeftFootGoal);
        rfp = GoalXformFromValues(cm, p, kRightFootGoal);
    }

    // Motion frames.
    MotionFrames m;
    if (motionMode)
    {
        m.current = MotionXformFromValues(cm, q);
        m.previous = MotionXformFromValues(cm, p);
        m.start = MotionStartXform(cm);
        m.stop = MotionStopXform(cm);
    }
    else
    {
        m.start = RootStartXform(cm);
        m.stop = RootStopXform(cm);
        m.current = rc;
        m.previous = rp;
        xform* frames[4] = {&m.current, &m.previous, &m.start, &m.stop};
        for (xform* frame : frames)
            frame->q = VerticalTurn(frame->q);

        if (human && cm.m_HeightFromFeet)
        {
            const xform stopLeft = XformMul(cm.m_StopX, XformMul(cm.m_LeftFootStartX, InverseXform(cm.m_DeltaPose.m_GoalArray[kLeftFootGoal].m_X)));
            const xform stopRight = XformMul(cm.m_StopX, XformMul(cm.m_RightFootStartX, InverseXform(cm.m_DeltaPose.m_GoalArray[kRightFootGoal].m_X)));
            const float feet[4][2] = {
                {XformMul(rc, lfc).t.y, XformMul(rc, rfc).t.y},
                {XformMul(rp, lfp).t.y, XformMul(rp, rfp).t.y},
                {XformMul(cm.m_StartX, cm.m_LeftFootStartX).t.y, XformMul(cm.m_StartX, cm.m_RightFootStartX).t.y},
                {stopLeft.t.y, stopRight.t.y},
            };
            for (int32_t i = 0; i < 4; ++i)
                frames[i]->t.y = Lower(Lower(frames[i]->t.y, feet[i][0]), feet[i][1]);
        }

        float3 offset(0.0f, cm.m_Level, 0.0f, 0.0f);
        if (cm.m_KeepOriginalPositionY)
            offset.y = offset.y - m.start.t.y;
        if (cm.m_KeepOriginalPositionXZ)
        {
            offset.x = offset.x - m.start.t.x;
            offset.z = offset.z - m.start.t.z;
        }
        float4 orientation = OrientationOffsetRotation(cm.m_OrientationOffsetY);
        if (cm.m_KeepOriginalOrientation)
            orientation = Normalize4(QuatMul(orientation, QuatConj(m.start.q)));
        for (xform* frame : frames)
        {
            frame->t = float3(frame->t + offset);
            frame->q = Normalize4(QuatMul(orientation, frame->q));
        }

        xform* moving[3] = {&m.current, &m.previous, &m.stop};
        for (xform* frame : moving)
        {
            if (cm.m_LoopBlendOrientation)
                frame->q = m.start.q;
            if (cm.m_LoopBlendPositionY)
                frame->t.y = m.start.t.y;
            if (cm.m_LoopBlendPositionXZ)
            {
                frame->t.x = m.start.t.x;
                frame->t.z = m.start.t.z;
            }
        }
        result.m_FeetPivotActive = cm.m_LoopBlendPositionXZ ? 0.0f : 1.0f;
    }

    // The root relative to the motion, bent towards the loop's start with loop blending.
    xform xc = RelativeXform(m.current, rc);
    xform xp = RelativeXform(m.previous, rp);
    xc.s = kUnitScale;
    xp.s = kUnitScale;
    if (cm.m_LoopTime && cm.m_LoopBlend)
    {
        const xform startRelative = RelativeXform(m.start, cm.m_StartX);
        const xform stopRelative = RelativeXform(m.stop, cm.m_StopX);
        xc = XformMul(xc, LoopBlendCorrection(startRelative, stopRelative, nc));
        xp = XformMul(xp, LoopBlendCorrection(startRelative, stopRelative, np));
        if (human)
        {
            const xform& leftDelta = cm.m_DeltaPose.m_GoalArray[kLeftFootGoal].m_X;
            const xform& rightDelta = cm.m_DeltaPose.m_GoalArray[kRightFootGoal].m_X;
            lfc = XformMul(lfc, ScaledDelta(leftDelta, nc));
            rfc = XformMul(rfc, ScaledDelta(rightDelta, nc));
            lfp = XformMul(lfp, ScaledDelta(leftDelta, np));
            rfp = XformMul(rfp, ScaledDelta(rightDelta, np));
        }
    }
    if (human)
    {
        lfc = XformMul(xc, lfc);
        rfc = XformMul(xc, rfc);
        lfp = XformMul(xp, lfp);
        rfp = XformMul(xp, rfp);
    }

    // The delta between the frames, across whole cycles of a looping clip.
    xform d;
    if (cm.m_LoopTime)
    {
        const xform carried = ApplyClipCycles(m.current, m.start, m.stop, CycleCount(lc - lp), input.m_Speed);
        d = XformInvMul(m.previous, carried);
        if (input.m_AccumulateCycles)
            m.current = ApplyClipCycles(m.current, m.start, m.stop, CycleCount(lc), 0.0f);
    }
    else
        d = input.m_PreviousTime == input.m_Time ? IdentityXform() : XformInvMul(m.previous, m.current);

    float4 tangent = RotationTangent(d.q);
    if (rootMode)
    {
        tangent.x = 0.0f;
        tangent.z = 0.0f;
        if (cm.m_LoopBlendPositionY)
            d.t.y = 0.0f;
        if (cm.m_LoopBlendPositionXZ)
        {
            d.t.x = 0.0f;
            d.t.z = 0.0f;
        }
        if (cm.m_LoopBlendOrientation)
            tangent = float4{0.0f, 0.0f, 0.0f, 0.0f};
    }
    d.q = Normalize4(float4{tangent.x, tangent.y, tangent.z, 1.0f});

    if (human && mirror)
    {
        xform* mirrored[5] = {&m.current, &m.start, &m.stop, &d, &xc};
        for (xform* x : mirrored)
        {
            x->t = MirrorTranslation(x->t);
            x->q = MirrorRotation(x->q);
        }
        const xform leftCurrent = lfc, leftPrevious = lfp;
        lfc = MirrorFoot(rfc);
        rfc = MirrorFoot(leftCurrent);
        lfp = MirrorFoot(rfp);
        rfp = MirrorFoot(leftPrevious);
    }

    // Results.
    const float speed = std::fabs(input.m_Speed);
    result.m_DeltaTime =
        speed == 0.0f ? 0.0f : ((input.m_Time - input.m_PreviousTime) * (cm.m_StopTime - cm.m_StartTime)) / speed;
    SetRootMotionVelocity(result, d.t);
    SetRootMotionAngularVelocity(result, d.q);
    result.m_DeltaX = xform{xc.t, xc.q, kUnitScale};
    if (input.m_RelativeToStart)
    {
        result.m_MotionX = XformInvMul(m.start, m.current);
        result.m_MotionStartX = IdentityXform();
        result.m_MotionStopX = XformInvMul(m.start, m.stop);
    }
    else
    {
        result.m_MotionX = m.current;
        result.m_MotionStartX = m.start;
        result.m_MotionStopX = m.stop;
    }
    if (!human || result.m_DeltaTime == 0.0f)
        return;
    result.m_LeftFootX = XformInvMul(lfp, XformMul(d, lfc));
    result.m_RightFootX = XformInvMul(rfp, XformMul(d, rfc));
    const float dt = result.m_DeltaTime;
    result.m_LeftFootSpeedT = std::sqrt(Dot3(result.m_LeftFootX.t, result.m_LeftFootX.t)) / dt;
    result.m_LeftFootSpeedQ = RotationSpeedAngle(result.m_LeftFootX.q) / dt;
    result.m_RightFootSpeedT = std::sqrt(Dot3(result.m_RightFootX.t, result.m_RightFootX.t)) / dt;
    result.m_RightFootSpeedQ = RotationSpeedAngle(result.m_RightFootX.q) / dt;
}

xform ApplyClipCycles(const xform& x, const xform& startFrame, const xform& stopFrame, int32_t cycles, float speed)
{
    if (cycles == 0)
        return x;
    const bool flip = (speed < 0.0f) != (cycles < 0);
    const xform& a = flip ? stopFrame : startFrame;
    const xform& b = flip ? startFrame : stopFrame;
    const float4 inverse = QuatConj(a.q);
    const xform cycle{float3(b.t + QuatRotate(b.q, QuatRotate(inverse, -a.t))), QuatMul(b.q, inverse), kUnitScale};
    const int32_t count = cycles < 0 ? (cycles == -2147483647 - 1 ? 2147483647 : -cycles) : cycles;
    const xform k = XformRepeat(cycle, count);
    return xform{float3(k.t + QuatRotate(k.q, x.t)), QuatMul(k.q, x.q), x.s};
}

xform XformSelect(bool flag, const xform& a, const xform& b)
{
    return flag ? a : b;
}

xform XformRepeat(const xform& x, int32_t count)
{
    xform k = IdentityXform();
    if (count <= kLinearCycleLimit)
    {
        for (int32_t i = 0; i < count; ++i)
            k = ComposeFrames(k, x);
        return k;
    }
    xform power = x;
    for (uint32_t n = static_cast<uint32_t>(count); n != 0; n >>= 1)
    {
        if (n & 1u)
            k = ComposeFrames(k, power);
        power = ComposeFrames(power, power);
    }
    return k;
}
