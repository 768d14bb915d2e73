#include "Runtime/Math/PackNode.h"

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
    PackNode root;
    root.Init(0.0f, 0.0f, rootWidth, rootHeight);
    std::vector<Placed> placed;
    for (const std::pair<float, float>& size : sizes)
    {
        float width = size.first;
        float height = size.second;
        PackNode* node = root.Insert(width, height, padding, padding, alignTo4, false);
        placed.push_back(node != nullptr ? Placed{node->x, node->y} : Placed{-1.0f, -1.0f});
    }
    root.Reset();
    return placed;
}

TEST(PackNode, FourQuartersFillASquare)
{
    const std::vector<Placed> placed = Pack(128, 128, {{64, 64}, {64, 64}, {64, 64}, {64, 64}, {1, 1}}, 0, false);
    const Placed expected[] = {{0, 0}, {64, 0}, {0, 64}, {64, 64}, {-1, -1}};
    for (size_t i = 0; i < placed.size(); ++i)
    {
        EXPECT_EQ(expected[i].x, placed[i].x) << i;
        EXPECT_EQ(expected[i].y, placed[i].y) << i;
    }
}

TEST(PackNode, PaddingMustFitBesideTheRectangle)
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

TEST(PackNode, AlignedSplitsFallOnMultiplesOfFour)
{
    const std::vector<Placed> placed = Pack(64, 64, {{10, 30}, {10, 30}}, 0, true);
    EXPECT_EQ(0.0f, placed[0].x);
    // The root splits vertically at 10 rounded up to 12; its 12-wide column horizontally at 30
    // rounded up to 32, where the second rectangle goes.
    EXPECT_EQ(0.0f, placed[1].x);
    EXPECT_EQ(32.0f, placed[1].y);
}

TEST(PackNode, ResetFreesTheTreeAndClearsTheNode)
{
    PackNode root;
    root.Init(0, 0, 32, 32);
    float width = 8;
    float height = 8;
    ASSERT_NE(nullptr, root.Insert(width, height, 0, 0, false, false));
    EXPECT_NE(nullptr, root.child0);
    root.Reset();
    EXPECT_EQ(nullptr, root.child0);
    EXPECT_EQ(nullptr, root.child1);
    EXPECT_FALSE(root.used);
    EXPECT_EQ(32.0f, root.width);
}
}

namespace
{
int CountNodes(const PackNode* node)
{
    return node == nullptr ? 0 : 1 + CountNodes(node->child0) + CountNodes(node->child1);
}

PackNode* InsertInto(PackNode& root, float width, float height, float padding, bool alignTo4)
{
    return root.Insert(width, height, padding, padding, alignTo4, false);
}
}

TEST(PackNode, AnItemOfTheRootsSizeTakesTheRoot)
{
    PackNode root;
    root.Init(0, 0, 64, 32);
    EXPECT_EQ(InsertInto(root, 64, 32, 0, false), &root);
    EXPECT_EQ(root.child0, nullptr);
    EXPECT_EQ(InsertInto(root, 1, 1, 0, false), nullptr);
    root.Reset();
}

TEST(PackNode, EqualLeftoversCutAcrossYThenTheRowAcrossX)
{
    PackNode root;
    root.Init(0, 0, 64, 64);
    PackNode* leaf = InsertInto(root, 10, 10, 2, false);
    ASSERT_NE(leaf, nullptr);
    ASSERT_NE(root.child0, nullptr);
    EXPECT_EQ(root.child0->width, 64.0f);
    EXPECT_EQ(root.child0->height, 12.0f);
    EXPECT_EQ(root.child1->y, 12.0f);
    EXPECT_EQ(root.child1->height, 52.0f);
    EXPECT_EQ(leaf, root.child0->child0);
    EXPECT_EQ(leaf->x, 0.0f);
    EXPECT_EQ(leaf->y, 0.0f);
    EXPECT_EQ(leaf->width, 12.0f);
    EXPECT_EQ(leaf->height, 12.0f);
    EXPECT_TRUE(leaf->used);
    root.Reset();

    // Aligned: 13 + 2 is cut at 16.
    root.Init(0, 0, 64, 20);
    ASSERT_NE(InsertInto(root, 13, 5, 2, true), nullptr);
    EXPECT_EQ(root.child0->width, 16.0f);
    EXPECT_EQ(root.child1->x, 16.0f);
    EXPECT_EQ(root.child1->width, 48.0f);
    root.Reset();
}

TEST(PackNode, HalfAPixelOfToleranceBesideThePadding)
{
    struct Case
    {
        float width;
        float padding;
        bool fits;
    };
    const Case cases[] = {{10.4f, 0, true}, {10.6f, 0, false}, {8.4f, 2, true}, {8.6f, 2, false}};
    for (const Case& c : cases)
    {
        PackNode root;
        root.Init(0, 0, 10, 10);
        EXPECT_EQ(InsertInto(root, c.width, 4, c.padding, false) != nullptr, c.fits) << c.width << " " << c.padding;
        root.Reset();
    }
}

TEST(PackNode, AFullTreeRefusesWithoutGrowing)
{
    PackNode root;
    root.Init(0, 0, 32, 32);
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(InsertInto(root, 16, 16, 0, false), nullptr) << i;
    const int nodes = CountNodes(&root);
    EXPECT_EQ(InsertInto(root, 16, 16, 0, false), nullptr);
    EXPECT_EQ(InsertInto(root, 1, 1, 0, false), nullptr);
    EXPECT_EQ(CountNodes(&root), nodes);
    root.Reset();
}

// Widths are taken between edge coordinates, so the halves end exactly on the node's far edge even
// where width - cut would not add back to it (0.4 + 0.3 + (0.4 - 0.3) is not 0.8 in floats).
TEST(PackNode, SplitHalvesEndOnTheNodesEdges)
{
    PackNode root;
    root.Init(0.4f, 0, 0.4f, 10);
    ASSERT_NE(InsertInto(root, 0.3f, 10, 0, false), nullptr);
    ASSERT_NE(root.child1, nullptr);
    EXPECT_EQ(root.child0->x + root.child0->width, root.child1->x);
    EXPECT_EQ(root.child1->x + root.child1->width, root.x + root.width);
    root.Reset();
}
