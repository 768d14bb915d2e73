// goal BM_WeldVertices <= 1.5 x BM_StdUnorderedMapWeld

#include "Runtime/Geometry/VertexWelding.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <unordered_map>

namespace
{
// 65,536 positions of which half repeat an earlier one, and one index per position.
struct WeldInput
{
    dynamic_array<Vector3f> positions{kMemTest};
    dynamic_array<uint16_t> indices{kMemTest};

    WeldInput()
    {
        positions.resize_uninitialized(65536);
        indices.resize_uninitialized(65536);
        uint32_t seed = 12345;
        for (size_t i = 0; i < positions.size(); ++i)
        {
            if (i % 2 == 1)
                positions[i] = positions[(seed >> 8) % i];
            else
                positions[i] = Vector3f(float(seed % 1000) * 0.25f, float((seed >> 10) % 1000) * 0.5f, float(i));
            seed = seed * 1664525u + 1013904223u;
            indices[i] = static_cast<uint16_t>(i);
        }
    }
};

void BM_WeldVertices(benchmark::State& state)
{
    const WeldInput input;
    dynamic_array<Vector3f> positions(kMemTest);
    dynamic_array<uint16_t> indices(kMemTest);
    dynamic_array<uint16_t> remap(kMemTest);
    for (auto _ : state)
    {
        state.PauseTiming();
        positions = input.positions;
        indices = input.indices;
        state.ResumeTiming();
        benchmark::DoNotOptimize(WeldVertices(positions, indices, remap));
    }
}
BENCHMARK(BM_WeldVertices);

struct PositionKey
{
    float x, y, z;
    bool operator==(const PositionKey& other) const { return x == other.x && y == other.y && z == other.z; }
};

struct PositionKeyHash
{
    size_t operator()(const PositionKey& key) const
    {
        uint32_t bits[3];
        memcpy(bits, &key, sizeof(bits));
        return (size_t(bits[0]) * 73856093u) ^ (size_t(bits[1]) * 19349663u) ^ (size_t(bits[2]) * 83492791u);
    }
};

// The anchor: the same weld through a standard hash map from position to kept index.
void BM_StdUnorderedMapWeld(benchmark::State& state)
{
    const WeldInput input;
    dynamic_array<Vector3f> positions(kMemTest);
    dynamic_array<uint16_t> indices(kMemTest);
    dynamic_array<uint16_t> remap(kMemTest);
    for (auto _ : state)
    {
        state.PauseTiming();
        positions = input.positions;
        indices = input.indices;
        state.ResumeTiming();
        std::unordered_map<PositionKey, uint16_t, PositionKeyHash> kept;
        kept.reserve(positions.size());
        remap.resize_uninitialized(positions.size());
        uint16_t count = 0;
        for (size_t j = 0; j < positions.size(); ++j)
        {
            const Vector3f p = positions[j];
            auto inserted = kept.emplace(PositionKey{p.x, p.y, p.z}, count);
            if (inserted.second)
                positions[count++] = p;
            remap[j] = inserted.first->second;
        }
        positions.resize_uninitialized(count);
        for (uint16_t& index : indices)
            index = remap[index];
        benchmark::DoNotOptimize(positions.data());
    }
}
BENCHMARK(BM_StdUnorderedMapWeld);
} // namespace
