#pragma once
// Terrain (class 218): the behaviour that places a TerrainData in a scene. While it is enabled on
// an active game object it joins the active terrain list and its game object is one of the data's
// users; it turns the data's change flags into reloads of its per-camera renderer sets and keeps
// its drawing and lightmap settings.
//
// While in its manager it owns the material set its heightmap is drawn with. Each camera that
// draws the terrain gets a renderer set holding its heightmap and detail renderers; the tree
// renderer of a set stays null until it exists.
//
// Main thread.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

struct AABB;
class Camera;
class DetailRenderer;
class Material;
class Mesh;
class ShaderPropertySheet;
class SplatMaterials;
class TerrainData;
class TerrainRenderer;
class TreeRenderer;
struct TreeInstance;
struct Vector2f;
class TypeRegistry;

enum TerrainMaterialType : int32_t
{
    kTerrainMaterialStandard = 0,
    kTerrainMaterialLegacyDiffuse = 1,
    kTerrainMaterialLegacySpecular = 2,
    kTerrainMaterialCustom = 3,
};

// One camera's renderers of a terrain; the renderers belong to the set.
struct TerrainRendererSet
{
    Camera* camera;
    TerrainRenderer* terrainRenderer;
    TreeRenderer* treeRenderer;
    DetailRenderer* detailRenderer;
    uint32_t lastUsedFrame;
};

class Terrain : public Behaviour
{
public:
    Terrain(MemoryLabel label, ObjectCreationMode mode);
    ~Terrain() override;
    const ClassRecord* GetClassRecord() const override;
    void ResetToDefaults() override;
    // Destroys the unit quad at once and drops the splat property block.
    void PrepareForDestruction() override;
    // Reading applies "m_TerrainData" through SetTerrainData and "m_MaterialTemplate" through
    // SetMaterialTemplate; a checked read of data stored before version 3 derives the material type
    // from the template.
    DECLARE_OBJECT_SERIALIZE();
    // The two references go to the remapper; what it answers is not written back.
    void SerializeRemap(PPtrRemapper& transfer) override;

    // The class record of the module; a registry that holds the class keeps its record.
    static void RegisterClass(TypeRegistry& registry);

    // The data shown, or null when the reference resolves to nothing (loaded when not in memory).
    TerrainData* GetTerrainData() const;
    // A changed reference moves the game object's user entry from the old data to the new one
    // while the terrain is in its manager, then drops the renderer sets.
    void SetTerrainData(int32_t terrainDataID);
    // 16 reloads the dirty detail patches, 8 drops the renderer sets at once and records nothing,
    // anything else is kept for the next culling pass.
    void OnTerrainDataChanged(int32_t flags);
    // which 0 is the baked index, 1 the realtime one; -1 is none (0xFFFF), values beyond 65535 are
    // refused with an error and stored as none.
    void SetLightmapIndex(int index, int which);
    // The baked index in the low 16 bits, the realtime one in the high 16 bits.
    void SetLightmapIndices(uint32_t indices);
    uint32_t GetLightmapIndices() const { return uint32_t(m_LightmapIndex) | (uint32_t(m_LightmapIndexDynamic) << 16); }
    // Each stores only a value that differs (a NaN always differs) and then tells the material set.
    void SetMaterialType(int32_t type);
    void SetMaterialTemplate(int32_t materialID);
    void SetLegacySpecular(ColorRGBA32 color);
    void SetLegacyShininess(float shininess);
    // Held to 0..1; a changed density reloads the sets' details.
    void SetDetailObjectDensity(float density);
    float GetTreeLODBiasMultiplier() const { return m_TreeLODBiasMultiplier; }
    void SetTreeLODBiasMultiplier(float multiplier);
    // which 0 is the baked scale-offset, 1 the realtime one; a changed value reaches the renderers.
    void SetLightmapScaleOffset(const Vector4f& scaleOffset, int which);
    // What the renderers receive as the which scale-offset: the realtime one carries m_DynamicUVST.
    Vector4f GetRendererLightmapScaleOffset(int which) const;
    // Null neighbours are stored as 0.
    void SetNeighbors(const Terrain* left, const Terrain* top, const Terrain* right, const Terrain* bottom);
    // The height above the terrain's own position at the world point's x and z; 0, with an error,
    // without data.
    float SampleHeight(const Vector3f& worldPosition) const;
    // The heightmap's whole bounds moved by the position; without data the caller's box is only moved.
    void GetWorldBounds(AABB& bounds) const;
    // A quad over (0, 0, 0) to (1, 0, 1) with uvs matching x and z, made on first request; the
    // terrain owns it.
    Mesh* GetUnitQuadMesh();
    // The tree instance at the index was overwritten.
    void OnTreeInstanceChanged(int index);
    // Adds to the tree store and tells every set's tree renderer; nothing without data or when
    // the store refuses the tree.
    void AddTreeInstance(const TreeInstance& instance);
    // The store's removal; the tree renderers rebuild when any tree went.
    void RemoveTrees(const Vector2f& position, float radius, int prototypeIndex);
    // The world position of the game object's Transform; the origin without one.
    Vector3f GetPosition() const;
    // Every renderer set destroyed; the array left empty without storage.
    void Flush();
    // The camera's set, its last use set to this frame; made when asked and the data resolves.
    // Null when the camera does not draw the terrain's layer.
    TerrainRendererSet* GetRenderersForCamera(Camera& camera, bool create);
    // Sets not asked for within the last 100 frames, or without a camera, are destroyed.
    void CleanupUnusedRenderers();
    // The patch errors a delayed height edit left pending are computed; the trees follow the new
    // heights and the heightmap renderers take the errors and bounds. Nothing without data.
    void ApplyDelayedHeightmapModification();
    // The change flags gathered since the last culling pass reach the renderers.
    void ApplyPendingChanges();
    // The terrain's own copy of the block (null: none), which every heightmap renderer hands its
    // patches; a copy another holder still reads is replaced, not overwritten.
    void SetSplatMaterialPropertyBlock(const ShaderPropertySheet* block);
    // The terrain's copy, or an emptied sheet without one.
    void GetSplatMaterialPropertyBlock(ShaderPropertySheet& out) const;
    // The pass materials in order (none outside the manager) and the base-map material (or null).
    void GetSplatMaterials(dynamic_array<Material*>& out) const;
    Material* GetBaseMapMaterial() const;
    // Every set's terrain renderer gets what GetRendererLightmapScaleOffset(which) answers.
    void UpdateRendererLightmapScaleOffset(int which);

