#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/Testing/BufferMemoryDevice.h"
#include "Runtime/Mesh/DynamicGeometry.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// The 88-byte vertex as the test reads it back.
struct ImmediateTestVertex
{
    float position[3];
    float normal[3];
    float color[4];
    float texCoords[4][3];
};
static_assert(sizeof(ImmediateTestVertex) == 88, "immediate vertices are 88 bytes");

struct RecordedDraw
{
    int topology;
    uint32_t vertexCount;
    uint32_t stride;
    std::vector<ImmediateTestVertex> vertices;
    std::vector<uint16_t> indices;
};

// Keeps the base immediate mode (the null device's does nothing) and records every draw.
class ImmediateRecordingDevice : public BufferMemoryDevice
{
public:
    void ImmediateVertex(float x, float y, float z) override { GfxDevice::ImmediateVertex(x, y, z); }
    void ImmediateNormal(float x, float y, float z) override { GfxDevice::ImmediateNormal(x, y, z); }
    void ImmediateColor(float r, float g, float b, float a) override { GfxDevice::ImmediateColor(r, g, b, a); }
    void ImmediateTexCoordAll(float x, float y, float z) override { GfxDevice::ImmediateTexCoordAll(x, y, z); }
    void ImmediateTexCoord(int unit, float x, float y, float z) override
    {
        GfxDevice::ImmediateTexCoord(unit, x, y, z);
    }
    void ImmediateBegin(int type, const void* channels) override { GfxDevice::ImmediateBegin(type, channels); }
    void ImmediateEnd() override { GfxDevice::ImmediateEnd(); }

    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStream* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const void* channels) override
    {
        ASSERT_EQ(1, streamCount);
        ASSERT_EQ(1, rangeCount);
        const size_t before = BufferMemoryDevice::draws.size();
        BufferMemoryDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channels);
        ASSERT_EQ(before + 1, BufferMemoryDevice::draws.size());
        const BufferMemoryDevice::Draw& seen = BufferMemoryDevice::draws.back();
        RecordedDraw draw;
        draw.topology = seen.topology;
        draw.vertexCount = seen.vertexCount;
        draw.stride = seen.stride;
        ASSERT_EQ(draw.stride * draw.vertexCount, seen.vertices.size());
        const auto* first = reinterpret_cast<const ImmediateTestVertex*>(seen.vertices.data());
        draw.vertices.assign(first, first + draw.vertexCount);
        draw.indices = seen.indices;
        draws.push_back(draw);
    }

    std::vector<RecordedDraw> draws;
};

// Vertex i of a test primitive sits at (i, 2i, 3i).
void EmitNumberedVertices(GfxDevice& device, int count)
{
    for (int i = 0; i < count; ++i)
        device.ImmediateVertex(static_cast<float>(i), static_cast<float>(2 * i), static_cast<float>(3 * i));
}

TEST(ImmediateMode, ListsFlushEveryChunkAndDropTheLeftOver)
{
    const struct
    {
        int type;
        int vertices;
        std::vector<uint32_t> drawnVertices; // vertex count of each draw
    } cases[] = {
        {kPrimitiveTriangles, 1000, {768, 232}}, // 256 triangles, then 77 (the 1000th vertex is left over)
        {kPrimitiveQuads, 800, {768, 32}},       // as triangles: the device has no quads
        {kPrimitiveLines, 769, {768}},           // a lone last vertex makes no line: not drawn
        {kPrimitivePoints, 3, {3}},
        {kPrimitiveTriangles, 2, {}},            // no whole triangle: released without a draw
        {kPrimitiveLineStrip, 1, {}},
        {9, 10, {}},                             // unknown type: released, never drawn
    };
    for (const auto& c : cases)
    {
        ImmediateRecordingDevice device;
        device.ImmediateBegin(c.type, nullptr);
        EmitNumberedVertices(device, c.vertices);
        device.ImmediateEnd();
        std::vector<uint32_t> drawn;
        for (const RecordedDraw& draw : device.draws)
        {
            drawn.push_back(draw.vertexCount);
            EXPECT_EQ(c.type == kPrimitiveQuads ? kPrimitiveTriangles : c.type, draw.topology);
            EXPECT_EQ(c.type == kPrimitiveQuads ? draw.vertexCount / 4 * 6 : 0u, draw.indices.size());
            EXPECT_EQ(88u, draw.stride);
        }
        EXPECT_EQ(c.drawnVertices, drawn) << c.type << " " << c.vertices;
    }
}

