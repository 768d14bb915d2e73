#include "Runtime/Camera/RenderQueue/MeshDrawing.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/RenderQueue/DynamicBatching.h"
#include "Runtime/Camera/RenderQueue/InstancedNodeDrawing.h"
#include "Runtime/Camera/RenderQueue/ObjectDrawSetup.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/InstancingLayout.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/MeshDrawLookup.h"
#include "Runtime/Mesh/Asset/MeshRenderData.h"
#include "Runtime/Mesh/Asset/SharedMeshData.h"
#include "Runtime/Mesh/VertexData.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cstddef>

namespace
{
const char kInstancedProceduralMessage[] = "Can't do instanced Graphics.DrawProcedural";
const char kIndirectProceduralMessage[] = "Can't do indirect Graphics.DrawProcedural";
const char kInvalidBufferMessage[] = "Graphics.DrawProcedural with invalid buffer";

// Up to 99 line ranges of 20 bytes stay on the stack (99 * 20 + 3 < 2000).
constexpr size_t kLineRangeStackLimit = 2000;
constexpr int kMaxStackLineRanges = 99;
static_assert(sizeof(DynamicGeometryRange) == 20, "line ranges are five words, no pointers");
static_assert(kMaxStackLineRanges * sizeof(DynamicGeometryRange) + 3 < kLineRangeStackLimit);

uint32_t ChannelMask(const uint32_t* channels)
{
    return channels != nullptr ? *channels : ~0u;
}

void LogDrawError(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

// A program with a tessellation stage draws strips as they are stored, others their lists.
bool ActiveProgramDrawsStrips(const GfxDevice& device)
{
    return device.IsShaderActive(4) || device.IsShaderActive(5);
}

void ApplyNodeProperties(GfxDevice& device, const RenderNode& node)
{
    if (node.block.customProperties != nullptr)
        device.SetShaderPropertiesShared(*node.block.customProperties);
}

void CountProceduralDraw(GfxDevice& device, int64_t vertices)
{
    GfxDeviceStats& stats = device.GetFrameStats();
    if (stats.timingActive == 0)
        return;
    stats.counters[kGfxStatsDrawCalls] += 1;
    stats.counters[kGfxStatsProceduralDraws] += 1;
    stats.counters[kGfxStatsVertices] += static_cast<int32_t>(vertices);
    stats.counters[kGfxStatsPrimitives] += static_cast<int32_t>(vertices);
}

bool CanDrawIndirect()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr && caps->hasInstancing && caps->hasIndirectDraw;
}

bool CanInstance(int instanceCount)
{
    if (instanceCount < 2)
        return true;
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr && caps->hasInstancing;
}

void DrawFilledSubMesh(Mesh& mesh, const uint32_t* channels, uint32_t subMeshIndex, Mesh* streamsMesh)
{
    MeshDrawBuffers setup = {};
    if (mesh.FillDrawBuffers(setup, ChannelMask(channels), streamsMesh, false) && setup.indexBuffer != nullptr)
        DrawSubMesh(setup, mesh, channels, subMeshIndex);
}
// A static batch's combined index buffer holds 16-bit indices drawn in one call: a merged run stops
// short of this many.
constexpr uint32_t kMaxStaticBatchIndices = 64000;
// Up to this many ranges of a static-batch draw stay on the stack.
constexpr int32_t kMaxStackStaticBatchRanges = 62;

constexpr uint32_t kTexCoordAndColorChannels = (1u << kVertexChannelColor) | (1u << kVertexChannelTexCoord0) |
                                               (1u << kVertexChannelTexCoord1) | (1u << kVertexChannelTexCoord2) |
                                               (1u << kVertexChannelTexCoord3);

// The renderer kinds this callback leaves alone (their nodes carry other render data).
bool IsForeignRendererKind(uint8_t rendererType)
{
    return rendererType >= 2 && rendererType <= 8;
}

// What one node of a mesh run draws from: its render data, the clamped submesh and its streams.
struct MeshNodeSource
{
    const RenderNode* node;
    const MeshRenderData* renderData;
    const SubMesh* subMesh;
    // The entry's subset as asked for, before the clamp.
    int32_t subsetIndex;
    MeshDrawBuffers streams;
    DrawBuffersRange range;
};

// False when the node is not drawn by a mesh run: a foreign kind, no render data or mesh data, no
// submesh, or no streams for the channels. defaultChannels: the device's default-channel mask, which
// a run reads once.
bool GetMeshNodeSource(const RenderNodeQueue& nodes, const RenderNodeBatchEntry& entry, uint32_t channels,
                       uint32_t defaultChannels, MeshNodeSource& out)
{
    const RenderNode& node = nodes.GetNode(entry.nodeIndex);
    out.node = &node;
    out.renderData = reinterpret_cast<const MeshRenderData*>(node.kindWords[kRenderNodeDataKindWord]);
    if (IsForeignRendererKind(node.block.rendererType) || out.renderData == nullptr ||
        out.renderData->meshData == nullptr || out.renderData->meshData->m_SubMeshes.empty())
        return false;
    const dynamic_array<SubMesh>& subMeshes = out.renderData->meshData->m_SubMeshes;
    const uint32_t index = static_cast<uint32_t>(entry.subsetIndex);
    out.subMesh = &subMeshes[index < subMeshes.size() ? index : subMeshes.size() - 1];
    out.subsetIndex = entry.subsetIndex;
    out.range.topology = -1;
    return GetVertexStreamsForDrawWithDefaults(*out.renderData, channels, index, defaultChannels, out.streams, out.range);
}

// What the nodes that take a source's streams share with the node it was found for, read once for
// a run of them: its geometry and buffers and its subset.
struct SameMeshRun
{
    const SharedMeshData* meshData;
    const MeshBuffers* meshBuffers;
    int32_t subsetIndex;
};

// The entry's node's render data when the node draws what the run's source draws, else null. A
// source of extra streams takes no other node (the run starts over for each).
inline const MeshRenderData* SameMeshRenderData(const RenderNode& node, const RenderNodeBatchEntry& entry,
                                                const SameMeshRun& run)
{
    const MeshRenderData* renderData = reinterpret_cast<const MeshRenderData*>(node.kindWords[kRenderNodeDataKindWord]);
    if (renderData == nullptr || IsForeignRendererKind(node.block.rendererType) || entry.subsetIndex != run.subsetIndex ||
        renderData->meshData != run.meshData || renderData->meshBuffers != run.meshBuffers ||
        renderData->extraMeshBuffers != nullptr)
        return nullptr;
    return renderData;
}

// Whether the entry's node draws what source, found for an earlier node of the run, draws: the same
// geometry and buffers without extra streams, the same subset. Its streams, submesh and range are
// then source's, as the look-up reads nothing else (the channels hold for the whole run, and the
// records a node holds do not change while it is drawn); source then names the entry's node.
bool TakeSameMeshSource(const RenderNodeQueue& nodes, const RenderNodeBatchEntry& entry, MeshNodeSource& source)
{
    if (source.renderData->extraMeshBuffers != nullptr)
        return false;
    const RenderNode& node = nodes.GetNode(entry.nodeIndex);
    const SameMeshRun run = {source.renderData->meshData, source.renderData->meshBuffers, source.subsetIndex};
    const MeshRenderData* renderData = SameMeshRenderData(node, entry, run);
    if (renderData == nullptr)
        return false;
    source.node = &node;
    source.renderData = renderData;
    return true;
}

uint32_t ProvidedChannels(const MeshNodeSource& source, uint32_t wanted)
{
    return source.renderData->meshData->vertexData.GetChannelMask() & wanted;
}

// The pairs from first on that extend the first node's static batch: same batching key, same
// topology, same index buffer and provided channels, and the index total within the 16-bit draw.
int32_t StaticBatchRunEnd(const RenderNodeQueue& nodes, const RenderNodeBatch& batch, int32_t first,
                          const MeshNodeSource& firstSource, uint32_t channels, uint32_t defaultChannels)
{
    const int32_t topology = firstSource.subMesh->topology;
    const uint32_t firstChannels = ProvidedChannels(firstSource, channels);
    uint32_t indexTotal = firstSource.subMesh->indexCount + (topology == kTopologyTriangleStrip ? 1 : 0);
    int32_t end = first + 1;
    for (; end < batch.count; ++end)
    {
        MeshNodeSource next;
        const bool drawable = GetMeshNodeSource(nodes, batch.entries[end], channels, defaultChannels, next);
        if (!drawable || next.node->block.staticBatchSubMeshCount == 0 || next.node->kindData != firstSource.node->kindData ||
            next.subMesh->topology != topology || next.streams.indexBuffer != firstSource.streams.indexBuffer ||
            ProvidedChannels(next, channels) != firstChannels)
            break;
        const uint32_t added = next.subMesh->indexCount + (topology == kTopologyTriangleStrip ? 3 : 0);
        if (indexTotal + added > kMaxStaticBatchIndices)
            break;
        indexTotal += added;
    }
    return end;
}

// A node drawn on its own: its matrix, then its own draw callback.
void DrawNodeAlone(RenderNodeQueue& nodes, const RenderNodeBatchEntry& entry, const uint32_t* channels)
{
    const RenderNode& node = nodes.GetNode(entry.nodeIndex);
    RenderNodeDrawFunction draw = reinterpret_cast<RenderNodeDrawFunction>(node.kindWords[kRenderNodeDrawKindWord]);
    if (draw == nullptr)
        return;
    SetDeviceWorldMatrix(node.block.worldMatrix, static_cast<int>(node.block.transformType));
    draw(nodes, entry.nodeIndex, channels, entry.subsetIndex);
}

// A node of the run drawn on its own. A mesh node draws the streams its source already found (its
// own callback would look them up again for the same channels); a node of another kind through its
// callback.
void DrawMeshNodeSourceAlone(GfxDevice& device, RenderNodeQueue& nodes, const RenderNodeBatchEntry& entry,
                             const MeshNodeSource& source, const uint32_t* channels)
{
    const RenderNode& node = *source.node;
    if (reinterpret_cast<RenderNodeDrawFunction>(node.kindWords[kRenderNodeDrawKindWord]) != &DrawMeshRenderNode)
    {
        DrawNodeAlone(nodes, entry, channels);
        return;
    }
    // The device is the current one, which a run keeps.
    device.SetWorldMatrixAndType(node.block.worldMatrix, static_cast<int>(node.block.transformType));
    ApplyNodeProperties(device, node);
    device.DrawBuffers(source.streams.indexBuffer, source.streams.streams, static_cast<int>(source.streams.streamCount),
                       &source.range, 1, source.streams.vertexDeclaration, channels);
}

// How many pairs ahead the draw of a run of one mesh asks for a node's lines that it reads: its
// world matrix and the words after it.
constexpr int32_t kSameMeshNodePrefetchDistance = 8;

// The run's nodes from first on that draw alone what source, found for the first, draws: each as
// DrawMeshNodeSourceAlone draws it, up to a node that takes another source or is of a static batch.
// Only for a source whose mesh the dynamic-batching rule turns down, which it then does for every
// node of the run. What the draws share is read once into locals, out of reach of the device calls
// between them, which source's range is not (the draws take it by address). The answer is the
// first pair not drawn; source then names the last node drawn.
int32_t DrawSameMeshNodesAlone(GfxDevice& device, RenderNodeQueue& nodes, const RenderNodeBatch& batch, int32_t first,
                               MeshNodeSource& source, const uint32_t* channels)
{
    DrawMeshNodeSourceAlone(device, nodes, batch.entries[first], source, channels);
    if (source.renderData->extraMeshBuffers != nullptr)
        return first + 1;
    const SameMeshRun run = {source.renderData->meshData, source.renderData->meshBuffers, source.subsetIndex};
    GfxBuffer* const indexBuffer = source.streams.indexBuffer;
    const VertexStream* const streams = source.streams.streams;
    const int streamCount = static_cast<int>(source.streams.streamCount);
    VertexDeclaration* const declaration = source.streams.vertexDeclaration;
    const RenderNode* lastNode = source.node;
    const MeshRenderData* lastRenderData = source.renderData;
    const RenderNodeBatchEntry* const entries = batch.entries;
    const int32_t count = batch.count;
    int32_t i = first + 1;
    for (; i < count; ++i)
    {
        if (i + kSameMeshNodePrefetchDistance < count)
        {
            const char* ahead = reinterpret_cast<const char*>(&nodes.GetNode(entries[i + kSameMeshNodePrefetchDistance].nodeIndex));
            __builtin_prefetch(ahead + offsetof(RenderNode, block.worldMatrix));
            __builtin_prefetch(ahead + offsetof(RenderNode, block.worldMatrix) + 64);
        }
        const RenderNodeBatchEntry& entry = entries[i];
        const RenderNode& node = nodes.GetNode(entry.nodeIndex);
        const MeshRenderData* renderData = SameMeshRenderData(node, entry, run);
        if (renderData == nullptr || node.block.staticBatchSubMeshCount != 0)
            break;
        lastNode = &node;
        lastRenderData = renderData;
        if (reinterpret_cast<RenderNodeDrawFunction>(node.kindWords[kRenderNodeDrawKindWord]) != &DrawMeshRenderNode)
        {
            DrawNodeAlone(nodes, entry, channels);
            continue;
        }
        device.SetWorldMatrixAndType(node.block.worldMatrix, static_cast<int>(node.block.transformType));
        ApplyNodeProperties(device, node);
        device.DrawBuffers(indexBuffer, streams, streamCount, &source.range, 1, declaration, channels);
    }
    source.node = lastNode;
    source.renderData = lastRenderData;
    return i;
}

// The node-level half of the dynamic-batching rule: small enough for the channel count, not
// mirrored, without a mesh of additional streams, of a kind whose render data holds the mesh alone
// or with those streams, its topology, its data in memory in a form the vertex transform reads.
// The node's own part of the rule: its kind, its mirroring and its additional streams.
bool IsDynamicBatchCandidateNode(const MeshNodeSource& source)
{
    const RenderNode& node = *source.node;
    const uint8_t kind = node.block.rendererType;
    if (kind != 1 && kind < 9)
        return false;
    return (node.block.transformType & kTransformTypeOddNegativeScale) == 0 && source.renderData->extraMeshData == nullptr;
}

// The mesh's part: the submesh's topology and size and the data's form, alike for every node that
// draws the same submesh of the same mesh data.
bool IsDynamicBatchCandidateMesh(const MeshNodeSource& source, int32_t topology, uint32_t channels, uint32_t channelCount)
{
    const SubMesh& subMesh = *source.subMesh;
    if (subMesh.topology != topology || subMesh.vertexCount > kDynamicBatchMaxMeshVertices ||
        subMesh.vertexCount * channelCount > kDynamicBatchMaxMeshChannelVertices)
        return false;
    return CanDynamicBatchMeshData(*source.renderData->meshData, subMesh, ProvidedChannels(source, channels));
}

uint32_t StripIndexAllowance(int32_t topology, uint32_t extra)
{
    return topology == kTopologyTriangleStrip ? extra : 0;
}

// How many pairs ahead a walk over a run asks for a node, and for the render data it points at.
constexpr int32_t kBatchNodePrefetchDistance = 16;
constexpr int32_t kBatchRenderDataPrefetchDistance = 8;

// A run's pairs come in the passes' sorted order, which scatters their nodes over the queue.
// Inlined on purpose: a call of a function of prefetches alone would be dropped.
__attribute__((always_inline)) inline void PrefetchBatchNodes(const RenderNodeQueue& nodes, const RenderNodeBatch& batch, int32_t at)
{
    if (at + kBatchNodePrefetchDistance < batch.count)
        nodes.PrefetchNode(batch.entries[at + kBatchNodePrefetchDistance].nodeIndex);
    if (at + kBatchRenderDataPrefetchDistance < batch.count)
        __builtin_prefetch(reinterpret_cast<const void*>(
            nodes.GetNode(batch.entries[at + kBatchRenderDataPrefetchDistance].nodeIndex).kindWords[kRenderNodeDataKindWord]));
}

// The pairs from first on that join the first node's dynamic batch; first + 1 when none does.
int32_t DynamicBatchRunEnd(const RenderNodeQueue& nodes, const RenderNodeBatch& batch, int32_t first,
                           const MeshNodeSource& firstSource, uint32_t channels, uint32_t channelCount,
                           uint32_t defaultChannels)
{
    const int32_t topology = firstSource.subMesh->topology;
    const VertexData& firstVertices = firstSource.renderData->meshData->vertexData;
    const uint32_t firstChannels = ProvidedChannels(firstSource, channels);
    uint32_t vertexTotal = firstSource.subMesh->vertexCount;
    uint32_t indexTotal = firstSource.subMesh->indexCount + StripIndexAllowance(topology, 1);
    // The mesh part of the rule and the channel checks depend on the mesh data and submesh alone:
    // a run of nodes of one mesh, the usual run, checks them once.
    const SharedMeshData* passedData = firstSource.renderData->meshData;
    const SubMesh* passedSubMesh = firstSource.subMesh;
    int32_t end = first + 1;
    for (; end < batch.count; ++end)
    {
        PrefetchBatchNodes(nodes, batch, end);
        MeshNodeSource next;
        if (!GetMeshNodeSource(nodes, batch.entries[end], channels, defaultChannels, next) ||
            next.node->block.staticBatchSubMeshCount != 0 || !IsDynamicBatchCandidateNode(next))
            break;
        if (next.renderData->meshData != passedData || next.subMesh != passedSubMesh)
        {
            if (!IsDynamicBatchCandidateMesh(next, topology, channels, channelCount) ||
                ProvidedChannels(next, channels) != firstChannels)
                break;
            const VertexData& vertices = next.renderData->meshData->vertexData;
            bool sameFormats = true;
            for (int c = kVertexChannelColor; c <= kVertexChannelTexCoord3; ++c)
                if ((channels & (1u << c)) != 0 && (vertices.GetChannel(c).format != firstVertices.GetChannel(c).format ||
                                                    vertices.GetChannel(c).dimension != firstVertices.GetChannel(c).dimension))
                    sameFormats = false;
            if (!sameFormats)
                break;
            passedData = next.renderData->meshData;
            passedSubMesh = next.subMesh;
        }
        const uint32_t vertices2 = vertexTotal + next.subMesh->vertexCount;
        const uint32_t indices2 = indexTotal + next.subMesh->indexCount + StripIndexAllowance(topology, 3);
        if (vertices2 > kDynamicBatchMaxVertices || indices2 > kDynamicBatchMaxIndices)
            break;
        vertexTotal = vertices2;
        indexTotal = indices2;
    }
    return end;
}

// Sets every bit of the colour and texture-coordinate channels between the lowest and the highest
// one wanted: the device declarations are built for contiguous runs of those.
uint32_t WidenTexCoordChannels(uint32_t mask)
{
    const uint32_t wanted = mask & kTexCoordAndColorChannels;
    if (wanted == 0)
        return mask;
    const int lowest = __builtin_ctz(wanted);
    const int highest = 31 - __builtin_clz(wanted);
    const uint32_t between = ((2u << highest) - 1u) & ~((1u << lowest) - 1u);
    return mask | between;
}
} // namespace

