#include "Runtime/GfxDevice/opengles/Objects/GLBuffers.h"

#include "Runtime/GfxDevice/opengles/Objects/Testing/GLCacheOnDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <vector>

namespace
{
// A pool on the recording driver; the device owns one the same way.
class BufferPoolOnDriver
{
public:
    explicit BufferPoolOnDriver(const GLDriverRecord& driver = CoreTestDriver()) : device(driver), pool(device.Cache()) {}
    ~BufferPoolOnDriver() { pool.DeleteAll(); }

    void Swaps(int count)
    {
        for (int i = 0; i < count; ++i)
            pool.AdvanceFrame();
    }

    GLCacheOnDriver device;
    BufferPoolGLES pool;
};
} // namespace

// A released idle buffer serves a request of its kind when it is at least as large and less than
// one and a half times as large; other kinds never share it.
TEST(BufferPoolGLES, ReuseFollowsKindAndSize)
{
    struct Case
    {
        int releasedSize;
        int releasedKind;
        int requestSize;
        int requestKind;
        bool reused;
    };
    const Case cases[] = {
        {1400, kDataBufferStaticVertex, 1000, kDataBufferStaticVertex, true},
        {1500, kDataBufferStaticVertex, 1000, kDataBufferStaticVertex, false},
        {1499, kDataBufferStaticVertex, 1000, kDataBufferStaticVertex, true},
        {1000, kDataBufferStaticVertex, 1000, kDataBufferStaticVertex, true},
        {999, kDataBufferStaticVertex, 1000, kDataBufferStaticVertex, false},
        {1000, kDataBufferStaticVertex, 1000, kDataBufferStaticIndex, false},
        {1200, kDataBufferStaticIndex, 1000, kDataBufferStaticIndex, true},
        {1200, kDataBufferUniform, 1000, kDataBufferCompute, false},
        // 3 x 1 / 2 truncates to 1: a 1-byte request takes nothing larger than itself.
        {1, kDataBufferDynamicVertex, 1, kDataBufferDynamicVertex, false},
        {2, kDataBufferDynamicVertex, 2, kDataBufferDynamicVertex, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.releasedSize << " of kind " << c.releasedKind << " for " << c.requestSize
                                        << " of kind " << c.requestKind);
        BufferPoolOnDriver on;
        DataBufferGLES* released = on.pool.Acquire(c.releasedSize, c.releasedKind, false);
        ASSERT_NE(nullptr, released);
        released->Release();
        ASSERT_EQ(1, on.pool.GetFreeCount(c.releasedKind));
        DataBufferGLES* served = on.pool.Acquire(c.requestSize, c.requestKind, false);
        ASSERT_NE(nullptr, served);
        EXPECT_EQ(c.reused, served == released);
        // A reused buffer keeps its own size.
        EXPECT_EQ(c.reused ? c.releasedSize : c.requestSize, served->GetSize());
        EXPECT_EQ(c.reused ? 0 : 1, on.pool.GetFreeCount(c.releasedKind));
        served->Release();
    }
}

TEST(BufferPoolGLES, SmallestFittingSizeFirstAndEqualSizesInReleaseOrder)
{
    BufferPoolOnDriver on;
    DataBufferGLES* large = on.pool.Acquire(1400, kDataBufferStaticVertex, false);
    DataBufferGLES* firstEqual = on.pool.Acquire(1100, kDataBufferStaticVertex, false);
    DataBufferGLES* secondEqual = on.pool.Acquire(1100, kDataBufferStaticVertex, false);
    large->Release();
    firstEqual->Release();
    secondEqual->Release();
    EXPECT_EQ(firstEqual, on.pool.Acquire(1000, kDataBufferStaticVertex, false));
    EXPECT_EQ(secondEqual, on.pool.Acquire(1000, kDataBufferStaticVertex, false));
    EXPECT_EQ(large, on.pool.Acquire(1000, kDataBufferStaticVertex, false));
    large->Release();
    firstEqual->Release();
    secondEqual->Release();
}

