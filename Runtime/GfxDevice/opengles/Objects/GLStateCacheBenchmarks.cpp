// goal BM_StateFrameCached <= 1.5 x BM_StateFrameRaw

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLContextDataMap.h"
#include "Runtime/GfxDevice/opengles/Objects/GLStateCache.h"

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

// One recorded frame of state calls, exactly half of them redundant: every second call repeats the
// one before, and every other call changes the state. The frame walks nine pieces of state (the
// texture of unit 0, capabilities 1 to 4, the array, index and uniform buffers, the sampler of
// unit 0) in a random order written twice, so each piece is changed an even number of times: binds
// alternate between names 1 and 2, a capability between the opposite of its state at the start
// and back. The frame ends in the state it starts from, so every repetition issues the same calls.
enum Kind : uint8_t
{
    kTexture,
    kEnable,
    kDisable,
    kArrayBuffer,
    kIndexBuffer,
    kSampler,
    kUniformBuffer,
};
struct StateCall
{
    Kind kind;
    uint32_t value;
};

constexpr int kFrameStates = 9;
constexpr int kFirstCapability = 1;
constexpr int kCapabilityStates = 4;

std::vector<StateCall> RecordFrame(int count, uint32_t startEnableBits)
{
    const Kind bindKinds[] = {kTexture, kArrayBuffer, kIndexBuffer, kUniformBuffer, kSampler};
    std::vector<int> order;
    uint32_t seed = 12345;
    for (int i = 0; i < count / 4; ++i)
    {
        seed = seed * 1103515245u + 12345u;
        order.push_back(static_cast<int>((seed >> 16) % kFrameStates));
    }
    order.insert(order.end(), order.begin(), order.end());

    std::vector<StateCall> frame;
    frame.reserve(static_cast<size_t>(count));
    uint32_t changes[kFrameStates] = {};
    for (int state : order)
    {
        StateCall call;
        if (state < kCapabilityStates)
        {
            const int capability = kFirstCapability + state;
            const bool onAtStart = ((startEnableBits >> capability) & 1u) != 0;
            const bool turnOn = (changes[state] % 2 == 0) != onAtStart;
            call = {turnOn ? kEnable : kDisable, static_cast<uint32_t>(capability)};
        }
        else
        {
            call = {bindKinds[state - kCapabilityStates], changes[state] % 2 + 1};
        }
        ++changes[state];
        frame.push_back(call);
        frame.push_back(call);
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
    const std::vector<StateCall> frame = RecordFrame(kFrameCalls, setup.cache.GetEnableBits());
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
    const std::vector<StateCall> frame = RecordFrame(kFrameCalls, setup.cache.GetEnableBits());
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
