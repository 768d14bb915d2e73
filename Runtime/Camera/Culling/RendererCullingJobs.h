#pragma once
// The job side of a camera's renderer culling: per non-empty scene list one for-each group over
// batches, each batch filtering its own slice of the list's visible index array, and a combine step
// that closes the gaps between the batches' results in batch order, so every renderer keeps its
// input order whatever the number of workers.

#include "Runtime/Camera/Culling/CameraCullData.h"
#include "Runtime/Jobs/JobBatching.h"

enum
{
    kRendererCullMinimumPerBatch = 256,
    kRendererCullMaximumBatches = 16,
};

struct RendererCullJobData
{
    const SceneCullingParameters* parameters;
    // Null when the cull went without occlusion at scheduling.
    const OcclusionBuffer* occlusionBuffer;
    const SceneList* input;
    const bool* useOcclusionCulling;
    int32_t listIndex;
    IndexList* output;
    uint8_t* visibleNodeFlags;
    JobBatchRange batches[kRendererCullMaximumBatches];
    uint32_t batchCount;
    // Per batch, flag bits including those of its kept nodes; the combine step stores their union
    // in the cull output's visibleNodeFlags of the list.
    uint8_t batchNodeFlags[kRendererCullMaximumBatches];
};

// 0 to 5.
int CountNonEmptyRendererLists(const SceneList lists[kSceneListCount]);

// The fence completes when every list is culled and combined. Without a job pool the batches and
// combine steps run at once on the calling thread.
void ScheduleRendererCullingJobs(JobToken& fence, const JobToken& dependency, const SceneCullingParameters& parameters,
                                 CameraCullData& output);
// Answers the visible count of the batch.
uint32_t CullRendererBatchJob(RendererCullJobData* data, uint32_t batchIndex);
// Frees the job data.
void CombineRendererCullingJob(RendererCullJobData* data);

enum
{
    kOcclusionQueryMaximumJobs = 6,
};

struct OcclusionQueryJobData
{
    OcclusionQueryParameters query;
    int32_t jobCount;
    // The first is the cull output's own visibility; the others are made for this query.
    OcclusionVisibility* visibilities[kOcclusionQueryMaximumJobs];
    uint8_t failed[kOcclusionQueryMaximumJobs];
    CameraCullData* output;
};

// When the output uses occlusion culling: one query job (fewer than 3 workers, or a query hook), else
// six over slices of the static objects, and a combine step that merges them into visible list 0 or,
// when any failed, turns occlusion off for this cull. Without the module, a visibility or the
// camera's clip matrix the flag is cleared and nothing is scheduled. Without a job pool the jobs run
// at once on the calling thread.
void ScheduleOcclusionQueryJobs(JobToken& fence, const SceneCullingParameters& parameters, CameraCullData& output);
void OcclusionQueryJob(OcclusionQueryJobData* data, uint32_t jobIndex);
// Frees the extra visibilities and the job data.
void CombineOcclusionQueryJobs(OcclusionQueryJobData* data);
// Keeps, in order, the listed renderers whose boxes the occlusion buffer does not hide.
void CullListByOcclusion(const OcclusionBuffer* buffer, const AABB* boxes, IndexList& list);
