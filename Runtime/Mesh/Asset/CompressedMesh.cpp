#include "Runtime/Mesh/Asset/CompressedMesh.h"

#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/MeshInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const MeshCompressionBits kCompressionBits[4] = {
    {-1, -1, -1, -1},
    {20, 8, 16, 8},
    {16, 8, 10, 6},
    {10, 6, 8, 4},
};

const int kCompressedTexCoordSets = 4;

// The texture-coordinate dimensions the UV info records; without one (data from before it),
// set 0 when there are UVs and set 1 when there are two per vertex more, both of 2.
void GetStoredUVDimensions(const CompressedMesh& compressed, uint64_t vertexCount, uint32_t dimensions[kCompressedTexCoordSets])
{
    for (int k = 0; k < kCompressedTexCoordSets; ++k)
    {
        const uint32_t nibble = (compressed.m_UVInfo >> (4 * k)) & 0xF;
        dimensions[k] = (nibble & 4) != 0 ? (nibble & 3) + 1 : 0;
    }
    if (compressed.m_UVInfo == 0)
    {
        dimensions[0] = compressed.m_UV.m_NumItems != 0 ? 2 : 0;
        dimensions[1] = compressed.m_UV.m_NumItems == 4 * vertexCount ? 2 : 0;
    }
}

// Splits each vertex's unit vector into its (x, y) and the sign of its z (and of w): packs of
// `components` floats in, pairs and flags out.
void SplitUnitVectors(const float* vectors, uint32_t components, uint32_t count, dynamic_array<float>& pairs,
                      dynamic_array<uint32_t>& signs)
{
    const uint32_t flags = components - 2;
    pairs.resize_uninitialized(size_t(2) * count);
    signs.resize_uninitialized(size_t(flags) * count);
    for (uint32_t v = 0; v < count; ++v)
    {
        const float* c = vectors + size_t(components) * v;
        pairs[2 * size_t(v)] = c[0];
        pairs[2 * size_t(v) + 1] = c[1];
        for (uint32_t f = 0; f < flags; ++f)
            signs[size_t(flags) * v + f] = c[2 + f] > 0.0f ? 1 : 0;
    }
}

// z from x and y of a unit vector; a pair outside the unit circle is pulled onto it with z 0.
void RebuildUnitVector(float& x, float& y, float& z, bool positive)
{
    const float r = (1.0f - x * x) - y * y;
    if (r >= 0.0f)
        z = std::sqrt(r);
    else
    {
        z = 0.0f;
        const float length = std::sqrt(x * x + y * y);
        x /= length;
        y /= length;
    }
    if (!positive)
        z = -z;
}

// The skin scheme: one to three weights in 31ths that add up to 31 and one to four bone indices a
// vertex; the fourth weight is implied.
void EncodeSkin(const dynamic_array<BoneInfluence>& skin, dynamic_array<uint32_t>& weights,
                dynamic_array<uint32_t>& bones)
{
    for (const BoneInfluence& influence : skin)
    {
        const int last = influence.weight[3] != 0.0f   ? 3
                         : influence.weight[2] != 0.0f ? 2
                         : influence.weight[1] != 0.0f ? 1
                                                       : 0;
        uint32_t sum = 0;
        int written = 0;
        for (int j = 0; j < 3; ++j)
        {
            const uint32_t q = static_cast<uint32_t>(influence.weight[j] * 31.0f);
            weights.push_back(q);
            bones.push_back(static_cast<uint32_t>(influence.boneIndex[j]));
            sum += q;
            written = j + 1;
            if (j + 1 > last || sum > 30)
                break;
        }
        if (sum > 30)
            continue;
        if (last == 3)
            bones.push_back(static_cast<uint32_t>(influence.boneIndex[3]));
        else
            weights[weights.size() - 1] += 31 - sum;
        (void)written;
    }
}

// The skin of vertexCount vertices from the decoded lists; false when a vertex needs a weight or a
// bone index past the lists.
bool DecodeSkin(const dynamic_array<uint32_t>& weights, const dynamic_array<uint32_t>& bones, uint32_t vertexCount,
                dynamic_array<BoneInfluence>& skin)
{
    skin.resize(vertexCount);
    if (skin.size() != vertexCount)
        return false;
    size_t w = 0;
    size_t b = 0;
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        BoneInfluence& out = skin[v];
        uint32_t sum = 0;
        for (int e = 0;;)
        {
            if (w >= weights.size() || b >= bones.size())
                return false;
            const uint32_t weight = weights[w++];
            out.weight[e] = static_cast<float>(weight / 31.0);
            out.boneIndex[e] = static_cast<int>(bones[b++]);
            sum += weight;
            ++e;
            if (sum >= 31)
                break; // the entries left keep weight 0 and bone 0
            if (e == 3)
            {
                if (b >= bones.size())
                    return false;
                out.weight[3] = static_cast<float>((31 - sum) / 31.0);
                out.boneIndex[3] = static_cast<int>(bones[b++]);
                break;
            }
        }
    }
    return true;
}
} // namespace

