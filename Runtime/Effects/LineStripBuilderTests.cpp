// The strip builder: exact vertices of small strips, the fallbacks of degenerate lines, mitre and
// round joins, caps, and the vertex count every caller sizes its buffer with.
#include "Runtime/Effects/LineStripBuilder.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Effects/LineParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Matrix4x4.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.MakeIdentity();
    return m;
}

// The strip of the points, built into a buffer with one sentinel vertex behind the counted ones.
struct BuiltStrip
{
    std::vector<LineVertex> vertices;
    size_t written = 0;
    bool sentinelKept = false;
};

BuiltStrip Build(const LineParameters& parameters, const std::vector<Vector3f>& points,
                 const Matrix4x4f& alignment = Identity(), const Matrix4x4f& output = Identity())
{
    const uint32_t count = static_cast<uint32_t>(points.size());
    const size_t expected =
        static_cast<size_t>(LineStripVertexCount(count, parameters.numCornerVertices, parameters.numCapVertices));
    BuiltStrip strip;
    strip.vertices.resize(expected + 1);
    memset(&strip.vertices[expected], 0xAB, sizeof(LineVertex));
    LineVertex* write = strip.vertices.data();
    BuildLineStrip(write, parameters, alignment, output, points.data(), count);
    strip.written = static_cast<size_t>(write - strip.vertices.data());
    uint8_t sentinel[sizeof(LineVertex)];
    memset(sentinel, 0xAB, sizeof(sentinel));
    strip.sentinelKept = memcmp(sentinel, &strip.vertices[expected], sizeof(sentinel)) == 0;
    strip.vertices.resize(expected);
    return strip;
}

class LineStripBuilderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Parameters = LineParameters::Create(kMemTest);
        m_Parameters->alignment = 1;
    }
    void TearDown() override { LineParameters::Release(m_Parameters); }

    LineParameters* m_Parameters = nullptr;
};

void ExpectVertex(const LineVertex& vertex, float x, float y, float z, float u, float v)
{
    EXPECT_NEAR(x, vertex.position.x, 1e-5f);
    EXPECT_NEAR(y, vertex.position.y, 1e-5f);
    EXPECT_NEAR(z, vertex.position.z, 1e-5f);
    EXPECT_NEAR(u, vertex.u, 1e-5f);
    EXPECT_EQ(v, vertex.v);
}

TEST_F(LineStripBuilderTest, TwoPointsMakeOneQuadInEitherTextureMode)
{
    for (int32_t textureMode : {0, 1})
    {
        SCOPED_TRACE(textureMode);
        m_Parameters->textureMode = textureMode;
        BuiltStrip strip = Build(*m_Parameters, {Vector3f(0, 0, 0), Vector3f(1, 0, 0)});
        ASSERT_EQ(4u, strip.written);
        EXPECT_TRUE(strip.sentinelKept);
        ExpectVertex(strip.vertices[0], 0, -0.5f, 0, 0, 1);
        ExpectVertex(strip.vertices[1], 0, 0.5f, 0, 0, 0);
        ExpectVertex(strip.vertices[2], 1, -0.5f, 0, 1, 1);
        ExpectVertex(strip.vertices[3], 1, 0.5f, 0, 1, 0);
        EXPECT_EQ(0xFFFFFFFFu, strip.vertices[2].color);
    }
    // Tiled, u is the distance along the line.
    BuiltStrip tiled = Build(*m_Parameters, {Vector3f(0, 0, 0), Vector3f(3, 0, 0)});
    EXPECT_NEAR(3.0f, tiled.vertices[3].u, 1e-5f);
}

