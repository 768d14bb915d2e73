#include "Runtime/Physics2D/Solver/Common/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Physics2D/Solver/Joints/b2DistanceJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2FrictionJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2GearJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2Joint.h"
#include "Runtime/Physics2D/Solver/Joints/b2MotorJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2MouseJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2PulleyJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2RopeJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2WeldJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2WheelJoint.h"
#include "Runtime/Physics2D/Solver/Testing/b2JointTestSupport.h"
#include "Runtime/Physics2D/Solver/Testing/b2WorldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

using namespace b2testing;

namespace
{
// The revolute pin at B's centre, so that point corrections never turn B.
b2RevoluteJoint* AddCentredRevolute(JointScene& scene, float lower, float upper, bool enableLimit)
{
    b2RevoluteJointDef def;
    def.Initialize(scene.bodyA, scene.bodyB, scene.bodyB->GetWorldCenter());
    def.enableLimit = enableLimit;
    def.lowerAngle = lower;
    def.upperAngle = upper;
    return static_cast<b2RevoluteJoint*>(scene.world->CreateJoint(&def));
}

// A joint of the type between the scene's bodies A and B, anchored at B's centre wherever there is
// an anchor, with every motor, limit and spring that could act on B switched on.
b2Joint* AddJointOfType(JointScene& scene, b2JointType type)
{
    b2Body* a = scene.bodyA;
    b2Body* b = scene.bodyB;
    b2Vec2 centre = b->GetWorldCenter();
    switch (type)
    {
    case e_revoluteJoint: {
        b2RevoluteJointDef def;
        def.Initialize(a, b, centre);
        return scene.world->CreateJoint(&def);
    }
    case e_prismaticJoint: {
        b2PrismaticJointDef def;
        def.Initialize(a, b, centre, b2Vec2(1.0f, 0.0f));
        def.enableMotor = true;
        def.motorSpeed = 1.0f;
        def.maxMotorForce = 1.0f;
        return scene.world->CreateJoint(&def);
    }
    case e_distanceJoint: {
        b2DistanceJointDef def;
        def.Initialize(a, b, b2Vec2(0.0f, -5.0f), centre);
        return scene.world->CreateJoint(&def);
    }
    case e_pulleyJoint: {
        b2PulleyJointDef def;
        def.Initialize(a, b, b2Vec2(-2.0f, 3.0f), b2Vec2(0.0f, 3.0f), b2Vec2(0.0f, -5.0f), centre, 1.0f);
        return scene.world->CreateJoint(&def);
    }
    case e_mouseJoint: {
        b2MouseJointDef def;
        def.bodyA = a;
        def.bodyB = b;
        def.target.Set(1.0f, 2.0f);
        def.maxForce = 1000.0f;
        return scene.world->CreateJoint(&def);
    }
    case e_gearJoint: {
        b2RevoluteJointDef hinge;
        hinge.Initialize(a, b, centre);
        b2Joint* first = scene.world->CreateJoint(&hinge);
        b2Body* other = scene.AddBody(b2Vec2(3.0f, 0.0f));
        hinge.Initialize(a, other, other->GetWorldCenter());
        b2Joint* second = scene.world->CreateJoint(&hinge);
        b2GearJointDef def;
        def.joint1 = second;
        def.joint2 = first;
        def.ratio = 2.0f;
        return scene.world->CreateJoint(&def);
    }
    case e_wheelJoint: {
        b2WheelJointDef def;
        def.Initialize(a, b, centre, b2Vec2(0.0f, 1.0f));
        def.enableMotor = true;
        def.motorSpeed = 2.0f;
        def.maxMotorTorque = 1.0f;
        def.frequencyHz = 2.0f;
        return scene.world->CreateJoint(&def);
    }
    case e_weldJoint: {
        b2WeldJointDef def;
        def.Initialize(a, b, centre);
        return scene.world->CreateJoint(&def);
    }
    case e_frictionJoint: {
        b2FrictionJointDef def;
        def.Initialize(a, b, centre);
        def.maxForce = 1000.0f;
        def.maxTorque = 1000.0f;
        return scene.world->CreateJoint(&def);
    }
    case e_ropeJoint: {
        b2RopeJointDef def;
        def.bodyA = a;
        def.bodyB = b;
        // Stretched above B, which moves away from it.
        def.localAnchorA = a->GetLocalPoint(b2Vec2(0.0f, 5.0f));
        def.localAnchorB = b2Vec2_zero;
        def.maxLength = 4.0f;
        return scene.world->CreateJoint(&def);
    }
    case e_motorJoint: {
        b2MotorJointDef def;
        def.Initialize(a, b);
        def.linearOffset += b2Vec2(0.5f, 0.0f);
        def.maxForce = 1000.0f;
        def.maxTorque = 1000.0f;
        return scene.world->CreateJoint(&def);
    }
    default:
        return nullptr;
    }
}

constexpr b2JointType kEveryJointType[] = {e_revoluteJoint, e_prismaticJoint, e_distanceJoint, e_pulleyJoint,
                                           e_mouseJoint,    e_gearJoint,      e_wheelJoint,    e_weldJoint,
                                           e_frictionJoint, e_ropeJoint,      e_motorJoint};

// A joint type with no dump of its own.
class UndumpedTestJoint : public b2Joint
{
public:
    explicit UndumpedTestJoint(const b2JointDef* def) : b2Joint(def) {}
    b2Vec2 GetAnchorA() const override { return b2Vec2_zero; }
    b2Vec2 GetAnchorB() const override { return b2Vec2_zero; }
    b2Vec2 GetReactionForce(float) const override { return b2Vec2_zero; }
    float GetReactionTorque(float) const override { return 0.0f; }
    void InitVelocityConstraints(const b2SolverData&) override {}
    void SolveVelocityConstraints(const b2SolverData&) override {}
    bool SolvePositionConstraints(const b2SolverData&) override { return true; }
};
} // namespace

