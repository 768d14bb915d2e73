// Destinations and explicit paths, the path requests served by the planner over several updates,
// the validation that repairs corridors around polygons that became impassable, the repath
// dispatch and the one shortcut per update.
#include "Runtime/Navigation/NavMesh/Crowd/CrowdUpdateJobs.h"
#include "Runtime/Navigation/NavMesh/NavMesh.h"
#include "Runtime/Navigation/NavMesh/NavMeshAllocation.h"
#include "Runtime/Navigation/NavMesh/NavMeshQuery.h"

#include <cmath>

namespace
{
enum
{
    kRepairInspected = 8,
    kRepairLookAhead = 20,
    kRepairIterations = 128,
    kRepairPathCapacity = 128,
    kRepairShortPath = 7,
};

bool CrowdPassable(const NavMesh* mesh, NavMeshPolyRef polygon, const NavMeshQueryFilter& filter)
{
    return filter.PassFilter(mesh->GetPolygonUserData(polygon));
}

bool CrowdAllPassable(const NavMesh* mesh, const NavMeshPolyRef* path, int32_t count, const NavMeshQueryFilter& filter)
{
    for (int32_t i = 0; i < count; ++i)
        if (!CrowdPassable(mesh, path[i], filter))
            return false;
    return true;
}

// The agent's reset after a corridor that could not be kept.
void CrowdResetAfterFailedRepair(CrowdAgentRecord& agent, NavMeshPolyRef polygon, const Vector3f& point)
{
    if (polygon != 0)
        agent.corridor.Restart(polygon, point);
    else
        agent.corridor.Invalidate();
    agent.flags = uint8_t((agent.flags | kCrowdAgentRepathNeeded) & ~kCrowdAgentRequestPending);
    agent.walls.Clear();
    agent.cornerCount = 0;
    agent.neighbourCount = 0;
    agent.targetPolygon = 0;
    agent.motionState = kCrowdMotionIdle;
    agent.remainingDistance = -1.0f;
    agent.desiredVelocity = Vector3f(0.0f, 0.0f, 0.0f);
}
} // namespace

