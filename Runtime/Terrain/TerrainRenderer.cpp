#include "Runtime/Terrain/TerrainRenderer.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/SharedGfxBuffer.h"
#include "Runtime/Mesh/Asset/SharedMeshData.h"
#include "Runtime/Mesh/TriangleStrips.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Terrain/PatchStripCache.h"
#include "Runtime/Terrain/QuadTreeNodeRenderer.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainObjectLookup.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace TerrainRendererDetail
{
// A patch whose LOD data waits for a delayed update has an infinite error and is refilled each frame.
constexpr float kLargestFiniteError = 3.4028235e38f;
constexpr int kPatchVertexBytesOnStack = 2000;
// Made at run time, hidden and never saved.
constexpr uint32_t kRuntimeObjectHideFlags = 61;
// The scale tolerance one-frame renderers classify their matrices with.
constexpr float kTransformTypeEpsilon = 0.00001f;

TerrainData* ResolveData(int32_t instanceID)
{
    return ResolveTerrainReferenceAs<TerrainData>(instanceID, g_TerrainDataClassRecord);
}

void ReleaseHolder(SharedGfxBuffer*& buffer)
{
    if (buffer != nullptr)
        buffer->Release();
    buffer = nullptr;
}
} // namespace TerrainRendererDetail

using namespace TerrainRendererDetail;

TerrainRenderer::TerrainRenderer(int32_t terrainDataID, const Vector3f& position)
    : m_PatchNodes(kMemTerrain), m_LevelCount(0), m_TerrainPosition(position), m_CameraPosition(0.0f, 0.0f, 0.0f),
      m_FinestLevel(0), m_LODScale(0.0f), m_BasemapDistanceSqr(0.0f), m_BakedLightmapScaleOffset(1.0f, 1.0f, 0.0f, 0.0f),
      m_RealtimeLightmapScaleOffset(1.0f, 1.0f, 0.0f, 0.0f), m_BakedLightmapIndex(-1), m_RealtimeLightmapIndex(-1),
      m_SplatPropertyBlock(nullptr), m_FreeVertexBuffers(kMemTerrain), m_VertexLayout(nullptr), m_VertexStride(0)
{
    for (SharedGfxBuffer*& buffer : m_IndexBuffers)
        buffer = nullptr;
    memset(m_VertexChannels, 0, sizeof(m_VertexChannels));
    memset(m_LevelStart, 0, sizeof(m_LevelStart));
    m_TerrainDataID = terrainDataID;
    if (const TerrainData* data = ResolveData(terrainDataID))
        m_LevelCount = data->m_Heightmap.m_Levels;
    InitVertexFormat();
    RebuildNodes();
}

TerrainRenderer::~TerrainRenderer()
{
    Cleanup();
}

void TerrainRenderer::Cleanup()
{
    for (PatchNode& node : m_PatchNodes)
        GiveBackVertexBuffer(node);
    for (SharedGfxBuffer*& buffer : m_FreeVertexBuffers)
        ReleaseHolder(buffer);
    m_FreeVertexBuffers.free_memory();
    for (SharedGfxBuffer*& buffer : m_IndexBuffers)
        ReleaseHolder(buffer);
    m_PatchNodes.free_memory();
}

void TerrainRenderer::ReleaseBuffers()
{
    for (PatchNode& node : m_PatchNodes)
    {
        GiveBackVertexBuffer(node);
        node.m_PatchIndexBuffer = nullptr;
        node.flags |= kPatchVerticesDirty | kPatchIndicesDirty;
    }
    for (SharedGfxBuffer*& buffer : m_FreeVertexBuffers)
        ReleaseHolder(buffer);
    m_FreeVertexBuffers.free_memory();
    for (SharedGfxBuffer*& buffer : m_IndexBuffers)
        ReleaseHolder(buffer);
    m_VertexLayout = nullptr;
}

