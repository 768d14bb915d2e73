#include "Platform/Tess2/Tess2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace
{
struct Point
{
    float x;
    float y;
};

typedef std::vector<Point> Contour;

Contour Square(float minimum, float maximum, bool counterClockwise)
{
    Contour square = {{minimum, minimum}, {maximum, minimum}, {maximum, maximum}, {minimum, maximum}};
    if (!counterClockwise)
        std::swap(square[1], square[3]);
    return square;
}

Contour Circle(int points, float radius)
{
    Contour circle;
    for (int i = 0; i < points; ++i)
    {
        const double angle = 2.0 * 3.14159265358979 * i / points;
        circle.push_back({static_cast<float>(radius * std::cos(angle)), static_cast<float>(radius * std::sin(angle))});
    }
    return circle;
}

double SignedArea(const std::vector<Point>& polygon)
{
    double area = 0.0;
    for (size_t i = 0; i < polygon.size(); ++i)
    {
        const Point& a = polygon[i];
        const Point& b = polygon[(i + 1) % polygon.size()];
        area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return area * 0.5;
}

// What one tessellation gave: its elements as point lists and the vertices they index.
struct Result
{
    int status = 0;
    std::vector<std::vector<Point>> elements;
    std::vector<std::vector<int32_t>> indices;
};

Result Tessellate(const std::vector<Contour>& contours, int rule, int polySize, TessTesselator* reuse = nullptr)
{
    TessTesselator* tess = reuse != nullptr ? reuse : tessNewTess(nullptr);
    Result result;
    if (tess == nullptr)
        return result;
    for (const Contour& contour : contours)
        tessAddContour(tess, 2, contour.data(), sizeof(Point), static_cast<int>(contour.size()));
    result.status = tessTesselate(tess, rule, TESS_POLYGONS, polySize, 2, nullptr);
    const int32_t* elements = tessGetElements(tess);
    const float* vertices = tessGetVertices(tess);
    for (int e = 0; e < tessGetElementCount(tess); ++e)
    {
        std::vector<Point> points;
        std::vector<int32_t> indices;
        for (int k = 0; k < polySize; ++k)
        {
            const int32_t index = elements[e * polySize + k];
            if (index == TESS_UNDEF)
                continue;
            indices.push_back(index);
            points.push_back({vertices[index * 2], vertices[index * 2 + 1]});
        }
        result.elements.push_back(points);
        result.indices.push_back(indices);
    }
    if (reuse == nullptr)
        tessDeleteTess(tess);
    return result;
}

bool Contains(const std::vector<Point>& polygon, float x, float y)
{
    // Counter-clockwise convex polygon: the point lies left of every edge.
    for (size_t i = 0; i < polygon.size(); ++i)
    {
        const Point& a = polygon[i];
        const Point& b = polygon[(i + 1) % polygon.size()];
        if ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) < 0.0f)
            return false;
    }
    return true;
}

int CoverCount(const Result& result, float x, float y)
{
    int count = 0;
    for (const std::vector<Point>& element : result.elements)
        count += Contains(element, x, y) ? 1 : 0;
    return count;
}

double TotalArea(const Result& result)
{
    double area = 0.0;
    for (const std::vector<Point>& element : result.elements)
        area += SignedArea(element);
    return area;
}

bool IsConvexCounterClockwise(const std::vector<Point>& polygon)
{
    for (size_t i = 0; i < polygon.size(); ++i)
    {
        const Point& a = polygon[i];
        const Point& b = polygon[(i + 1) % polygon.size()];
        const Point& c = polygon[(i + 2) % polygon.size()];
        if ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) < -1e-6f)
            return false;
    }
    return SignedArea(polygon) > 0.0;
}

// The distinct vertex indices the elements use, and whether each one's position is used by no
// other index.
bool VerticesAreShared(const Result& result)
{
    std::set<std::pair<float, float>> positions;
    std::set<int32_t> seen;
    for (size_t e = 0; e < result.elements.size(); ++e)
        for (size_t k = 0; k < result.indices[e].size(); ++k)
            if (seen.insert(result.indices[e][k]).second &&
                !positions.insert({result.elements[e][k].x, result.elements[e][k].y}).second)
                return false;
    return true;
}
} // namespace

