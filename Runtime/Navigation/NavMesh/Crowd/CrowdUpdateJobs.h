#pragma once
// What the jobs of one crowd update share: the context every job reads, one slice of the active
// agents per job, and the job functions of each phase. Internal to the crowd.

#include "Runtime/Navigation/NavMesh/Crowd/CrowdSimulator.h"

#include <cstdint>

struct CrowdUpdateContext
{
    const HeightMeshQuery* heightQuery;
    const AvoidancePreset* presets;
    const NeighbourGrid* grid;
    const NavMeshQueryFilter* agentFilters;
    CrowdAgentRecord* agents;
    const CrowdObstacleRecord* obstacles;
    const int32_t* activeAgents;
    const int32_t* activeObstacles;
    int32_t activeAgentCount;
    int32_t activeObstacleCount;
    float lookAheadTime;
    Vector3f searchExtents;
};

struct CrowdJobSlice
{
    CrowdAgentRecord* agents;
    LinkTraversalRecord* linkRecords;
    const int32_t* first;  // the slice's first entry of the active agent list
    int32_t count;
};

struct CrowdJobData
{
    CrowdJobSlice slices[CrowdSimulator::kJobQueryCount];
    NavMeshQuery* queries[CrowdSimulator::kJobQueryCount];
    CrowdUpdateContext context;
    CrowdSimulator* crowd;
    float dt;
};

// The job functions, each called as function(job data, job index).
void ValidateAgentsJob(void* data, unsigned index);
void NeighbourAndWallJob(void* data, unsigned index);
void SteerCornersJob(void* data, unsigned index);  // corners, shortcuts, heading, speed, arriving
void SteerAgentsJob(void* data, unsigned index);   // separation, reading the positions after every arrival
void PlanVelocitiesJob(void* data, unsigned index);
void IntegrateAgentsJob(void* data, unsigned index);  // after every share has planned
void MoveOnSurfaceJob(void* data, unsigned index);
void FinishVelocitiesJob(void* data, unsigned index);

// One collision pass over the active agents not on links: displacements from the positions at
// the start of the pass, then added.
void ResolveCrowdCollisionPass(const CrowdUpdateContext& context);
// Rebuilds one agent's neighbour list from the grid.
void GatherAgentNeighbours(CrowdAgentRecord& agent, const CrowdUpdateContext& context);
// The corridor repair of one walking agent; false when its position could not be kept on the mesh
// or a detour could not be found, with the polygon and point to restart at.
bool RepairCorridor(NavMeshQuery* query, const Vector3f& extents, CrowdAgentRecord& agent,
                    const NavMeshQueryFilter& filter, NavMeshPolyRef* polygon, Vector3f* point);
