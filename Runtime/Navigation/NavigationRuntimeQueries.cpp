// Position, path and off-mesh connection services of the navigation runtime: thin layers over the
// mesh query that snap their input to the mesh and answer the fixed no-answer value whenever the
// core has nothing (no data, no polygon near the input, a failed status, non-finite input).
#include "Runtime/Navigation/NavigationRuntime.h"

#include "Runtime/Navigation/NavMesh/Crowd/CrowdSimulator.h"
#include "Runtime/Navigation/NavMesh/HeightMeshQuery.h"
#include "Runtime/Navigation/NavMesh/NavMesh.h"
#include "Runtime/Navigation/NavMesh/NavMeshPathData.h"
#include "Runtime/Navigation/NavMesh/NavMeshQuery.h"

#include <cmath>

namespace NavigationQueriesDetail
{
bool IsFinitePoint(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

float Distance(const Vector3f& a, const Vector3f& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return sqrtf(dx * dx + dy * dy + dz * dz);
}

int32_t AreaMaskOf(const NavMesh& mesh, NavMeshPolyRef ref)
{
    uint32_t flags = 0;
    uint8_t area = 0;
    mesh.GetPolygonUserDataAndArea(ref, &flags, &area);
    return ref != 0 && mesh.IsValidRef(ref) ? static_cast<int32_t>(1u << (area & 31)) : 0;
}
} // namespace NavigationQueriesDetail

using namespace NavigationQueriesDetail;

bool NavigationRuntime::SnapToMesh(const Vector3f& position, const NavMeshQueryFilter& filter, NavMeshPolyRef& ref,
                                   Vector3f& point) const
{
    ref = 0;
    m_Query->FindNearestPolygon(position, m_QueryExtents, filter, &ref, &point);
    return ref != 0;
}

bool NavigationRuntime::Raycast(NavMeshHit& hit, const Vector3f& source, const Vector3f& target,
                                const NavMeshQueryFilter& filter) const
{
    hit.SetInvalid();
    // A non-finite end would walk the whole mesh and answer a point at infinity.
    if (m_Query == nullptr || !IsFinitePoint(source) || !IsFinitePoint(target))
        return false;
    NavMeshPolyRef startRef;
    Vector3f start;
    if (!SnapToMesh(source, filter, startRef, start))
        return false;
    NavMeshRaycastHit walk = {};
    if (NavMeshStatusFailed(m_Query->Raycast(startRef, start, target, filter, &walk, nullptr, nullptr, 0)))
        return false;
    const float t = walk.t;
    Vector3f point(start.x * (1.0f - t) + target.x * t, start.y * (1.0f - t) + target.y * t,
                   start.z * (1.0f - t) + target.z * t);
    float height = 0.0f;
    if (NavMeshStatusSucceeded(m_Query->GetPolygonHeight(walk.lastPoly, point, &height)))
        point.y = height;
    m_HeightQuery->SetPositionHeight(point);
    hit.position = point;
    hit.normal = Vector3f(walk.normalX, 0.0f, walk.normalZ);
    hit.distance = Distance(source, point);
    hit.mask = AreaMaskOf(*m_NavMesh, walk.lastPoly);
    hit.hit = t < 1.0f ? 1 : 0;
    return t < 1.0f;
}

bool NavigationRuntime::FindClosestEdge(NavMeshHit& hit, const Vector3f& source, const NavMeshQueryFilter& filter) const
{
    hit.SetInvalid();
    if (m_Query == nullptr || !IsFinitePoint(source))
        return false;
    NavMeshPolyRef startRef;
    Vector3f start;
    if (!SnapToMesh(source, filter, startRef, start))
        return false;
    float distance = 0.0f;
    Vector3f position = hit.position;
    Vector3f normal(0.0f, 0.0f, 0.0f);
    uint32_t flags = 0;
    if (NavMeshStatusFailed(m_Query->FindDistanceToWall(startRef, start, filter, &distance, &position, &normal, &flags)))
        return false;
    hit.position = position;
    hit.normal = normal;
    hit.distance = distance;
    hit.mask = static_cast<int32_t>(flags);
    hit.hit = 1;
    return true;
}

bool NavigationRuntime::SamplePosition(NavMeshHit& hit, const Vector3f& source, const NavMeshQueryFilter& filter,
                                       float maxDistance) const
{
    hit.SetInvalid();
    if (m_Query == nullptr || !IsFinitePoint(source) || !std::isfinite(maxDistance))
        return false;
    NavMeshPolyRef ref = 0;
    Vector3f point;
    m_Query->FindNearestPolygon(source, Vector3f(maxDistance, maxDistance, maxDistance), filter, &ref, &point);
    if (ref == 0)
        return false;
    const float distance = Distance(source, point);
    if (distance > maxDistance)
        return false;
    m_HeightQuery->SetPositionHeight(point);
    hit.position = point;
    hit.normal = Vector3f(0.0f, 0.0f, 0.0f);
    hit.distance = distance;
    hit.mask = AreaMaskOf(*m_NavMesh, ref);
    hit.hit = 1;
    return true;
}

int32_t NavigationRuntime::CalculatePolygonPath(NavMeshPathData& path, const Vector3f& source, const Vector3f& target,
                                                const NavMeshQueryFilter& filter) const
{
    if (m_Query == nullptr || !IsFinitePoint(source) || !IsFinitePoint(target))
        return 0;
    NavMeshPolyRef targetRef, sourceRef;
    Vector3f targetPoint, sourcePoint;
    if (!SnapToMesh(target, filter, targetRef, targetPoint) || !SnapToMesh(source, filter, sourceRef, sourcePoint))
        return 0;

    // The runtime's one query serves every caller on the main thread, one search at a time.
    NavMeshQuery& query = *m_Query;
    int count = 0;
    NavMeshStatus status = query.InitPathSearch(sourceRef, targetRef, sourcePoint, targetPoint, &filter);
    if (!NavMeshStatusFailed(status))
        status = query.UpdatePathSearch(kPathSearchIterations, nullptr);
    bool ok = !NavMeshStatusFailed(status);
    if (ok)
    {
        status = query.FinalizePathSearch(&count);
        ok = !NavMeshStatusFailed(status);
        if (!ok)
            count = 0;
    }
    path.ReservePolygons(static_cast<size_t>(count));
    if (ok && count > 0)
    {
        path.m_Polygons.resize_uninitialized(static_cast<size_t>(count));
        int copied = 0;
        ok = !NavMeshStatusFailed(query.CopyPath(path.m_Polygons.data(), &copied, count));
        count = ok ? copied : 0;
    }
    path.m_Polygons.resize_uninitialized(static_cast<size_t>(count));
    path.m_TimeStamp = m_NavMesh->GetChangeCounter();
    path.m_Start = sourcePoint;
    path.m_End = targetPoint;
    if (!ok || count == 0)
    {
        path.m_Status = NavMeshPathData::kPathInvalid;
        return 0;
    }
    if (NavMeshStatusDetail(status, kNavMeshPartialResult))
    {
        Vector3f end;
        if (NavMeshStatusFailed(query.ProjectToPolygon(path.m_Polygons[count - 1], targetPoint, &end)))
        {
            path.m_Status = NavMeshPathData::kPathInvalid;
            return 0;
        }
        path.m_End = end;
        path.m_Status = NavMeshPathData::kPathPartial;
        return count;
    }
    path.m_Status = NavMeshPathData::kPathComplete;
    return count;
}

int32_t NavigationRuntime::CalculateStraightPath(Vector3f* corners, int32_t maxCorners, const NavMeshPathData& path) const
{
    if (corners == nullptr || m_Query == nullptr || maxCorners <= 1 || path.m_Polygons.empty())
        return 0;
    int count = 0;
    const NavMeshStatus status = m_Query->FindCorners(path.m_Start, path.m_End, path.m_Polygons.data(),
                                                      static_cast<int>(path.m_Polygons.size()), corners, nullptr,
                                                      nullptr, &count, maxCorners);
    return NavMeshStatusFailed(status) ? 0 : count;
}

bool NavigationRuntime::MapPosition(NavMeshPolyRef& ref, Vector3f& point, const Vector3f& centre, const Vector3f& extents,
                                    const NavMeshQueryFilter& filter) const
{
    if (m_Query == nullptr)
        return false;
    m_Query->FindNearestPolygon(centre, extents, filter, &ref, &point);
    return ref != 0;
}

void NavigationRuntime::Triangulate(NavMeshTriangulationData& out) const
{
    out.areas.free_memory();
    out.indices.free_memory();
    out.vertices.free_memory();
    if (m_NavMesh == nullptr)
        return;
    for (int32_t slot = 0; slot < m_NavMesh->GetTileCapacity(); ++slot)
    {
        const NavMeshTile* tile = m_NavMesh->GetTile(slot);
        if (tile->header == nullptr || tile->header->polyCount == 0)
            continue;
        const NavMeshPolyRef base = m_NavMesh->EncodeTileRef(tile);
        for (int32_t j = 0; j < tile->header->polyCount; ++j)
        {
            const NavMeshPoly& poly = tile->polys[j];
            const int32_t count = poly.vertCount;
            if (count <= 2)
                continue;
            // A vertex repeated within the polygon is appended once; polygons never share theirs.
            int32_t indexOf[kNavMeshMaxPolygonVertices];
            for (int32_t k = 0; k < count; ++k)
            {
                int32_t earlier = 0;
                while (earlier < k && poly.verts[earlier] != poly.verts[k])
                    ++earlier;
                if (earlier < k)
                {
                    indexOf[k] = indexOf[earlier];
                    continue;
                }
                Vector3f vertex = tile->verts[poly.verts[k]];
                float height = vertex.y;
                if (NavMeshStatusSucceeded(m_Query->GetPolygonHeight(base | NavMeshPolyRef(j), vertex, &height)))
                    vertex.y = height;
                indexOf[k] = static_cast<int32_t>(out.vertices.size());
                out.vertices.push_back(vertex);
            }
            for (int32_t k = 2; k < count; ++k)
            {
                out.indices.push_back(indexOf[0]);
                out.indices.push_back(indexOf[k - 1]);
                out.indices.push_back(indexOf[k]);
                out.areas.push_back(poly.area);
            }
        }
    }
}

// --- off-mesh connections ---

NavMeshPolyRef NavigationRuntime::AddOffMeshConnection(const Vector3f& start, const Vector3f& end, int32_t userID,
                                                       uint8_t direction, uint8_t area)
{
    if (m_NavMesh == nullptr)
        return 0;
    NavMeshOffMeshConnectionParams params;
    params.startPos = start;
    params.endPos = end;
    params.width = m_NavMesh->GetParams().walkableRadius;
    params.costOverride = -1.0f;
    params.direction = direction;
    params.flags = 1u << (area & 31);
    params.area = area;
    params.linkType = 0;
    params.userId = static_cast<uint32_t>(userID);
    return m_NavMesh->AddOffMeshConnection(params);
}

void NavigationRuntime::RemoveOffMeshConnection(NavMeshPolyRef ref)
{
    if (m_NavMesh != nullptr)
        m_NavMesh->RemoveOffMeshConnection(ref);
}

bool NavigationRuntime::GetOffMeshConnection(NavMeshPolyRef ref, Vector3f& start, Vector3f& end, float& radius) const
{
    if (m_NavMesh == nullptr)
        return false;
    const NavMeshOffMeshConnection* connection = m_NavMesh->GetOffMeshConnection(ref);
    if (connection == nullptr)
        return false;
    start = connection->startPos;
    end = connection->endPos;
    radius = connection->width;
    return true;
}

void NavigationRuntime::SetOffMeshConnectionCostOverride(NavMeshPolyRef ref, float cost)
{
    if (m_NavMesh != nullptr)
        m_NavMesh->SetOffMeshConnectionCostOverride(ref, cost);
}

void NavigationRuntime::SetOffMeshConnectionActive(NavMeshPolyRef ref, bool active)
{
    if (m_NavMesh == nullptr)
        return;
    uint32_t flags = 0;
    uint8_t area = 0;
    m_NavMesh->GetPolygonUserDataAndArea(ref, &flags, &area);
    if ((flags != 0) == active)
        return;
    m_NavMesh->SetOffMeshConnectionUserData(ref, active ? 1u << (area & 31) : 0u);
}

bool NavigationRuntime::IsOffMeshConnectionOccupied(NavMeshPolyRef ref) const
{
    return m_Crowd != nullptr && m_Crowd->IsLinkOccupied(ref);
}
