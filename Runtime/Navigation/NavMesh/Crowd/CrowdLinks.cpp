// Off-mesh links in the crowd's update: claiming a link when an agent reaches its start corner, one
// agent per link at a time in list order, and moving agents that traverse automatically across.
#include "Runtime/Navigation/NavMesh/Crowd/CrowdSimulator.h"

#include "Runtime/Navigation/NavMesh/NavMeshQuery.h"

#include <cmath>

namespace
{
float CrowdLinkHorizontalLength(const Vector3f& a, const Vector3f& b)
{
    const float dx = b.x - a.x, dz = b.z - a.z;
    return sqrtf(dx * dx + dz * dz);
}
} // namespace

void CrowdSimulator::TriggerAndTraverseLinks(float dt)
{
    for (int32_t i = 0; i < m_ActiveAgentCount; ++i)
    {
        const int32_t slot = m_ActiveAgents[i];
        CrowdAgentRecord& agent = m_Agents[slot];
        if (agent.motionState == kCrowdMotionOnLink)
            continue;
        bool reaches = false;
        const int32_t last = agent.cornerCount - 1;
        if (agent.cornerCount > 0 && (agent.cornerFlags[last] & kNavMeshCornerOffMeshConnection) != 0)
        {
            const float dx = agent.cornerPositions[last].x - agent.position.x;
            const float dz = agent.cornerPositions[last].z - agent.position.z;
            const float distanceSq = dx * dx + dz * dz;
            const float trigger = 2.25f * agent.settings.radius;
            reaches = trigger * trigger > distanceSq || SqrMagnitude(agent.velocity) * dt * dt > distanceSq;
        }
        if (!reaches)
        {
            if (agent.motionState == kCrowdMotionWaitingAtLink)
                agent.motionState = kCrowdMotionWalking;
            continue;
        }
        agent.motionState = kCrowdMotionWaitingAtLink;
        const NavMeshPolyRef link = agent.cornerPolygons[last];
        if (IsLinkOccupied(link))
            continue;
        LinkTraversalRecord& record = m_LinkRecords[slot];
        if (!agent.corridor.CrossLink(link, &record.linkStart, &record.linkEnd, m_MeshQuery))
        {
            agent.corridor.SetValid(false);
            continue;
        }
        ClaimLink(link);
        record.startPosition = agent.position;
        record.link = link;
        record.progress = 0.0f;
        record.length = CrowdLinkHorizontalLength(record.linkStart, record.linkEnd);
        agent.motionState = kCrowdMotionOnLink;
        agent.cornerCount = 0;
        agent.neighbourCount = 0;
    }

    for (int32_t i = 0; i < m_ActiveAgentCount; ++i)
    {
        const int32_t slot = m_ActiveAgents[i];
        CrowdAgentRecord& agent = m_Agents[slot];
        LinkTraversalRecord& record = m_LinkRecords[slot];
        if (record.link == 0 || (agent.flags & kCrowdAgentStopped) != 0 ||
            (agent.settings.behaviourFlags & kCrowdBehaviourTraverseLinks) == 0)
            continue;
        record.progress += 2.0f * agent.settings.speed * dt;
        // The part of the progress spent on reaching the link's start.
        const float approach = 2.25f * agent.settings.radius < 0.15f * record.length ? 2.25f * agent.settings.radius
                                                                                       : 0.15f * record.length;
        Vector3f heading;
        if (record.progress < approach)
        {
            const float u = approach != 0.0f ? record.progress / approach : 1.0f;
            agent.position = record.startPosition + (record.linkStart - record.startPosition) * u;
            heading = record.linkStart - record.startPosition;
        }
        else
        {
            const float span = record.length - approach;
            const float u = span != 0.0f ? (record.progress - approach) / span : 1.0f;
            agent.position = record.linkStart + (record.linkEnd - record.linkStart) * u;
            heading = record.linkEnd - record.linkStart;
            if (record.progress >= record.length)
            {
                CompleteLink(slot, false);
                agent.corridor.AdvanceStart(agent.position, m_MeshQuery, m_AgentFilters[slot]);
                agent.position = agent.corridor.GetPosition();
                heading = agent.position - record.linkEnd;
            }
        }
        heading.y = 0.0f;
        const float length = Magnitude(heading);
        if (length > 0.0f)
            heading = heading / length;
        agent.velocity = agent.plannedVelocity = heading * agent.settings.speed;
    }
}
