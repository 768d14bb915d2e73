#include "Runtime/Camera/RenderQueue/DynamicBatching.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Asset/MeshRenderData.h"
#include "Runtime/Mesh/Asset/SharedMeshData.h"
#include "Runtime/Mesh/BatchVertices.h"
#include "Runtime/Mesh/DynamicGeometry.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
constexpr uint32_t kChannelBit(int channel)
{
    return 1u << channel;
}
constexpr uint32_t kCopiedChannels = kChannelBit(kVertexChannelColor) | kChannelBit(kVertexChannelTexCoord0) |
                                     kChannelBit(kVertexChannelTexCoord1) | kChannelBit(kVertexChannelTexCoord2) |
                                     kChannelBit(kVertexChannelTexCoord3);
// The transform type bit of a non-uniform scale.
constexpr uint32_t kNonUniformScaleBit = 2;

// One mesh of a job.
struct DynamicBatchInstance
{
    Matrix4x4f matrix;
    DynamicBatchMeshSource source;
    StripJoin join;
};

// One job: a run of instances written from the payload's first vertex on.
struct DynamicBatchPayload
{
    uint32_t firstInstance;
    uint32_t instanceCount;
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint32_t indexCount;
};

// One chunk's jobs, allocated as one block: this header, the records the device fills, the
// payloads and the instances.
struct DynamicBatchJobSet
{
    GeometryJobRecord* records;
    DynamicBatchPayload* payloads;
    DynamicBatchInstance* instances;
    int topology;
    uint32_t stride;
};

size_t RoundUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

DynamicBatchJobSet* AllocateJobSet(uint32_t payloadCount, uint32_t instanceCount)
{
    const size_t recordsAt = RoundUp(sizeof(DynamicBatchJobSet), alignof(GeometryJobRecord));
    const size_t payloadsAt = RoundUp(recordsAt + payloadCount * sizeof(GeometryJobRecord), alignof(DynamicBatchPayload));
    const size_t instancesAt =
        RoundUp(payloadsAt + payloadCount * sizeof(DynamicBatchPayload), alignof(DynamicBatchInstance));
    const size_t size = instancesAt + instanceCount * sizeof(DynamicBatchInstance);
    uint8_t* block = static_cast<uint8_t*>(
        MallocWithLabel(size, alignof(DynamicBatchInstance), kMemTempJobAlloc, 0, __FILE__, __LINE__));
    if (block == nullptr)
        return nullptr;
    DynamicBatchJobSet* set = new (block) DynamicBatchJobSet{};
    set->records = reinterpret_cast<GeometryJobRecord*>(block + recordsAt);
    set->payloads = reinterpret_cast<DynamicBatchPayload*>(block + payloadsAt);
    set->instances = reinterpret_cast<DynamicBatchInstance*>(block + instancesAt);
    return set;
}

void FreeDynamicBatchJobData(void* data)
{
    FreeWithLabel(data, kMemTempJobAlloc);
}

uint32_t InstanceIndexCount(const DynamicBatchInstance& instance, int topology)
{
    if (topology == kTopologyQuads)
        return instance.source.indexCount / 4 * 6;
    return BatchIndexCount(instance.source.indexCount, topology == kTopologyTriangleStrip, instance.join);
}

void DynamicBatchJob(void* data, unsigned index)
{
    const DynamicBatchJobSet& set = *static_cast<const DynamicBatchJobSet*>(data);
    const GeometryJobRecord& record = set.records[index];
    if (record.vertices == nullptr || record.indices == nullptr)
        return;
    const DynamicBatchPayload& payload = set.payloads[index];
    uint8_t* vertices = static_cast<uint8_t*>(record.vertices);
    uint16_t* indices = static_cast<uint16_t*>(record.indices);
    uint32_t base = payload.firstVertex;
    for (uint32_t i = 0; i < payload.instanceCount; ++i)
    {
        const DynamicBatchInstance& instance = set.instances[payload.firstInstance + i];
        const DynamicBatchMeshSource& source = instance.source;
        if (set.topology == kTopologyQuads)
            indices += CopyQuadIndicesAsTrianglesWithOffset(indices, source.indices, source.indexCount,
                                                            source.firstVertex, base);
        else
            indices += CopyIndicesWithOffset(indices, source.indices, source.indexCount, source.firstVertex, base,
                                             set.topology == kTopologyTriangleStrip, instance.join);
        vertices += TransformVerticesInterleaved(vertices, instance.matrix, source.vertexCount, source.vertices,
                                                 source.normalOffset, source.tangentOffset, source.vertexStride,
                                                 source.extraSource, source.vertexStride, source.extraBytes,
                                                 source.transformFlags);
        base += source.vertexCount;
    }
}

