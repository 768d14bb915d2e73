#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Physics2D/Solver/Joints/b2PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2WheelJoint.h"
#include "Runtime/Physics2D/Solver/Testing/b2JointTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace b2testing;

namespace
{
// Body A static at the origin and body B's anchor at its centre, so that B's lever terms are 0.
b2PrismaticJoint* AddSlider(JointScene& scene, const b2Vec2& axis, float lower, float upper, bool enableLimit)
{
    scene.bodyA->SetTransform(b2Vec2_zero, 0.0f);
    b2PrismaticJointDef def;
    def.bodyA = scene.bodyA;
    def.bodyB = scene.bodyB;
    def.localAxisA = axis;
    def.enableLimit = enableLimit;
    def.lowerTranslation = lower;
    def.upperTranslation = upper;
    return scene.Create<b2PrismaticJoint>(def);
}

b2WheelJoint* AddWheel(JointScene& scene, float frequencyHz, bool enableMotor)
{
    scene.bodyA->SetTransform(b2Vec2_zero, 0.0f);
    b2WheelJointDef def;
    def.Initialize(scene.bodyA, scene.bodyB, scene.bodyB->GetWorldCenter(), b2Vec2(0.0f, 1.0f));
    def.frequencyHz = frequencyHz;
    def.enableMotor = enableMotor;
    def.motorSpeed = 3.0f;
    def.maxMotorTorque = 100.0f;
    return scene.Create<b2WheelJoint>(def);
}
} // namespace

