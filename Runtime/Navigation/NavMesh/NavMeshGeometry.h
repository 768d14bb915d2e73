#pragma once
// The geometric helpers every navigation query shares. Positions are world positions with y up;
// a "2D" helper works in x and z and ignores y. Pure functions, safe on any thread.

#include "Runtime/Math/Vector3.h"

namespace NavMeshGeometry
{
// The point of triangle a, b, c nearest to p (3D), by its vertex, edge and face regions.
Vector3f ClosestPointOnTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c);

// Squared x-z distance from pt to the segment p-q, with the segment parameter clamped to [0, 1];
// a zero-length segment gives the distance to p and t 0.
float SegmentDistanceSq2D(const Vector3f& pt, const Vector3f& p, const Vector3f& q, float* t);
// The same in 3D.
float SegmentDistanceSq(const Vector3f& pt, const Vector3f& p, const Vector3f& q, float* t);

// The height at p of triangle a, b, c when p lies inside it in x and z (barycentric test with a
// tolerance of 1e-4: u along a-c, v along a-b).
bool ClosestHeightOnTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c, float* height);

// Inside unless some edge has p strictly on its outer side (outlines wound clockwise in x-z).
bool PointInConvexPolygon2D(const Vector3f& p, const Vector3f* verts, int count);

// Crossing-number test; also the squared x-z distance and parameter of p to every edge, edge j
// running from verts[j] to verts[j + 1]. nearestEdge is the first edge of the walk (the closing
// edge first, then 0 to 1 and onwards) with the smallest distance.
bool PointInPolygonWithEdgeDistances(const Vector3f& p, const Vector3f* verts, int count, float* edgeDistances,
                                     float* edgeParams, int* nearestEdge);

// The part of segment p0-p1 inside a clockwise convex polygon in x-z: tmin, tmax and the edges
// (by their first vertex, -1 for none) where it enters and leaves. False when it misses.
bool IntersectSegmentPolygon2D(const Vector3f& p0, const Vector3f& p1, const Vector3f* verts, int count, float* tmin,
                               float* tmax, int* entryEdge, int* exitEdge);

// Separating-axis test over the unit edge normals of both polygons in x-z; touching counts as apart
// (a margin of 1e-4).
bool OverlapConvexPolygons2D(const Vector3f* a, int countA, const Vector3f* b, int countB);

// The side 0 to 7 (+x, +x+z, +z, -x+z, -x, -x-z, -z, +x-z) of a point outside the box in x-z; -1
// inside.
int ClassifyPointOutsideBox(const Vector3f& point, const Vector3f& boxMin, const Vector3f& boxMax);

// The eight corners center +- hx axisX +- hy axisY +- hz axisZ: bit 0 of the index is the sign
// along x, bit 1 along y, bit 2 along z (clear means minus).
void BoxCorners(Vector3f* corners, const Vector3f& center, const Vector3f& halfExtents, const Vector3f& axisX,
                const Vector3f& axisY, const Vector3f& axisZ);

// Squared distance between two points, and whether they count as one point (below 2^-28).
inline float DistanceSq(const Vector3f& a, const Vector3f& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return dx * dx + dy * dy + dz * dz;
}
inline bool PointsEqual(const Vector3f& a, const Vector3f& b)
{
    return DistanceSq(a, b) < 1.0f / 268435456.0f;
}

// (c - a) x (b - a) in x-z: positive when c lies to the right of a-b.
inline float TriangleArea2D(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return (c.x - a.x) * (b.z - a.z) - (b.x - a.x) * (c.z - a.z);
}
} // namespace NavMeshGeometry
