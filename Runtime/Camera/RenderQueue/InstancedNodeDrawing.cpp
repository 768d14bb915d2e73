#include "Runtime/Camera/RenderQueue/InstancedNodeDrawing.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/InstancingLayout.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Asset/MeshRenderData.h"
#include "Runtime/Mesh/DrawBuffersRange.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr size_t kMatrixBytes = 16 * sizeof(float);
const float kDefaultInstanceValue[16] = {};

size_t ElementBytesOf(ShaderPropertyKind kind)
{
    return kind == kShaderPropertyFloat ? sizeof(float) : kind == kShaderPropertyVector ? 4 * sizeof(float) : kMatrixBytes;
}

// Fades below 1 are quantised to sixteenths; a negative fade (the outgoing level of a cross-fade)
// is passed on as its magnitude.
float QuantisedLODFade(float fade)
{
    if (fade <= 0.0f)
        return -fade;
    float steps = std::floor(16.0f * fade);
    if (steps > 15.0f)
        steps = 15.0f;
    return steps / 16.0f;
}

const Matrix4x4f& WorldMatrixOf(const RenderNodeQueue& nodes, const RenderNodeBatchEntry& pair)
{
    return nodes.GetNode(pair.nodeIndex).block.worldMatrix;
}

void FillInverses(uint8_t* values, uint32_t offset, const RenderNodeBatchEntry* pairs, int count,
                  const RenderNodeQueue& nodes)
{
    for (int i = 0; i < count; ++i)
    {
        Matrix4x4f inverse;
        Matrix4x4f::InvertAffine(WorldMatrixOf(nodes, pairs[i]), inverse);
        memcpy(values + (offset + i) * kMatrixBytes, inverse.GetPtr(), kMatrixBytes);
    }
}

// Blocks of one layout hold the same names at the same entries, so the entry found in the group's
// first block serves every block of the group (-1: the group's block lacks the property).
int BlockEntry(const ShaderPropertySheet* block, ShaderPropertyKind kind, int32_t name)
{
    return block != nullptr ? block->Find(kind, name) : -1;
}

const uint8_t* MaterialValueOf(const ShaderPropertySheet* material, ShaderPropertyKind kind, int32_t name)
{
    const int index = material != nullptr ? material->Find(kind, name) : -1;
    return index >= 0 ? material->GetValueAddress(index) : reinterpret_cast<const uint8_t*>(kDefaultInstanceValue);
}

// A stretch of the run that one draw covers, or one that fills a sheet from one block layout.
struct InstancedDraw
{
    int firstPair;
    int nodeCount;
    uint32_t baseInstance;
    bool newStreams;
};

struct InstancedGroup
{
    int firstPair;
    int nodeCount;
    uint32_t offset;
};

size_t BlockValueSize(const RenderNode& node)
{
    return node.block.customProperties != nullptr ? node.block.customProperties->GetValueByteSize() : 0;
}

// What a node must share with its predecessor to stay in its draw (mesh and sub-mesh) or its fill
// group (block size and layout).
struct RunKey
{
    uint64_t first;
    uint64_t second;
    bool operator!=(const RunKey& other) const { return first != other.first || second != other.second; }
};

RunKey DrawKeyOf(const RenderNode& node, const RenderNodeBatchEntry& pair)
{
    return RunKey{node.kindData, static_cast<uint64_t>(static_cast<uint32_t>(pair.subsetIndex))};
}

RunKey GroupKeyOf(const RenderNode& node)
{
    return RunKey{BlockValueSize(node), node.customPropertiesLayoutHash};
}

// The split reads two lines of every node and the fill two more, far apart in a queue of large
// nodes: fetched a few nodes ahead, their latency overlaps the work on the nodes before them.
constexpr int kPrefetchDistance = 8;

void PrefetchNode(const RenderNode& node)
{
    __builtin_prefetch(&node.block.worldMatrix);
    __builtin_prefetch(&node.block.customProperties);
    __builtin_prefetch(&node.customPropertiesLayoutHash);
}
} // namespace