TEST(Tess2, ASquareWithACutHoleIsARingUnderBothRules)
{
    for (int rule : {TESS_WINDING_NONZERO, TESS_WINDING_ODD})
    {
        SCOPED_TRACE(rule == TESS_WINDING_NONZERO ? "non-zero" : "odd");
        const Result ring = Tessellate({Square(0, 10, true), Square(3, 7, false)}, rule, 3);
        ASSERT_EQ(1, ring.status);
        ASSERT_FALSE(ring.elements.empty());
        EXPECT_NEAR(100.0 - 16.0, TotalArea(ring), 1e-4);
        for (const std::vector<Point>& triangle : ring.elements)
        {
            EXPECT_EQ(3u, triangle.size());
            EXPECT_TRUE(IsConvexCounterClockwise(triangle));
        }
        // Inside the hole nothing; on the ring exactly one triangle.
        for (float x : {3.5f, 5.0f, 6.5f})
            for (float y : {3.5f, 5.1f, 6.5f})
                EXPECT_EQ(0, CoverCount(ring, x, y)) << x << "," << y;
        for (const Point& p : {Point{1.1f, 1.3f}, Point{8.7f, 5.2f}, Point{5.3f, 9.1f}, Point{2.1f, 6.6f}})
            EXPECT_EQ(1, CoverCount(ring, p.x, p.y)) << p.x << "," << p.y;
        EXPECT_EQ(0, CoverCount(ring, 11.0f, 5.0f));
        EXPECT_TRUE(VerticesAreShared(ring));
    }
}

TEST(Tess2, AHoleTracedLikeItsOuterContourIsFilledUnderNonZeroOnly)
{
    const Result nonZero = Tessellate({Square(0, 10, true), Square(3, 7, true)}, TESS_WINDING_NONZERO, 3);
    ASSERT_EQ(1, nonZero.status);
    EXPECT_NEAR(100.0, TotalArea(nonZero), 1e-4);
    EXPECT_EQ(1, CoverCount(nonZero, 5.3f, 4.6f));
    const Result odd = Tessellate({Square(0, 10, true), Square(3, 7, true)}, TESS_WINDING_ODD, 3);
    ASSERT_EQ(1, odd.status);
    EXPECT_NEAR(84.0, TotalArea(odd), 1e-4);
    EXPECT_EQ(0, CoverCount(odd, 5.3f, 4.6f));
}

TEST(Tess2, ACircleDecomposesIntoConvexPiecesOfAtMostTheSizeWithTheCirclesArea)
{
    const Contour circle = Circle(100, 3.0f);
    const Result triangles = Tessellate({circle}, TESS_WINDING_NONZERO, 3);
    const Result pieces = Tessellate({circle}, TESS_WINDING_NONZERO, 8);
    ASSERT_EQ(1, pieces.status);
    ASSERT_FALSE(pieces.elements.empty());
    // Merging leaves far fewer elements than the 98 triangles of a fan-like triangulation.
    EXPECT_EQ(98u, triangles.elements.size());
    EXPECT_LT(pieces.elements.size(), triangles.elements.size() / 3);
    for (const std::vector<Point>& piece : pieces.elements)
    {
        EXPECT_GE(piece.size(), 3u);
        EXPECT_LE(piece.size(), 8u);
        EXPECT_TRUE(IsConvexCounterClockwise(piece));
    }
    EXPECT_NEAR(SignedArea(circle), TotalArea(pieces), 1e-3);
    EXPECT_TRUE(VerticesAreShared(pieces));
    for (const Point& p : {Point{0.1f, 0.2f}, Point{2.0f, 1.1f}, Point{-1.3f, -2.2f}, Point{0.7f, -2.5f}})
        EXPECT_EQ(1, CoverCount(pieces, p.x, p.y)) << p.x << "," << p.y;
}

