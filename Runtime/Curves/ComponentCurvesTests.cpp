#include "Runtime/Curves/ComponentCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr float kComponentInf = std::numeric_limits<float>::infinity();
constexpr float kDegree = 0.017453292519943295f;

QuaternionCurve ThreeRotationKeys()
{
    QuaternionCurve curve;
    curve.m_Curve.push_back({0.0f, Quaternionf(1, 2, 3, 4), Quaternionf(5, 6, 7, 8), Quaternionf(9, 10, 11, 12)});
    curve.m_Curve.push_back({0.5f, Quaternionf(13, 14, 15, 16), Quaternionf(17, 18, 19, 20), Quaternionf(21, 22, 23, 24)});
    curve.m_Curve.push_back({2.0f, Quaternionf(25, 26, 27, 28), Quaternionf(29, 30, 31, 32), Quaternionf(33, 34, 35, 36)});
    curve.SetPreInfinity(kWrapModeLoop);
    curve.SetPostInfinity(kWrapModePingPong);
    curve.m_RotationOrder = 1;
    return curve;
}

Quaternionf RotationAboutZ(float degrees)
{
    return EulerToQuaternion(Vector3f(0.0f, 0.0f, degrees * kDegree), kOrderZXY);
}
}

TEST(ComponentCurves, SplitQuaternionCurveHandsOutOneFloatCurvePerComponent)
{
    const QuaternionCurve source = ThreeRotationKeys();
    AnimationCurve curves[4];
    // An output that held more keys ends with exactly the source's count.
    for (int k = 0; k < 7; ++k)
        curves[2].m_Curve.push_back(Keyframe::Construct(float(k), 1.0f));
    curves[2].Evaluate(0.5f);
    AnimationCurve* const out[4] = {&curves[0], &curves[1], &curves[2], &curves[3]};
    SplitQuaternionCurve(source, out);

    for (int c = 0; c < 4; ++c)
    {
        ASSERT_EQ(3, curves[c].GetKeyCount()) << c;
        for (int i = 0; i < 3; ++i)
        {
            const Keyframe& key = curves[c].GetKey(i);
            EXPECT_EQ(source.GetKey(i).time, key.time);
            // Component c of key i is numbered 12 * i + c + 1 for the value, +4 in, +8 out.
            EXPECT_EQ(float(12 * i + c + 1), key.value) << c << " " << i;
            EXPECT_EQ(float(12 * i + c + 5), key.inSlope) << c << " " << i;
            EXPECT_EQ(float(12 * i + c + 9), key.outSlope) << c << " " << i;
        }
        EXPECT_EQ(kWrapModeLoop, curves[c].GetPreInfinity());
        EXPECT_EQ(kWrapModePingPong, curves[c].GetPostInfinity());
        EXPECT_EQ(1, curves[c].m_RotationOrder);
        EXPECT_EQ(kComponentInf, curves[c].m_Cache[0].time);
    }
}

TEST(ComponentCurves, SplitVector3CurveAndAnEmptySource)
{
    Vector3Curve source;
    source.m_Curve.push_back({1.0f, Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9)});
    source.m_Curve.push_back({3.0f, Vector3f(-1, -2, -3), Vector3f(-4, -5, -6), Vector3f(-7, -8, -9)});
    AnimationCurve curves[3];
    AnimationCurve* const out[3] = {&curves[0], &curves[1], &curves[2]};
    SplitVector3Curve(source, out);
    ASSERT_EQ(2, curves[1].GetKeyCount());
    EXPECT_EQ(3.0f, curves[1].GetKey(1).time);
    EXPECT_EQ(-2.0f, curves[1].GetKey(1).value);
    EXPECT_EQ(-5.0f, curves[1].GetKey(1).inSlope);
    EXPECT_EQ(9.0f, curves[2].GetKey(0).outSlope);

    Vector3Curve empty;
    empty.SetPreInfinity(kWrapModeLoop);
    SplitVector3Curve(empty, out);
    for (const AnimationCurve& curve : curves)
    {
        EXPECT_EQ(0, curve.GetKeyCount());
        EXPECT_EQ(kWrapModeLoop, curve.GetPreInfinity());
    }
    // Missing outputs are skipped.
    AnimationCurve* const partial[3] = {nullptr, &curves[1], nullptr};
    SplitVector3Curve(source, partial);
    EXPECT_EQ(2, curves[1].GetKeyCount());
}