// The output matrix moves the finished vertices; the alignment matrix decides the plane.
TEST_F(LineStripBuilderTest, OutputMatrixMovesVerticesAndViewAlignmentFacesTheViewer)
{
    Matrix4x4f moved;
    moved.MakeTranslation(Vector3f(10, 20, 30));
    BuiltStrip strip = Build(*m_Parameters, {Vector3f(0, 0, 0), Vector3f(1, 0, 0)}, Identity(), moved);
    ExpectVertex(strip.vertices[0], 10, 19.5f, 30, 0, 1);

    // Seen from the origin, a line along x at depth 5 widens along y.
    m_Parameters->alignment = 0;
    BuiltStrip facing = Build(*m_Parameters, {Vector3f(-1, 0, 5), Vector3f(1, 0, 5)});
    ASSERT_EQ(4u, facing.written);
    for (const LineVertex& vertex : facing.vertices)
    {
        EXPECT_NEAR(5.0f, vertex.position.z, 1e-5f);
        EXPECT_NEAR(0.5f, std::fabs(vertex.position.y), 1e-5f);
    }
    EXPECT_NEAR(0.0f, facing.vertices[0].position.y + facing.vertices[1].position.y, 1e-5f);
}

TEST_F(LineStripBuilderTest, CoincidentPointsFallBackToTheXAxisAndStartOfTheLine)
{
    const Vector3f points[2] = {Vector3f(2, 3, 0), Vector3f(2, 3, 0)};
    LineStripData data;
    std::vector<uint8_t> block(LineStripDataBytes(2) + 16);
    void* aligned = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(block.data()) + 15) & ~uintptr_t(15));
    LayOutLineStripData(data, aligned, 2);
    data.numCornerVertices = 0;
    data.numCapVertices = 0;
    data.alignment = 1;
    float lanes[4] = {};
    EXPECT_EQ(1e-6f, PrepareLineStripData(data, lanes, Identity(), points));
    for (float lane : lanes)
        EXPECT_EQ(1e-6f, lane);
    // Direction (1, 0, 0): the side is (0, -1).
    EXPECT_EQ(0.0f, data.sideNormals[1].x);
    EXPECT_EQ(-1.0f, data.sideNormals[1].y);

    BuiltStrip strip = Build(*m_Parameters, {points[0], points[1]});
    ASSERT_EQ(4u, strip.written);
    ExpectVertex(strip.vertices[0], 2, 3.5f, 0, 0, 1);
    ExpectVertex(strip.vertices[3], 2, 2.5f, 0, 0, 0);
}

TEST(LineCornerOffset, HairpinAndStraightJointsKeepTheSideAndARightAngleMitres)
{
    const Vector2f side(0.6f, 0.8f);
    const Vector2f hairpin = ComputeCornerOffset(side, Vector2f(-0.6f, -0.8f));
    EXPECT_FLOAT_EQ(side.x, hairpin.x);
    EXPECT_FLOAT_EQ(side.y, hairpin.y);
    const Vector2f straight = ComputeCornerOffset(side, side);
    EXPECT_FLOAT_EQ(side.x, straight.x);
    EXPECT_FLOAT_EQ(side.y, straight.y);
    // Sides (0, -1) and (1, 0) meet at the square's corner (1, -1).
    const Vector2f mitre = ComputeCornerOffset(Vector2f(0, -1), Vector2f(1, 0));
    EXPECT_NEAR(1.0f, mitre.x, 1e-4f);
    EXPECT_NEAR(-1.0f, mitre.y, 1e-4f);
}

TEST_F(LineStripBuilderTest, ARightAngleJointMeetsBothEdges)
{
    BuiltStrip strip = Build(*m_Parameters, {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0)});
    ASSERT_EQ(6u, strip.written);
    // The outer corner lies on the first segment's lower edge and the second's right edge.
    EXPECT_NEAR(1.5f, strip.vertices[2].position.x, 1e-3f);
    EXPECT_NEAR(-0.5f, strip.vertices[2].position.y, 1e-3f);
    EXPECT_NEAR(0.5f, strip.vertices[3].position.x, 1e-3f);
    EXPECT_NEAR(0.5f, strip.vertices[3].position.y, 1e-3f);
    EXPECT_EQ(1.0f, strip.vertices[2].v);
}

