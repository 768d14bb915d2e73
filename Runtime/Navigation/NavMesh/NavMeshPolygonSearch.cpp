#include "Runtime/Navigation/NavMesh/NavMesh.h"

#include "Runtime/Navigation/NavMesh/NavMeshDetailAccess.h"
#include "Runtime/Navigation/NavMesh/NavMeshGeometry.h"

#include <cfloat>
#include <cmath>

namespace
{
const float kNavMeshQueryTileLimit = float(1 << 24);

// floor(value / tileSize) with the quotient held to +-2^24; NaN lands on the lower limit.
int32_t NavQueryTileCoordinate(float value, float tileSize)
{
    float q = value / tileSize;
    q = q >= -kNavMeshQueryTileLimit ? (q <= kNavMeshQueryTileLimit ? q : kNavMeshQueryTileLimit) : -kNavMeshQueryTileLimit;
    return int32_t(floorf(q));
}

// A quantised box corner on the tree's 16-bit grid; out-of-range and NaN values are held to it.
int NavQuantise(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value > 65535.0f)
        return 65535;
    return int(value);
}

float NavClamp(float value, float lo, float hi)
{
    return value < lo ? lo : (value > hi ? hi : value);
}

bool NavBoxIsFinite(const Vector3f& a, const Vector3f& b)
{
    return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z) && std::isfinite(b.x) && std::isfinite(b.y) &&
           std::isfinite(b.z);
}

// Collects polygons and hands them over 32 at a time.
class NavPolyBatch
{
public:
    NavPolyBatch(const NavMeshTile* tile, NavMeshPolyQueryCallback* callback) : m_Tile(tile), m_Callback(callback), m_Count(0) {}

    void Add(NavMeshPolyRef ref, const NavMeshPoly* poly)
    {
        m_Refs[m_Count] = ref;
        m_Polys[m_Count] = poly;
        if (++m_Count == NavMesh::kQueryBatchSize)
            Flush();
    }
    void Flush()
    {
        if (m_Count > 0)
            m_Callback->Process(m_Tile, m_Refs, m_Polys, m_Count);
        m_Count = 0;
    }

private:
    const NavMeshTile* m_Tile;
    NavMeshPolyQueryCallback* m_Callback;
    int m_Count;
    NavMeshPolyRef m_Refs[NavMesh::kQueryBatchSize];
    const NavMeshPoly* m_Polys[NavMesh::kQueryBatchSize];
};

// The unfiltered nearest search: by the closest point on each polygon's detail triangles.
class NavMeshNearestPolyCallback : public NavMeshPolyQueryCallback
{
public:
    NavMeshNearestPolyCallback(const Vector3f& center)
        : m_Center(center), m_NearestRef(0), m_NearestDistanceSq(FLT_MAX), m_NearestPoint(0.0f, 0.0f, 0.0f)
    {
    }

    void Process(const NavMeshTile* tile, const NavMeshPolyRef* refs, const NavMeshPoly* const* polys, int count) override
    {
        for (int i = 0; i < count; ++i)
        {
            const uint32_t polyIndex = uint32_t(polys[i] - tile->polys);
            const NavMeshDetailMesh& detail = tile->detailMeshes[polyIndex];
            float best = FLT_MAX;
            Vector3f bestPoint(0.0f, 0.0f, 0.0f);
            bool found = false;
            for (uint32_t t = 0; t < detail.triCount; ++t)
            {
                const Vector3f* corners[3];
                NavMeshDetailTriangleVertices(*tile, polyIndex, t, corners);
                const Vector3f point = NavMeshGeometry::ClosestPointOnTriangle(m_Center, *corners[0], *corners[1], *corners[2]);
                const float d = NavMeshGeometry::DistanceSq(point, m_Center);
                if (d < best)
                {
                    best = d;
                    bestPoint = point;
                    found = true;
                }
            }
            if (found && best < m_NearestDistanceSq)
            {
                m_NearestDistanceSq = best;
                m_NearestPoint = bestPoint;
                m_NearestRef = refs[i];
            }
        }
    }

    Vector3f m_Center;
    NavMeshPolyRef m_NearestRef;
    float m_NearestDistanceSq;
    Vector3f m_NearestPoint;
};
} // namespace

