#pragma once
// A ray: an origin and a direction. Queries that take one accept any non-zero direction and
// measure distances along the ray in multiples of it. The scripting Ray has the same layout.

#include "Runtime/Math/Vector3.h"

struct AABB;

struct Ray
{
    Vector3f m_Origin;
    Vector3f m_Direction;

    Ray() = default;
    constexpr Ray(const Vector3f& origin, const Vector3f& direction) : m_Origin(origin), m_Direction(direction) {}

    Vector3f GetPoint(float distance) const { return m_Origin + m_Direction * distance; }
};

// Slab test, axes x, y, z in turn. A zero direction component gives infinite slab distances, which
// leave the interval as it is when the origin lies strictly inside that slab. False when the slabs
// do not overlap or the box lies behind the origin; otherwise entry and exit are written, the entry
// negative when the origin is inside the box. Nothing is written on a miss.
bool IntersectRayAABBInterval(const Ray& ray, const AABB& box, float& entry, float& exit);
// The same test reporting the entry distance only.
bool IntersectRayAABBDistance(const Ray& ray, const AABB& box, float& entry);
bool IntersectRayAABB(const Ray& ray, const AABB& box);
