// Blits beside the loops a caller would otherwise write: a same-format copy beside memcpy of the
// rows (goal: at least 0.8 of its bandwidth), and RGB24 to RGBA32 through the hub layout beside a
// one-pass loop (goal: within 1.5 times its time).

// goal BM_BlitImage_SameFormat1024 <= 1.25 x BM_Memcpy_Rows1024
// goal BM_BlitImage_RGB24ToRGBA32ThroughTheHub <= 1.5 x BM_OnePassLoop_RGB24ToRGBA32

#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Graphics/Image/Testing/ImageTestData.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
const int kBlitSide = 1024;

void BM_BlitImage_SameFormat1024(benchmark::State& state)
{
    std::vector<uint8_t> source = RandomImageBytes(size_t(kBlitSide) * kBlitSide * 4, 1);
    std::vector<uint8_t> destination(source.size());
    const ImageView from(kBlitSide, kBlitSide, kBlitSide * 4, 4, source.data());
    const ImageView to(kBlitSide, kBlitSide, kBlitSide * 4, 4, destination.data());
    for (auto _ : state)
    {
        BlitImage(from, to, 0);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
BENCHMARK(BM_BlitImage_SameFormat1024);

void BM_Memcpy_Rows1024(benchmark::State& state)
{
    std::vector<uint8_t> source = RandomImageBytes(size_t(kBlitSide) * kBlitSide * 4, 1);
    std::vector<uint8_t> destination(source.size());
    for (auto _ : state)
    {
        for (int y = 0; y < kBlitSide; ++y)
            memcpy(destination.data() + size_t(y) * kBlitSide * 4, source.data() + size_t(y) * kBlitSide * 4, size_t(kBlitSide) * 4);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
BENCHMARK(BM_Memcpy_Rows1024);

void BM_BlitImage_RGB24ToRGBA32ThroughTheHub(benchmark::State& state)
{
    std::vector<uint8_t> source = RandomImageBytes(size_t(kBlitSide) * kBlitSide * 3, 2);
    std::vector<uint8_t> destination(size_t(kBlitSide) * kBlitSide * 4);
    const ImageView from(kBlitSide, kBlitSide, kBlitSide * 3, 3, source.data());
    const ImageView to(kBlitSide, kBlitSide, kBlitSide * 4, 4, destination.data());
    for (auto _ : state)
    {
        BlitImage(from, to, 0);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlitSide * kBlitSide);
}
BENCHMARK(BM_BlitImage_RGB24ToRGBA32ThroughTheHub);

void BM_OnePassLoop_RGB24ToRGBA32(benchmark::State& state)
{
    std::vector<uint8_t> source = RandomImageBytes(size_t(kBlitSide) * kBlitSide * 3, 2);
    std::vector<uint8_t> destination(size_t(kBlitSide) * kBlitSide * 4);
    for (auto _ : state)
    {
        const uint8_t* in = source.data();
        uint8_t* out = destination.data();
        for (size_t i = 0; i < size_t(kBlitSide) * kBlitSide; ++i)
        {
            out[i * 4 + 0] = in[i * 3 + 0];
            out[i * 4 + 1] = in[i * 3 + 1];
            out[i * 4 + 2] = in[i * 3 + 2];
            out[i * 4 + 3] = 255;
        }
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlitSide * kBlitSide);
}
BENCHMARK(BM_OnePassLoop_RGB24ToRGBA32);
}
