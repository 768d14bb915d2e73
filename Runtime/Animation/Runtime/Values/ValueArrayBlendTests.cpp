#include "Runtime/Animation/Runtime/Values/ValueArrayBlend.h"
#include "Runtime/Animation/Runtime/Math/Testing/VectorTestSupport.h"

#include "Runtime/Animation/Runtime/Math/VectorMath.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"
#include "Runtime/Utilities/Crc32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// One entry of each blended kind (and a bool), with their masks, weights and defaults.
struct BlendFixture
{
    RecordingRuntimeAllocator allocator;
    ValueArrayConstant* constant;

    BlendFixture()
    {
        const uint32_t types[] = {kPositionType, kQuaternionType, kScaleType, kFloatType, kIntType, kBoolType};
        constant = CreateValueArrayConstantFromTypes(types, 6, allocator);
    }
    ValueArray* Values() { return AllocValueArray(*constant, allocator); }
    ValueArrayBoolMask* Mask(uint8_t flag)
    {
        ValueArrayBoolMask* mask = AllocValueArrayBoolMask(*constant, allocator);
        FillValueArrayBoolMask(*mask, flag);
        return mask;
    }
};

// What one layer blend works on: base, source and destination, with every use-base and source flag set.
struct LayerArrays
{
    ValueArray* base;
    ValueArray* source;
    ValueArray* destination;
    ValueArrayBoolMask* useBase;
    ValueArrayBoolMask* all;

    explicit LayerArrays(BlendFixture& f)
        : base(f.Values()), source(f.Values()), destination(f.Values()), useBase(f.Mask(1)), all(f.Mask(1))
    {
    }
};

float4 Unit(float x, float y, float z, float w)
{
    return Normalize4(float4{x, y, z, w});
}

TEST(ValueArrayBlend, OpposedQuaternionsAccumulateOnOneHemisphere)
{
    BlendFixture f;
    ValueArray* acc = f.Values();
    ValueArrayWeights* weights = AllocValueArrayWeights(*f.constant, f.allocator);
    ValueArrayBoolMask* written = f.Mask(0);
    ValueArrayBoolMask* all = f.Mask(1);
    ValueArray* source = f.Values();
    const float4 q = Unit(0.2f, -0.4f, 0.1f, 0.9f);
    source->m_QuaternionValues[0] = q;
    AccumulateWeightedValues(*acc, *weights, *written, *source, *all, 0.3f);
    source->m_QuaternionValues[0] = -q;
    AccumulateWeightedValues(*acc, *weights, *written, *source, *all, 0.3f);
    EXPECT_NEAR(0.6, Length4(acc->m_QuaternionValues[0]), 1e-6);
    ExpectNear4(q * 0.6f, acc->m_QuaternionValues[0], 1e-6f);
    EXPECT_NEAR(0.6f, weights->m_QuaternionValues[0], 1e-7f);
    EXPECT_EQ(1, written->m_QuaternionValues[0]);
}

TEST(ValueArrayBlend, CompletionTopsUpWithDefaultsAndNormalises)
{
    for (bool withDefaults : {true, false})
    {
        SCOPED_TRACE(withDefaults ? "with defaults" : "without defaults");
        BlendFixture f;
        ValueArray* acc = f.Values();
        ValueArrayWeights* weights = AllocValueArrayWeights(*f.constant, f.allocator);
        ValueArrayBoolMask* written = f.Mask(0);
        ValueArrayBoolMask* all = f.Mask(1);
        ValueArray* source = f.Values();
        ValueArray* defaults = f.Values();
        const float4 q = Unit(0.1f, 0.5f, -0.3f, 0.8f);
        const float4 d = Unit(-0.6f, 0.1f, 0.2f, 0.7f);
        source->m_QuaternionValues[0] = q;
        source->m_PositionValues[0] = float4{1.0f, 2.0f, 3.0f, 9.0f};
        source->m_FloatValues[0] = 10.0f;
        defaults->m_QuaternionValues[0] = d;
        defaults->m_PositionValues[0] = float4{-5.0f, 0.0f, 5.0f, 7.0f};
        defaults->m_FloatValues[0] = 20.0f;
        AccumulateWeightedValues(*acc, *weights, *written, *source, *all, 0.4f);
        CompleteWeightedValues(*acc, *written, *weights, withDefaults ? defaults : nullptr);
        if (withDefaults)
        {
            const float sign = Dot4(q * 0.4f, d) < 0.0f ? -1.0f : 1.0f;
            ExpectNear4(Normalize4(q * 0.4f + d * (0.6f * sign)), acc->m_QuaternionValues[0], 1e-6f);
            EXPECT_NEAR(0.4f * 1.0f + 0.6f * -5.0f, acc->m_PositionValues[0].x, 1e-6f);
            EXPECT_NEAR(0.4f * 10.0f + 0.6f * 20.0f, acc->m_FloatValues[0], 1e-5f);
        }
        else
        {
            ExpectNear4(q, acc->m_QuaternionValues[0], 2e-7f);
            EXPECT_NEAR(0.4f, acc->m_PositionValues[0].x, 1e-7f);
        }
        // The fourth lane of a position is neither accumulated nor completed.
        EXPECT_EQ(0.0f, acc->m_PositionValues[0].w);
    }
}

