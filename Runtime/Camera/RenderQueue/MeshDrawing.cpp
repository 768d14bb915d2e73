#include "Runtime/Camera/RenderQueue/MeshDrawing.h"

#include "Runtime/Allocator/MemoryManager.h"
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
#include "Runtime/Mesh/Asset/MeshRenderData.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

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
bool SameDrawBuffers(const MeshDrawBuffers& a, const MeshDrawBuffers& b)
{
    if (a.indexBuffer != b.indexBuffer || a.streamCount != b.streamCount || a.vertexDeclaration != b.vertexDeclaration)
        return false;
    for (uint32_t s = 0; s < a.streamCount; ++s)
        if (a.streams[s].buffer != b.streams[s].buffer || a.streams[s].stride != b.streams[s].stride)
            return false;
    return true;
}

// Up to this many nodes of a static batch share one draw; a longer run takes several.
constexpr int kMaxStaticBatchRanges = 32;

// A static batch's nodes are parts of one combined mesh placed by the batch root, so the run of
// nodes from first on with the same batching id and the same buffers draws with the first node's
// matrix (set by the caller) and property sheet, one range a node. The index after the run.
int32_t DrawStaticBatchRun(GfxDevice& device, RenderNodeQueue& nodes, const RenderNodeBatch& batch, int32_t first,
                           const uint32_t* channels)
{
    const RenderNode& firstNode = nodes.GetNode(batch.entries[first].nodeIndex);
    MeshDrawBuffers streams = {};
    DrawBuffersRange ranges[kMaxStaticBatchRanges];
    int rangeCount = 0;
    int32_t next = first;
    for (; next < batch.count && rangeCount < kMaxStaticBatchRanges; ++next)
    {
        const RenderNode& node = nodes.GetNode(batch.entries[next].nodeIndex);
        if (next != first && (node.block.staticBatchSubMeshCount == 0 || node.kindData != firstNode.kindData))
            break;
        const MeshRenderData* renderData =
            reinterpret_cast<const MeshRenderData*>(node.kindWords[kRenderNodeDataKindWord]);
        if (renderData == nullptr)
            continue;
        MeshDrawBuffers nodeStreams;
        DrawBuffersRange range = {};
        range.topology = -1;
        if (!GetVertexStreamsForDraw(*renderData, ChannelMask(channels),
                                     static_cast<uint32_t>(batch.entries[next].subsetIndex), nodeStreams, range, false))
            continue;
        if (rangeCount == 0)
            streams = nodeStreams;
        else if (!SameDrawBuffers(streams, nodeStreams))
            break;
        ranges[rangeCount++] = range;
    }
    if (rangeCount > 0)
    {
        ApplyNodeProperties(device, firstNode);
        device.DrawBuffers(streams.indexBuffer, streams.streams, static_cast<int>(streams.streamCount), ranges,
                           rangeCount, streams.vertexDeclaration, channels);
    }
    // A first node that draws nothing still moves the walk on.
    return next > first ? next : first + 1;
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
    DrawBuffersRange range = {};
    range.topology = -1;
    // Filled whole by the look-up when it succeeds (streams past the count are not read): not
    // zeroed first, which was most of a node draw's time.
    MeshDrawBuffers streams;
    if (!GetVertexStreamsForDraw(*renderData, ChannelMask(channels), static_cast<uint32_t>(subsetIndex), streams, range,
                                 false))
        return;
    ApplyNodeProperties(*device, node);
    device->DrawBuffers(streams.indexBuffer, streams.streams, static_cast<int>(streams.streamCount), &range, 1,
                        streams.vertexDeclaration, channels);
}

void DrawMeshRenderNodeBatch(RenderNodeQueue& nodes, const RenderNodeBatch& batch, const uint32_t* channels)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || batch.count <= 0 || batch.entries == nullptr)
        return;
    if (batch.instancing != nullptr && batch.instancing->maxInstanceCount > 0)
    {
        RenderNodesInstanced(*batch.instancing, nodes, batch.entries, batch.count, channels);
        return;
    }
    for (int32_t i = 0; i < batch.count;)
    {
        const RenderNodeBatchEntry& entry = batch.entries[i];
        const RenderNode& node = nodes.GetNode(entry.nodeIndex);
        device->SetWorldMatrixAndType(node.block.worldMatrix, static_cast<int>(node.block.transformType));
        if (node.block.staticBatchSubMeshCount == 0)
        {
            DrawMeshRenderNode(nodes, entry.nodeIndex, channels, entry.subsetIndex);
            ++i;
            continue;
        }
        i = DrawStaticBatchRun(*device, nodes, batch, i, channels);
    }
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
