#include "Runtime/Camera/RectanglePacker.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct Placed
{
    float x, y;
};

// Inserts the rectangles in order into a root of the given size; a missing placement is (-1, -1).
std::vector<Placed> Pack(float rootWidth, float rootHeight, const std::vector<std::pair<float, float>>& sizes, float padding,
                         bool alignTo4)
{
    RectanglePackerNode root;
    root.Init(0.0f, 0.0f, rootWidth, rootHeight);
    std::vector<Placed> placed;
    for (const std::pair<float, float>& size : sizes)
    {
        float width = size.first;
        float height = size.second;
        RectanglePackerNode* node = root.Insert(width, height, padding, padding, alignTo4, false);
        placed.push_back(node != nullptr ? Placed{node->x, node->y} : Placed{-1.0f, -1.0f});
    }
    root.Reset();
    return placed;
}

TEST(RectanglePacker, FourQuartersFillASquare)
{
    const std::vector<Placed> placed = Pack(128, 128, {{64, 64}, {64, 64}, {64, 64}, {64, 64}, {1, 1}}, 0, false);
    const Placed expected[] = {{0, 0}, {64, 0}, {0, 64}, {64, 64}, {-1, -1}};
    for (size_t i = 0; i < placed.size(); ++i)
    {
        EXPECT_EQ(expected[i].x, placed[i].x) << i;
        EXPECT_EQ(expected[i].y, placed[i].y) << i;
    }
}

TEST(RectanglePacker, PaddingMustFitBesideTheRectangle)
{
    struct Case
    {
        float rootWidth, rootHeight;
        bool fits;
    };
    // A 64 x 64 rectangle with padding 2 needs a cell of at least 64 + 2 - 0.5 on both sides.
    const Case cases[] = {{64, 64, false}, {64, 128, false}, {128, 128, true}, {65.5f, 65.5f, true}, {65.4f, 66, false}};
    for (const Case& c : cases)
    {
        const std::vector<Placed> placed = Pack(c.rootWidth, c.rootHeight, {{64, 64}}, 2, false);
        EXPECT_EQ(c.fits, placed[0].x == 0.0f) << c.rootWidth << "x" << c.rootHeight;
    }
}

TEST(RectanglePacker, AlignedSplitsFallOnMultiplesOfFour)
{
    const std::vector<Placed> placed = Pack(64, 64, {{10, 30}, {10, 30}}, 0, true);
    EXPECT_EQ(0.0f, placed[0].x);
    // The root splits vertically at 10 rounded up to 12; its 12-wide column horizontally at 30
    // rounded up to 32, where the second rectangle goes.
    EXPECT_EQ(0.0f, placed[1].x);
    EXPECT_EQ(32.0f, placed[1].y);
}

TEST(RectanglePacker, ResetFreesTheTreeAndClearsTheNode)
{
    RectanglePackerNode root;
    root.Init(0, 0, 32, 32);
    float width = 8;
    float height = 8;
    ASSERT_NE(nullptr, root.Insert(width, height, 0, 0, false, false));
    EXPECT_NE(nullptr, root.child[0]);
    root.Reset();
    EXPECT_EQ(nullptr, root.child[0]);
    EXPECT_EQ(nullptr, root.child[1]);
    EXPECT_FALSE(root.used);
    EXPECT_EQ(32.0f, root.width);
}
}
