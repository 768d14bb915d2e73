#include "Runtime/GfxDevice/opengles/Objects/GLVertexInput.h"

#include "Runtime/GfxDevice/opengles/Objects/Testing/GLCacheOnDriver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t kDefaultBufferBase = 900;

struct DefaultBufferRequests
{
    std::vector<std::pair<int, uint32_t>> requests;
};

// The device's default-value buffers stand in as names 900 (kind 0) and 901 (kind 1).
GLVertexStream RecordDefaultBuffer(void* user, int kind, uint32_t vertexCount)
{
    static_cast<DefaultBufferRequests*>(user)->requests.emplace_back(kind, vertexCount);
    return {kDefaultBufferBase + static_cast<uint32_t>(kind), 8};
}

std::string Enable(uint64_t index)
{
    return GLCallText("glEnableVertexAttribArray", {index});
}
std::string Disable(uint64_t index)
{
    return GLCallText("glDisableVertexAttribArray", {index});
}
std::string BindArray(uint64_t name)
{
    return GLCallText("glBindBuffer", {GL_ARRAY_BUFFER, name});
}
std::string Pointer(uint64_t index, uint64_t components, uint64_t type, uint64_t normalised, uint64_t stride,
                    uint64_t offset)
{
    return GLCallText("glVertexAttribPointer", {index, components, type, normalised, stride, offset});
}

struct VertexInputOnDriver
{
    explicit VertexInputOnDriver(GLDriverRecord driver = CoreTestDriver()) : device(driver) {}

    void Set(uint32_t mask, const VertexChannelLayout* layout, const std::vector<GLVertexStream>& streams,
             int baseVertex, uint32_t vertexCount)
    {
        SetVertexInputChannels(device.Cache(), mask, layout, streams.data(), baseVertex,
                               static_cast<int>(streams.size()), vertexCount, &RecordDefaultBuffer, &defaults);
    }

    GLCacheOnDriver device;
    DefaultBufferRequests defaults;
};

constexpr VertexChannelLayout kAbsent = {0, 0, 0, 0};
} // namespace

