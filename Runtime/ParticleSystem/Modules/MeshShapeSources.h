#pragma once
// What the mesh shapes sample: the table of a mesh's triangles by area, read access to one held
// copy of its geometry (positions, normals and colours through the vertex layout), and the
// per-placement samplers that pick four birth points at a time on a vertex, an edge or inside a
// triangle. Built and held on the main thread; the samplers only read, from the update job.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class SharedMeshData;
struct SimdRandom;
struct SkinningData;

// One triangle of an included sub-mesh: half its cross-product length, its corners as the index
// data gives them and the number of its sub-mesh among the included ones.
struct TriangleRecord
{
    float area;
    uint16_t corner0;
    uint16_t corner1;
    uint16_t corner2;
    uint16_t slot;
};
static_assert(sizeof(TriangleRecord) == 12, "a triangle record is 12 bytes on every host");

// Fills table (largest area first) and totalArea from the included sub-meshes (all, or only
// materialIndex with useMaterialIndex); returns how many sub-meshes were included, or -1 when the
// mesh cannot be sampled: positions that are not three floats, a sub-mesh that is neither
// triangles nor a strip or has no indices, indices past the index data or the vertices, or more
// sub-meshes than a slot can number. The table and area are then empty.
int32_t BuildMeshTriangleTable(const SharedMeshData& data, bool useMaterialIndex, int32_t materialIndex,
                               dynamic_array<TriangleRecord>& table, float& totalArea);

// Read access to one geometry's vertices. Normals or colours of another layout count as absent.
class MeshVertexSource
{
public:
    // False when the positions are not three floats.
    bool Init(const SharedMeshData& data, bool swappedColors);

    uint32_t GetVertexCount() const { return m_VertexCount; }
    bool HasColors() const { return m_Colors != nullptr; }
    Vector3f Position(uint32_t vertex) const;
    // (0, 0, 0) without normals.
    Vector3f Normal(uint32_t vertex) const;
    // Bytes r, g, b, a in memory order; float colours clamped to 0..1 and rounded to bytes, swapped
    // bytes put back in order.
    uint32_t Color(uint32_t vertex) const;
    // A skinned renderer's pose for this update (set after Init; null: none): positions and normals
    // then come out after the vertex's blend shapes and bones, so only sampled vertices are
    // deformed.
    void SetSkinning(const SkinningData* skinning) { m_Skinning = skinning; }

private:
    void Deform(uint32_t vertex, Vector3f& position, Vector3f& normal) const;
    Vector3f RawNormal(uint32_t vertex) const;

    const SkinningData* m_Skinning = nullptr;
    const uint8_t* m_Positions = nullptr;
    const uint8_t* m_Normals = nullptr;
    const uint8_t* m_Colors = nullptr;
    uint32_t m_PositionStride = 0;
    uint32_t m_NormalStride = 0;
    uint32_t m_ColorStride = 0;
    uint32_t m_VertexCount = 0;
    bool m_FloatColors = false;
    bool m_SwappedColors = false;
};

// One group of four birth points of a mesh: shape-space positions and normals and the colours
// to multiply the particles' own by.
struct MeshSamples
{
    float position[3][4];
    float normal[3][4];
    uint32_t color[4];
};

// What every sampler reads: the table, its total area, the vertices and the sub-mesh colours by
// slot; vertexColors says whether the vertices' colours count.
struct MeshSampleSource
{
    const TriangleRecord* triangles;
    uint32_t triangleCount;
    float totalArea;
    const MeshVertexSource* vertices;
    const uint32_t* slotColors;
    bool vertexColors;
};

// Placement 0: a corner of a triangle drawn evenly from the table.
void SampleMeshVertices(SimdRandom& random, const MeshSampleSource& source, MeshSamples& out);
// Placement 1: a point on the perimeter of a triangle drawn by area.
void SampleMeshEdge(SimdRandom& random, const MeshSampleSource& source, MeshSamples& out);
// Placement 2: a point inside a triangle drawn by area.
void SampleMeshTriangle(SimdRandom& random, const MeshSampleSource& source, MeshSamples& out);

// a * b / 255 rounded to nearest, per byte of two colours.
uint32_t MultiplyColorBytes(uint32_t a, uint32_t b);
