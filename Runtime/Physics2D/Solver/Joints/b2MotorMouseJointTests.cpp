#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Physics2D/Solver/Joints/b2MotorJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2MouseJoint.h"
#include "Runtime/Physics2D/Solver/Testing/b2JointTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace b2testing;

namespace
{
// Body A static at the origin; B's target is A's origin itself.
b2MotorJoint* AddMotor(JointScene& scene, float correctionFactor, float maxForce, float maxTorque)
{
    scene.bodyA->SetTransform(b2Vec2_zero, 0.0f);
    b2MotorJointDef def;
    def.bodyA = scene.bodyA;
    def.bodyB = scene.bodyB;
    def.correctionFactor = correctionFactor;
    def.maxForce = maxForce;
    def.maxTorque = maxTorque;
    return scene.Create<b2MotorJoint>(def);
}

// Pulls body B's centre towards `target`.
b2MouseJoint* AddMouse(JointScene& scene, const b2Vec2& target, float frequencyHz, float dampingRatio,
                       float maxForce = 1000.0f)
{
    b2MouseJointDef def;
    def.bodyA = scene.bodyA;
    def.bodyB = scene.bodyB;
    def.target = target;
    def.localAnchorB = b2Vec2_zero;
    def.frequencyHz = frequencyHz;
    def.dampingRatio = dampingRatio;
    def.maxForce = maxForce;
    return scene.Create<b2MouseJoint>(def);
}

bool BitEqual(const b2Velocity& a, const b2Velocity& b)
{
    return memcmp(&a, &b, sizeof(b2Velocity)) == 0;
}
} // namespace

TEST(MotorJoint, InitializeTakesTheOffsetsOfThePresentPoses)
{
    JointScene scene;
    scene.bodyA->SetTransform(b2Vec2(1.0f, 1.0f), 0.5f * b2_pi);
    scene.bodyB->SetTransform(b2Vec2(1.0f, 3.0f), 0.25f);
    b2MotorJointDef def;
    def.Initialize(scene.bodyA, scene.bodyB);
    EXPECT_NEAR(2.0f, def.linearOffset.x, 1e-6f);
    EXPECT_NEAR(0.0f, def.linearOffset.y, 1e-6f);
    EXPECT_FLOAT_EQ(0.25f - 0.5f * b2_pi, def.angularOffset);
}

TEST(MotorJoint, TheCorrectionFactorDecidesHowMuchOfTheErrorTheTargetRemoves)
{
    // Factor 0: the offset error is ignored and B at rest stays at rest.
    {
        JointScene scene;
        b2MotorJoint* joint = AddMotor(scene, 0.0f, 10000.0f, 10000.0f);
        scene.bodyB->SetTransform(b2Vec2(1.0f, 0.0f), 0.5f);
        b2SolverData& data = scene.Data();
        joint->InitVelocityConstraints(data);
        joint->SolveVelocityConstraints(data);
        EXPECT_EQ(b2Vec2_zero, scene.velocities[1].v);
        EXPECT_EQ(0.0f, scene.velocities[1].w);
        EXPECT_TRUE(joint->SolvePositionConstraints(data));
        EXPECT_EQ(1.0f, scene.positions[1].c.x) << "positions are never corrected";
    }
    // Factor 1: the whole error over one step.
    {
        JointScene scene;
        b2MotorJoint* joint = AddMotor(scene, 1.0f, 10000.0f, 10000.0f);
        scene.bodyB->SetTransform(b2Vec2(1.0f, 0.0f), 0.5f);
        b2SolverData& data = scene.Data();
        joint->InitVelocityConstraints(data);
        joint->SolveVelocityConstraints(data);
        EXPECT_NEAR(-50.0f, scene.velocities[1].v.x, 1e-3f);
        EXPECT_NEAR(0.0f, scene.velocities[1].v.y, 1e-3f);
        EXPECT_NEAR(-25.0f, scene.velocities[1].w, 1e-3f);
    }
}

