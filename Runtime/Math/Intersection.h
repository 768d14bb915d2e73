#pragma once
// Exact intersection queries between segments, planes, spheres and triangles (the ray queries sit
// in Ray.h): the polygon clipper, UI and 2D physics raycasts and mesh tools use them. Pure
// functions: no state, no allocation, any thread.

struct Plane;
struct Sphere;
struct Vector3f;

// The point where the segment a-b crosses the plane, written only on success. False when the
// segment runs within 1e-6 of parallel or does not reach the plane; an end on the plane is a hit.
bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& point);

// Whether the solid sphere touches the triangle (touching counts).
bool IntersectSphereTriangle(const Sphere& sphere, const Vector3f& t0, const Vector3f& t1, const Vector3f& t2);

// Whether two triangles intersect. Vertex distances to the other's plane below 1e-6 count as 0.
// Coplanar triangles set coplanar to 1 and are decided in the plane, writing no segment; otherwise
// coplanar is 0 and a hit writes the segment the two triangles share.
bool IntersectTriangleTriangleWithLine(const Vector3f& t0, const Vector3f& t1, const Vector3f& t2, const Vector3f& s0,
                                       const Vector3f& s1, const Vector3f& s2, int& coplanar, Vector3f& segmentStart,
                                       Vector3f& segmentEnd);
bool IntersectTriangleTriangle(const Vector3f& t0, const Vector3f& t1, const Vector3f& t2, const Vector3f& s0,
                               const Vector3f& s1, const Vector3f& s2, Vector3f& segmentStart, Vector3f& segmentEnd,
                               bool& coplanar);