MeshCompressionBits GetMeshCompressionBits(int level)
{
    return kCompressionBits[std::clamp(level, 0, 3)];
}

void CompressedMesh::Clear()
{
    m_Vertices.Clear();
    m_UV.Clear();
    m_Normals.Clear();
    m_NormalSigns.Clear();
    m_Tangents.Clear();
    m_TangentSigns.Clear();
    m_FloatColors.Clear();
    m_Weights.Clear();
    m_BoneIndices.Clear();
    m_Triangles.Clear();
    m_UVInfo = 0;
    m_WasRead = false;
}

void CompressedMesh::Encode(const Mesh& mesh, const MeshCompressionBits& bits)
{
    const VertexData& vertexData = mesh.GetVertexData();
    const SharedMeshData& shared = mesh.GetSharedData();
    const uint32_t n = vertexData.GetVertexCount();

    dynamic_array<float> values(kMemTempAlloc);
    if (vertexData.HasChannel(kVertexChannelVertex))
    {
        values.resize_uninitialized(size_t(3) * n);
        mesh.GetVertices(reinterpret_cast<Vector3f*>(values.data()));
        m_Vertices.Encode(values.data(), 3, 3 * sizeof(float), n, bits.position, false);
    }

    const uint32_t indexCount = static_cast<uint32_t>(shared.m_IndexBuffer.size() / 2);
    dynamic_array<uint16_t> indices(indexCount, kMemTempAlloc);
    if (indexCount != 0)
        memcpy(indices.data(), shared.m_IndexBuffer.data(), size_t(indexCount) * 2);
    m_Triangles.Encode(indices.data(), indexCount);

    uint32_t dimensions[kCompressedTexCoordSets] = {};
    uint64_t totalDimension = 0;
    for (int k = 0; k < kCompressedTexCoordSets; ++k)
    {
        const int channel = kVertexChannelTexCoord0 + k;
        if (!vertexData.HasChannel(channel))
            continue;
        dimensions[k] = vertexData.GetChannel(channel).dimension;
        m_UVInfo |= ((dimensions[k] - 1) | 4u) << (4 * k);
        totalDimension += dimensions[k];
    }
    if (totalDimension * n != 0)
    {
        values.resize_uninitialized(size_t(totalDimension * n));
        size_t offset = 0;
        for (int k = 0; k < kCompressedTexCoordSets; ++k)
        {
            if (dimensions[k] == 0)
                continue;
            mesh.GetUVs(k, values.data() + offset, static_cast<int>(dimensions[k]));
            offset += size_t(dimensions[k]) * n;
        }
        m_UV.Encode(values.data(), static_cast<uint32_t>(totalDimension * n), 0, 1, bits.uv, true);
    }

    dynamic_array<float> pairs(kMemTempAlloc);
    dynamic_array<uint32_t> signs(kMemTempAlloc);
    if (vertexData.HasChannel(kVertexChannelNormal))
    {
        values.resize_uninitialized(size_t(3) * n);
        mesh.GetNormals(reinterpret_cast<Vector3f*>(values.data()));
        SplitUnitVectors(values.data(), 3, n, pairs, signs);
        m_Normals.Encode(pairs.data(), 2, 8, n, bits.normal, false);
        m_NormalSigns.Encode(signs.data(), n);
    }
    if (vertexData.HasChannel(kVertexChannelTangent))
    {
        values.resize_uninitialized(size_t(4) * n);
        mesh.GetTangents(reinterpret_cast<Vector4f*>(values.data()));
        SplitUnitVectors(values.data(), 4, n, pairs, signs);
        m_Tangents.Encode(pairs.data(), 2, 8, n, bits.normal, false);
        m_TangentSigns.Encode(signs.data(), 2 * n);
    }
    if (vertexData.HasChannel(kVertexChannelColor))
    {
        values.resize_uninitialized(size_t(4) * n);
        mesh.GetColors(values.data());
        m_FloatColors.Encode(values.data(), 4, 16, n, bits.color, false);
    }
    if (!shared.m_Skin.empty())
    {
        dynamic_array<uint32_t> weights(kMemTempAlloc);
        dynamic_array<uint32_t> bones(kMemTempAlloc);
        EncodeSkin(shared.m_Skin, weights, bones);
        m_Weights.Encode(weights.data(), static_cast<uint32_t>(weights.size()));
        m_BoneIndices.Encode(bones.data(), static_cast<uint32_t>(bones.size()));
    }
}