void DrawSubMesh(const MeshDrawBuffers& setup, Mesh& mesh, const uint32_t* channels, uint32_t subMeshIndex)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const uint32_t count = mesh.GetSubMeshCount();
    const uint32_t index = count == 0 ? 0 : (subMeshIndex < count - 1 ? subMeshIndex : count - 1);
    const DrawBuffersRange range = mesh.GetSubMeshDrawRange(index, ActiveProgramDrawsStrips(*device));
    if (range.vertexCount == 0)
        return;
    device->DrawBuffers(setup.indexBuffer, setup.streams, static_cast<int>(setup.streamCount), &range, 1,
                        setup.vertexDeclaration, channels);
}

void DrawMeshWithWorldMatrix(const uint32_t* channels, Mesh& mesh, const Matrix4x4f& matrix, int subMeshIndex,
                             int transformType)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const Matrix4x4f saved = device->GetWorldMatrix();
    SetDeviceWorldMatrix(matrix, transformType);
    if (subMeshIndex == -1)
    {
        // Each fill may upload pending changes, so every submesh asks for its own descriptor.
        for (uint32_t i = 0; i < mesh.GetSubMeshCount(); ++i)
            DrawFilledSubMesh(mesh, channels, i, nullptr);
    }
    else
    {
        DrawFilledSubMesh(mesh, channels, static_cast<uint32_t>(subMeshIndex), nullptr);
    }
    device->SetWorldMatrix(saved);
}

