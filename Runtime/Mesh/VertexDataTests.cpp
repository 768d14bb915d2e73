// Vertex data layouts and the channel copy: offsets, strides and stream starts by the layout rules,
// resizes that keep surviving channels, and the format conversions of the copy with their padding.
#include "Runtime/Mesh/VertexData.h"

#include "Runtime/Utilities/HalfConversion.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
TEST(VertexDataLayout, ChannelsPackInOrderAndStreamsStartOnSixteenBytes)
{
    VertexData single;
    single.ComputeLayout(0, 0x8F, 0, kDefaultStreamMasks, GetDefaultVertexChannelFormats());
    EXPECT_EQ(0x8Fu, single.GetChannelMask());
    const int offsets[][2] = {{kVertexChannelVertex, 0}, {kVertexChannelNormal, 12}, {kVertexChannelColor, 24},
                              {kVertexChannelTexCoord0, 28}, {kVertexChannelTangent, 36}};
    for (const auto& expected : offsets)
        EXPECT_EQ(expected[1], single.GetChannel(expected[0]).offset) << expected[0];
    EXPECT_EQ(52u, single.GetStream(0).stride);
    EXPECT_EQ(0u, single.GetDataSize());

    VertexData split;
    const uint32_t masks[4] = {0x83, 0x0C, 0, 0};
    split.ComputeLayout(3, 0x8F, 0, masks, GetDefaultVertexChannelFormats());
    EXPECT_EQ(40u, split.GetStream(0).stride);
    EXPECT_EQ(0u, split.GetStream(0).offset);
    EXPECT_EQ(12u, split.GetStream(1).stride);
    EXPECT_EQ(128u, split.GetStream(1).offset);
    EXPECT_EQ(164u, split.GetDataSize());
    EXPECT_EQ(1, split.GetChannel(kVertexChannelColor).stream);
    EXPECT_EQ(4, split.GetChannel(kVertexChannelTexCoord0).offset);
}

TEST(VertexDataLayout, ResizeKeepsSurvivingChannelsAndZeroesNewVertices)
{
    VertexData data;
    data.Resize(2, 0x03, 0, kDefaultStreamMasks, GetDefaultVertexChannelFormats());
    const float positions[6] = {1, 2, 3, 4, 5, 6};
    const float normals[6] = {0, 1, 0, 0, 0, 1};
    for (uint32_t v = 0; v < 2; ++v)
    {
        memcpy(data.GetChannelPointer(kVertexChannelVertex, v), positions + 3 * v, 12);
        memcpy(data.GetChannelPointer(kVertexChannelNormal, v), normals + 3 * v, 12);
    }
    // Dropping the position moves the normals to offset 0; they keep their values.
    data.Resize(3, 0, 0x01, kDefaultStreamMasks, GetDefaultVertexChannelFormats());
    EXPECT_EQ(0x02u, data.GetChannelMask());
    EXPECT_EQ(0, data.GetChannel(kVertexChannelNormal).offset);
    float read[3];
    memcpy(read, data.GetChannelPointer(kVertexChannelNormal, 1), 12);
    EXPECT_EQ((std::vector<float>{0, 0, 1}), std::vector<float>(read, read + 3));
    memcpy(read, data.GetChannelPointer(kVertexChannelNormal, 2), 12);
    EXPECT_EQ((std::vector<float>{0, 0, 0}), std::vector<float>(read, read + 3));
    // New colours are white.
    data.Resize(3, 0x04, 0, kDefaultStreamMasks, GetDefaultVertexChannelFormats());
    data.FillDefaults(1, 2, 0x06);
    const uint8_t* colour = data.GetChannelPointer(kVertexChannelColor, 2);
    EXPECT_EQ((std::vector<int>{255, 255, 255, 255}), (std::vector<int>{colour[0], colour[1], colour[2], colour[3]}));
    memcpy(read, data.GetChannelPointer(kVertexChannelNormal, 1), 12);
    EXPECT_EQ(0.0f, read[2]);
}

