#include "Tools/SampleMeshes/PrimitiveMeshes.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mesh/Asset/Mesh.h"

#include <cmath>
#include <vector>

namespace
{
constexpr int kSegments = 24;
constexpr float kPi = 3.14159265358979f;

struct MeshArrays
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<float> uvs;
    std::vector<uint32_t> indices;

    uint32_t Add(const Vector3f& position, const Vector3f& normal, float u, float v)
    {
        positions.push_back(position);
        normals.push_back(normal);
        uvs.push_back(u);
        uvs.push_back(v);
        return static_cast<uint32_t>(positions.size() - 1);
    }

    // Turned so that it runs clockwise seen from the side its vertices' normals face.
    void Triangle(uint32_t a, uint32_t b, uint32_t c)
    {
        const Vector3f facing = Cross(positions[b] - positions[a], positions[c] - positions[a]);
        const Vector3f outside = normals[a] + normals[b] + normals[c];
        if (Dot(facing, outside) < 0.0f)
            std::swap(b, c);
        indices.insert(indices.end(), {a, b, c});
    }

    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
    {
        Triangle(a, b, c);
        Triangle(a, c, d);
    }
};

// One ring of a surface of revolution about y: its radius and height, and the outward normal's
// radial and y parts.
struct Ring
{
    float radius;
    float y;
    float normalRadial;
    float normalY;
    float v;
};

// The rings joined in order, each with kSegments + 1 vertices so that the seam has its own uvs.
void AddRevolution(MeshArrays& arrays, const std::vector<Ring>& rings)
{
    const uint32_t first = static_cast<uint32_t>(arrays.positions.size());
    for (const Ring& ring : rings)
    {
        for (int s = 0; s <= kSegments; ++s)
        {
            const float angle = 2.0f * kPi * static_cast<float>(s) / kSegments;
            const float c = cosf(angle), n = sinf(angle);
            arrays.Add(Vector3f(ring.radius * c, ring.y, ring.radius * n),
                       Normalize(Vector3f(ring.normalRadial * c, ring.normalY, ring.normalRadial * n)),
                       static_cast<float>(s) / kSegments, ring.v);
        }
    }
    const uint32_t stride = kSegments + 1;
    for (size_t r = 0; r + 1 < rings.size(); ++r)
    {
        for (uint32_t s = 0; s < kSegments; ++s)
        {
            const uint32_t lower = first + static_cast<uint32_t>(r) * stride + s;
            const uint32_t upper = lower + stride;
            // A pole ring has radius 0: its quads fold into triangles.
            if (rings[r].radius == 0.0f)
                arrays.Triangle(lower, upper, upper + 1);
            else if (rings[r + 1].radius == 0.0f)
                arrays.Triangle(lower, upper, lower + 1);
            else
                arrays.Quad(lower, upper, upper + 1, lower + 1);
        }
    }
}

// A flat disc at height y facing up (+1) or down (-1).
void AddDisc(MeshArrays& arrays, float radius, float y, float facing)
{
    const Vector3f normal(0.0f, facing, 0.0f);
    const uint32_t centre = arrays.Add(Vector3f(0.0f, y, 0.0f), normal, 0.5f, 0.5f);
    const uint32_t first = static_cast<uint32_t>(arrays.positions.size());
    for (int s = 0; s <= kSegments; ++s)
    {
        const float angle = 2.0f * kPi * static_cast<float>(s) / kSegments;
        arrays.Add(Vector3f(radius * cosf(angle), y, radius * sinf(angle)), normal, 0.5f + 0.5f * cosf(angle),
                   0.5f + 0.5f * sinf(angle));
    }
    for (uint32_t s = 0; s < kSegments; ++s)
        arrays.Triangle(centre, first + s, first + s + 1);
}

// Half a sphere of the radius centred at (0, centreY, 0): the upper one for +1, the lower for -1,
// from its pole to its equator (or back), with vs from v0 to v1.
void AddHemisphereRings(std::vector<Ring>& rings, float radius, float centreY, float side, float v0, float v1)
{
    const int steps = kSegments / 4;
    for (int i = 0; i <= steps; ++i)
    {
        // From the lower pole upwards for the lower half, from the equator upwards for the upper.
        const float t = static_cast<float>(i) / steps;
        const float latitude = side < 0.0f ? -0.5f * kPi * (1.0f - t) : 0.5f * kPi * t;
        const float radial = cosf(latitude), vertical = sinf(latitude);
        rings.push_back(Ring{i == (side < 0.0f ? 0 : steps) ? 0.0f : radius * radial, centreY + radius * vertical, radial,
                             vertical, v0 + (v1 - v0) * t});
    }
}

Mesh* MakeMesh(const char* name, const MeshArrays& arrays)
{
    Mesh* mesh = static_cast<Mesh*>(Object::CreateByFactory(&g_MeshClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (mesh == nullptr)
        return nullptr;
    const int count = static_cast<int>(arrays.positions.size());
    mesh->SetName(name);
    mesh->SetVertices(arrays.positions.data(), count);
    mesh->SetNormals(arrays.normals.data(), count);
    mesh->SetUVs(0, arrays.uvs.data(), 2, count);
    mesh->SetIndices(arrays.indices.data(), static_cast<int>(arrays.indices.size()), 0, kTopologyTriangles, 0);
    mesh->RecalculateBounds();
    mesh->SetIsReadable(true);
    return mesh;
}
} // namespace

Mesh* NewSampleSphere()
{
    MeshArrays arrays;
    std::vector<Ring> rings;
    AddHemisphereRings(rings, 0.5f, 0.0f, -1.0f, 0.0f, 0.5f);
    rings.pop_back();
    AddHemisphereRings(rings, 0.5f, 0.0f, 1.0f, 0.5f, 1.0f);
    AddRevolution(arrays, rings);
    return MakeMesh("Sphere", arrays);
}

Mesh* NewSampleCapsule()
{
    MeshArrays arrays;
    std::vector<Ring> rings;
    AddHemisphereRings(rings, 0.5f, -0.5f, -1.0f, 0.0f, 0.25f);
    AddHemisphereRings(rings, 0.5f, 0.5f, 1.0f, 0.75f, 1.0f);
    AddRevolution(arrays, rings);
    return MakeMesh("Capsule", arrays);
}

Mesh* NewSampleCylinder()
{
    MeshArrays arrays;
    AddRevolution(arrays, {Ring{0.5f, -1.0f, 1.0f, 0.0f, 0.0f}, Ring{0.5f, 1.0f, 1.0f, 0.0f, 1.0f}});
    AddDisc(arrays, 0.5f, 1.0f, 1.0f);
    AddDisc(arrays, 0.5f, -1.0f, -1.0f);
    return MakeMesh("Cylinder", arrays);
}

Mesh* NewSamplePlane()
{
    MeshArrays arrays;
    constexpr int kCells = 10;
    for (int z = 0; z <= kCells; ++z)
        for (int x = 0; x <= kCells; ++x)
            arrays.Add(Vector3f(static_cast<float>(x) - 5.0f, 0.0f, static_cast<float>(z) - 5.0f), Vector3f(0, 1, 0),
                       static_cast<float>(x) / kCells, static_cast<float>(z) / kCells);
    for (uint32_t z = 0; z < kCells; ++z)
        for (uint32_t x = 0; x < kCells; ++x)
        {
            const uint32_t corner = z * (kCells + 1) + x;
            arrays.Quad(corner, corner + kCells + 1, corner + kCells + 2, corner + 1);
        }
    return MakeMesh("Plane", arrays);
}
