#include "Runtime/Sprites/OutlineGenerator.h"
#include "Runtime/Sprites/OutlineTessellation.h"

#include "Runtime/Threads/Thread.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// RGBA pixels from rows of text, the first string being row 0: '#' opaque, anything else clear.
std::vector<uint8_t> PixelsFromRows(const std::vector<std::string>& rows)
{
    std::vector<uint8_t> pixels;
    for (const std::string& row : rows)
        for (char c : row)
        {
            const uint8_t alpha = c == '#' ? 255 : 0;
            pixels.insert(pixels.end(), {255, 255, 255, alpha});
        }
    return pixels;
}

// A square block of clear pixels with the opaque cells in [from, to] on both axes set.
std::vector<std::string> Square(int size, int from, int to, std::vector<std::string> rows = {})
{
    if (rows.empty())
        rows.assign(static_cast<size_t>(size), std::string(static_cast<size_t>(size), '.'));
    for (int y = from; y <= to; ++y)
        for (int x = from; x <= to; ++x)
            rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
    return rows;
}

std::vector<std::string> Clear(std::vector<std::string> rows, int from, int to)
{
    for (int y = from; y <= to; ++y)
        for (int x = from; x <= to; ++x)
            rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = '.';
    return rows;
}

float SignedArea(const dynamic_array<OutlineVertex>& points)
{
    float area = 0.0f;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const OutlineVertex& a = points[i];
        const OutlineVertex& b = points[(i + 1) % points.size()];
        area += (a.x * b.y - a.y * b.x) * 0.5f;
    }
    return area;
}

struct Traced
{
    OutlineGenerator generator;
    dynamic_array<OutlineContour>& Contours() { return generator.GetContours(); }
};

void Generate(Traced& traced, const std::vector<std::string>& rows, float reduction, bool keepHoles, int dilation,
              float offset = 0.0f, int32_t mode = kOutlineSimplifyShrinkWrap)
{
    const std::vector<uint8_t> pixels = PixelsFromRows(rows);
    traced.generator.Generate(pixels.data(), static_cast<int>(rows[0].size()), static_cast<int>(rows.size()),
                              reduction, 0, keepHoles, dilation, offset, mode);
}

OutlineContour MakeContour(const std::vector<std::pair<float, float>>& points, int32_t kind, int width, int height)
{
    OutlineContour contour(kMemTest);
    for (const auto& [x, y] : points)
    {
        OutlineVertex vertex = {};
        vertex.x = x;
        vertex.y = y;
        contour.points.push_back(vertex);
    }
    contour.kind = kind;
    contour.SetSize(width, height);
    contour.basePoints = contour.points;
    return contour;
}
} // namespace

TEST(OutlineGenerator, TransparentPixelsAndALonePixelWithoutGrowthGiveNoContours)
{
    Traced clear;
    Generate(clear, {"....", "....", "...."}, 0.0f, true, 0);
    EXPECT_TRUE(clear.Contours().empty());
    // A lone pixel traces a square of area 1, below the smallest kept area.
    Traced lone;
    Generate(lone, {"...", ".#.", "..."}, 0.0f, true, 0);
    EXPECT_TRUE(lone.Contours().empty());
}

TEST(OutlineGenerator, ALonePixelGrownByOneBecomesAnOctagonOfArea7)
{
    Traced grown;
    Generate(grown, {".....", ".....", "..#..", ".....", "....."}, 0.0f, true, 1);
    ASSERT_EQ(1u, grown.Contours().size());
    const OutlineContour& octagon = grown.Contours()[0];
    EXPECT_EQ(kOutlineKindOuter, octagon.kind);
    EXPECT_FLOAT_EQ(7.0f, octagon.area);
    // Counter-clockwise with the opaque side on the left.
    EXPECT_GT(SignedArea(octagon.basePoints), 0.0f);
    for (const OutlineVertex& vertex : octagon.points)
    {
        EXPECT_EQ(vertex.x, floorf(vertex.x));
        EXPECT_EQ(vertex.y, floorf(vertex.y));
    }
}