// The smallest fitting size wins whether it lies below or above the request's power of two, just
// above the request or near the one-and-a-half limit, and for the smallest and largest sizes.
TEST(BufferPoolGLES, SmallestFittingSizeAcrossPowersOfTwo)
{
    struct Case
    {
        std::vector<int> released;
        int request;
        int served;
    };
    const Case cases[] = {
        {{700, 1400}, 1000, 1400},
        {{1100, 1020}, 1000, 1020},
        {{1023, 1024}, 1000, 1023},
        {{900, 2000}, 1000, 0},
        {{4095, 4096}, 4096, 4096},
        {{4096}, 2731, 0},
        {{4096}, 2732, 4096},
        // Only smaller sizes near the request: the next larger one is served.
        {{1010, 1100}, 1015, 1100},
        // The nearer of two sizes far above the request, whichever was released first.
        {{1450, 1300}, 1000, 1300},
        {{1300, 1450}, 1000, 1300},
        // 3 x 1025 / 2 is 1537: 1536 is the largest size served.
        {{1536}, 1025, 1536},
        {{1537}, 1025, 0},
        {{6}, 5, 6},
        {{7}, 5, 0},
        // One and a half times these requests passes the largest 32-bit size.
        {{INT32_MAX}, 1500000000, INT32_MAX},
        {{INT32_MAX}, 1431655766, INT32_MAX},
        // 3 x 1431655765 / 2 is INT32_MAX itself, which is not below it.
        {{INT32_MAX}, 1431655765, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "request " << c.request);
        BufferPoolOnDriver on;
        std::vector<DataBufferGLES*> buffers;
        for (int size : c.released)
            buffers.push_back(on.pool.Acquire(size, kDataBufferUniform, false));
        for (DataBufferGLES* buffer : buffers)
            buffer->Release();
        DataBufferGLES* served = on.pool.Acquire(c.request, kDataBufferUniform, false);
        const bool reused = std::find(buffers.begin(), buffers.end(), served) != buffers.end();
        EXPECT_EQ(c.served != 0, reused);
        EXPECT_EQ(c.served != 0 ? c.served : c.request, served->GetSize());
        served->Release();
    }
}

// A long run of requests and releases of every kind and of sizes from 0 to the largest is served
// exactly as one ordered multimap per kind (size to buffer, equal sizes in release order) serves
// it: the smallest free size at least as large, when it is below one and a half times the request.
TEST(BufferPoolGLES, ServesAsOneOrderedMapPerKind)
{
    BufferPoolOnDriver on;
    std::multimap<int, DataBufferGLES*> expectedFree[kDataBufferUsageCount];
    std::vector<DataBufferGLES*> held;
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    // Sizes spread over every power of two, each drawn among a few nearby values so that
    // requests often find free buffers of sizes close to theirs.
    auto drawSize = [&next]() -> int {
        const uint32_t power = next(32);
        if (power == 31)
            return INT32_MAX - static_cast<int>(next(4));
        const int64_t base = int64_t(1) << power;
        return static_cast<int>(base - 1 + next(static_cast<uint32_t>(base < 64 ? base + 1 : 64)));
    };
    int reused = 0;
    int created = 0;
    for (int step = 0; step < 20000; ++step)
    {
        if (held.empty() || (held.size() < 400 && next(2) == 0))
        {
            const int size = drawSize();
            // Two kinds carry most requests so that their lists fill up.
            const int kind = next(4) != 0 ? static_cast<int>(next(2)) : static_cast<int>(next(kDataBufferUsageCount));
            std::multimap<int, DataBufferGLES*>& free = expectedFree[kind];
            DataBufferGLES* expected = nullptr;
            const auto candidate = free.lower_bound(size);
            if (candidate != free.end() && candidate->first < (3 * static_cast<int64_t>(size)) / 2)
            {
                expected = candidate->second;
                free.erase(candidate);
            }
            DataBufferGLES* served = on.pool.Acquire(size, kind, false);
            ASSERT_NE(nullptr, served);
            if (expected != nullptr)
            {
                ASSERT_EQ(expected, served) << "request " << size << " of kind " << kind << " at step " << step;
                ++reused;
            }
            else
            {
                ASSERT_EQ(size, served->GetSize()) << "a new buffer for " << size << " at step " << step;
                ++created;
            }
            held.push_back(served);
        }
        else
        {
            const size_t index = next(static_cast<uint32_t>(held.size()));
            DataBufferGLES* buffer = held[index];
            held[index] = held.back();
            held.pop_back();
            expectedFree[buffer->GetUsage()].emplace(buffer->GetSize(), buffer);
            buffer->Release();
        }
    }
    for (int kind = 0; kind < kDataBufferUsageCount; ++kind)
        EXPECT_EQ(static_cast<int>(expectedFree[kind].size()), on.pool.GetFreeCount(kind)) << "kind " << kind;
    // The run must have taken both ways often for the comparison to mean anything.
    EXPECT_GT(reused, 1000);
    EXPECT_GT(created, 1000);
    for (DataBufferGLES* buffer : held)
        buffer->Release();
}

