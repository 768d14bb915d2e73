#include "Runtime/Navigation/NavMesh/Carving/NavMeshCarveMesh.h"

#include <cstring>

namespace
{
float CarveLengthSq(const Vector3f& v)
{
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

float WeldDistanceSq(const Vector3f& a, const Vector3f& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

void RemoveVertexSlot(NavMeshCarvePoly& poly, int slot)
{
    for (int k = slot; k + 1 < poly.vertexCount; ++k)
        poly.vertices[k] = poly.vertices[k + 1];
    --poly.vertexCount;
}
} // namespace

int32_t NavMeshCarveCellCoordinate(float value, float cellSize)
{
    float q = value / cellSize;
    if (!(q >= 0.0f))
        q = q - 0.99999994f;
    // Coordinates come from tile blobs: a value the cell grid cannot hold clamps rather than
    // overflowing the conversion.
    if (!(q > -2147483520.0f))
        return q != q ? 0 : INT32_MIN;
    if (q >= 2147483520.0f)
        return INT32_MAX;
    return static_cast<int32_t>(q);
}

uint32_t NavMeshCarveCellHash(int32_t cx, int32_t cy, int32_t cz)
{
    return uint32_t(cx) * 0x8da6b343u + uint32_t(cy) * 0xd8163841u + uint32_t(cz) * 0xcb1ab31fu;
}

int NavMeshCarveFindWelded(const NavMeshCarveWeldLink* links, const int32_t* buckets, uint32_t bucketMask, const Vector3f& p,
                           float tolerance)
{
    const float cellSize = 10.0f * tolerance;
    const int32_t x0 = NavMeshCarveCellCoordinate(p.x - tolerance, cellSize);
    const int32_t x1 = NavMeshCarveCellCoordinate(p.x + tolerance, cellSize);
    const int32_t y0 = NavMeshCarveCellCoordinate(p.y - tolerance, cellSize);
    const int32_t y1 = NavMeshCarveCellCoordinate(p.y + tolerance, cellSize);
    const int32_t z0 = NavMeshCarveCellCoordinate(p.z - tolerance, cellSize);
    const int32_t z1 = NavMeshCarveCellCoordinate(p.z + tolerance, cellSize);

    float best = tolerance * tolerance;
    int found = -1;
    // 64-bit counters: a clamped cell at the end of the range must not wrap the loop.
    for (int64_t z = z0; z <= z1; ++z)
    {
        for (int64_t y = y0; y <= y1; ++y)
        {
            for (int64_t x = x0; x <= x1; ++x)
            {
                const uint32_t hash = NavMeshCarveCellHash(int32_t(x), int32_t(y), int32_t(z));
                const uint32_t bucket = hash & bucketMask;
                for (int32_t v = buckets[bucket]; v != -1; v = links[v].next)
                {
                    if (links[v].cellHash != hash)
                        continue;
                    const float d = WeldDistanceSq(links[v].position, p);
                    if (d < best)
                    {
                        best = d;
                        found = v;
                    }
                }
            }
        }
    }
    return found;
}

int NavMeshCarveLinkWelded(dynamic_array<NavMeshCarveWeldLink>& links, int32_t* buckets, uint32_t bucketMask, const Vector3f& p,
                           float tolerance)
{
    const float cellSize = 10.0f * tolerance;
    const uint32_t hash = NavMeshCarveCellHash(NavMeshCarveCellCoordinate(p.x, cellSize), NavMeshCarveCellCoordinate(p.y, cellSize),
                                               NavMeshCarveCellCoordinate(p.z, cellSize));
    const uint32_t bucket = hash & bucketMask;
    links.push_back(NavMeshCarveWeldLink{p, hash, buckets[bucket]});
    const int index = static_cast<int>(links.size()) - 1;
    buckets[bucket] = index;
    return index;
}

NavMeshCarveMesh::NavMeshCarveMesh(float tolerance)
    : polys(kMemTempAlloc), verts(kMemTempAlloc), sourcePolys(kMemTempAlloc), m_Tolerance(tolerance)
{
    m_Grid.tolerance = tolerance;
    m_Grid.verts = &verts;
    m_Grid.next.set_memory_label(kMemTempAlloc);
    m_Grid.grownBuckets.set_memory_label(kMemTempAlloc);
    for (int32_t& head : m_Grid.buckets)
        head = -1;
    m_Grid.heads = m_Grid.buckets;
    m_Grid.mask = kWeldBucketCount - 1;
}

void NavMeshCarveMesh::Reserve(unsigned vertexCapacity, unsigned polygonCapacity)
{
    if (verts.capacity() < vertexCapacity)
        verts.reserve(vertexCapacity);
    if (m_Grid.next.capacity() < vertexCapacity)
        m_Grid.next.reserve(vertexCapacity);
    if (polys.capacity() < polygonCapacity)
        polys.reserve(polygonCapacity);
    if (sourcePolys.capacity() < polygonCapacity)
        sourcePolys.reserve(polygonCapacity);
}

int NavMeshCarveMesh::AddVertex(const Vector3f& position)
{
    verts.push_back(position);
    const int index = NavMeshCarveLinkWelded(m_Grid.next, m_Grid.heads, m_Grid.mask, position, m_Grid.tolerance);
    if (m_Grid.next.size() > 2 * size_t(m_Grid.mask + 1))
        GrowWeldBuckets();
    return index;
}

void NavMeshCarveMesh::GrowWeldBuckets()
{
    const size_t count = 4 * size_t(m_Grid.mask + 1);
    dynamic_array<int32_t> grown(count, -1, kMemTempAlloc);
    if (grown.size() != count)
        return;
    const uint32_t mask = static_cast<uint32_t>(count - 1);
    // Relinked in index order, so every chain still runs from its newest vertex.
    for (size_t v = 0; v < m_Grid.next.size(); ++v)
    {
        NavMeshCarveWeldLink& link = m_Grid.next[v];
        const uint32_t bucket = link.cellHash & mask;
        link.next = grown[bucket];
        grown[bucket] = static_cast<int32_t>(v);
    }
    m_Grid.grownBuckets.swap(grown);
    m_Grid.heads = m_Grid.grownBuckets.data();
    m_Grid.mask = mask;
}

int NavMeshCarveMesh::FindOrAddVertex(const Vector3f& position)
{
    const int found = NavMeshCarveFindWelded(m_Grid.next.data(), m_Grid.heads, m_Grid.mask, position, m_Grid.tolerance);
    return found != -1 ? found : AddVertex(position);
}

void NavMeshCarveMesh::AddPolygon(const uint16_t* indices, int sourcePolygon, int count)
{
    NavMeshCarvePoly poly;
    std::memset(&poly, 0, sizeof(poly));
    for (int k = 0; k < count; ++k)
        poly.vertices[k] = indices[k];
    poly.vertexCount = static_cast<uint8_t>(count);
    polys.push_back(poly);
    sourcePolys.push_back(sourcePolygon);
}

NavMeshCarvePoly NavMeshCarveMesh::MakePolygonFromPositions(const Vector3f* positions, int count, uint8_t modified)
{
    NavMeshCarvePoly poly;
    std::memset(&poly, 0, sizeof(poly));
    poly.vertexCount = static_cast<uint8_t>(count);
    poly.modified = modified;
    for (int k = 0; k < count; ++k)
        poly.vertices[k] = static_cast<uint16_t>(FindOrAddVertex(positions[k]));
    return poly;
}

void NavMeshCarveMesh::AddPolygonFromPositions(const Vector3f* positions, int count, int sourcePolygon, uint8_t modified)
{
    const NavMeshCarvePoly poly = MakePolygonFromPositions(positions, count, modified);
    polys.push_back(poly);
    sourcePolys.push_back(sourcePolygon);
}

void NavMeshCarveMesh::GetPolygonPositions(const NavMeshCarvePoly& poly, dynamic_array<Vector3f>& positions) const
{
    positions.resize_uninitialized(poly.vertexCount);
    for (int k = 0; k < poly.vertexCount; ++k)
        positions[k] = verts[poly.vertices[k]];
}

void NavMeshCarveMesh::RemovePolygon(int index)
{
    const size_t last = polys.size() - 1;
    polys[index] = polys[last];
    sourcePolys[index] = sourcePolys[last];
    polys.resize_uninitialized(last);
    sourcePolys.resize_uninitialized(last);
}

// --- clean-up ---

bool NavMeshCarveMesh::CleanUp()
{
    RemoveDegeneratePolygons();
    RemoveDuplicateVertices();
    CompactVertices();
    return BuildAdjacency();
}

void NavMeshCarveMesh::RemoveDegeneratePolygons()
{
    const float slender = 0.01f * m_Tolerance;
    const float slenderSq = slender * slender;
    size_t i = 0;
    while (i < polys.size())
    {
        const NavMeshCarvePoly& poly = polys[i];
        const int n = poly.vertexCount;
        if (n <= 2)
        {
            CollapsePolygon(static_cast<int>(i));
            continue;
        }
        const Vector3f p = verts[poly.vertices[0]];
        float area = 0.0f;
        float maxSq = 0.0f;
        for (int k = 2; k < n; ++k)
        {
            const Vector3f a = verts[poly.vertices[k - 1]] - p;
            const Vector3f b = verts[poly.vertices[k]] - p;
            area += a.z * b.x - a.x * b.z;
            const float la = CarveLengthSq(a), lb = CarveLengthSq(b);
            if (la > maxSq)
                maxSq = la;
            if (lb > maxSq)
                maxSq = lb;
        }
        if (area > 0.0f && area * area > slenderSq * maxSq)
            ++i;
        else
            CollapsePolygon(static_cast<int>(i));
    }
}

void NavMeshCarveMesh::CollapsePolygon(int index)
{
    const NavMeshCarvePoly& poly = polys[index];
    int n = poly.vertexCount;
    uint16_t vertexList[NavMeshCarvePoly::kMaxVertices];
    float lengthSq[NavMeshCarvePoly::kMaxVertices];
    for (int k = 0; k < n; ++k)
        vertexList[k] = poly.vertices[k];
    for (int k = 0; k < n; ++k)
        lengthSq[k] = WeldDistanceSq(verts[vertexList[k]], verts[vertexList[(k + 1) % n]]);

    const float toleranceSq = m_Tolerance * m_Tolerance;
    while (n > 2)
    {
        int m = 0;
        for (int k = 1; k < n; ++k)
        {
            if (lengthSq[k] < lengthSq[m])
                m = k;
        }
        if (lengthSq[m] > toleranceSq)
            break;
        const uint16_t a = vertexList[m];
        const uint16_t b = vertexList[(m + 1) % n];
        if (a != b)
            ReplaceVertexIndex(a, b);
        for (int k = m; k + 1 < n; ++k)
        {
            vertexList[k] = vertexList[k + 1];
            lengthSq[k] = lengthSq[k + 1];
        }
        --n;
    }
    RemovePolygon(index);
}

void NavMeshCarveMesh::ReplaceVertexIndex(uint16_t oldIndex, uint16_t newIndex)
{
    for (NavMeshCarvePoly& poly : polys)
    {
        for (int k = 0; k < poly.vertexCount; ++k)
        {
            if (poly.vertices[k] == oldIndex)
                poly.vertices[k] = newIndex;
        }
    }
}

void NavMeshCarveMesh::RemoveDuplicateVertices()
{
    size_t i = 0;
    while (i < polys.size())
    {
        NavMeshCarvePoly& poly = polys[i];
        int k = 0;
        while (k < poly.vertexCount)
        {
            const int next = k + 1 == poly.vertexCount ? 0 : k + 1;
            if (poly.vertexCount > 1 && poly.vertices[next] == poly.vertices[k])
                RemoveVertexSlot(poly, next);
            else
                ++k;
        }
        if (poly.vertexCount <= 2)
            RemovePolygon(static_cast<int>(i));
        else
            ++i;
    }
}

void NavMeshCarveMesh::CompactVertices()
{
    dynamic_array<int32_t> remap(verts.size(), -1, kMemTempAlloc);
    dynamic_array<Vector3f> compacted(kMemTempAlloc);
    compacted.reserve(verts.size());
    for (NavMeshCarvePoly& poly : polys)
    {
        for (int k = 0; k < poly.vertexCount; ++k)
        {
            const uint16_t old = poly.vertices[k];
            if (remap[old] == -1)
            {
                remap[old] = static_cast<int32_t>(compacted.size());
                compacted.push_back(verts[old]);
            }
            poly.vertices[k] = static_cast<uint16_t>(remap[old]);
        }
    }
    verts.swap(compacted);
}

bool NavMeshCarveMesh::BuildEdges(dynamic_array<NavMeshCarveEdge>& edges) const
{
    size_t possible = 0;
    for (const NavMeshCarvePoly& poly : polys)
    {
        for (int prev = poly.vertexCount - 1, cur = 0; cur < poly.vertexCount; prev = cur++)
            possible += poly.vertices[prev] < poly.vertices[cur] ? 1 : 0;
    }
    // The chains are threaded through 16-bit indices with 0xffff as their end.
    edges.clear();
    if (possible > kNoNeighbourEdge || polys.size() > kNoNeighbourEdge)
        return false;
    edges.reserve(possible);
    dynamic_array<uint16_t> firstEdge(verts.size(), uint16_t(kNoNeighbourEdge), kMemTempAlloc);
    dynamic_array<uint16_t> nextEdge(possible, uint16_t(kNoNeighbourEdge), kMemTempAlloc);

    for (size_t i = 0; i < polys.size(); ++i)
    {
        const NavMeshCarvePoly& poly = polys[i];
        for (int prev = poly.vertexCount - 1, cur = 0; cur < poly.vertexCount; prev = cur++)
        {
            const uint16_t v0 = poly.vertices[prev], v1 = poly.vertices[cur];
            if (v0 >= v1)
                continue;
            const uint16_t index = static_cast<uint16_t>(edges.size());
            edges.push_back(NavMeshCarveEdge{{v0, v1}, {uint16_t(i), uint16_t(kNoNeighbourEdge)},
                                             {uint16_t(prev), uint16_t(kNoNeighbourEdge)}});
            nextEdge[index] = firstEdge[v0];
            firstEdge[v0] = index;
        }
    }
    for (size_t i = 0; i < polys.size(); ++i)
    {
        const NavMeshCarvePoly& poly = polys[i];
        for (int prev = poly.vertexCount - 1, cur = 0; cur < poly.vertexCount; prev = cur++)
        {
            const uint16_t v0 = poly.vertices[cur], v1 = poly.vertices[prev];
            if (v1 <= v0)
                continue;
            for (uint16_t e = firstEdge[v0]; e != kNoNeighbourEdge; e = nextEdge[e])
            {
                NavMeshCarveEdge& edge = edges[e];
                if (edge.vertex[1] == v1)
                {
                    edge.poly[1] = uint16_t(i);
                    edge.edge[1] = uint16_t(prev);
                    break;
                }
            }
        }
    }
    return true;
}

bool NavMeshCarveMesh::BuildAdjacency()
{
    dynamic_array<NavMeshCarveEdge> edges(kMemTempAlloc);
    if (!BuildEdges(edges))
        return false;
    for (const NavMeshCarveEdge& edge : edges)
    {
        if (edge.edge[1] == kNoNeighbourEdge)
            continue;
        polys[edge.poly[0]].neighbours[edge.edge[0]] = static_cast<uint16_t>(edge.poly[1] + 1);
        polys[edge.poly[1]].neighbours[edge.edge[1]] = static_cast<uint16_t>(edge.poly[0] + 1);
    }
    return true;
}
