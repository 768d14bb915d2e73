#pragma once
// Mesh, as far as the geometry that scripts read and write: the vertex data (every channel in one
// stream), 16-bit indices divided into submeshes that stay contiguous and in order, and the blend
// shapes. The engine-object part (class 43 under NamedObject, the copy-on-write shared data, the
// device buffers, users and listeners, bounds, skinning and the stored form) comes with the mesh
// subsystem, which lifts the class above the object model.
//
// Each operation reports its refusals as errors with fixed texts and then changes nothing further.
// Main thread.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mesh/BlendShapeData.h"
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

// Options of Mesh::SetIndices.
enum : uint32_t
{
    kMeshIndices16Bit = 0x01,
    kMeshInvalidateCollision = 0x04,
    kMeshKeepIndexValues = 0x08,
    kMeshWholeMeshBounds = 0x10,
    kMeshKeepSubMeshBounds = 0x20,
};

// Mesh flags.
enum : uint8_t
{
    kMeshVertexDataChanged = 0x01,
    kMeshIndexDataChanged = 0x02,
    // The colour bytes are stored in the device's swizzled order (bytes 0 and 2 exchanged).
    kMeshColorsSwizzled = 0x10,
};

struct SubMesh
{
    uint32_t triangleFirstByte = 0;
    uint32_t triangleIndexCount = 0;
    AABB localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    int32_t topology = kTopologyTriangles;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
};

class Mesh
{
public:
    // An empty mesh: no vertices, one empty submesh.
    Mesh();

    uint32_t GetVertexCount() const { return m_VertexData.GetVertexCount(); }
    const VertexData& GetVertexData() const { return m_VertexData; }
    BlendShapeData& GetBlendShapeData() { return m_Shapes; }
    const BlendShapeData& GetBlendShapeData() const { return m_Shapes; }
    uint8_t GetFlags() const { return m_Flags; }

    // The writers. A null array or count 0 removes the channel (not for positions); any other count
    // than the vertex count is refused. Positions may change the vertex count (at most 65535, not
    // below an index in use); new vertices get white colours and zero attributes.
    void SetVertices(const Vector3f* positions, uint32_t count);
    void SetNormals(const Vector3f* normals, uint32_t count);
    void SetTangents(const Vector4f* tangents, uint32_t count);
    void SetColors(const float* colors, uint32_t count);      // four floats a colour
    void SetColors32(const uint8_t* colors, uint32_t count);  // four bytes a colour
    // Texture coordinates of set 0-3 with 1-4 floats a vertex; other sets or dimensions do nothing.
    void SetUVs(int set, const float* values, int dimension, uint32_t count);

    // The colours, one per vertex, as four floats or four bytes; zeros without a colour channel.
    void ExtractColors(float* colors) const;
    void ExtractColors32(uint8_t* colors) const;

    uint32_t GetSubMeshCount() const { return static_cast<uint32_t>(m_SubMeshes.size()); }
    const SubMesh& GetSubMesh(uint32_t index) const { return m_SubMeshes[index]; }
    uint32_t GetTotalIndexCount() const { return static_cast<uint32_t>(m_IndexBuffer.size() / 2); }
    // The submesh as a triangle list (strips and quads expanded); lines and points refused.
    void GetTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh) const;
    void GetTrianglesAllSubMeshes(dynamic_array<uint32_t>& out) const;
    // The submesh's indices as stored, whatever the topology.
    void GetIndices(dynamic_array<uint32_t>& out, uint32_t subMesh) const;
    // The submesh's indices become the list (16- or 32-bit by the options), after the checks of
    // null, the submesh, the triangle count and the vertex range; false when refused.
    bool SetIndices(const void* indices, uint32_t count, uint32_t subMesh, int32_t topology, uint32_t options);
    // Fewer submeshes cut the index bytes at the first dropped one; more add empty ones at the end.
    void SetSubMeshCount(uint32_t count, bool notify);

private:
    void AppendSubMeshTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh) const;
    // Adds the channel in the format (converting what it held) or removes it.
    void FormatChannel(int channel, VertexChannelFormatInfo format);
    void RemoveChannel(int channel);
    // The channel's array copied in through a view, count = the vertex count.
    void WriteChannel(int channel, const void* values, VertexChannelFormatInfo format);
    void SetWholeChannel(int channel, const void* values, uint32_t count, VertexChannelFormatInfo format);
    // Either colour form; a wrong count leaves the channel and its swizzle flag as they were.
    void SetColorChannel(const void* colors, uint32_t count, VertexChannelFormatInfo format);
    bool AnyIndexAtLeast(uint32_t vertexCount) const;
    void RecalculateSubMeshVertexRange(uint32_t subMesh);

    VertexData m_VertexData;
    dynamic_array<uint8_t> m_IndexBuffer{kMemGeometry};
    dynamic_array<SubMesh> m_SubMeshes{kMemGeometry};
    BlendShapeData m_Shapes;
    uint8_t m_Flags;
};
