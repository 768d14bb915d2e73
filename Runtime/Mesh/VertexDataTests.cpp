// Vertex data layouts and the channel copy: offsets, strides and stream starts by the layout rules,
// resizes that keep surviving channels, and the format conversions of the copy with their padding.
#include "Runtime/Mesh/VertexData.h"

#include "Runtime/Utilities/HalfConversion.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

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

    // Bytes do not become halves: the destination keeps its bytes and the copy says why.
    LogCapture log;
    const std::vector<uint8_t> untouched = Copied(kVertexChannelColor, {kVertexFormatUNorm8, 4}, bytes, {kVertexFormatFloat16, 4});
    EXPECT_EQ(std::vector<uint8_t>(8, 0xAB), untouched);
    EXPECT_EQ(1, log.Count("Unsupported conversion of vertex formats"));
}
} // namespace
