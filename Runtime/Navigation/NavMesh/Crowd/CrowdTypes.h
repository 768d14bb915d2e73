#pragma once
// The records the crowd simulator shares with the jobs of its update and with the agent and
// obstacle components: agent settings, avoidance presets, the agent, obstacle and link traversal
// records, the neighbour entries and the wall cache. Plain data; the simulator owns the tables.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/NavMesh/Crowd/AgentCorridor.h"
#include "Runtime/Navigation/NavMesh/NavMeshTypes.h"

#include <cstdint>

class NavMeshQuery;

// How an agent's velocity is sampled; the crowd keeps five, chosen by an agent's preset index.
struct AvoidancePreset
{
    float sampleBias;
    float desiredVelocityWeight;
    float currentVelocityWeight;
    float impactTimeWeight;
    uint8_t directionCount;
    uint8_t ringCount;
    uint8_t refineDepth;
    uint8_t unused;
};

enum : uint8_t
{
    kCrowdBehaviourAvoid = 1,
    kCrowdBehaviourTraverseLinks = 2,
    kCrowdBehaviourAutoBrake = 4,
    kCrowdBehaviourAutoRepath = 8,
};

struct CrowdAgentSettings
{
    float radius;
    float height;
    float acceleration;  // largest change of velocity per second
    float speed;         // largest speed
    float stoppingDistance;
    uint32_t areaMask;      // the agent filter's include mask
    uint8_t avoidanceRank;  // larger is more important
    uint8_t behaviourFlags;
    uint8_t avoidancePreset;  // 0 to 4; larger values sample with preset 4
    uint8_t unused;
};

struct NeighbourEntry
{
    int32_t index;  // below the active agent count: an active agent; else that count plus an active obstacle
    float time;     // earliest contact; negative when the bodies already overlap
};

struct WallSegment
{
    Vector3f p;
    Vector3f q;
    float distanceSq;  // x-z, from the cache's centre
};

// The walls near where an agent last gathered them, nearest first.
struct WallCache
{
    enum
    {
        kMaxSegments = 8,
    };

    WallCache() { Clear(); }
    void Clear();
    // Refused at an equal distance when full: the first eight found stay.
    void InsertSorted(float distanceSq, const float* segment);
    void Rebuild(NavMeshPolyRef startPolygon, const Vector3f& position, float range, NavMeshQuery* query,
                 const NavMeshQueryFilter& filter);

    Vector3f centre;
    WallSegment segments[kMaxSegments];
    int32_t count;
};

enum : uint8_t
{
    kCrowdAgentActive = 1,
    kCrowdAgentBraking = 2,
    kCrowdAgentRequestPending = 4,
    kCrowdAgentStopped = 8,
    kCrowdAgentHasDestination = 16,
    kCrowdAgentRepathNeeded = 32,
};

enum : uint8_t
{
    kCrowdMotionIdle = 0,
    kCrowdMotionWalking = 1,
    kCrowdMotionOnLink = 2,
    kCrowdMotionWaitingAtLink = 3,
};

enum : uint8_t
{
    kCrowdRequestNone = 0,
    kCrowdRequestPending = 1,
    kCrowdRequestSearching = 2,
};

struct CrowdAgentRecord
{
    enum
    {
        kMaxNeighbours = 8,
        kMaxCorners = 4,
    };

    AgentCorridor corridor;
    WallCache walls;
    CrowdAgentSettings settings;
    NeighbourEntry neighbours[kMaxNeighbours];
    int32_t neighbourCount;  // while the slot is free: the next free slot
    NavMeshPolyRef cornerPolygons[kMaxCorners];
    Vector3f cornerPositions[kMaxCorners];
    uint8_t cornerFlags[kMaxCorners];
    int32_t cornerCount;
    Vector3f position;
    Vector3f displacement;
    Vector3f desiredVelocity;
    Vector3f velocity;
    Vector3f plannedVelocity;
    Vector3f actualVelocity;  // during an update: the position it started from
    float remainingDistance;  // -1 not yet computed, +infinity when the end is not among the corners
    float shortcutTimer;
    float desiredSpeed;
    Vector3f destination;
    Vector3f requestedTarget;
    NavMeshPolyRef targetPolygon;
    uint8_t requestState;
    uint8_t motionState;
    uint8_t flags;
};

struct LinkTraversalRecord
{
    Vector3f startPosition;
    Vector3f linkStart;
    Vector3f linkEnd;
    NavMeshPolyRef link;  // 0 when not traversing
    float progress;
    float length;  // horizontal, from linkStart to linkEnd
};

enum : int32_t
{
    kCrowdObstacleFree = 0,
    kCrowdObstacleCapsule = 1,
    kCrowdObstacleBox = 2,
};

struct CrowdObstacleRecord
{
    Vector3f position;
    Vector3f velocity;
    Vector3f halfExtents;  // along the obstacle's axes; a capsule's radius is the larger of x and z
    Vector3f boundsHalfSize;
    Vector3f axisX;
    Vector3f axisY;
    Vector3f axisZ;
    int32_t shape;
    int32_t nextFree;
};
