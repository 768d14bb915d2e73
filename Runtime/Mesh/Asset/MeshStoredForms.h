#pragma once
// How the mesh's parts are stored: submeshes (version 2), skin records, blend shapes and the vertex
// data block. Readers never trust what they read: a part that does not fit the mesh is dropped with
// an error naming the mesh, and the reading goes on past its bytes.

#include "Runtime/Mesh/Asset/PackedBitVector.h"
#include "Runtime/Mesh/Asset/SharedMeshData.h"
#include "Runtime/Mesh/BlendShapeData.h"
#include "Runtime/Mesh/BoneInfluence.h"
#include "Runtime/Mesh/VertexData.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"

// "Mesh '<name>' <what>; the data is damaged", logged as an error.
void LogDamagedMeshData(const char* meshName, const char* what);

// Structs stored field by field, never as a block; a stored one takes at least kMinimum bytes.
template<uint32_t kMinimum>
struct StoredStructTraits
{
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = kMinimum;
};

template<>
struct SerializeTraits<SubMesh> : StoredStructTraits<44>
{
    static const char* GetTypeName() { return "SubMesh"; }

    template<class TransferFunction>
    static void Transfer(SubMesh& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.firstByte, "firstByte");
        transfer.Transfer(data.indexCount, "indexCount");
        transfer.Transfer(data.topology, "topology");
        transfer.Transfer(data.firstVertex, "firstVertex");
        transfer.Transfer(data.vertexCount, "vertexCount");
        transfer.Transfer(data.localAABB, "localAABB");
        if constexpr (TransferFunction::kIsReading)
        {
            // The first version told strips from lists by a flag.
            if (transfer.IsStoredVersionAtMost(1))
            {
                uint32_t isTriStrip = 0;
                transfer.Transfer(isTriStrip, "isTriStrip");
                data.topology = isTriStrip != 0 ? kTopologyTriangleStrip : kTopologyTriangles;
            }
        }
    }
};

template<>
struct SerializeTraits<BoneInfluence> : PackedValueSerializeTraits<BoneInfluence, 32>
{
    static const char* GetTypeName() { return "BoneInfluence"; }
    template<class TransferFunction>
    static void Transfer(BoneInfluence& data, TransferFunction& transfer)
    {
        static const char* const kWeights[4] = {"weight[0]", "weight[1]", "weight[2]", "weight[3]"};
        static const char* const kBones[4] = {"boneIndex[0]", "boneIndex[1]", "boneIndex[2]", "boneIndex[3]"};
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(data.weight[i], kWeights[i]);
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(data.boneIndex[i], kBones[i]);
    }
};

template<>
struct SerializeTraits<BlendShapeVertex> : PackedValueSerializeTraits<BlendShapeVertex, 40>
{
    static const char* GetTypeName() { return "BlendShapeVertex"; }
    template<class TransferFunction>
    static void Transfer(BlendShapeVertex& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.vertex, "vertex");
        transfer.Transfer(data.normal, "normal");
        transfer.Transfer(data.tangent, "tangent");
        transfer.Transfer(data.index, "index");
    }
};

template<>
struct SerializeTraits<MeshBlendShape> : StoredStructTraits<12>
{
    static const char* GetTypeName() { return "MeshBlendShape"; }
    template<class TransferFunction>
    static void Transfer(MeshBlendShape& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.firstVertex, "firstVertex");
        transfer.Transfer(data.vertexCount, "vertexCount");
        transfer.Transfer(data.hasNormals, "hasNormals");
        transfer.Transfer(data.hasTangents, "hasTangents");
        transfer.Align();
    }
};

template<>
struct SerializeTraits<MeshBlendShapeChannel> : StoredStructTraits<16>
{
    static const char* GetTypeName() { return "MeshBlendShapeChannel"; }
    template<class TransferFunction>
    static void Transfer(MeshBlendShapeChannel& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.name, "name");
        transfer.Transfer(data.nameHash, "nameHash");
        transfer.Transfer(data.frameIndex, "frameIndex");
        transfer.Transfer(data.frameCount, "frameCount");
    }
};

template<>
struct SerializeTraits<BlendShapeData> : StoredStructTraits<16>
{
    static const char* GetTypeName() { return "BlendShapeData"; }
    template<class TransferFunction>
    static void Transfer(BlendShapeData& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.vertices, "vertices");
        transfer.Transfer(data.shapes, "shapes");
        transfer.Transfer(data.channels, "channels");
        transfer.Transfer(data.fullWeights, "fullWeights");
    }
};

template<>
struct SerializeTraits<VertexChannelLayout> : PackedValueSerializeTraits<VertexChannelLayout, 4>
{
    static const char* GetTypeName() { return "ChannelInfo"; }
    template<class TransferFunction>
    static void Transfer(VertexChannelLayout& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.stream, "stream");
        transfer.Transfer(data.offset, "offset");
        transfer.Transfer(data.format, "format");
        transfer.Transfer(data.dimension, "dimension");
    }
};

// The vertex data block of a mesh. Reading recomputes the layout from the stored channels (stored
// offsets are never used) and takes the stored byte count when it is at least the layout's.
struct StoredVertexData
{
    VertexData& data;
    const char* meshName;

    static const char* GetTypeName() { return "VertexData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// What reading found: the stored mask, the vertex count and the channels as stored. Lays the vertex
// data out for them and returns the buffer for the stored byte count, or null (the data emptied,
// the error logged) when they cannot describe vertex data.
uint8_t* LayOutStoredVertexData(VertexData& data, const char* meshName, uint32_t storedMask, uint32_t vertexCount,
                                const dynamic_array<ChannelInfo>& channels, uint32_t storedDataSize);

template<class TransferFunction>
void StoredVertexData::Transfer(TransferFunction& transfer)
{
    uint32_t mask = data.GetChannelMask();
    uint32_t vertexCount = data.GetVertexCount();
    transfer.Transfer(mask, "m_CurrentChannels");
    transfer.Transfer(vertexCount, "m_VertexCount");
    dynamic_array<ChannelInfo> channels(kMemTempAlloc);
    if constexpr (!TransferFunction::kIsReading)
        channels.assign(data.GetChannels(), data.GetChannels() + kVertexChannelCount);
    transfer.Transfer(channels, "m_Channels");
    uint32_t byteCount = data.GetData() != nullptr ? data.GetDataSize() : 0;
    transfer.TransferTypeless(&byteCount, "m_DataSize");
    if constexpr (TransferFunction::kIsReading)
    {
        uint8_t* bytes = LayOutStoredVertexData(data, meshName, mask, vertexCount, channels, byteCount);
        // Refused bytes are still passed over, so that the fields after them read.
        transfer.TransferTypelessData(byteCount, bytes);
    }
    else
    {
        transfer.TransferTypelessData(byteCount, data.GetData());
    }
    transfer.Align();
}
