#include "Runtime/Mesh/Renderers/MeshRenderer.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/SceneCulling/LODGroup.h"
#include "Runtime/Camera/Lighting/LightProbeContext.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/Mesh/Asset/MeshBuffers.h"
#include "Runtime/Mesh/Asset/MeshRenderData.h"
#include "Runtime/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Mesh/Renderers/MeshReference.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/CountedReferenceRun.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

namespace
{
Mesh* ResolveMesh(int32_t instanceID)
{
    // In memory under its id, else loaded from its file (ids of objects made at run time are
    // negative and never loaded).
    Object* object = instanceID != 0 ? Object::FindByInstanceID(instanceID) : nullptr;
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_MeshClassRecord) ? static_cast<Mesh*>(object) : nullptr;
}

bool HasStaleBuffers(const Mesh* mesh)
{
    return mesh != nullptr && (mesh->GetFlags() & (kMeshVertexDataChanged | kMeshIndexDataChanged)) != 0;
}

void HandleMeshModified(Object* receiver, int, MessageData*)
{
    static_cast<MeshRenderer*>(receiver)->OnMeshModified();
}

void HandleMeshDeleted(Object* receiver, int, MessageData*)
{
    static_cast<MeshRenderer*>(receiver)->OnMeshDeleted();
}

// The LOD group's geometry bounds: the mesh the game object's filter names (not the renderer's
// cached one), as the renderer would draw it.
bool MeshRendererGeometryBounds(Renderer& renderer, MinMaxAABB& box)
{
    GameObject* gameObject = renderer.GetGameObject();
    const MeshFilter* filter =
        gameObject != nullptr ? static_cast<const MeshFilter*>(gameObject->FindComponentOfType(g_MeshFilterClassRecord)) : nullptr;
    const Mesh* mesh = filter != nullptr ? ResolveMesh(filter->GetMeshReference()) : nullptr;
    if (mesh == nullptr)
        return false;
    box = MinMaxAABB(MeshRenderer::CalculateLocalAABB(renderer, mesh));
    return true;
}

MeshRenderer& RendererOfItem(const RenderNodeFillJobData& job, int item)
{
    return *static_cast<MeshRenderer*>(job.sceneNodes[job.visibleIndices[item]].renderer);
}

// The renderers lie scattered over the heap and each is read once a frame, so a node's work waits on
// a miss for every object it reads. The job fill starts those loads ahead, each stage reading only
// lines an earlier stage asked for: the far renderer's block, whose type byte tells whether it is a
// mesh renderer; then the whole mesh renderer; then what it points to, its game object (the layer)
// and its material slots. The helpers are inlined on purpose: a function made of prefetches alone
// has no effect the compiler must keep, and its calls are dropped.
const int kFillPrefetchBlockDistance = 8;
const int kFillPrefetchObjectDistance = 4;
const int kFillPrefetchPointeeDistance = 2;

// Every line the bytes touch: objects do not start on a line, so a range needs up to one line more
// than its size in lines (the block's type byte lies in that last line for most renderers).
__attribute__((always_inline)) inline void PrefetchLines(const void* bytes, size_t size)
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(bytes);
    for (uintptr_t line = start & ~uintptr_t(63); line < start + size; line += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
}

__attribute__((always_inline)) inline const RendererBase* RendererAhead(const RenderNodeFillJobData& job, int item)
{
    return item < job.endItemIndex ? job.sceneNodes[job.visibleIndices[item]].renderer : nullptr;
}

__attribute__((always_inline)) inline void PrefetchRendererBlock(const RenderNodeFillJobData& job, int item)
{
    if (const RendererBase* renderer = RendererAhead(job, item))
        PrefetchLines(&renderer->GetRendererData(), kRendererBlockCopySize);
}

