#include "Runtime/Curves/AnimationCurve.h"
#include "Runtime/Curves/ComponentCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr float kEditInf = std::numeric_limits<float>::infinity();

Keyframe EditKey(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
{
    return Keyframe{time, value, inSlope, outSlope};
}

AnimationCurve EditCurve(std::initializer_list<Keyframe> keys)
{
    AnimationCurve curve;
    for (const Keyframe& key : keys)
        curve.m_Curve.push_back(key);
    return curve;
}

bool CachesReset(const AnimationCurve& curve)
{
    return curve.m_Cache[0].time == kEditInf && curve.m_Cache[1].time == kEditInf;
}

void ExpectSlopes(const AnimationCurve& curve, int index, float inSlope, float outSlope, float tolerance = 1e-6f)
{
    EXPECT_NEAR(inSlope, curve.GetKey(index).inSlope, tolerance) << "key " << index;
    EXPECT_NEAR(outSlope, curve.GetKey(index).outSlope, tolerance) << "key " << index;
}

QuaternionKeyframe RotationKey(float time, const Quaternionf& value)
{
    return QuaternionKeyframe::Construct(time, value);
}
}

TEST(CurveKeyEditing, SmoothTangentsWeighsTheNeighbourSecants)
{
    struct Case
    {
        int index;
        float weight, slope;
    };
    // Keys (0, 0), (1, 1), (2, 0): left secant +1 and right secant -1 at the middle key.
    const Case cases[] = {{1, 0.0f, 0.0f}, {1, 1.0f, 1.0f}, {1, -1.0f, -1.0f}, {1, 0.5f, 0.5f},
                          {0, 0.7f, 1.0f}, {2, -0.7f, -1.0f}};
    for (const Case& c : cases)
    {
        AnimationCurve curve = EditCurve({EditKey(0, 0), EditKey(1, 1), EditKey(2, 0)});
        curve.Evaluate(0.5f);
        curve.SmoothTangents(c.index, c.weight);
        ExpectSlopes(curve, c.index, c.slope, c.slope);
        EXPECT_TRUE(CachesReset(curve));
    }

    // A neighbour closer than 1e-5 in time contributes nothing to an inner key.
    AnimationCurve close = EditCurve({EditKey(0, 0), EditKey(0.000005f, 1), EditKey(1, 3)});
    close.SmoothTangents(1, 0.0f);
    ExpectSlopes(close, 1, 1.0f, 1.0f, 1e-5f);

    // One key, or an index outside the keys, changes nothing.
    AnimationCurve single = EditCurve({EditKey(0, 0, 4, 4)});
    single.Evaluate(0.0f);
    single.SmoothTangents(0, 0.0f);
    ExpectSlopes(single, 0, 4, 4);
    AnimationCurve curve = EditCurve({EditKey(0, 0, 4, 4), EditKey(1, 1, 4, 4)});
    curve.SmoothTangents(2, 0.0f);
    curve.SmoothTangents(-1, 0.0f);
    ExpectSlopes(curve, 0, 4, 4);
    ExpectSlopes(curve, 1, 4, 4);
}

TEST(CurveKeyEditing, SmoothAllTangentsSmoothsEveryKey)
{
    AnimationCurve curve = EditCurve({EditKey(0, 0), EditKey(1, 2), EditKey(3, 0), EditKey(4, 4)});
    curve.SmoothAllTangents();
    ExpectSlopes(curve, 0, 2, 2);
    ExpectSlopes(curve, 1, 0.5f, 0.5f); // (2 + -1) / 2
    ExpectSlopes(curve, 2, 1.5f, 1.5f); // (-1 + 4) / 2
    ExpectSlopes(curve, 3, 4, 4);
}

