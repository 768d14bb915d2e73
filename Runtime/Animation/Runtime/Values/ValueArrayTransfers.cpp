#include "Runtime/Animation/Runtime/Values/ValueArrayTransfers.h"

#include "Runtime/Animation/Runtime/Clips/Clip.h"
#include "Runtime/Animation/Runtime/Clips/ClipMuscleConstant.h"
#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Math/Approximations.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"

#include <cstring>

namespace
{
const float kDegreesToRadians = 0.017453292f;
const float kRadiansToTurns = 0.15915494f;

// The rotation by the angle (degrees) about one axis: (axis · sin(h), cos(h)) for the half angle h.
float4 AxisRotationDegrees(int32_t axis, float degrees)
{
    const float turns = ((degrees * kDegreesToRadians) * 0.5f) * kRadiansToTurns;
    float4 q{0.0f, 0.0f, 0.0f, CosTurns(turns)};
    (&q.x)[axis] = SinTurns(turns);
    return q;
}

// Sample slots read as a float4: three slots with w 0, or four.
float4 Slots3(const float* values, int32_t first)
{
    return float4{values[first], values[first + 1], values[first + 2], 0.0f};
}

float4 Slots4(const float* values, int32_t first)
{
    return float4{values[first], values[first + 1], values[first + 2], values[first + 3]};
}

float4 EulerSlots(const float* values, int32_t first, int32_t order)
{
    return EulerDegreesToQuaternion(values[first], values[first + 1], values[first + 2], order);
}

// The int table entry a sample selects, or false when the sample selects none.
bool IntTableValue(const ClipValueBindingTable& table, uint32_t stride, float sample, int32_t& value)
{
    // Truncation to an unsigned index; samples outside 0 to 2^32 (and not-a-number) have none.
    if (!(sample >= 0.0f) || !(sample < 4294967296.0f))
        return false;
    const uint32_t n = static_cast<uint32_t>(sample);
    if (n >= table.m_IntTableCount || table.m_IntTable == nullptr)
        return false;
    memcpy(&value, table.m_IntTable + size_t(n) * stride, sizeof(value));
    return true;
}

// Each entry of one kind: its curves' value with the flag 1 when sample(i, value) finds curves,
// else the default with the default flag.
template<class T, class Sample>
void WriteKind(uint32_t count, T* values, uint8_t* flags, const T* defaults, uint8_t defaultFlag, Sample sample)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        T value;
        if (sample(i, value))
        {
            values[i] = value;
            flags[i] = 1;
        }
        else
        {
            values[i] = defaults[i];
            flags[i] = defaultFlag;
        }
    }
}

// Walks node a's chain parents first, stopping before b or at the root's parent.
template<class Visit>
void VisitChainParentsFirst(const Skeleton& skeleton, int32_t a, int32_t b, Visit& visit)
{
    if (a == -1 || a == b)
        return;
    VisitChainParentsFirst(skeleton, skeleton.m_Node[a].m_ParentId, b, visit);
    visit(a);
}

// The start, stop or reference value of one slot; the reference falls back to the start.
struct DeltaSource
{
    const ValueDelta* deltas;
    const float* reference;
    int which;
    float operator[](int32_t slot) const
    {
        if (which == 1)
            return deltas[slot].m_Stop;
        if (which == 2 && reference != nullptr)
            return reference[slot];
        return deltas[slot].m_Start;
    }
};

// The first slot of entry i, -1 for no curve; a kind the clip takes no part in has no table.
int32_t SlotOf(const int16_t* table, uint32_t i)
{
    return table != nullptr ? table[i] : -1;
}

template<class Source>
float4 DeltaSlots(const Source& source, int32_t first, int32_t count)
{
    return float4{source[first], source[first + 1], source[first + 2], count == 4 ? source[first + 3] : 0.0f};
}

// The flagged entries of one kind that have curves: the start, stop and reference value of each
// from value(source, i, out).
template<class T, class Value>
void WriteDeltaKind(uint32_t count, const uint8_t* flags, OffsetPtr<T> ValueArray::*field, ValueArray* const targets[3],
                    const DeltaSource sources[3], Value value)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (flags[i] == 0)
            continue;
        for (int which = 0; which < 3; ++which)
        {
            T v;
            if (!value(sources[which], i, v))
                break;
            (targets[which]->*field)[i] = v;
        }
    }
}