void TerrainRenderer::SetNeighbors(TerrainRenderer* left, TerrainRenderer* top, TerrainRenderer* right,
                                   TerrainRenderer* bottom)
{
    m_LeftNeighbor = left;
    m_TopNeighbor = top;
    m_RightNeighbor = right;
    m_BottomNeighbor = bottom;
}

TerrainRenderer* TerrainRenderer::GetNeighbor(int direction) const
{
    // The links only ever hold renderers; the heightmap reads them through their common base.
    const TerrainNeighborLinks* link = nullptr;
    switch (direction)
    {
    case kPatchLeft: link = m_LeftNeighbor; break;
    case kPatchRight: link = m_RightNeighbor; break;
    case kPatchTop: link = m_TopNeighbor; break;
    default: link = m_BottomNeighbor; break;
    }
    return const_cast<TerrainRenderer*>(static_cast<const TerrainRenderer*>(link));
}

TerrainData* TerrainRenderer::GetTerrainData() const
{
    return ResolveData(m_TerrainDataID);
}

// ---- Level selection ----

void TerrainRenderer::ComputeLOD(Camera& camera, int maximumLOD, float pixelError, float basemapDistance)
{
    TerrainLODView view;
    view.position = GetComponentWorldPosition(camera);
    view.nearClip = camera.GetNear();
    view.fieldOfView = camera.GetFov();
    view.pixelHeight = camera.GetPixelViewport().height;
    ComputeLOD(view, maximumLOD, pixelError, basemapDistance);
}

void TerrainRenderer::ComputeLOD(const TerrainLODView& view, int maximumLOD, float pixelError, float basemapDistance)
{
    if (m_PatchNodes.empty())
        return;
    m_FinestLevel = maximumLOD >= 0 ? (maximumLOD < m_LevelCount ? maximumLOD : m_LevelCount) : 0;
    const float h = std::fabs(view.nearClip * tanf(view.fieldOfView * 0.5f / 360.0f * 2.0f * 3.1415927f));
    m_LODScale = view.nearClip / h / (2.0f * pixelError / view.pixelHeight);
    m_CameraPosition = view.position;
    m_BasemapDistanceSqr = basemapDistance * basemapDistance;
    SelectNode(&GetRoot());
}

void TerrainRenderer::SetDrawnFromDistance(PatchNode& node) const
{
    const float distanceSqr = PointAABBSqrDistance(m_CameraPosition, node.m_WorldBounds);
    node.m_LODState = kPatchDrawn;
    if (m_BasemapDistanceSqr > distanceSqr)
        node.flags |= kPatchNear;
    else
        node.flags &= static_cast<uint8_t>(~kPatchNear);
}

void TerrainRenderer::SelectNode(PatchNode* node)
{
    // Loops down the last child instead of recursing into it.
    while (node != nullptr)
    {
        const float distanceSqr = PointAABBSqrDistance(m_CameraPosition, node->m_WorldBounds);
        const float reach = m_LODScale * node->m_MaxError;
        if (distanceSqr > reach * reach || node->level == m_FinestLevel)
        {
            SetDrawnFromDistance(*node);
            if (node->level != 0)
                ClearSubtree(*node);
            return;
        }
        node->m_LODState = kPatchSplit;
        for (int child = 0; child < 3; ++child)
            SelectNode(&Child(*node, child));
        node = &Child(*node, 3);
    }
}

void TerrainRenderer::ClearSubtree(PatchNode& node)
{
    for (int i = 0; i < 4; ++i)
    {
        PatchNode& child = Child(node, i);
        if (child.m_LODState == kPatchHidden)
            continue;
        child.m_LODState = kPatchHidden;
        if (child.level != 0)
            ClearSubtree(child);
    }
}

PatchNode& TerrainRenderer::Child(const PatchNode& node, int index)
{
    return GetNode(2 * node.x + (index & 1), 2 * node.y + (index >> 1), node.level - 1);
}

