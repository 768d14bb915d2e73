#include "Runtime/Terrain/ActiveTerrainList.h"

#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"

PhysicsMeshShape* ActiveTerrainList::GetPhysicsHeightfield(Heightmap& heightmap)
{
    return HeightmapGetPhysicsHeightfield(heightmap);
}

Vector3f ActiveTerrainList::GetHeightmapSize(const Heightmap& heightmap)
{
    return HeightmapGetSize(heightmap);
}

bool ActiveTerrainList::SampleHeightAt(Object* terrainData, const Vector3f& corner, const Vector3f& position, float* height)
{
    if (terrainData == nullptr || !terrainData->IsDerivedFrom(g_TerrainDataClassRecord))
        return false;
    const Heightmap& heightmap = static_cast<TerrainData*>(terrainData)->m_Heightmap;
    const Vector3f size = HeightmapGetSize(heightmap);
    const float u = (position.x - corner.x) / size.x;
    const float v = (position.z - corner.z) / size.z;
    if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f))
        return false;
    *height = HeightmapGetInterpolatedHeight(heightmap, u, v) + corner.y;
    return true;
}

Object* ActiveTerrainList::GetTerrainData(Object& terrain)
{
    // Only a Terrain's reference counts: other objects have no data.
    if (!terrain.IsDerivedFrom(g_TerrainClassRecord))
        return nullptr;
    return static_cast<Terrain&>(terrain).GetTerrainData();
}