__attribute__((always_inline)) inline void PrefetchMeshRendererObject(const RenderNodeFillJobData& job, int item)
{
    const RendererBase* renderer = RendererAhead(job, item);
    if (renderer != nullptr && renderer->GetRendererType() == kRendererTypeMesh)
        PrefetchLines(static_cast<const MeshRenderer*>(renderer), sizeof(MeshRenderer));
}

__attribute__((always_inline)) inline void PrefetchMeshRendererPointees(const RenderNodeFillJobData& job, int item)
{
    const RendererBase* renderer = RendererAhead(job, item);
    if (renderer == nullptr || renderer->GetRendererType() != kRendererTypeMesh)
        return;
    const MeshRenderer& meshRenderer = *static_cast<const MeshRenderer*>(renderer);
    if (const GameObject* gameObject = meshRenderer.GetGameObject())
        __builtin_prefetch(gameObject);
    if (meshRenderer.GetMaterialCount() > 0)
        __builtin_prefetch(meshRenderer.GetMaterialSlots());
}
} // namespace

MeshRenderer::MeshRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererTypeMesh), m_ResolvedMesh(nullptr), m_ResolvedStreamsMesh(nullptr),
      m_TreeWindActive(false), m_MeshReference(0), m_AdditionalVertexStreams(0)
{
    m_MeshUserNode.object = this;
    m_StreamsUserNode.object = this;
}

MeshRenderer::~MeshRenderer() {}

Object* MeshRenderer::Produce(MemoryLabel label, ObjectCreationMode mode)
{
    void* storage = NewWithLabel(sizeof(MeshRenderer), label, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    return new (storage) MeshRenderer(label, mode);
}

void MeshRenderer::InitializeClass()
{
    MessageTable& table = GetMessageTable();
    table.RegisterCallback(g_MeshRendererClassRecord, kOnDidModifyMeshBounds, &HandleMeshModified, nullptr);
    table.RegisterCallback(g_MeshRendererClassRecord, kOnDidModifyMesh, &HandleMeshModified, nullptr);
    table.RegisterCallback(g_MeshRendererClassRecord, kOnDidModifyMeshDelete, &HandleMeshDeleted, &g_MeshClassRecord);
    RegisterRenderNodeFillCallbacks(kRendererTypeMesh, &MeshRenderer::FillRenderNodesMainThread,
                                    &MeshRenderer::FillRenderNodesJob, nullptr, nullptr);
    SetLODGeometryBoundsFunction(g_MeshRendererClassRecord, &MeshRendererGeometryBounds);
}

void MeshRenderer::InstallClassHooks()
{
    InstallCoreClassHooks(g_MeshRendererClassRecord,
                          CoreClassHooks{&MeshRenderer::Produce, &MeshRenderer::InitializeClass, nullptr, nullptr});
}

void InstallMeshRendererClassHooks()
{
    InstallCoreClassHooks(g_MeshFilterClassRecord,
                          CoreClassHooks{&MeshFilter::Produce, &MeshFilter::InitializeClass, nullptr, nullptr});
    MeshRenderer::InstallClassHooks();
}

const ClassRecord* MeshRenderer::GetClassRecord() const
{
    return &g_MeshRendererClassRecord;
}

template<class TransferFunction>
void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    MeshReference streams = {m_AdditionalVertexStreams};
    transfer.Transfer(streams, "m_AdditionalVertexStreams");
    if constexpr (TransferFunction::kIsReading)
        m_AdditionalVertexStreams = streams.instanceID;
}

IMPLEMENT_OBJECT_SERIALIZE(MeshRenderer);

void MeshRenderer::SerializeRemap(PPtrRemapper& transfer)
{
    Renderer::SerializeRemap(transfer);
    MeshReference streams = {m_AdditionalVertexStreams};
    transfer.Transfer(streams, "m_AdditionalVertexStreams");
    if (transfer.IsWritingBack())
        m_AdditionalVertexStreams = streams.instanceID;
}