PatchNode* TerrainRenderer::Parent(const PatchNode& node)
{
    if (node.level >= m_LevelCount)
        return nullptr;
    return &GetNode(node.x / 2, node.y / 2, node.level + 1);
}

PatchNode* TerrainRenderer::FindNode(int x, int y, int level, TerrainRenderer** owner)
{
    TerrainRenderer* renderer = this;
    // One link at most per axis: a diagonal lookup leaves through x first, then through y.
    for (int step = 0; step < 3 && renderer != nullptr; ++step)
    {
        if (level < 0 || level > renderer->m_LevelCount || renderer->m_PatchNodes.empty())
            return nullptr;
        const int n = 1 << (renderer->m_LevelCount - level);
        if (x >= 0 && x < n && y >= 0 && y < n)
        {
            if (owner != nullptr)
                *owner = renderer;
            return &renderer->GetNode(x, y, level);
        }
        TerrainRenderer* next = nullptr;
        if (x == -1 && (next = renderer->GetNeighbor(kPatchLeft)) != nullptr)
            x = n - 1;
        else if (x == n && (next = renderer->GetNeighbor(kPatchRight)) != nullptr)
            x = 0;
        else if (y == n && (next = renderer->GetNeighbor(kPatchTop)) != nullptr)
            y = 0;
        else if (y == -1 && (next = renderer->GetNeighbor(kPatchBottom)) != nullptr)
            y = n - 1;
        renderer = next;
    }
    return nullptr;
}

PatchNode* TerrainRenderer::FindNeighbor(const PatchNode& node, int direction, TerrainRenderer** owner)
{
    static const int kOffsets[4][2] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
    const int x = node.x + kOffsets[direction][0];
    const int y = node.y + kOffsets[direction][1];
    // Most neighbours lie in this grid: only a border crossing needs the links.
    const int n = 1 << (m_LevelCount - node.level);
    if (x >= 0 && x < n && y >= 0 && y < n)
    {
        if (owner != nullptr)
            *owner = this;
        return &m_PatchNodes[size_t(m_LevelStart[node.level] + y * n + x)];
    }
    return FindNode(x, y, node.level, owner);
}

void TerrainRenderer::FindNeighbors(const PatchNode& node, PatchNode* (&neighbors)[4], TerrainRenderer* (&owners)[4])
{
    // Balancing and stitching ask for all four sides of every drawn patch: inside the grid each is
    // one step along its level's rows, and only a side on the border goes through the links.
    const int n = 1 << (m_LevelCount - node.level);
    PatchNode* here = m_PatchNodes.data() + (m_LevelStart[node.level] + node.y * n + node.x);
    for (TerrainRenderer*& owner : owners)
        owner = this;
    neighbors[kPatchLeft] = node.x > 0 ? here - 1 : FindNode(node.x - 1, node.y, node.level, &owners[kPatchLeft]);
    neighbors[kPatchRight] = node.x < n - 1 ? here + 1 : FindNode(node.x + 1, node.y, node.level, &owners[kPatchRight]);
    neighbors[kPatchTop] = node.y < n - 1 ? here + n : FindNode(node.x, node.y + 1, node.level, &owners[kPatchTop]);
    neighbors[kPatchBottom] = node.y > 0 ? here - n : FindNode(node.x, node.y - 1, node.level, &owners[kPatchBottom]);
}

// ---- Balancing ----

void TerrainRenderer::BalanceLevels()
{
    if (!m_PatchNodes.empty())
        BalanceWalk(GetRoot());
}

void TerrainRenderer::BalanceWalk(PatchNode& node)
{
    if (node.m_LODState == kPatchDrawn)
        BalanceLeaf(node);
    else if (node.m_LODState == kPatchSplit)
    {
        for (int i = 0; i < 4; ++i)
            BalanceWalk(Child(node, i));
    }
}

