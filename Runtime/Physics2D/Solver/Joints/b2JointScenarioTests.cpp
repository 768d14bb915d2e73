// Whole worlds with joints, stepped as the 2D physics module steps them: dt 0.02, 8 velocity and 3
// position iterations, gravity (0, −9.81) unless a scenario drags or drives in empty space.

#include "Runtime/Physics2D/Solver/Collision/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Physics2D/Solver/Joints/b2DistanceJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2GearJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2MotorJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2MouseJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2RopeJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2WheelJoint.h"
#include "Runtime/Physics2D/Solver/Testing/b2WorldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace b2testing;

namespace
{
// The module's ground body: static, at the origin, without fixtures.
b2Body* AddBareGround(b2World* world)
{
    b2BodyDef def;
    def.awake = false;
    return world->CreateBody(&def);
}
} // namespace

TEST(JointScenario, APendulumOnARigidRodSwingsThroughTheBottomAtAQuarterPeriod)
{
    std::unique_ptr<b2World> world = MakeWorld();
    b2Body* ground = AddBareGround(world.get());
    const float angle = 10.0f * b2_degreesToRadians;
    b2Body* bob = AddCircle(world.get(), b2Vec2(sinf(angle), -cosf(angle)), 0.05f);
    b2DistanceJointDef def;
    def.Initialize(ground, bob, b2Vec2_zero, bob->GetWorldCenter());
    ASSERT_NEAR(1.0f, def.length, 1e-6f);
    world->CreateJoint(&def);

    // A quarter of 2π·√(1 / 9.81) is 0.5015 s, 25 steps.
    int32_t crossing = -1;
    for (int32_t step = 1; step <= 60; ++step)
    {
        StepScenario(world.get());
        if (crossing < 0 && bob->GetPosition().x < 0.0f)
            crossing = step;
        EXPECT_NEAR(1.0f, bob->GetPosition().Length(), 0.005f) << step;
    }
    EXPECT_GE(crossing, 24);
    EXPECT_LE(crossing, 27);
}

TEST(JointScenario, AMotorisedSliderStopsAtItsUpperLimit)
{
    std::unique_ptr<b2World> world = MakeWorld();
    b2Body* ground = AddBareGround(world.get());
    b2Body* slider = AddBox(world.get(), b2Vec2_zero, 0.25f, 0.25f);
    b2PrismaticJointDef def;
    def.Initialize(ground, slider, slider->GetWorldCenter(), b2Vec2(1.0f, 0.0f));
    def.enableLimit = true;
    def.lowerTranslation = 0.0f;
    def.upperTranslation = 1.0f;
    def.enableMotor = true;
    def.motorSpeed = 5.0f;
    def.maxMotorForce = 1000.0f;
    b2PrismaticJoint* joint = static_cast<b2PrismaticJoint*>(world->CreateJoint(&def));

    StepScenario(world.get(), 50);
    EXPECT_NEAR(1.0f, joint->GetJointTranslation(), 0.005f);
    EXPECT_NEAR(1.0f, slider->GetPosition().x, 0.005f);
    EXPECT_NEAR(0.0f, slider->GetPosition().y, 0.005f) << "held on its axis against gravity";
    EXPECT_EQ(e_atUpperLimit, joint->GetLimitState());
    EXPECT_EQ(2, static_cast<int32_t>(joint->GetLimitState()));
}

TEST(JointScenario, ABoxWithItsXFrozenFallsStraightOntoASlope)
{
    std::unique_ptr<b2World> world = MakeWorld();
    b2Body* ground = AddBareGround(world.get());
    b2BodyDef slopeDef;
    slopeDef.angle = 30.0f * b2_degreesToRadians;
    b2Body* slope = world->CreateBody(&slopeDef);
    b2PolygonShape plank;
    plank.SetAsBox(10.0f, 0.5f);
    b2FixtureDef plankFixture;
    plankFixture.shape = &plank;
    slope->CreateFixture(&plankFixture, false);

    const float startX = 1.0f;
    b2Body* box = AddBox(world.get(), b2Vec2(startX, 3.0f), 0.5f, 0.5f);
    // The module's position freeze: a wheel from the ground body along y, without spring or motor.
    b2WheelJointDef freeze;
    freeze.Initialize(ground, box, box->GetWorldCenter(), b2Vec2(0.0f, 1.0f));
    freeze.collideConnected = true;
    world->CreateJoint(&freeze);

    float lowest = box->GetPosition().y;
    for (int32_t step = 1; step <= 150; ++step)
    {
        StepScenario(world.get());
        EXPECT_NEAR(startX, box->GetPosition().x, 0.005f) << step;
        lowest = b2Min(lowest, box->GetPosition().y);
    }
    EXPECT_LT(lowest, 2.0f) << "it fell onto the slope";
    EXPECT_GT(world->GetContactCount(), 0);
}