bool RepairCorridor(NavMeshQuery* query, const Vector3f& extents, CrowdAgentRecord& agent,
                    const NavMeshQueryFilter& filter, NavMeshPolyRef* polygon, Vector3f* point)
{
    const NavMesh* mesh = query->GetAttachedNavMesh();
    AgentCorridor& corridor = agent.corridor;
    *polygon = corridor.GetFirstPolygon();
    *point = agent.position;
    const Vector3f p0 = agent.position;
    Vector3f goal = corridor.GetTarget();

    if (!CrowdPassable(mesh, *polygon, filter))
    {
        query->FindNearestPolygon(agent.position, extents, filter, polygon, point);
        if (*polygon == 0)
            return false;
        agent.position = *point;
    }
    if (agent.motionState == kCrowdMotionIdle)
    {
        corridor.Restart(*polygon, *point);
        return true;
    }

    const NavMeshPolyRef* path = corridor.GetPolygons();
    const int32_t count = corridor.GetCount();
    const int32_t inspected = count < kRepairInspected ? count : int32_t(kRepairInspected);
    int32_t blocked = 0;
    while (blocked < inspected && CrowdPassable(mesh, path[blocked], filter))
        ++blocked;
    if (blocked == inspected)
        return true;

    const int32_t s = blocked - 1 > 0 ? blocked - 1 : 0;
    const int32_t end = blocked + kRepairLookAhead + 1 < count ? blocked + kRepairLookAhead + 1 : count;
    int32_t j = blocked + 1;
    while (j < end && !CrowdPassable(mesh, path[j], filter))
        ++j;
    NavMeshPolyRef goalPolygon = 0;
    if (j < end)
    {
        goalPolygon = path[j];
    }
    else
    {
        // A blockage farther ahead is left for later updates while the start of the path holds.
        if (end < count)
            return s != 0;
        query->FindNearestPolygon(goal, extents, filter, &goalPolygon, &goal);
        if (goalPolygon == 0)
            return s != 0;
        j = count - 1;
    }

    NavMeshPolyRef startPolygon = *polygon;
    Vector3f startPoint = p0;
    if (s != 0)
    {
        startPolygon = path[s];
        query->ClosestPointOnPolygonBoundary(startPolygon, p0, &startPoint);
    }
    NavMeshStatus status = query->InitPathSearch(startPolygon, goalPolygon, startPoint, goal, &filter);
    if (NavMeshStatusInProgress(status))
        status = query->UpdatePathSearch(kRepairIterations, nullptr);
    int found = 0;
    status = query->FinalizePathSearch(&found);
    if (NavMeshStatusFailed(status) || NavMeshStatusDetail(status, kNavMeshPartialResult))
        return false;
    NavMeshPolyRef detour[kRepairPathCapacity];
    int m = 0;
    if (NavMeshStatusFailed(query->CopyPath(detour, &m, kRepairPathCapacity)) || m <= 0)
        return false;

    // The new path: the start polygon, the kept beginning, the detour past its first polygon and
    // the rest behind the blockage.
    const int32_t total = s + m + (count - 1 - j);
    NavMeshPolyRef spliced[kRepairPathCapacity + 2 * kRepairInspected + kRepairLookAhead + 2];
    NavMeshPolyRef* assembled = spliced;
    const int32_t limit = int32_t(sizeof(spliced) / sizeof(spliced[0]));
    NavMeshPolyRef* heap = nullptr;
    if (total > limit)
    {
        heap = static_cast<NavMeshPolyRef*>(NavTempAlloc(size_t(total) * sizeof(NavMeshPolyRef)));
        if (heap == nullptr)
            return false;
        assembled = heap;
    }
    int32_t t = 0;
    assembled[t++] = *polygon;
    for (int32_t i = 1; i <= s; ++i)
        assembled[t++] = path[i];
    for (int32_t i = 1; i < m; ++i)
        assembled[t++] = detour[i];
    for (int32_t i = j + 1; i < count; ++i)
        assembled[t++] = path[i];

    const NavMeshPolyRef oldLast = corridor.GetLastPolygon();
    if (t <= kRepairShortPath && (agent.settings.behaviourFlags & kCrowdBehaviourAutoRepath) != 0 &&
        assembled[t - 1] != oldLast)
        agent.flags |= kCrowdAgentRepathNeeded;
    corridor.Assign(goal, query, assembled, t, corridor.IsPartial());
    NavTempFree(heap);
    return true;
}

void ValidateAgentsJob(void* data, unsigned index)
{
    CrowdJobData& job = *static_cast<CrowdJobData*>(data);
    const CrowdJobSlice& slice = job.slices[index];
    NavMeshQuery* query = job.queries[index];
    if (query == nullptr)
        return;
    const CrowdUpdateContext& context = job.context;
    for (int32_t i = 0; i < slice.count; ++i)
    {
        const int32_t slot = slice.first[i];
        CrowdAgentRecord& agent = slice.agents[slot];
        if (agent.motionState == kCrowdMotionOnLink)
            continue;
        NavMeshPolyRef polygon = 0;
        Vector3f point;
        if (!RepairCorridor(query, context.searchExtents, agent, context.agentFilters[slot], &polygon, &point))
            CrowdResetAfterFailedRepair(agent, polygon, point);
    }
    for (int32_t i = 0; i < slice.count; ++i)
    {
        CrowdAgentRecord& agent = slice.agents[slice.first[i]];
        if (agent.motionState == kCrowdMotionOnLink || (agent.flags & kCrowdAgentHasDestination) == 0 ||
            (agent.settings.behaviourFlags & kCrowdBehaviourAutoRepath) == 0)
            continue;
        const AgentCorridor& corridor = agent.corridor;
        if (!corridor.IsValid())
            agent.flags |= kCrowdAgentRepathNeeded;
        else if (corridor.IsPartial() && corridor.IsStale() && agent.cornerCount > 0 &&
                 (agent.cornerFlags[0] & kNavMeshCornerEnd) != 0)
        {
            const float dx = agent.position.x - agent.cornerPositions[0].x;
            const float dz = agent.position.z - agent.cornerPositions[0].z;
            if (agent.settings.radius * agent.settings.radius > dx * dx + dz * dz)
                agent.flags |= kCrowdAgentRepathNeeded;
        }
    }
}

