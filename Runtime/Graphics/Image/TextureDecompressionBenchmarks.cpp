// The block decoders beside libsquish for DXT1, DXT3, DXT5, BC4 and BC5, and beside llvmpipe (an
// upload and a read-back of the same level) for BC6H and BC7; goal: no slower. One 1024 x 1024
// level of random blocks. The anchors work on threads of their own (libsquish's OpenMP loop,
// llvmpipe's rasterizer threads), so every figure here is wall-clock time.

// goal BM_DecompressNativeTextureFormat/10 <= 1 x BM_Squish_DecompressImage/10
// goal BM_DecompressNativeTextureFormat/11 <= 1 x BM_Squish_DecompressImage/11
// goal BM_DecompressNativeTextureFormat/12 <= 1 x BM_Squish_DecompressImage/12
// goal BM_DecompressNativeTextureFormat/26 <= 1 x BM_Squish_DecompressImage/26
// goal BM_DecompressNativeTextureFormat/27 <= 1 x BM_Squish_DecompressImage/27
// goal BM_DecompressNativeTextureFormat/24 <= 1 x BM_Llvmpipe_UploadAndReadBack/24
// goal BM_DecompressNativeTextureFormat/25 <= 1 x BM_Llvmpipe_UploadAndReadBack/25

#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/Image/Testing/ImageTestData.h"
#include "Runtime/Graphics/Image/Testing/LlvmpipeReference.h"

#include <benchmark/benchmark.h>

#include <squish.h>

#include <vector>

namespace
{
const int kLevelSide = 1024;

int BlockBytes(int format)
{
    return (format == 10 || format == 26) ? 8 : 16;
}

const std::vector<uint8_t>& LevelBlocks(int format)
{
    static std::vector<uint8_t>* levels[64] = {};
    if (levels[format] == nullptr)
        levels[format] = new std::vector<uint8_t>(
            RandomImageBytes(size_t(kLevelSide / 4) * (kLevelSide / 4) * BlockBytes(format), uint32_t(format)));
    return *levels[format];
}

void BM_DecompressNativeTextureFormat(benchmark::State& state)
{
    const int format = int(state.range(0));
    const std::vector<uint8_t>& blocks = LevelBlocks(format);
    std::vector<uint8_t> pixels(size_t(kLevelSide) * kLevelSide * (format == 24 ? 16 : 4));
    for (auto _ : state)
    {
        DecompressNativeTextureFormat(format, format == 24 ? 20 : 4, kLevelSide, kLevelSide, blocks.data(), kLevelSide, kLevelSide,
                                      pixels.data());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLevelSide * kLevelSide);
}
BENCHMARK(BM_DecompressNativeTextureFormat)->Arg(10)->Arg(11)->Arg(12)->Arg(26)->Arg(27)->Arg(24)->Arg(25)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Squish_DecompressImage(benchmark::State& state)
{
    const int format = int(state.range(0));
    const int flags = format == 10 ? squish::kDxt1 : format == 11 ? squish::kDxt3 : format == 12 ? squish::kDxt5
                      : format == 26 ? squish::kBc4 : squish::kBc5;
    const std::vector<uint8_t>& blocks = LevelBlocks(format);
    std::vector<uint8_t> pixels(size_t(kLevelSide) * kLevelSide * 4);
    for (auto _ : state)
    {
        squish::DecompressImage(pixels.data(), kLevelSide, kLevelSide, blocks.data(), flags);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLevelSide * kLevelSide);
}
BENCHMARK(BM_Squish_DecompressImage)->Arg(10)->Arg(11)->Arg(12)->Arg(26)->Arg(27)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Llvmpipe_UploadAndReadBack(benchmark::State& state)
{
    const int format = int(state.range(0));
    LlvmpipeReference& llvmpipe = LlvmpipeReference::Get();
    if (!llvmpipe.Ready())
    {
        state.SkipWithError(llvmpipe.Failure().c_str());
        return;
    }
    const std::vector<uint8_t>& blocks = LevelBlocks(format);
    // One buffer made before the clock, as the decoder's row has: a level made in the loop (16 MB of
    // floats for BC6H) costs its page faults in some iterations and not in others, as the
    // allocator's state left by earlier rows decides, and those faults are no part of a decode.
    std::vector<uint8_t> pixels(size_t(kLevelSide) * kLevelSide * (format == 24 ? 16 : 4));
    const GLenum type = format == 24 ? GL_FLOAT : GL_UNSIGNED_BYTE;
    for (auto _ : state)
    {
        if (!llvmpipe.Decode(format, kLevelSide, kLevelSide, blocks.data(), blocks.size(), type, pixels.data()))
        {
            state.SkipWithError("llvmpipe refused the level");
            return;
        }
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLevelSide * kLevelSide);
}
BENCHMARK(BM_Llvmpipe_UploadAndReadBack)->Arg(24)->Arg(25)->Unit(benchmark::kMillisecond)->UseRealTime();
}