TEST(MotorJoint, ImpulsesStayOnTheForceCircleAndInTheTorqueRange)
{
    JointScene scene;
    b2MotorJoint* joint = AddMotor(scene, 1.0f, 10.0f, 2.0f);
    scene.bodyB->SetTransform(b2Vec2(0.03f, 0.04f), 1.0f);
    b2SolverData& data = scene.Data();
    joint->InitVelocityConstraints(data);
    joint->SolveVelocityConstraints(data);
    b2Vec2 impulse = joint->GetReactionForce(1.0f);
    EXPECT_NEAR(-0.12f, impulse.x, 1e-6f);
    EXPECT_NEAR(-0.16f, impulse.y, 1e-6f);
    EXPECT_NEAR(-0.04f, joint->GetReactionTorque(1.0f), 1e-6f);

    // Without force only the torque acts.
    joint->SetMaxForce(0.0f);
    b2SolverData& weak = scene.Data();
    joint->InitVelocityConstraints(weak);
    joint->SolveVelocityConstraints(weak);
    EXPECT_EQ(b2Vec2_zero, scene.velocities[1].v);
    EXPECT_NE(0.0f, scene.velocities[1].w);
    EXPECT_EQ(0.0f, joint->GetMaxForce());
}

TEST(MotorJoint, DumpAndAnchors)
{
    JointScene scene;
    b2MotorJointDef def;
    def.bodyA = scene.bodyA;
    def.bodyB = scene.bodyB;
    def.linearOffset.Set(0.5f, -1.0f);
    def.angularOffset = 0.25f;
    def.maxForce = 300.0f;
    def.maxTorque = 20.0f;
    def.correctionFactor = 0.75f;
    b2MotorJoint* joint = scene.Create<b2MotorJoint>(def);
    scene.Data();
    joint->m_index = 3;
    EXPECT_EQ(scene.bodyA->GetPosition(), joint->GetAnchorA());
    EXPECT_EQ(scene.bodyB->GetPosition(), joint->GetAnchorB());
    EXPECT_EQ("  b2MotorJointDef jd;\n"
              "  jd.bodyA = bodies[0];\n"
              "  jd.bodyB = bodies[1];\n"
              "  jd.collideConnected = bool(0);\n"
              "  jd.linearOffset.Set(5.000000000000000e-01f, -1.000000000000000e+00f);\n"
              "  jd.angularOffset = 2.500000000000000e-01f;\n"
              "  jd.maxForce = 3.000000000000000e+02f;\n"
              "  jd.maxTorque = 2.000000000000000e+01f;\n"
              "  jd.correctionFactor = 7.500000000000000e-01f;\n"
              "  joints[3] = m_world->CreateJoint(&jd);\n",
              DumpedText([&] { joint->Dump(); }));
}

TEST(MouseJoint, AFrequencyOfZeroOrNaNCountsAsTheSmallestOne)
{
    const float frequencies[] = {0.0001f, 0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()};
    b2Velocity reference = {};
    for (float frequency : frequencies)
    {
        JointScene scene;
        b2MouseJoint* joint = AddMouse(scene, b2Vec2(1.0f, 0.0f), frequency, 0.7f);
        b2SolverData& data = scene.Data();
        joint->InitVelocityConstraints(data);
        joint->SolveVelocityConstraints(data);
        if (frequency == 0.0001f)
            reference = scene.velocities[1];
        EXPECT_TRUE(BitEqual(reference, scene.velocities[1])) << frequency;
        EXPECT_GT(scene.velocities[1].v.x, 0.0f) << frequency;
    }
}

TEST(MouseJoint, WithoutStiffnessOrDampingTheGuardKeepsTheSpringFinite)
{
    JointScene scene;
    b2MouseJoint* joint = AddMouse(scene, b2Vec2(1.0f, 0.0f), 0.0f, 0.0f);
    b2SolverData& data = scene.Data();
    joint->InitVelocityConstraints(data);
    joint->SolveVelocityConstraints(data);
    // h·k is far below b2_epsilon, so it becomes b2_epsilon·h: gamma = 1 / (h·b2_epsilon·h), beta
    // = 1/h, and the impulse −(beta·error) / (1 + gamma) with the unit mass and error −1.
    const float h = 0.02f;
    float gamma = 1.0f / (h * (b2_epsilon * h));
    float beta = (b2_epsilon * h) * gamma;
    float expected = (beta * 1.0f) / (1.0f + gamma);
    EXPECT_NEAR(expected, joint->GetReactionForce(1.0f).x, 1e-5f * expected);
    EXPECT_TRUE(std::isfinite(scene.velocities[1].v.x));
}

