#include "Runtime/Navigation/NavMesh/NavMeshQuery.h"

#include "Runtime/Navigation/NavMesh/NavMesh.h"
#include "Runtime/Navigation/NavMesh/NavMeshAllocation.h"
#include "Runtime/Navigation/NavMesh/NavMeshDetailAccess.h"
#include "Runtime/Navigation/NavMesh/NavMeshGeometry.h"
#include "Runtime/Navigation/NavMesh/NavMeshNodePool.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// The filtered nearest search: by the boundary point at surface height.
class NavMeshNearestFilteredCallback : public NavMeshPolyQueryCallback
{
public:
    NavMeshNearestFilteredCallback(const NavMeshQuery* query, const NavMeshQueryFilter& filter, const Vector3f& center)
        : m_Query(query), m_Filter(filter), m_NearestRef(0), m_NearestDistanceSq(FLT_MAX), m_Center(center), m_NearestPoint(0.0f, 0.0f, 0.0f)
    {
    }

    void Process(const NavMeshTile* tile, const NavMeshPolyRef* refs, const NavMeshPoly* const* polys, int count) override
    {
        for (int i = 0; i < count; ++i)
        {
            if (!m_Filter.PassFilter(polys[i]->flags))
                continue;
            Vector3f point;
            m_Query->ClosestPointOnPolygon(tile, polys[i], refs[i], m_Center, &point);
            const float d = NavMeshGeometry::DistanceSq(m_Center, point);
            if (d < m_NearestDistanceSq)
            {
                m_NearestDistanceSq = d;
                m_NearestPoint = point;
                m_NearestRef = refs[i];
            }
        }
    }

    const NavMeshQuery* m_Query;
    const NavMeshQueryFilter& m_Filter;
    NavMeshPolyRef m_NearestRef;
    float m_NearestDistanceSq;
    Vector3f m_Center;
    Vector3f m_NearestPoint;
};

class NavMeshCollectPolysCallback : public NavMeshPolyQueryCallback
{
public:
    NavMeshCollectPolysCallback(const NavMeshQueryFilter& filter, NavMeshPolyRef* refs, int capacity)
        : m_Filter(filter), m_Refs(refs), m_Count(0), m_Capacity(capacity)
    {
    }

    void Process(const NavMeshTile*, const NavMeshPolyRef* refs, const NavMeshPoly* const* polys, int count) override
    {
        for (int i = 0; i < count && m_Count < m_Capacity; ++i)
        {
            if (m_Filter.PassFilter(polys[i]->flags))
                m_Refs[m_Count++] = refs[i];
        }
    }

    const NavMeshQueryFilter& m_Filter;
    NavMeshPolyRef* m_Refs;
    int m_Count;
    int m_Capacity;
};

// Whether the part of an edge (from a to b along one axis) that a border link covers holds value.
bool NavLinkSpanHolds(const NavMeshLink* link, float a, float b, float value)
{
    float lo = a + (b - a) * (float(link->bmin) / 255.0f);
    float hi = a + (b - a) * (float(link->bmax) / 255.0f);
    if (lo > hi)
    {
        const float swap = lo;
        lo = hi;
        hi = swap;
    }
    return value >= lo && value <= hi;
}

// The walks' first-in, first-out list of at most 48 nodes.
class NavWalkQueue
{
public:
    NavWalkQueue() : m_Head(0), m_Count(0) {}
    bool Empty() const { return m_Count == 0; }
    bool Full() const { return m_Count == NavMeshQuery::kWalkQueueSize; }
    void Push(NavMeshNode* node)
    {
        m_Entries[(m_Head + m_Count) % NavMeshQuery::kWalkQueueSize] = node;
        ++m_Count;
    }
    NavMeshNode* Pop()
    {
        NavMeshNode* node = m_Entries[m_Head];
        m_Head = (m_Head + 1) % NavMeshQuery::kWalkQueueSize;
        --m_Count;
        return node;
    }

private:
    NavMeshNode* m_Entries[NavMeshQuery::kWalkQueueSize];
    int m_Head;
    int m_Count;
};
} // namespace

NavMeshQuery* NavMeshQuery::Create(const NavMesh* mesh, int maxNodes)
{
    void* memory = NavAlloc(sizeof(NavMeshQuery));
    if (memory == nullptr)
        return nullptr;
    NavMeshQuery* query = new (memory) NavMeshQuery();
    if (NavMeshStatusFailed(query->Init(mesh, maxNodes)))
    {
        Destroy(query);
        return nullptr;
    }
    return query;
}

