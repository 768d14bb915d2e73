#include "Runtime/Navigation/NavMesh/Carving/NavMeshCarveDetail.h"

#include "Runtime/Navigation/NavMesh/Carving/NavMeshCarveVolume.h"

#include <cmath>

CarveDetailClipper::CarveDetailClipper(float tolerance, const dynamic_array<Vector4f>& edgePlanes)
    : m_Detail(nullptr), m_EdgePlanes(edgePlanes), m_Unused(kMemTempAlloc), m_PointSet(tolerance, &m_Unused), m_Work(kMemTempAlloc),
      m_Scratch(kMemTempAlloc)
{
    m_Work.reserve(32);
    m_Scratch.reserve(32);
}

void CarveDetailClipper::Begin(NavMeshCarveDetail* detail)
{
    m_Detail = detail;
    m_PointSet.Reset(&detail->vertices);
}

void CarveDetailClipper::ProcessTriangles(const NavMeshCarveSurface& surface, const NavMeshCarveSurfacePoly& poly,
                                          const int32_t* triangles, int count)
{
    for (int t = 0; t < count; ++t)
    {
        ClipSurfaceTriangle(m_Work, m_Scratch, surface, poly, triangles[t], m_EdgePlanes);
        if (m_Work.size() < 2)
            continue;
        const int first = m_PointSet.FindOrAdd(m_Work[0]);
        int previous = m_PointSet.FindOrAdd(m_Work[1]);
        for (size_t j = 2; j < m_Work.size(); ++j)
        {
            const int k = m_PointSet.FindOrAdd(m_Work[j]);
            if (k != previous && previous != first && k != first)
            {
                m_Detail->triangles.push_back(static_cast<uint16_t>(first));
                m_Detail->triangles.push_back(static_cast<uint16_t>(previous));
                m_Detail->triangles.push_back(static_cast<uint16_t>(k));
            }
            previous = k;
        }
    }
}

void BuildCarvedDetailMeshes(dynamic_array<NavMeshCarveDetail*>& details, const NavMeshCarveMesh& mesh,
                             const NavMeshCarveSurface& surface, float tolerance, const Vector3f& centre)
{
    details.resize(mesh.polys.size());
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<Vector4f> edgePlanes(kMemTempAlloc);
    positions.reserve(8);
    edgePlanes.reserve(8);
    CarveDetailClipper clipper(tolerance, edgePlanes);
    for (size_t i = 0; i < mesh.polys.size(); ++i)
    {
        details[i] = nullptr;
        const NavMeshCarvePoly& poly = mesh.polys[i];
        if (poly.modified == 0)
            continue;
        const NavMeshCarveSurfacePoly& source = surface.polygons[mesh.sourcePolys[i]];
        const int n = poly.vertexCount;
        if (n == source.pointCount)
            continue;

        mesh.GetPolygonPositions(poly, positions);
        edgePlanes.clear();
        Vector3f boxMin = positions[0], boxMax = positions[0];
        for (int k = 0; k < n; ++k)
        {
            const Vector3f& a = positions[k];
            const Vector3f& b = positions[(k + 1) % n];
            const float nx = -(b.z - a.z), nz = b.x - a.x;
            const float length = std::sqrt(nx * nx + nz * nz);
            Vector3f normal(0.0f, 0.0f, 0.0f);
            if (length > 1e-5f)
                normal = Vector3f(nx / length, 0.0f, nz / length);
            edgePlanes.push_back(Vector4f(normal.x, normal.y, normal.z, -((normal.x * a.x + normal.y * a.y) + normal.z * a.z)));
            boxMin = Vector3f(a.x < boxMin.x ? a.x : boxMin.x, a.y < boxMin.y ? a.y : boxMin.y, a.z < boxMin.z ? a.z : boxMin.z);
            boxMax = Vector3f(a.x > boxMax.x ? a.x : boxMax.x, a.y > boxMax.y ? a.y : boxMax.y, a.z > boxMax.z ? a.z : boxMax.z);
        }
        const float margin = 2.0f * tolerance;
        boxMin.x -= margin;
        boxMin.z -= margin;
        boxMax.x += margin;
        boxMax.z += margin;

        NavMeshCarveDetail* detail = ZANTH_NEW(NavMeshCarveDetail, kMemTempAlloc)();
        detail->polygon = static_cast<int32_t>(i);
        details[i] = detail;
        clipper.Begin(detail);
        QueryCarveSurfaceTriangles(surface, source, boxMin, boxMax, clipper);
        for (Vector3f& v : detail->vertices)
            v = v + centre;
    }
}

void FreeCarvedDetailMeshes(dynamic_array<NavMeshCarveDetail*>& details)
{
    for (NavMeshCarveDetail* detail : details)
    {
        if (detail != nullptr)
            ZANTH_DELETE(detail, kMemTempAlloc);
    }
    details.clear();
}
