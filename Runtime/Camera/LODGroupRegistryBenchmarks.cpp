// A camera's LOD selection over 10,000 groups beside a memcpy of their records, the bytes the
// selection has to read at least once (goal: within 3x).

// goal BM_LODGroupRegistry_CalculateLODMasks <= 3 x BM_LODGroupRegistry_MemcpyRecordsAnchor

#include "Runtime/Camera/LODGroupRegistry.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
const int kGroups = 10000;

class BenchGroup : public LODGroupRecordOwner
{
public:
    void GetLODGroupLevels(LODGroupLevels& levels) const override
    {
        levels.levelCount = 3;
        levels.levels[0] = {0.6f, 0.1f};
        levels.levels[1] = {0.3f, 0.1f};
        levels.levels[2] = {0.1f, 0.0f};
        levels.fadeMode = kLODFadeCrossFade;
        levels.animateCrossFading = false;
        levels.billboardTail = false;
        levels.contextInstanceID = 0;
    }
    void SetLODGroupIndex(int32_t) override {}
};

// Groups scattered over 200 units around the camera, so every level, the fade bands and the cull
// all occur.
void FillRegistry(LODGroupRegistry& registry, BenchGroup& group)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(-100.0f, 100.0f);
    std::uniform_real_distribution<float> size(0.5f, 4.0f);
    registry.Reserve(kGroups + 1);
    for (int i = 0; i < kGroups; ++i)
        registry.AddGroup(&group, Vector3f(position(random), position(random), position(random)), size(random));
}

void BM_LODGroupRegistry_CalculateLODMasks(benchmark::State& state)
{
    LODGroupRegistry registry(kMemRenderer);
    BenchGroup group;
    FillRegistry(registry, group);
    std::vector<uint8_t> masks(registry.GetRecordCount());
    std::vector<float> fades(registry.GetRecordCount());
    const LODParameters camera{false, Vector3f(1, 2, 3), 60.0f, 5.0f};
    for (auto _ : state)
    {
        registry.CalculateLODMasks(camera, 0.016f, masks.data(), fades.data());
        benchmark::DoNotOptimize(masks.data());
        benchmark::DoNotOptimize(fades.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kGroups);
}
BENCHMARK(BM_LODGroupRegistry_CalculateLODMasks);

void BM_LODGroupRegistry_MemcpyRecordsAnchor(benchmark::State& state)
{
    LODGroupRegistry registry(kMemRenderer);
    BenchGroup group;
    FillRegistry(registry, group);
    std::vector<LODGroupRecord> copy(kGroups);
    for (auto _ : state)
    {
        std::memcpy(copy.data(), &registry.GetRecord(1), sizeof(LODGroupRecord) * kGroups);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kGroups);
}
BENCHMARK(BM_LODGroupRegistry_MemcpyRecordsAnchor);
} // namespace