bool CrowdSimulator::SetDestinationAt(int32_t slot, const Vector3f& point)
{
    if (!(std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z)))
        return false;
    CrowdAgentRecord& agent = m_Agents[slot];
    agent.destination = point;
    agent.flags |= kCrowdAgentHasDestination;
    NavMeshPolyRef polygon = 0;
    Vector3f nearest;
    if (m_MeshQuery != nullptr)
        m_MeshQuery->FindNearestPolygon(point, m_SearchExtents, m_AgentFilters[slot], &polygon, &nearest);
    if (polygon == 0)
    {
        agent.targetPolygon = 0;
        return false;
    }
    RequestTarget(slot, polygon, nearest);
    if (agent.motionState != kCrowdMotionOnLink)
        agent.motionState = kCrowdMotionWalking;
    return true;
}

void CrowdSimulator::RequestTarget(int32_t slot, NavMeshPolyRef polygon, const Vector3f& point)
{
    CrowdAgentRecord& agent = m_Agents[slot];
    if (agent.requestState == kCrowdRequestPending)
    {
        agent.targetPolygon = polygon;
        return;
    }
    if (agent.requestState == kCrowdRequestSearching)
    {
        if (polygon == agent.targetPolygon)
            return;
        m_PathRequests.Cancel();
        m_CurrentRequest = 0;
        RemoveRequestEntry(0);
    }
    else if (agent.corridor.RetargetSameEnd(polygon, point))
    {
        agent.remainingDistance = -1.0f;
        return;
    }
    m_RequestList[m_RequestCount++] = slot;
    agent.flags |= kCrowdAgentRequestPending;
    agent.targetPolygon = polygon;
    agent.requestState = kCrowdRequestPending;
    agent.requestedTarget = point;
}

bool CrowdSimulator::TakeSearchResult(int32_t slot)
{
    CrowdAgentRecord& agent = m_Agents[slot];
    AgentCorridor& corridor = agent.corridor;
    const NavMeshStatus status = m_PathRequests.StatusOf(m_CurrentRequest);
    const int32_t size = m_PathRequests.ResultSizeOf(m_CurrentRequest);
    if (size > m_PathBufferCapacity)
    {
        const int32_t capacity = (size + kPathBlock - 1) / kPathBlock * kPathBlock;
        void* grown = NavRealloc(m_PathBuffer, size_t(capacity) * sizeof(NavMeshPolyRef));
        if (grown != nullptr)
        {
            m_PathBuffer = static_cast<NavMeshPolyRef*>(grown);
            m_PathBufferCapacity = capacity;
        }
    }
    int32_t m = 0;
    Vector3f end;
    uint32_t stamp = 0;
    const NavMeshStatus taken =
        m_PathRequests.TakeResult(m_CurrentRequest, m_PathBuffer, &m, &end, &stamp, nullptr, m_PathBufferCapacity);
    corridor.SetStamp(stamp);
    if (!NavMeshStatusSucceeded(taken) || m <= 0)
        return false;
    const int32_t k = corridor.GetCount();
    if (corridor.GetLastPolygon() != m_PathBuffer[0])
        return false;
    if (k > 1)
    {
        // The agent kept walking its old corridor while the search ran from that corridor's end.
        if (m + k - 1 > m_PathBufferCapacity)
            m = m_PathBufferCapacity - k + 1;
        for (int32_t i = m - 1; i >= 0; --i)
            m_PathBuffer[i + k - 1] = m_PathBuffer[i];
        for (int32_t i = 0; i < k - 1; ++i)
            m_PathBuffer[i] = corridor.GetPolygons()[i];
        m += k - 1;
    }
    if (m_PathBuffer[m - 1] != agent.targetPolygon)
    {
        Vector3f onBoundary;
        if (NavMeshStatusSucceeded(m_MeshQuery->ClosestPointOnPolygonBoundary(m_PathBuffer[m - 1], end, &onBoundary)))
            end = onBoundary;
    }
    corridor.Assign(end, m_MeshQuery, m_PathBuffer, m, NavMeshStatusDetail(status, kNavMeshPartialResult));
    corridor.SetStamp(stamp);
    return true;
}

