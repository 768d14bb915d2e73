// Whole worlds stepped as the 2D physics module steps them: gravity (0, −9.81), dt 0.02, 8 velocity
// and 3 position iterations, the tuning record's start values.

#include "Runtime/Physics2D/Solver/Collision/b2EdgeShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Physics2D/Solver/Joints/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2WeldJoint.h"
#include "Runtime/Physics2D/Solver/Testing/b2WorldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace b2testing;

namespace
{
bool IsFiniteBody(const b2Body* body)
{
    return body->m_xf.p.IsValid() && b2IsValid(body->m_xf.q.s) && b2IsValid(body->m_xf.q.c) &&
           body->m_sweep.c.IsValid() && body->m_sweep.c0.IsValid() && b2IsValid(body->m_sweep.a) &&
           body->m_linearVelocity.IsValid() && b2IsValid(body->m_angularVelocity);
}

b2Body* AddStaticEdge(b2World* world, const b2Vec2& a, const b2Vec2& b)
{
    b2BodyDef def;
    b2Body* body = world->CreateBody(&def);
    b2EdgeShape edge;
    edge.Set(a, b);
    b2FixtureDef fixture;
    fixture.shape = &edge;
    body->CreateFixture(&fixture, false);
    return body;
}
} // namespace

TEST(WorldScenario, ADroppedBoxComesToRestOnTheGround)
{
    std::unique_ptr<b2World> world = MakeWorld();
    RecordingContactListener listener;
    world->SetContactListener(&listener);
    b2Body* ground = AddGroundBox(world.get(), 20.0f);
    b2Body* box = AddBox(world.get(), b2Vec2(0.0f, 3.0f), 0.5f, 0.5f);

    StepScenario(world.get(), 150);
    EXPECT_NEAR(0.0f, box->GetPosition().x, 1e-4f);
    EXPECT_GE(box->GetPosition().y, 0.510f);
    EXPECT_LE(box->GetPosition().y, 0.520f);
    EXPECT_NEAR(0.0f, box->GetAngle(), 1e-4f);
    EXPECT_FALSE(box->IsAwake());
    EXPECT_EQ(1, listener.Count(ContactEvent::kBegin));
    EXPECT_EQ(0, listener.Count(ContactEvent::kEnd));
    (void)ground;
}

TEST(WorldScenario, APyramidStandsAndFallsAsleep)
{
    std::unique_ptr<b2World> world = MakeWorld();
    AddGroundBox(world.get(), 20.0f);
    std::vector<b2Body*> boxes = AddPyramid(world.get(), 10);
    ASSERT_EQ(55u, boxes.size());
    std::vector<float> startX;
    for (b2Body* box : boxes)
        startX.push_back(box->GetPosition().x);

    int32_t asleepAt = -1;
    for (int32_t step = 1; step <= 1000 && asleepAt < 0; ++step)
    {
        StepScenario(world.get());
        bool allAsleep = true;
        for (b2Body* box : boxes)
            allAsleep = allAsleep && !box->IsAwake();
        if (allAsleep)
            asleepAt = step;
    }
    EXPECT_GT(asleepAt, 0) << "not all asleep within 1,000 steps";
    for (size_t i = 0; i < boxes.size(); ++i)
        EXPECT_NEAR(startX[i], boxes[i]->GetPosition().x, 0.02f) << i;
    // The top box still sits on top.
    EXPECT_GT(boxes.back()->GetPosition().y, 9.4f);
}

TEST(WorldScenario, OnlyABulletIsStoppedByAThinWallItWouldCrossInOneStep)
{
    for (bool bullet : {false, true})
    {
        SCOPED_TRACE(bullet ? "bullet" : "plain");
        std::unique_ptr<b2World> world = MakeWorld();
        AddStaticEdge(world.get(), b2Vec2(1.0f, -20.0f), b2Vec2(1.0f, 20.0f));
        b2Body* shot = AddCircle(world.get(), b2Vec2(0.0f, 0.0f), 0.1f);
        shot->m_linearVelocity.Set(200.0f, 0.0f);
        if (bullet)
            shot->m_flags |= b2Body::e_bulletFlag;

        StepScenario(world.get());
        if (!bullet)
        {
            EXPECT_GT(shot->GetPosition().x, 1.0f) << "a plain body tunnels through";
            continue;
        }
        for (int32_t step = 0; step < 50; ++step)
        {
            EXPECT_LT(shot->GetPosition().x, 1.0f) << step;
            StepScenario(world.get());
        }
        EXPECT_LT(shot->GetPosition().x, 1.0f);
        EXPECT_GT(shot->GetPosition().x, 0.8f);
    }
}

TEST(WorldScenario, AHingedBarSwingsWithItsAnchorsTogether)
{
    std::unique_ptr<b2World> world = MakeWorld();
    b2BodyDef groundDef;
    b2Body* ground = world->CreateBody(&groundDef);
    b2Body* bar = nullptr;
    b2RevoluteJoint* hinge = AddHinge(world.get(), ground, b2Vec2_zero, &bar);
    ASSERT_NE(nullptr, hinge);

    float lowest = 0.0f;
    for (int32_t step = 0; step < 300; ++step)
    {
        StepScenario(world.get());
        b2Vec2 d = hinge->GetAnchorB() - hinge->GetAnchorA();
        ASSERT_LT(d.Length(), 0.005f) << step;
        lowest = b2Min(lowest, bar->GetWorldCenter().y);
    }
    EXPECT_NEAR(-1.0f, lowest, 0.01f) << "the bar swings down to hang from its end";
    EXPECT_TRUE(bar->IsAwake());
}

