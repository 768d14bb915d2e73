#include "Runtime/Animation/Animator/ClipBindings/ClipBuilder.h"

#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/ClipBindings/AnimatorMessages.h"
#include "Runtime/Animation/Animator/ClipBindings/ClipSet.h"
#include "Runtime/Animation/Animator/ClipBindings/ClipSetBindings.h"
#include "Runtime/Animation/Runtime/Clips/MuscleClipPreparation.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Animation/Runtime/Clips/Clip.h"
#include "Runtime/Animation/Runtime/Clips/ClipMuscleConstant.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Serialize/RuntimeAllocator.h"
#include "Runtime/Utilities/ScratchArray.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace ClipBuilderDetail
{
// Streams begin with every curve keyed at the lowest finite float.
constexpr float kLowestKeyTime = -3.4028235e38f;
constexpr uint16_t kTransformClassID = 4;

inline float& ValueComponent(float& value, int) { return value; }
inline float& ValueComponent(Vector3f& value, int i) { return i == 0 ? value.x : i == 1 ? value.y : value.z; }
inline float& ValueComponent(Quaternionf& value, int i)
{
    return i == 0 ? value.x : i == 1 ? value.y : i == 2 ? value.z : value.w;
}
inline float ValueComponent(const float& value, int) { return value; }
inline float ValueComponent(const Vector3f& value, int i) { return i == 0 ? value.x : i == 1 ? value.y : value.z; }
inline float ValueComponent(const Quaternionf& value, int i)
{
    return i == 0 ? value.x : i == 1 ? value.y : i == 2 ? value.z : value.w;
}

template<class T>
constexpr int ComponentCount()
{
    return sizeof(T) / sizeof(float);
}

template<class T>
bool AnySlopeNonFinite(const KeyframeTpl<T>& key)
{
    for (int i = 0; i < ComponentCount<T>(); ++i)
        if (!std::isfinite(ValueComponent(key.inSlope, i)) || !std::isfinite(ValueComponent(key.outSlope, i)))
            return true;
    return false;
}

template<class T>
float SquaredLength(const T& value)
{
    float sum = 0.0f;
    for (int i = 0; i < ComponentCount<T>(); ++i)
        sum += ValueComponent(value, i) * ValueComponent(value, i);
    return sum;
}

template<class T>
float SquaredDistance(const T& a, const T& b)
{
    float sum = 0.0f;
    for (int i = 0; i < ComponentCount<T>(); ++i)
    {
        const float d = ValueComponent(a, i) - ValueComponent(b, i);
        sum += d * d;
    }
    return sum;
}

template<class T>
bool SameAsFirst(const T& value, const T& first)
{
    return SquaredDistance(value, first) <= 1e-12f;
}
// A quaternion and its negation are one rotation.
template<>
bool SameAsFirst<Quaternionf>(const Quaternionf& value, const Quaternionf& first)
{
    const Quaternionf negated(-first.x, -first.y, -first.z, -first.w);
    return SquaredDistance(value, first) <= 1e-12f || SquaredDistance(value, negated) <= 1e-12f;
}

// The rules for vector and quaternion curves: frameBytes per dense frame against keyBytes per
// streamed key decide between dense and streamed.
template<class T>
int32_t ClassifyCurve(const AnimationCurveTpl<T>& curve, bool forceStreamed, float sampleRate, float frameBytes,
                      float keyBytes)
{
    const int count = curve.GetKeyCount();
    if (count == 0 || !std::isfinite(curve.GetKey(0).time) || !std::isfinite(curve.GetKey(count - 1).time))
        return kClipCurveRejected;
    bool constant = true;
    for (int k = 0; k < count && constant; ++k)
    {
        const KeyframeTpl<T>& key = curve.GetKey(k);
        constant = SquaredLength(key.inSlope) <= 1e-12f && SquaredLength(key.outSlope) <= 1e-12f &&
                   SameAsFirst(key.value, curve.GetKey(0).value);
    }
    if (constant)
        return kConstantGroup;
    if (forceStreamed || AnySlopeNonFinite(curve.GetKey(0)))
        return kStreamedGroup;
    const float frame = 1.0f / sampleRate;
    if ((curve.GetKey(count - 1).time - curve.GetKey(0).time) / frame * frameBytes > float(count) * keyBytes)
        return kStreamedGroup;
    if (count == 1)
        return kDenseGroup;
    for (int k = 1; k < count; ++k)
        if (AnySlopeNonFinite(curve.GetKey(k)) ||
            std::fabs(curve.GetKey(k).time - curve.GetKey(k - 1).time) - frame < -0.0005f)
            return kStreamedGroup;
    return kDenseGroup;
}

void AppendTransform(ClipBuilder& builder, int32_t group, const char* path, uint32_t channel)
{
    GenericBinding binding;
    MakeTransformBinding(path, channel, binding);
    builder.groups[group].bindings.push_back(binding);
}

template<class T>
void AddCurveKeys(StreamedKeyBuilder& builder, uint32_t firstCurve, const AnimationCurveTpl<T>& curve)
{
    const int count = curve.GetKeyCount();
    if (count == 0)
        return;
    const int m = ComponentCount<T>();
    const KeyframeTpl<T>& first = curve.GetKey(0);
    if (first.time != kLowestKeyTime)
        for (int c = 0; c < m; ++c)
            builder.entries.push_back(
                StreamedKeyEntry{kLowestKeyTime, firstCurve + uint32_t(c), {0.0f, 0.0f, 0.0f, ValueComponent(first.value, c)}});
    for (int k = 0; k + 1 < count; ++k)
    {
        // The curve's own segment cubic, so that the stream evaluates as the curve does.
        typename AnimationCurveTpl<T>::Cache segment;
        curve.CacheSegment(k, k + 1, 0.0f, segment);
        for (int c = 0; c < m; ++c)
            builder.entries.push_back(StreamedKeyEntry{curve.GetKey(k).time,
                                                       firstCurve + uint32_t(c),
                                                       {ValueComponent(segment.a, c), ValueComponent(segment.b, c),
                                                        ValueComponent(segment.c, c), ValueComponent(segment.d, c)}});
    }
    const KeyframeTpl<T>& last = curve.GetKey(count - 1);
    for (int c = 0; c < m; ++c)
        builder.entries.push_back(
            StreamedKeyEntry{last.time, firstCurve + uint32_t(c), {0.0f, 0.0f, 0.0f, ValueComponent(last.value, c)}});
}

template<class T>
void SampleCurveIntoDense(DenseClip& dense, uint32_t firstColumn, const AnimationCurveTpl<T>& curve)
{
    float* samples = dense.m_SampleArray.Get();
    if (samples == nullptr)
        return;
    for (int32_t f = 0; f < dense.m_FrameCount; ++f)
    {
        const T value = curve.Evaluate(float(f) / dense.m_SampleRate + dense.m_BeginTime);
        for (int c = 0; c < ComponentCount<T>(); ++c)
            samples[size_t(f) * dense.m_CurveCount + firstColumn + uint32_t(c)] = ValueComponent(value, c);
    }
}

template<class T>
void StoreConstant(float* constants, uint32_t first, const AnimationCurveTpl<T>& curve)
{
    for (int c = 0; c < ComponentCount<T>(); ++c)
        constants[first + uint32_t(c)] = ValueComponent(curve.GetKey(0).value, c);
}

// The streamed group adds keys, the dense group samples, the constant group stores first values.
struct GroupWriter
{
    int32_t group;
    StreamedKeyBuilder* keys;
    DenseClip* dense;
    float* constants;

    template<class T>
    void Write(uint32_t curveIndex, const AnimationCurveTpl<T>& curve) const
    {
        if (group == kStreamedGroup)
            AddCurveKeys(*keys, curveIndex, curve);
        else if (group == kDenseGroup)
            SampleCurveIntoDense(*dense, curveIndex, curve);
        else
            StoreConstant(constants, curveIndex, curve);
    }
};

void ReportDenseFailure(const ClipBuilder& builder)
{
    char message[512];
    snprintf(message, sizeof(message), AnimatorMessages::kCannotBuildDenseClipFormat,
             builder.clipName != nullptr ? builder.clipName : "");
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

bool EntrySortsBefore(const StreamedKeyEntry& x, const StreamedKeyEntry& y)
{
    const bool xNaN = std::isnan(x.time), yNaN = std::isnan(y.time);
    if (xNaN != yNaN)
        return yNaN;
    if (!xNaN && x.time != y.time)
        return x.time < y.time;
    return x.curve < y.curve;
}

uint32_t FloatWord(float value)
{
    uint32_t word;
    memcpy(&word, &value, sizeof(word));
    return word;
}
} // namespace ClipBuilderDetail

using namespace ClipBuilderDetail;

ClipBuilder::ClipBuilder()
    : startTime(std::numeric_limits<float>::infinity()), stopTime(-std::numeric_limits<float>::infinity())
{
    for (int32_t& entry : muscleIndex)
        entry = -1;
}

int32_t ClassifyVector3Curve(const Vector3Curve& curve, bool forceStreamed, float sampleRate)
{
    return ClassifyCurve(curve, forceStreamed, sampleRate, 12.0f, 60.0f);
}

int32_t ClassifyQuaternionCurve(const QuaternionCurve& curve, bool forceStreamed, float sampleRate)
{
    return ClassifyCurve(curve, forceStreamed, sampleRate, 16.0f, 76.0f);
}

int32_t ClassifyFloatCurve(const AnimationCurve& curve, bool forceStreamed, float sampleRate)
{
    const int count = curve.GetKeyCount();
    if (count == 0 || !std::isfinite(curve.GetKey(0).time) || !std::isfinite(curve.GetKey(count - 1).time))
        return kClipCurveRejected;
    bool constant = true;
    for (int k = 0; k < count && constant; ++k)
    {
        const Keyframe& key = curve.GetKey(k);
        constant = std::fabs(key.value - curve.GetKey(0).value) <= 0.000001f && std::fabs(key.inSlope) <= 0.000001f &&
                   std::fabs(key.outSlope) <= 0.000001f;
    }
    if (constant)
        return kConstantGroup;
    if (forceStreamed || AnySlopeNonFinite(curve.GetKey(0)))
        return kStreamedGroup;
    const float frame = 1.0f / sampleRate;
    if ((curve.GetKey(count - 1).time - curve.GetKey(0).time) / frame * 4.0f > float(count) * 28.0f)
        return kStreamedGroup;
    if (count == 1)
        return kDenseGroup;
    for (int k = 1; k < count; ++k)
        if (AnySlopeNonFinite(curve.GetKey(k)) || curve.GetKey(k).time - curve.GetKey(k - 1).time < frame - 0.0005f)
            return kStreamedGroup;
    return kDenseGroup;
}

void AddPositionCurve(const Vector3Curve& curve, const char* path, ClipBuilder& builder, bool forceStreamed)
{
    const int32_t group = ClassifyVector3Curve(curve, forceStreamed, builder.sampleRate);
    if (group == kClipCurveRejected)
        return;
    builder.groups[group].positions.push_back(&curve);
    AppendTransform(builder, group, path, 1);
}

void AddRotationCurve(const QuaternionCurve& curve, const char* path, ClipBuilder& builder, bool forceStreamed)
{
    const int32_t group = ClassifyQuaternionCurve(curve, forceStreamed, builder.sampleRate);
    if (group == kClipCurveRejected)
        return;
    builder.groups[group].rotations.push_back(&curve);
    AppendTransform(builder, group, path, 2);
}

uint8_t AddEulerCurve(const Vector3Curve& curve, const char* path, ClipBuilder& builder, bool forceStreamed)
{
    const uint8_t customType = uint8_t(curve.GetRotationOrder() + 10);
    const int32_t group = ClassifyVector3Curve(curve, forceStreamed, builder.sampleRate);
    if (group == kClipCurveRejected)
        return customType;
    builder.groups[group].eulers.push_back(&curve);
    AppendTransform(builder, group, path, 4);
    builder.groups[group].bindings.back().customType = customType;
    return customType;
}

void AddScaleCurve(const Vector3Curve& curve, const char* path, ClipBuilder& builder, bool forceStreamed)
{
    const int32_t group = ClassifyVector3Curve(curve, forceStreamed, builder.sampleRate);
    if (group == kClipCurveRejected)
        return;
    builder.groups[group].scales.push_back(&curve);
    AppendTransform(builder, group, path, 3);
}

void AddFloatCurve(const AnimationCurve& curve, const GenericBinding& binding, ClipBuilder& builder, bool forceStreamed)
{
    if (binding.classID == kTransformClassID)
    {
        EmitLogMessage(AnimatorMessages::kGenericCurveOnTransform, 0, "", 0, kLogModeWarning, 0, 0, 0);
        return;
    }
    const int32_t group = ClassifyFloatCurve(curve, forceStreamed, builder.sampleRate);
    if (group == kClipCurveRejected)
        return;
    builder.groups[group].floats.push_back(&curve);
    builder.groups[group].bindings.push_back(binding);
}

void AddObjectReferenceCurve(const PPtrCurve& curve, const GenericBinding& binding, ClipBuilder& builder)
{
    if (curve.curve.empty() || binding.classID == kTransformClassID)
        return;
    builder.groups[kStreamedGroup].references.push_back(&curve);
    builder.groups[kStreamedGroup].bindings.push_back(binding);
}

bool PrepareClipBuilder(ClipBuilder& builder)
{
    uint32_t total = 0;
    uint32_t bindings = 0;
    for (ClipBuilderGroup& group : builder.groups)
    {
        uint32_t values = 0;
        uint32_t keys = 0;
        auto countVectors = [&](const auto& curves, uint32_t components) {
            for (const auto* curve : curves)
            {
                values += components;
                keys += components * uint32_t(curve->GetKeyCount());
            }
        };
        countVectors(group.positions, 3);
        countVectors(group.rotations, 4);
        countVectors(group.eulers, 3);
        countVectors(group.scales, 3);
        const size_t firstFloatBinding =
            group.positions.size() + group.rotations.size() + group.eulers.size() + group.scales.size();
        for (size_t j = 0; j < group.floats.size(); ++j)
        {
            const GenericBinding& binding = group.bindings[firstFloatBinding + j];
            if (IsMuscleBinding(binding) && binding.attribute < uint32_t(kMuscleCurveCount))
                builder.muscleIndex[binding.attribute] = int32_t(total + values);
            values += 1;
            keys += uint32_t(group.floats[j]->GetKeyCount());
        }
        for (const PPtrCurve* curve : group.references)
        {
            values += 1;
            keys += uint32_t(curve->curve.size());
        }
        group.curveCount = values;
        group.keyCount = keys;
        total += values;
        bindings += uint32_t(group.bindings.size());
    }
    builder.totalBindingCount = bindings;
    builder.totalCurveCount = total;
    return total != 0 || builder.hasOtherContent;
}

ClipMuscleConstant* BuildClip(ClipBuilder& builder, AnimationClipBindingConstant& bindingConstant,
                              RuntimeAllocator& allocator)
{
    dynamic_array<GenericBinding>& bindings = bindingConstant.genericBindings;
    bindings.free_memory();
    bindings.reserve(builder.totalBindingCount);
    for (const ClipBuilderGroup& group : builder.groups)
        for (const GenericBinding& binding : group.bindings)
            bindings.push_back(binding);
    bindingConstant.pptrCurveMapping.free_memory();

    Clip* clip = AllocClip(allocator);
    if (clip == nullptr)
        return nullptr;
    const ClipBuilderGroup& constantGroup = builder.groups[kConstantGroup];
    const ClipBuilderGroup& denseGroup = builder.groups[kDenseGroup];
    if (!AllocBlobWordArray(clip->m_ConstantClip.dataSize, clip->m_ConstantClip.data, constantGroup.curveCount, allocator) &&
        constantGroup.curveCount != 0)
    {
        FreeClip(clip, allocator);
        return nullptr;
    }
    if (!InitDenseClip(clip->m_DenseClip, denseGroup.curveCount, builder.startTime, builder.stopTime, builder.sampleRate,
                       allocator))
    {
        ReportDenseFailure(builder);
        FreeClip(clip, allocator);
        return nullptr;
    }
    StreamedKeyBuilder* keys =
        CreateStreamedKeyBuilder(builder.groups[kStreamedGroup].curveCount, builder.groups[kStreamedGroup].keyCount);
    if (keys == nullptr)
    {
        FreeClip(clip, allocator);
        return nullptr;
    }

    for (int32_t g = 0; g < kClipBuilderGroupCount; ++g)
    {
        const ClipBuilderGroup& group = builder.groups[g];
        const GroupWriter writer{g, keys, &clip->m_DenseClip, clip->m_ConstantClip.data.Get()};
        uint32_t c = 0;
        for (const Vector3Curve* curve : group.positions)
            writer.Write(c, *curve), c += 3;
        for (const QuaternionCurve* curve : group.rotations)
            writer.Write(c, *curve), c += 4;
        for (const Vector3Curve* curve : group.eulers)
            writer.Write(c, *curve), c += 3;
        for (const Vector3Curve* curve : group.scales)
            writer.Write(c, *curve), c += 3;
        for (const AnimationCurve* curve : group.floats)
            writer.Write(c, *curve), c += 1;
        if (g == kStreamedGroup)
            for (const PPtrCurve* curve : group.references)
                AddObjectReferenceCurveKeys(*keys, c++, bindingConstant, *curve);
    }

    const bool finished = FinishStreamedClip(*keys, clip->m_StreamedClip, allocator);
    DestroyStreamedKeyBuilder(keys);
    ClipMuscleConstant* muscle = finished ? CreateClipMuscleConstant(clip, allocator) : nullptr;
    if (muscle == nullptr)
    {
        FreeClip(clip, allocator);
        return nullptr;
    }
    memcpy(muscle->m_IndexArray, builder.muscleIndex, sizeof(muscle->m_IndexArray));
    return muscle;
}

StreamedKeyBuilder* CreateStreamedKeyBuilder(uint32_t curveCount, uint32_t capacity)
{
    void* storage = MallocWithLabel(sizeof(StreamedKeyBuilder), alignof(StreamedKeyBuilder), kMemTempAlloc, 0,
                                    __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    StreamedKeyBuilder* builder = new (storage) StreamedKeyBuilder();
    builder->curveCount = curveCount;
    builder->entries.reserve(capacity);
    return builder;
}

void DestroyStreamedKeyBuilder(StreamedKeyBuilder* builder)
{
    if (builder == nullptr)
        return;
    builder->~StreamedKeyBuilder();
    FreeWithLabel(builder, kMemTempAlloc);
}

void AddFloatCurveKeys(StreamedKeyBuilder& builder, uint32_t firstCurve, const AnimationCurve& curve)
{
    AddCurveKeys(builder, firstCurve, curve);
}

void AddVector3CurveKeys(StreamedKeyBuilder& builder, uint32_t firstCurve, const Vector3Curve& curve)
{
    AddCurveKeys(builder, firstCurve, curve);
}

void AddQuaternionCurveKeys(StreamedKeyBuilder& builder, uint32_t firstCurve, const QuaternionCurve& curve)
{
    AddCurveKeys(builder, firstCurve, curve);
}

void AddSteppedKeys(StreamedKeyBuilder& builder, uint32_t curve, const float* times, const int32_t* values, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        builder.entries.push_back(
            StreamedKeyEntry{i == 0 ? kLowestKeyTime : times[i], curve, {0.0f, 0.0f, 0.0f, float(values[i])}});
}

void AddObjectReferenceCurveKeys(StreamedKeyBuilder& builder, uint32_t curve,
                                 AnimationClipBindingConstant& bindingConstant, const PPtrCurve& referenceCurve)
{
    const uint32_t count = uint32_t(referenceCurve.curve.size());
    ScratchArray<float> times(count);
    ScratchArray<int32_t> values(count);
    if (times.size() != count || values.size() != count)
        return;
    dynamic_array<int32_t>& mapping = bindingConstant.pptrCurveMapping;
    const int32_t base = int32_t(mapping.size());
    for (uint32_t i = 0; i < count; ++i)
    {
        times[i] = referenceCurve.curve[i].time;
        values[i] = base + int32_t(i);
        mapping.push_back(referenceCurve.curve[i].value);
    }
    AddSteppedKeys(builder, curve, times.data(), values.data(), count);
}

void AddCachedSegmentKey(StreamedKeyBuilder& builder, uint32_t curve, const CurveCacheEntryTpl<float>& segment)
{
    builder.entries.push_back(StreamedKeyEntry{segment.time, curve, {segment.a, segment.b, segment.c, segment.d}});
}

bool FinishStreamedClip(StreamedKeyBuilder& builder, StreamedClip& streamed, RuntimeAllocator& allocator)
{
    dynamic_array<StreamedKeyEntry>& entries = builder.entries;
    std::sort(entries.begin(), entries.end(), &EntrySortsBefore);
    dynamic_array<uint32_t> words{kMemDynamicArray};
    // At most one frame header per entry, and the end frame.
    words.reserve(entries.size() * 7 + 2);
    for (size_t i = 0; i < entries.size();)
    {
        size_t end = i + 1;
        while (end < entries.size() && entries[end].time == entries[i].time)
            ++end;
        words.push_back(FloatWord(entries[i].time));
        words.push_back(uint32_t(end - i));
        for (; i < end; ++i)
        {
            words.push_back(entries[i].curve);
            for (float coefficient : entries[i].coefficients)
                words.push_back(FloatWord(coefficient));
        }
    }
    words.push_back(FloatWord(std::numeric_limits<float>::infinity()));
    words.push_back(0);
    if (!AllocBlobWordArray(streamed.dataSize, streamed.data, uint32_t(words.size()), allocator))
        return false;
    memcpy(streamed.data.Get(), words.data(), words.size() * sizeof(uint32_t));
    streamed.curveCount = builder.curveCount;
    return true;
}

bool InitDenseClip(DenseClip& dense, uint32_t curveCount, float beginTime, float stopTime, float sampleRate,
                   RuntimeAllocator& allocator)
{
    // Single precision as the frame times are; a negative or undefined span gives the two frames
    // of an empty range, and the count is taken in 64 bits so that a long clip cannot wrap it.
    const float x = (stopTime - beginTime) * sampleRate;
    int64_t frames = 2;
    if (x >= 0.0f)
    {
        if (!(x < 2147483648.0f))
            return false;
        frames = std::max<int64_t>(int64_t(x + 0.99999994f) + 1, 2);
        if (frames > int64_t(INT32_MAX))
            return false;
    }
    dense.m_FrameCount = int32_t(frames);
    dense.m_CurveCount = curveCount;
    dense.m_SampleRate = sampleRate;
    dense.m_BeginTime = beginTime;
    const uint64_t samples = uint64_t(frames) * curveCount;
    if (samples > uint64_t(UINT32_MAX))
        return false;
    return AllocBlobWordArray(dense.m_SampleArraySize, dense.m_SampleArray, uint32_t(samples), allocator) || samples == 0;
}

void SampleFloatCurveIntoDense(DenseClip& dense, uint32_t firstColumn, const AnimationCurve& curve)
{
    SampleCurveIntoDense(dense, firstColumn, curve);
}

void SampleVector3CurveIntoDense(DenseClip& dense, uint32_t firstColumn, const Vector3Curve& curve)
{
    SampleCurveIntoDense(dense, firstColumn, curve);
}

void SampleQuaternionCurveIntoDense(DenseClip& dense, uint32_t firstColumn, const QuaternionCurve& curve)
{
    SampleCurveIntoDense(dense, firstColumn, curve);
}

namespace ClipBuilderDetail
{
// The settings and the runtime clip name these fields alike.
template<class To, class From>
void CopySettingsFields(To& to, const From& from)
{
    to.m_StartTime = from.m_StartTime;
    to.m_StopTime = from.m_StopTime;
    to.m_OrientationOffsetY = from.m_OrientationOffsetY;
    to.m_Level = from.m_Level;
    to.m_CycleOffset = from.m_CycleOffset;
    to.m_LoopTime = from.m_LoopTime;
    to.m_LoopBlend = from.m_LoopBlend;
    to.m_LoopBlendOrientation = from.m_LoopBlendOrientation;
    to.m_LoopBlendPositionY = from.m_LoopBlendPositionY;
    to.m_LoopBlendPositionXZ = from.m_LoopBlendPositionXZ;
    to.m_KeepOriginalOrientation = from.m_KeepOriginalOrientation;
    to.m_KeepOriginalPositionY = from.m_KeepOriginalPositionY;
    to.m_KeepOriginalPositionXZ = from.m_KeepOriginalPositionXZ;
    to.m_HeightFromFeet = from.m_HeightFromFeet;
    to.m_Mirror = from.m_Mirror;
}
} // namespace ClipBuilderDetail

void CopyMuscleClipToClipSettings(const ClipMuscleConstant& muscle, AnimationClipSettings& settings)
{
    CopySettingsFields(settings, muscle);
}

void CopyClipSettingsToMuscleClip(AnimationClip& clip, const AnimationClipSettings& settings, bool human,
                                  ClipMuscleConstant& muscle, RuntimeAllocator& allocator)
{
    CopySettingsFields(muscle, settings);
    InitClipMuscleDeltas(muscle, human);
    ComputeClipAverageSpeeds(muscle, 20);
    if (!settings.m_HasAdditiveReferencePose || settings.m_AdditiveReferencePoseClip == 0)
        return;
    Object* object = Object::FindByInstanceID(settings.m_AdditiveReferencePoseClip);
    if (object == nullptr)
        object = ReadObjectByInstanceID(settings.m_AdditiveReferencePoseClip);
    AnimationClip* reference =
        object != nullptr && object->IsDerivedFrom(g_AnimationClipClassRecord) ? static_cast<AnimationClip*>(object) : nullptr;
    const ClipMuscleConstant* referenceMuscle = reference != nullptr ? reference->GetMuscleClipIfValid() : nullptr;
    if (referenceMuscle == nullptr)
        return;
    AnimationClip* pair[2] = {&clip, reference};
    ClipSetBindings* set = CreateClipSetBindings(1, pair, 2, nullptr, allocator);
    if (set == nullptr)
        return;
    ComputeAdditiveReferencePose(muscle, *referenceMuscle, *set, settings.m_AdditiveReferencePoseTime, allocator);
    FreeClipBlobArrays(set, allocator);
}

void ComputeAdditiveReferencePose(ClipMuscleConstant& muscle, const ClipMuscleConstant& reference,
                                  const ClipSetBindings& set, float time, RuntimeAllocator& allocator)
{
    const Clip* referenceClip = reference.m_Clip.Get();
    if (referenceClip == nullptr || set.m_ClipSet->m_ClipCount < 2)
        return;
    ClipEvalCache* cache = AllocClipEvalCache(*referenceClip, allocator);
    ClipSampleBuffer* samples = AllocClipSampleBuffer(*referenceClip, allocator);
    const uint32_t poseCount = muscle.m_ValueArrayDeltaCount;
    float* pose = poseCount != 0 ? static_cast<float*>(allocator.Allocate(poseCount * sizeof(float), alignof(float)))
                                 : nullptr;
    if (cache == nullptr || samples == nullptr || (poseCount != 0 && pose == nullptr))
    {
        allocator.Deallocate(pose);
        FreeClipSampleBuffer(samples, allocator);
        FreeClipEvalCache(cache, allocator);
        return;
    }
    SampleClipCurves(*referenceClip, time, *cache, *samples);
    memset(pose, 0, poseCount * sizeof(float));
    const float* sampled = samples->m_Values;
    auto copy = [&](int16_t to, int16_t from, uint32_t width) {
        if (to < 0 || from < 0 || uint32_t(to) + width > poseCount || uint32_t(from) + width > samples->m_Count)
            return;
        memcpy(pose + to, sampled + from, width * sizeof(float));
    };
    const ClipBindingMap& own = set.m_ClipSet->m_Clips[0];
    const ClipBindingMap& other = set.m_ClipSet->m_Clips[1];
    uint32_t counts[4] = {};
    for (uint32_t i = 0; i < set.m_TransformBindingCount; ++i)
    {
        const uint32_t channel = set.m_TransformBindings[i].m_Channel;
        counts[channel == 1 ? 0 : channel == 2 || channel == 4 ? 1 : channel == 3 ? 2 : 3] += 1;
    }
    auto entry = [](const int16_t* map, uint32_t i) -> int16_t { return map != nullptr ? map[i] : int16_t(-1); };
    for (uint32_t i = 0; i < counts[0]; ++i)
        copy(entry(own.m_PositionIndex, i), entry(other.m_PositionIndex, i), 3);
    for (uint32_t i = 0; i < counts[2]; ++i)
        copy(entry(own.m_ScaleIndex, i), entry(other.m_ScaleIndex, i), 3);
    for (uint32_t i = 0; i < set.m_GenericBindingCount; ++i)
        copy(entry(own.m_FloatIndex, i), entry(other.m_FloatIndex, i), 1);
    for (uint32_t i = 0; i < counts[1]; ++i)
    {
        const int16_t ownQ = entry(own.m_RotationIndex, i), ownE = entry(own.m_EulerIndex, i);
        const int16_t otherQ = entry(other.m_RotationIndex, i), otherE = entry(other.m_EulerIndex, i);
        if (ownQ >= 0 && ownE < 0 && otherQ >= 0 && otherE < 0)
            copy(ownQ, otherQ, 4);
        else if (ownE >= 0 && ownQ < 0 && otherE >= 0 && otherQ < 0)
            copy(ownE, otherE, 3);
    }
    for (int32_t k = 0; k < kMuscleCurveCount; ++k)
        if (muscle.m_IndexArray[k] >= 0 && reference.m_IndexArray[k] >= 0)
            copy(int16_t(muscle.m_IndexArray[k]), int16_t(reference.m_IndexArray[k]), 1);
    // A pose set before stays in its owner's blocks.
    muscle.m_ValueArrayReferencePoseCount = poseCount;
    muscle.m_ValueArrayReferencePose.Set(pose);
    FreeClipSampleBuffer(samples, allocator);
    FreeClipEvalCache(cache, allocator);
}
