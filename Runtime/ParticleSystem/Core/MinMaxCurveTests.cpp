#include "Runtime/ParticleSystem/Core/MinMaxCurve.h"

#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/TypeTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
struct KeySpec
{
    float time, value, inSlope, outSlope;
};

AnimationCurve MakeCurve(std::initializer_list<KeySpec> keys)
{
    AnimationCurve curve;
    for (const KeySpec& k : keys)
        curve.m_Curve.push_back(AnimationCurve::Keyframe{k.time, k.value, k.inSlope, k.outSlope});
    curve.InvalidateCache();
    return curve;
}

MinMaxCurve MakeValue(int16_t state, float scalar, const AnimationCurve& max, const AnimationCurve& min)
{
    MinMaxCurve value;
    value.minMaxState = state;
    value.scalar = scalar;
    value.maxCurve = max;
    value.minCurve = min;
    value.Rebuild();
    return value;
}

const AnimationCurve kHump = MakeCurve({{0.0f, 0.0f, 0.0f, 0.0f}, {0.5f, 1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}});

float HornerOf(const float* s, float x)
{
    return ((s[0] * x + s[1]) * x + s[2]) * x + s[3];
}
} // namespace

TEST(ParticleRandom, FirstDrawOfTheSeededGeneratorIsStablePerSeedAndOffset)
{
    // 0x714ACB3F ^ (0x714ACB3F >> 19) = 0x714AC516, low 23 bits 4900118, over 8388607.
    EXPECT_FLOAT_EQ(4900118.0f / 8388607.0f, ParticleRandom01(0, 0));
    EXPECT_EQ(ParticleRandom01(7, 11), ParticleRandom01(7, 11));
    EXPECT_EQ(ParticleRandom01(7, 11), Random01FromSeed(18));
    EXPECT_NE(ParticleRandom01(7, 11), ParticleRandom01(7, 12));
    for (uint32_t seed : {0u, 1u, 0xFFFFFFFFu, 123456789u})
    {
        const float r = Random01FromSeed(seed);
        EXPECT_GE(r, 0.0f);
        EXPECT_LE(r, 1.0f);
    }
}

TEST(MinMaxCurve, DefaultIsOneAndModesCombineTheFastForms)
{
    MinMaxCurve value;
    EXPECT_FALSE(value.isOptimized) << "the owner rebuilds";
    EXPECT_EQ(1.0f, value.Evaluate(0.3f, 0.7f));
    value.Rebuild();
    ASSERT_TRUE(value.isOptimized);
    EXPECT_EQ(1.0f, value.optimizedMax.Evaluate(0.5f));
    EXPECT_EQ(1.0f, value.optimizedMin.Evaluate(0.5f)) << "the lower form is built from maxCurve in mode 0";

    value.minMaxState = kMinMaxStateTwoCurves;
    value.Rebuild();
    EXPECT_EQ(0.0f, value.optimizedMin.Evaluate(0.5f));
    EXPECT_FLOAT_EQ(0.25f, value.Evaluate(0.9f, 0.25f));

    // Mode 1: r has no effect; mode 3: between the scaled first keys whatever t is.
    MinMaxCurve curve = MakeValue(kMinMaxStateCurve, 2.0f, kHump, kHump);
    EXPECT_FLOAT_EQ(2.0f, curve.Evaluate(0.5f, 0.0f));
    EXPECT_EQ(curve.Evaluate(0.3f, 0.0f), curve.Evaluate(0.3f, 1.0f));
    MinMaxCurve two = MakeValue(kMinMaxStateTwoScalars, 2.0f, MakeCurve({{0, 5, 0, 0}}), MakeCurve({{0, 1, 0, 0}}));
    EXPECT_FLOAT_EQ(2.0f, two.Evaluate(0.9f, 0.0f));
    EXPECT_FLOAT_EQ(10.0f, two.Evaluate(0.1f, 1.0f));
    EXPECT_FLOAT_EQ(6.0f, two.Evaluate(0.5f, 0.5f));
}

