// The particle renderer's render nodes and their draws. A node carries a ParticleNodeRecord from the
// queue's per-frame pages, so that the draws read nothing of the renderer, which the scheduler may
// already be rewriting for the next camera.
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace ParticleSystemDrawing
{
// Trails use the second material slot.
constexpr int32_t kTrailMaterialIndex = 1;
// Four vertices a quad: 16384 particles keep every index of the shared quad index buffer below 65536.
constexpr uint32_t kMaxQuadsPerRange = 16384;
// Bit 0 lets the batch renderer draw nodes of one key together.
constexpr uintptr_t kBatchable = 1;
constexpr int kReversedWinding = 4;

const ParticleNodeRecord* RecordOf(const RenderNode& node)
{
    return reinterpret_cast<const ParticleNodeRecord*>(node.kindWords[kRenderNodeDataKindWord]);
}

uint32_t RequestedChannels(const uint32_t* channels)
{
    return channels != nullptr ? *channels : ~0u;
}

void ApplyProperties(GfxDevice& device, const RenderNode& node)
{
    if (node.block.customProperties != nullptr)
        device.SetShaderPropertiesShared(*node.block.customProperties);
}

// The draw records of one callback: twice the entries to start with, doubling beyond.
struct DrawRanges
{
    explicit DrawRanges(int entryCount) : ranges(kMemTempAlloc) { ranges.reserve(size_t(entryCount) * 2); }
    void Add(uint32_t stride, uint32_t firstVertexByte, uint32_t vertexCount, uint32_t firstIndexByte, uint32_t indexCount)
    {
        ranges.push_back(DynamicGeometryRange{int32_t(stride), int32_t(firstVertexByte), int32_t(vertexCount),
                                              int32_t(firstIndexByte), int32_t(indexCount)});
    }
    dynamic_array<DynamicGeometryRange> ranges;
};

// Every trail of the batch in one draw, from the first trail's geometry.
void DrawTrails(GfxDevice& device, DynamicGeometry& geometry, RenderNodeQueue& queue, const RenderNodeBatch& batch,
                const uint32_t* channels)
{
    device.SetWorldMatrixAndType(Matrix4x4f::kIdentity, 0);
    DrawRanges draws(batch.count);
    DynamicGeometryChunk handle;
    for (int i = 0; i < batch.count; ++i)
    {
        if (batch.entries[i].subsetIndex != kTrailMaterialIndex)
            continue;
        const RenderNode& node = queue.GetNode(batch.entries[i].nodeIndex);
        const ParticleNodeRecord* record = RecordOf(node);
        if (record == nullptr || record->renderData.particleCount == 0 || record->renderData.trailVertexCount == 0)
            continue;
        if (draws.ranges.empty())
            handle = record->renderData.trailGeometryHandle;
        ApplyProperties(device, node);
        draws.Add(kLineVertexStride, record->renderData.trailFirstVertexByte,
                  uint32_t(record->renderData.trailVertexCount), 0, 0);
    }
    if (draws.ranges.empty())
        return;
    VertexLayout* layout = GetLineVertexLayout();
    VertexDeclaration* declaration =
        layout != nullptr ? layout->GetDeviceDeclaration(RequestedChannels(channels), nullptr) : nullptr;
    geometry.DrawChunk(handle, channels, kLineVertexChannels, declaration, draws.ranges.data(), int(draws.ranges.size()));
}

void DrawQuads(GfxDevice& device, DynamicGeometry& geometry, RenderNodeQueue& queue, const RenderNodeBatch& batch,
               const uint32_t* channels)
{
    device.SetWorldMatrixAndType(Matrix4x4f::kIdentity, 0);
    DrawRanges draws(batch.count);
    DynamicGeometryChunk handle;
    VertexLayout* layout = nullptr;
    VertexDeclaration* declaration = nullptr;
    bool first = true;
    for (int i = 0; i < batch.count; ++i)
    {
        if (batch.entries[i].subsetIndex == kTrailMaterialIndex)
            continue;
        const RenderNode& node = queue.GetNode(batch.entries[i].nodeIndex);
        const ParticleNodeRecord* record = RecordOf(node);
        if (record == nullptr || record->renderMode == kParticleRenderModeNone || record->renderData.particleCount <= 0)
            continue;
        const ParticleSystemRenderData& data = record->renderData;
        if (first)
        {
            first = false;
            handle = data.geometryHandle;
            layout = data.vertexLayout;
            declaration = layout != nullptr ? layout->GetDeviceDeclaration(RequestedChannels(channels), nullptr) : nullptr;
        }
        // One call draws them all: the sheet applied last is the one in effect.
        ApplyProperties(device, node);
        uint32_t vertexByte = data.vertexByteOffset;
        for (uint32_t left = uint32_t(data.particleCount); left > 0;)
        {
            const uint32_t quads = left < kMaxQuadsPerRange ? left : kMaxQuadsPerRange;
            // The shared index buffer repeats 0, 1, 2, 0, 2, 3 from index 0 for every range.
            draws.Add(data.vertexStrideCopy, vertexByte, 4 * quads, 0, 6 * quads);
            vertexByte += 4 * quads * data.vertexStrideCopy;
            left -= quads;
        }
    }
    if (draws.ranges.empty())
        return;
    const uint32_t writtenChannels = layout != nullptr ? layout->GetChannelMask() : 0;
    geometry.DrawChunk(handle, channels, writtenChannels, declaration, draws.ranges.data(), int(draws.ranges.size()));
}

// Each system by itself, one draw a mesh batch, with its own matrix and geometry.
void DrawMeshes(GfxDevice& device, DynamicGeometry& geometry, RenderNodeQueue& queue, const RenderNodeBatch& batch,
                const uint32_t* channels)
{
    for (int i = 0; i < batch.count; ++i)
    {
        if (batch.entries[i].subsetIndex == kTrailMaterialIndex)
            continue;
        const RenderNode& node = queue.GetNode(batch.entries[i].nodeIndex);
        const ParticleNodeRecord* record = RecordOf(node);
        if (record == nullptr || record->renderData.particleCount == 0)
            continue;
        const ParticleSystemRenderData& data = record->renderData;
        device.SetWorldMatrixAndType(data.meshMatrix, data.flipWinding != 0 ? kReversedWinding : 0);
        ApplyProperties(device, node);
        VertexLayout* layout = data.vertexLayout;
        VertexDeclaration* declaration =
            layout != nullptr ? layout->GetDeviceDeclaration(RequestedChannels(channels), nullptr) : nullptr;
        const uint32_t writtenChannels = layout != nullptr ? layout->GetChannelMask() : 0;
        const MeshParticleBatches& batches = data.meshBatches;
        const int batchCount =
            batches.batchCount < MeshParticleBatches::kMaxBatches ? batches.batchCount : MeshParticleBatches::kMaxBatches;
        uint32_t vertexStart = 0;
        uint32_t indexStart = 0;
        for (int b = 0; b < batchCount; ++b)
        {
            const uint32_t vertexEnd = batches.batchEndVertex[b];
            const uint32_t indexEnd = batches.batchEndIndex[b];
            const DynamicGeometryRange range = {int32_t(data.vertexStrideCopy),
                                                int32_t(data.vertexByteOffset + vertexStart * data.vertexStrideCopy),
                                                int32_t(vertexEnd - vertexStart),
                                                int32_t(data.indexByteOffset + 2 * indexStart), int32_t(indexEnd - indexStart)};
            geometry.DrawChunk(data.geometryHandle, channels, writtenChannels, declaration, &range, 1);
            vertexStart = vertexEnd;
            indexStart = indexEnd;
        }
    }
}

typedef void (*ParticleDraw)(GfxDevice& device, DynamicGeometry& geometry, RenderNodeQueue& queue,
                             const RenderNodeBatch& batch, const uint32_t* channels);

// On the calling thread's device: the trails, then the particles.
void DrawTrailsThen(ParticleDraw drawParticles, RenderNodeQueue& queue, const RenderNodeBatch& batch,
                    const uint32_t* channels)
{
    GfxDevice* device = GetGfxDevice();
    DynamicGeometry* geometry = device != nullptr ? device->GetDynamicGeometry() : nullptr;
    if (geometry == nullptr || batch.entries == nullptr || batch.count <= 0)
        return;
    DrawTrails(*device, *geometry, queue, batch, channels);
    drawParticles(*device, *geometry, queue, batch, channels);
}
} // namespace ParticleSystemDrawing

int ParticleSystemRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    using namespace ParticleSystemDrawing;
    const int index = FillRenderNodeFromRenderer(queue, request);
    if (index < 0)
        return index;
    RenderNode& node = queue.GetNode(index);
    PageBlockWriter& pages = request.scratch != nullptr ? *request.scratch : queue.GetScratch();
    ParticleNodeRecord* record = static_cast<ParticleNodeRecord*>(AllocateFromPageBlock(pages, sizeof(ParticleNodeRecord)));
    // Without its record the node stays without draws: it draws nothing rather than stale data.
    if (record == nullptr)
        return index;
    RenderManager* cameras = GetCameraManager();
    Camera* camera = cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;
    record->cameraToWorld = camera != nullptr ? camera->GetCameraToWorldMatrix() : Matrix4x4f::kIdentity;
    record->renderData = renderData;
    record->renderMode = m_RenderMode;

    node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(record);
    node.sortingDistanceBias = m_SortingFudge;
    if (m_RenderMode == kParticleRenderModeMesh)
    {
        node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&DrawMeshNode);
        node.kindWords[kRenderNodeBatchDrawKindWord] = reinterpret_cast<uintptr_t>(&DrawMeshNodes);
        node.kindWords[kRenderNodeBatchFlagsKindWord] = kBatchable;
    }
    else
    {
        node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&DrawQuadNode);
        node.kindWords[kRenderNodeBatchDrawKindWord] = reinterpret_cast<uintptr_t>(&DrawQuadNodes);
        // Only quads of one stream set share a vertex layout, and so a draw.
        node.kindWords[kRenderNodeBatchFlagsKindWord] = (uintptr_t(uint32_t(m_VertexStreamMask)) << 16) + kBatchable;
    }
    return index;
}

void ParticleSystemRenderer::DrawQuadNode(RenderNodeQueue& queue, int nodeIndex, const uint32_t* channels, int materialIndex)
{
    const RenderNodeBatchEntry entry = {nodeIndex, materialIndex};
    DrawQuadNodes(queue, RenderNodeBatch{&entry, 1}, channels);
}

void ParticleSystemRenderer::DrawQuadNodes(RenderNodeQueue& queue, const RenderNodeBatch& batch, const uint32_t* channels)
{
    ParticleSystemDrawing::DrawTrailsThen(&ParticleSystemDrawing::DrawQuads, queue, batch, channels);
}

void ParticleSystemRenderer::DrawMeshNode(RenderNodeQueue& queue, int nodeIndex, const uint32_t* channels, int materialIndex)
{
    const RenderNodeBatchEntry entry = {nodeIndex, materialIndex};
    DrawMeshNodes(queue, RenderNodeBatch{&entry, 1}, channels);
}

void ParticleSystemRenderer::DrawMeshNodes(RenderNodeQueue& queue, const RenderNodeBatch& batch, const uint32_t* channels)
{
    ParticleSystemDrawing::DrawTrailsThen(&ParticleSystemDrawing::DrawMeshes, queue, batch, channels);
}
