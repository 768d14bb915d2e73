// Per-draw reflection-probe selection: FillBinding for 10,000 render nodes over 64 cube probes,
// beside a loop that computes the same overlaps and keeps the best two with std::partial_sort
// (goal: within 1.5x).

#include "Runtime/Camera/Lighting/ReflectionProbeLookup.h"
#include "Runtime/Camera/Lighting/ReflectionProbeRegistry.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
const int kProbeBenchNodes = 10000;
const int kProbeBenchProbes = 64;

struct ProbeBenchScene
{
    ReflectionProbeContext context;
    std::vector<AABB> nodes;

    ProbeBenchScene()
    {
        std::mt19937 random(4321);
        std::uniform_real_distribution<float> place(-40.0f, 40.0f);
        for (int i = 0; i < kProbeBenchProbes; ++i)
        {
            context.m_CubeBoxes.push_back(AABB(Vector3f(place(random), place(random) * 0.1f, place(random)), Vector3f(8, 8, 8)));
            context.m_CubeRecords.push_back(
                ReflectionProbeCubeRecord{static_cast<uint32_t>(i + 1), Vector4f(1, 1, 0, 0), Vector3f(0, 0, 0), 0.0f, i % 3});
        }
        context.m_DefaultBinding.Clear();
        for (int i = 0; i < kProbeBenchNodes; ++i)
            nodes.push_back(AABB(Vector3f(place(random), place(random) * 0.1f, place(random)), Vector3f(1, 1, 1)));
    }
};

void BM_ReflectionProbeContext_FillBinding(benchmark::State& state)
{
    ProbeBenchScene scene;
    ReflectionProbeBinding binding;
    for (auto _ : state)
    {
        for (const AABB& node : scene.nodes)
        {
            scene.context.FillBinding(node, -1, -1, 1, binding);
            benchmark::DoNotOptimize(binding.probe0Weight);
        }
    }
    state.SetItemsProcessed(state.iterations() * kProbeBenchNodes);
}
BENCHMARK(BM_ReflectionProbeContext_FillBinding);

void BM_OverlapLoopWithStdPartialSort(benchmark::State& state)
{
    ProbeBenchScene scene;
    std::vector<ReflectionProbeCandidate> candidates;
    candidates.reserve(kProbeBenchProbes);
    for (auto _ : state)
    {
        for (const AABB& node : scene.nodes)
        {
            candidates.clear();
            for (int slot = 0; slot < kProbeBenchProbes; ++slot)
            {
                const float weight = ComputeProbeBoxOverlapVolume(node, scene.context.m_CubeBoxes[slot]);
                if (weight > 0.0f)
                    candidates.push_back(ReflectionProbeCandidate{slot, weight, scene.context.m_CubeRecords[slot].importance});
            }
            const size_t best = std::min<size_t>(2, candidates.size());
            std::partial_sort(candidates.begin(), candidates.begin() + best, candidates.end(),
                              [](const ReflectionProbeCandidate& a, const ReflectionProbeCandidate& b) {
                                  return a.importance != b.importance ? a.importance > b.importance : a.weight > b.weight;
                              });
            benchmark::DoNotOptimize(candidates.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kProbeBenchNodes);
}
BENCHMARK(BM_OverlapLoopWithStdPartialSort);
} // namespace