// The vertex transform's view of the mesh for the channels; false when the mesh cannot feed it.
bool DescribeBatchSource(const SharedMeshData& data, const SubMesh& subMesh, uint32_t batchChannels,
                         DynamicBatchMeshSource& out)
{
    const VertexData& vertexData = data.vertexData;
    if (vertexData.GetData() == nullptr || data.m_IndexBuffer.empty() || !vertexData.HasChannel(kVertexChannelVertex))
        return false;
    if (static_cast<uint64_t>(subMesh.firstByte) + 2ull * subMesh.indexCount > data.m_IndexBuffer.size() ||
        (subMesh.firstByte & 1u) != 0)
        return false;
    const ChannelInfo& position = vertexData.GetChannel(kVertexChannelVertex);
    if (position.format != kVertexFormatFloat || position.dimension < 3)
        return false;
    out.vertexStride = vertexData.GetChannelStride(kVertexChannelVertex);
    out.normalOffset = -1;
    out.tangentOffset = -1;
    const struct
    {
        int channel;
        int dimension;
        int32_t* offset;
    } transformed[] = {{kVertexChannelNormal, 3, &out.normalOffset}, {kVertexChannelTangent, 4, &out.tangentOffset}};
    for (const auto& t : transformed)
    {
        if ((batchChannels & kChannelBit(t.channel)) == 0)
            continue;
        const ChannelInfo& channel = vertexData.GetChannel(t.channel);
        if (channel.stream != position.stream || channel.format != kVertexFormatFloat || channel.dimension != t.dimension)
            return false;
        *t.offset = static_cast<int32_t>(channel.offset) - static_cast<int32_t>(position.offset);
    }
    out.extraSource = nullptr;
    out.extraBytes = 0;
    uint32_t nextOffset = 0;
    for (int c = kVertexChannelColor; c <= kVertexChannelTexCoord3; ++c)
    {
        if ((batchChannels & kChannelBit(c)) == 0)
            continue;
        const ChannelInfo& channel = vertexData.GetChannel(c);
        if (channel.stream != position.stream)
            return false;
        if (out.extraBytes == 0)
        {
            out.extraSource = vertexData.GetChannelPointer(c, subMesh.firstVertex);
            nextOffset = channel.offset;
        }
        if (channel.offset != nextOffset)
            return false;
        const uint32_t size = VertexFormatComponentSize(channel.format) * channel.dimension;
        out.extraBytes += size;
        nextOffset += size;
    }
    if ((out.extraBytes & 3u) != 0)
        return false;
    out.vertices = vertexData.GetChannelPointer(kVertexChannelVertex, subMesh.firstVertex);
    out.firstVertex = subMesh.firstVertex;
    out.vertexCount = subMesh.vertexCount;
    out.indices = reinterpret_cast<const uint16_t*>(data.m_IndexBuffer.data() + subMesh.firstByte);
    out.indexCount = subMesh.indexCount;
    out.transformFlags = 0;
    return out.vertices != nullptr;
}

// Defaults for the channels the pass wants that the meshes lack and the device lets be filled;
// a default texture coordinate would land before copied colours, so it is left out then.
uint32_t DefaultChannelFlags(uint32_t passChannels, uint32_t batchChannels)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    const uint32_t fillable = caps != nullptr ? static_cast<uint32_t>(caps->defaultVertexChannelMask) : 0u;
    const uint32_t missing = passChannels & ~batchChannels & fillable;
    uint32_t flags = 0;
    if ((missing & kChannelBit(kVertexChannelNormal)) != 0)
        flags |= kBatchDefaultNormal;
    if ((missing & kChannelBit(kVertexChannelColor)) != 0)
        flags |= kBatchDefaultColor;
    if ((missing & kChannelBit(kVertexChannelTexCoord0)) != 0 && (batchChannels & kChannelBit(kVertexChannelColor)) == 0)
        flags |= kBatchDefaultTexCoord;
    if ((missing & kChannelBit(kVertexChannelTangent)) != 0)
        flags |= kBatchDefaultTangent;
    return flags;
}

