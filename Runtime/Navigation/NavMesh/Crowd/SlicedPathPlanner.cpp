#include "Runtime/Navigation/NavMesh/Crowd/SlicedPathPlanner.h"

#include "Runtime/Navigation/NavMesh/NavMesh.h"
#include "Runtime/Navigation/NavMesh/NavMeshAllocation.h"
#include "Runtime/Navigation/NavMesh/NavMeshNodePool.h"
#include "Runtime/Navigation/NavMesh/NavMeshQuery.h"

#include <cstring>

namespace
{
// A finished result lives through this many further steps.
constexpr int32_t kPlannerKeepAliveSteps = 2;
constexpr uint16_t kSnapshotChainEnd = 0xFFFF;

SearchSnapshot* NewZeroedSnapshot()
{
    SearchSnapshot* snapshot = static_cast<SearchSnapshot*>(NavAlloc(sizeof(SearchSnapshot)));
    if (snapshot != nullptr)
        memset(static_cast<void*>(snapshot), 0, sizeof(SearchSnapshot));
    return snapshot;
}

void FreeSnapshot(SearchSnapshot* snapshot)
{
    if (snapshot == nullptr)
        return;
    NavFree(snapshot->parents);
    NavFree(snapshot->positions);
    NavFree(snapshot);
}

// Room for count nodes in both arrays; false (arrays freed, count 0) when either cannot be had.
bool AllocateSnapshotNodes(SearchSnapshot& snapshot, int32_t count)
{
    snapshot.parents = static_cast<int32_t*>(NavAlloc(size_t(count) * sizeof(int32_t)));
    snapshot.positions = static_cast<Vector3f*>(NavAlloc(size_t(count) * sizeof(Vector3f)));
    if (snapshot.parents == nullptr || snapshot.positions == nullptr)
    {
        NavFree(snapshot.parents);
        NavFree(snapshot.positions);
        snapshot.parents = nullptr;
        snapshot.positions = nullptr;
        return false;
    }
    snapshot.nodeCount = count;
    return true;
}
} // namespace

SearchSnapshotHolder* NewSnapshotHolder()
{
    SearchSnapshotHolder* holder = static_cast<SearchSnapshotHolder*>(NavAlloc(sizeof(SearchSnapshotHolder)));
    if (holder != nullptr)
        holder->snapshot = nullptr;
    return holder;
}

void FreeSnapshotHolder(SearchSnapshotHolder* holder)
{
    if (holder == nullptr)
        return;
    FreeSnapshot(holder->snapshot);
    NavFree(holder);
}

void ClearSnapshot(SearchSnapshotHolder* holder)
{
    if (holder == nullptr)
        return;
    FreeSnapshot(holder->snapshot);
    holder->snapshot = nullptr;
}

void CaptureSnapshot(SearchSnapshotHolder* holder, NavMeshPolyRef startPolygon, NavMeshPolyRef endPolygon,
                     const Vector3f& startPosition, const Vector3f& endPosition, const NavMeshQuery* query)
{
    if (holder == nullptr)
        return;
    const int32_t owner = holder->snapshot != nullptr ? holder->snapshot->owner : 0;
    ClearSnapshot(holder);
    SearchSnapshot* snapshot = NewZeroedSnapshot();
    if (snapshot == nullptr)
        return;
    snapshot->owner = owner;
    snapshot->startPolygon = startPolygon;
    snapshot->endPolygon = endPolygon;
    snapshot->startPosition = startPosition;
    snapshot->endPosition = endPosition;
    holder->snapshot = snapshot;

    const NavMeshNodePool* pool = query != nullptr ? query->GetNodePool() : nullptr;
    if (pool == nullptr)
        return;
    const uint16_t* heads = pool->GetBucketHeads();
    const uint16_t* next = pool->GetNextLinks();
    const int capacity = pool->GetCapacity();
    // Chains are walked twice: once to count, once to fill; a damaged link past the pool ends its
    // chain, and no chain is followed longer than the pool holds.
    int32_t count = 0;
    for (int bucket = 0; bucket < pool->GetBucketCount(); ++bucket)
    {
        int steps = 0;
        for (uint16_t index = heads[bucket]; index != kSnapshotChainEnd && index < capacity && steps < capacity;
             index = next[index], ++steps)
            ++count;
    }
    if (count == 0 || !AllocateSnapshotNodes(*snapshot, count))
        return;
    // Each node remembers its pool index + 1, the form its children's parent fields hold.
    uint32_t* remembered = static_cast<uint32_t*>(NavTempAlloc(size_t(count) * sizeof(uint32_t)));
    uint32_t* parentFields = static_cast<uint32_t*>(NavTempAlloc(size_t(count) * sizeof(uint32_t)));
    if (remembered == nullptr || parentFields == nullptr)
    {
        NavTempFree(remembered);
        NavTempFree(parentFields);
        NavFree(snapshot->parents);
        NavFree(snapshot->positions);
        snapshot->parents = nullptr;
        snapshot->positions = nullptr;
        snapshot->nodeCount = 0;
        return;
    }
    int32_t k = 0;
    for (int bucket = 0; bucket < pool->GetBucketCount() && k < count; ++bucket)
    {
        int steps = 0;
        for (uint16_t index = heads[bucket]; index != kSnapshotChainEnd && index < capacity && steps < capacity && k < count;
             index = next[index], ++steps)
        {
            const NavMeshNode* node = pool->GetNodeAtIndex(index);
            snapshot->positions[k] = Vector3f(node->pos[0], node->pos[1], node->pos[2]);
            remembered[k] = uint32_t(index) + 1;
            parentFields[k] = node->GetParentIndexPlusOne();
            ++k;
        }
    }
    for (int32_t node = 0; node < count; ++node)
    {
        snapshot->parents[node] = -1;
        if (parentFields[node] == 0)
            continue;
        for (int32_t other = 0; other < count; ++other)
        {
            if (remembered[other] == parentFields[node])
            {
                snapshot->parents[node] = other;
                break;
            }
        }
    }
    NavTempFree(remembered);
    NavTempFree(parentFields);
}

