// The crowd's update: the fixed sequence of phases, the job split, steering, velocity planning and
// integration, the collision passes, the surface move and the velocity measurement.
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Navigation/NavMesh/Crowd/AvoidanceSampler.h"
#include "Runtime/Navigation/NavMesh/Crowd/CrowdUpdateJobs.h"
#include "Runtime/Navigation/NavMesh/Crowd/NeighbourGrid.h"
#include "Runtime/Navigation/NavMesh/HeightMeshQuery.h"
#include "Runtime/Navigation/NavMesh/NavMeshGeometry.h"
#include "Runtime/Navigation/NavMesh/NavMeshQuery.h"
#include "Runtime/Navigation/NavMesh/ObstacleShapeGeometry.h"

#include <cmath>

// The crowd's private tables, for the update's helpers in this file.
struct CrowdUpdateAccess
{
    static void BuildJobData(CrowdSimulator& crowd, CrowdJobData& job, float dt);
};

namespace
{
enum
{
    kCrowdAgentsPerJob = 50,
    kCrowdCollisionPasses = 4,
};

// The share a neighbour of the other takes on: half between equals, all of it towards a more
// important agent, none towards a less important one.
float CrowdRankShare(uint8_t own, uint8_t other)
{
    return own == other ? 0.5f : (other > own ? 1.0f : 0.0f);
}

float CrowdHorizontalDistanceSq(const Vector3f& a, const Vector3f& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

void CrowdAccelerateTowards(CrowdAgentRecord& agent, const Vector3f& target, float dt)
{
    const Vector3f delta = target - agent.velocity;
    const float m = agent.settings.acceleration * dt;
    const float deltaSq = SqrMagnitude(delta);
    if (m * m >= deltaSq)
        agent.velocity = target;
    else
        agent.velocity = agent.velocity + delta * (m / sqrtf(deltaSq));
}

void CrowdRunJobGroup(JobForEachFunction function, CrowdJobData& job, int32_t jobCount)
{
    if (!HasJobWorkerPool())
    {
        for (int32_t i = 0; i < jobCount; ++i)
            function(&job, unsigned(i));
        return;
    }
    JobToken token;
    EnqueueJobForEach(token, function, &job, uint32_t(jobCount), nullptr, 1);
    WaitJobToken(token);
}

void CrowdNextCorners(CrowdAgentRecord& agent, NavMeshQuery* query, NavMeshStatus* status)
{
    int count = 0;
    const NavMeshStatus result = agent.corridor.NextCorners(agent.cornerPositions, agent.cornerFlags, agent.cornerPolygons,
                                                           &count, CrowdAgentRecord::kMaxCorners, query);
    agent.cornerCount = count;
    agent.remainingDistance =
        PathLengthThroughCorners(agent.position, agent.cornerPositions, agent.cornerFlags, count, agent.corridor);
    if (status != nullptr)
        *status = result;
}

float CrowdRayCost(NavMeshQuery* query, NavMeshPolyRef start, const Vector3f& from, const Vector3f& to,
                   const NavMeshQueryFilter& filter)
{
    NavMeshRaycastHit hit = {};
    query->Raycast(start, from, to, filter, &hit, nullptr, nullptr, 0);
    return hit.pathCost;
}

void CrowdTryShortcut(CrowdAgentRecord& agent, NavMeshQuery* query, const NavMeshQueryFilter& filter)
{
    const Vector3f& here = agent.corridor.GetPosition();
    NavMeshStatus status = 0;
    CrowdNextCorners(agent, query, &status);
    if (agent.cornerCount == 0)
        return;
    if (agent.cornerCount == 1)
    {
        if (NavMeshStatusDetail(status, kNavMeshPartialResult))
        {
            agent.corridor.SetValid(false);
            return;
        }
        if (CrowdHorizontalDistanceSq(agent.cornerPositions[0], here) >= 1e-4f)
            agent.corridor.ShortcutDirect(agent.cornerPositions[0], query, filter);
        return;
    }
    if (CrowdHorizontalDistanceSq(agent.cornerPositions[1], here) < 1e-4f)
        return;
    const NavMeshPolyRef first = agent.corridor.GetFirstPolygon();
    const float direct = CrowdRayCost(query, first, here, agent.cornerPositions[1], filter);
    if (direct < 1.0f)
        return;
    const float toCorner = CrowdRayCost(query, first, here, agent.cornerPositions[0], filter);
    const float onward =
        CrowdRayCost(query, agent.cornerPolygons[0], agent.cornerPositions[0], agent.cornerPositions[1], filter);
    if (direct >= toCorner + onward)
        return;
    agent.corridor.ShortcutDirect(agent.cornerPositions[1], query, filter);
}

// Step 6 of steering: slows an agent near the end of its path, or lets it arrive.
void CrowdBrake(CrowdAgentRecord& agent, float dt)
{
    const float k = 2.0f * agent.settings.radius;
    bool endKnown = true;
    Vector3f end = agent.corridor.GetTarget();
    if (agent.cornerCount > 0)
    {
        endKnown = (agent.cornerFlags[agent.cornerCount - 1] & kNavMeshCornerEnd) != 0;
        end = agent.cornerPositions[agent.cornerCount - 1];
    }
    const float distance = endKnown ? sqrtf(CrowdHorizontalDistanceSq(agent.position, end)) : k;
    const float l = distance < k ? distance : k;
    const float n = Magnitude(agent.velocity);
    const float step = n * dt;
    if ((step + 1e-4f > l && k > l) || (step > k && endKnown && step > distance))
    {
        agent.desiredSpeed = 0.0f;
        agent.corridor.CollapseToTarget();
        agent.velocity = Vector3f(0.0f, 0.0f, 0.0f);
        agent.position = agent.corridor.GetPosition();
        agent.walls.Clear();
        agent.flags |= kCrowdAgentBraking;
    }
    else if (k > l && k * n > agent.settings.speed * l)
    {
        agent.desiredSpeed = n - n * n * dt / (2.0f * l);
        agent.walls.Clear();
        agent.flags |= kCrowdAgentBraking;
    }
}
} // namespace

int32_t CrowdSimulator::ComputeJobCount(int32_t activeAgentCount, int32_t workerCount)
{
    const int32_t threads = workerCount + 1;
    if (threads <= 1)
        return 1;
    const int32_t per = activeAgentCount / kCrowdAgentsPerJob;
    const int32_t cap = 4 * threads >= kJobQueryCount ? int32_t(kJobQueryCount) : 4 * threads;
    return per > 0 ? (per < cap ? per : cap) : 1;
}

int32_t CrowdSimulator::SplitJobs(int32_t activeAgentCount, int32_t workerCount, int32_t* counts)
{
    const int32_t jobs = ComputeJobCount(activeAgentCount, workerCount);
    int32_t remaining = activeAgentCount;
    for (int32_t i = 0; i < kJobQueryCount; ++i)
    {
        // Later jobs take the larger shares.
        counts[i] = i < jobs ? remaining / (jobs - i) : 0;
        remaining -= counts[i];
    }
    return jobs;
}

void CrowdSimulator::CollectActiveAgents()
{
    m_ActiveAgentCount = 0;
    m_OccupiedLinkCount = 0;
    for (int32_t slot = 0; slot < m_AgentCapacity; ++slot)
    {
        if ((m_Agents[slot].flags & kCrowdAgentActive) == 0)
            continue;
        m_ActiveAgents[m_ActiveAgentCount++] = slot;
        if (m_LinkRecords[slot].link != 0)
            ClaimLink(m_LinkRecords[slot].link);
    }
}

void CrowdSimulator::CollectActiveObstacles()
{
    m_ActiveObstacleCount = 0;
    for (int32_t slot = 0; slot < m_ObstacleCapacity; ++slot)
        if (m_Obstacles[slot].shape != kCrowdObstacleFree)
            m_ActiveObstacles[m_ActiveObstacleCount++] = slot;
}

void CrowdSimulator::RebuildNeighbourGrid()
{
    if (m_Grid == nullptr)
        return;
    const int32_t agents = m_ActiveAgentCount < NeighbourGrid::kMaxItems ? m_ActiveAgentCount : int32_t(NeighbourGrid::kMaxItems);
    const int32_t room = NeighbourGrid::kMaxItems - agents;
    const int32_t obstacles = m_ActiveObstacleCount < room ? m_ActiveObstacleCount : room;
    const float t = m_LookAheadTime;
    if (agents + obstacles == 0)
    {
        m_Grid->Reset(1.0f, 1.0f);
        return;
    }
    float sx = 0.0f, sz = 0.0f;
    for (int32_t i = 0; i < agents; ++i)
    {
        const CrowdAgentRecord& agent = m_Agents[m_ActiveAgents[i]];
        sx += fabsf(agent.velocity.x) * t + 2.0f * agent.settings.radius;
        sz += fabsf(agent.velocity.z) * t + 2.0f * agent.settings.radius;
    }
    for (int32_t j = 0; j < obstacles; ++j)
    {
        const CrowdObstacleRecord& obstacle = m_Obstacles[m_ActiveObstacles[j]];
        sx += fabsf(obstacle.velocity.x) * t + 2.0f * obstacle.boundsHalfSize.x;
        sz += fabsf(obstacle.velocity.z) * t + 2.0f * obstacle.boundsHalfSize.z;
    }
    const float cellX = sx / float(agents + obstacles);
    const float cellZ = sz / float(agents + obstacles);
    m_Grid->Reset(cellX < 1.0f ? 1.0f : cellX, cellZ < 1.0f ? 1.0f : cellZ);

    auto insertSwept = [this, t](uint16_t id, const Vector3f& p, const Vector3f& v, float ex, float ez) {
        const Vector3f q = p + v * t;
        m_Grid->Insert(id, (p.x < q.x ? p.x : q.x) - ex, (p.z < q.z ? p.z : q.z) - ez, (p.x > q.x ? p.x : q.x) + ex,
                       (p.z > q.z ? p.z : q.z) + ez);
    };
    for (int32_t i = 0; i < agents; ++i)
    {
        const CrowdAgentRecord& agent = m_Agents[m_ActiveAgents[i]];
        insertSwept(uint16_t(i), agent.position, agent.velocity, agent.settings.radius, agent.settings.radius);
    }
    for (int32_t j = 0; j < obstacles; ++j)
    {
        const CrowdObstacleRecord& obstacle = m_Obstacles[m_ActiveObstacles[j]];
        insertSwept(uint16_t(agents + j), obstacle.position, obstacle.velocity, obstacle.boundsHalfSize.x,
                    obstacle.boundsHalfSize.z);
    }
}

void CrowdUpdateAccess::BuildJobData(CrowdSimulator& crowd, CrowdJobData& job, float dt)
{
    CrowdUpdateContext& context = job.context;
    context.heightQuery = crowd.m_HeightQuery;
    context.presets = crowd.m_Presets;
    context.grid = crowd.m_Grid;
    context.agentFilters = crowd.m_AgentFilters;
    context.agents = crowd.m_Agents;
    context.obstacles = crowd.m_Obstacles;
    context.activeAgents = crowd.m_ActiveAgents;
    context.activeObstacles = crowd.m_ActiveObstacles;
    context.activeAgentCount = crowd.m_ActiveAgentCount;
    context.activeObstacleCount = crowd.m_ActiveObstacleCount;
    context.lookAheadTime = crowd.m_LookAheadTime;
    context.searchExtents = crowd.m_SearchExtents;
    for (int32_t i = 0; i < CrowdSimulator::kJobQueryCount; ++i)
        job.queries[i] = crowd.m_JobQueries[i];
    job.crowd = &crowd;
    job.dt = dt;

    const int32_t workers = HasJobWorkerPool() ? int32_t(GetJobWorkerCount()) : 0;
    int32_t counts[CrowdSimulator::kJobQueryCount];
    CrowdSimulator::SplitJobs(crowd.m_ActiveAgentCount, workers, counts);
    int32_t start = 0;
    for (int32_t i = 0; i < CrowdSimulator::kJobQueryCount; ++i)
    {
        job.slices[i].agents = crowd.m_Agents;
        job.slices[i].linkRecords = crowd.m_LinkRecords;
        job.slices[i].first = crowd.m_ActiveAgents + start;
        job.slices[i].count = counts[i];
        start += counts[i];
    }
}

void ResolveCrowdCollisionPass(const CrowdUpdateContext& context)
{
    CrowdAgentRecord* agents = context.agents;
    const int32_t activeCount = context.activeAgentCount;
    // Every displacement of a pass from the positions at its start, so that the list order does
    // not favour anyone.
    for (int32_t i = 0; i < activeCount; ++i)
    {
        const int32_t slot = context.activeAgents[i];
        CrowdAgentRecord& agent = agents[slot];
        if (agent.motionState == kCrowdMotionOnLink)
            continue;
        Vector3f displacement(0.0f, 0.0f, 0.0f);
        float weight = 0.0f;
        for (int32_t n = 0; n < agent.neighbourCount; ++n)
        {
            const int32_t index = agent.neighbours[n].index;
            if (index < activeCount)
            {
                const int32_t otherSlot = context.activeAgents[index];
                const CrowdAgentRecord& other = agents[otherSlot];
                const Vector3f diff(agent.position.x - other.position.x, 0.0f, agent.position.z - other.position.z);
                const float r = agent.settings.radius + other.settings.radius;
                const float distSq = SqrMagnitude(diff);
                if (distSq > r * r)
                    continue;
                const float dist = sqrtf(distSq);
                if (dist < 1e-4f)
                {
                    // Coincident agents part sideways to their heading, each to its own side.
                    const Vector3f& desired = agent.desiredVelocity;
                    displacement = displacement + (slot > otherSlot ? Vector3f(-desired.z, 0.0f, desired.x)
                                                                    : Vector3f(desired.z, 0.0f, -desired.x)) * 0.01f;
                }
                else
                {
                    const float f = CrowdRankShare(agent.settings.avoidanceRank, other.settings.avoidanceRank);
                    displacement = displacement + diff * ((r - dist) * f * 0.7f / dist);
                }
                weight += 1.0f;
                continue;
            }
            const CrowdObstacleRecord& obstacle = context.obstacles[context.activeObstacles[index - activeCount]];
            const float lo = agent.position.y, hi = agent.position.y + agent.settings.height;
            float depth = 0.0f;
            int overlap = 0;
            if (obstacle.shape == kCrowdObstacleCapsule)
                overlap = CapsuleSlabCirclePenetration(&depth, obstacle.position, obstacle.halfExtents, obstacle.axisY,
                                                       agent.position, agent.settings.radius, lo, hi);
            else if (obstacle.shape == kCrowdObstacleBox)
            {
                Vector3f corners[8];
                NavMeshGeometry::BoxCorners(corners, obstacle.position, obstacle.halfExtents, obstacle.axisX,
                                            obstacle.axisY, obstacle.axisZ);
                overlap = BoxSlabCirclePenetration(&depth, corners, agent.position, agent.settings.radius, lo, hi);
            }
            if (overlap == 0)
                continue;
            Vector3f away(agent.position.x - obstacle.position.x, 0.0f, agent.position.z - obstacle.position.z);
            const float length = Magnitude(away);
            away = length > 1e-4f ? away / length : Vector3f(1.0f, 0.0f, 0.0f);
            displacement = displacement + away * (0.7f * depth);
            weight += 1.0f;
        }
        if (weight > 1e-4f)
            displacement = displacement / weight;
        agent.displacement = displacement;
    }
    for (int32_t i = 0; i < activeCount; ++i)
    {
        CrowdAgentRecord& agent = agents[context.activeAgents[i]];
        if (agent.motionState != kCrowdMotionOnLink)
            agent.position = agent.position + agent.displacement;
    }
}

void CrowdSimulator::Update(float dt)
{
    CollectActiveAgents();
    if (m_ActiveAgentCount == 0)
        return;
    CollectActiveObstacles();
    CrowdJobData job;
    CrowdUpdateAccess::BuildJobData(*this, job, dt);
    int32_t jobs = 0;
    while (jobs < kJobQueryCount && job.slices[jobs].count > 0)
        ++jobs;

    CrowdRunJobGroup(&ValidateAgentsJob, job, jobs);
    RepathAgents();
    ServePathRequests();
    ShortcutOneCorridor(dt);
    RebuildNeighbourGrid();
    CrowdRunJobGroup(&NeighbourAndWallJob, job, jobs);
    // Steering and planning each read other agents that the arriving and the integration change:
    // every share reads before any share writes, so no result depends on the worker count.
    CrowdRunJobGroup(&SteerCornersJob, job, jobs);
    CrowdRunJobGroup(&SteerAgentsJob, job, jobs);
    CrowdRunJobGroup(&PlanVelocitiesJob, job, jobs);
    CrowdRunJobGroup(&IntegrateAgentsJob, job, jobs);
    for (int32_t pass = 0; pass < kCrowdCollisionPasses; ++pass)
        ResolveCrowdCollisionPass(job.context);
    CrowdRunJobGroup(&MoveOnSurfaceJob, job, jobs);
    TriggerAndTraverseLinks(dt);
    CrowdRunJobGroup(&FinishVelocitiesJob, job, jobs);
}

void SteerCornersJob(void* data, unsigned index)
{
    CrowdJobData& job = *static_cast<CrowdJobData*>(data);
    const CrowdJobSlice& slice = job.slices[index];
    NavMeshQuery* query = job.queries[index];
    for (int32_t i = 0; i < slice.count; ++i)
    {
        const int32_t slot = slice.first[i];
        CrowdAgentRecord& agent = slice.agents[slot];
        if (agent.motionState == kCrowdMotionWalking && query != nullptr)
            CrowdTryShortcut(agent, query, job.context.agentFilters[slot]);
    }
    for (int32_t i = 0; i < slice.count; ++i)
    {
        CrowdAgentRecord& agent = slice.agents[slice.first[i]];
        agent.flags = uint8_t(agent.flags & ~kCrowdAgentBraking);
        if (agent.motionState != kCrowdMotionWalking)
        {
            agent.desiredSpeed = 0.0f;
            agent.desiredVelocity = Vector3f(0.0f, 0.0f, 0.0f);
            continue;
        }
        Vector3f heading(0.0f, 0.0f, 0.0f);
        if (agent.cornerCount > 0)
            heading = agent.cornerPositions[0] - agent.position;
        else if (agent.corridor.GetCount() > 0)
            heading = agent.corridor.GetTarget() - agent.position;
        heading.y = 0.0f;
        const float length = Magnitude(heading);
        if (length > 0.0f)
            heading = heading / length;
        agent.desiredSpeed = (agent.flags & kCrowdAgentStopped) != 0 ? 0.0f : agent.settings.speed;
        if (agent.settings.stoppingDistance > agent.remainingDistance &&
            (agent.cornerCount > 0 || agent.corridor.GetCount() > 1))
            agent.desiredSpeed = 0.0f;
        if ((agent.settings.behaviourFlags & kCrowdBehaviourAutoBrake) != 0)
            CrowdBrake(agent, job.dt);
        // The heading waits here for the separation of the next group.
        agent.desiredVelocity = heading;
    }
}

void SteerAgentsJob(void* data, unsigned index)
{
    CrowdJobData& job = *static_cast<CrowdJobData*>(data);
    const CrowdJobSlice& slice = job.slices[index];
    const CrowdUpdateContext& context = job.context;
    for (int32_t i = 0; i < slice.count; ++i)
    {
        CrowdAgentRecord& agent = slice.agents[slice.first[i]];
        if (agent.motionState != kCrowdMotionWalking)
            continue;
        const float reach = 2.5f * agent.settings.radius;
        Vector3f push(0.0f, 0.0f, 0.0f);
        float n = 0.0f;
        for (int32_t k = 0; k < agent.neighbourCount; ++k)
        {
            const int32_t neighbour = agent.neighbours[k].index;
            if (neighbour >= context.activeAgentCount)
                continue;
            const CrowdAgentRecord& other = context.agents[context.activeAgents[neighbour]];
            const Vector3f diff(agent.position.x - other.position.x, 0.0f, agent.position.z - other.position.z);
            const float q = SqrMagnitude(diff);
            if (q < 1e-5f || q > reach * reach)
                continue;
            const float dist = sqrtf(q);
            const float ratio = dist / reach;
            const float w = 0.7f * (1.0f - ratio * ratio);
            const float f = CrowdRankShare(agent.settings.avoidanceRank, other.settings.avoidanceRank);
            push = push + diff * (2.0f * f * w / dist);
            n += 1.0f;
        }
        Vector3f v = agent.desiredVelocity * agent.desiredSpeed;
        if (n > 1e-4f)
        {
            v = v + push / n;
            const float speedSq = agent.desiredSpeed * agent.desiredSpeed;
            const float lengthSq = SqrMagnitude(v);
            // The squared ratio: a push beyond the speed shortens v below it.
            if (lengthSq > speedSq)
                v = v * (speedSq / lengthSq);
        }
        agent.desiredVelocity = v;
    }
}

void PlanVelocitiesJob(void* data, unsigned index)
{
    CrowdJobData& job = *static_cast<CrowdJobData*>(data);
    const CrowdJobSlice& slice = job.slices[index];
    const CrowdUpdateContext& context = job.context;
    const int32_t firstIndex = int32_t(slice.first - context.activeAgents);
    AvoidanceSampler sampler;
    for (int32_t i = 0; i < slice.count; ++i)
    {
        CrowdAgentRecord& agent = slice.agents[slice.first[i]];
        if (agent.motionState == kCrowdMotionOnLink)
            continue;
        const CrowdAgentSettings& settings = agent.settings;
        if ((settings.behaviourFlags & kCrowdBehaviourAvoid) == 0)
        {
            agent.plannedVelocity = agent.desiredVelocity;
            continue;
        }
        sampler.Begin(agent.position, settings.radius, settings.height);
        const int32_t ownIndex = firstIndex + i;
        for (int32_t k = 0; k < agent.neighbourCount; ++k)
        {
            const int32_t neighbour = agent.neighbours[k].index;
            if (neighbour < context.activeAgentCount)
            {
                const CrowdAgentRecord& other = context.agents[context.activeAgents[neighbour]];
                float weight = CrowdRankShare(settings.avoidanceRank, other.settings.avoidanceRank);
                bool listed = false;
                for (int32_t m = 0; m < other.neighbourCount && !listed; ++m)
                    listed = other.neighbours[m].index == ownIndex;
                // An agent the other does not see avoids it alone.
                if (!listed)
                    weight = 1.0f;
                sampler.AddDisc(other.position, other.settings.radius, weight, other.velocity);
                continue;
            }
            const CrowdObstacleRecord& obstacle = context.obstacles[context.activeObstacles[neighbour - context.activeAgentCount]];
            if (obstacle.shape == kCrowdObstacleCapsule)
                sampler.AddCapsuleObstacle(obstacle, obstacle.halfExtents, obstacle.axisY, obstacle.velocity);
            else if (obstacle.shape == kCrowdObstacleBox)
                sampler.AddBoxObstacle(obstacle, obstacle.halfExtents, obstacle.axisX, obstacle.axisY, obstacle.axisZ,
                                       obstacle.velocity);
        }
        for (int32_t w = 0; w < agent.walls.count; ++w)
            sampler.AddWall(agent.walls.segments[w].p, agent.walls.segments[w].q);
        sampler.ChooseVelocity(agent.velocity, agent.desiredVelocity, settings.radius, settings.height, agent.desiredSpeed,
                               &agent.plannedVelocity, context.lookAheadTime,
                               job.crowd->GetSamplingPreset(settings.avoidancePreset));
    }
}

void IntegrateAgentsJob(void* data, unsigned index)
{
    CrowdJobData& job = *static_cast<CrowdJobData*>(data);
    const CrowdJobSlice& slice = job.slices[index];
    const float dt = job.dt;
    for (int32_t i = 0; i < slice.count; ++i)
    {
        CrowdAgentRecord& agent = slice.agents[slice.first[i]];
        agent.actualVelocity = agent.position;
        if (agent.motionState == kCrowdMotionOnLink)
            continue;
        agent.position = agent.position + agent.velocity * dt;
        if ((agent.flags & kCrowdAgentBraking) != 0)
        {
            if (SqrMagnitude(agent.desiredVelocity) > SqrMagnitude(agent.velocity))
            {
                CrowdAccelerateTowards(agent, agent.desiredVelocity, dt);
                agent.desiredVelocity = agent.plannedVelocity = agent.velocity;
            }
            else
            {
                // Braking is not limited by acceleration, and avoidance waits meanwhile.
                agent.velocity = agent.plannedVelocity = agent.desiredVelocity;
            }
        }
        else
        {
            CrowdAccelerateTowards(agent, agent.plannedVelocity, dt);
        }
    }
}

void MoveOnSurfaceJob(void* data, unsigned index)
{
    CrowdJobData& job = *static_cast<CrowdJobData*>(data);
    const CrowdJobSlice& slice = job.slices[index];
    NavMeshQuery* query = job.queries[index];
    if (query == nullptr)
        return;
    for (int32_t i = 0; i < slice.count; ++i)
    {
        const int32_t slot = slice.first[i];
        CrowdAgentRecord& agent = slice.agents[slot];
        if (agent.motionState == kCrowdMotionOnLink)
        {
            agent.remainingDistance = INFINITY;
            continue;
        }
        agent.corridor.AdvanceStart(agent.position, query, job.context.agentFilters[slot]);
        agent.position = agent.corridor.GetPosition();
        if (agent.motionState == kCrowdMotionIdle)
            agent.corridor.Restart(agent.corridor.GetFirstPolygon(), agent.corridor.GetPosition());
        CrowdNextCorners(agent, query, nullptr);
    }
    const HeightMeshQuery* heights = job.context.heightQuery;
    if (heights == nullptr || heights->GetSurfaceCount() < 1)
        return;
    for (int32_t i = 0; i < slice.count; ++i)
    {
        CrowdAgentRecord& agent = slice.agents[slice.first[i]];
        if (agent.motionState != kCrowdMotionOnLink)
            heights->SetPositionHeight(agent.position);
    }
}

void FinishVelocitiesJob(void* data, unsigned index)
{
    CrowdJobData& job = *static_cast<CrowdJobData*>(data);
    const CrowdJobSlice& slice = job.slices[index];
    // A paused game steps by 0: no time passed, so no velocity was measured (0 x infinity would
    // hand a NaN to whoever reads it).
    const float inverse = job.dt > 0.0f ? 1.0f / job.dt : 0.0f;
    for (int32_t i = 0; i < slice.count; ++i)
    {
        CrowdAgentRecord& agent = slice.agents[slice.first[i]];
        agent.actualVelocity = (agent.position - agent.actualVelocity) * inverse;
    }
}
