#include "Runtime/Navigation/NavMesh/NavMeshQuery.h"

#include "Runtime/Navigation/NavMesh/NavMesh.h"
#include "Runtime/Navigation/NavMesh/NavMeshGeometry.h"
#include "Runtime/Navigation/NavMesh/NavMeshNodePool.h"

#include <cstring>

namespace
{
// The heuristic stays just below the straight distance, so that it never overestimates.
const float kNavPathHeuristicScale = 0.999f;

inline Vector3f NavNodePosition(const NavMeshNode* node)
{
    return Vector3f(node->pos[0], node->pos[1], node->pos[2]);
}

inline void NavSetNodePosition(NavMeshNode* node, const Vector3f& position)
{
    node->pos[0] = position.x;
    node->pos[1] = position.y;
    node->pos[2] = position.z;
}
} // namespace

void NavMeshQuery::ClearSearch()
{
    memset(&m_Search, 0, sizeof(m_Search));
}

float NavMeshQuery::GetCostFactor(NavMeshPolyRef ref, const NavMeshQueryFilter& filter) const
{
    if (NavMesh::IsConnectionRef(ref))
    {
        const NavMeshOffMeshConnection* connection = m_NavMesh->GetOffMeshConnection(ref);
        if (connection == nullptr)
            return 1.0f;
        if (connection->costOverride != -1.0f)
            return connection->costOverride;
        return filter.GetAreaCost(connection->area);
    }
    return filter.GetAreaCost(m_NavMesh->GetPolygonArea(ref));
}

NavMeshStatus NavMeshQuery::InitPathSearch(NavMeshPolyRef startRef, NavMeshPolyRef endRef, const Vector3f& startPos,
                                           const Vector3f& endPos, const NavMeshQueryFilter* filter)
{
    ClearSearch();
    m_Search.status = kNavMeshFailure;
    m_Search.startRef = startRef;
    m_Search.endRef = endRef;
    m_Search.startPos = startPos;
    m_Search.endPos = endPos;
    m_Search.filter = filter;

    if (startRef == 0 || endRef == 0 || !m_NavMesh->IsValidRef(startRef) || !m_NavMesh->IsValidRef(endRef) || filter == nullptr)
    {
        m_Search.status = kNavMeshFailure | kNavMeshInvalidParam;
        return m_Search.status;
    }
    if (!filter->PassFilter(m_NavMesh->GetPolygonUserData(startRef)))
        return m_Search.status;
    if (startRef == endRef)
    {
        m_Search.status = kNavMeshSuccess;
        return m_Search.status;
    }
    if (m_NodePool == nullptr || m_OpenList == nullptr)
        return m_Search.status;

    m_NodePool->Clear();
    m_OpenList->Clear();
    Vector3f projected;
    ProjectToPolygon(startRef, endPos, &projected);
    const float heuristic = kNavPathHeuristicScale * Magnitude(endPos - projected);

    NavMeshNode* startNode = m_NodePool->GetNode(startRef);
    NavSetNodePosition(startNode, startPos);
    startNode->cost = 0.0f;
    startNode->total = heuristic;
    startNode->SetParentIndexPlusOne(0);
    startNode->SetOpen();
    m_OpenList->Push(startNode);

    m_Search.lastBestNode = startNode;
    m_Search.lastBestNodeCost = heuristic;
    m_Search.status = kNavMeshInProgress;
    return m_Search.status;
}

