#include "Runtime/Navigation/Carving/NavMeshCarvingManager.h"

NavMeshCarvingManager::NavMeshCarvingManager() : m_Obstacles(kMemAI), m_PendingSurfaces(kMemAI)
{
}

NavMeshCarvingManager::~NavMeshCarvingManager() = default;

void NavMeshCarvingManager::AddObstacle(NavMeshObstacle* obstacle, int32_t& handle)
{
    for (size_t i = 0; i < m_Obstacles.size(); ++i)
    {
        if (m_Obstacles[i] == nullptr)
        {
            m_Obstacles[i] = obstacle;
            handle = static_cast<int32_t>(i);
            return;
        }
    }
    m_Obstacles.push_back(obstacle);
    handle = static_cast<int32_t>(m_Obstacles.size()) - 1;
}

void NavMeshCarvingManager::RemoveObstacle(int32_t& handle)
{
    if (handle >= 0 && static_cast<size_t>(handle) < m_Obstacles.size())
        m_Obstacles[handle] = nullptr;
    handle = -1;
}

void NavMeshCarvingManager::AddPendingSurface(int32_t surfaceID)
{
    m_PendingSurfaces.push_back(surfaceID);
}

int32_t NavMeshCarvingManager::GetObstacleCount() const
{
    int32_t count = 0;
    for (NavMeshObstacle* obstacle : m_Obstacles)
        count += obstacle != nullptr ? 1 : 0;
    return count;
}

void NavMeshCarvingManager::UpdateCarving(NavigationRuntime& runtime)
{
    (void)runtime;
    // Nothing carves yet: the pending surfaces keep their baked tiles.
    m_PendingSurfaces.clear();
}

void NavMeshCarvingManager::ApplyCarving(NavigationRuntime& runtime)
{
    (void)runtime;
}
