#include "Runtime/Curves/AnimationCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

AnimationCurve MakeCurve(std::initializer_list<Keyframe> keys)
{
    AnimationCurve curve;
    for (const Keyframe& key : keys)
        curve.m_Curve.push_back(key);
    curve.InvalidateCache();
    return curve;
}

Keyframe Key(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
{
    return Keyframe{time, value, inSlope, outSlope};
}

// The Hermite segment in double precision, as the reference the float paths must come close to.
double ReferenceHermite(const Keyframe& left, const Keyframe& right, double time)
{
    const double dt = double(right.time) - double(left.time);
    const double s = (time - left.time) / dt;
    const double s2 = s * s, s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * left.value + (s3 - 2 * s2 + s) * left.outSlope * dt + (s3 - s2) * right.inSlope * dt +
           (-2 * s3 + 3 * s2) * right.value;
}

bool IsReset(const CurveCacheEntry& entry)
{
    return entry.index == 0 && entry.time == kInf;
}

const Keyframe kRamp[] = {Key(0, 0), Key(1, 1)};
}

TEST(AnimationCurve, EvaluatesTheHermiteCubicBetweenKeysAndClampsBeyondThem)
{
    AnimationCurve ramp = MakeCurve({kRamp[0], kRamp[1]});
    EXPECT_EQ(0.5f, ramp.Evaluate(0.5f));
    EXPECT_EQ(1.0f, ramp.Evaluate(2.0f));
    EXPECT_EQ(0.0f, ramp.Evaluate(-1.0f));
    EXPECT_EQ(0.15625f, ramp.Evaluate(0.25f)); // -2s^3 + 3s^2 at 0.25
    EXPECT_EQ(1.0f, ramp.Evaluate(1.0f));       // the last key's time takes the clamped end

    // Slopes of both signs and unequal segments, against the double-precision segment.
    const Keyframe keys[] = {Key(-1, 2, 0, 3), Key(0.5f, -1, -2, 1.5f), Key(3, 4, 0.25f, -1)};
    AnimationCurve curve = MakeCurve({keys[0], keys[1], keys[2]});
    for (float t = -1.0f; t < 3.0f; t += 0.0625f)
    {
        const int segment = t < 0.5f ? 0 : 1;
        EXPECT_NEAR(ReferenceHermite(keys[segment], keys[segment + 1], t), curve.Evaluate(t), 2e-5) << t;
        EXPECT_NEAR(ReferenceHermite(keys[segment], keys[segment + 1], t), curve.EvaluateWithoutCache(t), 2e-5) << t;
        EXPECT_NEAR(ReferenceHermite(keys[segment], keys[segment + 1], t), curve.EvaluateClamp(t), 2e-5) << t;
    }
}

TEST(AnimationCurve, CubicCoefficientsAreExactForRepresentableSegments)
{
    // dx = 2, dy = 4, flat ends: a = -8 * 0.25 / 2 = -1, b = 12 * 0.25 = 3.
    AnimationCurve curve = MakeCurve({Key(0, 0), Key(2, 4)});
    EXPECT_EQ(2.0f, curve.Evaluate(1.0f));
    const CurveCacheEntry& entry = curve.m_Cache[0];
    EXPECT_EQ(-1.0f, entry.a);
    EXPECT_EQ(3.0f, entry.b);
    EXPECT_EQ(0.0f, entry.c);
    EXPECT_EQ(0.0f, entry.d);
    EXPECT_EQ(0.0f, entry.time);
    EXPECT_EQ(2.0f, entry.timeEnd);
}