// Corner and cap vertices come on top of two per point, and the builder writes exactly that many.
TEST_F(LineStripBuilderTest, CornerAndCapVerticesAddToTheCount)
{
    const struct
    {
        int32_t corners, caps;
        uint64_t expected;
    } cases[] = {{0, 0, 8}, {3, 0, 20}, {0, 2, 24}, {3, 2, 36}, {-4, -1, 8}};
    const std::vector<Vector3f> points = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(3, 1, 0)};
    for (const auto& test : cases)
    {
        SCOPED_TRACE(testing::Message() << test.corners << " corners, " << test.caps << " caps");
        EXPECT_EQ(test.expected, LineStripVertexCount(4, test.corners, test.caps));
        m_Parameters->numCornerVertices = test.corners;
        m_Parameters->numCapVertices = test.caps;
        BuiltStrip strip = Build(*m_Parameters, points);
        EXPECT_EQ(test.expected, strip.written);
        EXPECT_TRUE(strip.sentinelKept);
        // Every cap rim vertex lies half a width from its end point; centres on it.
        if (test.caps > 0)
            for (int i = 0; i < 2 * (test.caps + 2); ++i)
            {
                const Vector3f& p = strip.vertices[i].position;
                const float distance = std::sqrt(p.x * p.x + p.y * p.y);
                EXPECT_NEAR(strip.vertices[i].v == 0.5f ? 0.0f : 0.5f, distance, 1e-4f) << i;
            }
    }
    // A strip too long for 32-bit byte counts is still counted right.
    EXPECT_EQ(2ull * 0xFFFFFFFFull + 2ull * 90 * (0xFFFFFFFFull - 2) + 4 * 90 + 8,
              LineStripVertexCount(0xFFFFFFFFu, 90, 90));
}

// Seen from the origin, each cap bulges away from the line on either side of the viewer: the far
// end, and a point behind the origin, turn the rim the other way and put the centre first. In front
// of the viewer, where the line can be seen, the caps' triangles face the way the body's do. A line
// along x at depth z, half width 0.5, one extra rim vertex, so that the rim passes through the point
// half a width beyond the end.
TEST_F(LineStripBuilderTest, CapsBulgeOutwardOnEitherSideOfTheViewer)
{
    struct RimPoint
    {
        float x, y;
    };
    struct Case
    {
        const char* name;
        float z;
        bool end;
        bool centreFirst;
        RimPoint rim[3];
    };
    // The side direction is the cross of the view ray and the segment: +y in front of the viewer
    // (z < 0), -y behind it; the rim starts there and sweeps through the outward end.
    const Case cases[] = {
        {"start, in front", -5.0f, false, false, {{-1, 0.5f}, {-1.5f, 0}, {-1, -0.5f}}},
        {"start, behind", 5.0f, false, true, {{-1, -0.5f}, {-1.5f, 0}, {-1, 0.5f}}},
        {"end, in front", -5.0f, true, true, {{1, 0.5f}, {1.5f, 0}, {1, -0.5f}}},
        {"end, behind", 5.0f, true, false, {{1, -0.5f}, {1.5f, 0}, {1, 0.5f}}},
    };
    m_Parameters->alignment = 0;
    m_Parameters->textureMode = 0;
    m_Parameters->numCapVertices = 1;
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        BuiltStrip strip = Build(*m_Parameters, {Vector3f(-1, 0, test.z), Vector3f(1, 0, test.z)});
        // Two fans of 3 rim steps around 4 body vertices.
        ASSERT_EQ(16u, strip.written);
        EXPECT_TRUE(strip.sentinelKept);
        const size_t first = test.end ? 10 : 0;
        const float centreX = test.end ? 1.0f : -1.0f;
        const float u = test.end ? 1.0f : 0.0f;
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(testing::Message() << "rim step " << i);
            const LineVertex& centre = strip.vertices[first + 2 * i + (test.centreFirst ? 0 : 1)];
            const LineVertex& rim = strip.vertices[first + 2 * i + (test.centreFirst ? 1 : 0)];
            ExpectVertex(centre, centreX, 0, test.z, u, 0.5f);
            ExpectVertex(rim, test.rim[i].x, test.rim[i].y, test.z, u, static_cast<float>(i) * 0.5f);
        }

        if (test.z > 0.0f)
            continue;
        // Every triangle with area faces the way the body's first one does, once the strip's
        // alternation is undone.
        const auto signedArea = [&](size_t i) {
            const Vector3f& a = strip.vertices[i].position;
            const Vector3f& b = strip.vertices[i + 1].position;
            const Vector3f& c = strip.vertices[i + 2].position;
            const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
            return i % 2 == 0 ? area : -area;
        };
        const float body = signedArea(6);
        ASSERT_GT(std::fabs(body), 1.0f);
        int facedTriangles = 0;
        for (size_t i = 0; i + 2 < strip.written; ++i)
        {
            const float area = signedArea(i);
            if (std::fabs(area) < 1e-4f)
                continue;
            EXPECT_GT(area * body, 0.0f) << "triangle " << i;
            ++facedTriangles;
        }
        // Both fans' two rim triangles and the body's two.
        EXPECT_EQ(6, facedTriangles);
    }
}

