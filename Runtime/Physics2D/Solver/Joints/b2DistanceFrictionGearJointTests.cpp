#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Physics2D/Solver/Joints/b2DistanceJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2FrictionJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2GearJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2MotorJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2WeldJoint.h"
#include "Runtime/Physics2D/Solver/Testing/b2JointTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace b2testing;

namespace
{
// Anchor A at body A's origin (the origin of the world), anchor B at body B's centre.
b2DistanceJoint* AddRod(JointScene& scene, float length, float frequencyHz)
{
    scene.bodyA->SetTransform(b2Vec2_zero, 0.0f);
    b2DistanceJointDef def;
    def.bodyA = scene.bodyA;
    def.bodyB = scene.bodyB;
    def.length = length;
    def.frequencyHz = frequencyHz;
    def.dampingRatio = 0.5f;
    return scene.Create<b2DistanceJoint>(def);
}

b2FrictionJoint* AddFriction(JointScene& scene, float maxForce, float maxTorque)
{
    b2FrictionJointDef def;
    def.Initialize(scene.bodyA, scene.bodyB, scene.bodyB->GetWorldCenter());
    def.maxForce = maxForce;
    def.maxTorque = maxTorque;
    return scene.Create<b2FrictionJoint>(def);
}

// Two wheels hinged to the static body A at their centres, at (0, 0) and (3, 0).
struct GearedWheels
{
    GearedWheels() : wheelA(scene.bodyB), wheelB(scene.AddBody(b2Vec2(3.0f, 0.0f)))
    {
        b2RevoluteJointDef def;
        def.Initialize(scene.bodyA, wheelA, wheelA->GetWorldCenter());
        hingeA = scene.Create<b2RevoluteJoint>(def);
        def.Initialize(scene.bodyA, wheelB, wheelB->GetWorldCenter());
        hingeB = scene.Create<b2RevoluteJoint>(def);
    }

    b2GearJoint* AddGear(float ratio)
    {
        b2GearJointDef def;
        def.joint1 = hingeA;
        def.joint2 = hingeB;
        def.ratio = ratio;
        return scene.Create<b2GearJoint>(def);
    }

    JointScene scene;
    b2Body* wheelA;
    b2Body* wheelB;
    b2RevoluteJoint* hingeA;
    b2RevoluteJoint* hingeB;
};
} // namespace

TEST(DistanceJoint, InitializeMeasuresTheLengthAndSettersDoNotWake)
{
    JointScene scene;
    b2DistanceJointDef def;
    def.Initialize(scene.bodyA, scene.bodyB, b2Vec2(0.0f, -5.0f), b2Vec2(3.0f, -1.0f));
    EXPECT_EQ(b2Vec2(0.0f, 0.5f), def.localAnchorA);
    EXPECT_EQ(b2Vec2(3.0f, -1.0f), def.localAnchorB);
    EXPECT_FLOAT_EQ(5.0f, def.length);

    b2DistanceJoint* joint = scene.Create<b2DistanceJoint>(def);
    scene.bodyB->SetAwake(false);
    joint->SetLength(2.0f);
    joint->SetFrequency(3.0f);
    joint->SetDampingRatio(0.25f);
    EXPECT_FALSE(scene.bodyB->IsAwake());
    EXPECT_EQ(2.0f, joint->GetLength());
    EXPECT_EQ(3.0f, joint->GetFrequency());
    EXPECT_EQ(0.25f, joint->GetDampingRatio());
    EXPECT_EQ(0.0f, joint->GetReactionTorque(50.0f));
}