TEST(ValueArrayBlend, IntsTakeTheStrictlyHeaviestInput)
{
    struct Case
    {
        float first, second;
        int32_t expected;
    };
    for (const Case& c : {Case{0.5f, 0.5f, 1}, Case{0.3f, 0.6f, 2}, Case{0.6f, 0.3f, 1}})
    {
        BlendFixture f;
        ValueArray* acc = f.Values();
        ValueArrayWeights* weights = AllocValueArrayWeights(*f.constant, f.allocator);
        ValueArrayBoolMask* written = f.Mask(0);
        ValueArrayBoolMask* all = f.Mask(1);
        ValueArray* first = f.Values();
        ValueArray* second = f.Values();
        first->m_IntValues[0] = 1;
        second->m_IntValues[0] = 2;
        AccumulateWeightedValues(*acc, *weights, *written, *first, *all, c.first);
        AccumulateWeightedValues(*acc, *weights, *written, *second, *all, c.second);
        EXPECT_EQ(c.expected, acc->m_IntValues[0]) << c.first << " then " << c.second;
    }
}

TEST(ValueArrayBlend, EntryNoInputTouchedKeepsItsValueAndStaysUnwritten)
{
    BlendFixture f;
    ValueArray* acc = f.Values();
    acc->m_IntValues[0] = 42;
    acc->m_FloatValues[0] = 1.5f;
    ValueArrayWeights* weights = AllocValueArrayWeights(*f.constant, f.allocator);
    ValueArrayBoolMask* written = f.Mask(0);
    ValueArrayBoolMask* positionsOnly = f.Mask(0);
    positionsOnly->m_PositionValues[0] = 1;
    ValueArray* source = f.Values();
    AccumulateWeightedValues(*acc, *weights, *written, *source, *positionsOnly, 1.0f);
    CompleteWeightedValues(*acc, *written, *weights, source);
    EXPECT_EQ(42, acc->m_IntValues[0]);
    EXPECT_EQ(1.5f, acc->m_FloatValues[0]);
    EXPECT_EQ(0, written->m_IntValues[0]);
    EXPECT_EQ(1, written->m_PositionValues[0]);
}

TEST(ValueArrayBlend, OverrideLayerAtFullWeightCopiesTheSourceUnnormalised)
{
    struct Case
    {
        float weight;
        bool normalised;
    };
    for (const Case& c : {Case{1.0f, false}, Case{0.999f, true}, Case{std::numeric_limits<float>::quiet_NaN(), false}})
    {
        BlendFixture f;
        LayerArrays layer(f);
        ValueArray *base = layer.base, *source = layer.source, *destination = layer.destination;
        ValueArrayBoolMask *useBase = layer.useBase, *all = layer.all;
        source->m_QuaternionValues[0] = float4{0.0f, 0.0f, 0.0f, 3.0f};
        source->m_FloatValues[0] = 8.0f;
        BlendValueArrayLayer(*base, *source, *all, c.weight, false, *destination, *useBase);
        if (c.normalised)
        {
            EXPECT_NEAR(1.0, Length4(destination->m_QuaternionValues[0]), 1e-6) << c.weight;
        }
        else
        {
            EXPECT_EQ(3.0f, destination->m_QuaternionValues[0].w) << c.weight;
            EXPECT_EQ(8.0f, destination->m_FloatValues[0]);
        }
        EXPECT_EQ(0, useBase->m_QuaternionValues[0]);
    }
}

