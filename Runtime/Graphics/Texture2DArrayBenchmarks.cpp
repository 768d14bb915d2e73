// Writing a whole 1024 x 1024 RGBA32 slice of a Texture2DArray with SetPixels32, beside a memcpy of
// its 4 MiB: the index checks and the same-format blit should keep at least 0.8 of the copy's
// bandwidth.

// goal BM_Texture2DArray_SetPixels32Slice1024 <= 1.25 x BM_Memcpy_Slice1024

#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/Math/Color.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <new>
#include <vector>

namespace texture2d_array_benchmarks
{
const int kSliceSide = 1024;
const size_t kSliceBytes = size_t(kSliceSide) * kSliceSide * 4;

void BM_Texture2DArray_SetPixels32Slice1024(benchmark::State& state)
{
    TextureDeviceCaps& caps = GetTextureDeviceCaps();
    const TextureDeviceCaps saved = caps;
    caps.has2DArrayTextures = true;
    caps.maxTextureSize = 16384;
    caps.maxTextureArraySlices = 16;
    void* storage = NewWithLabel(sizeof(Texture2DArray), kMemTexture, 16, __FILE__, __LINE__);
    Texture2DArray* texture = new (storage) Texture2DArray(kMemTexture, kCreateUnregistered);
    if (!texture->InitTexture(kSliceSide, kSliceSide, 2, kTexFormatRGBA32, false))
        state.SkipWithError("no storage for the array");
    const std::vector<ColorRGBA32> colors(size_t(kSliceSide) * kSliceSide, ColorRGBA32{10, 20, 30, 40});
    for (auto _ : state)
    {
        texture->SetPixels32(static_cast<int>(colors.size()), colors.data(), 1, 0);
        benchmark::DoNotOptimize(texture->GetPixelData());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSliceBytes));
    if (texture->GetPixelData() != nullptr && texture->GetPixelData()[kSliceBytes + 3] != 40)
        state.SkipWithError("the slice was not written");
    DeleteUnregisteredObject(texture);
    caps = saved;
}
BENCHMARK(BM_Texture2DArray_SetPixels32Slice1024);

// The anchor.
void BM_Memcpy_Slice1024(benchmark::State& state)
{
    std::vector<uint8_t> source(kSliceBytes, 0x5A);
    std::vector<uint8_t> destination(kSliceBytes * 2);
    for (auto _ : state)
    {
        memcpy(destination.data() + kSliceBytes, source.data(), kSliceBytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSliceBytes));
}
BENCHMARK(BM_Memcpy_Slice1024);
} // namespace texture2d_array_benchmarks