void TerrainRenderer::BalanceLeaf(PatchNode& leaf)
{
    PatchNode* neighbors[4];
    TerrainRenderer* owners[4];
    FindNeighbors(leaf, neighbors, owners);
    for (int direction = 0; direction < 4; ++direction)
    {
        PatchNode* neighbor = neighbors[direction];
        TerrainRenderer* owner = owners[direction];
        if (neighbor == nullptr || neighbor->m_LODState != kPatchHidden || neighbor->level == owner->m_LevelCount)
            continue;
        PatchNode* parent = owner->Parent(*neighbor);
        // The patch covering the neighbour is two or more levels coarser.
        if (parent != nullptr && parent->m_LODState == kPatchHidden)
            owner->ForceSplit(*parent);
    }
}

void TerrainRenderer::ForceSplit(PatchNode& node)
{
    PatchNode* grand = Parent(node);
    if (grand == nullptr)
        return;
    if (grand->m_LODState == kPatchHidden)
        ForceSplit(*grand);
    if (grand->m_LODState != kPatchDrawn)
        return;
    for (int i = 0; i < 4; ++i)
    {
        PatchNode& child = Child(*grand, i);
        SetDrawnFromDistance(child);
        if (child.level != 0)
            ClearSubtree(child);
    }
    for (int i = 0; i < 4; ++i)
        BalanceWalk(Child(*grand, i));
    grand->m_LODState = kPatchSplit;
}

int TerrainRenderer::GetStitchMask(const PatchNode& node) const
{
    PatchNode* neighbors[4];
    TerrainRenderer* owners[4];
    const_cast<TerrainRenderer*>(this)->FindNeighbors(node, neighbors, owners);
    int mask = 0;
    for (int direction = 0; direction < 4; ++direction)
    {
        if (neighbors[direction] == nullptr || neighbors[direction]->m_LODState != kPatchHidden)
            mask |= 1 << direction;
    }
    return mask;
}

// ---- Drawing ----

void TerrainRenderer::Render(Camera& camera, int32_t layer, bool castShadows, int32_t reflectionProbeUsage,
                             Transform* probeAnchor, const dynamic_array<Material*>& splatMaterials,
                             Material* baseMapMaterial)
{
    TerrainPatchSubmission submission;
    submission.target = &camera.GetIntermediateRenderers();
    submission.layer = layer;
    submission.castShadows = castShadows;
    submission.reflectionProbeUsage = reflectionProbeUsage;
    submission.probeAnchor = probeAnchor;
    submission.splatMaterials = splatMaterials.data();
    submission.splatMaterialCount = splatMaterials.size();
    submission.baseMapMaterial = baseMapMaterial;
    Render(submission);
}

void TerrainRenderer::Render(const TerrainPatchSubmission& submission)
{
    if (m_PatchNodes.empty())
        return;
    TerrainPatchSubmission withMatrix = submission;
    withMatrix.matrix.MakeTranslation(m_TerrainPosition);
    withMatrix.transformType = static_cast<uint32_t>(withMatrix.matrix.ClassifyScale(kTransformTypeEpsilon));
    RenderNode(GetRoot(), withMatrix);
}

void TerrainRenderer::RenderNode(PatchNode& node, const TerrainPatchSubmission& submission)
{
    const int wasDrawn = node.m_DrawnState;
    if (node.m_LODState == kPatchDrawn)
    {
        const bool refill = wasDrawn != kPatchDrawn || node.m_MaxError > kLargestFiniteError;
        const int mask = GetStitchMask(node);
        if (refill)
            node.flags |= kPatchVerticesDirty;
        if (mask != node.m_StitchMask)
        {
            node.flags |= kPatchIndicesDirty;
            node.m_StitchMask = mask;
        }
        if ((node.flags & kPatchNear) != 0)
        {
            for (size_t i = 0; i < submission.splatMaterialCount; ++i)
                AddPatchRenderer(node, submission.splatMaterials[i], submission);
        }
        else
            AddPatchRenderer(node, submission.baseMapMaterial, submission);
        if (wasDrawn == kPatchSplit)
            ReleaseChildren(node);
    }
    else if (node.m_LODState == kPatchSplit)
    {
        if (wasDrawn == kPatchDrawn)
            GiveBackVertexBuffer(node);
        for (int i = 0; i < 4; ++i)
            RenderNode(Child(node, i), submission);
    }
    else
    {
        if (wasDrawn == kPatchDrawn)
            GiveBackVertexBuffer(node);
        else if (wasDrawn == kPatchSplit)
            ReleaseChildren(node);
    }
    node.m_DrawnState = node.m_LODState;
}

