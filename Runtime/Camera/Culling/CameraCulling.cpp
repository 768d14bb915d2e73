#include "Runtime/Camera/Culling/CameraCulling.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Camera/Culling/RendererCullingJobs.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/Camera/Culling/LocalLightCulling.h"
#include "Runtime/Jobs/JobBatching.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Startup/EngineCallbackLists.h"

#include <cstring>
#include <new>

namespace
{
// The visibility's object list lies over visible list 0, which stays with the cull output.
void ReleaseOcclusionVisibility(CameraCullData& cullData)
{
    if (cullData.occlusionVisibility != nullptr)
    {
        if (OcclusionInterface* occlusion = GetOcclusionInterface())
            occlusion->ReleaseVisibility(static_cast<OcclusionVisibility*>(cullData.occlusionVisibility), false, kMemTempJobAlloc);
        cullData.occlusionVisibility = nullptr;
    }
    if (!cullData.holdsOcclusionData)
        return;
    // The data may be gone with the hold: nothing of this cull names it afterwards.
    cullData.holdsOcclusionData = false;
    cullData.occlusionQuery.occlusionData = nullptr;
    cullData.occlusionQuery.portalStates = nullptr;
    if (RendererRegistry* registry = GetRendererRegistry())
        registry->DropOcclusionHold();
}

// One for-each item per (list, batch) slot; items past a list's batch count do nothing. The batch
// split of a list depends on its visible count, known only once visibility is done, so every item
// computes the same split from it.
struct GatherJobData
{
    const SceneList* lists;
    const IndexList* visible;
    CameraCullData* output;
    bool typeHasCallbacks[kRendererTypeListCount];
    bool anyTypeHasCallbacks;
    uint32_t workers;
    // Per list, room for its whole visible list; a batch writes positions from its own start.
    int32_t* positions;
    int32_t listOffsets[kSceneListCount];
    uint32_t written[kSceneListCount][kGatherMaximumBatches];
};

uint32_t SplitGatherBatches(const GatherJobData& data, int32_t list, JobBatchRange* batches)
{
    const uint32_t count = static_cast<uint32_t>(data.visible[list].count);
    if (count == 0)
        return 0;
    // Nothing to record: no node of the list will render and no type wants its renderers.
    if (!data.anyTypeHasCallbacks && (data.output->visibleNodeFlags[list] & kSceneNodeWillRender) == 0)
        return 0;
    return SplitIntoBatches(batches, count, ComputeJobBatchCount(count, kGatherMinimumPerBatch, data.workers));
}

bool IsGathered(const GatherJobData& data, const SceneNode& node)
{
    if (node.renderer == nullptr)
        return false;
    if ((node.flags & kSceneNodeWillRender) != 0)
        return true;
    // The renderer lies elsewhere in memory: read its type only when some type wants it.
    return data.anyTypeHasCallbacks && data.typeHasCallbacks[node.renderer->GetRendererType() % kRendererTypeListCount];
}

void GatherBatch(void* userData, unsigned item)
{
    GatherJobData& data = *static_cast<GatherJobData*>(userData);
    const int32_t list = static_cast<int32_t>(item / kGatherMaximumBatches);
    const uint32_t batchIndex = item % kGatherMaximumBatches;
    JobBatchRange batches[kGatherMaximumBatches];
    if (batchIndex >= SplitGatherBatches(data, list, batches))
        return;
    const JobBatchRange& batch = batches[batchIndex];
    const IndexList& visible = data.visible[list];
    const SceneNode* nodes = data.lists[list].nodes;
    int32_t* out = data.positions + data.listOffsets[list] + batch.start;
    uint32_t written = 0;
    for (uint32_t position = batch.start; position < batch.start + batch.count; ++position)
        if (IsGathered(data, nodes[visible.indices[position]]))
            out[written++] = static_cast<int32_t>(position);
    data.written[list][batchIndex] = written;
}

void CombineGathering(void* userData)
{
    GatherJobData* data = static_cast<GatherJobData*>(userData);
    CameraCullData& output = *data->output;
    for (int32_t list = 0; list < kSceneListCount; ++list)
    {
        JobBatchRange batches[kGatherMaximumBatches];
        const uint32_t batchCount = SplitGatherBatches(*data, list, batches);
        const IndexList& visible = data->visible[list];
        const SceneNode* nodes = data->lists[list].nodes;
        for (uint32_t b = 0; b < batchCount; ++b)
        {
            const int32_t* positions = data->positions + data->listOffsets[list] + batches[b].start;
            for (uint32_t k = 0; k < data->written[list][b]; ++k)
            {
                const int32_t index = visible.indices[positions[k]];
                const SceneNode& node = nodes[index];
                const CulledRendererEntry entry = {list, index};
                if ((node.flags & kSceneNodeWillRender) != 0)
                    output.willRender.push_back(entry);
                const uint32_t type = node.renderer->GetRendererType() % kRendererTypeListCount;
                if (data->typeHasCallbacks[type])
                    output.perType[type].push_back(entry);
            }
        }
    }
    if (data->positions != nullptr)
        FreeWithLabel(data->positions, kMemTempJobAlloc);
    data->~GatherJobData();
    FreeWithLabel(data, kMemTempJobAlloc);
}

// The renderer of an entry when it may still be called: not pending removal, not emptied.
RendererBase* GetCallableRenderer(const SceneCullingParameters& parameters, const CulledRendererEntry& entry)
{
    const SceneNode& node = parameters.renderers[entry.listIndex].nodes[entry.nodeIndex];
    if (node.renderer == nullptr || (node.flags & kSceneNodeRemovalPending) != 0)
        return nullptr;
    return node.renderer;
}

void SendWillRenderObject(const SceneCullingParameters& parameters, const CameraCullData& cullData)
{
    if (cullData.willRender.empty())
        return;
    RendererRegistry* registry = GetRendererRegistry();
    if (registry != nullptr)
        registry->SetRendering(true);
    // Read the count afresh: nothing adds entries, but a handler may end up here through a nested cull.
    for (size_t i = 0; i < cullData.willRender.size(); ++i)
    {
        // Messages go to a game object, which only Renderer components have; they alone answer an
        // instance id.
        RendererBase* renderer = GetCallableRenderer(parameters, cullData.willRender[i]);
        if (renderer == nullptr || renderer->GetRendererInstanceID() == 0)
            continue;
        MessageData data;
        static_cast<Renderer*>(renderer)->DeliverMessageToGameObject(kOnWillRenderObject, data);
    }
    if (registry != nullptr)
        registry->SetRendering(false);
}

void InvokePerTypeCallbacks(const SceneCullingParameters& parameters, Camera* camera, const CameraCullData& cullData)
{
    EngineCallbackLists& lists = GetEngineCallbackLists();
    dynamic_array<RendererBase*> renderers(kMemTempAlloc);
    for (int32_t type = 0; type < kRendererTypeListCount; ++type)
    {
        const dynamic_array<CulledRendererEntry>& entries = cullData.perType[type];
        if (entries.empty() || lists.rendererTypeCallbacks[type].IsEmpty())
            continue;
        renderers.clear();
        for (const CulledRendererEntry& entry : entries)
            if (RendererBase* renderer = GetCallableRenderer(parameters, entry))
                renderers.push_back(renderer);
        if (renderers.empty())
            continue;
        lists.rendererTypeCallbacks[type].Invoke(renderers.data(), static_cast<int>(renderers.size()), camera,
                                                 &parameters.worldToCameraMatrix);
    }
}
}