// A new vertex's colour is white in the colour channel's own format (1.0 for floats and halves,
// 255 and 127 for the byte formats) and every other channel is zero in whatever format it has; the
// vertices outside the range keep their bytes.
TEST(VertexDataLayout, DefaultsAreWhiteInTheColoursOwnFormatAndZeroElsewhere)
{
    const struct
    {
        VertexChannelFormatInfo colour;
        std::vector<uint8_t> white;
    } cases[] = {
        {{kVertexFormatFloat, 4}, {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F}},
        {{kVertexFormatFloat, 3}, {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F}},
        {{kVertexFormatFloat16, 4}, {0x00, 0x3C, 0x00, 0x3C, 0x00, 0x3C, 0x00, 0x3C}},
        {{kVertexFormatUNorm8, 4}, {0xFF, 0xFF, 0xFF, 0xFF}},
        {{kVertexFormatSNorm8, 4}, {0x7F, 0x7F, 0x7F, 0x7F}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.colour.format));
        VertexChannelFormatInfo formats[kVertexChannelCount];
        memcpy(formats, GetDefaultVertexChannelFormats(), sizeof(formats));
        formats[kVertexChannelColor] = c.colour;
        formats[kVertexChannelNormal] = {kVertexFormatSNorm8, 4};
        formats[kVertexChannelTexCoord0] = {kVertexFormatFloat16, 2};
        formats[kVertexChannelTexCoord1] = {kVertexFormatUNorm8, 4};
        const uint32_t channels = 0xFF;
        VertexData data;
        ASSERT_TRUE(data.Resize(4, channels, 0, kDefaultStreamMasks, formats));
        memset(data.GetData(), 0xAB, data.GetDataSize());
        data.FillDefaults(1, 2, channels & ~(1u << kVertexChannelVertex));
        for (int channel = 0; channel < kVertexChannelCount; ++channel)
        {
            const size_t bytes = data.GetChannel(channel).dimension * VertexFormatComponentSize(data.GetChannel(channel).format);
            const std::vector<uint8_t> untouched(bytes, 0xAB);
            std::vector<uint8_t> filled(bytes, 0);
            if (channel == kVertexChannelColor)
                filled = c.white;
            else if (channel == kVertexChannelVertex)
                filled = untouched;
            for (uint32_t v = 0; v < 4; ++v)
            {
                const uint8_t* at = data.GetChannelPointer(channel, v);
                EXPECT_EQ(v == 1 || v == 2 ? filled : untouched, std::vector<uint8_t>(at, at + bytes))
                    << "channel " << channel << " vertex " << v;
            }
        }
    }
}

// One vertex of one channel copied between two single-channel views.
std::vector<uint8_t> Copied(int channel, VertexChannelFormatInfo from, const void* value, VertexChannelFormatInfo to,
                            uint8_t fill = 0xAB)
{
    std::vector<uint8_t> destination(16, fill);
    VertexData source;
    source.InitSingleChannelView(const_cast<void*>(value), 1, channel, from);
    VertexData target;
    target.InitSingleChannelView(destination.data(), 1, channel, to);
    CopyVertexChannels(1, 1u << channel, source, target);
    destination.resize(static_cast<size_t>(to.dimension) * VertexFormatComponentSize(to.format));
    return destination;
}

std::vector<float> AsFloats(const std::vector<uint8_t>& bytes)
{
    std::vector<float> floats(bytes.size() / 4);
    memcpy(floats.data(), bytes.data(), floats.size() * 4);
    return floats;
}