TEST(MinMaxCurve, TwoConstantsWithoutKeysCountTheMissingKeyAsZero)
{
    MinMaxCurve value;
    value.minMaxState = kMinMaxStateTwoScalars;
    value.scalar = 3.0f;
    value.maxCurve.m_Curve.clear();
    value.minCurve.m_Curve.clear();
    value.Rebuild();
    EXPECT_EQ(0.0f, value.Evaluate(0.5f, 0.5f));
    value.maxCurve = MakeCurve({{0, 2, 0, 0}});
    value.Rebuild();
    EXPECT_FLOAT_EQ(3.0f, value.Evaluate(0.5f, 0.5f)) << "only the lower key is missing";
}

TEST(MinMaxCurve, ThreeKeysSplitAtTheMiddleKey)
{
    const AnimationCurve curve =
        MakeCurve({{0.0f, 0.0f, 0.0f, 1.0f}, {0.3f, 2.0f, 0.0f, 0.0f}, {1.0f, 1.0f, -1.0f, 0.0f}});
    OptimizedCurve form;
    ASSERT_TRUE(BuildOptimizedCurve(form, curve, 1.0f));
    EXPECT_EQ(0.3f, form.splitTime);
    EXPECT_EQ(HornerOf(form.segment0, 0.3f), form.Evaluate(0.3f));
    EXPECT_EQ(HornerOf(form.segment1, 0.30001f - 0.3f), form.Evaluate(0.30001f));
    // The fast form agrees with the curve's own evaluation.
    for (float t : {0.0f, 0.1f, 0.3f, 0.6f, 1.0f})
        EXPECT_NEAR(curve.Evaluate(t), form.Evaluate(t), 1e-5f) << t;
}

TEST(MinMaxCurve, FastFormShapeTest)
{
    struct Case
    {
        const char* name;
        AnimationCurve curve;
        bool optimizable;
    };
    const Case cases[] = {
        {"four keys", MakeCurve({{0, 0, 0, 0}, {0.2f, 1, 0, 0}, {0.6f, 1, 0, 0}, {1, 0, 0, 0}}), false},
        {"ends at 0.999", MakeCurve({{0, 0, 0, 0}, {0.999f, 1, 0, 0}}), false},
        {"starts at 0.00005", MakeCurve({{0.00005f, 0, 0, 0}, {1, 1, 0, 0}}), true},
        {"one key anywhere", MakeCurve({{0.5f, 3, 0, 0}}), true},
        {"no keys", MakeCurve({}), true},
    };
    for (const Case& c : cases)
    {
        OptimizedCurve form;
        form.splitTime = 42.0f;
        EXPECT_EQ(c.optimizable, BuildOptimizedCurve(form, c.curve, 2.0f)) << c.name;
        if (!c.optimizable)
        {
            EXPECT_EQ(42.0f, form.splitTime) << c.name << ": untouched";
        }
    }
    MinMaxCurve value = MakeValue(kMinMaxStateCurve, 1.0f, cases[0].curve, cases[0].curve);
    EXPECT_FALSE(value.isOptimized);
    EXPECT_FLOAT_EQ(value.maxCurve.Evaluate(0.4f), value.Evaluate(0.4f, 0.5f)) << "the slow path";
    OptimizedCurve single;
    BuildOptimizedCurve(single, cases[3].curve, 2.0f);
    EXPECT_EQ(6.0f, single.Evaluate(0.1f));
    EXPECT_EQ(6.0f, single.Evaluate(0.9f));
}

TEST(MinMaxCurve, SetCurveConstantDropsNonFiniteKeysAndBuildsUnscaled)
{
    AnimationCurve curve;
    OptimizedCurve form;
    SetCurveConstant(curve, form, 4.0f);
    ASSERT_EQ(2, curve.GetKeyCount());
    EXPECT_EQ(4.0f, form.Evaluate(0.7f));
    SetCurveConstant(curve, form, __builtin_nanf(""));
    EXPECT_EQ(0, curve.GetKeyCount());
    EXPECT_EQ(0.0f, form.Evaluate(0.7f));
    SetCurveLinearRamp(curve, form);
    EXPECT_FLOAT_EQ(0.25f, form.Evaluate(0.25f));
}