void SetSnapshotOwner(SearchSnapshotHolder* holder, int32_t owner)
{
    if (holder != nullptr && holder->snapshot != nullptr)
        holder->snapshot->owner = owner;
}

void CopySnapshot(SearchSnapshotHolder* destination, const SearchSnapshotHolder* source)
{
    if (destination == nullptr)
        return;
    ClearSnapshot(destination);
    if (source == nullptr || source->snapshot == nullptr)
        return;
    const SearchSnapshot& from = *source->snapshot;
    SearchSnapshot* copy = NewZeroedSnapshot();
    if (copy == nullptr)
        return;
    copy->startPolygon = from.startPolygon;
    copy->endPolygon = from.endPolygon;
    copy->startPosition = from.startPosition;
    copy->endPosition = from.endPosition;
    if (from.nodeCount > 0 && AllocateSnapshotNodes(*copy, from.nodeCount))
    {
        memcpy(copy->parents, from.parents, size_t(from.nodeCount) * sizeof(int32_t));
        memcpy(static_cast<void*>(copy->positions), from.positions, size_t(from.nodeCount) * sizeof(Vector3f));
    }
    destination->snapshot = copy;
}

SlicedPathPlanner::SlicedPathPlanner()
    : m_RequestId(0), m_StartPosition(0.0f, 0.0f, 0.0f), m_EndPosition(0.0f, 0.0f, 0.0f), m_StartPolygon(0),
      m_EndPolygon(0), m_Path(nullptr), m_PathCount(0), m_PathCapacity(0), m_Status(0), m_KeepAlive(0), m_Stamp(0),
      m_WantSnapshot(false), m_Snapshot(nullptr), m_NextRequestId(1), m_Block(0), m_Query(nullptr)
{
}

SlicedPathPlanner::~SlicedPathPlanner()
{
    NavMeshQuery::Destroy(m_Query);
    NavFree(m_Path);
    FreeSnapshotHolder(m_Snapshot);
}

bool SlicedPathPlanner::Setup(int32_t block, int32_t maxNodes, const NavMesh* navMesh)
{
    NavMeshQuery::Destroy(m_Query);
    m_Query = nullptr;
    NavFree(m_Path);
    m_Path = nullptr;
    m_PathCapacity = 0;
    m_PathCount = 0;
    m_Block = block;
    m_RequestId = 0;
    m_Query = NavMeshQuery::Create(navMesh, maxNodes);
    if (m_Query == nullptr || block <= 0)
        return false;
    m_Path = static_cast<NavMeshPolyRef*>(NavAlloc(size_t(block) * sizeof(NavMeshPolyRef)));
    if (m_Path == nullptr)
        return false;
    m_PathCapacity = block;
    return true;
}

uint32_t SlicedPathPlanner::CurrentStamp() const
{
    const NavMesh* mesh = m_Query != nullptr ? m_Query->GetAttachedNavMesh() : nullptr;
    return mesh != nullptr ? mesh->GetChangeCounter() : 0;
}

