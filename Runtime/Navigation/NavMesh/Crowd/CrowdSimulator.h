#pragma once
// Moves every navigation agent of the running game over one navigation mesh at once. Each agent
// holds a slot of the agent table (a handle, -1 for none): it follows its corridor towards its
// target, keeps a cache of nearby walls, avoids nearby agents and obstacles and crosses off-mesh
// links one agent at a time. Obstacle slots hold the shapes the runtime places in the crowd.
//
// One crowd exists, owned by the navigation runtime. Every operation runs on the main thread and
// never during Update; Update runs its phases as job groups (one share of the agents per job, each
// with its own mesh query) and the rest on the calling thread. Handles are trusted. Tables come
// from the navigation hooks, grow by doubling and never shrink.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/NavMesh/Crowd/CrowdTypes.h"
#include "Runtime/Navigation/NavMesh/Crowd/SlicedPathPlanner.h"
#include "Runtime/Navigation/NavMesh/NavMeshTypes.h"

#include <cstdint>

class HeightMeshQuery;
class NavMesh;
class NavMeshQuery;
class NeighbourGrid;

class CrowdSimulator
{
public:
    enum
    {
        kPresetCount = 5,
        kJobQueryCount = 16,
        kJobQueryNodes = 500,
        kMaxMeshQueryNodes = 512,
        kPathBlock = 32,
    };

    CrowdSimulator();
    ~CrowdSimulator();
    CrowdSimulator(const CrowdSimulator&) = delete;
    CrowdSimulator& operator=(const CrowdSimulator&) = delete;

    // Fills the presets with entry 0's values and sizes the tables for initialCapacity agents and
    // obstacles; false when a table cannot be had (or the crowd already has that many slots).
    bool Init(int32_t initialCapacity);
    // Binds the crowd to a mesh: the planner, the crowd's own query and the 16 job queries; the
    // search box of every nearest-polygon look-up is (2, 1.5, 2) x radius. heightQuery may be null.
    bool AttachMesh(const NavMesh* mesh, const HeightMeshQuery* heightQuery, float radius, int32_t maxNodes);
    void Purge();

    void SetAvoidancePreset(int32_t index, const AvoidancePreset& preset) { m_Presets[index] = preset; }
    const AvoidancePreset& GetAvoidancePreset(int32_t index) const { return m_Presets[index]; }
    // The preset an agent samples with: indices past the table take its last entry.
    const AvoidancePreset& GetSamplingPreset(uint8_t index) const;

    // --- agents ---
    // False, handle -1, when no polygon for the area mask is near, no mesh is attached or memory
    // runs out.
    bool AddAgent(int32_t& handle, const Vector3f& position, const CrowdAgentSettings& settings);
    void RemoveAgent(int32_t& handle);
    void SetAgentSettings(int32_t handle, const CrowdAgentSettings& settings);
    const CrowdAgentRecord& GetAgent(int32_t handle) const { return m_Agents[handle]; }
    CrowdAgentRecord& GetAgent(int32_t handle) { return m_Agents[handle]; }
    const LinkTraversalRecord& GetLinkRecord(int32_t handle) const { return m_LinkRecords[handle]; }
    const NavMeshQueryFilter& GetAgentFilter(int32_t handle) const { return m_AgentFilters[handle]; }
    // The four below ignore non-finite input: a NaN would spread to every neighbour and the grid.
    void SetAgentPosition(int32_t handle, const Vector3f& position);
    void MoveAgent(int32_t handle, const Vector3f& position);
    void SetAgentVelocity(int32_t handle, const Vector3f& velocity);
    void SetAgentStopped(int32_t handle, bool stopped);
    void SetAgentAreaCost(int32_t handle, int32_t area, float cost);
    void SetAreaCost(int32_t area, float cost);
    void SetAgentAreaCosts(int32_t handle, const float* costs, int32_t count);
    bool HasPath(int32_t handle) const;
    Vector3f GetRequestedTarget(int32_t handle) const;
    Vector3f GetSteeringTarget(int32_t handle) const;
    float GetRemainingDistance(int32_t handle) const;
    int32_t GetNeighbourAgents(int32_t handle, int32_t* indices, int32_t maxCount) const;
    // The stale rule of one agent after its filter changed.
    void InvalidateAgentPath(int32_t handle);
    bool ReserveAgents(int32_t count);

    // --- destinations and paths ---
    bool SetDestination(int32_t handle, const Vector3f& point) { return SetDestinationAt(handle, point); }
    bool SetDestinationAt(int32_t slot, const Vector3f& point);
    void RequestTarget(int32_t slot, NavMeshPolyRef polygon, const Vector3f& point);
    void SetAgentPath(int32_t handle, const Vector3f& start, const Vector3f& target, const NavMeshPolyRef* path,
                      int32_t count, bool partial);
    void ResetAgentPath(int32_t handle);

    // --- off-mesh links ---
    bool IsLinkOccupied(NavMeshPolyRef link) const;
    void ClaimLink(NavMeshPolyRef link);
    void CompleteLink(int32_t slot, bool moveToEnd);
    void SetAgentLink(int32_t handle, NavMeshPolyRef link) { m_LinkRecords[handle].link = link; }