void TerrainRenderer::ReleaseChildren(PatchNode& node)
{
    for (int i = 0; i < 4; ++i)
    {
        PatchNode& child = Child(node, i);
        if (child.m_DrawnState != kPatchHidden)
            ReleaseSubtree(child);
    }
}

void TerrainRenderer::ReleaseSubtree(PatchNode& node)
{
    if (node.m_DrawnState == kPatchDrawn)
        GiveBackVertexBuffer(node);
    else if (node.m_DrawnState == kPatchSplit)
        ReleaseChildren(node);
    node.m_DrawnState = kPatchHidden;
}

void TerrainRenderer::GiveBackVertexBuffer(PatchNode& node)
{
    if (node.m_PatchVertexBuffer != nullptr)
        ReturnVertexBuffer(node.m_PatchVertexBuffer);
    node.m_PatchVertexBuffer = nullptr;
    node.m_PatchIndexBuffer = nullptr;
    node.flags &= static_cast<uint8_t>(~(kPatchVerticesDirty | kPatchIndicesDirty));
}

void TerrainRenderer::AddPatchRenderer(PatchNode& node, Material* material, const TerrainPatchSubmission& submission)
{
    QuadTreeNodeRenderer* patch = new QuadTreeNodeRenderer(QuadTreeNodeRenderer::TransformWrittenByKind{});
    if (patch == nullptr)
        return;
    AABB local = node.m_WorldBounds;
    local.m_Center -= m_TerrainPosition;
    patch->InitializeTranslated(submission.matrix, submission.transformType, local,
                                material != nullptr ? material->GetInstanceID() : 0, submission.layer,
                                submission.castShadows ? 2 : 0, true);
    patch->Setup(this, &node, submission.reflectionProbeUsage, submission.probeAnchor);
    patch->SetLightmap(m_BakedLightmapIndex, m_BakedLightmapScaleOffset, 0);
    patch->SetLightmap(m_RealtimeLightmapIndex, m_RealtimeLightmapScaleOffset, 1);
    patch->SetSharedProperties(m_SplatPropertyBlock);
    if (submission.target != nullptr)
        submission.target->Add(patch, patch->GetLayer(), patch->GetRendererData().worldAABB);
    else
        delete patch;
}

// ---- Node array ----

void TerrainRenderer::RebuildNodes()
{
    const TerrainData* data = GetTerrainData();
    if (data == nullptr || m_LevelCount < 0 || m_LevelCount > 30)
    {
        m_PatchNodes.clear();
        return;
    }
    const Heightmap& heightmap = data->m_Heightmap;
    int start = 0;
    for (int level = 0; level <= m_LevelCount; ++level)
    {
        m_LevelStart[level] = start;
        const int n = 1 << (m_LevelCount - level);
        start += n * n;
    }
    // A heightmap whose tables do not cover its levels (never given a resolution) has no patches.
    if (heightmap.m_PrecomputedError.size() < size_t(start) || heightmap.m_MinMaxPatchHeights.size() < 2 * size_t(start))
    {
        m_PatchNodes.clear();
        return;
    }
    m_PatchNodes.resize(size_t(start), PatchNode());
    for (int level = 0; level <= m_LevelCount; ++level)
    {
        const int n = 1 << (m_LevelCount - level);
        for (int y = 0; y < n; ++y)
        {
            for (int x = 0; x < n; ++x)
            {
                PatchNode& node = GetNode(x, y, level);
                node.x = x;
                node.y = y;
                node.level = level;
                node.m_MaxError = HeightmapGetPatchError(heightmap, x, y, level);
                node.m_WorldBounds = HeightmapGetPatchBounds(heightmap, x, y, level);
                node.m_WorldBounds.m_Center += m_TerrainPosition;
            }
        }
    }
}

