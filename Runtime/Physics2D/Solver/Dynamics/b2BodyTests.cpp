#include "Runtime/Physics2D/Solver/Collision/b2ChainShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Physics2D/Solver/Joints/b2WeldJoint.h"
#include "Runtime/Physics2D/Solver/Testing/b2WorldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace b2testing;

namespace
{
// A dynamic body at the origin with one circle of radius 1 centred at `center`, owned by `owner`.
b2Body* AddOwnedDisc(b2World* world, void* owner, float density, const b2Vec2& center = b2Vec2_zero,
                     bool sensor = false)
{
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.userData = owner;
    b2Body* body = world->CreateBody(&def);
    b2CircleShape circle;
    circle.m_radius = 1.0f;
    circle.m_p = center;
    b2FixtureDef fixture;
    fixture.shape = &circle;
    fixture.density = density;
    fixture.isSensor = sensor;
    body->CreateFixture(&fixture, false);
    return body;
}

int32_t CountBodyContacts(b2Body* body)
{
    int32_t count = 0;
    for (b2ContactEdge* edge = body->GetContactList(); edge != nullptr; edge = edge->next)
        ++count;
    return count;
}
} // namespace

class BodyMassTest : public ::testing::Test
{
protected:
    ScopedTestOwnerHooks m_hooks;
    std::unique_ptr<b2World> m_world = MakeWorld();
};

TEST_F(BodyMassTest, TheOwnersMassAutoMassCentreAndInertiaDecideTheFinalValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct MassCase
    {
        const char* name;
        float ownerMass;
        bool autoMass;
        bool sensor;
        bool hasCustomInertia;
        float customInertia;
        float expectedMass;
        float expectedInertia;
        float expectedOwnerMass;
    };
    // A unit circle of density 1 computes mass pi and inertia pi / 2 about its centre.
    const MassCase cases[] = {
        {"owner mass scales the inertia", 2.0f, false, false, false, 1.0f, 2.0f, 1.0f, 2.0f},
        {"auto mass writes the computed mass back", 2.0f, true, false, false, 1.0f, 3.1415927f, 1.5707964f,
         3.1415927f},
        {"custom inertia replaces the scaled one", 2.0f, false, false, true, 5.0f, 2.0f, 5.0f, 2.0f},
        {"a sensor alone computes mass 1 and inertia 1", 3.0f, false, true, false, 1.0f, 3.0f, 1.0f, 3.0f},
        {"a sensor alone with auto mass gives the owner mass 1", 3.0f, true, true, false, 1.0f, 1.0f, 1.0f, 1.0f},
        {"a sensor alone takes a custom inertia", 3.0f, false, true, true, 4.0f, 3.0f, 4.0f, 3.0f},
        {"a zero owner mass leaves the computed one", 0.0f, false, false, false, 1.0f, 3.1415927f, 1.5707964f, 0.0f},
        {"a negative owner mass leaves the computed one", -2.0f, false, false, false, 1.0f, 3.1415927f, 1.5707964f,
         -2.0f},
        {"an infinite owner mass leaves the computed one", inf, false, false, false, 1.0f, 3.1415927f, 1.5707964f,
         inf},
        {"a zero custom inertia leaves the scaled one", 2.0f, false, false, true, 0.0f, 2.0f, 1.0f, 2.0f},
        {"a NaN custom inertia leaves the scaled one", 2.0f, false, false, true, nan, 2.0f, 1.0f, 2.0f},
        {"a NaN custom inertia on a sensor leaves 1", 2.0f, false, true, true, nan, 2.0f, 1.0f, 2.0f},
    };
    for (const MassCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestBodyOwner owner;
        owner.mass = c.ownerMass;
        owner.useAutoMass = c.autoMass;
        owner.hasCustomInertia = c.hasCustomInertia;
        owner.customInertia = c.customInertia;
        b2Body* body = AddOwnedDisc(m_world.get(), &owner, 1.0f, b2Vec2_zero, c.sensor);
        body->ResetMassData();

        EXPECT_FLOAT_EQ(c.expectedMass, body->m_mass);
        EXPECT_FLOAT_EQ(1.0f / c.expectedMass, body->m_invMass);
        EXPECT_FLOAT_EQ(c.expectedInertia, body->m_I);
        EXPECT_FLOAT_EQ(1.0f / c.expectedInertia, body->m_invI);
        EXPECT_TRUE(b2IsValid(body->m_invMass) && b2IsValid(body->m_invI));
        if (std::isinf(c.expectedOwnerMass))
            EXPECT_TRUE(std::isinf(owner.mass));
        else
            EXPECT_FLOAT_EQ(c.expectedOwnerMass, owner.mass);
        EXPECT_EQ(1, owner.massChangedCount);
        EXPECT_FALSE(owner.lastRemoveOnly);
        if (!c.sensor)
        {
            EXPECT_FLOAT_EQ(3.1415927f, body->GetFixtureList()->m_massData.mass);
        }
        m_world->DestroyBody(body);
    }

    TestBodyOwner owner;
    owner.mass = nan;
    b2Body* body = AddOwnedDisc(m_world.get(), &owner, 1.0f);
    body->ResetMassData();
    EXPECT_FLOAT_EQ(3.1415927f, body->m_mass);
    EXPECT_FLOAT_EQ(1.5707964f, body->m_I);
}

