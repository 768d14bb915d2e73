#include "Runtime/Camera/RenderQueue/IntermediateRenderer.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/Pools/MemoryPool.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/InstancingLayout.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Mesh/Asset/MeshRenderData.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <cstring>
#include <new>

namespace
{
constexpr int kIntermediatePoolBlockSize = 65536;
constexpr float kTransformTypeEpsilon = 0.00001f;
// Mesh nodes draw singly and batch (flags of the node's sixth kind word).
constexpr uintptr_t kMeshNodeBatchFlags = 3;

MemoryPool* g_MeshPool = nullptr;
MemoryPool* g_InstancedMeshPool = nullptr;
MemoryPool* g_CanvasPool = nullptr;
// Instanced mesh nodes are handed over one by one unless a pass's layout joins them (flag bit 1).
constexpr uintptr_t kInstancedMeshNodeBatchFlags = 2;

const RuntimeInitCleanupRegistrar g_IntermediatePoolsEntry(&CreateIntermediateRendererPools,
                                                           &DestroyIntermediateRendererPools, -1, nullptr);

MemoryPool* NewPool(const char* name, size_t elementSize)
{
    void* storage = NewWithLabel(sizeof(MemoryPool), kMemPoolAlloc, alignof(MemoryPool), __FILE__, __LINE__);
    return new (storage) MemoryPool(false, name, static_cast<int>(elementSize), kIntermediatePoolBlockSize, kMemPoolAlloc);
}

void DeletePool(MemoryPool*& pool)
{
    if (pool == nullptr)
        return;
    pool->~MemoryPool();
    FreeWithLabel(pool, kMemPoolAlloc);
    pool = nullptr;
}

void ReplaceSheet(ShaderPropertySheet*& slot, ShaderPropertySheet* sheet)
{
    if (slot == sheet)
        return;
    if (sheet != nullptr)
        sheet->AddRef();
    if (slot != nullptr)
        slot->Release();
    slot = sheet;
}

// The node of a one-frame mesh renderer: pending mesh changes uploaded, the renderer's fill, the
// mesh's batching key and submesh, and render data with the mesh's references (null when the
// page block is full; the node is then left without data).
MeshRenderData* FillMeshNode(RenderNodeQueue& queue, const RenderNodeRequest& request, Mesh& mesh, int32_t subMesh,
                             int& index)
{
    if ((mesh.GetFlags() & (kMeshVertexDataChanged | kMeshIndexDataChanged)) != 0)
        mesh.UpdateGPUBuffers();
    // The fill takes the one material (GetMaterial answers it for the submesh's slot too), or the
    // default material's data with queue -1 when it does not resolve.
    index = FillRenderNodeFromRenderer(queue, request);
    RenderNode& node = queue.GetNode(index);
    node.kindData = mesh.GetMeshId();
    node.block.staticBatchFirstSubMesh = static_cast<uint16_t>(subMesh);
    MeshRenderData* renderData =
        static_cast<MeshRenderData*>(AllocateFromPageBlock(*request.scratch, sizeof(MeshRenderData)));
    if (renderData != nullptr)
        MeshRenderData::Init(*renderData, mesh, nullptr, 0, nullptr, nullptr);
    return renderData;
}

ShaderPropertySheet* CopyOfSheet(const ShaderPropertySheet& source)
{
    ShaderPropertySheet* copy = ShaderPropertySheet::Create(kMemShader);
    copy->CopyFrom(source);
    return copy;
}

// The camera's list when one is given, else the renderer scene's global list; null, with the
// renderer deleted, when there is no scene to own it.
IntermediateRendererList* ListToJoinOrDelete(IntermediateRenderer* renderer, IntermediateRendererList* cameraList)
{
    if (cameraList != nullptr)
        return cameraList;
    if (RendererRegistry* registry = GetRendererRegistry())
        return &registry->GetIntermediateRenderers();
    delete renderer;
    return nullptr;
}

// The new renderer once a list owns it; null when it was deleted for want of a scene, so that no
// caller writes through a freed renderer.
template<class Renderer>
Renderer* FinishCreation(Renderer* renderer, IntermediateRendererList* cameraList)
{
    return AddIntermediateRenderer(renderer, cameraList) ? renderer : nullptr;
}
} // namespace

