// goal BM_ApplyParameters_64HalfUnchanged <= 1.5 x BM_ReadCompareUpload_64HalfUnchanged
// goal BM_ApplyParameters_NoValues <= 1.5 x BM_NoOpUniform4fv_32Calls

#include "Runtime/GfxDevice/opengles/Objects/GLSLParameterUpload.h"

#include "Runtime/GfxDevice/opengles/Objects/GLEntryPoints.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/GpuProgramUtilities.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <type_traits>
#include <vector>

namespace
{
// A driver that does nothing but count: every slot is a function of its own signature.
uint64_t g_UploadCalls = 0;

template <int Slot, typename F>
struct UploadNoOp;

template <int Slot, typename R, typename... A>
struct UploadNoOp<Slot, R (*)(A...)>
{
    static R Call(A...)
    {
        ++g_UploadCalls;
        if constexpr (!std::is_void_v<R>)
            return R{};
    }
};

GLEntryPoints NoOpEntryPoints()
{
    GLEntryPoints gl = {};
#define ZANTH_NOOP_SLOT(slot, type) gl.slot = &UploadNoOp<kGLEntry_##slot, type>::Call;
    ZANTH_GL_ENTRY_POINTS(ZANTH_NOOP_SLOT)
#undef ZANTH_NOOP_SLOT
    return gl;
}

void NoActivate(void*, uint32_t, bool, int) {}

constexpr int kParameterCount = 64;

// 64 global float4 uniforms and two prepared buffers for them that differ in every second value:
// applying them in turn leaves half the parameters unchanged on every apply.
struct UploadScene
{
    UploadScene()
    {
        for (int i = 0; i < kParameterCount; ++i)
            parameters.AddVectorParam(100 + i, i, 0, 0, 4, -1, nullptr);
        parameters.MakeReady();
        BuildUniformValueCache(cache, parameters);
        for (int which = 0; which < 2; ++which)
        {
            std::vector<uint8_t>& bytes = prepared[which];
            for (int i = 0; i < kParameterCount; ++i)
            {
                const int16_t position = static_cast<int16_t>(i);
                const uint16_t count = 1;
                float value[4] = {static_cast<float>(i), 1.0f, 2.0f, (i % 2 == 1) ? static_cast<float>(which) : 3.0f};
                Append(bytes, &position, 2);
                Append(bytes, &count, 2);
                Append(bytes, value, 16);
                memcpy(values[which] + i * 4, value, 16);
            }
            const int16_t end[2] = {-1, 0};
            Append(bytes, end, 4);
            const uint32_t noTextures = 0;
            Append(bytes, &noTextures, 4);
            const int32_t noBuffers = -1;
            Append(bytes, &noBuffers, 4);
        }
    }
    static void Append(std::vector<uint8_t>& bytes, const void* data, size_t size)
    {
        const uint8_t* begin = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), begin, begin + size);
    }

    GpuProgramParameters parameters{kMemShader};
    GpuUniformValueCache cache{kMemShader};
    std::vector<uint8_t> prepared[2];
    float values[2][kParameterCount * 4];
};

void BM_ApplyParameters_64HalfUnchanged(benchmark::State& state)
{
    UploadScene scene;
    const GLEntryPoints gl = NoOpEntryPoints();
    ConstantBufferState constantBuffers;
    const GLSLUploadDevice device = {&gl, &constantBuffers, nullptr, &NoActivate, nullptr, nullptr};
    int which = 0;
    g_UploadCalls = 0;
    for (auto _ : state)
    {
        const std::vector<uint8_t>& bytes = scene.prepared[which];
        ApplyGLSLParameters(device, 1, false, 0, scene.parameters, scene.cache, bytes.data(), bytes.size());
        which ^= 1;
    }
    state.counters["uploadsPerApply"] =
        static_cast<double>(g_UploadCalls) / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
    // Half the values change on every apply: each must reach the driver.
    if (g_UploadCalls < static_cast<uint64_t>(state.iterations()) * (kParameterCount / 2))
        state.SkipWithError("fewer uniform calls than changed values");
}
BENCHMARK(BM_ApplyParameters_64HalfUnchanged);