uint32_t DefaultChannelMask(uint32_t flags)
{
    return ((flags & kBatchDefaultNormal) != 0 ? kChannelBit(kVertexChannelNormal) : 0u) |
           ((flags & kBatchDefaultColor) != 0 ? kChannelBit(kVertexChannelColor) : 0u) |
           ((flags & kBatchDefaultTexCoord) != 0 ? kChannelBit(kVertexChannelTexCoord0) : 0u) |
           ((flags & kBatchDefaultTangent) != 0 ? kChannelBit(kVertexChannelTangent) : 0u);
}

bool IsBatchedRendererKind(uint8_t rendererType)
{
    return rendererType == 1 || rendererType >= 9;
}

const SubMesh* ClampedSubMesh(const SharedMeshData& data, int32_t subsetIndex)
{
    if (data.m_SubMeshes.empty())
        return nullptr;
    const size_t index = static_cast<uint32_t>(subsetIndex);
    return &data.m_SubMeshes[std::min(index, data.m_SubMeshes.size() - 1)];
}

// The clamped submesh of a node the batch writes, with its mesh data; null for nodes it skips
// (renderer types 2 to 8, no render data, no mesh data or no submesh).
const SubMesh* BatchedSubMesh(const RenderNode& node, const RenderNodeBatchEntry& pair, const SharedMeshData*& meshData)
{
    const MeshRenderData* renderData = reinterpret_cast<const MeshRenderData*>(node.kindWords[kRenderNodeDataKindWord]);
    if (!IsBatchedRendererKind(node.block.rendererType) || renderData == nullptr || renderData->meshData == nullptr)
        return nullptr;
    meshData = renderData->meshData;
    return ClampedSubMesh(*meshData, pair.subsetIndex);
}

struct ChunkTotals
{
    uint32_t vertices;
    uint32_t indices;
};

// One reference on each mesh data the collection's jobs read, taken as a run of nodes reaches a
// mesh other than the one before (a run of nodes mostly shares one), and handed back through the
// device after the last chunk: on a threaded device the jobs may run after the batch returned, and
// the release reaches the render thread behind them.
class BatchMeshReferences
{
public:
    explicit BatchMeshReferences(GfxDevice& device) : m_Device(device) {}
    ~BatchMeshReferences()
    {
        for (size_t i = 0; i < m_Count; ++i)
            m_Device.ReleaseSharedVertexData(At(i));
        if (m_Heap != nullptr)
            FreeWithLabel(m_Heap, kMemTempAlloc);
    }
    BatchMeshReferences(const BatchMeshReferences&) = delete;
    BatchMeshReferences& operator=(const BatchMeshReferences&) = delete;

    void Hold(const SharedMeshData& data)
    {
        SharedMeshData* mesh = const_cast<SharedMeshData*>(&data);
        if (m_Count != 0 && At(m_Count - 1) == mesh)
            return;
        if (m_Count == kStackReferences + m_HeapCapacity && !Grow())
            return;
        mesh->AddRef();
        if (m_Count < kStackReferences)
            m_Stack[m_Count] = mesh;
        else
            m_Heap[m_Count - kStackReferences] = mesh;
        ++m_Count;
    }

private:
    static constexpr size_t kStackReferences = 32;
    SharedMeshData* At(size_t i) const { return i < kStackReferences ? m_Stack[i] : m_Heap[i - kStackReferences]; }
    bool Grow()
    {
        const size_t capacity = m_HeapCapacity == 0 ? 64 : m_HeapCapacity * 2;
        void* grown = ReallocWithLabel(m_Heap, capacity * sizeof(SharedMeshData*), alignof(SharedMeshData*),
                                       kMemTempAlloc, 0, __FILE__, __LINE__);
        if (grown == nullptr)
            return false;
        m_Heap = static_cast<SharedMeshData**>(grown);
        m_HeapCapacity = capacity;
        return true;
    }

    GfxDevice& m_Device;
    SharedMeshData* m_Stack[kStackReferences];
    SharedMeshData** m_Heap = nullptr;
    size_t m_HeapCapacity = 0;
    size_t m_Count = 0;
};

