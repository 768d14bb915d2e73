#pragma once
// Every text the navigation module logs, in one place: tools and logs match them, so they stay as
// they are, spacing included.

// A tile blob read in the opposite byte order whose header or sections could not be converted.
inline constexpr char kNavMeshHeaderSwapFailedMessage[] = "!dtNavMeshHeaderSwapEndian (&data[0])";
inline constexpr char kNavMeshDataSwapFailedMessage[] = "!dtNavMeshDataSwapEndian (&data[0], data.size ())";

// Creating the live mesh from the first asset: the format with its reasons, and the form without one.
inline constexpr char kCreateNavMeshFailedFormat[] = "Creating NavMesh failed: '%s'";
inline constexpr char kCreateNavMeshFailedMessage[] = "Creating NavMesh failed";
inline constexpr char kCreateNavMeshOutOfMemoryReason[] = "Out of memory";
inline constexpr char kCreateNavMeshInitializationReason[] = "Initialization";
inline constexpr char kCreateNavMeshQueryReason[] = "Query allocation";
inline constexpr char kCreateNavMeshHeightQueryReason[] = "Height query allocation";
inline constexpr char kCreateNavMeshCrowdReason[] = "Crowd initialization";

// Loading an asset's tiles.
inline constexpr char kIncompatibleNavMeshMessage[] =
    "Loading additional NavMesh failed. NavMeshes must be baked using identical bake settings.";
inline constexpr char kNavMeshWrongFormatMessage[] = "Loading NavMesh failed - wrong format. Please rebake the NavMesh.";
inline constexpr char kNavMeshTileOutOfMemoryMessage[] = "Loading NavMesh failed - out of memory.";
inline constexpr char kNavMeshTileFailedFormat[] = "Loading NavMesh tile #%i failed. Error code: %x";

// Agents.
inline constexpr char kAgentNoNavMeshMessage[] = "Failed to create agent because there is no valid NavMesh";
inline constexpr char kAgentNotCloseEnoughMessage[] = "Failed to create agent because it is not close enough to the NavMesh";
// An agent operation called without a crowd agent; %s is the operation's name.
inline constexpr char kAgentNotOnNavMeshFormat[] =
    "\"%s\" can only be called on an active agent that has been placed on a NavMesh.";
// A per-agent area cost past the 32 areas.
inline constexpr char kAgentAreaIndexOutOfBoundsMessage[] = "Area index out of bounds";

// An agent and an obstacle on one game object; the typo is kept, logs are matched against it.
inline constexpr char kAgentAndObstacleActiveMessage[] =
    "NavMeshAgent and NavMeshObstacle components are active at the same time. This can lead to errorneous behavior.";

// An obstacle shape value scripting set past the two shapes.
inline constexpr char kUnknownObstacleShapeMessage[] = "Unknown NavMeshObstacle shape";

// An area index past the 32 areas.
inline constexpr char kIndexOutOfBoundsMessage[] = "Index out of bounds";
// An area looked up by the name the first area had before it was renamed.
inline constexpr char kObsoleteDefaultAreaNameMessage[] =
    "The area name 'Default' is obsolete, please use 'Walkable' instead.";
