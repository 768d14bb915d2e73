#pragma once
// The editable polygon mesh of one tile rebuild: the tile's vertices and polygons are copied in,
// obstacle hulls are cut out of it (NavMeshCarving.h), the result is repaired and its neighbours
// linked (CleanUp), and the tile rebuild writes new tile data from it. Every vertex that carving
// makes is welded through a grid to an existing vertex closer than the tolerance, so that pieces
// cut from neighbouring polygons share their corners.
//
// One mesh per rebuild, one thread; every array is temporary memory. Vertex indices are 16-bit and
// neighbour entries 1 + a 16-bit polygon index: the mesh does not check these limits, its callers
// do.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

struct NavMeshCarvePoly
{
    enum
    {
        kMaxVertices = 6,
    };

    // Edge k runs from vertices[k] to vertices[(k + 1) % vertexCount]: 1 + the polygon across it,
    // 0 for none. Only BuildAdjacency writes them.
    uint16_t neighbours[kMaxVertices];
    uint16_t vertices[kMaxVertices];
    uint8_t vertexCount;
    // 0 for a polygon copied from the tile; 1 for one carving made or rewrote, whose vertex heights
    // and detail mesh the rebuild computes anew.
    uint8_t modified;
};

// Two polygons sharing the edge between vertex 0 and vertex 1; polygon 1 and edge 1 are 0xffff
// while no polygon runs the other way.
struct NavMeshCarveEdge
{
    uint16_t vertex[2];
    uint16_t poly[2];
    uint16_t edge[2];
};

static_assert(sizeof(NavMeshCarvePoly) == 26 && alignof(NavMeshCarvePoly) == 2, "carve polygons are 26 bytes");
static_assert(sizeof(NavMeshCarveEdge) == 12, "carve edges are 12 bytes");

// One entry of a weld chain: the point's position and the hash of its cell beside the next point of
// its bucket (-1 at the end), so that walking a chain touches one block per point and skips the
// points of other cells that share the bucket.
struct NavMeshCarveWeldLink
{
    Vector3f position;
    uint32_t cellHash;
    int32_t next;
};

class NavMeshCarveMesh
{
public:
    enum
    {
        kWeldBucketCount = 2048,
        kNoNeighbourEdge = 0xffff,
    };

    explicit NavMeshCarveMesh(float tolerance);
    NavMeshCarveMesh(const NavMeshCarveMesh&) = delete;
    NavMeshCarveMesh& operator=(const NavMeshCarveMesh&) = delete;

    // Never shrinks.
    void Reserve(unsigned vertexCapacity, unsigned polygonCapacity);

    // Appends the vertex without looking for a near one; returns its index.
    int AddVertex(const Vector3f& position);
    // The nearest vertex strictly closer than the tolerance (the first met of equal ones), else a
    // new one.
    int FindOrAddVertex(const Vector3f& position);

    void AddPolygon(const uint16_t* indices, int sourcePolygon, int count);
    // Welds each position and appends the polygon; at most six positions.
    void AddPolygonFromPositions(const Vector3f* positions, int count, int sourcePolygon, uint8_t modified = 0);
    NavMeshCarvePoly MakePolygonFromPositions(const Vector3f* positions, int count, uint8_t modified);
    void GetPolygonPositions(const NavMeshCarvePoly& poly, dynamic_array<Vector3f>& positions) const;
    // Moves the last polygon into the slot.
    void RemovePolygon(int index);

    // --- clean-up, after carving: no vertex is welded afterwards ---
    // Degenerate polygons, repeated vertices, unused vertices, then the neighbour links. False when
    // the mesh has more edges than adjacency can link (no neighbour is written then).
    bool CleanUp();
    void RemoveDegeneratePolygons();
    void CollapsePolygon(int index);
    void ReplaceVertexIndex(uint16_t oldIndex, uint16_t newIndex);
    void RemoveDuplicateVertices();
    // Keeps the vertices polygons use, renumbered in order of first use; the weld grid is left stale.
    void CompactVertices();
    // False, with no neighbour written, when the polygons have more than 65535 edges.
    bool BuildAdjacency();
    bool BuildEdges(dynamic_array<NavMeshCarveEdge>& edges) const;

    float GetTolerance() const { return m_Tolerance; }

    dynamic_array<NavMeshCarvePoly> polys;
    dynamic_array<Vector3f> verts;
    // The tile polygon each polygon derives from; always as long as polys.
    dynamic_array<int32_t> sourcePolys;

private:
    struct VertexWeldGrid
    {
        float tolerance;
        const dynamic_array<Vector3f>* verts;
        // One per vertex added through the grid: its position when added (heights set after
        // welding, as the rebuild's re-projection does, are not seen) and the chain of its bucket.
        dynamic_array<NavMeshCarveWeldLink> next;
        // The most recently added vertex of each bucket, -1 when empty: 2048 heads of its own,
        // replaced by a table four times as large whenever the vertices pass two per head, so that
        // chains stay short for any tile; since chains skip other cells' points, the table's size
        // never changes which vertex a search finds.
        int32_t buckets[kWeldBucketCount];
        dynamic_array<int32_t> grownBuckets;
        int32_t* heads;
        uint32_t mask;
    };

    void GrowWeldBuckets();

    VertexWeldGrid m_Grid;
    float m_Tolerance;
};

// The cell of one coordinate for a cell edge of cellSize: the quotient, lowered by the largest
// float below 1 when negative, truncated. Values beyond the integer range clamp; NaN gives 0.
int32_t NavMeshCarveCellCoordinate(float value, float cellSize);
// (cx 0x8da6b343 + cy 0xd8163841 + cz 0xcb1ab31f) mod 2^32.
uint32_t NavMeshCarveCellHash(int32_t cx, int32_t cy, int32_t cz);
// The weld search shared by the mesh and the carve point sets: over the cells (edge 10 tolerance)
// that p +- tolerance spans, z outermost, x innermost, each bucket's chain from its newest point,
// the nearest point strictly closer than the tolerance (the first met of equal ones); -1 for none.
int NavMeshCarveFindWelded(const NavMeshCarveWeldLink* links, const int32_t* buckets, uint32_t bucketMask, const Vector3f& p,
                           float tolerance);
// Appends p's link at the front of its bucket; returns the new point's index.
int NavMeshCarveLinkWelded(dynamic_array<NavMeshCarveWeldLink>& links, int32_t* buckets, uint32_t bucketMask, const Vector3f& p,
                           float tolerance);
