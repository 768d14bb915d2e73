#include "Runtime/Physics2D/Solver/Collision/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Physics2D/Solver/Joints/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2WeldJoint.h"
#include "Runtime/Physics2D/Solver/Testing/b2WorldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

using namespace b2testing;

namespace
{
// Records what a body's destruction took with it, in one log with the contact ends.
class DestructionLog : public b2DestructionListener, public b2ContactListener
{
public:
    void JointDestroyed(b2Joint*) override { log += "J"; }
    void FixtureDestroyed(b2Fixture*) override { log += "F"; }
    void EndContact(b2Contact*) override { log += "E"; }
    std::string log;
};

b2Body* AddSensorBox(b2World* world, const b2Vec2& position, float halfWidth)
{
    b2BodyDef def;
    def.position = position;
    b2Body* body = world->CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(halfWidth, halfWidth);
    b2FixtureDef fixture;
    fixture.shape = &box;
    fixture.isSensor = true;
    body->CreateFixture(&fixture, false);
    return body;
}
} // namespace

TEST(World, ConstructionAndItsDefaults)
{
    std::unique_ptr<b2World> world = MakeWorld(b2Vec2(1.0f, -2.0f));
    EXPECT_EQ(b2Vec2(1.0f, -2.0f), world->GetGravity());
    EXPECT_EQ(0, world->GetBodyCount());
    EXPECT_EQ(0, world->GetJointCount());
    EXPECT_EQ(0, world->GetContactCount());
    EXPECT_TRUE(world->GetAllowSleeping());
    EXPECT_FALSE(world->IsLocked());
    EXPECT_EQ(&world->GetContactManager().m_defaultFilter, world->GetContactManager().m_contactFilter);
    EXPECT_EQ(&world->GetContactManager().m_defaultListener, world->GetContactManager().m_contactListener);
    EXPECT_EQ(0.0f, world->GetProfile().step);

    // Bodies go to the front of the list.
    b2Body* first = AddCircle(world.get(), b2Vec2_zero, 0.5f);
    b2Body* second = AddCircle(world.get(), b2Vec2_zero, 0.5f);
    EXPECT_EQ(second, world->GetBodyList());
    EXPECT_EQ(first, second->GetNext());
    EXPECT_EQ(nullptr, first->GetNext());
    world->SetGravity(b2Vec2(0.0f, -9.81f));
    StepScenario(world.get());
    EXPECT_GE(world->GetProfile().step, 0.0f);
}

TEST(World, CreateBodyFromAListenerIsRefusedAndAfterTheStepWorks)
{
    std::unique_ptr<b2World> world = MakeWorld();
    RecordingContactListener listener;
    world->SetContactListener(&listener);
    AddGroundBox(world.get(), 10.0f);
    AddBox(world.get(), b2Vec2(0.0f, 0.49f), 0.5f, 0.5f);
    b2BodyDef def;
    std::vector<b2Body*> created;
    listener.onBegin = [&](b2Contact*) { created.push_back(world->CreateBody(&def)); };
    int32_t bodies = world->GetBodyCount();
    StepScenario(world.get());
    ASSERT_EQ(1u, created.size());
    EXPECT_EQ(nullptr, created[0]);
    EXPECT_EQ(bodies, world->GetBodyCount());
    EXPECT_NE(nullptr, world->CreateBody(&def));
}

TEST(World, ANonPositiveStepCollidesButSolvesNothingAndKeepsTheRatioSource)
{
    const float steps[] = {0.0f, -0.02f, std::numeric_limits<float>::quiet_NaN()};
    for (float dt : steps)
    {
        SCOPED_TRACE(dt);
        std::unique_ptr<b2World> world = MakeWorld();
        RecordingContactListener listener;
        world->SetContactListener(&listener);
        AddGroundBox(world.get(), 40.0f);
        b2Body* box = AddBox(world.get(), b2Vec2(0.0f, 0.51f), 0.5f, 0.5f);
        StepScenario(world.get());
        b2Contact* resting = world->GetContactList();
        float storedImpulse = resting->GetManifold()->points[0].normalImpulse;
        ASSERT_GT(storedImpulse, 0.0f);

        // A new fixture's pair search and the collide pass still run: its contact begins.
        b2Body* newcomer = AddBox(world.get(), b2Vec2(10.0f, 0.49f), 0.5f, 0.5f);
        b2Body* faller = AddCircle(world.get(), b2Vec2(20.0f, 5.0f), 0.5f);
        faller->m_linearVelocity.Set(1.0f, -1.0f);
        b2Vec2 boxAt = box->GetPosition();
        world->Step(dt, 8, 3);
        EXPECT_EQ(2, listener.Count(ContactEvent::kBegin));
        EXPECT_EQ(1, listener.Count(ContactEvent::kPostSolve)) << "no solver ran";
        EXPECT_EQ(boxAt, box->GetPosition());
        EXPECT_EQ(b2Vec2(20.0f, 5.0f), faller->GetPosition());
        EXPECT_EQ(b2Vec2(1.0f, -1.0f), faller->m_linearVelocity);

        // A body moved away ends its contact in the collide pass.
        newcomer->SetTransform(b2Vec2(10.0f, 5.0f), 0.0f);
        world->Step(dt, 8, 3);
        EXPECT_EQ(1, listener.Count(ContactEvent::kEnd));

        // The next positive step warm-starts with the ratio to the last positive one: with no
        // velocity iterations the stored impulse is the warm-start impulse, 0.01 · 50 of it.
        world->Step(0.01f, 0, 3);
        EXPECT_FLOAT_EQ(0.5f * storedImpulse, resting->GetManifold()->points[0].normalImpulse);
    }
}