TEST(ValueArrayBlend, LayerInterpolatesFromTheBaseWhileItIsInUse)
{
    BlendFixture f;
    LayerArrays layer(f);
    ValueArray *base = layer.base, *source = layer.source, *destination = layer.destination;
    ValueArrayBoolMask *useBase = layer.useBase, *all = layer.all;
    base->m_PositionValues[0] = float4{1.0f, 1.0f, 1.0f, 1.0f};
    source->m_PositionValues[0] = float4{3.0f, 5.0f, -1.0f, 5.0f};
    base->m_FloatValues[0] = 2.0f;
    source->m_FloatValues[0] = 6.0f;
    destination->m_FloatValues[0] = 100.0f;
    BlendValueArrayLayer(*base, *source, *all, 0.25f, false, *destination, *useBase);
    // All four lanes interpolate.
    ExpectNear4(float4{1.5f, 2.0f, 0.5f, 2.0f}, destination->m_PositionValues[0], 0.0f);
    EXPECT_EQ(0.75f * 2.0f + 0.25f * 6.0f, destination->m_FloatValues[0]);
    // The use-base flags are cleared: a second layer starts from the destination.
    BlendValueArrayLayer(*base, *source, *all, 0.5f, false, *destination, *useBase);
    EXPECT_EQ(0.5f * 3.0f + 0.5f * 6.0f, destination->m_FloatValues[0]);

    // Additive: b + w × source, and b ⊗ N(w·xyz, w) for rotations.
    ValueArray* additive = f.Values();
    ValueArrayBoolMask* fresh = f.Mask(1);
    const float4 r = Unit(0.3f, 0.0f, 0.0f, 0.95f);
    base->m_QuaternionValues[0] = Unit(0.0f, 0.2f, 0.0f, 1.0f);
    source->m_QuaternionValues[0] = r;
    BlendValueArrayLayer(*base, *source, *all, 0.5f, true, *additive, *fresh);
    ExpectNear4(float4{2.5f, 3.5f, 0.5f, 3.5f}, additive->m_PositionValues[0], 0.0f);
    ExpectNear4(QuatMul(base->m_QuaternionValues[0], Normalize4(float4{0.5f * r.x, 0.0f, 0.0f, r.w})),
                additive->m_QuaternionValues[0], 1e-6f);
}

TEST(ValueArrayBlend, IntLayerAtHalfWeightFallsBackToTheBase)
{
    BlendFixture f;
    LayerArrays layer(f);
    ValueArray *base = layer.base, *source = layer.source, *destination = layer.destination;
    ValueArrayBoolMask *useBase = layer.useBase, *all = layer.all;
    base->m_IntValues[0] = 3;
    source->m_IntValues[0] = 9;
    destination->m_IntValues[0] = 5;
    BlendValueArrayLayer(*base, *source, *all, 0.5f, false, *destination, *useBase);
    EXPECT_EQ(3, destination->m_IntValues[0]);
    EXPECT_EQ(0, useBase->m_IntValues[0]);
    // Use-base now clear: the destination keeps its value.
    destination->m_IntValues[0] = 5;
    BlendValueArrayLayer(*base, *source, *all, 0.5f, false, *destination, *useBase);
    EXPECT_EQ(5, destination->m_IntValues[0]);
    // Above 0.5, additive or not, the source's.
    BlendValueArrayLayer(*base, *source, *all, 0.51f, true, *destination, *useBase);
    EXPECT_EQ(9, destination->m_IntValues[0]);
}

TEST(ValueArrayBlend, LayeredMixFlagsWhatSomeLayerWrote)
{
    BlendFixture f;
    ValueArray* base = f.Values();
    ValueArray* layer = f.Values();
    ValueArray* output = f.Values();
    ValueArrayBoolMask* outputMask = f.Mask(1);
    ValueArrayBoolMask* layerMask = f.Mask(0);
    layerMask->m_FloatValues[0] = 1;
    layer->m_FloatValues[0] = 4.0f;
    BlendValueArrayLayer(*base, *layer, *layerMask, 1.0f, false, *output, *outputMask);
    InvertValueArrayBoolMask(*outputMask);
    EXPECT_EQ(1, outputMask->m_FloatValues[0]);
    EXPECT_EQ(0, outputMask->m_PositionValues[0]);
    EXPECT_EQ(0, outputMask->m_IntValues[0]);
    EXPECT_EQ(4.0f, output->m_FloatValues[0]);
}

