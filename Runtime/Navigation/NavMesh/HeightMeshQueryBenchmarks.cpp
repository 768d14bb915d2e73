// The height query over a 10,000-triangle height mesh with its tree beside the same clipping run
// over every triangle, at the same 1,000 seeded points.

// goal BM_HeightMeshQuery_SetPositionHeightWithTree <= 1 x BM_HeightMeshQuery_SetPositionHeightEveryTriangle

#include "Runtime/Navigation/NavMesh/HeightMeshQuery.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// 50 x 100 cells of two triangles over a gently rolling ground, 100 x 100 units.
struct HeightBenchWorld
{
    HeightBenchWorld()
    {
        const int cellsX = 50, cellsZ = 100;
        const float step = 1.0f;
        for (int z = 0; z <= cellsZ; ++z)
            for (int x = 0; x <= cellsX; ++x)
                mesh.m_Vertices.push_back(Vector3f(x * 2.0f * step, 0.5f * std::sin(0.3f * x) * std::cos(0.2f * z), z * step));
        for (int z = 0; z < cellsZ; ++z)
            for (int x = 0; x < cellsX; ++x)
            {
                const int32_t v = z * (cellsX + 1) + x;
                for (int32_t index : {v, v + cellsX + 1, v + cellsX + 2, v, v + cellsX + 2, v + 1})
                    mesh.m_Indices.push_back(index);
            }
        mesh.m_Bounds = AABB(Vector3f(50.0f, 0.0f, 50.0f), Vector3f(50.0f, 0.5f, 50.0f));
        std::mt19937 random(1000);
        std::uniform_real_distribution<float> coordinate(0.0f, 100.0f);
        for (int i = 0; i < 1000; ++i)
            points.push_back(Vector3f(coordinate(random), 0.6f, coordinate(random)));
    }
    HeightMeshData mesh;
    std::vector<Vector3f> points;
};

void RunHeightBench(benchmark::State& state, bool withTree)
{
    HeightBenchWorld world;
    if (withTree)
        BuildHeightMeshBVTree(world.mesh.m_Vertices, world.mesh.m_Indices, world.mesh.m_Nodes, 4);
    dynamic_array<HeightMeshData> meshes(kMemAI);
    meshes.push_back(world.mesh);
    HeightMeshQuery query;
    query.SetParameters(0.5f, 0.2f);
    query.AddSurface(1, &meshes, nullptr);
    int found = 0;
    for (auto _ : state)
    {
        for (const Vector3f& point : world.points)
        {
            Vector3f p = point;
            found += query.SetPositionHeight(p) ? 1 : 0;
            benchmark::DoNotOptimize(p);
        }
    }
    state.counters["found"] = double(found) / double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(world.points.size()));
}
} // namespace

static void BM_HeightMeshQuery_SetPositionHeightWithTree(benchmark::State& state)
{
    RunHeightBench(state, true);
}
BENCHMARK(BM_HeightMeshQuery_SetPositionHeightWithTree)->Unit(benchmark::kMicrosecond);

static void BM_HeightMeshQuery_SetPositionHeightEveryTriangle(benchmark::State& state)
{
    RunHeightBench(state, false);
}
BENCHMARK(BM_HeightMeshQuery_SetPositionHeightEveryTriangle)->Unit(benchmark::kMicrosecond);
