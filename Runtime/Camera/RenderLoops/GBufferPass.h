#pragma once
// The G-buffer pass's work before it draws: the order its objects are drawn in (cheap state
// changes first, then roughly front to back), the split of the sorted objects into those drawn into
// the G-buffer and those handed back to the forward loop, the shadow receivers' bounds, and the
// share of objects each draw job takes.
//
// The sort and the classification run as jobs over the loop record, one after the other; nothing
// else touches its objects, flags, bounds or leftovers until the main thread has waited for them.

#include <cstddef>
#include <cstdint>

class DeferredShadingLoop;
class GBufferJobData;
class RenderNodeQueue;
class RenderTexture;
struct JobToken;
struct RenderObject;

enum
{
    kGBufferTargetCount = 4,
    // The render loop's texture slots of the four targets.
    kGBufferFirstTextureSlot = 10,
};

struct GBufferSortContext
{
    bool frontToBack;
    const RenderNodeQueue* queue;
};

// Opaque sort mode 1 always sorts coarsely front to back, 2 never; 0 does unless the GPU removes
// hidden surfaces itself (PowerVR).
bool GBufferSortsFrontToBack(int opaqueSortMode, bool powerVRGPU);
// a is drawn before b: node sorting keys, render queues, static batches together, then (coarse)
// front to back, lightmaps, material, batching key and distance.
bool GBufferObjectLess(const GBufferSortContext& context, const RenderObject& a, const RenderObject& b);
// The render loops' quicksort over the objects; the budget is their count for a whole sort.
void SortRenderObjects(RenderObject* begin, RenderObject* end, std::ptrdiff_t budget, const GBufferSortContext& context);

// What the sort job reads; made with the label TempJobAlloc and freed by the job.
struct GBufferSortJobData
{
    RenderObject* begin;
    RenderObject* end;
    size_t count;
    bool frontToBack;
    const RenderNodeQueue* queue;
};
void SortGBufferObjectsJob(void* sortJobData);

// The classification of the sorted objects: flags, receiver bounds, leftovers (see the loop record).
// Objects without a deferred pass, and with a mixed main light lightmapped or probe-lit objects, go
// to the leftovers; the latter are flagged to be drawn forward. shadowDistance is the context's.
void ClassifyGBufferObjects(const GBufferJobData& jobTemplate, DeferredShadingLoop& loop, float shadowDistance);

// The G-buffer targets, cleared, and the objects' deferred passes drawn into them by render jobs
// (camera events 4 and 5 around it). In HDR target 3 is the camera target. Answers the target
// count; 0 when the pool gives no target: what was taken goes back, nothing is drawn, and the
// caller hands every object to the forward loop.
int RenderGBuffer(DeferredShadingLoop& loop, RenderTexture* cameraTarget, RenderTexture* targets[kGBufferTargetCount],
                  bool hdr, JobToken& dependency, const GBufferJobData& jobTemplate);

// Objects a draw job takes: max(count / jobs + 1, 128), jobs the worker count with graphics jobs
// (at least 1), else 1. batchCount receives the records to make, 1 even for no objects.
int ComputeGBufferBatchSize(int objectCount, bool graphicsJobs, int workerCount, int* batchCount);
