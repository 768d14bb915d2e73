#pragma once
// Keeps the carve records of the obstacles that stand still with carving on, and the surfaces whose
// tiles the next carving has to consider. The navigation runtime owns one manager from its first
// mesh on. In this form it records obstacles and pending surfaces and carves nothing: the mesh
// keeps its baked tiles. Main thread; carving jobs are the only other readers of the surfaces.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class NavigationRuntime;
class NavMeshObstacle;

class NavMeshCarvingManager
{
public:
    NavMeshCarvingManager();
    // Waits for running carving work before the lists go.
    ~NavMeshCarvingManager();
    NavMeshCarvingManager(const NavMeshCarvingManager&) = delete;
    NavMeshCarvingManager& operator=(const NavMeshCarvingManager&) = delete;

    // A record for the obstacle; handle is its slot.
    void AddObstacle(NavMeshObstacle* obstacle, int32_t& handle);
    // Frees the record; the handle becomes -1.
    void RemoveObstacle(int32_t& handle);
    // The surface's tiles are considered at the next carving.
    void AddPendingSurface(int32_t surfaceID);

    // Decides which tiles the records affect and starts their work.
    void UpdateCarving(NavigationRuntime& runtime);
    // Waits for the work of the last UpdateCarving and applies it.
    void ApplyCarving(NavigationRuntime& runtime);

    int32_t GetObstacleCount() const;
    size_t GetPendingSurfaceCount() const { return m_PendingSurfaces.size(); }

private:
    // Null marks a free slot.
    dynamic_array<NavMeshObstacle*> m_Obstacles;
    dynamic_array<int32_t> m_PendingSurfaces;
};
