#include "Runtime/Navigation/NavMesh/Crowd/AgentCorridor.h"

#include "Runtime/Navigation/NavMesh/NavMesh.h"
#include "Runtime/Navigation/NavMesh/NavMeshAllocation.h"
#include "Runtime/Navigation/NavMesh/NavMeshQuery.h"

#include <cmath>
#include <climits>
#include <cstring>

namespace
{
// Fixed local capacities: nothing is allocated per frame.
enum
{
    kCorridorMaxRayVisited = 32,
    kCorridorMaxSlideVisited = 16,
    kCorridorMaxRefineResult = 8,
    kCorridorRefineIterations = 8,
};

constexpr float kCorridorCornerEpsilonSquared = 0.0001f;
constexpr float kCorridorShortcutMinimumDistance = 0.01f;
constexpr float kCorridorShortcutReached = 0.99f;

// The lowest visited index holding the reference, -1 when none.
int32_t FindVisited(const NavMeshPolyRef* visited, int32_t visitedCount, NavMeshPolyRef reference)
{
    for (int32_t j = 0; j < visitedCount; ++j)
    {
        if (visited[j] == reference)
            return j;
    }
    return -1;
}

// The highest chain index whose reference was visited, and its lowest visited index; -1 for both
// when they share nothing.
void FindLastShared(const NavMeshPolyRef* polygons, int32_t count, const NavMeshPolyRef* visited, int32_t visitedCount,
                    int32_t* chainIndex, int32_t* visitedIndex)
{
    *chainIndex = -1;
    *visitedIndex = -1;
    for (int32_t k = count - 1; k >= 0; --k)
    {
        const int32_t found = FindVisited(visited, visitedCount, polygons[k]);
        if (found >= 0)
        {
            *chainIndex = k;
            *visitedIndex = found;
            return;
        }
    }
}

float SquaredDistanceXZ(const Vector3f& a, const Vector3f& b)
{
    const float dx = b.x - a.x;
    const float dz = b.z - a.z;
    return dx * dx + dz * dz;
}
} // namespace

int32_t SpliceMovedStart(NavMeshPolyRef* polygons, int32_t count, int32_t capacity, const NavMeshPolyRef* visited,
                         int32_t visitedCount)
{
    int32_t i, j;
    FindLastShared(polygons, count, visited, visitedCount, &i, &j);
    if (i < 0)
        return count;
    const int32_t front = visitedCount - j;
    int32_t keep = count - (i + 1);
    if (keep < 0)
        keep = 0;
    if (front + keep > capacity)
        keep = capacity - front;
    if (keep > 0)
        memmove(polygons + front, polygons + i + 1, size_t(keep) * sizeof(NavMeshPolyRef));
    for (int32_t k = 0; k < front && k < capacity; ++k)
        polygons[k] = visited[visitedCount - 1 - k];
    return front + keep;
}

int32_t SpliceMovedEnd(NavMeshPolyRef* polygons, int32_t count, int32_t capacity, const NavMeshPolyRef* visited,
                       int32_t visitedCount)
{
    int32_t i = -1, j = -1;
    for (int32_t k = 0; k < count && i < 0; ++k)
    {
        const int32_t found = FindVisited(visited, visitedCount, polygons[k]);
        if (found >= 0)
        {
            i = k;
            j = found;
        }
    }
    if (i < 0)
        return count;
    int32_t n = visitedCount - (j + 1);
    if (capacity - (i + 1) < n)
        n = capacity - (i + 1);
    if (n > 0)
        memcpy(polygons + i + 1, visited + j + 1, size_t(n) * sizeof(NavMeshPolyRef));
    return i + 1 + n;
}

