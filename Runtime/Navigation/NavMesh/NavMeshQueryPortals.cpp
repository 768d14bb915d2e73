#include "Runtime/Navigation/NavMesh/NavMeshQuery.h"

#include "Runtime/Navigation/NavMesh/NavMesh.h"
#include "Runtime/Navigation/NavMesh/NavMeshGeometry.h"
#include "Runtime/Navigation/NavMesh/NavMeshNodePool.h"

#include <cfloat>
#include <cmath>

namespace
{
struct NavWallInterval
{
    NavMeshPolyRef ref;
    int16_t tmin;
    int16_t tmax;
};

// Sorted by position: a new interval goes before the first one that starts at or after its end.
void NavInsertWallInterval(NavWallInterval* intervals, int* count, int16_t tmin, int16_t tmax, NavMeshPolyRef ref)
{
    if (*count >= NavMeshQuery::kMaxWallIntervals)
        return;
    int at = 0;
    while (at < *count && intervals[at].tmin < tmax)
        ++at;
    for (int i = *count; i > at; --i)
        intervals[i] = intervals[i - 1];
    intervals[at].ref = ref;
    intervals[at].tmin = tmin;
    intervals[at].tmax = tmax;
    ++*count;
}

// Appends one corner of FindCorners. A corner equal to the last one only takes over its flag and
// reference. Returns 0 to go on, or the status to return with.
NavMeshStatus NavAppendCorner(const Vector3f& point, uint8_t flag, NavMeshPolyRef ref, Vector3f* points, uint8_t* flags,
                              NavMeshPolyRef* refs, int* count, int maxCorners)
{
    if (*count > 0 && NavMeshGeometry::PointsEqual(points[*count - 1], point))
    {
        if (flags != nullptr)
            flags[*count - 1] = flag;
        if (refs != nullptr)
            refs[*count - 1] = ref;
        return 0;
    }
    if (*count >= maxCorners)
        return kNavMeshSuccess | kNavMeshBufferTooSmall;
    points[*count] = point;
    if (flags != nullptr)
        flags[*count] = flag;
    if (refs != nullptr)
        refs[*count] = ref;
    ++*count;
    if (*count >= maxCorners)
        return kNavMeshSuccess | kNavMeshBufferTooSmall;
    if (flag == kNavMeshCornerEnd)
        return kNavMeshSuccess;
    return 0;
}

// One side of the funnel: its point, the polygon or connection it leads into (0 for the end), and
// the path index where it was set.
struct NavFunnelSide
{
    Vector3f point;
    NavMeshPolyRef ref;
    bool isConnection;
    int index;
};

// A funnel side still at the apex always moves on. With a non-finite point the area test is
// unordered, and a side left at the apex would restart the walk from the same index for ever.
bool NavFunnelSideStuckAtApex(float area, const Vector3f& apex, const Vector3f& side)
{
    return std::isnan(area) && NavMeshGeometry::PointsEqual(apex, side);
}

void NavEmitSegment(const Vector3f& start, const Vector3f& end, NavMeshPolyRef ref, float* segments, NavMeshPolyRef* refs, int* count,
                    int maxSegments, NavMeshStatus* status)
{
    if (*count >= maxSegments)
    {
        *status |= kNavMeshBufferTooSmall;
        return;
    }
    float* segment = segments + *count * 6;
    segment[0] = start.x;
    segment[1] = start.y;
    segment[2] = start.z;
    segment[3] = end.x;
    segment[4] = end.y;
    segment[5] = end.z;
    if (refs != nullptr)
        refs[*count] = ref;
    ++*count;
}
} // namespace

NavMeshStatus NavMeshQuery::GetPortalPoints(NavMeshPolyRef from, NavMeshPolyRef to, Vector3f* left, Vector3f* right) const
{
    if (NavMesh::IsConnectionRef(from) || NavMesh::IsConnectionRef(to))
    {
        const NavMeshOffMeshConnection* connection = m_NavMesh->GetOffMeshConnection(NavMesh::IsConnectionRef(from) ? from : to);
        if (connection == nullptr)
            return kNavMeshFailure;
        for (const NavMeshLink* link = m_NavMesh->GetFirstLink(from); link != nullptr; link = m_NavMesh->GetNextLink(link))
        {
            if (link->ref != to)
                continue;
            *left = link->edge == 0 ? connection->startPos : connection->endPos;
            *right = *left;
            return kNavMeshSuccess;
        }
        return kNavMeshFailure;
    }

    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavMeshStatusFailed(m_NavMesh->GetTileAndPoly(from, &tile, &poly)) || poly == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    for (const NavMeshLink* link = m_NavMesh->GetFirstLink(from); link != nullptr; link = m_NavMesh->GetNextLink(link))
    {
        if (link->ref != to)
            continue;
        const Vector3f& v0 = tile->verts[poly->verts[link->edge]];
        const Vector3f& v1 = tile->verts[poly->verts[(link->edge + 1) % poly->vertCount]];
        if (link->side == kNavMeshLinkInternalSide || (link->bmin == 0 && link->bmax == 255))
        {
            *left = v0;
            *right = v1;
            return kNavMeshSuccess;
        }
        const float lo = float(link->bmin) / 255.0f;
        const float hi = float(link->bmax) / 255.0f;
        *left = Lerp(v0, v1, lo > 0.0f ? lo : 0.0f);
        *right = Lerp(v0, v1, hi < 1.0f ? hi : 1.0f);
        return kNavMeshSuccess;
    }
    return kNavMeshFailure | kNavMeshInvalidParam;
}

