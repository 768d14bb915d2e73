// The crowd's neighbour grid: sizing, one-cell and spiral gathers (order, duplicates, limits), a
// full pool, negative and far coordinates.
#include "Runtime/Navigation/NavMesh/Crowd/NeighbourGrid.h"

#include "Runtime/Navigation/NavMesh/Testing/NavMeshTestSupport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace NavMeshTesting;

namespace
{
std::vector<uint16_t> GatherAll(const NeighbourGrid& grid, float minX, float minY, float maxX, float maxY, int32_t maxIds = 64)
{
    std::vector<uint16_t> ids(size_t(maxIds), 0);
    ids.resize(size_t(grid.Gather(minX, minY, maxX, maxY, ids.data(), maxIds)));
    return ids;
}

// The spiral by its turning rule, one cell at a time, as a reference for the ring walk.
std::vector<std::pair<int, int>> SpiralOffsets(int side)
{
    std::vector<std::pair<int, int>> cells;
    int dx = 0, dy = 0, sx = 0, sy = -1;
    for (int i = 0; i < side * side; ++i)
    {
        cells.emplace_back(dx, dy);
        if (dx == dy || (dx < 0 && dx == -dy) || (dx > 0 && dx == 1 - dy))
        {
            const int turned = -sy;
            sy = sx;
            sx = turned;
        }
        dx += sx;
        dy += sy;
    }
    return cells;
}

TEST(NeighbourGridTest, SetupSizesPoolAndBuckets)
{
    ScopedNavAllocationHooks hooks;
    const struct
    {
        int32_t maxItems, capacity, buckets;
    } cases[] = {{70000, 65535, 65536}, {100, 100, 128}, {128, 128, 128}, {129, 129, 256}, {1, 1, 1}};
    for (const auto& c : cases)
    {
        NeighbourGrid grid;
        ASSERT_TRUE(grid.Setup(c.maxItems));
        EXPECT_EQ(grid.GetItemCapacity(), c.capacity) << c.maxItems;
        EXPECT_EQ(grid.GetBucketCount(), c.buckets) << c.maxItems;
        float width = 0.0f, depth = 0.0f;
        grid.CellDimensions(&width, &depth);
        EXPECT_EQ(width, 1.0f);
        EXPECT_EQ(depth, 1.0f);
    }
    Counters().allowed = 1;
    NeighbourGrid failing;
    EXPECT_FALSE(failing.Setup(16));
    EXPECT_EQ(failing.GetItemCapacity(), 0);
    EXPECT_TRUE(GatherAll(failing, -1, -1, 1, 1).empty());
}

TEST(NeighbourGridTest, OneCellAnswersInReverseOrderOfInsertion)
{
    ScopedNavAllocationHooks hooks;
    NeighbourGrid grid;
    ASSERT_TRUE(grid.Setup(64));
    grid.Reset(2.0f, 2.0f);
    for (uint16_t id = 1; id <= 5; ++id)
        grid.Insert(id, 0.5f, 0.5f, 1.5f, 1.5f);
    grid.Insert(9, 2.5f, 0.5f, 3.0f, 1.0f);  // the next cell along x
    EXPECT_EQ(GatherAll(grid, 0.1f, 0.1f, 1.9f, 1.9f), (std::vector<uint16_t>{5, 4, 3, 2, 1}));
    EXPECT_EQ(GatherAll(grid, 0.1f, 0.1f, 1.9f, 1.9f, 2), (std::vector<uint16_t>{5, 4}));
    EXPECT_EQ(grid.CountInCell(0, 0), 5);
    EXPECT_EQ(grid.CountInCell(1, 0), 1);
    EXPECT_EQ(grid.CountInCell(0, 1), 0);
}

TEST(NeighbourGridTest, SpiralVisitsNearestCellsFirstAndListsEachIdOnce)
{
    ScopedNavAllocationHooks hooks;
    NeighbourGrid grid;
    ASSERT_TRUE(grid.Setup(256));
    // One id per cell of a 5 x 5 block around cell (2, 1), numbered in row order, and one body
    // that covers the whole block.
    for (int y = -1; y <= 3; ++y)
        for (int x = 0; x <= 4; ++x)
            grid.Insert(uint16_t(100 + (y + 1) * 5 + x), float(x) + 0.5f, float(y) + 0.5f, float(x) + 0.5f, float(y) + 0.5f);
    grid.Insert(7, 0.0f, -1.0f, 4.5f, 3.5f);

    // A box of 4 x 2 cells (x 0..3, y 0..1): centre (1, 0), a 5 x 5 spiral, cells outside passed over.
    std::vector<uint16_t> expected;
    for (const auto& offset : SpiralOffsets(5))
    {
        const int x = 1 + offset.first, y = offset.second;
        if (x < 0 || x > 3 || y < 0 || y > 1)
            continue;
        expected.push_back(uint16_t(100 + (y + 1) * 5 + x));
        if (expected.size() == 1)
            expected.push_back(7);  // the covering body lies in the centre cell after that cell's own id
    }
    // Within a cell the chain runs newest first, so the covering body precedes the cell's own id.
    std::swap(expected[0], expected[1]);
    EXPECT_EQ(GatherAll(grid, 0.2f, 0.2f, 3.8f, 1.8f), expected);
    EXPECT_EQ(GatherAll(grid, 0.2f, 0.2f, 3.8f, 1.8f, 3), std::vector<uint16_t>(expected.begin(), expected.begin() + 3));

    // The whole block: all 26 ids once, in the order of the spiral around (2, 1).
    std::vector<uint16_t> all = {7};
    for (const auto& offset : SpiralOffsets(5))
        all.push_back(uint16_t(100 + (offset.second + 2) * 5 + offset.first + 2));
    EXPECT_EQ(GatherAll(grid, 0.1f, -0.9f, 4.9f, 3.9f), all);
}

TEST(NeighbourGridTest, ABoxReachingPastTheOccupiedCellsOnAnySideGathersAsTheOccupiedBox)
{
    // A 3 x 3 block of ids in cells 0..2: the spiral runs from the centre of the box held to the
    // occupied cells, so a box reaching far past them on one side gathers in the same order.
    ScopedNavAllocationHooks hooks;
    NeighbourGrid grid;
    ASSERT_TRUE(grid.Setup(64));
    for (int y = 0; y <= 2; ++y)
        for (int x = 0; x <= 2; ++x)
            grid.Insert(uint16_t(10 + 3 * y + x), float(x) + 0.5f, float(y) + 0.5f, float(x) + 0.5f, float(y) + 0.5f);
    const std::vector<uint16_t> occupied = GatherAll(grid, 0.1f, 0.1f, 2.9f, 2.9f);
    ASSERT_EQ(occupied.size(), 9u);
    EXPECT_EQ(occupied[0], 14) << "the centre cell first";
    const float boxes[4][4] = {
        {-50.0f, 0.1f, 2.9f, 2.9f}, {0.1f, 0.1f, 50.0f, 2.9f}, {0.1f, -50.0f, 2.9f, 2.9f}, {0.1f, 0.1f, 2.9f, 50.0f}};
    for (const auto& box : boxes)
        EXPECT_EQ(GatherAll(grid, box[0], box[1], box[2], box[3]), occupied) << box[0] << " " << box[1] << " " << box[2] << " " << box[3];
}

TEST(NeighbourGridTest, EmptyCellsFullPoolAndNegativeCoordinates)
{
    ScopedNavAllocationHooks hooks;
    NeighbourGrid grid;
    ASSERT_TRUE(grid.Setup(5));
    EXPECT_TRUE(GatherAll(grid, -5, -5, 5, 5).empty()) << "an empty grid finds nothing";
    grid.Insert(1, -0.5f, 0.2f, 0.5f, 0.4f);  // cells -1 and 0
    EXPECT_EQ(grid.CountInCell(-1, 0), 1);
    EXPECT_EQ(grid.CountInCell(0, 0), 1);
    grid.Insert(2, 10.2f, 0.2f, 13.8f, 0.4f);  // four cells, room for three
    grid.Insert(3, 20.5f, 0.5f, 20.5f, 0.5f);  // no room
    EXPECT_EQ(grid.GetItemCount(), 5);
    EXPECT_EQ(grid.CountInCell(12, 0), 1);
    EXPECT_EQ(grid.CountInCell(13, 0), 0);
    EXPECT_EQ(grid.CountInCell(20, 0), 0);
    EXPECT_TRUE(GatherAll(grid, 5.2f, 0.1f, 6.8f, 0.9f).empty()) << "covered cells without items";
    EXPECT_EQ(GatherAll(grid, -0.9f, 0.1f, -0.6f, 0.9f), std::vector<uint16_t>{1});
}

TEST(NeighbourGridTest, FarCoordinatesAreClampedToStorableCells)
{
    ScopedNavAllocationHooks hooks;
    NeighbourGrid grid;
    ASSERT_TRUE(grid.Setup(64));
    const struct
    {
        float coordinate;
        int32_t cell;
    } cells[] = {{1e9f, 32767}, {-1e9f, -32768}, {32767.5f, 32767}, {-32768.5f, -32768}, {70000.0f, 32767}};
    for (const auto& c : cells)
        EXPECT_EQ(NeighbourGrid::CellOf(c.coordinate), c.cell) << c.coordinate;

    grid.Insert(1, 1e9f, 0.5f, 1e9f, 0.5f);
    grid.Insert(2, -1e9f, 0.5f, -1e9f, 0.5f);
    grid.Insert(3, 65536.5f + 4.0f, 0.5f, 65536.5f + 4.0f, 0.5f);  // would wrap to cell 4 in 16 bits
    EXPECT_EQ(grid.CountInCell(32767, 0), 2);
    EXPECT_EQ(grid.CountInCell(-32768, 0), 1);
    EXPECT_EQ(grid.CountInCell(4, 0), 0);
    EXPECT_TRUE(GatherAll(grid, 3.5f, 0.1f, 4.5f, 0.9f).empty());
    // A reach over the whole range walks its one row, not a square of 65536 x 65536 cells.
    EXPECT_EQ(GatherAll(grid, -1e30f, 0.1f, 1e30f, 0.9f), (std::vector<uint16_t>{3, 1, 2}));
}
} // namespace
