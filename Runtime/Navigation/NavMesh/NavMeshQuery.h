#pragma once
// Path and spatial questions over one NavMesh: the nearest polygon, surface heights, ray casts and
// moves along the surface, portals and corners of a polygon path, walls and neighbourhoods, and
// the sliced path search. The navigation runtime owns one query with 4096 search nodes; the crowd
// and the agents use it through the runtime.
//
// A query holds its node pools and open list from creation on (through the navigation allocation
// hooks) and allocates nothing afterwards. It keeps the state of one path search between calls,
// and its filter by pointer: the caller keeps the filter alive while a search is in progress.
// One thread at a time; the mesh must not change during a call.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/NavMesh/NavMeshTypes.h"

class NavMesh;
class NavMeshNodePool;
class NavMeshNodeQueue;
struct NavMeshNode;
struct NavMeshPoly;
struct NavMeshTile;

struct NavMeshRaycastHit
{
    float t;             // the fraction of the segment walked: 1 when the end was reached
    float normalX;       // the horizontal normal of the wall that was hit; 0, 0 when none
    float normalZ;
    float pathCost;      // length walked in each polygon times its area cost, summed
    NavMeshPolyRef lastPoly;  // the last polygon the ray was in
    NavMeshPolyRef nextPoly;  // the polygon beyond the last crossed edge; 0 at a wall
};

// One flag per corner of FindCorners.
enum : uint8_t
{
    kNavMeshCornerStart = 1,
    kNavMeshCornerEnd = 2,
    kNavMeshCornerOffMeshConnection = 4,
};

class NavMeshQuery
{
public:
    enum
    {
        kSmallPoolNodes = 64,
        kSmallPoolBuckets = 32,
        kWalkQueueSize = 48,
        kMaxNeighboursPerEdge = 4,
        kMaxWallIntervals = 16,
    };

    // A query over mesh with a main pool of maxNodes nodes (0 for none: only the walks that use the
    // small pool work then); null when an allocation fails (everything is freed).
    static NavMeshQuery* Create(const NavMesh* mesh, int maxNodes);
    // Null is allowed.
    static void Destroy(NavMeshQuery* query);

    NavMeshQuery();
    ~NavMeshQuery();
    NavMeshQuery(const NavMeshQuery&) = delete;
    NavMeshQuery& operator=(const NavMeshQuery&) = delete;

    // Out of memory (the member left empty) when a pool or the open list cannot be had; invalid
    // parameter for more than 65535 nodes.
    NavMeshStatus Init(const NavMesh* mesh, int maxNodes);
    const NavMesh* GetAttachedNavMesh() const { return m_NavMesh; }

    // --- polygons and surface ---
    // The polygon in the box that passes the filter and whose projected point (boundary point at
    // surface height) is nearest in 3D; ref 0 and point (0, 0, 0) when none.
    NavMeshStatus FindNearestPolygon(const Vector3f& center, const Vector3f& extents, const NavMeshQueryFilter& filter,
                                     NavMeshPolyRef* ref, Vector3f* point) const;
    // Every polygon in the box that passes the filter, in walk order, up to maxRefs (the rest is
    // dropped without a status bit).
    NavMeshStatus QueryPolygons(const Vector3f& center, const Vector3f& extents, const NavMeshQueryFilter& filter,
                                NavMeshPolyRef* refs, int* count, int maxRefs) const;
    // The position itself when inside the polygon in x-z, else the nearest edge point; for a
    // connection the nearer snapped end. Invalid parameter for a bad reference.
    NavMeshStatus ClosestPointOnPolygonBoundary(NavMeshPolyRef ref, const Vector3f& position, Vector3f* point) const;
    // The detail surface's height under the position (for a connection interpolated between its
    // snapped ends); a polygon without detail triangles gives the largest float. Invalid parameter,
    // height untouched, for a bad reference.
    NavMeshStatus GetPolygonHeight(NavMeshPolyRef ref, const Vector3f& position, float* height) const;
    // The boundary point, on a polygon with its surface height. Invalid parameter for a bad polygon
    // reference, failure for a bad connection reference.
    NavMeshStatus ProjectToPolygon(NavMeshPolyRef ref, const Vector3f& position, Vector3f* point) const;
    NavMeshStatus ClosestPointOnPolygon(const NavMeshTile* tile, const NavMeshPoly* poly, NavMeshPolyRef ref, const Vector3f& position,
                                        Vector3f* point) const;

    // Walks the segment over the surface from the start polygon until it ends, leaves the mesh or
    // meets a polygon the filter excludes. visited may be null with maxVisited 0 (the status then
    // carries buffer too small). Invalid parameter for a bad start.
    NavMeshStatus Raycast(NavMeshPolyRef startRef, const Vector3f& startPos, const Vector3f& endPos, const NavMeshQueryFilter& filter,
                          NavMeshRaycastHit* hit, NavMeshPolyRef* visited, int* visitedCount, int maxVisited) const;
    // Moves from the start towards the end over the surface, stopping at walls, within the circle
    // around the segment; lists the polygons from the start to the one that holds the result.
    // Invalid parameter for a bad start, failure for a start the filter excludes.
    NavMeshStatus MoveAlongSurface(NavMeshPolyRef startRef, const Vector3f& startPos, const Vector3f& endPos,
                                   const NavMeshQueryFilter& filter, Vector3f* resultPos, NavMeshPolyRef* visited, int* visitedCount,
                                   int maxVisited);