void FillInstanceValues(const InstancingLayout& layout, ShaderPropertySheet& sheet, uint32_t offset,
                        const RenderNodeBatchEntry* pairs, int count, const RenderNodeQueue& nodes)
{
    if (count <= 0)
        return;
    const ShaderPropertySheet* groupBlock = nodes.GetNode(pairs[0].nodeIndex).block.customProperties;
    const int32_t lodFade = GetInstancingLODFadeName();
    const int32_t objectToWorld = GetInstancingObjectToWorldName();
    const int32_t worldToObject = GetInstancingWorldToObjectName();
    const int end = sheet.GetKindEnd(kShaderPropertyMatrix);
    for (int property = sheet.GetKindBegin(kShaderPropertyFloat); property < end; ++property)
    {
        const ShaderPropertyKind kind = property < sheet.GetKindEnd(kShaderPropertyFloat)    ? kShaderPropertyFloat
                                        : property < sheet.GetKindEnd(kShaderPropertyVector) ? kShaderPropertyVector
                                                                                             : kShaderPropertyMatrix;
        const int32_t name = sheet.GetNameAt(property);
        uint8_t* values = sheet.GetValueAddress(property);
        const size_t elementBytes = ElementBytesOf(kind);
        if (kind == kShaderPropertyFloat && name == lodFade)
        {
            float* fades = reinterpret_cast<float*>(values);
            for (int i = 0; i < count; ++i)
                fades[offset + i] = QuantisedLODFade(nodes.GetNode(pairs[i].nodeIndex).lodFade);
        }
        else if (kind == kShaderPropertyMatrix && name == objectToWorld)
        {
            for (int i = 0; i < count; ++i)
                memcpy(values + (offset + i) * kMatrixBytes, WorldMatrixOf(nodes, pairs[i]).GetPtr(), kMatrixBytes);
            // The inverses are the sheet's next array: filled from the same matrices now.
            if (layout.usesWorldToObjectArray && property + 1 < end && sheet.GetNameAt(property + 1) == worldToObject)
            {
                FillInverses(sheet.GetValueAddress(property + 1), offset, pairs, count, nodes);
                ++property;
            }
        }
        else if (kind == kShaderPropertyMatrix && name == worldToObject)
        {
            FillInverses(values, offset, pairs, count, nodes);
        }
        else
        {
            const int entry = BlockEntry(groupBlock, kind, name);
            if (entry >= 0)
            {
                for (int i = 0; i < count; ++i)
                {
                    const ShaderPropertySheet* block = nodes.GetNode(pairs[i].nodeIndex).block.customProperties;
                    // A block whose entry is not this property after all (a layout hash that
                    // collided) gives the default rather than another property's bytes.
                    const uint8_t* source =
                        block != nullptr && entry < block->GetPropertyCount() && block->GetNameAt(entry) == name
                            ? block->GetValueAddress(entry)
                            : reinterpret_cast<const uint8_t*>(kDefaultInstanceValue);
                    memcpy(values + (offset + i) * elementBytes, source, elementBytes);
                }
            }
            else
            {
                const uint8_t* source = MaterialValueOf(layout.materialProperties, kind, name);
                for (int i = 0; i < count; ++i)
                    memcpy(values + (offset + i) * elementBytes, source, elementBytes);
            }
        }
    }
}

