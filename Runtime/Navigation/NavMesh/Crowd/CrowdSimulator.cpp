#include "Runtime/Navigation/NavMesh/Crowd/CrowdSimulator.h"

#include "Runtime/Navigation/NavMesh/Crowd/NeighbourGrid.h"
#include "Runtime/Navigation/NavMesh/HeightMeshQuery.h"
#include "Runtime/Navigation/NavMesh/NavMesh.h"
#include "Runtime/Navigation/NavMesh/NavMeshAllocation.h"
#include "Runtime/Navigation/NavMesh/NavMeshQuery.h"
#include "Runtime/Navigation/NavMesh/ObstacleShapeGeometry.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
bool CrowdIsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

template<class T>
bool CrowdReallocTable(T*& table, int32_t count)
{
    void* grown = NavRealloc(table, size_t(count) * sizeof(T));
    if (grown == nullptr)
        return false;
    table = static_cast<T*>(grown);
    return true;
}

float CrowdDistance(const Vector3f& a, const Vector3f& b)
{
    return Magnitude(a - b);
}
} // namespace

float PathLengthThroughCorners(const Vector3f& position, const Vector3f* corners, const uint8_t* flags, int32_t count,
                               const AgentCorridor& corridor)
{
    if (count <= 0)
        return corridor.GetCount() == 1 ? CrowdDistance(position, corridor.GetTarget()) : INFINITY;
    if ((flags[count - 1] & kNavMeshCornerEnd) == 0)
        return INFINITY;
    float length = CrowdDistance(position, corners[0]);
    for (int32_t i = 1; i < count; ++i)
        length += CrowdDistance(corners[i - 1], corners[i]);
    return length;
}

CrowdSimulator::CrowdSimulator()
    : m_AgentCapacity(0), m_FreeAgentHead(0), m_Agents(nullptr), m_LinkRecords(nullptr), m_AgentFilters(nullptr),
      m_Presets(), m_Grid(nullptr), m_PathBuffer(nullptr), m_PathBufferCapacity(0), m_OccupiedLinks(nullptr),
      m_OccupiedLinkCount(0), m_OccupiedLinkCapacity(0), m_ActiveAgents(nullptr), m_ActiveObstacles(nullptr),
      m_ActiveAgentCount(0), m_ActiveObstacleCount(0), m_ObstacleCapacity(0), m_FreeObstacleHead(0), m_Obstacles(nullptr),
      m_SearchExtents(0.0f, 0.0f, 0.0f), m_LookAheadTime(2.0f), m_PathIterationBudget(100), m_CurrentRequest(0),
      m_RequestList(nullptr), m_RequestCount(0), m_MeshQuery(nullptr), m_HeightQuery(nullptr), m_JobQueries()
{
}

CrowdSimulator::~CrowdSimulator()
{
    Purge();
    NavFree(m_OccupiedLinks);
    m_OccupiedLinks = nullptr;
}

void CrowdSimulator::DestroyJobQueries()
{
    for (NavMeshQuery*& query : m_JobQueries)
    {
        NavMeshQuery::Destroy(query);
        query = nullptr;
    }
}

void CrowdSimulator::Purge()
{
    m_DefaultFilter = NavMeshQueryFilter();
    for (int32_t i = 0; i < m_AgentCapacity; ++i)
        m_Agents[i].corridor.~AgentCorridor();
    NavFree(m_Agents);
    NavFree(m_LinkRecords);
    NavFree(m_AgentFilters);
    NavFree(m_PathBuffer);
    NavFree(m_RequestList);
    NavFree(m_Obstacles);
    NavFree(m_ActiveAgents);
    NavFree(m_ActiveObstacles);
    m_Agents = nullptr;
    m_LinkRecords = nullptr;
    m_AgentFilters = nullptr;
    m_PathBuffer = nullptr;
    m_RequestList = nullptr;
    m_Obstacles = nullptr;
    m_ActiveAgents = nullptr;
    m_ActiveObstacles = nullptr;
    m_PathBufferCapacity = 0;
    m_RequestCount = 0;
    m_ActiveAgentCount = 0;
    m_ActiveObstacleCount = 0;
    DestroyNeighbourGrid(m_Grid);
    m_Grid = nullptr;
    NavMeshQuery::Destroy(m_MeshQuery);
    m_MeshQuery = nullptr;
    DestroyJobQueries();
    m_AgentCapacity = 0;
    m_FreeAgentHead = 0;
    m_ObstacleCapacity = 0;
    m_FreeObstacleHead = 0;
}