TEST(DistanceJoint, CoincidingAnchorsHaveNoAxisAndApplyNothing)
{
    JointScene scene;
    b2DistanceJoint* joint = AddRod(scene, 1.0f, 0.0f);
    scene.bodyB->SetTransform(b2Vec2(0.004f, 0.0f), 0.0f);
    scene.bodyB->m_linearVelocity.Set(1.0f, 2.0f);
    b2SolverData& data = scene.Data();
    joint->InitVelocityConstraints(data);
    joint->SolveVelocityConstraints(data);
    EXPECT_EQ(b2Vec2(1.0f, 2.0f), scene.velocities[1].v);
    EXPECT_EQ(b2Vec2_zero, joint->GetReactionForce(1.0f));
}

TEST(DistanceJoint, ARigidRodCorrectsAtMostTheLargestCorrectionPerIteration)
{
    JointScene scene;
    b2DistanceJoint* joint = AddRod(scene, 1.0f, 0.0f);
    scene.bodyB->SetTransform(b2Vec2(2.0f, 0.0f), 0.0f);
    b2SolverData& data = scene.Data();
    joint->InitVelocityConstraints(data);

    const float maxCorrection = b2GetSolverSettings().maxLinearCorrection;
    float expected = 2.0f;
    int32_t iterations = 0;
    while (!joint->SolvePositionConstraints(data) && iterations < 20)
    {
        expected = b2Max(1.0f, expected - maxCorrection);
        EXPECT_NEAR(expected, scene.positions[1].c.x, 1e-5f) << iterations;
        ++iterations;
    }
    // 2 → 1 takes five corrections of 0.2; the sixth call finds the error below the slop.
    EXPECT_EQ(5, iterations);
    EXPECT_NEAR(1.0f, scene.positions[1].c.x, 1e-5f);
}

TEST(DistanceJoint, ASpringLeavesPositionsAloneAndPullsWithItsStiffness)
{
    JointScene scene;
    b2DistanceJoint* joint = AddRod(scene, 1.0f, 2.0f);
    scene.bodyB->SetTransform(b2Vec2(1.5f, 0.0f), 0.0f);
    b2SolverData& data = scene.Data();
    joint->InitVelocityConstraints(data);
    EXPECT_TRUE(joint->SolvePositionConstraints(data));
    EXPECT_EQ(1.5f, scene.positions[1].c.x);

    joint->SolveVelocityConstraints(data);
    // mass 1: ω = 4π, d = 2·0.5·ω, k = ω², gamma = 1 / (h (d + h k)), bias = 0.5·h·k·gamma; the
    // effective mass is 1 / (1 + gamma) and the first impulse −mass·bias.
    float omega = 4.0f * 3.14159265f;
    float h = 0.02f;
    float gamma = 1.0f / (h * (omega + h * omega * omega));
    float bias = 0.5f * h * omega * omega * gamma;
    EXPECT_NEAR(-bias / (1.0f + gamma), joint->GetReactionForce(1.0f).x, 1e-4f);
    EXPECT_LT(scene.velocities[1].v.x, 0.0f) << "pulled back towards A";
}

TEST(FrictionJoint, WithoutLimitsNothingIsApplied)
{
    JointScene scene;
    b2FrictionJoint* joint = AddFriction(scene, 0.0f, 0.0f);
    scene.bodyB->m_linearVelocity.Set(1.0f, -1.0f);
    scene.bodyB->m_angularVelocity = 2.0f;
    b2SolverData& data = scene.Data();
    joint->InitVelocityConstraints(data);
    joint->SolveVelocityConstraints(data);
    EXPECT_EQ(b2Vec2(1.0f, -1.0f), scene.velocities[1].v);
    EXPECT_EQ(2.0f, scene.velocities[1].w);
    EXPECT_TRUE(joint->SolvePositionConstraints(data));
}

