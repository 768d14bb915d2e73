#include "Runtime/Sprites/SpriteRenderNodes.h"

#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mesh/BatchVertices.h"
#include "Runtime/Mesh/StaticVertexFormats.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Sprites/SpriteBatching.h"
#include "Runtime/Utilities/ActiveColorSpace.h"

namespace
{
constexpr uint32_t kSpriteBaseChannels = 13;
constexpr uint32_t kSpriteNormalBit = 1u << kVertexChannelNormal;
constexpr uint32_t kSpriteTangentBit = 1u << kVertexChannelTangent;

uint32_t SpriteChannelRequest(const uint32_t* channels)
{
    return channels != nullptr ? *channels : ~0u;
}

const SpriteNodeData* SpritePayload(const RenderNode& node)
{
    return reinterpret_cast<const SpriteNodeData*>(node.kindWords[kRenderNodeDataKindWord]);
}

// The four sprite formats, indexed by (1 with normals) + (2 with tangents); bound when the device
// starts.
VertexLayout* g_SpriteVertexLayouts[4] = {};
const bool g_SpriteVertexLayoutsRegistered = [] {
    for (int i = 0; i < 4; ++i)
        RegisterStaticVertexFormat(&g_SpriteVertexLayouts[i], kSpriteBaseChannels | ((i & 1) != 0 ? kSpriteNormalBit : 0) |
                                                                  ((i & 2) != 0 ? kSpriteTangentBit : 0));
    return true;
}();

VertexDeclaration* SpriteDeclaration(uint32_t spriteChannels, uint32_t request)
{
    const int format = ((spriteChannels & kSpriteNormalBit) != 0 ? 1 : 0) + ((spriteChannels & kSpriteTangentBit) != 0 ? 2 : 0);
    VertexLayout* layout = g_SpriteVertexLayouts[format];
    // Before the device bound the formats (tools and tests without one), the registry's layout.
    if (layout == nullptr)
        layout = FindOrCreateVertexLayoutForMask(GetVertexLayoutRegistry(), spriteChannels);
    return layout != nullptr ? layout->GetDeviceDeclaration(request, nullptr) : nullptr;
}

void ApplySpriteNodeProperties(GfxDevice& device, const RenderNode& node)
{
    if (node.block.customProperties != nullptr)
        device.SetShaderPropertiesShared(*node.block.customProperties);
}
} // namespace

uint32_t SpriteVertexChannels(uint32_t request)
{
    return kSpriteBaseChannels | (request & kSpriteNormalBit) | (request & kSpriteTangentBit);
}

uint32_t SpriteVertexStride(uint32_t channels)
{
    return 24 + ((channels & kSpriteNormalBit) != 0 ? 12 : 0) + ((channels & kSpriteTangentBit) != 0 ? 16 : 0);
}

void DrawSpriteNode(RenderNodeQueue& nodes, int nodeIndex, const uint32_t* channels, int)
{
    GfxDevice* device = GetGfxDevice();
    const RenderNode& node = nodes.GetNode(nodeIndex);
    const SpriteNodeData* payload = SpritePayload(node);
    if (device == nullptr || payload == nullptr || payload->mesh == nullptr)
        return;
    const SharedSpriteMeshData& mesh = *payload->mesh;
    const uint32_t request = SpriteChannelRequest(channels);
    const uint32_t spriteChannels = SpriteVertexChannels(request);
    const uint32_t stride = SpriteVertexStride(spriteChannels);
    DynamicGeometry* geometry = device->GetDynamicGeometry();
    const uint32_t vertexCount = static_cast<uint32_t>(mesh.vertices.size());
    const uint32_t indexCount = static_cast<uint32_t>(mesh.indices.size());
    DynamicGeometryChunk chunk = {};
    if (geometry == nullptr || !geometry->BeginWrite(stride, vertexCount, indexCount, kPrimitiveTriangles, chunk))
        return;
    uint8_t* vertices = static_cast<uint8_t*>(chunk.vertices);
    uint16_t* indices = static_cast<uint16_t*>(chunk.indices);
    if (vertices != nullptr && indices != nullptr)
    {
        // The vertices stay in the sprite's space, mirrored; the node's matrix is on the device.
        Matrix4x4f mirror = Matrix4x4f::kIdentity;
        if (payload->flipX)
            mirror.Get(0, 0) = -1.0f;
        if (payload->flipY)
            mirror.Get(1, 1) = -1.0f;
        const uint32_t color = PackSpriteVertexColor(payload->color, GetActiveColorSpace() == 1, false);
        TransformSpriteVertices(vertices, indices, spriteChannels, mirror, mesh.vertices.data(), vertexCount,
                                mesh.indices.data(), indexCount, color, 0);
    }
    geometry->EndWrite(chunk, vertexCount, indexCount);
    ApplySpriteNodeProperties(*device, node);
    geometry->DrawChunk(chunk, channels, spriteChannels, SpriteDeclaration(spriteChannels, request), nullptr, 0);
}

