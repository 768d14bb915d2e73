#pragma once
// TransformChangeDispatch: tells engine systems (renderers, physics, audio, culling ...) which
// transforms changed since they last asked, without a callback per change. A system registers once
// with the kinds of change it cares about and receives a system bit (at most 32 systems). Every
// change operation of the transform hierarchy sets that bit in the per-node systemChanged mask of
// each affected node that is interested in it, and puts the hierarchy into the queue. When a system
// gathers, jobs walk the queued hierarchies in parallel, clear the system's bits and hand the
// changed TreeSlots to the system in batches of at most 128.
//
// The Transform class registers the hasChanged system itself (the managed `hasChanged` property).
// Its bit is excluded: changes that carry only excluded bits never queue a hierarchy and are never
// gathered.
//
// One instance, created by Transform::InitializeClass and destroyed by Transform::CleanupClass.
// Main thread only. During a gather the main thread waits while up to 16 jobs walk disjoint ranges
// of the queue; no transform may be changed, created or destroyed meanwhile. The batch callback
// runs on worker threads, several at once, and must be thread-safe.

#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

// The kinds of change a system registers for.
enum TransformChangeKind : uint32_t
{
    // Position setters; rotation and scale setters too, since descendants move.
    kTransformChangePosition = 0x01,
    // Rotation and scale setters.
    kTransformChangeRotation = 0x02,
    kTransformChangeScale = 0x04,
    // The node was copied into another hierarchy block (re-parenting, reallocation).
    kTransformChangeSlot = 0x08,
    // Children were added, removed or reordered: set on the parent and all its ancestors.
    kTransformChangeChildren = 0x10,
    // Accepted and copied into hierarchy headers; nothing reports it.
    kTransformChangeExtra = 0x20,
    kTransformChangeAllKinds = 0x3F,
};

enum
{
    kMaxTransformChangeSystems = 32,
    // Slots per batch callback call.
    kTransformChangeBatchSize = 128,
    kMaxTransformChangeGatherJobs = 16,
};

// Called on worker threads with 1 to 128 slots that changed for the gathering system.
typedef void (*TransformChangeBatchCallback)(void* userData, const TreeSlot* slots, uint32_t count);
// Called on the main thread once the gather has finished.
typedef void (*TransformChangeCompletionCallback)(void* userData);

class TransformChangeDispatch
{
public:
    // Allocates the dispatch (label Default) and publishes it; the caller sets the excluded systems.
    static void Create();
    // Frees the queue and the dispatch and clears the global; nothing when there is none.
    static void Destroy();

    // Registration.
    // The lowest free system index, with its bit set in the masks of the given kinds; -1 with the
    // error "Only up to 32 subystems are supported in TransformChangeDispatch" when all 32 are taken.
    // Existing hierarchies keep their old mask copies until RefreshHierarchyMasks.
    int32_t RegisterSystem(uint32_t kinds);
    // Frees the index (clears its bit everywhere in the dispatch) and sets it to -1; -1 does nothing.
    // Hierarchy copies and node bits are left as they are.
    void UnregisterSystem(int32_t& systemIndex);
    // The union of the system masks of the given kinds.
    uint32_t GetSystemsForKinds(uint32_t kinds) const;
    uint32_t GetRegisteredSystems() const { return registeredSystems; }
    uint32_t GetExcludedSystems() const { return excludedSystems; }
    void SetExcludedSystems(uint32_t systems) { excludedSystems = systems; }
    // Copies the masks of the position, rotation, scale and 0x20 kinds into the hierarchy.
    void RefreshHierarchyMasks(TransformHierarchy& hierarchy) const;

    // Queue.
    // Appends the hierarchy unless it is queued already or carries no change bit outside the
    // excluded systems.
    void QueueHierarchy(TransformHierarchy& hierarchy);
    // When queued, the last entry takes its place and it leaves the queue.
    void RemoveHierarchy(TransformHierarchy& hierarchy);
    size_t GetQueueSize() const { return queue.size(); }
    TransformHierarchy* GetQueuedHierarchy(size_t position) const { return queue[position]; }

    // Node interest.
    static bool IsNodeInterested(TreeSlot slot, int32_t systemIndex);
    // Refreshes the hierarchy's masks first; clearing the interest clears the changed bit too.
    void SetNodeInterest(TreeSlot slot, int32_t systemIndex, bool interested);

    // Gathering (main thread; the calls block until every job has finished).
    // Delivers every changed slot of the system to the callback and clears the system's bits;
    // hierarchies left with changes for other systems stay queued, the others leave the queue.
    void GatherChanges(int32_t systemIndex, TransformChangeBatchCallback callback, void* userData);
    // The same, then completion(userData); with an empty queue only the completion runs.
    void GatherChangesWithCompletion(int32_t systemIndex, TransformChangeBatchCallback callback, void* userData,
                                     TransformChangeCompletionCallback completion);
    // Fills the array with the changed slots (in no particular order) and returns their count.
    size_t GetChangedTransforms(int32_t systemIndex, dynamic_array<TreeSlot>& changed);
    // Gathers and throws the slots away; true when anything had changed.
    bool ConsumeChanges(int32_t systemIndex);
    // After systems were unregistered: every loaded Transform's node and hierarchy keep only the
    // bits of registered systems, and the hierarchies get the current masks.
    void ClearUnregisteredSystemBits();

private:
    TransformChangeDispatch();
    void Gather(int32_t systemIndex, TransformChangeBatchCallback callback, void* userData,
                TransformChangeCompletionCallback completion);
    // Waits for the gather's jobs, moves the hierarchies they kept to the front of the queue,
    // runs the completion and frees the job block.
    void FinishGather(void* jobData);

    // Hierarchies with pending changes; each hierarchy's dispatchQueueIndex is its position here.
    dynamic_array<TransformHierarchy*> queue;
    // For the kinds 0x01, 0x02, 0x04, 0x08, 0x10, 0x20 in that order: the systems registered for it.
    uint32_t kindSystems[6];
    uint32_t registeredSystems;
    // Systems whose changes neither queue a hierarchy nor are gathered.
    uint32_t excludedSystems;
};

namespace TransformChangeDispatchDetail
{
extern TransformChangeDispatch* g_TransformChangeDispatch;
}

// Null outside the Transform class's lifetime.
inline TransformChangeDispatch* GetTransformChangeDispatch()
{
    return TransformChangeDispatchDetail::g_TransformChangeDispatch;
}

// The system index of the hasChanged system; -1 until the Transform class is initialised.
int32_t GetHasChangedSystemIndex();
// Stored by Transform::InitializeClass right after it registered the system, and reset to -1 by
// Transform::CleanupClass.
void SetHasChangedSystemIndex(int32_t systemIndex);