TEST(MinMaxCurve, ValueRangeFindsTheHumpAndKeepsOrderForNegativeScalars)
{
    EXPECT_EQ(std::make_pair(0.0f, 2.0f), MakeValue(kMinMaxStateCurve, 2.0f, kHump, kHump).GetValueRange());
    const std::pair<float, float> negative = MakeValue(kMinMaxStateCurve, -2.0f, kHump, kHump).GetValueRange();
    EXPECT_EQ(0.0f, negative.first);
    EXPECT_EQ(-2.0f, negative.second) << "the ends are not swapped";
    // The lower curve counts only in the modes that read it.
    const AnimationCurve low = MakeCurve({{0, -3, 0, 0}, {1, -3, 0, 0}});
    EXPECT_EQ(0.0f, MakeValue(kMinMaxStateCurve, 1.0f, kHump, low).GetValueRange().first);
    EXPECT_EQ(-3.0f, MakeValue(kMinMaxStateTwoCurves, 1.0f, kHump, low).GetValueRange().first);
    // A curve of one key has its value alone for its range.
    const AnimationCurve single = MakeCurve({{0.4f, 3.0f, 0, 0}});
    EXPECT_EQ(std::make_pair(6.0f, 6.0f), MakeValue(kMinMaxStateCurve, 2.0f, single, single).GetValueRange());
    // A segment's turn counts inside it only: 4t(1 - t) peaks at 1 between its keys, while
    // -t^3 + 1.5t^2 + 6t rises from 0 to 6.5 and turns at -1 and 2, outside its keys.
    const AnimationCurve inside = MakeCurve({{0, 0, 0, 4}, {1, 0, -4, 0}});
    const AnimationCurve outside = MakeCurve({{0, 0, 0, 6}, {1, 6.5f, 6, 0}});
    EXPECT_EQ(std::make_pair(0.0f, 1.0f), MakeValue(kMinMaxStateCurve, 1.0f, inside, inside).GetValueRange());
    EXPECT_EQ(std::make_pair(0.0f, 6.5f), MakeValue(kMinMaxStateCurve, 1.0f, outside, outside).GetValueRange());
    // A stepped segment adds its left key only: the right key is never reached inside the range.
    const AnimationCurve stepped = MakeCurve({{0, 1, 0, __builtin_inff()}, {1, 5, 0, 0}});
    EXPECT_EQ(std::make_pair(1.0f, 1.0f), MakeValue(kMinMaxStateCurve, 1.0f, stepped, stepped).GetValueRange());
}

TEST(PolynomialCurve, SegmentsCoverTheWholeLife)
{
    PolynomialCurve form;
    form.Build(MakeCurve({{0.2f, 1.0f, 0, 0}, {0.7f, 3.0f, 0, 0}}), 2.0f);
    ASSERT_EQ(3, form.segmentCount);
    EXPECT_EQ(0.2f, form.segmentEndTimes[0]);
    EXPECT_EQ(0.7f, form.segmentEndTimes[1]);
    EXPECT_EQ(1.01f, form.segmentEndTimes[2]);
    EXPECT_EQ(2.0f, form.Evaluate(0.1f));
    EXPECT_EQ(6.0f, form.Evaluate(0.9f));
    EXPECT_NEAR(4.0f, form.Evaluate(0.45f), 1e-5f);

    PolynomialCurve keys;
    const AnimationCurve three =
        MakeCurve({{0.0f, 0.0f, 0.0f, 2.0f}, {0.5f, 1.0f, 1.0f, -1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}});
    keys.Build(three, 1.0f);
    ASSERT_EQ(2, keys.segmentCount);
    EXPECT_EQ(HornerOf(keys.segments[0], 0.5f), keys.Evaluate(0.5f));
    EXPECT_EQ(HornerOf(keys.segments[1], 0.5001f - 0.5f), keys.Evaluate(0.5001f));
    // The four-lane search gives the same values.
    const float t[4] = {0.1f, 0.5f, 0.5001f, 1.0f};
    float four[4];
    keys.Evaluate4(t, four);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(keys.Evaluate(t[lane]), four[lane]) << lane;

    // Built again from one key, then from none, the same form is one constant segment over all
    // time, past its end too: nothing of the two segments before is left.
    for (const bool oneKey : {true, false})
    {
        keys.Build(oneKey ? MakeCurve({{0.3f, 4.0f, 0, 0}}) : MakeCurve({}), 0.5f);
        const float expected = oneKey ? 2.0f : 0.0f;
        EXPECT_EQ(1, keys.segmentCount) << oneKey;
        for (const float at : {0.0f, 0.2f, 0.75f, 1.5f})
            EXPECT_EQ(expected, keys.Evaluate(at)) << oneKey << " at " << at;
    }

    // A stepped pair is a constant of the left value.
    PolynomialCurve stepped;
    stepped.Build(MakeCurve({{0, 1, 0, __builtin_inff()}, {1, 5, 0, 0}}), 1.0f);
    EXPECT_EQ(1.0f, stepped.Evaluate(0.99f));
}

