#pragma once
// The ground data a navigation mesh asset carries beside its tiles, from which agents take their
// exact height: references to the terrains the mesh was baked over and triangle meshes of the
// remaining ground, each with an optional bounding-volume tree. The asset owns them; the height
// query reads them in place.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

// A terrain whose heightmap is sampled, and the world position of its corner.
struct HeightmapData
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    int32_t terrainData = 0;  // instance id of the terrain data object, 0 for none
};

// Stored depth-first, root first, each inner node followed by its subtree. i >= 0: a leaf holding
// triangles i to i + n - 1; i < 0: an inner node with -i descendants (its subtree less itself).
struct HeightMeshBVNode
{
    Vector3f min;
    Vector3f max;
    int32_t i;
    int32_t n;
};

static_assert(sizeof(HeightMeshBVNode) == 32, "stored tree nodes are 32 bytes");
static_assert(sizeof(HeightmapData) == 16, "a heightmap record is a position and an instance id");

struct HeightMeshData
{
    HeightMeshData();

    dynamic_array<Vector3f> m_Vertices;
    dynamic_array<int32_t> m_Indices;      // three per triangle
    dynamic_array<HeightMeshBVNode> m_Nodes;  // empty: every triangle is tested
    AABB m_Bounds;
};

// Resizes a node array; one without storage takes the label. Growth past the capacity allocates
// exactly the new size; new nodes are zero in all their bytes.
void ResizeHeightMeshNodeArray(dynamic_array<HeightMeshBVNode>& nodes, size_t size, MemoryLabel label);

// Builds the tree of one mesh and reorders its triangles leaf by leaf (split at the median of the
// longest axis, leafSize triangles at most per leaf). No triangle or a leaf size below 1 leaves an
// empty node array. Always true.
bool BuildHeightMeshBVTree(const dynamic_array<Vector3f>& vertices, dynamic_array<int32_t>& indices,
                           dynamic_array<HeightMeshBVNode>& nodes, int leafSize);

// Whether a mesh holds together: an index count that is a multiple of 3, every index inside the
// vertex array, every leaf range inside the triangles and every inner skip inside the node array.
// Lookups over a mesh that passed need no checks of their own.
bool IsHeightMeshConsistent(const HeightMeshData& mesh);
