#pragma once
// Boxes, orthographic clip matrices and index lists for the occlusion module's tests.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

inline MinMaxAABB Box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return MinMaxAABB(Vector3f(x0, y0, z0), Vector3f(x1, y1, z1));
}

// A small object around a point.
inline MinMaxAABB Around(float x, float y, float z)
{
    return Box(x - 0.5f, y - 0.5f, z - 0.5f, x + 0.5f, y + 0.5f, z + 0.5f);
}

// An orthographic clip matrix whose frustum is exactly the box.
inline Matrix4x4f ClipOfBox(const MinMaxAABB& box)
{
    float m[16] = {};
    const float lo[3] = {box.min.x, box.min.y, box.min.z};
    const float hi[3] = {box.max.x, box.max.y, box.max.z};
    for (int a = 0; a < 3; ++a)
    {
        m[a * 5] = 2.0f / (hi[a] - lo[a]);
        m[12 + a] = -(hi[a] + lo[a]) / (hi[a] - lo[a]);
    }
    m[15] = 1.0f;
    return Matrix4x4f(m);
}

inline std::vector<int32_t> Ids(std::initializer_list<int32_t> ids)
{
    return std::vector<int32_t>(ids);
}

// The six planes of an axis-aligned box, normals inward.
inline void PlanesOfBox(const MinMaxAABB& box, Plane planes[6])
{
    planes[0] = Plane(Vector3f(1, 0, 0), -box.min.x);
    planes[1] = Plane(Vector3f(-1, 0, 0), box.max.x);
    planes[2] = Plane(Vector3f(0, 1, 0), -box.min.y);
    planes[3] = Plane(Vector3f(0, -1, 0), box.max.y);
    planes[4] = Plane(Vector3f(0, 0, 1), -box.min.z);
    planes[5] = Plane(Vector3f(0, 0, -1), box.max.z);
}