TEST(JointFactory, UnknownTypesAndMissingBodiesGiveNoJointAndLinkNothing)
{
    JointScene scene;
    b2JointDef def;
    def.bodyA = scene.bodyA;
    def.bodyB = scene.bodyB;
    const int32_t types[] = {0, 12, -1};
    for (int32_t type : types)
    {
        def.type = static_cast<b2JointType>(type);
        EXPECT_EQ(nullptr, scene.world->CreateJoint(&def)) << type;
    }
    b2RevoluteJointDef revolute;
    revolute.bodyA = scene.bodyA;
    EXPECT_EQ(nullptr, scene.world->CreateJoint(&revolute));
    revolute.bodyA = nullptr;
    revolute.bodyB = scene.bodyB;
    EXPECT_EQ(nullptr, scene.world->CreateJoint(&revolute));
    EXPECT_EQ(0, scene.world->GetJointCount());
    EXPECT_EQ(nullptr, scene.world->GetJointList());
    EXPECT_EQ(nullptr, scene.bodyA->GetJointList());
    EXPECT_EQ(nullptr, scene.bodyB->GetJointList());

    revolute.bodyA = scene.bodyA;
    b2Joint* joint = scene.world->CreateJoint(&revolute);
    ASSERT_NE(nullptr, joint);
    EXPECT_EQ(e_revoluteJoint, joint->GetType());
    EXPECT_EQ(1, scene.world->GetJointCount());
    EXPECT_EQ(joint, scene.bodyA->GetJointList()->joint);
    EXPECT_EQ(scene.bodyB, scene.bodyA->GetJointList()->other);
    EXPECT_EQ(scene.bodyA, scene.bodyB->GetJointList()->other);
    EXPECT_FALSE(joint->m_islandFlag);
    EXPECT_EQ(0, joint->m_index);
    EXPECT_TRUE(joint->IsActive());
    scene.bodyB->SetActive(false);
    EXPECT_FALSE(joint->IsActive());
}

TEST(JointFactory, CollideConnectedDecidesWhetherTheJoinedBodiesCollide)
{
    for (bool collideConnected : {false, true})
    {
        std::unique_ptr<b2World> world = MakeWorld(b2Vec2_zero);
        b2Body* a = AddBox(world.get(), b2Vec2(0.0f, 0.0f), 0.5f, 0.5f);
        b2Body* b = AddBox(world.get(), b2Vec2(0.8f, 0.0f), 0.5f, 0.5f);
        b2WeldJointDef def;
        def.Initialize(a, b, b2Vec2(0.4f, 0.0f));
        def.collideConnected = collideConnected;
        world->CreateJoint(&def);
        StepScenario(world.get());
        EXPECT_EQ(collideConnected ? 1 : 0, world->GetContactCount()) << collideConnected;
    }
}

TEST(JointFactory, DumpsPrintTheDefinitionsAndATypeWithoutOnePrintsTheNotice)
{
    JointScene scene;
    b2RevoluteJointDef revolute;
    revolute.bodyA = scene.bodyA;
    revolute.bodyB = scene.bodyB;
    revolute.collideConnected = true;
    revolute.localAnchorA.Set(1.0f, -0.5f);
    revolute.localAnchorB.Set(0.25f, 2.0f);
    revolute.referenceAngle = 0.5f;
    revolute.enableLimit = true;
    revolute.lowerAngle = -1.5f;
    revolute.upperAngle = 0.75f;
    revolute.enableMotor = false;
    revolute.motorSpeed = 3.0f;
    revolute.maxMotorTorque = 10.0f;
    b2Joint* hinge = scene.world->CreateJoint(&revolute);
    scene.bodyA->m_islandIndex = 4;
    scene.bodyB->m_islandIndex = 9;
    hinge->m_index = 2;
    EXPECT_EQ("  b2RevoluteJointDef jd;\n"
              "  jd.bodyA = bodies[4];\n"
              "  jd.bodyB = bodies[9];\n"
              "  jd.collideConnected = bool(1);\n"
              "  jd.localAnchorA.Set(1.000000000000000e+00f, -5.000000000000000e-01f);\n"
              "  jd.localAnchorB.Set(2.500000000000000e-01f, 2.000000000000000e+00f);\n"
              "  jd.referenceAngle = 5.000000000000000e-01f;\n"
              "  jd.enableLimit = bool(1);\n"
              "  jd.lowerAngle = -1.500000000000000e+00f;\n"
              "  jd.upperAngle = 7.500000000000000e-01f;\n"
              "  jd.enableMotor = bool(0);\n"
              "  jd.motorSpeed = 3.000000000000000e+00f;\n"
              "  jd.maxMotorTorque = 1.000000000000000e+01f;\n"
              "  joints[2] = m_world->CreateJoint(&jd);\n",
              DumpedText([&] { hinge->Dump(); }));

    b2WeldJointDef weld;
    weld.bodyA = scene.bodyB;
    weld.bodyB = scene.bodyA;
    weld.localAnchorA.Set(-2.0f, 0.0f);
    weld.localAnchorB.Set(0.0f, 0.125f);
    weld.referenceAngle = -0.25f;
    weld.frequencyHz = 4.0f;
    weld.dampingRatio = 0.5f;
    b2Joint* fixed = scene.world->CreateJoint(&weld);
    fixed->m_index = 0;
    EXPECT_EQ("  b2WeldJointDef jd;\n"
              "  jd.bodyA = bodies[9];\n"
              "  jd.bodyB = bodies[4];\n"
              "  jd.collideConnected = bool(0);\n"
              "  jd.localAnchorA.Set(-2.000000000000000e+00f, 0.000000000000000e+00f);\n"
              "  jd.localAnchorB.Set(0.000000000000000e+00f, 1.250000000000000e-01f);\n"
              "  jd.referenceAngle = -2.500000000000000e-01f;\n"
              "  jd.frequencyHz = 4.000000000000000e+00f;\n"
              "  jd.dampingRatio = 5.000000000000000e-01f;\n"
              "  joints[0] = m_world->CreateJoint(&jd);\n",
              DumpedText([&] { fixed->Dump(); }));

    b2JointDef plain;
    plain.bodyA = scene.bodyA;
    plain.bodyB = scene.bodyB;
    UndumpedTestJoint undumped(&plain);
    EXPECT_EQ("// Dump is not supported for this joint type.\n", DumpedText([&] { undumped.Dump(); }));
}