NavMeshStatus NavMesh::QueryPolygons(const Vector3f& center, const Vector3f& extents, NavMeshPolyQueryCallback* callback) const
{
    const Vector3f boxMin = center - extents;
    const Vector3f boxMax = center + extents;
    if (!NavBoxIsFinite(boxMin, boxMax) || m_TileCount == 0)
        return kNavMeshSuccess;

    int32_t minX = NavQueryTileCoordinate(boxMin.x, m_Params.tileSize);
    int32_t minY = NavQueryTileCoordinate(boxMin.z, m_Params.tileSize);
    int32_t maxX = NavQueryTileCoordinate(boxMax.x, m_Params.tileSize);
    int32_t maxY = NavQueryTileCoordinate(boxMax.z, m_Params.tileSize);
    if (minX < m_TileBoundsMinX)
        minX = m_TileBoundsMinX;
    if (minY < m_TileBoundsMinY)
        minY = m_TileBoundsMinY;
    if (maxX > m_TileBoundsMaxX)
        maxX = m_TileBoundsMaxX;
    if (maxY > m_TileBoundsMaxY)
        maxY = m_TileBoundsMaxY;
    if (minX > maxX || minY > maxY)
        return kNavMeshSuccess;

    int32_t indices[kMaxTilesAtPosition];
    const int64_t cells = (int64_t(maxX) - minX + 1) * (int64_t(maxY) - minY + 1);
    if (cells <= int64_t(m_TileCount))
    {
        for (int32_t y = minY; y <= maxY; ++y)
        {
            for (int32_t x = minX; x <= maxX; ++x)
            {
                const int count = GetTileIndicesAt(x, y, indices, kMaxTilesAtPosition);
                for (int i = 0; i < count; ++i)
                    QueryPolygonsInTile(&m_Tiles[indices[i]], center, extents, callback);
            }
        }
        return kNavMeshSuccess;
    }

    // A range wider than the live tiles: visit only the positions that hold a tile, in the same
    // row, column and chain order, so that a huge box costs what the tiles cost.
    int64_t last = INT64_MIN;
    for (;;)
    {
        int64_t next = INT64_MAX;
        for (int32_t i = 0; i < m_TileCapacity; ++i)
        {
            const NavMeshTileHeader* header = m_Tiles[i].header;
            if (header == nullptr || header->x < minX || header->x > maxX || header->y < minY || header->y > maxY)
                continue;
            const int64_t key = int64_t(header->y) * (int64_t(1) << 32) + (int64_t(header->x) + (int64_t(1) << 31));
            if (key > last && key < next)
                next = key;
        }
        if (next == INT64_MAX)
            break;
        last = next;
        const int32_t y = int32_t(next >> 32);
        const int32_t x = int32_t(int64_t(next & 0xFFFFFFFF) - (int64_t(1) << 31));
        const int count = GetTileIndicesAt(x, y, indices, kMaxTilesAtPosition);
        for (int i = 0; i < count; ++i)
            QueryPolygonsInTile(&m_Tiles[indices[i]], center, extents, callback);
    }
    return kNavMeshSuccess;
}

void NavMesh::QueryPolygonsInTile(const NavMeshTile* tile, const Vector3f& center, const Vector3f& extents,
                                  NavMeshPolyQueryCallback* callback) const
{
    if (tile == nullptr || tile->header == nullptr)
        return;
    const Vector3f boxMin = center - extents;
    const Vector3f boxMax = center + extents;
    const NavMeshPolyRef base = EncodeTileRef(tile);
    const NavMeshTileHeader& header = *tile->header;
    NavPolyBatch batch(tile, callback);

    if (tile->bvTree != nullptr)
    {
        const float* lo = header.bmin;
        const float* hi = header.bmax;
        const float q = header.bvQuantFactor;
        const float clampedMin[3] = {NavClamp(boxMin.x, lo[0], hi[0]) - lo[0], NavClamp(boxMin.y, lo[1], hi[1]) - lo[1],
                                     NavClamp(boxMin.z, lo[2], hi[2]) - lo[2]};
        const float clampedMax[3] = {NavClamp(boxMax.x, lo[0], hi[0]) - lo[0], NavClamp(boxMax.y, lo[1], hi[1]) - lo[1],
                                     NavClamp(boxMax.z, lo[2], hi[2]) - lo[2]};
        uint16_t queryMin[3], queryMax[3];
        for (int a = 0; a < 3; ++a)
        {
            queryMin[a] = uint16_t(NavQuantise(clampedMin[a] * q) & 0xFFFE);
            queryMax[a] = uint16_t(NavQuantise(clampedMax[a] * q + 1.0f) | 1);
        }
        // Every stored node is visited: the nodes are depth-first, so the last one is a leaf.
        const int32_t nodeCount = header.bvNodeCount;
        int32_t n = 0;
        while (n < nodeCount)
        {
            const NavMeshBVNode& node = tile->bvTree[n];
            const bool overlap = queryMin[0] <= node.bmax[0] && queryMax[0] >= node.bmin[0] && queryMin[1] <= node.bmax[1] &&
                                 queryMax[1] >= node.bmin[1] && queryMin[2] <= node.bmax[2] && queryMax[2] >= node.bmin[2];
            const bool leaf = node.i >= 0;
            if (leaf && overlap)
                batch.Add(base | NavMeshPolyRef(node.i), &tile->polys[node.i]);
            if (overlap || leaf)
                ++n;
            else
                n += -node.i;
        }
    }
    else
    {
        for (int32_t p = 0; p < header.polyCount; ++p)
        {
            const NavMeshPoly& poly = tile->polys[p];
            Vector3f polyMin = tile->verts[poly.verts[0]];
            Vector3f polyMax = polyMin;
            for (int k = 1; k < poly.vertCount; ++k)
            {
                polyMin = Min(polyMin, tile->verts[poly.verts[k]]);
                polyMax = Max(polyMax, tile->verts[poly.verts[k]]);
            }
            if (boxMin.x > polyMax.x || boxMax.x < polyMin.x || boxMin.y > polyMax.y || boxMax.y < polyMin.y || boxMin.z > polyMax.z ||
                boxMax.z < polyMin.z)
                continue;
            batch.Add(base | NavMeshPolyRef(p), &poly);
        }
    }
    batch.Flush();
}

NavMeshPolyRef NavMesh::FindNearestPolygonUnfiltered(const Vector3f& center, const Vector3f& extents, Vector3f* nearest) const
{
    NavMeshNearestPolyCallback callback(center);
    QueryPolygons(center, extents, &callback);
    if (nearest != nullptr && callback.m_NearestRef != 0)
        *nearest = callback.m_NearestPoint;
    return callback.m_NearestRef;
}
