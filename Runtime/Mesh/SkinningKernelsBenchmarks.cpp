// The four-bone position, normal and tangent kernel over 65,536 vertices of stride 40 beside its
// scalar twin, and the one-bone position kernel beside a memcpy of the bytes it reads and writes
// (the bandwidth floor) and beside a plain loop doing its work.
// goal BM_SkinOneBonePositions_Vector <= 1.5 x BM_SkinOneBonePositions_PlainLoop
// goal BM_SkinFourBonesPositionNormalTangent_Vector <= 1 x BM_SkinFourBonesPositionNormalTangent_Scalar

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/BoneInfluence.h"
#include "Runtime/Mesh/SkinningKernels.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
const int kVertices = 65536;
const int kBones = 32;

struct alignas(16) AlignedMatrix
{
    Matrix4x4f m;
};

struct SkinBench
{
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
    std::vector<BoneInfluence> four;
    std::vector<int32_t> one;
    std::vector<AlignedMatrix> matrices;
    SkinningStreams streams;

    SkinBench(int stride, bool normals, bool tangents, int bones)
    {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        in.resize(static_cast<size_t>(stride) * kVertices);
        out.resize(in.size());
        for (size_t i = 0; i < in.size(); i += 4)
        {
            const float f = value(random);
            std::memcpy(&in[i], &f, 4);
        }
        matrices.resize(kBones);
        for (AlignedMatrix& matrix : matrices)
            for (float& e : matrix.m.m_Data)
                e = value(random);
        four.resize(kVertices);
        one.resize(kVertices);
        for (int v = 0; v < kVertices; ++v)
        {
            // Neighbouring vertices share bones, as they do in a real skin.
            const int32_t base = (v / 64) % (kBones - 3);
            four[v] = {{0.4f, 0.3f, 0.2f, 0.1f}, {base, base + 1, base + 2, base + 3}};
            one[v] = base;
        }
        streams.influences = bones == 4 ? static_cast<const void*>(four.data()) : one.data();
        streams.bonesPerVertex = bones;
        streams.boneMatrices = &matrices[0].m;
        streams.inVertices = in.data();
        streams.outVertices = out.data();
        streams.inStride = streams.outStride = stride;
        streams.normalOffset = 12;
        streams.tangentOffset = 24;
        streams.hasNormals = normals;
        streams.hasTangents = tangents;
        streams.vertexCount = kVertices;
    }
};

void RunSkin(benchmark::State& state, const SkinBench& bench, void (*skin)(const SkinningStreams&))
{
    for (auto _ : state)
    {
        skin(bench.streams);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kVertices);
}

void BM_SkinFourBonesPositionNormalTangent_Vector(benchmark::State& state)
{
    SkinBench bench(40, true, true, 4);
    RunSkin(state, bench, SkinVertices);
}
BENCHMARK(BM_SkinFourBonesPositionNormalTangent_Vector);

void BM_SkinFourBonesPositionNormalTangent_Scalar(benchmark::State& state)
{
    SkinBench bench(40, true, true, 4);
    RunSkin(state, bench, SkinVerticesScalar);
}
BENCHMARK(BM_SkinFourBonesPositionNormalTangent_Scalar);

void BM_SkinOneBonePositions_Vector(benchmark::State& state)
{
    SkinBench bench(12, false, false, 1);
    RunSkin(state, bench, SkinVertices);
}
BENCHMARK(BM_SkinOneBonePositions_Vector);

// The anchor of the one-bone kernel: a copy of the vertex bytes plus the influence bytes it reads.
void BM_SkinOneBonePositions_MemcpyAnchor(benchmark::State& state)
{
    SkinBench bench(12, false, false, 1);
    std::vector<uint8_t> influenceCopy(bench.one.size() * sizeof(int32_t));
    for (auto _ : state)
    {
        std::memcpy(bench.out.data(), bench.in.data(), bench.in.size());
        std::memcpy(influenceCopy.data(), bench.one.data(), influenceCopy.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kVertices);
}
BENCHMARK(BM_SkinOneBonePositions_MemcpyAnchor);

// The same-work anchor of the one-bone kernel, written plainly: each vertex's bone read from its
// influence, its position multiplied by that bone's matrix (rotation and translation) and stored.
void BM_SkinOneBonePositions_PlainLoop(benchmark::State& state)
{
    SkinBench bench(12, false, false, 1);
    const float* in = reinterpret_cast<const float*>(bench.in.data());
    float* out = reinterpret_cast<float*>(bench.out.data());
    const int32_t* bones = bench.one.data();
    const AlignedMatrix* matrices = bench.matrices.data();
    for (auto _ : state)
    {
        for (int v = 0; v < kVertices; ++v)
        {
            const float* m = matrices[bones[v]].m.m_Data;
            const float* p = in + static_cast<size_t>(v) * 3;
            float* skinned = out + static_cast<size_t>(v) * 3;
            for (int row = 0; row < 3; ++row)
                skinned[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row];
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kVertices);
}
BENCHMARK(BM_SkinOneBonePositions_PlainLoop);
} // namespace
