#include "Runtime/Animation/Runtime/Values/ValueArrayBlend.h"

#include "Runtime/Animation/Runtime/Math/VectorMath.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/Animation/Runtime/Values/ValueArrayKinds.h"
#include "Runtime/Serialize/BlobArray.h"

#include <cstring>

namespace
{
using simd::v4;

// x, y, z of value, w of keep: the .xyz operations of positions and scales.
inline v4 KeepFourthLane(v4 value, v4 keep)
{
    return simd::SelectXYZ(value, keep);
}

// (w·x, w·y, w·z, w-lane as is), normalised: a rotation scaled towards identity.
inline v4 ScaleRotation(v4 q, v4 weight)
{
    return simd::Normalize4(simd::SelectXYZ(_mm_mul_ps(weight, q), q));
}

void AccumulateVectors(float4* accumulator, float* weights, uint8_t* written, const float4* source,
                       const uint8_t* sourceFlags, uint32_t count, float w, bool quaternions)
{
    const v4 weight = simd::Splat(w);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (sourceFlags[i] == 0)
            continue;
        if (written[i] == 0)
        {
            accumulator[i] = float4{0.0f, 0.0f, 0.0f, 0.0f};
            weights[i] = 0.0f;
            written[i] = 1;
        }
        weights[i] += w;
        const v4 acc = simd::Load(accumulator[i]);
        const v4 src = simd::Load(source[i]);
        const v4 term = _mm_mul_ps(weight, src);
        if (quaternions)
            _mm_store_ps(&accumulator[i].x, _mm_add_ps(acc, simd::NegateWhereNegative(term, simd::Dot4(acc, src))));
        else
            _mm_store_ps(&accumulator[i].x, KeepFourthLane(_mm_add_ps(acc, term), acc));
    }
}

void CompleteVectors(float4* accumulator, const float* weights, const uint8_t* flags, const float4* defaults,
                     uint32_t count, bool quaternions)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (flags[i] == 0)
            continue;
        v4 acc = simd::Load(accumulator[i]);
        if (defaults != nullptr && weights[i] < 1.0f)
        {
            const v4 fill = simd::Splat(1.0f - weights[i]);
            const v4 value = simd::Load(defaults[i]);
            const v4 term = _mm_mul_ps(fill, value);
            if (quaternions)
                acc = _mm_add_ps(acc, simd::NegateWhereNegative(term, simd::Dot4(acc, value)));
            else
                acc = KeepFourthLane(_mm_add_ps(acc, term), acc);
        }
        if (quaternions)
            acc = simd::Normalize4(acc);
        _mm_store_ps(&accumulator[i].x, acc);
    }
}

enum LayerMode
{
    kAdditiveLayer,
    kPartialLayer,
    kFullLayer,
};

template<bool kQuaternions>
void BlendVectorLayer(const float4* base, const float4* source, const uint8_t* sourceFlags, uint32_t count, float w,
                      LayerMode mode, float4* destination, uint8_t* useBase)
{
    const v4 weight = simd::Splat(w);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (sourceFlags[i] == 0)
            continue;
        const v4 src = simd::Load(source[i]);
        v4 result;
        if (mode == kFullLayer)
            result = src;
        else
        {
            const v4 b = simd::Load(useBase[i] != 0 ? base[i] : destination[i]);
            if (mode == kAdditiveLayer)
                result = kQuaternions ? simd::QuatMul(b, ScaleRotation(src, weight)) : _mm_add_ps(b, _mm_mul_ps(weight, src));
            else if (kQuaternions)
            {
                const v4 s = simd::NegateWhereNegative(src, simd::Dot4(b, src));
                result = simd::Normalize4(_mm_add_ps(b, _mm_mul_ps(weight, _mm_sub_ps(s, b))));
            }
            else
                result = _mm_add_ps(b, _mm_mul_ps(weight, _mm_sub_ps(src, b)));
        }
        _mm_store_ps(&destination[i].x, result);
        useBase[i] = 0;
    }
}

void BlendFloatLayer(const float* base, const float* source, const uint8_t* sourceFlags, uint32_t count, float w,
                     LayerMode mode, float* destination, uint8_t* useBase)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (sourceFlags[i] == 0)
            continue;
        const float b = useBase[i] != 0 ? base[i] : destination[i];
        if (mode == kAdditiveLayer)
            destination[i] = b + w * source[i];
        else if (mode == kPartialLayer)
            destination[i] = (1.0f - w) * b + w * source[i];
        else
            destination[i] = source[i];
        useBase[i] = 0;
    }
}