void DrawMeshNowPose(const uint32_t* channels, Mesh& mesh, const Vector3f& position, const Quaternionf& rotation,
                     int subMeshIndex)
{
    Matrix4x4f matrix;
    QuaternionToMatrix4x4(rotation, matrix);
    matrix.Get(0, 3) = position.x;
    matrix.Get(1, 3) = position.y;
    matrix.Get(2, 3) = position.z;
    DrawMeshWithWorldMatrix(channels, mesh, matrix, subMeshIndex, 0);
}

void DrawMeshNowMatrix(const uint32_t* channels, Mesh& mesh, const Matrix4x4f& matrix, int subMeshIndex)
{
    DrawMeshWithWorldMatrix(channels, mesh, matrix, subMeshIndex, 1);
}

void DrawMeshWithStreams(const uint32_t* channels, Mesh& mesh, int subMeshIndex, Mesh* streamsMesh)
{
    DrawFilledSubMesh(mesh, channels, static_cast<uint32_t>(subMeshIndex), streamsMesh);
}

void DrawMeshFirstSubMesh(const uint32_t* channels, Mesh& mesh)
{
    DrawFilledSubMesh(mesh, channels, 0, nullptr);
}

void DrawMeshImmediate(const uint32_t* channels, Mesh& mesh)
{
    // Each fill may upload pending changes, so every submesh asks for its own descriptor.
    for (uint32_t i = 0; i < mesh.GetSubMeshCount(); ++i)
        DrawFilledSubMesh(mesh, channels, i, nullptr);
}