TEST_F(BodyMassTest, AutoMassIsClampedBeforeItIsWrittenBack)
{
    TestBodyOwner light;
    light.useAutoMass = true;
    b2Body* lightBody = AddOwnedDisc(m_world.get(), &light, 1.0e-6f);
    lightBody->ResetMassData();
    EXPECT_FLOAT_EQ(0.0001f, light.mass);
    EXPECT_FLOAT_EQ(0.0001f, lightBody->m_mass);
    // The inertia is scaled by the owner's mass over the clamped mass: 1 here.
    EXPECT_FLOAT_EQ(1.5707964e-6f, lightBody->m_I);

    TestBodyOwner heavy;
    heavy.useAutoMass = true;
    b2Body* heavyBody = AddOwnedDisc(m_world.get(), &heavy, 1.0e7f);
    heavyBody->ResetMassData();
    EXPECT_FLOAT_EQ(1000000.0f, heavy.mass);
    EXPECT_FLOAT_EQ(1000000.0f, heavyBody->m_mass);
}

TEST_F(BodyMassTest, TheInertiaIsTakenAboutTheCentreOfMassAndTheVelocityFollowsTheCentre)
{
    TestBodyOwner owner;
    owner.useAutoMass = true;
    // A unit disc centred at (2, 0): mass pi, inertia about the origin pi·(0.5 + 4).
    b2Body* body = AddOwnedDisc(m_world.get(), &owner, 1.0f, b2Vec2(2.0f, 0.0f));
    body->m_angularVelocity = 1.0f;
    body->ResetMassData();
    EXPECT_FLOAT_EQ(1.5707964f, body->m_I);
    EXPECT_FLOAT_EQ(2.0f, body->GetLocalCenter().x);
    EXPECT_FLOAT_EQ(2.0f, body->GetWorldCenter().x);
    EXPECT_EQ(body->m_sweep.c0, body->m_sweep.c);
    // The origin's velocity stays zero: the centre moved by (2, 0) at angular velocity 1.
    EXPECT_FLOAT_EQ(0.0f, body->m_linearVelocity.x);
    EXPECT_FLOAT_EQ(2.0f, body->m_linearVelocity.y);

    // A custom centre (1, 0) from a centre at (0, 0) with angular velocity 2 adds (0, 2).
    TestBodyOwner centred;
    centred.customCenterOfMass.Set(1.0f, 0.0f);
    centred.hasCustomCenterOfMass = true;
    b2Body* other = AddOwnedDisc(m_world.get(), &centred, 1.0f);
    other->m_angularVelocity = 2.0f;
    other->ResetMassData();
    EXPECT_EQ(b2Vec2(1.0f, 0.0f), other->GetWorldCenter());
    EXPECT_EQ(b2Vec2(0.0f, 2.0f), other->GetLinearVelocity());
}

