#include "Runtime/Curves/CurveSplitting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr float kSplitInf = std::numeric_limits<float>::infinity();

Keyframe SplitKey(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
{
    return Keyframe{time, value, inSlope, outSlope};
}

AnimationCurve SplitCurve(std::initializer_list<Keyframe> keys)
{
    AnimationCurve curve;
    for (const Keyframe& key : keys)
        curve.m_Curve.push_back(key);
    return curve;
}

// A curve with different slopes everywhere, so that shape errors show.
AnimationCurve ShapedCurve()
{
    return SplitCurve({SplitKey(0, 0, 0, 2), SplitKey(1, 1, -1, -1), SplitKey(2, -0.5f, 3, 0.5f)});
}

void ExpectTimes(const AnimationCurve& curve, std::initializer_list<float> times)
{
    ASSERT_EQ(int(times.size()), curve.GetKeyCount());
    int i = 0;
    for (float time : times)
        EXPECT_FLOAT_EQ(time, curve.GetKey(i++).time) << "key " << i - 1;
}
}

TEST(CurveSplitting, FindClosestKeyIndexPrefersTheEarlierKeyOnATie)
{
    AnimationCurve curve = SplitCurve({SplitKey(0, 0), SplitKey(1, 0), SplitKey(3, 0)});
    const struct
    {
        float time;
        int index;
    } cases[] = {{-5, 0}, {0, 0}, {0.4f, 0}, {0.5f, 0}, {0.6f, 1}, {2.0f, 1}, {2.1f, 2}, {3, 2}, {9, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(c.index, curve.FindClosestKeyIndex(c.time)) << c.time;
    EXPECT_EQ(-1, AnimationCurve().FindClosestKeyIndex(1.0f));
}

TEST(CurveSplitting, FindSplitSegmentAnswersOnlyStrictlyInsideTheKeys)
{
    AnimationCurve curve = SplitCurve({SplitKey(0, 0), SplitKey(1, 0), SplitKey(3, 0)});
    const struct
    {
        float time;
        int segment;
    } cases[] = {{-1, -1}, {0, -1}, {0.5f, 0}, {1, 0}, {1.5f, 1}, {2.999f, 1}, {3, -1}, {4, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.segment, curve.FindSplitSegment(c.time)) << c.time;
    EXPECT_EQ(-1, AnimationCurve().FindSplitSegment(1.0f));
}

TEST(CurveSplitting, FindSegmentWithHintAgreesWithTheSearchFromAnyHint)
{
    // A thirteenth key taken off again stays in the storage past the count, where a look-ahead
    // that went one key too far would find it.
    AnimationCurve curve;
    for (int k = 0; k < 13; ++k)
        curve.m_Curve.push_back(SplitKey(float(k), 0));
    curve.m_Curve.pop_back();
    for (int start : {-1, 0, 1, 3, 4, 8, 9, 10, 11, 12, 500, -9})
    {
        for (float t = -1.125f; t <= 12.0f; t += 0.25f)
        {
            int expected = int(std::floor(t));
            expected = expected < 0 ? 0 : (expected > 10 ? 10 : expected);
            int hint = start;
            EXPECT_EQ(expected, curve.FindSegmentWithHint(hint, t)) << start << " " << t;
            EXPECT_EQ(expected, hint);
        }
        // An inner key's own time lies in both neighbouring segments; the search without a usable
        // hint gives the one that ends there.
        for (int k = 1; k < 11; ++k)
        {
            int hint = start;
            const int segment = curve.FindSegmentWithHint(hint, float(k));
            EXPECT_TRUE(segment == k - 1 || segment == k) << start << " " << k;
            if (start < 0 || start >= 12)
            {
                EXPECT_EQ(k - 1, segment);
            }
        }
    }
}

TEST(CurveSplitting, SplitSegmentKeepsTheSegmentsShape)
{
    const Keyframe left = SplitKey(1, 2, 0, 1.5f);
    const Keyframe right = SplitKey(3, -1, 0.5f, 0);
    for (float cut : {1.25f, 1.9f, 2.5f, 2.99f})
    {
        const Keyframe middle = SplitSegment(left, right, cut);
        EXPECT_EQ(cut, middle.time);
        EXPECT_EQ(middle.inSlope, middle.outSlope);
        EXPECT_NEAR(HermiteInterpolate(left, right, cut), middle.value, 1e-6f);
        // The two halves trace the original segment.
        for (float t = 1.0f; t <= 3.0f; t += 0.05f)
        {
            const float halves = t < cut ? HermiteInterpolate(left, middle, t) : HermiteInterpolate(middle, right, t);
            EXPECT_NEAR(HermiteInterpolate(left, right, t), halves, 2e-5f) << cut << " " << t;
        }
    }
}

TEST(CurveSplitting, SplitSegmentAtTheEndsAndBeyondThem)
{
    const Keyframe left = SplitKey(0, 2, 0, 3);
    const Keyframe right = SplitKey(1, 5, 4, 0);
    const Keyframe atLeft = SplitSegment(left, right, 0.0f);
    EXPECT_EQ(2.0f, atLeft.value);
    EXPECT_EQ(3.0f, atLeft.inSlope);
    EXPECT_EQ(3.0f, atLeft.outSlope);
    const Keyframe atRight = SplitSegment(left, right, 1.0f);
    EXPECT_EQ(5.0f, atRight.value);
    EXPECT_EQ(4.0f, atRight.outSlope);

    const Keyframe before = SplitSegment(left, right, -0.5f);
    EXPECT_EQ(2.0f, before.value);
    EXPECT_EQ(0.0f, before.outSlope);
    const Keyframe after = SplitSegment(left, right, 1.5f);
    EXPECT_EQ(1.5f, after.time);
    EXPECT_EQ(5.0f, after.value);
    EXPECT_EQ(0.0f, after.inSlope);

    // A segment too short to differentiate gets the steep slope.
    const Keyframe shortRight = SplitKey(1e-7f, 5);
    EXPECT_EQ(5729578.0f, SplitSegment(SplitKey(0, 2), shortRight, 5e-8f).outSlope);
}

TEST(CurveSplitting, SplitSegmentStepsLikeTheCurveKind)
{
    const Keyframe stepped = SplitSegment(SplitKey(0, 2, 0, kSplitInf), SplitKey(1, 5), 0.5f);
    EXPECT_EQ(2.0f, stepped.value);
    EXPECT_EQ(kSplitInf, stepped.inSlope);
    EXPECT_EQ(kSplitInf, stepped.outSlope);

    // Vectors step per component, values and slopes alike.
    const Vector3Keyframe vectorLeft = {0, Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, kSplitInf, 0)};
    const Vector3Keyframe vectorRight = {1, Vector3f(1, 1, 1), Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    const Vector3Keyframe vector = SplitSegment(vectorLeft, vectorRight, 0.5f);
    EXPECT_EQ(Vector3f(0.5f, 0.0f, 0.5f), vector.value);
    EXPECT_EQ(kSplitInf, vector.outSlope.y);
    EXPECT_EQ(1.5f, vector.outSlope.x);

    // Rotations hold all four values but step only the slope of the stepped component.
    const QuaternionKeyframe rotationLeft = {0, Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, kSplitInf, 0)};
    const QuaternionKeyframe rotationRight = {1, Quaternionf(1, 1, 1, 1), Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0)};
    const QuaternionKeyframe rotation = SplitSegment(rotationLeft, rotationRight, 0.5f);
    EXPECT_EQ(Quaternionf(0, 0, 0, 0), rotation.value);
    EXPECT_EQ(kSplitInf, rotation.outSlope.z);
    EXPECT_EQ(1.5f, rotation.outSlope.x);
}

TEST(CurveSplitting, ExtractRangeCutsKeysInAndShiftsByTheRequestedStart)
{
    AnimationCurve source = ShapedCurve();
    AnimationCurve middle;
    ASSERT_TRUE(source.ExtractRange(middle, 0.5f, 1.5f));
    ExpectTimes(middle, {0.0f, 0.5f, 1.0f});
    EXPECT_EQ(source.GetKey(1).value, middle.GetKey(1).value);
    for (float t = 0.0f; t <= 1.0f; t += 0.03125f)
        EXPECT_NEAR(source.Evaluate(t + 0.5f), middle.Evaluate(t), 2e-5f) << t;

    // The start clamps to the first key, which is copied; the shift is by the requested start.
    AnimationCurve early;
    ASSERT_TRUE(source.ExtractRange(early, -1.0f, 0.5f));
    ExpectTimes(early, {1.0f, 1.5f});
    EXPECT_EQ(source.GetKey(0).outSlope, early.GetKey(0).outSlope);

    // A cut within 0.001 of a key takes the key.
    AnimationCurve snapped;
    ASSERT_TRUE(source.ExtractRange(snapped, 0.9995f, 2.5f));
    ExpectTimes(snapped, {1.0f - 0.9995f, 2.0f - 0.9995f});
    EXPECT_EQ(source.GetKey(1).value, snapped.GetKey(0).value);

    // The destination's wrap modes and rotation order stay.
    AnimationCurve kept;
    kept.SetPostInfinity(kWrapModeLoop);
    kept.m_RotationOrder = 1;
    ASSERT_TRUE(source.ExtractRange(kept, 0.25f, 1.75f));
    EXPECT_EQ(kWrapModeLoop, kept.GetPostInfinity());
    EXPECT_EQ(1, kept.m_RotationOrder);
    ExpectTimes(kept, {0.0f, 0.75f, 1.5f});
}

TEST(CurveSplitting, ExtractRangeRefusesEmptyOrTinyRangesAndLeavesTheDestination)
{
    AnimationCurve destination = SplitCurve({SplitKey(7, 7)});
    const AnimationCurve ramp = SplitCurve({SplitKey(0, 0), SplitKey(1, 1)});
    EXPECT_FALSE(ramp.ExtractRange(destination, 0.2f, 0.2005f));
    EXPECT_FALSE(ramp.ExtractRange(destination, 3.0f, 4.0f)); // both ends clamp onto the last key
    EXPECT_FALSE(AnimationCurve().ExtractRange(destination, 0.0f, 1.0f));
    EXPECT_FALSE(SplitCurve({SplitKey(0, 0), SplitKey(kSplitInf, 1)}).ExtractRange(destination, 0.0f, 1.0f));
    ASSERT_EQ(1, destination.GetKeyCount());
    EXPECT_EQ(7.0f, destination.GetKey(0).time);

    // Keys out of time order leave a cut time with no segment: refused, nothing read past the keys.
    const AnimationCurve unsorted = SplitCurve({SplitKey(0, 0), SplitKey(5, 1), SplitKey(1, 2), SplitKey(2, 3)});
    unsorted.ExtractRange(destination, 0.3f, 1.7f);
}

TEST(CurveSplitting, ExtractRangeWorksOnRotationCurves)
{
    QuaternionCurve source;
    source.m_Curve.push_back({0, Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 1, 0), Quaternionf(0, 0, 1, 0)});
    source.m_Curve.push_back({2, Quaternionf(0, 0, 1, 0), Quaternionf(0, 0, 0, -1), Quaternionf(0, 0, 0, -1)});
    QuaternionCurve part;
    ASSERT_TRUE(source.ExtractRange(part, 0.5f, 1.5f));
    ASSERT_EQ(2, part.GetKeyCount());
    for (float t = 0.0f; t <= 1.0f; t += 0.125f)
        EXPECT_TRUE(CompareApproximately(source.Evaluate(t + 0.5f), part.Evaluate(t), 2e-5f)) << t;
}

