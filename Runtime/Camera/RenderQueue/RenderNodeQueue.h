#pragma once
// The render-node queue: everything one camera may draw in one frame, as fixed-size nodes that copy
// what the loops read from their renderers and hold counted references to their materials and
// property sheets, followed by custom nodes (the projectors') that a callback draws. Per-node arrays
// come from the queue's page allocator ("RenderNodeQueue", 32768-byte pages, up to 8192), freed at
// once when the queue is cleaned up. Each fill also takes a copy of the reflection-probe registry's
// context, so that render jobs select probes from the frame's probes while the registry rebuilds.
//
// A fill turns a cull's visible lists into nodes: ScheduleRenderNodeFill splits the items into at
// most 16 batches that fill jobs turn into nodes through the renderer types' job fills, the combine
// step closes the gaps of skipped items, and CompleteRenderNodeFill (main thread) fills what the jobs
// deferred, appends the projectors' custom nodes and calls the types' end callbacks. Between the two
// nobody else reads or resizes the node array; ReleaseNodes and Cleanup run when no fill is in flight.

#include "Runtime/Allocator/Pools/PageAllocator.h"
#include "Runtime/Camera/Lighting/LightProbeContext.h"
#include "Runtime/Camera/Lighting/ReflectionProbeRegistry.h"
#include "Runtime/Camera/RenderQueue/ProjectorNodes.h"
#include "Runtime/Camera/SceneCulling/RendererBase.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

struct SceneNode;
struct SceneList;
struct IndexList;
struct LODDataArray;
struct CameraCullData;

class RenderNodeQueue
{
public:
    // Empty node array under the label, page allocator named "RenderNodeQueue".
    explicit RenderNodeQueue(MemoryLabel label);
    ~RenderNodeQueue() { Cleanup(); }
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    // Appends a zeroed renderer node; its index. Only while the queue holds no custom nodes.
    int AddNode();
    // Drops the last node, which must hold no references yet (a fill that produced no node).
    void DiscardLastNode();
    // Moves the following nodes down by one; the renderer count shrinks when it was a renderer node.
    void RemoveNode(int index);
    RenderNode& GetNode(int index) { return m_Nodes[index]; }
    const RenderNode& GetNode(int index) const { return m_Nodes[index]; }
    // Asks for every cache line of a node. Loops over sorted passes or batches reach the nodes
    // scattered over the queue, each line a miss of its own; asked for a few nodes ahead, the lines
    // arrive while the nodes before them are worked on.
    // Written out and inlined on purpose: the compiler drops a loop of prefetches, and a call of a
    // function of prefetches alone, as having no effect.
    __attribute__((always_inline)) void PrefetchNode(int index) const
    {
        static_assert(sizeof(RenderNode) <= 7 * 64, "seven lines from the start and the last byte's cover a node");
        const char* node = reinterpret_cast<const char*>(m_Nodes.data() + index);
        __builtin_prefetch(node);
        __builtin_prefetch(node + 64);
        __builtin_prefetch(node + 128);
        __builtin_prefetch(node + 192);
        __builtin_prefetch(node + 256);
        __builtin_prefetch(node + 320);
        __builtin_prefetch(node + 384);
        __builtin_prefetch(node + sizeof(RenderNode) - 1);
    }
    int GetNodeCount() const { return static_cast<int>(m_Nodes.size()); }
    // Nodes [0, renderer count) are renderer nodes, the custom nodes follow them.
    int GetRendererNodeCount() const { return static_cast<int>(m_RendererNodeCount); }
    int GetCustomNodeCount() const { return static_cast<int>(m_CustomNodeCount); }
    // The main thread's page block for per-node arrays.
    PageBlockWriter& GetScratch() { return m_Scratch; }
    PageAllocator& GetPageAllocator() { return m_PageAllocator; }
    MemoryLabel GetMemoryLabel() const { return m_Nodes.get_memory_label(); }

    // The probe context as it was when the queue was last filled (empty, with a zeroed default
    // binding, before the first fill or without a registry).
    const ReflectionProbeContext& GetReflectionProbeContext() const { return m_ReflectionProbes; }
    void CopyReflectionProbeContext(const ReflectionProbeContext& context) { m_ReflectionProbes = context; }

    // Every node's clean-up callback (fifth kind word) with (queue, index), then its references (the
    // property sheet, each material's shared data; a run of nodes on one material's data drops its
    // references in one step, after the run's last node); the node array is emptied and freed.
    void ReleaseNodes();
    // ReleaseNodes, then every page goes back and the probe context copy is emptied.
    void Cleanup();

    // The fill's access to the array: room for at least count nodes (an external buffer is copied
    // into an owned one), then the size and the two counts.
    void ReserveNodes(size_t count);
    RenderNode* GetNodeData() { return m_Nodes.data(); }
    void SetNodeCounts(uint32_t rendererNodes, uint32_t customNodes);

private:
    dynamic_array<RenderNode> m_Nodes;
    PageAllocator m_PageAllocator;
    PageBlockWriter m_Scratch;
    uint32_t m_RendererNodeCount = 0;
    uint32_t m_CustomNodeCount = 0;
    ReflectionProbeContext m_ReflectionProbes;
};

// One deferred item of a fill job: the visible list and the item in it.
struct RenderNodeDeferredItem
{
    int32_t listIndex;
    int32_t itemIndex;
};