int32_t SpliceShortcut(NavMeshPolyRef* polygons, int32_t count, int32_t capacity, const NavMeshPolyRef* visited,
                       int32_t visitedCount)
{
    int32_t i, j;
    FindLastShared(polygons, count, visited, visitedCount, &i, &j);
    if (i < 0 || j == 0)
        return count;
    int32_t keep = count - i;
    if (keep < 0)
        keep = 0;
    if (j + keep > capacity)
        keep = capacity - j;
    if (keep > 0)
        memmove(polygons + j, polygons + i, size_t(keep) * sizeof(NavMeshPolyRef));
    memcpy(polygons, visited, size_t(j) * sizeof(NavMeshPolyRef));
    return j + keep;
}

AgentCorridor::AgentCorridor()
    : m_Position(0.0f, 0.0f, 0.0f), m_Target(0.0f, 0.0f, 0.0f), m_NavMesh(nullptr), m_Polygons(nullptr), m_Count(0),
      m_Capacity(0), m_Block(0), m_Flags(0), m_Stamp(0)
{
}

AgentCorridor::~AgentCorridor()
{
    Release();
}

void AgentCorridor::Release()
{
    NavFree(m_Polygons);
    m_Polygons = nullptr;
    m_Count = 0;
    m_Capacity = 0;
}

bool AgentCorridor::Setup(const NavMesh* navMesh, int32_t block)
{
    m_NavMesh = navMesh;
    m_Block = block;
    Release();
    if (block <= 0)
        return false;
    m_Polygons = static_cast<NavMeshPolyRef*>(NavAlloc(size_t(block) * sizeof(NavMeshPolyRef)));
    if (m_Polygons == nullptr)
        return false;
    m_Count = 0;
    m_Capacity = block;
    m_Flags = kAgentCorridorValid;
    m_Stamp = CurrentStamp();
    return true;
}

uint32_t AgentCorridor::CurrentStamp() const
{
    return m_NavMesh != nullptr ? m_NavMesh->GetChangeCounter() : 0;
}

void AgentCorridor::SetSinglePolygon(NavMeshPolyRef reference)
{
    if (m_Capacity < 1)
    {
        m_Count = 0;
        return;
    }
    m_Polygons[0] = reference;
    m_Count = 1;
}

void AgentCorridor::Restart(NavMeshPolyRef reference, const Vector3f& position)
{
    SetSinglePolygon(reference);
    if (reference != 0)
    {
        m_Position = position;
        m_Target = position;
        m_Flags = kAgentCorridorValid;
    }
    else
    {
        m_Flags = 0;
    }
    m_Stamp = CurrentStamp();
}

void AgentCorridor::Invalidate()
{
    SetSinglePolygon(0);
    m_Flags = 0;
    m_Stamp = CurrentStamp();
}

void AgentCorridor::CollapseToTarget()
{
    m_Position = m_Target;
    if (m_Count > 0)
    {
        m_Polygons[0] = m_Polygons[m_Count - 1];
        m_Count = 1;
    }
}

NavMeshStatus AgentCorridor::NextCorners(Vector3f* points, uint8_t* flags, NavMeshPolyRef* refs, int* count, int maxCorners,
                                         NavMeshQuery* query) const
{
    int corners = 0;
    const NavMeshStatus status =
        query->FindCorners(m_Position, m_Target, m_Polygons, m_Count, points, flags, refs, &corners, maxCorners);
    if (corners <= 0)
    {
        *count = 0;
        return kNavMeshSuccess;
    }
    int dropped = 0;
    if ((flags[0] & kNavMeshCornerOffMeshConnection) == 0)
    {
        while (dropped < corners && (flags[dropped] & kNavMeshCornerOffMeshConnection) == 0 &&
               !(SquaredDistanceXZ(m_Position, points[dropped]) > kCorridorCornerEpsilonSquared))
            ++dropped;
    }
    int kept = corners - dropped;
    if (dropped > 0 && kept > 0)
    {
        memmove(points, points + dropped, size_t(kept) * sizeof(Vector3f));
        memmove(flags, flags + dropped, size_t(kept));
        memmove(refs, refs + dropped, size_t(kept) * sizeof(NavMeshPolyRef));
    }
    for (int c = 0; c < kept; ++c)
    {
        if ((flags[c] & kNavMeshCornerOffMeshConnection) != 0)
        {
            kept = c + 1;
            break;
        }
    }
    *count = kept;
    return (status & kNavMeshPartialResult) != 0 ? NavMeshStatus(kNavMeshSuccess | kNavMeshPartialResult) : kNavMeshSuccess;
}