TEST(JointFactory, ReactionsAreTheLastImpulsesTimesTheInverseStepAndShiftingChangesNothing)
{
    JointScene scene;
    scene.bodyB->m_linearVelocity.Set(1.0f, 0.0f);
    b2RevoluteJoint* hinge = AddCentredRevolute(scene, 0.0f, 0.0f, false);
    b2SolverData& data = scene.Data();
    hinge->InitVelocityConstraints(data);
    hinge->SolveVelocityConstraints(data);
    b2Vec2 impulse = hinge->GetReactionForce(1.0f);
    EXPECT_NE(b2Vec2_zero, impulse);
    b2Vec2 force = hinge->GetReactionForce(50.0f);
    EXPECT_EQ(50.0f * impulse.x, force.x);
    EXPECT_EQ(50.0f * impulse.y, force.y);
    EXPECT_NEAR(0.0f, scene.velocities[1].v.x, 1e-5f) << "the pin stops B";

    b2Vec2 anchorA = hinge->GetAnchorA();
    b2Vec2 anchorB = hinge->GetAnchorB();
    hinge->ShiftOrigin(b2Vec2(5.0f, 5.0f));
    EXPECT_EQ(anchorA, hinge->GetAnchorA());
    EXPECT_EQ(anchorB, hinge->GetAnchorB());
    EXPECT_EQ(impulse, hinge->GetReactionForce(1.0f));
}

TEST(RevoluteJoint, InitializeStoresLocalAnchorsAndTheReferenceAngle)
{
    JointScene scene;
    scene.bodyB->SetTransform(b2Vec2(2.0f, 1.0f), 0.5f);
    b2RevoluteJointDef def;
    def.Initialize(scene.bodyA, scene.bodyB, b2Vec2(3.0f, 1.0f));
    EXPECT_EQ(scene.bodyA, def.bodyA);
    EXPECT_EQ(e_revoluteJoint, def.type);
    EXPECT_EQ(b2Vec2(3.0f, 6.5f), def.localAnchorA);
    EXPECT_NEAR(cosf(0.5f), def.localAnchorB.x, 1e-6f);
    EXPECT_NEAR(-sinf(0.5f), def.localAnchorB.y, 1e-6f);
    EXPECT_EQ(0.5f, def.referenceAngle);

    b2RevoluteJoint* joint = static_cast<b2RevoluteJoint*>(scene.world->CreateJoint(&def));
    EXPECT_EQ(0.0f, joint->GetJointAngle());
    scene.bodyB->m_sweep.a = 0.75f;
    scene.bodyB->m_angularVelocity = 2.0f;
    EXPECT_FLOAT_EQ(0.25f, joint->GetJointAngle());
    EXPECT_EQ(2.0f, joint->GetJointSpeed());
    EXPECT_EQ(b2Vec2(3.0f, 1.0f), joint->GetAnchorA());
}

TEST(RevoluteJoint, EqualLimitsHoldTheLowerAngleInClampedSteps)
{
    JointScene scene;
    b2RevoluteJoint* joint = AddCentredRevolute(scene, -0.03f, 0.03f, true);
    scene.bodyB->m_sweep.a = 0.5f;
    b2SolverData& data = scene.Data();
    joint->InitVelocityConstraints(data);
    EXPECT_EQ(e_equalLimits, joint->GetLimitState());

    const float maxCorrection = b2GetSolverSettings().maxAngularCorrection;
    joint->SolvePositionConstraints(data);
    EXPECT_FLOAT_EQ(0.5f - maxCorrection, scene.positions[1].a);
    for (int32_t i = 0; i < 10; ++i)
        joint->SolvePositionConstraints(data);
    EXPECT_NEAR(-0.03f, scene.positions[1].a, 1e-6f);
    EXPECT_TRUE(joint->SolvePositionConstraints(data));
}

TEST(RevoluteJoint, AtTheLowerAngleTheSlopKeepsThePositionPhaseStill)
{
    JointScene scene;
    b2RevoluteJoint* joint = AddCentredRevolute(scene, -0.5f, 0.5f, true);
    scene.bodyB->m_sweep.a = -0.5f;
    b2SolverData& data = scene.Data();
    joint->InitVelocityConstraints(data);
    EXPECT_EQ(e_atLowerLimit, joint->GetLimitState());
    EXPECT_TRUE(joint->SolvePositionConstraints(data));
    EXPECT_EQ(-0.5f, scene.positions[1].a);

    // Past the slop it is pushed back, at most by the largest correction.
    scene.bodyB->m_sweep.a = -0.6f;
    b2SolverData& beyond = scene.Data();
    joint->InitVelocityConstraints(beyond);
    EXPECT_FALSE(joint->SolvePositionConstraints(beyond));
    EXPECT_NEAR(-0.5f - b2_angularSlop, scene.positions[1].a, 1e-6f);

    scene.bodyB->m_sweep.a = 0.7f;
    b2SolverData& upper = scene.Data();
    joint->InitVelocityConstraints(upper);
    EXPECT_EQ(e_atUpperLimit, joint->GetLimitState());
    scene.bodyB->m_sweep.a = 0.0f;
    joint->InitVelocityConstraints(scene.Data());
    EXPECT_EQ(e_inactiveLimit, joint->GetLimitState());
}

