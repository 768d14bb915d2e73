// The particle hot paths beside their anchors in the same binary: a two-curve MinMaxCurve evaluated
// four particles at a time beside a plain loop of the same Horner cubics and blend, the bounds'
// particle pass beside a scalar minimum and maximum over the positions, the start values of
// 100,000 particles beside a scalar loop of the same draws and writes, a min-max colour on four
// lanes beside the scalar evaluation of the same times, the sphere-volume shape for 100,000
// particles beside a scalar loop of the same draws with the library's cube root, and velocity over
// lifetime with three two-curve fast forms over 100,000 particles beside a plain loop of the same
// Horner cubics, seed draws and adds.

// goal BM_MinMaxCurve_Evaluate4TwoCurves <= 1.5 x BM_PlainHornerCubicsAndLerp
// goal BM_UpdateBounds_ParticlePath <= 1.5 x BM_ScalarMinMaxOverPositions
// goal BM_InitialModule_InitParticles <= 1.5 x BM_ScalarStartValuesLoop
// goal BM_MinMaxGradient_Evaluate4 <= 1.5 x BM_MinMaxGradient_ScalarEvaluate
// goal BM_ShapeModule_EmitSphereVolume <= 1.5 x BM_ScalarSphereVolumeLoop
// goal BM_VelocityModule_UpdateTwoCurves <= 1.5 x BM_PlainVelocityLoop

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/ParticleSystem/Core/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Core/MinMaxGradient.h"
#include "Runtime/ParticleSystem/Modules/InitialModule.h"
#include "Runtime/ParticleSystem/Modules/ShapeModule.h"
#include "Runtime/ParticleSystem/Modules/VelocityModule.h"
#include "Runtime/ParticleSystem/ParticleBounds.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr int kPairCount = 1000000;
constexpr uint32_t kParticleCount = 100000;

struct alignas(16) AlignedFloats
{
    explicit AlignedFloats(size_t count) : values(count + 4) {}
    float* data() { return reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(values.data()) + 15) & ~uintptr_t(15)); }
    std::vector<float> values;
};

std::vector<float> RandomValues(size_t count, float low, float high, unsigned seed)
{
    std::vector<float> values(count);
    std::mt19937 engine(seed);
    std::uniform_real_distribution<float> distribution(low, high);
    for (float& v : values)
        v = distribution(engine);
    return values;
}

MinMaxCurve MakeTwoCurveValue()
{
    MinMaxCurve value;
    value.minMaxState = kMinMaxStateTwoCurves;
    value.scalar = 2.0f;
    value.maxCurve.m_Curve.clear();
    value.minCurve.m_Curve.clear();
    value.maxCurve.m_Curve.push_back(AnimationCurve::Keyframe{0.0f, 0.0f, 0.0f, 2.0f});
    value.maxCurve.m_Curve.push_back(AnimationCurve::Keyframe{0.4f, 1.0f, 0.0f, 0.0f});
    value.maxCurve.m_Curve.push_back(AnimationCurve::Keyframe{1.0f, 0.5f, -1.0f, 0.0f});
    value.minCurve.m_Curve.push_back(AnimationCurve::Keyframe{0.0f, 0.2f, 0.0f, 0.0f});
    value.minCurve.m_Curve.push_back(AnimationCurve::Keyframe{1.0f, 0.0f, 0.0f, 0.0f});
    value.maxCurve.InvalidateCache();
    value.minCurve.InvalidateCache();
    value.Rebuild();
    return value;
}

void BM_MinMaxCurve_Evaluate4TwoCurves(benchmark::State& state)
{
    const MinMaxCurve value = MakeTwoCurveValue();
    const std::vector<float> t = RandomValues(kPairCount, 0.0f, 1.0f, 1);
    const std::vector<float> r = RandomValues(kPairCount, 0.0f, 1.0f, 2);
    std::vector<float> out(kPairCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kPairCount; i += 4)
            value.Evaluate4(t.data() + i, r.data() + i, out.data() + i);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPairCount);
}
BENCHMARK(BM_MinMaxCurve_Evaluate4TwoCurves);

