// The heightmap's interpolated height at 10^6 random points of a 1025 x 1025 map, beside its
// anchor: a plain loop over the same samples with the same clamped diagonal-split interpolation.
// Goal: the engine path within 1.2x of the loop.
// The consistency check of a stored map of 8 levels whose samples do not match them (a damaged
// file), beside its anchor: making the 4097 x 4097 zero samples and the zero tables it ends with.
// Goal: within 1.5x of that, never a walk of the whole map per level.

// goal BM_Heightmap_InterpolatedHeight <= 1.2 x BM_PlainLoop_InterpolatedHeight
// goal BM_Heightmap_CheckUnmatchedSamples <= 1.5 x BM_PlainLoop_ZeroMapOfTheLevels

#include "Runtime/Terrain/Heightmap.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
const int kMapSide = 1025;
const int kPointCount = 1000000;

struct HeightmapBenchmarkData
{
    Heightmap map{nullptr};
    std::vector<float> points;

    HeightmapBenchmarkData()
    {
        HeightmapSetResolution(map, kMapSide);
        map.m_Scale = Vector3f(1.0f, 600.0f, 1.0f);
        uint32_t state = 0x9E3779B9u;
        auto next = [&state] {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return state;
        };
        for (int16_t& sample : map.m_Heights)
            sample = int16_t(next() % 32767u);
        points.resize(size_t(kPointCount) * 2);
        for (float& p : points)
            p = float(next() & 0xFFFFFF) / float(0xFFFFFF);
    }
};

HeightmapBenchmarkData& HeightmapData()
{
    static HeightmapBenchmarkData* data = new HeightmapBenchmarkData();
    return *data;
}

inline int ClampIndex(int value, int high)
{
    return value < 0 ? 0 : (value > high ? high : value);
}

// The same interpolation written over a raw sample array.
float PlainInterpolatedHeight(const int16_t* heights, int width, int height, float scaleY, float x, float z)
{
    const float fx = x * float(width - 1);
    const float fz = z * float(height - 1);
    const int ix = int(fx);
    const int iz = int(fz);
    const float tx = fx - float(ix);
    const float tz = fz - float(iz);
    const int x0 = ClampIndex(ix, width - 1), x1 = ClampIndex(ix + 1, width - 1);
    const int z0 = ClampIndex(iz, height - 1), z1 = ClampIndex(iz + 1, height - 1);
    const float h00 = float(heights[x0 * height + z0]) * scaleY / 32766.0f;
    const float h10 = float(heights[x1 * height + z0]) * scaleY / 32766.0f;
    const float h01 = float(heights[x0 * height + z1]) * scaleY / 32766.0f;
    const float h11 = float(heights[x1 * height + z1]) * scaleY / 32766.0f;
    if (tx > tz)
        return h00 + (h10 - h00) * tx + (h11 - h10) * tz;
    return h00 + (h11 - h01) * tx + (h01 - h00) * tz;
}

void BM_Heightmap_InterpolatedHeight(benchmark::State& state)
{
    HeightmapBenchmarkData& data = HeightmapData();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kPointCount; ++i)
            sum += HeightmapGetInterpolatedHeight(data.map, data.points[2 * i], data.points[2 * i + 1]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPointCount);
}
BENCHMARK(BM_Heightmap_InterpolatedHeight)->Unit(benchmark::kMillisecond);

void BM_PlainLoop_InterpolatedHeight(benchmark::State& state)
{
    HeightmapBenchmarkData& data = HeightmapData();
    const int16_t* heights = data.map.m_Heights.data();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kPointCount; ++i)
            sum += PlainInterpolatedHeight(heights, data.map.m_Width, data.map.m_Height, data.map.m_Scale.y,
                                           data.points[2 * i], data.points[2 * i + 1]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPointCount);
}
BENCHMARK(BM_PlainLoop_InterpolatedHeight)->Unit(benchmark::kMillisecond);

const int kUnmatchedLevels = 8;
const size_t kUnmatchedSide = 16 * (1 << kUnmatchedLevels) + 1;
// (4^(levels + 1) - 1) / 3 patches.
const size_t kUnmatchedPatches = ((size_t(1) << (2 * kUnmatchedLevels + 2)) - 1) / 3;

void BM_Heightmap_CheckUnmatchedSamples(benchmark::State& state)
{
    Heightmap map(nullptr);
    for (auto _ : state)
    {
        map.m_Levels = kUnmatchedLevels;
        map.m_Heights.assign(size_t(5), int16_t(9));
        map.m_PrecomputedError.assign(size_t(7), 1.0f);
        map.m_MinMaxPatchHeights.assign(size_t(14), 1.0f);
        HeightmapCheckConsistency(map);
        benchmark::DoNotOptimize(map.m_Heights.data());
        benchmark::DoNotOptimize(map.m_PrecomputedError.data());
    }
    // One round of the full run read 0.46 ms against 13 ms in the others: a check that kept the
    // damaged samples, or gave up on them, would read like that.
    const bool zeroed = map.m_Levels == kUnmatchedLevels && map.m_Heights.size() == kUnmatchedSide * kUnmatchedSide &&
                        map.m_PrecomputedError.size() == kUnmatchedPatches &&
                        map.m_MinMaxPatchHeights.size() == 2 * kUnmatchedPatches &&
                        std::all_of(map.m_Heights.begin(), map.m_Heights.end(), [](int16_t h) { return h == 0; });
    if (!zeroed)
        state.SkipWithError("the check did not leave the zero map of the stored levels");
}
BENCHMARK(BM_Heightmap_CheckUnmatchedSamples)->Unit(benchmark::kMillisecond);

void BM_PlainLoop_ZeroMapOfTheLevels(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<int16_t> heights(kUnmatchedSide * kUnmatchedSide, int16_t(0));
        std::vector<float> errors(kUnmatchedPatches, 0.0f);
        std::vector<float> ranges(2 * kUnmatchedPatches, 0.0f);
        benchmark::DoNotOptimize(heights.data());
        benchmark::DoNotOptimize(errors.data());
        benchmark::DoNotOptimize(ranges.data());
    }
}
BENCHMARK(BM_PlainLoop_ZeroMapOfTheLevels)->Unit(benchmark::kMillisecond);
} // namespace