TEST(PolynomialCurve, RepresentableUpToEightSegments)
{
    AnimationCurve inner;
    AnimationCurve full;
    for (int i = 0; i < 9; ++i)
    {
        full.m_Curve.push_back(AnimationCurve::Keyframe{float(i) / 8.0f, float(i), 0, 0});
        inner.m_Curve.push_back(AnimationCurve::Keyframe{0.1f + 0.1f * float(i), float(i), 0, 0});
    }
    EXPECT_TRUE(PolynomialCurve::IsRepresentable(full));
    EXPECT_FALSE(PolynomialCurve::IsRepresentable(inner)) << "eight key segments and two ends";
    EXPECT_TRUE(PolynomialCurve::IsRepresentable(MakeCurve({})));

    // The integral ranges of a value that is neither optimized nor representable stay empty.
    MinMaxCurve value = MakeValue(kMinMaxStateCurve, 1.0f, inner, inner);
    ASSERT_FALSE(value.isOptimized);
    EXPECT_EQ(std::make_pair(0.0f, 0.0f), value.GetIntegralRange());
    EXPECT_EQ(std::make_pair(0.0f, 0.0f), value.GetDoubleIntegralRange());
    // The lower curve decides only in the mode that reads it.
    const struct
    {
        int16_t state;
        const AnimationCurve* max;
        const AnimationCurve* min;
        bool representable;
    } pairs[] = {{kMinMaxStateCurve, &full, &inner, true},      {kMinMaxStateCurve, &inner, &full, false},
                 {kMinMaxStateTwoCurves, &full, &full, true},   {kMinMaxStateTwoCurves, &full, &inner, false},
                 {kMinMaxStateTwoCurves, &inner, &full, false}};
    for (const auto& c : pairs)
    {
        const MinMaxCurve pair = MakeValue(c.state, 1.0f, *c.max, *c.min);
        EXPECT_EQ(c.representable, pair.IsPolynomialRepresentable(c.state))
            << c.state << (c.max == &full ? " full" : " inner") << (c.min == &full ? " full" : " inner");
    }
    // Nine keys from 0 to 1 integrate through the polynomial form.
    MinMaxCurve ramp = MakeValue(kMinMaxStateCurve, 1.0f, full, full);
    ASSERT_FALSE(ramp.isOptimized);
    EXPECT_GT(ramp.GetIntegralRange().second, 0.0f);
}

TEST(MinMaxCurve, IntegralsOfTheConstantOne)
{
    MinMaxCurve one;
    one.Rebuild();
    OptimizedCurve single = one.optimizedMax;
    single.Integrate();
    EXPECT_FLOAT_EQ(1.0f, single.EvaluateIntegral(1.0f));
    EXPECT_FLOAT_EQ(0.5f, single.EvaluateIntegral(0.5f));
    EXPECT_EQ(std::make_pair(0.0f, 1.0f), one.GetIntegralRange());
    const std::pair<float, float> twice = one.GetDoubleIntegralRange();
    EXPECT_EQ(0.0f, twice.first);
    EXPECT_FLOAT_EQ(0.5f, twice.second);

    PolynomialCurvePair pair;
    one.BuildPolynomialCurves(pair, 1.0f, kMinMaxStateScalar);
    EXPECT_EQ(1.01f, pair.max.segmentEndTimes[0]);
    IntegratePolynomialPair(pair);
    const std::pair<float, float> exact = pair.max.GetIntegralRange();
    EXPECT_EQ(0.0f, exact.first);
    EXPECT_FLOAT_EQ(1.01f, exact.second) << "the range reaches the value at the last end time";

    PolynomialCurvePair doubled;
    one.BuildPolynomialCurves(doubled, 1.0f, kMinMaxStateScalar);
    DoubleIntegratePolynomialPair(doubled);
    EXPECT_FLOAT_EQ(0.125f, doubled.max.EvaluateDoubleIntegral(0.5f));
}