// A round corner's fan stays within the width of the joint's apex.
TEST_F(LineStripBuilderTest, RoundCornerFansAroundTheInnerApex)
{
    m_Parameters->numCornerVertices = 4;
    BuiltStrip strip = Build(*m_Parameters, {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0)});
    ASSERT_EQ(4u + 2 * 5, strip.written);
    // The apex (inner corner, (0.5, 0.5)) is in every pair; the rims lie one width from it.
    for (int i = 2; i < 12; i += 2)
    {
        const LineVertex& first = strip.vertices[i];
        const LineVertex& second = strip.vertices[i + 1];
        const LineVertex& apex = first.v == 0.0f ? first : second;
        const LineVertex& rim = first.v == 0.0f ? second : first;
        EXPECT_NEAR(0.5f, apex.position.x, 1e-4f) << i;
        EXPECT_NEAR(0.5f, apex.position.y, 1e-4f) << i;
        const float dx = rim.position.x - apex.position.x, dy = rim.position.y - apex.position.y;
        EXPECT_NEAR(1.0f, std::sqrt(dx * dx + dy * dy), 1e-4f) << i;
    }
    // The fan runs from the first segment's side to the second's.
    EXPECT_NEAR(0.5f, strip.vertices[2].position.x + strip.vertices[3].position.x - 0.5f, 1e-3f);
}