// Each bound part of the binding receives the transform's part.
void CopyXformToBoundValues(const xform& x, const TransformValueBinding& binding, ValueArray& values)
{
    if (binding.m_PositionIndex != -1)
        values.m_PositionValues[binding.m_PositionIndex] = x.t;
    if (binding.m_QuaternionIndex != -1)
        values.m_QuaternionValues[binding.m_QuaternionIndex] = x.q;
    if (binding.m_ScaleIndex != -1)
        values.m_ScaleValues[binding.m_ScaleIndex] = x.s;
}
}

float4 EulerDegreesToQuaternion(float x, float y, float z, int32_t order)
{
    const float4 rx = AxisRotationDegrees(0, x);
    const float4 ry = AxisRotationDegrees(1, y);
    const float4 rz = AxisRotationDegrees(2, z);
    switch (order)
    {
        case kEulerOrderYZX: return QuatMul(QuatMul(ry, rz), rx);
        case kEulerOrderXZY: return QuatMul(QuatMul(rx, rz), ry);
        case kEulerOrderZXY: return QuatMul(QuatMul(rz, rx), ry);
        case kEulerOrderYXZ: return QuatMul(QuatMul(ry, rx), rz);
        case kEulerOrderXYZ: return QuatMul(QuatMul(rx, ry), rz);
        case kEulerOrderZYX:
        default: return QuatMul(QuatMul(rz, ry), rx);
    }
}

void WriteClipSamplesToValues(const ValueArray& defaults, const Clip& clip, const ClipSampleBuffer& samples,
                              const ClipValueBindingTable& table, uint32_t intTableStride, ValueArray& values,
                              ValueArrayBoolMask& mask, uint8_t defaultFlag)
{
    (void)clip;
    const float* s = samples.m_Values;
    WriteKind(values.m_PositionCount, values.m_PositionValues.Get(), mask.m_PositionValues.Get(),
              defaults.m_PositionValues.Get(), defaultFlag, [&](uint32_t i, float4& value) {
                  const int32_t k = table.m_PositionCurves[i];
                  if (k != -1)
                      value = Slots3(s, k);
                  return k != -1;
              });
    WriteKind(values.m_QuaternionCount, values.m_QuaternionValues.Get(), mask.m_QuaternionValues.Get(),
              defaults.m_QuaternionValues.Get(), defaultFlag, [&](uint32_t i, float4& value) {
                  const int32_t k = table.m_QuaternionCurves[i];
                  const int32_t euler = table.m_EulerCurves[i];
                  if (k != -1)
                      value = Slots4(s, k);
                  else if (euler != -1)
                      value = EulerSlots(s, euler, table.m_EulerOrders[i]);
                  return k != -1 || euler != -1;
              });
    WriteKind(values.m_ScaleCount, values.m_ScaleValues.Get(), mask.m_ScaleValues.Get(), defaults.m_ScaleValues.Get(),
              defaultFlag, [&](uint32_t i, float4& value) {
                  const int32_t k = table.m_ScaleCurves[i];
                  if (k != -1)
                      value = Slots3(s, k);
                  return k != -1;
              });
    WriteKind(values.m_FloatCount, values.m_FloatValues.Get(), mask.m_FloatValues.Get(), defaults.m_FloatValues.Get(),
              defaultFlag, [&](uint32_t i, float& value) {
                  const int32_t k = table.m_FloatCurves[i];
                  if (k != -1)
                      value = s[k];
                  return k != -1;
              });
    WriteKind(values.m_IntCount, values.m_IntValues.Get(), mask.m_IntValues.Get(), defaults.m_IntValues.Get(),
              defaultFlag, [&](uint32_t i, int32_t& value) {
                  const int32_t k = table.m_IntCurves[i];
                  return k != -1 && IntTableValue(table, intTableStride, s[k], value);
              });
}

