// The two hot paths of the legacy particles beside their anchors, over 16,250 particles (an
// emitter's limit): the animator's pass beside a plain loop with the same arithmetic, the same three
// draws a particle and the same swap-removal (goal: within 1.2x), and the camera-facing geometry
// beside a plain loop writing the same 36-byte quads (goal: within 1.3x). Each iteration starts
// from the same particles, copied in on both sides; about one particle in a hundred dies.

// goal BM_UpdateAnimator <= 1.2 x BM_PlainAnimatorLoop
// goal BM_GenerateLegacyParticleGeometry <= 1.3 x BM_PlainQuadLoop

#include "Runtime/ParticlesLegacy/LegacyParticleTypes.h"
#include "Runtime/ParticlesLegacy/ParticleAnimator.h"
#include "Runtime/ParticlesLegacy/ParticleRenderer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr size_t kBenchParticles = 16250;
constexpr float kBenchDelta = 0.016f;

std::vector<Particle> MakeBenchParticles()
{
    std::vector<Particle> particles(kBenchParticles);
    Rand random(7);
    for (Particle& p : particles)
    {
        p.position = Vector3f(random.Range(-5.0f, 5.0f), random.Range(-5.0f, 5.0f), random.Range(-20.0f, -10.0f));
        p.velocity = Vector3f(random.Range(-1.0f, 1.0f), random.Range(0.0f, 2.0f), random.Range(-1.0f, 1.0f));
        p.size = random.Range(0.1f, 0.5f);
        p.rotation = random.Range(0.0f, 6.0f);
        p.angularVelocity = random.Range(-1.0f, 1.0f);
        p.startEnergy = 1.6f;
        p.energy = random.Range(0.0f, 1.6f);
        p.color = ColorRGBA32(255, 255, 255, 255);
    }
    return particles;
}

const std::vector<Particle>& BenchParticles()
{
    static const std::vector<Particle> particles = MakeBenchParticles();
    return particles;
}

ParticleAnimator& BenchAnimator()
{
    static ParticleAnimator* animator = [] {
        ParticleAnimator* made = static_cast<ParticleAnimator*>(ParticleAnimator::Produce(kMemBaseObject, kCreateUnregistered));
        made->force = Vector3f(0, -9.81f, 0);
        made->rndForce = Vector3f(1, 1, 1);
        made->damping = 0.9f;
        made->sizeGrow = 0.1f;
        made->worldRotationAxis = Vector3f(0, 0.5f, 0);
        return made;
    }();
    return *animator;
}

void BM_UpdateAnimator(benchmark::State& state)
{
    ParticleAnimator& animator = BenchAnimator();
    ParticleArray particles;
    particles.resize(kBenchParticles);
    ParticleEmitterInfo info = {};
    info.maxEmitterParticleSize = 0.5f;
    info.maxEnergy = 1.6f;
    info.useWorldSpace = true;
    for (auto _ : state)
    {
        particles.resize(kBenchParticles);
        memcpy(static_cast<void*>(particles.data()), BenchParticles().data(), kBenchParticles * sizeof(Particle));
        animator.UpdateAnimator(particles, info, kBenchDelta);
        benchmark::DoNotOptimize(particles.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBenchParticles));
}