void DrawMeshRenderNode(RenderNodeQueue& nodes, int nodeIndex, const uint32_t* channels, int subsetIndex)
{
    GfxDevice* device = GetGfxDevice();
    const RenderNode& node = nodes.GetNode(nodeIndex);
    const MeshRenderData* renderData = reinterpret_cast<const MeshRenderData*>(node.kindWords[kRenderNodeDataKindWord]);
    if (device == nullptr || renderData == nullptr)
        return;
    // Both filled whole by the look-up when it succeeds (streams past the count are not read), and
    // not read when it fails: not set first, which was most of a node draw's time.
    DrawBuffersRange range;
    MeshDrawBuffers streams;
    if (!GetVertexStreamsForDrawWithDefaults(*renderData, ChannelMask(channels), static_cast<uint32_t>(subsetIndex),
                                             GetDefaultVertexChannelMask(), streams, range))
        return;
    ApplyNodeProperties(*device, node);
    device->DrawBuffers(streams.indexBuffer, streams.streams, static_cast<int>(streams.streamCount), &range, 1,
                        streams.vertexDeclaration, channels);
}

void RenderMeshNodeBatch(RenderNodeQueue& nodes, const RenderNodeBatch& batch, const uint32_t* channels)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || batch.count <= 0 || batch.entries == nullptr)
        return;
    if (batch.instancing != nullptr && batch.instancing->maxInstanceCount > 0)
    {
        RenderNodesInstanced(*batch.instancing, nodes, batch.entries, batch.count, channels);
        return;
    }
    ApplyNodeProperties(*device, nodes.GetNode(batch.entries[0].nodeIndex));
    const uint32_t widened = WidenTexCoordChannels(ChannelMask(channels));
    const uint32_t* drawChannels = channels != nullptr ? &widened : nullptr;
    // The device's defaults hold for the whole run.
    const uint32_t defaultChannels = GetDefaultVertexChannelMask();

    // Runs mostly repeat a few meshes node after node (one prop placed many times): a node of the
    // mesh and subset the last found node drew takes that node's source, where the look-up of its
    // streams was most of a node's draw.
    MeshNodeSource source;
    bool sourceFound = false;
    for (int32_t i = 0; i < batch.count;)
    {
        if (!sourceFound || !TakeSameMeshSource(nodes, batch.entries[i], source))
        {
            sourceFound = GetMeshNodeSource(nodes, batch.entries[i], widened, defaultChannels, source);
            if (!sourceFound)
            {
                ++i;
                continue;
            }
        }
        if (source.node->block.staticBatchSubMeshCount != 0)
        {
            const int32_t end = StaticBatchRunEnd(nodes, batch, i, source, widened, defaultChannels);
            const dynamic_array<SubMesh>& subMeshes = source.renderData->meshData->m_SubMeshes;
            DrawStaticBatchRanges(*device, source.node->block.worldMatrix, subMeshes.data(),
                                  static_cast<uint32_t>(subMeshes.size()), source.streams, batch.entries + i, end - i,
                                  drawChannels);
            i = end;
            continue;
        }
        const int32_t topology = source.subMesh->topology;
        const uint32_t channelCount = static_cast<uint32_t>(__builtin_popcount(widened));
        // The mesh's half of the rule holds for every node that takes this source.
        const bool meshBatches = batch.allowDynamicBatching && source.streams.indexBuffer != nullptr &&
                                 topology != kTopologyLineStrip &&
                                 source.subMesh->indexCount + StripIndexAllowance(topology, 1) <= kDynamicBatchMaxMeshIndices &&
                                 IsDynamicBatchCandidateMesh(source, topology, widened, channelCount);
        if (!meshBatches)
        {
            i = DrawSameMeshNodesAlone(*device, nodes, batch, i, source, drawChannels);
            continue;
        }
        if (IsDynamicBatchCandidateNode(source))
        {
            const int32_t end =
                DynamicBatchRunEnd(nodes, batch, i, source, widened, channelCount, defaultChannels);
            if (end - i >= 2)
            {
                VertexChannelFormatInfo formats[kVertexChannelCount];
                source.renderData->meshData->vertexData.GetChannelFormats(formats);
                if (DynamicBatchNodes(*device, nodes, batch.entries + i, end - i, drawChannels,
                                      ProvidedChannels(source, widened), formats, topology))
                {
                    i = end;
                    continue;
                }
            }
        }
        DrawMeshNodeSourceAlone(*device, nodes, batch.entries[i], source, drawChannels);
        ++i;
    }
}