    // --- neighbourhood ---
    // The portal for moving from one polygon or connection into the next: failure when a connection
    // has no link to the other, invalid parameter when a polygon does not decode or has no link.
    NavMeshStatus GetPortalPoints(NavMeshPolyRef from, NavMeshPolyRef to, Vector3f* left, Vector3f* right) const;
    // The corner points of a polygon path from start to end (string pulling). Flags and refs may be
    // null. At the capacity the list is cut with buffer too small; a broken path ends at the
    // boundary of its last reachable polygon with the partial bit.
    NavMeshStatus FindCorners(const Vector3f& startPos, const Vector3f& endPos, const NavMeshPolyRef* path, int pathSize,
                              Vector3f* points, uint8_t* flags, NavMeshPolyRef* refs, int* count, int maxCorners) const;
    // The start polygon and the polygons reached from it whose portals lie within the radius,
    // never two that overlap in x-z (unless one is linked from the polygon the other was reached
    // through). parents may be null.
    NavMeshStatus FindLocalNeighbourhood(NavMeshPolyRef startRef, const Vector3f& center, float radius, const NavMeshQueryFilter& filter,
                                         NavMeshPolyRef* refs, NavMeshPolyRef* parents, int* count, int maxResults);
    // The polygon's wall segments (six floats each); with refs also its portals, each with the
    // polygon across it (0 for a wall). Invalid parameter for a connection or a bad reference.
    NavMeshStatus GetPolygonWallSegments(NavMeshPolyRef ref, const NavMeshQueryFilter& filter, float* segments, NavMeshPolyRef* refs,
                                         int* count, int maxSegments) const;
    // The nearest wall to the centre over the polygons connected to the start (the main pool
    // bounds the walk): distance about 1.8446743e19 and a zero normal when none; hitPos is then
    // left as it was. hitFlags may be null. Failure without a main pool.
    NavMeshStatus FindDistanceToWall(NavMeshPolyRef startRef, const Vector3f& center, const NavMeshQueryFilter& filter, float* distance,
                                     Vector3f* hitPos, Vector3f* hitNormal, uint32_t* hitFlags);

    // --- sliced path search ---
    // In progress, success (start equals end), invalid parameter (a bad reference) or failure (the
    // start excluded by the filter, or no main pool). The filter is kept by pointer.
    NavMeshStatus InitPathSearch(NavMeshPolyRef startRef, NavMeshPolyRef endRef, const Vector3f& startPos, const Vector3f& endPos,
                                 const NavMeshQueryFilter* filter);
    // At most maxIterations node expansions; iterationsDone may be null.
    NavMeshStatus UpdatePathSearch(int maxIterations, int* iterationsDone);
    // Success with detail bits (partial when the path ends short of the end) and the path's length;
    // the path stays in the query for CopyPath.
    NavMeshStatus FinalizePathSearch(int* pathCount);
    // Ends at the furthest polygon of an existing path that the search reached.
    NavMeshStatus FinalizePathSearchPartial(const NavMeshPolyRef* existing, int existingSize, int* pathCount);
    // Copies the finalised path from its start (buffer too small when cut, also at exactly
    // maxPath) and clears the search state.
    NavMeshStatus CopyPath(NavMeshPolyRef* path, int* pathCount, int maxPath);
    bool IsInClosedList(NavMeshPolyRef ref) const;
    NavMeshStatus GetPathSearchStatus() const { return m_Search.status; }

    // The main pool (null when the query has none), for the planner's snapshot.
    const NavMeshNodePool* GetNodePool() const { return m_NodePool; }

private:
    struct SearchState
    {
        NavMeshStatus status;
        NavMeshNode* lastBestNode;
        NavMeshNode* pathHead;
        float lastBestNodeCost;  // the best node's heuristic
        NavMeshPolyRef startRef;
        NavMeshPolyRef endRef;
        Vector3f startPos;
        Vector3f endPos;
        const NavMeshQueryFilter* filter;
    };

    void ClearSearch();
    float GetCostFactor(NavMeshPolyRef ref, const NavMeshQueryFilter& filter) const;
    bool GetPolygonHeightDecoded(const NavMeshTile* tile, const NavMeshPoly* poly, const Vector3f& position, float* height) const;
    void ClosestPointOnPolygonBoundaryDecoded(const NavMeshTile* tile, const NavMeshPoly* poly, const Vector3f& position,
                                              Vector3f* point) const;
    int ReversePathFrom(NavMeshNode* node);
    // The start both finalisations share: true, with the result, when the search failed, never ran
    // or starts in its end polygon.
    bool FinalizeWithoutPath(int* pathCount, NavMeshStatus* result);

    const NavMesh* m_NavMesh;
    SearchState m_Search;
    // The walks of the surface and neighbourhood queries.
    NavMeshNodePool* m_SmallNodePool;
    // The path search and the wall distance.
    NavMeshNodePool* m_NodePool;
    NavMeshNodeQueue* m_OpenList;
};