TEST(AnimationCurve, EachWrapModeMapsTimesOutsideTheKeys)
{
    struct Case
    {
        int pre, post;
        float time, expected;
    };
    // The ramp's values: 0.15625 at 0.25, 0.5 at 0.5, 0.84375 at 0.75.
    const Case cases[] = {
        {kWrapModeLoop, kWrapModeLoop, 1.25f, 0.15625f},
        {kWrapModeLoop, kWrapModeLoop, 1.0f, 0.0f}, // the last key's time wraps to the first
        {kWrapModeLoop, kWrapModeLoop, 7.75f, 0.84375f},
        {kWrapModeLoop, kWrapModeLoop, -0.75f, 0.15625f},
        {kWrapModePingPong, kWrapModePingPong, 1.25f, 0.84375f},
        {kWrapModePingPong, kWrapModePingPong, 2.25f, 0.15625f},
        {kWrapModePingPong, kWrapModePingPong, -0.25f, 0.15625f},
        {kWrapModeDefault, kWrapModeDefault, 1.25f, 0.15625f},
        {kWrapModeDefault, kWrapModeDefault, -0.75f, 0.15625f},
        {kWrapModeClampForever, kWrapModeClampForever, 5.0f, 1.0f},
        {kWrapModeOnce, kWrapModeOnce, -5.0f, 0.0f},
        {kWrapModeLoop, kWrapModeClampForever, 1.25f, 1.0f},
        {kWrapModeLoop, kWrapModeClampForever, -0.75f, 0.15625f},
    };
    for (const Case& c : cases)
    {
        AnimationCurve curve = MakeCurve({kRamp[0], kRamp[1]});
        curve.SetPreInfinity(c.pre);
        curve.SetPostInfinity(c.post);
        EXPECT_NEAR(c.expected, curve.Evaluate(c.time), 1e-6f) << c.pre << " " << c.post << " " << c.time;
        // A second evaluation, answered from whatever the first cached, agrees.
        EXPECT_NEAR(c.expected, curve.Evaluate(c.time), 1e-6f) << c.pre << " " << c.post << " " << c.time;
        // EvaluateClamp ignores the wrap modes.
        EXPECT_EQ(c.time >= 1.0f ? 1.0f : 0.0f, curve.EvaluateClamp(c.time));
    }
}

TEST(AnimationCurve, UncachedWrapModesLeaveTheEntryUntouched)
{
    for (int mode : {kWrapModePingPong, kWrapModeDefault})
    {
        AnimationCurve curve = MakeCurve({kRamp[0], kRamp[1]});
        curve.SetPostInfinity(mode);
        CurveCacheEntry entry;
        curve.Evaluate(1.5f, &entry);
        EXPECT_TRUE(IsReset(entry));
        EXPECT_EQ(0.0f, entry.timeEnd);
        EXPECT_TRUE(IsReset(curve.m_Cache[0]));
    }
}

TEST(AnimationCurve, OneKeyGivesItsValueAndNoKeysGiveZero)
{
    for (int mode : {kWrapModeDefault, kWrapModeOnce, kWrapModeLoop, kWrapModePingPong, kWrapModeClampForever})
    {
        AnimationCurve single = MakeCurve({Key(3, 7, 1, 1)});
        single.SetPreInfinity(mode);
        single.SetPostInfinity(mode);
        for (float t : {-100.0f, 3.0f, 3.5f, 100.0f, kNaN})
        {
            EXPECT_EQ(7.0f, single.Evaluate(t));
            EXPECT_EQ(7.0f, single.EvaluateClamp(t));
        }
        EXPECT_TRUE(IsReset(single.m_Cache[0]));
        EXPECT_TRUE(IsReset(single.m_Cache[1]));
    }

    AnimationCurve empty;
    EXPECT_EQ(0.0f, empty.Evaluate(0.5f));
    EXPECT_EQ(0.0f, empty.EvaluateClamp(0.5f));
    Vector3Curve emptyVector;
    EXPECT_EQ(Vector3f(0, 0, 0), emptyVector.Evaluate(1.0f));
    QuaternionCurve emptyRotation;
    EXPECT_EQ(Quaternionf(0, 0, 0, 0), emptyRotation.EvaluateClamp(1.0f));
}

TEST(AnimationCurve, NonFiniteEndKeyTimesEvaluateToZero)
{
    const Keyframe ends[][2] = {
        {Key(0, 5), Key(kInf, 6)},
        {Key(-kInf, 5), Key(1, 6)},
        {Key(kNaN, 5), Key(1, 6)},
        {Key(0, 5), Key(kNaN, 6)},
    };
    for (const auto& pair : ends)
    {
        AnimationCurve curve = MakeCurve({pair[0], pair[1]});
        for (float t : {-1.0f, 0.0f, 0.5f, 2.0f})
            EXPECT_EQ(0.0f, curve.Evaluate(t));
        // EvaluateClamp does not test the ends; it must still stay inside the keys.
        for (float t : {-1.0f, 0.0f, 0.5f, 2.0f})
            curve.EvaluateClamp(t);
    }
}

