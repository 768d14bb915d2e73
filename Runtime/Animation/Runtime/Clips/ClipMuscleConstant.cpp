#include "Runtime/Animation/Runtime/Clips/ClipMuscleConstant.h"

#include "Runtime/Animation/Runtime/AnimationRuntimeMessages.h"
#include "Runtime/Animation/Runtime/Clips/Clip.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"
#include "Runtime/Serialize/RuntimeAllocator.h"

#include <new>

namespace
{
// Reads slot values from one source: the sampled values, or the start or stop of the value deltas.
struct SampledSlots
{
    const ClipMuscleConstant& constant;
    const float* values;
    float operator()(int32_t slot, float fallback) const
    {
        const int32_t index = constant.m_IndexArray[slot];
        return index != -1 ? values[index] : fallback;
    }
};

struct DeltaSlots
{
    const ClipMuscleConstant& constant;
    const ValueDelta* deltas;
    bool stop;
    float operator()(int32_t slot, float fallback) const
    {
        const int32_t index = constant.m_IndexArray[slot];
        if (index == -1)
            return fallback;
        return stop ? deltas[index].m_Stop : deltas[index].m_Start;
    }
};

template<class Slots>
float3 SlotsTranslation(const Slots& slots, int32_t first)
{
    return float3(slots(first, 0.0f), slots(first + 1, 0.0f), slots(first + 2, 0.0f), 0.0f);
}

template<class Slots>
float4 SlotsRotation(const Slots& slots, int32_t first)
{
    return Normalize4(float4{slots(first + 3, 0.0f), slots(first + 4, 0.0f), slots(first + 5, 0.0f), slots(first + 6, 1.0f)});
}

template<class Slots>
xform SlotsXform(const Slots& slots, int32_t first)
{
    return xform{SlotsTranslation(slots, first), SlotsRotation(slots, first), float3(1.0f, 1.0f, 1.0f, 1.0f)};
}

template<class Slots>
void SlotsToHumanPose(const Slots& slots, HumanPose& pose)
{
    pose.m_RootX = SlotsXform(slots, kRootCurveSlot);
    for (int32_t goal = 0; goal < kGoalCount; ++goal)
    {
        const int32_t first = kGoalCurveSlot + kCurvesPerXform * goal;
        pose.m_GoalArray[goal].m_X.t = SlotsTranslation(slots, first);
        pose.m_GoalArray[goal].m_X.q = SlotsRotation(slots, first);
    }
    for (int32_t i = 0; i < kHumanMuscleCount; ++i)
        pose.m_DoFArray[i] = slots(kBodyMuscleCurveSlot + i, 0.0f);
    for (int32_t i = 0; i < kHandMuscleCount; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = slots(kLeftHandCurveSlot + i, 0.0f);
        pose.m_RightHandPose.m_DoFArray[i] = slots(kRightHandCurveSlot + i, 0.0f);
    }
    for (int32_t k = 0; k < kTranslationOffsetCount; ++k)
        pose.m_TDoFArray[k] = SlotsTranslation(slots, kTDoFCurveSlot + 3 * k);
}

bool AnySlotHasCurve(const ClipMuscleConstant& constant, int32_t first)
{
    for (int32_t slot = first; slot < first + kCurvesPerXform; ++slot)
    {
        if (constant.m_IndexArray[slot] != -1)
            return true;
    }
    return false;
}
}

ClipMuscleConstant* CreateClipMuscleConstant(Clip* clip, RuntimeAllocator& allocator)
{
    void* block = allocator.Allocate(sizeof(ClipMuscleConstant), alignof(ClipMuscleConstant));
    if (block == nullptr)
        return nullptr;
    const uint32_t curveCount = clip != nullptr ? GetClipCurveCount(*clip) : 0;
    ValueDelta* deltas = nullptr;
    if (curveCount != 0)
    {
        void* array = allocator.Allocate(size_t(curveCount) * sizeof(ValueDelta), alignof(ValueDelta));
        if (array == nullptr)
        {
            allocator.Deallocate(block);
            return nullptr;
        }
        deltas = static_cast<ValueDelta*>(array);
        for (uint32_t i = 0; i < curveCount; ++i)
            ::new (static_cast<void*>(deltas + i)) ValueDelta();
    }
    ClipMuscleConstant* constant = ::new (block) ClipMuscleConstant();
    ResetHumanPose(constant->m_DeltaPose);
    constant->m_StartX = IdentityXform();
    constant->m_StopX = IdentityXform();
    constant->m_LeftFootStartX = IdentityXform();
    constant->m_RightFootStartX = IdentityXform();
    constant->m_AverageSpeed = float4{0.0f, 0.0f, 0.0f, 0.0f};
    constant->m_Clip.Set(clip);
    for (int32_t& index : constant->m_IndexArray)
        index = -1;
    constant->m_ValueArrayDeltaCount = curveCount;
    constant->m_ValueArrayDelta.Set(deltas);
    return constant;
}