TEST(World, AWorldMadeInUsedMemoryStartsFromNoPreviousStep)
{
    // Memory whose every float reads as NaN: whatever the constructor leaves unset stays NaN.
    void* memory = ::operator new(sizeof(b2World));
    memset(memory, 0xFF, sizeof(b2World));
    b2World* world = new (memory) b2World(b2Vec2(0.0f, -9.81f));
    AddGroundBox(world, 40.0f);
    b2Body* box = AddBox(world, b2Vec2(0.0f, 0.49f), 0.5f, 0.5f);
    StepScenario(world);
    // The first step warm-starts its new contact from nothing rather than scaling by a stale ratio.
    ASSERT_NE(nullptr, world->GetContactList());
    EXPECT_TRUE(std::isfinite(world->GetContactList()->GetManifold()->points[0].normalImpulse));
    EXPECT_TRUE(std::isfinite(box->GetPosition().y));
    EXPECT_TRUE(std::isfinite(box->GetLinearVelocity().y));
    world->~b2World();
    ::operator delete(memory);
}

TEST(World, AStaticBodyTakesPartInEveryIslandThatTouchesItAndEndsAsleep)
{
    std::unique_ptr<b2World> world = MakeWorld();
    b2Body* ground = AddGroundBox(world.get(), 40.0f);
    b2Body* left = AddBox(world.get(), b2Vec2(-10.0f, 0.515f), 0.5f, 0.5f);
    b2Body* right = AddBox(world.get(), b2Vec2(10.0f, 0.515f), 0.5f, 0.5f);
    StepScenario(world.get(), 30);
    EXPECT_NEAR(0.515f, left->GetPosition().y, 0.005f);
    EXPECT_NEAR(0.515f, right->GetPosition().y, 0.005f);
    EXPECT_FALSE(ground->IsAwake());
    EXPECT_EQ(0, ground->m_flags & b2Body::e_islandFlag);
}

TEST(World, AKinematicBodyOnAStaticBodyIsNeverSolvedAgainstIt)
{
    std::unique_ptr<b2World> world = MakeWorld();
    RecordingContactListener listener;
    world->SetContactListener(&listener);
    AddGroundBox(world.get(), 40.0f);
    b2Body* platform = AddBox(world.get(), b2Vec2(0.0f, 0.3f), 0.5f, 0.5f, b2_kinematicBody);
    platform->m_linearVelocity.Set(1.0f, -0.5f);
    StepScenario(world.get(), 10);
    EXPECT_EQ(1, world->GetContactCount());
    EXPECT_TRUE(world->GetContactList()->IsTouching());
    EXPECT_EQ(0, listener.Count(ContactEvent::kPostSolve));
    EXPECT_NEAR(0.2f, platform->GetPosition().x, 1e-5f);
    EXPECT_NEAR(0.2f, platform->GetPosition().y, 1e-5f) << "nothing pushes it out of the ground";
}

TEST(World, DestroyingABodyTakesItsJointsThenContactsThenFixtures)
{
    std::unique_ptr<b2World> world = MakeWorld();
    DestructionLog log;
    world->SetDestructionListener(&log);
    world->SetContactListener(&log);
    b2Body* ground = AddGroundBox(world.get(), 40.0f);
    b2Body* box = AddBox(world.get(), b2Vec2(0.0f, 0.49f), 0.5f, 0.5f);
    b2PolygonShape extra;
    extra.SetAsBox(0.25f, 0.25f, b2Vec2(0.0f, 0.5f), 0.0f);
    b2FixtureDef def;
    def.shape = &extra;
    box->CreateFixture(&def, false);
    b2Body* hinged = AddBox(world.get(), b2Vec2(5.0f, 5.0f), 0.5f, 0.5f);
    b2Body* welded = AddBox(world.get(), b2Vec2(-5.0f, 5.0f), 0.5f, 0.5f);
    b2RevoluteJointDef hinge;
    hinge.Initialize(box, hinged, b2Vec2(2.5f, 3.0f));
    world->CreateJoint(&hinge);
    b2WeldJointDef weld;
    weld.Initialize(welded, box, b2Vec2(-2.5f, 3.0f));
    world->CreateJoint(&weld);
    StepScenario(world.get());
    ASSERT_EQ(1, world->GetContactCount());
    hinged->SetAwake(false);
    welded->SetAwake(false);

    world->DestroyBody(box);
    EXPECT_EQ("JJEFF", log.log);
    EXPECT_EQ(0, world->GetJointCount());
    EXPECT_EQ(0, world->GetContactCount());
    EXPECT_EQ(3, world->GetBodyCount());
    EXPECT_TRUE(hinged->IsAwake()) << "each joint wakes its bodies as it goes";
    EXPECT_TRUE(welded->IsAwake());
    EXPECT_EQ(nullptr, hinged->GetJointList());
    EXPECT_EQ(nullptr, ground->GetContactList());
    StepScenario(world.get());
}

