#pragma once
// The tiled navigation mesh: every loaded tile of every navigation surface, the links that say
// which polygon is entered from which edge of which other polygon, and the off-mesh connections
// (jumps, drops, ladders, doors) that join points no polygon edge joins. Every polygon and
// connection has a 64-bit reference (NavMeshTypes.h) whose salt makes it fail validation once its
// tile or connection is gone, even after the slot is reused.
//
// The navigation runtime owns one mesh: it adds tiles as navigation data is loaded or carved, and
// connections for baked links and link components; queries (NavMeshQuery.h) read it. Tile blobs
// are used in place and never written. Tiles, links and connections live in slot tables that grow
// by doubling (from 4) through the navigation allocation hooks and are always addressed by index,
// since growth moves them; pointers the accessors return stay valid until the next tile or
// connection is added or removed.
//
// No lock: callers serialise every access (one thread at a time).

#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/NavMesh/NavMeshTypes.h"

struct NavMeshLink
{
    NavMeshPolyRef ref;  // the polygon or connection the link leads to
    int32_t next;        // next link of the same list, or -1; also the free-list chain
    uint8_t edge;        // edge of the owning polygon; for links to or from a connection, its end (0 start, 1 end)
    uint8_t side;        // tile side of a border link; 0xFF for internal and connection links
    uint8_t bmin;        // the covered part of the edge in 1/255 from its first vertex; 0, 0 for the whole edge
    uint8_t bmax;
};

// One slot of the tile table: free (no header, on the free list) or live (in one hash chain).
struct NavMeshTile
{
    int32_t surfaceId;  // tiles are identified by (surfaceId, column, row); links join one surface only
    uint32_t salt;      // 16 bits used; bumped on removal, 0 skipped
    const NavMeshTileHeader* header;
    int32_t* linkHeads;  // first link of each polygon's list, or -1

    // The sections of the blob (the tree is null when the tile has none).
    const NavMeshPoly* polys;
    const Vector3f* verts;
    const NavMeshDetailMesh* detailMeshes;
    const Vector3f* detailVerts;
    const NavMeshDetailTriangle* detailTris;
    const NavMeshBVNode* bvTree;

    uint8_t* data;
    int32_t dataSize;
    int32_t flags;  // kNavMeshTileFreeData: the mesh frees the blob
    int32_t next;   // next slot of the hash chain or of the free list
};

enum : int32_t
{
    kNavMeshTileFreeData = 1,
};

enum : uint8_t
{
    kNavMeshLinkInternalSide = 0xFF,
    kNavMeshOffMeshConnectionBidirectional = 1,
};

struct NavMeshOffMeshConnectionParams
{
    Vector3f startPos;
    Vector3f endPos;
    float width;
    float costOverride;  // -1 for none
    uint8_t direction;   // kNavMeshOffMeshConnectionBidirectional
    uint32_t flags;      // the word filters test; 0 disables the connection
    uint8_t area;        // below 32
    uint16_t linkType;
    uint32_t userId;
};

struct NavMeshOffMeshConnection
{
    Vector3f startPos;      // as given
    Vector3f snappedStart;  // the nearest point of the start polygon
    NavMeshPolyRef startPoly;  // 0 while the start is not connected
    Vector3f endPos;
    Vector3f snappedEnd;
    NavMeshPolyRef endPoly;
    float width;         // stored and returned, not used by the mesh
    float costOverride;  // -1: the filter's cost of the area
    uint8_t direction;
    uint32_t flags;
    uint8_t area;
    uint16_t linkType;
    uint32_t userId;
    int32_t firstLink;
    uint32_t salt;  // 16 bits used
    int32_t next;   // the free list, or the active list (newest first)
};

// The height profile of one polygon edge, from its first vertex to its second.
struct NavMeshEdgeProfile
{
    enum
    {
        kMaxPoints = 64,
    };
    Vector3f firstVertex;
    Vector3f secondVertex;
    int count;
    Vector3f points[kMaxPoints];
};

// Receives the polygons a box query finds, in batches of at most 32 from one tile.
class NavMeshPolyQueryCallback
{
public:
    virtual void Process(const NavMeshTile* tile, const NavMeshPolyRef* refs, const NavMeshPoly* const* polys, int count) = 0;

protected:
    ~NavMeshPolyQueryCallback() {}
};

