#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/LODGroupRegistry.h"
#include "Runtime/Camera/Lighting/ProbeVolumeManager.h"
#include "Runtime/Camera/Lighting/ReflectionProbeLookup.h"
#include "Runtime/Camera/SceneCulling/RenderNodeMaterials.h"
#include "Runtime/Camera/SceneCulling/CullingTypes.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/Camera/SceneCulling/SceneCulling.h"
#include "Runtime/Jobs/JobBatching.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CountedReferenceRun.h"

#include <cstring>
#include <new>

namespace
{
RenderNodeFillCallbacks g_FillCallbacks[kRenderNodeFillTypeCount];
ProjectorNodeProducer g_ProjectorNodeProducer = nullptr;
ProjectorListQuery g_ProjectorListQuery = nullptr;

const dynamic_array<ProjectorEntry>* RegisteredProjectors()
{
    return g_ProjectorListQuery != nullptr ? g_ProjectorListQuery() : nullptr;
}

void RenderNodeFillJob(void* userData, unsigned index);
void RenderNodeFillCombineJob(void* userData);
void ResetJobList(RenderNodeFillJobData& job, const RenderNodeFillContext& context, int32_t list);

// A frame's nodes fill megabytes, and their release reads a few words from each and then what they
// point to: without help it waits on a miss for each of those lines in turn. The release asks for
// the words sixteen nodes ahead, and for the material entries and the node kind's data eight ahead,
// once the words that point to them have arrived. The mesh and line kinds keep their data's
// address in the data word, in the queue's pages at 16-byte alignment, so a record may reach into
// the line after its first; another kind's word there is only a hint that cannot fault. Inlined
// on purpose: a function of prefetches alone has no effect the compiler must keep.
const size_t kReleasePrefetchNodeDistance = 16;
const size_t kReleasePrefetchPointeeDistance = 8;

__attribute__((always_inline)) inline void PrefetchReleasedNode(const dynamic_array<RenderNode>& nodes, size_t index)
{
    if (index >= nodes.size())
        return;
    const RenderNode& node = nodes[index];
    __builtin_prefetch(&node.block.customProperties);
    __builtin_prefetch(&node.materialCount);
    __builtin_prefetch(&node.materials);
    __builtin_prefetch(&node.kindWords[kRenderNodeCleanupKindWord]);
}

__attribute__((always_inline)) inline void PrefetchReleasedNodePointees(const dynamic_array<RenderNode>& nodes,
                                                                        size_t index)
{
    if (index >= nodes.size())
        return;
    const RenderNode& node = nodes[index];
    if (node.materialCount > 0 && node.materials != nullptr)
        __builtin_prefetch(node.materials);
    if (node.kindWords[kRenderNodeCleanupKindWord] == 0 || node.kindWords[kRenderNodeDataKindWord] == 0)
        return;
    const char* data = reinterpret_cast<const char*>(node.kindWords[kRenderNodeDataKindWord]);
    __builtin_prefetch(data);
    __builtin_prefetch(data + 64);
}
} // namespace

RenderNodeQueue::RenderNodeQueue(MemoryLabel label) : m_Nodes(label)
{
    // The renderers' base fill is this library's: installed before any node can be asked for.
    SetDefaultRenderNodeFill(&FillRenderNodeFromRenderer);
    m_PageAllocator.Init("RenderNodeQueue", label);
    m_Scratch.Clear();
    m_Scratch.m_PageAllocator = &m_PageAllocator;
}

int RenderNodeQueue::AddNode()
{
    RenderNode& node = m_Nodes.emplace_back();
    memset(static_cast<void*>(&node), 0, sizeof(node));
    ++m_RendererNodeCount;
    return static_cast<int>(m_Nodes.size()) - 1;
}

void RenderNodeQueue::DiscardLastNode()
{
    if (m_Nodes.empty())
        return;
    m_Nodes.pop_back();
    if (m_CustomNodeCount > 0)
        --m_CustomNodeCount;
    else if (m_RendererNodeCount > 0)
        --m_RendererNodeCount;
}