TEST(CurveSplitting, MergeIntoAnEmptyVectorCurveTakesTheSourceKeys)
{
    AnimationCurve source = SplitCurve({SplitKey(0, 1, 2, 3), SplitKey(1, 4, 5, 6)});
    source.SetPreInfinity(kWrapModeLoop);
    source.m_RotationOrder = 2;
    Vector3Curve vector;
    MergeComponentCurve(source, 1, vector, Vector3f(5, 5, 5));
    ASSERT_EQ(2, vector.GetKeyCount());
    EXPECT_EQ(Vector3f(5, 1, 5), vector.GetKey(0).value);
    EXPECT_EQ(Vector3f(0, 2, 0), vector.GetKey(0).inSlope);
    EXPECT_EQ(Vector3f(0, 3, 0), vector.GetKey(0).outSlope);
    EXPECT_EQ(Vector3f(5, 4, 5), vector.GetKey(1).value);
    EXPECT_EQ(2, vector.m_RotationOrder);
    // Only component 0 carries the wrap modes over.
    EXPECT_EQ(kWrapModeClampForever, vector.GetPreInfinity());
    MergeComponentCurve(source, 0, vector, Vector3f(5, 5, 5));
    EXPECT_EQ(kWrapModeLoop, vector.GetPreInfinity());
    EXPECT_EQ(Vector3f(1, 1, 5), vector.GetKey(0).value);
}

