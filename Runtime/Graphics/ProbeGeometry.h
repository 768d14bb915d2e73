#pragma once
// Small geometric helpers of the light-probe code: barycentric weights on a triangle and the
// welding of near-coincident points. Pure computation; any thread.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

// The weights (wA, wB, wC) of point against triangle[0..2] = A, B, C, adding up to 1. The point is
// projected along the axis the triangle's normal leans on most, so points off the plane still get
// weights. A triangle without area gives weights that are not numbers.
Vector3f ComputeTriangleBarycentrics(const Vector3f* triangle, const Vector3f& point);

// Replaces output's contents with the points, in order, that lie no nearer than 0.05 to any
// earlier input point, dropped ones included (so a dense chain keeps only its first point).
void WeldNearbyPoints(const Vector3f* points, int count, dynamic_array<Vector3f>& output);