// A buffer used and released in a frame waits until the GPU is known to be past that frame: with
// fences when the fence of its frame is found signalled, without them at the fourth swap (the pool
// frame starts at 4, the completed frame at 0).
TEST(BufferPoolGLES, PendingUntilItsFrameIsKnownFinished)
{
    struct Case
    {
        const char* name;
        bool fences;
        // The fence number the driver reports signalled from each swap on (0 none).
        std::vector<uint64_t> signalledBeforeSwap;
        int freeAfterSwap;
    };
    const Case cases[] = {
        {"no fences", false, {0, 0, 0, 0, 0}, 4},
        // The first swap makes the fence of frame 4; the second finds it signalled.
        {"fence signalled at once", true, {1, 1, 1, 1, 1}, 2},
        {"fence signalled late", true, {0, 0, 0, 1, 1}, 4},
        // Nothing signalled: the buffer stays pending however many swaps pass.
        {"fence never signalled", true, {0, 0, 0, 0, 0, 0, 0, 0}, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BufferPoolOnDriver on;
        on.device.DeviceCaps().hasFenceSync = c.fences;
        ASSERT_EQ(4u, on.pool.GetFrame());
        DataBufferGLES* buffer = on.pool.Acquire(256, kDataBufferDynamicVertex, false);
        buffer->RecordUse();
        buffer->Release();
        EXPECT_EQ(1, on.pool.GetPendingCount());
        int freedAt = -1;
        for (size_t swap = 0; swap < c.signalledBeforeSwap.size(); ++swap)
        {
            on.device.GL().Driver().fencesSignaledThrough = c.signalledBeforeSwap[swap];
            on.pool.AdvanceFrame();
            if (freedAt < 0 && on.pool.GetPendingCount() == 0)
                freedAt = static_cast<int>(swap) + 1;
        }
        EXPECT_EQ(c.freeAfterSwap, freedAt);
        EXPECT_EQ(c.freeAfterSwap < 0 ? 0 : 1, on.pool.GetFreeCount(kDataBufferDynamicVertex));
    }
}

TEST(BufferPoolGLES, FencesArePolledWithoutWaitingAndDeletedOnceSignalled)
{
    BufferPoolOnDriver on;
    on.Swaps(3);
    EXPECT_EQ(3, on.pool.GetFenceCount());
    on.device.GL().ClearCalls();
    on.device.GL().Driver().fencesSignaledThrough = 2;
    on.pool.AdvanceFrame();
    const std::vector<std::string> expected = {
        GLCallText("glClientWaitSync", {1, 0, 0}), GLCallText("glDeleteSync", {1}),
        GLCallText("glClientWaitSync", {2, 0, 0}), GLCallText("glDeleteSync", {2}),
        GLCallText("glClientWaitSync", {3, 0, 0}), GLCallText("glFenceSync", {GL_SYNC_GPU_COMMANDS_COMPLETE, 0}),
    };
    EXPECT_EQ(expected, on.device.Calls());
    // Fence 2 was made in frame 5.
    EXPECT_EQ(5u, on.pool.GetCompletedFrame());
    EXPECT_EQ(2, on.pool.GetFenceCount());
    EXPECT_EQ(8u, on.pool.GetFrame());
}

// Every tenth frame free buffers go once frame - use frame + min(size / 6000, 50) reaches 59.
TEST(BufferPoolGLES, CollectionDropsBuffersIdleLongEnough)
{
    struct Case
    {
        int size;
        uint32_t useFrame;
        bool collectedAtFrame100;
    };
    const Case cases[] = {
        {100, 41, true},
        {100, 42, false},
        // 300000 bytes or more: 9 idle frames suffice.
        {300000, 91, true},
        {300000, 92, false},
        {6000, 42, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.size << " bytes used at " << c.useFrame);
        BufferPoolOnDriver on;
        on.device.DeviceCaps().hasFenceSync = false;
        DataBufferGLES* buffer = on.pool.Acquire(c.size, kDataBufferStaticVertex, false);
        buffer->AllocateStorage(c.size, nullptr);
        on.Swaps(static_cast<int>(c.useFrame - on.pool.GetFrame()));
        ASSERT_EQ(c.useFrame, on.pool.GetFrame());
        buffer->RecordUse();
        buffer->Release();
        on.Swaps(static_cast<int>(99 - on.pool.GetFrame()));
        ASSERT_EQ(1, on.pool.GetFreeCount(kDataBufferStaticVertex));
        on.device.GL().ClearCalls();
        on.pool.AdvanceFrame();
        ASSERT_EQ(100u, on.pool.GetFrame());
        EXPECT_EQ(c.collectedAtFrame100 ? 0 : 1, on.pool.GetFreeCount(kDataBufferStaticVertex));
        EXPECT_EQ(c.collectedAtFrame100 ? 1u : 0u, on.device.CallsNamed("glDeleteBuffers").size());
    }
}

// Outside Mali every buffer is created and written through GL_COPY_WRITE_BUFFER, so an index
// upload never disturbs the element-array binding of the bound vertex array; Mali takes the
// kind's own target.
TEST(BufferPoolGLES, BuffersAreCreatedThroughTheUpdateTarget)
{
    struct Case
    {
        const char* renderer;
        int kind;
        uint64_t target;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", kDataBufferStaticIndex, GL_COPY_WRITE_BUFFER},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", kDataBufferStaticVertex, GL_COPY_WRITE_BUFFER},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", kDataBufferUniform, GL_COPY_WRITE_BUFFER},
        {"Mali-G71", kDataBufferStaticIndex, GL_ELEMENT_ARRAY_BUFFER},
        {"Mali-G71", kDataBufferDynamicVertex, GL_ARRAY_BUFFER},
        {"Mali-G71", kDataBufferCompute, GL_COPY_WRITE_BUFFER},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.renderer << " kind " << c.kind);
        GLDriverRecord driver = CoreTestDriver();
        driver.renderer = c.renderer;
        BufferPoolOnDriver on(driver);
        DataBufferGLES* buffer = on.pool.Acquire(64, c.kind, false);
        EXPECT_TRUE(on.device.Calls().empty()) << "no GL object before the first write";
        const std::vector<uint8_t> data(64, 7);
        buffer->Upload(0, 64, data.data());
        const uint64_t name = buffer->GetName();
        const std::vector<std::string> expected = {
            GLCallText("glGenBuffers", {1, on.device.GL().Calls().at(0).args.at(1)}),
            GLCallText("glBindBuffer", {c.target, name}),
            GLCallText("glBufferData",
                       {c.target, 64, reinterpret_cast<uintptr_t>(data.data()), GetDataBufferUsageHint(c.kind)}),
        };
        EXPECT_EQ(expected, on.device.Calls());
        EXPECT_TRUE(buffer->IsAllocated());
        // The whole-size first upload specifies the storage; it is not a later write.
        EXPECT_EQ(0u, buffer->GetWriteFrame());
        buffer->Release();
    }
}

