#include "Runtime/Terrain/PatchStripCache.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mesh/TriangleStrips.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstring>

namespace
{
enum PatchEdgeBits : uint32_t
{
    kPatchEdgeLeft = 1,
    kPatchEdgeRight = 2,
    kPatchEdgeTop = 4,
    kPatchEdgeBottom = 8,
};

PatchIndexStrip* g_PatchStrips = nullptr;

struct PatchListWriter
{
    uint32_t* out;
    size_t count;

    void Triangle(int a0, int b0, int a1, int b1, int a2, int b2)
    {
        out[count++] = uint32_t(kPatchVertexSide * a0 + b0);
        out[count++] = uint32_t(kPatchVertexSide * a1 + b1);
        out[count++] = uint32_t(kPatchVertexSide * a2 + b2);
    }
    // The same triangle with its first two vertices exchanged when mirrored.
    void Corner(bool mirrored, int a0, int b0, int a1, int b1, int a2, int b2)
    {
        if (mirrored)
            Triangle(a1, b1, a0, b0, a2, b2);
        else
            Triangle(a0, b0, a1, b1, a2, b2);
    }
};

// Each group fans around the inner vertex opposite the skipped middle edge vertex.
void EmitStitchedEdges(uint32_t mask, PatchListWriter& w)
{
    for (int i = 2; i <= 12 && (mask & kPatchEdgeLeft) == 0; i += 2)
    {
        w.Triangle(1, i, 0, i, 1, i + 1);
        w.Triangle(0, i, 0, i + 2, 1, i + 1);
        w.Triangle(0, i + 2, 1, i + 2, 1, i + 1);
    }
    for (int i = 2; i <= 12 && (mask & kPatchEdgeRight) == 0; i += 2)
    {
        w.Triangle(15, i, 15, i + 1, 16, i);
        w.Triangle(16, i, 15, i + 1, 16, i + 2);
        w.Triangle(16, i + 2, 15, i + 1, 15, i + 2);
    }
    for (int i = 2; i <= 12 && (mask & kPatchEdgeTop) == 0; i += 2)
    {
        w.Triangle(i, 16, i + 1, 15, i, 15);
        w.Triangle(i + 1, 15, i, 16, i + 2, 16);
        w.Triangle(i + 2, 16, i + 2, 15, i + 1, 15);
    }
    for (int i = 2; i <= 12 && (mask & kPatchEdgeBottom) == 0; i += 2)
    {
        w.Triangle(i, 0, i, 1, i + 1, 1);
        w.Triangle(i + 1, 1, i + 2, 0, i, 0);
        w.Triangle(i + 2, 0, i + 1, 1, i + 2, 1);
    }
}

struct PatchCorner
{
    uint32_t xEdge;
    uint32_t zEdge;
    int cx, cy, ex, ix, ey, iy;
    bool mirrored;
};

void EmitCorners(uint32_t mask, PatchListWriter& w)
{
    const PatchCorner corners[4] = {
        {kPatchEdgeLeft, kPatchEdgeTop, 1, 15, 0, 2, 16, 14, true},
        {kPatchEdgeRight, kPatchEdgeTop, 15, 15, 16, 14, 16, 14, false},
        {kPatchEdgeLeft, kPatchEdgeBottom, 1, 1, 0, 2, 0, 2, false},
        {kPatchEdgeRight, kPatchEdgeBottom, 15, 1, 16, 14, 0, 2, true},
    };
    for (const PatchCorner& c : corners)
    {
        const bool xStitched = (mask & c.xEdge) == 0;
        const bool zStitched = (mask & c.zEdge) == 0;
        const bool m = c.mirrored;
        if (xStitched && zStitched)
        {
            w.Corner(m, c.cx, c.cy, c.ex, c.iy, c.cx, c.iy);
            w.Corner(m, c.ix, c.ey, c.cx, c.cy, c.ix, c.cy);
            w.Corner(m, c.cx, c.cy, c.ex, c.ey, c.ex, c.iy);
            w.Corner(m, c.cx, c.cy, c.ix, c.ey, c.ex, c.ey);
        }
        else if (zStitched)
        {
            w.Corner(m, c.cx, c.cy, c.ex, c.ey, c.ex, c.cy);
            w.Corner(m, c.ix, c.ey, c.cx, c.cy, c.ix, c.cy);
            w.Corner(m, c.cx, c.cy, c.ix, c.ey, c.ex, c.ey);
        }
        else if (xStitched)
        {
            w.Corner(m, c.cx, c.iy, c.cx, c.cy, c.ex, c.iy);
            w.Corner(m, c.cx, c.cy, c.ex, c.ey, c.ex, c.iy);
            w.Corner(m, c.ex, c.ey, c.cx, c.cy, c.cx, c.ey);
        }
    }
}

void EmitInterior(uint32_t mask, PatchListWriter& w)
{
    const int a0 = (mask & kPatchEdgeLeft) == 0 ? 1 : 0;
    const int a1 = (mask & kPatchEdgeRight) == 0 ? 15 : 16;
    const int b0 = (mask & kPatchEdgeBottom) == 0 ? 1 : 0;
    const int b1 = (mask & kPatchEdgeTop) == 0 ? 15 : 16;
    for (int b = b0; b < b1; ++b)
    {
        for (int a = a0; a < a1; ++a)
        {
            w.Triangle(a, b, a, b + 1, a + 1, b + 1);
            w.Triangle(a, b, a + 1, b + 1, a + 1, b);
        }
    }
}
} // namespace

