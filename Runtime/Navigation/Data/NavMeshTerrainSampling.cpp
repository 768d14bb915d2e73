#include "Runtime/Navigation/Data/NavMeshTerrainSampling.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Navigation/NavMesh/HeightMeshQuery.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Terrain/TerrainInterface.h"

namespace
{
bool SampleNavMeshTerrain(int32_t terrainInstanceID, const Vector3f& corner, const Vector3f& position, float* height)
{
    TerrainInterface* terrain = GetTerrainInterface();
    if (terrain == nullptr || terrainInstanceID == 0)
        return false;
    // Lookups run on job threads too: the table is searched under its lock, and what is not in
    // memory counts as absent rather than being loaded.
    Object* terrainData = Object::FindByInstanceIDLocked(terrainInstanceID, true);
    if (terrainData == nullptr)
        return false;
    return terrain->SampleHeightAt(terrainData, corner, position, height);
}
} // namespace

void InstallNavMeshTerrainSampler()
{
    SetHeightMeshTerrainSampler(&SampleNavMeshTerrain);
}

void RemoveNavMeshTerrainSampler()
{
    if (GetHeightMeshTerrainSampler() == &SampleNavMeshTerrain)
        SetHeightMeshTerrainSampler(nullptr);
}