void AgentCorridor::RaycastShortcut(const Vector3f& goal, NavMeshQuery* query, const NavMeshQueryFilter& filter)
{
    if (m_Count <= 0)
        return;
    NavMeshPolyRef visited[kCorridorMaxRayVisited];
    int visitedCount = 0;
    NavMeshRaycastHit hit;
    memset(&hit, 0, sizeof(hit));
    query->Raycast(m_Polygons[0], m_Position, goal, filter, &hit, visited, &visitedCount, kCorridorMaxRayVisited);
    if (visitedCount > 1 && hit.t > kCorridorShortcutReached)
        m_Count = SpliceShortcut(m_Polygons, m_Count, m_Capacity, visited, visitedCount);
}

void AgentCorridor::ShortcutTowards(const Vector3f& next, float range, NavMeshQuery* query, const NavMeshQueryFilter& filter)
{
    const float d = std::sqrt(SquaredDistanceXZ(m_Position, next));
    if (d < kCorridorShortcutMinimumDistance)
        return;
    const float reach = d + kCorridorShortcutMinimumDistance < range ? d + kCorridorShortcutMinimumDistance : range;
    const float scale = range / reach;
    const Vector3f goal = m_Position + (next - m_Position) * scale;
    RaycastShortcut(goal, query, filter);
}

void AgentCorridor::ShortcutDirect(const Vector3f& point, NavMeshQuery* query, const NavMeshQueryFilter& filter)
{
    RaycastShortcut(point, query, filter);
}

bool AgentCorridor::RefineRoute(NavMeshQuery* query, const NavMeshQueryFilter& filter)
{
    if (m_Count <= 2)
        return false;
    NavMeshStatus status = query->InitPathSearch(m_Polygons[0], m_Polygons[m_Count - 1], m_Position, m_Target, &filter);
    if (!NavMeshStatusFailed(status))
        status = query->UpdatePathSearch(kCorridorRefineIterations, nullptr);
    if (!NavMeshStatusSucceeded(status))
        return false;
    int found = 0;
    status = query->FinalizePathSearchPartial(m_Polygons, m_Count, &found);
    if (NavMeshStatusFailed(status))
        return false;
    NavMeshPolyRef result[kCorridorMaxRefineResult];
    int copied = 0;
    status = query->CopyPath(result, &copied, kCorridorMaxRefineResult);
    if (NavMeshStatusFailed(status) || copied <= 0)
        return false;
    m_Count = SpliceShortcut(m_Polygons, m_Count, m_Capacity, result, copied);
    return true;
}

bool AgentCorridor::CrossLink(NavMeshPolyRef link, Vector3f* start, Vector3f* end, NavMeshQuery* query)
{
    (void)query;
    if (m_Count <= 0)
        return false;
    NavMeshPolyRef previous = 0;
    if (m_Polygons[0] != link)
    {
        int32_t at = -1;
        for (int32_t k = 1; k < m_Count - 1; ++k)
        {
            if (m_Polygons[k] == link)
            {
                at = k;
                break;
            }
        }
        if (at < 0)
            return false;
        previous = m_Polygons[at - 1];
        const int32_t removed = at + 1;
        memmove(m_Polygons, m_Polygons + removed, size_t(m_Count - removed) * sizeof(NavMeshPolyRef));
        m_Count -= removed;
    }
    else if (m_Count == 1)
    {
        // The link as the chain's last polygon is never crossed.
        return false;
    }
    if (m_NavMesh == nullptr || NavMeshStatusFailed(m_NavMesh->GetOffMeshConnectionEndPoints(previous, link, start, end)))
        return false;
    m_Position = *end;
    return true;
}

