// The mesh's stored form (version 8). Every kind unshares the geometry first and stores colours in
// r, g, b, a order, so a swizzled mesh is unswizzled around its fields and swizzled again after.

#include "Runtime/Mesh/Asset/Mesh.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Mesh/Asset/CompressedMesh.h"
#include "Runtime/Mesh/Asset/MeshStoredForms.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"

#include <algorithm>
#include <emmintrin.h>
#include <cstring>
#include <type_traits>

namespace
{
template<class TransferFunction>
void TransferByteArray(TransferFunction& transfer, dynamic_array<uint8_t>& bytes, const char* name)
{
    StoredByteArray stored{bytes};
    transfer.Transfer(stored, name);
}

void SwapUnitBytes(uint8_t* bytes, size_t size)
{
    for (size_t i = 0; i + 1 < size; i += 2)
        std::swap(bytes[i], bytes[i + 1]);
}

// The largest of count 16-bit indices at any alignment, eight lanes at a time (SSE2 has only a
// signed 16-bit maximum: the sign bit is flipped on the way in and out).
uint16_t LargestIndex(const uint8_t* indices, uint32_t count)
{
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    __m128i lanes = _mm_set1_epi16(static_cast<short>(0x8000));
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + 2 * size_t(i)));
        lanes = _mm_max_epi16(lanes, _mm_xor_si128(block, flip));
    }
    alignas(16) uint16_t lane[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lane), _mm_xor_si128(lanes, flip));
    uint16_t largest = 0;
    for (uint16_t value : lane)
        largest = std::max(largest, value);
    for (; i < count; ++i)
    {
        uint16_t index;
        memcpy(&index, indices + 2 * size_t(i), sizeof(index));
        largest = std::max(largest, index);
    }
    return largest;
}

// The submesh refers outside the index bytes or the vertices: it is kept as an empty one, so that
// strip conversion, bounds and batching read nothing outside.
bool SubMeshFits(const SubMesh& subMesh, const dynamic_array<uint8_t>& indexBytes, uint32_t vertexCount)
{
    if ((subMesh.firstByte & 1u) != 0)
        return false;
    if (uint64_t(subMesh.firstByte) + 2 * uint64_t(subMesh.indexCount) > indexBytes.size())
        return false;
    if (subMesh.indexCount != 0 && uint64_t(subMesh.firstVertex) + subMesh.vertexCount > vertexCount)
        return false;
    return subMesh.indexCount == 0 || LargestIndex(indexBytes.data() + subMesh.firstByte, subMesh.indexCount) < vertexCount;
}

bool BlendShapesFit(const BlendShapeData& shapes, uint32_t vertexCount)
{
    for (const MeshBlendShape& frame : shapes.shapes)
    {
        if (uint64_t(frame.firstVertex) + frame.vertexCount > shapes.vertices.size())
            return false;
    }
    for (const MeshBlendShapeChannel& channel : shapes.channels)
    {
        if (channel.frameIndex < 0 || channel.frameCount < 0)
            return false;
        const uint64_t end = uint64_t(channel.frameIndex) + uint64_t(channel.frameCount);
        if (end > shapes.shapes.size() || end > shapes.fullWeights.size())
            return false;
    }
    for (const BlendShapeVertex& entry : shapes.vertices)
    {
        if (entry.index >= vertexCount)
            return false;
    }
    return true;
}
} // namespace

void Mesh::SwapIndexBytes()
{
    SwapUnitBytes(m_SharedData->m_IndexBuffer.data(), m_SharedData->m_IndexBuffer.size());
}

void Mesh::DropDamagedStoredParts()
{
    SharedMeshData& shared = *m_SharedData;
    const uint32_t vertexCount = shared.vertexData.GetVertexCount();
    if (!shared.m_Skin.empty() && shared.m_Skin.size() != vertexCount)
    {
        LogDamagedMeshData(GetName(), "has bone weights for another vertex count");
        shared.m_Skin.free_memory();
    }
    for (SubMesh& subMesh : shared.m_SubMeshes)
    {
        if (SubMeshFits(subMesh, shared.m_IndexBuffer, vertexCount))
            continue;
        LogDamagedMeshData(GetName(), "has a submesh outside its indices or vertices");
        subMesh.indexCount = 0;
        subMesh.firstVertex = 0;
        subMesh.vertexCount = 0;
    }
    if (!BlendShapesFit(m_Shapes, vertexCount))
    {
        LogDamagedMeshData(GetName(), "has blend shapes outside their frames or vertices");
        m_Shapes.Clear();
    }
}

