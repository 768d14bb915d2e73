#pragma once
// The one navigation object of the running game: the single live navigation mesh built from every
// loaded NavMeshData (one surface per asset, all in one mesh so agents can path across scenes), the
// mesh query, the height query and the crowd that work on it, the carving manager, the two crowd
// settings scripts change, and the lists of registered agents, obstacles and off-mesh link
// components. Components, the scene settings, the asset and the bindings reach navigation only
// through it.
//
// Created by the navigation settings' module initialisation (which also stores the two player-loop
// hooks) and destroyed by its cleanup. Everything runs on the main thread, except FindBakedTile,
// which carving jobs call read-only, and the agents' write-back jobs inside UpdateAgents.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/NavMesh/NavMeshTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class CrowdSimulator;
class HeightMeshQuery;
class NavMesh;
class NavMeshAgent;
class NavMeshCarvingManager;
class NavMeshData;
class NavMeshObstacle;
class OffMeshLink;
class NavMeshPathData;
class NavMeshQuery;
class Transform;

// The answer of Raycast, FindClosestEdge and SamplePosition, in the order scripts receive it.
struct NavMeshHit
{
    Vector3f position;
    Vector3f normal;
    float distance;
    int32_t mask;  // 1 << area of the polygon concerned
    int32_t hit;   // 1 when something was found

    // The no-answer value: position and distance +infinity, the rest 0.
    void SetInvalid();
};

// Grid rectangle of one stored tile, for the carving manager.
struct TileBounds
{
    Vector3f bmin;
    Vector3f bmax;
    int32_t x;
    int32_t y;
    int32_t surfaceID;
};

// The mesh as triangles for scripts: one area per triangle, three indices per triangle.
struct NavMeshTriangulationData
{
    dynamic_array<int32_t> areas;
    dynamic_array<int32_t> indices;
    dynamic_array<Vector3f> vertices;
};

// Who asked for which asset: scenes pass their handle and remove by it when they go.
struct NavMeshDataRegistration
{
    int32_t owner;
    NavMeshData* data;
};

// What one loaded asset put into the mesh, found again by (surface id, x, y) since carving may have
// swapped a tile for a copy with another reference.
struct NavMeshSurfaceRecord
{
    struct TileCoordinate
    {
        int32_t x;
        int32_t y;
    };

    int32_t id;
    NavMeshData* data;
    dynamic_array<TileCoordinate> tiles;
    dynamic_array<NavMeshPolyRef> connections;
};

// A registered obstacle with what currently stands for it: a carve record while it carves standing
// still, a crowd obstacle otherwise; -1 for none.
struct ObstacleEntry
{
    NavMeshObstacle* obstacle;
    int32_t carveHandle;
    int32_t crowdObstacleHandle;
};

// One agent write-back job's share of the agent list.
struct AgentUpdateSlice
{
    NavMeshAgent* const* agents;
    Transform** transforms;
    int32_t* changeFlags;
    int32_t count;
    float deltaTime;
};

class NavigationRuntime
{
public:
    enum
    {
        kQueryNodeCount = 4096,
        kCrowdInitialCapacity = 4,
        kMaxAgentJobs = 16,
        kAgentsPerJob = 10,
        kPathSearchIterations = 65535,
    };

    // Installs the navigation core's five allocation hooks.
    NavigationRuntime();
    // Cleanup, then the crowd and the carving manager go and the hooks are cleared.
    ~NavigationRuntime();
    NavigationRuntime(const NavigationRuntime&) = delete;
    NavigationRuntime& operator=(const NavigationRuntime&) = delete;

    // --- navigation data ---
    // Records the registration and loads the data unless another registration names it; null does
    // nothing. A failed load keeps the registration.
    void AddNavMeshData(int32_t owner, NavMeshData* data);
    // Drops the owner's registrations; data no registration names any more is unloaded.
    void RemoveNavMeshDataForOwner(int32_t owner);
    // Unloads the data's surfaces and drops the registrations that name it; the asset calls it when
    // it is destroyed.
    void RemoveNavMeshData(NavMeshData* data);
    // The new surface id, 0 on failure (logged).
    int32_t LoadNavMeshData(NavMeshData* data);
    int32_t LoadSurface(NavMeshData* data);
    void UnloadSurface(int32_t surfaceID);
    void CreateNavMesh(NavMeshData* data);
    bool InitializeCrowd(float maxAgentRadius);
    void ReportCreateError(const char* reason);
    void Cleanup();
    bool IsCompatible(const NavMeshData* data) const;
    void SetAreaCost(int32_t area, float cost);