TEST_F(BodyMassTest, FixedRotationZeroesTheInertiaAndClearingItRestoresIt)
{
    TestBodyOwner owner;
    owner.mass = 2.0f;
    b2Body* body = AddOwnedDisc(m_world.get(), &owner, 1.0f);
    body->ResetMassData();
    body->m_angularVelocity = 3.0f;

    body->SetFixedRotation(true);
    EXPECT_TRUE(body->IsFixedRotation());
    EXPECT_EQ(0.0f, body->m_angularVelocity);
    EXPECT_EQ(0.0f, body->m_I);
    EXPECT_EQ(0.0f, body->m_invI);
    EXPECT_FLOAT_EQ(2.0f, body->m_mass);
    EXPECT_EQ(2, owner.massChangedCount);

    body->SetFixedRotation(true);
    EXPECT_EQ(2, owner.massChangedCount);

    body->SetFixedRotation(false);
    EXPECT_FLOAT_EQ(1.0f, body->m_I);
    EXPECT_EQ(3, owner.massChangedCount);
}

TEST_F(BodyMassTest, WithoutHooksOrOwnerTheComputedValuesStandAndNobodyIsNotified)
{
    b2Body* unowned = AddOwnedDisc(m_world.get(), nullptr, 1.0f);
    unowned->ResetMassData();
    EXPECT_FLOAT_EQ(3.1415927f, unowned->m_mass);
    EXPECT_FLOAT_EQ(1.5707964f, unowned->m_I);

    TestBodyOwner owner;
    owner.mass = 2.0f;
    b2Body* owned = AddOwnedDisc(m_world.get(), &owner, 1.0f);
    b2InstallBodyOwnerHooks(nullptr);
    owned->ResetMassData();
    EXPECT_FLOAT_EQ(3.1415927f, owned->m_mass);
    EXPECT_EQ(0, owner.massChangedCount);

    // Static and kinematic bodies have no mass, their centre on their origin, and notify nobody.
    b2InstallBodyOwnerHooks(&kTestBodyOwnerHooks);
    owned->SetTransform(b2Vec2(3.0f, 4.0f), 0.5f);
    owned->SetType(b2_kinematicBody);
    EXPECT_EQ(0.0f, owned->m_mass);
    EXPECT_EQ(0.0f, owned->m_invI);
    EXPECT_EQ(b2Vec2(3.0f, 4.0f), owned->GetWorldCenter());
    EXPECT_EQ(0, owner.massChangedCount);
}

TEST_F(BodyMassTest, FixtureCreationAndDestructionResetTheMassOnlyWhenAsked)
{
    TestBodyOwner owner;
    owner.useAutoMass = true;
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.userData = &owner;
    b2Body* body = m_world->CreateBody(&def);
    EXPECT_EQ(1.0f, body->m_mass);
    EXPECT_EQ(0, owner.massChangedCount);

    b2PolygonShape box;
    box.SetAsBox(1.0f, 0.5f);
    b2FixtureDef fixture;
    fixture.shape = &box;
    fixture.density = 2.0f;
    b2Fixture* first = body->CreateFixture(&fixture, true);
    EXPECT_FLOAT_EQ(4.0f, body->m_mass);
    EXPECT_EQ(1, owner.massChangedCount);

    // Density 0 does not reset the mass even when asked.
    fixture.density = 0.0f;
    body->CreateFixture(&fixture, true);
    EXPECT_EQ(1, owner.massChangedCount);

    body->DestroyFixture(first, false);
    EXPECT_FLOAT_EQ(4.0f, body->m_mass);
    EXPECT_EQ(1, body->m_fixtureCount);
    body->ResetMassData();
    EXPECT_FLOAT_EQ(1.0f, body->m_mass);
    EXPECT_FLOAT_EQ(1.0f, owner.mass);

    // The shape is copied: changing the caller's afterwards changes nothing.
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    fixture.shape = &circle;
    fixture.density = 1.0f;
    b2Fixture* copied = body->CreateFixture(&fixture, true);
    circle.m_radius = 5.0f;
    EXPECT_FLOAT_EQ(0.5f, copied->GetShape()->m_radius);
    EXPECT_NE(static_cast<const b2Shape*>(&circle), copied->GetShape());
}