TEST(VertexChannelCopy, FormatsConvertAndPadAsTheCopyRulesSay)
{
    InitializeHalfConversionTables();
    const VertexChannelFormatInfo float3 = {kVertexFormatFloat, 3};
    const VertexChannelFormatInfo float4 = {kVertexFormatFloat, 4};
    const VertexChannelFormatInfo half3 = {kVertexFormatFloat16, 3};
    const float position[3] = {1.5f, -2.0f, 0.25f};
    // The same format pads with zero bytes, a conversion gives a position w = 1.
    EXPECT_EQ((std::vector<float>{1.5f, -2.0f, 0.25f, 0.0f}), AsFloats(Copied(kVertexChannelVertex, float3, position, float4)));
    const uint16_t halfPosition[3] = {FloatToHalf(1.5f), FloatToHalf(-2.0f), FloatToHalf(0.25f)};
    EXPECT_EQ((std::vector<float>{1.5f, -2.0f, 0.25f, 1.0f}),
              AsFloats(Copied(kVertexChannelVertex, half3, halfPosition, float4)));
    const uint16_t halfUV[2] = {FloatToHalf(0.5f), FloatToHalf(0.75f)};
    EXPECT_EQ((std::vector<float>{0.5f, 0.75f, 0.0f, 0.0f}),
              AsFloats(Copied(kVertexChannelTexCoord0, {kVertexFormatFloat16, 2}, halfUV, float4)));

    const float colour[4] = {1.2f, -0.1f, 0.5f, 1.0f};
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 128, 255}), Copied(kVertexChannelColor, float4, colour, {kVertexFormatUNorm8, 4}));
    const float normal[3] = {-0.5f, -1.5f, 1.0f};
    const std::vector<uint8_t> snorm = Copied(kVertexChannelNormal, float3, normal, {kVertexFormatSNorm8, 3});
    EXPECT_EQ((std::vector<int>{-63, -127, 127}),
              (std::vector<int>{int8_t(snorm[0]), int8_t(snorm[1]), int8_t(snorm[2])}));
    const uint8_t bytes[4] = {255, 0, 51, 128};
    EXPECT_EQ((std::vector<float>{1.0f, 0.0f, 0.2f, 128.0f / 255.0f}),
              AsFloats(Copied(kVertexChannelColor, {kVertexFormatUNorm8, 4}, bytes, float4)));

    // A NaN has no byte value: it becomes 0 rather than whatever the conversion leaves.
    const float notANumber[4] = {NAN, NAN, NAN, NAN};
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0}), Copied(kVertexChannelColor, float4, notANumber, {kVertexFormatUNorm8, 4}));
    const std::vector<uint8_t> snormNaN = Copied(kVertexChannelNormal, float3, notANumber, {kVertexFormatSNorm8, 3});
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0}), snormNaN);

    // Halves truncate their mantissa.
    const struct
    {
        float value;
        uint16_t half;
    } halves[] = {{70000.0f, 0x7C00}, {65520.0f, 0x7BFF}, {1e-8f, 0x0000}, {1.0009765625f, 0x3C01}, {1.0004f, 0x3C00}};
    for (const auto& expected : halves)
    {
        const std::vector<uint8_t> half =
            Copied(kVertexChannelTexCoord0, {kVertexFormatFloat, 1}, &expected.value, {kVertexFormatFloat16, 1});
        EXPECT_EQ(expected.half, half[0] | half[1] << 8) << expected.value;
    }

    // Bytes do not become halves: the destination keeps its bytes and the copy says why.
    LogCapture log;
    const std::vector<uint8_t> untouched = Copied(kVertexChannelColor, {kVertexFormatUNorm8, 4}, bytes, {kVertexFormatFloat16, 4});
    EXPECT_EQ(std::vector<uint8_t>(8, 0xAB), untouched);
    EXPECT_EQ(1, log.Count("Unsupported conversion of vertex formats"));
}
} // namespace

