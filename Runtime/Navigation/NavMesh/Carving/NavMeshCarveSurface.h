#pragma once
// A working copy of a baked tile's detail surface for one tile rebuild: tile-local points laid out
// per polygon (the polygon's own vertices, then its detail vertices), the baked detail triangles at
// their baked indices, and a small box tree over the triangles of every polygon with more than six
// of them. Visitors receive the triangles of one polygon under a query box in batches: the height
// sampler here, the footprint collector of the carve volumes and the detail clipper of the rebuilt
// detail meshes. CarvePointSet is the welded point list the latter two fill.
//
// One surface per rebuild, one thread; temporary memory.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/NavMesh/Carving/NavMeshCarveMesh.h"
#include "Runtime/Navigation/NavMesh/NavMeshTileData.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

// The sections of a tile blob, read through its header's counts.
struct NavMeshCarveTileSections
{
    const NavMeshTileHeader* header;
    const Vector3f* verts;
    const NavMeshPoly* polys;
    const NavMeshDetailMesh* detailMeshes;
    const Vector3f* detailVerts;
    const NavMeshDetailTriangle* detailTris;
};

struct NavMeshCarveSurfacePoly
{
    int32_t firstPoint;
    int32_t pointCount;  // polygon vertices + detail vertices
    int32_t firstTriangle;
    int32_t triangleCount;
    int32_t firstNode;
    int32_t nodeCount;  // 0: no tree, every triangle is visited
};

// i >= 0 on a leaf: the triangle's index within its polygon; i < 0 on an inner node: minus (the
// nodes of its subtree - 1), the jump that skips it.
struct NavMeshCarveSurfaceBVNode
{
    Vector3f bmin;
    Vector3f bmax;
    int32_t i;
};

struct NavMeshCarveTriangleBox
{
    Vector3f bmin;
    Vector3f bmax;
    int32_t triangle;
};

struct NavMeshCarveSurface
{
    enum
    {
        kTreeMinTriangles = 7,
        kQueryBatchSize = 32,
    };

    NavMeshCarveSurface() : points(kMemTempAlloc), triangles(kMemTempAlloc), polygons(kMemTempAlloc), nodes(kMemTempAlloc) {}

    dynamic_array<Vector3f> points;
    dynamic_array<NavMeshDetailTriangle> triangles;
    dynamic_array<NavMeshCarveSurfacePoly> polygons;
    dynamic_array<NavMeshCarveSurfaceBVNode> nodes;

    // The point a triangle corner names.
    const Vector3f& Corner(const NavMeshCarveSurfacePoly& poly, uint16_t index) const { return points[poly.firstPoint + index]; }
};

class NavMeshCarveTriangleVisitor
{
public:
    // triangles are indices into the surface's triangles.
    virtual void ProcessTriangles(const NavMeshCarveSurface& surface, const NavMeshCarveSurfacePoly& poly, const int32_t* triangles,
                                  int count) = 0;

protected:
    ~NavMeshCarveTriangleVisitor() {}
};

// The height under position: of the triangle it lies in, else of the nearest edge point.
class CarveHeightSampler final : public NavMeshCarveTriangleVisitor
{
public:
    CarveHeightSampler(const Vector3f& position, float startHeight, float startDistanceSq)
        : m_Position(position), m_BestHeight(startHeight), m_BestDistanceSq(startDistanceSq)
    {
    }
    void ProcessTriangles(const NavMeshCarveSurface& surface, const NavMeshCarveSurfacePoly& poly, const int32_t* triangles,
                          int count) override;
    float GetBestHeight() const { return m_BestHeight; }
    float GetBestDistanceSq() const { return m_BestDistanceSq; }

private:
    Vector3f m_Position;
    float m_BestHeight;
    float m_BestDistanceSq;
};

// Points welded within a tolerance into an array its user owns; 64 buckets of cells of 10 t.
class CarvePointSet
{
public:
    enum
    {
        kBucketCount = 64,
    };

    CarvePointSet(float tolerance, dynamic_array<Vector3f>* points);
    // Empties the points and the chains.
    void Reset(dynamic_array<Vector3f>* points);
    // An existing point strictly closer than the tolerance, else the appended point.
    int FindOrAdd(const Vector3f& point);
    float GetTolerance() const { return m_Tolerance; }

private:
    float m_Tolerance;
    dynamic_array<Vector3f>* m_Points;
    dynamic_array<NavMeshCarveWeldLink> m_Next;
    int32_t m_Buckets[kBucketCount];
};

// False when a detail triangle names a point beyond its polygon's own points (a blob the mesh
// accepts but whose surface cannot be laid out per polygon); the surface is then unusable.
bool BuildCarveSurface(NavMeshCarveSurface& surface, const NavMeshCarveTileSections& source, const Vector3f& centre);
// Appends the tree over items [first, end), root first.
void BuildCarveSurfaceBVTree(dynamic_array<NavMeshCarveSurfaceBVNode>& nodes, NavMeshCarveTriangleBox* items, int first, int end);
// The polygon's triangles whose boxes overlap [boxMin, boxMax] in x and z (all of them without a
// tree), in batches of up to 32.
void QueryCarveSurfaceTriangles(const NavMeshCarveSurface& surface, const NavMeshCarveSurfacePoly& poly, const Vector3f& boxMin,
                                const Vector3f& boxMax, NavMeshCarveTriangleVisitor& visitor);
