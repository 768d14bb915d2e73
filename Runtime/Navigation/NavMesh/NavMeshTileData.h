#pragma once
// The byte layout of one navigation tile: a 72-byte header and six sections of fixed-size records,
// back to back, in the byte order of the running machine. Tiles arrive as blobs from navigation
// mesh assets and from the carving rebuild; the navigation mesh reads them in place and never
// writes to them. Every record size is a multiple of 4, so a 4-aligned blob has every field on a
// multiple of its own width.
//
// The two conversion routines turn a blob stored in the opposite byte order into native order (or
// back). Both touch only the bytes they are given and report refusal by their result alone.

#include <cstddef>
#include <cstdint>

enum : int32_t
{
    kNavMeshTileMagic = 0x444E4156,
    kNavMeshTileVersion = 16,
};

inline constexpr int kNavMeshMaxPolygonVertices = 6;
inline constexpr int kNavMeshAreaCount = 32;

// Neighbour codes of a polygon edge: 0 a solid edge, 1 to 0x7FFF polygon (code - 1) of the same
// tile, kNavMeshPortalEdgeBit | side an edge on the tile border towards the tile in that direction.
enum : uint16_t
{
    kNavMeshPortalEdgeBit = 0x8000,
};

// Directions in the tile grid (x, then z): 0 +x, 1 +x+z, 2 +z, 3 -x+z, 4 -x, 5 -x-z, 6 -z, 7 +x-z.
// The opposite of side s is (s + 4) mod 8.
inline int NavMeshOppositeSide(int side)
{
    return (side + 4) & 7;
}

struct NavMeshTileHeader
{
    int32_t magic;
    int32_t version;
    int32_t x;                // column: floor(world x / tile size)
    int32_t y;                // row: floor(world z / tile size)
    int32_t reserved;         // copied by the tile rebuild, never read
    int32_t polyCount;
    int32_t vertCount;
    int32_t detailMeshCount;  // one per polygon
    int32_t detailVertCount;
    int32_t detailTriCount;
    int32_t bvNodeCount;      // 0: no tree
    float bmin[3];
    float bmax[3];
    float bvQuantFactor;      // world units to the 16-bit grid of the tree nodes
};

struct NavMeshPoly
{
    uint16_t verts[kNavMeshMaxPolygonVertices];
    uint16_t neis[kNavMeshMaxPolygonVertices];  // code of edge k, from verts[k] to verts[(k + 1) % vertCount]
    uint32_t flags;                             // tested against a filter's mask; 1 << area in baked tiles
    uint8_t vertCount;
    uint8_t area;
    uint8_t reserved[2];
};

// Record i belongs to polygon i.
struct NavMeshDetailMesh
{
    uint32_t vertBase;
    uint32_t triBase;
    uint16_t vertCount;  // detail vertices beside the polygon's own
    uint16_t triCount;
};

// An index below the polygon's vertCount names polygon vertex verts[v]; a larger one detail vertex
// vertBase + (v - vertCount). Bit 2k of flags marks edge k as part of the polygon's outline.
struct NavMeshDetailTriangle
{
    uint16_t verts[3];
    uint16_t flags;
};

// Stored depth-first, root first. i >= 0: a leaf holding polygon i; i < 0: an inner node whose
// subtree spans -i nodes, itself included.
struct NavMeshBVNode
{
    uint16_t bmin[3];
    uint16_t bmax[3];
    int32_t i;
};

static_assert(sizeof(NavMeshTileHeader) == 72, "the tile header is eighteen 32-bit words");
static_assert(sizeof(NavMeshPoly) == 32, "polygon records are 32 bytes");
static_assert(sizeof(NavMeshDetailMesh) == 12, "detail mesh records are 12 bytes");
static_assert(sizeof(NavMeshDetailTriangle) == 8, "detail triangle records are 8 bytes");
static_assert(sizeof(NavMeshBVNode) == 16, "tree nodes are 16 bytes");

// Where each section starts, from the header's counts.
struct NavMeshTileLayout
{
    int64_t vertsOffset;
    int64_t polysOffset;
    int64_t detailMeshesOffset;
    int64_t detailVertsOffset;
    int64_t detailTrisOffset;
    int64_t bvTreeOffset;
    int64_t totalSize;
};

// False when a count is negative; otherwise fills the layout (sums in 64 bits, so any int32 counts
// give an exact total).
bool ComputeNavMeshTileLayout(const NavMeshTileHeader& header, NavMeshTileLayout* layout);

// Reverses the byte order of the eighteen header words of a blob whose first two words read
// (magic, version) natively or byte-reversed. False, with nothing changed, for any other header
// or fewer than 72 bytes. Touches only the first 72 bytes.
bool dtNavMeshHeaderSwapEndian(uint8_t* data, size_t dataSize);

// Reverses every field of the six sections of a blob whose header reads natively. False, with
// nothing changed, when the header is not native, a count is negative or dataSize differs from
// the size the counts give. The detail record's last word is reversed as one 32-bit word, which is
// how stored opposite-order blobs lay out its two 16-bit counts.
// To reverse a native blob: sections first, then the header; to make a reversed one native: the
// header first, then the sections.
bool dtNavMeshDataSwapEndian(uint8_t* data, size_t dataSize);