TEST(CurveKeyEditing, AutoTangentsFlattensExtremesAndEndsAndNeverOvershoots)
{
    struct Case
    {
        float v0, v1, v2;
        float slope;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0.0f, 0.0f},   // local maximum
        {1.0f, 0.0f, 1.0f, 0.0f},   // local minimum
        {0.0f, 0.0f, 1.0f, 0.0f},   // flat side on the left
        {0.0f, 1.0f, 1.0f, 0.0f},   // and on the right
        {0.0f, 1.0f, 2.0f, 1.0f},   // straight line
        {0.0f, 0.1f, 2.0f, 0.1f},   // slope held to the small rise on the left
        {0.0f, 1.9f, 2.0f, 0.1f},   // and to the small rise on the right
        {2.0f, 1.0f, 0.0f, -1.0f},  // falling line
    };
    for (const Case& c : cases)
    {
        AnimationCurve curve = EditCurve({EditKey(0, c.v0, 5, 5), EditKey(1, c.v1, 5, 5), EditKey(2, c.v2, 5, 5)});
        curve.AutoTangents(1, 0.0f);
        ExpectSlopes(curve, 1, c.slope, c.slope, 1e-6f);
        // Indices outside the keys, on both sides, change nothing.
        curve.AutoTangents(-1, 0.0f);
        curve.AutoTangents(3, 0.0f);
        ExpectSlopes(curve, 0, 5, 5);
        ExpectSlopes(curve, 1, c.slope, c.slope, 1e-6f);
        ExpectSlopes(curve, 2, 5, 5);
        curve.AutoTangents(0, 0.0f);
        curve.AutoTangents(2, 0.0f);
        ExpectSlopes(curve, 0, 0, 0);
        ExpectSlopes(curve, 2, 0, 0);
        EXPECT_TRUE(CachesReset(curve));
    }
}

TEST(CurveKeyEditing, SetLinearTangentsKeepsOuterSlopesAndCaches)
{
    AnimationCurve curve = EditCurve({EditKey(0, 0, 7, 7), EditKey(1, 2, 7, 7), EditKey(3, 0, 7, 7)});
    curve.Evaluate(0.5f);
    curve.SetLinearTangents();
    ExpectSlopes(curve, 0, 7, 2);
    ExpectSlopes(curve, 1, 2, -1);
    ExpectSlopes(curve, 2, -1, 7);
    EXPECT_EQ(0.0f, curve.m_Cache[0].time);
}

TEST(CurveKeyEditing, MakeLinearGivesStraightSegmentsAndResetsTheCaches)
{
    // The noise module's default remap: from -1 at time 0 to +1 at time 1.
    AnimationCurve remap;
    remap.AddKey(Keyframe::Construct(0.0f, -1.0f));
    remap.AddKey(Keyframe::Construct(1.0f, 1.0f));
    remap.Evaluate(0.5f);
    remap.MakeLinear();
    ExpectSlopes(remap, 0, 0, 2);
    ExpectSlopes(remap, 1, 2, 0);
    EXPECT_TRUE(CachesReset(remap));
    for (float t = 0.0f; t <= 1.0f; t += 0.125f)
        EXPECT_NEAR(2.0f * t - 1.0f, remap.Evaluate(t), 1e-6f);

    AnimationCurve single = EditCurve({EditKey(0, 3, 1, 1)});
    single.MakeLinear();
    ExpectSlopes(single, 0, 1, 1);
}

TEST(CurveKeyEditing, AddKeySmoothSmoothsTheNewKeyAndItsNeighbours)
{
    AnimationCurve curve = EditCurve({EditKey(0, 0), EditKey(1, 1)});
    EXPECT_EQ(1, curve.AddKeySmooth(0.5f, 0.5f));
    ASSERT_EQ(3, curve.GetKeyCount());
    for (int i = 0; i < 3; ++i)
        ExpectSlopes(curve, i, 1, 1);

    AnimationCurve taken = EditCurve({EditKey(0, 0, 3, 3), EditKey(1, 1, 3, 3)});
    EXPECT_EQ(-1, taken.AddKeySmooth(0.0f, 5.0f));
    ASSERT_EQ(2, taken.GetKeyCount());
    EXPECT_EQ(0.0f, taken.GetKey(0).value);
    ExpectSlopes(taken, 0, 3, 3);
    ExpectSlopes(taken, 1, 3, 3);
}