TEST(MinMaxCurve, IntegralOfACurvePastEightSegmentsComesFromItsKeys)
{
    // Ten flat keys inside (0, 1) make eleven segments: no closed form holds them, and Simpson's
    // rule is exact on the constant they draw.
    AnimationCurve three;
    AnimationCurve one;
    for (int i = 0; i < 10; ++i)
    {
        three.m_Curve.push_back(AnimationCurve::Keyframe{0.05f + 0.1f * float(i), 3.0f, 0, 0});
        one.m_Curve.push_back(AnimationCurve::Keyframe{0.05f + 0.1f * float(i), 1.0f, 0, 0});
    }
    three.InvalidateCache();
    one.InvalidateCache();
    struct Case
    {
        int16_t state;
        float t, max, min;
    };
    // scalar 2: max = 2 * 3 * t; min = 2 * 1 * t where the mode reads the min curve, else max.
    const Case cases[] = {
        {kMinMaxStateCurve, 0.5f, 3.0f, 3.0f},
        {kMinMaxStateCurve, 1.0f, 6.0f, 6.0f},
        {kMinMaxStateTwoCurves, 0.5f, 3.0f, 1.0f},
        {kMinMaxStateTwoCurves, 0.25f, 1.5f, 0.5f},
    };
    for (const Case& c : cases)
    {
        const MinMaxCurve value = MakeValue(c.state, 2.0f, three, one);
        ASSERT_FALSE(value.IsPolynomialRepresentable(c.state));
        MinMaxCurveIntegral integral;
        integral.Build(value, true);
        EXPECT_EQ(MinMaxCurveIntegral::kSourceKeys, integral.source);
        float max = -1.0f;
        float min = -1.0f;
        integral.Evaluate(c.t, max, min);
        EXPECT_NEAR(c.max, max, 1e-4f) << c.state << " at " << c.t;
        EXPECT_NEAR(c.min, min, 1e-4f) << c.state << " at " << c.t;
    }
}

TEST(MinMaxCurve, DoubleIntegralCarriesTheSplitAcrossSegments)
{
    // Constant 2 over two segments split at 0.3: the second integral is t^2 at every t.
    const AnimationCurve curve = MakeCurve({{0, 2, 0, 0}, {0.3f, 2, 0, 0}, {1, 2, 0, 0}});
    OptimizedCurve form;
    ASSERT_TRUE(BuildOptimizedCurve(form, curve, 1.0f));
    OptimizedCurve first = form;
    first.Integrate();
    form.DoubleIntegrate();
    for (float t : {0.1f, 0.3f, 0.6f, 1.0f})
    {
        EXPECT_NEAR(2.0f * t, first.EvaluateIntegral(t), 1e-6f) << t;
        EXPECT_NEAR(t * t, form.EvaluateDoubleIntegral(t), 1e-6f) << t;
    }
    PolynomialCurve poly;
    poly.Build(curve, 1.0f);
    poly.DoubleIntegrate();
    EXPECT_NEAR(0.36f, poly.EvaluateDoubleIntegral(0.6f), 1e-6f);
}