TEST(OutlineGenerator, RingsGiveAnOuterContourAndAClockwiseHoleAndAnIslandInTheHoleIsFound)
{
    const std::vector<std::string> ring = Clear(Square(16, 1, 14), 4, 11);
    Traced withHoles;
    Generate(withHoles, ring, 0.0f, true, 0);
    ASSERT_EQ(2u, withHoles.Contours().size());
    EXPECT_EQ(kOutlineKindOuter, withHoles.Contours()[0].kind);
    EXPECT_EQ(kOutlineKindHole, withHoles.Contours()[1].kind);
    EXPECT_GT(SignedArea(withHoles.Contours()[0].basePoints), 0.0f);
    EXPECT_LT(SignedArea(withHoles.Contours()[1].basePoints), 0.0f);

    Traced withoutHoles;
    Generate(withoutHoles, ring, 0.0f, false, 0);
    ASSERT_EQ(1u, withoutHoles.Contours().size());
    EXPECT_EQ(kOutlineKindOuter, withoutHoles.Contours()[0].kind);

    // The dropped hole is still taken out of the working grid, so the island inside it is traced.
    Traced island;
    Generate(island, Square(16, 7, 8, ring), 0.0f, false, 0);
    ASSERT_EQ(2u, island.Contours().size());
    EXPECT_EQ(kOutlineKindOuter, island.Contours()[0].kind);
    EXPECT_EQ(kOutlineKindOuter, island.Contours()[1].kind);
    EXPECT_FLOAT_EQ(4.0f, island.Contours()[1].area);

    // Automatic reduction drops a hole smaller than a quarter of the block.
    Traced automatic;
    Generate(automatic, ring, -1.0f, true, 0);
    ASSERT_EQ(1u, automatic.Contours().size());
    EXPECT_EQ(kOutlineKindOuter, automatic.Contours()[0].kind);
}

TEST(OutlineGenerator, PushedOuterContoursAreClippedToTheBlockOnlyWhenShrinkWrapping)
{
    const std::vector<std::string> full = Square(8, 0, 7);
    Traced clipped;
    Generate(clipped, full, 0.0f, true, 0, 1.0f, kOutlineSimplifyShrinkWrap);
    ASSERT_EQ(1u, clipped.Contours().size());
    Traced subset;
    Generate(subset, full, 0.0f, true, 0, 1.0f, kOutlineSimplifySubset);
    ASSERT_EQ(1u, subset.Contours().size());
    float subsetMin = 0.0f, subsetMax = 0.0f;
    for (const OutlineVertex& vertex : subset.Contours()[0].points)
    {
        subsetMin = std::min(subsetMin, std::min(vertex.x, vertex.y));
        subsetMax = std::max(subsetMax, std::max(vertex.x, vertex.y));
    }
    EXPECT_LT(subsetMin, 0.0f);
    EXPECT_GT(subsetMax, 8.0f);
    for (const OutlineVertex& vertex : clipped.Contours()[0].points)
    {
        EXPECT_GE(vertex.x, 0.0f);
        EXPECT_LE(vertex.x, 8.0f);
        EXPECT_GE(vertex.y, 0.0f);
        EXPECT_LE(vertex.y, 8.0f);
    }
}

TEST(ContourSimplification, ShrinkWrappingKeepsNMinusOneAtReductionZeroAndFourAtOneAndLeavesSmallContours)
{
    // An L of six vertices, counter-clockwise, well inside a 20 x 20 block: its inward corner goes
    // first; every outward corner is then refused (the chord between its moved neighbours runs
    // through the corner itself, on its own edges), which ends the run above the target.
    const std::vector<std::pair<float, float>> shape = {{2, 2}, {12, 2}, {12, 6}, {6, 6}, {6, 12}, {2, 12}};
    struct Case
    {
        float reduction;
        int32_t expected;
    };
    for (const Case& c : {Case{0.0f, 5}, Case{1.0f, 5}})
    {
        OutlineContour contour = MakeContour(shape, kOutlineKindOuter, 20, 20);
        contour.Simplify(c.reduction, kOutlineSimplifyShrinkWrap);
        EXPECT_EQ(c.expected, contour.Count()) << c.reduction;
        // Shrink-wrapping never cuts into what was enclosed: the area can only grow.
        EXPECT_GE(SignedArea(contour.points), SignedArea(contour.basePoints)) << c.reduction;
        EXPECT_TRUE(contour.dirty.empty());
    }
    OutlineContour square = MakeContour({{2, 2}, {8, 2}, {8, 8}, {2, 8}}, kOutlineKindOuter, 20, 20);
    square.Simplify(1.0f, kOutlineSimplifyShrinkWrap);
    EXPECT_EQ(4, square.Count());
    // Simplifying again starts from the base points.
    OutlineContour again = MakeContour(shape, kOutlineKindOuter, 20, 20);
    again.Simplify(1.0f, kOutlineSimplifyShrinkWrap);
    again.Simplify(0.0f, kOutlineSimplifyShrinkWrap);
    EXPECT_EQ(5, again.Count());
    // The removed vertex was the inward corner: (6, 6) is gone.
    for (const OutlineVertex& vertex : again.points)
        EXPECT_FALSE(vertex.x == 6.0f && vertex.y == 6.0f);
    // The subset mode keeps a subset of the traced vertices, at least four.
    OutlineContour subset = MakeContour(shape, kOutlineKindOuter, 20, 20);
    subset.Simplify(1.0f, kOutlineSimplifySubset);
    EXPECT_EQ(4, subset.Count());
}