TEST(RevoluteJoint, ALowerLimitPushesButNeverPulls)
{
    JointScene scene;
    b2RevoluteJoint* joint = AddCentredRevolute(scene, 0.0f, 1.0f, true);
    scene.bodyB->m_angularVelocity = -2.0f;
    b2SolverData& data = scene.Data();
    joint->InitVelocityConstraints(data);
    ASSERT_EQ(e_atLowerLimit, joint->GetLimitState());
    joint->SolveVelocityConstraints(data);
    EXPECT_NEAR(0.0f, scene.velocities[1].w, 1e-5f);
    EXPECT_GT(joint->GetReactionTorque(1.0f), 0.0f);

    // Turning away from the limit releases it: the accumulated push is taken back, no pull added.
    scene.velocities[1].w = 3.0f;
    joint->SolveVelocityConstraints(data);
    EXPECT_EQ(0.0f, joint->GetReactionTorque(1.0f));
    EXPECT_NEAR(1.0f, scene.velocities[1].w, 1e-5f);
}

TEST(RevoluteJoint, AnUpperLimitStopsButNeverPulls)
{
    JointScene scene;
    b2RevoluteJoint* joint = AddCentredRevolute(scene, -1.0f, 0.0f, true);
    scene.bodyB->m_angularVelocity = 2.0f;
    b2SolverData& data = scene.Data();
    joint->InitVelocityConstraints(data);
    ASSERT_EQ(e_atUpperLimit, joint->GetLimitState());
    joint->SolveVelocityConstraints(data);
    EXPECT_NEAR(0.0f, scene.velocities[1].w, 1e-5f);
    EXPECT_LT(joint->GetReactionTorque(1.0f), 0.0f);

    // Turning back into the range gives the push back and adds no pull: -3 plus the 2 taken back.
    scene.velocities[1].w = -3.0f;
    joint->SolveVelocityConstraints(data);
    EXPECT_EQ(0.0f, joint->GetReactionTorque(1.0f));
    EXPECT_NEAR(-1.0f, scene.velocities[1].w, 1e-5f);
}

TEST(RevoluteJoint, AtTheUpperAngleTheSlopKeepsThePositionPhaseStill)
{
    JointScene scene;
    b2RevoluteJoint* joint = AddCentredRevolute(scene, -0.5f, 0.5f, true);
    scene.bodyB->m_sweep.a = 0.5f;
    b2SolverData& data = scene.Data();
    joint->InitVelocityConstraints(data);
    ASSERT_EQ(e_atUpperLimit, joint->GetLimitState());
    EXPECT_TRUE(joint->SolvePositionConstraints(data));
    EXPECT_EQ(0.5f, scene.positions[1].a);

    // Past the slop it is pulled back to the slop's edge, never beyond the angle it came from.
    scene.bodyB->m_sweep.a = 0.6f;
    b2SolverData& beyond = scene.Data();
    joint->InitVelocityConstraints(beyond);
    EXPECT_FALSE(joint->SolvePositionConstraints(beyond));
    EXPECT_NEAR(0.5f + b2_angularSlop, scene.positions[1].a, 1e-6f);
}

TEST(RevoluteJoint, LimitStatesFollowTheAngleAtAndPastEachEnd)
{
    struct Case
    {
        float lower, upper, angle;
        b2LimitState expected;
    };
    // Limits closer than two slops are one; at exactly two slops they are two ends again.
    const float twoSlops = 2.0f * b2_angularSlop;
    const float justBelow = std::nextafter(twoSlops, 0.0f);
    const Case cases[] = {
        {-0.5f, 0.5f, 0.5f, e_atUpperLimit},
        {-0.5f, 0.5f, std::nextafter(0.5f, 0.0f), e_inactiveLimit},
        {-0.5f, 0.5f, -0.5f, e_atLowerLimit},
        {-0.5f, 0.5f, std::nextafter(-0.5f, 0.0f), e_inactiveLimit},
        {0.0f, justBelow, 0.01f, e_equalLimits},
        {0.0f, twoSlops, 0.01f, e_inactiveLimit},
        {0.0f, twoSlops, twoSlops, e_atUpperLimit},
        {0.0f, twoSlops, 0.0f, e_atLowerLimit},
    };
    for (const Case& c : cases)
    {
        JointScene scene;
        b2RevoluteJoint* joint = AddCentredRevolute(scene, c.lower, c.upper, true);
        scene.bodyB->m_sweep.a = c.angle;
        joint->InitVelocityConstraints(scene.Data());
        EXPECT_EQ(c.expected, joint->GetLimitState()) << c.lower << " " << c.upper << " " << c.angle;
    }
}

