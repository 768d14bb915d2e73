#include "Runtime/Navigation/NavMesh/NavMesh.h"

#include "Runtime/Navigation/NavMesh/NavMeshAllocation.h"
#include "Runtime/Navigation/NavMesh/NavMeshSlotTable.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Tile positions beyond this never come out of WorldToTile, so no query could reach such a tile.
const int32_t kNavMeshMaxTileCoordinate = 1 << 24;

// References keep 28 bits for the tile slot.
const int32_t kNavMeshMaxTileSlots = 1 << 28;

// The tile grid offsets of directions 0 to 7.
const int kNavMeshSideOffsetX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
const int kNavMeshSideOffsetY[8] = {0, 1, 1, 1, 0, -1, -1, -1};

uint32_t NavMeshTileHashBucket(int32_t x, int32_t y, int32_t mask)
{
    const uint32_t h1 = 0x8DA6B343u;
    const uint32_t h2 = 0xD8163841u;
    return (h1 * uint32_t(x) + h2 * uint32_t(y)) & uint32_t(mask);
}

bool NavMeshTileIsFinite(const float* values, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (!std::isfinite(values[i]))
            return false;
    }
    return true;
}

// Everything the queries index by: checked once, so that no lookup needs a check afterwards.
bool NavMeshTileContentsAreSound(const uint8_t* data, const NavMeshTileHeader& header, const NavMeshTileLayout& layout)
{
    if (header.detailMeshCount != header.polyCount)
        return false;
    // References keep 16 bits for the polygon index.
    if (header.polyCount > 0xFFFF)
        return false;
    if (header.x < -kNavMeshMaxTileCoordinate || header.x > kNavMeshMaxTileCoordinate || header.y < -kNavMeshMaxTileCoordinate ||
        header.y > kNavMeshMaxTileCoordinate)
        return false;
    if (!NavMeshTileIsFinite(header.bmin, 3) || !NavMeshTileIsFinite(header.bmax, 3) || !NavMeshTileIsFinite(&header.bvQuantFactor, 1))
        return false;

    const NavMeshPoly* polys = reinterpret_cast<const NavMeshPoly*>(data + layout.polysOffset);
    const NavMeshDetailMesh* detailMeshes = reinterpret_cast<const NavMeshDetailMesh*>(data + layout.detailMeshesOffset);
    const NavMeshDetailTriangle* detailTris = reinterpret_cast<const NavMeshDetailTriangle*>(data + layout.detailTrisOffset);
    for (int32_t p = 0; p < header.polyCount; ++p)
    {
        const NavMeshPoly& poly = polys[p];
        if (poly.vertCount < 3 || poly.vertCount > kNavMeshMaxPolygonVertices)
            return false;
        if (poly.area >= kNavMeshAreaCount)
            return false;
        for (int k = 0; k < poly.vertCount; ++k)
        {
            if (poly.verts[k] >= header.vertCount)
                return false;
            const uint16_t code = poly.neis[k];
            if ((code & kNavMeshPortalEdgeBit) != 0)
            {
                if ((code & 0xFF) > 7)
                    return false;
            }
            else if (code != 0 && int32_t(code - 1) >= header.polyCount)
                return false;
        }
        const NavMeshDetailMesh& detail = detailMeshes[p];
        if (uint64_t(detail.vertBase) + detail.vertCount > uint64_t(header.detailVertCount))
            return false;
        if (uint64_t(detail.triBase) + detail.triCount > uint64_t(header.detailTriCount))
            return false;
        for (uint32_t t = 0; t < detail.triCount; ++t)
        {
            const NavMeshDetailTriangle& tri = detailTris[detail.triBase + t];
            for (int k = 0; k < 3; ++k)
            {
                if (tri.verts[k] >= poly.vertCount &&
                    uint64_t(detail.vertBase) + (tri.verts[k] - poly.vertCount) >= uint64_t(header.detailVertCount))
                    return false;
            }
        }
    }

    const NavMeshBVNode* nodes = reinterpret_cast<const NavMeshBVNode*>(data + layout.bvTreeOffset);
    for (int32_t n = 0; n < header.bvNodeCount; ++n)
    {
        const int32_t i = nodes[n].i;
        if (i >= header.polyCount)
            return false;
        if (i < 0 && int64_t(i) < -int64_t(header.bvNodeCount))
            return false;
    }
    return true;
}
} // namespace

