// The mesh and trail writers beside their anchors: 10,000 copies of a 24-vertex cube with normals,
// tangents and colours beside a scalar loop transforming and copying the same vertices, and 1,000
// trails of 50 points beside the line-strip builder writing one line of the same 50,000 points.

// goal BM_MeshParticles_CubeWriters <= 1.5 x BM_MeshParticles_ScalarTransformAndCopy
// goal BM_ParticleTrails_1000Of50Points <= 1.5 x BM_LineStripBuilder_OneLineOf50000Points

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Effects/LineParameters.h"
#include "Runtime/Effects/LineStripBuilder.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Mesh/Asset/SharedMeshData.h"
#include "Runtime/ParticleSystem/Geometry/ParticleGeometryJobs.h"
#include "Runtime/ParticleSystem/Geometry/ParticleMeshVertices.h"
#include "Runtime/ParticleSystem/Geometry/ParticleTrailGeometry.h"
#include "Runtime/ParticleSystem/Modules/TrailModule.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace meshtrailbenchmarks
{
constexpr uint32_t kMeshParticles = 10000;
constexpr uint32_t kCubeVertices = 24;
constexpr uint32_t kTrails = 1000;
constexpr uint32_t kTrailPoints = 50;
// Position, normal, colour, one texture set, tangent.
constexpr int32_t kCubeMask = 15;
constexpr size_t kCubeVertexBytes = 12 + 12 + 4 + 8 + 16;

struct CubeScene
{
    CubeScene() : streams(ParticleStreams::Create()), mesh(ZANTH_NEW(SharedMeshData, kMemVertexData)())
    {
        // Channels 0 position, 1 normal, 2 colour, 3 the first texture set, 7 tangent.
        mesh->vertexData.Resize(kCubeVertices, 0x8Fu, 0, kDefaultStreamMasks, GetDefaultVertexChannelFormats());
        std::mt19937 engine(132);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        VertexData& v = mesh->vertexData;
        for (uint32_t i = 0; i < kCubeVertices; ++i)
        {
            const float p[3] = {unit(engine), unit(engine), unit(engine)};
            const float t[4] = {unit(engine), unit(engine), unit(engine), 1.0f};
            const uint32_t c = engine();
            const float uv[2] = {0.5f * unit(engine) + 0.5f, 0.5f * unit(engine) + 0.5f};
            memcpy(v.GetChannelPointer(kVertexChannelVertex, i), p, sizeof(p));
            memcpy(v.GetChannelPointer(kVertexChannelNormal, i), p, sizeof(p));
            memcpy(v.GetChannelPointer(kVertexChannelColor, i), &c, sizeof(c));
            memcpy(v.GetChannelPointer(kVertexChannelTexCoord0, i), uv, sizeof(uv));
            memcpy(v.GetChannelPointer(kVertexChannelTangent, i), t, sizeof(t));
        }
        entry = MeshParticleBatches::BatchMesh{0, nullptr, mesh};
        streams->Reserve(kMeshParticles);
        streams->Resize(kMeshParticles);
        matrices.resize(kMeshParticles);
        rotations.resize(kMeshParticles);
        for (uint32_t i = 0; i < kMeshParticles; ++i)
        {
            Matrix3x3f r;
            r.SetIdentity();
            const float a = unit(engine) * 3.0f;
            r.Get(0, 0) = std::cos(a);
            r.Get(1, 0) = std::sin(a);
            r.Get(0, 1) = -std::sin(a);
            r.Get(1, 1) = std::cos(a);
            rotations[i] = r;
            Matrix4x4f& m = matrices[i];
            m = Matrix4x4f::kIdentity;
            for (int column = 0; column < 3; ++column)
                for (int row = 0; row < 3; ++row)
                    m.Get(row, column) = r.Get(row, column) * 0.5f;
            m.Get(0, 3) = 10.0f * unit(engine);
            m.Get(1, 3) = 10.0f * unit(engine);
            m.Get(2, 3) = 10.0f * unit(engine);
            streams->color[i] = engine();
        }
        memset(static_cast<void*>(&settings), 0, sizeof(settings));
        settings.m_RenderMode = kParticleRenderModeMesh;
        settings.m_LayoutStreamMask = kCubeMask;
        settings.m_TexCoordSetCount = 1;
        out.resize(size_t(kMeshParticles) * kCubeVertices * kCubeVertexBytes);
    }
    ~CubeScene()
    {
        mesh->Release();
        streams->Release();
    }
    ParticleStreams* streams;
    SharedMeshData* mesh;
    MeshParticleBatches::BatchMesh entry;
    std::vector<Matrix4x4f> matrices;
    std::vector<Matrix3x3f> rotations;
    ParticleRendererSettings settings;
    std::vector<uint8_t> out;
};

CubeScene& Cubes()
{
    static CubeScene* scene = new CubeScene();
    return *scene;
}

void BM_MeshParticles_CubeWriters(benchmark::State& state)
{
    CubeScene& s = Cubes();
    const Vector3f pivot(0.0f, 0.0f, 0.0f);
    for (auto _ : state)
    {
        uint8_t* cursor = s.out.data();
        for (uint32_t i = 0; i < kMeshParticles; ++i)
            WriteParticleMeshVerticesWithNormal(s.entry, i, s.streams->color[i], s.settings, s.matrices[i], s.rotations[i],
                                                pivot, *s.streams, cursor);
        benchmark::DoNotOptimize(s.out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MeshParticles_CubeWriters)->Unit(benchmark::kMicrosecond);

// The same vertices by a plain loop: position through the matrix, normal and tangent through the
// rotation, colour and texture coordinates copied.
void BM_MeshParticles_ScalarTransformAndCopy(benchmark::State& state)
{
    CubeScene& s = Cubes();
    const VertexData& v = s.mesh->vertexData;
    for (auto _ : state)
    {
        uint8_t* at = s.out.data();
        for (uint32_t i = 0; i < kMeshParticles; ++i)
        {
            const Matrix4x4f& m = s.matrices[i];
            const Matrix3x3f& r = s.rotations[i];
            for (uint32_t k = 0; k < kCubeVertices; ++k)
            {
                const Vector3f p = m.MultiplyPoint3(*reinterpret_cast<const Vector3f*>(v.GetChannelPointer(kVertexChannelVertex, k)));
                const Vector3f n = r.MultiplyVector3(*reinterpret_cast<const Vector3f*>(v.GetChannelPointer(kVertexChannelNormal, k)));
                const float* t = reinterpret_cast<const float*>(v.GetChannelPointer(kVertexChannelTangent, k));
                const Vector3f tt = r.MultiplyVector3(Vector3f(t[0], t[1], t[2]));
                memcpy(at, &p, 12);
                memcpy(at + 12, &n, 12);
                memcpy(at + 24, v.GetChannelPointer(kVertexChannelColor, k), 4);
                memcpy(at + 28, v.GetChannelPointer(kVertexChannelTexCoord0, k), 8);
                memcpy(at + 36, &tt, 12);
                memcpy(at + 48, t + 3, 4);
                at += kCubeVertexBytes;
            }
        }
        benchmark::DoNotOptimize(s.out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MeshParticles_ScalarTransformAndCopy)->Unit(benchmark::kMicrosecond);

// 1,000 particles with 49 stored points each (50 with the head), wavy lines before the camera.
struct TrailScene
{
    TrailScene() : streams(ParticleStreams::Create())
    {
        streams->Reserve(kTrails);
        streams->trailLength = 64;
        streams->RequireTrails();
        streams->Resize(kTrails);
        streams->trailParticles = kTrails;
        const uint32_t stored = kTrailPoints - 1;
        line.reserve(size_t(kTrails) * kTrailPoints);
        for (uint32_t i = 0; i < kTrails; ++i)
        {
            const float y = 0.01f * float(i);
            streams->position.x[i] = 0.0f;
            streams->position.y[i] = y;
            streams->position.z[i] = -10.0f;
            streams->size.x[i] = 1.0f;
            streams->color[i] = 0xFFFFFFFFu;
            streams->randomSeed[i] = i;
            streams->agePercent[i] = 50.0f;
            streams->invStartLifetime[i] = 1.0f;
            ParticleTrailPoint* ring = streams->trailPoints.data() + size_t(i) * streams->trailLength;
            line.push_back(Vector3f(0.0f, y, -10.0f));
            for (uint32_t k = 0; k < stored; ++k)
            {
                const float x = -0.1f * float(stored - k);
                ring[k] = ParticleTrailPoint{x, y + 0.05f * std::sin(x * 3.0f), -10.0f, 0.0f};
            }
            for (uint32_t k = 0; k < stored; ++k)
            {
                const ParticleTrailPoint& p = ring[stored - 1 - k];
                line.push_back(Vector3f(p.x, p.y, p.z));
            }
            streams->trailStart[i] = 0;
            streams->trailHead[i] = stored - 1;
            streams->trailCount[i] = stored;
        }
        trail.Reset();
        trail.enabled = true;
        memset(static_cast<void*>(&job), 0, sizeof(job));
        job.streams = streams;
        job.modules.trail = &trail;
        job.particleToCamera = Matrix4x4f::kIdentity;
        job.cameraToWorld = Matrix4x4f::kIdentity;
        job.particleSpaceToWorld = Matrix4x4f::kIdentity;
        job.systemScale = Vector3f(1, 1, 1);
        job.sizeAffectsWidth = 1;
        job.inheritParticleColor = 1;
        trail.ComputeVertexCount(*streams);
        vertices.resize(trail.vertexTotal);
        parameters = LineParameters::Create(kMemTempAlloc);
        lineVertices.resize(LineStripVertexCount(uint32_t(line.size()), 0, 0));
    }
    ParticleStreams* streams;
    TrailModule trail;
    ParticleTrailJobRecord job;
    std::vector<LineVertex> vertices;
    std::vector<Vector3f> line;
    LineParameters* parameters;
    std::vector<LineVertex> lineVertices;
};

TrailScene& Trails()
{
    static TrailScene* scene = new TrailScene();
    return *scene;
}

void BM_ParticleTrails_1000Of50Points(benchmark::State& state)
{
    TrailScene& s = Trails();
    const GeometryJobRecord record = {s.vertices.data(), nullptr, uint32_t(s.vertices.size()), 0, kParticleTrailVertexBytes};
    for (auto _ : state)
    {
        WriteParticleTrails(s.job, record);
        benchmark::DoNotOptimize(s.vertices.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ParticleTrails_1000Of50Points)->Unit(benchmark::kMicrosecond);

void BM_LineStripBuilder_OneLineOf50000Points(benchmark::State& state)
{
    TrailScene& s = Trails();
    for (auto _ : state)
    {
        LineVertex* write = s.lineVertices.data();
        BuildLineStrip(write, *s.parameters, Matrix4x4f::kIdentity, Matrix4x4f::kIdentity, s.line.data(),
                       uint32_t(s.line.size()));
        benchmark::DoNotOptimize(s.lineVertices.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LineStripBuilder_OneLineOf50000Points)->Unit(benchmark::kMicrosecond);
} // namespace meshtrailbenchmarks
