// The backend's merge of six job slices beside a plain first-occurrence merge with std::vector<bool>
// and std::vector append (goal: within 1.2 times), and its data load of a 4 MiB block beside a
// plain copy of it (goal: within 1.5 times).

// goal BM_UmbraCullingBackend_MergeVisibilities <= 1.2 x BM_VectorBoolAppendMerge
// goal BM_UmbraCullingBackend_LoadOcclusionData4MiB <= 1.5 x BM_Memcpy4MiB

#include "Runtime/Camera/Occlusion/UmbraCullingBackend.h"

#include "Runtime/Camera/Occlusion/OcclusionVisibilityRecord.h"
#include "Runtime/Camera/SceneCulling/CullingTypes.h"
#include "Runtime/Math/AABB.h"
#include "Tools/OcclusionDataWriter/OcclusionDataWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
const int32_t kSliceCount = 6;
const int32_t kSliceSize = 20000;

// objectCount objects in one room, with a few more rooms for the cluster lists.
std::vector<uint8_t> ObjectsBlock(size_t objectCount)
{
    std::vector<MinMaxAABB> clusters;
    for (int c = 0; c < 8; ++c)
        clusters.push_back(MinMaxAABB(Vector3f(float(c) * 10, 0, 0), Vector3f(float(c + 1) * 10, 10, 10)));
    std::vector<OcclusionFixtureObject> objects;
    objects.reserve(objectCount);
    for (size_t i = 0; i < objectCount; ++i)
    {
        const float x = float(i % 797) * 0.1f;
        objects.push_back({MinMaxAABB(Vector3f(x, 1, 1), Vector3f(x + 0.05f, 2, 2)), uint32_t(int(x) / 10), int32_t(i)});
    }
    return WriteOcclusionData(clusters, {}, objects);
}

// Slice k holds the k-th run of indices, every seventh of them repeated from the slice before, as
// neighbouring jobs' lists can overlap.
std::vector<int32_t> SliceIndices(int32_t k)
{
    std::vector<int32_t> indices(kSliceSize);
    for (int32_t i = 0; i < kSliceSize; ++i)
        indices[size_t(i)] = (k > 0 && i % 7 == 0) ? (k - 1) * kSliceSize + i : k * kSliceSize + i;
    return indices;
}

struct MergeScene
{
    UmbraCullingBackend backend;
    std::vector<uint8_t> block = ObjectsBlock(size_t(kSliceCount) * kSliceSize);
    OcclusionData* data = backend.LoadOcclusionData(block.data(), block.size());
    IndexList list0{};
    std::vector<OcclusionVisibility*> jobs;
    std::vector<std::vector<int32_t>> slices;

    MergeScene()
    {
        list0.Allocate(backend.GetStaticObjectCount(data));
        for (int32_t k = 0; k < kSliceCount; ++k)
        {
            slices.push_back(SliceIndices(k));
            jobs.push_back(backend.CreateVisibility(data, k == 0 ? list0.indices : nullptr, kMemTempJobAlloc));
            std::copy(slices.back().begin(), slices.back().end(), jobs.back()->objects.indices);
            jobs.back()->objects.size = kSliceSize;
            jobs.back()->clusters.indices[0] = k % 8;
            jobs.back()->clusters.size = 1;
        }
    }
    ~MergeScene()
    {
        for (int32_t k = 0; k < kSliceCount; ++k)
            backend.ReleaseVisibility(jobs[size_t(k)], k != 0, kMemTempJobAlloc);
        list0.Free();
        backend.ReleaseOcclusionData(data);
    }
};

void BM_UmbraCullingBackend_MergeVisibilities(benchmark::State& state)
{
    MergeScene scene;
    for (auto _ : state)
    {
        scene.jobs[0]->objects.size = kSliceSize;
        scene.jobs[0]->clusters.size = 1;
        scene.backend.MergeVisibilities(scene.list0, scene.data, scene.jobs.data(), kSliceCount);
        benchmark::DoNotOptimize(scene.list0.count);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSliceCount * kSliceSize);
}
BENCHMARK(BM_UmbraCullingBackend_MergeVisibilities);

void BM_VectorBoolAppendMerge(benchmark::State& state)
{
    MergeScene scene;
    std::vector<int32_t> merged;
    merged.reserve(size_t(scene.list0.capacity));
    for (auto _ : state)
    {
        std::vector<bool> seen(size_t(scene.list0.capacity), false);
        merged.assign(scene.slices[0].begin(), scene.slices[0].end());
        for (int32_t index : merged)
            seen[size_t(index)] = true;
        for (int32_t k = 1; k < kSliceCount; ++k)
        {
            for (int32_t index : scene.slices[size_t(k)])
            {
                if (!seen[size_t(index)])
                {
                    seen[size_t(index)] = true;
                    merged.push_back(index);
                }
            }
        }
        benchmark::DoNotOptimize(merged.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSliceCount * kSliceSize);
}
BENCHMARK(BM_VectorBoolAppendMerge);

// Objects of 32 bytes after a 24-byte header and 8 clusters of 24 bytes.
size_t ObjectsForBytes(size_t bytes) { return (bytes - 24 - 8 * 24) / 32; }

void BM_UmbraCullingBackend_LoadOcclusionData4MiB(benchmark::State& state)
{
    UmbraCullingBackend backend;
    const std::vector<uint8_t> block = ObjectsBlock(ObjectsForBytes(4u << 20));
    for (auto _ : state)
    {
        OcclusionData* data = backend.LoadOcclusionData(block.data(), block.size());
        benchmark::DoNotOptimize(data);
        backend.ReleaseOcclusionData(data);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size()));
}
BENCHMARK(BM_UmbraCullingBackend_LoadOcclusionData4MiB);

void BM_Memcpy4MiB(benchmark::State& state)
{
    const std::vector<uint8_t> block = ObjectsBlock(ObjectsForBytes(4u << 20));
    std::vector<uint8_t> copy(block.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), block.data(), block.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size()));
}
BENCHMARK(BM_Memcpy4MiB);
}