TEST(GLVertexInput, ChannelsBecomeAttributesInMaskOrder)
{
    struct Case
    {
        const char* name;
        uint32_t mask;
        VertexChannelLayout layout[kGLVertexChannelCount];
        std::vector<GLVertexStream> streams;
        int baseVertex;
        uint32_t vertexCount;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"position, colour and uv get 0, 1, 2",
         0x0D,
         {{0, 0, 0, 3}, kAbsent, {0, 12, 2, 4}, {0, 16, 0, 2}, kAbsent, kAbsent, kAbsent, kAbsent},
         {{5, 24}},
         0,
         3,
         {Enable(0), BindArray(5), Pointer(0, 3, GL_FLOAT, 0, 24, 0), Enable(1),
          Pointer(1, 4, GL_UNSIGNED_BYTE, 1, 24, 12), Enable(2), Pointer(2, 2, GL_FLOAT, 0, 24, 16)}},
        {"an absent normal in the mask still takes index 1",
         0x0F,
         {{0, 0, 0, 3}, kAbsent, {0, 12, 2, 4}, {0, 16, 0, 2}, kAbsent, kAbsent, kAbsent, kAbsent},
         {{5, 24}},
         0,
         3,
         {Enable(0), BindArray(5), Pointer(0, 3, GL_FLOAT, 0, 24, 0), Enable(2),
          Pointer(2, 4, GL_UNSIGNED_BYTE, 1, 24, 12), Enable(3), Pointer(3, 2, GL_FLOAT, 0, 24, 16)}},
        {"a three-byte colour binds four normalised components",
         0x05,
         {{0, 0, 0, 3}, kAbsent, {0, 12, 2, 3}, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent},
         {{5, 16}},
         0,
         3,
         {Enable(0), BindArray(5), Pointer(0, 3, GL_FLOAT, 0, 16, 0), Enable(1),
          Pointer(1, 4, GL_UNSIGNED_BYTE, 1, 16, 12)}},
        {"integers and halves, two streams",
         0x09,
         {{0, 0, 1, 4}, kAbsent, kAbsent, {1, 4, 4, 2}, kAbsent, kAbsent, kAbsent, kAbsent},
         {{5, 8}, {6, 12}},
         0,
         3,
         {Enable(0), BindArray(5), Pointer(0, 4, GL_HALF_FLOAT, 0, 8, 0), Enable(1), BindArray(6),
          GLCallText("glVertexAttribIPointer", {1, 2, GL_UNSIGNED_INT, 12, 4})}},
        {"base vertex 100 with stride 32 moves every offset by 3200 bytes",
         0x05,
         {{0, 0, 0, 3}, kAbsent, {0, 12, 2, 4}, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent},
         {{5, 32}},
         100,
         3,
         {Enable(0), BindArray(5), Pointer(0, 3, GL_FLOAT, 0, 32, 3200), Enable(1),
          Pointer(1, 4, GL_UNSIGNED_BYTE, 1, 32, 3212)}},
        {"channels without a stream read the default buffers with stride 8",
         0x8B,
         {{0, 0, 0, 3}, {1, 0, 0, 3}, kAbsent, {1, 4, 0, 2}, kAbsent, kAbsent, kAbsent, {1, 0, 0, 4}},
         {{5, 12}},
         10,
         7,
         {Enable(0), BindArray(5), Pointer(0, 3, GL_FLOAT, 0, 12, 120), Enable(1), BindArray(901),
          Pointer(1, 3, GL_FLOAT, 0, 8, 80), Enable(2), BindArray(900), Pointer(2, 2, GL_FLOAT, 0, 8, 84), Enable(3),
          BindArray(901), Pointer(3, 4, GL_FLOAT, 0, 8, 80)}},
        {"no default buffers without a vertex count, streams past the list skipped",
         0x0B,
         {{0, 0, 0, 3}, {1, 0, 0, 3}, kAbsent, {2, 0, 0, 2}, kAbsent, kAbsent, kAbsent, kAbsent},
         {{5, 12}},
         0,
         0,
         {Enable(0), BindArray(5), Pointer(0, 3, GL_FLOAT, 0, 12, 0)}},
        {"an offset past INT32_MAX leaves its channel unbound",
         0x05,
         {{0, 0, 0, 3}, kAbsent, {0, 40, 2, 4}, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent},
         {{5, 32}},
         67108863,
         3,
         {Enable(0), BindArray(5), Pointer(0, 3, GL_FLOAT, 0, 32, 2147483616)}},
        {"formats and dimensions GL cannot take leave the channel unbound",
         0x0B,
         {{0, 0, 0, 3}, {0, 0, 9, 3}, kAbsent, {0, 0, 0, 7}, kAbsent, kAbsent, kAbsent, kAbsent},
         {{5, 12}},
         0,
         3,
         {Enable(0), BindArray(5), Pointer(0, 3, GL_FLOAT, 0, 12, 0)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VertexInputOnDriver on;
        on.Set(c.mask, c.layout, c.streams, c.baseVertex, c.vertexCount);
        EXPECT_EQ(c.expected, on.device.Calls());
    }
}

TEST(GLVertexInput, DefaultBuffersAreAskedByKindForTheVertexCount)
{
    VertexInputOnDriver on;
    const VertexChannelLayout layout[kGLVertexChannelCount] = {{1, 0, 0, 3}, {1, 0, 0, 3}, {1, 0, 2, 4}, kAbsent,
                                                               kAbsent,      kAbsent,      kAbsent,      {1, 0, 0, 4}};
    on.Set(0x87, layout, {{5, 12}}, 0, 37);
    const std::vector<std::pair<int, uint32_t>> expected = {{0, 37}, {1, 37}, {0, 37}, {1, 37}};
    EXPECT_EQ(expected, on.defaults.requests);
}

// A draw like the one before issues no GL call; one that drops a channel only disables its
// attribute, and bringing the channel back only enables it again.
TEST(GLVertexInput, UnchangedAttributesCostNothing)
{
    VertexInputOnDriver on;
    const VertexChannelLayout withNormal[kGLVertexChannelCount] = {{0, 0, 0, 3}, {0, 12, 0, 3}, {0, 24, 2, 4}, kAbsent,
                                                                   kAbsent,      kAbsent,       kAbsent,       kAbsent};
    VertexChannelLayout withoutNormal[kGLVertexChannelCount];
    for (int i = 0; i < kGLVertexChannelCount; ++i)
        withoutNormal[i] = withNormal[i];
    withoutNormal[1] = kAbsent;

    on.Set(0x07, withNormal, {{5, 28}}, 0, 3);
    EXPECT_EQ(6u, on.device.CallsNamed("glVertexAttribPointer").size() + on.device.CallsNamed("glEnableVertexAttribArray").size());
    on.device.GL().ClearCalls();
    on.Set(0x07, withNormal, {{5, 28}}, 0, 3);
    EXPECT_TRUE(on.device.Calls().empty());

    on.Set(0x07, withoutNormal, {{5, 28}}, 0, 3);
    EXPECT_EQ(std::vector<std::string>{Disable(1)}, on.device.Calls());
    on.device.GL().ClearCalls();
    on.Set(0x07, withNormal, {{5, 28}}, 0, 3);
    EXPECT_EQ(std::vector<std::string>{Enable(1)}, on.device.Calls());

    // Another buffer is a change.
    on.device.GL().ClearCalls();
    on.Set(0x07, withNormal, {{6, 28}}, 0, 3);
    const std::vector<std::string> expected = {BindArray(6), Pointer(0, 3, GL_FLOAT, 0, 28, 0),
                                               Pointer(1, 3, GL_FLOAT, 0, 28, 12),
                                               Pointer(2, 4, GL_UNSIGNED_BYTE, 1, 28, 24)};
    EXPECT_EQ(expected, on.device.Calls());
}

// A repeated draw is skipped only when the whole layout is the same: a change in the last
// channel alone is sent.
TEST(GLVertexInput, AChangeInTheLastChannelAloneIsSent)
{
    VertexInputOnDriver on;
    VertexChannelLayout layout[kGLVertexChannelCount] = {{0, 0, 0, 3}, kAbsent, kAbsent, kAbsent,
                                                         kAbsent,      kAbsent, kAbsent, {0, 12, 0, 2}};
    on.Set(0x81, layout, {{5, 20}}, 0, 3);
    on.device.GL().ClearCalls();
    on.Set(0x81, layout, {{5, 20}}, 0, 3);
    EXPECT_TRUE(on.device.Calls().empty());
    layout[7].offset = 16;
    on.Set(0x81, layout, {{5, 20}}, 0, 3);
    const std::vector<std::string> pointers = on.device.CallsNamed("glVertexAttribPointer");
    ASSERT_EQ(1u, pointers.size());
    EXPECT_EQ(Pointer(1, 2, GL_FLOAT, 0, 20, 16), pointers[0]);
}

// With six attributes, channels 6 and 7 of a full layout are dropped with a warning each.
TEST(GLVertexInput, ChannelsPastTheAttributeCountWarn)
{
    GLDriverRecord driver = CoreTestDriver();
    driver.integers[GL_MAX_VERTEX_ATTRIBS] = 6;
    VertexInputOnDriver on(driver);
    VertexChannelLayout layout[kGLVertexChannelCount];
    for (int i = 0; i < kGLVertexChannelCount; ++i)
        layout[i] = {0, static_cast<uint8_t>(4 * i), 0, 1};
    ConsoleCapture console;
    on.Set(0xFF, layout, {{5, 32}}, 0, 3);
    EXPECT_EQ("OpenGL warning: Trying to bind too many vertex attributes (got 6 max is 6).\n"
              "OpenGL warning: Trying to bind too many vertex attributes (got 7 max is 6).\n",
              console.Output());
    EXPECT_EQ(0x3Fu, on.device.Cache().GetEnabledVertexAttributes());
    EXPECT_EQ(6u, on.device.CallsNamed("glVertexAttribPointer").size());
}

namespace
{
constexpr VertexChannelLayout kMemoLayout[kGLVertexChannelCount] = {
    {0, 0, 0, 3}, {0, 12, 0, 3}, {0, 24, 2, 4}, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent};

void RepointAttributeOne(GLStateCache& cache)
{
    cache.SetVertexAttribute(1, 77, 0, 2, 0, 16, 4);
}
void DisableAttributeTwo(GLStateCache& cache)
{
    cache.DisableVertexAttribute(2);
}
} // namespace

// A draw that repeats the last one is skipped only while nothing else touched the attributes: what
// other code re-points or disables, and what an invalidation resets, is bound again by the next
// identical draw, exactly as the first draw bound it.
TEST(GLVertexInput, RepeatedDrawsRebindWhatOthersChanged)
{
    struct Case
    {
        const char* name;
        void (*disturb)(GLStateCache&);
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"attribute 1 re-pointed elsewhere", &RepointAttributeOne,
         {BindArray(5), Pointer(1, 3, GL_FLOAT, 0, 28, 12)}},
        {"attribute 2 disabled elsewhere", &DisableAttributeTwo, {Enable(2)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VertexInputOnDriver on;
        on.Set(0x07, kMemoLayout, {{5, 28}}, 0, 3);
        on.device.GL().ClearCalls();
        on.Set(0x07, kMemoLayout, {{5, 28}}, 0, 3);
        ASSERT_TRUE(on.device.Calls().empty());
        c.disturb(on.device.Cache());
        on.device.GL().ClearCalls();
        on.Set(0x07, kMemoLayout, {{5, 28}}, 0, 3);
        EXPECT_EQ(c.expected, on.device.Calls());
        on.device.GL().ClearCalls();
        on.Set(0x07, kMemoLayout, {{5, 28}}, 0, 3);
        EXPECT_TRUE(on.device.Calls().empty());
    }
    {
        SCOPED_TRACE("invalidated cache");
        VertexInputOnDriver on;
        on.Set(0x07, kMemoLayout, {{5, 28}}, 0, 3);
        const std::vector<std::string> first = on.device.Calls();
        on.device.Cache().Invalidate(on.device.Contexts());
        on.device.GL().ClearCalls();
        on.Set(0x07, kMemoLayout, {{5, 28}}, 0, 3);
        EXPECT_EQ(first, on.device.Calls());
    }
}

// Every argument the binding reads belongs to the repeated call: another base vertex, stride,
// buffer, channel mask or layout byte is bound.
TEST(GLVertexInput, RepeatedDrawsCompareEveryArgument)
{
    struct Case
    {
        const char* name;
        uint32_t mask;
        int layoutByte; // index into the layout's bytes changed by +4, -1 none
        std::vector<GLVertexStream> streams;
        int baseVertex;
        // Buffer 5 stays bound from the first draw.
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"base vertex 2",
         0x07,
         -1,
         {{5, 28}},
         2,
         {Pointer(0, 3, GL_FLOAT, 0, 28, 56), Pointer(1, 3, GL_FLOAT, 0, 28, 68),
          Pointer(2, 4, GL_UNSIGNED_BYTE, 1, 28, 80)}},
        {"stride 32",
         0x07,
         -1,
         {{5, 32}},
         0,
         {Pointer(0, 3, GL_FLOAT, 0, 32, 0), Pointer(1, 3, GL_FLOAT, 0, 32, 12),
          Pointer(2, 4, GL_UNSIGNED_BYTE, 1, 32, 24)}},
        {"the offset of channel 1", 0x07, 5, {{5, 28}}, 0, {Pointer(1, 3, GL_FLOAT, 0, 28, 16)}},
        {"channel 2 dropped from the mask", 0x03, -1, {{5, 28}}, 0, {Disable(2)}},
        {"the same call", 0x07, -1, {{5, 28}}, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VertexInputOnDriver on;
        on.Set(0x07, kMemoLayout, {{5, 28}}, 0, 3);
        VertexChannelLayout layout[kGLVertexChannelCount];
        memcpy(layout, kMemoLayout, sizeof(layout));
        if (c.layoutByte >= 0)
            reinterpret_cast<uint8_t*>(layout)[c.layoutByte] += 4;
        on.device.GL().ClearCalls();
        on.Set(c.mask, layout, c.streams, c.baseVertex, 3);
        EXPECT_EQ(c.expected, on.device.Calls());
    }
}

// Draws that read the default buffers ask for them every time (the buffer may have been replaced
// or must grow), and draws that warn warn every time.
TEST(GLVertexInput, RepeatedDrawsWithDefaultBuffersOrWarningsRunInFull)
{
    {
        VertexInputOnDriver on;
        const VertexChannelLayout layout[kGLVertexChannelCount] = {{0, 0, 0, 3}, {1, 0, 0, 3}, kAbsent, kAbsent,
                                                                   kAbsent,      kAbsent,      kAbsent, kAbsent};
        on.Set(0x03, layout, {{5, 12}}, 0, 37);
        on.Set(0x03, layout, {{5, 12}}, 0, 37);
        const std::vector<std::pair<int, uint32_t>> expected = {{1, 37}, {1, 37}};
        EXPECT_EQ(expected, on.defaults.requests);
    }
    {
        GLDriverRecord driver = CoreTestDriver();
        driver.integers[GL_MAX_VERTEX_ATTRIBS] = 2;
        VertexInputOnDriver on(driver);
        ConsoleCapture console;
        on.Set(0x07, kMemoLayout, {{5, 28}}, 0, 3);
        on.Set(0x07, kMemoLayout, {{5, 28}}, 0, 3);
        EXPECT_EQ("OpenGL warning: Trying to bind too many vertex attributes (got 2 max is 2).\n"
                  "OpenGL warning: Trying to bind too many vertex attributes (got 2 max is 2).\n",
                  console.Output());
    }
}