namespace
{
// The array's values into the channel, for the vertices both have; nothing when the channel is
// missing or cannot hold them.
template<class T>
void CopyIntoChannel(VertexData& data, int channel, const dynamic_array<T>& values, uint8_t format, uint8_t dimension)
{
    if (values.empty() || !data.HasChannel(channel) || data.GetData() == nullptr)
        return;
    const ChannelInfo& info = data.GetChannel(channel);
    if (info.format != format || info.dimension < dimension)
        return;
    const uint32_t count = std::min<uint32_t>(data.GetVertexCount(), static_cast<uint32_t>(values.size()));
    for (uint32_t v = 0; v < count; ++v)
        memcpy(data.GetChannelPointer(channel, v), &values[v], sizeof(T));
}
} // namespace

void Mesh::ReadOldVertexArrays(SafeBinaryReader& transfer)
{
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<Vector2f> uv0(kMemTempAlloc);
    dynamic_array<Vector2f> uv1(kMemTempAlloc);
    dynamic_array<Vector4f> tangents(kMemTempAlloc);
    dynamic_array<Vector3f> normals(kMemTempAlloc);
    dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
    transfer.Transfer(vertices, "m_Vertices");
    transfer.Transfer(uv0, "m_UV");
    transfer.Transfer(uv1, "m_UV1");
    transfer.Transfer(tangents, "m_Tangents");
    transfer.Transfer(normals, "m_Normals");
    transfer.Transfer(colors, "m_Colors");

    uint32_t channels = 0;
    channels |= vertices.empty() ? 0u : 1u << kVertexChannelVertex;
    channels |= normals.empty() ? 0u : 1u << kVertexChannelNormal;
    channels |= colors.empty() ? 0u : 1u << kVertexChannelColor;
    channels |= uv0.empty() ? 0u : 1u << kVertexChannelTexCoord0;
    channels |= uv1.empty() ? 0u : 1u << kVertexChannelTexCoord1;
    channels |= tangents.empty() ? 0u : 1u << kVertexChannelTangent;
    ResizeVertices(static_cast<uint32_t>(vertices.size()), channels);

    VertexData& data = m_SharedData->vertexData;
    CopyIntoChannel(data, kVertexChannelVertex, vertices, kVertexFormatFloat, 3);
    CopyIntoChannel(data, kVertexChannelNormal, normals, kVertexFormatFloat, 3);
    CopyIntoChannel(data, kVertexChannelTexCoord0, uv0, kVertexFormatFloat, 2);
    CopyIntoChannel(data, kVertexChannelTexCoord1, uv1, kVertexFormatFloat, 2);
    CopyIntoChannel(data, kVertexChannelTangent, tangents, kVertexFormatFloat, 4);
    CopyIntoChannel(data, kVertexChannelColor, colors, kVertexFormatUNorm8, 4);
}

template<class TransferFunction>
void Mesh::TransferBakedCollisionMeshes(TransferFunction& transfer)
{
    // This runtime bakes nothing: the arrays are written empty, and read ones go to the physics
    // module, which alone knows their format.
    dynamic_array<uint8_t> convex(kMemTempAlloc);
    dynamic_array<uint8_t> triangles(kMemTempAlloc);
    TransferByteArray(transfer, convex, "m_BakedConvexCollisionMesh");
    TransferByteArray(transfer, triangles, "m_BakedTriangleCollisionMesh");
    if constexpr (TransferFunction::kIsReading)
    {
        PhysicsInterface* physics = GetPhysicsInterface();
        if (physics == nullptr || (convex.empty() && triangles.empty()))
            return;
        PhysicsMeshShape* convexShape =
            convex.empty() ? nullptr : physics->CreateKitMeshFromBytes(true, convex.data(), static_cast<uint32_t>(convex.size()));
        PhysicsMeshShape* triangleShape =
            triangles.empty() ? nullptr
                              : physics->CreateKitMeshFromBytes(false, triangles.data(), static_cast<uint32_t>(triangles.size()));
        m_CollisionData.SetShapes(convexShape, triangleShape);
    }
}