// Fills the set from pairs[first] on until the chunk is full; the index after the last pair taken.
int32_t PlanChunk(RenderNodeQueue& nodes, const RenderNodeBatchEntry* pairs, int32_t first, int32_t count,
                  uint32_t passChannels, uint32_t batchChannels, uint32_t defaultFlags, uint32_t indexTarget,
                  DynamicBatchJobSet& set, uint32_t& payloadCount, ChunkTotals& totals, BatchMeshReferences& references)
{
    payloadCount = 0;
    totals = ChunkTotals{0, 0};
    uint32_t instanceCount = 0;
    bool payloadOpen = false;
    const bool strip = set.topology == kTopologyTriangleStrip;
    // The description depends on the mesh data and submesh alone: a run of nodes of one mesh
    // describes it once.
    const SharedMeshData* describedData = nullptr;
    const SubMesh* describedSubMesh = nullptr;
    bool described = false;
    DynamicBatchMeshSource description;
    int32_t p = first;
    for (; p < count; ++p)
    {
        const RenderNode& node = nodes.GetNode(pairs[p].nodeIndex);
        const SharedMeshData* meshData = nullptr;
        const SubMesh* subMesh = BatchedSubMesh(node, pairs[p], meshData);
        if (subMesh == nullptr)
            continue;
        if (meshData != describedData || subMesh != describedSubMesh)
        {
            described = DescribeBatchSource(*meshData, *subMesh, batchChannels, description);
            describedData = meshData;
            describedSubMesh = subMesh;
        }
        DynamicBatchInstance instance;
        instance.source = description;
        if (!described || instance.source.indexCount == 0 || instance.source.vertexCount == 0)
            continue;
        instance.join = StripJoin{instanceCount != 0, false};
        uint32_t indexCount = InstanceIndexCount(instance, set.topology);
        // A join to the next mesh is one more index of the one before.
        const uint32_t added = indexCount + (strip && instanceCount != 0 ? 1u : 0u);
        if (payloadOpen && totals.indices + added >= kDynamicBatchMaxIndices)
            break;
        if (!payloadOpen && payloadCount == kDynamicBatchMaxJobsPerChunk)
            break;
        if (strip && instanceCount != 0)
        {
            set.instances[instanceCount - 1].join.joinsNext = true;
            set.payloads[payloadCount - 1].indexCount += 1;
            totals.indices += 1;
        }
        if (!payloadOpen)
        {
            set.payloads[payloadCount++] = DynamicBatchPayload{instanceCount, 0, totals.vertices, 0, 0};
            payloadOpen = true;
        }
        references.Hold(*meshData);
        instance.matrix = node.block.worldMatrix;
        instance.source.transformFlags = defaultFlags;
        if ((node.block.transformType & kNonUniformScaleBit) != 0 &&
            (passChannels & kChannelBit(kVertexChannelNormal)) != 0)
            instance.source.transformFlags |= kBatchInverseTransposeNormals;
        set.instances[instanceCount++] = instance;
        DynamicBatchPayload& payload = set.payloads[payloadCount - 1];
        ++payload.instanceCount;
        payload.vertexCount += instance.source.vertexCount;
        payload.indexCount += indexCount;
        totals.vertices += instance.source.vertexCount;
        totals.indices += indexCount;
        if (payload.indexCount >= indexTarget || payload.instanceCount == kDynamicBatchMaxInstancesPerJob)
            payloadOpen = false;
    }
    return p;
}
// The collection rule's totals over the nodes that would be written.
bool WithinCollectionLimits(RenderNodeQueue& nodes, const RenderNodeBatchEntry* pairs, int32_t count, int topology)
{
    uint64_t vertices = 0;
    uint64_t indices = 0;
    for (int32_t p = 0; p < count; ++p)
    {
        const SharedMeshData* meshData = nullptr;
        const SubMesh* subMesh = BatchedSubMesh(nodes.GetNode(pairs[p].nodeIndex), pairs[p], meshData);
        if (subMesh == nullptr)
            continue;
        vertices += subMesh->vertexCount;
        indices += subMesh->indexCount + (topology == kTopologyTriangleStrip ? 3u : 0u);
    }
    return vertices <= kDynamicBatchMaxVertices && indices <= kDynamicBatchMaxIndices;
}
} // namespace

uint32_t DynamicBatchJobIndexTarget(uint32_t workerCount)
{
    return std::max<uint32_t>(4000u, 32000u / std::max<uint32_t>(1u, workerCount));
}

bool CanDynamicBatchMeshData(const SharedMeshData& data, const SubMesh& subMesh, uint32_t batchChannels)
{
    DynamicBatchMeshSource source;
    return DescribeBatchSource(data, subMesh, batchChannels, source);
}

