#include "Runtime/Terrain/TerrainInterface.h"

// The neutral answers of the slots a double does not serve; the active terrain list serves them all.

PhysicsMeshShape* TerrainInterface::GetPhysicsHeightfield(Heightmap&)
{
    return nullptr;
}

Vector3f TerrainInterface::GetHeightmapSize(const Heightmap&)
{
    return Vector3f(0.0f, 0.0f, 0.0f);
}

bool TerrainInterface::CreatePatchMeshes(Object*, const Vector3f&, dynamic_array<Mesh*>&)
{
    return false;
}

bool TerrainInterface::CollectPatchGeometry(Object*, const Vector3f&, void*, const AABB&)
{
    return false;
}

void TerrainInterface::CullAllTerrains(Camera&, SceneCullingParameters&) {}
void TerrainInterface::ResetAllTerrainLightmaps() {}
void TerrainInterface::AddTerrain(Object&) {}
void TerrainInterface::RemoveTerrain(Object&) {}

Object* TerrainInterface::GetActiveTerrain()
{
    return nullptr;
}

void TerrainInterface::GetActiveTerrains(dynamic_array<Object*>&) {}
void TerrainInterface::ReleaseAllTerrainBuffers() {}
void TerrainInterface::ReloadAllTerrainBuffers() {}

Material* TerrainInterface::GetTerrainBaseMapMaterial(Object&)
{
    return nullptr;
}

const FastPropertyName* TerrainInterface::GetMainTexPropertyName()
{
    return nullptr;
}

AABB TerrainInterface::GetTerrainBounds(Object&)
{
    return AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
}

AABB TerrainInterface::GetTerrainProbeAnchorBounds(Object&)
{
    return AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
}

Object* TerrainInterface::GetTerrainData(Object&)
{
    return nullptr;
}

Vector3f TerrainInterface::GetTerrainPosition(Object&)
{
    return Vector3f(0.0f, 0.0f, 0.0f);
}

Mesh* TerrainInterface::GetTerrainQuadMesh(Object&)
{
    return nullptr;
}

void TerrainInterface::CollectTreeCullingEntries(Camera&, dynamic_array<SceneNode>&, dynamic_array<AABB>&) {}
void TerrainInterface::CollectTreeLODRegistries(Camera&, void**) {}
void TerrainInterface::OffsetLoadedTerrainLightmaps(const dynamic_array<int32_t>&, int32_t, int32_t) {}
void TerrainInterface::ShiftTerrainLightmaps(int32_t, int32_t, int32_t, int32_t) {}

GameObject* TerrainInterface::CreateTerrainGameObject(Object*)
{
    return nullptr;
}
