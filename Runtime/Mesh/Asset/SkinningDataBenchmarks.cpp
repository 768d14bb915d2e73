// The CPU part of the per-frame skinning: 64 records of 10,000 four-bone vertices (position, normal,
// tangent; stride 40) handed to the device's geometry jobs, which map 64 vertex buffers, skin into
// them and end the writes. Four job workers beside one. While it ends the jobs the main thread runs
// only a job still waiting in the queue, so the one-worker row is more than one thread and less than
// two; the row without workers skins everything on the main thread, one thread alone.
#include "Runtime/GfxDevice/Testing/BufferMemoryDevice.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Asset/SkinningData.h"
#include "Runtime/Mesh/BoneInfluence.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace
{
const int kRenderers = 64;
const int kVertices = 10000;
const int kBones = 32;
const int kStride = 40;

struct PassBench
{
    BufferMemoryDevice device;
    std::vector<uint8_t> in;
    std::vector<BoneInfluence> influences;
    std::vector<Matrix4x4f> matrices;
    std::vector<GfxBuffer*> buffers;
    std::vector<GeometryJobBufferRequest> requests;

    PassBench()
    {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        std::uniform_int_distribution<int> bone(0, kBones - 1);
        in.resize(static_cast<size_t>(kStride) * kVertices);
        for (size_t i = 0; i < in.size(); i += 4)
        {
            const float f = value(random);
            std::memcpy(&in[i], &f, 4);
        }
        influences.resize(kVertices);
        for (BoneInfluence& influence : influences)
        {
            for (int k = 0; k < 4; ++k)
            {
                influence.boneIndex[k] = bone(random);
                influence.weight[k] = 0.25f;
            }
        }
        matrices.resize(kBones);
        for (Matrix4x4f& matrix : matrices)
        {
            matrix.MakeIdentity();
            matrix.m_Data[12] = value(random);
        }
        for (int r = 0; r < kRenderers; ++r)
        {
            GfxBuffer* buffer = device.CreateVertexBuffer();
            device.UpdateBuffer(buffer, 1, 0, kStride * kVertices, nullptr, 0);
            buffers.push_back(buffer);
        }
        requests.resize(kRenderers);
    }
    ~PassBench()
    {
        for (GfxBuffer* buffer : buffers)
            device.DeleteBuffer(buffer);
    }

    SkinningData* NewRecord()
    {
        SkinningData* record = SkinningData::Create(kBones, 0, false);
        record->boneCount = kBones;
        record->bonesPerVertex = 4;
        record->influences = influences.data();
        record->inVertices = in.data();
        record->inStride = record->outStride = kStride;
        record->hasNormals = record->hasTangents = true;
        record->normalOffset = 12;
        record->tangentOffset = 24;
        record->vertexCount = kVertices;
        std::copy(matrices.begin(), matrices.end(), record->boneMatrices);
        // Ending reads the output again, so the record stays alive until then.
        record->releaseAfterJob = false;
        return record;
    }

    void Pass()
    {
        for (int r = 0; r < kRenderers; ++r)
        {
            // The record begins with its mapped output; the job frees it.
            SkinningData* record = NewRecord();
            requests[r] = GeometryJobBufferRequest{device.AllocateGeometryJobHandle(), &record->mapped, buffers[r], 0,
                                                   static_cast<uint32_t>(kStride * kVertices), nullptr, 0, 0};
        }
        device.ScheduleGeometryJob(&SkinningData::RunJob, requests.data(), kRenderers);
        for (const GeometryJobBufferRequest& request : requests)
        {
            device.EndGeometryJob(request.jobHandle);
            SkinningData::Release(reinterpret_cast<SkinningData*>(request.output));
        }
        device.endedWrites.clear();
    }
};

void RunPass(benchmark::State& state, int workers)
{
    if (workers > 0)
        CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", workers);
    {
        PassBench bench;
        for (auto _ : state)
        {
            bench.Pass();
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRenderers * kVertices);
    }
    if (workers > 0)
        DestroyMainJobWorkerPool();
}

void BM_SkinningPass64Renderers_FourWorkers(benchmark::State& state)
{
    RunPass(state, 4);
}
BENCHMARK(BM_SkinningPass64Renderers_FourWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SkinningPass64Renderers_OneWorker(benchmark::State& state)
{
    RunPass(state, 1);
}
BENCHMARK(BM_SkinningPass64Renderers_OneWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SkinningPass64Renderers_NoWorkers(benchmark::State& state)
{
    RunPass(state, 0);
}
BENCHMARK(BM_SkinningPass64Renderers_NoWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
