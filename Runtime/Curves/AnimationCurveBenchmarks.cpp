// The curve and gradient hot paths beside their anchors in the same binary: a cached curve
// evaluation beside a plain Hermite evaluation of the same segment, and the four-wide gradient
// evaluation beside four evaluations by the scalar rule. Times come from a small ring so that
// nothing folds and every curve evaluation stays inside one cached segment.

// goal BM_AnimationCurve_EvaluateCacheHit <= 1.5 x BM_PlainHermite_Evaluate
// goal BM_Gradient_Evaluate4 <= 1.5 x BM_Gradient_EvaluateScalarRuleTimesFour

#include "Runtime/Curves/AnimationCurve.h"
#include "Runtime/Curves/Gradient.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
constexpr int kTimeRingSize = 256;

struct TimeRing
{
    float times[kTimeRingSize];
};

TimeRing MakeTimeRing(float low, float high, unsigned seed)
{
    TimeRing ring;
    std::mt19937 engine(seed);
    std::uniform_real_distribution<float> distribution(low, high);
    for (float& t : ring.times)
        t = distribution(engine);
    return ring;
}

AnimationCurve MakeBenchCurve()
{
    AnimationCurve curve;
    const Keyframe keys[] = {{0.0f, 0.0f, 0.0f, 1.5f}, {1.0f, 2.0f, -0.5f, -0.5f}, {2.0f, 1.0f, 2.0f, 0.0f}};
    for (const Keyframe& key : keys)
        curve.AddKey(key);
    return curve;
}

// The textbook evaluation of one Hermite segment, with nothing cached.
float PlainHermite(const Keyframe& left, const Keyframe& right, float time)
{
    const float dt = right.time - left.time;
    const float s = (time - left.time) / dt;
    const float s2 = s * s;
    const float s3 = s2 * s;
    return (2.0f * s3 - 3.0f * s2 + 1.0f) * left.value + (s3 - 2.0f * s2 + s) * left.outSlope * dt +
           (s3 - s2) * right.inSlope * dt + (-2.0f * s3 + 3.0f * s2) * right.value;
}

Gradient MakeBenchGradient()
{
    Gradient g;
    g.Construct();
    const GradientColorKey colors[] = {{ColorRGBA(1, 0, 0, 1), 0.0f},   {ColorRGBA(1, 1, 0, 1), 0.2f},
                                       {ColorRGBA(0, 1, 0, 1), 0.45f},  {ColorRGBA(0, 1, 1, 1), 0.6f},
                                       {ColorRGBA(0, 0, 1, 1), 0.8f},   {ColorRGBA(1, 0, 1, 1), 1.0f}};
    const GradientAlphaKey alphas[] = {{1.0f, 0.0f}, {0.3f, 0.5f}, {0.8f, 0.9f}, {0.0f, 1.0f}};
    g.SetKeys(colors, 6, alphas, 4);
    return g;
}

void BM_AnimationCurve_EvaluateCacheHit(benchmark::State& state)
{
    const AnimationCurve curve = MakeBenchCurve();
    const TimeRing ring = MakeTimeRing(1.0f, 1.999f, 3);
    curve.Evaluate(1.5f);
    int index = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(curve.Evaluate(ring.times[index]));
        index = (index + 1) & (kTimeRingSize - 1);
    }
}
BENCHMARK(BM_AnimationCurve_EvaluateCacheHit);

void BM_PlainHermite_Evaluate(benchmark::State& state)
{
    const AnimationCurve curve = MakeBenchCurve();
    const TimeRing ring = MakeTimeRing(1.0f, 1.999f, 3);
    const Keyframe left = curve.GetKey(1);
    const Keyframe right = curve.GetKey(2);
    int index = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(PlainHermite(left, right, ring.times[index]));
        index = (index + 1) & (kTimeRingSize - 1);
    }
}
BENCHMARK(BM_PlainHermite_Evaluate);

void BM_Gradient_Evaluate4(benchmark::State& state)
{
    const Gradient g = MakeBenchGradient();
    const TimeRing ring = MakeTimeRing(0.0f, 1.0f, 7);
    int index = 0;
    for (auto _ : state)
    {
        ColorRGBA32 colors[4];
        g.Evaluate4(ring.times + index, colors);
        benchmark::DoNotOptimize(colors);
        index = (index + 4) & (kTimeRingSize - 1);
    }
}
BENCHMARK(BM_Gradient_Evaluate4);

void BM_Gradient_EvaluateScalarRuleTimesFour(benchmark::State& state)
{
    const Gradient g = MakeBenchGradient();
    const TimeRing ring = MakeTimeRing(0.0f, 1.0f, 7);
    int index = 0;
    for (auto _ : state)
    {
        ColorRGBA32 colors[4];
        for (int lane = 0; lane < 4; ++lane)
            colors[lane] = g.Evaluate(ring.times[index + lane]);
        benchmark::DoNotOptimize(colors);
        index = (index + 4) & (kTimeRingSize - 1);
    }
}
BENCHMARK(BM_Gradient_EvaluateScalarRuleTimesFour);
}