void DrawStaticBatchRanges(GfxDevice& device, const Matrix4x4f& worldMatrix, const SubMesh* subMeshes,
                           uint32_t subMeshCount, const MeshDrawBuffers& streams, const RenderNodeBatchEntry* pairs,
                           int32_t count, const uint32_t* channels)
{
    if (subMeshCount == 0 || count <= 0)
        return;
    device.SetWorldMatrixAndType(worldMatrix, 0);
    const bool tessellating = ActiveProgramDrawsStrips(device);

    DrawBuffersRange stackRanges[kMaxStackStaticBatchRanges];
    DrawBuffersRange* ranges = stackRanges;
    if (count > kMaxStackStaticBatchRanges)
    {
        ranges = static_cast<DrawBuffersRange*>(MallocWithLabel(static_cast<size_t>(count) * sizeof(DrawBuffersRange),
                                                                alignof(DrawBuffersRange), kMemTempAlloc, 0, __FILE__,
                                                                __LINE__));
        if (ranges == nullptr)
            return;
    }

    int rangeCount = 0;
    const SubMesh* previous = nullptr;
    bool previousFromCopy = false;
    for (int32_t p = 0; p < count; ++p)
    {
        const uint32_t index = static_cast<uint32_t>(pairs[p].subsetIndex);
        const SubMesh& s = subMeshes[index < subMeshCount ? index : subMeshCount - 1];
        const bool fromCopy = (tessellating && s.topology == kTopologyTriangleStrip) ||
                              (!tessellating && s.topology == kTopologyQuads);
        const uint32_t firstByte = fromCopy ? s.triangleFirstByte : s.firstByte;
        const uint32_t indexCount = fromCopy ? s.triangleIndexCount : s.indexCount;
        // A range appended from a triangle-list copy continues only with the next copy, which lies
        // elsewhere in the buffer than the submeshes' own indices.
        bool follows = false;
        if (previous != nullptr && previousFromCopy == fromCopy && s.topology == previous->topology &&
            (s.topology == kTopologyTriangles || s.topology == kTopologyQuads))
        {
            follows = fromCopy ? previous->triangleFirstByte + 2 * previous->triangleIndexCount == firstByte
                               : previous->firstByte + 2 * previous->indexCount == firstByte;
        }
        if (follows)
        {
            DrawBuffersRange& last = ranges[rangeCount - 1];
            const uint32_t end = std::max(last.firstVertex + last.vertexCount, s.firstVertex + s.vertexCount);
            last.indexCount += indexCount;
            last.firstVertex = std::min(last.firstVertex, s.firstVertex);
            last.vertexCount = end - last.firstVertex;
        }
        else
        {
            DrawBuffersRange& range = ranges[rangeCount++];
            range = DrawBuffersRange{};
            range.topology = fromCopy ? static_cast<int32_t>(kTopologyTriangles) : s.topology;
            range.firstIndexByte = firstByte;
            range.indexCount = indexCount;
            range.firstVertex = s.firstVertex;
            range.vertexCount = s.vertexCount;
        }
        previous = &s;
        previousFromCopy = fromCopy;
    }
    device.DrawBuffers(streams.indexBuffer, streams.streams, static_cast<int>(streams.streamCount), ranges, rangeCount,
                       streams.vertexDeclaration, channels);
    if (ranges != stackRanges)
        FreeWithLabel(ranges, kMemTempAlloc);
}