// --- IntermediateRenderer ---

IntermediateRenderer::IntermediateRenderer() : RendererBase(kRendererTypeIntermediate) {}

IntermediateRenderer::IntermediateRenderer(TransformWrittenByKind tag) : RendererBase(kRendererTypeIntermediate, tag) {}

IntermediateRenderer::~IntermediateRenderer()
{
    m_RendererData.isVisible = 0;
    ReplaceSheet(m_OwnProperties, nullptr);
    ReplaceSheet(m_RendererData.customProperties, nullptr);
}

void IntermediateRenderer::Initialize(const Matrix4x4f& matrix, const AABB& localBounds, int32_t material, int32_t layer,
                                      int32_t shadowCastingMode, bool receiveShadows)
{
    m_Material = material;
    m_Layer = static_cast<uint32_t>(layer) < 32u ? layer : 0;
    m_RendererData.castShadows = static_cast<uint8_t>(shadowCastingMode) & 3;
    m_RendererData.receiveShadows = receiveShadows ? 1 : 0;
    m_RendererData.hasLastPositions = 0;
    m_RendererData.motionVectors = 0;
    m_RendererData.worldMatrix = matrix;
    m_RendererData.transformType = static_cast<uint32_t>(matrix.ClassifyScale(kTransformTypeEpsilon));
    m_RendererData.localAABB = localBounds;
    TransformBounds(localBounds, matrix, m_RendererData.worldAABB);
    BecameVisible();
    m_TransformDirty = 0;
    m_BoundsDirty = 0;
}

void IntermediateRenderer::SetSharedProperties(ShaderPropertySheet* sheet)
{
    ReplaceSheet(m_RendererData.customProperties, sheet);
}

ShaderPropertySheet* IntermediateRenderer::GetOrCreateOwnProperties()
{
    if (m_OwnProperties == nullptr)
        m_OwnProperties = ShaderPropertySheet::Create(kMemShader);
    else if (m_OwnProperties->GetRefCount() != 1)
        UnshareOwnProperties();
    return m_OwnProperties;
}

void IntermediateRenderer::SetPropertyBlock(const ShaderPropertySheet& block)
{
    if (m_OwnProperties == nullptr || m_OwnProperties->GetHash() != block.GetHash())
        GetOrCreateOwnProperties()->CopyFrom(block);
    SetSharedProperties(m_OwnProperties);
}

void IntermediateRenderer::UnshareOwnProperties()
{
    if (m_OwnProperties == nullptr || m_OwnProperties->GetRefCount() == 1)
        return;
    ShaderPropertySheet* copy = CopyOfSheet(*m_OwnProperties);
    m_OwnProperties->Release();
    m_OwnProperties = copy;
}

// --- MeshIntermediateRenderer ---

MeshIntermediateRenderer::MeshIntermediateRenderer()
{
    m_ListenerNode.object = this;
}

MeshIntermediateRenderer::MeshIntermediateRenderer(TransformWrittenByKind tag) : IntermediateRenderer(tag)
{
    m_ListenerNode.object = this;
}

MeshIntermediateRenderer::~MeshIntermediateRenderer()
{
    m_ListenerNode.Unlink();
}

void* MeshIntermediateRenderer::operator new(size_t size) noexcept
{
    return g_MeshPool != nullptr ? g_MeshPool->Allocate(size) : nullptr;
}

void MeshIntermediateRenderer::operator delete(void* object)
{
    if (g_MeshPool != nullptr)
        g_MeshPool->Deallocate(object);
}