namespace
{
const VertexChannelFormatInfo* Defaults()
{
    return GetDefaultVertexChannelFormats();
}

// Writes the floats of a channel for every vertex: vertex v gets base + v, base + v + 0.25, ...
void FillFloatChannel(VertexData& data, int channel, float base)
{
    const int dimension = data.GetChannel(channel).dimension;
    for (uint32_t v = 0; v < data.GetVertexCount(); ++v)
        for (int k = 0; k < dimension; ++k)
        {
            const float value = base + static_cast<float>(v) + 0.25f * static_cast<float>(k);
            memcpy(data.GetChannelPointer(channel, v) + 4 * k, &value, 4);
        }
}

float FloatAt(const VertexData& data, int channel, uint32_t vertex, int component)
{
    float value;
    memcpy(&value, data.GetChannelPointer(channel, vertex) + 4 * component, 4);
    return value;
}

TEST(VertexDataLayout, NoVerticesGiveTheStrideButNoBuffer)
{
    VertexData data;
    EXPECT_TRUE(data.IsFloatLayout());
    ASSERT_TRUE(data.Resize(0, 0x01, 0, kDefaultStreamMasks, Defaults()));
    EXPECT_EQ(0x01u, data.GetChannelMask());
    EXPECT_EQ(12u, data.GetStream(0).stride);
    EXPECT_EQ(0, data.GetChannel(kVertexChannelVertex).offset);
    EXPECT_EQ(0u, data.GetDataSize());
    EXPECT_EQ(nullptr, data.GetData());
    EXPECT_EQ(1, data.GetStreamCount());
    EXPECT_EQ(0, data.GetStreamIndex(kVertexChannelVertex));
    EXPECT_EQ(-1, data.GetStreamIndex(kVertexChannelNormal));
}

TEST(VertexDataLayout, RemovingTheNormalMovesTheTexCoordsAndKeepsTheirBytes)
{
    VertexData data;
    ASSERT_TRUE(data.Resize(3, 0x0B, 0, kDefaultStreamMasks, Defaults()));
    ASSERT_EQ(24, data.GetChannel(kVertexChannelTexCoord0).offset);
    FillFloatChannel(data, kVertexChannelVertex, 10);
    FillFloatChannel(data, kVertexChannelNormal, 20);
    FillFloatChannel(data, kVertexChannelTexCoord0, 30);
    ASSERT_TRUE(data.Resize(3, 0, 0x02, kDefaultStreamMasks, Defaults()));
    EXPECT_EQ(0x09u, data.GetChannelMask());
    EXPECT_EQ(12, data.GetChannel(kVertexChannelTexCoord0).offset);
    EXPECT_EQ(20u, data.GetStream(0).stride);
    EXPECT_EQ(60u, data.GetDataSize());
    for (uint32_t v = 0; v < 3; ++v)
    {
        EXPECT_EQ(30.0f + v, FloatAt(data, kVertexChannelTexCoord0, v, 0));
        EXPECT_EQ(30.25f + v, FloatAt(data, kVertexChannelTexCoord0, v, 1));
        EXPECT_EQ(10.5f + v, FloatAt(data, kVertexChannelVertex, v, 2));
    }
}

TEST(VertexDataLayout, GrowingTheVertexCountKeepsTheBytesAndZeroFillsTheNewVertices)
{
    VertexData data;
    const uint32_t split[4] = {0x01, 0x08, 0, 0};
    ASSERT_TRUE(data.Resize(3, 0x09, 0, split, Defaults()));
    FillFloatChannel(data, kVertexChannelVertex, 1);
    FillFloatChannel(data, kVertexChannelTexCoord0, 7);
    std::vector<uint8_t> before(data.GetData(), data.GetData() + data.GetDataSize());
    ASSERT_TRUE(data.Resize(5, 0, 0, split, Defaults()));
    EXPECT_EQ(5u, data.GetVertexCount());
    // The second stream moved (from 48 to 64): its bytes followed it.
    EXPECT_EQ(64u, data.GetStream(1).offset);
    EXPECT_EQ(64u + 40u, data.GetDataSize());
    for (uint32_t v = 0; v < 3; ++v)
    {
        EXPECT_EQ(1.0f + v, FloatAt(data, kVertexChannelVertex, v, 0));
        EXPECT_EQ(7.25f + v, FloatAt(data, kVertexChannelTexCoord0, v, 1));
    }
    for (uint32_t v = 3; v < 5; ++v)
    {
        EXPECT_EQ(0.0f, FloatAt(data, kVertexChannelVertex, v, 2));
        EXPECT_EQ(0.0f, FloatAt(data, kVertexChannelTexCoord0, v, 0));
    }

    // One stream: only the count changes, the buffer grows in place and past the old end all is zero.
    VertexData single;
    ASSERT_TRUE(single.Resize(3, 0x01, 0, kDefaultStreamMasks, Defaults()));
    FillFloatChannel(single, kVertexChannelVertex, 4);
    ASSERT_TRUE(single.Resize(5, 0, 0, kDefaultStreamMasks, Defaults()));
    EXPECT_EQ(60u, single.GetDataSize());
    EXPECT_EQ(6.5f, FloatAt(single, kVertexChannelVertex, 2, 2));
    const std::vector<uint8_t> tail(single.GetData() + 36, single.GetData() + 60 + 16);
    EXPECT_EQ(std::vector<uint8_t>(40, 0), tail);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(single.GetData()) % 32);
}