void ReleaseMeshRenderNode(RenderNodeQueue& nodes, int nodeIndex)
{
    RenderNode& node = nodes.GetNode(nodeIndex);
    MeshRenderData* renderData = reinterpret_cast<MeshRenderData*>(node.kindWords[kRenderNodeDataKindWord]);
    if (renderData != nullptr)
        MeshRenderData::Release(*renderData);
}

VertexLayout* GetLineVertexLayout()
{
    return FindOrCreateVertexLayoutForMask(GetVertexLayoutRegistry(), kLineVertexChannels);
}

void DrawTransientGeometryNode(RenderNodeQueue& nodes, int nodeIndex, const uint32_t* channels)
{
    GfxDevice* device = GetGfxDevice();
    const RenderNode& node = nodes.GetNode(nodeIndex);
    const LineRenderNodeData* data = reinterpret_cast<const LineRenderNodeData*>(node.kindWords[kRenderNodeDataKindWord]);
    if (device == nullptr || data == nullptr)
        return;
    device->SetWorldMatrixAndType(Matrix4x4f::kIdentity, 0);
    ApplyNodeProperties(*device, node);
    const DynamicGeometryRange range = {static_cast<int32_t>(kLineVertexStride), static_cast<int32_t>(data->firstVertex),
                                        static_cast<int32_t>(data->vertexCount), 0, 0};
    VertexLayout* layout = GetLineVertexLayout();
    VertexDeclaration* declaration = layout != nullptr ? layout->GetDeviceDeclaration(ChannelMask(channels), nullptr) : nullptr;
    device->GetDynamicGeometry()->DrawChunk(data->handle, channels, kLineVertexChannels, declaration, &range, 1);
}