TEST(ValueArrayBlend, SubtractingItselfGivesZerosAndIdentity)
{
    BlendFixture f;
    ValueArray* values = f.Values();
    values->m_PositionValues[0] = float4{1.0f, -2.0f, 3.0f, 4.0f};
    values->m_ScaleValues[0] = float4{2.0f, 2.0f, 0.5f, 1.0f};
    values->m_QuaternionValues[0] = Unit(0.3f, -0.1f, 0.5f, 0.7f);
    values->m_FloatValues[0] = 6.5f;
    values->m_IntValues[0] = 4;
    ValueArray* reference = f.Values();
    CopyValueArray(*values, *reference);
    ValueArrayBoolMask* all = f.Mask(1);
    SubtractReferenceValues(*reference, *values, *all);
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 4.0f}, values->m_PositionValues[0], 0.0f);
    EXPECT_EQ(0.0f, values->m_ScaleValues[0].z);
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 1.0f}, values->m_QuaternionValues[0], 1e-7f);
    EXPECT_EQ(0.0f, values->m_FloatValues[0]);
    EXPECT_EQ(4, values->m_IntValues[0]);
}

TEST(ValueArrayBlend, WeightedDifferenceOfZeroOnlyRenormalises)
{
    BlendFixture f;
    ValueArray* a = f.Values();
    ValueArray* b = f.Values();
    ValueArray* destination = f.Values();
    a->m_PositionValues[0] = float4{5.0f, 5.0f, 5.0f, 5.0f};
    a->m_FloatValues[0] = 3.0f;
    a->m_QuaternionValues[0] = Unit(0.0f, 0.6f, 0.0f, 0.8f);
    destination->m_PositionValues[0] = float4{1.0f, 2.0f, 3.0f, 4.0f};
    destination->m_FloatValues[0] = 0.5f;
    destination->m_QuaternionValues[0] = float4{0.0f, 0.0f, 0.0f, 2.0f};
    ValueArrayBoolMask* all = f.Mask(1);
    AddWeightedDifference(*a, *b, *destination, 0.0f, *all);
    ExpectNear4(float4{1.0f, 2.0f, 3.0f, 4.0f}, destination->m_PositionValues[0], 0.0f);
    EXPECT_EQ(0.5f, destination->m_FloatValues[0]);
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 1.0f}, destination->m_QuaternionValues[0], 1e-7f);
    // With w = 0.5 half of the difference of the positions and floats is added.
    AddWeightedDifference(*a, *b, *destination, 0.5f, *all);
    ExpectNear4(float4{3.5f, 4.5f, 5.5f, 4.0f}, destination->m_PositionValues[0], 0.0f);
    EXPECT_EQ(2.0f, destination->m_FloatValues[0]);
}

TEST(ValueArrayBlend, WeightsLiveInOneBlockGivenBackWhole)
{
    RecordingRuntimeAllocator allocator;
    const uint32_t types[] = {kIntType, kFloatType, kFloatType};
    ValueArrayConstant* constant = CreateValueArrayConstantFromTypes(types, 3, allocator);
    const size_t before = allocator.LiveBlocks();
    ValueArrayWeights* weights = AllocValueArrayWeights(*constant, allocator);
    EXPECT_EQ(before + 2, allocator.LiveBlocks());
    EXPECT_TRUE(weights->m_PositionValues.IsNull());
    // Ints come before floats in the block.
    EXPECT_EQ(weights->m_IntValues.Get() + 1, weights->m_FloatValues.Get());
    EXPECT_EQ(0.0f, weights->m_FloatValues[1]);
    FillValueArrayWeights(*weights, 0xFF);
    EXPECT_TRUE(std::isnan(weights->m_FloatValues[1]));
    FreeValueArrayWeights(weights, allocator);
    FreeValueArrayWeights(nullptr, allocator);
    EXPECT_EQ(before, allocator.LiveBlocks());
}