TEST(VertexDataLayout, LayoutsBeyondThirtyTwoBitsFailInsteadOfWrapping)
{
    LogCapture log;
    VertexData data;
    ASSERT_TRUE(data.Resize(4, 0x01, 0, kDefaultStreamMasks, Defaults()));
    FillFloatChannel(data, kVertexChannelVertex, 3);
    // 0x15555556 x 12 bytes is 4 GB + 8: as 32 bits it would wrap to 8.
    EXPECT_FALSE(data.Resize(0x15555556u, 0x01, 0, kDefaultStreamMasks, Defaults()));
    EXPECT_EQ(1u, log.Entries().size());
    EXPECT_EQ(4u, data.GetVertexCount()) << "a refused resize changes nothing";
    EXPECT_EQ(48u, data.GetDataSize());
    EXPECT_EQ(3.0f + 3, FloatAt(data, kVertexChannelVertex, 3, 0));

    // A second stream's start and size add up in 64 bits too.
    VertexData split;
    const uint32_t masks[4] = {0x01, 0x02, 0, 0};
    EXPECT_FALSE(split.ComputeLayout(0x0AAAAAABu, 0x03, 0, masks, Defaults()));
    EXPECT_EQ(0u, split.GetChannelMask());
    EXPECT_EQ(0u, split.GetDataSize());
    EXPECT_EQ(nullptr, split.GetData());
    EXPECT_TRUE(split.ComputeLayout(0x0AAAAAAAu, 0x03, 0, masks, Defaults()));
    EXPECT_EQ(0xFFFFFFF8u, split.GetDataSize());
}

TEST(VertexDataLayout, FloatLayoutNeedsFloatDirectionsAndWordSizedTexCoords)
{
    const struct
    {
        const char* name;
        uint32_t mask;
        VertexChannelFormatInfo normal;
        VertexChannelFormatInfo texCoord0;
        VertexChannelFormatInfo texCoord1;
        bool floatLayout;
    } cases[] = {
        {"defaults", 0x1B, {0, 3}, {0, 2}, {0, 2}, true},
        {"half normals", 0x03, {kVertexFormatFloat16, 3}, {0, 2}, {0, 2}, false},
        {"lone byte texcoord", 0x09, {0, 3}, {kVertexFormatUNorm8, 1}, {0, 2}, false},
        {"two half texcoord pairs", 0x19, {0, 3}, {kVertexFormatFloat16, 2}, {kVertexFormatFloat16, 2}, true},
        {"one half texcoord triple", 0x09, {0, 3}, {kVertexFormatFloat16, 3}, {0, 2}, false},
    };
    for (const auto& c : cases)
    {
        VertexChannelFormatInfo formats[kVertexChannelCount];
        memcpy(formats, Defaults(), sizeof(formats));
        formats[kVertexChannelNormal] = c.normal;
        formats[kVertexChannelTexCoord0] = c.texCoord0;
        formats[kVertexChannelTexCoord1] = c.texCoord1;
        VertexData data;
        ASSERT_TRUE(data.ComputeLayout(2, c.mask, 0, kDefaultStreamMasks, formats));
        EXPECT_EQ(c.floatLayout, data.IsFloatLayout()) << c.name;
        EXPECT_EQ(c.floatLayout, IsFloatVertexLayout(data.GetChannels())) << c.name;
    }
}

