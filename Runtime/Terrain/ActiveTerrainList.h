#pragma once
// The terrain module's interface object (GetTerrainInterface): the list of active Terrain
// components in the order they became active, the per-camera terrain pass the camera's culling
// runs, and the answers other modules get about terrains: heightmap sizes and heights, bounds,
// materials, positions, quads, lightmap index upkeep, patch meshes and new terrain game objects.
// The trees' renderer objects and LOD registries of the camera's existing renderer sets join
// the camera's culling.
//
// Main thread; SampleHeightAt also from job threads that only read terrain data.

#include "Runtime/Terrain/TerrainInterface.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <utility>

class Terrain;
struct IndexList;
struct SceneList;

// In the engine's custom-culling callbacks while the list exists: the visible tree objects of a
// culling pass are prepared once each.
void ActiveTerrainListCullingCallback(IndexList* visible, SceneList* scenes);

// The first baked light probe of the terrain's trees and their number, from the probe set the
// lighting settings keep under the terrain's key; (-1, 0) when the terrain bakes no tree probes,
// has no data, or the settings hold no probes or no set for it.
std::pair<int32_t, int32_t> GetTreeLightProbeRange(const Terrain& terrain);

class ActiveTerrainList : public TerrainInterface
{
public:
    ActiveTerrainList();
    ~ActiveTerrainList() override;

    PhysicsMeshShape* GetPhysicsHeightfield(Heightmap& heightmap) override;
    Vector3f GetHeightmapSize(const Heightmap& heightmap) override;
    bool SampleHeightAt(Object* terrainData, const Vector3f& corner, const Vector3f& position, float* height) override;
    bool CreatePatchMeshes(Object* terrainData, const Vector3f& position, dynamic_array<Mesh*>& meshes) override;
    bool CollectPatchGeometry(Object* terrainData, const Vector3f& position, dynamic_array<SharedMeshData*>& geometry,
                              const AABB& bounds) override;
    void CullAllTerrains(Camera& camera, SceneCullingParameters& parameters) override;
    void ResetAllTerrainLightmaps() override;
    void AddTerrain(Object& terrain) override;
    void RemoveTerrain(Object& terrain) override;
    Object* GetActiveTerrain() override;
    void GetActiveTerrains(dynamic_array<Object*>& out) override;
    void ReleaseAllTerrainBuffers() override;
    void ReloadAllTerrainBuffers() override;
    Material* GetTerrainBaseMapMaterial(Object& terrain) override;
    const FastPropertyName* GetMainTexPropertyName() override;
    AABB GetTerrainBounds(Object& terrain) override;
    AABB GetTerrainProbeAnchorBounds(Object& terrain) override;
    Object* GetTerrainData(Object& terrain) override;
    Vector3f GetTerrainPosition(Object& terrain) override;
    Mesh* GetTerrainQuadMesh(Object& terrain) override;
    void CollectTreeCullingEntries(Camera& camera, dynamic_array<SceneNode>& entries, dynamic_array<AABB>& bounds) override;
    void CollectTreeLODRegistries(Camera& camera, void** registries) override;
    void OffsetLoadedTerrainLightmaps(const dynamic_array<int32_t>& sceneObjects, int32_t bakedOffset,
                                      int32_t realtimeOffset) override;
    void ShiftTerrainLightmaps(int32_t bakedStart, int32_t bakedDelta, int32_t realtimeStart, int32_t realtimeDelta) override;
    GameObject* CreateTerrainGameObject(Object* terrainData) override;

    // The per-camera terrain pass against a culling mask; CullAllTerrains reads the parameters' one.
    void CullTerrains(Camera& camera, uint32_t cullingMask);

private:
    friend void ActiveTerrainListCullingCallback(IndexList*, SceneList*);
    dynamic_array<Terrain*> m_Terrains;
    // One byte per tree culling entry of the current culling pass.
    dynamic_array<uint8_t> m_DoneBytes;
};