void RenderNodeQueue::RemoveNode(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_Nodes.size())
        return;
    memmove(static_cast<void*>(&m_Nodes[index]), &m_Nodes[index + 1],
            (m_Nodes.size() - static_cast<size_t>(index) - 1) * sizeof(RenderNode));
    m_Nodes.resize_uninitialized(m_Nodes.size() - 1);
    if (static_cast<uint32_t>(index) < m_RendererNodeCount)
        --m_RendererNodeCount;
    else if (m_CustomNodeCount > 0)
        --m_CustomNodeCount;
}

void RenderNodeQueue::ReleaseNodes()
{
    // Neighbouring nodes mostly share their material: their references go in one step.
    CountedReferenceReleaseRun<SharedMaterialData> materials;
    for (size_t ahead = 0; ahead < kReleasePrefetchNodeDistance; ++ahead)
        PrefetchReleasedNode(m_Nodes, ahead);
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        PrefetchReleasedNode(m_Nodes, i + kReleasePrefetchNodeDistance);
        PrefetchReleasedNodePointees(m_Nodes, i + kReleasePrefetchPointeeDistance);
        RenderNode& node = m_Nodes[i];
        if (uintptr_t cleanup = node.kindWords[kRenderNodeCleanupKindWord])
            reinterpret_cast<RenderNodeCleanupFunction>(cleanup)(*this, static_cast<int>(i));
        if (node.block.customProperties != nullptr)
            node.block.customProperties->Release();
        for (int m = 0; m < node.materialCount && node.materials != nullptr; ++m)
            materials.Release(node.materials[m].sharedMaterialData);
    }
    materials.Flush();
    m_Nodes.free_memory();
    m_RendererNodeCount = 0;
    m_CustomNodeCount = 0;
}

void RenderNodeQueue::Cleanup()
{
    ReleaseNodes();
    m_PageAllocator.ReleaseAll();
    m_Scratch.Clear();
    m_Scratch.m_PageAllocator = &m_PageAllocator;
    m_ReflectionProbes.m_CubeBoxes.free_memory();
    m_ReflectionProbes.m_CubeRecords.free_memory();
    m_ReflectionProbes.m_FlatFrames.free_memory();
    m_ReflectionProbes.m_FlatRecords.free_memory();
    m_ReflectionProbes.m_DefaultBinding.Clear();
}

void RenderNodeQueue::ReserveNodes(size_t count)
{
    if (count <= m_Nodes.capacity() && m_Nodes.owns_data())
        return;
    // An external buffer is copied into an owned one by the array's own growth.
    m_Nodes.reserve(count > m_Nodes.capacity() ? count : m_Nodes.capacity() + 1);
}

void RenderNodeQueue::SetNodeCounts(uint32_t rendererNodes, uint32_t customNodes)
{
    const size_t total = static_cast<size_t>(rendererNodes) + customNodes;
    ReserveNodes(total);
    m_Nodes.resize_uninitialized(total);
    m_RendererNodeCount = rendererNodes;
    m_CustomNodeCount = customNodes;
}

void RegisterRenderNodeFillCallbacks(int rendererType, RenderNodeMainThreadFill mainThreadFill, RenderNodeJobFill jobFill,
                                     RenderNodeFillBegin begin, RenderNodeFillEnd end)
{
    if (rendererType < 0 || rendererType >= kRenderNodeFillTypeCount)
        return;
    g_FillCallbacks[rendererType] = RenderNodeFillCallbacks{begin, end, mainThreadFill, jobFill};
}

RenderNodeFillCallbacks GetRenderNodeFillCallbacks(int rendererType)
{
    if (rendererType < 0 || rendererType >= kRenderNodeFillTypeCount)
        return RenderNodeFillCallbacks{};
    return g_FillCallbacks[rendererType];
}

void SetProjectorNodeProducer(ProjectorNodeProducer producer)
{
    g_ProjectorNodeProducer = producer;
}