TEST(ImmediateMode, StripCrossingTheChunkBoundaryStaysOneStrip)
{
    ImmediateRecordingDevice device;
    device.ImmediateBegin(kPrimitiveTriangleStrip, nullptr);
    EmitNumberedVertices(device, 1000);
    device.ImmediateEnd();
    ASSERT_EQ(2u, device.draws.size());
    EXPECT_EQ(768u, device.draws[0].vertexCount);
    // The second chunk starts with the 767th and 768th vertices (indices 766 and 767), then goes on.
    ASSERT_EQ(2u + 232u, device.draws[1].vertexCount);
    // Joined without the repeated pair, the strip is every vertex 0 to 999 once, in order, so its
    // triangles (and their alternating winding) continue across the boundary.
    std::vector<float> xs;
    for (const ImmediateTestVertex& v : device.draws[0].vertices)
        xs.push_back(v.position[0]);
    EXPECT_EQ(766.0f, device.draws[1].vertices[0].position[0]);
    EXPECT_EQ(767.0f, device.draws[1].vertices[1].position[0]);
    for (size_t i = 2; i < device.draws[1].vertices.size(); ++i)
        xs.push_back(device.draws[1].vertices[i].position[0]);
    ASSERT_EQ(1000u, xs.size());
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(static_cast<float>(i), xs[i]) << i;
    // 766 + 232 = 998 triangles: as many as one 1000-vertex strip.
    EXPECT_EQ(998u, (device.draws[0].vertexCount - 2) + (device.draws[1].vertexCount - 2));
}

TEST(ImmediateMode, AttributesTravelWithEachVertexAndBeginResetsThem)
{
    ImmediateRecordingDevice device;
    device.ImmediateColor(0.1f, 0.2f, 0.3f, 0.4f); // reset by ImmediateBegin
    device.ImmediateBegin(kPrimitivePoints, nullptr);
    device.ImmediateVertex(1.0f, 2.0f, 3.0f);
    device.ImmediateNormal(0.0f, 1.0f, 0.0f);
    device.ImmediateColor(0.5f, 0.25f, 0.125f, 1.0f);
    device.ImmediateTexCoordAll(7.0f, 8.0f, 9.0f);
    device.ImmediateTexCoord(2, 4.0f, 5.0f, 6.0f);
    device.ImmediateTexCoord(4, 99.0f, 99.0f, 99.0f); // no such unit
    device.ImmediateVertex(4.0f, 5.0f, 6.0f);
    device.ImmediateBegin(kPrimitiveLines, nullptr);  // ignored while open
    device.ImmediateVertex(7.0f, 8.0f, 9.0f);
    device.ImmediateEnd();

    ASSERT_EQ(1u, device.draws.size());
    EXPECT_EQ(kPrimitivePoints, device.draws[0].topology);
    const std::vector<ImmediateTestVertex>& v = device.draws[0].vertices;
    ASSERT_EQ(3u, v.size());
    const ImmediateTestVertex first = {{1, 2, 3}, {0, 0, 0}, {1, 1, 1, 1}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}};
    const ImmediateTestVertex second = {
        {4, 5, 6}, {0, 1, 0}, {0.5f, 0.25f, 0.125f, 1}, {{7, 8, 9}, {7, 8, 9}, {4, 5, 6}, {7, 8, 9}}};
    EXPECT_EQ(0, memcmp(&first, &v[0], sizeof(first)));
    EXPECT_EQ(0, memcmp(&second, &v[1], sizeof(second)));
    EXPECT_EQ(7.0f, v[2].position[0]);
    EXPECT_EQ(1.0f, v[2].normal[1]);

    // Without ImmediateBegin nothing is drawn and nothing fails.
    device.draws.clear();
    device.ImmediateVertex(1.0f, 1.0f, 1.0f);
    device.ImmediateEnd();
    EXPECT_TRUE(device.draws.empty());

    // InvalidateState resets the current vertex as ImmediateBegin does.
    device.ImmediateColor(0.0f, 0.0f, 0.0f, 0.0f);
    device.InvalidateState();
    device.ImmediateBegin(kPrimitivePoints, nullptr);
    device.ImmediateVertex(0.0f, 0.0f, 0.0f);
    device.ImmediateEnd();
    ASSERT_EQ(1u, device.draws.size());
    EXPECT_EQ(1.0f, device.draws[0].vertices[0].color[3]);
}