NavMeshStatus NavMeshQuery::FindCorners(const Vector3f& startPos, const Vector3f& endPos, const NavMeshPolyRef* path, int pathSize,
                                        Vector3f* points, uint8_t* flags, NavMeshPolyRef* refs, int* count, int maxCorners) const
{
    *count = 0;
    if (pathSize < 1 || path[0] == 0)
        return kNavMeshFailure | kNavMeshInvalidParam;
    NavMeshStatus result = NavAppendCorner(startPos, kNavMeshCornerStart, path[0], points, flags, refs, count, maxCorners);
    if (result != 0)
        return result;

    if (pathSize > 1)
    {
        Vector3f apex = startPos;
        int apexIndex = 0;
        NavFunnelSide left = {startPos, path[0], false, 0};
        NavFunnelSide right = left;
        // The apex moves to a side's point, which becomes a corner; both sides restart there.
        auto moveApexTo = [&](const NavFunnelSide& side) {
            apex = side.point;
            apexIndex = side.index;
            const uint8_t flag = side.ref == 0 ? kNavMeshCornerEnd : (side.isConnection ? kNavMeshCornerOffMeshConnection : 0);
            const NavMeshStatus appended = NavAppendCorner(apex, flag, side.ref, points, flags, refs, count, maxCorners);
            right = left = side;
            return appended;
        };

        for (int i = 0; i < pathSize; ++i)
        {
            NavFunnelSide newLeft = {endPos, 0, false, i};
            NavFunnelSide newRight = newLeft;
            if (i + 1 < pathSize)
            {
                if (NavMeshStatusFailed(GetPortalPoints(path[i], path[i + 1], &newLeft.point, &newRight.point)))
                {
                    // The path is broken here: it ends on the boundary of the last polygon reached.
                    Vector3f closest;
                    if (NavMeshStatusFailed(ClosestPointOnPolygonBoundary(path[i], endPos, &closest)))
                        return kNavMeshFailure | kNavMeshInvalidParam;
                    NavAppendCorner(closest, 0, path[i], points, flags, refs, count, maxCorners);
                    NavMeshStatus partial = kNavMeshSuccess | kNavMeshPartialResult;
                    if (*count >= maxCorners)
                        partial |= kNavMeshBufferTooSmall;
                    return partial;
                }
                newLeft.ref = newRight.ref = path[i + 1];
                newLeft.isConnection = newRight.isConnection = NavMesh::IsConnectionRef(path[i + 1]);
                if (i == 0)
                {
                    float t;
                    if (NavMeshGeometry::SegmentDistanceSq2D(apex, newLeft.point, newRight.point, &t) < 1.0000001e-6f)
                    {
                        if (newLeft.isConnection)
                        {
                            result = NavAppendCorner(newLeft.point, kNavMeshCornerOffMeshConnection, path[1], points, flags, refs, count, maxCorners);
                            if (result != 0)
                                return result;
                        }
                        continue;
                    }
                }
            }

            const float rightArea = NavMeshGeometry::TriangleArea2D(apex, right.point, newRight.point);
            if (rightArea <= 0.0f || NavFunnelSideStuckAtApex(rightArea, apex, right.point))
            {
                if (NavMeshGeometry::PointsEqual(apex, right.point) || NavMeshGeometry::TriangleArea2D(apex, left.point, newRight.point) > 0.0f)
                {
                    right = newRight;
                }
                else
                {
                    result = moveApexTo(left);
                    if (result != 0)
                        return result;
                    i = apexIndex;
                    continue;
                }
            }

            const float leftArea = NavMeshGeometry::TriangleArea2D(apex, left.point, newLeft.point);
            if (leftArea >= 0.0f || NavFunnelSideStuckAtApex(leftArea, apex, left.point))
            {
                if (NavMeshGeometry::PointsEqual(apex, left.point) || NavMeshGeometry::TriangleArea2D(apex, right.point, newLeft.point) < 0.0f)
                {
                    left = newLeft;
                }
                else
                {
                    result = moveApexTo(right);
                    if (result != 0)
                        return result;
                    i = apexIndex;
                    continue;
                }
            }
        }
    }

    result = NavAppendCorner(endPos, kNavMeshCornerEnd, 0, points, flags, refs, count, maxCorners);
    return result != 0 ? result : kNavMeshSuccess;
}

