#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Physics2D/Solver/Joints/b2PulleyJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2RopeJoint.h"
#include "Runtime/Physics2D/Solver/Testing/b2JointTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace b2testing;

namespace
{
// Two free unit boxes at (0, 0) and (3, 0), each hanging from a ground anchor above its centre.
b2PulleyJoint* AddPulley(JointScene& scene, float heightA, float heightB, float lengthA, float ratio)
{
    scene.bodyA->SetTransform(b2Vec2_zero, 0.0f);
    scene.bodyB->SetTransform(b2Vec2(3.0f, 0.0f), 0.0f);
    b2PulleyJointDef def;
    def.bodyA = scene.bodyA;
    def.bodyB = scene.bodyB;
    def.groundAnchorA.Set(0.0f, heightA);
    def.groundAnchorB.Set(3.0f, heightB);
    def.localAnchorA = b2Vec2_zero;
    def.localAnchorB = b2Vec2_zero;
    def.lengthA = lengthA;
    def.lengthB = heightB;
    def.ratio = ratio;
    return scene.Create<b2PulleyJoint>(def);
}

// Anchor A at the static body A's origin (moved to the world origin), anchor B at B's centre.
b2RopeJoint* AddRope(JointScene& scene, float maxLength)
{
    scene.bodyA->SetTransform(b2Vec2_zero, 0.0f);
    b2RopeJointDef def;
    def.bodyA = scene.bodyA;
    def.bodyB = scene.bodyB;
    def.localAnchorA = b2Vec2_zero;
    def.localAnchorB = b2Vec2_zero;
    def.maxLength = maxLength;
    return scene.Create<b2RopeJoint>(def);
}
} // namespace

TEST(PulleyJoint, InitializeMeasuresBothSidesAndTheAccessorsReadThem)
{
    JointScene scene(true);
    b2PulleyJointDef def;
    def.Initialize(scene.bodyA, scene.bodyB, b2Vec2(0.0f, 2.0f), b2Vec2(4.0f, 2.0f), b2Vec2(0.0f, -5.0f),
                   b2Vec2(1.0f, -2.0f), 2.0f);
    EXPECT_EQ(b2Vec2(0.0f, 0.5f), def.localAnchorA);
    EXPECT_EQ(b2Vec2(1.0f, -2.0f), def.localAnchorB);
    EXPECT_FLOAT_EQ(7.0f, def.lengthA);
    EXPECT_FLOAT_EQ(5.0f, def.lengthB);
    b2PulleyJoint* joint = scene.Create<b2PulleyJoint>(def);
    EXPECT_EQ(2.0f, joint->GetRatio());
    EXPECT_FLOAT_EQ(7.0f, joint->GetLengthA());
    EXPECT_FLOAT_EQ(5.0f, joint->GetCurrentLengthB());
    scene.bodyA->SetTransform(b2Vec2(0.0f, -6.5f), 0.0f);
    EXPECT_FLOAT_EQ(8.0f, joint->GetCurrentLengthA());
    EXPECT_EQ(b2Vec2(4.0f, 2.0f), joint->GetGroundAnchorB());
}

TEST(PulleyJoint, ASideOfTheThresholdLengthHasNoDirection)
{
    // The threshold is 0.049999997 exactly: that side pulls nothing, the next float up does.
    for (float side : {0.049999997f, 0.05f})
    {
        JointScene scene(true);
        AddPulley(scene, side, 2.0f, side, 1.0f);
        scene.bodyA->m_linearVelocity.Set(0.0f, -1.0f);
        scene.bodyB->m_linearVelocity.Set(0.0f, -1.0f);
        b2Joint* joint = scene.world->GetJointList();
        b2SolverData& data = scene.Data();
        joint->InitVelocityConstraints(data);
        joint->SolveVelocityConstraints(data);
        if (side < 0.05f)
        {
            EXPECT_EQ(-1.0f, scene.velocities[0].v.y) << "side A takes no share";
        }
        else
        {
            EXPECT_NE(-1.0f, scene.velocities[0].v.y);
        }
    }
}

TEST(PulleyJoint, BothSidesTogetherKeepTheirConstantLength)
{
    JointScene scene(true);
    b2PulleyJoint* joint = AddPulley(scene, 2.0f, 2.0f, 2.0f, 1.0f);
    // A falls: the pulley lets side A lengthen only as B's side shortens, so B rises as fast.
    scene.bodyA->m_linearVelocity.Set(0.0f, -1.0f);
    b2SolverData& data = scene.Data();
    joint->InitVelocityConstraints(data);
    joint->SolveVelocityConstraints(data);
    EXPECT_NEAR(-0.5f, scene.velocities[0].v.y, 1e-6f);
    EXPECT_NEAR(0.5f, scene.velocities[1].v.y, 1e-6f);
    // The impulse along uB = (0, −1), from ground anchor B towards the body.
    EXPECT_NEAR(-0.5f, joint->GetReactionForce(1.0f).y, 1e-6f);
    EXPECT_EQ(0.0f, joint->GetReactionTorque(1.0f));
}

