#pragma once
// The tetrahedra between a probe set's light probes and the rays of its convex hull, the structure
// light-probe interpolation walks. Owned by the light probe data; main thread.

#include "Runtime/Math/Matrix3x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

struct Tetrahedron
{
    int32_t indices[4];
    int32_t neighbors[4];
    Matrix3x4f matrix;
};
static_assert(sizeof(Tetrahedron) == 8 * sizeof(int32_t) + sizeof(Matrix3x4f), "stored tetrahedra are packed");

struct ProbeSetTetrahedralization
{
    dynamic_array<Tetrahedron> m_Tetrahedra;
    dynamic_array<Vector3f> m_HullRays;

    // Empties both arrays, freeing storage they own with their own labels and only letting go of
    // storage they wrap; the labels stay for the next fill.
    void Clear();
};