// The same pass written out: ageing, swap-removal, the five-key colour, damping and force, three
// draws, turning, motion, growth, bounds and spin.
void BM_PlainAnimatorLoop(benchmark::State& state)
{
    const ParticleAnimator& settings = BenchAnimator();
    std::vector<Particle> particles(kBenchParticles);
    Rand random(2);
    for (auto _ : state)
    {
        particles.resize(kBenchParticles);
        memcpy(static_cast<void*>(particles.data()), BenchParticles().data(), kBenchParticles * sizeof(Particle));
        const float dt = kBenchDelta;
        const Vector3f F = settings.force * dt;
        const Vector3f W = settings.worldRotationAxis * dt;
        const float D = powf(settings.damping, dt);
        const float G = powf(1.0f + settings.sizeGrow, dt);
        const Vector3f R = settings.rndForce * dt;
        uint32_t keys[5];
        for (int j = 0; j < 5; ++j)
            keys[j] = settings.colorAnimation[4 - j].GetUInt32();
        Vector3f lo(INFINITY, INFINITY, INFINITY), hi(-INFINITY, -INFINITY, -INFINITY);
        size_t n = particles.size();
        Particle* p = particles.data();
        for (size_t i = 0; i < n;)
        {
            Particle& q = p[i];
            q.energy -= dt;
            if (q.energy <= 0.0f)
            {
                q = p[--n];
                continue;
            }
            q.color = LegacyParticleColorAt(keys, q.energy, q.startEnergy);
            Vector3f v(D * q.velocity.x + F.x, D * q.velocity.y + F.y, D * q.velocity.z + F.z);
            const float u1 = random.GetFloat(), u2 = random.GetFloat(), u3 = random.GetFloat();
            v.z += (1.0f - u1) * R.z + u1 * -R.z;
            v.y += (1.0f - u2) * R.y + u2 * -R.y;
            v.x += (1.0f - u3) * R.x + u3 * -R.x;
            v = v + Vector3f(W.y * v.z - W.z * v.y, W.z * v.x - W.x * v.z, W.x * v.y - W.y * v.x);
            q.velocity = v;
            q.position = q.position + v * dt;
            q.size *= G;
            lo = Vector3f(std::min(lo.x, q.position.x), std::min(lo.y, q.position.y), std::min(lo.z, q.position.z));
            hi = Vector3f(std::max(hi.x, q.position.x), std::max(hi.y, q.position.y), std::max(hi.z, q.position.z));
            q.rotation += q.angularVelocity * dt;
            ++i;
        }
        particles.resize(n);
        benchmark::DoNotOptimize(lo);
        benchmark::DoNotOptimize(hi);
        benchmark::DoNotOptimize(particles.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBenchParticles));
}

ParticleRenderNodeData BenchNodeData()
{
    ParticleRenderNodeData data = {};
    data.emitterMatrix = Matrix4x4f::kIdentity;
    data.viewMatrix = Matrix4x4f::kIdentity;
    data.cameraRotation = Quaternionf::kIdentity;
    data.sizeLimitDepthFactor = -0.25f;
    data.renderMode = kRenderCameraFacing;
    data.useWorldSpace = true;
    data.particleCount = int32_t(kBenchParticles);
    return data;
}

void BM_GenerateLegacyParticleGeometry(benchmark::State& state)
{
    const ParticleRenderNodeData data = BenchNodeData();
    std::vector<LegacyParticleVertex> out(kBenchParticles * 4);
    for (auto _ : state)
    {
        GenerateLegacyParticleGeometry(out.data(), data, BenchParticles().data(), nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBenchParticles));
}

// The same quads written out: depth, limit, turned axes, four corners with colour, normal and
// texture corners.
void BM_PlainQuadLoop(benchmark::State& state)
{
    const ParticleRenderNodeData data = BenchNodeData();
    std::vector<LegacyParticleVertex> out(kBenchParticles * 4);
    const Vector3f right(1, 0, 0), up(0, 1, 0), back(0, 0, 1);
    for (auto _ : state)
    {
        LegacyParticleVertex* v = out.data();
        for (const Particle& p : BenchParticles())
        {
            const Vector3f& w = p.position;
            const float depth = data.viewMatrix.m_Data[2] * w.x + data.viewMatrix.m_Data[6] * w.y +
                                data.viewMatrix.m_Data[10] * w.z + data.viewMatrix.m_Data[14];
            const float h = std::min(data.sizeLimitDepthFactor * depth + data.sizeLimitConstant, p.size) * 0.5f;
            const float c = cosf(p.rotation), s = sinf(p.rotation);
            const Vector3f R = (right * c - up * s) * h;
            const Vector3f U = (up * c + right * s) * h;
            const uint32_t color = p.color.GetUInt32();
            v[0] = LegacyParticleVertex{w - R + U, back, color, 0.0f, 1.0f};
            v[1] = LegacyParticleVertex{w + R + U, back, color, 1.0f, 1.0f};
            v[2] = LegacyParticleVertex{w + R - U, back, color, 1.0f, 0.0f};
            v[3] = LegacyParticleVertex{w - R - U, back, color, 0.0f, 0.0f};
            v += 4;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBenchParticles));
}

BENCHMARK(BM_UpdateAnimator);
BENCHMARK(BM_PlainAnimatorLoop);
BENCHMARK(BM_GenerateLegacyParticleGeometry);
BENCHMARK(BM_PlainQuadLoop);
} // namespace
