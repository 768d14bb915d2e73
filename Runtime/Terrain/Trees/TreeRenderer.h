#pragma once
// TreeRenderer: the trees of one terrain for one camera. Every frame it walks the cell partition
// far to near and turns the trees into one-frame draws: whole far cells as cached billboard
// batches, single far trees of partly near cells as one rebuilt near-billboard batch, and near
// trees as renderer objects (TreeMeshIntermediateRenderer) that live as long as the renderer and
// are bent, tinted and squashed in place. The culling system receives those objects with their
// boxes through CollectRenderers, after Render for the same camera.
//
// LOD-tree prototypes (a LODGroup prefab) draw nothing yet: their instances keep no renderer
// object and the renderer's own LOD group registry stays empty.
//
// Owned by the terrain's renderer set of the camera. Main thread.

#include "Runtime/Camera/LODGroupRegistry.h"
#include "Runtime/Camera/RenderQueue/IntermediateRenderer.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/Trees/TreeCell.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class Camera;
class Light;
class Material;
class Mesh;
class TreeDatabase;
class TreeImposters;
class TreeRenderer;

// Storage of the renderer objects: bump allocation from blocks of at least kBlockSize bytes, never
// freed one by one. Reset keeps the first block for the next set of objects.
class TreeRendererPool
{
public:
    static constexpr size_t kBlockSize = 8192;

    TreeRendererPool() = default;
    ~TreeRendererPool() { FreeAll(); }
    TreeRendererPool(const TreeRendererPool&) = delete;
    TreeRendererPool& operator=(const TreeRendererPool&) = delete;

    // Null only when the memory manager refuses a block.
    void* Allocate(size_t size, size_t alignment);
    // Frees every block but the first and rewinds that one.
    void Reset();
    void FreeAll();
    size_t GetBlockCount() const { return m_Blocks.size(); }

private:
    struct Block
    {
        uint8_t* memory;
        size_t size;
    };
    dynamic_array<Block> m_Blocks{kMemTerrain};
    size_t m_Used = 0;
};

// The scene node of one renderer object: the object, its layer, -1, the LOD registry's set number
// and group (0 for mesh trees), the LOD mask and bit 2 for hidden trees.
typedef SceneNode TreeRendererEntry;

enum : uint8_t
{
    kTreeEntryHidden = 1u << 2,
};

// The base of the renderer objects of one tree renderer: they report its current layer.
class TreeIntermediateRenderer : public IntermediateRenderer
{
public:
    enum ObjectKind
    {
        kTreeObjectMesh = 0,
        kTreeObjectLODMesh = 1,
        kTreeObjectLODBillboard = 2,
    };

    TreeIntermediateRenderer(ObjectKind kind, TreeRenderer& owner, int32_t instanceIndex);

    int GetLayer() const override;

    ObjectKind objectKind;
    TreeRenderer* owner;
    int32_t instanceIndex;
};

// A mesh tree near the camera: the prototype's mesh with one material per submesh, the record's
// copies. The matrix is a translation only: the tree shader scales by "_TreeInstanceScale".
class TreeMeshIntermediateRenderer final : public TreeIntermediateRenderer
{
public:
    TreeMeshIntermediateRenderer(TreeRenderer& owner, int32_t instanceIndex, Mesh* treeMesh,
                                 const dynamic_array<int32_t>& materialIDs);

    int GetMaterialCount() const override { return static_cast<int>(materials.size()); }
    int32_t GetMaterial(int index) const override { return materials[static_cast<size_t>(index)]; }
    int GetSubsetIndex(int materialIndex) const override { return materialIndex; }
    // No node without a mesh; the mesh renderers' draw callbacks otherwise.
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override;

    dynamic_array<int32_t> materials;
    Mesh* mesh;
};

class TreeRenderer
{
public:
    // Inert (every operation returns at once) when no prototype record is usable.
    TreeRenderer(TreeDatabase& database, const Vector3f& terrainPosition);
    ~TreeRenderer();
    TreeRenderer(const TreeRenderer&) = delete;
    TreeRenderer& operator=(const TreeRenderer&) = delete;

