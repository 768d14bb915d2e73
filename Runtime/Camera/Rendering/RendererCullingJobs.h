#pragma once
// The job side of a camera's renderer culling: per non-empty scene list one for-each group over
// batches, each batch filtering its own slice of the list's visible index array, and a combine step
// that closes the gaps between the batches' results in batch order, so every renderer keeps its
// input order whatever the number of workers.

#include "Runtime/Camera/Rendering/CameraCullData.h"
#include "Runtime/Jobs/JobBatching.h"

enum
{
    kRendererCullMinimumPerBatch = 256,
    kRendererCullMaximumBatches = 16,
};

struct RendererCullJobData
{
    const SceneCullingParameters* parameters;
    const SceneList* input;
    const bool* useOcclusionCulling;
    int32_t listIndex;
    IndexList* output;
    JobBatchRange batches[kRendererCullMaximumBatches];
    uint32_t batchCount;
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
