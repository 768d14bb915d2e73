// Start of a 1024 x 1024 value-noise output (four octaves) on the calling thread, beside a plain
// loop that evaluates the same formula texel by texel into RGBA8 bytes. The handle keeps no node
// result between runs (a one-byte budget), so each Start evaluates the noise again.
// goal BM_ProceduralKit_StartNoise1024 <= 1.5 x BM_PlainLoop_Noise1024

#include "Platform/ProceduralKit/ProceduralKit.h"
#include "Tools/ProceduralPackageWriter/ProceduralPackageWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

using namespace ProceduralKit;

namespace
{
constexpr uint32_t kSide = 1024;
constexpr uint32_t kCells = 8;
constexpr uint32_t kOctaves = 4;
constexpr uint32_t kSeed = 7;

void* BenchMalloc(size_t bytes, size_t alignment)
{
    return aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
}

void BenchFree(void* block)
{
    free(block);
}

void ReleaseOnCompletion(SubstanceKitHandle* handle, uint32_t outputIndex)
{
    SubstanceOutputDesc desc;
    SubstanceEngine::GetOutputDesc(handle, outputIndex, &desc);
    SubstanceOutputTexture texture;
    if (SubstanceEngine::GrabOutput(handle, 2, desc.uid, 1, &texture) == kOk)
    {
        benchmark::DoNotOptimize(static_cast<uint8_t*>(texture.buffer)[12345]);
        BenchFree(texture.buffer);
    }
}

void BM_ProceduralKit_StartNoise1024(benchmark::State& state)
{
    SubstanceContext* context = nullptr;
    SubstanceEngine::CreateContext(&context, nullptr, kEngineInterfaceVersion, 0);
    SubstanceEngine::SetCallback(context, kCallbackMalloc, reinterpret_cast<CallbackFunction>(&BenchMalloc));
    SubstanceEngine::SetCallback(context, kCallbackFree, reinterpret_cast<CallbackFunction>(&BenchFree));
    SubstanceEngine::SetCallback(context, kCallbackOutputCompleted, reinterpret_cast<CallbackFunction>(&ReleaseOnCompletion));
    SubstanceLinkerContext* linkerContext = nullptr;
    SubstanceLinker::CreateContext(&linkerContext, kLinkerInterfaceVersion, kLinkerEngineTarget);
    SubstanceLinkerHandle* linker = nullptr;
    SubstanceLinker::CreateHandle(&linker, linkerContext);
    std::vector<uint8_t> package = WriteProceduralPackage({MakeNoisePackageGraph("noise", kCells, kOctaves, 10, kSeed)});
    substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size());
    const void* program = nullptr;
    size_t size = 0;
    substanceLinkerHandleLink(linker, &program, &size);
    SubstanceKitHandle* handle = nullptr;
    if (substanceHandleInit(&handle, context, program, size, 0) != kOk)
    {
        state.SkipWithError("the noise program did not load");
        return;
    }
    SubstanceEngineResources resources{};
    resources.memoryBudget = 1;
    SubstanceEngine::SetMemoryBudget(handle, 0, &resources, 0, 0);
    const uint32_t uid = 10;
    for (auto _ : state)
    {
        SubstanceEngine::PushOutputs(handle, kPushOutputs, &uid, 1, 0);
        SubstanceEngine::Start(handle, 0);
        SubstanceEngine::EndPass(handle);
    }
    SubstanceEngine::ReleaseHandle(handle);
    SubstanceLinker::ReleaseHandle(linker);
    SubstanceLinker::ReleaseContext(linkerContext);
    SubstanceEngine::ReleaseContext(context);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_ProceduralKit_StartNoise1024)->Unit(benchmark::kMillisecond);

uint32_t PlainHash(uint32_t seed, uint32_t p, uint32_t q, uint32_t k)
{
    uint32_t h = (seed * 0x9E3779B1u) ^ (p * 0x85EBCA77u) ^ (q * 0xC2B2AE3Du) ^ (k * 0x27D4EB2Fu);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

// The formula of ProceduralKit.h evaluated texel by texel, as a caller without the kit would.
void BM_PlainLoop_Noise1024(benchmark::State& state)
{
    uint8_t* bytes = static_cast<uint8_t*>(BenchMalloc(size_t(kSide) * kSide * 4, 16));
    for (auto _ : state)
    {
        for (uint32_t y = 0; y < kSide; ++y)
        {
            for (uint32_t x = 0; x < kSide; ++x)
            {
                float sum = 0.0f;
                float weights = 0.0f;
                float a = 1.0f;
                for (uint32_t k = 0; k < kOctaves; ++k)
                {
                    const uint32_t c = kCells << k;
                    const uint64_t nx = (uint64_t(x) * 2 + 1) * c;
                    const uint64_t ny = (uint64_t(y) * 2 + 1) * c;
                    const uint64_t d = uint64_t(kSide) * 2;
                    const uint32_t i = uint32_t(nx / d);
                    const uint32_t j = uint32_t(ny / d);
                    const float tx = float(nx % d) / float(d);
                    const float ty = float(ny % d) / float(d);
                    const float sx = tx * tx * (3.0f - 2.0f * tx);
                    const float sy = ty * ty * (3.0f - 2.0f * ty);
                    const uint32_t i0 = i % c;
                    const uint32_t i1 = (i + 1) % c;
                    const uint32_t j0 = j % c;
                    const uint32_t j1 = (j + 1) % c;
                    const float v00 = float(PlainHash(kSeed, i0, j0, k) >> 8) * (1.0f / 16777216.0f);
                    const float v10 = float(PlainHash(kSeed, i1, j0, k) >> 8) * (1.0f / 16777216.0f);
                    const float v01 = float(PlainHash(kSeed, i0, j1, k) >> 8) * (1.0f / 16777216.0f);
                    const float v11 = float(PlainHash(kSeed, i1, j1, k) >> 8) * (1.0f / 16777216.0f);
                    const float top = v00 + (v10 - v00) * sx;
                    const float bottom = v01 + (v11 - v01) * sx;
                    sum = sum + a * (top + (bottom - top) * sy);
                    weights = weights + a;
                    a = a * 0.5f;
                }
                const float v = sum / weights;
                const uint8_t byte = !(v > 0.0f) ? 0 : (v >= 1.0f ? 255 : uint8_t(v * 255.0f + 0.5f));
                uint8_t* texel = bytes + (size_t(y) * kSide + x) * 4;
                texel[0] = byte;
                texel[1] = byte;
                texel[2] = byte;
                texel[3] = 255;
            }
        }
        benchmark::DoNotOptimize(bytes[12345]);
        benchmark::ClobberMemory();
    }
    BenchFree(bytes);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_PlainLoop_Noise1024)->Unit(benchmark::kMillisecond);
} // namespace