// The fill flags: bit 0 append the registered projectors' custom nodes; bit 1 fills compute light
// probe data from the context's sampling context; bit 2 shadow casters only. A frame's main queue
// is filled with flags 3.
enum : uint32_t
{
    kRenderNodeQueueCustomNodes = 1u << 0,
    kRenderNodeQueueLightingData = 1u << 1,
    kRenderNodeQueueShadowCasters = 1u << 2,
    kRenderNodeQueueMainFlags = kRenderNodeQueueCustomNodes | kRenderNodeQueueLightingData,
};

struct RenderNodeFillContext;

// What a renderer type's fill callbacks read and write in one fill job (or, for deferred items, on
// the main thread). A job writes its record at every node (the write index, the page writer), and
// neighbouring jobs run at the same time on other threads: each record has cache lines of its own.
struct alignas(64) RenderNodeFillJobData
{
    RenderNode* nodes;
    int32_t nodeWriteIndex;
    int32_t currentListIndex;
    int32_t currentItemIndex;
    // The item at which the job's share of the current list ends.
    int32_t endItemIndex;
    // The current visible list: indices into its scene entries.
    const int32_t* visibleIndices;
    int32_t visibleCount;
    const SceneNode* sceneNodes;
    PageBlockWriter scratch;
    // Items left to the main-thread pass (label TempJobAlloc).
    dynamic_array<RenderNodeDeferredItem> deferred;
    uint32_t queueFlags = 0;
    // The fill this job belongs to; null for a job made by hand (no LOD data, no probe context).
    RenderNodeFillContext* context = nullptr;
};

typedef void (*RenderNodeMainThreadFill)(RenderNodeQueue& queue, RenderNodeFillJobData& job);
typedef void (*RenderNodeJobFill)(RenderNodeFillJobData& job);
typedef uintptr_t (*RenderNodeFillBegin)();
typedef void (*RenderNodeFillEnd)(uintptr_t beginResult);

struct RenderNodeFillCallbacks
{
    RenderNodeFillBegin begin;
    RenderNodeFillEnd end;
    RenderNodeMainThreadFill mainThreadFill;
    RenderNodeJobFill jobFill;
};

enum
{
    kRenderNodeFillTypeCount = 16,
    kRenderNodeFillMaxJobs = 16,
    kRenderNodeFillMinimumPerJob = 128,
};

// One fill from schedule to completion (label TempJobAlloc, aligned as its job records are).
struct RenderNodeFillContext
{
    RenderNodeQueue* queue;
    uint32_t rendererNodeCountAtScheduling;
    // Nodes the array has room for: fills write up to it before the counts are settled.
    uint32_t reservedNodeCount;
    // The cull's five visible lists and their scene entries.
    const IndexList* visibleLists;
    const SceneList* sceneLists;
    const LODDataArray* lodData;
    uint32_t jobCount;
    RenderNodeFillJobData jobs[kRenderNodeFillMaxJobs];
    JobToken token;
    // Per job: the first item and the number of items.
    uint32_t batchStart[kRenderNodeFillMaxJobs];
    uint32_t batchCount[kRenderNodeFillMaxJobs];
    uint32_t flags;
    uintptr_t beginResults[kRenderNodeFillTypeCount];
    LightProbeContext lightProbeContext;
};

// Stores the entry of a renderer type (0-15; others are refused); renderer classes call it from
// their start-up registration.
void RegisterRenderNodeFillCallbacks(int rendererType, RenderNodeMainThreadFill mainThreadFill, RenderNodeJobFill jobFill,
                                     RenderNodeFillBegin begin, RenderNodeFillEnd end);
// The entry of a type; an all-null entry for types outside 0-15.
RenderNodeFillCallbacks GetRenderNodeFillCallbacks(int rendererType);

// From the current item, while items are below the end and have the renderer type of the current
// one: items whose scene entry is pending removal (flag bit 2) are passed over, the others appended
// to the deferred list. Writes no node.
void DeferRenderNodeFill(RenderNodeFillJobData& job);
// The main-thread fill of types without one: the renderer's AddAsRenderNode at the write index for
// each item of the run (shadow casters only under flag bit 2); the current item moves past the run.
void DefaultRenderNodeFill(RenderNodeQueue& queue, RenderNodeFillJobData& job);
// The LOD fade of an item of the job's current list: from the fill's LOD data when its entry has a
// LOD group and a non-zero mask, else 0.
float GetRenderNodeFillLODFade(const RenderNodeFillJobData& job, int32_t item);
// The renderer type of an item of the job's current list (type byte & 63; 0 without a renderer).
int GetRenderNodeFillItemType(const RenderNodeFillJobData& job, int32_t item);

// The context, or null when the lists hold nothing (no nodes, no custom nodes). lists and entries
// are five each and must stay until completion. The queue's probe context copy is taken first, also
// when nothing is scheduled.
RenderNodeFillContext* ScheduleRenderNodeFill(RenderNodeQueue& queue, const IndexList* visibleLists,
                                              const SceneList* sceneLists, const LODDataArray* lodData, uint32_t flags);
// Waits for the jobs and finishes the fill; whether the node total differs from the renderer node
// count at scheduling. Null does nothing and answers false.
bool CompleteRenderNodeFill(RenderNodeFillContext* context);

// The common render-node fill of a renderer, which the base AddAsRenderNode runs: refresh, block
// copy, probes, materials, kind words cleared.
int FillRenderNodeFromRenderer(RenderNodeQueue& queue, const RenderNodeRequest& request);
// The probe step of the fill, for kinds that build their nodes themselves.
void FillRenderNodeProbes(RendererBase& renderer, const LightProbeContext& context, RenderNode& node);