TEST(VertexDataLayout, LegacySixChannelLayoutsTakeTheCurrentNumbering)
{
    // Position, normal, colour (UNorm8 x 1), texcoord0, texcoord1, tangent.
    const ChannelInfo legacy[6] = {{0, 0, 0, 3}, {0, 12, 0, 3}, {0, 24, 2, 1}, {0, 28, 0, 2}, {0, 36, 0, 2}, {0, 44, 0, 4}};
    ChannelInfo channels[kVertexChannelCount];
    memset(channels, 0xCD, sizeof(channels));
    ConvertLegacyChannels(channels, legacy, 5);
    EXPECT_EQ(4, channels[kVertexChannelColor].dimension);
    EXPECT_EQ(kVertexFormatUNorm8, channels[kVertexChannelColor].format);
    EXPECT_EQ(0, channels[kVertexChannelTexCoord2].dimension);
    EXPECT_EQ(0, channels[kVertexChannelTexCoord3].offset);
    EXPECT_EQ(44, channels[kVertexChannelTangent].offset);
    EXPECT_EQ(4, channels[kVertexChannelTangent].dimension);
    EXPECT_EQ(36, channels[kVertexChannelTexCoord1].offset);
    // A stored mask of the old numbering: the tangent bit 5 becomes bit 7.
    EXPECT_EQ(0x83u, ConvertLegacyChannelMask(0x23));
    EXPECT_EQ(0x1Fu, ConvertLegacyChannelMask(0x1F));
}

TEST(VertexDataLayout, BuildersPackTheMaskInChannelOrder)
{
    VertexChannelLayout channels[kVertexChannelCount];
    memset(channels, 0xCD, sizeof(channels));
    EXPECT_EQ(0u, BuildChannelLayout(0, Defaults(), channels));
    EXPECT_EQ(0xCD, channels[0].stream) << "an empty mask writes nothing";
    // The cube's channels: position, normal, uv0.
    EXPECT_EQ(32u, BuildChannelLayout(0x0B, Defaults(), channels));
    const VertexChannelLayout expected[kVertexChannelCount] = {{0, 0, 0, 3}, {0, 12, 0, 3}, {}, {0, 24, 0, 2}};
    EXPECT_EQ(0, memcmp(expected, channels, sizeof(channels)));

    VertexChannelFormatInfo halves[kVertexChannelCount] = {};
    halves[kVertexChannelNormal] = {kVertexFormatFloat16, 4};
    halves[kVertexChannelColor] = {kVertexFormatFloat, 4};
    // The normal comes from the first set, the colour from the second's defaults.
    EXPECT_EQ(12u + 8u + 4u, BuildMergedChannelLayout(0x02, halves, 0x05, Defaults(), channels));
    EXPECT_EQ(12, channels[kVertexChannelNormal].offset);
    EXPECT_EQ(kVertexFormatFloat16, channels[kVertexChannelNormal].format);
    EXPECT_EQ(20, channels[kVertexChannelColor].offset);
    EXPECT_EQ(kVertexFormatUNorm8, channels[kVertexChannelColor].format);

    uint32_t offsets[kVertexChannelCount] = {};
    EXPECT_EQ(52u, ComputeChannelOffsets(0x8F, Defaults(), offsets));
    EXPECT_EQ((std::vector<uint32_t>{0, 12, 24, 28, 0, 0, 0, 36}), std::vector<uint32_t>(offsets, offsets + 8));
    EXPECT_EQ(52u, ComputeChannelOffsets(0x8F, Defaults(), nullptr));
}

