#pragma once
// The device drawing tests' cube: side 1 about the origin, four vertices a face with the face's
// normal (or none), two triangles a face, made with the mesh's setters; and the GLSL program that
// writes abs(normal), so the front face reads (0, 0, 255).

#include "Runtime/Math/Vector3.h"
#include "Runtime/Mesh/Asset/Mesh.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace TestCube
{
constexpr int kGLSLProgramType = 6;

inline const char* const kAbsNormalSource = R"(#version 330 core
uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
#ifdef VERTEX
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
out vec3 vs_NORMAL0;
void main()
{
    vs_NORMAL0 = abs(in_NORMAL0);
    gl_Position = hlslcc_mtx4x4glstate_matrix_mvp[0] * in_POSITION0.x + hlslcc_mtx4x4glstate_matrix_mvp[1] * in_POSITION0.y
        + hlslcc_mtx4x4glstate_matrix_mvp[2] * in_POSITION0.z + hlslcc_mtx4x4glstate_matrix_mvp[3];
}
#endif
#ifdef FRAGMENT
in vec3 vs_NORMAL0;
out vec4 color;
void main() { color = vec4(vs_NORMAL0, 1.0); }
#endif
)";

// A cube of side 1 about the origin: four vertices a face with the face's normal, two triangles
// a face.
inline void MakeCube(Mesh& mesh, bool withNormals)
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<uint32_t> triangles;
    const Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    for (int axis = 0; axis < 3; ++axis)
    {
        for (float sign : {-1.0f, 1.0f})
        {
            const Vector3f n = axes[axis] * sign;
            const Vector3f u = axes[(axis + 1) % 3] * 0.5f;
            const Vector3f v = axes[(axis + 2) % 3] * 0.5f;
            const uint32_t first = static_cast<uint32_t>(positions.size());
            for (const Vector3f& corner : {n * 0.5f - u - v, n * 0.5f + u - v, n * 0.5f + u + v, n * 0.5f - u + v})
            {
                positions.push_back(corner);
                normals.push_back(n);
            }
            for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u})
                triangles.push_back(first + k);
        }
    }
    mesh.SetVertices(positions.data(), static_cast<uint32_t>(positions.size()));
    if (withNormals)
        mesh.SetNormals(normals.data(), static_cast<uint32_t>(normals.size()));
    ASSERT_TRUE(mesh.SetTriangles32(triangles.data(), static_cast<uint32_t>(triangles.size()), 0, kTopologyTriangles, true));
}
} // namespace TestCube
