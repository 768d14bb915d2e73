#pragma once
// What the crowd's tests share: a walker's settings and one run of a crowd over a fixture mesh,
// with or without job workers.

#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Navigation/NavMesh/Crowd/CrowdSimulator.h"
#include "Runtime/Navigation/NavMesh/Testing/NavMeshTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace CrowdTesting
{
using NavMeshTesting::MakeParams;
using NavMeshTesting::MeshFixture;
using NavMeshTesting::ScopedNavAllocationHooks;

const float kStep = 1.0f / 30.0f;

inline CrowdAgentSettings Walker()
{
    CrowdAgentSettings settings = {};
    settings.radius = 0.5f;
    settings.height = 2.0f;
    settings.acceleration = 8.0f;
    settings.speed = 3.5f;
    settings.areaMask = 0xFFFFFFFFu;
    settings.avoidanceRank = 49;
    settings.behaviourFlags = kCrowdBehaviourAvoid | kCrowdBehaviourTraverseLinks | kCrowdBehaviourAutoBrake |
                              kCrowdBehaviourAutoRepath;
    settings.avoidancePreset = 4;
    return settings;
}

struct Walk
{
    Vector3f from;
    Vector3f to;
};

// One run of a scenario: the mesh, the crowd, the agents, and what was seen after each update.
class CrowdRun
{
public:
    CrowdRun(const NavMeshQuadGridOptions& grid, int workers, float tileSize = 32.0f)
        : m_Fixture(MakeParams(tileSize)), m_Workers(workers)
    {
        EXPECT_TRUE(NavMeshStatusSucceeded(m_Fixture.AddGrid(grid)));
        EXPECT_TRUE(m_Crowd.Init(4));
        EXPECT_TRUE(m_Crowd.AttachMesh(&m_Fixture.Mesh(), nullptr, 0.5f, 4096));
        if (workers > 0)
            CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", workers);
    }
    ~CrowdRun()
    {
        if (m_Workers > 0)
            DestroyMainJobWorkerPool();
    }

    void AddAgents(const std::vector<Walk>& walks, const CrowdAgentSettings& settings = Walker())
    {
        for (const Walk& walk : walks)
        {
            int32_t handle = -1;
            ASSERT_TRUE(m_Crowd.AddAgent(handle, walk.from, settings));
            ASSERT_TRUE(m_Crowd.SetDestination(handle, walk.to));
            m_Handles.push_back(handle);
        }
    }
    int32_t AddAgent(const Vector3f& from, const CrowdAgentSettings& settings = Walker())
    {
        int32_t handle = -1;
        EXPECT_TRUE(m_Crowd.AddAgent(handle, from, settings));
        m_Handles.push_back(handle);
        return handle;
    }
    // Runs the updates, calling watch after each.
    void Run(int updates, const std::function<void(int)>& watch = nullptr)
    {
        for (int i = 0; i < updates; ++i)
        {
            m_Crowd.Update(kStep);
            if (watch)
                watch(i);
        }
    }
    std::vector<float> Positions() const
    {
        std::vector<float> values;
        for (int32_t handle : m_Handles)
        {
            const CrowdAgentRecord& agent = m_Crowd.GetAgent(handle);
            values.insert(values.end(), {agent.position.x, agent.position.y, agent.position.z});
        }
        return values;
    }

    MeshFixture& Fixture() { return m_Fixture; }
    CrowdSimulator& Crowd() { return m_Crowd; }
    const CrowdAgentRecord& Agent(size_t i) const { return m_Crowd.GetAgent(m_Handles[i]); }
    int32_t Handle(size_t i) const { return m_Handles[i]; }

private:
    ScopedNavAllocationHooks m_Hooks;
    MeshFixture m_Fixture;
    CrowdSimulator m_Crowd;
    std::vector<int32_t> m_Handles;
    int m_Workers;
};

inline float HorizontalDistanceSq(const Vector3f& a, const Vector3f& b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z);
}
} // namespace CrowdTesting
