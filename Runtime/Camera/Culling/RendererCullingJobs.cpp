#include "Runtime/Camera/Culling/RendererCullingJobs.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/SceneCulling/SceneCulling.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"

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

void OcclusionQueryForEach(void* userData, unsigned index)
{
    OcclusionQueryJob(static_cast<OcclusionQueryJobData*>(userData), index);
}

void CombineOcclusionQueryCompletion(void* userData)
{
    CombineOcclusionQueryJobs(static_cast<OcclusionQueryJobData*>(userData));
}

bool IsListCulledByOcclusion(const RendererCullJobData& data)
{
    return data.listIndex == kSceneListStatic && *data.useOcclusionCulling;
}

// The occlusion flag as the cull was scheduled with it. While the query's combine step may still
// clear it on a worker, it is taken as the camera set it, which is what the query started from: the
// jobs, which run after the query, read what it decided.
bool OcclusionAtScheduling(const CameraCullData& output)
{
    return output.occlusionQueryInJobs || output.useOcclusionCulling;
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
    OcclusionInterface* occlusion = output.occlusionVisibility != nullptr ? GetOcclusionInterface() : nullptr;
    const bool occlusionAtScheduling = OcclusionAtScheduling(output);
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
        data->occlusionBuffer = occlusionAtScheduling && occlusion != nullptr
                                    ? occlusion->GetOcclusionBuffer(static_cast<OcclusionVisibility*>(output.occlusionVisibility))
                                    : nullptr;
        data->input = &list;
        data->useOcclusionCulling = &output.useOcclusionCulling;
        data->listIndex = i;
        data->output = &output.visible[i];
        data->visibleNodeFlags = &output.visibleNodeFlags[i];
        const uint32_t count = static_cast<uint32_t>(list.count);
        if (i == kSceneListStatic && occlusionAtScheduling)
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
    data->batchNodeFlags[batchIndex] = 0xFF;
    if (IsListCulledByOcclusion(*data))
    {
        batch.count = 0;
        return 0;
    }
    const SceneCullingParameters& parameters = *data->parameters;
    const SceneList& input = *data->input;
    IndexList slice = {data->output->indices + batch.start, 0, static_cast<int32_t>(batch.count)};
    const int32_t first = static_cast<int32_t>(batch.start);
    const int32_t end = static_cast<int32_t>(batch.start + batch.count);
    if (data->occlusionBuffer != nullptr && *data->useOcclusionCulling)
    {
        FilterNodesByLayerAndLOD(parameters, input.nodes, first, end, slice);
        CullListByPlanes(parameters, input.bounds, slice);
        // The occlusion result runs after the planes rather than in their place: a buffer that
        // cannot prove a box hidden would otherwise leave these lists without frustum culling.
        CullListByOcclusion(data->occlusionBuffer, input.bounds, slice);
        CullListByLayerDistance(parameters, input.nodes, input.bounds, slice);
    }
    else
        data->batchNodeFlags[batchIndex] =
            CullRangeByNodesPlanesAndDistance(parameters, input.nodes, input.bounds, first, end, slice);
    if (parameters.batchFilter != nullptr)
        parameters.batchFilter(input.nodes, input.bounds, slice, parameters.batchFilterUserData);
    batch.count = static_cast<uint32_t>(slice.count);
    return batch.count;
}

void CombineRendererCullingJob(RendererCullJobData* data)
{
    IndexList& output = *data->output;
    uint8_t nodeFlags = 0xFF;
    if (IsListCulledByOcclusion(*data))
        FilterNodesAndLayerDistance(*data->parameters, data->input->nodes, data->input->bounds, output);
    else
    {
        nodeFlags = 0;
        for (uint32_t b = 0; b < data->batchCount; ++b)
            nodeFlags |= data->batchNodeFlags[b];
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
    *data->visibleNodeFlags = nodeFlags;
    data->~RendererCullJobData();
    FreeWithLabel(data, kMemTempJobAlloc);
}

void CullListByOcclusion(const OcclusionBuffer* buffer, const AABB* boxes, IndexList& list)
{
    if (OcclusionInterface* occlusion = GetOcclusionInterface())
        occlusion->CullBoxesAgainstOcclusion(boxes, buffer, list);
}

void ScheduleOcclusionQueryJobs(JobToken& fence, const SceneCullingParameters& parameters, CameraCullData& output)
{
    if (!output.useOcclusionCulling)
        return;
    OcclusionInterface* occlusion = GetOcclusionInterface();
    const OcclusionQueryParameters& query = output.occlusionQuery;
    if (occlusion == nullptr || output.occlusionVisibility == nullptr || query.occlusionData == nullptr || query.clipMatrix == nullptr)
    {
        output.useOcclusionCulling = false;
        return;
    }
    void* memory = MallocWithLabel(sizeof(OcclusionQueryJobData), 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    OcclusionQueryJobData* data = new (memory) OcclusionQueryJobData();
    data->query = query;
    data->query.cameraPosition = &parameters.cameraPosition;
    data->query.cullingPlanes = parameters.cullingPlanes;
    data->query.cullingPlaneCount = parameters.cullingPlaneCount;
    data->output = &output;
    const bool hasPool = HasJobWorkerPool();
    data->jobCount = hasPool && GetJobWorkerCount() >= 3 && query.queryHook == nullptr ? kOcclusionQueryMaximumJobs : 1;
    data->visibilities[0] = static_cast<OcclusionVisibility*>(output.occlusionVisibility);
    for (int32_t k = 1; k < data->jobCount; ++k)
    {
        data->visibilities[k] = occlusion->CreateVisibility(query.occlusionData, nullptr, kMemTempJobAlloc);
        // A job without its visibility counts as failed: the cull goes without occlusion.
        data->failed[k] = data->visibilities[k] == nullptr ? 1 : 0;
    }
    if (!hasPool)
    {
        for (int32_t k = 0; k < data->jobCount; ++k)
            OcclusionQueryJob(data, static_cast<uint32_t>(k));
        CombineOcclusionQueryJobs(data);
        return;
    }
    output.occlusionQueryInJobs = true;
    EnqueueJobForEach(fence, &OcclusionQueryForEach, data, static_cast<uint32_t>(data->jobCount), &CombineOcclusionQueryCompletion);
}

void OcclusionQueryJob(OcclusionQueryJobData* data, uint32_t jobIndex)
{
    OcclusionVisibility* visibility = data->visibilities[jobIndex];
    if (visibility == nullptr)
        return;
    data->failed[jobIndex] = GetOcclusionInterface()->QueryPortalVisibility(visibility, data->query, data->query.extraQueryFlags,
                                                                            static_cast<int32_t>(jobIndex), data->jobCount)
                                 ? 1
                                 : 0;
}

void CombineOcclusionQueryJobs(OcclusionQueryJobData* data)
{
    OcclusionInterface* occlusion = GetOcclusionInterface();
    CameraCullData& output = *data->output;
    for (int32_t k = 0; k < data->jobCount; ++k)
        if (data->failed[k] != 0)
            output.useOcclusionCulling = false;
    if (output.useOcclusionCulling)
        occlusion->MergeVisibilities(output.visible[kSceneListStatic], data->query.occlusionData, data->visibilities, data->jobCount);
    for (int32_t k = 1; k < data->jobCount; ++k)
        occlusion->ReleaseVisibility(data->visibilities[k], true, kMemTempJobAlloc);
    data->~OcclusionQueryJobData();
    FreeWithLabel(data, kMemTempJobAlloc);
}