class NavMesh
{
public:
    enum
    {
        kTileHashSize = 1024,
        kMaxTilesAtPosition = 32,
        kQueryBatchSize = 32,
        kMaxBorderLinksPerEdge = 4,
        kEdgeProfileBuildPoints = 64,
        kEdgeProfileMaxPoints = 16,
    };

    // Free lists -1, counts 0, change counter 1, tile bounds empty. No allocation.
    NavMesh();
    // Frees every tile the mesh owns, the link-head arrays and the tables.
    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    // Copies the parameters and creates the position hash; out of memory when it cannot be had.
    NavMeshStatus Init(const NavMeshParams& params);
    const NavMeshParams& GetParams() const { return m_Params; }

    // --- tiles ---
    // Adds a blob (used in place; flags kNavMeshTileFreeData hands it to the mesh) and links it to
    // its neighbours of the same surface. Refusals, nothing changed: invalid parameter for a null or
    // not 4-aligned blob; wrong magic, wrong version; plain failure for a tile already at the
    // position, a size that differs from the counts' total, or contents that contradict the layout;
    // out of memory when no slot or link-head array can be had.
    NavMeshStatus AddTile(uint8_t* data, int32_t dataSize, int32_t flags, int32_t surfaceId, NavMeshPolyRef* result);
    // Whether AddTile's checks of alignment, header, size and contents pass for the blob (its place
    // in a mesh aside). Reads nothing beyond dataSize bytes.
    static bool IsTileDataValid(const uint8_t* data, int32_t dataSize);
    // Invalid parameter for a zero or stale reference. A blob the mesh owned is freed (data null,
    // size 0 returned); otherwise the caller's blob comes back. Both outputs may be null.
    NavMeshStatus RemoveTile(NavMeshPolyRef ref, uint8_t** data, int32_t* dataSize);

    NavMeshPolyRef FindTileRef(int32_t surfaceId, int32_t x, int32_t y) const;
    const NavMeshTile* GetTileAt(int32_t surfaceId, int32_t x, int32_t y) const;
    // Up to maxTiles live tiles at a position (any surface), in hash-chain order; returns the count.
    int GetTilesAt(int32_t x, int32_t y, const NavMeshTile** tiles, int maxTiles) const;
    int GetNeighbourTilesAt(int32_t x, int32_t y, int side, const NavMeshTile** tiles, int maxTiles) const;
    // Null for 0, an index beyond the table or a salt that differs.
    const NavMeshTile* GetTileFromRef(NavMeshPolyRef ref) const;
    // The reference of polygon 0 of the tile; 0 for null.
    NavMeshPolyRef EncodeTileRef(const NavMeshTile* tile) const;
    // Each quotient clamped to -2^24..2^24 before the floor.
    void WorldToTile(const Vector3f& position, int32_t* x, int32_t* y) const;

    // Slot access for the navigation runtime: 0 to GetTileCapacity() - 1; a free slot has no header.
    int32_t GetTileCapacity() const { return m_TileCapacity; }
    const NavMeshTile* GetTile(int32_t index) const { return &m_Tiles[index]; }
    int32_t GetTileCount() const { return m_TileCount; }
    // The polygons of every live tile together.
    int64_t GetPolygonCount() const { return m_PolygonCount; }

    // --- polygons ---
    // Failure for 0; success with both outputs null for a connection; invalid parameter for a stale
    // polygon reference or a polygon index beyond the tile's count.
    NavMeshStatus GetTileAndPoly(NavMeshPolyRef ref, const NavMeshTile** tile, const NavMeshPoly** poly) const;
    // For references known to be valid; a connection gives null outputs.
    void GetTileAndPolyUnchecked(NavMeshPolyRef ref, const NavMeshTile** tile, const NavMeshPoly** poly) const;
    bool IsValidRef(NavMeshPolyRef ref) const;
    // The flags word of a polygon or connection; 0 when stale.
    uint32_t GetPolygonUserData(NavMeshPolyRef ref) const;
    uint8_t GetPolygonArea(NavMeshPolyRef ref) const;
    // Both set to 0 first, then filled for a valid reference.
    void GetPolygonUserDataAndArea(NavMeshPolyRef ref, uint32_t* flags, uint8_t* area) const;
    // Copies a polygon's vertCount positions and, when neighbours is given, vertCount groups of
    // maxNeighboursPerEdge references (group k for edge k, 0 where empty) from its links to polygons.
    // Returns vertCount; 0 for a connection or an invalid reference.
    int GetPolygonGeometry(NavMeshPolyRef ref, Vector3f* verts, NavMeshPolyRef* neighbours, int maxNeighboursPerEdge) const;

