// The scripts' unit-float draw beside the standard library's Mersenne twister with a float uniform
// distribution, the anchor, in one binary so that the ratio holds on a noisy machine. Both sum
// their draws so that nothing is folded away.

// goal BM_RandomBindingUnitFloat <= 1.5 x BM_RandomAnchorMt19937UnitFloat

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

float Random_Get_Custom_PropValue();
void Random_CUSTOM_InitState(int32_t seed);

namespace
{
constexpr int kUnitDrawsPerIteration = 1024;

void BM_RandomBindingUnitFloat(benchmark::State& state)
{
    Random_CUSTOM_InitState(12345);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kUnitDrawsPerIteration; ++i)
            sum += Random_Get_Custom_PropValue();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kUnitDrawsPerIteration);
}
BENCHMARK(BM_RandomBindingUnitFloat);

void BM_RandomAnchorMt19937UnitFloat(benchmark::State& state)
{
    std::mt19937 generator(12345);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kUnitDrawsPerIteration; ++i)
            sum += unit(generator);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kUnitDrawsPerIteration);
}
BENCHMARK(BM_RandomAnchorMt19937UnitFloat);
} // namespace
