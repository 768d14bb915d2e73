#include "Tools/NavMeshDataWriter/NavMeshDataWriter.h"

#include "Runtime/Navigation/NavMesh/NavMeshAllocation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
class NavTileByteSink
{
public:
    NavTileByteSink(std::vector<uint8_t>& bytes, NavMeshTileByteOrder order) : m_Bytes(bytes), m_Reversed(order == NavMeshTileByteOrder::kReversed) {}

    void U16(uint16_t value)
    {
        if (m_Reversed)
            value = uint16_t((value >> 8) | (value << 8));
        Raw(&value, 2);
    }
    void U32(uint32_t value)
    {
        if (m_Reversed)
            value = (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
        Raw(&value, 4);
    }
    void I32(int32_t value) { U32(uint32_t(value)); }
    void F32(float value)
    {
        uint32_t bits;
        memcpy(&bits, &value, 4);
        U32(bits);
    }
    void U8(uint8_t value) { m_Bytes.push_back(value); }
    void Vector(const Vector3f& v)
    {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    void Raw(const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
    }

private:
    std::vector<uint8_t>& m_Bytes;
    bool m_Reversed;
};

struct NavTreeItem
{
    int poly;
    float bmin[3];
    float bmax[3];
};

uint16_t NavTreeQuantise(float value)
{
    if (!(value > 0.0f))
        return 0;
    return value >= 65535.0f ? 65535 : uint16_t(value);
}

void NavTreeSubdivide(std::vector<NavTreeItem>& items, int begin, int end, const NavMeshTileDescription& tile, std::vector<NavMeshBVNode>& nodes)
{
    const int index = int(nodes.size());
    nodes.push_back(NavMeshBVNode());
    float bmin[3] = {items[begin].bmin[0], items[begin].bmin[1], items[begin].bmin[2]};
    float bmax[3] = {items[begin].bmax[0], items[begin].bmax[1], items[begin].bmax[2]};
    for (int i = begin + 1; i < end; ++i)
    {
        for (int a = 0; a < 3; ++a)
        {
            bmin[a] = std::min(bmin[a], items[i].bmin[a]);
            bmax[a] = std::max(bmax[a], items[i].bmax[a]);
        }
    }
    NavMeshBVNode node;
    for (int a = 0; a < 3; ++a)
    {
        node.bmin[a] = NavTreeQuantise(floorf((bmin[a] - tile.bmin[a]) * tile.bvQuantFactor));
        node.bmax[a] = NavTreeQuantise(ceilf((bmax[a] - tile.bmin[a]) * tile.bvQuantFactor));
    }
    if (end - begin == 1)
    {
        node.i = items[begin].poly;
        nodes[index] = node;
        return;
    }
    int axis = 0;
    float longest = bmax[0] - bmin[0];
    for (int a = 1; a < 3; ++a)
    {
        if (bmax[a] - bmin[a] > longest)
        {
            longest = bmax[a] - bmin[a];
            axis = a;
        }
    }
    std::sort(items.begin() + begin, items.begin() + end, [axis](const NavTreeItem& l, const NavTreeItem& r) {
        const float lc = l.bmin[axis] + l.bmax[axis];
        const float rc = r.bmin[axis] + r.bmax[axis];
        return lc < rc || (lc == rc && l.poly < r.poly);
    });
    const int middle = begin + (end - begin) / 2;
    NavTreeSubdivide(items, begin, middle, tile, nodes);
    NavTreeSubdivide(items, middle, end, tile, nodes);
    node.i = -int32_t(nodes.size() - size_t(index));
    nodes[index] = node;
}
} // namespace

std::vector<uint8_t> WriteNavMeshTile(const NavMeshTileDescription& tile, NavMeshTileByteOrder order)
{
    std::vector<uint8_t> bytes;
    NavTileByteSink out(bytes, order);
    out.I32(kNavMeshTileMagic);
    out.I32(kNavMeshTileVersion);
    out.I32(tile.x);
    out.I32(tile.y);
    out.I32(tile.reserved);
    out.I32(int32_t(tile.polys.size()));
    out.I32(int32_t(tile.verts.size()));
    out.I32(int32_t(tile.detailMeshes.size()));
    out.I32(int32_t(tile.detailVerts.size()));
    out.I32(int32_t(tile.detailTris.size()));
    out.I32(int32_t(tile.bvNodes.size()));
    for (int a = 0; a < 3; ++a)
        out.F32(tile.bmin[a]);
    for (int a = 0; a < 3; ++a)
        out.F32(tile.bmax[a]);
    out.F32(tile.bvQuantFactor);

    for (const Vector3f& v : tile.verts)
        out.Vector(v);
    for (const NavMeshPoly& poly : tile.polys)
    {
        for (uint16_t v : poly.verts)
            out.U16(v);
        for (uint16_t n : poly.neis)
            out.U16(n);
        out.U32(poly.flags);
        out.U8(poly.vertCount);
        out.U8(poly.area);
        out.U8(poly.reserved[0]);
        out.U8(poly.reserved[1]);
    }
    for (const NavMeshDetailMesh& detail : tile.detailMeshes)
    {
        out.U32(detail.vertBase);
        out.U32(detail.triBase);
        // Stored opposite-order blobs reverse the two counts as one 32-bit word.
        uint32_t counts;
        memcpy(&counts, &detail.vertCount, 4);
        out.U32(counts);
    }
    for (const Vector3f& v : tile.detailVerts)
        out.Vector(v);
    for (const NavMeshDetailTriangle& tri : tile.detailTris)
    {
        for (uint16_t v : tri.verts)
            out.U16(v);
        out.U16(tri.flags);
    }
    for (const NavMeshBVNode& node : tile.bvNodes)
    {
        for (uint16_t v : node.bmin)
            out.U16(v);
        for (uint16_t v : node.bmax)
            out.U16(v);
        out.I32(node.i);
    }
    return bytes;
}

NavMeshTileDescription BuildNavMeshQuadGridTile(const NavMeshQuadGridOptions& options)
{
    NavMeshTileDescription tile;
    tile.x = options.tileX;
    tile.y = options.tileY;
    const int vx = options.quadsX + 1;
    const int vz = options.quadsZ + 1;
    float minHeight = options.origin.y, maxHeight = options.origin.y;
    bool first = true;
    auto noteHeight = [&](float h) {
        if (first || h < minHeight)
            minHeight = h;
        if (first || h > maxHeight)
            maxHeight = h;
        first = false;
    };
    for (int j = 0; j < vz; ++j)
    {
        for (int i = 0; i < vx; ++i)
        {
            const float x = options.origin.x + float(i) * options.quadSize;
            const float z = options.origin.z + float(j) * options.quadSize;
            const float h = options.height ? options.height(x, z) : options.origin.y;
            noteHeight(h);
            tile.verts.push_back(Vector3f(x, h, z));
        }
    }

    auto areaOf = [&](int i, int j) -> int {
        if (i < 0 || j < 0 || i >= options.quadsX || j >= options.quadsZ)
            return -1;
        if (options.areas.empty())
            return 0;
        const uint8_t area = options.areas[size_t(i + j * options.quadsX)];
        return area == NavMeshQuadGridOptions::kHole ? -1 : area;
    };
    std::vector<int> polyIndex(size_t(options.quadsX * options.quadsZ), -1);
    for (int j = 0; j < options.quadsZ; ++j)
    {
        for (int i = 0; i < options.quadsX; ++i)
        {
            if (areaOf(i, j) >= 0)
            {
                polyIndex[size_t(i + j * options.quadsX)] = int(tile.polys.size());
                tile.polys.push_back(NavMeshPoly());
            }
        }
    }
    for (int j = 0; j < options.quadsZ; ++j)
    {
        for (int i = 0; i < options.quadsX; ++i)
        {
            const int index = polyIndex[size_t(i + j * options.quadsX)];
            if (index < 0)
                continue;
            NavMeshPoly& poly = tile.polys[size_t(index)];
            memset(&poly, 0, sizeof(poly));
            const uint16_t v00 = uint16_t(i + j * vx), v01 = uint16_t(i + (j + 1) * vx);
            const uint16_t v11 = uint16_t(i + 1 + (j + 1) * vx), v10 = uint16_t(i + 1 + j * vx);
            poly.verts[0] = v00;
            poly.verts[1] = v01;
            poly.verts[2] = v11;
            poly.verts[3] = v10;
            poly.vertCount = 4;
            poly.area = uint8_t(areaOf(i, j));
            poly.flags = 1u << poly.area;
            const int neighbourX[4] = {i - 1, i, i + 1, i};
            const int neighbourZ[4] = {j, j + 1, j, j - 1};
            const int borderSide[4] = {4, 2, 0, 6};
            for (int e = 0; e < 4; ++e)
            {
                const int nx = neighbourX[e], nz = neighbourZ[e];
                if (nx < 0 || nz < 0 || nx >= options.quadsX || nz >= options.quadsZ)
                {
                    poly.neis[e] = options.borderPortals ? uint16_t(kNavMeshPortalEdgeBit | borderSide[e]) : 0;
                    continue;
                }
                const int neighbour = polyIndex[size_t(nx + nz * options.quadsX)];
                poly.neis[e] = neighbour >= 0 ? uint16_t(neighbour + 1) : 0;
            }

            NavMeshDetailMesh detail;
            detail.vertBase = uint32_t(tile.detailVerts.size());
            detail.triBase = uint32_t(tile.detailTris.size());
            if (options.centreHeight)
            {
                const float cx = options.origin.x + (float(i) + 0.5f) * options.quadSize;
                const float cz = options.origin.z + (float(j) + 0.5f) * options.quadSize;
                const float h = options.centreHeight(cx, cz);
                noteHeight(h);
                tile.detailVerts.push_back(Vector3f(cx, h, cz));
                detail.vertCount = 1;
                detail.triCount = 4;
                for (uint16_t k = 0; k < 4; ++k)
                {
                    NavMeshDetailTriangle tri;
                    tri.verts[0] = k;
                    tri.verts[1] = uint16_t((k + 1) % 4);
                    tri.verts[2] = 4;
                    tri.flags = 1;
                    tile.detailTris.push_back(tri);
                }
            }
            else
            {
                detail.vertCount = 0;
                detail.triCount = 2;
                const NavMeshDetailTriangle a = {{0, 1, 2}, 5};
                const NavMeshDetailTriangle b = {{0, 2, 3}, 0x14};
                tile.detailTris.push_back(a);
                tile.detailTris.push_back(b);
            }
            tile.detailMeshes.push_back(detail);
        }
    }

    tile.bmin[0] = options.origin.x;
    tile.bmin[1] = minHeight;
    tile.bmin[2] = options.origin.z;
    tile.bmax[0] = options.origin.x + float(options.quadsX) * options.quadSize;
    tile.bmax[1] = maxHeight;
    tile.bmax[2] = options.origin.z + float(options.quadsZ) * options.quadSize;
    if (options.buildTree)
        BuildNavMeshBVTree(tile);
    return tile;
}

void BuildNavMeshBVTree(NavMeshTileDescription& tile)
{
    tile.bvNodes.clear();
    if (tile.polys.empty())
        return;
    float range = 0.0f;
    for (int a = 0; a < 3; ++a)
        range = std::max(range, tile.bmax[a] - tile.bmin[a]);
    tile.bvQuantFactor = range > 0.0f ? std::min(1000.0f, 65000.0f / range) : 1000.0f;

    std::vector<NavTreeItem> items(tile.polys.size());
    for (size_t p = 0; p < tile.polys.size(); ++p)
    {
        const NavMeshPoly& poly = tile.polys[p];
        NavTreeItem& item = items[p];
        item.poly = int(p);
        const Vector3f& v0 = tile.verts[poly.verts[0]];
        for (int a = 0; a < 3; ++a)
            item.bmin[a] = item.bmax[a] = (&v0.x)[a];
        for (int k = 1; k < poly.vertCount; ++k)
        {
            const Vector3f& v = tile.verts[poly.verts[k]];
            for (int a = 0; a < 3; ++a)
            {
                item.bmin[a] = std::min(item.bmin[a], (&v.x)[a]);
                item.bmax[a] = std::max(item.bmax[a], (&v.x)[a]);
            }
        }
    }
    NavTreeSubdivide(items, 0, int(items.size()), tile, tile.bvNodes);
}

uint8_t* CopyNavMeshTileToNavMemory(const std::vector<uint8_t>& blob)
{
    uint8_t* memory = static_cast<uint8_t*>(NavAlloc(blob.size()));
    if (memory != nullptr && !blob.empty())
        memcpy(memory, blob.data(), blob.size());
    return memory;
}