void CrowdSimulator::ServePathRequests()
{
    int32_t budget = m_PathIterationBudget;
    int32_t i = 0;
    while (i < m_RequestCount)
    {
        const int32_t slot = m_RequestList[i];
        CrowdAgentRecord& agent = m_Agents[slot];
        if ((agent.flags & kCrowdAgentActive) == 0 || (agent.flags & kCrowdAgentRequestPending) == 0)
        {
            if (agent.requestState == kCrowdRequestSearching)
            {
                m_PathRequests.Cancel();
                m_CurrentRequest = 0;
            }
            agent.requestState = kCrowdRequestNone;
        }
        if (agent.requestState == kCrowdRequestPending)
        {
            Vector3f goal;
            m_MeshQuery->FindNearestPolygon(agent.destination, m_SearchExtents, m_AgentFilters[slot], &agent.targetPolygon, &goal);
            const NavMeshPolyRef first = agent.corridor.GetFirstPolygon();
            if (agent.targetPolygon != 0 && first != 0)
                m_CurrentRequest = m_PathRequests.Submit(first, agent.targetPolygon, agent.corridor.GetPosition(), goal,
                                                         m_AgentFilters[slot], false);
            if (m_CurrentRequest != 0)
            {
                agent.requestState = kCrowdRequestSearching;
                // The agent holds its place while it waits.
                const Vector3f here = agent.corridor.GetPosition();
                agent.corridor.Assign(here, m_MeshQuery, &first, 1, false);
            }
            else
            {
                agent.requestState = kCrowdRequestNone;
            }
        }
        if (agent.requestState == kCrowdRequestSearching)
        {
            int32_t used = 0;
            m_PathRequests.Step(budget, &used);
            budget -= used;
            const NavMeshStatus status = m_PathRequests.StatusOf(m_CurrentRequest);
            if (NavMeshStatusFailed(status))
            {
                agent.corridor.SetValid(false);
                agent.requestState = kCrowdRequestNone;
            }
            else if (NavMeshStatusSucceeded(status))
            {
                TakeSearchResult(slot);
                agent.requestState = kCrowdRequestNone;
            }
        }
        if (agent.requestState != kCrowdRequestNone)
        {
            if (budget <= 0)
                return;
            ++i;
            continue;
        }
        agent.flags = uint8_t(agent.flags & ~kCrowdAgentRequestPending);
        m_PathRequests.Cancel();
        m_CurrentRequest = 0;
        RemoveRequestEntry(i);
        if (budget <= 0)
            return;
    }
}