bool CrowdSimulator::Init(int32_t initialCapacity)
{
    Purge();
    const AvoidancePreset first = {0.7f, 0.2f, 0.1f, 2.0f, 7, 3, 3, 0};
    for (AvoidancePreset& preset : m_Presets)
        preset = first;
    m_DefaultFilter = NavMeshQueryFilter();

    if (initialCapacity <= m_AgentCapacity)
        return false;
    if (!CrowdReallocTable(m_Agents, initialCapacity) || !CrowdReallocTable(m_RequestList, initialCapacity))
        return false;
    if (!GrowAgentTables(initialCapacity))
        return false;
    if (initialCapacity > m_ObstacleCapacity && !GrowObstacleTable(initialCapacity))
        return false;
    if (!CrowdReallocTable(m_PathBuffer, int32_t(kPathBlock)))
        return false;
    m_PathBufferCapacity = kPathBlock;
    return true;
}

bool CrowdSimulator::GrowAgentTables(int32_t count)
{
    if (!CrowdReallocTable(m_AgentFilters, count) || !CrowdReallocTable(m_LinkRecords, count) ||
        !CrowdReallocTable(m_ActiveAgents, count))
        return false;
    for (int32_t i = m_AgentCapacity; i < count; ++i)
    {
        CrowdAgentRecord& agent = m_Agents[i];
        memset(static_cast<void*>(&agent), 0, sizeof(agent));
        new (&agent.corridor) AgentCorridor();
        new (&agent.walls) WallCache();
        agent.flags = 0;
        agent.neighbourCount = i + 1;
        memset(static_cast<void*>(&m_LinkRecords[i]), 0, sizeof(LinkTraversalRecord));
        new (&m_AgentFilters[i]) NavMeshQueryFilter();
    }
    // An empty chain's head already names the first new slot; a chain with free slots ends there,
    // so the new slots join it either way.
    m_AgentCapacity = count;
    RecreateNeighbourGrid();
    return true;
}

bool CrowdSimulator::GrowObstacleTable(int32_t count)
{
    if (!CrowdReallocTable(m_Obstacles, count) || !CrowdReallocTable(m_ActiveObstacles, count))
        return false;
    for (int32_t i = m_ObstacleCapacity; i < count; ++i)
    {
        memset(static_cast<void*>(&m_Obstacles[i]), 0, sizeof(CrowdObstacleRecord));
        m_Obstacles[i].shape = kCrowdObstacleFree;
        m_Obstacles[i].nextFree = i + 1;
    }
    m_ObstacleCapacity = count;
    RecreateNeighbourGrid();
    return true;
}

void CrowdSimulator::RecreateNeighbourGrid()
{
    NeighbourGrid* grid = CreateNeighbourGrid();
    if (grid == nullptr)
        return;
    const int64_t items = 8 * (int64_t(m_AgentCapacity) + int64_t(m_ObstacleCapacity));
    if (!grid->Setup(items > NeighbourGrid::kMaxItems ? int32_t(NeighbourGrid::kMaxItems) : int32_t(items)))
    {
        DestroyNeighbourGrid(grid);
        return;
    }
    DestroyNeighbourGrid(m_Grid);
    m_Grid = grid;
}