TEST(CurveKeyEditing, MoveKeyKeepsTheOldTimeNextToANeighbourAndDropsAKeyOnATakenTime)
{
    struct Case
    {
        float newTime;
        int result;
        float keptTime;
        int count;
    };
    const Case cases[] = {
        {1.999995f, 1, 1.0f, 3},  // within 1e-5 of the key at 2
        {0.000004f, 1, 1.0f, 3},  // within 1e-5 of the key at 0
        {1.5f, 1, 1.5f, 3},
        {0.25f, 1, 0.25f, 3},
        {5.0f, 2, 5.0f, 3},       // beyond the last key: no neighbour test
        {0.0f, -1, 0.0f, 2},      // onto the first key: the key is gone
        {2.0f, -1, 0.0f, 2},
    };
    for (const Case& c : cases)
    {
        AnimationCurve curve = EditCurve({EditKey(0, 0), EditKey(1, 1), EditKey(2, 2)});
        EXPECT_EQ(c.result, curve.MoveKey(1, EditKey(c.newTime, 9))) << c.newTime;
        ASSERT_EQ(c.count, curve.GetKeyCount()) << c.newTime;
        if (c.result >= 0)
        {
            EXPECT_EQ(c.keptTime, curve.GetKey(c.result).time) << c.newTime;
            EXPECT_EQ(9.0f, curve.GetKey(c.result).value) << c.newTime;
        }
    }
    AnimationCurve curve = EditCurve({EditKey(0, 0), EditKey(1, 1)});
    EXPECT_EQ(-1, curve.MoveKey(2, EditKey(0.5f, 0)));
    EXPECT_EQ(2, curve.GetKeyCount());
}

TEST(CurveKeyEditing, AddLoopKeyRepeatsTheFirstKeyAndSmoothsTheSeam)
{
    AnimationCurve curve = EditCurve({EditKey(0, 1, 0, 6), EditKey(1, 3, 5, 5)});
    curve.AddLoopKey(2.0f);
    ASSERT_EQ(3, curve.GetKeyCount());
    EXPECT_EQ(2.0f, curve.GetKey(2).time);
    EXPECT_EQ(1.0f, curve.GetKey(2).value);
    // Key 0: neighbours key 1 across the seam ((1 - 3) / (0 - 1)) and key 1 ((3 - 1) / 1).
    ExpectSlopes(curve, 0, 2, 2);
    ExpectSlopes(curve, 1, 5, 5);
    // Key 2: key 1 before it ((1 - 3) / 1) and key 1 across the seam ((3 - 1) / (1 - 2)).
    ExpectSlopes(curve, 2, -2, -2);

    AnimationCurve empty;
    empty.AddLoopKey(1.0f);
    EXPECT_EQ(0, empty.GetKeyCount());
    AnimationCurve open = EditCurve({EditKey(0, 1), EditKey(kEditInf, 2)});
    open.AddLoopKey(1.0f);
    EXPECT_EQ(2, open.GetKeyCount());

    // Vector curves loop the same way, per component.
    Vector3Curve vector;
    vector.m_Curve.push_back({0, Vector3f(1, 0, 2), Vector3f(0, 0, 0), Vector3f(0, 0, 0)});
    vector.m_Curve.push_back({1, Vector3f(3, 1, 2), Vector3f(0, 0, 0), Vector3f(0, 0, 0)});
    vector.AddLoopKey(2.0f);
    ASSERT_EQ(3, vector.GetKeyCount());
    EXPECT_EQ(Vector3f(2, 1, 0), vector.GetKey(0).outSlope);
    EXPECT_EQ(Vector3f(-2, -1, 0), vector.GetKey(2).inSlope);
}