// The anchor: the same two fast forms as plain cubics in a scalar loop.
void BM_PlainHornerCubicsAndLerp(benchmark::State& state)
{
    const MinMaxCurve value = MakeTwoCurveValue();
    const OptimizedCurve& hi = value.optimizedMax;
    const OptimizedCurve& lo = value.optimizedMin;
    const std::vector<float> t = RandomValues(kPairCount, 0.0f, 1.0f, 1);
    const std::vector<float> r = RandomValues(kPairCount, 0.0f, 1.0f, 2);
    std::vector<float> out(kPairCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kPairCount; ++i)
        {
            const float time = t[i];
            const bool lateHi = hi.splitTime < time;
            const bool lateLo = lo.splitTime < time;
            const float* a = lateHi ? hi.segment1 : hi.segment0;
            const float* b = lateLo ? lo.segment1 : lo.segment0;
            const float xa = lateHi ? time - hi.splitTime : time;
            const float xb = lateLo ? time - lo.splitTime : time;
            const float upper = ((a[0] * xa + a[1]) * xa + a[2]) * xa + a[3];
            const float lower = ((b[0] * xb + b[1]) * xb + b[2]) * xb + b[3];
            out[i] = lower + r[i] * (upper - lower);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPairCount);
}
BENCHMARK(BM_PlainHornerCubicsAndLerp);

struct Positions
{
    Positions() : x(kParticleCount), y(kParticleCount), z(kParticleCount)
    {
        const std::vector<float> values = RandomValues(3 * kParticleCount, -50.0f, 50.0f, 3);
        for (uint32_t i = 0; i < kParticleCount; ++i)
        {
            x.data()[i] = values[3 * i];
            y.data()[i] = values[3 * i + 1];
            z.data()[i] = values[3 * i + 2];
        }
    }
    AlignedFloats x, y, z;
};

void BM_UpdateBounds_ParticlePath(benchmark::State& state)
{
    Positions positions;
    const ParticleBoundsInput input = {{positions.x.data(), positions.y.data(), positions.z.data()}, kParticleCount};
    for (auto _ : state)
    {
        Vector3f low(__builtin_inff(), __builtin_inff(), __builtin_inff());
        Vector3f high(-__builtin_inff(), -__builtin_inff(), -__builtin_inff());
        particle_bounds_kernels::ParticleBounds4Simd(input, low, high);
        benchmark::DoNotOptimize(low);
        benchmark::DoNotOptimize(high);
    }
    state.SetItemsProcessed(state.iterations() * kParticleCount);
}
BENCHMARK(BM_UpdateBounds_ParticlePath);

// The anchor: a scalar minimum and maximum over the same positions.
void BM_ScalarMinMaxOverPositions(benchmark::State& state)
{
    Positions positions;
    const float* axes[3] = {positions.x.data(), positions.y.data(), positions.z.data()};
    for (auto _ : state)
    {
        float low[3] = {__builtin_inff(), __builtin_inff(), __builtin_inff()};
        float high[3] = {-__builtin_inff(), -__builtin_inff(), -__builtin_inff()};
        for (uint32_t i = 0; i < kParticleCount; ++i)
        {
            for (int axis = 0; axis < 3; ++axis)
            {
                const float v = axes[axis][i];
                low[axis] = v < low[axis] ? v : low[axis];
                high[axis] = v > high[axis] ? v : high[axis];
            }
        }
        benchmark::DoNotOptimize(low);
        benchmark::DoNotOptimize(high);
    }
    state.SetItemsProcessed(state.iterations() * kParticleCount);
}
BENCHMARK(BM_ScalarMinMaxOverPositions);

// Start values that draw: two-constant lifetime, size and rotation, a colour between two.
void SetTwoConstantsForBench(MinMaxCurve& curve, float lo, float hi)
{
    curve.minMaxState = kMinMaxStateTwoScalars;
    curve.scalar = 1.0f;
    SetCurveConstant(curve.minCurve, curve.optimizedMin, lo);
    SetCurveConstant(curve.maxCurve, curve.optimizedMax, hi);
    curve.Rebuild();
}

struct StartValueBench
{
    StartValueBench()
    {
        mainState.Reset();
        module.ResetSeed(mainState);
        SetTwoConstantsForBench(module.startLifetime, 2.0f, 5.0f);
        SetTwoConstantsForBench(module.startSize, 0.5f, 1.5f);
        SetTwoConstantsForBench(module.startRotation, -1.0f, 1.0f);
        module.randomizeRotationDirection = 0.5f;
        module.startColor.minMaxState = kMinMaxGradientTwoColors;
        module.startColor.minColor = ColorRGBA32(255, 0, 0, 255);
        streams = ParticleStreams::Create();
        streams->Reserve(kParticleCount + 32);
        streams->Resize(kParticleCount);
    }
    ~StartValueBench() { streams->Release(); }
    ParticleSystemMainState mainState;
    InitialModule module;
    ParticleStreams* streams;
};