NavMeshStatus NavMeshQuery::FindLocalNeighbourhood(NavMeshPolyRef startRef, const Vector3f& center, float radius,
                                                   const NavMeshQueryFilter& filter, NavMeshPolyRef* refs, NavMeshPolyRef* parents,
                                                   int* count, int maxResults)
{
    *count = 0;
    if (startRef == 0 || !m_NavMesh->IsValidRef(startRef))
        return kNavMeshFailure | kNavMeshInvalidParam;

    m_SmallNodePool->Clear();
    NavMeshNode* startNode = m_SmallNodePool->GetNode(startRef);
    startNode->SetParentIndexPlusOne(0);
    startNode->SetClosed();
    NavMeshNode* queue[kWalkQueueSize];
    int queueHead = 0, queueCount = 0;
    queue[queueCount++] = startNode;
    const float radiusSq = radius * radius;

    if (maxResults < 1)
        return kNavMeshSuccess | kNavMeshBufferTooSmall;
    NavMeshStatus status = kNavMeshSuccess;
    int n = 0;
    refs[n] = startRef;
    if (parents != nullptr)
        parents[n] = 0;
    ++n;

    Vector3f neighbourVerts[kNavMeshMaxPolygonVertices];
    Vector3f resultVerts[kNavMeshMaxPolygonVertices];
    while (queueCount > 0)
    {
        NavMeshNode* current = queue[queueHead];
        queueHead = (queueHead + 1) % kWalkQueueSize;
        --queueCount;
        const NavMeshPolyRef currentRef = current->id;
        for (const NavMeshLink* link = m_NavMesh->GetFirstLink(currentRef); link != nullptr; link = m_NavMesh->GetNextLink(link))
        {
            const NavMeshPolyRef neighbourRef = link->ref;
            if (neighbourRef == 0 || NavMesh::IsConnectionRef(neighbourRef))
                continue;
            NavMeshNode* neighbour = m_SmallNodePool->GetNode(neighbourRef);
            if (neighbour == nullptr || neighbour->IsClosed())
                continue;
            if (!filter.PassFilter(m_NavMesh->GetPolygonUserData(neighbourRef)))
                continue;
            Vector3f portalLeft, portalRight;
            if (NavMeshStatusFailed(GetPortalPoints(currentRef, neighbourRef, &portalLeft, &portalRight)))
                continue;
            float t;
            if (NavMeshGeometry::SegmentDistanceSq2D(center, portalLeft, portalRight, &t) > radiusSq)
                continue;
            neighbour->SetClosed();
            neighbour->SetParentIndexPlusOne(m_SmallNodePool->GetNodeIndex(current) + 1);

            const int neighbourCount = m_NavMesh->GetPolygonGeometry(neighbourRef, neighbourVerts, nullptr, 0);
            bool overlaps = false;
            for (int r = 0; r < n && !overlaps; ++r)
            {
                bool linkedFromCurrent = false;
                for (const NavMeshLink* l = m_NavMesh->GetFirstLink(currentRef); l != nullptr; l = m_NavMesh->GetNextLink(l))
                {
                    if (l->ref == refs[r])
                    {
                        linkedFromCurrent = true;
                        break;
                    }
                }
                if (linkedFromCurrent)
                    continue;
                const int resultCount = m_NavMesh->GetPolygonGeometry(refs[r], resultVerts, nullptr, 0);
                if (NavMeshGeometry::OverlapConvexPolygons2D(neighbourVerts, neighbourCount, resultVerts, resultCount))
                    overlaps = true;
            }
            if (overlaps)
                continue;

            if (n < maxResults)
            {
                refs[n] = neighbourRef;
                if (parents != nullptr)
                    parents[n] = currentRef;
                ++n;
            }
            else
            {
                status |= kNavMeshBufferTooSmall;
            }
            if (queueCount < kWalkQueueSize)
            {
                queue[(queueHead + queueCount) % kWalkQueueSize] = neighbour;
                ++queueCount;
            }
        }
    }
    *count = n;
    return status;
}