// A vertex on the straight line between its neighbours is an outward corner whose removal needs no
// move of them: it costs nothing, so it goes first and the other four stay where they were.
TEST(ContourSimplification, AVertexOnTheLineOfItsNeighboursGoesFirstWithoutMovingThem)
{
    OutlineContour contour =
        MakeContour({{2, 8}, {6, 4}, {10, 4}, {14, 4}, {18, 8}}, kOutlineKindOuter, 20, 20);
    contour.Simplify(0.0f, kOutlineSimplifyShrinkWrap);
    std::vector<std::pair<float, float>> points;
    for (const OutlineVertex& vertex : contour.points)
        points.emplace_back(vertex.x, vertex.y);
    EXPECT_EQ((std::vector<std::pair<float, float>>{{2, 8}, {6, 4}, {14, 4}, {18, 8}}), points);
}

TEST(ContourSimplification, HolesAreNeverClippedAndOuterContoursAreCutBackToTheBlock)
{
    const std::vector<std::pair<float, float>> beyond = {{-1, -1}, {5, -1}, {5, 5}, {-1, 5}};
    OutlineContour hole = MakeContour(beyond, kOutlineKindHole, 4, 4);
    hole.Simplify(0.0f, kOutlineSimplifyShrinkWrap);
    EXPECT_EQ(-1.0f, hole.points[0].x);
    OutlineContour outer = MakeContour(beyond, kOutlineKindOuter, 4, 4);
    outer.Simplify(0.0f, kOutlineSimplifyShrinkWrap);
    ASSERT_GT(outer.Count(), 0);
    for (const OutlineVertex& vertex : outer.points)
    {
        EXPECT_GE(vertex.x, 0.0f);
        EXPECT_LE(vertex.x, 4.0f);
        EXPECT_GE(vertex.y, 0.0f);
        EXPECT_LE(vertex.y, 4.0f);
    }
    EXPECT_FLOAT_EQ(16.0f, std::fabs(SignedArea(outer.points)));
}

TEST(ContourSimplification, DeviationSplitKeepsTheFarCornersInOrderAndSurvivesDeepSplits)
{
    // A right angle traced as a staircase: the split keeps the corner and the end.
    OutlineContour corner = MakeContour({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {3, 3}}, kOutlineKindOuter,
                                        4, 4);
    dynamic_array<int32_t> kept(kMemTest);
    SplitByDeviation(corner, kept, 0, 6);
    ASSERT_EQ(2u, kept.size());
    EXPECT_EQ(3, kept[0]);
    EXPECT_EQ(6, kept[1]);

    // A zigzag splits once per vertex: the farthest point from every chord is the one next to its
    // start. Split on a thread with a small stack, which a split recursing per vertex overflows.
    struct DeepSplit
    {
        OutlineContour zigzag{kMemTest};
        dynamic_array<int32_t> kept{kMemTest};
        static void* Run(void* data)
        {
            DeepSplit& split = *static_cast<DeepSplit*>(data);
            SplitByDeviation(split.zigzag, split.kept, 0, split.zigzag.Count() - 1);
            return nullptr;
        }
    };
    DeepSplit split;
    const int count = 6001;
    for (int i = 0; i < count; ++i)
    {
        OutlineVertex vertex = {};
        vertex.x = static_cast<float>(i);
        vertex.y = static_cast<float>(i & 1);
        split.zigzag.points.push_back(vertex);
    }
    Thread thread;
    ASSERT_TRUE(thread.Start(&DeepSplit::Run, &split, 128 * 1024));
    thread.StopAndJoin(false);
    ASSERT_EQ(static_cast<size_t>(count - 1), split.kept.size());
    for (size_t i = 0; i < split.kept.size(); ++i)
        ASSERT_EQ(static_cast<int32_t>(i + 1), split.kept[i]);
}