    // The lists of links of a polygon or connection: null at the end.
    const NavMeshLink* GetFirstLink(NavMeshPolyRef ref) const;
    const NavMeshLink* GetNextLink(const NavMeshLink* link) const { return link->next >= 0 ? &m_Links[link->next] : nullptr; }

    // The reference of a tile's polygon 0 OR-ed with a polygon index gives that polygon's reference.
    static NavMeshPolyRef EncodePolyRef(uint32_t salt, uint32_t tileIndex, uint32_t polyIndex)
    {
        return (NavMeshPolyRef(salt & 0xFFFF) << 48) | (NavMeshPolyRef(tileIndex & 0x0FFFFFFF) << 20) | NavMeshPolyRef(polyIndex & 0xFFFF);
    }
    static NavMeshPolyRef EncodeConnectionRef(uint32_t salt, uint32_t index)
    {
        return (NavMeshPolyRef(salt & 0xFFFF) << 48) | (NavMeshPolyRef(kNavMeshPolyRefKindConnection) << 16) | NavMeshPolyRef(index & 0xFFFF);
    }
    static uint32_t DecodePolyIndex(NavMeshPolyRef ref) { return uint32_t(ref & 0xFFFF); }
    static uint32_t DecodeKind(NavMeshPolyRef ref) { return uint32_t((ref >> 16) & 0xF); }
    static uint32_t DecodeTileIndex(NavMeshPolyRef ref) { return uint32_t((ref >> 20) & 0x0FFFFFFF); }
    static uint32_t DecodeSalt(NavMeshPolyRef ref) { return uint32_t(ref >> 48); }
    static bool IsConnectionRef(NavMeshPolyRef ref) { return DecodeKind(ref) == kNavMeshPolyRefKindConnection; }

    // --- polygon search ---
    // Hands every polygon whose bounds overlap the box to the callback, tile by tile (row, then
    // column, then hash chain). A non-finite box finds nothing. Success.
    NavMeshStatus QueryPolygons(const Vector3f& center, const Vector3f& extents, NavMeshPolyQueryCallback* callback) const;
    void QueryPolygonsInTile(const NavMeshTile* tile, const Vector3f& center, const Vector3f& extents, NavMeshPolyQueryCallback* callback) const;
    // The polygon in the box whose detail surface comes nearest to the centre (3D), with that
    // point; 0 when the box holds none.
    NavMeshPolyRef FindNearestPolygonUnfiltered(const Vector3f& center, const Vector3f& extents, Vector3f* nearest) const;

    // --- links ---
    // The points along a polygon edge where the detail surface bends, ends included, at most
    // maxPoints of them (2 to kEdgeProfileBuildPoints); the flattest inner points go first.
    void BuildEdgeProfile(const NavMeshTile* tile, int poly, int edge, NavMeshEdgeProfile* profile,
                          int maxPoints = kEdgeProfileMaxPoints) const;
    // The polygons of tile B whose border edges on side `side` meet the profiled edge, at most
    // maxPolys (first matching edge of each polygon, in polygon order), with their spans along the
    // border (two floats each); returns how many were written.
    int FindConnectingPolys(const NavMeshTile* tileB, const NavMeshEdgeProfile& profile, int side, NavMeshPolyRef* refs,
                            float* spans, int maxPolys) const;