void BM_InitialModule_InitParticles(benchmark::State& state)
{
    StartValueBench bench;
    const float frame[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    const Matrix4x4f matrix(frame);
    for (auto _ : state)
    {
        bench.module.InitParticles(bench.mainState, *bench.streams, matrix, 0, 1.0f);
        benchmark::DoNotOptimize(bench.streams->color.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticleCount);
}
BENCHMARK(BM_InitialModule_InitParticles);

// The anchor: one particle at a time with one scalar generator, the same five draws (seed,
// lifetime, size, rotation, colour), the same sign, curve and colour rules and the same stream writes.
void BM_ScalarStartValuesLoop(benchmark::State& state)
{
    StartValueBench bench;
    ParticleStreams& s = *bench.streams;
    const InitialModule& m = bench.module;
    const float t = 1.0f / bench.mainState.lengthInSec;
    Rand random(5);
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kParticleCount; ++i)
        {
            const uint32_t seed = random.Get();
            s.randomSeed[i] = seed;
            const float sign = m.randomizeRotationDirection < ParticleRandom01(seed, kRotationDirectionRandomOffset) ? 1.0f : -1.0f;
            s.position.x[i] = 1.0f;
            s.position.y[i] = 2.0f;
            s.position.z[i] = 3.0f;
            s.velocity.x[i] = 0.0f;
            s.velocity.y[i] = 0.0f;
            s.velocity.z[i] = 1.0f;
            s.animatedVelocity.x[i] = s.animatedVelocity.y[i] = s.animatedVelocity.z[i] = 0.0f;
            s.agePercent[i] = 0.0f;
            const float lifetime = m.startLifetime.Evaluate(t, random.GetFloat());
            s.invStartLifetime[i] = 1.0f / (lifetime > 0.00001f ? lifetime : 0.00001f);
            const float size = m.startSize.Evaluate(t, random.GetFloat());
            s.size.x[i] = size > 0.0f ? size : 0.0f;
            s.rotation.z[i] = m.startRotation.Evaluate(t, random.GetFloat()) * sign;
            s.color[i] = m.startColor.Evaluate(t, random.GetFloat()).GetUInt32();
        }
        benchmark::DoNotOptimize(s.color.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticleCount);
}
BENCHMARK(BM_ScalarStartValuesLoop);

// A colour over lifetime of two gradients, five colour and three alpha keys each, one fixed.
MinMaxGradient MakeTwoGradientColor()
{
    MinMaxGradient value;
    value.minMaxState = kMinMaxGradientTwoGradients;
    const GradientColorKey colors[] = {{ColorRGBA(1, 0, 0), 0.0f}, {ColorRGBA(1, 1, 0), 0.2f}, {ColorRGBA(0, 1, 0), 0.45f},
                                       {ColorRGBA(0, 1, 1), 0.7f}, {ColorRGBA(0, 0, 1), 1.0f}};
    const GradientAlphaKey alphas[] = {{1.0f, 0.0f}, {0.5f, 0.6f}, {0.0f, 1.0f}};
    value.maxGradient.SetKeys(colors, 5, alphas, 3);
    value.minGradient.SetKeys(colors + 1, 4, alphas, 3);
    value.minGradient.m_Mode = Gradient::kGradientModeFixed;
    return value;
}

void BM_MinMaxGradient_Evaluate4(benchmark::State& state)
{
    const MinMaxGradient value = MakeTwoGradientColor();
    const std::vector<float> t = RandomValues(kPairCount, 0.0f, 1.0f, 4);
    const std::vector<float> r = RandomValues(kPairCount, 0.0f, 1.0f, 5);
    std::vector<ColorRGBA32> out(kPairCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kPairCount; i += 4)
            value.Evaluate4(t.data() + i, r.data() + i, out.data() + i);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPairCount);
}
BENCHMARK(BM_MinMaxGradient_Evaluate4);