void SetProjectorListQuery(ProjectorListQuery query)
{
    g_ProjectorListQuery = query;
}

int GetRenderNodeFillItemType(const RenderNodeFillJobData& job, int32_t item)
{
    const RendererBase* renderer = job.sceneNodes[job.visibleIndices[item]].renderer;
    return renderer != nullptr ? static_cast<int>(renderer->GetRendererType()) : static_cast<int>(kRendererTypeNone);
}

float GetRenderNodeFillLODFade(const RenderNodeFillJobData& job, int32_t item)
{
    if (job.context == nullptr || job.context->lodData == nullptr)
        return 0.0f;
    const SceneNode& entry = job.sceneNodes[job.visibleIndices[item]];
    if (entry.lodGroup == 0 || entry.lodMask == 0)
        return 0.0f;
    const LODDataArray& lod = *job.context->lodData;
    if (entry.lodSet >= lod.count)
        return 0.0f;
    const LODDataSet& set = lod.sets[entry.lodSet];
    if (set.masks == nullptr || set.fades == nullptr || entry.lodGroup >= set.count)
        return 0.0f;
    // The group's fade is the weight of its more detailed level: each renderer of a cross-fade gets
    // its own level's share.
    return CalculateLODFade(entry.lodMask, set.masks[entry.lodGroup], set.fades[entry.lodGroup]);
}

void DeferRenderNodeFill(RenderNodeFillJobData& job)
{
    if (job.currentItemIndex >= job.endItemIndex)
        return;
    const int type = GetRenderNodeFillItemType(job, job.currentItemIndex);
    while (job.currentItemIndex < job.endItemIndex && GetRenderNodeFillItemType(job, job.currentItemIndex) == type)
    {
        const SceneNode& entry = job.sceneNodes[job.visibleIndices[job.currentItemIndex]];
        if ((entry.flags & kSceneNodeRemovalPending) == 0)
            job.deferred.push_back(RenderNodeDeferredItem{job.currentListIndex, job.currentItemIndex});
        ++job.currentItemIndex;
    }
}

void DefaultRenderNodeFill(RenderNodeQueue& queue, RenderNodeFillJobData& job)
{
    if (job.currentItemIndex >= job.endItemIndex)
        return;
    const int type = GetRenderNodeFillItemType(job, job.currentItemIndex);
    const bool shadowCasters = (job.queueFlags & kRenderNodeQueueShadowCasters) != 0;
    for (; job.currentItemIndex < job.endItemIndex && GetRenderNodeFillItemType(job, job.currentItemIndex) == type;
         ++job.currentItemIndex)
    {
        const SceneNode& entry = job.sceneNodes[job.visibleIndices[job.currentItemIndex]];
        RendererBase* renderer = entry.renderer;
        if (renderer == nullptr || (entry.flags & kSceneNodeRemovalPending) != 0)
            continue;
        if (shadowCasters && renderer->GetRendererData().castShadows == 0)
            continue;
        // Renderer kinds fill what they know; the rest of the slot must not hold an earlier node's words.
        memset(static_cast<void*>(&job.nodes[job.nodeWriteIndex]), 0, sizeof(RenderNode));
        const RenderNodeRequest request = {renderer, GetRenderNodeFillLODFade(job, job.currentItemIndex),
                                           job.nodeWriteIndex, &job.scratch};
        const int written = renderer->AddAsRenderNode(queue, request);
        if (written != -1)
            job.nodeWriteIndex = written + 1;
    }
}