TEST(Tess2, AConvexPolygonOfAtMostTheSizeComesOutWhole)
{
    // Every triangle merges into one piece when the whole polygon fits the size; one size less
    // leaves more than one.
    for (int sides = 4; sides <= 8; ++sides)
    {
        const Contour polygon = Circle(sides, 2.0f);
        const Result whole = Tessellate({polygon}, TESS_WINDING_NONZERO, sides);
        ASSERT_EQ(1, whole.status) << sides;
        ASSERT_EQ(1u, whole.elements.size()) << sides;
        EXPECT_EQ(size_t(sides), whole.elements[0].size()) << sides;
        EXPECT_NEAR(SignedArea(polygon), TotalArea(whole), 1e-4) << sides;
        if (sides > 4)
        {
            const Result smaller = Tessellate({polygon}, TESS_WINDING_NONZERO, sides - 1);
            EXPECT_GT(smaller.elements.size(), 1u) << sides;
        }
    }
}

TEST(Tess2, AReusedTessellatorGivesOnlyItsLatestElements)
{
    TessTesselator* tess = tessNewTess(nullptr);
    ASSERT_NE(nullptr, tess);
    // Pieces of up to eight first, then triangles: the elements are laid out anew for each.
    const Result circle = Tessellate({Circle(100, 3.0f)}, TESS_WINDING_NONZERO, 8, tess);
    ASSERT_GT(circle.elements.size(), 2u);
    const Result square = Tessellate({Square(5, 6, true)}, TESS_WINDING_NONZERO, 3, tess);
    ASSERT_EQ(1, square.status);
    ASSERT_EQ(2u, square.elements.size());
    EXPECT_NEAR(1.0, TotalArea(square), 1e-6);
    for (const std::vector<Point>& triangle : square.elements)
    {
        EXPECT_EQ(3u, triangle.size());
        for (const Point& p : triangle)
            EXPECT_TRUE(p.x >= 5.0f && p.x <= 6.0f && p.y >= 5.0f && p.y <= 6.0f) << p.x << "," << p.y;
    }
    tessDeleteTess(tess);
}

TEST(Tess2, CrossingContoursMakeTheCrossingVertexOnce)
{
    // Two squares overlapping in the corner square [2, 3] x [2, 3]: their edges cross at (3, 2) and
    // (2, 3), which no contour holds.
    const Result both = Tessellate({Square(0, 3, true), Square(2, 5, true)}, TESS_WINDING_NONZERO, 3);
    ASSERT_EQ(1, both.status);
    EXPECT_NEAR(9.0 + 9.0 - 1.0, TotalArea(both), 1e-4);
    EXPECT_EQ(1, CoverCount(both, 2.5f, 2.4f));
    EXPECT_TRUE(VerticesAreShared(both));
    for (const Point& crossing : {Point{3.0f, 2.0f}, Point{2.0f, 3.0f}})
    {
        std::set<int32_t> at;
        for (size_t e = 0; e < both.elements.size(); ++e)
            for (size_t k = 0; k < both.indices[e].size(); ++k)
                if (std::fabs(both.elements[e][k].x - crossing.x) < 1e-5f &&
                    std::fabs(both.elements[e][k].y - crossing.y) < 1e-5f)
                    at.insert(both.indices[e][k]);
        EXPECT_EQ(1u, at.size()) << crossing.x << "," << crossing.y;
    }
}