bool CrowdSimulator::AttachMesh(const NavMesh* mesh, const HeightMeshQuery* heightQuery, float radius, int32_t maxNodes)
{
    if (!m_PathRequests.Setup(kPathBlock, maxNodes, mesh))
        return false;
    NavMeshQuery::Destroy(m_MeshQuery);
    m_MeshQuery = NavMeshQuery::Create(mesh, maxNodes < kMaxMeshQueryNodes ? maxNodes : int32_t(kMaxMeshQueryNodes));
    if (m_MeshQuery == nullptr)
        return false;
    DestroyJobQueries();
    for (NavMeshQuery*& query : m_JobQueries)
        query = NavMeshQuery::Create(mesh, kJobQueryNodes);
    m_HeightQuery = heightQuery;
    m_SearchExtents = Vector3f(2.0f * radius, 1.5f * radius, 2.0f * radius);
    return true;
}

const AvoidancePreset& CrowdSimulator::GetSamplingPreset(uint8_t index) const
{
    // The component's stored type is not limited, and an index past the table would read beyond it.
    return m_Presets[index < kPresetCount ? index : kPresetCount - 1];
}

bool CrowdSimulator::AddAgent(int32_t& handle, const Vector3f& position, const CrowdAgentSettings& settings)
{
    handle = -1;
    if (m_MeshQuery == nullptr || !CrowdIsFinite(position))
        return false;
    NavMeshQueryFilter filter = m_DefaultFilter;
    filter.SetIncludeFlags(settings.areaMask);
    NavMeshPolyRef polygon = 0;
    Vector3f point;
    m_MeshQuery->FindNearestPolygon(position, m_SearchExtents, filter, &polygon, &point);
    if (polygon == 0)
        return false;
    if (m_HeightQuery != nullptr)
        m_HeightQuery->SetPositionHeight(point);

    if (m_FreeAgentHead == m_AgentCapacity)
    {
        const int64_t doubled = 2 * int64_t(m_AgentCapacity);
        const int32_t capacity = doubled > 0 ? (doubled > INT32_MAX ? m_AgentCapacity : int32_t(doubled)) : 1;
        if (capacity <= m_AgentCapacity)
            return false;
        if (!CrowdReallocTable(m_Agents, capacity) || !CrowdReallocTable(m_RequestList, capacity) ||
            !GrowAgentTables(capacity))
            return false;
    }
    if (m_MeshQuery->GetAttachedNavMesh() == nullptr)
        return false;
    const int32_t slot = m_FreeAgentHead;
    CrowdAgentRecord& agent = m_Agents[slot];
    if (!agent.corridor.Setup(m_MeshQuery->GetAttachedNavMesh(), kPathBlock))
        return false;
    m_AgentFilters[slot] = filter;
    m_FreeAgentHead = agent.neighbourCount;
    handle = slot;

    agent.corridor.Restart(polygon, point);
    agent.walls.Clear();
    SetAgentSettings(slot, settings);
    agent.flags = uint8_t((agent.flags | kCrowdAgentActive) & ~0x3E);
    agent.position = point;
    agent.destination = point;
    agent.neighbourCount = 0;
    agent.cornerCount = 0;
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    agent.displacement = agent.desiredVelocity = agent.velocity = agent.plannedVelocity = agent.actualVelocity = zero;
    agent.shortcutTimer = 0.0f;
    agent.desiredSpeed = 0.0f;
    agent.remainingDistance = -1.0f;
    agent.motionState = kCrowdMotionIdle;
    agent.requestState = kCrowdRequestNone;
    agent.targetPolygon = 0;
    return true;
}

void CrowdSimulator::RemoveAgent(int32_t& handle)
{
    const int32_t slot = handle;
    CrowdAgentRecord& agent = m_Agents[slot];
    ReleaseLink(slot);
    agent.flags = uint8_t(agent.flags & ~kCrowdAgentActive);
    agent.corridor.Release();
    agent.neighbourCount = m_FreeAgentHead;
    m_FreeAgentHead = slot;
    if (agent.requestState != kCrowdRequestNone)
    {
        for (int32_t i = 0; i < m_RequestCount; ++i)
        {
            if (m_RequestList[i] != slot)
                continue;
            if (agent.requestState == kCrowdRequestSearching)
            {
                m_PathRequests.Cancel();
                m_CurrentRequest = 0;
            }
            RemoveRequestEntry(i);
            break;
        }
        agent.requestState = kCrowdRequestNone;
    }
    handle = -1;
}