bool CompressedMesh::IsConsistent() const
{
    const PackedBitVectorFloat* floats[] = {&m_Vertices, &m_UV, &m_Normals, &m_Tangents, &m_FloatColors};
    const PackedBitVectorInt* ints[] = {&m_NormalSigns, &m_TangentSigns, &m_Weights, &m_BoneIndices, &m_Triangles};
    for (const PackedBitVectorFloat* vector : floats)
    {
        if (!vector->HoldsItems())
            return false;
    }
    for (const PackedBitVectorInt* vector : ints)
    {
        if (!vector->HoldsItems())
            return false;
    }
    if (m_Vertices.m_NumItems % 3 != 0)
        return false;
    const uint64_t n = m_Vertices.m_NumItems / 3;
    // A vector of bit size 0 holds any count in no bytes: what is sized from the counts is bounded
    // by the vertices a mesh can have and what a vertex uses (at most three stored weights, the
    // fourth following from them, and four bone indices).
    if (n > meshinternal::kMaxVertexCount || m_Weights.m_NumItems > 3 * n || m_BoneIndices.m_NumItems > 4 * n)
        return false;
    if (m_Normals.m_NumItems != 0 && (m_Normals.m_NumItems != 2 * n || m_NormalSigns.m_NumItems != n))
        return false;
    if (m_Tangents.m_NumItems != 0 && (m_Tangents.m_NumItems != 2 * n || m_TangentSigns.m_NumItems != 2 * n))
        return false;
    if (m_FloatColors.m_NumItems != 0 && m_FloatColors.m_NumItems != 4 * n)
        return false;
    uint32_t dimensions[kCompressedTexCoordSets];
    GetStoredUVDimensions(*this, n, dimensions);
    const uint64_t uvItems = n * (uint64_t(dimensions[0]) + dimensions[1] + dimensions[2] + dimensions[3]);
    return uvItems <= m_UV.m_NumItems;
}