    // --- off-mesh connections ---
    // Snaps both ends to the loaded tiles; 0 when no tile is loaded, no slot can be had or the area
    // is 32 or more.
    NavMeshPolyRef AddOffMeshConnection(const NavMeshOffMeshConnectionParams& params);
    // Invalid parameter for a reference that is not a live connection.
    NavMeshStatus RemoveOffMeshConnection(NavMeshPolyRef ref);
    // Removes every active connection without moving the change counter.
    void RemoveAllOffMeshConnections();
    const NavMeshOffMeshConnection* GetOffMeshConnection(NavMeshPolyRef ref) const;
    // A negative cost stores -1. Both setters move the change counter.
    NavMeshStatus SetOffMeshConnectionCostOverride(NavMeshPolyRef ref, float cost);
    NavMeshStatus SetOffMeshConnectionUserData(NavMeshPolyRef ref, uint32_t flags);
    NavMeshStatus GetOffMeshConnectionUserId(NavMeshPolyRef ref, uint32_t* userId) const;
    // The connection's given positions in the order of travel from previousRef: failure when the
    // connection has no link to previousRef (so always for 0).
    NavMeshStatus GetOffMeshConnectionEndPoints(NavMeshPolyRef previousRef, NavMeshPolyRef connectionRef, Vector3f* start, Vector3f* end) const;
    // Snaps the unconnected ends of every active connection.
    void RetryOffMeshConnections();
    const NavMeshOffMeshConnection* GetFirstOffMeshConnection() const;
    const NavMeshOffMeshConnection* GetNextOffMeshConnection(const NavMeshOffMeshConnection* connection) const;
    // The side (0 to 7) of a point outside the box in x and z, -1 inside.
    static int ClassifyOffMeshPoint(const Vector3f& point, const Vector3f& boxMin, const Vector3f& boxMax);

    // Moved on by every connection change (add, remove, cost, flags; never 0); tiles leave it.
    uint32_t GetChangeCounter() const { return m_ChangeCounter; }

    // Read access for the queries and the runtime.
    const NavMeshLink* GetLink(int32_t index) const { return &m_Links[index]; }
    int32_t GetLinkCapacity() const { return m_LinkCapacity; }
    int32_t GetOffMeshConnectionCapacity() const { return m_ConnectionCapacity; }

private:
    int32_t FindTileIndexAt(int32_t surfaceId, int32_t x, int32_t y) const;
    int GetTileIndicesAt(int32_t x, int32_t y, int32_t* indices, int maxTiles) const;
    bool TakeTileSlot(int32_t* index);
    void ReleaseTileSlot(int32_t index);
    void UnchainTile(int32_t index);

    int32_t AllocLink();
    void FreeLink(int32_t index);
    // A link over a whole edge (internal, or to or from a connection) at the head of a list;
    // skipped when the pool cannot grow.
    void PushWholeEdgeLink(int32_t* head, NavMeshPolyRef to, uint8_t edge);
    int32_t* GetLinkHeadFor(NavMeshPolyRef ref);
    void ConnectIntLinks(int32_t tileIndex);
    void ConnectExtLinks(int32_t tileIndexA, int32_t tileIndexB, int side);
    void RemoveLink(NavMeshPolyRef from, NavMeshPolyRef to);
    void UnconnectLinks(int32_t tileIndex);

    int32_t DecodeConnectionIndex(NavMeshPolyRef ref) const;
    bool TakeConnectionSlot(int32_t* index);
    void ConnectOffMeshConnection(int32_t index);
    void DisconnectOffMeshConnections(int32_t tileIndex);
    void RemovePartnersAndFreeConnectionLinks(int32_t index);
    void BumpChangeCounter();

    // The position hash: heads of chains of tile slots, -1 for empty.
    int32_t m_TileHashSize;
    int32_t m_TileHashMask;
    int32_t* m_TileHash;

    int32_t m_NextFreeTile;
    int32_t m_TileCapacity;
    NavMeshTile* m_Tiles;
    int32_t m_TileCount;
    int64_t m_PolygonCount;

    int32_t m_NextFreeLink;
    int32_t m_LinkCapacity;
    NavMeshLink* m_Links;

    int32_t m_NextFreeConnection;
    int32_t m_ConnectionCapacity;
    NavMeshOffMeshConnection* m_Connections;
    int32_t m_FirstActiveConnection;

    uint32_t m_ChangeCounter;

    int32_t m_TileBoundsMinX;
    int32_t m_TileBoundsMinY;
    int32_t m_TileBoundsMaxX;
    int32_t m_TileBoundsMaxY;

    NavMeshParams m_Params;
};

// A new empty mesh through the allocation hooks, or null.
NavMesh* AllocNavMesh();
// Null is allowed.
void DestroyNavMesh(NavMesh* mesh);