TEST(PulleyJoint, ThePositionStepNeedsAnErrorStrictlyBelowTheSlop)
{
    // Ratio 0 leaves side A alone: its error is lengthA − the present length.
    struct Case
    {
        float lengthA;
        bool solved;
    };
    const Case cases[] = {{2.0f * 0.005f, false}, {0.005f + 0.004f, true}};
    for (const Case& c : cases)
    {
        JointScene scene(true);
        b2PulleyJoint* joint = AddPulley(scene, 0.005f, 2.0f, c.lengthA, 0.0f);
        b2SolverData& data = scene.Data();
        joint->InitVelocityConstraints(data);
        EXPECT_EQ(c.solved, joint->SolvePositionConstraints(data)) << c.lengthA;
    }
}

TEST(PulleyJoint, TheGroundAnchorsMoveWithTheOriginAndTheDumpPrintsThem)
{
    JointScene scene(true);
    b2PulleyJoint* joint = AddPulley(scene, 2.0f, 3.0f, 2.0f, 1.5f);
    joint->ShiftOrigin(b2Vec2(10.0f, 0.0f));
    EXPECT_EQ(b2Vec2(-10.0f, 2.0f), joint->GetGroundAnchorA());
    EXPECT_EQ(b2Vec2(-7.0f, 3.0f), joint->GetGroundAnchorB());
    EXPECT_EQ(scene.bodyA->GetPosition(), joint->GetAnchorA()) << "the local anchors stay";

    scene.Data();
    joint->m_index = 6;
    EXPECT_EQ("  b2PulleyJointDef jd;\n"
              "  jd.bodyA = bodies[0];\n"
              "  jd.bodyB = bodies[1];\n"
              "  jd.collideConnected = bool(0);\n"
              "  jd.groundAnchorA.Set(-1.000000000000000e+01f, 2.000000000000000e+00f);\n"
              "  jd.groundAnchorB.Set(-7.000000000000000e+00f, 3.000000000000000e+00f);\n"
              "  jd.localAnchorA.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
              "  jd.localAnchorB.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
              "  jd.lengthA = 2.000000000000000e+00f;\n"
              "  jd.lengthB = 3.000000000000000e+00f;\n"
              "  jd.ratio = 1.500000000000000e+00f;\n"
              "  joints[6] = m_world->CreateJoint(&jd);\n",
              DumpedText([&] { joint->Dump(); }));
}

TEST(RopeJoint, CoincidingAnchorsSitTheStepOut)
{
    JointScene scene;
    b2RopeJoint* joint = AddRope(scene, 1.0f);
    scene.bodyB->SetTransform(b2Vec2(0.004f, 0.0f), 0.0f);
    scene.bodyB->m_linearVelocity.Set(3.0f, 0.0f);
    b2SolverData& data = scene.Data(0.02f, true);
    joint->InitVelocityConstraints(data);
    EXPECT_EQ(b2Vec2(3.0f, 0.0f), scene.velocities[1].v);
    joint->SolveVelocityConstraints(data);
    EXPECT_EQ(b2Vec2(3.0f, 0.0f), scene.velocities[1].v);
    EXPECT_EQ(b2Vec2_zero, joint->GetReactionForce(1.0f));
    EXPECT_EQ(e_inactiveLimit, joint->GetLimitState());
}

TEST(RopeJoint, SlackLetsTheAnchorsPartByWhatIsLeftInOneStep)
{
    // Present length 0.9 of 1 at inverse step 50: separation speeds up to 5 pass unhindered.
    for (float speed : {4.0f, 6.0f})
    {
        JointScene scene;
        b2RopeJoint* joint = AddRope(scene, 1.0f);
        scene.bodyB->SetTransform(b2Vec2(0.9f, 0.0f), 0.0f);
        scene.bodyB->m_linearVelocity.Set(speed, 0.0f);
        b2SolverData& data = scene.Data();
        joint->InitVelocityConstraints(data);
        joint->SolveVelocityConstraints(data);
        EXPECT_NEAR(b2Min(speed, 5.0f), scene.velocities[1].v.x, 1e-4f) << speed;
        EXPECT_LE(joint->GetReactionForce(1.0f).x, 0.0f) << "the rope only pulls";
    }
}