bool DynamicBatchNodes(GfxDevice& device, RenderNodeQueue& nodes, const RenderNodeBatchEntry* pairs, int32_t count,
                       const uint32_t* channels, uint32_t batchChannels,
                       const VertexChannelFormatInfo firstFormats[kVertexChannelCount], int topology)
{
    if (pairs == nullptr || count <= 0)
        return true;
    // Re-based indices are 16-bit: a collection past the limits must not be written at all.
    if (!WithinCollectionLimits(nodes, pairs, count, topology))
        return false;
    const uint32_t passChannels = channels != nullptr ? *channels : batchChannels;
    const uint32_t defaultFlags = DefaultChannelFlags(passChannels, batchChannels);
    const uint32_t defaultMask = DefaultChannelMask(defaultFlags);
    VertexChannelLayout layout[kVertexChannelCount];
    BuildBatchVertexLayout(batchChannels, firstFormats, defaultMask, layout);
    uint32_t copiedBytes = 0;
    for (int c = kVertexChannelColor; c <= kVertexChannelTexCoord3; ++c)
        if ((batchChannels & kCopiedChannels & kChannelBit(c)) != 0)
            copiedBytes += VertexFormatComponentSize(firstFormats[c].format) * firstFormats[c].dimension;
    const uint32_t stride = BatchVertexStride((batchChannels & kChannelBit(kVertexChannelNormal)) != 0,
                                              (batchChannels & kChannelBit(kVertexChannelTangent)) != 0, copiedBytes,
                                              defaultFlags);
    VertexLayout* vertexLayout = FindOrCreateVertexLayout(GetVertexLayoutRegistry(), layout);
    VertexDeclaration* declaration =
        vertexLayout != nullptr ? vertexLayout->GetDeviceDeclaration(passChannels, nullptr) : nullptr;
    DynamicGeometry* geometry = device.GetDynamicGeometry();
    const uint32_t indexTarget = DynamicBatchJobIndexTarget(HasJobWorkerPool() ? GetJobWorkerCount() : 0);
    const int chunkTopology = topology == kTopologyQuads ? static_cast<int>(kTopologyTriangles) : topology;
    const RenderNode& first = nodes.GetNode(pairs[0].nodeIndex);
    BatchMeshReferences references(device);

    for (int32_t p = 0; p < count;)
    {
        const uint32_t remaining = static_cast<uint32_t>(count - p);
        const uint32_t payloadCapacity = std::min<uint32_t>(remaining, kDynamicBatchMaxJobsPerChunk);
        const uint32_t instanceCapacity = std::min<uint32_t>(remaining, kDynamicBatchMaxJobsPerChunk * kDynamicBatchMaxInstancesPerJob);
        DynamicBatchJobSet* set = AllocateJobSet(payloadCapacity, instanceCapacity);
        if (set == nullptr)
            return true;
        set->topology = topology;
        set->stride = stride;
        uint32_t payloadCount = 0;
        ChunkTotals totals;
        const int32_t next =
            PlanChunk(nodes, pairs, p, count, passChannels, batchChannels, defaultFlags, indexTarget, *set, payloadCount,
                      totals, references);
        p = next > p ? next : p + 1;
        if (payloadCount == 0)
        {
            FreeDynamicBatchJobData(set);
            continue;
        }
        for (uint32_t j = 0; j < payloadCount; ++j)
            set->records[j] = GeometryJobRecord{nullptr, nullptr, set->payloads[j].vertexCount,
                                                set->payloads[j].indexCount, stride};
        const uint32_t jobHandle = device.AllocateGeometryJobHandle();
        DynamicGeometryChunk chunk = {};
        // The set belongs to the device's clean-up from here, which may already have run when the
        // call returns.
        device.ScheduleGeometryJobs(jobHandle, &DynamicBatchJob, &FreeDynamicBatchJobData, set, set->records,
                                    static_cast<int>(payloadCount), chunkTopology, chunk);
        device.EndGeometryJob(jobHandle);
        if (first.block.customProperties != nullptr)
            device.SetShaderPropertiesShared(*first.block.customProperties);
        device.SetWorldMatrixAndType(Matrix4x4f::kIdentity, 0);
        const DynamicGeometryRange range = {static_cast<int32_t>(stride), 0, static_cast<int32_t>(totals.vertices), 0,
                                            static_cast<int32_t>(totals.indices)};
        if (geometry != nullptr)
            geometry->DrawChunk(chunk, channels, batchChannels | defaultMask, declaration, &range, 1);
    }
    return true;
}
