// The hot matrix paths beside glm, the anchor, in the same binary so that the ratio holds on a
// noisy machine. Each iteration works through a ring of distinct general matrices so that nothing
// folds; the small ring repeats like the matrices of successive frames, the large one gives every
// inverse a fresh pivot pattern.

// goal BM_MultiplyMatrices4x4 <= 1.5 x BM_Glm_Mat4Multiply
// goal BM_Matrix4x4f_MultiplyInPlace <= 1.5 x BM_Glm_Mat4MultiplyAssign
// goal BM_Matrix4x4f_InvertFull <= 1.5 x BM_Glm_Mat4Inverse
// goal BM_Matrix4x4f_InvertFull_ShuffledPivots <= 1.5 x BM_Glm_Mat4Inverse_ShuffledPivots

#include "Runtime/Math/Matrix4x4.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>

#include <cmath>
#include <random>

namespace
{
constexpr int kFrameRingSize = 64;
constexpr int kShuffledRingSize = 65536;

struct MatrixBenchData
{
    int count;
    Matrix4x4f* engine;
    glm::mat4* anchor;
};

// General matrices with entries in [-2, 2], kept when their determinant is clear of zero so that
// every inverse exists.
MatrixBenchData MakeMatrixBenchData(int count)
{
    MatrixBenchData data = {count, new Matrix4x4f[count], new glm::mat4[count]};
    std::mt19937 engine(11);
    std::uniform_real_distribution<float> distribution(-2.0f, 2.0f);
    for (int i = 0; i < count;)
    {
        Matrix4x4f m;
        for (float& element : m.m_Data)
            element = distribution(engine);
        if (std::fabs(m.GetDeterminant()) < 0.5f)
            continue;
        data.engine[i] = m;
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 4; ++row)
                data.anchor[i][column][row] = m.Get(row, column);
        ++i;
    }
    return data;
}

const MatrixBenchData& FrameRing()
{
    static const MatrixBenchData data = MakeMatrixBenchData(kFrameRingSize);
    return data;
}

const MatrixBenchData& ShuffledRing()
{
    static const MatrixBenchData data = MakeMatrixBenchData(kShuffledRingSize);
    return data;
}

void BM_MultiplyMatrices4x4(benchmark::State& state)
{
    const MatrixBenchData& data = FrameRing();
    int index = 0;
    for (auto _ : state)
    {
        Matrix4x4f product;
        MultiplyMatrices4x4(data.engine[index], data.engine[(index + 1) & (kFrameRingSize - 1)], product);
        benchmark::DoNotOptimize(product);
        index = (index + 1) & (kFrameRingSize - 1);
    }
}
BENCHMARK(BM_MultiplyMatrices4x4);

void BM_Glm_Mat4Multiply(benchmark::State& state)
{
    const MatrixBenchData& data = FrameRing();
    int index = 0;
    for (auto _ : state)
    {
        glm::mat4 product = data.anchor[index] * data.anchor[(index + 1) & (kFrameRingSize - 1)];
        benchmark::DoNotOptimize(product);
        index = (index + 1) & (kFrameRingSize - 1);
    }
}
BENCHMARK(BM_Glm_Mat4Multiply);

// A running product, as a matrix stack or a transform chain accumulates one.
void BM_Matrix4x4f_MultiplyInPlace(benchmark::State& state)
{
    const MatrixBenchData& data = FrameRing();
    Matrix4x4f product = data.engine[0];
    int index = 0;
    for (auto _ : state)
    {
        product.MultiplyInPlace(data.engine[index]);
        benchmark::DoNotOptimize(product);
        index = (index + 1) & (kFrameRingSize - 1);
        if (index == 0)
            product = data.engine[0];
    }
}
BENCHMARK(BM_Matrix4x4f_MultiplyInPlace);

void BM_Glm_Mat4MultiplyAssign(benchmark::State& state)
{
    const MatrixBenchData& data = FrameRing();
    glm::mat4 product = data.anchor[0];
    int index = 0;
    for (auto _ : state)
    {
        product *= data.anchor[index];
        benchmark::DoNotOptimize(product);
        index = (index + 1) & (kFrameRingSize - 1);
        if (index == 0)
            product = data.anchor[0];
    }
}
BENCHMARK(BM_Glm_Mat4MultiplyAssign);

void InvertFullOverRing(benchmark::State& state, const MatrixBenchData& data)
{
    const int mask = data.count - 1;
    int index = 0;
    for (auto _ : state)
    {
        Matrix4x4f inverse;
        const bool inverted = Matrix4x4f::InvertFull(data.engine[index], inverse);
        benchmark::DoNotOptimize(inverted);
        benchmark::DoNotOptimize(inverse);
        index = (index + 1) & mask;
    }
}

void GlmInverseOverRing(benchmark::State& state, const MatrixBenchData& data)
{
    const int mask = data.count - 1;
    int index = 0;
    for (auto _ : state)
    {
        glm::mat4 inverse = glm::inverse(data.anchor[index]);
        benchmark::DoNotOptimize(inverse);
        index = (index + 1) & mask;
    }
}

void BM_Matrix4x4f_InvertFull(benchmark::State& state)
{
    InvertFullOverRing(state, FrameRing());
}
BENCHMARK(BM_Matrix4x4f_InvertFull);

void BM_Glm_Mat4Inverse(benchmark::State& state)
{
    GlmInverseOverRing(state, FrameRing());
}
BENCHMARK(BM_Glm_Mat4Inverse);

void BM_Matrix4x4f_InvertFull_ShuffledPivots(benchmark::State& state)
{
    InvertFullOverRing(state, ShuffledRing());
}
BENCHMARK(BM_Matrix4x4f_InvertFull_ShuffledPivots);

void BM_Glm_Mat4Inverse_ShuffledPivots(benchmark::State& state)
{
    GlmInverseOverRing(state, ShuffledRing());
}
BENCHMARK(BM_Glm_Mat4Inverse_ShuffledPivots);

void BM_Matrix4x4f_InvertAffine(benchmark::State& state)
{
    const MatrixBenchData& data = FrameRing();
    int index = 0;
    for (auto _ : state)
    {
        Matrix4x4f inverse;
        const bool inverted = Matrix4x4f::InvertAffine(data.engine[index], inverse);
        benchmark::DoNotOptimize(inverted);
        benchmark::DoNotOptimize(inverse);
        index = (index + 1) & (kFrameRingSize - 1);
    }
}
BENCHMARK(BM_Matrix4x4f_InvertAffine);
}
