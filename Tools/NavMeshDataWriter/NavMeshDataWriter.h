#pragma once
// NavMeshDataWriter: lays out navigation tile blobs (Runtime/Navigation/NavMesh/NavMeshTileData.h)
// for tests, benchmarks and fuzz seeds, in native or reversed byte order. A tile is described by
// its records; BuildNavMeshQuadGridTile makes the usual fixture, a grid of square quads with areas,
// holes, heights, detail vertices and an optional depth-first tree. Nothing is checked, so tests can
// describe tiles whose counts or indices contradict the layout. One thread per call.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/NavMesh/NavMeshTileData.h"

#include <cstdint>
#include <functional>
#include <vector>

struct NavMeshTileDescription
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t reserved = 0;
    float bmin[3] = {0.0f, 0.0f, 0.0f};
    float bmax[3] = {0.0f, 0.0f, 0.0f};
    float bvQuantFactor = 0.0f;
    std::vector<Vector3f> verts;
    std::vector<NavMeshPoly> polys;
    std::vector<NavMeshDetailMesh> detailMeshes;
    std::vector<Vector3f> detailVerts;
    std::vector<NavMeshDetailTriangle> detailTris;
    std::vector<NavMeshBVNode> bvNodes;
};

enum class NavMeshTileByteOrder
{
    kNative,
    kReversed,
};

// The header's counts are the description's array sizes.
std::vector<uint8_t> WriteNavMeshTile(const NavMeshTileDescription& tile, NavMeshTileByteOrder order = NavMeshTileByteOrder::kNative);

// A grid of quadsX x quadsZ square quads, wound clockwise in x-z (x right, z up):
// (x0, z0) -> (x0, z1) -> (x1, z1) -> (x1, z0). Edges 0 to 3 face -x, +z, +x, -z.
struct NavMeshQuadGridOptions
{
    int32_t tileX = 0;
    int32_t tileY = 0;
    Vector3f origin = Vector3f(0.0f, 0.0f, 0.0f);  // the grid's minimum corner
    float quadSize = 1.0f;
    int quadsX = 1;
    int quadsZ = 1;
    // Area per quad, row by row (index x + z * quadsX); kHole leaves the quad out. Empty: area 0.
    std::vector<uint8_t> areas;
    // Height of a grid vertex from its world x and z; null: origin.y everywhere.
    std::function<float(float x, float z)> height;
    // When set, each quad gets a detail vertex at its centre at this height and four triangles
    // around it; otherwise two triangles over its own corners.
    std::function<float(float x, float z)> centreHeight;
    // Edges on the grid's border carry portal codes towards the neighbouring tiles (sides 0, 2, 4,
    // 6); otherwise they are solid.
    bool borderPortals = true;
    bool buildTree = false;

    enum : uint8_t
    {
        kHole = 0xFF,
    };
};

NavMeshTileDescription BuildNavMeshQuadGridTile(const NavMeshQuadGridOptions& options);

// A depth-first bounding-volume tree over the description's polygons (one leaf per polygon, split
// at the median of the longest axis), with a quantisation factor that fits the tile's bounds into
// 16 bits. The last stored node is a leaf.
void BuildNavMeshBVTree(NavMeshTileDescription& tile);

// The blob in a block of the navigation allocation hooks, for tiles the mesh is to own; null when
// the hook has no block.
uint8_t* CopyNavMeshTileToNavMemory(const std::vector<uint8_t>& blob);
