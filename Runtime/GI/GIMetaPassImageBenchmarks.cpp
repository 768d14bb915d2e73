// Post-processing a 512 x 512 meta-pass image (one dilation, one downsample) beside a hand-written
// loop with the same neighbourhood rule into the same destination (goal: within 1.2 times it).

// goal BM_PostProcessGIImage <= 1.2 x BM_HandWrittenDilateAndDownsample

#include "Runtime/GI/GIMetaPassImage.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
const int kBenchSize = 512;

// Charts of 13 x 13 filled texels with empty gutters of 3, as a packed atlas leaves them.
std::vector<uint8_t> ChartedImage()
{
    std::vector<uint8_t> texels(size_t(kBenchSize) * kBenchSize * 4, 0);
    for (int y = 0; y < kBenchSize; ++y)
        for (int x = 0; x < kBenchSize; ++x)
            if (x % 16 < 13 && y % 16 < 13)
            {
                uint8_t* t = &texels[(size_t(y) * kBenchSize + x) * 4];
                t[0] = uint8_t(x);
                t[1] = uint8_t(y);
                t[2] = uint8_t(x ^ y);
                t[3] = uint8_t(128 + (x & 127));
            }
    return texels;
}

void HandWrittenPostProcess(const uint8_t* image, uint8_t* destination, std::vector<uint8_t>& a, std::vector<uint8_t>& b)
{
    const int n = kBenchSize;
    std::memcpy(a.data(), image, a.size());
    std::memset(b.data(), 0, b.size());
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            const uint8_t* s = &a[(size_t(y) * n + x) * 4];
            uint8_t* d = &b[(size_t(y) * n + x) * 4];
            if (s[3] != 0)
            {
                std::memcpy(d, s, 4);
                continue;
            }
            int k = 0;
            float sumA = 0, s0 = 0, s1 = 0, s2 = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= n || ny >= n)
                        continue;
                    const uint8_t* t = &a[(size_t(ny) * n + nx) * 4];
                    if (t[3] == 0)
                        continue;
                    const float w = t[3] / 255.0f;
                    ++k;
                    sumA += w;
                    s0 += (t[0] / 255.0f) * w;
                    s1 += (t[1] / 255.0f) * w;
                    s2 += (t[2] / 255.0f) * w;
                }
            if (k == 0)
                continue;
            d[0] = uint8_t(s0 / sumA * 255.0f);
            d[1] = uint8_t(s1 / sumA * 255.0f);
            d[2] = uint8_t(s2 / sumA * 255.0f);
            d[3] = uint8_t(sumA / k * 255.0f);
        }
    const int h = n / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < h; ++x)
            for (int c = 0; c < 4; ++c)
            {
                const size_t top = (size_t(2 * y) * n + 2 * x) * 4 + c;
                const unsigned sum = unsigned(b[top]) + b[top + 4] + b[top + size_t(n) * 4] + b[top + size_t(n) * 4 + 4];
                destination[(size_t(y) * h + x) * 4 + c] = uint8_t(sum >> 2);
            }
}

void BM_PostProcessGIImage(benchmark::State& state)
{
    const std::vector<uint8_t> image = ChartedImage();
    std::vector<uint8_t> destination(size_t(kBenchSize / 2) * (kBenchSize / 2) * 4);
    for (auto _ : state)
    {
        const bool done = PostProcessGIImage(image.data(), kBenchSize, kBenchSize, 1, 1, destination.data(), nullptr);
        benchmark::DoNotOptimize(done);
        benchmark::DoNotOptimize(destination.data());
    }
}
BENCHMARK(BM_PostProcessGIImage)->Unit(benchmark::kMicrosecond);

void BM_HandWrittenDilateAndDownsample(benchmark::State& state)
{
    const std::vector<uint8_t> image = ChartedImage();
    std::vector<uint8_t> destination(size_t(kBenchSize / 2) * (kBenchSize / 2) * 4);
    std::vector<uint8_t> a(image.size()), b(image.size());
    for (auto _ : state)
    {
        HandWrittenPostProcess(image.data(), destination.data(), a, b);
        benchmark::DoNotOptimize(destination.data());
    }
}
BENCHMARK(BM_HandWrittenDilateAndDownsample)->Unit(benchmark::kMicrosecond);
} // namespace