RenderNodeFillContext* ScheduleRenderNodeFill(RenderNodeQueue& queue, const IndexList* visibleLists,
                                              const SceneList* sceneLists, const LODDataArray* lodData, uint32_t flags)
{
    if (const ReflectionProbeRegistry* registry = GetReflectionProbeRegistry())
        queue.CopyReflectionProbeContext(registry->GetContext());
    else
        queue.CopyReflectionProbeContext(ReflectionProbeContext());

    uint32_t count = 0;
    for (int list = 0; list < kSceneListCount; ++list)
        count += static_cast<uint32_t>(visibleLists[list].count);
    if (count == 0)
        return nullptr;

    RenderNodeFillContext* context = ZANTH_NEW(RenderNodeFillContext, kMemTempJobAlloc)();
    for (int type = 0; type < kRenderNodeFillTypeCount; ++type)
        context->beginResults[type] = g_FillCallbacks[type].begin != nullptr ? g_FillCallbacks[type].begin() : 0;
    context->queue = &queue;
    context->visibleLists = visibleLists;
    context->sceneLists = sceneLists;
    context->lodData = lodData;
    context->flags = flags;

    size_t reserved = count;
    if ((flags & kRenderNodeQueueCustomNodes) != 0)
        if (const dynamic_array<ProjectorEntry>* projectors = RegisteredProjectors())
            reserved += projectors->size();
    // The fill writes past the queue's current nodes: a queue filled twice keeps the first nodes.
    const uint32_t base = static_cast<uint32_t>(queue.GetNodeCount());
    context->reservedNodeCount = static_cast<uint32_t>(base + reserved);
    context->rendererNodeCountAtScheduling = static_cast<uint32_t>(queue.GetRendererNodeCount());
    queue.SetNodeCounts(context->reservedNodeCount, 0);

    JobBatchRange batches[kRenderNodeFillMaxJobs];
    context->jobCount = ComputeJobBatches(batches, count, kRenderNodeFillMinimumPerJob);
    FillRenderNodeLighting(context->lightProbeContext);
    for (uint32_t j = 0; j < context->jobCount; ++j)
    {
        context->batchStart[j] = batches[j].start;
        context->batchCount[j] = batches[j].count;
        RenderNodeFillJobData& job = context->jobs[j];
        job.nodes = queue.GetNodeData();
        job.nodeWriteIndex = static_cast<int32_t>(base + batches[j].start);
        job.currentItemIndex = 0;
        job.deferred = dynamic_array<RenderNodeDeferredItem>(kMemTempJobAlloc);
        job.queueFlags = flags;
        job.context = context;
        job.scratch.PageAllocatorBeginBlock(&queue.GetPageAllocator());
    }
    if (!HasJobWorkerPool())
    {
        for (uint32_t j = 0; j < context->jobCount; ++j)
            RenderNodeFillJob(context, j);
        RenderNodeFillCombineJob(context);
        return context;
    }
    EnqueueJobForEach(context->token, &RenderNodeFillJob, context, context->jobCount, &RenderNodeFillCombineJob);
    return context;
}