    int32_t GetSurfaceCount() const { return static_cast<int32_t>(m_Surfaces.size()); }
    // The instance id of the index-th surface's asset in ascending id order.
    int32_t GetSurfaceDataInstanceID(int32_t index) const;
    const NavMeshSurfaceRecord* FindSurface(int32_t surfaceID) const;
    size_t GetRegistrationCount() const { return m_Registrations.size(); }
    const NavMeshDataRegistration& GetRegistration(size_t index) const { return m_Registrations[index]; }

    // --- tile services of the carving manager ---
    // The asset's first stored tile whose header sits at (x, y); null when none. Read only: safe
    // from carving jobs while the surfaces do not change.
    const dynamic_array<uint8_t>* FindBakedTile(int32_t surfaceID, int32_t x, int32_t y) const;
    void RemoveTileAt(int32_t surfaceID, int32_t x, int32_t y);
    void RestoreBakedTile(int32_t surfaceID, int32_t x, int32_t y);
    // The mesh owns the blob from here on; a refused blob is freed through the navigation hooks.
    void AddCarvedTile(uint8_t* data, int32_t size, int32_t surfaceID);
    void CollectTileBounds(dynamic_array<TileBounds>& bounds) const;

    // --- registration ---
    // Handles are list indices: removing moves the last component into the freed place and
    // re-points its handle. Registering an agent beside a registered obstacle (or the other way
    // round) warns, and registers all the same.
    void RegisterAgent(NavMeshAgent* agent, int32_t& handle);
    void UnregisterAgent(int32_t& handle);
    void RegisterObstacle(NavMeshObstacle* obstacle, int32_t& handle);
    // Drops the entry's carve record and crowd obstacle first.
    void UnregisterObstacle(int32_t& handle);
    void RegisterOffMeshLink(OffMeshLink* link, int32_t& handle);
    void UnregisterOffMeshLink(int32_t& handle);
    size_t GetAgentCount() const { return m_Agents.size(); }
    NavMeshAgent* GetAgent(size_t index) const { return m_Agents[index]; }
    size_t GetObstacleCount() const { return m_Obstacles.size(); }
    const ObstacleEntry& GetObstacleEntry(size_t index) const { return m_Obstacles[index]; }
    size_t GetOffMeshLinkCount() const { return m_OffMeshLinks.size(); }
    OffMeshLink* GetOffMeshLink(size_t index) const { return m_OffMeshLinks[index]; }

    // --- per-frame passes ---
    // Slot 49: carving results, the link components (agents crossing a rebuilt link follow it onto
    // its new connection), then the crowd step and the write-back. Nothing without a query.
    void Update();
    void UpdateAgents();
    void UpdateOffMeshLinks();
    // Slot 54: the obstacles, each either a carve record or a crowd obstacle, then the carving
    // manager's step. Runs with or without navigation data.
    void UpdateObstaclesAndCarving();
    void UpdateObstacles();
    void ApplyCarvingResults();
    void UpdateCarving();
    void EnsureCarving();
    void ReleaseRegistered();
    // The slices of the last UpdateAgents, for tests of the split.
    int32_t GetLastAgentJobCount() const { return m_LastAgentJobCount; }
    const AgentUpdateSlice& GetAgentSlice(int32_t index) const;

    // --- crowd settings ---
    // max(t, 0), a NaN becoming 0; copied into the crowd when it exists.
    void SetAvoidancePredictionTime(float seconds);
    float GetAvoidancePredictionTime() const { return m_AvoidancePredictionTime; }
    void SetPathfindingIterationsPerFrame(int32_t iterations);
    int32_t GetPathfindingIterationsPerFrame() const { return m_PathfindingIterationsPerFrame; }