void ScheduleCullingGathering(JobToken& token, const JobToken& dependency, const SceneCullingParameters& parameters,
                              const bool typeHasCallbacks[kRendererTypeListCount], CameraCullData& cullData)
{
    void* memory = MallocWithLabel(sizeof(GatherJobData), 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    GatherJobData* data = new (memory) GatherJobData();
    data->lists = parameters.renderers;
    data->visible = cullData.visible;
    data->output = &cullData;
    std::memcpy(data->typeHasCallbacks, typeHasCallbacks, sizeof(data->typeHasCallbacks));
    for (int32_t type = 0; type < kRendererTypeListCount; ++type)
        data->anyTypeHasCallbacks = data->anyTypeHasCallbacks || typeHasCallbacks[type];
    data->workers = HasJobWorkerPool() ? GetJobWorkerCount() : 0;
    int32_t total = 0;
    for (int32_t list = 0; list < kSceneListCount; ++list)
    {
        data->listOffsets[list] = total;
        total += cullData.visible[list].capacity;
    }
    data->positions = total > 0 ? static_cast<int32_t*>(MallocWithLabel(sizeof(int32_t) * static_cast<size_t>(total), 16,
                                                                         kMemTempJobAlloc, kAllocateOptionNone,
                                                                         __FILE__, __LINE__))
                                : nullptr;
    const uint32_t items = static_cast<uint32_t>(kSceneListCount) * kGatherMaximumBatches;
    if (!HasJobWorkerPool())
    {
        for (uint32_t item = 0; item < items; ++item)
            GatherBatch(data, item);
        CombineGathering(data);
        return;
    }
    EnqueueJobForEachAfter(token, &GatherBatch, data, items, dependency, &CombineGathering);
}

void CullScene(const SceneCullingParameters& parameters, Camera* camera, CameraCullData& cullData)
{
    EngineCallbackLists& lists = GetEngineCallbackLists();
    ScheduleRendererCullingJobs(cullData.visibilityToken, cullData.occlusionToken, parameters, cullData);

    bool typeHasCallbacks[kRendererTypeListCount];
    for (int32_t type = 0; type < kRendererTypeListCount; ++type)
        typeHasCallbacks[type] = !lists.rendererTypeCallbacks[type].IsEmpty();
    ScheduleCullingGathering(cullData.gatheringToken, cullData.visibilityToken, parameters, typeHasCallbacks, cullData);

    if (parameters.cullLights)
    {
        // Light-culling callbacks may read the gathered lists.
        if (!lists.lightCulling.IsEmpty() && cullData.gatheringToken.HasGroup())
            WaitJobToken(cullData.gatheringToken);
        CullLights(parameters, cullData);
    }

    WaitJobToken(cullData.visibilityToken);
    lists.customCulling.Invoke(cullData.visible, const_cast<SceneList*>(parameters.renderers));
    WaitJobToken(cullData.gatheringToken);
    SendWillRenderObject(parameters, cullData);
    InvokePerTypeCallbacks(parameters, camera, cullData);
}

void CullLights(const SceneCullingParameters& parameters, CameraCullData& cullData)
{
    const LightList& lightList = GetLightList();
    const CallbackList<const LightCullingDepthContext*, CameraCullData*, ActiveLights*, int32_t*, int32_t>& callbacks =
        GetEngineCallbackLists().lightCulling;
    ActiveLights& active = cullData.activeLights;
    if (lightList.IsEmpty() && callbacks.IsEmpty())
    {
        active.hasMainLight = false;
        active.anyDirectionalShadows = false;
        return;
    }
    CullableLights cullable;
    GatherCullableLights(lightList, parameters.cullingMask, cullable);
    const size_t lightCount = cullable.directional.size() + cullable.local.size();
    active.lights.reserve(active.lights.size() + lightCount);
    cullData.shadowRecords.reserve(lightCount);
    AddDirectionalActiveLights(cullable.directional, active);
    CreateShadowRecords(active, cullData.shadowRecords, 0, active.directionalCount);
    ScheduleDirectionalShadowCasterCullingJobs(static_cast<int32_t>(cullData.shadowRecords.size()), parameters,
                                               cullData);
    LocalLightCullingOutput local;
    JobToken localToken;
    localToken.Clear();
    // The visibility job tests the lights against the occlusion query's result and flag: it runs
    // after the query.
    ScheduleLocalLightCulling(localToken, &cullData, parameters, cullable, local, cullData.occlusionToken);
    WaitJobToken(localToken);
    AddLocalActiveLights(&cullData, parameters, cullable, local, active);
    if (parameters.qualityShadows != 0 && parameters.renderingPath != kRenderingPathVertexLit)
    {
        const int32_t firstLocal = static_cast<int32_t>(cullData.shadowRecords.size());
        CreateShadowRecords(active, cullData.shadowRecords, active.directionalCount,
                            active.directionalCount + active.spotCount + active.pointCount);
        ScheduleLocalShadowCasterCullingJobs(firstLocal, static_cast<int32_t>(cullData.shadowRecords.size()), cullData);
    }
}

void CreateShadowRecords(ActiveLights& lights, dynamic_array<ShadowCullRecord>& records, int32_t first, int32_t end)
{
    const int32_t last = end < static_cast<int32_t>(lights.lights.size()) ? end : static_cast<int32_t>(lights.lights.size());
    for (int32_t i = first < 0 ? 0 : first; i < last; ++i)
    {
        ActiveLight& light = lights.lights[i];
        if (light.isVisible && light.shadowsInRange && light.lightData != nullptr &&
            light.lightData->m_Shadows.m_Type != kLightShadowsNone)
        {
            light.shadowCullIndex = static_cast<int32_t>(records.size());
            ShadowCullRecord record = {};
            record.lightIndex = i;
            records.push_back(record);
        }
        else
            light.shadowCullIndex = -1;
    }
}

// ---- CameraCullData ----

void CameraCullData::Init()
{
    occlusionToken.Clear();
    visibilityToken.Clear();
    for (IndexList& list : visible)
        list = IndexList{nullptr, 0, 0};
    std::memset(visibleNodeFlags, 0xFF, sizeof(visibleNodeFlags));
    useOcclusionCulling = false;
    occlusionQueryInJobs = false;
    occlusionVisibility = nullptr;
    occlusionQuery = OcclusionQueryParameters{};
    holdsOcclusionData = false;
    gatheringToken.Clear();
    willRender.clear();
    for (dynamic_array<CulledRendererEntry>& list : perType)
        list.clear();
    activeLights.lights.clear();
    activeLights.ClearCounts();
    activeLights.hasMainLight = false;
    activeLights.anyDirectionalShadows = false;
    shadowRecords.clear();
    std::memset(static_cast<void*>(&parameters), 0, sizeof(parameters));
    lodDataArrays.clear();
    terrainRenderables.clear();
    terrainBounds.clear();
    shadowCullData = nullptr;
    shadowCasterToken.Clear();
    shadowCasterIndices.clear();
    replacementShader = 0;
    replacementTag = -1;
    culled = false;
    sharedRenderData = nullptr;
}

void CameraCullData::PrepareOcclusion(const void* occlusionData, const uint32_t* portalStates)
{
    activeLights.ClearCounts();
    ReleaseOcclusionVisibility(*this);
    const OcclusionData* data = static_cast<const OcclusionData*>(occlusionData);
    occlusionQuery.occlusionData = data;
    occlusionQuery.portalStates = portalStates;
    OcclusionInterface* occlusion = GetOcclusionInterface();
    if (!useOcclusionCulling || occlusion == nullptr || data == nullptr)
    {
        // Without the module or data every camera culls its static renderers by the planes.
        useOcclusionCulling = false;
        return;
    }
    visible[kSceneListStatic].Free();
    visible[kSceneListStatic].Allocate(occlusion->GetStaticObjectCount(data));
    occlusionVisibility = occlusion->CreateVisibility(data, visible[kSceneListStatic].indices, kMemTempJobAlloc);
    if (occlusionVisibility == nullptr)
    {
        useOcclusionCulling = false;
        return;
    }
    if (RendererRegistry* registry = GetRendererRegistry())
    {
        registry->HoldOcclusionData();
        holdsOcclusionData = true;
    }
}

void CameraCullData::AllocateVisibleLists(const SceneList lists[kSceneListCount])
{
    // A failed query sends list 0 down the plane path over the whole static list, so its room must
    // hold every static renderer.
    if (occlusionVisibility != nullptr && visible[kSceneListStatic].capacity < lists[kSceneListStatic].count)
    {
        ReleaseOcclusionVisibility(*this);
        useOcclusionCulling = false;
    }
    for (int32_t i = 0; i < kSceneListCount; ++i)
    {
        if (i == kSceneListStatic && occlusionVisibility != nullptr)
            continue;
        visible[i].Free();
        visible[i].Allocate(lists[i].count);
    }
}

void CameraCullData::WaitForJobs()
{
    WaitJobToken(occlusionToken);
    WaitJobToken(shadowCasterToken);
    for (ShadowCullRecord& record : shadowRecords)
        WaitJobToken(record.token);
}

void CameraCullData::Release()
{
    WaitForJobs();
    WaitJobToken(visibilityToken);
    WaitJobToken(gatheringToken);
    ReleaseSharedRenderData();
    ReleaseOcclusionVisibility(*this);
    for (ShadowCullRecord& record : shadowRecords)
        for (IndexList& list : record.lists)
            list.Free();
    for (IndexList& list : visible)
        list.Free();
    shadowCullData = nullptr;
    shadowCasterIndices.clear();
    shadowCasterIndices.free_memory();
    terrainRenderables.clear();
    terrainRenderables.free_memory();
    terrainBounds.clear();
    terrainBounds.free_memory();
    lodDataArrays.clear();
    lodDataArrays.free_memory();
    shadowRecords.clear();
    shadowRecords.free_memory();
    activeLights.ReleaseLights();
    activeLights.lights.free_memory();
    for (dynamic_array<CulledRendererEntry>& list : perType)
    {
        list.clear();
        list.free_memory();
    }
    willRender.clear();
    willRender.free_memory();
    Init();
}

SharedRenderData* CameraCullData::GetSharedRenderData()
{
    if (sharedRenderData != nullptr)
        return sharedRenderData;
    void* memory = MallocWithLabel(sizeof(SharedRenderData), 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    SharedRenderData* data = new (memory) SharedRenderData();
    sharedRenderData = data;
    FillRenderNodeQueue(kRenderNodeQueueMainFlags, data->queues[0]);
    activeLights.CopyTo(data->activeLights);
    SchedulePerObjectLights(parameters.renderingPath, data->queues[0], data->activeLights, data->perObjectLights);
    return data;
}

void CameraCullData::ReleaseSharedRenderData()
{
    if (sharedRenderData == nullptr)
        return;
    sharedRenderData->Release();
    sharedRenderData = nullptr;
}

RenderNodeFillContext* CameraCullData::ScheduleRenderNodeFill(RenderNodeQueue& queue, uint32_t flags)
{
    return ::ScheduleRenderNodeFill(queue, visible, parameters.renderers, &parameters.lodData, flags);
}

void CameraCullData::FillRenderNodeQueue(uint32_t flags, RenderNodeQueue& queue)
{
    CompleteRenderNodeFill(ScheduleRenderNodeFill(queue, flags));
}

// ---- SharedRenderData ----

SharedRenderData::SharedRenderData()
    : refCount(1), queues{RenderNodeQueue(kMemTempJobAlloc), RenderNodeQueue(kMemTempJobAlloc)}
{
}

SharedRenderData::~SharedRenderData()
{
    WaitJobToken(perObjectLights.token);
    activeLights.ReleaseLights();
    queues[0].Cleanup();
    queues[1].Cleanup();
}

void SharedRenderData::Release()
{
    if (__atomic_sub_fetch(&refCount, 1, __ATOMIC_ACQ_REL) == 0)
    {
        this->~SharedRenderData();
        FreeWithLabel(this, kMemTempJobAlloc);
    }
}
