#pragma once
// A mesh's indices, vertices and bone weights in packed, lossy form: what a mesh stores when its
// compression level is not 0. It lives for one write or read only.

#include "Runtime/Mesh/Asset/PackedBitVector.h"

class Mesh;

// Bits a value for one compression level: positions, normals and tangents, texture coordinates,
// colours.
struct MeshCompressionBits
{
    int position;
    int normal;
    int uv;
    int color;
};

// The row of a level 0-3; levels above 3 take the smallest row.
MeshCompressionBits GetMeshCompressionBits(int level);

struct CompressedMesh
{
    PackedBitVectorFloat m_Vertices;
    PackedBitVectorFloat m_UV;
    PackedBitVectorFloat m_Normals;
    PackedBitVectorInt m_NormalSigns;
    PackedBitVectorFloat m_Tangents;
    PackedBitVectorInt m_TangentSigns;
    PackedBitVectorFloat m_FloatColors;
    PackedBitVectorInt m_Weights;
    PackedBitVectorInt m_BoneIndices;
    PackedBitVectorInt m_Triangles;
    uint32_t m_UVInfo = 0;
    // Set by a read that found the form in the stored data.
    bool m_WasRead = false;

    void Clear();
    // Fills this empty form from the mesh.
    void Encode(const Mesh& mesh, const MeshCompressionBits& bits);
    // Counts that fit one another and bytes that hold every packed item: what decoding needs.
    bool IsConsistent() const;
    // Rebuilds the mesh's indices, vertex data and skin; false, with "Corrupt compressed mesh"
    // logged and the mesh untouched, when the form is not consistent.
    bool Decode(Mesh& mesh) const;

    static const char* GetTypeName() { return "CompressedMesh"; }
    // Stored in an older order than the fields are declared in; the stored one binds.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (TransferFunction::kIsReading)
            m_WasRead = true;
        transfer.Transfer(m_Vertices, "m_Vertices");
        transfer.Transfer(m_UV, "m_UV");
        transfer.Transfer(m_Normals, "m_Normals");
        transfer.Transfer(m_Tangents, "m_Tangents");
        transfer.Transfer(m_Weights, "m_Weights");
        transfer.Transfer(m_NormalSigns, "m_NormalSigns");
        transfer.Transfer(m_TangentSigns, "m_TangentSigns");
        transfer.Transfer(m_FloatColors, "m_FloatColors");
        transfer.Transfer(m_BoneIndices, "m_BoneIndices");
        transfer.Transfer(m_Triangles, "m_Triangles");
        transfer.Transfer(m_UVInfo, "m_UVInfo");
    }
};