NavMeshStatus NavMeshQuery::UpdatePathSearch(int maxIterations, int* iterationsDone)
{
    if (iterationsDone != nullptr)
        *iterationsDone = 0;
    if (!NavMeshStatusInProgress(m_Search.status))
        return m_Search.status;
    if (!m_NavMesh->IsValidRef(m_Search.startRef) || !m_NavMesh->IsValidRef(m_Search.endRef))
    {
        m_Search.status = kNavMeshFailure;
        return m_Search.status;
    }

    const NavMeshQueryFilter& filter = *m_Search.filter;
    int iterations = 0;
    while (iterations < maxIterations && !m_OpenList->Empty())
    {
        NavMeshNode* best = m_OpenList->Pop();
        best->ClearOpen();
        best->SetClosed();
        ++iterations;

        const NavMeshPolyRef bestRef = best->id;
        if (bestRef == m_Search.endRef)
        {
            m_Search.lastBestNode = best;
            m_Search.status = kNavMeshSuccess | (m_Search.status & kNavMeshStatusDetailMask);
            if (iterationsDone != nullptr)
                *iterationsDone = iterations;
            return m_Search.status;
        }

        const NavMeshNode* parent = m_NodePool->GetNodeAtIndexPlusOne(best->GetParentIndexPlusOne());
        const NavMeshPolyRef parentRef = parent != nullptr ? parent->id : 0;
        if (!m_NavMesh->IsValidRef(bestRef) || (parentRef != 0 && !m_NavMesh->IsValidRef(parentRef)))
        {
            m_Search.status = kNavMeshFailure;
            if (iterationsDone != nullptr)
                *iterationsDone = iterations;
            return m_Search.status;
        }

        const float bestFactor = GetCostFactor(bestRef, filter);
        const Vector3f bestPos = NavNodePosition(best);
        for (const NavMeshLink* link = m_NavMesh->GetFirstLink(bestRef); link != nullptr; link = m_NavMesh->GetNextLink(link))
        {
            const NavMeshPolyRef neighbourRef = link->ref;
            if (neighbourRef == 0 || neighbourRef == parentRef)
                continue;
            if (!filter.PassFilter(m_NavMesh->GetPolygonUserData(neighbourRef)))
                continue;
            NavMeshNode* neighbour = m_NodePool->GetNode(neighbourRef);
            if (neighbour == nullptr)
            {
                m_Search.status |= kNavMeshOutOfNodes;
                continue;
            }

            if (!neighbour->IsOpen() && !neighbour->IsClosed())
            {
                Vector3f left, right;
                if (NavMeshStatusFailed(GetPortalPoints(bestRef, neighbourRef, &left, &right)))
                    continue;
                if (NavMeshGeometry::DistanceSq(left, right) > 1e-4f)
                {
                    float t;
                    NavMeshGeometry::SegmentDistanceSq(bestPos, left, right, &t);
                    if (t < 0.05f)
                        t = 0.05f;
                    else if (t > 0.95f)
                        t = 0.95f;
                    NavSetNodePosition(neighbour, Lerp(left, right, t));
                }
                else
                {
                    NavSetNodePosition(neighbour, left);
                }
            }

            const Vector3f neighbourPos = NavNodePosition(neighbour);
            float cost = best->cost + Magnitude(neighbourPos - bestPos) * bestFactor;
            float heuristic = 0.0f;
            if (neighbourRef == m_Search.endRef)
            {
                cost += Magnitude(m_Search.endPos - neighbourPos) * GetCostFactor(neighbourRef, filter);
            }
            else
            {
                Vector3f nearest;
                ClosestPointOnPolygonBoundary(neighbourRef, m_Search.endPos, &nearest);
                heuristic = kNavPathHeuristicScale * Magnitude(m_Search.endPos - nearest);
            }
            const float total = cost + heuristic;

            if (heuristic < m_Search.lastBestNodeCost)
            {
                m_Search.lastBestNodeCost = heuristic;
                m_Search.lastBestNode = neighbour;
            }
            if ((neighbour->IsOpen() || neighbour->IsClosed()) && total >= neighbour->total)
                continue;

            neighbour->id = neighbourRef;
            neighbour->SetParentIndexPlusOne(m_NodePool->GetNodeIndex(best) + 1);
            neighbour->cost = cost;
            neighbour->total = total;
            neighbour->ClearClosed();
            if (neighbour->IsOpen())
            {
                m_OpenList->Modify(neighbour);
            }
            else
            {
                neighbour->SetOpen();
                m_OpenList->Push(neighbour);
            }
        }
    }

    if (m_OpenList->Empty())
        m_Search.status = kNavMeshSuccess | (m_Search.status & kNavMeshStatusDetailMask);
    if (iterationsDone != nullptr)
        *iterationsDone = iterations;
    return m_Search.status;
}