TEST(DataBufferGLES, PartialFirstUploadAllocatesThenWrites)
{
    BufferPoolOnDriver on;
    DataBufferGLES* buffer = on.pool.Acquire(100, kDataBufferDynamicVertex, false);
    const uint8_t data[16] = {};
    buffer->Upload(32, 16, data);
    const uint64_t name = buffer->GetName();
    const std::vector<std::string> expected = {
        GLCallText("glGenBuffers", {1, on.device.GL().Calls().at(0).args.at(1)}),
        GLCallText("glBindBuffer", {GL_COPY_WRITE_BUFFER, name}),
        GLCallText("glBufferData", {GL_COPY_WRITE_BUFFER, 100, 0, GL_DYNAMIC_DRAW}),
        GLCallText("glBufferSubData", {GL_COPY_WRITE_BUFFER, 32, 16, reinterpret_cast<uintptr_t>(data)}),
    };
    EXPECT_EQ(expected, on.device.Calls());
    EXPECT_EQ(4u, buffer->GetWriteFrame());
    buffer->Release();
}

TEST(DataBufferGLES, ReadOnlyMappingIsNoWrite)
{
    struct Case
    {
        uint32_t access;
        uint32_t writeFrameAfterUnmap;
    };
    const Case cases[] = {
        {GL_MAP_READ_BIT, 0},
        {GL_MAP_WRITE_BIT, 6},
        {GL_MAP_READ_BIT | GL_MAP_WRITE_BIT, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.access);
        BufferPoolOnDriver on;
        DataBufferGLES* buffer = on.pool.Acquire(64, kDataBufferCompute, false);
        on.Swaps(2);
        buffer->Map(0, 64, c.access);
        buffer->Unmap();
        EXPECT_EQ(c.writeFrameAfterUnmap, buffer->GetWriteFrame());
        buffer->Release();
    }
}