void NavMeshQuery::Destroy(NavMeshQuery* query)
{
    if (query == nullptr)
        return;
    query->~NavMeshQuery();
    NavFree(query);
}

NavMeshQuery::NavMeshQuery() : m_NavMesh(nullptr), m_SmallNodePool(nullptr), m_NodePool(nullptr), m_OpenList(nullptr)
{
    memset(&m_Search, 0, sizeof(m_Search));
}

NavMeshQuery::~NavMeshQuery()
{
    NavMeshNodePool::Destroy(m_SmallNodePool);
    NavMeshNodePool::Destroy(m_NodePool);
    NavMeshNodeQueue::Destroy(m_OpenList);
}

NavMeshStatus NavMeshQuery::Init(const NavMesh* mesh, int maxNodes)
{
    if (maxNodes < 0 || maxNodes > NavMeshNodePool::kMaxNodes)
        return kNavMeshFailure | kNavMeshInvalidParam;
    m_NavMesh = mesh;
    ClearSearch();
    NavMeshNodePool::Destroy(m_SmallNodePool);
    NavMeshNodePool::Destroy(m_NodePool);
    NavMeshNodeQueue::Destroy(m_OpenList);
    m_NodePool = nullptr;
    m_OpenList = nullptr;
    m_SmallNodePool = NavMeshNodePool::Create(kSmallPoolNodes, kSmallPoolBuckets);
    if (m_SmallNodePool == nullptr)
        return kNavMeshFailure | kNavMeshOutOfMemory;
    if (maxNodes == 0)
        return kNavMeshSuccess;
    int buckets = 1;
    while (buckets * 4 < maxNodes)
        buckets *= 2;
    m_NodePool = NavMeshNodePool::Create(maxNodes, buckets);
    if (m_NodePool == nullptr)
        return kNavMeshFailure | kNavMeshOutOfMemory;
    m_OpenList = NavMeshNodeQueue::Create(maxNodes);
    if (m_OpenList == nullptr)
        return kNavMeshFailure | kNavMeshOutOfMemory;
    return kNavMeshSuccess;
}

// --- polygons and surface ---

NavMeshStatus NavMeshQuery::FindNearestPolygon(const Vector3f& center, const Vector3f& extents, const NavMeshQueryFilter& filter,
                                               NavMeshPolyRef* ref, Vector3f* point) const
{
    NavMeshNearestFilteredCallback callback(this, filter, center);
    const NavMeshStatus status = m_NavMesh->QueryPolygons(center, extents, &callback);
    *ref = callback.m_NearestRef;
    if (point != nullptr)
        *point = callback.m_NearestRef != 0 ? callback.m_NearestPoint : Vector3f(0.0f, 0.0f, 0.0f);
    return status;
}

NavMeshStatus NavMeshQuery::QueryPolygons(const Vector3f& center, const Vector3f& extents, const NavMeshQueryFilter& filter,
                                          NavMeshPolyRef* refs, int* count, int maxRefs) const
{
    NavMeshCollectPolysCallback callback(filter, refs, maxRefs);
    const NavMeshStatus status = m_NavMesh->QueryPolygons(center, extents, &callback);
    *count = callback.m_Count;
    return status;
}

NavMeshStatus NavMeshQuery::ClosestPointOnPolygonBoundary(NavMeshPolyRef ref, const Vector3f& position, Vector3f* point) const
{
    if (NavMesh::IsConnectionRef(ref))
    {
        const NavMeshOffMeshConnection* connection = m_NavMesh->GetOffMeshConnection(ref);
        if (connection == nullptr)
            return kNavMeshFailure | kNavMeshInvalidParam;
        const float toStart = NavMeshGeometry::DistanceSq(position, connection->snappedStart);
        const float toEnd = NavMeshGeometry::DistanceSq(position, connection->snappedEnd);
        *point = toStart < toEnd ? connection->snappedStart : connection->snappedEnd;
        return kNavMeshSuccess;
    }
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavMeshStatusFailed(m_NavMesh->GetTileAndPoly(ref, &tile, &poly)) || poly == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    ClosestPointOnPolygonBoundaryDecoded(tile, poly, position, point);
    return kNavMeshSuccess;
}

