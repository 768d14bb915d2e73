#include "Runtime/ParticleSystem/Modules/EmissionModule.h"

#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"
#include "Runtime/ParticleSystem/Modules/Testing/ParticleModuleStoredForms.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace
{
// A straight line through (0, v0) and (1, v1), as a rate curve's shape.
AnimationCurve EmissionLine(float v0, float v1)
{
    AnimationCurve curve;
    const float slope = v1 - v0;
    curve.m_Curve.push_back(AnimationCurve::Keyframe{0.0f, v0, slope, slope});
    curve.m_Curve.push_back(AnimationCurve::Keyframe{1.0f, v1, slope, slope});
    curve.InvalidateCache();
    return curve;
}

// A state whose generator is the same as a fresh Rand(seed), so that a test can follow its draws.
EmissionState EmissionStateSeeded(uint32_t seed)
{
    EmissionState state;
    state.random = Rand(seed);
    return state;
}

bool SameGenerator(const Rand& a, const Rand& b)
{
    uint32_t sa[4], sb[4];
    a.GetState(sa);
    b.GetState(sb);
    return sa[0] == sb[0] && sa[1] == sb[1] && sa[2] == sb[2] && sa[3] == sb[3];
}
} // namespace

TEST(EmissionModule, RateOverTimeCarriesFractionsFromStepToStep)
{
    EmissionModule module;
    EmissionState state = EmissionStateSeeded(3);
    struct Step
    {
        float t0, t1;
        int32_t count;
        float accumulator;
    };
    // 10 per second in steps of 0.25 s, then a step that wraps past the end of a 5 s loop: 0.125 s
    // of the new loop plus 0.125 s of the old one's tail.
    const Step steps[] = {{0.0f, 0.25f, 2, 0.5f}, {0.25f, 0.5f, 3, 0.0f}, {0.5f, 0.75f, 2, 0.5f},
                          {0.75f, 1.0f, 3, 0.0f}, {4.875f, 0.125f, 2, 0.5f}, {0.125f, 0.375f, 3, 0.0f}};
    Rand follow(3);
    for (const Step& step : steps)
    {
        int32_t rateCount = -1;
        EXPECT_EQ(step.count, CountEmissionOverTime(state, rateCount, module.data, step.t0, step.t1, 5.0f))
            << step.t0 << " to " << step.t1;
        EXPECT_EQ(step.count, rateCount);
        EXPECT_EQ(step.accumulator, state.accumulator);
        EXPECT_FLOAT_EQ(0.4f, state.interval);
        follow.Get();
        EXPECT_TRUE(SameGenerator(follow, state.random)) << "one draw per call";
    }

    // No rate: still one draw, and the spacing is one window.
    module.data.rateOverTime.SetScalar(0.0f);
    int32_t rateCount = -1;
    EXPECT_EQ(0, CountEmissionOverTime(state, rateCount, module.data, 1.0f, 1.25f, 5.0f));
    EXPECT_EQ(0, rateCount);
    EXPECT_EQ(1.0f, state.interval);
    follow.Get();
    EXPECT_TRUE(SameGenerator(follow, state.random));

    // Negative playback times count as 0.
    module.data.rateOverTime.SetScalar(10.0f);
    EmissionState fresh;
    EXPECT_EQ(2, CountEmissionOverTime(fresh, rateCount, module.data, -1.0f, 0.25f, 5.0f));
}