TEST(FrictionJoint, ImpulsesAreClampedToTheForceCircleAndTheTorqueRange)
{
    JointScene scene;
    b2FrictionJoint* joint = AddFriction(scene, 10.0f, 5.0f);
    scene.bodyB->m_linearVelocity.Set(3.0f, 4.0f);
    scene.bodyB->m_angularVelocity = 12.0f;
    b2SolverData& data = scene.Data();
    joint->InitVelocityConstraints(data);
    joint->SolveVelocityConstraints(data);

    // h·maxForce = 0.2 along the motion (0.6, 0.8), h·maxTorque = 0.1 against the turn.
    b2Vec2 impulse = joint->GetReactionForce(1.0f);
    EXPECT_NEAR(-0.12f, impulse.x, 1e-6f);
    EXPECT_NEAR(-0.16f, impulse.y, 1e-6f);
    EXPECT_NEAR(-0.1f, joint->GetReactionTorque(1.0f), 1e-6f);
    EXPECT_NEAR(3.0f - 0.12f, scene.velocities[1].v.x, 1e-5f);
    EXPECT_NEAR(12.0f - 0.1f * 6.0f, scene.velocities[1].w, 1e-4f) << "B's inverse inertia is 6";

    EXPECT_EQ(10.0f, joint->GetMaxForce());
    joint->SetMaxForce(1000.0f);
    joint->SetMaxTorque(1000.0f);
    EXPECT_EQ(1000.0f, joint->GetMaxTorque());
    joint->SolveVelocityConstraints(data);
    EXPECT_NEAR(0.0f, scene.velocities[1].v.Length(), 1e-5f);
    EXPECT_NEAR(0.0f, scene.velocities[1].w, 1e-4f);

    // The next step without warm starting begins from no impulse, linear or angular.
    b2SolverData& next = scene.Data();
    joint->InitVelocityConstraints(next);
    EXPECT_EQ(b2Vec2_zero, joint->GetReactionForce(1.0f));
    EXPECT_EQ(0.0f, joint->GetReactionTorque(1.0f));
    EXPECT_EQ(b2Vec2(3.0f, 4.0f), scene.velocities[1].v);
    EXPECT_EQ(12.0f, scene.velocities[1].w);
}

TEST(GearJoint, TheBodiesAreTheCoupledJointsBodiesBWhateverTheDefinitionSays)
{
    GearedWheels gears;
    b2GearJointDef def;
    def.bodyA = gears.scene.bodyA;
    def.bodyB = nullptr;
    def.joint1 = gears.hingeA;
    def.joint2 = gears.hingeB;
    def.ratio = 2.0f;
    b2GearJoint* gear = gears.scene.Create<b2GearJoint>(def);
    ASSERT_NE(nullptr, gear);
    EXPECT_EQ(gears.wheelA, gear->GetBodyA());
    EXPECT_EQ(gears.wheelB, gear->GetBodyB());
    EXPECT_EQ(gears.hingeA, gear->GetJoint1());
    // The world links the gear to those two bodies.
    bool linked = false;
    for (b2JointEdge* edge = gears.wheelB->GetJointList(); edge != nullptr; edge = edge->next)
        linked = linked || (edge->joint == gear && edge->other == gears.wheelA);
    EXPECT_TRUE(linked);
    EXPECT_EQ(gears.wheelA->GetPosition(), gear->GetAnchorA());
    EXPECT_EQ(gears.wheelB->GetPosition(), gear->GetAnchorB());
}

TEST(GearJoint, DefinitionsWithoutTwoHingesOrSlidersMakeNoJoint)
{
    GearedWheels gears;
    b2WeldJointDef weldDef;
    weldDef.Initialize(gears.scene.bodyA, gears.wheelB, b2Vec2(3.0f, 1.0f));
    b2Joint* weld = gears.scene.world->CreateJoint(&weldDef);
    int32_t joints = gears.scene.world->GetJointCount();

    // A weld is smaller than a slider: reading it as one would run past its end.
    b2Joint* const secondJoints[] = {nullptr, weld};
    for (b2Joint* other : secondJoints)
    {
        b2GearJointDef def;
        def.joint1 = gears.hingeA;
        def.joint2 = other;
        EXPECT_EQ(nullptr, gears.scene.world->CreateJoint(&def));
        def.joint1 = other;
        def.joint2 = gears.hingeA;
        EXPECT_EQ(nullptr, gears.scene.world->CreateJoint(&def));
    }
    EXPECT_EQ(joints, gears.scene.world->GetJointCount());
}