TEST(VertexDataCopies, CopyFromTakesTheSourcesLayoutAndCopyWithLayoutConverts)
{
    InitializeHalfConversionTables();
    VertexData source;
    const uint32_t split[4] = {0x03, 0x08, 0, 0};
    ASSERT_TRUE(source.Resize(3, 0x0B, 0, split, Defaults()));
    FillFloatChannel(source, kVertexChannelVertex, 1);
    FillFloatChannel(source, kVertexChannelNormal, 2);
    FillFloatChannel(source, kVertexChannelTexCoord0, 3);

    VertexData whole;
    ASSERT_TRUE(whole.CopyFrom(source, 0xFF));
    ASSERT_EQ(source.GetDataSize(), whole.GetDataSize());
    EXPECT_EQ(0, memcmp(source.GetData(), whole.GetData(), source.GetDataSize()));

    // Without the normal the layout shrinks: the remaining channels are copied one by one.
    VertexData part;
    ASSERT_TRUE(part.CopyFrom(source, 0x09));
    EXPECT_EQ(0x09u, part.GetChannelMask());
    EXPECT_EQ(12u, part.GetStream(0).stride);
    EXPECT_EQ(5.25f, FloatAt(part, kVertexChannelTexCoord0, 2, 1));
    EXPECT_EQ(3.5f, FloatAt(part, kVertexChannelVertex, 2, 2));

    // Into one stream with half texture coordinates.
    VertexChannelFormatInfo formats[kVertexChannelCount];
    memcpy(formats, Defaults(), sizeof(formats));
    formats[kVertexChannelTexCoord0] = {kVertexFormatFloat16, 2};
    VertexData converted;
    ASSERT_TRUE(converted.CopyWithLayout(source, 0x0B, kDefaultStreamMasks, formats));
    EXPECT_EQ(28u, converted.GetStream(0).stride);
    uint16_t half[2];
    memcpy(half, converted.GetChannelPointer(kVertexChannelTexCoord0, 1), 4);
    EXPECT_EQ(4.25f, HalfToFloat(half[1]));
    EXPECT_EQ(3.0f, FloatAt(converted, kVertexChannelNormal, 1, 0));

    // The same layout again is one block copy of equal bytes.
    VertexData same;
    ASSERT_TRUE(same.CopyWithLayout(source, 0x0B, split, Defaults()));
    EXPECT_EQ(0, memcmp(source.GetData(), same.GetData(), source.GetDataSize()));

    // Swap exchanges everything.
    same.Swap(part);
    EXPECT_EQ(0x09u, same.GetChannelMask());
    EXPECT_EQ(0x0Bu, part.GetChannelMask());
    EXPECT_EQ(5.25f, FloatAt(same, kVertexChannelTexCoord0, 2, 1));
}

TEST(VertexDataCopies, SwapEndiannessReversesFloatAndHalfComponentsOnly)
{
    VertexChannelFormatInfo formats[kVertexChannelCount];
    memcpy(formats, Defaults(), sizeof(formats));
    formats[kVertexChannelTexCoord0] = {kVertexFormatFloat16, 2};
    VertexData data;
    ASSERT_TRUE(data.Resize(2, 0x0D, 0, kDefaultStreamMasks, formats));
    for (uint32_t v = 0; v < 2; ++v)
    {
        const uint8_t position[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        const uint8_t colour[4] = {1, 2, 3, 4};
        const uint8_t uv[4] = {1, 2, 3, 4};
        memcpy(data.GetChannelPointer(kVertexChannelVertex, v), position, 12);
        memcpy(data.GetChannelPointer(kVertexChannelColor, v), colour, 4);
        memcpy(data.GetChannelPointer(kVertexChannelTexCoord0, v), uv, 4);
    }
    data.SwapEndianness();
    const uint8_t* p = data.GetChannelPointer(kVertexChannelVertex, 1);
    EXPECT_EQ((std::vector<int>{4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9}), std::vector<int>(p, p + 12));
    const uint8_t* c = data.GetChannelPointer(kVertexChannelColor, 1);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), std::vector<int>(c, c + 4));
    const uint8_t* t = data.GetChannelPointer(kVertexChannelTexCoord0, 1);
    EXPECT_EQ((std::vector<int>{2, 1, 4, 3}), std::vector<int>(t, t + 4));
}

