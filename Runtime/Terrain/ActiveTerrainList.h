#pragma once
// The terrain interface the terrain module publishes (GetTerrainInterface): the heightmap queries
// other modules make of terrain data, and a Terrain component's data. The active terrain list,
// culling and tree operations arrive with the terrain renderers and keep the interface's neutral
// answers until then.
//
// Main thread; SampleHeightAt also from job threads that only read terrain data.

#include "Runtime/Terrain/TerrainInterface.h"

class ActiveTerrainList : public TerrainInterface
{
public:
    ActiveTerrainList() = default;
    ~ActiveTerrainList() override = default;

    PhysicsMeshShape* GetPhysicsHeightfield(Heightmap& heightmap) override;
    Vector3f GetHeightmapSize(const Heightmap& heightmap) override;
    bool SampleHeightAt(Object* terrainData, const Vector3f& corner, const Vector3f& position, float* height) override;
    Object* GetTerrainData(Object& terrain) override;
};
