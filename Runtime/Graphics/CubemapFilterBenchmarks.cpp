// goal BM_FilterCubemapSHIrradiance_128 <= 1.5 x BM_PlainSHProjectionLoop_128

#include "Runtime/Graphics/CubemapFilter.h"

#include "Runtime/Graphics/Image/CubemapGeometry.h"
#include "Runtime/Jobs/JobWorkerPool.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
void FillCube(CubemapFaceImage* faces, int size, int channels)
{
    for (int f = 0; f < 6; ++f)
    {
        faces[f].Init(size, size, channels);
        for (int i = 0; i < size * size * channels; ++i)
            faces[f].data[i] = static_cast<float>((f * 7 + i * 13) % 17) * 0.125f;
    }
}

// Argument: worker count; 0 runs every row job inline on the calling thread.
void BM_FilterCubeSurfaces_Cone20(benchmark::State& state)
{
    const int workers = static_cast<int>(state.range(0));
    if (workers > 0)
        CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", workers);
    CubemapFaceImage source[6], destination[6];
    FillCube(source, 64, 4);
    FillCube(destination, 64, 4);
    CubemapFilterProcessor processor;
    processor.Prepare(kCubemapFilterCone, 64, 20.0f, kCubemapNoFixup, 1.0f);
    for (auto _ : state)
    {
        FilterCubeSurfaces(source, destination, 20.0f, kCubemapFilterCone, true, 1.0f, kCubemapNoFixup, 0, 1.0f,
                           processor, CubemapFilterProgress());
        benchmark::DoNotOptimize(destination[5].data[0]);
    }
    if (workers > 0)
        DestroyMainJobWorkerPool();
}
BENCHMARK(BM_FilterCubeSurfaces_Cone20)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FilterCubemapSHIrradiance_128(benchmark::State& state)
{
    CubemapFaceImage source[6], destination[6];
    FillCube(source, 128, 4);
    FillCube(destination, 128, 4);
    CubemapFilterProcessor processor;
    for (auto _ : state)
    {
        FilterCubemapSHIrradiance(source, destination, true, kCubemapNoFixup, processor);
        benchmark::DoNotOptimize(destination[5].data[0]);
    }
}
BENCHMARK(BM_FilterCubemapSHIrradiance_128)->Unit(benchmark::kMillisecond);

// The anchor: the same texels and the same 25 polynomials, projected and evaluated back in plain
// loops over directions computed inline.
void PlainDirection(int face, int x, int y, int size, float* d, float* solidAngle)
{
    const CubemapFaceAxes& axes = kCubemapFaceBasis[face];
    const float s = (2.0f * static_cast<float>(x) + 1.0f) / static_cast<float>(size) - 1.0f;
    const float t = (2.0f * static_cast<float>(y) + 1.0f) / static_cast<float>(size) - 1.0f;
    float length = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        d[i] = axes.u[i] * s + axes.v[i] * t + axes.n[i];
        length += d[i] * d[i];
    }
    const float inverse = 1.0f / std::sqrt(length);
    for (int i = 0; i < 3; ++i)
        d[i] *= inverse;
    *solidAngle = 4.0f / (static_cast<float>(size) * static_cast<float>(size) * length * std::sqrt(length));
}

void BM_PlainSHProjectionLoop_128(benchmark::State& state)
{
    const int size = 128;
    CubemapFaceImage source[6], destination[6];
    FillCube(source, size, 4);
    FillCube(destination, size, 4);
    static const double kBandWeights[25] = {1, 2.0 / 3, 2.0 / 3, 2.0 / 3, 0.25, 0.25, 0.25, 0.25, 0.25, 0, 0, 0, 0,
                                            0, 0, 0, -1.0 / 24, -1.0 / 24, -1.0 / 24, -1.0 / 24, -1.0 / 24, -1.0 / 24,
                                            -1.0 / 24, -1.0 / 24, -1.0 / 24};
    for (auto _ : state)
    {
        double coefficients[4][25] = {};
        double total = 0.0, basis[25];
        float d[3], w;
        for (int f = 0; f < 6; ++f)
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                {
                    PlainDirection(f, x, y, size, d, &w);
                    EvaluateSHBasis25(d, basis);
                    const float* texel = source[f].GetTexel(x, y);
                    for (int k = 0; k < 25; ++k)
                        for (int c = 0; c < 4; ++c)
                            coefficients[c][k] += basis[k] * texel[c] * w;
                    total += w;
                }
        for (int f = 0; f < 6; ++f)
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                {
                    PlainDirection(f, x, y, size, d, &w);
                    EvaluateSHBasis25(d, basis);
                    float* out = destination[f].GetTexel(x, y);
                    for (int c = 0; c < 4; ++c)
                    {
                        float sum = 0.0f;
                        for (int k = 0; k < 25; ++k)
                            sum += static_cast<float>(coefficients[c][k] * basis[k] * kBandWeights[k] / total);
                        out[c] = sum;
                    }
                }
        benchmark::DoNotOptimize(destination[5].data[0]);
    }
}
BENCHMARK(BM_PlainSHProjectionLoop_128)->Unit(benchmark::kMillisecond);
}
