// The kit's loader beside a plain copy of the same 4 MiB block (goal: within 1.5 times the copy),
// and a camera's portal query in six slices beside one plain loop testing the same boxes against
// the same planes.

// goal BM_OcclusionKit_LoadData4MiB <= 1.5 x BM_Memcpy_4MiB
// goal BM_OcclusionKit_QueryPortalVisibilitySixSlices <= 1.5 x BM_PlainLoop_FrustumOverSameBoxes

#include "Platform/Occlusion/OcclusionKit.h"

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/PlaneSetVisibility.h"
#include "Tools/OcclusionDataWriter/OcclusionDataWriter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace OcclusionKit;

namespace
{
const int kClusterRow = 8;

// A row of rooms joined in a chain, holding objectCount small objects spread evenly along it.
std::vector<uint8_t> RoomsBlock(size_t objectCount)
{
    std::vector<MinMaxAABB> clusters;
    std::vector<OcclusionFixtureGate> gates;
    for (int c = 0; c < kClusterRow; ++c)
    {
        float x = 10.0f * float(c);
        clusters.push_back(MinMaxAABB(Vector3f(x, 0, 0), Vector3f(x + 10, 10, 10)));
        if (c > 0)
            gates.push_back({c, uint32_t(c - 1), uint32_t(c), MinMaxAABB(Vector3f(x - 0.5f, 2, 2), Vector3f(x + 0.5f, 8, 8))});
    }
    std::vector<OcclusionFixtureObject> objects;
    for (size_t i = 0; i < objectCount; ++i)
    {
        float x = float(i % 797) * (10.0f * kClusterRow / 797.0f);
        float y = float(i % 13) * 0.7f + 0.5f;
        objects.push_back({MinMaxAABB(Vector3f(x, y, 4), Vector3f(x + 0.05f, y + 0.2f, 5)), uint32_t(int(x) / 10), int32_t(i)});
    }
    return WriteOcclusionData(clusters, gates, objects);
}

size_t ObjectsForBytes(size_t bytes) { return (bytes - 24 - kClusterRow * 24 - (kClusterRow - 1) * 36) / 32; }

void BM_OcclusionKit_LoadData4MiB(benchmark::State& state)
{
    std::vector<uint8_t> block = RoomsBlock(ObjectsForBytes(4u << 20));
    for (auto _ : state)
    {
        Data* data = nullptr;
        LoadData(block.data(), block.size(), kMemCulling, &data);
        benchmark::DoNotOptimize(data);
        ReleaseData(data);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size()));
}
BENCHMARK(BM_OcclusionKit_LoadData4MiB);

void BM_Memcpy_4MiB(benchmark::State& state)
{
    std::vector<uint8_t> block = RoomsBlock(ObjectsForBytes(4u << 20));
    std::vector<uint8_t> copy(block.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), block.data(), block.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size()));
}
BENCHMARK(BM_Memcpy_4MiB);

const size_t kQueryObjects = 20000;

// A frustum over the first half of the rooms, camera in room 0, the gate after room 5 shut.
struct QueryScene
{
    Data* data = nullptr;
    Matrix4x4f clip;
    Vector3f position{5, 5, 5};
    uint32_t gateStates = ~(1u << 5);

    QueryScene()
    {
        std::vector<uint8_t> block = RoomsBlock(kQueryObjects);
        LoadData(block.data(), block.size(), kMemCulling, &data);
        float m[16] = {2.0f / 42.0f, 0, 0, 0, 0, 2.0f / 12.0f, 0, 0, 0, 0, 2.0f / 12.0f, 0, -40.0f / 42.0f, -10.0f / 12.0f, -10.0f / 12.0f, 1};
        clip = Matrix4x4f(m);
    }
    ~QueryScene() { ReleaseData(data); }
};

void BM_OcclusionKit_QueryPortalVisibilitySixSlices(benchmark::State& state)
{
    QueryScene scene;
    std::vector<int32_t> objectIndices(kQueryObjects), clusterIndices(kClusterRow);
    IndexList objects{objectIndices.data(), int32_t(kQueryObjects), 0};
    IndexList clusters{clusterIndices.data(), kClusterRow, 0};
    OcclusionBuffer* buffer = CreateOcclusionBuffer(scene.data, kMemTempAlloc);
    Visibility visibility{&objects, &clusters, buffer};
    Camera camera{&scene.clip, &scene.position, nullptr, 0};
    Query* query = CreateQuery(scene.data, &scene.gateStates, nullptr, kMemTempJobAlloc);
    int64_t found = 0;
    for (auto _ : state)
    {
        for (int32_t k = 0; k < 6; ++k)
        {
            QueryPortalVisibility(query, camera, k, 6, visibility);
            found += objects.size;
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(found);
    ReleaseQuery(query);
    ReleaseOcclusionBuffer(buffer);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kQueryObjects));
}
BENCHMARK(BM_OcclusionKit_QueryPortalVisibilitySixSlices);

// The anchor: the same boxes, already in centre/extent form, against the same six planes.
void BM_PlainLoop_FrustumOverSameBoxes(benchmark::State& state)
{
    QueryScene scene;
    std::vector<AABB> boxes;
    for (size_t i = 0; i < kQueryObjects; ++i)
    {
        float x = float(i % 797) * (10.0f * kClusterRow / 797.0f);
        float y = float(i % 13) * 0.7f + 0.5f;
        boxes.push_back(AABB(MinMaxAABB(Vector3f(x, y, 4), Vector3f(x + 0.05f, y + 0.2f, 5))));
    }
    Plane planes[6];
    PlanesFromMatrix(scene.clip, planes);
    std::vector<int32_t> visible(kQueryObjects);
    for (auto _ : state)
    {
        int32_t count = 0;
        for (size_t i = 0; i < boxes.size(); ++i)
            if (TestAABBPlanes(boxes[i], planes, 6))
                visible[size_t(count++)] = int32_t(i);
        benchmark::DoNotOptimize(count);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kQueryObjects));
}
BENCHMARK(BM_PlainLoop_FrustumOverSameBoxes);
}