void TerrainRenderer::ReloadPrecomputedError()
{
    const TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    for (PatchNode& node : m_PatchNodes)
    {
        node.m_MaxError = HeightmapGetPatchError(data->m_Heightmap, node.x, node.y, node.level);
        node.flags |= kPatchVerticesDirty;
    }
}

void TerrainRenderer::ReloadBounds()
{
    const TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    for (PatchNode& node : m_PatchNodes)
    {
        node.m_WorldBounds = HeightmapGetPatchBounds(data->m_Heightmap, node.x, node.y, node.level);
        node.m_WorldBounds.m_Center += m_TerrainPosition;
    }
}

void TerrainRenderer::ReloadAll()
{
    for (PatchNode& node : m_PatchNodes)
    {
        if (node.m_DrawnState == kPatchDrawn)
            GiveBackVertexBuffer(node);
        node.m_LODState = kPatchHidden;
        node.m_DrawnState = kPatchHidden;
    }
    if (const TerrainData* data = GetTerrainData())
        m_LevelCount = data->m_Heightmap.m_Levels;
    RebuildNodes();
}

// ---- Buffers ----

void TerrainRenderer::InitVertexFormat()
{
    const VertexChannelFormatInfo* formats = GetDefaultVertexChannelFormats();
    const int channels[3] = {kVertexChannelVertex, kVertexChannelNormal, kVertexChannelTexCoord0};
    uint32_t offset = 0;
    for (int channel : channels)
    {
        VertexChannelLayout& layout = m_VertexChannels[channel];
        layout.stream = 0;
        layout.offset = static_cast<uint8_t>(offset);
        layout.format = formats[channel].format;
        layout.dimension = formats[channel].dimension;
        offset += VertexFormatComponentSize(layout.format) * layout.dimension;
    }
    // The second uv set reads the first one's values.
    m_VertexChannels[kVertexChannelTexCoord1] = m_VertexChannels[kVertexChannelTexCoord0];
    m_VertexStride = static_cast<int32_t>(offset);
}

VertexLayout* TerrainRenderer::GetVertexLayout()
{
    if (m_VertexLayout == nullptr)
        m_VertexLayout = FindOrCreateVertexLayout(GetVertexLayoutRegistry(), m_VertexChannels);
    return m_VertexLayout;
}

SharedGfxBuffer* TerrainRenderer::GetIndexBuffer(int mask)
{
    mask &= kPatchFullMask;
    if (m_IndexBuffers[mask] != nullptr)
        return m_IndexBuffers[mask];
    const PatchIndexStrip strip = GetPatchIndexStrip(static_cast<uint32_t>(mask));
    dynamic_array<uint16_t> triangles(kMemTempAlloc);
    triangles.resize_uninitialized(CountStripTriangles(strip.indices, strip.count) * 3);
    if (!triangles.empty())
        StripToTriangleList(strip.indices, strip.count, triangles.data());
    SharedGfxBuffer* buffer = SharedGfxBuffer::Create(SharedGfxBuffer::kIndexBuffer);
    if (buffer != nullptr)
        buffer->Upload(0, static_cast<int>(triangles.size() * sizeof(uint16_t)), triangles.data());
    m_IndexBuffers[mask] = buffer;
    return buffer;
}