TEST(JointScenario, ABallOnARopeFallsAndHangsAtTheRopesLength)
{
    std::unique_ptr<b2World> world = MakeWorld();
    b2Body* ground = AddBareGround(world.get());
    b2Body* ball = AddCircle(world.get(), b2Vec2(1.0f, 0.0f), 0.25f);
    b2RopeJointDef def;
    def.bodyA = ground;
    def.bodyB = ball;
    def.localAnchorA = b2Vec2_zero;
    def.localAnchorB = b2Vec2_zero;
    def.maxLength = 2.0f;
    b2RopeJoint* rope = static_cast<b2RopeJoint*>(world->CreateJoint(&def));

    bool taut = false;
    for (int32_t step = 1; step <= 300; ++step)
    {
        StepScenario(world.get());
        float distance = (rope->GetAnchorB() - rope->GetAnchorA()).Length();
        EXPECT_LE(distance, 2.005f) << step;
        taut = taut || distance > 1.99f;
    }
    EXPECT_TRUE(taut);
    // Hanging below the anchor once the swing has died down enough to be near the bottom.
    EXPECT_LT(ball->GetPosition().y, -1.0f);
}

TEST(JointScenario, AMouseJointDragsABodyToItsTarget)
{
    std::unique_ptr<b2World> world = MakeWorld(b2Vec2_zero);
    b2Body* ground = AddBareGround(world.get());
    b2Body* body = AddBox(world.get(), b2Vec2_zero, 0.5f, 0.5f);
    b2MouseJointDef def;
    def.bodyA = ground;
    def.bodyB = body;
    def.target.Set(3.0f, 0.0f);
    def.localAnchorB = b2Vec2_zero;
    def.frequencyHz = 5.0f;
    def.dampingRatio = 0.7f;
    def.maxForce = 1000.0f * body->GetMass();
    world->CreateJoint(&def);

    StepScenario(world.get(), 100);
    EXPECT_NEAR(3.0f, body->GetPosition().x, 0.01f);
    EXPECT_NEAR(0.0f, body->GetPosition().y, 0.01f);
}

TEST(JointScenario, GearedWheelsKeepTheirCoordinatesInRatio)
{
    std::unique_ptr<b2World> world = MakeWorld();
    b2Body* ground = AddBareGround(world.get());
    b2Body* wheelA = AddCircle(world.get(), b2Vec2(0.0f, 0.0f), 1.0f);
    b2Body* wheelB = AddCircle(world.get(), b2Vec2(3.0f, 0.0f), 1.0f);
    b2RevoluteJointDef hingeDef;
    hingeDef.Initialize(ground, wheelA, wheelA->GetWorldCenter());
    hingeDef.enableMotor = true;
    hingeDef.motorSpeed = 2.0f;
    hingeDef.maxMotorTorque = 100.0f;
    b2RevoluteJoint* hingeA = static_cast<b2RevoluteJoint*>(world->CreateJoint(&hingeDef));
    hingeDef.Initialize(ground, wheelB, wheelB->GetWorldCenter());
    hingeDef.enableMotor = false;
    b2RevoluteJoint* hingeB = static_cast<b2RevoluteJoint*>(world->CreateJoint(&hingeDef));
    b2GearJointDef gearDef;
    gearDef.joint1 = hingeA;
    gearDef.joint2 = hingeB;
    gearDef.ratio = 2.0f;
    world->CreateJoint(&gearDef);

    for (int32_t step = 1; step <= 100; ++step)
    {
        StepScenario(world.get());
        EXPECT_NEAR(0.0f, hingeA->GetJointAngle() + 2.0f * hingeB->GetJointAngle(), 0.01f) << step;
    }
    EXPECT_GT(hingeA->GetJointAngle(), 1.0f) << "the motor turned wheel A";
    EXPECT_LT(hingeB->GetJointAngle(), -0.5f) << "and the gear wheel B the other way";
    EXPECT_NEAR(0.0f, wheelA->GetPosition().Length(), 0.005f) << "the hinges hold against gravity";
}

TEST(JointScenario, AMotorJointBringsBodyBToItsOffsetFromBodyA)
{
    std::unique_ptr<b2World> world = MakeWorld(b2Vec2_zero);
    b2Body* anchor = AddBareGround(world.get());
    b2Body* body = AddBox(world.get(), b2Vec2(-2.0f, 3.0f), 0.5f, 0.5f);
    b2MotorJointDef def;
    def.bodyA = anchor;
    def.bodyB = body;
    def.linearOffset.Set(1.0f, 0.0f);
    def.angularOffset = 0.0f;
    def.correctionFactor = 0.3f;
    def.maxForce = 1000.0f;
    def.maxTorque = 1000.0f;
    world->CreateJoint(&def);
    body->SetTransform(body->GetPosition(), 1.0f);

    StepScenario(world.get(), 100);
    EXPECT_NEAR(1.0f, body->GetPosition().x, 0.01f);
    EXPECT_NEAR(0.0f, body->GetPosition().y, 0.01f);
    EXPECT_NEAR(0.0f, body->GetAngle(), 0.01f);
}