// The same work written plainly: read the same prepared records (position, count, values), compare
// each with a shadow of what GL holds, and for the changed half copy it and make the uniform call.
void BM_ReadCompareUpload_64HalfUnchanged(benchmark::State& state)
{
    UploadScene scene;
    const GLEntryPoints gl = NoOpEntryPoints();
    float shadow[kParameterCount * 4] = {};
    int which = 0;
    g_UploadCalls = 0;
    for (auto _ : state)
    {
        const uint8_t* at = scene.prepared[which].data();
        for (;;)
        {
            int16_t position;
            uint16_t count;
            memcpy(&position, at, 2);
            memcpy(&count, at + 2, 2);
            at += 4;
            if (position < 0)
                break;
            float* held = shadow + position * 4;
            if (memcmp(held, at, 16u * count) != 0)
            {
                memcpy(held, at, 16u * count);
                gl.glUniform4fv(position, count, held);
            }
            at += 16u * count;
        }
        benchmark::ClobberMemory();
        which ^= 1;
    }
    state.counters["uploadsPerApply"] =
        static_cast<double>(g_UploadCalls) / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
    if (g_UploadCalls < static_cast<uint64_t>(state.iterations()) * (kParameterCount / 2))
        state.SkipWithError("fewer uniform calls than changed values");
}
BENCHMARK(BM_ReadCompareUpload_64HalfUnchanged);

// The first anchor, kept for reference: the same 64 values compared with a shadow and the changed
// ones copied, as bytes, but without the uniform calls the apply must make (the row above does all
// of it).
void BM_MemcmpMemcpy_64HalfUnchanged(benchmark::State& state)
{
    UploadScene scene;
    float shadow[kParameterCount * 4] = {};
    int which = 0;
    for (auto _ : state)
    {
        const float* incoming = scene.values[which];
        for (int i = 0; i < kParameterCount; ++i)
        {
            if (memcmp(shadow + i * 4, incoming + i * 4, 16) != 0)
                memcpy(shadow + i * 4, incoming + i * 4, 16);
        }
        benchmark::DoNotOptimize(shadow);
        benchmark::ClobberMemory();
        which ^= 1;
    }
}
BENCHMARK(BM_MemcmpMemcpy_64HalfUnchanged);

// What the apply above costs besides its records: an apply of a table without values (program made
// current, bindings reset, the empty sections read)...
void BM_ApplyParameters_NoValues(benchmark::State& state)
{
    GpuProgramParameters parameters{kMemShader};
    parameters.MakeReady();
    GpuUniformValueCache cache{kMemShader};
    BuildUniformValueCache(cache, parameters);
    std::vector<uint8_t> bytes;
    const int16_t end[2] = {-1, 0};
    UploadScene::Append(bytes, end, 4);
    const uint32_t noTextures = 0;
    UploadScene::Append(bytes, &noTextures, 4);
    const int32_t noBuffers = -1;
    UploadScene::Append(bytes, &noBuffers, 4);
    const GLEntryPoints gl = NoOpEntryPoints();
    ConstantBufferState constantBuffers;
    const GLSLUploadDevice device = {&gl, &constantBuffers, nullptr, &NoActivate, nullptr, nullptr};
    for (auto _ : state)
        ApplyGLSLParameters(device, 1, false, 0, parameters, cache, bytes.data(), bytes.size());
}
BENCHMARK(BM_ApplyParameters_NoValues);

// ...and the 32 calls into the no-op driver that half of its 64 values make, alone.
void BM_NoOpUniform4fv_32Calls(benchmark::State& state)
{
    const GLEntryPoints gl = NoOpEntryPoints();
    UploadScene scene;
    for (auto _ : state)
    {
        const GLEntryPoints* table = &gl;
        benchmark::DoNotOptimize(table);
        for (int i = 0; i < kParameterCount / 2; ++i)
            table->glUniform4fv(i, 1, scene.values[0] + i * 8);
    }
}
BENCHMARK(BM_NoOpUniform4fv_32Calls);
} // namespace
