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

#include <array>
#include <cmath>
#include <cstring>
#include <utility>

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

const uint8_t* MaterialValueOf(const ShaderPropertySheet* material, ShaderPropertyKind kind, int32_t name)
{
    const int index = material != nullptr ? material->Find(kind, name) : -1;
    return index >= 0 ? material->GetValueAddress(index) : reinterpret_cast<const uint8_t*>(kDefaultInstanceValue);
}

// Where one instance sheet's values go, resolved once for the sheet so that each node is written in
// one visit: the transform and fade arrays by name, every other array with the element its group's
// block holds it at (or the material's value).
class InstanceValueWriter
{
public:
    InstanceValueWriter(const InstancingLayout& layout, ShaderPropertySheet& sheet)
        : m_Others(kMemTempAlloc)
    {
        const int32_t lodFade = GetInstancingLODFadeName();
        const int32_t objectToWorld = GetInstancingObjectToWorldName();
        const int32_t worldToObject = GetInstancingWorldToObjectName();
        const int end = sheet.GetKindEnd(kShaderPropertyMatrix);
        m_Others.reserve(static_cast<size_t>(end - sheet.GetKindBegin(kShaderPropertyFloat)));
        for (int property = sheet.GetKindBegin(kShaderPropertyFloat); property < end; ++property)
        {
            const ShaderPropertyKind kind = property < sheet.GetKindEnd(kShaderPropertyFloat)    ? kShaderPropertyFloat
                                            : property < sheet.GetKindEnd(kShaderPropertyVector) ? kShaderPropertyVector
                                                                                                 : kShaderPropertyMatrix;
            const int32_t name = sheet.GetNameAt(property);
            uint8_t* values = sheet.GetValueAddress(property);
            if (kind == kShaderPropertyFloat && name == lodFade)
                m_Fades = reinterpret_cast<float*>(values);
            else if (kind == kShaderPropertyMatrix && name == objectToWorld)
                m_Matrices = values;
            else if (kind == kShaderPropertyMatrix && name == worldToObject)
                m_Inverses = values;
            else
                m_Others.push_back(OtherArray{values, ElementBytesOf(kind), kind, name, -1,
                                              MaterialValueOf(layout.materialProperties, kind, name)});
        }
    }

    // Blocks of one layout hold the same names at the same entries, so the entries found in the
    // group's first block serve every block of the group (-1: the group's block lacks the property).
    void StartGroup(const ShaderPropertySheet* groupBlock)
    {
        for (OtherArray& other : m_Others)
            other.blockEntry = groupBlock != nullptr ? groupBlock->Find(other.kind, other.name) : -1;
    }

    // The arrays every node writes whatever its block: null when the sheet lacks them.
    struct NodeArrays
    {
        float* fades;
        uint8_t* matrices;
        uint8_t* inverses;
    };
    NodeArrays GetNodeArrays() const { return NodeArrays{m_Fades, m_Matrices, m_Inverses}; }

    // Which of the arrays the sheet holds, as kWrites bits: the walk over the nodes is made once for
    // each set, so that no node tests for arrays the sheet lacks.
    enum : unsigned { kWritesFades = 1, kWritesMatrices = 2, kWritesInverses = 4, kReadsBlocks = 8, kWriteSets = 16 };
    unsigned GetWrites() const
    {
        return (m_Fades != nullptr ? kWritesFades : 0u) | (m_Matrices != nullptr ? kWritesMatrices : 0u) |
               (m_Inverses != nullptr ? kWritesInverses : 0u) | (!m_Others.empty() ? kReadsBlocks : 0u);
    }

    void Write(uint32_t element, const RenderNode& node)
    {
        const NodeArrays arrays = GetNodeArrays();
        if (arrays.fades != nullptr)
            WriteFade(arrays, element, node);
        if (arrays.matrices != nullptr)
            WriteMatrix(arrays, element, node);
        if (arrays.inverses != nullptr)
            WriteInverse(arrays, element, node);
        WriteBlockValues(element, node);
    }