TEST(OutlineTessellation, ASquareWithAHoleGivesARingOfSharedVerticesAndTheSameDirectionHoleIsFilled)
{
    dynamic_array<OutlineContour> contours(kMemTest);
    contours.push_back(MakeContour({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, kOutlineKindOuter, 10, 10));
    contours.push_back(MakeContour({{3, 3}, {3, 7}, {7, 7}, {7, 3}}, kOutlineKindHole, 10, 10));
    dynamic_array<Vector2f> vertices(kMemTest);
    dynamic_array<uint16_t> indices(kMemTest);
    TessellateOutlines(contours, vertices, indices, true);
    ASSERT_EQ(0u, indices.size() % 3);
    EXPECT_EQ(8u, vertices.size());
    float area = 0.0f;
    for (size_t t = 0; t < indices.size(); t += 3)
    {
        const Vector2f& a = vertices[indices[t]];
        const Vector2f& b = vertices[indices[t + 1]];
        const Vector2f& c = vertices[indices[t + 2]];
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
        const float centreX = (a.x + b.x + c.x) / 3.0f;
        const float centreY = (a.y + b.y + c.y) / 3.0f;
        EXPECT_FALSE(centreX > 3.0f && centreX < 7.0f && centreY > 3.0f && centreY < 7.0f);
    }
    EXPECT_FLOAT_EQ(84.0f, area);

    contours[1] = MakeContour({{3, 3}, {7, 3}, {7, 7}, {3, 7}}, kOutlineKindHole, 10, 10);
    TessellateOutlines(contours, vertices, indices, true);
    area = 0.0f;
    for (size_t t = 0; t < indices.size(); t += 3)
    {
        const Vector2f& a = vertices[indices[t]];
        const Vector2f& b = vertices[indices[t + 1]];
        const Vector2f& c = vertices[indices[t + 2]];
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
    }
    EXPECT_FLOAT_EQ(100.0f, area);
}

TEST(OutlineTessellation, AnEmptyListLeavesTheOutputsAndCollinearEndsAreRemoved)
{
    dynamic_array<OutlineContour> none(kMemTest);
    dynamic_array<Vector2f> vertices(kMemTest);
    dynamic_array<uint16_t> indices(kMemTest);
    vertices.push_back(Vector2f(1, 2));
    indices.push_back(7);
    TessellateOutlines(none, vertices, indices, false);
    EXPECT_EQ(1u, vertices.size());
    EXPECT_EQ(1u, indices.size());

    // The first and the last vertex lie on the edges through them.
    OutlineContour square = MakeContour({{5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}, {0, 0.00005f}}, kOutlineKindOuter,
                                        10, 10);
    dynamic_array<OutlineVertex> points = square.points;
    RemoveCollinearVertices(points);
    ASSERT_EQ(4u, points.size());
    EXPECT_EQ(10.0f, points[0].x);
    EXPECT_EQ(0.0f, points[3].x);
    EXPECT_EQ(0.00005f, points[3].y);
}

TEST(OutlineTessellation, AMeshNeedingMoreThan65536VerticesProducesNothingAndSaysSo)
{
    // A saw-tooth along the top of a strip: every tooth is a vertex that no other welds into.
    const int teeth = 70000;
    OutlineContour saw(kMemTest);
    auto add = [&saw](float x, float y) {
        OutlineVertex vertex = {};
        vertex.x = x;
        vertex.y = y;
        saw.points.push_back(vertex);
    };
    add(0.0f, -4.0f);
    add(static_cast<float>(teeth), -4.0f);
    for (int i = teeth; i >= 0; --i)
        add(static_cast<float>(i), (i & 1) != 0 ? 1.0f : 0.0f);
    dynamic_array<OutlineContour> contours(kMemTest);
    contours.push_back(saw);
    dynamic_array<Vector2f> vertices(kMemTest);
    dynamic_array<uint16_t> indices(kMemTest);
    LogCapture log;
    TessellateOutlines(contours, vertices, indices, false);
    EXPECT_TRUE(vertices.empty());
    EXPECT_TRUE(indices.empty());
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_NE(std::string::npos, log.Entries()[0].message.find("more than a sprite mesh's 65536"));
}
