// The per-particle billboard writers over 100,000 particles in the standard 36-byte vertex, each
// beside a scalar loop writing the same vertices one particle at a time with the library's sine,
// cosine and square root: the camera-aligned member turning each quad by its rotation z, and the
// three-axis member beside a loop that builds each particle's basis with EulerToMatrix.

// goal BM_CameraAlignedBillboards_FourLanes <= 1.5 x BM_CameraAlignedBillboards_ScalarLoop
// goal BM_RotatedBillboards_FourLanes <= 1.5 x BM_RotatedBillboards_ScalarEulerToMatrix

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/ParticleSystem/Geometry/ParticleGeometryJobs.h"
#include "Runtime/ParticleSystem/Geometry/ParticleQuadVertices.h"
#include "Runtime/ParticleSystem/Modules/UVModule.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace quadbenchmarks
{
constexpr uint32_t kParticles = 100000;

// 100,000 live particles spread before a view-aligned camera, with random rotations and sizes.
struct BillboardScene
{
    explicit BillboardScene(bool rotation3D) : streams(ParticleStreams::Create())
    {
        if (rotation3D)
            streams->Require3DRotation();
        streams->Reserve(kParticles);
        streams->Resize(kParticles);
        std::mt19937 engine(7);
        std::uniform_real_distribution<float> spread(-10.0f, 10.0f), angle(-3.0f, 3.0f), size(0.2f, 2.0f);
        ParticleGeometryScratch& s = scratch;
        AllocateParticleGeometryScratch(s, kParticles, false, false, false);
        for (uint32_t i = 0; i < kParticles; ++i)
        {
            streams->position.x[i] = spread(engine);
            streams->position.y[i] = spread(engine);
            streams->position.z[i] = spread(engine) - 30.0f;
            streams->rotation.z[i] = angle(engine);
            if (rotation3D)
            {
                streams->rotation.x[i] = angle(engine);
                streams->rotation.y[i] = angle(engine);
            }
            streams->agePercent[i] = 50.0f;
            streams->randomSeed[i] = i;
            s.colors[i] = 0xFF8040FFu;
            s.sizeX[i] = size(engine);
        }
        memset(static_cast<void*>(&job), 0, sizeof(job));
        job.cameraToWorld = Matrix4x4f::kIdentity;
        job.particleToWorld = Matrix4x4f::kIdentity;
        job.systemRotation = Matrix4x4f::kIdentity;
        job.depthPlane[2] = 1.0f;
        job.maxSizeOrtho = -1.0f;
        job.systemScale = Vector3f(1, 1, 1);
        job.tileWord = 1u | (1u << 12);
        job.tileCount = 1.0f;
        job.tileScaleX = job.tileScaleY = 1.0f;
        job.cornerNormalWeight = 0.70710677f;
        job.facingNormal = Vector3f(0, 0, 0);
        memset(static_cast<void*>(&settings), 0, sizeof(settings));
        settings.m_LayoutStreamMask = kParticleStandardStreams;
        uv.flipU = uv.flipV = 0.0f;
        vertices.resize(size_t(kParticles) * 4 * kParticleStandardVertexBytes);
    }
    ~BillboardScene()
    {
        FreeParticleGeometryScratch(scratch);
        streams->Release();
    }
    ParticleStreams* streams;
    ParticleGeometryScratch scratch;
    ParticleRenderJobData job;
    ParticleRendererSettings settings;
    UVModule uv;
    std::vector<uint8_t> vertices;
};

struct StandardVertex
{
    float position[3];
    float normal[3];
    uint32_t color;
    float uv[2];
};

// One particle's four standard vertices from its turned axes, as the member writes them.
inline StandardVertex* WriteQuad(StandardVertex* out, const BillboardScene& scene, uint32_t i, const float right[3],
                                 const float up[3])
{
    const ParticleStreams& s = *scene.streams;
    const float p[3] = {s.position.x[i], s.position.y[i], s.position.z[i]};
    const float depth = scene.job.depthPlane[2] * p[2];
    const float size = scene.scratch.sizeX[i];
    float h = depth * scene.job.minSizeFactor >= 0.0f ? 0.5f * size : 0.0f;
    const float hi = depth * scene.job.maxSizeFactor + scene.job.maxSizeOrtho;
    if (hi >= 0.0f)
        h = std::fmin(h, 0.5f * hi);
    const float half = s.agePercent[i] < 100.0f ? h : 0.0f;
    float o0[3], o1[3];
    for (int k = 0; k < 3; ++k)
    {
        o0[k] = -right[k] * half + up[k] * half;
        o1[k] = right[k] * half + up[k] * half;
    }
    const float n0 = 1.0f / std::sqrt(o0[0] * o0[0] + o0[1] * o0[1] + o0[2] * o0[2]);
    const float n1 = 1.0f / std::sqrt(o1[0] * o1[0] + o1[1] * o1[1] + o1[2] * o1[2]);
    const float* offsets[4] = {o0, o1, o0, o1};
    const float signs[4] = {1.0f, 1.0f, -1.0f, -1.0f};
    const float norms[4] = {n0, n1, n0, n1};
    static const float kU[4] = {0, 1, 1, 0}, kV[4] = {1, 1, 0, 0};
    const float c = scene.job.cornerNormalWeight;
    for (int v = 0; v < 4; ++v)
    {
        StandardVertex& x = out[v];
        for (int k = 0; k < 3; ++k)
        {
            x.position[k] = p[k] + signs[v] * offsets[v][k];
            x.normal[k] = signs[v] * c * offsets[v][k] * norms[v];
        }
        x.color = scene.scratch.colors[i];
        x.uv[0] = kU[v];
        x.uv[1] = kV[v];
    }
    return out + 4;
}

void BM_CameraAlignedBillboards_FourLanes(benchmark::State& state)
{
    BillboardScene scene(false);
    for (auto _ : state)
    {
        WriteParticleQuadVertices(kQuadCameraAlignedPerParticle, scene.vertices.data(), scene.job, scene.settings,
                                  scene.uv, *scene.streams, scene.scratch);
        benchmark::DoNotOptimize(scene.vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_CameraAlignedBillboards_FourLanes)->Unit(benchmark::kMicrosecond);

void BM_CameraAlignedBillboards_ScalarLoop(benchmark::State& state)
{
    BillboardScene scene(false);
    for (auto _ : state)
    {
        StandardVertex* out = reinterpret_cast<StandardVertex*>(scene.vertices.data());
        for (uint32_t i = 0; i < kParticles; ++i)
        {
            const float rho = scene.streams->rotation.z[i];
            const float cosine = std::cos(rho), sine = std::sin(rho);
            const float right[3] = {cosine, -sine, 0.0f};
            const float up[3] = {sine, cosine, 0.0f};
            out = WriteQuad(out, scene, i, right, up);
        }
        benchmark::DoNotOptimize(scene.vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_CameraAlignedBillboards_ScalarLoop)->Unit(benchmark::kMicrosecond);

void BM_RotatedBillboards_FourLanes(benchmark::State& state)
{
    BillboardScene scene(true);
    for (auto _ : state)
    {
        WriteParticleQuadVertices(kQuadRotated3DPerParticle, scene.vertices.data(), scene.job, scene.settings, scene.uv,
                                  *scene.streams, scene.scratch);
        benchmark::DoNotOptimize(scene.vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_RotatedBillboards_FourLanes)->Unit(benchmark::kMicrosecond);

void BM_RotatedBillboards_ScalarEulerToMatrix(benchmark::State& state)
{
    BillboardScene scene(true);
    for (auto _ : state)
    {
        StandardVertex* out = reinterpret_cast<StandardVertex*>(scene.vertices.data());
        const ParticleStreams& s = *scene.streams;
        for (uint32_t i = 0; i < kParticles; ++i)
        {
            Matrix3x3f turn;
            EulerToMatrix(Vector3f(-s.rotation.x[i], -s.rotation.y[i], -s.rotation.z[i]), turn);
            const float right[3] = {turn.Get(0, 0), turn.Get(1, 0), turn.Get(2, 0)};
            const float up[3] = {turn.Get(0, 1), turn.Get(1, 1), turn.Get(2, 1)};
            out = WriteQuad(out, scene, i, right, up);
        }
        benchmark::DoNotOptimize(scene.vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_RotatedBillboards_ScalarEulerToMatrix)->Unit(benchmark::kMicrosecond);
} // namespace quadbenchmarks