void CrowdSimulator::RemoveRequestEntry(int32_t index)
{
    for (int32_t i = index + 1; i < m_RequestCount; ++i)
        m_RequestList[i - 1] = m_RequestList[i];
    --m_RequestCount;
}

void CrowdSimulator::SetAgentSettings(int32_t handle, const CrowdAgentSettings& settings)
{
    m_Agents[handle].settings = settings;
    if (m_AgentFilters[handle].GetIncludeFlags() != settings.areaMask)
    {
        m_AgentFilters[handle].SetIncludeFlags(settings.areaMask);
        ApplyStaleRule(handle);
    }
}

void CrowdSimulator::ApplyStaleRule(int32_t slot)
{
    CrowdAgentRecord& agent = m_Agents[slot];
    if (agent.cornerCount > 0 || agent.corridor.GetCount() > 1 || agent.corridor.IsPartial())
        agent.corridor.SetStale(true);
    if (agent.requestState == kCrowdRequestSearching)
        m_PathRequests.DropStamp(m_CurrentRequest);
}

void CrowdSimulator::InvalidateAgentPath(int32_t handle)
{
    ApplyStaleRule(handle);
}

void CrowdSimulator::SetAgentAreaCost(int32_t handle, int32_t area, float cost)
{
    NavMeshQueryFilter& filter = m_AgentFilters[handle];
    if (filter.GetAreaCost(area) == cost)
        return;
    filter.SetAreaCost(area, cost);
    ApplyStaleRule(handle);
}

void CrowdSimulator::SetAreaCost(int32_t area, float cost)
{
    m_DefaultFilter.SetAreaCost(area, cost);
    for (int32_t slot = 0; slot < m_AgentCapacity; ++slot)
    {
        if ((m_Agents[slot].flags & kCrowdAgentActive) == 0 || m_AgentFilters[slot].GetAreaCost(area) == cost)
            continue;
        m_AgentFilters[slot].SetAreaCost(area, cost);
        ApplyStaleRule(slot);
    }
}

void CrowdSimulator::SetAgentAreaCosts(int32_t handle, const float* costs, int32_t count)
{
    const int32_t n = count < kNavMeshAreaCount ? count : int32_t(kNavMeshAreaCount);
    for (int32_t area = 0; area < n; ++area)
        m_AgentFilters[handle].SetAreaCost(area, costs[area]);
}

void CrowdSimulator::SetAgentPosition(int32_t handle, const Vector3f& position)
{
    if (!CrowdIsFinite(position))
        return;
    CrowdAgentRecord& agent = m_Agents[handle];
    agent.position = position;
    agent.remainingDistance = -1.0f;
    if (agent.motionState != kCrowdMotionIdle)
        return;
    agent.corridor.AdvanceStart(position, m_MeshQuery, m_AgentFilters[handle]);
    agent.corridor.Restart(agent.corridor.GetFirstPolygon(), agent.corridor.GetPosition());
    agent.cornerCount = 0;
    agent.position = agent.corridor.GetPosition();
}

void CrowdSimulator::MoveAgent(int32_t handle, const Vector3f& position)
{
    if (!CrowdIsFinite(position))
        return;
    CrowdAgentRecord& agent = m_Agents[handle];
    agent.corridor.AdvanceStart(position, m_MeshQuery, m_AgentFilters[handle]);
    agent.position = agent.corridor.GetPosition();
    if (m_HeightQuery != nullptr)
        m_HeightQuery->SetPositionHeight(agent.position);
    agent.remainingDistance = -1.0f;
}

void CrowdSimulator::SetAgentVelocity(int32_t handle, const Vector3f& velocity)
{
    if (CrowdIsFinite(velocity))
        m_Agents[handle].velocity = velocity;
}

void CrowdSimulator::SetAgentStopped(int32_t handle, bool stopped)
{
    CrowdAgentRecord& agent = m_Agents[handle];
    agent.flags = stopped ? uint8_t(agent.flags | kCrowdAgentStopped) : uint8_t(agent.flags & ~kCrowdAgentStopped);
}