    // --- queries (no answer without data, and for non-finite input) ---
    bool Raycast(NavMeshHit& hit, const Vector3f& source, const Vector3f& target, const NavMeshQueryFilter& filter) const;
    bool FindClosestEdge(NavMeshHit& hit, const Vector3f& source, const NavMeshQueryFilter& filter) const;
    bool SamplePosition(NavMeshHit& hit, const Vector3f& source, const NavMeshQueryFilter& filter, float maxDistance) const;
    // The corridor's polygon count, 0 when none (the path then unchanged before the search, else
    // marked invalid).
    int32_t CalculatePolygonPath(NavMeshPathData& path, const Vector3f& source, const Vector3f& target,
                                 const NavMeshQueryFilter& filter) const;
    int32_t CalculateStraightPath(Vector3f* corners, int32_t maxCorners, const NavMeshPathData& path) const;
    bool MapPosition(NavMeshPolyRef& ref, Vector3f& point, const Vector3f& centre, const Vector3f& extents,
                     const NavMeshQueryFilter& filter) const;
    void Triangulate(NavMeshTriangulationData& out) const;

    // --- off-mesh connections ---
    NavMeshPolyRef AddOffMeshConnection(const Vector3f& start, const Vector3f& end, int32_t userID, uint8_t direction,
                                        uint8_t area);
    void RemoveOffMeshConnection(NavMeshPolyRef ref);
    bool GetOffMeshConnection(NavMeshPolyRef ref, Vector3f& start, Vector3f& end, float& radius) const;
    void SetOffMeshConnectionCostOverride(NavMeshPolyRef ref, float cost);
    void SetOffMeshConnectionActive(NavMeshPolyRef ref, bool active);
    bool IsOffMeshConnectionOccupied(NavMeshPolyRef ref) const;

    // --- owned objects ---
    NavMesh* GetNavMesh() const { return m_NavMesh; }
    NavMeshQuery* GetNavMeshQuery() const { return m_Query; }
    HeightMeshQuery* GetHeightMeshQuery() const { return m_HeightQuery; }
    CrowdSimulator* GetCrowd() const { return m_Crowd; }
    NavMeshCarvingManager* GetCarvingManager() const { return m_Carving; }
    const NavMeshParams& GetBakeParameters() const { return m_BakeParameters; }
    const Vector3f& GetQueryExtents() const { return m_QueryExtents; }

private:
    bool IsNamedByRegistration(const NavMeshData* data) const;
    void RemoveRegistrationsOfOwner(int32_t owner);
    void RemoveTilesOfFailedSurface(int32_t surfaceID, const NavMeshSurfaceRecord& added);
    bool SnapToMesh(const Vector3f& position, const NavMeshQueryFilter& filter, NavMeshPolyRef& ref,
                    Vector3f& point) const;
    void DestroyCrowd();
    void UpdateObstacle(ObstacleEntry& entry);

    // A copy of the parameters the current mesh was created from.
    NavMeshParams m_BakeParameters;
    Vector3f m_QueryExtents;
    float m_AvoidancePredictionTime;
    int32_t m_PathfindingIterationsPerFrame;

    dynamic_array<NavMeshAgent*> m_Agents;
    dynamic_array<ObstacleEntry> m_Obstacles;
    dynamic_array<OffMeshLink*> m_OffMeshLinks;

    // Created by the first mesh and kept until the runtime goes.
    CrowdSimulator* m_Crowd;
    NavMeshCarvingManager* m_Carving;
    // All three non-null exactly while navigation data is loaded.
    NavMesh* m_NavMesh;
    NavMeshQuery* m_Query;
    HeightMeshQuery* m_HeightQuery;

    // 0: the next id is 1.
    int32_t m_NextSurfaceID;
    // Ascending by id: ids are handed out in increasing order, so appending keeps the order.
    dynamic_array<NavMeshSurfaceRecord> m_Surfaces;
    dynamic_array<NavMeshDataRegistration> m_Registrations;

    int32_t m_LastAgentJobCount;
};

// Creates the global runtime and stores both hooks in the player loop; destroying clears them.
void CreateNavigationRuntime();
// Null before creation and after destruction.
NavigationRuntime* GetNavigationRuntime();
void DestroyNavigationRuntime();

void NavigationUpdateHook();
void NavigationObstacleUpdateHook();
void AgentUpdateJob(void* slices, uint32_t index);

enum
{
    kNavigationUpdatePosition = 49,
    kNavigationObstacleUpdatePosition = 54,
};
