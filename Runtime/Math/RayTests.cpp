#include "Runtime/Math/Ray.h"

#include "Runtime/Math/AABB.h"

#include <gtest/gtest.h>

namespace
{
struct RayBoxCase
{
    const char* name;
    Ray ray;
    bool hit;
    float entry;
    float exit;
};
}

// Unit box around the origin; entry and exit worked out by hand per slab, in multiples of the
// direction.
TEST(Ray, AABBSlabTestGivesEntryAndExit)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    const RayBoxCase cases[] = {
        {"along x from outside", Ray(Vector3f(-5, 0, 0), Vector3f(1, 0, 0)), true, 4, 6},
        {"from the centre", Ray(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), true, -1, 1},
        {"inside, off centre", Ray(Vector3f(0.5f, 0, 0), Vector3f(-1, 0, 0)), true, -0.5f, 1.5f},
        {"along z, zero x and y", Ray(Vector3f(0.5f, -0.5f, -5), Vector3f(0, 0, 1)), true, 4, 6},
        {"longer direction", Ray(Vector3f(-5, 0, 0), Vector3f(2, 0, 0)), true, 2, 3},
        {"diagonal", Ray(Vector3f(-3, -3, -3), Vector3f(1, 1, 1)), true, 2, 4},
        {"entry set by the last axis", Ray(Vector3f(0, 0, 4), Vector3f(0.25f, 0, -1)), true, 3, 4},
        {"pointing away", Ray(Vector3f(5, 0, 0), Vector3f(1, 0, 0)), false, 0, 0},
        {"parallel outside the y slab", Ray(Vector3f(-5, 2, 0), Vector3f(1, 0, 0)), false, 0, 0},
        {"slabs do not overlap", Ray(Vector3f(-5, 0, 0), Vector3f(1, 1, 0)), false, 0, 0},
        {"past the box on z only", Ray(Vector3f(0, 0, 5), Vector3f(0.5f, 0, 1)), false, 0, 0},
    };
    for (const RayBoxCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        float entry = -99;
        float exit = -99;
        EXPECT_EQ(IntersectRayAABBInterval(c.ray, box, entry, exit), c.hit);
        float distance = -99;
        EXPECT_EQ(IntersectRayAABBDistance(c.ray, box, distance), c.hit);
        EXPECT_EQ(IntersectRayAABB(c.ray, box), c.hit);
        if (c.hit)
        {
            EXPECT_EQ(entry, c.entry);
            EXPECT_EQ(exit, c.exit);
            EXPECT_EQ(distance, c.entry);
        }
        else
        {
            // A miss leaves the outputs alone.
            EXPECT_EQ(entry, -99);
            EXPECT_EQ(exit, -99);
            EXPECT_EQ(distance, -99);
        }
    }
}

TEST(Ray, AABBOffCentreBoxUsesItsCentreAndExtent)
{
    const AABB box(Vector3f(10, 2, 0), Vector3f(2, 1, 3));
    float entry = 0;
    float exit = 0;
    ASSERT_TRUE(IntersectRayAABBInterval(Ray(Vector3f(0, 2.5f, 1), Vector3f(1, 0, 0)), box, entry, exit));
    EXPECT_EQ(entry, 8);
    EXPECT_EQ(exit, 12);
    EXPECT_FALSE(IntersectRayAABB(Ray(Vector3f(0, 3.5f, 1), Vector3f(1, 0, 0)), box));
    EXPECT_EQ(Ray(Vector3f(0, 2.5f, 1), Vector3f(2, 0, 0)).GetPoint(4), Vector3f(8, 2.5f, 1));
}