TEST(World, JointsThatForbidCollisionFilterTheContactsOfTheirBodies)
{
    std::unique_ptr<b2World> world = MakeWorld(b2Vec2_zero);
    RecordingContactListener listener;
    world->SetContactListener(&listener);
    b2Body* a = AddBox(world.get(), b2Vec2(0.0f, 0.0f), 0.5f, 0.5f);
    b2Body* b = AddBox(world.get(), b2Vec2(0.9f, 0.0f), 0.5f, 0.5f);
    StepScenario(world.get());
    ASSERT_EQ(1, world->GetContactCount());
    a->SetAwake(false);
    b->SetAwake(false);

    b2WeldJointDef def;
    def.Initialize(a, b, b2Vec2(0.45f, 0.0f));
    b2Joint* joint = world->CreateJoint(&def);
    EXPECT_FALSE(a->IsAwake()) << "creating a joint wakes no body";
    EXPECT_NE(0u, world->GetContactList()->m_flags & b2Contact::e_filterFlag);
    StepScenario(world.get());
    EXPECT_EQ(0, world->GetContactCount());
    EXPECT_EQ(1, listener.Count(ContactEvent::kEnd));

    world->DestroyJoint(joint);
    EXPECT_TRUE(a->IsAwake());
    EXPECT_TRUE(b->IsAwake());
    world->GetContactManager().m_broadPhase.TouchProxy(a->GetFixtureList()->m_proxies[0].proxyId);
    world->GetContactManager().FindNewContacts();
    EXPECT_EQ(1, world->GetContactCount()) << "without the joint the pair collides again";
}

TEST(World, SensorContactsAreRefreshedAfterTheStep)
{
    std::unique_ptr<b2World> world = MakeWorld(b2Vec2_zero);
    RecordingContactListener listener;
    world->SetContactListener(&listener);
    b2Body* sensor = AddSensorBox(world.get(), b2Vec2_zero, 1.0f);
    // Inside the sensor's right edge, leaving it within this step.
    b2Body* visitor = AddCircle(world.get(), b2Vec2(1.1f, 0.0f), 0.2f);
    visitor->m_linearVelocity.Set(20.0f, 0.0f);

    StepScenario(world.get());
    EXPECT_EQ(1, listener.Count(ContactEvent::kBegin));
    EXPECT_EQ(1, listener.Count(ContactEvent::kEnd)) << "ended in the same step";
    EXPECT_EQ(0, listener.Count(ContactEvent::kPreSolve));
    EXPECT_EQ(0, listener.Count(ContactEvent::kPostSolve));
    EXPECT_EQ(b2Vec2(20.0f, 0.0f), visitor->m_linearVelocity) << "a sensor does not solve";
    (void)sensor;
}

TEST(World, AnIslandBeyondTheScratchBufferTakesItsArraysFromTheHeap)
{
    std::unique_ptr<b2World> world = MakeWorld();
    // The step's island arrays have room for every body and contact of the world.
    AddGroundBox(world.get(), 6000.0f);
    std::vector<b2Body*> boxes;
    for (int32_t i = 0; i < 3000; ++i)
        boxes.push_back(AddBox(world.get(), b2Vec2(-3000.0f + 2.0f * static_cast<float>(i), 0.515f), 0.5f, 0.5f));
    StepScenario(world.get(), 5);
    EXPECT_GT(world->GetStackAllocator().GetMaxAllocation(), b2_stackSize);
    EXPECT_EQ(0, world->GetStackAllocator().GetAllocation());
    for (b2Body* box : boxes)
        ASSERT_NEAR(0.515f, box->GetPosition().y, 0.01f);
}

TEST(World, DestroyingTheWorldCallsNoListener)
{
    RecordingContactListener listener;
    DestructionLog log;
    {
        std::unique_ptr<b2World> world = MakeWorld();
        world->SetContactListener(&listener);
        world->SetDestructionListener(&log);
        b2Body* ground = AddGroundBox(world.get(), 10.0f);
        b2Body* box = AddBox(world.get(), b2Vec2(0.0f, 0.49f), 0.5f, 0.5f);
        b2RevoluteJointDef def;
        def.Initialize(ground, box, b2Vec2(0.0f, 0.5f));
        def.collideConnected = true;
        world->CreateJoint(&def);
        StepScenario(world.get());
        ASSERT_TRUE(world->GetContactList()->IsTouching());
    }
    EXPECT_EQ(0, listener.Count(ContactEvent::kEnd));
    EXPECT_EQ("", log.log);
}