NavMeshStatus NavMeshQuery::GetPolygonWallSegments(NavMeshPolyRef ref, const NavMeshQueryFilter& filter, float* segments,
                                                   NavMeshPolyRef* refs, int* count, int maxSegments) const
{
    *count = 0;
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavMesh::IsConnectionRef(ref) || NavMeshStatusFailed(m_NavMesh->GetTileAndPoly(ref, &tile, &poly)) || poly == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;

    NavMeshStatus status = kNavMeshSuccess;
    const bool storePortals = refs != nullptr;
    const NavMeshPolyRef base = m_NavMesh->EncodeTileRef(tile);
    const int vertCount = poly->vertCount;
    for (int i = 0, j = vertCount - 1; i < vertCount; j = i++)
    {
        const Vector3f& vj = tile->verts[poly->verts[j]];
        const Vector3f& vi = tile->verts[poly->verts[i]];
        const uint16_t code = poly->neis[j];
        if ((code & kNavMeshPortalEdgeBit) != 0)
        {
            NavWallInterval intervals[kMaxWallIntervals];
            int intervalCount = 0;
            for (const NavMeshLink* link = m_NavMesh->GetFirstLink(ref); link != nullptr; link = m_NavMesh->GetNextLink(link))
            {
                if (link->edge != j || NavMesh::IsConnectionRef(link->ref))
                    continue;
                if (!filter.PassFilter(m_NavMesh->GetPolygonUserData(link->ref)))
                    continue;
                NavInsertWallInterval(intervals, &intervalCount, link->bmin, link->bmax, link->ref);
            }
            if (intervalCount <= kMaxWallIntervals - 1)
            {
                NavInsertWallInterval(intervals, &intervalCount, -1, 0, 0);
                NavInsertWallInterval(intervals, &intervalCount, 255, 256, 0);
            }
            for (int k = 1; k < intervalCount; ++k)
            {
                if (storePortals && intervals[k].ref != 0)
                {
                    const float t0 = float(intervals[k].tmin) / 255.0f;
                    const float t1 = float(intervals[k].tmax) / 255.0f;
                    NavEmitSegment(Lerp(vj, vi, t0), Lerp(vj, vi, t1), intervals[k].ref, segments, refs, count, maxSegments, &status);
                }
                const int16_t wallStart = intervals[k - 1].tmax;
                const int16_t wallEnd = intervals[k].tmin;
                if (wallStart != wallEnd)
                {
                    const float t0 = float(wallStart) / 255.0f;
                    const float t1 = float(wallEnd) / 255.0f;
                    NavEmitSegment(Lerp(vj, vi, t0), Lerp(vj, vi, t1), 0, segments, refs, count, maxSegments, &status);
                }
            }
            continue;
        }
        if (code != 0)
        {
            const NavMeshPolyRef neighbourRef = base | NavMeshPolyRef(code - 1);
            if (storePortals)
                NavEmitSegment(vj, vi, neighbourRef, segments, refs, count, maxSegments, &status);
            else if (!filter.PassFilter(m_NavMesh->GetPolygonUserData(neighbourRef)))
                NavEmitSegment(vj, vi, 0, segments, refs, count, maxSegments, &status);
            continue;
        }
        NavEmitSegment(vj, vi, 0, segments, refs, count, maxSegments, &status);
    }
    return status;
}