TEST(CurveKeyEditing, EnsureQuaternionContinuityFlipsIntoOneHemisphereAndRecomputesSlopes)
{
    const Quaternionf q(0.0f, 0.6f, 0.0f, 0.8f);
    QuaternionCurve pair;
    pair.m_Curve.push_back({0, q, q, q});
    pair.m_Curve.push_back({1, -q, q, q});
    pair.EnsureQuaternionContinuity();
    // Key 0 is compared with the last key's stored -q.
    EXPECT_EQ(-q, pair.GetKey(0).value);
    EXPECT_EQ(-q, pair.GetKey(1).value);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(Quaternionf(0, 0, 0, 0), pair.GetKey(i).inSlope);
        EXPECT_EQ(Quaternionf(0, 0, 0, 0), pair.GetKey(i).outSlope);
    }

    QuaternionCurve three;
    three.m_Curve.push_back(RotationKey(0, Quaternionf(0, 0, 0, 1)));
    three.m_Curve.push_back(RotationKey(1, Quaternionf(0, 0, -0.6f, -0.8f)));
    three.m_Curve.push_back(RotationKey(2, Quaternionf(0, 0, 1, 0)));
    three.Evaluate(0.5f);
    three.EnsureQuaternionContinuity();
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), three.GetKey(0).value);
    EXPECT_EQ(Quaternionf(0, 0, 0.6f, 0.8f), three.GetKey(1).value);
    const Quaternionf expectedSlopes[] = {Quaternionf(0, 0, 0.6f, -0.2f), Quaternionf(0, 0, 0.5f, -0.5f),
                                          Quaternionf(0, 0, 0.4f, -0.8f)};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(CompareApproximately(expectedSlopes[i], three.GetKey(i).inSlope, 1e-6f)) << i;
        EXPECT_EQ(three.GetKey(i).inSlope, three.GetKey(i).outSlope);
    }
    EXPECT_EQ(kEditInf, three.m_Cache[0].time);
}

TEST(CurveKeyEditing, AlignQuaternionKeysNegatesFlippedKeysWithTheirSlopes)
{
    const Quaternionf q(0.0f, 0.6f, 0.0f, 0.8f);
    const Quaternionf slope(1, 2, 3, 4);
    QuaternionCurve curve;
    curve.m_Curve.push_back({0, q, slope, slope});
    curve.m_Curve.push_back({1, -q, slope, slope});
    curve.m_Curve.push_back({2, -q, slope, slope});
    curve.AlignQuaternionKeys();
    EXPECT_EQ(-q, curve.GetKey(0).value);
    EXPECT_EQ(-slope, curve.GetKey(0).inSlope);
    EXPECT_EQ(-slope, curve.GetKey(0).outSlope);
    EXPECT_EQ(-q, curve.GetKey(1).value);
    EXPECT_EQ(slope, curve.GetKey(1).outSlope);

    QuaternionCurve last;
    last.m_Curve.push_back(RotationKey(0, q));
    last.m_Curve.push_back(RotationKey(1, q));
    last.m_Curve.push_back(RotationKey(2, -q));
    last.AlignLastQuaternionKey();
    EXPECT_EQ(q, last.GetKey(2).value);
    EXPECT_EQ(q, last.GetKey(0).value);
}

TEST(CurveKeyEditing, EnsureComponentQuaternionContinuityFlipsAcrossFourCurves)
{
    const float q[4] = {0.0f, 0.6f, 0.0f, 0.8f};
    AnimationCurve curves[4];
    for (int c = 0; c < 4; ++c)
    {
        curves[c] = EditCurve({EditKey(0, q[c], 9, 9), EditKey(1, -q[c], 9, 9)});
        curves[c].Evaluate(0.5f);
    }
    EnsureComponentQuaternionContinuity(&curves[0], &curves[1], &curves[2], &curves[3]);
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_EQ(-q[c], curves[c].GetKey(0).value) << c;
        EXPECT_EQ(-q[c], curves[c].GetKey(1).value) << c;
        ExpectSlopes(curves[c], 0, 0, 0);
        ExpectSlopes(curves[c], 1, 0, 0);
        EXPECT_TRUE(CachesReset(curves[c]));
    }

    // A missing curve or unequal key counts leave everything as it was.
    AnimationCurve shorter = EditCurve({EditKey(0, -1)});
    EnsureComponentQuaternionContinuity(&curves[0], &curves[1], &curves[2], &shorter);
    EnsureComponentQuaternionContinuity(&curves[0], &curves[1], &curves[2], nullptr);
    EXPECT_EQ(-q[1], curves[1].GetKey(0).value);
}

