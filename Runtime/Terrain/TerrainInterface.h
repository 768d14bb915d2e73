#pragma once
// The terrain module's interface as other modules reach it (GetTerrainInterface in
// Runtime/Player/Hooks/ModuleInterfaces.h; null while no terrain module runs). It names the terrain
// by its data object and the corner of the heightmap, so callers need no terrain header.
//
// Calls come from the main thread and from job threads that only read terrain data.

class Object;
struct Vector3f;

class TerrainInterface
{
public:
    virtual ~TerrainInterface() {}

    // The heightmap's interpolated height under (position.x, position.z) plus corner.y, for the
    // terrain data object whose heightmap starts at corner; false when the object is null, is no
    // terrain data, or the position lies off the heightmap.
    virtual bool SampleHeightAt(Object* terrainData, const Vector3f& corner, const Vector3f& position, float* height) = 0;
};
