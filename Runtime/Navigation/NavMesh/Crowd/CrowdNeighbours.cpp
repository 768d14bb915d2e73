// The neighbour lists and local walls of the crowd's agents, gathered by the neighbour jobs after
// the grid was refilled.
#include "Runtime/Navigation/NavMesh/Crowd/CrowdUpdateJobs.h"
#include "Runtime/Navigation/NavMesh/Crowd/NeighbourGrid.h"
#include "Runtime/Navigation/NavMesh/NavMesh.h"
#include "Runtime/Navigation/NavMesh/NavMeshGeometry.h"
#include "Runtime/Navigation/NavMesh/NavMeshQuery.h"

#include <cfloat>
#include <cmath>

namespace
{
enum
{
    kNeighbourGatherIds = 64,
    kWallPolygons = 16,
    kWallSegmentsPerPolygon = 18,
};

// Contact time of two discs: the gap over the closing speed. Both at rest never close in, so a
// zero divisor answers touching bodies with 0 and leaves apart ones out (NaN would break the sort).
bool NeighbourContactTime(float gap, float closingSpeed, float* time)
{
    if (closingSpeed > 0.0f)
    {
        *time = gap / closingSpeed;
        return true;
    }
    if (gap <= 0.0f)
    {
        *time = 0.0f;
        return true;
    }
    return false;
}
} // namespace

void WallCache::Clear()
{
    centre = Vector3f(FLT_MAX, FLT_MAX, FLT_MAX);
    count = 0;
}

void WallCache::InsertSorted(float distanceSq, const float* segment)
{
    int32_t at = count;
    if (count > 0 && distanceSq >= segments[count - 1].distanceSq)
    {
        if (count >= kMaxSegments)
            return;
    }
    else
    {
        at = 0;
        while (at < count && segments[at].distanceSq < distanceSq)
            ++at;
        const int32_t last = count < kMaxSegments ? count : kMaxSegments - 1;
        for (int32_t i = last; i > at; --i)
            segments[i] = segments[i - 1];
    }
    WallSegment& entry = segments[at];
    entry.p = Vector3f(segment[0], segment[1], segment[2]);
    entry.q = Vector3f(segment[3], segment[4], segment[5]);
    entry.distanceSq = distanceSq;
    count = count + 1 < kMaxSegments ? count + 1 : int32_t(kMaxSegments);
}

void WallCache::Rebuild(NavMeshPolyRef startPolygon, const Vector3f& position, float range, NavMeshQuery* query,
                        const NavMeshQueryFilter& filter)
{
    if (startPolygon == 0)
    {
        Clear();
        return;
    }
    centre = position;
    NavMeshPolyRef polygons[kWallPolygons];
    int polygonCount = 0;
    query->FindLocalNeighbourhood(startPolygon, position, range, filter, polygons, nullptr, &polygonCount, kWallPolygons);
    count = 0;
    const NavMesh* mesh = query->GetAttachedNavMesh();
    const float rangeSq = range * range;
    for (int i = 0; i < polygonCount; ++i)
    {
        float segmentPoints[kWallSegmentsPerPolygon * 6];
        NavMeshPolyRef neighbours[kWallSegmentsPerPolygon];
        int segmentCount = 0;
        query->GetPolygonWallSegments(polygons[i], filter, segmentPoints, neighbours, &segmentCount, kWallSegmentsPerPolygon);
        for (int s = 0; s < segmentCount; ++s)
        {
            if (neighbours[s] != 0 && filter.PassFilter(mesh->GetPolygonUserData(neighbours[s])))
                continue;
            const float* segment = segmentPoints + s * 6;
            float t = 0.0f;
            const float distanceSq = NavMeshGeometry::SegmentDistanceSq2D(
                position, Vector3f(segment[0], segment[1], segment[2]), Vector3f(segment[3], segment[4], segment[5]), &t);
            if (distanceSq > rangeSq)
                continue;
            InsertSorted(distanceSq, segment);
        }
    }
}