TEST(GearJoint, VelocitiesKeepTheCoupledCoordinatesInRatio)
{
    GearedWheels gears;
    b2GearJoint* gear = gears.AddGear(2.0f);
    gears.wheelA->m_angularVelocity = 3.0f;
    b2SolverData& data = gears.scene.Data();
    gear->InitVelocityConstraints(data);
    gear->SolveVelocityConstraints(data);
    // wA + 2 wB = 0 once solved. Equal inverse inertias 6 and the Jacobian (1, 2): the impulse is
    // −3 / (6 + 4·6) = −0.1, wA = 3 − 0.6, wB = −1.2.
    float wA = gears.scene.velocities[1].w;
    float wB = gears.scene.velocities[2].w;
    EXPECT_NEAR(0.0f, wA + 2.0f * wB, 1e-5f);
    EXPECT_NEAR(2.4f, wA, 1e-5f);
    EXPECT_NEAR(-1.2f, wB, 1e-5f);
    // Revolute couplings have no linear Jacobian: the reaction is all torque, on body A's side.
    EXPECT_EQ(b2Vec2_zero, gear->GetReactionForce(1.0f));
    EXPECT_NEAR(-0.1f, gear->GetReactionTorque(1.0f), 1e-6f);
}

TEST(GearJoint, AHingeOnAMovingBodyCountsItsCarriersTurn)
{
    // Wheel A hinged to a dynamic carrier, wheel B to the static body A: the first coordinate is
    // wheel A's angle less the carrier's, and the carrier takes its share of each impulse.
    JointScene scene;
    b2Body* wheelA = scene.bodyB;
    b2Body* carrier = scene.AddBody(b2Vec2(0.0f, 3.0f));
    b2Body* wheelB = scene.AddBody(b2Vec2(3.0f, 0.0f));
    b2RevoluteJointDef def;
    def.Initialize(carrier, wheelA, wheelA->GetWorldCenter());
    b2RevoluteJoint* hingeA = scene.Create<b2RevoluteJoint>(def);
    def.Initialize(scene.bodyA, wheelB, wheelB->GetWorldCenter());
    b2RevoluteJoint* hingeB = scene.Create<b2RevoluteJoint>(def);
    b2GearJointDef gearDef;
    gearDef.joint1 = hingeA;
    gearDef.joint2 = hingeB;
    gearDef.ratio = 2.0f;
    b2GearJoint* gear = scene.Create<b2GearJoint>(gearDef);

    // (wA − wC) + 2 wB = 0 once solved. Inverse inertias 6 on the three dynamic bodies: the mass is
    // 6 + 6 + 4·6 = 36, the carrier's turn 3 asks an impulse of 3 / 36.
    carrier->m_angularVelocity = 3.0f;
    b2SolverData& data = scene.Data();
    gear->InitVelocityConstraints(data);
    gear->SolveVelocityConstraints(data);
    EXPECT_NEAR(0.5f, scene.velocities[1].w, 1e-5f);
    EXPECT_NEAR(2.5f, scene.velocities[2].w, 1e-5f);
    EXPECT_NEAR(1.0f, scene.velocities[3].w, 1e-5f);

    // The carrier turned by 0.6 from the angles of creation: an impulse of 0.6 / 36 in one step.
    carrier->m_angularVelocity = 0.0f;
    carrier->m_sweep.a = 0.6f;
    b2SolverData& positions = scene.Data();
    gear->InitVelocityConstraints(positions);
    EXPECT_TRUE(gear->SolvePositionConstraints(positions));
    EXPECT_NEAR(0.1f, scene.positions[1].a, 1e-5f);
    EXPECT_NEAR(0.5f, scene.positions[2].a, 1e-5f);
    EXPECT_NEAR(0.2f, scene.positions[3].a, 1e-5f);
}

