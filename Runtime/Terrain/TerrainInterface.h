#pragma once
// The terrain module's interface as other modules reach it (GetTerrainInterface in
// Runtime/Player/Hooks/ModuleInterfaces.h; null while no terrain module runs). Its 27 operations
// keep their slot order; the ones the module does not serve yet answer null, false or nothing.
// Terrains are named by their data object and the corner of the heightmap, so callers need no
// terrain header beyond this one.
//
// Calls come from the main thread and from job threads that only read terrain data.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class Camera;
class GameObject;
class Heightmap;
class Material;
class Mesh;
class Object;
class PhysicsMeshShape;
struct FastPropertyName;
struct SceneCullingParameters;
template<class T>
class dynamic_array;

class TerrainInterface
{
public:
    // Slots 0 and 1.
    virtual ~TerrainInterface() {}

    // 2: the heightmap's physics height field, built on first use; null without a physics module.
    virtual PhysicsMeshShape* GetPhysicsHeightfield(Heightmap& heightmap)
    {
        (void)heightmap;
        return nullptr;
    }
    // 3: ((width - 1) x scale.x, scale.y, (height - 1) x scale.z).
    virtual Vector3f GetHeightmapSize(const Heightmap& heightmap)
    {
        (void)heightmap;
        return Vector3f(0.0f, 0.0f, 0.0f);
    }
    // 4: the heightmap's interpolated height under (position.x, position.z) plus corner.y, for the
    // terrain data object whose heightmap starts at corner; false when the object is null, is no
    // terrain data, or the position lies off the heightmap.
    virtual bool SampleHeightAt(Object* terrainData, const Vector3f& corner, const Vector3f& position, float* height) = 0;
    // 5, 6: patch meshes and patch geometry of a terrain data object placed at the position.
    virtual bool CreatePatchMeshes(Object* terrainData, const Vector3f& position, dynamic_array<Mesh*>& meshes)
    {
        (void)terrainData, (void)position, (void)meshes;
        return false;
    }
    virtual bool CollectPatchGeometry(Object* terrainData, const Vector3f& position, void* geometry, const AABB& bounds)
    {
        (void)terrainData, (void)position, (void)geometry, (void)bounds;
        return false;
    }
    // 7: the per-camera terrain pass.
    virtual void CullAllTerrains(Camera& camera, SceneCullingParameters& parameters) { (void)camera, (void)parameters; }
    // 8.
    virtual void ResetAllTerrainLightmaps() {}
    // 9-12: the active terrain list (Terrain components).
    virtual void AddTerrain(Object& terrain) { (void)terrain; }
    virtual void RemoveTerrain(Object& terrain) { (void)terrain; }
    virtual Object* GetActiveTerrain() { return nullptr; }
    virtual void* GetActiveTerrains() { return nullptr; }
    // 13, 14.
    virtual void ReleaseAllTerrainBuffers() {}
    virtual void ReloadAllTerrainBuffers() {}
    // 15-18: what global illumination and the reflection probes read of a terrain.
    virtual Material* GetTerrainBaseMapMaterial(Object& terrain)
    {
        (void)terrain;
        return nullptr;
    }
    virtual const FastPropertyName* GetMainTexPropertyName() { return nullptr; }
    virtual AABB GetTerrainBounds(Object& terrain)
    {
        (void)terrain;
        return AABB();
    }
    virtual AABB GetTerrainProbeAnchorBounds(Object& terrain)
    {
        (void)terrain;
        return AABB();
    }
    // 19: the terrain's data object, loaded when it is not in memory; null for none.
    virtual Object* GetTerrainData(Object& terrain)
    {
        (void)terrain;
        return nullptr;
    }
    // 20, 21.
    virtual Vector3f GetTerrainPosition(Object& terrain)
    {
        (void)terrain;
        return Vector3f(0.0f, 0.0f, 0.0f);
    }
    virtual Mesh* GetTerrainQuadMesh(Object& terrain)
    {
        (void)terrain;
        return nullptr;
    }
    // 22, 23: the trees' culling entries and LOD registries for a camera.
    virtual void CollectTreeCullingEntries(Camera& camera, void* entries, void* bounds)
    {
        (void)camera, (void)entries, (void)bounds;
    }
    virtual void CollectTreeLODRegistries(Camera& camera, void** registries) { (void)camera, (void)registries; }
    // 24, 25: lightmap index offsets of loaded and removed scenes.
    virtual void OffsetLoadedTerrainLightmaps(void* sceneObjects, int32_t bakedOffset, int32_t realtimeOffset)
    {
        (void)sceneObjects, (void)bakedOffset, (void)realtimeOffset;
    }
    virtual void ShiftTerrainLightmaps(int32_t bakedStart, int32_t bakedDelta, int32_t realtimeStart, int32_t realtimeDelta)
    {
        (void)bakedStart, (void)bakedDelta, (void)realtimeStart, (void)realtimeDelta;
    }
    // 26: a new game object showing the data.
    virtual GameObject* CreateTerrainGameObject(Object* terrainData)
    {
        (void)terrainData;
        return nullptr;
    }
};