void GatherAgentNeighbours(CrowdAgentRecord& agent, const CrowdUpdateContext& context)
{
    const CrowdAgentSettings& settings = agent.settings;
    const Vector3f& position = agent.position;
    const float reach = settings.radius + settings.speed * context.lookAheadTime;
    uint16_t ids[kNeighbourGatherIds];
    const int32_t idCount = context.grid->Gather(position.x - reach, position.z - reach, position.x + reach,
                                                 position.z + reach, ids, kNeighbourGatherIds);

    const float speed = Magnitude(agent.desiredVelocity);
    const bool heading = speed > 0.01f;
    const float dirX = heading ? agent.desiredVelocity.x / speed : 0.0f;
    const float dirZ = heading ? agent.desiredVelocity.z / speed : 0.0f;

    NeighbourEntry candidates[kNeighbourGatherIds];
    int32_t candidateCount = 0;
    for (int32_t i = 0; i < idCount; ++i)
    {
        const int32_t id = ids[i];
        float x, z, radius, bottom, top;
        Vector3f velocity;
        if (id < context.activeAgentCount)
        {
            const CrowdAgentRecord& other = context.agents[context.activeAgents[id]];
            if (&other == &agent || other.settings.avoidanceRank < settings.avoidanceRank)
                continue;
            x = other.position.x;
            z = other.position.z;
            radius = other.settings.radius;
            bottom = other.position.y;
            top = other.position.y + other.settings.height;
            velocity = other.velocity;
        }
        else
        {
            const CrowdObstacleRecord& obstacle = context.obstacles[context.activeObstacles[id - context.activeAgentCount]];
            const Vector3f& bounds = obstacle.boundsHalfSize;
            x = obstacle.position.x;
            z = obstacle.position.z;
            radius = sqrtf(bounds.x * bounds.x + bounds.z * bounds.z);
            bottom = obstacle.position.y - bounds.y;
            top = obstacle.position.y + bounds.y;
            velocity = obstacle.velocity;
        }
        const float dx = x - position.x;
        const float dz = z - position.z;
        if (heading && dx * dirX + dz * dirZ < -(settings.radius + radius))
            continue;
        if (bottom > position.y + settings.height || top < position.y)
            continue;
        float time = 0.0f;
        const float gap = sqrtf(dx * dx + dz * dz) - radius - settings.radius;
        if (!NeighbourContactTime(gap, Magnitude(velocity) + settings.speed, &time) || time > context.lookAheadTime)
            continue;
        candidates[candidateCount].index = id;
        candidates[candidateCount].time = time;
        ++candidateCount;
    }

    // The eight smallest times, ascending; equal times keep their gathered order.
    int32_t kept = 0;
    for (int32_t i = 0; i < candidateCount; ++i)
    {
        const NeighbourEntry entry = candidates[i];
        int32_t at = kept;
        while (at > 0 && agent.neighbours[at - 1].time > entry.time)
            --at;
        if (at >= CrowdAgentRecord::kMaxNeighbours)
            continue;
        const int32_t last = kept < CrowdAgentRecord::kMaxNeighbours ? kept : CrowdAgentRecord::kMaxNeighbours - 1;
        for (int32_t j = last; j > at; --j)
            agent.neighbours[j] = agent.neighbours[j - 1];
        agent.neighbours[at] = entry;
        kept = kept < CrowdAgentRecord::kMaxNeighbours ? kept + 1 : int32_t(CrowdAgentRecord::kMaxNeighbours);
    }
    agent.neighbourCount = kept;
}

void NeighbourAndWallJob(void* data, unsigned index)
{
    CrowdJobData& job = *static_cast<CrowdJobData*>(data);
    const CrowdJobSlice& slice = job.slices[index];
    const CrowdUpdateContext& context = job.context;
    for (int32_t i = 0; i < slice.count; ++i)
    {
        CrowdAgentRecord& agent = slice.agents[slice.first[i]];
        if (agent.motionState == kCrowdMotionOnLink || (agent.settings.behaviourFlags & kCrowdBehaviourAvoid) == 0)
            agent.neighbourCount = 0;
        else
            GatherAgentNeighbours(agent, context);
    }
    for (int32_t i = 0; i < slice.count; ++i)
    {
        const int32_t slot = slice.first[i];
        CrowdAgentRecord& agent = slice.agents[slot];
        if (agent.motionState == kCrowdMotionOnLink || (agent.settings.behaviourFlags & kCrowdBehaviourAvoid) == 0 ||
            job.queries[index] == nullptr)
            continue;
        const AgentCorridor& corridor = agent.corridor;
        if (corridor.GetCount() == 0 || corridor.GetFirstPolygon() == corridor.GetLastPolygon() ||
            (agent.cornerCount > 0 && (agent.cornerFlags[0] & (kNavMeshCornerEnd | kNavMeshCornerOffMeshConnection)) != 0))
        {
            agent.walls.Clear();
            continue;
        }
        const float range = agent.settings.radius + context.lookAheadTime * Magnitude(agent.velocity);
        const float dx = agent.walls.centre.x - agent.position.x;
        const float dz = agent.walls.centre.z - agent.position.z;
        if (sqrtf(dx * dx + dz * dz) < 0.25f * range)
            continue;
        agent.walls.Rebuild(corridor.GetFirstPolygon(), agent.position, range, job.queries[index], context.agentFilters[slot]);
    }
}
