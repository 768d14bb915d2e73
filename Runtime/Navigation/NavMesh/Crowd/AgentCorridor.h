#pragma once
// The chain of polygons a crowd agent follows, from the polygon under its position to the polygon
// of its target, with both points on the surface. The crowd keeps it in step every frame: it slides
// the position and the target, asks for the next corners to steer to, shortens the chain by
// visibility and by a short local re-search, crosses off-mesh links, and replaces it when a planned
// path arrives. A stamp records the mesh's change counter when the chain was built, so that chains
// built on an older mesh are recognised.
//
// One agent's corridor is changed by one thread at a time, with that thread's own query. The chain
// is allocated through the navigation hooks, grows in blocks and never shrinks; nothing else
// allocates.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/NavMesh/NavMeshTypes.h"

#include <cstdint>

class NavMesh;
class NavMeshQuery;

enum : uint8_t
{
    kAgentCorridorValid = 1,
    kAgentCorridorPartial = 2,
};

class AgentCorridor
{
public:
    AgentCorridor();
    ~AgentCorridor();
    AgentCorridor(const AgentCorridor&) = delete;
    AgentCorridor& operator=(const AgentCorridor&) = delete;

    void Release();
    // False when the chain cannot be allocated (the mesh and block stay stored).
    bool Setup(const NavMesh* navMesh, int32_t block);
    // A chain of the one polygon at the point; reference 0 leaves the empty, invalid chain.
    void Restart(NavMeshPolyRef reference, const Vector3f& position);
    void Invalidate();
    void CollapseToTarget();

    // Up to maxCorners corners from the position towards the target; those within 0.01 of the
    // position are dropped unless they enter an off-mesh link, and the list ends at the first such
    // corner. Success, with the partial detail when the chain ends short of the target.
    NavMeshStatus NextCorners(Vector3f* points, uint8_t* flags, NavMeshPolyRef* refs, int* count, int maxCorners,
                              NavMeshQuery* query) const;
    void ShortcutTowards(const Vector3f& next, float range, NavMeshQuery* query, const NavMeshQueryFilter& filter);
    void ShortcutDirect(const Vector3f& point, NavMeshQuery* query, const NavMeshQueryFilter& filter);
    // A search of at most 8 iterations from the first to the last polygon; true when it shortened
    // the beginning of the chain.
    bool RefineRoute(NavMeshQuery* query, const NavMeshQueryFilter& filter);
    // Removes the chain up to the off-mesh link and puts the position at the link's end; false when
    // the link is not in the chain (or only last) or its end points cannot be had.
    bool CrossLink(NavMeshPolyRef link, Vector3f* start, Vector3f* end, NavMeshQuery* query);
    void AdvanceStart(const Vector3f& newPosition, NavMeshQuery* query, const NavMeshQueryFilter& filter);
    void AdvanceEnd(const Vector3f& newTarget, NavMeshQuery* query, const NavMeshQueryFilter& filter);
    // Moves the target without a search when the chain already ends in that polygon and is fresh.
    bool RetargetSameEnd(NavMeshPolyRef endReference, const Vector3f& newTarget);
    // Replaces the chain (growing in blocks; past a capacity that cannot grow the copy stops there
    // and the chain is marked partial). The stamp is left to the caller.
    void Assign(const Vector3f& target, NavMeshQuery* query, const NavMeshPolyRef* references, int32_t n, bool partial);

    bool ContainsPolygon(NavMeshPolyRef reference) const;
    bool IsStale() const;
    void SetStale(bool on);
    void SetValid(bool on) { SetFlagBits(on, kAgentCorridorValid); }
    void SetPartial(bool on) { SetFlagBits(on, kAgentCorridorPartial); }
    void SetFlagBits(bool on, uint8_t mask) { m_Flags = on ? uint8_t(m_Flags | mask) : uint8_t(m_Flags & ~mask); }
    void SetStamp(uint32_t stamp) { m_Stamp = stamp; }
    // Where an explicit path starts before it is slid to the agent.
    void SetPosition(const Vector3f& position) { m_Position = position; }

    const Vector3f& GetPosition() const { return m_Position; }
    const Vector3f& GetTarget() const { return m_Target; }
    const NavMeshPolyRef* GetPolygons() const { return m_Polygons; }
    int32_t GetCount() const { return m_Count; }
    int32_t GetCapacity() const { return m_Capacity; }
    uint8_t GetFlags() const { return m_Flags; }
    uint32_t GetStamp() const { return m_Stamp; }
    bool IsValid() const { return (m_Flags & kAgentCorridorValid) != 0; }
    bool IsPartial() const { return (m_Flags & kAgentCorridorPartial) != 0; }
    NavMeshPolyRef GetFirstPolygon() const { return m_Count > 0 ? m_Polygons[0] : 0; }
    NavMeshPolyRef GetLastPolygon() const { return m_Count > 0 ? m_Polygons[m_Count - 1] : 0; }

private:
    void SetSinglePolygon(NavMeshPolyRef reference);
    uint32_t CurrentStamp() const;
    void RaycastShortcut(const Vector3f& goal, NavMeshQuery* query, const NavMeshQueryFilter& filter);

    Vector3f m_Position;
    Vector3f m_Target;
    const NavMesh* m_NavMesh;
    NavMeshPolyRef* m_Polygons;
    int32_t m_Count;
    int32_t m_Capacity;
    int32_t m_Block;
    uint8_t m_Flags;
    uint32_t m_Stamp;  // 0: stale
};

// The three ways a chain takes in the polygons a query visited; each returns the new count.
// After the position moved: the visited polygons replace the chain up to the last one they share.
int32_t SpliceMovedStart(NavMeshPolyRef* polygons, int32_t count, int32_t capacity, const NavMeshPolyRef* visited,
                         int32_t visitedCount);
// After the target moved: the visited polygons past the first shared one replace the chain's end.
int32_t SpliceMovedEnd(NavMeshPolyRef* polygons, int32_t count, int32_t capacity, const NavMeshPolyRef* visited,
                       int32_t visitedCount);
// After a shortcut whose visited list starts at the chain's first polygon.
int32_t SpliceShortcut(NavMeshPolyRef* polygons, int32_t count, int32_t capacity, const NavMeshPolyRef* visited,
                       int32_t visitedCount);
