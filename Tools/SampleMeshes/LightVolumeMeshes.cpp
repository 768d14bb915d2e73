#include "Tools/SampleMeshes/LightVolumeMeshes.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mesh/Asset/Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace
{
struct Triangle
{
    uint32_t a, b, c;
};

// The unit icosahedron: vertices on the unit sphere.
void MakeIcosahedron(std::vector<Vector3f>& positions, std::vector<Triangle>& triangles)
{
    const float t = (1.0f + std::sqrt(5.0f)) * 0.5f;
    const float corners[12][3] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                  {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (const float* c : corners)
        positions.push_back(Normalize(Vector3f(c[0], c[1], c[2])));
    const uint32_t faces[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                                   {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                                   {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    for (const uint32_t* f : faces)
        triangles.push_back(Triangle{f[0], f[1], f[2]});
}

// Each triangle into four, the new vertices pushed out onto the unit sphere.
void Subdivide(std::vector<Vector3f>& positions, std::vector<Triangle>& triangles)
{
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> midpoints;
    auto midpoint = [&](uint32_t i, uint32_t j) {
        const std::pair<uint32_t, uint32_t> key(std::min(i, j), std::max(i, j));
        const auto found = midpoints.find(key);
        if (found != midpoints.end())
            return found->second;
        const uint32_t index = static_cast<uint32_t>(positions.size());
        positions.push_back(Normalize((positions[i] + positions[j]) * 0.5f));
        midpoints.emplace(key, index);
        return index;
    };
    std::vector<Triangle> finer;
    for (const Triangle& t : triangles)
    {
        const uint32_t ab = midpoint(t.a, t.b);
        const uint32_t bc = midpoint(t.b, t.c);
        const uint32_t ca = midpoint(t.c, t.a);
        finer.push_back(Triangle{t.a, ab, ca});
        finer.push_back(Triangle{t.b, bc, ab});
        finer.push_back(Triangle{t.c, ca, bc});
        finer.push_back(Triangle{ab, bc, ca});
    }
    triangles.swap(finer);
}

// Every face turned clockwise seen from outside (its normal by the cross product of its edges
// pointing away from the inside point).
void OrientOutwards(const std::vector<Vector3f>& positions, std::vector<Triangle>& triangles, const Vector3f& inside)
{
    for (Triangle& t : triangles)
    {
        const Vector3f& a = positions[t.a];
        const Vector3f normal = Cross(positions[t.b] - a, positions[t.c] - a);
        const Vector3f centre = (a + positions[t.b] + positions[t.c]) * (1.0f / 3.0f);
        if (Dot(normal, centre - inside) < 0)
            std::swap(t.b, t.c);
    }
}

// Scales a convex mesh around its origin until its nearest face plane lies 1 from the origin, so
// that the mesh encloses the unit sphere however coarse it is.
void ScaleToEncloseUnitSphere(std::vector<Vector3f>& positions, const std::vector<Triangle>& triangles)
{
    float nearest = 1e30f;
    for (const Triangle& t : triangles)
    {
        const Vector3f& a = positions[t.a];
        const Vector3f normal = Normalize(Cross(positions[t.b] - a, positions[t.c] - a));
        nearest = std::min(nearest, Dot(normal, a));
    }
    // A margin over the rounding of the stored floats: the planes must not come in below 1.
    const float scale = 1.0001f / nearest;
    for (Vector3f& p : positions)
        p = p * scale;
}

Mesh* NewPositionsMesh(const char* name, const std::vector<Vector3f>& positions, const std::vector<Triangle>& triangles)
{
    Mesh* mesh = static_cast<Mesh*>(Object::CreateByFactory(&g_MeshClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (mesh == nullptr)
        return nullptr;
    std::vector<uint32_t> indices;
    for (const Triangle& t : triangles)
    {
        indices.push_back(t.a);
        indices.push_back(t.b);
        indices.push_back(t.c);
    }
    mesh->SetName(name);
    mesh->SetVertices(positions.data(), static_cast<uint32_t>(positions.size()));
    mesh->SetIndices(indices.data(), static_cast<uint32_t>(indices.size()), 0, kTopologyTriangles, 0);
    mesh->RecalculateBounds();
    mesh->SetIsReadable(true);
    return mesh;
}

Mesh* NewSphereMesh(const char* name, int subdivisions)
{
    std::vector<Vector3f> positions;
    std::vector<Triangle> triangles;
    MakeIcosahedron(positions, triangles);
    for (int i = 0; i < subdivisions; ++i)
        Subdivide(positions, triangles);
    OrientOutwards(positions, triangles, Vector3f(0, 0, 0));
    ScaleToEncloseUnitSphere(positions, triangles);
    return NewPositionsMesh(name, positions, triangles);
}
} // namespace

Mesh* NewLightIcosahedronMesh()
{
    return NewSphereMesh("icosahedron", 0);
}

Mesh* NewLightIcosphereMesh()
{
    return NewSphereMesh("icosphere", 2);
}

Mesh* NewLightPyramidMesh()
{
    std::vector<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(-1, -1, 1), Vector3f(-1, 1, 1), Vector3f(1, 1, 1),
                                       Vector3f(1, -1, 1)};
    std::vector<Triangle> triangles = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}, {1, 2, 3}, {1, 3, 4}};
    OrientOutwards(positions, triangles, Vector3f(0, 0, 0.75f));
    return NewPositionsMesh("pyramid", positions, triangles);
}