TEST(GearJoint, ThePositionStepCorrectsOnceAndAlwaysReportsSuccess)
{
    GearedWheels gears;
    b2GearJoint* gear = gears.AddGear(2.0f);
    gears.wheelA->m_sweep.a = 0.9f;
    b2SolverData& data = gears.scene.Data();
    gear->InitVelocityConstraints(data);
    EXPECT_TRUE(gear->SolvePositionConstraints(data));
    // The error 0.9 is removed in one step, split as the inertias and the ratio say.
    float aA = gears.scene.positions[1].a;
    float aB = gears.scene.positions[2].a;
    EXPECT_NEAR(0.0f, aA + 2.0f * aB, 1e-5f);
    EXPECT_NEAR(0.9f - 0.18f, aA, 1e-5f);

    // A new ratio keeps the constant of creation.
    gear->SetRatio(1.0f);
    EXPECT_EQ(1.0f, gear->GetRatio());
    EXPECT_TRUE(gear->SolvePositionConstraints(data));
    EXPECT_NEAR(0.0f, gears.scene.positions[1].a + gears.scene.positions[2].a, 1e-5f);
}

TEST(GearJoint, ASliderCouplesItsTranslationToAHinge)
{
    // A rack: body B slides along x on the static body A; a wheel turns on its hinge.
    JointScene scene;
    scene.bodyA->SetTransform(b2Vec2_zero, 0.0f);
    b2Body* wheel = scene.AddBody(b2Vec2(0.0f, 2.0f));
    b2PrismaticJointDef sliderDef;
    sliderDef.Initialize(scene.bodyA, scene.bodyB, scene.bodyB->GetWorldCenter(), b2Vec2(1.0f, 0.0f));
    b2PrismaticJoint* slider = scene.Create<b2PrismaticJoint>(sliderDef);
    b2RevoluteJointDef hingeDef;
    hingeDef.Initialize(scene.bodyA, wheel, wheel->GetWorldCenter());
    b2RevoluteJoint* hinge = scene.Create<b2RevoluteJoint>(hingeDef);

    scene.bodyB->SetTransform(b2Vec2(0.5f, 0.0f), 0.0f);
    b2GearJointDef def;
    def.joint1 = slider;
    def.joint2 = hinge;
    def.ratio = 1.0f;
    b2GearJoint* gear = scene.Create<b2GearJoint>(def);

    // Translation 0.5 + angle 0 is the constant: turning the wheel by 0.25 slides B back.
    wheel->m_sweep.a = 0.25f;
    b2SolverData& data = scene.Data();
    gear->InitVelocityConstraints(data);
    for (int32_t i = 0; i < 3; ++i)
        gear->SolvePositionConstraints(data);
    float translation = scene.positions[1].c.x;
    float angle = scene.positions[2].a;
    EXPECT_NEAR(0.5f, translation + angle, 1e-5f);
    EXPECT_LT(translation, 0.5f);

    scene.bodyB->m_linearVelocity.Set(1.0f, 0.0f);
    b2SolverData& moving = scene.Data();
    gear->InitVelocityConstraints(moving);
    gear->SolveVelocityConstraints(moving);
    EXPECT_NEAR(0.0f, scene.velocities[1].v.x + scene.velocities[2].w, 1e-5f);
    EXPECT_NE(0.0f, gear->GetReactionForce(1.0f).x) << "the slider's axis is the linear Jacobian";
}