TEST(RevoluteJoint, ALimitImpulseIsKeptAtItsEndAndDroppedWhenTheOtherEndIsReached)
{
    for (bool fromLower : {true, false})
    {
        JointScene scene;
        b2RevoluteJoint* joint = AddCentredRevolute(scene, 0.0f, 1.0f, true);
        scene.bodyB->m_sweep.a = fromLower ? 0.0f : 1.0f;
        scene.bodyB->m_angularVelocity = fromLower ? -2.0f : 2.0f;
        b2SolverData& data = scene.Data();
        joint->InitVelocityConstraints(data);
        joint->SolveVelocityConstraints(data);
        float limitImpulse = joint->GetReactionTorque(1.0f);
        ASSERT_NE(0.0f, limitImpulse) << fromLower;

        // A second step at the same end warm-starts from the impulse.
        joint->InitVelocityConstraints(scene.Data(0.02f, true));
        EXPECT_EQ(limitImpulse, joint->GetReactionTorque(1.0f)) << fromLower;

        scene.bodyB->m_sweep.a = fromLower ? 1.0f : 0.0f;
        joint->InitVelocityConstraints(scene.Data(0.02f, true));
        EXPECT_EQ(fromLower ? e_atUpperLimit : e_atLowerLimit, joint->GetLimitState());
        EXPECT_EQ(0.0f, joint->GetReactionTorque(1.0f)) << fromLower;
    }
}

TEST(RevoluteJoint, TheMotorTurnsBothBodiesApartByItsSpeed)
{
    // Both boxes turn about one centre, so the pin adds no torque and the motor alone shows.
    JointScene scene(true);
    scene.bodyA->SetTransform(b2Vec2_zero, 0.0f);
    b2RevoluteJoint* joint = AddCentredRevolute(scene, 0.0f, 0.0f, false);
    joint->EnableMotor(true);
    joint->SetMotorSpeed(2.0f);
    joint->SetMaxMotorTorque(1000.0f);
    b2SolverData& data = scene.Data();
    joint->InitVelocityConstraints(data);
    joint->SolveVelocityConstraints(data);
    // Equal inertias share the relative speed of 2 evenly, in opposite directions.
    EXPECT_NEAR(-1.0f, scene.velocities[0].w, 1e-5f);
    EXPECT_NEAR(1.0f, scene.velocities[1].w, 1e-5f);
}

TEST(RevoluteJoint, WithoutRotationNoMotorOrLimitActsButThePinDoes)
{
    JointScene scene;
    scene.bodyB->SetFixedRotation(true);
    b2RevoluteJoint* joint = AddCentredRevolute(scene, -0.1f, 0.1f, true);
    joint->EnableMotor(true);
    joint->SetMotorSpeed(5.0f);
    joint->SetMaxMotorTorque(100.0f);
    scene.bodyB->m_sweep.a = 1.0f;
    scene.bodyB->m_sweep.c.Set(0.3f, 0.0f);
    b2SolverData& data = scene.Data();
    joint->InitVelocityConstraints(data);
    EXPECT_EQ(e_inactiveLimit, joint->GetLimitState());
    joint->SolveVelocityConstraints(data);
    EXPECT_EQ(0.0f, joint->GetMotorImpulse());
    joint->SolvePositionConstraints(data);
    EXPECT_EQ(1.0f, scene.positions[1].a);
    EXPECT_NEAR(0.0f, scene.positions[1].c.x, 1e-6f) << "the pin pulls B back";
}

TEST(RevoluteJoint, TheMotorDrivesWithinItsTorqueAndIsNotAReactionTorque)
{
    JointScene scene;
    b2RevoluteJoint* joint = AddCentredRevolute(scene, 0.0f, 0.0f, false);
    joint->EnableMotor(true);
    joint->SetMotorSpeed(2.0f);
    joint->SetMaxMotorTorque(1000.0f);
    b2SolverData& data = scene.Data();
    joint->InitVelocityConstraints(data);
    joint->SolveVelocityConstraints(data);
    EXPECT_NEAR(2.0f, scene.velocities[1].w, 1e-5f);
    EXPECT_GT(joint->GetMotorImpulse(), 0.0f);
    EXPECT_EQ(50.0f * joint->GetMotorImpulse(), joint->GetMotorTorque(50.0f));
    EXPECT_EQ(0.0f, joint->GetReactionTorque(50.0f));

    // A weak motor is capped at h · maxMotorTorque per step.
    joint->SetMaxMotorTorque(1.0f);
    scene.bodyB->m_angularVelocity = 0.0f;
    b2SolverData& weak = scene.Data();
    joint->InitVelocityConstraints(weak);
    joint->SolveVelocityConstraints(weak);
    EXPECT_FLOAT_EQ(0.02f, joint->GetMotorImpulse());
}

TEST(RevoluteJoint, TurningTheLimitOffClearsItsImpulseAndFixedRotationKeepsIt)
{
    JointScene scene;
    b2RevoluteJoint* joint = AddCentredRevolute(scene, 0.0f, 1.0f, true);
    scene.bodyB->m_angularVelocity = -2.0f;
    b2SolverData& data = scene.Data();
    joint->InitVelocityConstraints(data);
    joint->SolveVelocityConstraints(data);
    float limitImpulse = joint->GetReactionTorque(1.0f);
    ASSERT_GT(limitImpulse, 0.0f);

    // A fixed rotation makes the state inactive but keeps the limit impulse.
    scene.bodyB->SetFixedRotation(true);
    joint->InitVelocityConstraints(scene.Data(0.02f, true, 1.0f));
    EXPECT_EQ(e_inactiveLimit, joint->GetLimitState());
    EXPECT_EQ(limitImpulse, joint->GetReactionTorque(1.0f));

    joint->EnableLimit(false);
    EXPECT_EQ(0.0f, joint->GetReactionTorque(1.0f));
    EXPECT_FALSE(joint->IsLimitEnabled());
}