void GetClipDeltaValues(const ClipMuscleConstant& constant, const ClipValueBindingTable& table,
                        const ValueArrayBoolMask& mask, ValueArray& start, ValueArray& stop, ValueArray& reference)
{
    const ValueDelta* deltas = constant.m_ValueArrayDelta.Get();
    const float* referencePose = constant.m_ValueArrayReferencePoseCount != 0 ? constant.m_ValueArrayReferencePose.Get()
                                                                             : nullptr;
    const DeltaSource sources[3] = {{deltas, referencePose, 0}, {deltas, referencePose, 1}, {deltas, referencePose, 2}};
    ValueArray* targets[3] = {&start, &stop, &reference};

    WriteDeltaKind(start.m_PositionCount, mask.m_PositionValues.Get(), &ValueArray::m_PositionValues, targets, sources,
                   [&](const DeltaSource& source, uint32_t i, float4& value) {
                       const int32_t k = SlotOf(table.m_PositionCurves, i);
                       if (k != -1)
                           value = DeltaSlots(source, k, 3);
                       return k != -1;
                   });
    WriteDeltaKind(start.m_QuaternionCount, mask.m_QuaternionValues.Get(), &ValueArray::m_QuaternionValues, targets,
                   sources, [&](const DeltaSource& source, uint32_t i, float4& value) {
                       const int32_t k = SlotOf(table.m_QuaternionCurves, i);
                       const int32_t euler = SlotOf(table.m_EulerCurves, i);
                       if (k != -1)
                           value = DeltaSlots(source, k, 4);
                       else if (euler != -1)
                           value = EulerDegreesToQuaternion(source[euler], source[euler + 1], source[euler + 2],
                                                            table.m_EulerOrders[i]);
                       return k != -1 || euler != -1;
                   });
    WriteDeltaKind(start.m_ScaleCount, mask.m_ScaleValues.Get(), &ValueArray::m_ScaleValues, targets, sources,
                   [&](const DeltaSource& source, uint32_t i, float4& value) {
                       const int32_t k = SlotOf(table.m_ScaleCurves, i);
                       if (k != -1)
                           value = DeltaSlots(source, k, 3);
                       return k != -1;
                   });
    WriteDeltaKind(start.m_FloatCount, mask.m_FloatValues.Get(), &ValueArray::m_FloatValues, targets, sources,
                   [&](const DeltaSource& source, uint32_t i, float& value) {
                       const int32_t k = SlotOf(table.m_FloatCurves, i);
                       if (k != -1)
                           value = source[k];
                       return k != -1;
                   });
}

void WriteBoundValuesToPoseChain(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
                                 const TransformValueBinding* bindings, const int32_t* map, SkeletonPose& pose,
                                 int32_t a, int32_t b)
{
    auto write = [&](int32_t node) {
        const TransformValueBinding& r = bindings[map[node]];
        const xform& fallback = defaultPose.m_X[map[node]];
        xform& x = pose.m_X[node];
        x.t = r.m_PositionIndex != -1 ? float3(values.m_PositionValues[r.m_PositionIndex]) : fallback.t;
        x.q = r.m_QuaternionIndex != -1 ? values.m_QuaternionValues[r.m_QuaternionIndex] : fallback.q;
        x.s = r.m_ScaleIndex != -1 ? float3(values.m_ScaleValues[r.m_ScaleIndex]) : fallback.s;
    };
    VisitChainParentsFirst(skeleton, a, b, write);
}

void CopyPoseChainToBoundValues(const Skeleton& skeleton, const SkeletonPose& pose, const TransformValueBinding* bindings,
                                const int32_t* map, ValueArray& values, int32_t a, int32_t b)
{
    auto copy = [&](int32_t node) { CopyXformToBoundValues(pose.m_X[node], bindings[map[node]], values); };
    VisitChainParentsFirst(skeleton, a, b, copy);
}

void CopyPoseToBoundValues(const SkeletonPose& pose, const TransformValueBinding* bindings, ValueArray& values)
{
    for (uint32_t i = 0; i < pose.m_Count; ++i)
        CopyXformToBoundValues(pose.m_X[i], bindings[i], values);
}