TEST(PrismaticJoint, TheAxisIsNormalisedForTranslationAndDump)
{
    JointScene scene;
    b2PrismaticJointDef def;
    def.bodyA = scene.bodyA;
    def.bodyB = scene.bodyB;
    def.collideConnected = true;
    def.localAnchorA.Set(0.5f, 5.5f);
    def.localAnchorB.Set(0.0f, -0.25f);
    def.localAxisA.Set(2.0f, 0.0f);
    def.referenceAngle = 0.125f;
    def.enableLimit = true;
    def.lowerTranslation = -1.5f;
    def.upperTranslation = 2.5f;
    def.enableMotor = true;
    def.motorSpeed = -3.0f;
    def.maxMotorForce = 40.0f;
    b2PrismaticJoint* joint = scene.Create<b2PrismaticJoint>(def);
    EXPECT_EQ(b2Vec2(1.0f, 0.0f), joint->GetLocalAxisA());

    // Anchor A at (0.5, 0) in the world, anchor B at (1.25, −0.25): 0.75 along the axis, not 1.5.
    scene.bodyB->SetTransform(b2Vec2(1.25f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(0.75f, joint->GetJointTranslation());

    scene.bodyA->m_islandIndex = 3;
    scene.bodyB->m_islandIndex = 1;
    joint->m_index = 5;
    EXPECT_EQ("  b2PrismaticJointDef jd;\n"
              "  jd.bodyA = bodies[3];\n"
              "  jd.bodyB = bodies[1];\n"
              "  jd.collideConnected = bool(1);\n"
              "  jd.localAnchorA.Set(5.000000000000000e-01f, 5.500000000000000e+00f);\n"
              "  jd.localAnchorB.Set(0.000000000000000e+00f, -2.500000000000000e-01f);\n"
              "  jd.localAxisA.Set(1.000000000000000e+00f, 0.000000000000000e+00f);\n"
              "  jd.referenceAngle = 1.250000000000000e-01f;\n"
              "  jd.enableLimit = bool(1);\n"
              "  jd.lowerTranslation = -1.500000000000000e+00f;\n"
              "  jd.upperTranslation = 2.500000000000000e+00f;\n"
              "  jd.enableMotor = bool(1);\n"
              "  jd.motorSpeed = -3.000000000000000e+00f;\n"
              "  jd.maxMotorForce = 4.000000000000000e+01f;\n"
              "  joints[5] = m_world->CreateJoint(&jd);\n",
              DumpedText([&] { joint->Dump(); }));
}

TEST(PrismaticJoint, InitializeTakesTheAnchorAxisAndAngleIntoTheBodyFrames)
{
    JointScene scene;
    scene.bodyA->SetTransform(b2Vec2(1.0f, 2.0f), 0.5f * b2_pi);
    scene.bodyB->SetTransform(b2Vec2(3.0f, 2.0f), 0.25f);
    b2PrismaticJointDef def;
    def.Initialize(scene.bodyA, scene.bodyB, b2Vec2(3.0f, 2.0f), b2Vec2(1.0f, 0.0f));
    EXPECT_NEAR(0.0f, def.localAnchorA.x, 1e-6f);
    EXPECT_NEAR(-2.0f, def.localAnchorA.y, 1e-6f);
    EXPECT_EQ(b2Vec2_zero, def.localAnchorB);
    // The world x axis is body A's −y after a quarter turn.
    EXPECT_NEAR(0.0f, def.localAxisA.x, 1e-6f);
    EXPECT_NEAR(-1.0f, def.localAxisA.y, 1e-6f);
    EXPECT_FLOAT_EQ(0.25f - 0.5f * b2_pi, def.referenceAngle);
}

TEST(PrismaticJoint, LimitStatesFollowTheTranslationAndReversedLimitsAreNotSorted)
{
    struct Case
    {
        float lower, upper, x;
        b2LimitState expected;
    };
    const Case cases[] = {
        {-0.5f, 0.5f, -0.5f, e_atLowerLimit}, {-0.5f, 0.5f, 0.5f, e_atUpperLimit}, {-0.5f, 0.5f, 0.0f, e_inactiveLimit},
        {-0.5f, 0.5f, -0.7f, e_atLowerLimit}, {0.0f, 0.009f, 0.3f, e_equalLimits}, {0.5f, -0.5f, 0.0f, e_atLowerLimit},
        {0.5f, -0.5f, 0.7f, e_atUpperLimit},
    };
    for (const Case& c : cases)
    {
        JointScene scene;
        b2PrismaticJoint* joint = AddSlider(scene, b2Vec2(1.0f, 0.0f), c.lower, c.upper, true);
        scene.bodyB->SetTransform(b2Vec2(c.x, 0.0f), 0.0f);
        joint->InitVelocityConstraints(scene.Data());
        EXPECT_EQ(c.expected, joint->GetLimitState()) << c.lower << " " << c.upper << " " << c.x;
    }
}

TEST(PrismaticJoint, EqualLimitsClampTheTranslationPerIterationWithoutSlop)
{
    JointScene scene;
    b2PrismaticJoint* joint = AddSlider(scene, b2Vec2(1.0f, 0.0f), 0.0f, 0.009f, true);
    scene.bodyB->SetTransform(b2Vec2(0.5f, 0.0f), 0.0f);
    b2SolverData& data = scene.Data();
    joint->InitVelocityConstraints(data);
    ASSERT_EQ(e_equalLimits, joint->GetLimitState());

    const float maxCorrection = b2GetSolverSettings().maxLinearCorrection;
    EXPECT_FALSE(joint->SolvePositionConstraints(data));
    EXPECT_NEAR(0.5f - maxCorrection, scene.positions[1].c.x, 1e-6f);
    for (int32_t i = 0; i < 4; ++i)
        joint->SolvePositionConstraints(data);
    // Pulled to the translation 0 itself, not to a slop short of it.
    EXPECT_NEAR(0.0f, scene.positions[1].c.x, 1e-6f);
    EXPECT_TRUE(joint->SolvePositionConstraints(data));
}

TEST(PrismaticJoint, ThePositionStepAcceptsAPerpendicularErrorOfExactlyTheSlop)
{
    for (float y : {0.005f, 0.0051f})
    {
        JointScene scene;
        b2PrismaticJoint* joint = AddSlider(scene, b2Vec2(1.0f, 0.0f), 0.0f, 0.0f, false);
        scene.bodyB->SetTransform(b2Vec2(0.0f, y), 0.0f);
        b2SolverData& data = scene.Data();
        joint->InitVelocityConstraints(data);
        EXPECT_EQ(y == 0.005f, joint->SolvePositionConstraints(data)) << y;
        EXPECT_NEAR(0.0f, scene.positions[1].c.y, 1e-6f) << "the error is corrected all the same";
    }
}

TEST(PrismaticJoint, BodiesWithoutRotationKeepTheSolvesRegular)
{
    JointScene scene;
    scene.bodyB->SetFixedRotation(true);
    b2PrismaticJoint* joint = AddSlider(scene, b2Vec2(1.0f, 0.0f), 0.0f, 0.0f, false);
    scene.bodyB->m_linearVelocity.Set(1.0f, 1.0f);
    scene.bodyB->SetTransform(b2Vec2(0.0f, 0.1f), 0.0f);
    b2SolverData& data = scene.Data();
    joint->InitVelocityConstraints(data);
    joint->SolveVelocityConstraints(data);
    // Both inverse inertias are 0: a singular K would leave the perpendicular motion alone.
    EXPECT_EQ(1.0f, scene.velocities[1].v.x);
    EXPECT_NEAR(0.0f, scene.velocities[1].v.y, 1e-6f);
    joint->SolvePositionConstraints(data);
    EXPECT_NEAR(0.0f, scene.positions[1].c.y, 1e-6f);
    EXPECT_TRUE(std::isfinite(scene.velocities[1].w) && std::isfinite(scene.positions[1].a));
}

TEST(PrismaticJoint, TheMotorDrivesAlongTheAxisWithinItsForceAndReportsIt)
{
    JointScene scene;
    b2PrismaticJoint* joint = AddSlider(scene, b2Vec2(1.0f, 0.0f), 0.0f, 0.0f, false);
    joint->EnableMotor(true);
    joint->SetMotorSpeed(2.0f);
    joint->SetMaxMotorForce(1000.0f);
    b2SolverData& data = scene.Data();
    joint->InitVelocityConstraints(data);
    joint->SolveVelocityConstraints(data);
    EXPECT_NEAR(2.0f, scene.velocities[1].v.x, 1e-5f);
    float impulse = joint->GetMotorImpulse();
    EXPECT_NEAR(2.0f, impulse, 1e-5f) << "a unit mass brought to 2";
    EXPECT_EQ(50.0f * impulse, joint->GetMotorForce(50.0f));
    EXPECT_EQ(impulse, joint->GetReactionForce(1.0f).x);

    // Capped at h · maxMotorForce.
    joint->SetMaxMotorForce(10.0f);
    scene.bodyB->m_linearVelocity.SetZero();
    b2SolverData& weak = scene.Data();
    joint->InitVelocityConstraints(weak);
    joint->SolveVelocityConstraints(weak);
    EXPECT_FLOAT_EQ(0.2f, joint->GetMotorImpulse());

    // Without warm starting the motor impulse starts from 0; with the motor off it is dropped.
    joint->EnableMotor(false);
    joint->InitVelocityConstraints(scene.Data(0.02f, true));
    EXPECT_EQ(0.0f, joint->GetMotorImpulse());
}

TEST(PrismaticJoint, TheLimitImpulseGoesWhenTheSliderLeavesItsLimit)
{
    JointScene scene;
    b2PrismaticJoint* joint = AddSlider(scene, b2Vec2(1.0f, 0.0f), 0.0f, 1.0f, true);
    scene.bodyB->m_linearVelocity.Set(-2.0f, 0.0f);
    b2SolverData& data = scene.Data();
    joint->InitVelocityConstraints(data);
    ASSERT_EQ(e_atLowerLimit, joint->GetLimitState());
    joint->SolveVelocityConstraints(data);
    EXPECT_NEAR(0.0f, scene.velocities[1].v.x, 1e-5f) << "the lower limit stops B";
    EXPECT_NEAR(2.0f, joint->GetReactionForce(1.0f).x, 1e-5f);

    // Staying at the limit keeps the impulse for warm starting; inside the range it goes.
    joint->InitVelocityConstraints(scene.Data(0.02f, true));
    EXPECT_NEAR(2.0f, joint->GetReactionForce(1.0f).x, 1e-5f);
    scene.bodyB->SetTransform(b2Vec2(0.5f, 0.0f), 0.0f);
    joint->InitVelocityConstraints(scene.Data(0.02f, true));
    EXPECT_EQ(e_inactiveLimit, joint->GetLimitState());
    EXPECT_EQ(0.0f, joint->GetReactionForce(1.0f).x);
}

TEST(PrismaticJoint, EachLimitPushesTowardsTheRangeAndNeverPulls)
{
    struct Case
    {
        float lower, upper, towards, away;
    };
    // Unit mass: the push equals the speed it stops; leaving takes it back, so away + towards remains.
    const Case cases[] = {{0.0f, 1.0f, -2.0f, 3.0f}, {-1.0f, 0.0f, 2.0f, -3.0f}};
    for (const Case& c : cases)
    {
        JointScene scene;
        b2PrismaticJoint* joint = AddSlider(scene, b2Vec2(1.0f, 0.0f), c.lower, c.upper, true);
        scene.bodyB->m_linearVelocity.Set(c.towards, 0.0f);
        b2SolverData& data = scene.Data();
        joint->InitVelocityConstraints(data);
        joint->SolveVelocityConstraints(data);
        EXPECT_NEAR(0.0f, scene.velocities[1].v.x, 1e-5f) << c.towards;
        EXPECT_NEAR(-c.towards, joint->GetReactionForce(1.0f).x, 1e-5f) << c.towards;

        scene.velocities[1].v.x = c.away;
        joint->SolveVelocityConstraints(data);
        EXPECT_EQ(0.0f, joint->GetReactionForce(1.0f).x) << c.towards;
        EXPECT_NEAR(c.away + c.towards, scene.velocities[1].v.x, 1e-5f) << c.towards;
    }
}

TEST(PrismaticJoint, EachLimitCorrectsItsPositionOnlyPastTheSlop)
{
    struct Case
    {
        float x, corrected;
        bool withinTolerance;
    };
    // Limits (-0.5, 0.5): a slider just inside the slop stays, one past it is brought back to the slop.
    const float slop = b2_linearSlop;
    const Case cases[] = {
        {0.5f, 0.5f, true},
        {-0.5f, -0.5f, true},
        {0.6f, 0.5f + slop, false},
        {-0.6f, -0.5f - slop, false},
    };
    for (const Case& c : cases)
    {
        JointScene scene;
        b2PrismaticJoint* joint = AddSlider(scene, b2Vec2(1.0f, 0.0f), -0.5f, 0.5f, true);
        scene.bodyB->SetTransform(b2Vec2(c.x, 0.0f), 0.0f);
        b2SolverData& data = scene.Data();
        joint->InitVelocityConstraints(data);
        EXPECT_EQ(c.withinTolerance, joint->SolvePositionConstraints(data)) << c.x;
        EXPECT_NEAR(c.corrected, scene.positions[1].c.x, 1e-6f) << c.x;
    }
}

TEST(PrismaticJoint, JointSpeedIncludesTheTurnOfTheAxis)
{
    JointScene scene(true);
    scene.bodyA->SetTransform(b2Vec2_zero, 0.0f);
    scene.bodyB->SetTransform(b2Vec2(2.0f, 0.0f), 0.0f);
    b2PrismaticJointDef def;
    def.bodyA = scene.bodyA;
    def.bodyB = scene.bodyB;
    def.localAxisA.Set(0.0f, 1.0f);
    b2PrismaticJoint* joint = scene.Create<b2PrismaticJoint>(def);
    scene.bodyA->m_angularVelocity = 1.0f;
    scene.bodyB->m_linearVelocity.Set(0.0f, 3.0f);
    // d·(wA × axis) = (2, 0)·(−1, 0) = −2, plus axis·vB = 3.
    EXPECT_FLOAT_EQ(1.0f, joint->GetJointSpeed());
}

TEST(WheelJoint, WithoutSpringOrMotorEveryStepStartsFromZeroImpulses)
{
    JointScene scene;
    b2WheelJoint* joint = AddWheel(scene, 0.0f, false);
    EXPECT_EQ(b2Vec2(0.0f, 1.0f), joint->GetLocalAxisA());
    scene.bodyB->m_linearVelocity.Set(1.0f, 1.0f);
    b2SolverData& first = scene.Data(0.02f, true);
    joint->InitVelocityConstraints(first);
    joint->SolveVelocityConstraints(first);
    // The axis is y: the x motion is stopped, the y motion free.
    EXPECT_NEAR(0.0f, scene.velocities[1].v.x, 1e-6f);
    EXPECT_EQ(1.0f, scene.velocities[1].v.y);
    EXPECT_NEAR(-1.0f, joint->GetReactionForce(1.0f).x, 1e-6f);

    // Warm starting on, but nothing is carried over: B keeps the velocity it comes with.
    scene.bodyB->m_linearVelocity.Set(0.5f, 0.0f);
    b2SolverData& second = scene.Data(0.02f, true);
    joint->InitVelocityConstraints(second);
    EXPECT_EQ(b2Vec2(0.5f, 0.0f), scene.velocities[1].v);
    EXPECT_EQ(b2Vec2_zero, joint->GetReactionForce(1.0f));
    joint->SolveVelocityConstraints(second);
    EXPECT_NEAR(-0.5f, joint->GetReactionForce(1.0f).x, 1e-6f) << "only this step's impulse";

    // With the motor on, the same start carries the impulses over.
    joint->EnableMotor(true);
    joint->SolveVelocityConstraints(second);
    scene.bodyB->m_linearVelocity.Set(0.5f, 0.0f);
    b2SolverData& third = scene.Data(0.02f, true);
    joint->InitVelocityConstraints(third);
    EXPECT_NE(0.5f, scene.velocities[1].v.x);
}

TEST(WheelJoint, TheMotorTurnsBothBodiesApartByItsSpeed)
{
    // Both boxes turn about one centre, so the line constraint adds no torque and the motor alone
    // shows: equal inertias share the relative speed of 3 evenly, in opposite directions.
    JointScene scene(true);
    b2WheelJoint* joint = AddWheel(scene, 0.0f, true);
    b2SolverData& data = scene.Data();
    joint->InitVelocityConstraints(data);
    joint->SolveVelocityConstraints(data);
    EXPECT_NEAR(-1.5f, scene.velocities[0].w, 1e-5f);
    EXPECT_NEAR(1.5f, scene.velocities[1].w, 1e-5f);
}

TEST(WheelJoint, TheSpringTakesItsSoftnessFromFrequencyAndDamping)
{
    // Two free unit masses 0.1 apart along the axis, anchored at their centres: no lever terms.
    JointScene scene(true);
    scene.bodyA->SetTransform(b2Vec2_zero, 0.0f);
    scene.bodyB->SetTransform(b2Vec2(0.1f, 0.0f), 0.0f);
    b2WheelJointDef def;
    def.bodyA = scene.bodyA;
    def.bodyB = scene.bodyB;
    def.localAxisA.Set(1.0f, 0.0f);
    def.frequencyHz = 4.0f;
    def.dampingRatio = 0.7f;
    b2WheelJoint* joint = scene.Create<b2WheelJoint>(def);
    b2SolverData& data = scene.Data(0.02f);
    joint->InitVelocityConstraints(data);
    joint->SolveVelocityConstraints(data);
    // n = 2, m = 0.5, ω = 25.132742, k = 315.82736, damping 17.592918, gamma = 2.091222, spring
    // mass 0.24442576, bias 1.3209304: the first impulse is −0.24442576 × 1.3209304.
    EXPECT_NEAR(-0.24442576f * 1.3209304f, joint->GetReactionForce(1.0f).x, 1e-6f);
    EXPECT_NEAR(0.24442576f * 1.3209304f, scene.velocities[0].v.x, 1e-6f);
}

TEST(WheelJoint, SpeedTorqueAndTranslationAreTheBodiesOwn)
{
    JointScene scene;
    b2WheelJoint* joint = AddWheel(scene, 2.0f, true);
    scene.bodyB->m_angularVelocity = 1.5f;
    EXPECT_EQ(1.5f, joint->GetJointSpeed()) << "neither motor speed nor spring";
    b2SolverData& data = scene.Data();
    joint->InitVelocityConstraints(data);
    joint->SolveVelocityConstraints(data);
    EXPECT_GT(joint->GetMotorImpulse(), 0.0f);
    EXPECT_EQ(joint->GetMotorImpulse() * 50.0f, joint->GetReactionTorque(50.0f));
    EXPECT_EQ(joint->GetReactionTorque(50.0f), joint->GetMotorTorque(50.0f));

    scene.bodyB->SetTransform(b2Vec2(0.0f, 0.25f), 0.0f);
    EXPECT_FLOAT_EQ(0.25f, joint->GetJointTranslation());
}

TEST(WheelJoint, ThePositionStepPullsTheAnchorOntoTheLine)
{
    JointScene scene;
    b2WheelJoint* joint = AddWheel(scene, 0.0f, false);
    scene.bodyB->SetTransform(b2Vec2(0.3f, 0.7f), 0.0f);
    b2SolverData& data = scene.Data();
    joint->InitVelocityConstraints(data);
    EXPECT_FALSE(joint->SolvePositionConstraints(data));
    EXPECT_NEAR(0.0f, scene.positions[1].c.x, 1e-6f);
    EXPECT_EQ(0.7f, scene.positions[1].c.y) << "free along the line";
    EXPECT_TRUE(joint->SolvePositionConstraints(data));

    std::string text = DumpedText([&] { joint->Dump(); });
    EXPECT_NE(std::string::npos, text.find("  b2WheelJointDef jd;\n")) << text;
    EXPECT_NE(std::string::npos, text.find("  jd.localAxisA.Set(0.000000000000000e+00f, 1.000000000000000e+00f);\n"
                                           "  jd.enableMotor = bool(0);\n"
                                           "  jd.motorSpeed = 3.000000000000000e+00f;\n"
                                           "  jd.maxMotorTorque = 1.000000000000000e+02f;\n"
                                           "  jd.frequencyHz = 0.000000000000000e+00f;\n"
                                           "  jd.dampingRatio = 6.999999880790710e-01f;\n"))
        << text;
}