void MeshIntermediateRenderer::Initialize(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localBounds,
                                          int32_t material, int32_t layer, int32_t shadowCastingMode,
                                          bool receiveShadows, int32_t subMeshIndex)
{
    if (mesh != nullptr && !(m_ListenerNode.IsLinked() && m_Mesh == mesh))
    {
        m_ListenerNode.Unlink();
        mesh->AddListener(m_ListenerNode);
    }
    m_Mesh = mesh;
    if (mesh != nullptr && (subMeshIndex < 0 || static_cast<uint32_t>(subMeshIndex) >= mesh->GetSubMeshCount()))
        subMeshIndex = 0;
    m_SubMeshIndex = subMeshIndex;
    IntermediateRenderer::Initialize(matrix, localBounds, material, layer, shadowCastingMode, receiveShadows);
}

int MeshIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    if (m_Mesh == nullptr)
        return -1;
    int index = -1;
    MeshRenderData* renderData = FillMeshNode(queue, request, *m_Mesh, m_SubMeshIndex, index);
    if (renderData == nullptr)
        return index;
    RenderNode& node = queue.GetNode(index);
    node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(renderData);
    node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&DrawMeshRenderNode);
    node.kindWords[kRenderNodeBatchDrawKindWord] = reinterpret_cast<uintptr_t>(&RenderMeshNodeBatch);
    node.kindWords[kRenderNodeCleanupKindWord] = reinterpret_cast<uintptr_t>(&ReleaseMeshRenderNode);
    node.kindWords[kRenderNodeBatchFlagsKindWord] = kMeshNodeBatchFlags;
    return index;
}

// --- Canvas batches ---

CanvasGeometryBuffer* CanvasGeometryBuffer::Create(GfxBuffer* buffer)
{
    return ZANTH_NEW(CanvasGeometryBuffer, kMemGeometry)(buffer);
}

void CanvasGeometryBuffer::Release()
{
    if (__atomic_sub_fetch(&m_RefCount, 1, __ATOMIC_ACQ_REL) != 0)
        return;
    if (m_Buffer != nullptr)
    {
        if (GfxDevice* device = GetGfxDevice())
            device->DeleteBuffer(m_Buffer);
    }
    ZANTH_DELETE(this, kMemGeometry);
}

void CanvasBatchUserList::Node::Unlink()
{
    if (next == nullptr)
        return;
    prev->next = next;
    next->prev = prev;
    prev = next = nullptr;
}

void CanvasBatchUserList::Link(Node& node)
{
    node.Unlink();
    node.prev = &m_Head;
    node.next = m_Head.next;
    m_Head.next->prev = &node;
    m_Head.next = &node;
}

void CanvasBatchUserList::ReleaseBatchGeometry()
{
    while (!IsEmpty())
    {
        Node* node = m_Head.next;
        node->Unlink();
        node->owner->ReleaseBatchData();
    }
}

CanvasBatchIntermediateRenderer::CanvasBatchIntermediateRenderer() : m_SubBatches(kMemDynamicArray)
{
    m_UserNode.owner = this;
}

CanvasBatchIntermediateRenderer::~CanvasBatchIntermediateRenderer()
{
    ReleaseBatchData();
    m_UserNode.Unlink();
}

void* CanvasBatchIntermediateRenderer::operator new(size_t size) noexcept
{
    return g_CanvasPool != nullptr ? g_CanvasPool->Allocate(size) : nullptr;
}

void CanvasBatchIntermediateRenderer::operator delete(void* object)
{
    if (g_CanvasPool != nullptr)
        g_CanvasPool->Deallocate(object);
}

void CanvasBatchIntermediateRenderer::Initialize(CanvasBatchUserList* canvas, CanvasGeometryBuffer* vertexBufferOwner,
                                                 uint32_t vertexStride, VertexDeclaration* vertexDeclaration,
                                                 CanvasGeometryBuffer* indexBufferOwner, const Matrix4x4f& matrix,
                                                 uint16_t sortValue, const AABB& localBounds, int32_t material,
                                                 int32_t layer, int32_t shadowCastingMode, bool receiveShadows)
{
    if (canvas != nullptr)
        canvas->Link(m_UserNode);
    m_SortValue = sortValue;
    if (vertexBufferOwner != nullptr)
        vertexBufferOwner->AddRef();
    if (indexBufferOwner != nullptr)
        indexBufferOwner->AddRef();
    m_VertexBufferOwner = vertexBufferOwner;
    m_IndexBufferOwner = indexBufferOwner;
    m_VertexStride = vertexStride;
    m_VertexDeclaration = vertexDeclaration;
    IntermediateRenderer::Initialize(matrix, localBounds, material, layer, shadowCastingMode, receiveShadows);
}