void TerrainRenderer::ReturnVertexBuffer(SharedGfxBuffer* buffer)
{
    if (m_FreeVertexBuffers.size() == m_FreeVertexBuffers.capacity())
        m_FreeVertexBuffers.reserve(m_FreeVertexBuffers.capacity() == 0 ? 1 : 2 * m_FreeVertexBuffers.capacity());
    m_FreeVertexBuffers.push_back(buffer);
}

void TerrainRenderer::BuildVertexBuffer(int x, int y, int level, SharedGfxBuffer*& out)
{
    SharedGfxBuffer* buffer = nullptr;
    if (!m_FreeVertexBuffers.empty())
    {
        // Oldest first: the longest since a queued draw may have held it.
        buffer = m_FreeVertexBuffers[0];
        m_FreeVertexBuffers.erase(m_FreeVertexBuffers.begin());
        if (buffer != nullptr && buffer->GetRefCount() != 1)
        {
            // A queued draw still reads it: never overwrite, take a fresh one of the same kind.
            const SharedGfxBuffer::Kind kind = buffer->GetKind();
            buffer->Release();
            buffer = SharedGfxBuffer::Create(kind);
        }
    }
    if (buffer == nullptr)
        buffer = SharedGfxBuffer::Create(SharedGfxBuffer::kVertexBuffer);
    const size_t bytes = size_t(m_VertexStride) * kPatchVertexCount;
    alignas(32) uint8_t stackVertices[kPatchVertexBytesOnStack];
    uint8_t* vertices = stackVertices;
    void* heap = nullptr;
    if (bytes + 31 >= kPatchVertexBytesOnStack)
    {
        heap = ZANTH_MALLOC_ALIGNED(kMemTempAlloc, bytes, 32);
        vertices = static_cast<uint8_t*>(heap);
    }
    if (vertices != nullptr)
    {
        if (const TerrainData* data = GetTerrainData())
        {
            const size_t stride = size_t(m_VertexStride);
            HeightmapFillPatchVertices(
                data->m_Heightmap, reinterpret_cast<Vector3f*>(vertices + m_VertexChannels[kVertexChannelVertex].offset), stride,
                reinterpret_cast<Vector3f*>(vertices + m_VertexChannels[kVertexChannelNormal].offset), stride,
                reinterpret_cast<Vector2f*>(vertices + m_VertexChannels[kVertexChannelTexCoord0].offset), stride, x, y, level,
                this);
        }
        if (buffer != nullptr)
            buffer->Upload(1, static_cast<int>(bytes), vertices);
    }
    if (heap != nullptr)
        ZANTH_FREE(kMemTempAlloc, heap);
    out = buffer;
}

void PatchNode::EnsureBuffers(TerrainRenderer& renderer)
{
    if ((flags & kPatchVerticesDirty) != 0 || m_PatchVertexBuffer == nullptr)
    {
        if (m_PatchVertexBuffer != nullptr)
            renderer.ReturnVertexBuffer(m_PatchVertexBuffer);
        m_PatchVertexBuffer = nullptr;
        renderer.BuildVertexBuffer(x, y, level, m_PatchVertexBuffer);
        flags &= static_cast<uint8_t>(~kPatchVerticesDirty);
    }
    if ((flags & kPatchIndicesDirty) != 0 || m_PatchIndexBuffer == nullptr)
    {
        m_PatchIndexBuffer = renderer.GetIndexBuffer(m_StitchMask);
        flags &= static_cast<uint8_t>(~kPatchIndicesDirty);
    }
}

// ---- Mesh export ----