// Zero-fill maps the buffer for writing and writes length / 4 zero words, on a new buffer and on a
// reused one (over its own, larger size).
TEST(DataBufferGLES, ZeroFillClearsThroughAWriteMapping)
{
    BufferPoolOnDriver on;
    std::vector<uint8_t> mapped(64, 0xAB);
    on.device.GL().Driver().mappedMemory = mapped.data();
    DataBufferGLES* buffer = on.pool.Acquire(42, kDataBufferCompute, true);
    const uint64_t name = buffer->GetName();
    std::vector<std::string> expected = {
        GLCallText("glGenBuffers", {1, on.device.GL().Calls().at(0).args.at(1)}),
        GLCallText("glBindBuffer", {GL_COPY_WRITE_BUFFER, name}),
        GLCallText("glBufferData", {GL_COPY_WRITE_BUFFER, 42, 0, GL_DYNAMIC_DRAW}),
        GLCallText("glMapBufferRange", {GL_COPY_WRITE_BUFFER, 0, 42, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT}),
        GLCallText("glUnmapBuffer", {GL_COPY_WRITE_BUFFER}),
    };
    EXPECT_EQ(expected, on.device.Calls());
    for (size_t i = 0; i < mapped.size(); ++i)
        ASSERT_EQ(i < 40 ? 0 : 0xAB, mapped[i]) << "byte " << i;

    buffer->Release();
    std::fill(mapped.begin(), mapped.end(), 0xAB);
    on.device.GL().ClearCalls();
    EXPECT_EQ(buffer, on.pool.Acquire(30, kDataBufferCompute, true));
    expected = {
        GLCallText("glMapBufferRange", {GL_COPY_WRITE_BUFFER, 0, 42, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT}),
        GLCallText("glUnmapBuffer", {GL_COPY_WRITE_BUFFER}),
    };
    EXPECT_EQ(expected, on.device.Calls());
    for (size_t i = 0; i < mapped.size(); ++i)
        ASSERT_EQ(i < 40 ? 0 : 0xAB, mapped[i]) << "byte " << i;
    buffer->Release();
}

TEST(DataBufferGLES, UsageHintsAndInvalidKind)
{
    const uint32_t expected[kDataBufferUsageCount] = {
        GL_STATIC_DRAW,  GL_DYNAMIC_DRAW, GL_STREAM_DRAW,  GL_STATIC_COPY,  GL_STATIC_DRAW, GL_DYNAMIC_DRAW,
        GL_STREAM_DRAW,  GL_STATIC_DRAW,  GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW,
    };
    for (int kind = 0; kind < kDataBufferUsageCount; ++kind)
        EXPECT_EQ(expected[kind], GetDataBufferUsageHint(kind)) << kind;
    ConsoleCapture console;
    EXPECT_EQ(static_cast<uint32_t>(GL_DYNAMIC_DRAW), GetDataBufferUsageHint(11));
    EXPECT_EQ("ERROR: Invalid DataBufferGLES usage: 11", console.Output());
    BufferPoolOnDriver on;
    EXPECT_EQ(nullptr, on.pool.Acquire(16, 11, false));
    EXPECT_EQ(nullptr, on.pool.Acquire(-1, kDataBufferStaticVertex, false));
}