void CanvasBatchIntermediateRenderer::AddSubBatch(const DrawBuffersRange& range, ShaderPropertySheet* properties)
{
    if (properties != nullptr)
        properties->AddRef();
    m_SubBatches.push_back(CanvasSubBatch{range, properties});
}

void CanvasBatchIntermediateRenderer::ReleaseBatchData()
{
    for (CanvasSubBatch& subBatch : m_SubBatches)
    {
        if (subBatch.properties != nullptr)
            subBatch.properties->Release();
    }
    m_SubBatches.free_memory();
    if (m_VertexBufferOwner != nullptr)
        m_VertexBufferOwner->Release();
    if (m_IndexBufferOwner != nullptr)
        m_IndexBufferOwner->Release();
    m_VertexBufferOwner = nullptr;
    m_IndexBufferOwner = nullptr;
}

int CanvasBatchIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    if (m_SubBatches.empty())
        return -1;
    const int index = FillRenderNodeFromRenderer(queue, request);
    RenderNode& node = queue.GetNode(index);
    node.sortValue = m_SortValue;
    CanvasBatchRenderData* data =
        static_cast<CanvasBatchRenderData*>(AllocateFromPageBlock(*request.scratch, sizeof(CanvasBatchRenderData)));
    const size_t count = m_SubBatches.size();
    CanvasSubBatch* subBatches =
        static_cast<CanvasSubBatch*>(AllocateFromPageBlock(*request.scratch, sizeof(CanvasSubBatch) * count));
    if (data == nullptr || subBatches == nullptr)
        return index;
    memcpy(static_cast<void*>(subBatches), m_SubBatches.data(), sizeof(CanvasSubBatch) * count);
    for (size_t i = 0; i < count; ++i)
    {
        if (subBatches[i].properties != nullptr)
            subBatches[i].properties->AddRef();
    }
    if (m_VertexBufferOwner != nullptr)
        m_VertexBufferOwner->AddRef();
    if (m_IndexBufferOwner != nullptr)
        m_IndexBufferOwner->AddRef();
    *data = CanvasBatchRenderData{m_VertexBufferOwner, m_IndexBufferOwner, m_VertexStride, m_VertexDeclaration,
                                  static_cast<int32_t>(count), subBatches};
    node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(data);
    node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&DrawCanvasBatchRenderNode);
    node.kindWords[kRenderNodeCleanupKindWord] = reinterpret_cast<uintptr_t>(&ReleaseCanvasBatchRenderNode);
    return index;
}

void DrawCanvasBatchRenderNode(RenderNodeQueue& nodes, int nodeIndex, const uint32_t* channels, int)
{
    GfxDevice* device = GetGfxDevice();
    const RenderNode& node = nodes.GetNode(nodeIndex);
    const CanvasBatchRenderData* data =
        reinterpret_cast<const CanvasBatchRenderData*>(node.kindWords[kRenderNodeDataKindWord]);
    if (device == nullptr || data == nullptr)
        return;
    const VertexStream stream = {data->vertexBufferOwner != nullptr ? data->vertexBufferOwner->GetBuffer() : nullptr,
                                 data->vertexStride};
    GfxBuffer* indexBuffer = data->indexBufferOwner != nullptr ? data->indexBufferOwner->GetBuffer() : nullptr;
    for (int i = 0; i < data->subBatchCount; ++i)
    {
        const CanvasSubBatch& subBatch = data->subBatches[i];
        if (subBatch.properties != nullptr)
            device->SetShaderPropertiesShared(*subBatch.properties);
        device->DrawBuffers(indexBuffer, &stream, 1, &subBatch.range, 1, data->vertexDeclaration, channels);
    }
}