void MeshRenderer::PrepareForDestruction()
{
    m_MeshUserNode.Unlink();
    m_StreamsUserNode.Unlink();
    Renderer::PrepareForDestruction();
}

void MeshRenderer::AfterLoad(int32_t mode)
{
    Renderer::AfterLoad(mode);
    UpdateCachedMesh();
}

void MeshRenderer::SetCachedMesh(int32_t meshReference)
{
    m_MeshReference = meshReference;
    UpdateCachedMesh();
}

Mesh* MeshRenderer::GetAdditionalVertexStreams() const
{
    return ResolveMesh(m_AdditionalVertexStreams);
}

void MeshRenderer::SetAdditionalVertexStreams(Mesh* mesh)
{
    m_AdditionalVertexStreams = mesh != nullptr ? mesh->GetInstanceID() : 0;
    UpdateCachedMesh();
}

void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = ResolveMesh(m_MeshReference);
    if (mesh != m_ResolvedMesh)
    {
        // Another mesh is no part of the static batch this renderer was in.
        if (m_ResolvedMesh != nullptr)
            ResetStaticBatchInfo();
        m_ResolvedMesh = mesh;
        m_TransformDirty = 1;
        MarkBoundsDirty();
        m_MeshUserNode.Unlink();
        if (mesh != nullptr)
            mesh->AddUser(m_MeshUserNode);
    }
    Mesh* streams = ResolveMesh(m_AdditionalVertexStreams);
    if (streams != m_ResolvedStreamsMesh)
    {
        m_ResolvedStreamsMesh = streams;
        m_StreamsUserNode.Unlink();
        if (streams != nullptr)
            streams->AddUser(m_StreamsUserNode);
    }
}

void MeshRenderer::OnMeshModified()
{
    m_TransformDirty = 1;
    MarkBoundsDirty();
}

void MeshRenderer::OnMeshDeleted()
{
    // The dying mesh empties its own user list.
    m_ResolvedMesh = nullptr;
    m_ResolvedStreamsMesh = nullptr;
}

AABB MeshRenderer::CalculateLocalAABB(const Renderer& renderer, const Mesh* mesh)
{
    if (mesh == nullptr)
        return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    const RendererBlock& block = renderer.GetRendererData();
    const uint32_t first = block.staticBatchFirstSubMesh;
    const uint32_t count = block.staticBatchSubMeshCount;
    if (count == 0)
        return mesh->GetLocalAABB();
    // A range past the mesh's submeshes keeps to the ones it has.
    const uint32_t end = std::min<uint32_t>(first + count, mesh->GetSubMeshCount());
    if (first >= end)
        return mesh->GetLocalAABB();
    if (count == 1)
        return mesh->GetSubMesh(first).localAABB;
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f lo(inf, inf, inf);
    Vector3f hi(-inf, -inf, -inf);
    for (uint32_t s = first; s < end; ++s)
    {
        const AABB& box = mesh->GetSubMesh(s).localAABB;
        const Vector3f a = box.m_Center - box.m_Extent;
        const Vector3f b = box.m_Center + box.m_Extent;
        lo = Vector3f(std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z));
        hi = Vector3f(std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z));
    }
    return AABB((hi + lo) * 0.5f, (hi - lo) * 0.5f);
}

void MeshRenderer::UpdateLocalAABB()
{
    m_RendererData.localAABB = CalculateLocalAABB(*this, m_ResolvedMesh);
}

int32_t MeshRenderer::GetStaticBatchMeshID() const
{
    return m_ResolvedMesh != nullptr && m_RendererData.staticBatchSubMeshCount != 0 ? m_ResolvedMesh->GetInstanceID() : 0;
}

bool MeshRenderer::NeedsMainThread() const
{
    return HasStaleBuffers(m_ResolvedMesh) || HasStaleBuffers(m_ResolvedStreamsMesh) || HasDirtyTransformInfo();
}