TEST(Body, TheWakeRuleWakesMovingBodiesAndPutsStaticOnesToSleep)
{
    std::unique_ptr<b2World> world = MakeWorld();
    b2Body* body = AddBox(world.get(), b2Vec2_zero, 0.5f, 0.5f);

    body->m_sleepTime = 0.3f;
    body->SetAwake(true);
    EXPECT_FLOAT_EQ(0.3f, body->m_sleepTime) << "an awake body is left as it is";

    body->m_linearVelocity.Set(1.0f, 2.0f);
    body->m_angularVelocity = 3.0f;
    body->m_force.Set(4.0f, 5.0f);
    body->m_torque = 6.0f;
    body->SetAwake(false);
    EXPECT_FALSE(body->IsAwake());
    EXPECT_EQ(0.0f, body->m_sleepTime);
    EXPECT_EQ(b2Vec2_zero, body->m_linearVelocity);
    EXPECT_EQ(0.0f, body->m_angularVelocity);
    EXPECT_EQ(b2Vec2_zero, body->m_force);
    EXPECT_EQ(0.0f, body->m_torque);

    body->m_sleepTime = 0.4f;
    body->SetAwake(true);
    EXPECT_TRUE(body->IsAwake());
    EXPECT_EQ(0.0f, body->m_sleepTime);

    b2Body* ground = AddGroundBox(world.get(), 4.0f);
    EXPECT_TRUE(ground->IsAwake()) << "a definition may make a static body awake";
    ground->m_linearVelocity.Set(1.0f, 0.0f);
    ground->SetAwake(true);
    EXPECT_FALSE(ground->IsAwake());
    EXPECT_EQ(b2Vec2_zero, ground->m_linearVelocity);
}

TEST(Body, ChangingTypeResetsMassSleepsStaticBodiesAndRebuildsContacts)
{
    ScopedTestOwnerHooks hooks;
    std::unique_ptr<b2World> world = MakeWorld();
    RecordingContactListener listener;
    world->SetContactListener(&listener);
    AddGroundBox(world.get(), 10.0f);
    TestBodyOwner owner;
    owner.mass = 2.0f;
    b2Body* box = AddBox(world.get(), b2Vec2(0.0f, 0.49f), 0.5f, 0.5f, b2_dynamicBody, 1.0f, 0.6f, &owner);
    StepScenario(world.get());
    ASSERT_EQ(1, listener.Count(ContactEvent::kBegin));
    ASSERT_EQ(1, world->GetContactCount());

    box->m_linearVelocity.Set(1.0f, 1.0f);
    box->m_angularVelocity = 1.0f;
    int32_t notifications = owner.massChangedCount;
    box->SetType(b2_staticBody);
    EXPECT_EQ(b2_staticBody, box->GetType());
    EXPECT_EQ(0.0f, box->m_mass);
    EXPECT_EQ(notifications, owner.massChangedCount);
    EXPECT_EQ(b2Vec2_zero, box->m_linearVelocity);
    EXPECT_EQ(0.0f, box->m_angularVelocity);
    EXPECT_FALSE(box->IsAwake());
    EXPECT_EQ(0, world->GetContactCount());
    EXPECT_EQ(1, listener.Count(ContactEvent::kEnd));
    EXPECT_EQ(box->m_sweep.c, box->m_sweep.c0);

    // Two static bodies get no contact back.
    StepScenario(world.get());
    EXPECT_EQ(0, world->GetContactCount());

    box->SetType(b2_dynamicBody);
    EXPECT_TRUE(box->IsAwake());
    EXPECT_FLOAT_EQ(2.0f, box->m_mass);
    EXPECT_EQ(notifications + 1, owner.massChangedCount);
    StepScenario(world.get());
    EXPECT_EQ(1, world->GetContactCount()) << "the touched proxies find the ground again";

    box->SetType(b2_dynamicBody);
    EXPECT_EQ(notifications + 1, owner.massChangedCount) << "an unchanged type does nothing";
}

