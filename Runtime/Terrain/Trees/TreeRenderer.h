#pragma once
// TreeRenderer: the trees of one terrain for one camera. Every frame it walks the cell partition
// far to near and turns the trees into one-frame draws: whole far cells as cached billboard
// batches, single far trees of partly near cells as one rebuilt near-billboard batch, and near
// trees as renderer objects (TreeMeshIntermediateRenderer) that live as long as the renderer and
// are bent, tinted and squashed in place. The culling system receives those objects with their
// boxes through CollectRenderers, after Render for the same camera.
//
// LOD trees (a LODGroup prefab) replicate the prefab's mesh renderers and its billboard renderer
// per instance (TreeLODMeshIntermediateRenderer, TreeBillboardIntermediateRenderer), each instance
// one LOD group of the renderer's own registry, so that the engine's LOD selection and cross-fades
// choose which of them draw. Their SpeedTree wind comes from one wind record per instance, worked
// out at most once a frame on the first visible object's fetch.
//
// Owned by the terrain's renderer set of the camera. Main thread.

#include "Runtime/Camera/LODGroupRegistry.h"
#include "Runtime/Camera/RenderQueue/IntermediateRenderer.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/Trees/TreeCell.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class BillboardAsset;
class Camera;
class GameObject;
class LODGroup;
class Light;
class Material;
class Mesh;
class MeshRenderer;
class Object;
struct SpeedTreeLocalWind;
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
    // Every layer bit of the owner's current layer.
    uint32_t GetLayerMask() const { return 1u << (static_cast<uint32_t>(GetLayer()) & 31u); }

    ObjectKind objectKind;
    TreeRenderer* owner;
    int32_t instanceIndex;

protected:
    // The mesh renderers' node with the given flag word; -1 without a mesh.
    int AddMeshNode(RenderNodeQueue& queue, const RenderNodeRequest& request, Mesh* mesh, uintptr_t flags);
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

// A mesh renderer of a LOD tree's prefab, drawn at one instance: the source's materials, mesh,
// shadow and probe settings, and the wind of the instance's record unless its first material
// takes none ("_WindQuality" missing or 0).
class TreeLODMeshIntermediateRenderer final : public TreeIntermediateRenderer
{
public:
    // The world matrix is the instance's times localMatrix, the source's place in the prefab.
    TreeLODMeshIntermediateRenderer(TreeRenderer& owner, int32_t instanceIndex, const MeshRenderer& source,
                                    const Matrix4x4f& instanceMatrix, const Matrix4x4f& localMatrix, int32_t windIndex);

    int GetMaterialCount() const override { return static_cast<int>(materials.size()); }
    int32_t GetMaterial(int index) const override { return materials[static_cast<size_t>(index)]; }
    int GetSubsetIndex(int materialIndex) const override { return materialIndex; }
    // No node without a mesh; flags 2 with wind, 3 without.
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override;

    // Moves the object with its instance: the instance matrix times the local matrix.
    void SetInstanceMatrix(const Matrix4x4f& instanceMatrix);
    // The record's wind sheet as the custom properties (none without wind).
    void FetchWind();

    dynamic_array<int32_t> materials;
    Mesh* mesh;
    Matrix4x4f localMatrix;
    int32_t windIndex;
    bool hasWind;
    bool noWind;
};

// The billboard level of a LOD tree at one instance: the prototype's billboard asset, upright at
// the instance position, turned by the shader through its rotation.
class TreeBillboardIntermediateRenderer final : public TreeIntermediateRenderer
{
public:
    TreeBillboardIntermediateRenderer(TreeRenderer& owner, int32_t instanceIndex, int32_t windIndex, bool usesLightProbes);

    // No node without an asset; the billboard renderers' draw callbacks otherwise (flags 1).
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override;
    // The reduced wind sheet and the wind word (none when the material takes no wind).
    void FetchWind();
    // False when the one material does not resolve.
    bool HasUsableMaterial() const;

    BillboardAsset* billboard;
    float width;
    float height;
    // Radians about +y.
    float rotation;
    int32_t windIndex;
    float windWord;
    bool noWind;
};