bool MeshRenderer::FinishNode(RenderNode& node, PageBlockWriter& scratch, bool batchFlags, MeshRenderReferenceRuns* runs)
{
    node.kindData = m_ResolvedMesh->GetMeshId();
    for (uintptr_t& word : node.kindWords)
        word = 0;
    MeshRenderData* data = static_cast<MeshRenderData*>(AllocateFromPageBlock(scratch, sizeof(MeshRenderData)));
    if (data == nullptr)
        return false;
    if (runs != nullptr)
        MeshRenderData::Init(*data, *m_ResolvedMesh, m_ResolvedStreamsMesh, GetInstanceID(), *runs);
    else
        MeshRenderData::Init(*data, *m_ResolvedMesh, m_ResolvedStreamsMesh, GetInstanceID(), nullptr, nullptr);
    node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(data);
    node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&DrawMeshRenderNode);
    node.kindWords[kRenderNodeBatchDrawKindWord] = reinterpret_cast<uintptr_t>(&RenderMeshNodeBatch);
    node.kindWords[kRenderNodeCleanupKindWord] = reinterpret_cast<uintptr_t>(&ReleaseMeshRenderNode);
    if (batchFlags)
    {
        node.kindWords[kRenderNodeBatchFlagsKindWord] =
            (m_TreeWindActive ? 0u : 1u) | (node.block.staticBatchSubMeshCount == 0 ? 2u : 0u);
    }
    return true;
}

namespace
{
// A node whose per-node data found no page holds references nobody would drop: they go (back into
// the job's run when it counted them), and the slot is written again by the next renderer.
void DropUnfinishedNode(RenderNode& node, CountedReferenceTakeRun<SharedMaterialData>* materialRun)
{
    if (node.block.customProperties != nullptr)
        node.block.customProperties->Release();
    node.block.customProperties = nullptr;
    for (int m = 0; m < node.materialCount && node.materials != nullptr; ++m)
    {
        SharedMaterialData* data = node.materials[m].sharedMaterialData;
        if (data != nullptr && (materialRun == nullptr || !materialRun->Return(data)))
            data->Release();
    }
    node.materialCount = 0;
    node.materials = nullptr;
}

const LightProbeContext* FillProbeContext(const RenderNodeFillJobData& job, LightProbeContext& own)
{
    if ((job.queueFlags & kRenderNodeQueueLightingData) == 0)
        return nullptr;
    if (job.context != nullptr)
        return &job.context->lightProbeContext;
    FillRenderNodeLighting(own);
    return &own;
}
} // namespace

int MeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    if (m_ResolvedMesh == nullptr)
        return -1;
    if (HasStaleBuffers(m_ResolvedMesh))
        m_ResolvedMesh->UpdateGPUBuffers();
    const int index = FillRenderNodeFromRenderer(queue, request);
    if (!FinishNode(queue.GetNode(index), *request.scratch, false, nullptr))
    {
        DropUnfinishedNode(queue.GetNode(index), nullptr);
        return -1;
    }
    return index;
}