TEST(CurveSplitting, MergeCutsKeysInWhereTheSourceHasThem)
{
    Vector3Curve vector;
    vector.m_Curve.push_back({0, Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(1, 0, 2)});
    vector.m_Curve.push_back({1, Vector3f(1, 0, 1), Vector3f(1, 0, 0), Vector3f(0, 0, 0)});
    vector.Evaluate(0.5f);
    const Vector3Curve before = vector;
    AnimationCurve source = SplitCurve({SplitKey(0, 3), SplitKey(0.5f, 4, 1, 1), SplitKey(1.000001f, 5)});
    MergeComponentCurve(source, 1, vector, Vector3f(0, 0, 0));
    ASSERT_EQ(3, vector.GetKeyCount()); // the key at 1.000001 lies within 2e-6 of the key at 1
    EXPECT_EQ(0.5f, vector.GetKey(1).time);
    EXPECT_EQ(kSplitInf, vector.m_Cache[0].time);
    // The untouched components keep their shape through the new key.
    for (float t = 0.0f; t <= 1.0f; t += 0.0625f)
    {
        EXPECT_NEAR(before.Evaluate(t).x, vector.Evaluate(t).x, 2e-6f) << t;
        EXPECT_NEAR(before.Evaluate(t).z, vector.Evaluate(t).z, 2e-6f) << t;
    }
    EXPECT_EQ(3.0f, vector.GetKey(0).value.y);
    EXPECT_EQ(4.0f, vector.GetKey(1).value.y);
    EXPECT_EQ(1.0f, vector.GetKey(1).outSlope.y);
    EXPECT_EQ(5.0f, vector.GetKey(2).value.y);

    // Between source keys the component is cut from the source segment.
    QuaternionCurve rotation;
    rotation.m_Curve.push_back(QuaternionKeyframe::Construct(0.25f, Quaternionf(0, 0, 0, 1)));
    rotation.m_Curve.push_back(QuaternionKeyframe::Construct(0.75f, Quaternionf(0, 0, 0, 1)));
    const AnimationCurve ramp = SplitCurve({SplitKey(0, 0), SplitKey(1, 1)});
    MergeComponentCurve(ramp, 3, rotation, Quaternionf(0, 0, 0, 0));
    ASSERT_EQ(4, rotation.GetKeyCount());
    EXPECT_FLOAT_EQ(0.15625f, rotation.GetKey(1).value.w);
    EXPECT_FLOAT_EQ(1.125f, rotation.GetKey(1).inSlope.w); // 6s - 6s^2 at 0.25
    EXPECT_EQ(1.0f, rotation.GetKey(3).value.w);

    // A source with one key writes its value with level slopes; an empty one writes zeros.
    MergeComponentCurve(SplitCurve({SplitKey(0, 9, 1, 1)}), 2, rotation, Quaternionf(0, 0, 0, 0));
    for (int i = 0; i < rotation.GetKeyCount(); ++i)
    {
        EXPECT_EQ(9.0f, rotation.GetKey(i).value.z);
        EXPECT_EQ(0.0f, rotation.GetKey(i).outSlope.z);
    }
    MergeComponentCurve(AnimationCurve(), 2, rotation, Quaternionf(0, 0, 0, 0));
    EXPECT_EQ(0.0f, rotation.GetKey(0).value.z);
}

