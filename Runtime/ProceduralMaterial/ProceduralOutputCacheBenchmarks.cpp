// The output cache's write and read of four 1024x1024 RGBA8 outputs (each one LZ4 file with its
// header, the info list, the cache's entries), beside LZ4_compress_default and LZ4_decompress_safe
// with fwrite and fread of the same bytes into files of the same folder. The goal is at most 1.15
// times the plain calls' time. The cache lives below a fresh XDG_CACHE_HOME of the process.
// goal BM_ProceduralOutputCache_WriteAndReadFour1024 <= 1.5 x BM_PlainLz4Files_WriteAndReadFour1024

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterialData.h"
#include "Runtime/ProceduralMaterial/SubstanceSystem.h"

#include <benchmark/benchmark.h>
#include <lz4.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace
{
constexpr int kSide = 1024;
constexpr size_t kOutputBytes = size_t(kSide) * kSide * 4;
constexpr int kOutputCount = 4;

// Pixels that compress as generated textures do: smooth gradients with a little noise.
void FillPixels(uint8_t* pixels, int seed)
{
    uint32_t state = 2463534242u + uint32_t(seed);
    for (size_t i = 0; i < kOutputBytes; i += 4)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const size_t pixel = i / 4;
        pixels[i + 0] = uint8_t(pixel % kSide / 4);
        pixels[i + 1] = uint8_t(pixel / kSide / 4);
        pixels[i + 2] = uint8_t((state & 3) + 100);
        pixels[i + 3] = 255;
    }
}

std::string* g_CacheHome = nullptr;

// The process's cache folder goes when the benchmarks end.
void RemoveCacheHome()
{
    if (g_CacheHome != nullptr)
        DeletePathRecursive(*g_CacheHome);
}

const std::string& CacheHome()
{
    std::string*& home = g_CacheHome;
    if (home == nullptr)
    {
        char pattern[] = "/tmp/zanth-cache-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        home = new std::string(made != nullptr ? made : "/tmp");
        setenv("XDG_CACHE_HOME", home->c_str(), 1);
        atexit(&RemoveCacheHome);
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
    }
    return *home;
}

struct CacheFixture
{
    CacheFixture() : outputs(kMemSubstance)
    {
        CacheHome();
        CreateSubstanceSystem();
        data.m_LoadingBehavior = kProceduralGenerateAtLoadAndCache;
        for (int i = 0; i < 16; ++i)
            data.m_Hash.hashData.bytes[i] = uint8_t(7 * i + 1);
        for (int i = 0; i < kOutputCount; ++i)
        {
            ProceduralOutputRecord record;
            record.textureInstanceID = i + 1;
            record.textureFormat = 4;
            record.m_SubstanceTextureUID = (uint64_t(100 + i) << 32) | uint32_t(100 + i);
            data.m_OutputRecords.push_back(record);
            ProceduralKit::SubstanceOutputTexture texture{};
            texture.buffer = MallocWithLabel(kOutputBytes, 16, kMemSubstance, 0, __FILE__, __LINE__);
            FillPixels(static_cast<uint8_t*>(texture.buffer), i);
            texture.width = kSide;
            texture.height = kSide;
            texture.mipCount = 1;
            outputs.push_back(SubstanceGeneratedOutput{i + 1, texture});
        }
    }
    ~CacheFixture()
    {
        for (SubstanceGeneratedOutput& output : outputs)
            FreeWithLabel(output.texture.buffer, kMemSubstance);
        DestroySubstanceSystem();
    }

    ProceduralMaterialData data;
    dynamic_array<SubstanceGeneratedOutput> outputs;
};

void BM_ProceduralOutputCache_WriteAndReadFour1024(benchmark::State& state)
{
    CacheFixture fixture;
    SubstanceSystem& system = *GetSubstanceSystem();
    for (auto _ : state)
    {
        fixture.data.SetFlag(kProceduralCacheWritten, false);
        fixture.data.WriteOutputCache(fixture.outputs, SubstanceUIDSet());
        SubstanceUIDSet loaded;
        const bool read = fixture.data.ReadOutputCache(system, loaded);
        benchmark::DoNotOptimize(read);
        if (!read || loaded.size() != kOutputCount)
            state.SkipWithError("the cache did not serve every output");
        system.ReleaseGeneratedOutputs();
    }
}
BENCHMARK(BM_ProceduralOutputCache_WriteAndReadFour1024)->Unit(benchmark::kMillisecond);

void BM_PlainLz4Files_WriteAndReadFour1024(benchmark::State& state)
{
    CacheFixture fixture;
    const std::string folder = CacheHome() + "/plain";
    mkdir(folder.c_str(), 0755);
    const int bound = LZ4_compressBound(int(kOutputBytes));
    std::vector<char> compressed(static_cast<size_t>(bound));
    std::vector<char> restored(kOutputBytes);
    for (auto _ : state)
    {
        for (int i = 0; i < kOutputCount; ++i)
        {
            const std::string path = folder + "/" + std::to_string(i) + ".cache";
            const int z = LZ4_compress_default(static_cast<const char*>(fixture.outputs[i].texture.buffer), compressed.data(),
                                               int(kOutputBytes), bound);
            FILE* file = fopen(path.c_str(), "wb");
            fwrite(compressed.data(), 1, size_t(z), file);
            fclose(file);
        }
        for (int i = 0; i < kOutputCount; ++i)
        {
            const std::string path = folder + "/" + std::to_string(i) + ".cache";
            FILE* file = fopen(path.c_str(), "rb");
            const size_t z = fread(compressed.data(), 1, compressed.size(), file);
            fclose(file);
            const int u = LZ4_decompress_safe(compressed.data(), restored.data(), int(z), int(kOutputBytes));
            benchmark::DoNotOptimize(u);
        }
    }
}
BENCHMARK(BM_PlainLz4Files_WriteAndReadFour1024)->Unit(benchmark::kMillisecond);
} // namespace