template<class Visit>
void ForEachWeightKind(ValueArrayWeights& weights, Visit visit)
{
    visit(weights.m_PositionCount, weights.m_PositionValues.Get());
    visit(weights.m_QuaternionCount, weights.m_QuaternionValues.Get());
    visit(weights.m_ScaleCount, weights.m_ScaleValues.Get());
    visit(weights.m_IntCount, weights.m_IntValues.Get());
    visit(weights.m_FloatCount, weights.m_FloatValues.Get());
}
}

ValueArrayWeights* AllocValueArrayWeights(const ValueArrayConstant& constant, RuntimeAllocator& allocator)
{
    return AllocValueArrayWeights(GetValueArrayShape(constant), allocator);
}

ValueArrayWeights* AllocValueArrayWeights(const ValueArrayShape& shape, RuntimeAllocator& allocator)
{
    ValueArrayWeights* weights = NewBlobRecord<ValueArrayWeights>(&allocator);
    if (weights == nullptr)
        return nullptr;
    weights->m_PositionCount = shape.positions;
    weights->m_QuaternionCount = shape.quaternions;
    weights->m_ScaleCount = shape.scales;
    weights->m_IntCount = shape.ints;
    weights->m_FloatCount = shape.floats;
    const uint32_t total = weights->m_PositionCount + weights->m_QuaternionCount + weights->m_ScaleCount +
                           weights->m_IntCount + weights->m_FloatCount;
    if (total == 0)
        return weights;
    float* block = NewBlobElements<float>(&allocator, total);
    if (block == nullptr)
    {
        allocator.Deallocate(weights);
        return nullptr;
    }
    float* cursor = block;
    auto place = [&](uint32_t count, OffsetPtr<float>& link) {
        link.Set(count != 0 ? cursor : nullptr);
        cursor += count;
    };
    place(weights->m_PositionCount, weights->m_PositionValues);
    place(weights->m_QuaternionCount, weights->m_QuaternionValues);
    place(weights->m_ScaleCount, weights->m_ScaleValues);
    place(weights->m_IntCount, weights->m_IntValues);
    place(weights->m_FloatCount, weights->m_FloatValues);
    return weights;
}

void FreeValueArrayWeights(ValueArrayWeights* weights, RuntimeAllocator& allocator)
{
    if (weights == nullptr)
        return;
    // The block starts at the first kind that has weights, which need not be the positions.
    allocator.Deallocate(FirstValueBlock(*weights));
    allocator.Deallocate(weights);
}

void FillValueArrayWeights(ValueArrayWeights& weights, uint8_t byte)
{
    ForEachWeightKind(weights, [byte](uint32_t count, float* values) {
        if (count != 0)
            memset(values, byte, size_t(count) * sizeof(float));
    });
}

void AccumulateWeightedValues(ValueArray& accumulator, ValueArrayWeights& weights, ValueArrayBoolMask& writtenMask,
                              const ValueArray& source, const ValueArrayBoolMask& sourceMask, float w)
{
    AccumulateVectors(accumulator.m_PositionValues.Get(), weights.m_PositionValues.Get(), writtenMask.m_PositionValues.Get(),
                      source.m_PositionValues.Get(), sourceMask.m_PositionValues.Get(), accumulator.m_PositionCount, w, false);
    AccumulateVectors(accumulator.m_QuaternionValues.Get(), weights.m_QuaternionValues.Get(),
                      writtenMask.m_QuaternionValues.Get(), source.m_QuaternionValues.Get(),
                      sourceMask.m_QuaternionValues.Get(), accumulator.m_QuaternionCount, w, true);
    AccumulateVectors(accumulator.m_ScaleValues.Get(), weights.m_ScaleValues.Get(), writtenMask.m_ScaleValues.Get(),
                      source.m_ScaleValues.Get(), sourceMask.m_ScaleValues.Get(), accumulator.m_ScaleCount, w, false);

    float* floats = accumulator.m_FloatValues.Get();
    float* floatWeights = weights.m_FloatValues.Get();
    uint8_t* floatWritten = writtenMask.m_FloatValues.Get();
    const float* floatSource = source.m_FloatValues.Get();
    const uint8_t* floatFlags = sourceMask.m_FloatValues.Get();
    for (uint32_t i = 0; i < accumulator.m_FloatCount; ++i)
    {
        if (floatFlags[i] == 0)
            continue;
        if (floatWritten[i] == 0)
        {
            floats[i] = 0.0f;
            floatWeights[i] = 0.0f;
            floatWritten[i] = 1;
        }
        floatWeights[i] += w;
        floats[i] += w * floatSource[i];
    }

    int32_t* ints = accumulator.m_IntValues.Get();
    float* intWeights = weights.m_IntValues.Get();
    uint8_t* intWritten = writtenMask.m_IntValues.Get();
    const int32_t* intSource = source.m_IntValues.Get();
    const uint8_t* intFlags = sourceMask.m_IntValues.Get();
    for (uint32_t i = 0; i < accumulator.m_IntCount; ++i)
    {
        if (intFlags[i] == 0)
            continue;
        if (intWritten[i] == 0)
        {
            ints[i] = 0;
            intWeights[i] = -1.0f;
            intWritten[i] = 1;
        }
        if (w > intWeights[i])
        {
            intWeights[i] = w;
            ints[i] = intSource[i];
        }
    }
}