TEST(Body, DeactivationDropsProxiesAndContactsButKeepsTheMotion)
{
    std::unique_ptr<b2World> world = MakeWorld(b2Vec2_zero);
    RecordingContactListener listener;
    world->SetContactListener(&listener);
    AddGroundBox(world.get(), 10.0f);
    b2Body* box = AddBox(world.get(), b2Vec2(0.0f, 0.49f), 0.5f, 0.5f);
    StepScenario(world.get());
    ASSERT_EQ(1, world->GetContactCount());
    int32_t proxies = world->GetContactManager().m_broadPhase.GetProxyCount();

    box->m_linearVelocity.Set(0.5f, 0.0f);
    box->SetActive(false);
    EXPECT_FALSE(box->IsActive());
    EXPECT_EQ(0, world->GetContactCount());
    EXPECT_EQ(1, listener.Count(ContactEvent::kEnd));
    EXPECT_EQ(0, box->GetFixtureList()->m_proxyCount);
    EXPECT_EQ(proxies - 1, world->GetContactManager().m_broadPhase.GetProxyCount());
    EXPECT_EQ(0.5f, box->m_linearVelocity.x);
    EXPECT_TRUE(box->IsAwake());

    // An inactive body is no island seed: it does not move.
    b2Vec2 before = box->GetPosition();
    StepScenario(world.get());
    EXPECT_EQ(before, box->GetPosition());

    box->SetActive(true);
    EXPECT_EQ(1, box->GetFixtureList()->m_proxyCount);
    EXPECT_EQ(0, world->GetContactCount());
    // The step's pair search after the solve finds the overlap; the next collide pass touches.
    StepScenario(world.get());
    EXPECT_EQ(1, world->GetContactCount());
    StepScenario(world.get());
    EXPECT_EQ(2, listener.Count(ContactEvent::kBegin));
}

TEST(Body, SetTransformMovesBodySweepAndProxiesWithoutAPairSearch)
{
    std::unique_ptr<b2World> world = MakeWorld(b2Vec2_zero);
    b2Body* ground = AddGroundBox(world.get(), 4.0f);
    b2Body* box = AddBox(world.get(), b2Vec2(10.0f, 5.0f), 0.5f, 0.5f);
    StepScenario(world.get());
    box->m_linearVelocity.Set(0.25f, 0.0f);

    box->SetTransform(b2Vec2(0.0f, 0.4f), 0.5f);
    EXPECT_EQ(b2Vec2(0.0f, 0.4f), box->GetPosition());
    EXPECT_EQ(b2Rot(0.5f).s, box->GetTransform().q.s);
    EXPECT_EQ(box->m_sweep.c, box->m_sweep.c0);
    EXPECT_EQ(0.5f, box->m_sweep.a);
    EXPECT_EQ(0.5f, box->m_sweep.a0);
    EXPECT_EQ(0.25f, box->m_linearVelocity.x);
    const b2FixtureProxy& proxy = box->GetFixtureList()->m_proxies[0];
    const b2AABB& fat = world->GetContactManager().m_broadPhase.GetFatAABB(proxy.proxyId);
    EXPECT_LT(fat.lowerBound.x, 0.0f);
    EXPECT_GT(fat.upperBound.x, 0.0f);
    EXPECT_EQ(0, world->GetContactCount()) << "no pair search until the step";
    (void)ground;

    // A body whose centre of mass is off its origin keeps the centre in the body frame.
    TestBodyOwner owner;
    owner.customCenterOfMass.Set(1.0f, 0.0f);
    owner.hasCustomCenterOfMass = true;
    ScopedTestOwnerHooks hooks;
    b2Body* offset = AddBox(world.get(), b2Vec2(20.0f, 0.0f), 0.5f, 0.5f, b2_dynamicBody, 1.0f, 0.6f, &owner);
    offset->ResetMassData();
    offset->SetTransform(b2Vec2(30.0f, 0.0f), b2_pi / 2.0f);
    EXPECT_NEAR(30.0f, offset->GetWorldCenter().x, 1e-6f);
    EXPECT_NEAR(1.0f, offset->GetWorldCenter().y, 1e-6f);
}