    // The store has appended one instance, the last.
    void AddTreeInstance();
    // The instance at index changed: its object's box and hidden flag follow.
    void UpdateTreeInstance(int index);
    // After removals or replaced tree data: the partition is rebuilt now, the objects at the next Render.
    void ReloadTrees();
    void SetLightProbeRange(int32_t base, int32_t count);
    // One entry and one world box per object drawn this frame: the mesh trees in draw order, then
    // the LOD trees' objects.
    void CollectRenderers(dynamic_array<TreeRendererEntry>& entries, dynamic_array<AABB>& bounds);
    // Each visible entry of the culling pass (entries of any tree renderer) not yet done fetches
    // its wind once; its done byte is set to 1. Indices outside the entries are skipped.
    static void PrepareRenderers(const int32_t* visibleIndices, size_t visibleCount, const TreeRendererEntry* entries,
                                 size_t entryCount, uint8_t* done);
    // Everything this renderer draws for the camera this frame (the one-frame billboard draws go
    // into the camera's own list). treeMaximumFullLODCount has no effect.
    void Render(Camera& camera, const dynamic_array<Light*>& lights, float treeDistance, float treeBillboardDistance,
                float treeCrossFadeLength, int32_t treeMaximumFullLODCount, int32_t layer);

    // The cell meshes of the visible cells and the near-billboard batch are destroyed.
    void DestroyBillboardMeshes();
    void SetBillboardCameraProperties(const Camera& camera, float maxSqr);

    bool IsInert() const { return m_Database == nullptr; }
    LODGroupRegistry& GetLODRegistry() { return m_LODRegistry; }
    const TreeCell* GetRootCell() const { return m_RootCell; }
    const dynamic_array<int32_t>& GetMeshTrees() const { return m_MeshTrees; }
    const dynamic_array<TreeCell*>& GetVisibleCells() const { return m_VisibleCells; }
    const dynamic_array<Mesh*>& GetNearBillboardMeshes() const { return m_NearBillboardMeshes; }
    const dynamic_array<int32_t>& GetInstanceSlots() const { return m_InstanceSlots; }
    const dynamic_array<TreeRendererEntry>& GetClassicEntries() const { return m_ClassicEntries; }
    const dynamic_array<AABB>& GetClassicBounds() const { return m_ClassicBounds; }
    const ShaderPropertySheet& GetBillboardProperties() const { return m_BillboardProperties; }
    Material* GetBillboardMaterial() const { return m_BillboardMaterial; }
    TreeImposters* GetImposters() const { return m_Imposters; }
    const TreeRendererPool& GetPool() const { return m_Pool; }
    int32_t GetLastLayer() const { return m_LastLayer; }
    int32_t GetProbeBase() const { return m_ProbeBase; }
    int32_t GetProbeCount() const { return m_ProbeCount; }

    // Written by the terrain after construction.
    float lodBiasMultiplier;

private:
    TreeBillboardSource MakeSource() const;
    void BuildPartition();
    void CreateAllRenderers();
    void CreateClassicTreeRenderer(int index);
    void ClearRenderers();
    void RefreshTreeMeshes();
    Mesh* ResolvePrototypeMesh(int prototype) const;
    AABB ScaledPrototypeBounds(const TreeInstance& instance) const;
    void SetLightDirections(const dynamic_array<Light*>& lights) const;
    void AddBillboardDraw(Camera& camera, Mesh* mesh, int32_t layer) const;
    void DrawMeshTree(const Camera& camera, int index, const Vector3f& cameraForward, float fadeEnd, float crossFade,
                      float time, float billboardFade);

    // The store and where the terrain is; a null store makes the renderer inert.
    TreeDatabase* m_Database;
    Vector3f m_TerrainSize;
    Vector3f m_TerrainPosition;
    int32_t m_LastLayer;
    int m_ColorSpace;

    // Far trees: the partition, this frame's cells, the imposter atlas they are cut from.
    TreeCell* m_RootCell;
    dynamic_array<TreeCell*> m_VisibleCells;
    dynamic_array<Mesh*> m_NearBillboardMeshes;
    TreeImposters* m_Imposters;
    Material* m_BillboardMaterial;
    ShaderPropertySheet m_BillboardProperties;

    // Near trees: this frame's instances and the objects that draw them.
    dynamic_array<int32_t> m_MeshTrees;
    TreeRendererPool m_Pool;
    bool m_RebuildRenderers;
    dynamic_array<int32_t> m_InstanceSlots;
    dynamic_array<TreeRendererEntry> m_ClassicEntries;
    dynamic_array<AABB> m_ClassicBounds;
    // Resolved once per refresh: a mesh tree prototype's mesh, null for the others.
    dynamic_array<Mesh*> m_PrototypeMeshes;

    // Baked probes of the trees, and the LOD groups of LOD trees.
    int32_t m_ProbeBase;
    int32_t m_ProbeCount;
    LODGroupRegistry m_LODRegistry;
};
