#pragma once
// One tile rebuilt around the obstacles over it: the baked blob and the carve shapes in, a new
// blob in the tile format out, with the covered parts of the polygons cut away, heights of new
// vertices taken from the baked detail surface, detail meshes rebuilt for changed polygons, border
// codes on the tile's outline and no box tree. The records the carving manager hands its jobs
// live here too; the job entry that finds the baked tile is the navigation runtime's.
//
// RebuildCarvedTile runs on job threads, many tiles at once: it reads its inputs only, allocates
// temporary memory that it frees before returning, and the new blob through NavAlloc.

#include "Runtime/Navigation/NavMesh/Carving/NavMeshCarveShape.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

struct NavMeshCarveTileInput
{
    int32_t surfaceID;
    int32_t tileX;  // the tile header's x and y
    int32_t tileY;
    // Sorted in place by the job.
    dynamic_array<NavMeshCarveShape> shapes;
};

enum : int32_t
{
    kNavMeshCarveRebuilt = 0,
    kNavMeshCarveNothingCarved = 1,
    kNavMeshCarveSourceInvalid = 2,
};

struct NavMeshCarveTileOutput
{
    uint8_t* data;  // null when the tile has no polygon left, or no blob could be had
    int32_t dataSize;
    int32_t status;  // kNavMeshCarveRebuilt, kNavMeshCarveNothingCarved or kNavMeshCarveSourceInvalid
};

// One batch of tile jobs, parallel arrays.
struct NavMeshCarveJobData
{
    int32_t tileCount;
    NavMeshCarveTileInput* inputs;
    NavMeshCarveTileOutput* outputs;
};

// a before b: smaller x, then z, then y of the position; of equal positions the larger extents.
bool CompareCarveShapes(const NavMeshCarveShape& a, const NavMeshCarveShape& b);

// Rebuilds the baked blob around the shapes, taken in the order given. Returns 0 with the new blob
// (or none when nothing is left or no memory could be had), 1 when nothing was cut or the result
// would not fit the tile format's 16-bit indices, 2 when the source is not a blob the mesh would
// accept. The blob belongs to the caller (NavFree).
int32_t RebuildCarvedTile(uint8_t** output, int32_t* outSize, const uint8_t* sourceData, int32_t sourceSize, int32_t shapeCount,
                          const NavMeshCarveShape* shapes, float walkableHeight, float walkableRadius, float tileSize);