NavMesh::NavMesh()
    : m_TileHashSize(0)
    , m_TileHashMask(0)
    , m_TileHash(nullptr)
    , m_NextFreeTile(-1)
    , m_TileCapacity(0)
    , m_Tiles(nullptr)
    , m_TileCount(0)
    , m_PolygonCount(0)
    , m_NextFreeLink(-1)
    , m_LinkCapacity(0)
    , m_Links(nullptr)
    , m_NextFreeConnection(-1)
    , m_ConnectionCapacity(0)
    , m_Connections(nullptr)
    , m_FirstActiveConnection(-1)
    , m_ChangeCounter(1)
    , m_TileBoundsMinX(INT32_MAX)
    , m_TileBoundsMinY(INT32_MAX)
    , m_TileBoundsMaxX(INT32_MIN)
    , m_TileBoundsMaxY(INT32_MIN)
    , m_Params()
{
}

NavMesh::~NavMesh()
{
    for (int32_t i = 0; i < m_TileCapacity; ++i)
    {
        NavMeshTile& tile = m_Tiles[i];
        if (tile.header == nullptr)
            continue;
        if ((tile.flags & kNavMeshTileFreeData) != 0)
            NavFree(tile.data);
        NavFree(tile.linkHeads);
    }
    NavFree(m_TileHash);
    NavFree(m_Connections);
    NavFree(m_Links);
    NavFree(m_Tiles);
}

NavMeshStatus NavMesh::Init(const NavMeshParams& params)
{
    m_Params = params;
    int32_t* hash = static_cast<int32_t*>(NavAlloc(sizeof(int32_t) * kTileHashSize));
    if (hash == nullptr)
        return kNavMeshFailure | kNavMeshOutOfMemory;
    NavFree(m_TileHash);
    m_TileHash = hash;
    m_TileHashSize = kTileHashSize;
    m_TileHashMask = kTileHashSize - 1;
    for (int32_t i = 0; i < m_TileHashSize; ++i)
        m_TileHash[i] = -1;
    return kNavMeshSuccess;
}

// --- tiles ---

bool NavMesh::IsTileDataValid(const uint8_t* data, int32_t dataSize)
{
    if (data == nullptr || (reinterpret_cast<uintptr_t>(data) & 3) != 0 || dataSize < int32_t(sizeof(NavMeshTileHeader)))
        return false;
    const NavMeshTileHeader* header = reinterpret_cast<const NavMeshTileHeader*>(data);
    if (header->magic != kNavMeshTileMagic || header->version != kNavMeshTileVersion)
        return false;
    NavMeshTileLayout layout;
    if (!ComputeNavMeshTileLayout(*header, &layout) || layout.totalSize != int64_t(dataSize))
        return false;
    return NavMeshTileContentsAreSound(data, *header, layout);
}