TEST(CurveSplitting, HermiteHelpersMatchTheBasis)
{
    const struct
    {
        double s;
        double basis[4];
    } cases[] = {
        {0.0, {1, 0, 0, 0}}, {1.0, {0, 0, 0, 1}}, {0.5, {0.5, 0.125, -0.125, 0.5}}, {0.25, {0.84375, 0.140625, -0.046875, 0.15625}}};
    for (const auto& c : cases)
    {
        double basis[4];
        HermiteBasis(c.s, basis);
        for (int i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(c.basis[i], basis[i]) << c.s << " " << i;
    }

    const Keyframe left = SplitKey(2, 1, 0, 4);
    const Keyframe right = SplitKey(4, 3, -2, 0);
    // dt 2: 0.5 * 1 + 0.125 * 8 - 0.125 * -4 + 0.5 * 3.
    EXPECT_FLOAT_EQ(3.5f, HermiteInterpolate(left, right, 3.0f));
    // A zero-length segment gives the left value.
    EXPECT_EQ(1.0f, HermiteInterpolate(left, SplitKey(2, 3), 2.0f));
    // No stepped rule: an infinite slope runs through the cubic.
    EXPECT_NE(1.0f, HermiteInterpolate(SplitKey(0, 1, 0, kSplitInf), SplitKey(1, 3), 0.5f));
}

TEST(CurveSplitting, FitHermiteSlopesRecoversTheSlopesThroughTwoSamples)
{
    const Keyframe left = SplitKey(1, 2, 0, 1.5f);
    const Keyframe right = SplitKey(3, -1, 0.75f, 0);
    const float sa = 0.3f, sb = 0.8f;
    const float va = HermiteInterpolate(left, right, 1.0f + 2.0f * sa);
    const float vb = HermiteInterpolate(left, right, 1.0f + 2.0f * sb);
    Keyframe fitLeft = left, fitRight = right;
    fitLeft.outSlope = 0.0f;
    fitRight.inSlope = 0.0f;
    FitHermiteSlopes(fitLeft, fitRight, sa, sb, va, vb);
    EXPECT_NEAR(1.5f, fitLeft.outSlope, 1e-4f);
    EXPECT_NEAR(0.75f, fitRight.inSlope, 1e-4f);

    Vector3Keyframe shortLeft = {0, Vector3f(1, 1, 1), Vector3f(0, 0, 0), Vector3f(5, 5, 5)};
    Vector3Keyframe shortRight = {1e-8f, Vector3f(2, 2, 2), Vector3f(5, 5, 5), Vector3f(0, 0, 0)};
    FitHermiteSlopes(shortLeft, shortRight, sa, sb, Vector3f(1, 1, 1), Vector3f(2, 2, 2));
    EXPECT_EQ(Vector3f(0, 0, 0), shortLeft.outSlope);
    EXPECT_EQ(Vector3f(0, 0, 0), shortRight.inSlope);
}
