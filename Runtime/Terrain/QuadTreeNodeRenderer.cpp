#include "Runtime/Terrain/QuadTreeNodeRenderer.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/Pools/MemoryPool.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/GfxDevice/DefaultChannelStreams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mesh/Asset/SharedGfxBuffer.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Terrain/PatchStripCache.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Transform/Transform.h"

#include <new>

namespace QuadTreeNodeRendererDetail
{
// 3200 bytes asked for, rounded up by the pool to whole pages.
constexpr int kPoolBlockSize = 3200;
// The patch's channels: position, normal and both uv sets.
constexpr uint32_t kPatchChannelMask = 27;
constexpr uint32_t kMaxPatchStreams = 4;

MemoryPool* g_PatchRendererPool = nullptr;

const RuntimeInitCleanupRegistrar g_PatchRendererPoolEntry(&CreateQuadTreeNodeRendererPool,
                                                           &DestroyQuadTreeNodeRendererPool, -1, nullptr);

// The channel assignments start with the mask of the channels the shader reads; none means all.
uint32_t RequestedChannels(const uint32_t* channels)
{
    return channels != nullptr ? *channels : ~0u;
}
} // namespace QuadTreeNodeRendererDetail

using namespace QuadTreeNodeRendererDetail;

void* QuadTreeNodeRenderer::operator new(size_t size) noexcept
{
    return g_PatchRendererPool != nullptr ? g_PatchRendererPool->Allocate(size) : nullptr;
}

void QuadTreeNodeRenderer::operator delete(void* object)
{
    if (g_PatchRendererPool != nullptr && object != nullptr)
        g_PatchRendererPool->Deallocate(object);
}

void QuadTreeNodeRenderer::InitializeTranslated(const Matrix4x4f& translation, uint32_t transformType,
                                                const AABB& localBounds, int32_t material, int32_t layer,
                                                int32_t shadowCastingMode, bool receiveShadows)
{
    m_Material = material;
    m_Layer = static_cast<uint32_t>(layer) < 32u ? layer : 0;
    m_RendererData.castShadows = static_cast<uint8_t>(shadowCastingMode) & 3;
    m_RendererData.receiveShadows = receiveShadows ? 1 : 0;
    m_RendererData.hasLastPositions = 0;
    m_RendererData.motionVectors = 0;
    m_RendererData.worldMatrix = translation;
    m_RendererData.transformType = transformType;
    m_RendererData.localAABB = localBounds;
    m_RendererData.worldAABB = localBounds;
    m_RendererData.worldAABB.m_Center += Vector3f(translation.Get(0, 3), translation.Get(1, 3), translation.Get(2, 3));
    m_RendererData.isVisible = 1;
    m_TransformDirty = 0;
    m_BoundsDirty = 0;
}

void QuadTreeNodeRenderer::Setup(TerrainRenderer* renderer, PatchNode* node, int reflectionProbeUsage,
                                 Transform* probeAnchor)
{
    m_TerrainRenderer = renderer;
    m_PatchNode = node;
    m_RendererData.reflectionProbeUsage = static_cast<uint8_t>(reflectionProbeUsage & 3);
    m_ProbeAnchor = probeAnchor != nullptr ? probeAnchor->GetInstanceID() : 0;
}

void QuadTreeNodeRenderer::SetLightmap(int16_t index, const Vector4f& scaleOffset, int number)
{
    if (number == 0)
    {
        m_RendererData.lightmapIndex = static_cast<uint16_t>(index);
        m_RendererData.lightmapST = scaleOffset;
    }
    else
    {
        m_RendererData.realtimeLightmapIndex = static_cast<uint16_t>(index);
        m_RendererData.realtimeLightmapST = scaleOffset;
    }
}

int QuadTreeNodeRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    if (m_TerrainRenderer == nullptr || m_PatchNode == nullptr)
        return -1;
    m_PatchNode->EnsureBuffers(*m_TerrainRenderer);
    const int index = FillRenderNodeFromRenderer(queue, request);
    if (index < 0)
        return index;
    RenderNode& node = queue.GetNode(index);
    PatchDrawRecord* record = static_cast<PatchDrawRecord*>(AllocateFromPageBlock(*request.scratch, sizeof(PatchDrawRecord)));
    if (record == nullptr)
        return index;
    record->vertexLayout = m_TerrainRenderer->GetVertexLayout();
    record->vertexBuffer = m_PatchNode->m_PatchVertexBuffer;
    record->indexBuffer = m_PatchNode->m_PatchIndexBuffer;
    if (record->vertexBuffer != nullptr)
        record->vertexBuffer->AddRef();
    if (record->indexBuffer != nullptr)
        record->indexBuffer->AddRef();
    record->vertexStride = m_TerrainRenderer->GetVertexStride();
    record->indexCount = record->indexBuffer != nullptr ? record->indexBuffer->GetSize() / 2 : 0;
    node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(record);
    node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&DrawPatchNode);
    node.kindWords[kRenderNodeCleanupKindWord] = reinterpret_cast<uintptr_t>(&CleanupPatchNode);
    return index;
}

void DrawPatchNode(RenderNodeQueue& nodes, int nodeIndex, const uint32_t* channels, int)
{
    GfxDevice* device = GetGfxDevice();
    const RenderNode& node = nodes.GetNode(nodeIndex);
    const PatchDrawRecord* record = reinterpret_cast<const PatchDrawRecord*>(node.kindWords[kRenderNodeDataKindWord]);
    if (device == nullptr || record == nullptr || record->vertexBuffer == nullptr || record->indexBuffer == nullptr ||
        record->indexCount <= 0)
        return;
    if (node.block.customProperties != nullptr)
        device->SetShaderPropertiesShared(*node.block.customProperties);
    const uint32_t requested = RequestedChannels(channels);
    VertexDeclaration* declaration =
        record->vertexLayout != nullptr ? record->vertexLayout->GetDeviceDeclaration(requested, nullptr) : nullptr;
    VertexStream streams[kMaxPatchStreams];
    streams[0] = VertexStream{record->vertexBuffer->GetBuffer(), static_cast<uint32_t>(record->vertexStride)};
    uint32_t streamCount = 1;
    DrawBuffersRange range = {};
    range.topology = kPrimitiveTriangles;
    range.indexCount = static_cast<uint32_t>(record->indexCount);
    range.vertexCount = kPatchVertexCount;
    AddDefaultChannelStreams(*device, streams, streamCount, kMaxPatchStreams, range, requested, kPatchChannelMask);
    device->DrawBuffers(record->indexBuffer->GetBuffer(), streams, static_cast<int>(streamCount), &range, 1, declaration,
                        channels);
}

void CleanupPatchNode(RenderNodeQueue& nodes, int nodeIndex)
{
    RenderNode& node = nodes.GetNode(nodeIndex);
    PatchDrawRecord* record = reinterpret_cast<PatchDrawRecord*>(node.kindWords[kRenderNodeDataKindWord]);
    if (record == nullptr)
        return;
    if (record->vertexBuffer != nullptr)
        record->vertexBuffer->Release();
    if (record->indexBuffer != nullptr)
        record->indexBuffer->Release();
    record->vertexBuffer = nullptr;
    record->indexBuffer = nullptr;
    node.kindWords[kRenderNodeDataKindWord] = 0;
}

void CreateQuadTreeNodeRendererPool(void*)
{
    if (g_PatchRendererPool != nullptr)
        return;
    void* storage = NewWithLabel(sizeof(MemoryPool), kMemPoolAlloc, alignof(MemoryPool), __FILE__, __LINE__);
    if (storage == nullptr)
        return;
    g_PatchRendererPool = new (storage) MemoryPool(true, "QuadTreeNodeRenderer", static_cast<int>(sizeof(QuadTreeNodeRenderer)),
                                                   kPoolBlockSize, kMemTerrain, 16);
}

void DestroyQuadTreeNodeRendererPool(void*)
{
    if (g_PatchRendererPool == nullptr)
        return;
    g_PatchRendererPool->~MemoryPool();
    FreeWithLabel(g_PatchRendererPool, kMemPoolAlloc);
    g_PatchRendererPool = nullptr;
}