TEST(RevoluteJoint, SettersWakeBothBodiesAndUnchangedLimitsDoNot)
{
    JointScene scene;
    b2RevoluteJoint* joint = AddCentredRevolute(scene, -1.0f, 1.0f, true);
    auto sleepAndCall = [&](auto call) {
        scene.bodyB->SetAwake(false);
        call();
        return scene.bodyB->IsAwake();
    };
    EXPECT_TRUE(sleepAndCall([&] { joint->EnableMotor(true); }));
    EXPECT_TRUE(joint->IsMotorEnabled());
    EXPECT_TRUE(sleepAndCall([&] { joint->SetMotorSpeed(1.0f); }));
    EXPECT_EQ(1.0f, joint->GetMotorSpeed());
    EXPECT_TRUE(sleepAndCall([&] { joint->SetMaxMotorTorque(2.0f); }));
    EXPECT_EQ(2.0f, joint->GetMaxMotorTorque());
    EXPECT_FALSE(sleepAndCall([&] { joint->EnableLimit(true); }));
    EXPECT_FALSE(sleepAndCall([&] { joint->SetLimits(-1.0f, 1.0f); }));
    EXPECT_TRUE(sleepAndCall([&] { joint->SetLimits(0.5f, -0.5f); }));
    EXPECT_EQ(0.5f, joint->GetLowerLimit()) << "the order is not checked";
    EXPECT_EQ(-0.5f, joint->GetUpperLimit());
    EXPECT_TRUE(sleepAndCall([&] { joint->EnableLimit(false); }));
    EXPECT_FALSE(scene.bodyA->IsAwake()) << "the static body is put to sleep";
}

TEST(WeldJoint, TheSoftAngleFollowsFrequencyAndDamping)
{
    JointScene scene;
    // B turns freely with inverse inertia 1; A does not turn.
    scene.bodyB->m_invI = 1.0f;
    scene.bodyB->m_sweep.a = 0.1f;
    b2WeldJointDef def;
    def.bodyA = scene.bodyA;
    def.bodyB = scene.bodyB;
    def.localAnchorA = scene.bodyA->GetLocalPoint(scene.bodyB->GetWorldCenter());
    def.localAnchorB = b2Vec2_zero;
    def.frequencyHz = 1.0f;
    def.dampingRatio = 0.0f;
    b2WeldJoint* joint = static_cast<b2WeldJoint*>(scene.world->CreateJoint(&def));
    b2SolverData& data = scene.Data(0.02f);
    joint->InitVelocityConstraints(data);
    joint->SolveVelocityConstraints(data);
    // gamma = 1 / 0.015791368 = 63.325737, mass 1 / (1 + gamma) = 0.015545877, bias 0.1·h·k·gamma = 5.
    EXPECT_NEAR(-0.015545877f * 5.0f, joint->GetReactionTorque(1.0f), 1e-6f);
    EXPECT_NEAR(-0.015545877f * 5.0f, scene.velocities[1].w, 1e-6f);
    EXPECT_EQ(b2Vec2_zero, scene.velocities[1].v);

    // A soft weld is within tolerance once its anchors meet, whatever its angle.
    EXPECT_TRUE(joint->SolvePositionConstraints(data));
    joint->SetFrequency(0.0f);
    EXPECT_FALSE(joint->SolvePositionConstraints(data)) << "a rigid one reports the angle";
    EXPECT_EQ(0.0f, joint->GetFrequency());
}

TEST(WeldJoint, WithoutRotationOnEitherSideOnlyThePointIsHeld)
{
    JointScene scene;
    scene.bodyB->SetFixedRotation(true);
    scene.bodyB->m_sweep.a = 0.3f;
    scene.bodyB->m_sweep.c.Set(0.2f, 0.0f);
    scene.bodyB->m_angularVelocity = 1.0f;
    scene.bodyB->m_linearVelocity.Set(1.0f, 0.0f);
    b2WeldJointDef def;
    def.bodyA = scene.bodyA;
    def.bodyB = scene.bodyB;
    def.localAnchorA = scene.bodyA->GetLocalPoint(b2Vec2_zero);
    b2WeldJoint* joint = static_cast<b2WeldJoint*>(scene.world->CreateJoint(&def));
    b2SolverData& data = scene.Data();
    joint->InitVelocityConstraints(data);
    joint->SolveVelocityConstraints(data);
    EXPECT_EQ(0.0f, joint->GetReactionTorque(1.0f)) << "no angular impulse";
    EXPECT_EQ(1.0f, scene.velocities[1].w);
    EXPECT_NEAR(0.0f, scene.velocities[1].v.x, 1e-6f);

    joint->SolvePositionConstraints(data);
    EXPECT_EQ(0.3f, scene.positions[1].a);
    EXPECT_NEAR(0.0f, scene.positions[1].c.x, 1e-6f);
}

TEST(WeldJoint, ARigidWeldHoldsPointAndAngleTogether)
{
    JointScene scene;
    scene.bodyB->m_angularVelocity = 1.0f;
    scene.bodyB->m_linearVelocity.Set(0.0f, 1.0f);
    b2WeldJointDef def;
    def.Initialize(scene.bodyA, scene.bodyB, b2Vec2(0.5f, 0.0f));
    b2WeldJoint* joint = static_cast<b2WeldJoint*>(scene.world->CreateJoint(&def));
    EXPECT_EQ(0.0f, joint->GetReferenceAngle());
    b2SolverData& data = scene.Data();
    joint->InitVelocityConstraints(data);
    joint->SolveVelocityConstraints(data);
    EXPECT_NEAR(0.0f, scene.velocities[1].w, 1e-5f);
    EXPECT_NEAR(0.0f, scene.velocities[1].v.x, 1e-5f);
    EXPECT_NEAR(0.0f, scene.velocities[1].v.y, 1e-5f);
    EXPECT_NE(0.0f, joint->GetReactionTorque(1.0f));
}

