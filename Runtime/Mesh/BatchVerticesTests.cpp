#include "Runtime/Mesh/BatchVertices.h"

#include "Runtime/Math/Matrix4x4.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace
{
// Scale (2, 3, 4), then translation (10, 20, 30), column-major.
Matrix4x4f ScaleTranslate()
{
    const float elements[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 10, 20, 30, 1};
    return Matrix4x4f(elements);
}

std::vector<float> Floats(const std::vector<uint8_t>& bytes, size_t offset, size_t count)
{
    std::vector<float> values(count);
    memcpy(values.data(), bytes.data() + offset, count * 4);
    return values;
}

// Source vertex: position (12 bytes), normal (12), a 4-byte word, tangent (16): 44 bytes.
struct SourceVertex
{
    float position[3];
    float normal[3];
    uint32_t word;
    float tangent[4];
};

TEST(BatchVertices, PositionsAndDefaultsFollowTheFlagsWithTheInverseTransposeNormal)
{
    const SourceVertex source[2] = {{{1, 1, 1}, {0, 0, 1}, 0xAABBCCDD, {1, 0, 0, -1}},
                                    {{-1, 0, 2}, {0, 1, 0}, 0x11223344, {0, 1, 0, 1}}};
    const uint32_t flags = kBatchDefaultNormal | kBatchDefaultColor | kBatchDefaultTexCoord |
                           kBatchInverseTransposeNormals;
    const uint32_t stride = BatchVertexStride(false, false, 0, flags);
    ASSERT_EQ(12u + 12u + 4u + 8u, stride);
    std::vector<uint8_t> out(2 * stride + 8, 0xEE);
    const size_t written = TransformVerticesInterleaved(out.data(), ScaleTranslate(), 2, source, -1, -1,
                                                        sizeof(SourceVertex), nullptr, 0, 0, flags);
    EXPECT_EQ(2u * stride, written);
    EXPECT_EQ((std::vector<float>{12, 23, 34}), Floats(out, 0, 3));
    // Without source normals: the third column of the inverse transpose, (0, 0, 1/4).
    const std::vector<float> normal = Floats(out, 12, 3);
    EXPECT_NEAR(0.0f, normal[0], 1e-7f);
    EXPECT_NEAR(0.0f, normal[1], 1e-7f);
    EXPECT_NEAR(0.25f, normal[2], 1e-7f);
    uint32_t color;
    memcpy(&color, out.data() + 24, 4);
    EXPECT_EQ(0xFFFFFFFFu, color);
    EXPECT_EQ((std::vector<float>{0, 0}), Floats(out, 28, 2));
    EXPECT_EQ((std::vector<float>{8, 20, 38}), Floats(out, stride, 3));
    EXPECT_EQ(0xEE, out[2 * stride]); // nothing past the last vertex
}

TEST(BatchVertices, SourceNormalsTangentsAndCopiedWordsAreTransformedOrCopied)
{
    const SourceVertex source[2] = {{{1, 1, 1}, {0, 0, 1}, 0xAABBCCDD, {1, 0, 0, -1}},
                                    {{-1, 0, 2}, {0, 1, 0}, 0x11223344, {0, 1, 0, 1}}};
    // A default tangent is asked for but the source has one: nothing is added. extraBytes 6 copies
    // one whole word.
    const uint32_t flags = kBatchDefaultTangent;
    const uint32_t stride = BatchVertexStride(true, true, 6, flags);
    ASSERT_EQ(12u + 12u + 4u + 16u, stride);
    std::vector<uint8_t> out(2 * stride);
    const size_t written = TransformVerticesInterleaved(
        out.data(), ScaleTranslate(), 2, source, offsetof(SourceVertex, normal), offsetof(SourceVertex, tangent),
        sizeof(SourceVertex), &source[0].word, sizeof(SourceVertex), 6, flags);
    ASSERT_EQ(2u * stride, written);
    // Normals through the plain 3x3 (no inverse transpose flag), not renormalised.
    EXPECT_EQ((std::vector<float>{0, 0, 4}), Floats(out, 12, 3));
    uint32_t word;
    memcpy(&word, out.data() + 24, 4);
    EXPECT_EQ(0xAABBCCDDu, word);
    EXPECT_EQ((std::vector<float>{2, 0, 0, -1}), Floats(out, 28, 4));
    EXPECT_EQ((std::vector<float>{0, 3, 0}), Floats(out, stride + 12, 3));
    memcpy(&word, out.data() + stride + 24, 4);
    EXPECT_EQ(0x11223344u, word);
    EXPECT_EQ((std::vector<float>{0, 3, 0, 1}), Floats(out, stride + 28, 4));

    // Without source tangents the default is M's first column with w 1.
    std::vector<uint8_t> defaults(BatchVertexStride(false, false, 0, kBatchDefaultTangent));
    TransformVerticesInterleaved(defaults.data(), ScaleTranslate(), 1, source, -1, -1, sizeof(SourceVertex), nullptr,
                                 0, 0, kBatchDefaultTangent);
    EXPECT_EQ((std::vector<float>{2, 0, 0, 1}), Floats(defaults, 12, 4));
    EXPECT_EQ(0u, TransformVerticesInterleaved(defaults.data(), ScaleTranslate(), 0, source, -1, -1, 44, nullptr, 0, 0,
                                               0));
}
} // namespace

