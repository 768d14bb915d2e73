#pragma once
// The render-node queue, as far as the renderers fill it today: the node array, the page allocator
// ("RenderNodeQueue", 32768-byte pages) that per-node arrays come from, the release of what nodes
// hold, and the per-type table of fill callbacks with the deferral of items to the main thread. The
// render loops own queues and schedule the fill jobs over the culling results.
//
// A queue is filled by one thread at a time per page block; ReleaseNodes and Cleanup run when no
// fill is in flight.

#include "Runtime/Allocator/Pools/PageAllocator.h"
#include "Runtime/Camera/Rendering/RendererBase.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

struct SceneNode;

class RenderNodeQueue
{
public:
    // Empty node array under the label, page allocator named "RenderNodeQueue".
    explicit RenderNodeQueue(MemoryLabel label);
    ~RenderNodeQueue() { Cleanup(); }
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    // Appends a zeroed node; its index.
    int AddNode();
    // Drops the last node, which must hold no references yet (a fill that produced no node).
    void DiscardLastNode() { m_Nodes.pop_back(); }
    RenderNode& GetNode(int index) { return m_Nodes[index]; }
    int GetNodeCount() const { return static_cast<int>(m_Nodes.size()); }
    // The main thread's page block for per-node arrays.
    PageBlockWriter& GetScratch() { return m_Scratch; }
    PageAllocator& GetPageAllocator() { return m_PageAllocator; }

    // Every node's clean-up callback (fifth kind word) with (queue, index), then its references (the
    // property sheet, each material's shared data); the node array is emptied and freed.
    void ReleaseNodes();
    // ReleaseNodes, then every page goes back.
    void Cleanup();

private:
    dynamic_array<RenderNode> m_Nodes;
    PageAllocator m_PageAllocator;
    PageBlockWriter m_Scratch;
};

// One deferred item of a fill job: the visible list and the item in it.
struct RenderNodeDeferredItem
{
    int32_t listIndex;
    int32_t itemIndex;
};

// What a renderer type's fill callbacks read and write in one fill job.
struct RenderNodeFillJobData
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

enum { kRenderNodeFillTypeCount = 16 };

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