TEST(AnimationCurve, StepsOnlyOnPositiveInfinitySlopes)
{
    AnimationCurve heldByOut = MakeCurve({Key(0, 2, 0, kInf), Key(1, 5)});
    AnimationCurve heldByIn = MakeCurve({Key(0, 2), Key(1, 5, kInf, 0)});
    for (AnimationCurve* curve : {&heldByOut, &heldByIn})
    {
        EXPECT_EQ(2.0f, curve->Evaluate(0.0f));
        EXPECT_EQ(2.0f, curve->Evaluate(0.5f));
        EXPECT_EQ(2.0f, curve->Evaluate(0.9999f));
        EXPECT_EQ(5.0f, curve->Evaluate(1.0f));
        EXPECT_EQ(2.0f, curve->EvaluateClamp(0.75f));
        EXPECT_EQ(5.0f, curve->EvaluateClamp(1.0f));
        // The uncached path (ping-pong reflects 1.5 to 0.5) steps the same way.
        curve->SetPostInfinity(kWrapModePingPong);
        EXPECT_EQ(2.0f, curve->Evaluate(1.5f));
    }

    // Neither -infinity nor NaN holds the value.
    for (float slope : {-kInf, kNaN})
    {
        AnimationCurve curve = MakeCurve({Key(0, 2, 0, slope), Key(1, 5)});
        EXPECT_NE(2.0f, curve.Evaluate(0.5f)) << slope;
    }
}

TEST(AnimationCurve, VectorCurvesStepPerComponentAndRotationCurvesAsAWhole)
{
    Vector3Curve vector;
    vector.m_Curve.push_back({0, Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, kInf, 0)});
    vector.m_Curve.push_back({1, Vector3f(1, 1, 1), Vector3f(0, 0, 0), Vector3f(0, 0, 0)});
    vector.InvalidateCache();
    EXPECT_EQ(Vector3f(0.5f, 0.0f, 0.5f), vector.Evaluate(0.5f));
    vector.SetPostInfinity(kWrapModePingPong);
    EXPECT_EQ(Vector3f(0.5f, 0.0f, 0.5f), vector.Evaluate(1.5f));

    QuaternionCurve rotation;
    rotation.m_Curve.push_back({0, Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, kInf, 0)});
    rotation.m_Curve.push_back({1, Quaternionf(1, 1, 1, 1), Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0)});
    rotation.InvalidateCache();
    EXPECT_EQ(Quaternionf(0, 0, 0, 0), rotation.Evaluate(0.5f));
    rotation.SetPostInfinity(kWrapModePingPong);
    EXPECT_EQ(Quaternionf(0, 0, 0, 0), rotation.Evaluate(1.5f));
}

TEST(AnimationCurve, VectorAndRotationCurvesEvaluateEachComponentLikeAFloatCurve)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    AnimationCurve components[4];
    QuaternionCurve rotation;
    Vector3Curve vector;
    float time = 0.0f;
    for (int k = 0; k < 6; ++k)
    {
        Quaternionf v(value(random), value(random), value(random), value(random));
        Quaternionf in(value(random), value(random), value(random), value(random));
        Quaternionf out(value(random), value(random), value(random), value(random));
        rotation.m_Curve.push_back({time, v, in, out});
        vector.m_Curve.push_back({time, Vector3f(v.x, v.y, v.z), Vector3f(in.x, in.y, in.z), Vector3f(out.x, out.y, out.z)});
        const float parts[3][4] = {{v.x, v.y, v.z, v.w}, {in.x, in.y, in.z, in.w}, {out.x, out.y, out.z, out.w}};
        for (int c = 0; c < 4; ++c)
            components[c].m_Curve.push_back(Key(time, parts[0][c], parts[1][c], parts[2][c]));
        time += 0.25f + float(k) * 0.3f;
    }
    for (int mode : {kWrapModeLoop, kWrapModePingPong})
    {
        rotation.SetPostInfinity(mode);
        vector.SetPostInfinity(mode);
        for (AnimationCurve& c : components)
            c.SetPostInfinity(mode);
        for (float t = -0.5f; t < 2.0f * time; t += 0.0937f)
        {
            const Quaternionf q = rotation.Evaluate(t);
            const Vector3f v = vector.Evaluate(t);
            EXPECT_EQ(components[0].Evaluate(t), q.x);
            EXPECT_EQ(components[1].Evaluate(t), q.y);
            EXPECT_EQ(components[2].Evaluate(t), q.z);
            EXPECT_EQ(components[3].Evaluate(t), q.w);
            EXPECT_EQ(Vector3f(q.x, q.y, q.z), v);
        }
    }
}