TEST(Tess2, RefusedInputGivesNoElements)
{
    // A contour of two points adds nothing: the tessellation succeeds empty.
    const Result shortOnly = Tessellate({{{0, 0}, {1, 1}}}, TESS_WINDING_NONZERO, 3);
    EXPECT_EQ(1, shortOnly.status);
    EXPECT_TRUE(shortOnly.elements.empty());
    const Result withShort = Tessellate({Square(0, 1, true), {{5, 5}, {6, 6}}}, TESS_WINDING_NONZERO, 3);
    EXPECT_EQ(1, withShort.status);
    EXPECT_NEAR(1.0, TotalArea(withShort), 1e-6);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    for (float bad : {nan, infinity, -infinity})
    {
        Contour square = Square(0, 1, true);
        square[2].y = bad;
        const Result result = Tessellate({square}, TESS_WINDING_NONZERO, 3);
        EXPECT_EQ(0, result.status);
        EXPECT_TRUE(result.elements.empty());
    }

    struct Case
    {
        int size, rule, elementType, polySize, vertexSize;
    };
    const Case cases[] = {{3, TESS_WINDING_NONZERO, TESS_POLYGONS, 3, 2}, {2, 7, TESS_POLYGONS, 3, 2},
                          {2, TESS_WINDING_ODD, 1, 3, 2},                {2, TESS_WINDING_ODD, TESS_POLYGONS, 2, 2},
                          {2, TESS_WINDING_ODD, TESS_POLYGONS, 9, 2},    {2, TESS_WINDING_ODD, TESS_POLYGONS, 3, 3}};
    TessTesselator* tess = tessNewTess(nullptr);
    ASSERT_NE(nullptr, tess);
    const Contour square = Square(0, 1, true);
    // A contour refused for a NaN is gone with its tessellation: the next good one succeeds.
    Contour broken = square;
    broken[1].x = nan;
    EXPECT_EQ(0, Tessellate({broken}, TESS_WINDING_NONZERO, 3, tess).status);
    EXPECT_EQ(1, Tessellate({square}, TESS_WINDING_NONZERO, 3, tess).status);
    EXPECT_EQ(2, tessGetElementCount(tess));
    for (const Case& c : cases)
    {
        tessAddContour(tess, c.size, square.data(), sizeof(Point), 4);
        EXPECT_EQ(0, tessTesselate(tess, c.rule, c.elementType, c.polySize, c.vertexSize, nullptr));
        EXPECT_EQ(0, tessGetElementCount(tess));
        // A refusal uses the contours up: the next tessellation of a good contour succeeds.
        tessAddContour(tess, 2, square.data(), sizeof(Point), 4);
        EXPECT_EQ(1, tessTesselate(tess, TESS_WINDING_NONZERO, TESS_POLYGONS, 3, 2, nullptr));
        EXPECT_EQ(2, tessGetElementCount(tess));
    }
    tessDeleteTess(tess);
}

TEST(Tess2, TheGivenAllocatorServesEveryBlockAndGetsThemAllBack)
{
    struct Counts
    {
        int live = 0;
        int total = 0;
    };
    Counts counts;
    const TessAllocator allocator = {
        [](void* user, size_t size) {
            Counts& c = *static_cast<Counts*>(user);
            ++c.live;
            ++c.total;
            return malloc(size);
        },
        [](void* user, void* block, size_t size) {
            Counts& c = *static_cast<Counts*>(user);
            if (block == nullptr)
            {
                ++c.live;
                ++c.total;
            }
            return realloc(block, size);
        },
        [](void* user, void* block) {
            --static_cast<Counts*>(user)->live;
            free(block);
        },
        &counts};
    TessTesselator* tess = tessNewTess(&allocator);
    ASSERT_NE(nullptr, tess);
    const Result ring = Tessellate({Square(0, 10, true), Square(3, 7, false)}, TESS_WINDING_NONZERO, 6, tess);
    EXPECT_EQ(1, ring.status);
    EXPECT_NEAR(84.0, TotalArea(ring), 1e-4);
    EXPECT_GT(counts.total, 3);
    tessDeleteTess(tess);
    EXPECT_EQ(0, counts.live);
}

TEST(Tess2, TessellatorsOnTwoThreadsAtOnceGiveWhatEachGivesAlone)
{
    const Contour circle = Circle(200, 5.0f);
    const Result alone = Tessellate({circle, Square(-1, 1, false)}, TESS_WINDING_NONZERO, 3);
    ASSERT_EQ(1, alone.status);
    std::vector<double> areas(2, 0.0);
    std::vector<size_t> counts(2, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round)
            {
                const Result result = Tessellate({circle, Square(-1, 1, false)}, TESS_WINDING_NONZERO, 3);
                areas[static_cast<size_t>(t)] = TotalArea(result);
                counts[static_cast<size_t>(t)] = result.elements.size();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 2; ++t)
    {
        EXPECT_EQ(TotalArea(alone), areas[static_cast<size_t>(t)]);
        EXPECT_EQ(alone.elements.size(), counts[static_cast<size_t>(t)]);
    }
}
