// The hot geometry of culling beside its anchors in the same binary: TransformBounds of a million
// boxes beside Eigen's AlignedBox3f::transformed on the same boxes and matrices (goal: within 1.2
// times its time), and the packed six-plane box test of a million boxes beside a memcpy of the
// boxes (goal: within twice its time).

// goal BM_TransformBounds <= 1.2 x BM_Eigen_AlignedBoxTransformed
// goal BM_TestAABBPackedPlanes <= 2 x BM_Memcpy_Boxes

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/PlaneSetVisibility.h"

#include <Eigen/Geometry>
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
constexpr int kBoxCount = 1000000;
constexpr int kMatrixCount = 64;

struct GeometryBenchData
{
    std::vector<AABB> boxes;
    std::vector<Matrix4x4f> matrices;
    std::vector<Eigen::AlignedBox3f> anchorBoxes;
    std::vector<Eigen::Affine3f, Eigen::aligned_allocator<Eigen::Affine3f>> anchorMatrices;
};

const GeometryBenchData& BenchData()
{
    static const GeometryBenchData data = [] {
        GeometryBenchData made;
        std::mt19937 engine(5);
        std::uniform_real_distribution<float> position(-100.0f, 100.0f);
        std::uniform_real_distribution<float> size(0.1f, 5.0f);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (int i = 0; i < kBoxCount; ++i)
        {
            const AABB box(Vector3f(position(engine), position(engine), position(engine)),
                           Vector3f(size(engine), size(engine), size(engine)));
            made.boxes.push_back(box);
            const Vector3f lo = box.GetMin();
            const Vector3f hi = box.GetMax();
            made.anchorBoxes.push_back(Eigen::AlignedBox3f(Eigen::Vector3f(lo.x, lo.y, lo.z), Eigen::Vector3f(hi.x, hi.y, hi.z)));
        }
        for (int i = 0; i < kMatrixCount; ++i)
        {
            Matrix4x4f m;
            m.MakeTRS(Vector3f(position(engine), position(engine), position(engine)),
                      Normalize(Quaternionf(unit(engine), unit(engine), unit(engine), unit(engine))),
                      Vector3f(size(engine), size(engine), size(engine)));
            made.matrices.push_back(m);
            Eigen::Affine3f anchor;
            for (int row = 0; row < 4; ++row)
                for (int column = 0; column < 4; ++column)
                    anchor.matrix()(row, column) = m.Get(row, column);
            made.anchorMatrices.push_back(anchor);
        }
        return made;
    }();
    return data;
}

void BM_TransformBounds(benchmark::State& state)
{
    const GeometryBenchData& data = BenchData();
    std::vector<AABB> out(kBoxCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kBoxCount; ++i)
            TransformBounds(data.boxes[i], data.matrices[i & (kMatrixCount - 1)], out[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBoxCount);
}
BENCHMARK(BM_TransformBounds)->Unit(benchmark::kMillisecond);

void BM_Eigen_AlignedBoxTransformed(benchmark::State& state)
{
    const GeometryBenchData& data = BenchData();
    std::vector<Eigen::AlignedBox3f> out(kBoxCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kBoxCount; ++i)
            out[i] = data.anchorBoxes[i].transformed(data.anchorMatrices[i & (kMatrixCount - 1)]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBoxCount);
}
BENCHMARK(BM_Eigen_AlignedBoxTransformed)->Unit(benchmark::kMillisecond);

void BM_TestAABBPackedPlanes(benchmark::State& state)
{
    const GeometryBenchData& data = BenchData();
    // A camera's six planes around the middle of the boxes' cube: about a sixth of them pass.
    Matrix4x4f projection;
    projection.MakePerspective(60, 1, 0.3f, 150);
    Matrix4x4f view;
    view.MakeTranslation(Vector3f(0, 0, -100));
    Matrix4x4f worldToClip;
    MultiplyMatrices4x4(projection, view, worldToClip);
    Plane planes[6];
    PlanesFromMatrix(worldToClip, planes);
    PlaneBlock blocks[2];
    const int packed = PackPlanesForSimd(planes, 6, blocks);
    int64_t visible = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kBoxCount; ++i)
            visible += TestAABBPackedPlanes(data.boxes[i], blocks, packed) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBoxCount);
    state.counters["visible"] = double(visible) / double(state.iterations());
}
BENCHMARK(BM_TestAABBPackedPlanes)->Unit(benchmark::kMillisecond);

void BM_Memcpy_Boxes(benchmark::State& state)
{
    const GeometryBenchData& data = BenchData();
    std::vector<AABB> out(kBoxCount);
    for (auto _ : state)
    {
        std::memcpy(out.data(), data.boxes.data(), sizeof(AABB) * kBoxCount);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBoxCount);
}
BENCHMARK(BM_Memcpy_Boxes)->Unit(benchmark::kMillisecond);
}