TEST(Body, StructuralOperationsAreRefusedWhileTheWorldSteps)
{
    std::unique_ptr<b2World> world = MakeWorld();
    RecordingContactListener listener;
    world->SetContactListener(&listener);
    b2Body* ground = AddGroundBox(world.get(), 10.0f);
    b2Body* box = AddBox(world.get(), b2Vec2(0.0f, 0.49f), 0.5f, 0.5f);
    b2Body* other = AddBox(world.get(), b2Vec2(5.0f, 0.49f), 0.5f, 0.5f);
    b2WeldJointDef weld;
    weld.Initialize(box, other, b2Vec2(2.0f, 0.5f));
    weld.collideConnected = true;
    b2Joint* joint = world->CreateJoint(&weld);

    b2PolygonShape shape;
    shape.SetAsBox(0.2f, 0.2f);
    b2FixtureDef fixture;
    fixture.shape = &shape;
    b2BodyDef bodyDef;
    bool called = false;
    listener.onBegin = [&](b2Contact*) {
        if (called)
            return;
        called = true;
        EXPECT_TRUE(world->IsLocked());
        EXPECT_EQ(nullptr, world->CreateBody(&bodyDef));
        EXPECT_EQ(nullptr, box->CreateFixture(&fixture, true));
        EXPECT_EQ(nullptr, world->CreateJoint(&weld));
        box->DestroyFixture(box->GetFixtureList(), true);
        box->SetTransform(b2Vec2(-3.0f, 7.0f), 1.0f);
        box->SetType(b2_staticBody);
        world->DestroyJoint(joint);
        world->DestroyBody(other);
        b2MassData data = {10.0f, b2Vec2_zero, 1.0f, 0.0f};
        box->SetMassData(&data);
    };
    int32_t bodies = world->GetBodyCount();
    StepScenario(world.get());
    ASSERT_TRUE(called);
    EXPECT_FALSE(world->IsLocked());
    EXPECT_EQ(bodies, world->GetBodyCount());
    EXPECT_EQ(1, world->GetJointCount());
    EXPECT_EQ(1, box->m_fixtureCount);
    EXPECT_EQ(b2_dynamicBody, box->GetType());
    EXPECT_NEAR(0.0f, box->GetPosition().x, 0.01f);
    EXPECT_FLOAT_EQ(1.0f, box->m_mass);

    // After the step the same calls go through.
    EXPECT_NE(nullptr, world->CreateBody(&bodyDef));
    EXPECT_NE(nullptr, box->CreateFixture(&fixture, true));
    box->SetTransform(b2Vec2(-3.0f, 7.0f), 1.0f);
    EXPECT_EQ(b2Vec2(-3.0f, 7.0f), box->GetPosition());
    (void)ground;
}

TEST(Body, ShouldCollideRejectsTwoStaticBodiesAndJointsThatForbidIt)
{
    std::unique_ptr<b2World> world = MakeWorld();
    b2Body* groundA = AddGroundBox(world.get(), 2.0f);
    b2Body* groundB = AddGroundBox(world.get(), 2.0f);
    b2Body* kinematic = AddBox(world.get(), b2Vec2_zero, 0.5f, 0.5f, b2_kinematicBody);
    b2Body* kinematic2 = AddBox(world.get(), b2Vec2_zero, 0.5f, 0.5f, b2_kinematicBody);
    b2Body* dynamicA = AddBox(world.get(), b2Vec2_zero, 0.5f, 0.5f);
    b2Body* dynamicB = AddBox(world.get(), b2Vec2_zero, 0.5f, 0.5f);

    EXPECT_FALSE(groundA->ShouldCollide(groundB));
    EXPECT_TRUE(kinematic->ShouldCollide(groundA));
    EXPECT_TRUE(kinematic->ShouldCollide(kinematic2));
    EXPECT_TRUE(dynamicA->ShouldCollide(dynamicB));

    b2WeldJointDef def;
    def.Initialize(dynamicA, dynamicB, b2Vec2_zero);
    b2Joint* joint = world->CreateJoint(&def);
    EXPECT_FALSE(dynamicA->ShouldCollide(dynamicB));
    EXPECT_FALSE(dynamicB->ShouldCollide(dynamicA));
    world->DestroyJoint(joint);
    def.collideConnected = true;
    world->CreateJoint(&def);
    EXPECT_TRUE(dynamicA->ShouldCollide(dynamicB));
}

