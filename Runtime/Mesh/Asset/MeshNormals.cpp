#include "Runtime/Mesh/Asset/MeshNormals.h"

#include "Runtime/Math/Vector3.h"

#include <cmath>
#include <cstring>

namespace
{
Vector3f Read(const uint8_t* base, size_t stride, size_t index)
{
    float xyz[3];
    memcpy(xyz, base + index * stride, sizeof(xyz));
    return Vector3f(xyz[0], xyz[1], xyz[2]);
}

void Write(uint8_t* base, size_t stride, size_t index, const Vector3f& value)
{
    const float xyz[3] = {value.x, value.y, value.z};
    memcpy(base + index * stride, xyz, sizeof(xyz));
}
} // namespace

void CalculateVertexNormals(const uint8_t* positions, size_t positionStride, const uint32_t* triangles, size_t vertexCount,
                            size_t triangleCount, uint8_t* normals, size_t normalStride)
{
    for (size_t v = 0; v < vertexCount; ++v)
        Write(normals, normalStride, v, Vector3f(0, 0, 0));
    for (size_t t = 0; t < triangleCount; ++t)
    {
        const uint32_t* triangle = triangles + 3 * t;
        // Indices come from script-set triangle lists: none may reach past the arrays.
        if (triangle[0] >= vertexCount || triangle[1] >= vertexCount || triangle[2] >= vertexCount)
            continue;
        const Vector3f p0 = Read(positions, positionStride, triangle[0]);
        const Vector3f p1 = Read(positions, positionStride, triangle[1]);
        const Vector3f p2 = Read(positions, positionStride, triangle[2]);
        const Vector3f face = Cross(p1 - p0, p2 - p0);
        for (int corner = 0; corner < 3; ++corner)
            Write(normals, normalStride, triangle[corner], Read(normals, normalStride, triangle[corner]) + face);
    }
    for (size_t v = 0; v < vertexCount; ++v)
    {
        const Vector3f sum = Read(normals, normalStride, v);
        const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
        if (length > 0.0f)
            Write(normals, normalStride, v, sum * (1.0f / length));
    }
}