TEST(JointOriginShift, DistanceFrictionGearAndMotorJointsChangeNothing)
{
    GearedWheels gears;
    JointScene& scene = gears.scene;
    b2DistanceJoint* rod = AddRod(scene, 1.0f, 0.0f);
    b2FrictionJoint* friction = AddFriction(scene, 1.0f, 1.0f);
    b2GearJoint* gear = gears.AddGear(1.0f);
    b2MotorJointDef motorDef;
    motorDef.Initialize(scene.bodyA, gears.wheelB);
    b2Joint* motor = scene.world->CreateJoint(&motorDef);
    b2Joint* joints[] = {rod, friction, gear, motor};
    for (b2Joint* joint : joints)
    {
        b2Vec2 anchorA = joint->GetAnchorA();
        b2Vec2 anchorB = joint->GetAnchorB();
        joint->ShiftOrigin(b2Vec2(10.0f, -3.0f));
        EXPECT_EQ(anchorA, joint->GetAnchorA()) << joint->GetType();
        EXPECT_EQ(anchorB, joint->GetAnchorB()) << joint->GetType();
    }
}

TEST(JointDumps, DistanceFrictionAndGearPrintTheirDefinitions)
{
    GearedWheels gears;
    JointScene& scene = gears.scene;
    b2DistanceJointDef rodDef;
    rodDef.bodyA = scene.bodyA;
    rodDef.bodyB = scene.bodyB;
    rodDef.localAnchorA.Set(1.0f, 2.0f);
    rodDef.localAnchorB.Set(-0.5f, 0.0f);
    rodDef.length = 3.0f;
    rodDef.frequencyHz = 4.0f;
    rodDef.dampingRatio = 0.5f;
    b2Joint* rod = scene.world->CreateJoint(&rodDef);
    b2FrictionJointDef frictionDef;
    frictionDef.bodyA = scene.bodyB;
    frictionDef.bodyB = scene.bodyA;
    frictionDef.collideConnected = true;
    frictionDef.maxForce = 7.0f;
    frictionDef.maxTorque = 0.125f;
    b2Joint* friction = scene.world->CreateJoint(&frictionDef);
    b2Joint* gear = gears.AddGear(-2.0f);
    scene.Data();
    rod->m_index = 4;
    friction->m_index = 2;
    gears.hingeA->m_index = 7;
    gears.hingeB->m_index = 9;
    gear->m_index = 1;

    EXPECT_EQ("  b2DistanceJointDef jd;\n"
              "  jd.bodyA = bodies[0];\n"
              "  jd.bodyB = bodies[1];\n"
              "  jd.collideConnected = bool(0);\n"
              "  jd.localAnchorA.Set(1.000000000000000e+00f, 2.000000000000000e+00f);\n"
              "  jd.localAnchorB.Set(-5.000000000000000e-01f, 0.000000000000000e+00f);\n"
              "  jd.length = 3.000000000000000e+00f;\n"
              "  jd.frequencyHz = 4.000000000000000e+00f;\n"
              "  jd.dampingRatio = 5.000000000000000e-01f;\n"
              "  joints[4] = m_world->CreateJoint(&jd);\n",
              DumpedText([&] { rod->Dump(); }));
    EXPECT_EQ("  b2FrictionJointDef jd;\n"
              "  jd.bodyA = bodies[1];\n"
              "  jd.bodyB = bodies[0];\n"
              "  jd.collideConnected = bool(1);\n"
              "  jd.localAnchorA.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
              "  jd.localAnchorB.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
              "  jd.maxForce = 7.000000000000000e+00f;\n"
              "  jd.maxTorque = 1.250000000000000e-01f;\n"
              "  joints[2] = m_world->CreateJoint(&jd);\n",
              DumpedText([&] { friction->Dump(); }));
    EXPECT_EQ("  b2GearJointDef jd;\n"
              "  jd.bodyA = bodies[1];\n"
              "  jd.bodyB = bodies[2];\n"
              "  jd.collideConnected = bool(0);\n"
              "  jd.joint1 = joints[7];\n"
              "  jd.joint2 = joints[9];\n"
              "  jd.ratio = -2.000000000000000e+00f;\n"
              "  joints[1] = m_world->CreateJoint(&jd);\n",
              DumpedText([&] { gear->Dump(); }));
}