size_t BuildPatchIndexList(uint32_t mask, uint32_t* out)
{
    mask &= kPatchFullMask;
    PatchListWriter writer = {out, 0};
    EmitStitchedEdges(mask, writer);
    EmitCorners(mask, writer);
    EmitInterior(mask, writer);
    return writer.count;
}

PatchIndexStrip GetPatchIndexStrip(uint32_t mask)
{
    if (g_PatchStrips == nullptr)
        return PatchIndexStrip{0, nullptr};
    PatchIndexStrip& entry = g_PatchStrips[mask & kPatchFullMask];
    if (entry.indices != nullptr)
        return entry;
    uint32_t* list = static_cast<uint32_t*>(ZANTH_MALLOC_ALIGNED(kMemVertexData, kPatchMaxTriangleIndices * sizeof(uint32_t), 16));
    const size_t count = BuildPatchIndexList(mask, list);
    dynamic_array<uint32_t> strip(kMemTempAlloc);
    if (Stripify(list, count, strip) && !strip.empty())
    {
        uint16_t* indices = static_cast<uint16_t*>(ZANTH_MALLOC_ALIGNED(kMemVertexData, strip.size() * sizeof(uint16_t), 16));
        for (size_t i = 0; i < strip.size(); ++i)
            indices[i] = static_cast<uint16_t>(strip[i]);
        entry.indices = indices;
        entry.count = static_cast<uint32_t>(strip.size());
    }
    ZANTH_FREE(kMemVertexData, list);
    return entry;
}

void CreatePatchStripCache(void*)
{
    if (g_PatchStrips != nullptr)
        return;
    g_PatchStrips = static_cast<PatchIndexStrip*>(ZANTH_MALLOC_ALIGNED(kMemDefault, kPatchStitchMaskCount * sizeof(PatchIndexStrip), 16));
    memset(g_PatchStrips, 0, kPatchStitchMaskCount * sizeof(PatchIndexStrip));
}

void DestroyPatchStripCache(void*)
{
    if (g_PatchStrips == nullptr)
        return;
    for (int i = 0; i < kPatchStitchMaskCount; ++i)
        if (g_PatchStrips[i].indices != nullptr)
            ZANTH_FREE(kMemVertexData, const_cast<uint16_t*>(g_PatchStrips[i].indices));
    ZANTH_FREE(kMemDefault, g_PatchStrips);
    g_PatchStrips = nullptr;
}

namespace
{
const RuntimeInitCleanupRegistrar g_PatchStripCacheRegistrar(&CreatePatchStripCache, &DestroyPatchStripCache, 0, nullptr);
} // namespace