void CompleteWeightedValues(ValueArray& accumulator, const ValueArrayBoolMask& mask, const ValueArrayWeights& weights,
                            const ValueArray* defaults)
{
    CompleteVectors(accumulator.m_PositionValues.Get(), weights.m_PositionValues.Get(), mask.m_PositionValues.Get(),
                    defaults != nullptr ? defaults->m_PositionValues.Get() : nullptr, accumulator.m_PositionCount, false);
    CompleteVectors(accumulator.m_QuaternionValues.Get(), weights.m_QuaternionValues.Get(), mask.m_QuaternionValues.Get(),
                    defaults != nullptr ? defaults->m_QuaternionValues.Get() : nullptr, accumulator.m_QuaternionCount, true);
    CompleteVectors(accumulator.m_ScaleValues.Get(), weights.m_ScaleValues.Get(), mask.m_ScaleValues.Get(),
                    defaults != nullptr ? defaults->m_ScaleValues.Get() : nullptr, accumulator.m_ScaleCount, false);
    if (defaults == nullptr)
        return;
    float* floats = accumulator.m_FloatValues.Get();
    const float* floatWeights = weights.m_FloatValues.Get();
    const uint8_t* flags = mask.m_FloatValues.Get();
    const float* floatDefaults = defaults->m_FloatValues.Get();
    for (uint32_t i = 0; i < accumulator.m_FloatCount; ++i)
    {
        if (flags[i] != 0 && floatWeights[i] < 1.0f)
            floats[i] += (1.0f - floatWeights[i]) * floatDefaults[i];
    }
}

void BlendValueArrayLayer(const ValueArray& base, const ValueArray& source, const ValueArrayBoolMask& sourceMask,
                          float w, bool additive, ValueArray& destination, ValueArrayBoolMask& useBaseMask)
{
    // A weight that is not a number copies the source, as a full weight does.
    const LayerMode mode = additive ? kAdditiveLayer : (w < 1.0f ? kPartialLayer : kFullLayer);
    BlendVectorLayer<false>(base.m_PositionValues.Get(), source.m_PositionValues.Get(), sourceMask.m_PositionValues.Get(),
                            source.m_PositionCount, w, mode, destination.m_PositionValues.Get(),
                            useBaseMask.m_PositionValues.Get());
    BlendVectorLayer<true>(base.m_QuaternionValues.Get(), source.m_QuaternionValues.Get(),
                           sourceMask.m_QuaternionValues.Get(), source.m_QuaternionCount, w, mode,
                           destination.m_QuaternionValues.Get(), useBaseMask.m_QuaternionValues.Get());
    BlendVectorLayer<false>(base.m_ScaleValues.Get(), source.m_ScaleValues.Get(), sourceMask.m_ScaleValues.Get(),
                            source.m_ScaleCount, w, mode, destination.m_ScaleValues.Get(), useBaseMask.m_ScaleValues.Get());
    BlendFloatLayer(base.m_FloatValues.Get(), source.m_FloatValues.Get(), sourceMask.m_FloatValues.Get(),
                    source.m_FloatCount, w, mode, destination.m_FloatValues.Get(), useBaseMask.m_FloatValues.Get());

    // Ints ignore the additive setting.
    const int32_t* baseInts = base.m_IntValues.Get();
    const int32_t* sourceInts = source.m_IntValues.Get();
    const uint8_t* intFlags = sourceMask.m_IntValues.Get();
    int32_t* ints = destination.m_IntValues.Get();
    uint8_t* useBase = useBaseMask.m_IntValues.Get();
    for (uint32_t i = 0; i < source.m_IntCount; ++i)
    {
        if (intFlags[i] == 0)
            continue;
        if (w > 0.5f)
            ints[i] = sourceInts[i];
        else if (useBase[i] != 0)
            ints[i] = baseInts[i];
        useBase[i] = 0;
    }
}

