// goal BM_BufferPoolAcquireRelease <= 1.5 x BM_MallocFreeSmallBuffers
// goal BM_SetVertexInputChannelsUnchanged <= 1.5 x BM_VertexInputMemcmp

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLBuffers.h"
#include "Runtime/GfxDevice/opengles/Objects/GLContextDataMap.h"
#include "Runtime/GfxDevice/opengles/Objects/GLStateCache.h"
#include "Runtime/GfxDevice/opengles/Objects/GLVertexInput.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <tuple>
#include <type_traits>
#include <vector>

namespace
{
// A driver that answers names, counts glBufferData and otherwise does nothing.
uint64_t g_BufferDataCalls = 0;
uint64_t g_BufferBenchGLCalls = 0;
GLuint g_NextBufferName = 1;

template <int Slot, typename F>
struct BufferBenchNoOp;

template <int Slot, typename R, typename... A>
struct BufferBenchNoOp<Slot, R (*)(A...)>
{
    static R Call(A... args)
    {
        ++g_BufferBenchGLCalls;
        if constexpr (Slot == kGLEntry_glBufferData)
            ++g_BufferDataCalls;
        if constexpr (Slot == kGLEntry_glGenBuffers)
        {
            auto values = std::make_tuple(args...);
            *std::get<1>(values) = g_NextBufferName++;
        }
        if constexpr (!std::is_void_v<R>)
            return R{};
    }
};

void* BufferBenchLookup(const char* name)
{
#define ZANTH_BUFFER_BENCH_LOOKUP(slot, type)                                                          \
    if (strcmp(name, #slot) == 0)                                                                      \
        return reinterpret_cast<void*>(&BufferBenchNoOp<kGLEntry_##slot, type>::Call);
    ZANTH_GL_ENTRY_POINTS(ZANTH_BUFFER_BENCH_LOOKUP)
#undef ZANTH_BUFFER_BENCH_LOOKUP
    return nullptr;
}

struct BufferBenchDevice
{
    std::unique_ptr<GraphicsCaps> caps = std::make_unique<GraphicsCaps>();
    GLDeviceCaps glCaps = {};
    GLStateCache cache;
    GLContextDataMap contexts;

    BufferBenchDevice()
    {
        SetGLProcLookup(&BufferBenchLookup);
        GLDetectionOptions options = {};
        int level = 12;
        cache.Init(*caps, glCaps, level, options);
        // The no-op driver answers no version; give the cache a 4.5 device's facts.
        glCaps.contextLevel = 12;
        glCaps.hasCopyBuffer = true;
        glCaps.bufferUpdateTarget = 2;
        glCaps.hasFenceSync = true;
        glCaps.maxVertexAttributes = 15;
        glCaps.hasVertexArrayObject = true;
        cache.GetTranslationTables().Build(*caps, glCaps, 12);
        contexts.MakeCurrent(cache);
    }
    ~BufferBenchDevice()
    {
        contexts.Clear(cache);
        cache.Destroy();
        SetGLProcLookup(nullptr);
        SetGLDeviceCaps(nullptr);
    }
};

// Request sizes between 64 and 4096 bytes, the same sequence for the pool and the anchor.
std::vector<int> RequestSizes()
{
    std::vector<int> sizes;
    uint32_t seed = 777;
    for (int i = 0; i < 256; ++i)
    {
        seed = seed * 1103515245u + 12345u;
        sizes.push_back(64 + static_cast<int>((seed >> 8) % (4096 - 64 + 1)));
    }
    return sizes;
}

// The anchor: the C heap serving the same requests.
void BM_MallocFreeSmallBuffers(benchmark::State& state)
{
    const std::vector<int> sizes = RequestSizes();
    for (auto _ : state)
    {
        for (int size : sizes)
        {
            void* block = malloc(static_cast<size_t>(size));
            benchmark::DoNotOptimize(block);
            free(block);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(sizes.size()));
}
BENCHMARK(BM_MallocFreeSmallBuffers);

// A warm pool: every request finds a released buffer of its kind, and no storage is re-specified.
void BM_BufferPoolAcquireRelease(benchmark::State& state)
{
    BufferBenchDevice device;
    BufferPoolGLES pool(device.cache);
    const std::vector<int> sizes = RequestSizes();
    // Warm-up: one buffer with storage per request size.
    std::vector<DataBufferGLES*> warm;
    for (int size : sizes)
    {
        DataBufferGLES* buffer = pool.Acquire(size, kDataBufferDynamicVertex, false);
        buffer->Reserve(size);
        warm.push_back(buffer);
    }
    for (DataBufferGLES* buffer : warm)
        buffer->Release();
    g_BufferDataCalls = 0;
    for (auto _ : state)
    {
        for (int size : sizes)
        {
            DataBufferGLES* buffer = pool.Acquire(size, kDataBufferDynamicVertex, false);
            benchmark::DoNotOptimize(buffer);
            buffer->Release();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(sizes.size()));
    state.counters["glBufferDataWhileWarm"] = static_cast<double>(g_BufferDataCalls);
    pool.DeleteAll();
}
BENCHMARK(BM_BufferPoolAcquireRelease);

// Five channels of one stream, unchanged from the draw before.
constexpr VertexChannelLayout kFiveChannels[kGLVertexChannelCount] = {
    {0, 0, 0, 3}, {0, 12, 0, 3}, {0, 24, 2, 4}, {0, 28, 0, 2}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 36, 0, 4},
};
const GLVertexStream kFiveChannelStreams[1] = {{5, 52}};
// Both vertex-input benchmarks read the layout's address anew each iteration, so that neither can
// fold the compared bytes into constants. (A local hidden with DoNotOptimize was miscompiled by this
// compiler once the compare was inlined: the loop read the pointer from the wrong stack slot.)
const VertexChannelLayout* volatile g_FiveChannelsLayout = kFiveChannels;

// The anchor: comparing the draw's layout and streams with the previous ones.
void BM_VertexInputMemcmp(benchmark::State& state)
{
    VertexChannelLayout previous[kGLVertexChannelCount];
    memcpy(previous, kFiveChannels, sizeof(previous));
    GLVertexStream previousStreams[1] = {kFiveChannelStreams[0]};
    for (auto _ : state)
    {
        const VertexChannelLayout* layout = g_FiveChannelsLayout;
        const GLVertexStream* streams = kFiveChannelStreams;
        const bool same = memcmp(previous, layout, sizeof(previous)) == 0 &&
                          memcmp(previousStreams, streams, sizeof(previousStreams)) == 0;
        benchmark::DoNotOptimize(same);
    }
}
BENCHMARK(BM_VertexInputMemcmp);

void BM_SetVertexInputChannelsUnchanged(benchmark::State& state)
{
    BufferBenchDevice device;
    SetVertexInputChannels(device.cache, 0x8F, kFiveChannels, kFiveChannelStreams, 0, 1, 3, nullptr, nullptr);
    g_BufferBenchGLCalls = 0;
    for (auto _ : state)
    {
        const VertexChannelLayout* layout = g_FiveChannelsLayout;
        SetVertexInputChannels(device.cache, 0x8F, layout, kFiveChannelStreams, 0, 1, 3, nullptr, nullptr);
    }
    state.counters["glCallsPerDraw"] =
        static_cast<double>(g_BufferBenchGLCalls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SetVertexInputChannelsUnchanged);
} // namespace