bool CrowdSimulator::HasPath(int32_t handle) const
{
    const CrowdAgentRecord& agent = m_Agents[handle];
    return agent.cornerCount > 0 || agent.corridor.GetCount() > 1 || m_LinkRecords[handle].link != 0;
}

Vector3f CrowdSimulator::GetRequestedTarget(int32_t handle) const
{
    const CrowdAgentRecord& agent = m_Agents[handle];
    return (agent.flags & kCrowdAgentRequestPending) != 0 ? agent.requestedTarget : agent.corridor.GetTarget();
}

Vector3f CrowdSimulator::GetSteeringTarget(int32_t handle) const
{
    const CrowdAgentRecord& agent = m_Agents[handle];
    if (agent.motionState == kCrowdMotionOnLink)
        return m_LinkRecords[handle].linkEnd;
    return agent.cornerCount > 0 ? agent.cornerPositions[0] : agent.corridor.GetTarget();
}

float CrowdSimulator::GetRemainingDistance(int32_t handle) const
{
    const CrowdAgentRecord& agent = m_Agents[handle];
    if (agent.remainingDistance >= 0.0f)
        return agent.remainingDistance;
    if (agent.motionState == kCrowdMotionOnLink)
        return INFINITY;
    Vector3f corners[CrowdAgentRecord::kMaxCorners];
    uint8_t flags[CrowdAgentRecord::kMaxCorners];
    NavMeshPolyRef polygons[CrowdAgentRecord::kMaxCorners];
    int count = 0;
    agent.corridor.NextCorners(corners, flags, polygons, &count, CrowdAgentRecord::kMaxCorners, m_MeshQuery);
    return PathLengthThroughCorners(agent.position, corners, flags, count, agent.corridor);
}

int32_t CrowdSimulator::GetNeighbourAgents(int32_t handle, int32_t* indices, int32_t maxCount) const
{
    const CrowdAgentRecord& agent = m_Agents[handle];
    const int32_t looked = maxCount < agent.neighbourCount ? maxCount : agent.neighbourCount;
    int32_t copied = 0;
    for (int32_t i = 0; i < looked; ++i)
        if (agent.neighbours[i].index < m_ActiveAgentCount)
            indices[copied++] = agent.neighbours[i].index;
    return copied;
}

bool CrowdSimulator::ReserveAgents(int32_t count)
{
    if (count <= m_AgentCapacity)
        return false;
    return CrowdReallocTable(m_Agents, count) && CrowdReallocTable(m_RequestList, count) && GrowAgentTables(count);
}

const CrowdAgentRecord* CrowdSimulator::GetActiveAgent(int32_t i) const
{
    return i >= 0 && i < m_ActiveAgentCount ? &m_Agents[m_ActiveAgents[i]] : nullptr;
}

const CrowdObstacleRecord* CrowdSimulator::GetNeighbourObstacle(int32_t index) const
{
    const int32_t i = index - m_ActiveAgentCount;
    return i >= 0 && i < m_ActiveObstacleCount ? &m_Obstacles[m_ActiveObstacles[i]] : nullptr;
}

bool CrowdSimulator::AddObstacle(int32_t& handle)
{
    handle = -1;
    if (m_FreeObstacleHead >= m_ObstacleCapacity)
    {
        const int64_t doubled = 2 * int64_t(m_ObstacleCapacity);
        const int32_t capacity = doubled > 0 ? (doubled > INT32_MAX ? m_ObstacleCapacity : int32_t(doubled)) : 1;
        if (capacity <= m_ObstacleCapacity || !GrowObstacleTable(capacity))
            return false;
    }
    const int32_t slot = m_FreeObstacleHead;
    CrowdObstacleRecord& obstacle = m_Obstacles[slot];
    m_FreeObstacleHead = obstacle.nextFree;
    memset(static_cast<void*>(&obstacle), 0, sizeof(obstacle));
    obstacle.shape = kCrowdObstacleCapsule;
    handle = slot;
    return true;
}

