#pragma once
// The terrain module's interface (GetTerrainInterface in ModuleInterfaces.h; null while no terrain
// module runs), declared here in the hooks so that the rendering libraries below the module reach
// it; only types are named, so it needs no header above the hooks.

#include <cstdint>

class Camera;
class GameObject;
class Heightmap;
class Material;
class Object;
struct FastPropertyName;
struct SceneCullingParameters;
struct SceneNode;
struct Vector3f;
template<class T>
class dynamic_array;
class Mesh;
class PhysicsMeshShape;
class SharedMeshData;
struct AABB;

// The terrain module as the rest of the player reaches terrains: the heightmap queries of other
// modules, the camera's per-camera terrain pass and tree culling entries, what lighting, global
// illumination and the probes read of a terrain, the active terrain list and lightmap index
// upkeep. Its 27 operations keep their slot order. Terrains and their data are named as objects,
// so callers need no terrain header; AABB and Vector3f results need the caller's Math headers, and
// the slots returning them are pure for that reason. The others answer null, false or nothing, for
// doubles that serve a few slots. Main thread; SampleHeightAt also from job threads that only read
// terrain data.
class TerrainInterface
{
public:
    // Slots 0 and 1.
    virtual ~TerrainInterface() {}

    // 2: the heightmap's physics height field, built on first use; null without a physics module.
    virtual PhysicsMeshShape* GetPhysicsHeightfield(Heightmap&) { return nullptr; }
    // 3: ((width - 1) x scale.x, scale.y, (height - 1) x scale.z).
    virtual Vector3f GetHeightmapSize(const Heightmap& heightmap) = 0;
    // 4: the interpolated height under (position.x, position.z) plus corner.y, for the terrain data
    // object whose heightmap starts at corner; false when the object is null, is no terrain data,
    // or the position lies off the heightmap (both ends of 0..1 count as on it).
    virtual bool SampleHeightAt(Object* terrainData, const Vector3f& corner, const Vector3f& position, float* height) = 0;
    // 5, 6: patch meshes and the position-only geometry of the finest patches meeting the box (the
    // caller owns both) of a terrain data object placed at the position; false for an object that
    // is no terrain data.
    virtual bool CreatePatchMeshes(Object*, const Vector3f&, dynamic_array<Mesh*>&) { return false; }
    virtual bool CollectPatchGeometry(Object*, const Vector3f&, dynamic_array<SharedMeshData*>&, const AABB&) { return false; }
    // 7: the per-camera terrain pass: level selection, neighbour links, balancing, then drawing
    // into the camera's one-frame renderers, for the terrains on the parameters' culling mask.
    virtual void CullAllTerrains(Camera&, SceneCullingParameters&) {}
    // 8: every loaded non-persistent terrain loses its lightmaps.
    virtual void ResetAllTerrainLightmaps() {}
    // 9-12: the active terrain list (Terrain components), in the order they became active.
    virtual void AddTerrain(Object&) {}
    virtual void RemoveTerrain(Object&) {}
    virtual Object* GetActiveTerrain() { return nullptr; }
    // The listed terrains, written into out in list order.
    virtual void GetActiveTerrains(dynamic_array<Object*>&) {}
    // 13, 14.
    virtual void ReleaseAllTerrainBuffers() {}
    virtual void ReloadAllTerrainBuffers() {}
    // 15-18: what global illumination and the reflection probes read of a terrain.
    virtual Material* GetTerrainBaseMapMaterial(Object&) { return nullptr; }
    virtual const FastPropertyName* GetMainTexPropertyName() { return nullptr; }
    virtual AABB GetTerrainBounds(Object& terrain) = 0;
    virtual AABB GetTerrainProbeAnchorBounds(Object& terrain) = 0;
    // 19: the terrain's data object, loaded when it is not in memory; null for none.
    virtual Object* GetTerrainData(Object&) { return nullptr; }
    // 20, 21.
    virtual Vector3f GetTerrainPosition(Object& terrain) = 0;
    virtual Mesh* GetTerrainQuadMesh(Object&) { return nullptr; }
    // 22, 23: the trees' culling entries and LOD registries for a camera.
    virtual void CollectTreeCullingEntries(Camera&, dynamic_array<SceneNode>&, dynamic_array<AABB>&) {}
    virtual void CollectTreeLODRegistries(Camera&, void**) {}
    // 24, 25: lightmap index offsets of loaded scenes (instance ids) and removed lightmaps.
    virtual void OffsetLoadedTerrainLightmaps(const dynamic_array<int32_t>&, int32_t, int32_t) {}
    virtual void ShiftTerrainLightmaps(int32_t, int32_t, int32_t, int32_t) {}
    // 26: a new game object "Terrain" showing the data (null data: none).
    virtual GameObject* CreateTerrainGameObject(Object*) { return nullptr; }
};
