// The patch index lists of every stitch mask: triangle counts, exact cover of the patch square,
// one winding, even-only vertices on stitched edges, and the shared strips expanding back to the
// same triangles.
#include "Runtime/Terrain/PatchStripCache.h"

#include "Runtime/Mesh/TriangleStrips.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace
{
typedef std::array<uint32_t, 3> PatchTriangle;

std::vector<PatchTriangle> ListOf(uint32_t mask)
{
    std::vector<uint32_t> indices(kPatchMaxTriangleIndices);
    const size_t count = BuildPatchIndexList(mask, indices.data());
    std::vector<PatchTriangle> triangles;
    for (size_t i = 0; i + 2 < count; i += 3)
        triangles.push_back(PatchTriangle{indices[i], indices[i + 1], indices[i + 2]});
    return triangles;
}

// The same triangle starting at its smallest index, winding kept.
PatchTriangle Canonical(PatchTriangle t)
{
    while (t[0] != std::min({t[0], t[1], t[2]}))
        t = PatchTriangle{t[1], t[2], t[0]};
    return t;
}

int StitchedEdges(uint32_t mask)
{
    return 4 - __builtin_popcount(mask & 15u);
}

// Twice the signed area of the triangle in the (x, z) plane, positive for the interior quads' winding.
int64_t TwiceArea(const PatchTriangle& t)
{
    const int64_t ax = t[0] / 17, az = t[0] % 17;
    const int64_t ux = int64_t(t[1] / 17) - ax, uz = int64_t(t[1] % 17) - az;
    const int64_t vx = int64_t(t[2] / 17) - ax, vz = int64_t(t[2] % 17) - az;
    return uz * vx - ux * vz;
}

bool Contains(const PatchTriangle& t, double x, double z)
{
    double sign = 0.0;
    for (int e = 0; e < 3; ++e)
    {
        const double ax = t[e] / 17, az = t[e] % 17;
        const double bx = t[(e + 1) % 3] / 17, bz = t[(e + 1) % 3] % 17;
        const double cross = (bz - az) * (x - ax) - (bx - ax) * (z - az);
        if (cross == 0.0 || (sign != 0.0 && (cross > 0.0) != (sign > 0.0)))
            return false;
        sign = cross;
    }
    return true;
}

TEST(PatchStripCache, EveryMaskCoversTheSquareOnceWithOneWindingAndEvenStitchedEdges)
{
    for (uint32_t mask = 0; mask < 16; ++mask)
    {
        const std::vector<PatchTriangle> triangles = ListOf(mask);
        ASSERT_EQ(size_t(512 - 8 * StitchedEdges(mask)), triangles.size()) << mask;
        int64_t area = 0;
        for (const PatchTriangle& t : triangles)
        {
            const int64_t twice = TwiceArea(t);
            EXPECT_GT(twice, 0) << "mask " << mask << " triangle " << t[0] << " " << t[1] << " " << t[2];
            area += twice;
            for (uint32_t v : t)
            {
                const uint32_t a = v / 17, b = v % 17;
                const bool onStitched = (a == 0 && (mask & 1) == 0) || (a == 16 && (mask & 2) == 0) ||
                                        (b == 16 && (mask & 4) == 0) || (b == 0 && (mask & 8) == 0);
                if (onStitched)
                {
                    EXPECT_TRUE(a % 2 == 0 && b % 2 == 0) << "mask " << mask << " uses odd edge vertex " << a << "," << b;
                }
            }
        }
        EXPECT_EQ(2 * 256, area) << mask;
        // Points off every grid line and diagonal: each lies in exactly one triangle.
        int badPoints = 0;
        for (int i = 0; i < 32; ++i)
        {
            for (int j = 0; j < 32; ++j)
            {
                const double x = (i + 0.37) / 2.0, z = (j + 0.11) / 2.0;
                int inside = 0;
                for (const PatchTriangle& t : triangles)
                    inside += Contains(t, x, z) ? 1 : 0;
                badPoints += inside == 1 ? 0 : 1;
            }
        }
        EXPECT_EQ(0, badPoints) << mask;
    }
}

TEST(PatchStripCache, FullEdgesUseAllSeventeenVerticesAndStitchedOnesNine)
{
    for (uint32_t mask : {0u, 5u, 10u, 15u})
    {
        std::vector<bool> used(kPatchVertexCount, false);
        for (const PatchTriangle& t : ListOf(mask))
            for (uint32_t v : t)
                used[v] = true;
        int left = 0, bottom = 0;
        for (int k = 0; k < 17; ++k)
        {
            left += used[size_t(17 * 0 + k)] ? 1 : 0;
            bottom += used[size_t(17 * k + 0)] ? 1 : 0;
        }
        EXPECT_EQ((mask & 1) != 0 ? 17 : 9, left) << mask;
        EXPECT_EQ((mask & 8) != 0 ? 17 : 9, bottom) << mask;
    }
}

TEST(PatchStripCache, EachMasksStripIsBuiltOnceAndExpandsToItsList)
{
    ExecuteRuntimeInitializations();
    for (uint32_t mask = 0; mask < 16; ++mask)
    {
        const PatchIndexStrip strip = GetPatchIndexStrip(mask);
        ASSERT_NE(0u, strip.count) << mask;
        ASSERT_NE(nullptr, strip.indices);
        EXPECT_EQ(strip.indices, GetPatchIndexStrip(mask).indices) << "kept for the run";
        EXPECT_EQ(strip.indices, GetPatchIndexStrip(mask | 0x30u).indices) << "only the low four bits count";

        std::vector<uint16_t> expanded(CountStripTriangles(strip.indices, strip.count) * 3);
        StripToTriangleList(strip.indices, strip.count, expanded.data());
        std::vector<PatchTriangle> fromStrip;
        for (size_t i = 0; i < expanded.size(); i += 3)
            fromStrip.push_back(Canonical(PatchTriangle{expanded[i], expanded[i + 1], expanded[i + 2]}));
        std::vector<PatchTriangle> fromList;
        for (const PatchTriangle& t : ListOf(mask))
            fromList.push_back(Canonical(t));
        std::sort(fromStrip.begin(), fromStrip.end());
        std::sort(fromList.begin(), fromList.end());
        EXPECT_EQ(fromList, fromStrip) << mask;
    }
}
} // namespace