void NavMeshQuery::ClosestPointOnPolygonBoundaryDecoded(const NavMeshTile* tile, const NavMeshPoly* poly, const Vector3f& position,
                                                        Vector3f* point) const
{
    Vector3f verts[kNavMeshMaxPolygonVertices];
    float edgeDistances[kNavMeshMaxPolygonVertices];
    float edgeParams[kNavMeshMaxPolygonVertices];
    const int count = poly->vertCount;
    for (int i = 0; i < count; ++i)
        verts[i] = tile->verts[poly->verts[i]];
    int nearest = 0;
    if (NavMeshGeometry::PointInPolygonWithEdgeDistances(position, verts, count, edgeDistances, edgeParams, &nearest))
    {
        *point = position;
        return;
    }
    *point = Lerp(verts[nearest], verts[(nearest + 1) % count], edgeParams[nearest]);
}

NavMeshStatus NavMeshQuery::GetPolygonHeight(NavMeshPolyRef ref, const Vector3f& position, float* height) const
{
    if (NavMesh::IsConnectionRef(ref))
    {
        const NavMeshOffMeshConnection* connection = m_NavMesh->GetOffMeshConnection(ref);
        if (connection == nullptr)
            return kNavMeshFailure | kNavMeshInvalidParam;
        const float toStart = sqrtf(NavMeshGeometry::DistanceSq(position, connection->snappedStart));
        const float toEnd = sqrtf(NavMeshGeometry::DistanceSq(position, connection->snappedEnd));
        const float startY = connection->snappedStart.y;
        const float endY = connection->snappedEnd.y;
        // Both ends at the position: the start's height rather than 0/0.
        *height = toStart + toEnd > 0.0f ? startY + (endY - startY) * toStart / (toStart + toEnd) : startY;
        return kNavMeshSuccess;
    }
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavMeshStatusFailed(m_NavMesh->GetTileAndPoly(ref, &tile, &poly)) || poly == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    GetPolygonHeightDecoded(tile, poly, position, height);
    return kNavMeshSuccess;
}

bool NavMeshQuery::GetPolygonHeightDecoded(const NavMeshTile* tile, const NavMeshPoly* poly, const Vector3f& position, float* height) const
{
    const uint32_t polyIndex = uint32_t(poly - tile->polys);
    const NavMeshDetailMesh& detail = tile->detailMeshes[polyIndex];
    for (uint32_t t = 0; t < detail.triCount; ++t)
    {
        const Vector3f* corners[3];
        NavMeshDetailTriangleVertices(*tile, polyIndex, t, corners);
        if (NavMeshGeometry::ClosestHeightOnTriangle(position, *corners[0], *corners[1], *corners[2], height))
            return true;
    }
    if (detail.triCount == 0)
    {
        *height = FLT_MAX;
        return true;
    }
    // Outside every triangle: the height along the nearest triangle edge.
    float best = FLT_MAX;
    float bestHeight = 0.0f;
    for (uint32_t t = 0; t < detail.triCount; ++t)
    {
        const Vector3f* corners[3];
        NavMeshDetailTriangleVertices(*tile, polyIndex, t, corners);
        const Vector3f* edges[3][2] = {{corners[2], corners[0]}, {corners[0], corners[1]}, {corners[1], corners[2]}};
        for (int e = 0; e < 3; ++e)
        {
            float s;
            const float d = NavMeshGeometry::SegmentDistanceSq2D(position, *edges[e][0], *edges[e][1], &s);
            if (d < best)
            {
                best = d;
                bestHeight = edges[e][0]->y + (edges[e][1]->y - edges[e][0]->y) * s;
            }
        }
    }
    *height = bestHeight;
    return true;
}

NavMeshStatus NavMeshQuery::ProjectToPolygon(NavMeshPolyRef ref, const Vector3f& position, Vector3f* point) const
{
    if (NavMesh::IsConnectionRef(ref))
    {
        if (NavMeshStatusFailed(ClosestPointOnPolygonBoundary(ref, position, point)))
            return kNavMeshFailure;
        return kNavMeshSuccess;
    }
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavMeshStatusFailed(m_NavMesh->GetTileAndPoly(ref, &tile, &poly)) || poly == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    return ClosestPointOnPolygon(tile, poly, ref, position, point);
}