TEST(MinMaxCurve, IntegralRangeFindsTheTurnOfASignChange)
{
    // 1 - 2t: the integral t - t^2 peaks at t = 0.5 with 0.25 and returns to 0 at t = 1.
    const AnimationCurve line = MakeCurve({{0, 1, -2, -2}, {1, -1, -2, -2}});
    MinMaxCurve value = MakeValue(kMinMaxStateCurve, 1.0f, line, line);
    ASSERT_TRUE(value.isOptimized);
    const std::pair<float, float> range = value.GetIntegralRange();
    EXPECT_NEAR(0.0f, range.first, 1e-6f);
    EXPECT_NEAR(0.25f, range.second, 1e-6f);
    value.isOptimized = false;
    const std::pair<float, float> polynomial = value.GetIntegralRange();
    EXPECT_NEAR(0.25f, polynomial.second, 1e-6f) << "the same turn through the integrable form";

    // 1 up to the middle key, then 1 - 4(t - 0.5): the integral turns in the second segment, at
    // t = 0.75, with 0.5 + 0.25 - 2 x 0.25^2 = 0.625, and ends at 0.5.
    const AnimationCurve late = MakeCurve({{0, 1, 0, 0}, {0.5f, 1, 0, -4}, {1, -1, -4, 0}});
    MinMaxCurve split = MakeValue(kMinMaxStateCurve, 1.0f, late, late);
    ASSERT_TRUE(split.isOptimized);
    for (const bool fastForm : {true, false})
    {
        split.isOptimized = fastForm;
        const std::pair<float, float> turned = split.GetIntegralRange();
        EXPECT_NEAR(0.0f, turned.first, 1e-6f) << fastForm;
        EXPECT_NEAR(0.625f, turned.second, 1e-5f) << fastForm;
    }
}

TEST(MinMaxCurve, CubicRootsInDoublePrecision)
{
    struct Case
    {
        float a, b, c, d;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {1, -6, 11, -6, {1, 2, 3}},   // three real roots
        {1, 0, 0, -8, {2}},           // one real root, the quadratic rest has none
        {1, 0, 1, -2, {1}},           // one real root from both cube roots of Cardano's form
        {0, 1, -3, 2, {1, 2}},        // quadratic
        {0, 0, 2, -1, {0.5}},         // linear
        {0, 0, 0, 1, {}},             // constant
    };
    for (const Case& c : cases)
    {
        double roots[3];
        const int count = minmax_kernels::CubicRoots(c.a, c.b, c.c, c.d, roots);
        std::vector<double> found(roots, roots + count);
        std::sort(found.begin(), found.end());
        ASSERT_EQ(c.expected.size(), found.size()) << c.a << " " << c.b << " " << c.c << " " << c.d;
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_NEAR(c.expected[i], found[i], 1e-9);
    }
}

TEST(MinMaxCurve, FourLaneEvaluationMatchesItsScalarTwinBitForBit)
{
    const AnimationCurve upper = MakeCurve({{0.0f, 0.5f, 0.0f, 3.0f}, {0.4f, 2.0f, 1.0f, -2.0f}, {1.0f, 0.1f, 0.5f, 0.0f}});
    MinMaxCurve value = MakeValue(kMinMaxStateTwoCurves, 1.7f, upper, kHump);
    ASSERT_TRUE(value.isOptimized);
    for (int group = 0; group < 64; ++group)
    {
        float t[4];
        float r[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            t[lane] = Random01FromSeed(uint32_t(group * 4 + lane));
            r[lane] = Random01FromSeed(uint32_t(1000 + group * 4 + lane));
        }
        t[0] = group == 0 ? 0.4f : t[0];
        float simd[4];
        float scalar[4];
        minmax_kernels::EvaluateOptimized4Simd(value.optimizedMax, value.optimizedMin, t, r, simd);
        minmax_kernels::EvaluateOptimized4Scalar(value.optimizedMax, value.optimizedMin, t, r, scalar);
        float through[4];
        value.Evaluate4(t, r, through);
        for (int lane = 0; lane < 4; ++lane)
        {
            EXPECT_EQ(std::bit_cast<uint32_t>(scalar[lane]), std::bit_cast<uint32_t>(simd[lane]));
            EXPECT_EQ(value.Evaluate(t[lane], r[lane]), through[lane]);
        }
    }
}

