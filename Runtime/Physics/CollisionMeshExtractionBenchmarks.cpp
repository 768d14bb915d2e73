// Collision mesh extraction of a 65,025-vertex grid mesh (255 x 255 vertices, its last column on
// its first as a cylinder's seam, 387,096 triangle-list indices) beside a loop that copies the
// positions and indices out of the mesh and welds the positions through std::unordered_map keyed by
// their bits (goal: at least as fast).

// goal BM_ExtractCollisionMesh_65025Vertices <= 1.5 x BM_UnorderedMapWeld_65025Vertices

#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/MeshAssetClasses.h"
#include "Runtime/Mesh/Asset/SharedMeshData.h"
#include "Runtime/Physics/CollisionMeshExtraction.h"
#include "Runtime/Physics/Testing/PhysicsBenchmarkWorld.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace CollisionMeshBench
{
constexpr int kSide = 255;

Mesh* MakeGridMesh()
{
    Mesh* mesh = static_cast<Mesh*>(Object::CreateByFactory(&g_MeshClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    std::vector<Vector3f> positions;
    for (int row = 0; row < kSide; ++row)
    {
        for (int column = 0; column < kSide; ++column)
        {
            // The last column closes the cylinder on the first.
            const float angle = 6.2831853f * float(column % (kSide - 1)) / float(kSide - 1);
            positions.push_back(Vector3f(std::cos(angle), float(row) * 0.01f, std::sin(angle)));
        }
    }
    std::vector<uint16_t> indices;
    for (int row = 0; row + 1 < kSide; ++row)
    {
        for (int column = 0; column + 1 < kSide; ++column)
        {
            const uint16_t a = uint16_t(row * kSide + column);
            const uint16_t b = uint16_t(a + 1);
            const uint16_t c = uint16_t(a + kSide);
            const uint16_t d = uint16_t(c + 1);
            const uint16_t quad[6] = {a, c, b, b, c, d};
            indices.insert(indices.end(), quad, quad + 6);
        }
    }
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kTopologyTriangles, kMeshIndices16Bit);
    return mesh;
}

void BM_ExtractCollisionMesh_65025Vertices(benchmark::State& state)
{
    if (!StartPhysicsBenchmarkWorldOnce())
    {
        state.SkipWithError(kPhysicsWorldStartedTwice);
        return;
    }
    Mesh* mesh = MakeGridMesh();
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    dynamic_array<uint16_t> remap(kMemTempAlloc);
    bool extracted = true;
    for (auto _ : state)
    {
        const bool ok = ExtractCollisionMesh(*mesh, vertices, indices, remap);
        extracted = extracted && ok;
        benchmark::DoNotOptimize(ok);
    }
    state.counters["merged vertices"] = double(vertices.size());
    // The seam's column welds onto the first, so every row keeps kSide - 1 vertices.
    if (!extracted || vertices.size() != size_t(kSide) * size_t(kSide - 1))
        state.SkipWithError("the extraction refused the mesh or left the seam unwelded");
    DestroyObjectNow(mesh);
}
BENCHMARK(BM_ExtractCollisionMesh_65025Vertices)->Unit(benchmark::kMillisecond);

struct PositionBits
{
    uint32_t x, y, z;
    bool operator==(const PositionBits& other) const { return x == other.x && y == other.y && z == other.z; }
};

struct PositionBitsHash
{
    size_t operator()(const PositionBits& p) const
    {
        return (size_t(p.x) * 73856093u) ^ (size_t(p.y) * 19349663u) ^ (size_t(p.z) * 83492791u);
    }
};

void BM_UnorderedMapWeld_65025Vertices(benchmark::State& state)
{
    if (!StartPhysicsBenchmarkWorldOnce())
    {
        state.SkipWithError(kPhysicsWorldStartedTwice);
        return;
    }
    Mesh* mesh = MakeGridMesh();
    const uint32_t vertexCount = mesh->GetVertexCount();
    const uint32_t indexCount = mesh->GetSubMesh(0).indexCount;
    std::vector<Vector3f> positions(vertexCount);
    std::vector<uint16_t> indices(indexCount);
    std::vector<uint16_t> remap(vertexCount);
    std::vector<Vector3f> merged;
    for (auto _ : state)
    {
        mesh->GetVertices(positions.data());
        std::memcpy(indices.data(), mesh->GetSubMeshIndices(0), indexCount * sizeof(uint16_t));
        std::unordered_map<PositionBits, uint16_t, PositionBitsHash> seen;
        seen.reserve(vertexCount);
        merged.clear();
        for (uint32_t i = 0; i < vertexCount; ++i)
        {
            PositionBits key;
            std::memcpy(&key.x, &positions[i].x, 4);
            std::memcpy(&key.y, &positions[i].y, 4);
            std::memcpy(&key.z, &positions[i].z, 4);
            auto found = seen.emplace(key, uint16_t(merged.size()));
            if (found.second)
                merged.push_back(positions[i]);
            remap[i] = found.first->second;
        }
        for (uint16_t& index : indices)
            index = remap[index];
        benchmark::DoNotOptimize(merged.data());
    }
    state.counters["merged vertices"] = double(merged.size());
    DestroyObjectNow(mesh);
}
BENCHMARK(BM_UnorderedMapWeld_65025Vertices)->Unit(benchmark::kMillisecond);
} // namespace CollisionMeshBench