TEST(RopeJoint, ANewRopeWarmStartsFromNothingEvenInTheBlockOfOneThatPulled)
{
    JointScene scene;
    b2RopeJoint* first = AddRope(scene, 1.0f);
    scene.bodyB->SetTransform(b2Vec2(1.0f, 0.0f), 0.0f);
    scene.bodyB->m_linearVelocity.Set(20.0f, 0.0f);
    b2SolverData& taut = scene.Data();
    first->InitVelocityConstraints(taut);
    first->SolveVelocityConstraints(taut);
    ASSERT_LT(first->GetReactionForce(1.0f).x, -1.0f) << "the first rope held the box back";
    const void* firstBlock = first;
    scene.world->DestroyJoint(first);

    // Slack and at rest: a rope without an impulse of its own leaves the box alone when warm-started.
    b2RopeJoint* second = AddRope(scene, 1.0f);
    ASSERT_EQ(firstBlock, static_cast<const void*>(second)) << "the freed block is handed out again";
    scene.bodyB->SetTransform(b2Vec2(0.5f, 0.0f), 0.0f);
    scene.bodyB->m_linearVelocity.SetZero();
    b2SolverData& slack = scene.Data(0.02f, true);
    second->InitVelocityConstraints(slack);
    EXPECT_EQ(b2Vec2_zero, scene.velocities[1].v);
    EXPECT_EQ(b2Vec2_zero, second->GetReactionForce(1.0f));
}

TEST(RopeJoint, TheRopeIsAtItsLimitOnlyPastItsLength)
{
    struct Case
    {
        float x;
        b2LimitState state;
    };
    const Case cases[] = {{0.9f, e_inactiveLimit}, {1.0f, e_inactiveLimit}, {std::nextafter(1.0f, 2.0f), e_atUpperLimit}};
    for (const Case& c : cases)
    {
        JointScene scene;
        b2RopeJoint* joint = AddRope(scene, 1.0f);
        scene.bodyB->SetTransform(b2Vec2(c.x, 0.0f), 0.0f);
        joint->InitVelocityConstraints(scene.Data());
        EXPECT_EQ(c.state, joint->GetLimitState()) << c.x;
    }
}

TEST(RopeJoint, ThePositionStepIsDoneOnlyWithinTheSlopPastTheLength)
{
    // A maximum length of 2^-10, where the length past it by exactly the slop is a float.
    const float maxLength = 0.0009765625f;
    const float atSlop = maxLength + b2_linearSlop;
    ASSERT_EQ(b2_linearSlop, atSlop - maxLength);
    const struct
    {
        float x;
        bool done;
    } cases[] = {{atSlop, false}, {std::nextafter(atSlop, 0.0f), true}};
    for (const auto& c : cases)
    {
        JointScene scene;
        b2RopeJoint* joint = AddRope(scene, maxLength);
        scene.bodyB->SetTransform(b2Vec2(c.x, 0.0f), 0.0f);
        b2SolverData& data = scene.Data();
        joint->InitVelocityConstraints(data);
        EXPECT_EQ(c.done, joint->SolvePositionConstraints(data)) << c.x;
    }
}

TEST(RopeJoint, APositionStepCorrectsAtMostTheLargestCorrection)
{
    JointScene scene;
    b2RopeJoint* joint = AddRope(scene, 1.0f);
    scene.bodyB->SetTransform(b2Vec2(1.3f, 0.0f), 0.0f);
    b2SolverData& data = scene.Data();
    joint->InitVelocityConstraints(data);
    EXPECT_EQ(e_atUpperLimit, joint->GetLimitState());
    EXPECT_FALSE(joint->SolvePositionConstraints(data));
    EXPECT_NEAR(1.1f, scene.positions[1].c.x, 1e-5f);
    EXPECT_FALSE(joint->SolvePositionConstraints(data));
    EXPECT_NEAR(1.0f, scene.positions[1].c.x, 1e-5f);
    EXPECT_TRUE(joint->SolvePositionConstraints(data));
    EXPECT_EQ(0.0f, joint->GetReactionTorque(1.0f));

    // A new maximum length is stored without waking and used from the next solver call on.
    scene.bodyB->SetAwake(false);
    joint->SetMaxLength(0.5f);
    EXPECT_FALSE(scene.bodyB->IsAwake());
    EXPECT_FALSE(joint->SolvePositionConstraints(data));
    EXPECT_NEAR(0.8f, scene.positions[1].c.x, 1e-5f);

    scene.Data();
    joint->m_index = 2;
    EXPECT_EQ("  b2RopeJointDef jd;\n"
              "  jd.bodyA = bodies[0];\n"
              "  jd.bodyB = bodies[1];\n"
              "  jd.collideConnected = bool(0);\n"
              "  jd.localAnchorA.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
              "  jd.localAnchorB.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
              "  jd.maxLength = 5.000000000000000e-01f;\n"
              "  joints[2] = m_world->CreateJoint(&jd);\n",
              DumpedText([&] { joint->Dump(); }));
}
