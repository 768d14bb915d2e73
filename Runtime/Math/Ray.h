#pragma once
// A ray: an origin and a direction. Queries that take one accept any non-zero direction and
// measure distances along the ray in multiples of it. The scripting Ray has the same layout.

#include "Runtime/Math/Vector3.h"

struct AABB;
struct Plane;
struct Sphere;

struct Ray
{
    Vector3f m_Origin;
    Vector3f m_Direction;

    Ray() = default;
    constexpr Ray(const Vector3f& origin, const Vector3f& direction) : m_Origin(origin), m_Direction(direction) {}

    Vector3f GetPoint(float distance) const { return m_Origin + m_Direction * distance; }
};

// The ray queries are pure functions: no state, no allocation, any thread. The sphere tests take the
// direction as a unit vector.

// The squared distance of the point from the ray's infinite line.
float SqrDistanceToLine(const Ray& ray, const Vector3f& point);

// Two-sided: no face is culled. Misses when the ray runs within 1e-6 (of the determinant) of
// parallel to the triangle or the hit lies behind the origin; on a hit the distance is written.
bool IntersectRayTriangleDistance(const Ray& ray, const Vector3f& t0, const Vector3f& t1, const Vector3f& t2,
                                  float& distance);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& t0, const Vector3f& t1, const Vector3f& t2);

// A sphere behind an origin outside it is missed; an origin inside always hits.
bool IntersectRaySphere(const Ray& ray, const Sphere& sphere);
// The same, writing the distances where the line enters and leaves (entry negative from inside).
bool IntersectRaySphereDistances(const Ray& ray, const Sphere& sphere, float& entry, float& exit);

// False, leaving distance alone, when the ray runs within 1e-6 of parallel; otherwise the distance
// to the plane is written and the result is whether it lies ahead (a plane through the origin is
// not hit).
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& distance);

// Slab test, axes x, y, z in turn. A zero direction component gives infinite slab distances, which
// leave the interval as it is when the origin lies strictly inside that slab. False when the slabs
// do not overlap or the box lies behind the origin; otherwise entry and exit are written, the entry
// negative when the origin is inside the box. Nothing is written on a miss.
bool IntersectRayAABBInterval(const Ray& ray, const AABB& box, float& entry, float& exit);
// The same test reporting the entry distance only.
bool IntersectRayAABBDistance(const Ray& ray, const AABB& box, float& entry);
bool IntersectRayAABB(const Ray& ray, const AABB& box);
