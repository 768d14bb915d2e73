#pragma once
// TreeCell: a node of the space partition of one tree renderer's mesh-tree instances. Leaves hold
// instance indices and are the unit of billboard batching: a leaf wholly beyond the fade end is
// drawn as one cached quad mesh, re-sorted only when the camera moves into another of the nine
// direction classes around it. Splitting planes are axis-aligned through the centre of the
// positions; the child on a plane's positive side is the first. LOD-tree instances are never here.
//
// Cells are owned by their parent, the root by its tree renderer. Main thread.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Mesh;
class TreeDatabase;
struct AABB;
struct MinMaxAABB;
struct Plane;
struct Rectf;
struct TreeInstance;

// What the cells and billboard meshes read of their renderer: the store, where the terrain is, the
// imposter atlas's rectangle of each prototype and the colour space the colours are written for.
struct TreeBillboardSource
{
    TreeDatabase* database = nullptr;
    Vector3f terrainPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f terrainSize = Vector3f(0.0f, 0.0f, 0.0f);
    // One per prototype, or null: every quad then takes the whole atlas width from 0 to 0.
    const Rectf* atlasRects = nullptr;
    size_t atlasRectCount = 0;
    bool linearColorSpace = false;
};

class TreeCell
{
public:
    // A leaf split above this many trees; an insertion into a leaf this full is refused.
    static constexpr size_t kSplitThreshold = 500;
    static constexpr size_t kMaxInsertedLeafSize = 1000;

    TreeCell();
    ~TreeCell();
    TreeCell(const TreeCell&) = delete;
    TreeCell& operator=(const TreeCell&) = delete;

    // The partition of every mesh-tree instance, in instance order; null when there is none.
    // Owned by the caller (Destroy).
    static TreeCell* Build(const TreeBillboardSource& source);
    static void Split(TreeCell& cell, const TreeBillboardSource& source);
    // Inserts the store's last instance below the cell; false when a full leaf refuses it, and the
    // caller rebuilds the whole partition. Every cell on the way has grown by the tree's box.
    static bool Insert(TreeCell& cell, const TreeBillboardSource& source);
    // The union of the trees' world boxes; an empty list gives a box of no size at the terrain.
    static MinMaxAABB ComputeBounds(const TreeBillboardSource& source, const dynamic_array<int32_t>& instances);
    static void EncapsulateInstance(const TreeBillboardSource& source, MinMaxAABB& box, const TreeInstance& instance);
    // The cell with its billboard meshes and its children; null does nothing.
    static void Destroy(TreeCell* cell);

    bool IsLeaf() const { return first == nullptr; }
    // Destroys the billboard meshes, back to state 0 and no sorted direction.
    void DestroyBillboardMeshes();

    // The instance indices of a leaf; empty in an internal cell.
    dynamic_array<int32_t> instances;
    Vector3f boundsMin;
    Vector3f boundsMax;
    // The cell's billboard batch: one mesh, or more for a list past one mesh's 16383 quads.
    dynamic_array<Mesh*> billboardMeshes;
    // The direction class the meshes' quads are ordered for (-1 none), and the latest cull's.
    int builtDirection;
    int wantedDirection;
    // 0 no meshes, 1 drawn this frame, -1 drawn in the previous frame and not yet in this one.
    int state;
    Vector3f planeNormal;
    float planeDistance;
    TreeCell* first;
    TreeCell* second;
};

// The per-frame walk of one camera over the partition, far cells first.
struct TreeCullParameters
{
    const Plane* frustum = nullptr;
    // The squared fade end and tree distance.
    float billboardSqr = 0.0f;
    float maxSqr = 0.0f;
    Vector3f cameraPosition = Vector3f(0.0f, 0.0f, 0.0f);
};

struct TreeCullLists
{
    explicit TreeCullLists(MemoryLabel label) : visibleCells(label), meshTrees(label), nearBillboards(label) {}
    // Leaves drawn as batches, in drawing order.
    dynamic_array<TreeCell*> visibleCells;
    // Instances of partly near leaves nearer than the fade end, or beyond it and outside the view.
    dynamic_array<int32_t> meshTrees;
    // Visible instances of partly near leaves beyond the fade end.
    dynamic_array<int32_t> nearBillboards;
};

// Writes each examined instance's squared horizontal distance into its cameraDistanceSqr; batches
// are built on first need and re-sorted for a new direction class.
void CullTreeCells(const TreeBillboardSource& source, TreeCell* cell, const TreeCullParameters& parameters, TreeCullLists& out);

// Where an instance stands in the world: its normalised position times the terrain size, plus the
// terrain's position.
Vector3f TreeWorldPosition(const TreeBillboardSource& source, const TreeInstance& instance);