    // The arrays are passed by value: the byte copies may alias any member, and the walk keeps
    // these pointers in registers across them.
    static void WriteFade(const NodeArrays arrays, uint32_t element, const RenderNode& node)
    {
        arrays.fades[element] = QuantisedLODFade(node.lodFade);
    }
    static void WriteMatrix(const NodeArrays arrays, uint32_t element, const RenderNode& node)
    {
        memcpy(arrays.matrices + element * kMatrixBytes, node.block.worldMatrix.GetPtr(), kMatrixBytes);
    }
    static void WriteInverse(const NodeArrays arrays, uint32_t element, const RenderNode& node)
    {
        Matrix4x4f inverse;
        Matrix4x4f::InvertAffine(node.block.worldMatrix, inverse);
        memcpy(arrays.inverses + element * kMatrixBytes, inverse.GetPtr(), kMatrixBytes);
    }

    void WriteBlockValues(uint32_t element, const RenderNode& node) const
    {
        for (const OtherArray& other : m_Others)
            memcpy(other.values + element * other.elementBytes, SourceOf(other, node.block.customProperties),
                   other.elementBytes);
    }

private:
    struct OtherArray
    {
        uint8_t* values;
        size_t elementBytes;
        ShaderPropertyKind kind;
        int32_t name;
        int blockEntry;
        const uint8_t* materialValue;
    };

    static const uint8_t* SourceOf(const OtherArray& other, const ShaderPropertySheet* block)
    {
        if (other.blockEntry < 0)
            return other.materialValue;
        // A block whose entry is not this property after all (a layout hash that collided) gives
        // the default rather than another property's bytes.
        return block != nullptr && other.blockEntry < block->GetPropertyCount() &&
                       block->GetNameAt(other.blockEntry) == other.name
                   ? block->GetValueAddress(other.blockEntry)
                   : reinterpret_cast<const uint8_t*>(kDefaultInstanceValue);
    }

    float* m_Fades = nullptr;
    uint8_t* m_Matrices = nullptr;
    uint8_t* m_Inverses = nullptr;
    dynamic_array<OtherArray> m_Others;
};

// A stretch of a batch that one draw covers.
struct InstancedDraw
{
    int firstPair;
    int nodeCount;
    uint32_t baseInstance;
    bool newStreams;
};

// What a node must share with its predecessor to stay in its draw: mesh and sub-mesh.
struct DrawKey
{
    uint32_t mesh;
    int32_t subset;
    bool operator==(const DrawKey&) const = default;
};

DrawKey DrawKeyOf(const RenderNode* nodeData, const RenderNodeBatchEntry& pair)
{
    return DrawKey{nodeData[pair.nodeIndex].kindData, pair.subsetIndex};
}

// ... and to stay in its fill group: the block's value size and layout. The same block gives the
// same size, so only a different block is looked into.
struct GroupKey
{
    const ShaderPropertySheet* block;
    size_t valueBytes;
    uint32_t layoutHash;
};

size_t BlockValueSize(const ShaderPropertySheet* block)
{
    return block != nullptr ? block->GetValueByteSize() : 0;
}

bool StaysInGroup(const GroupKey& group, const RenderNode& node)
{
    const ShaderPropertySheet* block = node.block.customProperties;
    return node.customPropertiesLayoutHash == group.layoutHash &&
           (block == group.block || BlockValueSize(block) == group.valueBytes);
}

// Writes every node of the batch [batchStart, batchEnd) and splits it into draws. drawKey holds the
// key of the draw before the batch, so that a draw that only continues into a new batch keeps its
// streams. Each draw's nodes are written in a loop of their own that compares one key a node, out of
// line and made for the sheet's set of arrays: few values stay live there and no node tests for an
// array, so the loads of the nodes ahead overlap.
using BatchWalk = void (*)(InstanceValueWriter& writer, const RenderNode* nodeData, const RenderNodeBatchEntry* pairs,
                           int batchStart, int batchEnd, DrawKey& drawKey, dynamic_array<InstancedDraw>& draws);

