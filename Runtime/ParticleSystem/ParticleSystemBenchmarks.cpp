// The particle hot paths beside their anchors in the same binary: a two-curve MinMaxCurve evaluated
// four particles at a time beside a plain loop of the same Horner cubics and blend, and the bounds'
// particle pass beside a scalar minimum and maximum over the positions.

#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/ParticleBounds.h"

#include <benchmark/benchmark.h>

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
} // namespace