TEST(AnimationCurve, EvaluateUsesEntryZeroAndEvaluateClampEntryOne)
{
    AnimationCurve curve = MakeCurve({Key(0, 0), Key(1, 1), Key(2, 0)});
    curve.Evaluate(0.5f);
    EXPECT_EQ(0, curve.m_Cache[0].index);
    EXPECT_EQ(0.0f, curve.m_Cache[0].time);
    EXPECT_EQ(1.0f, curve.m_Cache[0].timeEnd);
    EXPECT_TRUE(IsReset(curve.m_Cache[1]));

    curve.EvaluateClamp(1.5f);
    EXPECT_EQ(1, curve.m_Cache[1].index);
    EXPECT_EQ(1.0f, curve.m_Cache[1].time);
    EXPECT_EQ(2.0f, curve.m_Cache[1].timeEnd);
    EXPECT_EQ(0.0f, curve.m_Cache[0].time);

    // Clamped ends are cached as constant runs: up to +infinity after the last key, and the 1000
    // time units below the asking time before the first.
    curve.Evaluate(5.0f);
    EXPECT_EQ(2.0f, curve.m_Cache[0].time);
    EXPECT_EQ(kInf, curve.m_Cache[0].timeEnd);
    EXPECT_EQ(0.0f, curve.m_Cache[0].d);
    curve.Evaluate(-3.0f);
    EXPECT_EQ(-1003.0f, curve.m_Cache[0].time);
    EXPECT_EQ(0.0f, curve.m_Cache[0].timeEnd);
    curve.EvaluateClamp(2.0f); // not strictly after the last key: the lone last key
    EXPECT_EQ(2, curve.m_Cache[1].index);
}

TEST(AnimationCurve, CacheHitAnswersFromTheCachedSegmentUntilInvalidated)
{
    AnimationCurve curve = MakeCurve({Key(0, 0), Key(1, 1), Key(2, 0)});
    const float before = curve.Evaluate(0.5f);
    curve.GetKey(1).value = 3.0f; // written without resetting the caches
    EXPECT_EQ(before, curve.Evaluate(0.5f));
    curve.InvalidateCache();
    EXPECT_EQ(1.5f, curve.Evaluate(0.5f));
}

TEST(AnimationCurve, KeyAndWrapModeChangesResetBothEntries)
{
    struct Change
    {
        const char* name;
        void (*apply)(AnimationCurve&);
    };
    const Change changes[] = {
        {"InvalidateCache", [](AnimationCurve& c) { c.InvalidateCache(); }},
        {"AddKey", [](AnimationCurve& c) { c.AddKey(Key(5, 1)); }},
        {"AddKey at a taken time", [](AnimationCurve& c) { c.AddKey(Key(1, 9)); }},
        {"EraseKeys", [](AnimationCurve& c) { c.EraseKeys(0, 1); }},
        {"SetPreInfinity", [](AnimationCurve& c) { c.SetPreInfinity(kWrapModeLoop); }},
        {"SetPostInfinity", [](AnimationCurve& c) { c.SetPostInfinity(kWrapModeLoop); }},
    };
    for (const Change& change : changes)
    {
        AnimationCurve curve = MakeCurve({Key(0, 0), Key(1, 1), Key(2, 0)});
        curve.Evaluate(0.5f);
        curve.EvaluateClamp(1.5f);
        change.apply(curve);
        EXPECT_TRUE(IsReset(curve.m_Cache[0])) << change.name;
        EXPECT_TRUE(IsReset(curve.m_Cache[1])) << change.name;
    }

    AnimationCurve curve = MakeCurve({Key(0, 0), Key(1, 1)});
    curve.Evaluate(0.5f);
    curve.RemoveInvalidKeys();
    EXPECT_FALSE(IsReset(curve.m_Cache[0])); // left to its callers
}

