#include "Runtime/Camera/Rendering/RendererCullingJobs.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/Rendering/SceneCulling.h"
#include "Runtime/Jobs/JobWorkerPool.h"

#include <cstring>
#include <new>

namespace
{
void CullRendererBatchForEach(void* userData, unsigned index)
{
    CullRendererBatchJob(static_cast<RendererCullJobData*>(userData), index);
}

void CombineRendererCullingCompletion(void* userData)
{
    CombineRendererCullingJob(static_cast<RendererCullJobData*>(userData));
}

bool IsListCulledByOcclusion(const RendererCullJobData& data)
{
    return data.listIndex == kSceneListStatic && *data.useOcclusionCulling;
}
}

int CountNonEmptyRendererLists(const SceneList lists[kSceneListCount])
{
    int count = 0;
    for (int i = 0; i < kSceneListCount; ++i)
        count += lists[i].count != 0 ? 1 : 0;
    return count;
}

void ScheduleRendererCullingJobs(JobToken& fence, const JobToken& dependency, const SceneCullingParameters& parameters,
                                 CameraCullData& output)
{
    const bool hasPool = HasJobWorkerPool();
    const uint32_t workers = hasPool ? GetJobWorkerCount() : 0;
    if (hasPool)
        ReserveJobFenceArray(fence, static_cast<uint32_t>(CountNonEmptyRendererLists(parameters.renderers)));
    for (int32_t i = 0; i < kSceneListCount; ++i)
    {
        const SceneList& list = parameters.renderers[i];
        if (list.count == 0)
            continue;
        void* memory = MallocWithLabel(sizeof(RendererCullJobData), 16, kMemTempJobAlloc, kAllocateOptionNone,
                                       __FILE__, __LINE__);
        RendererCullJobData* data = new (memory) RendererCullJobData();
        data->parameters = &parameters;
        data->input = &list;
        data->useOcclusionCulling = &output.useOcclusionCulling;
        data->listIndex = i;
        data->output = &output.visible[i];
        const uint32_t count = static_cast<uint32_t>(list.count);
        if (i == kSceneListStatic && output.useOcclusionCulling)
            data->batchCount = SplitIntoBatches(data->batches, count, 1);
        else
        {
            const uint32_t wanted = ComputeJobBatchCount(count, kRendererCullMinimumPerBatch, workers);
            data->batchCount = SplitIntoBatches(data->batches, count, wanted);
        }
        if (!hasPool)
        {
            for (uint32_t b = 0; b < data->batchCount; ++b)
                CullRendererBatchJob(data, b);
            CombineRendererCullingJob(data);
            continue;
        }
        EnqueueJobForEachIntoFenceArray(fence, &CullRendererBatchForEach, data, data->batchCount, dependency,
                                        &CombineRendererCullingCompletion, 0);
    }
    if (hasPool)
        CombineJobFenceArray(fence, 0);
}

uint32_t CullRendererBatchJob(RendererCullJobData* data, uint32_t batchIndex)
{
    JobBatchRange& batch = data->batches[batchIndex];
    if (IsListCulledByOcclusion(*data))
    {
        batch.count = 0;
        return 0;
    }
    const SceneCullingParameters& parameters = *data->parameters;
    const SceneList& input = *data->input;
    IndexList slice = {data->output->indices + batch.start, 0, static_cast<int32_t>(batch.count)};
    FilterNodesByLayerAndLOD(parameters, input.nodes, static_cast<int32_t>(batch.start),
                             static_cast<int32_t>(batch.start + batch.count), slice);
    CullListByPlanes(parameters, input.bounds, slice);
    CullListByLayerDistance(parameters, input.nodes, input.bounds, slice);
    if (parameters.batchFilter != nullptr)
        parameters.batchFilter(input.nodes, input.bounds, slice, parameters.batchFilterUserData);
    batch.count = static_cast<uint32_t>(slice.count);
    return batch.count;
}

void CombineRendererCullingJob(RendererCullJobData* data)
{
    IndexList& output = *data->output;
    if (IsListCulledByOcclusion(*data))
        FilterNodesAndLayerDistance(*data->parameters, data->input->nodes, data->input->bounds, output);
    else
    {
        uint32_t write = data->batches[0].count;
        for (uint32_t b = 1; b < data->batchCount; ++b)
        {
            const JobBatchRange& batch = data->batches[b];
            if (batch.start != write)
                std::memmove(output.indices + write, output.indices + batch.start, sizeof(int32_t) * batch.count);
            write += batch.count;
        }
        output.count = static_cast<int32_t>(write);
    }
    data->~RendererCullJobData();
    FreeWithLabel(data, kMemTempJobAlloc);
}