NavMeshStatus NavMeshQuery::FindDistanceToWall(NavMeshPolyRef startRef, const Vector3f& center, const NavMeshQueryFilter& filter,
                                               float* distance, Vector3f* hitPos, Vector3f* hitNormal, uint32_t* hitFlags)
{
    if (startRef == 0 || !m_NavMesh->IsValidRef(startRef))
        return kNavMeshFailure | kNavMeshInvalidParam;
    if (m_NodePool == nullptr || m_OpenList == nullptr)
        return kNavMeshFailure;

    m_NodePool->Clear();
    m_OpenList->Clear();
    NavMeshNode* startNode = m_NodePool->GetNode(startRef);
    startNode->pos[0] = center.x;
    startNode->pos[1] = center.y;
    startNode->pos[2] = center.z;
    startNode->cost = 0.0f;
    startNode->total = 0.0f;
    startNode->SetParentIndexPlusOne(0);
    startNode->SetOpen();
    m_OpenList->Push(startNode);

    float bestDistanceSq = FLT_MAX;
    bool wallFound = false;
    float perpendicularX = 0.0f, perpendicularZ = 0.0f;
    NavMeshStatus status = kNavMeshSuccess;
    Vector3f verts[kNavMeshMaxPolygonVertices];
    NavMeshPolyRef neighbours[kNavMeshMaxPolygonVertices * kMaxNeighboursPerEdge];
    while (!m_OpenList->Empty())
    {
        NavMeshNode* best = m_OpenList->Pop();
        best->ClearOpen();
        best->SetClosed();
        const NavMeshNode* parent = m_NodePool->GetNodeAtIndexPlusOne(best->GetParentIndexPlusOne());
        const NavMeshPolyRef parentRef = parent != nullptr ? parent->id : 0;
        const int vertCount = m_NavMesh->GetPolygonGeometry(best->id, verts, neighbours, kMaxNeighboursPerEdge);

        for (int i = 0, j = vertCount - 1; i < vertCount; j = i++)
        {
            bool solid = true;
            for (int k = 0; k < kMaxNeighboursPerEdge; ++k)
            {
                const NavMeshPolyRef neighbourRef = neighbours[j * kMaxNeighboursPerEdge + k];
                if (neighbourRef == 0)
                    break;
                if (filter.PassFilter(m_NavMesh->GetPolygonUserData(neighbourRef)))
                {
                    solid = false;
                    break;
                }
            }
            if (!solid)
                continue;
            float t;
            const float d = NavMeshGeometry::SegmentDistanceSq2D(center, verts[j], verts[i], &t);
            if (d > bestDistanceSq)
                continue;
            bestDistanceSq = d;
            wallFound = true;
            *hitPos = Lerp(verts[j], verts[i], t);
            if (hitFlags != nullptr)
                *hitFlags = m_NavMesh->GetPolygonUserData(best->id);
            perpendicularX = verts[i].z - verts[j].z;
            perpendicularZ = verts[j].x - verts[i].x;
        }

        for (int i = 0, j = vertCount - 1; i < vertCount; j = i++)
        {
            for (int k = 0; k < kMaxNeighboursPerEdge; ++k)
            {
                const NavMeshPolyRef neighbourRef = neighbours[j * kMaxNeighboursPerEdge + k];
                if (neighbourRef == 0)
                    break;
                if (neighbourRef == parentRef || NavMesh::IsConnectionRef(neighbourRef))
                    continue;
                float t;
                if (NavMeshGeometry::SegmentDistanceSq2D(center, verts[j], verts[i], &t) > bestDistanceSq)
                    continue;
                if (!filter.PassFilter(m_NavMesh->GetPolygonUserData(neighbourRef)))
                    continue;
                NavMeshNode* node = m_NodePool->GetNode(neighbourRef);
                if (node == nullptr)
                {
                    status |= kNavMeshOutOfNodes;
                    continue;
                }
                if (node->IsClosed())
                    continue;
                if (!node->IsOpen())
                {
                    node->pos[0] = (verts[j].x + verts[i].x) * 0.5f;
                    node->pos[1] = (verts[j].y + verts[i].y) * 0.5f;
                    node->pos[2] = (verts[j].z + verts[i].z) * 0.5f;
                }
                const Vector3f from(best->pos[0], best->pos[1], best->pos[2]);
                const Vector3f to(node->pos[0], node->pos[1], node->pos[2]);
                const float total = best->total + Magnitude(to - from);
                if (node->IsOpen() && total >= node->total)
                    continue;
                node->id = neighbourRef;
                node->SetParentIndexPlusOne(m_NodePool->GetNodeIndex(best) + 1);
                node->total = total;
                node->ClearClosed();
                if (node->IsOpen())
                {
                    m_OpenList->Modify(node);
                }
                else
                {
                    node->SetOpen();
                    m_OpenList->Push(node);
                }
            }
        }
    }

    *distance = sqrtf(bestDistanceSq);
    if (!wallFound)
    {
        *hitNormal = Vector3f(0.0f, 0.0f, 0.0f);
        return status;
    }
    const float hx = center.x - hitPos->x;
    const float hz = center.z - hitPos->z;
    if (perpendicularX * hx + perpendicularZ * hz > 1e-4f)
    {
        const float length = sqrtf(hx * hx + hz * hz);
        *hitNormal = Vector3f(hx / length, 0.0f, hz / length);
    }
    else
    {
        const float length = sqrtf(perpendicularX * perpendicularX + perpendicularZ * perpendicularZ);
        *hitNormal = length > 0.0f ? Vector3f(perpendicularX / length, 0.0f, perpendicularZ / length) : Vector3f(0.0f, 0.0f, 0.0f);
    }
    return status;
}