template <unsigned kWrites>
[[gnu::noinline]] void WalkBatchWriting(InstanceValueWriter& writer, const RenderNode* nodeData,
                                        const RenderNodeBatchEntry* pairs, int batchStart, int batchEnd, DrawKey& drawKey,
                                        dynamic_array<InstancedDraw>& draws)
{
    using Writer = InstanceValueWriter;
    const Writer::NodeArrays arrays = writer.GetNodeArrays();
    GroupKey groupKey = {};
    for (int drawFirst = batchStart; drawFirst < batchEnd;)
    {
        const DrawKey key = DrawKeyOf(nodeData, pairs[drawFirst]);
        const bool newStreams = drawFirst == 0 || key != drawKey;
        drawKey = key;
        int i = drawFirst;
        do
        {
            const RenderNode& node = nodeData[pairs[i].nodeIndex];
            const uint32_t element = static_cast<uint32_t>(i - batchStart);
            if constexpr ((kWrites & Writer::kWritesFades) != 0)
                Writer::WriteFade(arrays, element, node);
            if constexpr ((kWrites & Writer::kWritesMatrices) != 0)
                Writer::WriteMatrix(arrays, element, node);
            if constexpr ((kWrites & Writer::kWritesInverses) != 0)
                Writer::WriteInverse(arrays, element, node);
            if constexpr ((kWrites & Writer::kReadsBlocks) != 0)
            {
                // Only the arrays taken from blocks differ between groups: without them a group
                // changes nothing and is not followed.
                if (i == batchStart || !StaysInGroup(groupKey, node))
                {
                    groupKey = GroupKey{node.block.customProperties, BlockValueSize(node.block.customProperties),
                                        node.customPropertiesLayoutHash};
                    writer.StartGroup(node.block.customProperties);
                }
                writer.WriteBlockValues(element, node);
            }
            ++i;
        } while (i < batchEnd && DrawKeyOf(nodeData, pairs[i]) == key);
        draws.push_back(InstancedDraw{drawFirst, i - drawFirst, static_cast<uint32_t>(drawFirst - batchStart), newStreams});
        drawFirst = i;
    }
}

template <unsigned... kSets>
constexpr std::array<BatchWalk, sizeof...(kSets)> MakeBatchWalks(std::integer_sequence<unsigned, kSets...>)
{
    return {&WalkBatchWriting<kSets>...};
}

constexpr std::array<BatchWalk, InstanceValueWriter::kWriteSets> kBatchWalks =
    MakeBatchWalks(std::make_integer_sequence<unsigned, InstanceValueWriter::kWriteSets>());
} // namespace

void FillInstanceValues(const InstancingLayout& layout, ShaderPropertySheet& sheet, uint32_t offset,
                        const RenderNodeBatchEntry* pairs, int count, const RenderNodeQueue& nodes)
{
    if (count <= 0)
        return;
    InstanceValueWriter writer(layout, sheet);
    writer.StartGroup(nodes.GetNode(pairs[0].nodeIndex).block.customProperties);
    for (int i = 0; i < count; ++i)
        writer.Write(offset + static_cast<uint32_t>(i), nodes.GetNode(pairs[i].nodeIndex));
}

void RenderNodesInstanced(const InstancingLayout& layout, RenderNodeQueue& nodes, const RenderNodeBatchEntry* pairs,
                          int count, const uint32_t* channels)
{
    GfxDevice* device = GetGfxDevice();
    const uint32_t maximum = layout.maxInstanceCount;
    if (device == nullptr || pairs == nullptr || count <= 0 || maximum == 0)
        return;
    const RenderNode* const nodeData = nodes.GetNodeData();
    const RenderNode& first = nodeData[pairs[0].nodeIndex];
    device->SetBackfaceMode((first.block.transformType & kOddNegativeScaleTransform) != 0);

    // A batch holds min(nodes left, maximum) nodes whatever its draws and groups, so its sheet is
    // made before the walk and each node's values are written as its keys are compared: one pass
    // over the nodes splits the batch into draws and fills it group by group.
    ShaderPropertySheet baseInstance(kMemTempAlloc);
    baseInstance.SetFloat(GetInstancingBaseInstanceName(), 0.0f);
    dynamic_array<InstancedDraw> draws(kMemTempAlloc);
    MeshDrawBuffers streams;
    DrawBuffersRange range = {};
    bool streamsValid = false;
    DrawKey drawKey = DrawKeyOf(nodeData, pairs[0]);
    for (int batchStart = 0; batchStart < count;)
    {
        const uint32_t left = static_cast<uint32_t>(count - batchStart);
        const int batchEnd = batchStart + static_cast<int>(left < maximum ? left : maximum);
        ShaderPropertySheet* sheet = layout.CreateInstanceSheet(static_cast<uint32_t>(batchEnd - batchStart));
        InstanceValueWriter writer(layout, *sheet);
        draws.clear();
        kBatchWalks[writer.GetWrites()](writer, nodeData, pairs, batchStart, batchEnd, drawKey, draws);
        device->SetShaderPropertiesShared(*sheet);
        sheet->Release();

        for (const InstancedDraw& d : draws)
        {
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
        batchStart = batchEnd;
    }
}