void MeshRenderer::FillRenderNodesJob(RenderNodeFillJobData& job)
{
    const bool shadowCasters = (job.queueFlags & kRenderNodeQueueShadowCasters) != 0;
    LightProbeContext own;
    const LightProbeContext* context = FillProbeContext(job, own);
    // The run's nodes hold their references from here; the runs add what they counted when they end,
    // before the job does, so nobody reads a node whose references are not yet in its objects' counts.
    CountedReferenceTakeRun<SharedMaterialData> materialRun;
    MeshRenderReferenceRuns meshRuns;
    int item = job.currentItemIndex;
    for (int ahead = item; ahead < item + kFillPrefetchBlockDistance; ++ahead)
        PrefetchRendererBlock(job, ahead);
    for (int ahead = item; ahead < item + kFillPrefetchObjectDistance; ++ahead)
        PrefetchMeshRendererObject(job, ahead);
    for (int ahead = item; ahead < item + kFillPrefetchPointeeDistance; ++ahead)
        PrefetchMeshRendererPointees(job, ahead);
    for (; item < job.endItemIndex; ++item)
    {
        PrefetchRendererBlock(job, item + kFillPrefetchBlockDistance);
        PrefetchMeshRendererObject(job, item + kFillPrefetchObjectDistance);
        PrefetchMeshRendererPointees(job, item + kFillPrefetchPointeeDistance);
        const SceneNode& entry = job.sceneNodes[job.visibleIndices[item]];
        if (entry.renderer == nullptr || entry.renderer->GetRendererType() != kRendererTypeMesh)
            break;
        if ((entry.flags & kSceneNodeRemovalPending) != 0)
            continue;
        MeshRenderer& renderer = RendererOfItem(job, item);
        if (shadowCasters && renderer.GetRendererData().castShadows == 0)
            continue;
        if (renderer.m_ResolvedMesh == nullptr)
            continue;
        if (renderer.NeedsMainThread())
        {
            job.deferred.push_back(RenderNodeDeferredItem{job.currentListIndex, item});
            continue;
        }
        RenderNode& node = job.nodes[job.nodeWriteIndex];
        CopyRendererToRenderNode(renderer, GetRenderNodeFillLODFade(job, item), node);
        if (context != nullptr)
            FillRenderNodeProbes(renderer, *context, node);
        if (!FillRenderNodeMaterialsNoRebuild(renderer, job.scratch, node, &materialRun))
        {
            // The slot is written again by the next renderer: the sheet reference goes with it.
            DropUnfinishedNode(node, &materialRun);
            job.deferred.push_back(RenderNodeDeferredItem{job.currentListIndex, item});
            continue;
        }
        if (!renderer.FinishNode(node, job.scratch, true, &meshRuns))
        {
            DropUnfinishedNode(node, &materialRun);
            continue;
        }
        ++job.nodeWriteIndex;
    }
    job.currentItemIndex = item;
}

void MeshRenderer::FillRenderNodesMainThread(RenderNodeQueue&, RenderNodeFillJobData& job)
{
    const bool shadowCasters = (job.queueFlags & kRenderNodeQueueShadowCasters) != 0;
    LightProbeContext own;
    const LightProbeContext* context = FillProbeContext(job, own);
    int item = job.currentItemIndex;
    for (; item < job.endItemIndex; ++item)
    {
        const SceneNode& entry = job.sceneNodes[job.visibleIndices[item]];
        if (entry.renderer == nullptr || entry.renderer->GetRendererType() != kRendererTypeMesh)
            break;
        if ((entry.flags & kSceneNodeRemovalPending) != 0)
            continue;
        MeshRenderer& renderer = RendererOfItem(job, item);
        Mesh* mesh = renderer.m_ResolvedMesh;
        if (mesh == nullptr || (shadowCasters && renderer.GetRendererData().castShadows == 0))
            continue;
        if (HasStaleBuffers(mesh))
            mesh->UpdateGPUBuffers();
        if (HasStaleBuffers(renderer.m_ResolvedStreamsMesh))
            renderer.m_ResolvedStreamsMesh->UpdateGPUBuffers();
        renderer.RefreshTransformInfoIfDirty();
        RenderNode& node = job.nodes[job.nodeWriteIndex];
        CopyRendererToRenderNode(renderer, GetRenderNodeFillLODFade(job, item), node);
        if (context != nullptr)
            FillRenderNodeProbes(renderer, *context, node);
        FillRenderNodeMaterials(renderer, job.scratch, node);
        const bool materialsLost = renderer.GetMaterialCount() > 0 && node.materials == nullptr;
        if (materialsLost || !renderer.FinishNode(node, job.scratch, true, nullptr))
        {
            DropUnfinishedNode(node, nullptr);
            continue;
        }
        ++job.nodeWriteIndex;
    }
    job.currentItemIndex = item;
}