void ReleaseCanvasBatchRenderNode(RenderNodeQueue& nodes, int nodeIndex)
{
    RenderNode& node = nodes.GetNode(nodeIndex);
    CanvasBatchRenderData* data = reinterpret_cast<CanvasBatchRenderData*>(node.kindWords[kRenderNodeDataKindWord]);
    if (data == nullptr)
        return;
    if (data->vertexBufferOwner != nullptr)
        data->vertexBufferOwner->Release();
    if (data->indexBufferOwner != nullptr)
        data->indexBufferOwner->Release();
    for (int i = 0; i < data->subBatchCount; ++i)
    {
        if (data->subBatches[i].properties != nullptr)
            data->subBatches[i].properties->Release();
    }
    node.kindWords[kRenderNodeDataKindWord] = 0;
}

// --- Lists, creation and pools ---

bool AddIntermediateRenderer(IntermediateRenderer* renderer, IntermediateRendererList* cameraList)
{
    if (renderer == nullptr)
        return false;
    IntermediateRendererList* list = ListToJoinOrDelete(renderer, cameraList);
    if (list == nullptr)
        return false;
    list->Add(renderer);
    return true;
}

// Scripts make thousands of these a frame, so both creation functions are flattened into one
// piece: construction, initialisation and the list append inlined, the renderer's operations
// called directly (the class is final), the matrix and boxes written by initialisation alone, and
// the layer and world box it just fixed appended as GetLayer and GetWorldAABB would answer them
// (its dirty flags are clear).
__attribute__((flatten)) MeshIntermediateRenderer* CreateMeshIntermediateRenderer(
    const Matrix4x4f& matrix, Mesh* mesh, int32_t material, int32_t layer, int32_t shadowCastingMode,
    bool receiveShadows, int32_t subMeshIndex, IntermediateRendererList* cameraList)
{
    const AABB bounds = mesh != nullptr ? mesh->GetLocalAABB() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    return CreateMeshIntermediateRendererWithBounds(matrix, mesh, bounds, material, layer, shadowCastingMode,
                                                    receiveShadows, subMeshIndex, cameraList);
}

__attribute__((flatten)) MeshIntermediateRenderer* CreateMeshIntermediateRendererWithBounds(
    const Matrix4x4f& matrix, Mesh* mesh, const AABB& localBounds, int32_t material, int32_t layer,
    int32_t shadowCastingMode, bool receiveShadows, int32_t subMeshIndex, IntermediateRendererList* cameraList)
{
    MeshIntermediateRenderer* renderer = new MeshIntermediateRenderer(MeshIntermediateRenderer::TransformWrittenByKind());
    if (renderer == nullptr)
        return nullptr;
    renderer->Initialize(matrix, mesh, localBounds, material, layer, shadowCastingMode, receiveShadows, subMeshIndex);
    IntermediateRendererList* list = ListToJoinOrDelete(renderer, cameraList);
    if (list == nullptr)
        return nullptr;
    list->Add(renderer, renderer->GetLayer(), renderer->GetRendererData().worldAABB);
    return renderer;
}

CanvasBatchIntermediateRenderer* CreateCanvasBatchIntermediateRenderer(
    CanvasBatchUserList* canvas, CanvasGeometryBuffer* vertexBufferOwner, uint32_t vertexStride,
    VertexDeclaration* vertexDeclaration, CanvasGeometryBuffer* indexBufferOwner, const Matrix4x4f& matrix,
    uint16_t sortValue, const AABB& localBounds, int32_t material, int32_t layer, int32_t shadowCastingMode,
    bool receiveShadows, IntermediateRendererList* cameraList)
{
    CanvasBatchIntermediateRenderer* renderer = new CanvasBatchIntermediateRenderer();
    if (renderer == nullptr)
        return nullptr;
    renderer->Initialize(canvas, vertexBufferOwner, vertexStride, vertexDeclaration, indexBufferOwner, matrix,
                         sortValue, localBounds, material, layer, shadowCastingMode, receiveShadows);
    return FinishCreation(renderer, cameraList);
}