TEST(AnimationCurve, SegmentSearchFollowsPlaybackAndSurvivesStaleHints)
{
    AnimationCurve curve;
    for (int k = 0; k < 40; ++k)
        curve.m_Curve.push_back(Key(float(k), float(k % 3)));
    curve.InvalidateCache();

    // Each key's time belongs to the segment that starts there.
    for (int k = 0; k < 39; ++k)
    {
        curve.Evaluate(float(k));
        EXPECT_EQ(k, curve.m_Cache[0].index);
        EXPECT_EQ(float(k % 3), curve.m_Cache[0].d);
    }

    // A caller entry kept from another curve, or damaged, still finds the right segment.
    for (int staleIndex : {-1, -7, 39, 40, 1000, 1 << 30})
    {
        for (float t : {0.0f, 3.5f, 17.25f, 38.9f})
        {
            CurveCacheEntry entry;
            entry.index = staleIndex;
            const int segment = int(t);
            EXPECT_NEAR(ReferenceHermite(curve.GetKey(segment), curve.GetKey(segment + 1), t), curve.Evaluate(t, &entry), 1e-5);
            EXPECT_EQ(segment, entry.index);
        }
    }

    // Probes of every distance from the hint in both directions, compared with a fresh search.
    for (int hint = 0; hint < 40; ++hint)
    {
        for (float t = 0.0f; t <= 39.0f; t += 0.5f)
        {
            CurveCacheEntry fromHint;
            fromHint.index = hint;
            int lhs, rhs;
            curve.FindIndexForSampling(fromHint, t, lhs, rhs);
            const int expected = int(t) < 39 ? int(t) : 39;
            EXPECT_EQ(expected, lhs) << hint << " " << t;
            EXPECT_EQ(expected < 39 ? expected + 1 : 39, rhs) << hint << " " << t;
        }
    }
}

TEST(AnimationCurve, WrappedTimesRoundingBelowTheFirstKeyReadTheFirstKey)
{
    // Times whose repeat arithmetic lands a few units in the last place below the first key, after
    // the last key and before the first.
    struct Case
    {
        float first, last, time;
    };
    const Case cases[] = {
        {0x0p+0f, 0x1.08463p+0f, 0x1.5adc1ep+4f},
        {0x1.99999ap-4f, 0x1.580518p+2f, 0x1.fda13ep+3f},
        {-0x1.333334p-2f, 0x1.1f39d8p+3f, 0x1.b8705ep+4f},
        {0x0p+0f, 0x1.2f2bf4p+1f, -0x1.7af6f2p+4f},
        {0x1.99999ap-4f, 0x1.1c0166p-3f, -0x1.b7bb6ap+0f},
        {-0x1.333334p-2f, 0x1.c589b4p-2f, -0x1.e042dep+4f},
    };
    for (const Case& c : cases)
    {
        const float range = c.last - c.first;
        const float relative = c.time - c.first;
        ASSERT_LT(relative - std::floor(relative / range) * range + c.first, c.first) << "fixture " << c.time;
        for (int mode : {kWrapModeLoop, kWrapModeDefault})
        {
            AnimationCurve curve = MakeCurve({Key(c.first, 4), Key(c.last, 8)});
            curve.SetPreInfinity(mode);
            curve.SetPostInfinity(mode);
            EXPECT_NEAR(4.0f, curve.Evaluate(c.time), 1e-4f) << c.time;
            EXPECT_EQ(0, curve.m_Cache[0].index);
        }
    }
}

