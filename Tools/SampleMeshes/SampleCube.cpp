#include "Tools/SampleMeshes/SampleCube.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mesh/Asset/Mesh.h"

namespace
{
struct Face
{
    Vector3f normal;
    // Up in the picture of the face seen from outside; right follows from the two.
    Vector3f up;
};
} // namespace

Mesh* NewSampleCube()
{
    Mesh* mesh = static_cast<Mesh*>(Object::CreateByFactory(&g_MeshClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (mesh == nullptr)
        return nullptr;
    const Face faces[6] = {
        {Vector3f(0, 0, -1), Vector3f(0, 1, 0)}, {Vector3f(0, 0, 1), Vector3f(0, 1, 0)},
        {Vector3f(-1, 0, 0), Vector3f(0, 1, 0)}, {Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
        {Vector3f(0, 1, 0), Vector3f(0, 0, 1)},  {Vector3f(0, -1, 0), Vector3f(0, 0, -1)},
    };
    // Lower left, upper left, upper right, lower right: clockwise seen from outside.
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    Vector3f positions[24];
    Vector3f normals[24];
    float uvs[48];
    uint32_t indices[36];
    for (int f = 0; f < 6; ++f)
    {
        const Face& face = faces[f];
        // Seen from outside the view looks along -normal, so right is normal x up.
        const Vector3f right = Cross(face.normal, face.up);
        for (int c = 0; c < 4; ++c)
        {
            const int v = 4 * f + c;
            const float u = corners[c][0];
            const float w = corners[c][1];
            positions[v] = (face.normal + right * (2 * u - 1) + face.up * (2 * w - 1)) * 0.5f;
            normals[v] = face.normal;
            uvs[2 * v] = u;
            uvs[2 * v + 1] = w;
        }
        const uint32_t first = 4 * f;
        const uint32_t quad[6] = {first, first + 1, first + 2, first, first + 2, first + 3};
        for (int i = 0; i < 6; ++i)
            indices[6 * f + i] = quad[i];
    }
    mesh->SetName("SampleCube");
    mesh->SetVertices(positions, 24);
    mesh->SetNormals(normals, 24);
    mesh->SetUVs(0, uvs, 2, 24);
    mesh->SetIndices(indices, 36, 0, kTopologyTriangles, 0);
    mesh->RecalculateBounds();
    mesh->SetIsReadable(true);
    return mesh;
}

Mesh* NewSampleGroundQuad(float side)
{
    Mesh* mesh = static_cast<Mesh*>(Object::CreateByFactory(&g_MeshClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (mesh == nullptr)
        return nullptr;
    const float half = 0.5f * side;
    // -x -z, -x +z, +x +z, +x -z: clockwise seen from above, as the cube's faces are from outside.
    const Vector3f positions[4] = {Vector3f(-half, 0, -half), Vector3f(-half, 0, half), Vector3f(half, 0, half),
                                   Vector3f(half, 0, -half)};
    const Vector3f normals[4] = {Vector3f(0, 1, 0), Vector3f(0, 1, 0), Vector3f(0, 1, 0), Vector3f(0, 1, 0)};
    const float uvs[8] = {0, 0, 0, 1, 1, 1, 1, 0};
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    mesh->SetName("SampleGround");
    mesh->SetVertices(positions, 4);
    mesh->SetNormals(normals, 4);
    mesh->SetUVs(0, uvs, 2, 4);
    mesh->SetIndices(indices, 6, 0, kTopologyTriangles, 0);
    mesh->RecalculateBounds();
    mesh->SetIsReadable(true);
    return mesh;
}

Mesh* NewSampleQuad()
{
    Mesh* mesh = static_cast<Mesh*>(Object::CreateByFactory(&g_MeshClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (mesh == nullptr)
        return nullptr;
    // -x -y, -x +y, +x +y, +x -y: clockwise seen from -z, where the quad faces.
    const Vector3f positions[4] = {Vector3f(-0.5f, -0.5f, 0), Vector3f(-0.5f, 0.5f, 0), Vector3f(0.5f, 0.5f, 0),
                                   Vector3f(0.5f, -0.5f, 0)};
    const Vector3f normals[4] = {Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1)};
    const float uvs[8] = {0, 0, 0, 1, 1, 1, 1, 0};
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    mesh->SetName("Quad");
    mesh->SetVertices(positions, 4);
    mesh->SetNormals(normals, 4);
    mesh->SetUVs(0, uvs, 2, 4);
    mesh->SetIndices(indices, 6, 0, kTopologyTriangles, 0);
    mesh->RecalculateBounds();
    mesh->SetIsReadable(true);
    return mesh;
}