TEST(Body, DestroyingAFixtureEndsItsContactsAndLeavesTheOthers)
{
    std::unique_ptr<b2World> world = MakeWorld(b2Vec2_zero);
    RecordingContactListener listener;
    world->SetContactListener(&listener);
    AddGroundBox(world.get(), 10.0f);
    b2Body* body = AddBox(world.get(), b2Vec2(0.0f, 0.49f), 0.5f, 0.5f);
    b2CircleShape circle;
    circle.m_radius = 0.3f;
    circle.m_p.Set(2.0f, -0.2f);
    b2FixtureDef def;
    def.shape = &circle;
    def.density = 1.0f;
    b2Fixture* wheel = body->CreateFixture(&def, true);
    StepScenario(world.get());
    ASSERT_EQ(2, world->GetContactCount());
    ASSERT_EQ(2, CountBodyContacts(body));

    body->DestroyFixture(wheel, true);
    EXPECT_EQ(1, world->GetContactCount());
    EXPECT_EQ(1, CountBodyContacts(body));
    EXPECT_EQ(1, listener.Count(ContactEvent::kEnd));
    EXPECT_FLOAT_EQ(1.0f, body->m_mass);

    // A fixture that is not the body's own is left alone.
    b2Body* stranger = AddCircle(world.get(), b2Vec2(20.0f, 0.0f), 0.5f);
    body->DestroyFixture(stranger->GetFixtureList(), true);
    EXPECT_EQ(1, stranger->m_fixtureCount);
    EXPECT_NE(nullptr, stranger->GetFixtureList());

    // A chain's vertices live in the solver's memory and go with the world.
    b2ChainShape chain;
    const b2Vec2 points[] = {b2Vec2(-5.0f, 3.0f), b2Vec2(0.0f, 3.0f), b2Vec2(5.0f, 3.0f)};
    chain.CreateChain(points, 3);
    b2FixtureDef chainDef;
    chainDef.shape = &chain;
    b2Fixture* chainFixture = AddGroundBox(world.get(), 1.0f, 1.0f, -20.0f)->CreateFixture(&chainDef, false);
    EXPECT_EQ(2, chainFixture->m_proxyCount);
}

TEST(Body, SetMassDataTakesTheGivenValuesAboutTheirCentreOnDynamicBodiesOnly)
{
    ScopedTestOwnerHooks hooks;
    std::unique_ptr<b2World> world = MakeWorld(b2Vec2_zero);
    TestBodyOwner owner;
    b2Body* body = AddBox(world.get(), b2Vec2(1.0f, 0.0f), 0.5f, 0.5f, b2_dynamicBody, 1.0f, 0.6f, &owner);
    int32_t notifications = owner.massChangedCount;
    body->m_angularVelocity = 1.0f;
    b2MassData data = {4.0f, b2Vec2(0.0f, 1.0f), 10.0f, 0.0f};
    body->SetMassData(&data);
    EXPECT_EQ(4.0f, body->m_mass);
    EXPECT_EQ(0.25f, body->m_invMass);
    EXPECT_EQ(6.0f, body->m_I);
    EXPECT_EQ(b2Vec2(1.0f, 1.0f), body->GetWorldCenter());
    EXPECT_EQ(b2Vec2(-1.0f, 0.0f), body->m_linearVelocity);
    EXPECT_EQ(notifications, owner.massChangedCount) << "no notification";

    data.mass = -1.0f;
    body->SetMassData(&data);
    EXPECT_EQ(1.0f, body->m_mass);

    b2Body* ground = AddGroundBox(world.get(), 2.0f);
    body->SetMassData(&data);
    ground->SetMassData(&data);
    EXPECT_EQ(0.0f, ground->m_mass);
}

TEST(Body, TheShapeAndDensityVariantAndSensorChanges)
{
    std::unique_ptr<b2World> world = MakeWorld(b2Vec2_zero);
    b2BodyDef def;
    def.type = b2_dynamicBody;
    b2Body* body = world->CreateBody(&def);
    b2CircleShape circle;
    circle.m_radius = 1.0f;
    b2Fixture* fixture = body->CreateFixture(&circle, 2.0f);
    EXPECT_EQ(0.2f, fixture->m_friction);
    EXPECT_EQ(0.0f, fixture->m_restitution);
    EXPECT_FALSE(fixture->IsSensor());
    EXPECT_EQ(1, fixture->GetFilterData().categoryBits);
    EXPECT_EQ(0xFFFF, fixture->GetFilterData().maskBits);
    EXPECT_FLOAT_EQ(2.0f * 3.1415927f, body->m_mass) << "the mass is reset";
    EXPECT_EQ(body, fixture->GetBody());

    body->SetAwake(false);
    fixture->SetSensor(false);
    EXPECT_FALSE(body->IsAwake()) << "an unchanged flag does nothing";
    fixture->SetSensor(true);
    EXPECT_TRUE(body->IsAwake());
    EXPECT_TRUE(fixture->IsSensor());
}