// A window whose carried count reaches exactly one particle emits it then and carries nothing, every
// window; half a particle carries into the next window. 4 and 2 per second in steps of 0.25 s.
TEST(EmissionModule, AWholeParticleIsEmittedInTheWindowItsCountReachesOne)
{
    struct Case
    {
        float rate;
        int32_t counts[4];
        float accumulators[4];
    };
    const Case cases[] = {
        {4.0f, {1, 1, 1, 1}, {0.0f, 0.0f, 0.0f, 0.0f}},
        {2.0f, {0, 1, 0, 1}, {0.5f, 0.0f, 0.5f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        EmissionModule module;
        module.data.rateOverTime.SetScalar(c.rate);
        EmissionState state = EmissionStateSeeded(3);
        for (int step = 0; step < 4; ++step)
        {
            const float t0 = 0.25f * float(step);
            int32_t rateCount = -1;
            EXPECT_EQ(c.counts[step], CountEmissionOverTime(state, rateCount, module.data, t0, t0 + 0.25f, 5.0f))
                << c.rate << " per second, step " << step;
            EXPECT_EQ(c.accumulators[step], state.accumulator) << c.rate << " per second, step " << step;
        }
    }
}

TEST(EmissionModule, RateCurvesAreTakenAtEachPiecesEnd)
{
    EmissionModule module;
    MinMaxCurve& rate = module.data.rateOverTime;
    rate.minMaxState = kMinMaxStateCurve;
    rate.scalar = 10.0f;
    rate.maxCurve = EmissionLine(0.0f, 1.0f);
    rate.Rebuild();
    struct Case
    {
        float t0, t1, loopLength;
        int32_t count;
    };
    // The rate is 10 per second times the normalised time at the end of the piece.
    const Case cases[] = {
        {2.0f, 2.5f, 5.0f, 2},   // 5 per second for 0.5 s
        {4.0f, 5.0f, 5.0f, 10},  // 10 per second at the end
        {4.5f, 1.0f, 5.0f, 7},   // 2 per second for 1 s plus 10 per second for the 0.5 s tail
        {0.0f, 0.0f, 5.0f, 0},   // an empty window
    };
    for (const Case& c : cases)
    {
        EmissionState state;
        int32_t rateCount = 0;
        EXPECT_EQ(c.count, CountEmissionOverTime(state, rateCount, module.data, c.t0, c.t1, c.loopLength))
            << c.t0 << " to " << c.t1;
    }

    // A curve below zero emits nothing; so does an infinite rate over an empty span (NaN).
    EXPECT_EQ(0.0f, EvaluateEmissionRate(MinMaxCurve(), 5.0f, 1.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f));
    rate.maxCurve = EmissionLine(-1.0f, -1.0f);
    rate.Rebuild();
    EXPECT_EQ(0.0f, EvaluateEmissionRate(rate, 5.0f, 1.0f, 1.0f, 0.5f));
    MinMaxCurve infinite;
    infinite.SetScalar(std::numeric_limits<float>::infinity());
    EXPECT_EQ(0.0f, EvaluateEmissionRate(infinite, 5.0f, 1.0f, 0.0f, 0.5f));
}

TEST(EmissionModule, BurstsFireInTheirWindowWithinTheirRange)
{
    EmissionModule module;
    EmissionData& data = module.data;
    data.rateOverTime.SetScalar(0.0f);
    data.m_BurstCount = 2;
    data.time[0] = 0.0f;
    data.time[1] = 5.0f; // exactly the loop length
    data.cnt[1] = 7;
    data.cntmax[1] = 7;
    struct Case
    {
        float t0, t1;
        int32_t count;
    };
    const Case cases[] = {
        {0.0f, 0.25f, 30},     // the first window holds time 0
        {0.25f, 0.5f, 0},      //
        {4.75f, 5.0f, 0},      // a window ending at the loop length leaves its burst out
        {4.875f, 0.125f, 37},  // a wrapped window holds both
        {4.99f, 0.0f, 7},      // [0, 0) is empty; the tail reaches past the loop's end
    };
    for (const Case& c : cases)
    {
        EmissionState state;
        int32_t rateCount = -1;
        EXPECT_EQ(c.count, CountEmissionOverTime(state, rateCount, data, c.t0, c.t1, 5.0f)) << c.t0 << " to " << c.t1;
        EXPECT_EQ(0, rateCount) << "bursts are not the rate's share";
    }

    // Equal ends still draw; a NaN time never fires; bursts past the count in use are ignored.
    EmissionState state = EmissionStateSeeded(9);
    Rand follow(9);
    data.time[1] = std::numeric_limits<float>::quiet_NaN();
    data.time[2] = 0.0f;
    EXPECT_EQ(30, CountBursts(state, data, 0.0f, 1.0f));
    follow.Get();
    EXPECT_TRUE(SameGenerator(follow, state.random));

    // A range covers both of its ends.
    data.m_BurstCount = 1;
    data.cnt[0] = 10;
    data.cntmax[0] = 20;
    std::set<int32_t> seen;
    for (int i = 0; i < 2000; ++i)
        seen.insert(CountBursts(state, data, 0.0f, 1.0f));
    EXPECT_EQ(11u, seen.size());
    EXPECT_EQ(10, *seen.begin());
    EXPECT_EQ(20, *seen.rbegin());

    // A maximum below the minimum (only animation writes leave one) counts down from the minimum.
    data.cnt[0] = 20;
    data.cntmax[0] = 14;
    seen.clear();
    for (int i = 0; i < 2000; ++i)
        seen.insert(CountBursts(state, data, 0.0f, 1.0f));
    EXPECT_EQ(16, *seen.begin()) << "above the maximum plus one";
    EXPECT_EQ(20, *seen.rbegin());
}

TEST(EmissionModule, ExtremeBurstsAndRatesStayInRange)
{
    EmissionModule module;
    EmissionData& data = module.data;
    data.rateOverTime.SetScalar(0.0f);

    // The largest maximum has its exclusive end in 64 bits.
    data.m_BurstCount = 1;
    data.cnt[0] = std::numeric_limits<int32_t>::max() - 3;
    data.cntmax[0] = std::numeric_limits<int32_t>::max();
    EmissionState state = EmissionStateSeeded(1);
    std::set<int32_t> seen;
    for (int i = 0; i < 400; ++i)
        seen.insert(CountBursts(state, data, 0.0f, 1.0f));
    EXPECT_EQ(4u, seen.size());
    EXPECT_EQ(data.cnt[0], *seen.begin());

    // Four bursts of the largest count saturate the sum; a count in use past four stops at four.
    for (int i = 0; i < 4; ++i)
    {
        data.time[i] = 0.0f;
        data.cnt[i] = std::numeric_limits<int32_t>::max();
        data.cntmax[i] = std::numeric_limits<int32_t>::max();
    }
    data.m_BurstCount = 7;
    EXPECT_EQ(std::numeric_limits<int32_t>::max(), CountBursts(state, data, 0.0f, 1.0f));
    for (int i = 0; i < 4; ++i)
        data.cnt[i] = data.cntmax[i] = 1;
    EXPECT_EQ(4, CountBursts(state, data, 0.0f, 1.0f));

    // An animated infinite rate floods one window only; the next emits at the new rate.
    data.m_BurstCount = 0;
    data.rateOverTime.SetScalar(std::numeric_limits<float>::infinity());
    EmissionState flooded;
    int32_t rateCount = 0;
    EXPECT_EQ(std::numeric_limits<int32_t>::max(), CountEmissionOverTime(flooded, rateCount, data, 0.0f, 0.25f, 5.0f));
    EXPECT_EQ(0.0f, flooded.accumulator);
    data.rateOverTime.SetScalar(10.0f);
    EXPECT_EQ(2, CountEmissionOverTime(flooded, rateCount, data, 0.25f, 0.5f, 5.0f));
    EXPECT_EQ(3, CountEmissionOverTime(flooded, rateCount, data, 0.5f, 0.75f, 5.0f));
}

TEST(EmissionModule, RateOverDistanceCountsTheDistanceMoved)
{
    EmissionModule module;
    EmissionData& data = module.data;
    EmissionState state = EmissionStateSeeded(5);
    state.interval = 0.7f;
    Rand follow(5);

    // A zero rate neither draws nor changes the state.
    EXPECT_EQ(0, CountEmissionOverDistance(state, data, Vector3f(3.0f, 4.0f, 0.0f), 0.0f, 1.0f, 0.5f, 5.0f));
    EXPECT_EQ(0.7f, state.interval);
    EXPECT_TRUE(SameGenerator(follow, state.random));

    // Standing still draws once and emits nothing.
    data.rateOverDistance.SetScalar(2.0f);
    EXPECT_EQ(0, CountEmissionOverDistance(state, data, Vector3f(0.0f, 0.0f, 0.0f), 0.0f, 1.0f, 0.5f, 5.0f));
    EXPECT_EQ(1.0f, state.interval);
    follow.Get();
    EXPECT_TRUE(SameGenerator(follow, state.random));

    // 2 per unit over 0.5 s at speed 5; the fraction carries into the over-time count that follows.
    EXPECT_EQ(5, CountEmissionOverDistance(state, data, Vector3f(3.0f, 4.0f, 0.0f), 0.0f, 1.0f, 0.5f, 5.0f));
    EXPECT_FLOAT_EQ(0.2f, state.interval);
    EXPECT_EQ(1, CountEmissionOverDistance(state, data, Vector3f(0.0f, 0.0f, 1.5f), 0.0f, 1.0f, 0.5f, 5.0f));
    EXPECT_EQ(0.5f, state.accumulator);
    int32_t rateCount = 0;
    EXPECT_EQ(3, CountEmissionOverTime(state, rateCount, data, 1.0f, 1.25f, 5.0f));
}

TEST(EmissionModule, ChecksRepairOnlyTheBurstsInUse)
{
    EmissionModule module;
    module.data.rateOverTime.scalar = __builtin_nanf("");
    module.data.rateOverDistance.scalar = -3.0f;
    module.data.m_BurstCount = 2;
    module.data.cnt[0] = -5;
    module.data.cntmax[0] = -10;
    module.data.cnt[1] = 40;
    module.data.cntmax[1] = 20;
    module.data.time[1] = -1.0f;
    module.data.cnt[2] = -7;
    module.CheckConsistency();
    EXPECT_EQ(0.0f, module.data.rateOverTime.scalar);
    EXPECT_EQ(0.0f, module.data.rateOverDistance.scalar);
    EXPECT_EQ(0, module.data.cnt[0]);
    EXPECT_EQ(0, module.data.cntmax[0]);
    EXPECT_EQ(40, module.data.cntmax[1]);
    EXPECT_EQ(0.0f, module.data.time[1]);
    EXPECT_EQ(-7, module.data.cnt[2]) << "beyond the count in use";

    // A stored count outside the four bursts is brought within them.
    const int32_t stored[] = {7, 4, -2, 3};
    const int32_t kept[] = {4, 4, 0, 3};
    for (int i = 0; i < 4; ++i)
    {
        module.data.m_BurstCount = stored[i];
        module.CheckConsistency();
        EXPECT_EQ(kept[i], module.data.m_BurstCount) << stored[i];
    }
}

// The checks keep a burst count of 1 or more and take a negative one to 0; a maximum below the count
// is raised to it and one above it stays. A repaired burst then emits from its count to its maximum.
TEST(EmissionModule, ChecksKeepEveryCountFromZeroUpAndRaiseASmallerMaximum)
{
    struct Case
    {
        int32_t count, maximum;
        int32_t keptCount, keptMaximum;
    };
    const Case cases[] = {
        {-1, -1, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}, {1, 0, 1, 1}, {2, 1, 2, 2}, {2, 5, 2, 5}, {3, 3, 3, 3},
    };
    for (const Case& c : cases)
    {
        EmissionModule module;
        EmissionData& data = module.data;
        data.m_BurstCount = 1;
        data.time[0] = 0.0f;
        data.cnt[0] = c.count;
        data.cntmax[0] = c.maximum;
        module.CheckConsistency();
        EXPECT_EQ(c.keptCount, data.cnt[0]) << c.count << " to " << c.maximum;
        EXPECT_EQ(c.keptMaximum, data.cntmax[0]) << c.count << " to " << c.maximum;
        EmissionState state = EmissionStateSeeded(3);
        const int32_t emitted = CountBursts(state, data, 0.0f, 1.0f);
        EXPECT_GE(emitted, c.keptCount) << c.count << " to " << c.maximum;
        EXPECT_LE(emitted, c.keptMaximum) << c.count << " to " << c.maximum;
    }
}

TEST(EmissionModule, OlderFormsReadTheirOneRateIntoItsPlace)
{
    EmissionModuleOldForm overDistance;
    overDistance.rate.SetScalar(4.0f);
    EmissionModule read;
    ASSERT_TRUE(SafeReadStored(read, StoreLikeAFile(overDistance)));
    EXPECT_EQ(4.0f, read.data.rateOverDistance.scalar);
    EXPECT_EQ(0.0f, read.data.rateOverTime.scalar);
    EXPECT_TRUE(read.data.rateOverTime.isOptimized);
    EXPECT_EQ(0, read.data.m_BurstCount) << "distance emission had no bursts";
    EXPECT_EQ(60, read.data.cntmax[1]);

    EmissionModuleOldForm first;
    first.version = 1;
    first.kind = 0;
    first.rate.SetScalar(12.0f);
    EmissionModule older;
    ASSERT_TRUE(SafeReadStored(older, StoreLikeAFile(first)));
    EXPECT_EQ(12.0f, older.data.rateOverTime.scalar);
    EXPECT_EQ(0.0f, older.data.rateOverDistance.scalar);
    EXPECT_EQ(2, older.data.m_BurstCount);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(first.cnt[i], older.data.cntmax[i]) << "one count served as both";

    // Seven bursts in use as stored read as the four the record holds once checked.
    EmissionModuleOldForm many;
    many.kind = 0;
    many.burstCount = 7;
    EmissionModule manyRead;
    ASSERT_TRUE(SafeReadStored(manyRead, StoreLikeAFile(many)));
    manyRead.CheckConsistency();
    EXPECT_EQ(4, manyRead.data.m_BurstCount);
    EXPECT_EQ(80, manyRead.data.cntmax[3]);
}