void RenderNodesInstanced(const InstancingLayout& layout, RenderNodeQueue& nodes, const RenderNodeBatchEntry* pairs,
                          int count, const uint32_t* channels)
{
    GfxDevice* device = GetGfxDevice();
    const uint32_t maximum = layout.maxInstanceCount;
    if (device == nullptr || pairs == nullptr || count <= 0 || maximum == 0)
        return;
    const RenderNode& first = nodes.GetNode(pairs[0].nodeIndex);
    device->SetBackfaceMode((first.block.transformType & kOddNegativeScaleTransform) != 0);

    // One pass splits the run into draws (a mesh and sub-mesh within a batch) and groups (one block
    // layout within a batch).
    dynamic_array<InstancedDraw> draws(kMemTempAlloc);
    dynamic_array<InstancedGroup> groups(kMemTempAlloc);
    InstancedDraw draw = {0, 0, 0, true};
    InstancedGroup group = {0, 0, 0};
    uint32_t filled = 1;
    RunKey drawKey = DrawKeyOf(first, pairs[0]);
    RunKey groupKey = GroupKeyOf(first);
    for (int i = 1; i < count; ++i)
    {
        if (i + kPrefetchDistance < count)
            PrefetchNode(nodes.GetNode(pairs[i + kPrefetchDistance].nodeIndex));
        const RenderNode& node = nodes.GetNode(pairs[i].nodeIndex);
        const bool full = filled == maximum;
        const RunKey nodeGroupKey = GroupKeyOf(node);
        if (full || nodeGroupKey != groupKey)
        {
            group.nodeCount = i - group.firstPair;
            groups.push_back(group);
            group = InstancedGroup{i, 0, full ? 0 : filled};
            groupKey = nodeGroupKey;
        }
        const RunKey nodeDrawKey = DrawKeyOf(node, pairs[i]);
        const bool otherMesh = nodeDrawKey != drawKey;
        if (full || otherMesh)
        {
            draw.nodeCount = i - draw.firstPair;
            draws.push_back(draw);
            draw = InstancedDraw{i, 0, full ? 0 : draw.baseInstance + static_cast<uint32_t>(draw.nodeCount), otherMesh};
            drawKey = nodeDrawKey;
        }
        filled = full ? 1 : filled + 1;
    }
    group.nodeCount = count - group.firstPair;
    groups.push_back(group);
    draw.nodeCount = count - draw.firstPair;
    draws.push_back(draw);

    ShaderPropertySheet baseInstance(kMemTempAlloc);
    baseInstance.SetFloat(GetInstancingBaseInstanceName(), 0.0f);
    MeshDrawBuffers streams;
    DrawBuffersRange range = {};
    bool streamsValid = false;
    size_t nextGroup = 0;
    for (const InstancedDraw& d : draws)
    {
        if (d.baseInstance == 0)
        {
            const uint32_t left = static_cast<uint32_t>(count - d.firstPair);
            const uint32_t n = left < maximum ? left : maximum;
            ShaderPropertySheet* sheet = layout.CreateInstanceSheet(n);
            for (uint32_t written = 0; written < n && nextGroup < groups.size(); ++nextGroup)
            {
                const InstancedGroup& g = groups[nextGroup];
                FillInstanceValues(layout, *sheet, g.offset, pairs + g.firstPair, g.nodeCount, nodes);
                written += static_cast<uint32_t>(g.nodeCount);
            }
            device->SetShaderPropertiesShared(*sheet);
            sheet->Release();
        }
        if (d.newStreams)
        {
            const MeshRenderData* renderData = reinterpret_cast<const MeshRenderData*>(
                nodes.GetNode(pairs[d.firstPair].nodeIndex).kindWords[kRenderNodeDataKindWord]);
            range = DrawBuffersRange{};
            range.topology = -1;
            streamsValid = renderData != nullptr &&
                           GetVertexStreamsForDraw(*renderData, channels != nullptr ? *channels : ~0u,
                                                   static_cast<uint32_t>(pairs[d.firstPair].subsetIndex), streams,
                                                   range, false);
        }
        if (!streamsValid)
            continue;
        baseInstance.SetFloat(GetInstancingBaseInstanceName(), static_cast<float>(d.baseInstance) + 0.5f);
        device->SetShaderPropertiesCopied(baseInstance);
        range.instanceCount = static_cast<uint32_t>(d.nodeCount);
        range.baseInstance = d.baseInstance;
        device->DrawBuffers(streams.indexBuffer, streams.streams, static_cast<int>(streams.streamCount), &range, 1,
                            streams.vertexDeclaration, channels);
    }
}