bool CompressedMesh::Decode(Mesh& mesh) const
{
    // Indices of bit size 0 are all 0 and bounded by nothing stored: no more than the mesh's submeshes
    // take from the index buffer.
    uint64_t submeshIndexEnd = 0;
    for (uint32_t s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        const SubMesh& submesh = mesh.GetSubMesh(s);
        submeshIndexEnd = std::max(submeshIndexEnd, uint64_t(submesh.firstByte) / 2 + submesh.indexCount);
    }
    if (!IsConsistent() || (m_Triangles.m_BitSize == 0 && m_Triangles.m_NumItems > submeshIndexEnd))
    {
        EmitLogMessage("Corrupt compressed mesh", 0, "", 0, kLogModeError, 0, 0, 0);
        return false;
    }
    // Everything is rebuilt aside first, so that damage found on the way leaves the mesh as it was.
    const uint32_t n = m_Vertices.m_NumItems / 3;
    dynamic_array<BoneInfluence> skin(kMemGeometry);
    if (m_Weights.m_NumItems != 0)
    {
        dynamic_array<uint32_t> weights(kMemTempAlloc);
        dynamic_array<uint32_t> bones(kMemTempAlloc);
        weights.resize_uninitialized(m_Weights.m_NumItems);
        bones.resize_uninitialized(m_BoneIndices.m_NumItems);
        bool decoded = weights.size() == m_Weights.m_NumItems && bones.size() == m_BoneIndices.m_NumItems;
        if (decoded)
        {
            m_Weights.Decode(weights.data());
            m_BoneIndices.Decode(bones.data());
            decoded = DecodeSkin(weights, bones, n, skin);
        }
        if (!decoded)
        {
            EmitLogMessage("Corrupt compressed mesh", 0, "", 0, kLogModeError, 0, 0, 0);
            return false;
        }
    }

    dynamic_array<uint8_t> indexBytes(kMemGeometry);
    indexBytes.resize_uninitialized(size_t(m_Triangles.m_NumItems) * 2);
    if (indexBytes.size() != size_t(m_Triangles.m_NumItems) * 2)
        return false;
    // The allocator's blocks are aligned for 16-bit values.
    if (!indexBytes.empty())
        m_Triangles.Decode(reinterpret_cast<uint16_t*>(indexBytes.data()));

    VertexChannelFormatInfo formats[kVertexChannelCount];
    std::copy(GetDefaultVertexChannelFormats(), GetDefaultVertexChannelFormats() + kVertexChannelCount, formats);
    uint32_t channels = 0;
    channels |= m_Vertices.m_NumItems != 0 ? 1u << kVertexChannelVertex : 0u;
    channels |= m_Normals.m_NumItems != 0 ? 1u << kVertexChannelNormal : 0u;
    channels |= m_FloatColors.m_NumItems != 0 ? 1u << kVertexChannelColor : 0u;
    channels |= m_Tangents.m_NumItems != 0 ? 1u << kVertexChannelTangent : 0u;
    uint32_t dimensions[kCompressedTexCoordSets];
    GetStoredUVDimensions(*this, n, dimensions);
    for (int k = 0; k < kCompressedTexCoordSets; ++k)
    {
        if (dimensions[k] == 0)
            continue;
        channels |= 1u << (kVertexChannelTexCoord0 + k);
        formats[kVertexChannelTexCoord0 + k] = {kVertexFormatFloat, static_cast<uint8_t>(dimensions[k])};
    }
    const bool floatColors = m_FloatColors.m_NumItems != 0 &&
                             (m_FloatColors.m_Start < 0.0f || m_FloatColors.m_Start + m_FloatColors.m_Range > 1.0f);
    if (floatColors)
        formats[kVertexChannelColor] = {kVertexFormatFloat, 4};

    uint32_t streams[kMaxVertexStreams];
    mesh.GetStreamLayout(streams);
    VertexData vertexData;
    if (!vertexData.Resize(n, channels, 0, streams, formats))
        return false;

    if (m_Vertices.m_NumItems != 0)
        m_Vertices.Decode(reinterpret_cast<float*>(vertexData.GetChannelPointer(kVertexChannelVertex, 0)), 3,
                          vertexData.GetChannelStride(kVertexChannelVertex), 0);
    uint64_t firstItem = 0;
    for (int k = 0; k < kCompressedTexCoordSets; ++k)
    {
        if (dimensions[k] == 0)
            continue;
        const int channel = kVertexChannelTexCoord0 + k;
        m_UV.Decode(reinterpret_cast<float*>(vertexData.GetChannelPointer(channel, 0)), dimensions[k],
                    vertexData.GetChannelStride(channel), static_cast<uint32_t>(firstItem), n);
        firstItem += uint64_t(n) * dimensions[k];
    }

    dynamic_array<float> pairs(kMemTempAlloc);
    dynamic_array<uint32_t> signs(kMemTempAlloc);
    if (m_Normals.m_NumItems != 0)
    {
        pairs.resize_uninitialized(size_t(2) * n);
        signs.resize_uninitialized(n);
        m_Normals.Decode(pairs.data(), 2, 8, 0);
        m_NormalSigns.Decode(signs.data());
        for (uint32_t v = 0; v < n; ++v)
        {
            float normal[3] = {pairs[2 * size_t(v)], pairs[2 * size_t(v) + 1], 0.0f};
            RebuildUnitVector(normal[0], normal[1], normal[2], signs[v] != 0);
            memcpy(vertexData.GetChannelPointer(kVertexChannelNormal, v), normal, sizeof(normal));
        }
    }
    if (m_Tangents.m_NumItems != 0)
    {
        pairs.resize_uninitialized(size_t(2) * n);
        signs.resize_uninitialized(size_t(2) * n);
        m_Tangents.Decode(pairs.data(), 2, 8, 0);
        m_TangentSigns.Decode(signs.data());
        for (uint32_t v = 0; v < n; ++v)
        {
            float tangent[4] = {pairs[2 * size_t(v)], pairs[2 * size_t(v) + 1], 0.0f, 0.0f};
            RebuildUnitVector(tangent[0], tangent[1], tangent[2], signs[2 * size_t(v)] != 0);
            tangent[3] = signs[2 * size_t(v) + 1] != 0 ? 1.0f : -1.0f;
            memcpy(vertexData.GetChannelPointer(kVertexChannelTangent, v), tangent, sizeof(tangent));
        }
    }
    if (m_FloatColors.m_NumItems != 0)
    {
        pairs.resize_uninitialized(size_t(4) * n);
        m_FloatColors.Decode(pairs.data(), 4, 16, 0);
        for (uint32_t v = 0; v < n; ++v)
        {
            uint8_t* out = vertexData.GetChannelPointer(kVertexChannelColor, v);
            const float* color = pairs.data() + size_t(4) * v;
            if (floatColors)
            {
                memcpy(out, color, 4 * sizeof(float));
                continue;
            }
            for (int c = 0; c < 4; ++c)
                out[c] = static_cast<uint8_t>(std::clamp(color[c], 0.0f, 1.0f) * 255.0f + 0.5f);
        }
    }

    // The colours are replaced as a whole: the mark goes without touching them.
    mesh.UnswizzleColors(false);
    SharedMeshData& shared = *mesh.m_SharedData;
    shared.vertexData.Swap(vertexData);
    shared.m_IndexBuffer.swap(indexBytes);
    if (m_Weights.m_NumItems != 0)
        shared.m_Skin.swap(skin);
    if (!floatColors)
        mesh.ApplyColorSwizzle(true);
    return true;
}
