#include "Runtime/Mesh/VertexWeld.h"

#include "Runtime/Mesh/VertexData.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
struct WeldPoint
{
    float x, y, z;
};

dynamic_array<WeldChannel> PositionChannel(const std::vector<WeldPoint>& points, float tolerance)
{
    dynamic_array<WeldChannel> channels(kMemTempAlloc);
    channels.push_back(WeldChannel{kVertexFormatFloat, 3, points.data(), sizeof(WeldPoint), tolerance});
    return channels;
}

std::vector<uint32_t> Kept(const WeldResult& result)
{
    return std::vector<uint32_t>(result.keptVertices.begin(), result.keptVertices.end());
}

std::vector<uint32_t> Remap(const WeldResult& result)
{
    return std::vector<uint32_t>(result.remap.begin(), result.remap.end());
}

TEST(WeldVertices, EqualVerticesWeldToTheLowestAndOthersStay)
{
    const struct
    {
        const char* name;
        std::vector<WeldPoint> points;
        float tolerance;
        std::vector<uint32_t> kept;
        std::vector<uint32_t> remap;
    } cases[] = {
        {"three at one place", {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, 0.0f, {0}, {0, 0, 0}},
        {"half apart within 1", {{0, 0, 0}, {0.5f, 0, 0}}, 1.0f, {0}, {0, 0}},
        {"one and a half apart", {{0, 0, 0}, {1.5f, 0, 0}}, 1.0f, {0, 1}, {0, 1}},
        {"exact duplicates only", {{5, 0, 0}, {1, 1, 1}, {5, 0, 0}, {2, 2, 2}, {1, 1, 1}}, 0.0f, {0, 1, 3}, {0, 1, 0, 2, 1}},
        {"nothing", {}, 0.5f, {}, {}},
        // A NaN difference is a difference: such vertices never join their neighbours.
        {"NaN positions stay", {{NAN, 0, 0}, {NAN, 0, 0}, {0, 0, 0}}, 10.0f, {0, 1, 2}, {0, 1, 2}},
    };
    for (const auto& c : cases)
    {
        WeldResult result;
        WeldVertices(PositionChannel(c.points, c.tolerance), static_cast<uint32_t>(c.points.size()), result);
        EXPECT_EQ(c.kept, Kept(result)) << c.name;
        EXPECT_EQ(c.remap, Remap(result)) << c.name;
    }
}

TEST(WeldVertices, ByteChannelsCompareExactlyAndOtherTypesCountAsEqual)
{
    const std::vector<WeldPoint> points = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    const uint8_t colours[3][4] = {{10, 20, 30, 40}, {10, 20, 30, 41}, {10, 20, 30, 40}};
    dynamic_array<WeldChannel> channels = PositionChannel(points, 0.0f);
    channels.push_back(WeldChannel{kVertexFormatUNorm8, 4, colours, 4, 0.0f});
    WeldResult result;
    WeldVertices(channels, 3, result);
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), Kept(result));
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 0}), Remap(result));

    LogCapture log;
    const uint16_t halves[3] = {1, 2, 3};
    dynamic_array<WeldChannel> unsupported = PositionChannel(points, 0.0f);
    unsupported.push_back(WeldChannel{kVertexFormatFloat16, 1, halves, 2, 0.0f});
    WeldVertices(unsupported, 3, result);
    EXPECT_EQ((std::vector<uint32_t>{0}), Kept(result));
    EXPECT_EQ(2, log.Count("Unsupported channel type in WeldVertices")) << "once per comparison";
}

TEST(WeldVertices, WithoutFloat3PositionsFirstTheResultIsLeftAlone)
{
    const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1};
    WeldResult result;
    result.keptVertices.push_back(42);
    LogCapture log;
    dynamic_array<WeldChannel> channels(kMemTempAlloc);
    channels.push_back(WeldChannel{kVertexFormatFloat, 4, positions.data(), 16, 1.0f});
    WeldVertices(channels, 2, result);
    dynamic_array<WeldChannel> none(kMemTempAlloc);
    WeldVertices(none, 2, result);
    EXPECT_EQ(2, log.Count("WeldVertices expects float3 positions as first channel"));
    EXPECT_EQ((std::vector<uint32_t>{42}), Kept(result));
    EXPECT_TRUE(result.remap.empty());
}

// A point `along` the weld's projection direction and `aside` perpendicular to it.
WeldPoint AlongAndAside(float along, float aside)
{
    const float direction[3] = {0.5546361f, 0.5866002f, 0.5901517f};
    const float length = std::sqrt(direction[2] * direction[2] + direction[1] * direction[1]);
    const float perpendicular[3] = {0.0f, direction[2] / length, -direction[1] / length};
    return {along * direction[0] + aside * perpendicular[0], along * direction[1] + aside * perpendicular[1],
            along * direction[2] + aside * perpendicular[2]};
}