NavMeshStatus NavMeshQuery::ClosestPointOnPolygon(const NavMeshTile* tile, const NavMeshPoly* poly, NavMeshPolyRef, const Vector3f& position,
                                                  Vector3f* point) const
{
    ClosestPointOnPolygonBoundaryDecoded(tile, poly, position, point);
    float height;
    GetPolygonHeightDecoded(tile, poly, *point, &height);
    point->y = height;
    return kNavMeshSuccess;
}

NavMeshStatus NavMeshQuery::Raycast(NavMeshPolyRef startRef, const Vector3f& startPos, const Vector3f& endPos,
                                    const NavMeshQueryFilter& filter, NavMeshRaycastHit* hit, NavMeshPolyRef* visited, int* visitedCount,
                                    int maxVisited) const
{
    memset(hit, 0, sizeof(*hit));
    if (visitedCount != nullptr)
        *visitedCount = 0;
    if (startRef == 0 || !m_NavMesh->IsValidRef(startRef))
        return kNavMeshFailure | kNavMeshInvalidParam;

    NavMeshStatus status = kNavMeshSuccess;
    float t = 0.0f;
    float cost = 0.0f;
    NavMeshPolyRef last = startRef;
    NavMeshPolyRef current = startRef;
    NavMeshPolyRef next = 0;
    int count = 0;
    Vector3f verts[kNavMeshMaxPolygonVertices];
    // A straight walk enters each polygon once: more steps than polygons means links that lead in
    // a circle (a stored neighbour code may name its own polygon), and the walk ends there.
    const int64_t maxSteps = m_NavMesh->GetPolygonCount();
    for (int64_t step = 0; step <= maxSteps; ++step)
    {
        next = 0;
        const int vertCount = m_NavMesh->GetPolygonGeometry(current, verts, nullptr, 0);
        if (vertCount == 0)
            break;
        float tmin, tmax;
        int entryEdge, exitEdge;
        const bool intersects = NavMeshGeometry::IntersectSegmentPolygon2D(startPos, endPos, verts, vertCount, &tmin, &tmax, &entryEdge, &exitEdge);
        if (!intersects && exitEdge != -1)
            break;
        if (tmax > t)
        {
            cost += (tmax - t) * filter.GetAreaCost(m_NavMesh->GetPolygonArea(current));
            t = tmax;
        }
        if (visited != nullptr && count < maxVisited)
            visited[count++] = current;
        else
            status |= kNavMeshBufferTooSmall;
        last = current;

        if (exitEdge == -1)
        {
            t = 1.0f;
            break;
        }

        const Vector3f& edgeStart = verts[exitEdge];
        const Vector3f& edgeEnd = verts[(exitEdge + 1) % vertCount];
        for (const NavMeshLink* link = m_NavMesh->GetFirstLink(current); link != nullptr; link = m_NavMesh->GetNextLink(link))
        {
            if (link->edge != exitEdge || NavMesh::IsConnectionRef(link->ref))
                continue;
            if (link->side == kNavMeshLinkInternalSide || (link->bmin == 0 && link->bmax == 255))
            {
                next = link->ref;
                break;
            }
            // A border link on a +-x side spans part of the edge in z, one on a +-z side in x.
            const bool alongZ = link->side == 0 || link->side == 4;
            if (!alongZ && link->side != 2 && link->side != 6)
                continue;
            auto along = [alongZ](const Vector3f& v) { return alongZ ? v.z : v.x; };
            const float crossing = along(startPos) + (along(endPos) - along(startPos)) * tmax;
            if (NavLinkSpanHolds(link, along(edgeStart), along(edgeEnd), crossing))
            {
                next = link->ref;
                break;
            }
        }

        if (next != 0 && filter.PassFilter(m_NavMesh->GetPolygonUserData(next)))
        {
            current = next;
            continue;
        }

        // A wall, or a polygon the filter excludes, on the exit edge.
        const float dx = edgeEnd.x - edgeStart.x;
        const float dz = edgeEnd.z - edgeStart.z;
        const float lengthSq = dx * dx + dz * dz;
        if (lengthSq > 0.0f)
        {
            const float length = sqrtf(lengthSq);
            hit->normalX = dz / length;
            hit->normalZ = -dx / length;
        }
        break;
    }

    hit->t = t;
    hit->pathCost = cost * Magnitude(endPos - startPos);
    hit->lastPoly = last;
    hit->nextPoly = next;
    if (visitedCount != nullptr)
        *visitedCount = count;
    return status;
}