void DrawTransientGeometryNodes(RenderNodeQueue& nodes, const RenderNodeBatch& batch, const uint32_t* channels)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || batch.count <= 0 || batch.entries == nullptr)
        return;
    device->SetWorldMatrixAndType(Matrix4x4f::kIdentity, 0);

    const size_t count = static_cast<size_t>(batch.count);
    DynamicGeometryRange stackRanges[kMaxStackLineRanges];
    DynamicGeometryRange* ranges = stackRanges;
    if (count * sizeof(DynamicGeometryRange) + 3 >= kLineRangeStackLimit)
    {
        ranges = static_cast<DynamicGeometryRange*>(MallocWithLabel(count * sizeof(DynamicGeometryRange),
                                                                    alignof(DynamicGeometryRange), kMemTempAlloc, 0,
                                                                    __FILE__, __LINE__));
        if (ranges == nullptr)
            return;
    }

    DynamicGeometryChunk handle;
    int rangeCount = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const RenderNode& node = nodes.GetNode(batch.entries[i].nodeIndex);
        const LineRenderNodeData* data =
            reinterpret_cast<const LineRenderNodeData*>(node.kindWords[kRenderNodeDataKindWord]);
        ApplyNodeProperties(*device, node);
        if (data == nullptr)
            continue;
        if (rangeCount == 0)
            handle = data->handle;
        ranges[rangeCount++] = DynamicGeometryRange{static_cast<int32_t>(kLineVertexStride),
                                                    static_cast<int32_t>(data->firstVertex),
                                                    static_cast<int32_t>(data->vertexCount), 0, 0};
    }
    if (rangeCount > 0)
    {
        VertexLayout* layout = GetLineVertexLayout();
        VertexDeclaration* declaration =
            layout != nullptr ? layout->GetDeviceDeclaration(ChannelMask(channels), nullptr) : nullptr;
        device->GetDynamicGeometry()->DrawChunk(handle, channels, kLineVertexChannels, declaration, ranges, rangeCount);
    }
    if (ranges != stackRanges)
        FreeWithLabel(ranges, kMemTempAlloc);
}

