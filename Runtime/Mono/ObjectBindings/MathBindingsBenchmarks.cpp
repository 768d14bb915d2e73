// The scripts' half conversions beside the processor's own (F16C), the anchor, in one binary. The
// engine's float-to-half truncates where the instruction is asked to truncate too (rounding mode 3),
// so both compute the same values. Each pass converts a ring of values that covers every half range
// (subnormal, normal, overflow) and sums the results (as bits) so that nothing is folded away.

// goal BM_MathBindingFloatToHalf <= 1.5 x BM_MathAnchorCvtssSh
// goal BM_MathBindingHalfToFloat <= 1.5 x BM_MathAnchorCvtshSs

#include "Runtime/Utilities/HalfConversion.h"

#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

uint16_t Mathf_CUSTOM_FloatToHalf(float val);
float Mathf_CUSTOM_HalfToFloat(uint16_t val);

namespace
{
constexpr int kHalfRingSize = 4096;

// Results are summed as bits: adding subnormal floats would stall both sides on assists.
uint32_t FloatBits(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    return bits;
}

std::vector<float> MakeFloatRing()
{
    std::vector<float> values(kHalfRingSize);
    for (int i = 0; i < kHalfRingSize; ++i)
        values[i] = std::ldexp(1.0f + float(i % 97) / 97.0f, (i % 48) - 28) * ((i & 1) ? -1.0f : 1.0f);
    return values;
}

std::vector<uint16_t> MakeHalfRing()
{
    std::vector<uint16_t> values(kHalfRingSize);
    for (int i = 0; i < kHalfRingSize; ++i)
        values[i] = uint16_t(uint32_t(i) * 40503u);
    return values;
}

void BM_MathBindingFloatToHalf(benchmark::State& state)
{
    InitializeHalfConversionTables();
    const std::vector<float> values = MakeFloatRing();
    for (auto _ : state)
    {
        uint32_t sum = 0;
        for (float v : values)
            sum += Mathf_CUSTOM_FloatToHalf(v);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kHalfRingSize);
}
BENCHMARK(BM_MathBindingFloatToHalf);

__attribute__((target("f16c"))) uint16_t AnchorFloatToHalf(float v)
{
    return uint16_t(_cvtss_sh(v, 3));
}

void BM_MathAnchorCvtssSh(benchmark::State& state)
{
    const std::vector<float> values = MakeFloatRing();
    for (auto _ : state)
    {
        uint32_t sum = 0;
        for (float v : values)
            sum += AnchorFloatToHalf(v);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kHalfRingSize);
}
BENCHMARK(BM_MathAnchorCvtssSh);

void BM_MathBindingHalfToFloat(benchmark::State& state)
{
    const std::vector<uint16_t> values = MakeHalfRing();
    for (auto _ : state)
    {
        uint32_t sum = 0;
        for (uint16_t h : values)
            sum += FloatBits(Mathf_CUSTOM_HalfToFloat(h));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kHalfRingSize);
}
BENCHMARK(BM_MathBindingHalfToFloat);

__attribute__((target("f16c"))) float AnchorHalfToFloat(uint16_t h)
{
    return _cvtsh_ss(h);
}

void BM_MathAnchorCvtshSs(benchmark::State& state)
{
    const std::vector<uint16_t> values = MakeHalfRing();
    for (auto _ : state)
    {
        uint32_t sum = 0;
        for (uint16_t h : values)
            sum += FloatBits(AnchorHalfToFloat(h));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kHalfRingSize);
}
BENCHMARK(BM_MathAnchorCvtshSs);
} // namespace