TEST(WorldScenario, TwoWeldedBoxesLandAndRestTogether)
{
    std::unique_ptr<b2World> world = MakeWorld();
    AddGroundBox(world.get(), 20.0f);
    b2Body* left = AddBox(world.get(), b2Vec2(-0.5f, 2.0f), 0.5f, 0.5f);
    b2Body* right = AddBox(world.get(), b2Vec2(0.5f, 2.0f), 0.5f, 0.5f);
    right->SetTransform(right->GetPosition(), 0.01f);
    b2WeldJointDef def;
    def.Initialize(left, right, b2Vec2(0.0f, 2.0f));
    b2WeldJoint* weld = static_cast<b2WeldJoint*>(world->CreateJoint(&def));
    ASSERT_FLOAT_EQ(0.01f, weld->GetReferenceAngle());

    StepScenario(world.get(), 200);
    EXPECT_FALSE(left->IsAwake());
    EXPECT_FALSE(right->IsAwake());
    EXPECT_LT((weld->GetAnchorB() - weld->GetAnchorA()).Length(), 0.005f);
    float relative = right->GetAngle() - left->GetAngle();
    EXPECT_NEAR(weld->GetReferenceAngle(), relative, 0.0349f);
    EXPECT_LT(left->GetPosition().y, 0.6f);
}

TEST(WorldScenario, ABodyMadeNotFiniteLeavesTheRestStanding)
{
    enum Poison
    {
        kPosition,
        kVelocity,
        kForce
    };
    for (Poison poison : {kPosition, kVelocity, kForce})
    {
        SCOPED_TRACE(static_cast<int>(poison));
        std::unique_ptr<b2World> world = MakeWorld();
        // Settled but awake, so that every contact is solved while the top box goes bad.
        world->SetAllowSleeping(false);
        AddGroundBox(world.get(), 20.0f);
        std::vector<b2Body*> boxes = AddPyramid(world.get(), 10);
        StepScenario(world.get(), 200);
        std::vector<b2Vec2> before;
        for (b2Body* box : boxes)
            before.push_back(box->GetPosition());

        const float nan = std::numeric_limits<float>::quiet_NaN();
        b2Body* top = boxes.back();
        if (poison == kPosition)
            top->SetTransform(b2Vec2(nan, nan), nan);
        else if (poison == kVelocity)
            top->m_linearVelocity.Set(nan, std::numeric_limits<float>::infinity());
        else
            top->m_force.Set(nan, 0.0f);

        StepScenario(world.get(), 60);
        for (size_t i = 0; i + 1 < boxes.size(); ++i)
        {
            ASSERT_TRUE(IsFiniteBody(boxes[i])) << i;
            EXPECT_NEAR(before[i].x, boxes[i]->GetPosition().x, 0.02f) << i;
            EXPECT_NEAR(before[i].y, boxes[i]->GetPosition().y, 0.02f) << i;
        }
    }
}

TEST(WorldScenario, ABulletWhoseImpactAListenerDisablesGoesBackAndPassesThrough)
{
    std::unique_ptr<b2World> world = MakeWorld();
    RecordingContactListener listener;
    // As a one-way platform lets bodies through: every contact disabled before it is solved.
    listener.onPreSolve = [](b2Contact* contact, const b2ManifoldSnapshot*) { contact->SetEnabled(false); };
    world->SetContactListener(&listener);
    AddStaticEdge(world.get(), b2Vec2(1.0f, -20.0f), b2Vec2(1.0f, 20.0f));
    b2Body* shot = AddCircle(world.get(), b2Vec2(0.0f, 0.0f), 0.1f);
    shot->m_linearVelocity.Set(200.0f, 0.0f);
    shot->m_flags |= b2Body::e_bulletFlag;

    StepScenario(world.get());
    // The advance to the impact was undone: the bullet ends where its plain motion took it.
    EXPECT_NEAR(4.0f, shot->GetPosition().x, 1e-4f);
    EXPECT_EQ(200.0f, shot->m_linearVelocity.x);
    ASSERT_EQ(1, world->GetContactCount());
    EXPECT_EQ(1, world->GetContactList()->m_toiCount);
}

TEST(WorldScenario, ABulletTouchingMoreBodiesThanTheImpactIslandHoldsStillStops)
{
    std::unique_ptr<b2World> world = MakeWorld(b2Vec2_zero);
    // Fifty tiles of one static body under a wide bullet box, and a wall ahead of it.
    b2BodyDef floorDef;
    b2Body* floor = world->CreateBody(&floorDef);
    for (int32_t i = 0; i < 50; ++i)
    {
        b2PolygonShape tile;
        tile.SetAsBox(0.1f, 0.1f, b2Vec2(-5.0f + 0.2f * static_cast<float>(i), -0.1f), 0.0f);
        b2FixtureDef tileDef;
        tileDef.shape = &tile;
        floor->CreateFixture(&tileDef, false);
    }
    AddStaticEdge(world.get(), b2Vec2(6.0f, 0.0f), b2Vec2(6.0f, 20.0f));
    b2Body* bullet = AddBox(world.get(), b2Vec2(0.0f, 0.51f), 5.0f, 0.5f, b2_dynamicBody, 1.0f, 0.0f);
    bullet->m_flags |= b2Body::e_bulletFlag;
    StepScenario(world.get());
    ASSERT_GT(world->GetContactCount(), 32);

    bullet->m_linearVelocity.Set(100.0f, 0.0f);
    StepScenario(world.get());
    EXPECT_LT(bullet->GetPosition().x, 1.0f) << "stopped at the wall instead of passing it";
    EXPECT_TRUE(IsFiniteBody(bullet));
}
