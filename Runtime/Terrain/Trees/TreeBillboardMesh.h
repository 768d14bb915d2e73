#pragma once
// The billboard batches of far mesh trees: four camera-facing corners a tree, expanded by the
// billboard shader from the offsets stored in the vertices, textured from the imposter atlas. A
// cell's batch keeps its vertices across frames and only re-orders its quads per direction class;
// the near-billboard batch is rebuilt each frame from a distance-sorted list.
//
// Main thread.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Mesh;
class TreeCell;
struct TreeBillboardSource;
struct TreeInstance;

// Corner layout of one billboard vertex.
struct TreeBillboardVertex
{
    Vector3f position;
    // R, G, B, A, or B, G, R, A in a mesh that keeps its colours swapped.
    uint8_t color[4];
    float atlasU;
    float halfSquare;
    float halfTree;
    float height;
};
static_assert(sizeof(TreeBillboardVertex) == 32, "the billboard shader reads 32-byte vertices");

// Four vertices a tree keep one mesh's indices within 16 bits.
constexpr size_t kMaxTreesPerBillboardMesh = 16383;

// An empty mesh made from code (label 50), registered.
Mesh* CreateTreeBillboardMesh();
// Sizes the mesh to four vertices a listed tree (at most kMaxTreesPerBillboardMesh) and writes
// them in list order with the trees' box as bounds; with indices, the quads in list order too.
void BuildTreeBillboardMesh(const TreeBillboardSource& source, Mesh& mesh, const int32_t* trees, size_t count, bool withIndices);
// Makes, fills or destroys meshes so that there is one per kMaxTreesPerBillboardMesh trees of the
// list; each keeps its hide flags 61 and the name given (null: unnamed and dynamic).
void BuildTreeBillboardMeshes(const TreeBillboardSource& source, dynamic_array<Mesh*>& meshes, const int32_t* trees,
                              size_t count, bool withIndices, const char* name);
// Re-orders the quads of the cell's meshes back to front for a direction class (4: list order).
void SortTreeBillboardQuads(const TreeBillboardSource& source, TreeCell& cell, int directionClass);
// Builds the cell's batch when it has none, marks it drawn in this frame and appends it.
void AddTreeBillboardCell(const TreeBillboardSource& source, TreeCell& cell, dynamic_array<TreeCell*>& visibleCells);
// The stored byte of one colour channel of a billboard: the tint times the lightmap colour, in the
// colour space the batches are drawn in.
uint8_t TreeBillboardColorChannel(uint8_t color, uint8_t lightmapColor, bool linear, bool alpha);
void DestroyTreeBillboardMeshes(dynamic_array<Mesh*>& meshes);
