#pragma once
// The geometry of a mesh in a record of its own, so that the draw data captured for a frame (read
// on the render thread, perhaps while the mesh is edited on the main thread) keeps a consistent
// snapshot: the mesh copies the record before it writes whenever anyone else holds it. The
// geometry of a record held more than once never changes; only its derived caches are dropped.
//
// Created with one reference; the holder that drops the last one destroys it (label VertexData).

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/BoneInfluence.h"
#include "Runtime/Mesh/VertexData.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

enum MeshTopology : int32_t
{
    kTopologyTriangles = 0,
    kTopologyTriangleStrip = 1,
    kTopologyQuads = 2,
    kTopologyLines = 3,
    kTopologyLineStrip = 4,
    kTopologyPoints = 5,
};

struct SubMesh
{
    // Where the triangle-list form of a strip or quad submesh lies in the device index buffer.
    uint32_t triangleFirstByte = 0;
    uint32_t triangleIndexCount = 0;
    AABB localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    uint32_t firstByte = 0; // even
    uint32_t indexCount = 0;
    int32_t topology = kTopologyTriangles;
    // The vertices the indices refer to (lowest, highest - lowest + 1); 0, 0 when empty.
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
};

namespace meshinternal
{
// The device range of a submesh; strips (with convertStrips) and quads (without) draw their
// triangle-list form. Written field by field into the caller's record: a per-draw caller that
// assigned a returned record would read back, in wide loads, the narrow stores that had just built
// it, which the processor cannot forward and which cost most of a node draw.
inline void WriteDrawRangeOfSubMesh(const SubMesh& source, bool convertStrips, DrawBuffersRange& range)
{
    const bool triangleForm = (convertStrips && source.topology == kTopologyTriangleStrip) ||
                              (!convertStrips && source.topology == kTopologyQuads);
    range.topology = triangleForm ? static_cast<int32_t>(kTopologyTriangles) : source.topology;
    range.firstIndexByte = triangleForm ? source.triangleFirstByte : source.firstByte;
    range.indexCount = triangleForm ? source.triangleIndexCount : source.indexCount;
    range.baseVertex = 0;
    range.firstVertex = source.firstVertex;
    range.vertexCount = source.vertexCount;
    range.instanceCount = 0;
    range.baseInstance = 0;
}

inline DrawBuffersRange DrawRangeOfSubMesh(const SubMesh& source, bool convertStrips)
{
    DrawBuffersRange range;
    WriteDrawRangeOfSubMesh(source, convertStrips, range);
    return range;
}
} // namespace meshinternal

// Two strongest bones of a vertex, their weights scaled to sum 1.
struct BoneInfluence2
{
    float weight[2];
    int32_t boneIndex[2];
};

class SharedMeshData : public GfxSharedObject
{
public:
    // Empty vertex data and exactly one empty submesh.
    SharedMeshData();
    // A copy of every array of the source (the vertex data block-copied with the same layout); the
    // new record has one reference.
    explicit SharedMeshData(const SharedMeshData& source);
    ~SharedMeshData() override;

    // Drops one reference; the last destroys the record.
    void Release();

    VertexData vertexData;
    dynamic_array<uint8_t> m_IndexBuffer{kMemGeometry};
    dynamic_array<SubMesh> m_SubMeshes{kMemGeometry};
    dynamic_array<Matrix4x4f> m_BindPose{kMemGeometry};
    dynamic_array<BoneInfluence> m_Skin{kMemGeometry};
    // Built on demand from the skin, empty until then.
    dynamic_array<BoneInfluence2> twoBoneCache{kMemGeometry};
    dynamic_array<int32_t> oneBoneCache{kMemGeometry};
};