void TerrainRenderer::CreatePatchMeshes(dynamic_array<Mesh*>& out)
{
    const TerrainData* data = GetTerrainData();
    if (data == nullptr || m_PatchNodes.empty())
        return;
    const int n = 1 << m_LevelCount;
    out.resize(size_t(n) * size_t(n), nullptr);
    const PatchIndexStrip strip = GetPatchIndexStrip(kPatchFullMask);
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<Vector3f> normals(kMemTempAlloc);
    dynamic_array<Vector2f> uvs(kMemTempAlloc);
    positions.resize_uninitialized(kPatchVertexCount);
    normals.resize_uninitialized(kPatchVertexCount);
    uvs.resize_uninitialized(kPatchVertexCount);
    char name[256];
    for (int y = 0; y < n; ++y)
    {
        for (int x = 0; x < n; ++x)
        {
            Mesh* mesh = static_cast<Mesh*>(Object::CreateByFactory(&g_MeshClassRecord, 0, kMemBaseObject, kCreateAndRegister));
            if (mesh == nullptr)
                continue;
            mesh->ResetToDefaults();
            mesh->AfterLoad(kAfterLoadCreatedByCode);
            mesh->SetHideFlags(kRuntimeObjectHideFlags);
            HeightmapFillPatchVertices(data->m_Heightmap, positions.data(), sizeof(Vector3f), normals.data(), sizeof(Vector3f),
                                       uvs.data(), sizeof(Vector2f), x, y, 0, this);
            mesh->SetVertices(positions.data(), kPatchVertexCount);
            mesh->SetNormals(normals.data(), kPatchVertexCount);
            mesh->SetUVs(0, &uvs.data()->x, 2, kPatchVertexCount);
            mesh->SetIndices(strip.indices, strip.count, 0, kTopologyTriangleStrip, kMeshIndices16Bit);
            mesh->SetBounds(HeightmapGetPatchBounds(data->m_Heightmap, x, y, 0));
            snprintf(name, sizeof(name), "%s[%i][%i]", data->GetName(), x, y);
            mesh->SetName(name);
            out[size_t(y) * size_t(n) + size_t(x)] = mesh;
        }
    }
}

void TerrainRenderer::CollectPatchGeometry(dynamic_array<SharedMeshData*>& out, const AABB& box)
{
    out.clear();
    if (m_PatchNodes.empty())
        return;
    const TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    const PatchIndexStrip strip = GetPatchIndexStrip(kPatchFullMask);
    const int n = 1 << m_LevelCount;
    for (int y = 0; y < n; ++y)
    {
        for (int x = 0; x < n; ++x)
        {
            const AABB& bounds = GetNode(x, y, 0).m_WorldBounds;
            // Boxes that only touch at a face do not overlap.
            const Vector3f distance = bounds.m_Center - box.m_Center;
            const Vector3f reach = bounds.m_Extent + box.m_Extent;
            if (!(std::fabs(distance.x) < reach.x && std::fabs(distance.y) < reach.y && std::fabs(distance.z) < reach.z))
                continue;
            SharedMeshData* geometry = ZANTH_NEW(SharedMeshData, kMemVertexData)();
            if (geometry == nullptr)
                continue;
            if (!geometry->vertexData.Resize(kPatchVertexCount, 1u << kVertexChannelVertex, 0, kDefaultStreamMasks,
                                             GetDefaultVertexChannelFormats()))
            {
                geometry->Release();
                continue;
            }
            HeightmapFillPatchPositions(data->m_Heightmap,
                                        reinterpret_cast<Vector3f*>(geometry->vertexData.GetChannelPointer(kVertexChannelVertex, 0)),
                                        geometry->vertexData.GetChannelStride(kVertexChannelVertex), x, y, 0);
            const uint8_t* indexBytes = reinterpret_cast<const uint8_t*>(strip.indices);
            geometry->m_IndexBuffer.assign(indexBytes, indexBytes + strip.count * sizeof(uint16_t));
            SubMesh& subMesh = geometry->m_SubMeshes[0];
            subMesh.firstByte = 0;
            subMesh.indexCount = strip.count;
            subMesh.topology = kTopologyTriangleStrip;
            subMesh.firstVertex = 0;
            subMesh.vertexCount = kPatchVertexCount;
            subMesh.localAABB = bounds;
            out.push_back(geometry);
        }
    }
}
