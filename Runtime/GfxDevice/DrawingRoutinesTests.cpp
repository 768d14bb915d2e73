#include "Runtime/GfxDevice/DrawingRoutines.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Rect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
TEST(RectToIntRectTest, LowEdgesRoundDownAndHighEdgesTruncate)
{
    struct Case
    {
        Rectf rect;
        GfxRectInt expected;
    };
    const Case cases[] = {
        {{0.5f, 0.5f, 1.0f, 1.0f}, {1, 1, 1, 1}},
        {{10.4f, 0.0f, 0.2f, 0.0f}, {10, 0, 1, 0}},
        {{0.49f, 0.5f, 99.5f, 10.2f}, {0, 1, 100, 10}},
        // A negative left edge rounds down, a negative right edge toward zero.
        {{-3.0f, 0.0f, 1.0f, 0.0f}, {-3, 0, 2, 0}},
        // A negative whole value after the half is added ends one lower.
        {{-2.5f, 0.0f, 1.0f, 0.0f}, {-3, 0, 2, 0}},
        {{10.0f, 20.0f, 300.0f, 200.0f}, {10, 20, 300, 200}},
        // Negative sizes pass through.
        {{5.0f, 5.0f, -2.0f, -3.0f}, {5, 5, -2, -3}},
    };
    for (const Case& c : cases)
    {
        const GfxRectInt rect = RectToIntRect(c.rect);
        EXPECT_EQ(c.expected.x, rect.x) << c.rect.x;
        EXPECT_EQ(c.expected.y, rect.y) << c.rect.y;
        EXPECT_EQ(c.expected.width, rect.width) << c.rect.x << " " << c.rect.width;
        EXPECT_EQ(c.expected.height, rect.height) << c.rect.y << " " << c.rect.height;
    }
}

TEST(RectToIntRectTest, ValuesBeyondTheIntegerRangeSaturate)
{
    const GfxRectInt huge = RectToIntRect(Rectf(0.0f, 0.0f, 1e30f, -1e30f));
    EXPECT_EQ(0, huge.x);
    EXPECT_EQ(INT32_MAX, huge.width);
    EXPECT_EQ(INT32_MIN, huge.height);
    const GfxRectInt undefined = RectToIntRect(Rectf(std::nanf(""), 0.0f, 4.0f, 4.0f));
    EXPECT_EQ(0, undefined.x);
    EXPECT_EQ(0, undefined.width);
    EXPECT_EQ(4, undefined.height);
}
} // namespace