namespace
{
TEST(BatchVertexLayout, WantedChannelsKeepTheSourceFormatsAndDefaultsTakeTheDefaultFormats)
{
    const VertexChannelFormatInfo* defaults = GetDefaultVertexChannelFormats();
    const uint8_t expectedDefaults[8][2] = {{0, 3}, {0, 3}, {2, 4}, {0, 2}, {0, 2}, {0, 2}, {0, 2}, {0, 4}};
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        EXPECT_EQ(expectedDefaults[c][0], defaults[c].format) << c;
        EXPECT_EQ(expectedDefaults[c][1], defaults[c].dimension) << c;
    }

    // Source: positions as floats, half-float texture coordinates, no colour.
    VertexChannelFormatInfo source[kVertexChannelCount] = {};
    source[kVertexChannelVertex] = {kVertexFormatFloat, 3};
    source[kVertexChannelNormal] = {kVertexFormatFloat, 3};
    source[kVertexChannelTexCoord0] = {kVertexFormatFloat16, 2};
    VertexChannelLayout layout[kVertexChannelCount];
    // Wanted: VERTEX, NORMAL, TEXCOORD0; COLOR filled with the default; NORMAL's default is ignored
    // since the channel is wanted.
    const uint32_t stride = BuildBatchVertexLayout(1 | 2 | 8, source, 4 | 2, layout);
    EXPECT_EQ(12u + 12u + 4u + 4u, stride);
    EXPECT_EQ(0, layout[kVertexChannelVertex].offset);
    EXPECT_EQ(12, layout[kVertexChannelNormal].offset);
    EXPECT_EQ(24, layout[kVertexChannelColor].offset);
    EXPECT_EQ(kVertexFormatUNorm8, layout[kVertexChannelColor].format);
    EXPECT_EQ(4, layout[kVertexChannelColor].dimension);
    EXPECT_EQ(28, layout[kVertexChannelTexCoord0].offset);
    EXPECT_EQ(kVertexFormatFloat16, layout[kVertexChannelTexCoord0].format);
    EXPECT_EQ(0, layout[kVertexChannelTangent].dimension);
    EXPECT_EQ(0, layout[kVertexChannelTexCoord1].dimension);
}
} // namespace