void DrawSpriteNodeBatch(RenderNodeQueue& nodes, const RenderNodeBatch& batch, const uint32_t* channels)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || batch.entries == nullptr || batch.count <= 0)
        return;
    device->SetWorldMatrix(Matrix4x4f::kIdentity);
    const uint32_t request = SpriteChannelRequest(channels);
    const uint32_t spriteChannels = SpriteVertexChannels(request);
    const uint32_t stride = SpriteVertexStride(spriteChannels);
    VertexDeclaration* declaration = SpriteDeclaration(spriteChannels, request);
    DynamicGeometry* geometry = device->GetDynamicGeometry();

    const size_t count = static_cast<size_t>(batch.count);
    dynamic_array<SpriteBatchEntry> entries(kMemTempAlloc);
    if (!entries.reserve(count))
        return;
    // Nodes are large and each is read at one word here: asked for a few ahead, their lines arrive
    // while the nodes before them are listed.
    const size_t kNodePrefetchDistance = 8;
    for (size_t i = 0; i < count; ++i)
    {
        if (i + kNodePrefetchDistance < count)
            __builtin_prefetch(&nodes.GetNode(batch.entries[i + kNodePrefetchDistance].nodeIndex).kindWords[kRenderNodeDataKindWord]);
        const RenderNode& node = nodes.GetNode(batch.entries[i].nodeIndex);
        entries.push_back(SpriteBatchEntry{SpritePayload(node), &node.block.worldMatrix});
    }
    const RenderNode& first = nodes.GetNode(batch.entries[0].nodeIndex);
    size_t p = 0;
    while (p < count)
    {
        SpriteBatchJobData* job = AllocateSpriteBatchJobData(SpriteBatchChunksFor(count - p));
        if (job == nullptr)
            return;
        job->linearColors = GetActiveColorSpace() == 1;
        SpriteBatchSubmission submission;
        p = PlanSpriteBatchSubmission(entries.data(), count, p, spriteChannels, stride, *job, submission);
        if (submission.chunkCount == 0)
        {
            // No handle was taken for it: nothing stays behind.
            FreeSpriteBatchJobData(job);
            continue;
        }
        const uint32_t jobHandle = device->AllocateGeometryJobHandle();
        job->jobHandle = jobHandle;
        DynamicGeometryChunk chunk = {};
        // The job data belongs to the device's clean-up from here, which may already have run when
        // the call returns.
        device->ScheduleGeometryJobs(jobHandle, &SpriteBatchGeometryJob, &FreeSpriteBatchJobData, job, job->chunkInfos,
                                     static_cast<int>(submission.chunkCount), kPrimitiveTriangles, chunk);
        device->EndGeometryJob(jobHandle);
        ApplySpriteNodeProperties(*device, first);
        const DynamicGeometryRange range = {static_cast<int32_t>(stride), 0, static_cast<int32_t>(submission.vertexCount),
                                            0, static_cast<int32_t>(submission.indexCount)};
        if (geometry != nullptr)
            geometry->DrawChunk(chunk, channels, spriteChannels, declaration, &range, 1);
    }
}

void ReleaseSpriteNodeData(RenderNodeQueue& nodes, int nodeIndex)
{
    RenderNode& node = nodes.GetNode(nodeIndex);
    SpriteNodeData* payload = reinterpret_cast<SpriteNodeData*>(node.kindWords[kRenderNodeDataKindWord]);
    if (payload != nullptr && payload->mesh != nullptr)
    {
        payload->mesh->Release();
        payload->mesh = nullptr;
    }
}