struct Vec3
{
    double x, y, z;
};

Vec3 PositionOf(const ImmediateTestVertex& v)
{
    return Vec3{v.position[0], v.position[1], v.position[2]};
}

// The cross product of (b - a) and (c - a), dotted with the direction from the centre to the
// face: positive when the face winds counter-clockwise seen from outside.
double OutwardWinding(Vec3 a, Vec3 b, Vec3 c, Vec3 centre)
{
    const Vec3 u{b.x - a.x, b.y - a.y, b.z - a.z};
    const Vec3 w{c.x - a.x, c.y - a.y, c.z - a.z};
    const Vec3 n{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
    const Vec3 out{(a.x + b.x + c.x) / 3 - centre.x, (a.y + b.y + c.y) / 3 - centre.y, (a.z + b.z + c.z) / 3 - centre.z};
    return n.x * out.x + n.y * out.y + n.z * out.z;
}

TEST(ImmediateMode, ShapesWindOutward)
{
    const Vec3 centre{1.0, -2.0, 3.0};
    const float size = 0.5f;
    const struct
    {
        int shape;
        int topology;
        uint32_t vertices;
        uint32_t perFace;
    } shapes[] = {{0, kPrimitiveTriangles, 24, 4}, {1, kPrimitiveTriangles, 108, 3}}; // cube quads as triangles
    for (const auto& s : shapes)
    {
        ImmediateRecordingDevice device;
        device.ImmediateNormal(5.0f, 5.0f, 5.0f);
        device.ImmediateShape(1.0f, -2.0f, 3.0f, size, s.shape);
        ASSERT_EQ(1u, device.draws.size()) << s.shape;
        const RecordedDraw& draw = device.draws[0];
        EXPECT_EQ(s.topology, draw.topology);
        ASSERT_EQ(s.vertices, draw.vertexCount);
        for (uint32_t face = 0; face < s.vertices / s.perFace; ++face)
        {
            const ImmediateTestVertex* f = &draw.vertices[face * s.perFace];
            EXPECT_GT(OutwardWinding(PositionOf(f[0]), PositionOf(f[1]), PositionOf(f[2]), centre), 0.0)
                << s.shape << " face " << face;
            EXPECT_EQ(0.0f, f[0].normal[0]);
        }
        // Every vertex is at the shape's distance from the centre: the cube's corners at
        // size * sqrt(3), the dodecahedron's at size * 1.258408 (the directions are unit length to
        // three places).
        const double expected = s.shape == 0 ? size * std::sqrt(3.0) : size * 1.258408;
        for (const ImmediateTestVertex& v : draw.vertices)
        {
            const Vec3 p = PositionOf(v);
            const double distance =
                std::sqrt((p.x - centre.x) * (p.x - centre.x) + (p.y - centre.y) * (p.y - centre.y) +
                          (p.z - centre.z) * (p.z - centre.z));
            EXPECT_NEAR(expected, distance, expected * 2e-3) << s.shape;
        }
    }

    ImmediateRecordingDevice device;
    LogCapture log;
    device.ImmediateShape(0.0f, 0.0f, 0.0f, 1.0f, 2);
    EXPECT_TRUE(device.draws.empty());
    EXPECT_EQ(1, log.Count("Unknown ImmediateShape"));
}

TEST(ImmediateMode, NullDeviceDrawsNothingAndOwnsOneDynamicGeometry)
{
    NullGfxDevice device;
    DynamicGeometry* geometry = device.GetDynamicGeometry();
    ASSERT_NE(nullptr, geometry);
    EXPECT_EQ(geometry, device.GetDynamicGeometry());
    device.EndDynamicGeometryFrame(7);
    EXPECT_EQ(8u, GetRenderGeometryFrame());
    device.ImmediateBegin(kPrimitiveTriangles, nullptr);
    EmitNumberedVertices(device, 3);
    device.ImmediateEnd();
    device.DestroyDynamicGeometry();
    EXPECT_NE(nullptr, device.GetDynamicGeometry()); // made again on request
}
} // namespace