// One mesh renderer of a LOD tree prefab: which levels list it and where it sits in the prefab.
struct TreeLODRendererRecord
{
    int32_t renderer;
    Matrix4x4f localMatrix;
    uint32_t lodMask;
};

// What the objects of one prototype are made from, resolved once and re-resolved by the refreshes.
struct TreePrototypeRenderInfo
{
    TreePrototypeRenderInfo();

    // Mesh trees.
    Mesh* mesh;
    // LOD trees.
    dynamic_array<TreeLODRendererRecord> renderers;
    int32_t windAssetId;
    Object* windAsset;
    int32_t resolved;
    int32_t billboardAssetId;
    BillboardAsset* billboardAsset;
};

// The SpeedTree wind of one LOD tree instance, recomputed at most once a frame: bit 0 of flags
// says it was computed this frame, bit 1 that the wind manager gave the tree a wind.
struct TreeWindRecord
{
    enum : uint16_t
    {
        kComputed = 1u << 0,
        kHasWind = 1u << 1,
    };

    uint16_t flags;
    uint16_t prototype;
    Vector3f boundsCenter;
    Vector3f boundsExtent;
    Object* windAsset;
    SpeedTreeLocalWind* localWind;
    WindInstanceState windState;
    // Owned (one reference each); null where the prototype has no mesh level or no billboard.
    ShaderPropertySheet* meshSheet;
    ShaderPropertySheet* billboardSheet;
};

// False when the prefab object has no Tree component; else windAsset is the instance id of the
// SpeedTree wind asset it names (0 none). The Tree component installs the finder; until one is
// installed no prefab has wind.
typedef bool (*TreeWindAssetFinder)(const GameObject& gameObject, int32_t& windAsset);
void SetTreeWindAssetFinder(TreeWindAssetFinder finder);

// What GetWindPropertySheet answers.
struct TreeWindProperties
{
    ShaderPropertySheet* sheet;
    bool hasWind;
    float windWord;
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

    // The wind record's sheet (the billboard's when billboard is set), whether the manager gave the
    // tree a wind, and the billboard wind word; (null, false, 0) for no record or no wind manager.
    TreeWindProperties GetWindPropertySheet(int32_t windIndex, bool billboard);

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
    const dynamic_array<TreeRendererEntry>& GetLODEntries() const { return m_LODEntries; }
    const dynamic_array<AABB>& GetLODBounds() const { return m_LODBounds; }
    const dynamic_array<TreeWindRecord>& GetWindRecords() const { return m_WindRecords; }
    const dynamic_array<TreePrototypeRenderInfo>& GetPrototypeInfo() const { return m_PrototypeInfo; }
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
    void BuildPrototypeRenderInfo();
    void CreateClassicTreeRenderer(int index);
    void CreateLODTreeRenderers(int index);
    void ApplyLightProbeRule(TreeIntermediateRenderer& object) const;
    void UpdateLODTreeInstance(int index, int32_t slot);
    void ClearRenderers();
    void RefreshWindAssets();
    void RefreshBillboardAssets();
    void RefreshTreeMeshes();
    // The refreshed mesh of a mesh tree prototype, or the record's own with fromRecord.
    Mesh* ResolvePrototypeMesh(int prototype, bool fromRecord = false) const;
    LODGroup* ResolveLODGroup(int prototype) const;
    AABB ScaledPrototypeBounds(const TreeInstance& instance) const;
    float LODGroupWorldSize(const TreeInstance& instance, const LODGroup& group) const;
    void SetBillboardShape(TreeBillboardIntermediateRenderer& object, const TreeInstance& instance) const;
    void SetWindRecordBox(TreeWindRecord& record, const TreeInstance& instance) const;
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
    // Resolved once per refresh, one per prototype.
    dynamic_array<TreePrototypeRenderInfo> m_PrototypeInfo;

    // Baked probes of the trees.
    int32_t m_ProbeBase;
    int32_t m_ProbeCount;

    // LOD trees: one group each in the own registry, their objects and their wind.
    LODGroupRegistry m_LODRegistry;
    dynamic_array<TreeWindRecord> m_WindRecords;
    dynamic_array<TreeRendererEntry> m_LODEntries;
    dynamic_array<AABB> m_LODBounds;
};