NavMeshStatus NavMeshQuery::MoveAlongSurface(NavMeshPolyRef startRef, const Vector3f& startPos, const Vector3f& endPos,
                                             const NavMeshQueryFilter& filter, Vector3f* resultPos, NavMeshPolyRef* visited,
                                             int* visitedCount, int maxVisited)
{
    *visitedCount = 0;
    if (startRef == 0 || !m_NavMesh->IsValidRef(startRef))
        return kNavMeshFailure | kNavMeshInvalidParam;
    if (!filter.PassFilter(m_NavMesh->GetPolygonUserData(startRef)))
        return kNavMeshFailure;

    m_SmallNodePool->Clear();
    NavMeshNode* startNode = m_SmallNodePool->GetNode(startRef);
    startNode->SetParentIndexPlusOne(0);
    startNode->SetClosed();
    NavWalkQueue queue;
    queue.Push(startNode);

    Vector3f bestPos = startPos;
    float bestDistance = FLT_MAX;
    NavMeshNode* bestNode = nullptr;
    const Vector3f searchCenter((startPos.x + endPos.x) * 0.5f, (startPos.y + endPos.y) * 0.5f, (startPos.z + endPos.z) * 0.5f);
    const float searchRadius = 0.5f * Magnitude(endPos - startPos) + 0.001f;
    const float searchRadiusSq = searchRadius * searchRadius;

    Vector3f verts[kNavMeshMaxPolygonVertices];
    NavMeshPolyRef neighbours[kNavMeshMaxPolygonVertices * kMaxNeighboursPerEdge];
    while (!queue.Empty())
    {
        NavMeshNode* current = queue.Pop();
        const int vertCount = m_NavMesh->GetPolygonGeometry(current->id, verts, neighbours, kMaxNeighboursPerEdge);
        if (NavMeshGeometry::PointInConvexPolygon2D(endPos, verts, vertCount))
        {
            bestNode = current;
            bestPos = endPos;
            break;
        }
        for (int i = 0, j = vertCount - 1; i < vertCount; j = i++)
        {
            bool counted = false;
            for (int k = 0; k < kMaxNeighboursPerEdge; ++k)
            {
                const NavMeshPolyRef neighbourRef = neighbours[j * kMaxNeighboursPerEdge + k];
                if (neighbourRef == 0)
                    break;
                NavMeshNode* neighbour = m_SmallNodePool->GetNode(neighbourRef);
                if (neighbour == nullptr || neighbour->IsClosed())
                    continue;
                if (!filter.PassFilter(m_NavMesh->GetPolygonUserData(neighbourRef)))
                    continue;
                float s;
                if (NavMeshGeometry::SegmentDistanceSq2D(searchCenter, verts[j], verts[i], &s) > searchRadiusSq)
                    continue;
                counted = true;
                if (!queue.Full())
                {
                    neighbour->SetParentIndexPlusOne(m_SmallNodePool->GetNodeIndex(current) + 1);
                    neighbour->SetClosed();
                    queue.Push(neighbour);
                }
            }
            if (counted)
                continue;
            float s;
            const float distance = NavMeshGeometry::SegmentDistanceSq2D(endPos, verts[j], verts[i], &s);
            if (distance < bestDistance)
            {
                bestDistance = distance;
                bestPos = Lerp(verts[j], verts[i], s);
                bestNode = current;
            }
        }
    }

    *resultPos = bestPos;
    NavMeshStatus status = kNavMeshSuccess;
    if (bestNode == nullptr)
        return status;
    // The parent chain runs from the best node back to the start: turn it around, then write it
    // out from the start.
    int chainLength = 0;
    NavMeshNode* node = m_SmallNodePool->ReverseParentChain(bestNode, &chainLength);
    int count = 0;
    for (; node != nullptr; node = m_SmallNodePool->GetNodeAtIndexPlusOne(node->GetParentIndexPlusOne()))
    {
        if (count >= maxVisited)
        {
            status |= kNavMeshBufferTooSmall;
            break;
        }
        visited[count++] = node->id;
        if (count >= maxVisited)
        {
            status |= kNavMeshBufferTooSmall;
            break;
        }
    }
    *visitedCount = count;
    return status;
}