void CreateIntermediateRendererPools(void*)
{
    if (g_MeshPool == nullptr)
        g_MeshPool = NewPool("MeshIntermediateRenderer", sizeof(MeshIntermediateRenderer));
    if (g_InstancedMeshPool == nullptr)
        g_InstancedMeshPool = NewPool("InstancedMeshIntermediateRenderer", sizeof(InstancedMeshIntermediateRenderer));
    if (g_CanvasPool == nullptr)
        g_CanvasPool = NewPool("CanvasBatchIntermediateRenderer", sizeof(CanvasBatchIntermediateRenderer));
}

void DestroyIntermediateRendererPools(void*)
{
    DeletePool(g_MeshPool);
    DeletePool(g_InstancedMeshPool);
    DeletePool(g_CanvasPool);
}

bool IntermediateRendererPoolsExist()
{
    return g_MeshPool != nullptr && g_InstancedMeshPool != nullptr && g_CanvasPool != nullptr;
}

// --- InstancedMeshIntermediateRenderer ---

namespace
{
void DropSheet(ShaderPropertySheet*& sheet)
{
    if (sheet != nullptr)
        sheet->Release();
    sheet = nullptr;
}

void DrawNothing(RenderNodeQueue&, int, const uint32_t*, int) {}
} // namespace

InstancedMeshIntermediateRenderer::InstancedMeshIntermediateRenderer()
{
    m_ListenerNode.object = this;
}

InstancedMeshIntermediateRenderer::~InstancedMeshIntermediateRenderer()
{
    m_ListenerNode.Unlink();
    DropSheet(m_InstanceSheet);
}

void* InstancedMeshIntermediateRenderer::operator new(size_t size) noexcept
{
    return g_InstancedMeshPool != nullptr ? g_InstancedMeshPool->Allocate(size) : nullptr;
}

void InstancedMeshIntermediateRenderer::operator delete(void* object)
{
    if (g_InstancedMeshPool != nullptr)
        g_InstancedMeshPool->Deallocate(object);
}

InstancedMeshIntermediateRenderer* InstancedMeshIntermediateRenderer::Create(
    Mesh* mesh, int32_t subMeshIndex, int32_t material, int32_t shadowCastingMode, bool receiveShadows, int32_t layer,
    IntermediateRendererList* cameraList, const Matrix4x4f* matrices, int count, const ShaderPropertySheet* properties)
{
    if (mesh == nullptr || matrices == nullptr || count <= 0)
        return nullptr;
    MinMaxAABB bounds;
    const AABB local = mesh->GetLocalAABB();
    for (int i = 0; i < count; ++i)
    {
        AABB world;
        TransformBounds(local, matrices[i], world);
        bounds.Encapsulate(MinMaxAABB(world));
    }
    InstancedMeshIntermediateRenderer* renderer = new InstancedMeshIntermediateRenderer();
    if (renderer == nullptr)
        return nullptr;
    renderer->m_Mesh = mesh;
    renderer->m_SubMeshIndex = subMeshIndex;
    mesh->AddListener(renderer->m_ListenerNode);
    Matrix4x4f placement = Matrix4x4f::kIdentity;
    const Vector3f centre = bounds.GetCenter();
    placement.Get(0, 3) = centre.x;
    placement.Get(1, 3) = centre.y;
    placement.Get(2, 3) = centre.z;
    renderer->IntermediateRenderer::Initialize(placement, AABB(Vector3f(0, 0, 0), bounds.GetExtent()), material, layer,
                                               shadowCastingMode, receiveShadows);
    CreateInstanceMatrixSheet(*renderer, matrices, count, properties);
    return AddIntermediateRenderer(renderer, cameraList) ? renderer : nullptr;
}

int InstancedMeshIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    if (m_Mesh == nullptr)
        return -1;
    int index = -1;
    MeshRenderData* renderData = FillMeshNode(queue, request, *m_Mesh, m_SubMeshIndex, index);
    if (renderData == nullptr)
        return index;
    renderData->propertySheet = m_InstanceSheet;
    if (m_InstanceSheet != nullptr)
        m_InstanceSheet->AddRef();
    RenderNode& node = queue.GetNode(index);
    node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(renderData);
    node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&DrawNothing);
    node.kindWords[kRenderNodeBatchDrawKindWord] = reinterpret_cast<uintptr_t>(&RenderInstancedMeshNodes);
    node.kindWords[kRenderNodeCleanupKindWord] = reinterpret_cast<uintptr_t>(&CleanupInstancedMeshNode);
    node.kindWords[kRenderNodeBatchFlagsKindWord] = kInstancedMeshNodeBatchFlags;
    return index;
}

void CreateInstanceMatrixSheet(InstancedMeshIntermediateRenderer& renderer, const Matrix4x4f* matrices, int count,
                               const ShaderPropertySheet* properties)
{
    DropSheet(renderer.m_InstanceSheet);
    ShaderPropertySheet* sheet = ShaderPropertySheet::Create(kMemShader);
    const uint32_t blockProperties = properties != nullptr ? static_cast<uint32_t>(properties->GetPropertyCount()) : 0;
    const size_t blockBytes = properties != nullptr ? properties->GetValueByteSize() : 0;
    sheet->ReserveProperties(blockProperties + 1);
    sheet->ReserveValueBytes(static_cast<uint32_t>(blockBytes + sizeof(Matrix4x4f) * static_cast<size_t>(count)));
    SetInstanceMatrices(*sheet, matrices, count, properties);
    renderer.m_InstanceSheet = sheet;
}

void SetInstanceMatrices(ShaderPropertySheet& sheet, const Matrix4x4f* matrices, int count,
                         const ShaderPropertySheet* properties)
{
    if (properties != nullptr)
        sheet.CopyFrom(*properties);
    if (count > 0)
        sheet.SetArrayProperty(GetInstancingObjectToWorldName(), kShaderPropertyMatrix, matrices, sizeof(Matrix4x4f),
                               static_cast<size_t>(count));
}

void RenderInstancedMeshNodes(RenderNodeQueue& nodes, const RenderNodeBatch& batch, const uint32_t* channels)
{
    if (batch.instancing == nullptr || batch.entries == nullptr)
        return;
    const uint32_t mask = channels != nullptr ? *channels : ~0u;
    for (int32_t i = 0; i < batch.count; ++i)
    {
        const RenderNode& node = nodes.GetNode(batch.entries[i].nodeIndex);
        const MeshRenderData* renderData =
            reinterpret_cast<const MeshRenderData*>(node.kindWords[kRenderNodeDataKindWord]);
        if (renderData == nullptr || renderData->propertySheet == nullptr)
            continue;
        MeshDrawBuffers streams;
        DrawBuffersRange range = {};
        range.topology = -1;
        if (!GetVertexStreamsForDraw(*renderData, mask, static_cast<uint32_t>(batch.entries[i].subsetIndex), streams,
                                     range, false))
            continue;
        batch.instancing->DrawMeshInstanced(*renderData->propertySheet, streams.indexBuffer, streams.streams,
                                            static_cast<int>(streams.streamCount), streams.vertexDeclaration, range,
                                            channels);
    }
}

void CleanupInstancedMeshNode(RenderNodeQueue& nodes, int nodeIndex)
{
    RenderNode& node = nodes.GetNode(nodeIndex);
    MeshRenderData* renderData = reinterpret_cast<MeshRenderData*>(node.kindWords[kRenderNodeDataKindWord]);
    if (renderData == nullptr)
        return;
    DropSheet(renderData->propertySheet);
    MeshRenderData::Release(*renderData);
}