void SubtractReferenceValues(const ValueArray& reference, ValueArray& values, const ValueArrayBoolMask& mask)
{
    auto subtractVectors = [](const float4* from, float4* into, const uint8_t* flags, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
        {
            if (flags[i] == 0)
                continue;
            const v4 value = simd::Load(into[i]);
            _mm_store_ps(&into[i].x, KeepFourthLane(_mm_sub_ps(value, simd::Load(from[i])), value));
        }
    };
    subtractVectors(reference.m_PositionValues.Get(), values.m_PositionValues.Get(), mask.m_PositionValues.Get(),
                    values.m_PositionCount);
    subtractVectors(reference.m_ScaleValues.Get(), values.m_ScaleValues.Get(), mask.m_ScaleValues.Get(), values.m_ScaleCount);

    const float4* referenceRotations = reference.m_QuaternionValues.Get();
    float4* rotations = values.m_QuaternionValues.Get();
    const uint8_t* rotationFlags = mask.m_QuaternionValues.Get();
    for (uint32_t i = 0; i < values.m_QuaternionCount; ++i)
    {
        if (rotationFlags[i] != 0)
            _mm_store_ps(&rotations[i].x, simd::Normalize4(simd::QuatMul(simd::QuatConj(simd::Load(referenceRotations[i])),
                                                                         simd::Load(rotations[i]))));
    }

    const float* referenceFloats = reference.m_FloatValues.Get();
    float* floats = values.m_FloatValues.Get();
    const uint8_t* floatFlags = mask.m_FloatValues.Get();
    for (uint32_t i = 0; i < values.m_FloatCount; ++i)
    {
        if (floatFlags[i] != 0)
            floats[i] -= referenceFloats[i];
    }
}

void AddWeightedDifference(const ValueArray& a, const ValueArray& b, ValueArray& destination, float w,
                           const ValueArrayBoolMask& mask)
{
    const v4 weight = simd::Splat(w);
    auto addVectors = [&weight](const float4* first, const float4* second, float4* into, const uint8_t* flags, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
        {
            if (flags[i] == 0)
                continue;
            const v4 value = simd::Load(into[i]);
            const v4 difference = _mm_sub_ps(simd::Load(first[i]), simd::Load(second[i]));
            _mm_store_ps(&into[i].x, KeepFourthLane(_mm_add_ps(value, _mm_mul_ps(weight, difference)), value));
        }
    };
    addVectors(a.m_PositionValues.Get(), b.m_PositionValues.Get(), destination.m_PositionValues.Get(),
               mask.m_PositionValues.Get(), destination.m_PositionCount);
    addVectors(a.m_ScaleValues.Get(), b.m_ScaleValues.Get(), destination.m_ScaleValues.Get(), mask.m_ScaleValues.Get(),
               destination.m_ScaleCount);

    const float4* firstRotations = a.m_QuaternionValues.Get();
    const float4* secondRotations = b.m_QuaternionValues.Get();
    float4* rotations = destination.m_QuaternionValues.Get();
    const uint8_t* rotationFlags = mask.m_QuaternionValues.Get();
    for (uint32_t i = 0; i < destination.m_QuaternionCount; ++i)
    {
        if (rotationFlags[i] == 0)
            continue;
        const v4 difference = simd::QuatMul(simd::QuatConj(simd::Load(secondRotations[i])), simd::Load(firstRotations[i]));
        _mm_store_ps(&rotations[i].x,
                     simd::Normalize4(simd::QuatMul(simd::Load(rotations[i]), ScaleRotation(difference, weight))));
    }

    const float* firstFloats = a.m_FloatValues.Get();
    const float* secondFloats = b.m_FloatValues.Get();
    float* floats = destination.m_FloatValues.Get();
    const uint8_t* floatFlags = mask.m_FloatValues.Get();
    for (uint32_t i = 0; i < destination.m_FloatCount; ++i)
    {
        if (floatFlags[i] != 0)
            floats[i] += w * (firstFloats[i] - secondFloats[i]);
    }
}