bool CompleteRenderNodeFill(RenderNodeFillContext* context)
{
    if (context == nullptr)
        return false;
    WaitJobToken(context->token);
    RenderNodeQueue& queue = *context->queue;

    RenderNodeMainThreadFill fills[kRenderNodeFillTypeCount];
    for (int type = 0; type < kRenderNodeFillTypeCount; ++type)
        fills[type] = g_FillCallbacks[type].mainThreadFill != nullptr ? g_FillCallbacks[type].mainThreadFill
                                                                       : &DefaultRenderNodeFill;
    // The combine step left the job-made nodes contiguous; deferred items follow them in job order.
    int32_t running = static_cast<int32_t>(queue.GetRendererNodeCount());
    queue.SetNodeCounts(context->reservedNodeCount, 0);
    for (uint32_t j = 0; j < context->jobCount; ++j)
    {
        RenderNodeFillJobData& job = context->jobs[j];
        job.nodes = queue.GetNodeData();
        job.nodeWriteIndex = running;
        dynamic_array<RenderNodeDeferredItem> items(kMemTempJobAlloc);
        items.swap(job.deferred);
        for (const RenderNodeDeferredItem& item : items)
        {
            ResetJobList(job, *context, item.listIndex);
            job.currentItemIndex = item.itemIndex;
            job.endItemIndex = item.itemIndex + 1;
            const int type = GetRenderNodeFillItemType(job, item.itemIndex) % kRenderNodeFillTypeCount;
            while (job.currentItemIndex < job.endItemIndex)
            {
                const int32_t before = job.currentItemIndex;
                fills[type](queue, job);
                if (job.currentItemIndex == before)
                    ++job.currentItemIndex;
            }
        }
        running = job.nodeWriteIndex;
        job.deferred.free_memory();
    }
    const uint32_t rendererNodes = static_cast<uint32_t>(running);

    uint32_t customNodes = 0;
    const dynamic_array<ProjectorEntry>* registered = RegisteredProjectors();
    if ((context->flags & kRenderNodeQueueCustomNodes) != 0 && registered != nullptr && g_ProjectorNodeProducer != nullptr &&
        !registered->empty())
    {
        const dynamic_array<ProjectorEntry>& projectors = *registered;
        queue.ReserveNodes(rendererNodes + projectors.size());
        for (const ProjectorEntry& entry : projectors)
        {
            const int index = static_cast<int>(rendererNodes + customNodes);
            queue.SetNodeCounts(rendererNodes, customNodes + 1);
            RenderNode& node = queue.GetNode(index);
            memset(static_cast<void*>(&node), 0, sizeof(node));
            if (g_ProjectorNodeProducer(entry.key, index, entry.projector, queue, context->jobs[0].scratch))
                ++customNodes;
            queue.SetNodeCounts(rendererNodes, customNodes);
        }
    }
    queue.SetNodeCounts(rendererNodes, customNodes);

    for (int type = 0; type < kRenderNodeFillTypeCount; ++type)
        if (g_FillCallbacks[type].end != nullptr)
            g_FillCallbacks[type].end(context->beginResults[type]);
    const bool changed = rendererNodes + customNodes != context->rendererNodeCountAtScheduling;
    ZANTH_DELETE(context, kMemTempJobAlloc);
    return changed;
}

namespace
{
void ResetJobList(RenderNodeFillJobData& job, const RenderNodeFillContext& context, int32_t list)
{
    job.currentListIndex = list;
    job.visibleIndices = context.visibleLists[list].indices;
    job.visibleCount = context.visibleLists[list].count;
    job.sceneNodes = context.sceneLists[list].nodes;
}

void RenderNodeFillJob(void* userData, unsigned index)
{
    RenderNodeFillContext& context = *static_cast<RenderNodeFillContext*>(userData);
    RenderNodeFillJobData& job = context.jobs[index];
    RenderNodeJobFill fills[kRenderNodeFillTypeCount];
    for (int type = 0; type < kRenderNodeFillTypeCount; ++type)
        fills[type] = g_FillCallbacks[type].mainThreadFill != nullptr && g_FillCallbacks[type].jobFill != nullptr
                          ? g_FillCallbacks[type].jobFill
                          : &DeferRenderNodeFill;
    const int32_t batchEnd = static_cast<int32_t>(context.batchStart[index] + context.batchCount[index]);
    int32_t cursor = static_cast<int32_t>(context.batchStart[index]);
    int32_t base = 0;
    for (int32_t list = 0; list < kSceneListCount && cursor < batchEnd; ++list)
    {
        const int32_t listCount = context.visibleLists[list].count;
        if (listCount > 0 && cursor < base + listCount)
        {
            ResetJobList(job, context, list);
            job.currentItemIndex = cursor - base;
            job.endItemIndex = batchEnd - base < listCount ? batchEnd - base : listCount;
            while (job.currentItemIndex < job.endItemIndex)
            {
                const int32_t before = job.currentItemIndex;
                fills[GetRenderNodeFillItemType(job, job.currentItemIndex) % kRenderNodeFillTypeCount](job);
                // A fill must move on; one that did not is passed over rather than looped on.
                if (job.currentItemIndex == before)
                    ++job.currentItemIndex;
            }
            cursor = job.currentItemIndex + base;
        }
        base += listCount;
    }
}

// Closes the gaps that skipped items left in each batch's range with nodes taken from the tail, so
// that the job-made nodes end up contiguous; their order is not kept (the loops sort later).
void RenderNodeFillCombineJob(void* userData)
{
    RenderNodeFillContext& context = *static_cast<RenderNodeFillContext*>(userData);
    RenderNode* nodes = context.queue->GetNodeData();
    const uint32_t base = context.rendererNodeCountAtScheduling;
    const int32_t jobs = static_cast<int32_t>(context.jobCount);
    uint32_t start[kRenderNodeFillMaxJobs];
    uint32_t written[kRenderNodeFillMaxJobs];
    for (int32_t j = 0; j < jobs; ++j)
    {
        start[j] = base + context.batchStart[j];
        written[j] = static_cast<uint32_t>(context.jobs[j].nodeWriteIndex) - start[j];
    }
    int32_t tail = jobs - 1;
    for (int32_t j = 0; j + 1 < jobs; ++j)
    {
        while (start[j] + written[j] < start[j + 1])
        {
            while (tail > j && written[tail] == 0)
                --tail;
            if (tail <= j)
                break;
            --written[tail];
            memcpy(static_cast<void*>(&nodes[start[j] + written[j]]), &nodes[start[tail] + written[tail]], sizeof(RenderNode));
            ++written[j];
        }
    }
    uint32_t end = base;
    for (int32_t j = jobs - 1; j >= 0; --j)
    {
        if (written[j] != 0)
        {
            end = start[j] + written[j];
            break;
        }
    }
    context.queue->SetNodeCounts(end, 0);
}
} // namespace