TEST(CurveKeyEditing, TimeAndValueScalingMoveKeysAndSlopes)
{
    struct Case
    {
        const char* name;
        void (*apply)(AnimationCurve&);
        Keyframe first, second;
    };
    const Case cases[] = {
        {"ScaleTime", [](AnimationCurve& c) { c.ScaleTime(2.0f); }, EditKey(0, 0, 0.5f, 0.5f), EditKey(2, 1, 0.5f, 0.5f)},
        {"OffsetTime", [](AnimationCurve& c) { c.OffsetTime(-3.0f); }, EditKey(-3, 0, 1, 1), EditKey(-2, 1, 1, 1)},
        {"OffsetValue", [](AnimationCurve& c) { c.OffsetValue(2.0f); }, EditKey(0, 2, 1, 1), EditKey(1, 3, 1, 1)},
        {"ScaleValue", [](AnimationCurve& c) { c.ScaleValue(-3.0f); }, EditKey(0, 0, -3, -3), EditKey(1, -3, -3, -3)},
    };
    for (const Case& c : cases)
    {
        AnimationCurve curve = EditCurve({EditKey(0, 0, 1, 1), EditKey(1, 1, 1, 1)});
        curve.Evaluate(0.5f);
        c.apply(curve);
        const Keyframe expected[] = {c.first, c.second};
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(expected[i].time, curve.GetKey(i).time) << c.name;
            EXPECT_EQ(expected[i].value, curve.GetKey(i).value) << c.name;
            ExpectSlopes(curve, i, expected[i].inSlope, expected[i].outSlope);
        }
        EXPECT_TRUE(CachesReset(curve)) << c.name;
    }
}

TEST(CurveKeyEditing, EulerCurvesBuildARotationCurveWithMeasuredSlopes)
{
    AnimationCurve x = EditCurve({EditKey(0, 0), EditKey(1, 0)});
    AnimationCurve y = EditCurve({EditKey(0, 0)});
    AnimationCurve z = EditCurve({EditKey(0, 0), EditKey(0.5f, 45), EditKey(1, 90)});
    z.MakeLinear();
    x.SetPreInfinity(kWrapModeLoop);
    x.SetPostInfinity(kWrapModePingPong);

    const Quaternionf halfTurnZ = EvaluateEulerCurves(x, y, z, 1.0f);
    EXPECT_NEAR(0.0f, halfTurnZ.x, 1e-6f);
    EXPECT_NEAR(0.0f, halfTurnZ.y, 1e-6f);
    EXPECT_NEAR(std::sqrt(0.5f), halfTurnZ.z, 1e-6f);
    EXPECT_NEAR(std::sqrt(0.5f), halfTurnZ.w, 1e-6f);

    QuaternionCurve rotation;
    BuildQuaternionCurveFromEuler(x, y, z, rotation);
    ASSERT_EQ(3, rotation.GetKeyCount());
    EXPECT_EQ(kWrapModeLoop, rotation.GetPreInfinity());
    EXPECT_EQ(kWrapModePingPong, rotation.GetPostInfinity());
    for (int i = 0; i < 3; ++i)
    {
        const double t = 0.5 * i;
        const double halfAngle = t * 3.14159265358979 / 4.0; // 90 degrees per time unit, halved
        const QuaternionKeyframe& key = rotation.GetKey(i);
        EXPECT_EQ(float(t), key.time);
        EXPECT_NEAR(std::sin(halfAngle), key.value.z, 1e-6) << i;
        EXPECT_NEAR(std::cos(halfAngle), key.value.w, 1e-6) << i;
        // d/dt of (sin, cos) of the half angle, pi / 4 per time unit.
        const double rate = 3.14159265358979 / 4.0;
        if (i > 0)
        {
            EXPECT_NEAR(rate * std::cos(halfAngle), key.inSlope.z, 2e-3) << i;
            EXPECT_NEAR(-rate * std::sin(halfAngle), key.inSlope.w, 2e-3) << i;
        }
        if (i < 2)
        {
            EXPECT_NEAR(rate * std::cos(halfAngle), key.outSlope.z, 2e-3) << i;
            EXPECT_NEAR(-rate * std::sin(halfAngle), key.outSlope.w, 2e-3) << i;
        }
    }
    EXPECT_EQ(Quaternionf(0, 0, 0, 0), rotation.GetKey(0).inSlope);
    EXPECT_EQ(Quaternionf(0, 0, 0, 0), rotation.GetKey(2).outSlope);
}