    bool m_IsInManager;
    Vector3f m_LastPosition;
    int32_t m_TerrainData;
    float m_HeightmapPixelError;
    int32_t m_HeightmapMaximumLOD;
    float m_SplatMapDistance;
    float m_TreeDistance;
    float m_TreeBillboardDistance;
    float m_TreeCrossFadeLength;
    int32_t m_TreeMaximumFullLODCount;
    float m_DetailObjectDistance;
    float m_DetailObjectDensity;
    bool m_CastShadows;
    bool m_DrawHeightmap;
    bool m_DrawTreesAndFoliage;
    int32_t m_ReflectionProbeUsage;
    int32_t m_MaterialType;
    ColorRGBA32 m_LegacySpecular;
    float m_LegacyShininess;
    int32_t m_MaterialTemplate;
    SplatMaterials* m_SplatMaterials;
    ShaderPropertySheet* m_SplatMaterialPropertyBlock;
    Vector4f m_LightmapTilingOffset;
    Vector4f m_LightmapTilingOffsetDynamic;
    uint16_t m_LightmapIndex;
    uint16_t m_LightmapIndexDynamic;
    Vector4f m_DynamicUVST;
    Vector4f m_ChunkDynamicUVST;
    bool m_BakeLightProbesForTrees;
    Mesh* m_UnitQuadMesh;
    float m_TreeLODBiasMultiplier;
    bool m_CollectDetailPatches;
    int32_t m_EditorRenderFlags;
    int32_t m_LeftNeighbor;
    int32_t m_RightNeighbor;
    int32_t m_BottomNeighbor;
    int32_t m_TopNeighbor;
    int32_t m_PendingChangeFlags;
    dynamic_array<TerrainRendererSet> m_RendererSets;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    // With the terrain's LOD bias multiplier written.
    TreeRenderer* CreateTreeRenderer(TerrainData& data) const;
    enum { kRendererSetGraceFrames = 100 };
    void DestroyRendererSet(TerrainRendererSet& set);
    void GiveLightmapIndices(TerrainRenderer& renderer) const;
    void GiveLightmapIndices(DetailRenderer& renderer) const;
    // The template the material set uses: the stored one only for the custom type.
    int32_t MaterialTemplateInUse() const;
};

extern ClassRecord g_TerrainClassRecord;

// The terrain component of a game object, or null.
Terrain* FindTerrainComponent(const GameObject& gameObject);