uint32_t SlicedPathPlanner::Submit(NavMeshPolyRef startPolygon, NavMeshPolyRef endPolygon, const Vector3f& startPosition,
                                   const Vector3f& endPosition, const NavMeshQueryFilter& filter, bool wantSnapshot)
{
    if (m_RequestId != 0)
        return 0;
    m_RequestId = m_NextRequestId;
    m_NextRequestId = m_NextRequestId + 1 != 0 ? m_NextRequestId + 1 : 1;
    m_StartPosition = startPosition;
    m_EndPosition = endPosition;
    m_StartPolygon = startPolygon;
    m_EndPolygon = endPolygon;
    m_Status = 0;
    m_PathCount = 0;
    m_Filter = filter;
    m_WantSnapshot = wantSnapshot;
    m_KeepAlive = 0;
    ClearSnapshot(m_Snapshot);
    return m_RequestId;
}

void SlicedPathPlanner::Step(int32_t maxIterations, int32_t* usedIterations)
{
    if (usedIterations != nullptr)
        *usedIterations = 0;
    if (m_RequestId == 0)
        return;
    if ((m_Status & (kNavMeshSuccess | kNavMeshFailure)) != 0)
    {
        if (++m_KeepAlive > kPlannerKeepAliveSteps)
            Cancel();
        return;
    }
    if (m_Query == nullptr)
    {
        m_Status = kNavMeshFailure;
        return;
    }
    if (m_Status == 0)
    {
        m_Status = m_Query->InitPathSearch(m_StartPolygon, m_EndPolygon, m_StartPosition, m_EndPosition, &m_Filter);
        m_Stamp = CurrentStamp();
    }
    if (NavMeshStatusInProgress(m_Status))
    {
        int done = 0;
        m_Status = m_Query->UpdatePathSearch(maxIterations, &done);
        if (usedIterations != nullptr)
            *usedIterations = done;
    }
    if (NavMeshStatusSucceeded(m_Status))
        FinishSearch();
}

void SlicedPathPlanner::FinishSearch()
{
    const NavMeshStatus detail = m_Status & kNavMeshStatusDetailMask;
    int length = 0;
    m_Status = m_Query->FinalizePathSearch(&length);
    if (NavMeshStatusSucceeded(m_Status))
    {
        if (length > m_PathCapacity && m_Block > 0)
        {
            const int64_t wanted = (int64_t(length) + m_Block - 1) / m_Block * m_Block;
            void* grown = NavRealloc(m_Path, size_t(wanted) * sizeof(NavMeshPolyRef));
            if (grown != nullptr)
            {
                m_Path = static_cast<NavMeshPolyRef*>(grown);
                m_PathCapacity = int32_t(wanted);
            }
        }
        int copied = 0;
        m_Status = m_Query->CopyPath(m_Path, &copied, m_PathCapacity);
        m_PathCount = copied;
    }
    m_Status |= detail;
    if (m_WantSnapshot)
    {
        if (m_Snapshot == nullptr)
            m_Snapshot = NewSnapshotHolder();
        CaptureSnapshot(m_Snapshot, m_StartPolygon, m_EndPolygon, m_StartPosition, m_EndPosition, m_Query);
    }
}

NavMeshStatus SlicedPathPlanner::StatusOf(uint32_t id) const
{
    return id == m_RequestId && m_RequestId != 0 ? m_Status : NavMeshStatus(kNavMeshFailure);
}

int32_t SlicedPathPlanner::ResultSizeOf(uint32_t id) const
{
    return id == m_RequestId && m_RequestId != 0 ? m_PathCount : 0;
}

NavMeshStatus SlicedPathPlanner::TakeResult(uint32_t id, NavMeshPolyRef* references, int32_t* count, Vector3f* endPosition,
                                            uint32_t* stamp, SearchSnapshotHolder* snapshot, int32_t maxCount)
{
    if (id != m_RequestId || m_RequestId == 0)
        return kNavMeshFailure;
    const NavMeshStatus status = m_Status;
    Cancel();
    int32_t n = m_PathCount < maxCount ? m_PathCount : maxCount;
    if (n < 0)
        n = 0;
    if (n > 0)
        memcpy(references, m_Path, size_t(n) * sizeof(NavMeshPolyRef));
    *count = n;
    *endPosition = m_EndPosition;
    *stamp = (status & kNavMeshOutOfNodes) != 0 ? 0 : m_Stamp;
    if (snapshot != nullptr)
    {
        CopySnapshot(snapshot, m_Snapshot);
        ClearSnapshot(m_Snapshot);
    }
    return (status & kNavMeshStatusDetailMask) | kNavMeshSuccess;
}

void SlicedPathPlanner::DropStamp(uint32_t id)
{
    if (id == m_RequestId && m_RequestId != 0 && NavMeshStatusInProgress(m_Status))
        m_Stamp = 0;
}

void SlicedPathPlanner::Cancel()
{
    m_RequestId = 0;
    m_Status = 0;
}
