#pragma once
// Cutting obstacle hulls out of a carving mesh: the part of a polygon inside a hull, the triangles
// that cover the rest, their merging into convex pieces, and the pass over all hulls of a tile
// that replaces every cut polygon by its pieces. Planes are (nx, ny, nz, d) with a point inside
// when ((nx px + ny py) + nz pz) + d <= 0; outlines are wound so that turn() is positive at every
// vertex. One thread per mesh; the working arrays are temporary memory.

#include "Runtime/Math/Vector4.h"
#include "Runtime/Navigation/NavMesh/Carving/NavMeshCarveMesh.h"

// An obstacle's vertical planes over the tile polygons it overlaps: a mesh polygon is cut by the
// hull only when its source polygon is listed.
struct NavMeshCarveHull
{
    NavMeshCarveHull() : planes(kMemTempAlloc), polygons(kMemTempAlloc) {}

    dynamic_array<Vector4f> planes;
    dynamic_array<int32_t> polygons;
};

typedef dynamic_array<Vector3f> NavMeshCarvePiece;
typedef dynamic_array<NavMeshCarvePiece> NavMeshCarvePieceList;

// Edge tags of a clipped polygon: below kNavMeshCarvePlaneTag the edge ending at that vertex lies
// on the input edge ending at input vertex tag; kNavMeshCarvePlaneTag + p on hull plane p.
enum : uint16_t
{
    kNavMeshCarvePlaneTag = 0x80,
};

// twice the signed x-z area of a, b, c: (b.z - a.z)(c.x - a.x) - (b.x - a.x)(c.z - a.z).
inline float NavMeshCarveTurn(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z);
}

inline float NavMeshCarvePlaneDistance(const Vector4f& plane, const Vector3f& p)
{
    return ((plane.x * p.x + plane.y * p.y) + plane.z * p.z) + plane.w;
}

// Replaces polygon by its part inside the hull (empty when they do not meet) and fills edgeTags
// with one tag per vertex of the result. Distances within the mesh's tolerance count as 0, so no
// point is made next to a vertex that lies on a plane. Any plane count clips exactly.
void ClipPolygonToHull(const NavMeshCarveMesh& mesh, dynamic_array<Vector3f>& polygon, const dynamic_array<Vector4f>& planes,
                       dynamic_array<Vector3f>& scratch, dynamic_array<uint16_t>& edgeTags);

// Covers polygon minus clipped (its part inside the hull, with clip's tags) with triangles in
// output, in the winding of polygon: caps on the hull's edges, fans over the polygon's edges
// between them. Degenerate triangles are left out.
void SubtractHullFromPolygon(const NavMeshCarveMesh& mesh, NavMeshCarvePieceList& output, const dynamic_array<Vector3f>& polygon,
                             const dynamic_array<Vector3f>& clipped, dynamic_array<Vector3f>& scratch,
                             const dynamic_array<uint16_t>& edgeTags, const dynamic_array<Vector4f>& planes);

// True when a and b share an edge (in opposite directions, exact positions) and their union is a
// convex polygon of at most six vertices with every turn above 0.01; out then holds it.
bool MergeConvexPolygons(dynamic_array<Vector3f>& out, const dynamic_array<Vector3f>& a, const dynamic_array<Vector3f>& b);
// Greedy joins in place; survivors keep their order.
void MergePieces(const NavMeshCarveMesh& mesh, NavMeshCarvePieceList& pieces);
// Joins polygons of the same source polygon and rewrites every one as modified.
void MergePolygonsBySource(NavMeshCarveMesh& mesh);

// Cuts every hull out of the polygons it lists, in hull order; pieces carry the source of the
// polygon they were cut from and are welded into the mesh. True when any polygon met a hull.
bool CarveMeshByHulls(NavMeshCarveMesh& mesh, const dynamic_array<NavMeshCarveHull>& hulls);
// The same with bare plane sets, which cut every polygon.
bool CarveMeshByPlaneSets(NavMeshCarveMesh& mesh, const dynamic_array<dynamic_array<Vector4f>>& planeSets);
