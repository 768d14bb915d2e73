// The mip chain of a 2048 x 2048 RGBA32 image beside chained stbir_resize_uint8 calls, each level
// from the one before it (goal: no slower).

// goal BM_BuildMipChain_2048 <= 1 x BM_StbResizeChain_2048

#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageResample.h"
#include "Runtime/Graphics/Image/Testing/ImageTestData.h"

#include <benchmark/benchmark.h>

#include <stb/stb_image_resize.h>

#include <algorithm>
#include <vector>

namespace
{
const int kMipSide = 2048;

void BM_BuildMipChain_2048(benchmark::State& state)
{
    std::vector<uint8_t> chain = RandomImageBytes(size_t(FullMipChainByteSize(kMipSide, kMipSide, 4)), 3);
    for (auto _ : state)
    {
        BuildMipChain(chain.data(), kMipSide, kMipSide, 1, 4);
        benchmark::DoNotOptimize(chain.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BuildMipChain_2048)->Unit(benchmark::kMillisecond);

void BM_StbResizeChain_2048(benchmark::State& state)
{
    std::vector<uint8_t> chain = RandomImageBytes(size_t(FullMipChainByteSize(kMipSide, kMipSide, 4)), 3);
    for (auto _ : state)
    {
        uint8_t* level = chain.data();
        int side = kMipSide;
        while (side > 1)
        {
            const int next = std::max(1, side / 2);
            uint8_t* nextLevel = level + size_t(side) * side * 4;
            stbir_resize_uint8(level, side, side, side * 4, nextLevel, next, next, next * 4, 4);
            level = nextLevel;
            side = next;
        }
        benchmark::DoNotOptimize(chain.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StbResizeChain_2048)->Unit(benchmark::kMillisecond);
}
