#pragma once
// One path search at a time, advanced by an iteration budget per call on a query of its own: the
// crowd submits a request, steps it each frame with what is left of its budget and takes the path
// into an agent's corridor. A finished result that nobody takes is dropped on the third step after
// it finished. A request may also ask for a snapshot of the search's node tree, for debugging
// displays.
//
// Main thread only: the serial part of the crowd update. Allocates through the navigation hooks.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/NavMesh/NavMeshTypes.h"

#include <cstdint>

class NavMesh;
class NavMeshQuery;

// The node tree of a search: per node its position and the index of its parent (-1 for none).
struct SearchSnapshot
{
    int32_t owner;
    NavMeshPolyRef startPolygon;
    NavMeshPolyRef endPolygon;
    Vector3f startPosition;
    Vector3f endPosition;
    int32_t* parents;
    Vector3f* positions;
    int32_t nodeCount;
};

struct SearchSnapshotHolder
{
    SearchSnapshot* snapshot;
};

// Null when the hook has no memory.
SearchSnapshotHolder* NewSnapshotHolder();
void FreeSnapshotHolder(SearchSnapshotHolder* holder);
void ClearSnapshot(SearchSnapshotHolder* holder);
// Replaces the holder's snapshot with the query's current node tree, keeping the old owner.
void CaptureSnapshot(SearchSnapshotHolder* holder, NavMeshPolyRef startPolygon, NavMeshPolyRef endPolygon,
                     const Vector3f& startPosition, const Vector3f& endPosition, const NavMeshQuery* query);
void SetSnapshotOwner(SearchSnapshotHolder* holder, int32_t owner);
// A deep copy; the owner is not copied.
void CopySnapshot(SearchSnapshotHolder* destination, const SearchSnapshotHolder* source);

class SlicedPathPlanner
{
public:
    SlicedPathPlanner();
    ~SlicedPathPlanner();
    SlicedPathPlanner(const SlicedPathPlanner&) = delete;
    SlicedPathPlanner& operator=(const SlicedPathPlanner&) = delete;

    // A query of maxNodes nodes and a result buffer of block references; false when either cannot
    // be had.
    bool Setup(int32_t block, int32_t maxNodes, const NavMesh* navMesh);
    // The new request's id (never 0), or 0 while the slot is busy.
    uint32_t Submit(NavMeshPolyRef startPolygon, NavMeshPolyRef endPolygon, const Vector3f& startPosition,
                    const Vector3f& endPosition, const NavMeshQueryFilter& filter, bool wantSnapshot);
    void Step(int32_t maxIterations, int32_t* usedIterations);
    // The slot's status for its own id, else failure.
    NavMeshStatus StatusOf(uint32_t id) const;
    int32_t ResultSizeOf(uint32_t id) const;
    // Copies at most maxCount references out and frees the slot; the stamp comes back 0 for a path
    // found with an exhausted node pool. Failure, with nothing changed, for another id.
    NavMeshStatus TakeResult(uint32_t id, NavMeshPolyRef* references, int32_t* count, Vector3f* endPosition,
                             uint32_t* stamp, SearchSnapshotHolder* snapshot, int32_t maxCount);
    // Marks a request still in progress as built on an outdated mesh.
    void DropStamp(uint32_t id);
    void Cancel();

    uint32_t GetNextRequestId() const { return m_NextRequestId; }
    // Where request ids continue; tools that replay a recorded crowd set it.
    void SetNextRequestId(uint32_t id) { m_NextRequestId = id != 0 ? id : 1; }
    const NavMeshQuery* GetQuery() const { return m_Query; }
    const SearchSnapshotHolder* GetSnapshot() const { return m_Snapshot; }

private:
    void FinishSearch();
    uint32_t CurrentStamp() const;

    uint32_t m_RequestId;
    Vector3f m_StartPosition;
    Vector3f m_EndPosition;
    NavMeshPolyRef m_StartPolygon;
    NavMeshPolyRef m_EndPolygon;
    NavMeshPolyRef* m_Path;
    int32_t m_PathCount;
    int32_t m_PathCapacity;
    NavMeshStatus m_Status;  // 0: not started
    int32_t m_KeepAlive;
    uint32_t m_Stamp;
    NavMeshQueryFilter m_Filter;
    bool m_WantSnapshot;
    SearchSnapshotHolder* m_Snapshot;
    uint32_t m_NextRequestId;
    int32_t m_Block;
    NavMeshQuery* m_Query;
};
