#pragma once
// From an obstacle's carve shape to what the carving pass cuts: the carve volume (vertical sides
// around the shape's outline grown by the agent radius, a bottom lowered by the agent height, a
// top, and world-horizontal caps for tilted shapes), then per group of connected tile polygons
// under it a hull of the vertical planes around where the volume meets their detail surface.
// Positions are tile-local (world minus the tile centre); outlines are (x, z) pairs wound
// clockwise, so that the left normal (-dz, dx) of every edge points out. One thread per call.

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Navigation/NavMesh/Carving/NavMeshCarveShape.h"
#include "Runtime/Navigation/NavMesh/Carving/NavMeshCarveSurface.h"
#include "Runtime/Navigation/NavMesh/Carving/NavMeshCarving.h"

// The points of the shape relative to centre, then BuildCarveVolume.
bool BuildCapsuleCarveVolume(dynamic_array<Vector4f>& volume, const NavMeshCarveShape& shape, const Vector3f& centre,
                             float walkableHeight, float walkableRadius);
bool BuildBoxCarveVolume(dynamic_array<Vector4f>& volume, const NavMeshCarveShape& shape, const Vector3f& centre,
                         float walkableHeight, float walkableRadius);
// False, with the volume empty, when the grown outline has fewer than three points.
bool BuildCarveVolume(dynamic_array<Vector4f>& volume, const NavMeshCarveShape& shape, const Vector3f& centre, float walkableHeight,
                      float walkableRadius, const Vector3f* points, int count);

// Drops, in place, every point closer than tolerance to the segment between its neighbours.
void SimplifyOutline2D(dynamic_array<Vector2f>& outline, float tolerance);
// The vertical outward planes of a clockwise outline's edges; a zero-length edge gives a zero plane.
void AppendOutlinePlanes(dynamic_array<Vector4f>& planes, const Vector2f* outline, size_t count);

// -1: the polygon lies wholly inside (out untouched); 1: wholly outside (out untouched); 0: out
// holds the inside part.
int ClipPolygonByPlane(dynamic_array<Vector3f>& out, const dynamic_array<Vector3f>& polygon, const Vector4f& plane);
// In place by every plane; empty once wholly outside one.
void ClipPolygonByPlanes(dynamic_array<Vector3f>& polygon, const dynamic_array<Vector4f>& planes, dynamic_array<Vector3f>& scratch);

// work becomes detail triangle triangleIndex of the surface clipped by planes.
void ClipSurfaceTriangle(dynamic_array<Vector3f>& work, dynamic_array<Vector3f>& scratch, const NavMeshCarveSurface& surface,
                         const NavMeshCarveSurfacePoly& poly, int32_t triangleIndex, const dynamic_array<Vector4f>& planes);

// Gathers the volume's footprint on the detail triangles it is given.
class CarveFootprintCollector final : public NavMeshCarveTriangleVisitor
{
public:
    CarveFootprintCollector(const dynamic_array<Vector4f>& volume, dynamic_array<Vector3f>* points);
    void ProcessTriangles(const NavMeshCarveSurface& surface, const NavMeshCarveSurfacePoly& poly, const int32_t* triangles,
                          int count) override;
    void ResetPoints() { m_PointSet.Reset(m_Points); }
    void ClearHit() { m_Hit = false; }
    bool GetHit() const { return m_Hit; }

private:
    const dynamic_array<Vector4f>& m_Volume;
    dynamic_array<Vector3f>* m_Points;
    CarvePointSet m_PointSet;
    dynamic_array<Vector3f> m_Work;
    dynamic_array<Vector3f> m_Scratch;
    bool m_Hit;
};

// One hull per group of neighbouring tile polygons whose surface box meets [boxMin, boxMax], in
// order of each group's first polygon; polygons the volume misses leave their list. True when any
// record was made (it may have ended with no polygon).
bool CollectCarveHulls(dynamic_array<NavMeshCarveHull>& hulls, const dynamic_array<Vector4f>& volume, const Vector3f& boxMin,
                       const Vector3f& boxMax, const NavMeshCarveSurface& surface, const NavMeshCarveTileSections& source);