TEST(VertexDataCopies, RemapReordersVerticesAndReportsEachBadIndexPerChannel)
{
    VertexData data;
    ASSERT_TRUE(data.Resize(3, 0x0B, 0, kDefaultStreamMasks, Defaults()));
    FillFloatChannel(data, kVertexChannelVertex, 10);
    FillFloatChannel(data, kVertexChannelNormal, 20);
    FillFloatChannel(data, kVertexChannelTexCoord0, 30);
    LogCapture log;
    const uint32_t indices[3] = {2, 0, 5};
    RemapVertexDataChannels(indices, 3, data);
    EXPECT_EQ(3, log.Count("Index out of range in RemapVertexDataChannels()"));
    EXPECT_EQ(0x0Bu, data.GetChannelMask());
    EXPECT_EQ(12.0f, FloatAt(data, kVertexChannelVertex, 0, 0));
    EXPECT_EQ(30.25f, FloatAt(data, kVertexChannelTexCoord0, 1, 1));
    for (int channel : {kVertexChannelVertex, kVertexChannelNormal, kVertexChannelTexCoord0})
        EXPECT_EQ(0.0f, FloatAt(data, channel, 2, 0)) << channel;

    // Fewer vertices than before, and none at all.
    const uint32_t one[1] = {1};
    RemapVertexDataChannels(one, 1, data);
    EXPECT_EQ(1u, data.GetVertexCount());
    EXPECT_EQ(20.0f, FloatAt(data, kVertexChannelNormal, 0, 0));
    RemapVertexDataChannels(nullptr, 0, data);
    EXPECT_EQ(0u, data.GetVertexCount());
    EXPECT_EQ(nullptr, data.GetData());
}
} // namespace

namespace
{
TEST(VertexChannelCopy, AChannelMissingOnEitherSideIsSkippedAndTheOthersAreCopied)
{
    // Positions and normals into positions and colours: the normals have nowhere to go, the colours
    // nothing to come from.
    VertexData source;
    source.Resize(2, 0x03, 0, kDefaultStreamMasks, GetDefaultVertexChannelFormats());
    const float positions[6] = {1, 2, 3, -4, 5, -6};
    const float normals[6] = {0, 1, 0, 0, 0, 1};
    for (uint32_t v = 0; v < 2; ++v)
    {
        memcpy(source.GetChannelPointer(kVertexChannelVertex, v), positions + 3 * v, 12);
        memcpy(source.GetChannelPointer(kVertexChannelNormal, v), normals + 3 * v, 12);
    }
    VertexData destination;
    destination.Resize(2, 0x05, 0, kDefaultStreamMasks, GetDefaultVertexChannelFormats());
    for (uint32_t v = 0; v < 2; ++v)
        memset(destination.GetChannelPointer(kVertexChannelColor, v), 0x5A, 4);

    CopyVertexChannels(2, 0x07, source, destination);
    for (uint32_t v = 0; v < 2; ++v)
    {
        float read[3];
        memcpy(read, destination.GetChannelPointer(kVertexChannelVertex, v), 12);
        EXPECT_EQ(std::vector<float>(positions + 3 * v, positions + 3 * v + 3), std::vector<float>(read, read + 3)) << v;
        const uint8_t* colour = destination.GetChannelPointer(kVertexChannelColor, v);
        EXPECT_EQ(std::vector<uint8_t>(4, 0x5A), std::vector<uint8_t>(colour, colour + 4)) << v;
    }
}
} // namespace