void CrowdSimulator::SetAgentPath(int32_t handle, const Vector3f& start, const Vector3f& target,
                                  const NavMeshPolyRef* path, int32_t count, bool partial)
{
    CrowdAgentRecord& agent = m_Agents[handle];
    const NavMeshQueryFilter& filter = m_AgentFilters[handle];
    if (m_LinkRecords[handle].link != 0)
    {
        RemoveOccupiedLink(m_LinkRecords[handle].link);
        m_LinkRecords[handle].link = 0;
        NavMeshPolyRef polygon = 0;
        Vector3f point;
        m_MeshQuery->FindNearestPolygon(agent.position, m_SearchExtents, filter, &polygon, &point);
        agent.corridor.Restart(polygon, point);
        agent.corridor.SetValid(false);
        agent.motionState = kCrowdMotionIdle;
        agent.remainingDistance = -1.0f;
    }
    agent.cornerCount = 0;
    const NavMeshPolyRef first = agent.corridor.GetFirstPolygon();
    const Vector3f p0 = agent.position;
    const NavMesh* mesh = m_MeshQuery->GetAttachedNavMesh();
    auto reject = [&]() {
        agent.corridor.Restart(first, p0);
        agent.corridor.SetValid(false);
        agent.motionState = kCrowdMotionIdle;
        agent.remainingDistance = -1.0f;
    };
    if (count <= 0 || path == nullptr)
    {
        reject();
        return;
    }
    int32_t e = -1;
    for (int32_t i = 0; i < count && first != 0 && e < 0; ++i)
        if (path[i] == first)
            e = i;
    if (first != 0 && e >= 0)
    {
        if (!CrowdAllPassable(mesh, path + e, count - e, filter))
        {
            reject();
            return;
        }
        agent.corridor.Assign(target, m_MeshQuery, path + e, count - e, partial);
    }
    else if (first == 0)
    {
        if (!CrowdAllPassable(mesh, path, count, filter))
        {
            reject();
            return;
        }
        agent.corridor.Assign(target, m_MeshQuery, path, count, partial);
    }
    else
    {
        agent.corridor.Assign(target, m_MeshQuery, path, count, partial);
        agent.corridor.SetPosition(start);
        agent.corridor.AdvanceStart(p0, m_MeshQuery, filter);
        if (agent.corridor.GetFirstPolygon() != first)
        {
            reject();
            return;
        }
    }
    int corners = 0;
    agent.corridor.NextCorners(agent.cornerPositions, agent.cornerFlags, agent.cornerPolygons, &corners,
                               CrowdAgentRecord::kMaxCorners, m_MeshQuery);
    agent.cornerCount = corners;
    agent.motionState = kCrowdMotionWalking;
    agent.remainingDistance = -1.0f;
    agent.destination = target;
    agent.requestedTarget = target;
}

void CrowdSimulator::ResetAgentPath(int32_t handle)
{
    CrowdAgentRecord& agent = m_Agents[handle];
    ReleaseLink(handle);
    agent.flags = uint8_t(agent.flags & ~kCrowdAgentRequestPending);
    agent.cornerCount = 0;
    agent.corridor.Restart(agent.corridor.GetFirstPolygon(), agent.position);
    agent.motionState = kCrowdMotionIdle;
    agent.remainingDistance = -1.0f;
    agent.desiredVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    agent.destination = agent.position;
    agent.flags = uint8_t(agent.flags & ~(kCrowdAgentStopped | kCrowdAgentHasDestination | kCrowdAgentRepathNeeded));
    agent.targetPolygon = 0;
}

void CrowdSimulator::RepathAgents()
{
    for (int32_t i = 0; i < m_ActiveAgentCount; ++i)
    {
        const int32_t slot = m_ActiveAgents[i];
        if ((m_Agents[slot].flags & kCrowdAgentRepathNeeded) == 0)
            continue;
        SetDestinationAt(slot, m_Agents[slot].destination);
        m_Agents[slot].flags = uint8_t(m_Agents[slot].flags & ~kCrowdAgentRepathNeeded);
    }
}

void CrowdSimulator::ShortcutOneCorridor(float dt)
{
    int32_t chosen = -1;
    float longest = 0.5f;
    for (int32_t i = 0; i < m_ActiveAgentCount; ++i)
    {
        CrowdAgentRecord& agent = m_Agents[m_ActiveAgents[i]];
        if (agent.motionState != kCrowdMotionWalking || agent.corridor.GetCount() <= 2)
            continue;
        agent.shortcutTimer += dt;
        if (agent.shortcutTimer > longest)
        {
            longest = agent.shortcutTimer;
            chosen = m_ActiveAgents[i];
        }
    }
    if (chosen < 0)
        return;
    m_Agents[chosen].corridor.RefineRoute(m_MeshQuery, m_AgentFilters[chosen]);
    m_Agents[chosen].shortcutTimer = 0.0f;
}