int NavMeshQuery::ReversePathFrom(NavMeshNode* node)
{
    int count = 0;
    m_Search.pathHead = m_NodePool->ReverseParentChain(node, &count);
    return count;
}

bool NavMeshQuery::FinalizeWithoutPath(int* pathCount, NavMeshStatus* result)
{
    *pathCount = 0;
    if (NavMeshStatusFailed(m_Search.status) || m_Search.status == 0)
    {
        ClearSearch();
        *result = kNavMeshFailure;
        return true;
    }
    if (m_Search.startRef != m_Search.endRef)
        return false;
    *pathCount = 1;
    m_Search.status = kNavMeshSuccess | (m_Search.status & kNavMeshStatusDetailMask);
    *result = m_Search.status;
    return true;
}

NavMeshStatus NavMeshQuery::FinalizePathSearch(int* pathCount)
{
    NavMeshStatus result;
    if (FinalizeWithoutPath(pathCount, &result))
        return result;
    const NavMeshStatus details = m_Search.status & kNavMeshStatusDetailMask;
    if (m_Search.lastBestNode == nullptr)
    {
        ClearSearch();
        return kNavMeshFailure;
    }
    NavMeshStatus status = kNavMeshSuccess | details;
    if (m_Search.lastBestNode->id != m_Search.endRef)
        status |= kNavMeshPartialResult;
    *pathCount = ReversePathFrom(m_Search.lastBestNode);
    m_Search.status = status;
    return status;
}

NavMeshStatus NavMeshQuery::FinalizePathSearchPartial(const NavMeshPolyRef* existing, int existingSize, int* pathCount)
{
    *pathCount = 0;
    if (existing == nullptr || existingSize <= 0)
        return kNavMeshFailure;
    NavMeshStatus result;
    if (FinalizeWithoutPath(pathCount, &result))
        return result;
    const NavMeshStatus details = m_Search.status & kNavMeshStatusDetailMask;
    NavMeshNode* node = nullptr;
    for (int i = existingSize - 1; i >= 0 && node == nullptr; --i)
        node = m_NodePool->FindNode(existing[i]);
    if (node == nullptr)
        return kNavMeshFailure;
    *pathCount = ReversePathFrom(node);
    m_Search.status = kNavMeshSuccess | details;
    return m_Search.status;
}

NavMeshStatus NavMeshQuery::CopyPath(NavMeshPolyRef* path, int* pathCount, int maxPath)
{
    *pathCount = 0;
    if (NavMeshStatusFailed(m_Search.status) || m_Search.status == 0)
    {
        ClearSearch();
        return kNavMeshFailure;
    }
    NavMeshStatus details = m_Search.status & kNavMeshStatusDetailMask;
    int count = 0;
    if (m_Search.startRef == m_Search.endRef)
    {
        if (maxPath >= 1)
            path[count++] = m_Search.startRef;
        else
            details |= kNavMeshBufferTooSmall;
    }
    else
    {
        if (m_Search.pathHead == nullptr)
            return kNavMeshFailure;
        for (NavMeshNode* node = m_Search.pathHead; node != nullptr;
             node = m_NodePool->GetNodeAtIndexPlusOne(node->GetParentIndexPlusOne()))
        {
            if (count >= maxPath)
            {
                details |= kNavMeshBufferTooSmall;
                break;
            }
            path[count++] = node->id;
            if (count >= maxPath)
            {
                details |= kNavMeshBufferTooSmall;
                break;
            }
        }
    }
    ClearSearch();
    *pathCount = count;
    return kNavMeshSuccess | details;
}

bool NavMeshQuery::IsInClosedList(NavMeshPolyRef ref) const
{
    if (m_NodePool == nullptr)
        return false;
    const NavMeshNode* node = m_NodePool->FindNode(ref);
    return node != nullptr && node->IsClosed();
}