    // --- obstacles ---
    bool AddObstacle(int32_t& handle);
    void RemoveObstacle(int32_t& handle);
    void SetObstacleMotion(int32_t handle, const Vector3f& position, const Vector3f& velocity);
    void SetObstacleCapsule(int32_t handle, const Vector3f& halfExtents, const Vector3f& axisX, const Vector3f& axisY,
                            const Vector3f& axisZ)
    {
        SetObstacleShape(handle, kCrowdObstacleCapsule, halfExtents, axisX, axisY, axisZ);
    }
    void SetObstacleBox(int32_t handle, const Vector3f& halfExtents, const Vector3f& axisX, const Vector3f& axisY,
                        const Vector3f& axisZ)
    {
        SetObstacleShape(handle, kCrowdObstacleBox, halfExtents, axisX, axisY, axisZ);
    }
    const CrowdObstacleRecord& GetObstacle(int32_t handle) const { return m_Obstacles[handle]; }
    bool ReserveObstacles(int32_t count);

    // --- the update ---
    void Update(float dt);
    // Job split of an update: how many jobs for the agent count and worker count.
    static int32_t ComputeJobCount(int32_t activeAgentCount, int32_t workerCount);
    // The shares of the active agent list, in list order, into counts[16]; answers the job count.
    static int32_t SplitJobs(int32_t activeAgentCount, int32_t workerCount, int32_t* counts);
    void CollectActiveAgents();
    void CollectActiveObstacles();
    void RecreateNeighbourGrid();
    void RebuildNeighbourGrid();
    void ServePathRequests();
    void ShortcutOneCorridor(float dt);
    void RepathAgents();
    void TriggerAndTraverseLinks(float dt);
    const CrowdAgentRecord* GetActiveAgent(int32_t i) const;
    const CrowdObstacleRecord* GetNeighbourObstacle(int32_t index) const;

    // --- settings and state read by the runtime and the tests ---
    void SetLookAheadTime(float seconds) { m_LookAheadTime = seconds; }
    float GetLookAheadTime() const { return m_LookAheadTime; }
    void SetPathIterationBudget(int32_t iterations) { m_PathIterationBudget = iterations; }
    int32_t GetPathIterationBudget() const { return m_PathIterationBudget; }
    int32_t GetAgentCapacity() const { return m_AgentCapacity; }
    int32_t GetFreeAgentHead() const { return m_FreeAgentHead; }
    int32_t GetObstacleCapacity() const { return m_ObstacleCapacity; }
    int32_t GetFreeObstacleHead() const { return m_FreeObstacleHead; }
    int32_t GetActiveAgentCount() const { return m_ActiveAgentCount; }
    int32_t GetActiveObstacleCount() const { return m_ActiveObstacleCount; }
    const int32_t* GetActiveAgents() const { return m_ActiveAgents; }
    const int32_t* GetRequestList() const { return m_RequestList; }
    int32_t GetRequestCount() const { return m_RequestCount; }
    uint32_t GetCurrentRequest() const { return m_CurrentRequest; }
    int32_t GetPathBufferCapacity() const { return m_PathBufferCapacity; }
    int32_t GetOccupiedLinkCount() const { return m_OccupiedLinkCount; }
    const Vector3f& GetSearchExtents() const { return m_SearchExtents; }
    const NeighbourGrid* GetNeighbourGrid() const { return m_Grid; }
    const NavMeshQueryFilter& GetDefaultFilter() const { return m_DefaultFilter; }
    NavMeshQuery* GetMeshQuery() const { return m_MeshQuery; }
    SlicedPathPlanner& GetPathRequests() { return m_PathRequests; }

private:
    friend struct CrowdUpdateAccess;

    bool GrowAgentTables(int32_t count);
    bool GrowObstacleTable(int32_t count);
    void RemoveRequestEntry(int32_t index);
    void ReleaseLink(int32_t slot);
    void RemoveOccupiedLink(NavMeshPolyRef link);
    void ApplyStaleRule(int32_t slot);
    bool TakeSearchResult(int32_t slot);
    void DestroyJobQueries();
    void SetObstacleShape(int32_t handle, int32_t shape, const Vector3f& halfExtents, const Vector3f& axisX,
                          const Vector3f& axisY, const Vector3f& axisZ);

    int32_t m_AgentCapacity;
    int32_t m_FreeAgentHead;
    NavMeshQueryFilter m_DefaultFilter;
    CrowdAgentRecord* m_Agents;
    LinkTraversalRecord* m_LinkRecords;
    NavMeshQueryFilter* m_AgentFilters;
    SlicedPathPlanner m_PathRequests;
    AvoidancePreset m_Presets[kPresetCount];
    NeighbourGrid* m_Grid;
    NavMeshPolyRef* m_PathBuffer;
    int32_t m_PathBufferCapacity;
    // The links being traversed, sorted as unsigned 64-bit references.
    NavMeshPolyRef* m_OccupiedLinks;
    int32_t m_OccupiedLinkCount;
    int32_t m_OccupiedLinkCapacity;
    int32_t* m_ActiveAgents;
    int32_t* m_ActiveObstacles;
    int32_t m_ActiveAgentCount;
    int32_t m_ActiveObstacleCount;
    int32_t m_ObstacleCapacity;
    int32_t m_FreeObstacleHead;
    CrowdObstacleRecord* m_Obstacles;
    Vector3f m_SearchExtents;
    float m_LookAheadTime;
    int32_t m_PathIterationBudget;
    uint32_t m_CurrentRequest;
    int32_t* m_RequestList;
    int32_t m_RequestCount;
    NavMeshQuery* m_MeshQuery;
    const HeightMeshQuery* m_HeightQuery;
    // One per job of an update, so that jobs never share search state.
    NavMeshQuery* m_JobQueries[kJobQueryCount];
};

// Path length from position through the corners: to the corridor target when there are no
// corners and the path is one polygon; +infinity when the end of the path is not among them.
float PathLengthThroughCorners(const Vector3f& position, const Vector3f* corners, const uint8_t* flags, int32_t count,
                               const AgentCorridor& corridor);