TEST(JointFactory, EveryTypeIsMadeAndItsRecordGoesBackUnderItsOwnSize)
{
    for (b2JointType type : kEveryJointType)
    {
        JointScene scene;
        b2Joint* joint = AddJointOfType(scene, type);
        ASSERT_NE(nullptr, joint) << type;
        EXPECT_EQ(type, joint->GetType());
        int32_t count = scene.world->GetJointCount();
        // The block allocator hands the freed record straight back for a joint of the same size.
        scene.world->DestroyJoint(joint);
        EXPECT_EQ(count - 1, scene.world->GetJointCount());
        b2Joint* again = AddJointOfType(scene, type);
        if (type != e_gearJoint)
        {
            EXPECT_EQ(joint, again) << type;
        }
        EXPECT_EQ(type, again->GetType());
    }
}

TEST(JointReactions, EveryTypeReportsTheImpulseItAppliedOverTheStep)
{
    // B moves and turns; one velocity pass without warm starting. The reaction is what the joint
    // did to B's momentum (the pulley reports it along its side's direction, opposite; the gear
    // reports its body A's, here the second wheel), times the inverse step.
    for (b2JointType type : kEveryJointType)
    {
        JointScene scene;
        b2Joint* joint = AddJointOfType(scene, type);
        ASSERT_NE(nullptr, joint);
        scene.bodyB->m_linearVelocity.Set(0.3f, -0.7f);
        scene.bodyB->m_angularVelocity = 0.4f;
        b2Body* reported = type == e_gearJoint ? joint->GetBodyA() : scene.bodyB;
        if (type == e_gearJoint)
            reported->m_angularVelocity = 0.4f;
        b2SolverData& data = scene.Data();
        size_t index = static_cast<size_t>(reported->m_islandIndex);
        b2Velocity before = scene.velocities[index];
        joint->InitVelocityConstraints(data);
        joint->SolveVelocityConstraints(data);
        const b2Velocity& after = scene.velocities[index];

        b2Vec2 linear = reported->GetMass() * (after.v - before.v);
        float angular = reported->m_I * (after.w - before.w);
        if (type == e_mouseJoint)
            angular = reported->m_I * (after.w - 0.98f * before.w);
        if (type == e_pulleyJoint)
            linear = -linear;

        b2Vec2 force = joint->GetReactionForce(50.0f);
        float torque = joint->GetReactionTorque(50.0f);
        EXPECT_NEAR(50.0f * linear.x, force.x, 1e-4f) << type;
        EXPECT_NEAR(50.0f * linear.y, force.y, 1e-4f) << type;
        EXPECT_NEAR(50.0f * angular, torque, 1e-4f) << type;
        EXPECT_GT(fabsf(force.x) + fabsf(force.y) + fabsf(torque), 0.0f) << type << " acted";
    }
}