// The anchor: the scalar evaluation of each time, through the gradients' scalar key passes.
void BM_MinMaxGradient_ScalarEvaluate(benchmark::State& state)
{
    const MinMaxGradient value = MakeTwoGradientColor();
    const std::vector<float> t = RandomValues(kPairCount, 0.0f, 1.0f, 4);
    const std::vector<float> r = RandomValues(kPairCount, 0.0f, 1.0f, 5);
    std::vector<ColorRGBA32> out(kPairCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kPairCount; ++i)
            out[i] = value.Evaluate(t[i], r[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPairCount);
}
BENCHMARK(BM_MinMaxGradient_ScalarEvaluate);

// 100,000 new particles at rest at the origin moving along +z at speed 1.
struct ShapeBench
{
    ShapeBench()
    {
        module.type = ShapeModule::kSphereVolume;
        module.radius = 2.0f;
        streams = ParticleStreams::Create();
        streams->Reserve(kParticleCount + 32);
        streams->Resize(kParticleCount);
        Reload();
    }
    ~ShapeBench() { streams->Release(); }
    void Reload()
    {
        for (uint32_t i = 0; i < kParticleCount; ++i)
        {
            streams->position.x[i] = streams->position.y[i] = streams->position.z[i] = 0.0f;
            streams->velocity.x[i] = streams->velocity.y[i] = 0.0f;
            streams->velocity.z[i] = 1.0f;
        }
    }
    ShapeModule module;
    ParticleSystemMainState mainState;
    ParticleSystemState systemState;
    ParticleStreams* streams;
};

void BM_ShapeModule_EmitSphereVolume(benchmark::State& state)
{
    ShapeBench bench;
    for (auto _ : state)
    {
        state.PauseTiming();
        bench.Reload();
        state.ResumeTiming();
        bench.module.Emit(bench.mainState, bench.systemState, *bench.streams, Matrix4x4f::kIdentity, 0, false);
        benchmark::DoNotOptimize(bench.streams->position.x.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticleCount);
}
BENCHMARK(BM_ShapeModule_EmitSphereVolume);

// The anchor: one particle at a time with one scalar generator, the same three draws (height,
// angle, distance), the library's sine, cosine and cube root, the same normalization and the same
// position and velocity writes through the frame.
void BM_ScalarSphereVolumeLoop(benchmark::State& state)
{
    ShapeBench bench;
    ParticleStreams& s = *bench.streams;
    const float* M = Matrix4x4f::kIdentity.GetPtr();
    const float R = bench.module.radius;
    Rand random(5);
    for (auto _ : state)
    {
        state.PauseTiming();
        bench.Reload();
        state.ResumeTiming();
        for (uint32_t i = 0; i < kParticleCount; ++i)
        {
            const float uz = random.GetFloat();
            const float uphi = random.GetFloat();
            const float ur = random.GetFloat();
            const float z = -1.0f * uz + (1.0f - uz);
            const float phi = 6.2831855f * (1.0f - uphi);
            const float q = 1.0f - z * z;
            const float k = std::cbrt(0.005f * ur + (1.0f - ur));
            const float r = std::sqrt(q > 0.0f ? q : 0.0f);
            const float px = R * std::cos(phi) * r * k, py = R * std::sin(phi) * r * k, pz = R * z * k;
            const float l2 = px * px + py * py + pz * pz;
            const float inv = l2 > 1e-5f ? 1.0f / std::sqrt(l2) : 0.0f;
            const float vx = s.velocity.x[i], vy = s.velocity.y[i], vz = s.velocity.z[i];
            const float speed = std::sqrt(vx * vx + vy * vy + vz * vz) * inv;
            s.velocity.x[i] = (px * M[0] + py * M[4] + pz * M[8]) * speed;
            s.velocity.y[i] = (px * M[1] + py * M[5] + pz * M[9]) * speed;
            s.velocity.z[i] = (px * M[2] + py * M[6] + pz * M[10]) * speed;
            s.position.x[i] += px * M[0] + py * M[4] + pz * M[8];
            s.position.y[i] += px * M[1] + py * M[5] + pz * M[9];
            s.position.z[i] += px * M[2] + py * M[6] + pz * M[10];
        }
        benchmark::DoNotOptimize(s.position.x.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticleCount);
}
BENCHMARK(BM_ScalarSphereVolumeLoop);
// 100,000 particles of spread ages and seeds, with three axes of two ramped curves each.
struct VelocityBench
{
    VelocityBench()
    {
        mainState.Reset();
        module.enabled = true;
        MinMaxCurve* axes[3] = {&module.x, &module.y, &module.z};
        for (int a = 0; a < 3; ++a)
        {
            MinMaxCurve& c = *axes[a];
            c.minMaxState = kMinMaxStateTwoCurves;
            c.scalar = 1.0f + float(a);
            c.minCurve.m_Curve.clear();
            c.minCurve.m_Curve.push_back(AnimationCurve::Keyframe{0.0f, -1.0f, 1.0f, 1.0f});
            c.minCurve.m_Curve.push_back(AnimationCurve::Keyframe{1.0f, 0.0f, 1.0f, 1.0f});
            c.maxCurve.m_Curve.clear();
            c.maxCurve.m_Curve.push_back(AnimationCurve::Keyframe{0.0f, 2.0f, 0.0f, -2.0f});
            c.maxCurve.m_Curve.push_back(AnimationCurve::Keyframe{0.5f, 1.0f, 0.0f, 0.0f});
            c.maxCurve.m_Curve.push_back(AnimationCurve::Keyframe{1.0f, 3.0f, 2.0f, 0.0f});
            c.minCurve.InvalidateCache();
            c.maxCurve.InvalidateCache();
            c.Rebuild();
        }
        streams = ParticleStreams::Create();
        streams->Reserve(kParticleCount);
        streams->Resize(kParticleCount);
        const std::vector<float> ages = RandomValues(kParticleCount, 0.0f, 100.0f, 21);
        for (uint32_t i = 0; i < kParticleCount; ++i)
        {
            streams->agePercent[i] = ages[i];
            streams->randomSeed[i] = i * 2654435761u;
            streams->animatedVelocity.x[i] = streams->animatedVelocity.y[i] = streams->animatedVelocity.z[i] = 0.0f;
        }
    }
    ~VelocityBench() { streams->Release(); }
    VelocityBench(const VelocityBench&) = delete;
    VelocityBench& operator=(const VelocityBench&) = delete;

    ParticleSystemMainState mainState;
    ParticleSystemState systemState;
    VelocityModule module;
    ParticleStreams* streams;
};

void BM_VelocityModule_UpdateTwoCurves(benchmark::State& state)
{
    VelocityBench bench;
    if (!(bench.module.x.isOptimized && bench.module.y.isOptimized && bench.module.z.isOptimized))
    {
        state.SkipWithError("the curves have no fast forms");
        return;
    }
    for (auto _ : state)
    {
        bench.module.Update(bench.mainState, bench.systemState, *bench.streams, 0, kParticleCount);
        benchmark::DoNotOptimize(bench.streams->animatedVelocity.x.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticleCount);
}
BENCHMARK(BM_VelocityModule_UpdateTwoCurves);

float HornerAt(const OptimizedCurve& c, float t)
{
    const float* s = c.splitTime < t ? c.segment1 : c.segment0;
    const float x = c.splitTime < t ? t - c.splitTime : t;
    return ((s[0] * x + s[1]) * x + s[2]) * x + s[3];
}

// The anchor: one particle at a time, the same three draws from the seed, the same two cubics per
// axis and blend, the same adds.
void BM_PlainVelocityLoop(benchmark::State& state)
{
    VelocityBench bench;
    ParticleStreams& s = *bench.streams;
    const MinMaxCurve* axes[3] = {&bench.module.x, &bench.module.y, &bench.module.z};
    float* out[3] = {s.animatedVelocity.x.data, s.animatedVelocity.y.data, s.animatedVelocity.z.data};
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kParticleCount; ++i)
        {
            const float t = s.agePercent[i] * 0.01f;
            Rand random(s.randomSeed[i] + kVelocityRandomOffset);
            const float rz = random.GetFloat();
            const float ry = random.GetFloat();
            const float rx = random.GetFloat();
            const float r[3] = {rx, ry, rz};
            for (int a = 0; a < 3; ++a)
            {
                const float hi = HornerAt(axes[a]->optimizedMax, t);
                const float lo = HornerAt(axes[a]->optimizedMin, t);
                out[a][i] += lo + (hi - lo) * r[a];
            }
        }
        benchmark::DoNotOptimize(s.animatedVelocity.x.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticleCount);
}
BENCHMARK(BM_PlainVelocityLoop);
} // namespace