template<class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.SetVersion(8);
    UnshareDataIfNeeded();
    const bool swizzled = (m_Flags & kMeshColorsSwizzled) != 0;
    if (swizzled)
        UnswizzleColors(true);

    SharedMeshData& shared = *m_SharedData;
    transfer.Transfer(shared.m_SubMeshes, "m_SubMeshes");
    transfer.Transfer(m_Shapes, "m_Shapes");
    transfer.Transfer(shared.m_BindPose, "m_BindPose");
    transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes");
    transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash");
    transfer.Transfer(m_MeshCompression, "m_MeshCompression");
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Transfer(m_KeepVertices, "m_KeepVertices");
    transfer.Transfer(m_KeepIndices, "m_KeepIndices");
    transfer.Align();

    // The in-memory copy always carries the plain fields; a compressed stored mesh keeps its
    // indices, skin and vertices in m_CompressedMesh and leaves the plain fields empty.
    const bool compressed = m_MeshCompression != 0 && !transfer.HasFlag(kTransferFlagCopyInMemory);
    CompressedMesh compressedMesh;
    StoredVertexData vertexData{shared.vertexData, GetName()};
    if constexpr (TransferFunction::kIsReading)
    {
        if (compressed)
        {
            dynamic_array<uint8_t> indices(kMemTempAlloc);
            dynamic_array<BoneInfluence> skin(kMemTempAlloc);
            VertexData plain;
            StoredVertexData plainData{plain, GetName()};
            TransferByteArray(transfer, indices, "m_IndexBuffer");
            transfer.Transfer(skin, "m_Skin");
            transfer.Transfer(plainData, "m_VertexData");
            transfer.Align();
        }
        else
        {
            TransferByteArray(transfer, shared.m_IndexBuffer, "m_IndexBuffer");
            if (transfer.ConvertsByteOrder())
                SwapIndexBytes();
            transfer.Transfer(shared.m_Skin, "m_Skin");
            bool oldLayout = false;
            if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
            {
                oldLayout = transfer.IsStoredVersionAtMost(5);
                if (oldLayout)
                    ReadOldVertexArrays(transfer);
            }
            if (!oldLayout)
            {
                transfer.Transfer(vertexData, "m_VertexData");
                transfer.Align();
                if (transfer.ConvertsByteOrder())
                    shared.vertexData.SwapEndianness();
            }
        }
        transfer.Transfer(compressedMesh, "m_CompressedMesh");
    }
    else if (compressed)
    {
        dynamic_array<uint8_t> indices(kMemTempAlloc);
        dynamic_array<BoneInfluence> skin(kMemTempAlloc);
        VertexData plain;
        StoredVertexData plainData{plain, GetName()};
        TransferByteArray(transfer, indices, "m_IndexBuffer");
        transfer.Transfer(skin, "m_Skin");
        transfer.Transfer(plainData, "m_VertexData");
        transfer.Align();
        // A type tree has the same shape whatever the form holds.
        if constexpr (TransferFunction::kIsWriting)
            compressedMesh.Encode(*this, GetMeshCompressionBits(m_MeshCompression));
        transfer.Transfer(compressedMesh, "m_CompressedMesh");
    }
    else if (transfer.ConvertsByteOrder())
    {
        // The other byte order stores 16-bit indices and float components reversed.
        dynamic_array<uint8_t> indices(shared.m_IndexBuffer, kMemTempAlloc);
        SwapUnitBytes(indices.data(), indices.size());
        TransferByteArray(transfer, indices, "m_IndexBuffer");
        transfer.Transfer(shared.m_Skin, "m_Skin");
        VertexData swapped;
        swapped.CopyFrom(shared.vertexData, shared.vertexData.GetChannelMask());
        swapped.SwapEndianness();
        StoredVertexData swappedData{swapped, GetName()};
        transfer.Transfer(swappedData, "m_VertexData");
        transfer.Align();
        transfer.Transfer(compressedMesh, "m_CompressedMesh");
    }
    else
    {
        TransferByteArray(transfer, shared.m_IndexBuffer, "m_IndexBuffer");
        transfer.Transfer(shared.m_Skin, "m_Skin");
        transfer.Transfer(vertexData, "m_VertexData");
        transfer.Align();
        transfer.Transfer(compressedMesh, "m_CompressedMesh");
    }

    if (swizzled)
    {
        SwapColorBytes();
        m_Flags |= kMeshColorsSwizzled;
    }
    if constexpr (TransferFunction::kIsReading)
    {
        // After the swizzle is restored: decoding sets the colour order itself. A checked read of
        // data stored without the form keeps what the mesh holds.
        if (compressed && compressedMesh.m_WasRead)
            compressedMesh.Decode(*this);
    }

    transfer.Transfer(m_LocalAABB, "m_LocalAABB");
    transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags");
    TransferBakedCollisionMeshes(transfer);

    if constexpr (TransferFunction::kIsReading)
    {
        DropDamagedStoredParts();
        m_Flags |= kMeshVertexDataChanged | kMeshIndexDataChanged;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Mesh);
