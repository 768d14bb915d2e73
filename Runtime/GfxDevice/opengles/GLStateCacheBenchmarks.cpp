#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLContextDataMap.h"
#include "Runtime/GfxDevice/opengles/GLStateCache.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace
{
// A driver that does nothing but count: every slot is a function of its own signature.
uint64_t g_GLCalls = 0;

template <int Slot, typename F>
struct CountingNoOp;

template <int Slot, typename R, typename... A>
struct CountingNoOp<Slot, R (*)(A...)>
{
    static R Call(A...)
    {
        ++g_GLCalls;
        if constexpr (!std::is_void_v<R>)
            return R{};
    }
};

void* NoOpLookup(const char* name)
{
#define ZANTH_NOOP_LOOKUP(slot, type)                                                                  \
    if (strcmp(name, #slot) == 0)                                                                      \
        return reinterpret_cast<void*>(&CountingNoOp<kGLEntry_##slot, type>::Call);
    ZANTH_GL_ENTRY_POINTS(ZANTH_NOOP_LOOKUP)
#undef ZANTH_NOOP_LOOKUP
    return nullptr;
}

// One recorded frame of state calls: every second call repeats the state the one before set.
enum Kind : uint8_t
{
    kTexture,
    kEnable,
    kDisable,
    kArrayBuffer,
    kIndexBuffer,
    kSampler,
    kUniformBuffer,
    kKindCount
};
struct StateCall
{
    Kind kind;
    uint32_t value;
};

std::vector<StateCall> RecordFrame(int count)
{
    std::vector<StateCall> frame;
    frame.reserve(static_cast<size_t>(count));
    uint32_t seed = 12345;
    for (int i = 0; i < count; i += 2)
    {
        seed = seed * 1103515245u + 12345u;
        const Kind kind = static_cast<Kind>((seed >> 16) % kKindCount);
        // Values alternate per kind so that a call that is not a repeat always changes the state.
        const uint32_t value = static_cast<uint32_t>(i / 2 % 2 + 1 + (i / (2 * kKindCount)) % 2 * 2);
        frame.push_back({kind, value});
        frame.push_back({kind, value});
    }
    return frame;
}

struct CacheSetup
{
    std::unique_ptr<GraphicsCaps> caps = std::make_unique<GraphicsCaps>();
    GLDeviceCaps glCaps = {};
    GLStateCache cache;
    GLContextDataMap contexts;

    CacheSetup()
    {
        SetGLProcLookup(&NoOpLookup);
        GLDetectionOptions options = {};
        int level = 12;
        cache.Init(*caps, glCaps, level, options);
        // The no-op driver answers no limits; give the cache a real device's.
        caps->maxTexUnits = 8;
        glCaps.hasSamplerObjects = true;
        glCaps.hasUniformBuffers = true;
        glCaps.maxUniformBufferBindings = 16;
        glCaps.contextLevel = 12;
        cache.GetTranslationTables().Build(*caps, glCaps, 12);
        contexts.MakeCurrent(cache);
    }
    ~CacheSetup() { SetGLProcLookup(nullptr); }
};

constexpr int kFrameCalls = 10000;

void PlayRaw(const GLEntryPoints& gl, const std::vector<StateCall>& frame)
{
    for (const StateCall& call : frame)
    {
        switch (call.kind)
        {
            case kTexture: gl.glBindTexture(GL_TEXTURE_2D, call.value); break;
            case kEnable: gl.glEnable(GLTranslationTables::GetCapability(static_cast<int>(call.value))); break;
            case kDisable: gl.glDisable(GLTranslationTables::GetCapability(static_cast<int>(call.value))); break;
            case kArrayBuffer: gl.glBindBuffer(GL_ARRAY_BUFFER, call.value); break;
            case kIndexBuffer: gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, call.value); break;
            case kSampler: gl.glBindSampler(0, call.value); break;
            case kUniformBuffer: gl.glBindBufferBase(GL_UNIFORM_BUFFER, 1, call.value); break;
            default: break;
        }
    }
}

void PlayCached(GLStateCache& cache, const std::vector<StateCall>& frame)
{
    for (const StateCall& call : frame)
    {
        switch (call.kind)
        {
            case kTexture: cache.BindTexture(call.value, 2); break;
            case kEnable: cache.Enable(static_cast<int>(call.value)); break;
            case kDisable: cache.Disable(static_cast<int>(call.value)); break;
            case kArrayBuffer: cache.BindArrayBuffer(call.value); break;
            case kIndexBuffer: cache.BindElementArrayBuffer(call.value); break;
            case kSampler: cache.BindSampler(0, call.value); break;
            case kUniformBuffer: cache.BindUniformBufferBase(1, call.value); break;
            default: break;
        }
    }
}

// The anchor: every recorded call straight to the driver.
void BM_StateFrameRaw(benchmark::State& state)
{
    CacheSetup setup;
    const std::vector<StateCall> frame = RecordFrame(kFrameCalls);
    g_GLCalls = 0;
    for (auto _ : state)
        PlayRaw(setup.cache.gl, frame);
    state.counters["glCallsPerFrame"] = static_cast<double>(g_GLCalls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StateFrameRaw);

// The same frame through the cache, which drops the repeats.
void BM_StateFrameCached(benchmark::State& state)
{
    CacheSetup setup;
    const std::vector<StateCall> frame = RecordFrame(kFrameCalls);
    g_GLCalls = 0;
    const size_t allocatedBefore = GetMemoryManager().GetTotalAllocatedMemory();
    for (auto _ : state)
        PlayCached(setup.cache, frame);
    const size_t allocatedAfter = GetMemoryManager().GetTotalAllocatedMemory();
    state.counters["glCallsPerFrame"] = static_cast<double>(g_GLCalls) / static_cast<double>(state.iterations());
    state.counters["allocatedBytes"] = static_cast<double>(allocatedAfter - allocatedBefore);
}
BENCHMARK(BM_StateFrameCached);
} // namespace