TEST(MouseJoint, TheGuardTakesDampingAndStiffnessSummingToEpsilonButNotOnePast)
{
    // The smallest frequency with the unit mass and the step 0.02 gives h·k = 0.02·ω² far below
    // b2_epsilon; a damping ratio found here brings d = 2·ratio·ω up to make d + h·k exactly
    // b2_epsilon, and the next ratio up just past it.
    const float h = 0.02f;
    const float omega = b2_twoPi * 0.0001f;
    const float hk = h * (1.0f * omega * omega);
    auto damping = [&](float ratio) { return 2.0f * 1.0f * ratio * omega; };
    float ratio = (b2_epsilon - hk) / (2.0f * omega);
    while (damping(ratio) + hk > b2_epsilon)
        ratio = std::nextafter(ratio, 0.0f);
    while (damping(ratio) + hk < b2_epsilon)
        ratio = std::nextafter(ratio, 1.0f);
    ASSERT_EQ(b2_epsilon, damping(ratio) + hk);
    float pastRatio = ratio;
    while (damping(pastRatio) + hk <= b2_epsilon)
        pastRatio = std::nextafter(pastRatio, 1.0f);

    struct Case
    {
        float ratio;
        float stiffness;  // h·k as the softness takes it: b2_epsilon·h where guarded
    };
    const Case cases[] = {{ratio, b2_epsilon * h}, {pastRatio, hk}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ratio);
        JointScene scene;
        b2MouseJoint* joint = AddMouse(scene, b2Vec2(1.0f, 0.0f), 0.0001f, c.ratio);
        b2SolverData& data = scene.Data(h);
        joint->InitVelocityConstraints(data);
        joint->SolveVelocityConstraints(data);
        // The impulse −(beta·error) / (1 + gamma) with the unit mass and error −1.
        float gamma = 1.0f / (h * (damping(c.ratio) + c.stiffness));
        float beta = c.stiffness * gamma;
        float expected = (beta * 1.0f) / (1.0f + gamma);
        EXPECT_NEAR(expected, joint->GetReactionForce(1.0f).x, 1e-4f * expected);
    }
}

TEST(MouseJoint, BodyAPlaysNoPartAndBodyBsTurnIsDamped)
{
    JointScene scene(true);
    scene.bodyA->m_linearVelocity.Set(0.5f, 0.5f);
    scene.bodyB->m_angularVelocity = 10.0f;
    b2MouseJoint* joint = AddMouse(scene, b2Vec2(2.0f, 1.0f), 5.0f, 0.7f, 1.0f);
    b2SolverData& data = scene.Data();
    joint->InitVelocityConstraints(data);
    EXPECT_EQ(0.98f * 10.0f, scene.velocities[1].w);
    joint->SolveVelocityConstraints(data);
    EXPECT_EQ(b2Vec2(0.5f, 0.5f), scene.velocities[0].v);
    // The force limit 1 over the step 0.02.
    EXPECT_NEAR(0.02f, joint->GetReactionForce(1.0f).Length(), 1e-6f);
    EXPECT_EQ(0.0f, joint->GetReactionTorque(1.0f));

    b2Position before = scene.positions[1];
    EXPECT_TRUE(joint->SolvePositionConstraints(data));
    EXPECT_EQ(before.c, scene.positions[1].c);
    EXPECT_EQ(before.a, scene.positions[1].a);
}

TEST(MouseJoint, TheTargetMovesWithTheOriginAndWakesASleepingBody)
{
    JointScene scene;
    b2MouseJoint* joint = AddMouse(scene, b2Vec2(3.0f, 4.0f), 5.0f, 0.7f);
    EXPECT_EQ(b2Vec2(3.0f, 4.0f), joint->GetAnchorA());
    joint->ShiftOrigin(b2Vec2(10.0f, 0.0f));
    EXPECT_EQ(b2Vec2(-7.0f, 4.0f), joint->GetTarget());

    scene.bodyB->SetAwake(false);
    joint->SetTarget(b2Vec2(1.0f, 1.0f));
    EXPECT_TRUE(scene.bodyB->IsAwake());
    EXPECT_EQ(b2Vec2(1.0f, 1.0f), joint->GetTarget());
    // An awake body keeps its sleep time.
    scene.bodyB->m_sleepTime = 0.25f;
    joint->SetTarget(b2Vec2(2.0f, 1.0f));
    EXPECT_EQ(0.25f, scene.bodyB->m_sleepTime);

    EXPECT_EQ("Mouse joint dumping is not supported.\n", DumpedText([&] { joint->Dump(); }));
}