namespace
{
std::vector<float> FloatsAt(const uint8_t* bytes, size_t count)
{
    std::vector<float> values(count);
    memcpy(values.data(), bytes, count * 4);
    return values;
}

TEST(BatchVerticesFromStreams, StreamsInterleaveInOrderWithDirectionsUnderTheNormalisedMatrix)
{
    // Uniform scale 2 with a translation: directions keep their length.
    const float elements[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
    const Matrix4x4f matrix(elements);
    const float positions[2][3] = {{1, 0, 0}, {0, 1, 0}};
    const float normal[3] = {0, 0, -1};
    const uint32_t colour = 0x80FF00FFu;
    const float uvs[2][2] = {{0.25f, 0.5f}, {0.75f, 1.0f}};
    const float tangent[4] = {1, 0, 0, -1};
    std::vector<uint8_t> out(2 * 52 + 4, 0xEE);
    uint8_t* cursor = out.data();
    // Sprite batching: constant normal, tangent and colour (stride 0), no second uv set.
    TransformVerticesFromStreams(cursor, matrix, 2, {positions, 12}, {normal, 0}, {&colour, 0}, {uvs, 8}, {nullptr, 0},
                                 {tangent, 0});
    const size_t stride = 12 + 12 + 4 + 8 + 16;
    ASSERT_EQ(out.data() + 2 * stride, cursor);
    EXPECT_EQ((std::vector<float>{3, 2, 3}), FloatsAt(out.data(), 3));
    EXPECT_EQ((std::vector<float>{1, 4, 3}), FloatsAt(out.data() + stride, 3));
    for (size_t v = 0; v < 2; ++v)
    {
        const uint8_t* vertex = out.data() + v * stride;
        EXPECT_EQ((std::vector<float>{0, 0, -1}), FloatsAt(vertex + 12, 3)) << v;
        uint32_t word;
        memcpy(&word, vertex + 24, 4);
        EXPECT_EQ(colour, word) << v;
        EXPECT_EQ((std::vector<float>{uvs[v][0], uvs[v][1]}), FloatsAt(vertex + 28, 2)) << v;
        EXPECT_EQ((std::vector<float>{1, 0, 0, -1}), FloatsAt(vertex + 36, 4)) << v;
    }
    EXPECT_EQ(0xEE, out[2 * stride]);
}

TEST(BatchVerticesFromStreams, ACollapsedFirstColumnLeavesDirectionsUnscaled)
{
    const struct
    {
        const char* name;
        float elements[16];
        std::vector<float> normal;
    } cases[] = {
        // First column length 0: the plain 3x3.
        {"collapsed", {0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}, {0, 3, 4}},
        // Non-uniform: divided by the first column's length (2) only.
        {"non-uniform", {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}, {0, 1.5f, 2}},
    };
    const float position[3] = {0, 0, 0};
    const float normal[3] = {0, 1, 1};
    for (const auto& c : cases)
    {
        std::vector<uint8_t> out(24);
        uint8_t* cursor = out.data();
        TransformVerticesFromStreams(cursor, Matrix4x4f(c.elements), 1, {position, 12}, {normal, 12}, {nullptr, 0},
                                     {nullptr, 0}, {nullptr, 0}, {nullptr, 0});
        EXPECT_EQ(c.normal, FloatsAt(out.data() + 12, 3)) << c.name;
        EXPECT_EQ(out.data() + 24, cursor) << c.name;
    }
    uint8_t* untouched = nullptr;
    TransformVerticesFromStreams(untouched, Matrix4x4f(cases[0].elements), 0, {nullptr, 0}, {nullptr, 0}, {nullptr, 0},
                                 {nullptr, 0}, {nullptr, 0}, {nullptr, 0});
    EXPECT_EQ(nullptr, untouched);
}
} // namespace

TEST(SpriteVertices, EachFormatInterleavesItsChannelsAndIndicesMoveByTheBase)
{
    const SpriteVertex source[2] = {{Vector3f(1, 1, 0), Vector2f(0.25f, 0.75f)}, {Vector3f(-1, 0.5f, 0), Vector2f(1, 0)}};
    const uint16_t sourceIndices[3] = {0, 1, 1};
    const uint32_t color = 0x80FF4020;
    struct Case
    {
        uint32_t mask;
        size_t stride;
        bool normal;
        bool tangent;
    };
    const Case cases[] = {{13, 24, false, false}, {15, 36, true, false}, {141, 40, false, true}, {143, 52, true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mask);
        for (uint32_t base : {0u, 7u})
        {
            std::vector<uint8_t> vertices(c.stride * 2 + 8, 0xEE);
            std::vector<uint16_t> indices(4, 0xEEEE);
            uint8_t* vertexCursor = vertices.data();
            uint16_t* indexCursor = indices.data();
            TransformSpriteVertices(vertexCursor, indexCursor, c.mask, ScaleTranslate(), source, 2, sourceIndices, 3,
                                    color, base);
            EXPECT_EQ(vertices.data() + c.stride * 2, vertexCursor);
            EXPECT_EQ(indices.data() + 3, indexCursor);
            EXPECT_EQ(0xEE, vertices[c.stride * 2]);
            EXPECT_EQ((std::vector<uint16_t>{static_cast<uint16_t>(base), static_cast<uint16_t>(base + 1),
                                             static_cast<uint16_t>(base + 1), 0xEEEE}),
                      indices);
            const float expectedPositions[2][3] = {{12, 23, 30}, {8, 21.5f, 30}};
            for (int v = 0; v < 2; ++v)
            {
                size_t offset = c.stride * static_cast<size_t>(v);
                EXPECT_EQ(std::vector<float>(expectedPositions[v], expectedPositions[v] + 3), Floats(vertices, offset, 3));
                offset += 12;
                if (c.normal)
                {
                    EXPECT_EQ((std::vector<float>{0, 0, -1}), Floats(vertices, offset, 3));
                    offset += 12;
                }
                uint32_t word = 0;
                memcpy(&word, vertices.data() + offset, 4);
                EXPECT_EQ(color, word);
                offset += 4;
                EXPECT_EQ((std::vector<float>{source[v].uv.x, source[v].uv.y}), Floats(vertices, offset, 2));
                offset += 8;
                if (c.tangent)
                {
                    EXPECT_EQ((std::vector<float>{1, 0, 0, -1}), Floats(vertices, offset, 4));
                    offset += 16;
                }
                EXPECT_EQ(c.stride * static_cast<size_t>(v + 1), offset);
            }
        }
    }
}

TEST(BatchIndices, ListsAreRebasedAndStripsJoinTheirNeighboursAtAnEvenPosition)
{
    const uint16_t source[] = {10, 11, 12, 13, 14};
    uint16_t out[12] = {};
    struct Case
    {
        uint32_t count;
        bool strip;
        StripJoin join;
        std::vector<uint16_t> expected;
    };
    // Source vertex 10 becomes vertex 100. An odd strip repeats its last index so that the next mesh
    // starts at an even position; a join repeats the first or last index once more.
    const Case cases[] = {
        {5, false, {false, false}, {100, 101, 102, 103, 104}},
        {4, false, {true, true}, {100, 101, 102, 103}},
        {4, true, {false, false}, {100, 101, 102, 103}},
        {5, true, {false, false}, {100, 101, 102, 103, 104, 104}},
        {4, true, {true, true}, {100, 100, 101, 102, 103, 103}},
        {3, true, {true, false}, {100, 100, 101, 102, 102}},
        {3, true, {false, true}, {100, 101, 102, 102, 102}},
        {0, true, {true, true}, {}},
    };
    for (const Case& c : cases)
    {
        const uint32_t written = CopyIndicesWithOffset(out, source, c.count, 10, 100, c.strip, c.join);
        EXPECT_EQ(c.expected, std::vector<uint16_t>(out, out + written)) << c.count << " " << c.strip;
        EXPECT_EQ(written, BatchIndexCount(c.count, c.strip, c.join)) << c.count << " " << c.strip;
    }
}