TEST(AnimationCurve, WorkersEvaluateThroughEntriesOfTheirOwn)
{
    AnimationCurve curve;
    for (int k = 0; k < 64; ++k)
        curve.m_Curve.push_back(Key(float(k) * 0.5f, std::sin(float(k)), std::cos(float(k)), std::cos(float(k))));
    curve.InvalidateCache();

    // Within the keys and the clamped runs, so that a hit and a fresh search give the same bits.
    std::vector<float> times;
    for (int i = 0; i < 4000; ++i)
        times.push_back(float(i) * 0.0085f - 1.0f);
    std::vector<float> expected;
    {
        AnimationCurve reference = curve;
        for (float t : times)
            expected.push_back(reference.Evaluate(t));
    }

    const AnimationCurve& shared = curve;
    std::vector<std::vector<float>> results(4);
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
    {
        workers.emplace_back([&, w] {
            CurveCacheEntry entry;
            // Each worker walks the times from a different start so that the entries differ.
            for (size_t i = 0; i < times.size(); ++i)
            {
                const size_t at = (i + size_t(w) * 997) % times.size();
                results[w].push_back(shared.Evaluate(times[at], &entry));
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    for (int w = 0; w < 4; ++w)
    {
        for (size_t i = 0; i < times.size(); ++i)
            ASSERT_EQ(expected[(i + size_t(w) * 997) % times.size()], results[w][i]);
    }
    EXPECT_TRUE(IsReset(curve.m_Cache[0]));
    EXPECT_TRUE(IsReset(curve.m_Cache[1]));
}

TEST(AnimationCurve, WrapModesConvertBothWays)
{
    struct Case
    {
        int set, stored, readBack;
    };
    const Case cases[] = {
        {kWrapModeDefault, kInternalDefault, kWrapModeDefault},   {kWrapModeOnce, kInternalClamp, kWrapModeClampForever},
        {kWrapModeLoop, kInternalRepeat, kWrapModeLoop},          {kWrapModePingPong, kInternalPingPong, kWrapModePingPong},
        {kWrapModeClampForever, kInternalClamp, kWrapModeClampForever}, {3, kInternalClamp, kWrapModeClampForever},
        {-1, kInternalClamp, kWrapModeClampForever},              {1000, kInternalClamp, kWrapModeClampForever},
    };
    for (const Case& c : cases)
    {
        AnimationCurve curve;
        curve.SetPreInfinity(c.set);
        curve.SetPostInfinity(c.set);
        EXPECT_EQ(c.stored, curve.m_PreInfinity) << c.set;
        EXPECT_EQ(c.stored, curve.m_PostInfinity) << c.set;
        EXPECT_EQ(c.readBack, curve.GetPreInfinity()) << c.set;
        EXPECT_EQ(c.readBack, curve.GetPostInfinity()) << c.set;
    }
    // Stored numbers outside the table (data files hold them unconverted) read back as clamp.
    AnimationCurve curve;
    curve.m_PreInfinity = 9;
    EXPECT_EQ(kWrapModeClampForever, curve.GetPreInfinity());
}

TEST(AnimationCurve, NewCurveHasDefaultsAndKeysOnTheGivenLabel)
{
    AnimationCurve curve;
    EXPECT_EQ(0, curve.GetKeyCount());
    EXPECT_EQ(kInternalClamp, curve.m_PreInfinity);
    EXPECT_EQ(kInternalClamp, curve.m_PostInfinity);
    EXPECT_EQ(4, curve.m_RotationOrder);
    EXPECT_EQ(kMemDynamicArray, curve.m_Curve.get_memory_label());
    for (const CurveCacheEntry& entry : curve.m_Cache)
    {
        EXPECT_TRUE(IsReset(entry));
        EXPECT_EQ(0.0f, entry.timeEnd);
        EXPECT_EQ(0.0f, entry.a);
        EXPECT_EQ(0.0f, entry.d);
    }
    EXPECT_EQ(kMemAnimation, AnimationCurve(kMemAnimation).m_Curve.get_memory_label());

    const std::pair<float, float> range = curve.GetTimeRange();
    EXPECT_EQ(kInf, range.first);
    EXPECT_EQ(-kInf, range.second);
    const Keyframe key = Keyframe::Construct(2.0f, 3.0f);
    EXPECT_EQ(2.0f, key.time);
    EXPECT_EQ(3.0f, key.value);
    EXPECT_EQ(0.0f, key.inSlope);
    EXPECT_EQ(0.0f, key.outSlope);
    const QuaternionKeyframe rotationKey = QuaternionKeyframe::Construct(1.0f, Quaternionf(1, 2, 3, 4));
    EXPECT_EQ(Quaternionf(0, 0, 0, 0), rotationKey.outSlope);
}

TEST(AnimationCurve, AddKeyInsertsInTimeOrderAndRejectsTakenTimes)
{
    AnimationCurve curve;
    EXPECT_EQ(0, curve.AddKey(Key(1, 10)));
    EXPECT_EQ(1, curve.AddKey(Key(3, 30)));
    EXPECT_EQ(0, curve.AddKey(Key(0, 0)));
    EXPECT_EQ(2, curve.AddKey(Key(2, 20)));
    EXPECT_EQ(-1, curve.AddKey(Key(2, 99)));
    ASSERT_EQ(4, curve.GetKeyCount());
    const float times[] = {0, 1, 2, 3};
    const float values[] = {0, 10, 20, 30};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(times[i], curve.GetKey(i).time);
        EXPECT_EQ(values[i], curve.GetKey(i).value);
    }
    const std::pair<float, float> range = curve.GetTimeRange();
    EXPECT_EQ(0.0f, range.first);
    EXPECT_EQ(3.0f, range.second);
}

TEST(AnimationCurve, AddKeyCopiesAWrappedBufferBeforeGrowing)
{
    Keyframe external[2] = {Key(0, 1), Key(2, 3)};
    AnimationCurve curve;
    curve.m_Curve.assign_external(external, 2, 2);
    EXPECT_EQ(1, curve.AddKey(Key(1, 2)));
    EXPECT_TRUE(curve.m_Curve.owns_data());
    EXPECT_EQ(3, curve.GetKeyCount());
    EXPECT_EQ(2.0f, curve.GetKey(2).time);
    EXPECT_EQ(2.0f, external[1].time);
    EXPECT_EQ(3.0f, external[1].value);
}

TEST(AnimationCurve, EraseKeysRemovesARangeKeepingOrder)
{
    AnimationCurve curve = MakeCurve({Key(0, 0), Key(1, 1), Key(2, 2), Key(3, 3), Key(4, 4)});
    curve.EraseKeys(1, 3);
    ASSERT_EQ(3, curve.GetKeyCount());
    EXPECT_EQ(0.0f, curve.GetKey(0).time);
    EXPECT_EQ(3.0f, curve.GetKey(1).time);
    EXPECT_EQ(4.0f, curve.GetKey(2).time);
    curve.EraseKeys(2, 100); // the end is clamped to the keys
    EXPECT_EQ(2, curve.GetKeyCount());
    curve.EraseKeys(-3, 1);
    ASSERT_EQ(1, curve.GetKeyCount());
    EXPECT_EQ(3.0f, curve.GetKey(0).time);
    curve.EraseKeys(1, 0);
    EXPECT_EQ(1, curve.GetKeyCount());
}

TEST(AnimationCurve, RemoveInvalidKeysDropsNonFiniteTimesAndValuesOnly)
{
    AnimationCurve curve = MakeCurve({Key(0, 1), Key(kNaN, 2), Key(1, kInf), Key(2, 3, kInf, kInf), Key(kInf, 4),
                                      Key(3, -kInf), Key(4, 5, kNaN, kNaN)});
    curve.RemoveInvalidKeys();
    ASSERT_EQ(3, curve.GetKeyCount());
    EXPECT_EQ(0.0f, curve.GetKey(0).time);
    EXPECT_EQ(2.0f, curve.GetKey(1).time); // stepped slopes stay
    EXPECT_EQ(4.0f, curve.GetKey(2).time);

    Vector3Curve vector;
    vector.m_Curve.push_back({0, Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0)});
    vector.m_Curve.push_back({1, Vector3f(0, kNaN, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0)});
    vector.m_Curve.push_back({2, Vector3f(0, 0, 0), Vector3f(kInf, 0, 0), Vector3f(0, 0, 0)});
    vector.RemoveInvalidKeys();
    ASSERT_EQ(2, vector.GetKeyCount());
    EXPECT_EQ(2.0f, vector.GetKey(1).time);
}

TEST(AnimationCurve, UnsortedAndNaNKeysNeverLeadOutsideTheKeys)
{
    // Keys as a damaged data file may hold them; the answers are whatever the rules give, but every
    // evaluation stays inside the array (the sanitizer build checks the reads).
    const std::vector<std::vector<Keyframe>> fixtures = {
        {Key(5, 1), Key(1, 2), Key(3, 3)},
        {Key(2, 1), Key(kNaN, 2), Key(1, 3), Key(4, 4)},
        {Key(0, 1), Key(0, 2), Key(0, 3)},
        {Key(3, 1), Key(2, kNaN), Key(1, 3), Key(0, 4)},
    };
    for (const std::vector<Keyframe>& keys : fixtures)
    {
        for (int mode : {kWrapModeDefault, kWrapModeLoop, kWrapModePingPong, kWrapModeClampForever})
        {
            AnimationCurve curve;
            for (const Keyframe& key : keys)
                curve.m_Curve.push_back(key);
            curve.SetPreInfinity(mode);
            curve.SetPostInfinity(mode);
            CurveCacheEntry entry;
            for (float t = -7.0f; t < 9.0f; t += 0.37f)
            {
                curve.Evaluate(t);
                curve.EvaluateClamp(t);
                curve.Evaluate(t, &entry);
                curve.EvaluateWithoutCache(t);
                EXPECT_GE(curve.m_Cache[0].index, 0);
                EXPECT_LT(curve.m_Cache[0].index, curve.GetKeyCount());
            }
            curve.Evaluate(kNaN);
            curve.EvaluateClamp(kNaN);
        }
    }
}