// In projection order: A seeds and takes M; B, too far from A but near M, seeds next and takes M
// over. A's group is then A alone, so A must speak for it: M (the smallest index) stands for B's
// group only, and the kept list names every group once.
TEST(WeldVertices, AVertexTakenOverByALaterGroupNoLongerSpeaksForItsFirstGroup)
{
    const std::vector<WeldPoint> points = {AlongAndAside(0.9f, 0.3f), AlongAndAside(0.0f, 0.0f),
                                           AlongAndAside(0.6f, 0.9f)};
    WeldResult result;
    WeldVertices(PositionChannel(points, 1.0f), 3, result);
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), Kept(result));
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 0}), Remap(result));
}

TEST(WeldVertices, RandomCloudsKeepAnAscendingListWithinTwiceTheTolerance)
{
    std::mt19937 random(77);
    std::uniform_real_distribution<float> coordinate(0.0f, 4.0f);
    for (int cloud = 0; cloud < 30; ++cloud)
    {
        std::vector<WeldPoint> points(200 + random() % 300);
        for (WeldPoint& p : points)
            p = {coordinate(random), coordinate(random), coordinate(random)};
        const float tolerance = 0.2f + 0.1f * static_cast<float>(cloud % 5);
        WeldResult result;
        WeldVertices(PositionChannel(points, tolerance), static_cast<uint32_t>(points.size()), result);
        ASSERT_EQ(points.size(), result.remap.size());
        for (size_t k = 1; k < result.keptVertices.size(); ++k)
            ASSERT_LT(result.keptVertices[k - 1], result.keptVertices[k]) << cloud;
        std::vector<bool> represented(result.keptVertices.size(), false);
        for (uint32_t v = 0; v < points.size(); ++v)
        {
            ASSERT_LT(result.remap[v], result.keptVertices.size());
            const uint32_t kept = result.keptVertices[result.remap[v]];
            represented[result.remap[v]] = true;
            EXPECT_LE(kept, v) << "a group's representative is its smallest member";
            const double dx = points[v].x - points[kept].x, dy = points[v].y - points[kept].y,
                         dz = points[v].z - points[kept].z;
            EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), 2.0 * tolerance + 1e-5) << cloud << " " << v;
        }
        for (size_t k = 0; k < represented.size(); ++k)
        {
            EXPECT_TRUE(represented[k]) << cloud;
            EXPECT_EQ(k, result.remap[result.keptVertices[k]]) << "a kept vertex maps to itself";
        }
    }
}

TEST(WeldVertices, VertexDataChannelsAndTheExtraAttributeTakePart)
{
    VertexData data;
    ASSERT_TRUE(data.Resize(3, 0x05, 0, kDefaultStreamMasks, GetDefaultVertexChannelFormats()));
    for (uint32_t v = 0; v < 3; ++v)
    {
        const float position[3] = {1, 2, 3};
        const uint8_t colour[4] = {1, 2, 3, 4};
        memcpy(data.GetChannelPointer(kVertexChannelVertex, v), position, 12);
        memcpy(data.GetChannelPointer(kVertexChannelColor, v), colour, 4);
    }
    WeldResult result;
    dynamic_array<uint32_t> extra(kMemTempAlloc);
    WeldVertices(data, extra, 0.01f, result);
    EXPECT_EQ((std::vector<uint32_t>{0}), Kept(result));
    // One extra word per vertex is compared exactly; a list of another length is ignored.
    extra.push_back(5);
    extra.push_back(6);
    WeldVertices(data, extra, 0.01f, result);
    EXPECT_EQ((std::vector<uint32_t>{0}), Kept(result));
    extra.push_back(5);
    WeldVertices(data, extra, 0.01f, result);
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), Kept(result));
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 0}), Remap(result));

    // A half channel cannot be compared: each comparison says so and counts it as equal.
    VertexChannelFormatInfo withHalves[kVertexChannelCount];
    memcpy(withHalves, GetDefaultVertexChannelFormats(), sizeof(withHalves));
    withHalves[kVertexChannelTexCoord0] = {kVertexFormatFloat16, 2};
    ASSERT_TRUE(data.Resize(3, 0x08, 0, kDefaultStreamMasks, withHalves));
    const uint16_t uv[2] = {0x3C00, 0x4000};
    memcpy(data.GetChannelPointer(kVertexChannelTexCoord0, 1), uv, 4);
    {
        LogCapture halfLog;
        dynamic_array<uint32_t> none(kMemTempAlloc);
        WeldVertices(data, none, 0.01f, result);
        EXPECT_EQ((std::vector<uint32_t>{0}), Kept(result));
        EXPECT_EQ(2, halfLog.Count("Unsupported channel type in WeldVertices"));
    }

    // Half positions are no float3: the weld refuses them.
    VertexChannelFormatInfo formats[kVertexChannelCount];
    memcpy(formats, GetDefaultVertexChannelFormats(), sizeof(formats));
    formats[kVertexChannelVertex] = {kVertexFormatFloat16, 4};
    VertexData halves;
    ASSERT_TRUE(halves.Resize(2, 0x01, 0, kDefaultStreamMasks, formats));
    LogCapture log;
    dynamic_array<uint32_t> noExtra(kMemTempAlloc);
    WeldVertices(halves, noExtra, 0.01f, result);
    EXPECT_EQ(1, log.Count("WeldVertices expects float3 positions as first channel"));
}
} // namespace