TEST(MinMaxCurve, FourLanesOfTheSlowFormsMatchLaneByLaneEvaluation)
{
    // Nine keys inside 0..1 cannot take the fast forms, so the curve modes go lane by lane; their
    // first keys differ from the values in the middle, so a shortcut through the first keys shows.
    AnimationCurve upper;
    AnimationCurve lower;
    for (int i = 0; i < 9; ++i)
    {
        upper.m_Curve.push_back(AnimationCurve::Keyframe{0.1f + 0.1f * float(i), 1.0f + float(i % 3), 0, 0});
        lower.m_Curve.push_back(AnimationCurve::Keyframe{0.1f + 0.1f * float(i), -float(i % 2), 0, 0});
    }
    upper.InvalidateCache();
    lower.InvalidateCache();
    const int16_t states[] = {kMinMaxStateScalar, kMinMaxStateCurve, kMinMaxStateTwoCurves, kMinMaxStateTwoScalars};
    const float t[4] = {0.0f, 0.35f, 0.62f, 1.0f};
    const float r[4] = {0.25f, 0.9f, 0.0f, 1.0f};
    for (int16_t state : states)
    {
        const MinMaxCurve value = MakeValue(state, 1.5f, upper, lower);
        if (state == kMinMaxStateCurve || state == kMinMaxStateTwoCurves)
        {
            ASSERT_FALSE(value.isOptimized) << "state " << state;
        }
        float four[4];
        value.Evaluate4(t, r, four);
        MinMaxCurveCaches caches;
        float fourCached[4];
        value.Evaluate4(t, r, fourCached, caches);
        for (int lane = 0; lane < 4; ++lane)
        {
            EXPECT_EQ(value.Evaluate(t[lane], r[lane]), four[lane]) << "state " << state << " lane " << lane;
            EXPECT_EQ(value.Evaluate(t[lane], r[lane]), fourCached[lane]) << "state " << state << " lane " << lane;
        }
    }
    // Two constants read the first keys: 1.5 * (0 + 0.25 * (1 - 0)) in the first lane.
    const MinMaxCurve constants = MakeValue(kMinMaxStateTwoScalars, 1.5f, upper, lower);
    float four[4];
    constants.Evaluate4(t, r, four);
    EXPECT_FLOAT_EQ(0.375f, four[0]);
    EXPECT_FLOAT_EQ(1.5f, four[3]);
}

TEST(MinMaxCurve, StoredFormRoundTripsAndReadsRebuildTheFastForms)
{
    MinMaxCurve source = MakeValue(kMinMaxStateTwoCurves, 3.0f, kHump, MakeCurve({{0, 1, 0, 0}}));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteValueToVector(source, bytes));
    // scalar, two curves (count, keys of 16 bytes, three ints), the mode and two bytes of padding.
    EXPECT_EQ(4u + (4 + 3 * 16 + 12) + (4 + 16 + 12) + 2 + 2, bytes.size());
    int16_t mode;
    memcpy(&mode, bytes.data() + bytes.size() - 4, 2);
    EXPECT_EQ(kMinMaxStateTwoCurves, mode);

    MinMaxCurve read;
    ASSERT_FALSE(read.isOptimized);
    ASSERT_TRUE(ReadValueFromVector(read, bytes));
    EXPECT_TRUE(read.isOptimized);
    EXPECT_EQ(3.0f, read.scalar);
    EXPECT_EQ(3, read.maxCurve.GetKeyCount());
    EXPECT_FLOAT_EQ(3.0f, read.optimizedMax.Evaluate(0.5f)) << "built with the scalar read";
    EXPECT_FLOAT_EQ(source.Evaluate(0.25f, 0.5f), read.Evaluate(0.25f, 0.5f));

    TypeTree tree(kMemTypeTree);
    GenerateValueTypeTree(source, tree);
    std::vector<std::string> names;
    for (int i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, i);
        if (node.GetNode().m_Depth == 1)
            names.push_back(std::string(node.Name()) + ":" + node.Type());
    }
    EXPECT_EQ((std::vector<std::string>{"scalar:float", "maxCurve:AnimationCurve", "minCurve:AnimationCurve",
                                        "minMaxState:SInt16"}),
              names);
}