TEST(JointWaking, EachAccessorWakesTheBodiesOrLeavesThemAsleep)
{
    struct Row
    {
        const char* name;
        b2JointType type;
        std::function<void(b2Joint*)> call;
        bool wakes;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto P = [](b2Joint* j) { return static_cast<b2PrismaticJoint*>(j); };
    auto W = [](b2Joint* j) { return static_cast<b2WheelJoint*>(j); };
    auto R = [](b2Joint* j) { return static_cast<b2RevoluteJoint*>(j); };
    auto D = [](b2Joint* j) { return static_cast<b2DistanceJoint*>(j); };
    auto F = [](b2Joint* j) { return static_cast<b2FrictionJoint*>(j); };
    auto M = [](b2Joint* j) { return static_cast<b2MotorJoint*>(j); };
    auto U = [](b2Joint* j) { return static_cast<b2MouseJoint*>(j); };
    const Row rows[] = {
        {"prismatic EnableLimit unchanged", e_prismaticJoint, [&](b2Joint* j) { P(j)->EnableLimit(false); }, false},
        {"prismatic EnableLimit changed", e_prismaticJoint, [&](b2Joint* j) { P(j)->EnableLimit(true); }, true},
        {"prismatic SetLimits unchanged", e_prismaticJoint, [&](b2Joint* j) { P(j)->SetLimits(0.0f, 0.0f); }, false},
        {"prismatic SetLimits changed", e_prismaticJoint, [&](b2Joint* j) { P(j)->SetLimits(-1.0f, 1.0f); }, true},
        {"prismatic SetLimits lower only", e_prismaticJoint,
         [&](b2Joint* j) {
             P(j)->SetLimits(-1.0f, 0.0f);
             EXPECT_EQ(-1.0f, P(j)->GetLowerLimit());
         },
         true},
        {"prismatic SetLimits upper only", e_prismaticJoint,
         [&](b2Joint* j) {
             P(j)->SetLimits(0.0f, 1.0f);
             EXPECT_EQ(1.0f, P(j)->GetUpperLimit());
         },
         true},
        {"prismatic EnableMotor unchanged", e_prismaticJoint, [&](b2Joint* j) { P(j)->EnableMotor(true); }, true},
        {"prismatic SetMotorSpeed unchanged", e_prismaticJoint, [&](b2Joint* j) { P(j)->SetMotorSpeed(1.0f); }, true},
        {"prismatic SetMaxMotorForce", e_prismaticJoint, [&](b2Joint* j) { P(j)->SetMaxMotorForce(2.0f); }, true},
        {"wheel EnableMotor", e_wheelJoint, [&](b2Joint* j) { W(j)->EnableMotor(true); }, true},
        {"wheel SetMotorSpeed", e_wheelJoint, [&](b2Joint* j) { W(j)->SetMotorSpeed(2.0f); }, true},
        {"wheel SetMaxMotorTorque", e_wheelJoint, [&](b2Joint* j) { W(j)->SetMaxMotorTorque(1.0f); }, true},
        {"revolute EnableMotor", e_revoluteJoint, [&](b2Joint* j) { R(j)->EnableMotor(false); }, true},
        {"revolute EnableLimit unchanged", e_revoluteJoint, [&](b2Joint* j) { R(j)->EnableLimit(false); }, false},
        {"revolute SetLimits changed", e_revoluteJoint, [&](b2Joint* j) { R(j)->SetLimits(-1.0f, 1.0f); }, true},
        {"revolute SetLimits unchanged", e_revoluteJoint, [&](b2Joint* j) { R(j)->SetLimits(0.0f, 0.0f); }, false},
        {"revolute SetLimits lower only", e_revoluteJoint,
         [&](b2Joint* j) {
             R(j)->SetLimits(-1.0f, 0.0f);
             EXPECT_EQ(-1.0f, R(j)->GetLowerLimit());
         },
         true},
        {"revolute SetLimits upper only", e_revoluteJoint,
         [&](b2Joint* j) {
             R(j)->SetLimits(0.0f, 1.0f);
             EXPECT_EQ(1.0f, R(j)->GetUpperLimit());
         },
         true},
        {"distance SetLength", e_distanceJoint, [&](b2Joint* j) { D(j)->SetLength(9.0f); }, false},
        {"distance SetFrequency", e_distanceJoint, [&](b2Joint* j) { D(j)->SetFrequency(3.0f); }, false},
        {"distance SetDampingRatio", e_distanceJoint, [&](b2Joint* j) { D(j)->SetDampingRatio(0.5f); }, false},
        {"friction SetMaxForce", e_frictionJoint, [&](b2Joint* j) { F(j)->SetMaxForce(1.0f); }, false},
        {"friction SetMaxTorque", e_frictionJoint, [&](b2Joint* j) { F(j)->SetMaxTorque(1.0f); }, false},
        {"gear SetRatio", e_gearJoint, [&](b2Joint* j) { static_cast<b2GearJoint*>(j)->SetRatio(3.0f); }, false},
        {"motor SetMaxForce", e_motorJoint, [&](b2Joint* j) { M(j)->SetMaxForce(1.0f); }, false},
        {"motor SetMaxTorque", e_motorJoint, [&](b2Joint* j) { M(j)->SetMaxTorque(1.0f); }, false},
        {"motor SetCorrectionFactor", e_motorJoint, [&](b2Joint* j) { M(j)->SetCorrectionFactor(1.0f); }, false},
        {"motor SetLinearOffset unchanged", e_motorJoint,
         [&](b2Joint* j) { M(j)->SetLinearOffset(M(j)->GetLinearOffset()); }, false},
        {"motor SetLinearOffset changed", e_motorJoint, [&](b2Joint* j) { M(j)->SetLinearOffset(b2Vec2(1.0f, 1.0f)); },
         true},
        {"motor SetLinearOffset NaN", e_motorJoint,
         [&](b2Joint* j) { M(j)->SetLinearOffset(b2Vec2(M(j)->GetLinearOffset().x, nan)); }, true},
        {"motor SetAngularOffset unchanged", e_motorJoint,
         [&](b2Joint* j) { M(j)->SetAngularOffset(M(j)->GetAngularOffset()); }, false},
        {"motor SetAngularOffset changed", e_motorJoint, [&](b2Joint* j) { M(j)->SetAngularOffset(1.0f); }, true},
        {"mouse SetTarget", e_mouseJoint, [&](b2Joint* j) { U(j)->SetTarget(b2Vec2(1.0f, 2.0f)); }, true},
        {"mouse SetMaxForce", e_mouseJoint, [&](b2Joint* j) { U(j)->SetMaxForce(1.0f); }, false},
        {"mouse SetFrequency", e_mouseJoint, [&](b2Joint* j) { U(j)->SetFrequency(1.0f); }, false},
        {"mouse SetDampingRatio", e_mouseJoint, [&](b2Joint* j) { U(j)->SetDampingRatio(1.0f); }, false},
        {"rope SetMaxLength", e_ropeJoint, [&](b2Joint* j) { static_cast<b2RopeJoint*>(j)->SetMaxLength(1.0f); },
         false},
        {"weld SetFrequency", e_weldJoint, [&](b2Joint* j) { static_cast<b2WeldJoint*>(j)->SetFrequency(1.0f); },
         false},
        {"weld SetDampingRatio", e_weldJoint, [&](b2Joint* j) { static_cast<b2WeldJoint*>(j)->SetDampingRatio(1.0f); },
         false},
    };
    for (const Row& row : rows)
    {
        JointScene scene;
        b2Joint* joint = AddJointOfType(scene, row.type);
        ASSERT_NE(nullptr, joint) << row.name;
        b2Body* sleeper = joint->GetBodyB();
        sleeper->SetAwake(false);
        // The static body A was made awake and carries a velocity: a wake of it clears both.
        ASSERT_TRUE(scene.bodyA->IsAwake());
        scene.bodyA->m_linearVelocity.Set(1.0f, 0.0f);
        row.call(joint);
        EXPECT_EQ(row.wakes, sleeper->IsAwake()) << row.name;
        // The mouse joint wakes B alone.
        bool wakesA = row.wakes && row.type != e_mouseJoint;
        EXPECT_EQ(wakesA ? b2Vec2_zero : b2Vec2(1.0f, 0.0f), scene.bodyA->GetLinearVelocity()) << row.name;
        EXPECT_EQ(!wakesA, scene.bodyA->IsAwake()) << row.name;
    }
}