void AgentCorridor::AdvanceStart(const Vector3f& newPosition, NavMeshQuery* query, const NavMeshQueryFilter& filter)
{
    if (newPosition.x == m_Position.x && newPosition.z == m_Position.z)
        return;
    if (m_Count <= 0)
        return;
    Vector3f reached;
    NavMeshPolyRef visited[kCorridorMaxSlideVisited];
    int visitedCount = 0;
    const NavMeshStatus status = query->MoveAlongSurface(m_Polygons[0], m_Position, newPosition, filter, &reached, visited,
                                                         &visitedCount, kCorridorMaxSlideVisited);
    if (NavMeshStatusFailed(status))
    {
        SetValid(false);
        return;
    }
    m_Count = SpliceMovedStart(m_Polygons, m_Count, m_Capacity, visited, visitedCount);
    float height = m_Position.y;
    query->GetPolygonHeight(m_Polygons[0], reached, &height);
    m_Position = Vector3f(reached.x, height, reached.z);
}

void AgentCorridor::AdvanceEnd(const Vector3f& newTarget, NavMeshQuery* query, const NavMeshQueryFilter& filter)
{
    if (m_Count <= 0)
        return;
    Vector3f reached;
    NavMeshPolyRef visited[kCorridorMaxSlideVisited];
    int visitedCount = 0;
    const NavMeshStatus status = query->MoveAlongSurface(m_Polygons[m_Count - 1], m_Target, newTarget, filter, &reached,
                                                         visited, &visitedCount, kCorridorMaxSlideVisited);
    if (NavMeshStatusFailed(status))
    {
        SetValid(false);
        return;
    }
    m_Count = SpliceMovedEnd(m_Polygons, m_Count, m_Capacity, visited, visitedCount);
    float height = m_Target.y;
    query->GetPolygonHeight(m_Polygons[m_Count - 1], reached, &height);
    m_Target = Vector3f(reached.x, height, reached.z);
}

bool AgentCorridor::RetargetSameEnd(NavMeshPolyRef endReference, const Vector3f& newTarget)
{
    if (GetLastPolygon() != endReference || m_Stamp == 0 || m_Stamp != CurrentStamp())
        return false;
    m_Target = newTarget;
    return true;
}

void AgentCorridor::Assign(const Vector3f& target, NavMeshQuery* query, const NavMeshPolyRef* references, int32_t n,
                           bool partial)
{
    if (n < 0)
        n = 0;
    bool cut = false;
    if (n > m_Capacity)
    {
        const int64_t block = m_Block > 0 ? m_Block : 1;
        const int64_t wanted = (int64_t(n) + block - 1) / block * block;
        void* grown = wanted <= INT32_MAX ? NavRealloc(m_Polygons, size_t(wanted) * sizeof(NavMeshPolyRef)) : nullptr;
        if (grown != nullptr)
        {
            m_Polygons = static_cast<NavMeshPolyRef*>(grown);
            m_Capacity = int32_t(wanted);
        }
        else
        {
            // The chain keeps its storage: it holds the path's beginning and reads as partial.
            n = m_Capacity;
            cut = true;
        }
    }
    m_Target = target;
    if (n > 0)
        memcpy(m_Polygons, references, size_t(n) * sizeof(NavMeshPolyRef));
    m_Count = n;
    m_Flags = 0;
    if (n > 0)
        m_Flags = uint8_t(kAgentCorridorValid | ((partial || cut) ? kAgentCorridorPartial : 0));
    if (n > 0)
    {
        float height = target.y;
        query->GetPolygonHeight(m_Polygons[n - 1], target, &height);
        m_Target.y = height;
    }
}

bool AgentCorridor::ContainsPolygon(NavMeshPolyRef reference) const
{
    for (int32_t k = 0; k < m_Count; ++k)
    {
        if (m_Polygons[k] == reference)
            return true;
    }
    return false;
}

bool AgentCorridor::IsStale() const
{
    return m_Stamp == 0 || m_Stamp != CurrentStamp();
}

void AgentCorridor::SetStale(bool on)
{
    m_Stamp = on ? 0 : CurrentStamp();
}