void DestroyClipMuscleConstant(ClipMuscleConstant* constant, RuntimeAllocator& allocator)
{
    if (constant == nullptr)
        return;
    if (!constant->m_ValueArrayReferencePose.IsNull())
        allocator.Deallocate(constant->m_ValueArrayReferencePose.Get());
    if (!constant->m_ValueArrayDelta.IsNull())
        allocator.Deallocate(constant->m_ValueArrayDelta.Get());
    allocator.Deallocate(constant);
}

uint32_t GetMuscleClipCurveCount(const ClipMuscleConstant& constant)
{
    return GetClipCurveCount(*constant.m_Clip);
}

xform CurveValuesXform(const ClipMuscleConstant& constant, const float* values, int32_t firstSlot)
{
    return SlotsXform(SampledSlots{constant, values}, firstSlot);
}

xform MotionXformFromValues(const ClipMuscleConstant& constant, const float* values)
{
    return CurveValuesXform(constant, values, kMotionCurveSlot);
}

xform RootXformFromValues(const ClipMuscleConstant& constant, const float* values)
{
    return CurveValuesXform(constant, values, kRootCurveSlot);
}

xform GoalXformFromValues(const ClipMuscleConstant& constant, const float* values, int32_t goal)
{
    return CurveValuesXform(constant, values, kGoalCurveSlot + kCurvesPerXform * goal);
}

xform DeltaStartXform(const ClipMuscleConstant& constant, int32_t firstSlot)
{
    return SlotsXform(DeltaSlots{constant, constant.m_ValueArrayDelta.Get(), false}, firstSlot);
}

xform DeltaStopXform(const ClipMuscleConstant& constant, int32_t firstSlot)
{
    return SlotsXform(DeltaSlots{constant, constant.m_ValueArrayDelta.Get(), true}, firstSlot);
}

xform MotionStartXform(const ClipMuscleConstant& constant)
{
    return DeltaStartXform(constant, kMotionCurveSlot);
}

xform MotionStopXform(const ClipMuscleConstant& constant)
{
    return DeltaStopXform(constant, kMotionCurveSlot);
}

xform RootStartXform(const ClipMuscleConstant& constant)
{
    return DeltaStartXform(constant, kRootCurveSlot);
}

xform RootStopXform(const ClipMuscleConstant& constant)
{
    return DeltaStopXform(constant, kRootCurveSlot);
}

void ClipValuesToHumanPose(const ClipMuscleConstant& constant, const float* values, HumanPose& pose)
{
    SlotsToHumanPose(SampledSlots{constant, values}, pose);
}

void ClipStartValuesToHumanPose(const ClipMuscleConstant& constant, const ValueDelta* deltas, HumanPose& pose)
{
    SlotsToHumanPose(DeltaSlots{constant, deltas, false}, pose);
}

bool ClipHasMotionCurves(const ClipMuscleConstant& constant)
{
    return AnySlotHasCurve(constant, kMotionCurveSlot);
}

bool ClipHasRootCurves(const ClipMuscleConstant& constant)
{
    return AnySlotHasCurve(constant, kRootCurveSlot);
}

const char* ValidateClip(const ClipMuscleConstant& constant)
{
    const Clip* clip = constant.m_Clip.Get();
    if (clip == nullptr)
        return AnimationRuntimeMessages::kClipMuscleClipMissing;
    if (const char* fault = ValidateClip(*clip))
        return fault;
    const uint32_t curveCount = GetClipCurveCount(*clip);
    for (int32_t index : constant.m_IndexArray)
    {
        if (index != -1 && (index < 0 || uint32_t(index) >= curveCount))
            return AnimationRuntimeMessages::kClipIndexPastCurves;
    }
    // The evaluation reads a delta and a reference value per curve it samples; more are never read.
    if (constant.m_ValueArrayDeltaCount < curveCount)
        return AnimationRuntimeMessages::kClipDeltaCountMismatch;
    if (constant.m_ValueArrayDeltaCount != 0 && constant.m_ValueArrayDelta.IsNull())
        return AnimationRuntimeMessages::kClipArrayMissing;
    const uint32_t referenceCount = constant.m_ValueArrayReferencePoseCount;
    if (referenceCount != 0 && referenceCount < curveCount)
        return AnimationRuntimeMessages::kClipReferencePoseCountMismatch;
    if (referenceCount != 0 && constant.m_ValueArrayReferencePose.IsNull())
        return AnimationRuntimeMessages::kClipArrayMissing;
    return nullptr;
}