// Every blend over a fixed table of inputs, hashed: the bytes are those of any machine and build.
TEST(ValueArrayBlend, BlendsGiveTheSameBytesEverywhere)
{
    RecordingRuntimeAllocator allocator;
    const uint32_t kEntries = 24;
    std::vector<uint32_t> types;
    for (uint32_t i = 0; i < kEntries; ++i)
        for (uint32_t type : {kPositionType, kQuaternionType, kScaleType, kFloatType, kIntType})
            types.push_back(type);
    ValueArrayConstant* constant = CreateValueArrayConstantFromTypes(types.data(), uint32_t(types.size()), allocator);
    auto fill = [&](ValueArray& values, uint32_t seed) {
        for (uint32_t i = 0; i < kEntries; ++i)
        {
            const float a = float((i * 7 + seed * 13) % 29) / 7.0f - 2.0f;
            const float b = float((i * 11 + seed * 5) % 31) / 9.0f - 1.5f;
            values.m_PositionValues[i] = float4{a, b, a * b, 0.25f * a};
            values.m_QuaternionValues[i] = Normalize4(float4{a, b, 0.5f - a, 1.0f + b * b});
            values.m_ScaleValues[i] = float4{1.0f + 0.1f * a, 1.0f - 0.1f * b, 1.0f, 1.0f};
            values.m_FloatValues[i] = a / 3.0f + b;
            values.m_IntValues[i] = int32_t(i + seed);
        }
    };
    auto mask = [&](uint32_t seed) {
        ValueArrayBoolMask* m = AllocValueArrayBoolMask(*constant, allocator);
        for (uint32_t i = 0; i < kEntries; ++i)
        {
            const uint8_t flag = (i * 3 + seed) % 4 != 0 ? 1 : 0;
            m->m_PositionValues[i] = flag;
            m->m_QuaternionValues[i] = flag;
            m->m_ScaleValues[i] = (i + seed) % 3 != 0 ? 1 : 0;
            m->m_FloatValues[i] = flag;
            m->m_IntValues[i] = (i + seed) % 2;
        }
        return m;
    };
    ValueArray* inputs[3];
    ValueArrayBoolMask* masks[3];
    for (uint32_t s = 0; s < 3; ++s)
    {
        inputs[s] = AllocValueArray(*constant, allocator);
        fill(*inputs[s], s + 1);
        masks[s] = mask(s);
    }
    ValueArray* defaults = AllocValueArray(*constant, allocator);
    fill(*defaults, 9);

    uint32_t crc = Crc32Init();
    auto hash = [&](const ValueArray& values) {
        crc = Crc32Update(crc, values.m_PositionValues.Get(), kEntries * sizeof(float4));
        crc = Crc32Update(crc, values.m_QuaternionValues.Get(), kEntries * sizeof(float4));
        crc = Crc32Update(crc, values.m_ScaleValues.Get(), kEntries * sizeof(float4));
        crc = Crc32Update(crc, values.m_FloatValues.Get(), kEntries * sizeof(float));
        crc = Crc32Update(crc, values.m_IntValues.Get(), kEntries * sizeof(int32_t));
    };

    ValueArray* mixed = AllocValueArray(*constant, allocator);
    ValueArrayWeights* weights = AllocValueArrayWeights(*constant, allocator);
    ValueArrayBoolMask* written = AllocValueArrayBoolMask(*constant, allocator);
    const float mixWeights[3] = {0.35f, 0.2f, 0.3f};
    for (uint32_t s = 0; s < 3; ++s)
        AccumulateWeightedValues(*mixed, *weights, *written, *inputs[s], *masks[s], mixWeights[s]);
    CompleteWeightedValues(*mixed, *written, *weights, defaults);
    hash(*mixed);

    ValueArray* layered = AllocValueArray(*constant, allocator);
    ValueArrayBoolMask* useBase = AllocValueArrayBoolMask(*constant, allocator);
    FillValueArrayBoolMask(*useBase, 1);
    BlendValueArrayLayer(*defaults, *inputs[0], *masks[0], 1.0f, false, *layered, *useBase);
    BlendValueArrayLayer(*defaults, *inputs[1], *masks[1], 0.45f, false, *layered, *useBase);
    BlendValueArrayLayer(*defaults, *inputs[2], *masks[2], 0.7f, true, *layered, *useBase);
    hash(*layered);

    SubtractReferenceValues(*inputs[1], *layered, *masks[2]);
    AddWeightedDifference(*inputs[0], *inputs[2], *layered, 0.625f, *masks[0]);
    hash(*layered);

    // Recorded once from this code; it changes only when an operation's rounding does.
    EXPECT_EQ(0x6E071B1Du, Crc32Finish(crc));
}
}
