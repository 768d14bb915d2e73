#pragma once
// Decides which tiles carving obstacles make dirty, rebuilds each on the job system from its
// baked blob and the shapes over it, and swaps the results into the navigation mesh. The
// navigation runtime owns one manager from its first mesh on and drives it from its two passes:
// records and UpdateCarving/ScheduleCarving after the scripts' update, ApplyCarving before the
// next frame's crowd step.
//
// Main thread only. No lock: between ScheduleCarving and ApplyCarving the inputs and outputs
// belong to the jobs, which also read the runtime's surfaces and parameters; the main thread
// touches none of these until it has waited for the batch. AddObstacle and RemoveObstacle touch
// only the records, which jobs never read.

#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Navigation/NavMesh/Carving/NavMeshCarveTile.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class NavigationRuntime;
class NavMeshObstacle;
struct TileBounds;

struct NavMeshCarveBox
{
    Vector3f min;
    Vector3f max;

    // Overlaps no box: the bounds of a record that has not carved yet.
    static NavMeshCarveBox Empty();
    // Touching boxes overlap.
    bool Overlaps(const NavMeshCarveBox& other) const;
};

struct NavMeshCarveRecord
{
    NavMeshCarveShape shape;
    // Where this record last asked for tiles to be carved.
    NavMeshCarveBox rememberedBounds;
    NavMeshObstacle* obstacle;  // null for a free record
    int32_t seenCounter;        // the obstacle's carve version when the shape was taken; -1 new
};

class NavMeshCarvingManager
{
public:
    enum
    {
        kNoShapeRebuild = 0,
        kRebuildWithoutShapes = 1,
        kShapesAppended = 2,
    };

    NavMeshCarvingManager();
    // Waits for a batch in flight first.
    ~NavMeshCarvingManager();
    NavMeshCarvingManager(const NavMeshCarvingManager&) = delete;
    NavMeshCarvingManager& operator=(const NavMeshCarvingManager&) = delete;

    // A record for the obstacle (the most recently freed one first); handle is its index.
    void AddObstacle(NavMeshObstacle* obstacle, int32_t& handle);
    // Frees the record; the place it carved is rebuilt at the next update. handle becomes -1.
    void RemoveObstacle(int32_t& handle);
    // Every tile of the surface that some record's bounds overlap is carved at the next update.
    void AddPendingSurface(int32_t surfaceID);

    // Builds the next batch's inputs; runs only after the previous batch was applied.
    void UpdateCarving(const NavigationRuntime& runtime);
    // One job per input; nothing without inputs, nor for a batch scheduled already and not applied
    // yet. Without a job worker pool the jobs run at once.
    void ScheduleCarving();
    // Waits for the batch and installs its tiles (baked ones where nothing was carved).
    void ApplyCarving(NavigationRuntime& runtime);

    // The decision for one tile: kNoShapeRebuild, kRebuildWithoutShapes, or kShapesAppended with
    // the shapes of the records over the tile appended.
    int CollectTileShapes(const NavMeshCarveBox& tileBox, const dynamic_array<NavMeshCarveBox>& newBounds,
                          dynamic_array<NavMeshCarveShape>& shapes) const;

    int32_t GetObstacleCount() const;
    size_t GetPendingSurfaceCount() const { return m_PendingSurfaces.size(); }
    size_t GetRecordCount() const { return m_Records.size(); }
    size_t GetDirtyBoundsCount() const { return m_DirtyBounds.size(); }
    size_t GetInputCount() const { return m_Inputs.size(); }
    const NavMeshCarveTileInput& GetInput(size_t index) const { return m_Inputs[index]; }
    bool IsBatchPending() const { return m_JobToken.HasGroup(); }

private:
    void AppendRecordShapes(const NavMeshCarveBox& tileBox, dynamic_array<NavMeshCarveShape>& shapes) const;
    void ClearInputs();

    JobToken m_JobToken;
    dynamic_array<NavMeshCarveRecord> m_Records;
    dynamic_array<int32_t> m_FreeIndices;
    // Places obstacles left, whose tiles are rebuilt even when nothing covers them any more.
    dynamic_array<NavMeshCarveBox> m_DirtyBounds;
    // Ascending, without duplicates.
    dynamic_array<int32_t> m_PendingSurfaces;
    dynamic_array<NavMeshCarveTileInput> m_Inputs;
    dynamic_array<NavMeshCarveTileOutput> m_Outputs;
    NavMeshCarveJobData m_JobData;
    // The inputs' jobs were scheduled: until the batch is applied they own the outputs.
    bool m_BatchScheduled = false;
};

// The job of one tile: finds the baked blob in the navigation runtime, sorts the shapes and
// rebuilds. Runs on job threads.
void NavMeshCarveTileJob(void* jobData, unsigned index);
