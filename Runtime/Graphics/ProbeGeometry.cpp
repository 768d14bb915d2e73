#include "Runtime/Graphics/ProbeGeometry.h"

#include <cmath>

namespace
{
float Component(const Vector3f& v, int axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}
}

Vector3f ComputeTriangleBarycentrics(const Vector3f* triangle, const Vector3f& point)
{
    const Vector3f& a = triangle[0];
    const Vector3f& b = triangle[1];
    const Vector3f& c = triangle[2];
    const float nx = (b.y - a.y) * (c.z - a.z) - (b.z - a.z) * (c.y - a.y);
    const float ny = (c.x - a.x) * (b.z - a.z) - (b.x - a.x) * (c.z - a.z);
    const float nz = (c.y - a.y) * (b.x - a.x) - (c.x - a.x) * (b.y - a.y);
    const float ax = std::fabs(nx), ay = std::fabs(ny), az = std::fabs(nz);

    // The 2D axes (u, v) are ordered so that the 2D cross product of the edges is the signed normal
    // component: (y, z) for x, (z, x) for y, (x, y) for z.
    int uAxis = 0, vAxis = 1;
    float n = nz;
    if (ax >= ay && ax >= az)
    {
        uAxis = 1;
        vAxis = 2;
        n = nx;
    }
    else if (ay >= ax && ay >= az)
    {
        uAxis = 2;
        vAxis = 0;
        n = ny;
    }
    const float Au = Component(a, uAxis), Av = Component(a, vAxis);
    const float Bu = Component(b, uAxis), Bv = Component(b, vAxis);
    const float Cu = Component(c, uAxis), Cv = Component(c, vAxis);
    const float Pu = Component(point, uAxis), Pv = Component(point, vAxis);
    const float wA = ((Pu - Bu) * (Bv - Cv) - (Bu - Cu) * (Pv - Bv)) / n;
    const float wB = ((Pu - Cu) * (Cv - Av) - (Pv - Cv) * (Cu - Au)) / n;
    return Vector3f(wA, wB, 1.0f - wA - wB);
}

void WeldNearbyPoints(const Vector3f* points, int count, dynamic_array<Vector3f>& output)
{
    output.free_memory();
    if (count <= 0)
        return;
    output.push_back(points[0]);
    for (int i = 1; i < count; ++i)
    {
        bool nearEarlier = false;
        for (int j = 0; j < i && !nearEarlier; ++j)
        {
            const float dx = points[i].x - points[j].x;
            const float dy = points[i].y - points[j].y;
            const float dz = points[i].z - points[j].z;
            nearEarlier = dx * dx + dy * dy + dz * dz < 0.0025f;
        }
        if (!nearEarlier)
            output.push_back(points[i]);
    }
}