NavMeshStatus NavMesh::AddTile(uint8_t* data, int32_t dataSize, int32_t flags, int32_t surfaceId, NavMeshPolyRef* result)
{
    if (result != nullptr)
        *result = 0;
    // Sections are read in place: every field must lie on a multiple of its own width.
    if (data == nullptr || (reinterpret_cast<uintptr_t>(data) & 3) != 0 || m_TileHash == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    if (dataSize < int32_t(sizeof(NavMeshTileHeader)))
        return kNavMeshFailure;

    const NavMeshTileHeader* header = reinterpret_cast<const NavMeshTileHeader*>(data);
    if (header->magic != kNavMeshTileMagic)
        return kNavMeshFailure | kNavMeshWrongMagic;
    if (header->version != kNavMeshTileVersion)
        return kNavMeshFailure | kNavMeshWrongVersion;
    if (FindTileIndexAt(surfaceId, header->x, header->y) >= 0)
        return kNavMeshFailure;
    NavMeshTileLayout layout;
    if (!ComputeNavMeshTileLayout(*header, &layout) || layout.totalSize != int64_t(dataSize))
        return kNavMeshFailure;
    if (!NavMeshTileContentsAreSound(data, *header, layout))
        return kNavMeshFailure;

    int32_t* linkHeads = nullptr;
    if (header->polyCount > 0)
    {
        linkHeads = static_cast<int32_t*>(NavAlloc(sizeof(int32_t) * size_t(header->polyCount)));
        if (linkHeads == nullptr)
            return kNavMeshFailure | kNavMeshOutOfMemory;
        for (int32_t i = 0; i < header->polyCount; ++i)
            linkHeads[i] = -1;
    }
    int32_t index;
    if (!TakeTileSlot(&index))
    {
        NavFree(linkHeads);
        return kNavMeshFailure | kNavMeshOutOfMemory;
    }

    NavMeshTile& tile = m_Tiles[index];
    const uint32_t bucket = NavMeshTileHashBucket(header->x, header->y, m_TileHashMask);
    tile.next = m_TileHash[bucket];
    m_TileHash[bucket] = index;

    tile.surfaceId = surfaceId;
    tile.header = header;
    tile.linkHeads = linkHeads;
    tile.verts = reinterpret_cast<const Vector3f*>(data + layout.vertsOffset);
    tile.polys = reinterpret_cast<const NavMeshPoly*>(data + layout.polysOffset);
    tile.detailMeshes = reinterpret_cast<const NavMeshDetailMesh*>(data + layout.detailMeshesOffset);
    tile.detailVerts = reinterpret_cast<const Vector3f*>(data + layout.detailVertsOffset);
    tile.detailTris = reinterpret_cast<const NavMeshDetailTriangle*>(data + layout.detailTrisOffset);
    tile.bvTree = header->bvNodeCount > 0 ? reinterpret_cast<const NavMeshBVNode*>(data + layout.bvTreeOffset) : nullptr;
    tile.data = data;
    tile.dataSize = dataSize;
    tile.flags = flags;

    ConnectIntLinks(index);

    // Tiles of the same surface at the same position (layers) link on any side.
    int32_t neighbours[kMaxTilesAtPosition];
    int count = GetTileIndicesAt(header->x, header->y, neighbours, kMaxTilesAtPosition);
    for (int i = 0; i < count; ++i)
    {
        if (neighbours[i] == index || m_Tiles[neighbours[i]].surfaceId != surfaceId)
            continue;
        ConnectExtLinks(index, neighbours[i], -1);
        ConnectExtLinks(neighbours[i], index, -1);
    }
    for (int side = 0; side < 8; ++side)
    {
        count = GetTileIndicesAt(header->x + kNavMeshSideOffsetX[side], header->y + kNavMeshSideOffsetY[side], neighbours,
                                 kMaxTilesAtPosition);
        for (int i = 0; i < count; ++i)
        {
            if (m_Tiles[neighbours[i]].surfaceId != surfaceId)
                continue;
            ConnectExtLinks(index, neighbours[i], side);
            ConnectExtLinks(neighbours[i], index, NavMeshOppositeSide(side));
        }
    }

    // The tile counts and widens the bounds before connections are snapped, so that the snapping's
    // box query can reach it.
    ++m_TileCount;
    m_PolygonCount += header->polyCount;
    if (header->x < m_TileBoundsMinX)
        m_TileBoundsMinX = header->x;
    if (header->y < m_TileBoundsMinY)
        m_TileBoundsMinY = header->y;
    if (header->x > m_TileBoundsMaxX)
        m_TileBoundsMaxX = header->x;
    if (header->y > m_TileBoundsMaxY)
        m_TileBoundsMaxY = header->y;

    RetryOffMeshConnections();

    if (result != nullptr)
        *result = EncodeTileRef(&m_Tiles[index]);
    return kNavMeshSuccess;
}

NavMeshStatus NavMesh::RemoveTile(NavMeshPolyRef ref, uint8_t** data, int32_t* dataSize)
{
    if (data != nullptr)
        *data = nullptr;
    if (dataSize != nullptr)
        *dataSize = 0;
    if (ref == 0 || DecodeKind(ref) != kNavMeshPolyRefKindPolygon)
        return kNavMeshFailure | kNavMeshInvalidParam;
    const uint32_t index = DecodeTileIndex(ref);
    if (index >= uint32_t(m_TileCapacity) || m_Tiles[index].salt != DecodeSalt(ref) || m_Tiles[index].header == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;

    UnchainTile(int32_t(index));
    UnconnectLinks(int32_t(index));
    DisconnectOffMeshConnections(int32_t(index));

    NavMeshTile& tile = m_Tiles[index];
    m_PolygonCount -= tile.header->polyCount;
    if ((tile.flags & kNavMeshTileFreeData) != 0)
    {
        NavFree(tile.data);
    }
    else
    {
        if (data != nullptr)
            *data = tile.data;
        if (dataSize != nullptr)
            *dataSize = tile.dataSize;
    }
    NavFree(tile.linkHeads);
    ReleaseTileSlot(int32_t(index));
    --m_TileCount;
    return kNavMeshSuccess;
}

NavMeshPolyRef NavMesh::FindTileRef(int32_t surfaceId, int32_t x, int32_t y) const
{
    const int32_t index = FindTileIndexAt(surfaceId, x, y);
    return index >= 0 ? EncodeTileRef(&m_Tiles[index]) : 0;
}

const NavMeshTile* NavMesh::GetTileAt(int32_t surfaceId, int32_t x, int32_t y) const
{
    const int32_t index = FindTileIndexAt(surfaceId, x, y);
    return index >= 0 ? &m_Tiles[index] : nullptr;
}

int NavMesh::GetTilesAt(int32_t x, int32_t y, const NavMeshTile** tiles, int maxTiles) const
{
    int32_t indices[kMaxTilesAtPosition];
    const int count = GetTileIndicesAt(x, y, indices, maxTiles < kMaxTilesAtPosition ? maxTiles : kMaxTilesAtPosition);
    for (int i = 0; i < count; ++i)
        tiles[i] = &m_Tiles[indices[i]];
    return count;
}

int NavMesh::GetNeighbourTilesAt(int32_t x, int32_t y, int side, const NavMeshTile** tiles, int maxTiles) const
{
    if (side < 0 || side > 7)
        return 0;
    return GetTilesAt(x + kNavMeshSideOffsetX[side], y + kNavMeshSideOffsetY[side], tiles, maxTiles);
}

const NavMeshTile* NavMesh::GetTileFromRef(NavMeshPolyRef ref) const
{
    if (ref == 0)
        return nullptr;
    const uint32_t index = DecodeTileIndex(ref);
    if (index >= uint32_t(m_TileCapacity))
        return nullptr;
    const NavMeshTile& tile = m_Tiles[index];
    if (tile.salt != DecodeSalt(ref) || tile.header == nullptr)
        return nullptr;
    return &tile;
}

NavMeshPolyRef NavMesh::EncodeTileRef(const NavMeshTile* tile) const
{
    if (tile == nullptr)
        return 0;
    return EncodePolyRef(tile->salt, uint32_t(tile - m_Tiles), 0);
}

void NavMesh::WorldToTile(const Vector3f& position, int32_t* x, int32_t* y) const
{
    const float limit = float(kNavMeshMaxTileCoordinate);
    float qx = position.x / m_Params.tileSize;
    float qz = position.z / m_Params.tileSize;
    // Written so that NaN lands on the lower limit instead of reaching the integer conversion.
    qx = qx >= -limit ? (qx <= limit ? qx : limit) : -limit;
    qz = qz >= -limit ? (qz <= limit ? qz : limit) : -limit;
    *x = int32_t(floorf(qx));
    *y = int32_t(floorf(qz));
}

int32_t NavMesh::FindTileIndexAt(int32_t surfaceId, int32_t x, int32_t y) const
{
    if (m_TileHash == nullptr)
        return -1;
    for (int32_t index = m_TileHash[NavMeshTileHashBucket(x, y, m_TileHashMask)]; index >= 0; index = m_Tiles[index].next)
    {
        const NavMeshTile& tile = m_Tiles[index];
        if (tile.header != nullptr && tile.header->x == x && tile.header->y == y && tile.surfaceId == surfaceId)
            return index;
    }
    return -1;
}

int NavMesh::GetTileIndicesAt(int32_t x, int32_t y, int32_t* indices, int maxTiles) const
{
    if (m_TileHash == nullptr)
        return 0;
    int count = 0;
    for (int32_t index = m_TileHash[NavMeshTileHashBucket(x, y, m_TileHashMask)]; index >= 0 && count < maxTiles;
         index = m_Tiles[index].next)
    {
        const NavMeshTile& tile = m_Tiles[index];
        if (tile.header != nullptr && tile.header->x == x && tile.header->y == y)
            indices[count++] = index;
    }
    return count;
}

bool NavMesh::TakeTileSlot(int32_t* index)
{
    if (m_NextFreeTile < 0)
    {
        int32_t oldCapacity = m_TileCapacity;
        if (!GrowNavMeshSlotTable(reinterpret_cast<void**>(&m_Tiles), &m_TileCapacity, sizeof(NavMeshTile), kNavMeshMaxTileSlots))
            return false;
        for (int32_t i = oldCapacity; i < m_TileCapacity; ++i)
        {
            NavMeshTile& tile = m_Tiles[i];
            memset(&tile, 0, sizeof(tile));
            tile.salt = 1;
            tile.next = i + 1 < m_TileCapacity ? i + 1 : -1;
        }
        m_NextFreeTile = oldCapacity;
    }
    *index = m_NextFreeTile;
    m_NextFreeTile = m_Tiles[*index].next;
    m_Tiles[*index].next = -1;
    return true;
}

void NavMesh::ReleaseTileSlot(int32_t index)
{
    NavMeshTile& tile = m_Tiles[index];
    tile.header = nullptr;
    tile.linkHeads = nullptr;
    tile.polys = nullptr;
    tile.verts = nullptr;
    tile.detailMeshes = nullptr;
    tile.detailVerts = nullptr;
    tile.detailTris = nullptr;
    tile.bvTree = nullptr;
    tile.data = nullptr;
    tile.dataSize = 0;
    tile.flags = 0;
    tile.salt = NextNavMeshSalt(tile.salt);
    tile.next = m_NextFreeTile;
    m_NextFreeTile = index;
}

void NavMesh::UnchainTile(int32_t index)
{
    const NavMeshTile& tile = m_Tiles[index];
    int32_t* link = &m_TileHash[NavMeshTileHashBucket(tile.header->x, tile.header->y, m_TileHashMask)];
    while (*link >= 0)
    {
        if (*link == index)
        {
            *link = tile.next;
            return;
        }
        link = &m_Tiles[*link].next;
    }
}

// --- polygons ---

NavMeshStatus NavMesh::GetTileAndPoly(NavMeshPolyRef ref, const NavMeshTile** tile, const NavMeshPoly** poly) const
{
    *tile = nullptr;
    *poly = nullptr;
    if (ref == 0)
        return kNavMeshFailure;
    const uint32_t kind = DecodeKind(ref);
    if (kind == kNavMeshPolyRefKindConnection)
        return kNavMeshSuccess;
    if (kind != kNavMeshPolyRefKindPolygon)
        return kNavMeshFailure | kNavMeshInvalidParam;
    const uint32_t index = DecodeTileIndex(ref);
    if (index >= uint32_t(m_TileCapacity))
        return kNavMeshFailure | kNavMeshInvalidParam;
    const NavMeshTile& slot = m_Tiles[index];
    if (slot.salt != DecodeSalt(ref) || slot.header == nullptr || DecodePolyIndex(ref) >= uint32_t(slot.header->polyCount))
        return kNavMeshFailure | kNavMeshInvalidParam;
    *tile = &slot;
    *poly = &slot.polys[DecodePolyIndex(ref)];
    return kNavMeshSuccess;
}

void NavMesh::GetTileAndPolyUnchecked(NavMeshPolyRef ref, const NavMeshTile** tile, const NavMeshPoly** poly) const
{
    if (DecodeKind(ref) != kNavMeshPolyRefKindPolygon)
    {
        *tile = nullptr;
        *poly = nullptr;
        return;
    }
    *tile = &m_Tiles[DecodeTileIndex(ref)];
    *poly = &(*tile)->polys[DecodePolyIndex(ref)];
}

bool NavMesh::IsValidRef(NavMeshPolyRef ref) const
{
    if (ref == 0)
        return false;
    const uint32_t kind = DecodeKind(ref);
    if (kind == kNavMeshPolyRefKindConnection)
        return DecodeConnectionIndex(ref) >= 0;
    if (kind != kNavMeshPolyRefKindPolygon)
        return false;
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    return !NavMeshStatusFailed(GetTileAndPoly(ref, &tile, &poly));
}

uint32_t NavMesh::GetPolygonUserData(NavMeshPolyRef ref) const
{
    uint32_t flags;
    uint8_t area;
    GetPolygonUserDataAndArea(ref, &flags, &area);
    return flags;
}

uint8_t NavMesh::GetPolygonArea(NavMeshPolyRef ref) const
{
    uint32_t flags;
    uint8_t area;
    GetPolygonUserDataAndArea(ref, &flags, &area);
    return area;
}

void NavMesh::GetPolygonUserDataAndArea(NavMeshPolyRef ref, uint32_t* flags, uint8_t* area) const
{
    *flags = 0;
    *area = 0;
    if (IsConnectionRef(ref))
    {
        const int32_t index = DecodeConnectionIndex(ref);
        if (index < 0)
            return;
        *flags = m_Connections[index].flags;
        *area = m_Connections[index].area;
        return;
    }
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavMeshStatusFailed(GetTileAndPoly(ref, &tile, &poly)) || poly == nullptr)
        return;
    *flags = poly->flags;
    *area = poly->area;
}

int NavMesh::GetPolygonGeometry(NavMeshPolyRef ref, Vector3f* verts, NavMeshPolyRef* neighbours, int maxNeighboursPerEdge) const
{
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavMeshStatusFailed(GetTileAndPoly(ref, &tile, &poly)) || poly == nullptr)
        return 0;
    const int count = poly->vertCount;
    for (int i = 0; i < count; ++i)
        verts[i] = tile->verts[poly->verts[i]];
    if (neighbours == nullptr || maxNeighboursPerEdge <= 0)
        return count;
    for (int i = 0; i < count * maxNeighboursPerEdge; ++i)
        neighbours[i] = 0;
    for (int32_t l = tile->linkHeads[DecodePolyIndex(ref)]; l >= 0; l = m_Links[l].next)
    {
        const NavMeshLink& link = m_Links[l];
        if (DecodeKind(link.ref) != kNavMeshPolyRefKindPolygon || link.edge >= count)
            continue;
        NavMeshPolyRef* group = neighbours + link.edge * maxNeighboursPerEdge;
        for (int k = 0; k < maxNeighboursPerEdge; ++k)
        {
            if (group[k] == 0)
            {
                group[k] = link.ref;
                break;
            }
        }
    }
    return count;
}

const NavMeshLink* NavMesh::GetFirstLink(NavMeshPolyRef ref) const
{
    int32_t first = -1;
    if (IsConnectionRef(ref))
    {
        const int32_t index = DecodeConnectionIndex(ref);
        if (index < 0)
            return nullptr;
        first = m_Connections[index].firstLink;
    }
    else
    {
        const NavMeshTile* tile;
        const NavMeshPoly* poly;
        if (NavMeshStatusFailed(GetTileAndPoly(ref, &tile, &poly)) || poly == nullptr)
            return nullptr;
        first = tile->linkHeads[DecodePolyIndex(ref)];
    }
    return first >= 0 ? &m_Links[first] : nullptr;
}

NavMesh* AllocNavMesh()
{
    void* memory = NavAlloc(sizeof(NavMesh));
    if (memory == nullptr)
        return nullptr;
    return new (memory) NavMesh();
}

void DestroyNavMesh(NavMesh* mesh)
{
    if (mesh == nullptr)
        return;
    mesh->~NavMesh();
    NavFree(mesh);
}