int FillRenderNodeFromRenderer(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    RendererBase& renderer = *request.renderer;
    renderer.RefreshTransformInfoIfDirty();
    RenderNode& node = queue.GetNode(request.nodeIndex);
    CopyRendererToRenderNode(renderer, request.lodFade, node);
    LightProbeContext context;
    FillRenderNodeLighting(context);
    FillRenderNodeProbes(renderer, context, node);
    FillRenderNodeMaterials(renderer, *request.scratch, node);
    memset(node.kindWords, 0, sizeof(node.kindWords));
    return request.nodeIndex;
}

void FillRenderNodeProbes(RendererBase& renderer, const LightProbeContext& context, RenderNode& node)
{
    // Only what is in memory: a fill never loads.
    const Transform* anchor = nullptr;
    if (Object* object = FindObjectInMemory(renderer.GetProbeAnchor()))
    {
        if (object->IsDerivedFrom(g_TransformClassRecord))
            anchor = static_cast<const Transform*>(object);
    }
    const AABB& bounds = renderer.GetRendererData().worldAABB;
    ComputeReflectionProbeLookup(anchor, bounds, node.reflectionProbeSampleBox, node.reflectionProbeAnchorIndex,
                                 node.reflectionProbeAnchorImportance);
    node.lightProbeProxyVolumeIndex = GetProbeVolumeIndex(renderer);

    // The renderer keeps asking for its volume; only the node falls back to blended probes.
    if (node.block.lightProbeUsage == kLightProbeUsageProxyVolume && node.lightProbeProxyVolumeIndex == -1)
        node.block.lightProbeUsage = kLightProbeUsageBlendProbes;

    const uint8_t usage = renderer.GetRendererData().lightProbeUsage;
    if (usage != kLightProbeUsageBlendProbes && usage != kLightProbeUsageProxyVolume)
        return;
    RendererBlock& data = renderer.GetRendererData();
    if (data.presetLightProbe)
    {
        ResetLightProbeSamplingCoordinates(data.lightProbeIndex, node.lightProbeSample);
        return;
    }
    const Vector3f position = anchor != nullptr ? anchor->GetPosition() : bounds.m_Center;
    ResetLightProbeSamplingCoordinates(-1, node.lightProbeSample);
    FindLightProbeSamplingCoordinates(context, position, data.lightProbeIndex, node.lightProbeSample);
    data.lightProbeIndex = node.lightProbeSample.cellIndex;
}
