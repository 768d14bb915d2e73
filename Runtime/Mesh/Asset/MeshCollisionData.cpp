#include "Runtime/Mesh/Asset/MeshCollisionData.h"

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"

void MeshCollisionData::Init()
{
    m_Reserved[0] = m_Reserved[1] = 0;
    m_ConvexMesh = nullptr;
    m_TriangleMesh = nullptr;
    m_Stale = false;
}

void MeshCollisionData::Release()
{
    PhysicsInterface* physics = GetPhysicsInterface();
    if (m_TriangleMesh != nullptr)
    {
        if (physics != nullptr)
            physics->ReleaseKitTriangleMesh(m_TriangleMesh);
        m_TriangleMesh = nullptr;
    }
    if (m_ConvexMesh != nullptr)
    {
        if (physics != nullptr)
            physics->ReleaseKitConvexMesh(m_ConvexMesh);
        m_ConvexMesh = nullptr;
    }
}

void MeshCollisionData::Invalidate()
{
    if (m_ConvexMesh != nullptr || m_TriangleMesh != nullptr)
        m_Stale = true;
}

namespace
{
PhysicsMeshShape* Cook(Mesh& mesh, bool convex)
{
    PhysicsInterface* physics = GetPhysicsInterface();
    if (physics == nullptr)
        return nullptr;
    Matrix4x4f identity;
    identity.MakeIdentity();
    return physics->CreateKitMeshFromMesh(mesh, convex, false, identity, 0, 0.0f);
}
} // namespace

PhysicsMeshShape* MeshCollisionData::GetTriangleMesh(Mesh& mesh)
{
    if (m_TriangleMesh == nullptr)
        m_TriangleMesh = Cook(mesh, false);
    return m_TriangleMesh;
}

PhysicsMeshShape* MeshCollisionData::GetConvexMesh(Mesh& mesh)
{
    if (m_ConvexMesh == nullptr)
        m_ConvexMesh = Cook(mesh, true);
    return m_ConvexMesh;
}

PhysicsMeshShape* MeshCollisionData::CreateFromUsageFlags(Mesh& mesh, int usageFlags)
{
    if ((usageFlags & 0x04) != 0)
        GetTriangleMesh(mesh);
    if ((usageFlags & 0x02) != 0)
        GetConvexMesh(mesh);
    return m_ConvexMesh;
}

void MeshCollisionData::SetShapes(PhysicsMeshShape* convex, PhysicsMeshShape* triangleMesh)
{
    m_ConvexMesh = convex;
    m_TriangleMesh = triangleMesh;
}

float TransformPointsAndComputeArea(const Matrix4x4f& matrix, const uint32_t* triangles, size_t indexCount, Vector3f* points,
                                    size_t pointCount)
{
    if (pointCount != 0)
        matrix.TransformPoints(points, points, static_cast<int>(pointCount));
    float area = 0.0f;
    for (size_t t = 0; t + 2 < indexCount; t += 3)
    {
        const uint32_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        if (a >= pointCount || b >= pointCount || c >= pointCount)
            continue;
        area += 0.5f * Magnitude(Cross(points[b] - points[a], points[c] - points[a]));
    }
    return area;
}
