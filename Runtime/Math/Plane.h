#pragma once
// A plane as a normal and a distance: the signed distance of a point p is normal . p + distance,
// and a point is in front (kept by culling) when that is >= 0. Camera frusta, light volumes and
// the scripting GeometryUtility share this 16-byte layout, so arrays of planes pass between them
// as they are. Nothing here normalises a plane unless it says so.

#include "Runtime/Math/Vector3.h"

struct Matrix4x4f;

struct Plane
{
    Vector3f normal;
    float distance;

    Plane() = default;
    constexpr Plane(const Vector3f& inNormal, float inDistance) : normal(inNormal), distance(inDistance) {}
    constexpr Plane(float a, float b, float c, float d) : normal(a, b, c), distance(d) {}

    float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + distance; }
};

static_assert(sizeof(Plane) == 4 * sizeof(float), "Plane is four packed floats");

// The six clip planes of a matrix: left, right, bottom, top, near, far, each row 3 plus or minus
// row 0, 1 or 2, then divided by the length of its normal (a zero normal gives non-finite planes).
// For a world-to-clip matrix they are world-space planes facing into the frustum.
void PlanesFromMatrix(const Matrix4x4f& m, Plane planes[6]);