TEST(ComponentCurves, EulerCurvesTakeSlopesTheShortWayRoundAndKeepPlainAngles)
{
    // Key 0 at -179 degrees whose in-point lies at +179: the in-slope measures -2 degrees, not 358.
    // Key 1 at +170 right after it keeps its plain angle.
    const Quaternionf first = RotationAboutZ(-179.0f);
    const Quaternionf inPoint = RotationAboutZ(179.0f);
    QuaternionCurve source;
    // dtIn of the first key is the next key's distance, 3: the in-point is q + inSlope. The keys
    // start away from time 0, where a distance and a sum of the two times agree.
    source.m_Curve.push_back({1.0f, first, inPoint - first, Quaternionf(0, 0, 0, 0)});
    source.m_Curve.push_back({4.0f, RotationAboutZ(170.0f), Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0)});
    source.SetPostInfinity(kWrapModeLoop);
    source.m_RotationOrder = kOrderZXY;

    AnimationCurve curves[3];
    curves[0].m_RotationOrder = 2;
    AnimationCurve* const out[3] = {&curves[0], &curves[1], &curves[2]};
    QuaternionCurveToEulerCurves(source, out);

    ASSERT_EQ(2, curves[2].GetKeyCount());
    EXPECT_NEAR(-179.0f, curves[2].GetKey(0).value, 1e-3f);
    EXPECT_NEAR(-2.0f, curves[2].GetKey(0).inSlope, 1e-3f); // -2 degrees * 3 / dtIn 3
    EXPECT_NEAR(0.0f, curves[2].GetKey(0).outSlope, 1e-3f);
    EXPECT_NEAR(170.0f, curves[2].GetKey(1).value, 1e-3f);
    EXPECT_NEAR(0.0f, curves[2].GetKey(1).outSlope, 1e-3f);
    EXPECT_NEAR(0.0f, curves[0].GetKey(0).value, 1e-4f);
    EXPECT_EQ(4.0f, curves[1].GetKey(1).time);
    EXPECT_EQ(kWrapModeLoop, curves[2].GetPostInfinity());
    EXPECT_EQ(2, curves[0].m_RotationOrder); // not copied
}

TEST(ComponentCurves, EulerCurvesMeasureTheLastKeysOutPointByTheSegmentBeforeItAndSkipMissingCurves)
{
    // The last key's out-point q + outSlope * dtOut / 3 is the rotation by 30 degrees when dtOut is
    // the distance back to the key before it (2): its slope is (30 - 20) * 3 / 2. A key taken off
    // the end stays in the storage, where a look past the last key would find another distance.
    QuaternionCurve source;
    source.m_Curve.push_back({1.0f, RotationAboutZ(0.0f), Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0)});
    const Quaternionf last = RotationAboutZ(20.0f);
    source.m_Curve.push_back({3.0f, last, Quaternionf(0, 0, 0, 0), (RotationAboutZ(30.0f) - last) * (3.0f / 2.0f)});
    source.m_Curve.push_back({30.0f, RotationAboutZ(40.0f), Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0)});
    source.m_Curve.pop_back();
    source.m_RotationOrder = kOrderZXY;

    // The y curve is not asked for.
    AnimationCurve x, z;
    AnimationCurve* const out[3] = {&x, nullptr, &z};
    QuaternionCurveToEulerCurves(source, out);
    ASSERT_EQ(2, z.GetKeyCount());
    EXPECT_NEAR(20.0f, z.GetKey(1).value, 1e-3f);
    EXPECT_NEAR(15.0f, z.GetKey(1).outSlope, 1e-3f);
    ASSERT_EQ(2, x.GetKeyCount());
    EXPECT_NEAR(0.0f, x.GetKey(1).value, 1e-3f);
}

TEST(ComponentCurves, EulerCurvesOfAZeroKeyAndOfASingleKey)
{
    QuaternionCurve source;
    source.m_Curve.push_back({0.0f, Quaternionf(0, 0, 0, 0), Quaternionf(1, 1, 1, 1), Quaternionf(1, 1, 1, 1)});
    source.m_Curve.push_back({1.0f, RotationAboutZ(30.0f), Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0)});
    AnimationCurve curves[3];
    AnimationCurve* const out[3] = {&curves[0], &curves[1], &curves[2]};
    QuaternionCurveToEulerCurves(source, out);
    for (const AnimationCurve& curve : curves)
        EXPECT_EQ(0.0f, curve.GetKey(0).value); // normalised to the identity

    QuaternionCurve single;
    single.m_Curve.push_back({2.0f, RotationAboutZ(45.0f), Quaternionf(1, 2, 3, 4), Quaternionf(1, 2, 3, 4)});
    QuaternionCurveToEulerCurves(single, out);
    ASSERT_EQ(1, curves[2].GetKeyCount());
    EXPECT_NEAR(45.0f, curves[2].GetKey(0).value, 1e-4f);
    for (const AnimationCurve& curve : curves)
    {
        EXPECT_EQ(0.0f, curve.GetKey(0).inSlope);
        EXPECT_EQ(0.0f, curve.GetKey(0).outSlope);
    }
}
