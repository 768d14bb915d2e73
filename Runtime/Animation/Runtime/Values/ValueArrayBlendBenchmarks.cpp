#include "Runtime/Animation/Runtime/Values/ValueArrayBlend.h"

#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/Serialize/RuntimeAllocator.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
const uint32_t kEntryCount = 1000;

// 1,000 quaternions and 1,000 positions with every flag set, blended at weight 0.4 over a base.
struct LayerFixture
{
    LabelRuntimeAllocator allocator{kMemTempAlloc};
    ValueArrayConstant* constant;
    ValueArray* base;
    ValueArray* source;
    ValueArray* destination;
    ValueArrayBoolMask* sourceMask;
    ValueArrayBoolMask* useBase;

    LayerFixture()
    {
        std::vector<uint32_t> types;
        for (uint32_t i = 0; i < kEntryCount; ++i)
        {
            types.push_back(kQuaternionType);
            types.push_back(kPositionType);
        }
        constant = CreateValueArrayConstantFromTypes(types.data(), uint32_t(types.size()), allocator);
        base = AllocValueArray(*constant, allocator);
        source = AllocValueArray(*constant, allocator);
        destination = AllocValueArray(*constant, allocator);
        sourceMask = AllocValueArrayBoolMask(*constant, allocator);
        useBase = AllocValueArrayBoolMask(*constant, allocator);
        FillValueArrayBoolMask(*sourceMask, 1);
        for (uint32_t i = 0; i < kEntryCount; ++i)
        {
            const float a = 0.001f * float(i);
            const float length = std::sqrt(1.0f + a * a);
            base->m_QuaternionValues[i] = float4{a / length, 0.0f, 0.0f, 1.0f / length};
            source->m_QuaternionValues[i] = float4{0.0f, a / length, 0.0f, -1.0f / length};
            base->m_PositionValues[i] = float4{a, 1.0f, 2.0f, 0.0f};
            source->m_PositionValues[i] = float4{-a, 3.0f, 0.5f, 0.0f};
        }
    }
    ~LayerFixture()
    {
        FreeValueArrayBoolMask(useBase, allocator);
        FreeValueArrayBoolMask(sourceMask, allocator);
        DeallocateIfNotNull(destination, allocator);
        DeallocateIfNotNull(source, allocator);
        DeallocateIfNotNull(base, allocator);
        FreeValueArrayConstant(constant, allocator);
    }
};

void BM_BlendValueArrayLayer(benchmark::State& state)
{
    LayerFixture f;
    for (auto _ : state)
    {
        FillValueArrayBoolMask(*f.useBase, 1);
        BlendValueArrayLayer(*f.base, *f.source, *f.sourceMask, 0.4f, false, *f.destination, *f.useBase);
        benchmark::DoNotOptimize(f.destination->m_QuaternionValues.Get());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEntryCount * 2);
}

// The anchor: the same byte tests, normalised interpolation of the rotations and interpolation of the
// positions in a plain loop, one float at a time.
void BM_PlainLayerBlendLoop(benchmark::State& state)
{
    LayerFixture f;
    const float w = 0.4f;
    for (auto _ : state)
    {
        FillValueArrayBoolMask(*f.useBase, 1);
        const uint8_t* flags = f.sourceMask->m_QuaternionValues.Get();
        uint8_t* useBase = f.useBase->m_QuaternionValues.Get();
        const float4* baseQ = f.base->m_QuaternionValues.Get();
        const float4* sourceQ = f.source->m_QuaternionValues.Get();
        float4* q = f.destination->m_QuaternionValues.Get();
        for (uint32_t i = 0; i < kEntryCount; ++i)
        {
            if (flags[i] == 0)
                continue;
            const float4& b = useBase[i] != 0 ? baseQ[i] : q[i];
            float4 s = sourceQ[i];
            if ((b.x * s.x + b.y * s.y) + (b.z * s.z + b.w * s.w) < 0.0f)
                s = float4{-s.x, -s.y, -s.z, -s.w};
            float4 r = {b.x + w * (s.x - b.x), b.y + w * (s.y - b.y), b.z + w * (s.z - b.z), b.w + w * (s.w - b.w)};
            const float scale = 1.0f / std::sqrt((r.x * r.x + r.y * r.y) + (r.z * r.z + r.w * r.w));
            q[i] = float4{r.x * scale, r.y * scale, r.z * scale, r.w * scale};
            useBase[i] = 0;
        }
        const uint8_t* positionFlags = f.sourceMask->m_PositionValues.Get();
        uint8_t* positionBase = f.useBase->m_PositionValues.Get();
        const float4* baseT = f.base->m_PositionValues.Get();
        const float4* sourceT = f.source->m_PositionValues.Get();
        float4* t = f.destination->m_PositionValues.Get();
        for (uint32_t i = 0; i < kEntryCount; ++i)
        {
            if (positionFlags[i] == 0)
                continue;
            const float4& b = positionBase[i] != 0 ? baseT[i] : t[i];
            const float4& s = sourceT[i];
            t[i] = float4{b.x + w * (s.x - b.x), b.y + w * (s.y - b.y), b.z + w * (s.z - b.z), b.w + w * (s.w - b.w)};
            positionBase[i] = 0;
        }
        benchmark::DoNotOptimize(q);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEntryCount * 2);
}

BENCHMARK(BM_BlendValueArrayLayer);
BENCHMARK(BM_PlainLayerBlendLoop);
}
