// The joints' value clamps on the boundaries that decide them: exact zeros, the stored bound one
// step below the largest float, NaN passing or turned into the bound, and the twist pair's order.

#include "Runtime/Physics/JointLimits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(JointLimitsTest, LinearAndSwingLimitsKeepAnExactZeroAndBoundTheRest)
{
    struct Case
    {
        float in;
        float linear;
        float swing;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f},         {0.0005f, 0.001f, 3.0f}, {-1.0f, 0.001f, 3.0f},
        {2.0f, 2.0f, 3.0f},         {-5.0f, 0.001f, 3.0f},   {200.0f, 200.0f, 177.0f},
        {kInf, kJointStoredMax, 177.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(c.linear, ClampLinearLimit({c.in, 0.0f, 0.0f}).limit);
        EXPECT_EQ(c.swing, ClampSwingLimit({c.in, 0.0f, 0.0f}).limit);
    }
    const SoftJointLimit soft = ClampLinearLimit({0.5f, 1.5f, -2.0f});
    EXPECT_EQ(1.0f, soft.bounciness);
    EXPECT_EQ(0.0f, soft.contactDistance);
    EXPECT_EQ(0.0f, ClampSwingLimit({10.0f, -0.5f, 0.0f}).bounciness);
    EXPECT_TRUE(std::isnan(ClampLinearLimit({kNaN, 0.0f, 0.0f}).limit));
}

TEST(JointLimitsTest, TwistLimitsStayOrderedWithTheWantedRecordsOwnSoftness)
{
    EXPECT_EQ(-177.0f, ClampTwistLimit({-200.0f, 0, 0}, {200.0f, 0, 0}, false).limit);
    EXPECT_EQ(177.0f, ClampTwistLimit({-200.0f, 0, 0}, {200.0f, 0, 0}, true).limit);
    // A high limit below the low one is raised to it, keeping its own bounciness and distance.
    const SoftJointLimit high = ClampTwistLimit({10.0f, 0.9f, 4.0f}, {-40.0f, 0.3f, 2.0f}, true);
    EXPECT_EQ(10.0f, high.limit);
    EXPECT_EQ(0.3f, high.bounciness);
    EXPECT_EQ(2.0f, high.contactDistance);
    // The repair's order: the low record first, then the high one from the new low.
    const SoftJointLimit low = ClampTwistLimit({30.0f, 0, 0}, {-30.0f, 0, 0}, false);
    EXPECT_EQ(-30.0f, low.limit);
    EXPECT_EQ(-30.0f, ClampTwistLimit(low, {-30.0f, 0, 0}, true).limit);
    // A NaN low limit never counts as the larger one.
    EXPECT_EQ(20.0f, ClampTwistLimit({kNaN, 0, 0}, {20.0f, 0, 0}, true).limit);
}

TEST(JointLimitsTest, ForcesVectorsAndRotationsStayFinite)
{
    EXPECT_EQ(0.0f, ClampNonNegativeFloat(-3.0f));
    // The drives' default largest float comes down one step.
    EXPECT_EQ(kJointStoredMax, ClampNonNegativeFloat(3.40282347e38f));
    EXPECT_TRUE(std::isnan(ClampNonNegativeFloat(kNaN)));
    const Vector3f clamped = ClampFiniteVector(Vector3f(kInf, kNaN, -kInf));
    EXPECT_EQ(Vector3f(kJointStoredMax, kJointStoredMax, -kJointStoredMax), clamped);
    EXPECT_EQ(Vector3f(1, -2, 3), ClampFiniteVector(Vector3f(1, -2, 3)));
    const Quaternionf guarded = GuardTargetRotation(Quaternionf(0.1f, kNaN, 0.0f, 1.0f));
    EXPECT_EQ(0.0f, guarded.x);
    EXPECT_EQ(1.0f, guarded.w);
    // A finite rotation is kept as given, not normalised.
    EXPECT_EQ(2.0f, GuardTargetRotation(Quaternionf(0.0f, 0.0f, 0.0f, 2.0f)).w);
    EXPECT_EQ(180.0f, ClampDegrees(270.0f, 0.0f, 180.0f));
    EXPECT_EQ(0.0f, ClampDegrees(-1.0f, 0.0f, 180.0f));
}
} // namespace