void DrawProcedural(int topology, int vertexCount, int instanceCount)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    if (!CanInstance(instanceCount))
    {
        LogDrawError(kInstancedProceduralMessage);
        return;
    }
    device->DrawProcedural(topology, vertexCount, instanceCount);
    CountProceduralDraw(*device, static_cast<int64_t>(vertexCount) * instanceCount);
}

void DrawProceduralIndexed(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    if (!CanInstance(instanceCount))
    {
        LogDrawError(kInstancedProceduralMessage);
        return;
    }
    device->DrawProceduralIndexed(topology, indexBuffer, indexCount, instanceCount);
    CountProceduralDraw(*device, static_cast<int64_t>(indexCount) * instanceCount);
}

void DrawProceduralIndirect(int topology, ComputeBufferID argumentsBuffer, uint32_t argumentsOffset)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    if (!CanDrawIndirect())
    {
        LogDrawError(kIndirectProceduralMessage);
        return;
    }
    if (argumentsBuffer == 0)
    {
        LogDrawError(kInvalidBufferMessage);
        return;
    }
    device->DrawProceduralIndirect(topology, argumentsBuffer, argumentsOffset);
    CountProceduralDraw(*device, 1);
}

void DrawProceduralIndexedIndirect(int topology, GfxBuffer* indexBuffer, ComputeBufferID argumentsBuffer,
                                   uint32_t argumentsOffset)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    if (!CanDrawIndirect())
    {
        LogDrawError(kIndirectProceduralMessage);
        return;
    }
    if (argumentsBuffer == 0)
    {
        LogDrawError(kInvalidBufferMessage);
        return;
    }
    device->DrawProceduralIndexedIndirect(topology, indexBuffer, argumentsBuffer, argumentsOffset);
    CountProceduralDraw(*device, 1);
}