// Deleting a buffer unbinds exactly the cached bindings that hold it, then deletes it and leaves -1;
// 0 and -1 reach no GL call.
TEST(GLStateCacheBuffers, DeleteBufferUnbindsOnlyItsBindings)
{
    GLCacheOnDriver device(CoreTestDriver());
    GLStateCache& cache = device.Cache();
    cache.BindUniformBufferBase(5, 77);
    cache.BindUniformBufferBase(6, 78);
    cache.BindShaderStorageBufferBase(2, 77);
    cache.BindArrayBuffer(77);
    cache.BindElementArrayBuffer(78);
    device.GL().ClearCalls();
    uint32_t name = 77;
    cache.DeleteBuffer(name);
    ASSERT_EQ(4u, device.GL().Calls().size());
    const std::vector<std::string> calls = device.Calls();
    const std::vector<std::string> expected = {
        GLCallText("glBindBuffer", {GL_ARRAY_BUFFER, 0}),
        GLCallText("glBindBufferBase", {GL_UNIFORM_BUFFER, 5, 0}),
        GLCallText("glBindBufferBase", {GL_SHADER_STORAGE_BUFFER, 2, 0}),
    };
    EXPECT_EQ(expected, std::vector<std::string>(calls.begin(), calls.begin() + 3));
    EXPECT_EQ("glDeleteBuffers", device.GL().Calls()[3].name);
    EXPECT_EQ(0xFFFFFFFFu, name);
    EXPECT_EQ(0u, cache.GetBufferBinding(1));
    EXPECT_EQ(78u, cache.GetBufferBinding(0));
    EXPECT_EQ(0u, cache.GetUniformBufferBinding(5));
    EXPECT_EQ(78u, cache.GetUniformBufferBinding(6));

    device.GL().ClearCalls();
    cache.DeleteBuffer(name);
    uint32_t zero = 0;
    cache.DeleteBuffer(zero);
    EXPECT_TRUE(device.GL().Calls().empty());
}

// Sizes and offsets are 64-bit; a GL buffer here holds at most INT32_MAX bytes, so a range past
// that, or a negative one, reaches no GL call, and the largest range inside still goes through.
TEST(GLStateCacheBuffers, RangesPastTheGLSizeLimitAreRefused)
{
    GLCacheOnDriver device(CoreTestDriver());
    GLStateCache& cache = device.Cache();
    const int64_t over = int64_t(INT32_MAX) + 1;
    const uint8_t data[4] = {1, 2, 3, 4};
    EXPECT_EQ(0u, cache.CreateBuffer(2, over, nullptr, GL_STATIC_DRAW));
    EXPECT_EQ(7u, cache.SetBufferData(7, 2, over, nullptr, GL_STATIC_DRAW));
    cache.SetBufferSubData(7, 2, INT32_MAX, 1, data);
    cache.SetBufferSubData(7, 2, -1, 4, data);
    cache.SetBufferSubData(7, 2, 0, -4, data);
    EXPECT_EQ(nullptr, cache.MapBufferRange(7, 2, 0, over, GL_MAP_WRITE_BIT));
    cache.FlushMappedBufferRange(7, 2, over, 1);
    cache.CopyBufferSubData(7, 8, 0, INT32_MAX, 2);
    cache.CopyBufferSubData(7, 8, over, 0, 2);
    EXPECT_TRUE(device.Calls().empty());

    cache.SetBufferSubData(7, 2, INT32_MAX - 4, 4, data);
    EXPECT_EQ((std::vector<std::string>{GLCallText("glBindBuffer", {GL_COPY_WRITE_BUFFER, 7}),
                                        GLCallText("glBufferSubData", {GL_COPY_WRITE_BUFFER, INT32_MAX - 4, 4,
                                                                       reinterpret_cast<uintptr_t>(data)})}),
              device.Calls());
}