// A neighbouring segment shorter than the half width averages the joint's mitre with the
// neighbour's: the one after first (not at the second-to-last point), else the one before (not at
// the second point).
TEST_F(LineStripBuilderTest, ShortNeighbourSegmentsAverageTheMitres)
{
    m_Parameters->widthMultiplier = 1.0f;
    struct Case
    {
        const char* name;
        std::vector<Vector3f> points;
        uint32_t point;
        int averagedWith; // -1 previous, 0 none, +1 next
    };
    const Case cases[] = {
        {"short after", {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(2, 0.2f, 0), Vector3f(2.2f, 2, 0)}, 1, 1},
        {"short before", {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(2, 0.2f, 0), Vector3f(2.2f, 2, 0)}, 2, -1},
        {"after, at the second-to-last", {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(2, 0.2f, 0)}, 1, 0},
        {"before, at the second", {Vector3f(0, 0, 0), Vector3f(0.2f, 0, 0), Vector3f(0.2f, 2, 0)}, 1, 0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        const uint32_t count = static_cast<uint32_t>(test.points.size());
        LineStripData data;
        std::vector<uint8_t> block(LineStripDataBytes(count) + 16);
        LayOutLineStripData(data, reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(block.data()) + 15) & ~uintptr_t(15)),
                            count);
        data.numCornerVertices = 0;
        data.numCapVertices = 0;
        data.alignment = 1;
        float lanes[4];
        PrepareLineStripData(data, lanes, Identity(), test.points.data());
        Vector2f o = data.cornerOffsets[test.point - 1];
        if (test.averagedWith != 0)
        {
            const Vector2f& other = data.cornerOffsets[test.point - 1 + test.averagedWith];
            o = Vector2f((o.x + other.x) * 0.5f, (o.y + other.y) * 0.5f);
        }
        BuiltStrip strip = Build(*m_Parameters, test.points);
        const Vector3f& p = test.points[test.point];
        const LineVertex& outer = strip.vertices[2 * test.point];
        EXPECT_NEAR(p.x + 0.5f * o.x, outer.position.x, 1e-5f);
        EXPECT_NEAR(p.y + 0.5f * o.y, outer.position.y, 1e-5f);
        // The unaveraged mitre would differ: the case really tells the rules apart.
        if (test.averagedWith != 0)
        {
            const Vector2f& plain = data.cornerOffsets[test.point - 1];
            EXPECT_GT(std::fabs(plain.x - o.x) + std::fabs(plain.y - o.y), 1e-3f);
        }
    }
}

// Colour and width follow the normalised distance along the line.
TEST_F(LineStripBuilderTest, ColourAndWidthFollowTheDistanceAlongTheLine)
{
    const GradientColorKey colors[2] = {{ColorRGBA(1, 0, 0, 1), 0.0f}, {ColorRGBA(0, 0, 1, 1), 1.0f}};
    m_Parameters->colorGradient.SetColorKeys(colors, 2);
    m_Parameters->widthMultiplier = 2.0f;
    m_Parameters->widthCurve.m_Curve.clear();
    m_Parameters->widthCurve.AddKey(Keyframe::Construct(0.0f, 1.0f));
    m_Parameters->widthCurve.AddKey(Keyframe::Construct(1.0f, 0.0f));
    BuiltStrip strip = Build(*m_Parameters, {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(4, 0, 0)});
    ASSERT_EQ(6u, strip.written);
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 255).GetUInt32(), strip.vertices[0].color);
    EXPECT_EQ(m_Parameters->colorGradient.Evaluate(0.25f).GetUInt32(), strip.vertices[2].color);
    // The blend rounds the last step down by one: blue 254, red 1.
    EXPECT_EQ(ColorRGBA32(1, 0, 254, 255).GetUInt32(), strip.vertices[5].color);
    EXPECT_NEAR(2.0f, strip.vertices[1].position.y - strip.vertices[0].position.y, 1e-5f);
    const float quarter = m_Parameters->widthCurve.EvaluateWithoutCache(0.25f) * 2.0f;
    EXPECT_NEAR(quarter, std::fabs(strip.vertices[3].position.y - strip.vertices[2].position.y), 1e-5f);
    EXPECT_NEAR(0.0f, strip.vertices[5].position.y - strip.vertices[4].position.y, 1e-5f);
    EXPECT_NEAR(0.25f, strip.vertices[2].u, 1e-6f);

    // A device that takes blue first gets the red and blue bytes exchanged.
    const GraphicsCaps saved = *GetGraphicsCaps();
    GetGraphicsCaps()->hasBGRAVertexColors = true;
    BuiltStrip swapped = Build(*m_Parameters, {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(4, 0, 0)});
    *GetGraphicsCaps() = saved;
    ASSERT_EQ(6u, swapped.written);
    EXPECT_EQ(ColorRGBA32(0, 0, 255, 255).GetUInt32(), swapped.vertices[0].color);
    EXPECT_EQ(ColorRGBA32(254, 0, 1, 255).GetUInt32(), swapped.vertices[5].color);
}
} // namespace