void CrowdSimulator::RemoveObstacle(int32_t& handle)
{
    CrowdObstacleRecord& obstacle = m_Obstacles[handle];
    obstacle.shape = kCrowdObstacleFree;
    obstacle.nextFree = m_FreeObstacleHead;
    m_FreeObstacleHead = handle;
    handle = -1;
}

bool CrowdSimulator::ReserveObstacles(int32_t count)
{
    if (count <= m_ObstacleCapacity)
        return true;
    return GrowObstacleTable(count);
}

void CrowdSimulator::SetObstacleMotion(int32_t handle, const Vector3f& position, const Vector3f& velocity)
{
    m_Obstacles[handle].position = position;
    m_Obstacles[handle].velocity = velocity;
}

void CrowdSimulator::SetObstacleShape(int32_t handle, int32_t shape, const Vector3f& halfExtents, const Vector3f& axisX,
                                      const Vector3f& axisY, const Vector3f& axisZ)
{
    CrowdObstacleRecord& obstacle = m_Obstacles[handle];
    obstacle.halfExtents = halfExtents;
    obstacle.axisX = axisX;
    obstacle.axisY = axisY;
    obstacle.axisZ = axisZ;
    obstacle.shape = shape;
    obstacle.boundsHalfSize = shape == kCrowdObstacleBox ? GetBoxWorldHalfExtents(halfExtents, axisX, axisY, axisZ)
                                                         : GetCapsuleWorldHalfExtents(halfExtents, axisX, axisY);
}

// --- occupied links ---

bool CrowdSimulator::IsLinkOccupied(NavMeshPolyRef link) const
{
    int32_t low = 0, high = m_OccupiedLinkCount;
    while (low < high)
    {
        const int32_t mid = low + (high - low) / 2;
        if (m_OccupiedLinks[mid] < link)
            low = mid + 1;
        else
            high = mid;
    }
    return low < m_OccupiedLinkCount && m_OccupiedLinks[low] == link;
}

void CrowdSimulator::ClaimLink(NavMeshPolyRef link)
{
    int32_t at = 0;
    while (at < m_OccupiedLinkCount && m_OccupiedLinks[at] < link)
        ++at;
    if (at < m_OccupiedLinkCount && m_OccupiedLinks[at] == link)
        return;
    if (m_OccupiedLinkCount == m_OccupiedLinkCapacity)
    {
        const int32_t capacity = m_OccupiedLinkCapacity > 0 ? 2 * m_OccupiedLinkCapacity : 8;
        if (!CrowdReallocTable(m_OccupiedLinks, capacity))
            return;
        m_OccupiedLinkCapacity = capacity;
    }
    for (int32_t i = m_OccupiedLinkCount; i > at; --i)
        m_OccupiedLinks[i] = m_OccupiedLinks[i - 1];
    m_OccupiedLinks[at] = link;
    ++m_OccupiedLinkCount;
}

void CrowdSimulator::RemoveOccupiedLink(NavMeshPolyRef link)
{
    for (int32_t i = 0; i < m_OccupiedLinkCount; ++i)
    {
        if (m_OccupiedLinks[i] != link)
            continue;
        for (int32_t j = i + 1; j < m_OccupiedLinkCount; ++j)
            m_OccupiedLinks[j - 1] = m_OccupiedLinks[j];
        --m_OccupiedLinkCount;
        return;
    }
}

void CrowdSimulator::ReleaseLink(int32_t slot)
{
    LinkTraversalRecord& record = m_LinkRecords[slot];
    if (record.link == 0)
        return;
    RemoveOccupiedLink(record.link);
    record.link = 0;
    m_Agents[slot].motionState = kCrowdMotionWalking;
    m_Agents[slot].remainingDistance = -1.0f;
}

void CrowdSimulator::CompleteLink(int32_t slot, bool moveToEnd)
{
    if (m_LinkRecords[slot].link == 0)
        return;
    ReleaseLink(slot);
    if (moveToEnd)
        m_Agents[slot].position = m_LinkRecords[slot].linkEnd;
}
