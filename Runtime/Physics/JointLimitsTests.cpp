// The joints' value clamps on the boundaries that decide them: exact zeros, the stored bound one
// step below the largest float, NaN passing or turned into the bound, and the twist pair's order.

#include "Runtime/Physics/JointLimits.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Limits as older data stored them: a restitution per end, and no bounce threshold.
struct OldHingeLimits
{
    float min = 0.0f;
    float max = 0.0f;
    float minBounce = 0.0f;
    float maxBounce = 0.0f;
    float contactDistance = 0.0f;
    bool withBounciness = false;

    static const char* GetTypeName() { return "JointLimits"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(min, "min");
        transfer.Transfer(max, "max");
        if (withBounciness)
            transfer.Transfer(maxBounce, "bounciness");
        transfer.Transfer(minBounce, "minBounce");
        transfer.Transfer(maxBounce, "maxBounce");
        transfer.Transfer(contactDistance, "contactDistance");
    }
};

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

namespace
{
TEST(JointLimitsTest, HingeRecordsClampToTheStoredBoundAndOrderTheirEnds)
{
    const JointLimits swapped = SanitizeJointLimits({40.0f, -20.0f, -1.0f, -0.5f, -2.0f});
    EXPECT_EQ(-20.0f, swapped.min);
    EXPECT_EQ(40.0f, swapped.max);
    EXPECT_EQ(0.0f, swapped.bounciness);
    EXPECT_EQ(0.0f, swapped.bounceMinVelocity);
    EXPECT_EQ(0.0f, swapped.contactDistance);
    const JointLimits infinite = SanitizeJointLimits({kInf, -kInf, kInf, 0.2f, 0.0f});
    EXPECT_EQ(-3.40282326e38f, infinite.min);
    EXPECT_EQ(3.40282326e38f, infinite.max);
    EXPECT_EQ(3.40282326e38f, infinite.bounciness);
    // A NaN end is never the larger one: nothing swaps.
    const JointLimits withNaN = SanitizeJointLimits({kNaN, 10.0f, 0.0f, 0.2f, 0.0f});
    EXPECT_TRUE(std::isnan(withNaN.min));
    EXPECT_EQ(10.0f, withNaN.max);

    struct SpringCase
    {
        JointSpring in;
        JointSpring out;
    };
    const SpringCase springs[] = {
        {{-3.0f, kInf, 270.0f}, {0.0f, kJointStoredMax, 180.0f}},
        {{5.0f, 1.0f, -500.0f}, {5.0f, 1.0f, -180.0f}},
        {{5.0f, 1.0f, 45.0f}, {5.0f, 1.0f, 45.0f}},
    };
    for (const SpringCase& c : springs)
    {
        SCOPED_TRACE(c.in.targetPosition);
        const JointSpring got = ClampJointSpring(c.in);
        EXPECT_EQ(c.out.spring, got.spring);
        EXPECT_EQ(c.out.damper, got.damper);
        EXPECT_EQ(c.out.targetPosition, got.targetPosition);
    }
    EXPECT_TRUE(std::isnan(ClampJointSpring({0.0f, 0.0f, kNaN}).targetPosition));

    const JointMotor motor = ClampJointMotor({-90.0f, -5.0f, 2});
    EXPECT_EQ(-90.0f, motor.targetVelocity);
    EXPECT_EQ(0.0f, motor.force);
    EXPECT_EQ(2, motor.freeSpin);
    EXPECT_EQ(-kJointStoredMax, ClampJointMotor({-kInf, kInf, 0}).targetVelocity);
    EXPECT_EQ(kJointStoredMax, ClampJointMotor({-kInf, kInf, 0}).force);
}

TEST(JointLimitsTest, OlderHingeLimitsTakeTheStrongerBounceAndKeepWhatTheyLack)
{
    struct Case
    {
        bool withBounciness;
        float minBounce;
        float maxBounce;
        float bounciness;
    };
    const Case cases[] = {
        {false, 0.3f, 0.7f, 0.7f},
        {false, 0.9f, 0.1f, 0.9f},
        // Data that has the present field ignores the old ones.
        {true, 0.9f, 0.4f, 0.4f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.minBounce);
        OldHingeLimits old;
        old.min = -10.0f;
        old.max = 20.0f;
        old.minBounce = c.minBounce;
        old.maxBounce = c.maxBounce;
        old.contactDistance = 4.0f;
        old.withBounciness = c.withBounciness;
        const StoredObject stored = StoreLikeAFile(old);
        JointLimits limits;
        limits.bounceMinVelocity = 0.6f;
        ASSERT_TRUE(SafeReadStored(limits, stored));
        EXPECT_EQ(-10.0f, limits.min);
        EXPECT_EQ(20.0f, limits.max);
        EXPECT_EQ(c.bounciness, limits.bounciness);
        EXPECT_EQ(0.6f, limits.bounceMinVelocity);
        EXPECT_EQ(4.0f, limits.contactDistance);
    }
}

TEST(JointLimitsTest, RecordsStoreTheirFieldsInOrderWithTheMotorsFlagAsABoolean)
{
    JointMotor motor{90.0f, 10.0f, 1};
    TypeTree tree(kMemTypeTree);
    GenerateValueTypeTree(motor, tree, 0);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("JointMotor", root.Type());
    EXPECT_EQ(12, root.GetNode().m_ByteSize);
    TypeTreeIterator freeSpin = root.FindChildByPath("freeSpin");
    ASSERT_FALSE(freeSpin.IsNull());
    EXPECT_STREQ("int", freeSpin.Type());
    EXPECT_NE(0u, freeSpin.GetNode().m_MetaFlag & kMetaFlagBoolean);

    JointLimits limits{-30.0f, 60.0f, 0.5f, 0.3f, 2.0f};
    JointLimits back;
    const StoredObject stored = StoreLikeAFile(limits);
    EXPECT_EQ(20u, stored.size);
    StreamedReadStored(back, stored);
    EXPECT_EQ(limits.min, back.min);
    EXPECT_EQ(limits.bounceMinVelocity, back.bounceMinVelocity);
    EXPECT_EQ(limits.contactDistance, back.contactDistance);
}

TEST(JointLimitsTest, LegacyPairsTakeTheLargerSpringAndDamperAndNoContactDistance)
{
    SoftJointLimit first{9.0f, 9.0f, 9.0f};
    SoftJointLimit second{9.0f, 9.0f, 9.0f};
    SoftJointLimitSpring spring{9.0f, 9.0f};
    LegacySoftJointLimitPairConversion({-20.0f, 2.0f, 50.0f, 1.0f}, {70.0f, 0.5f, 10.0f, 5.0f}, first, second, spring);
    EXPECT_EQ(-20.0f, first.limit);
    // Nothing is clamped here: the owner's repair does that.
    EXPECT_EQ(2.0f, first.bounciness);
    EXPECT_EQ(0.0f, first.contactDistance);
    EXPECT_EQ(70.0f, second.limit);
    EXPECT_EQ(0.5f, second.bounciness);
    EXPECT_EQ(0.0f, second.contactDistance);
    EXPECT_EQ(50.0f, spring.spring);
    EXPECT_EQ(5.0f, spring.damper);
}
} // namespace
