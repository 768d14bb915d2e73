#pragma once
// Test support for the 2D solver's dynamics: a contact listener that records every call in order,
// a stand-in for the rigid-body component that owns a body's mass (with the hooks that reach it),
// a guard that puts the process-wide tuning record back, and builders of the worlds the tests,
// scenarios and benchmarks share (a ground box, boxes, a pyramid, a hinge, a bullet).

#include "Runtime/Physics2D/Solver/Collision/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Common/b2TimeStep.h"
#include "Runtime/Physics2D/Solver/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2BodyOwnerHooks.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Physics2D/Solver/Joints/b2RevoluteJoint.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace b2testing
{
// One listener call, in the order the solver made it.
struct ContactEvent
{
    enum Kind
    {
        kBegin,
        kEnd,
        kPreSolve,
        kPostSolve
    };
    Kind kind;
    b2Contact* contact;
    b2Fixture* fixtureA;
    b2Fixture* fixtureB;
    // PreSolve: the previous manifold's point count; PostSolve: the impulse record's count.
    int32_t count;
    float normalImpulse0;
};

class RecordingContactListener : public b2ContactListener
{
public:
    void BeginContact(b2Contact* contact) override
    {
        Record(ContactEvent::kBegin, contact, 0, 0.0f);
        if (onBegin)
            onBegin(contact);
    }
    void EndContact(b2Contact* contact) override
    {
        Record(ContactEvent::kEnd, contact, 0, 0.0f);
        if (onEnd)
            onEnd(contact);
    }
    void PreSolve(b2Contact* contact, const b2ManifoldSnapshot* previous) override
    {
        Record(ContactEvent::kPreSolve, contact, previous->manifold.pointCount, 0.0f);
        if (onPreSolve)
            onPreSolve(contact, previous);
    }
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override
    {
        Record(ContactEvent::kPostSolve, contact, impulse->count, impulse->normalImpulses[0]);
    }

    int32_t Count(ContactEvent::Kind kind) const
    {
        int32_t count = 0;
        for (const ContactEvent& event : events)
            count += event.kind == kind ? 1 : 0;
        return count;
    }
    int32_t Count(ContactEvent::Kind kind, const b2Fixture* a, const b2Fixture* b) const
    {
        int32_t count = 0;
        for (const ContactEvent& event : events)
        {
            bool pair = (event.fixtureA == a && event.fixtureB == b) || (event.fixtureA == b && event.fixtureB == a);
            count += (event.kind == kind && pair) ? 1 : 0;
        }
        return count;
    }
    // "B" begin, "E" end, "P" pre-solve, "S" post-solve, one letter per call.
    std::string Letters() const
    {
        static const char kLetters[] = {'B', 'E', 'P', 'S'};
        std::string text;
        for (const ContactEvent& event : events)
            text += kLetters[event.kind];
        return text;
    }

    std::vector<ContactEvent> events;
    std::function<void(b2Contact*)> onBegin;
    std::function<void(b2Contact*)> onEnd;
    std::function<void(b2Contact*, const b2ManifoldSnapshot*)> onPreSolve;

private:
    void Record(ContactEvent::Kind kind, b2Contact* contact, int32_t count, float normalImpulse0)
    {
        events.push_back(
            ContactEvent{kind, contact, contact->GetFixtureA(), contact->GetFixtureB(), count, normalImpulse0});
    }
};

// What a Rigidbody2D holds of its mass, as the hooks below read and write it.
struct TestBodyOwner
{
    float mass = 1.0f;
    bool useAutoMass = false;
    b2Vec2 customCenterOfMass = b2Vec2_zero;
    bool hasCustomCenterOfMass = false;
    float customInertia = 1.0f;
    bool hasCustomInertia = false;

    int32_t massChangedCount = 0;
    bool lastRemoveOnly = true;
    // Called from OnMassChanged, as the component re-applies its constraints there.
    std::function<void()> onMassChanged;
};

inline void TestOwnerGetMassSettings(void* owner, b2BodyMassSettings* settings)
{
    const TestBodyOwner* o = static_cast<const TestBodyOwner*>(owner);
    settings->mass = o->mass;
    settings->useAutoMass = o->useAutoMass;
    settings->customCenterOfMass = o->customCenterOfMass;
    settings->hasCustomCenterOfMass = o->hasCustomCenterOfMass;
    settings->customInertia = o->customInertia;
    settings->hasCustomInertia = o->hasCustomInertia;
}

inline void TestOwnerSetAutoMass(void* owner, float mass)
{
    static_cast<TestBodyOwner*>(owner)->mass = mass;
}

inline void TestOwnerOnMassChanged(void* owner, bool removeOnly)
{
    TestBodyOwner* o = static_cast<TestBodyOwner*>(owner);
    ++o->massChangedCount;
    o->lastRemoveOnly = removeOnly;
    if (o->onMassChanged)
        o->onMassChanged();
}

constexpr b2BodyOwnerHooks kTestBodyOwnerHooks = {&TestOwnerGetMassSettings, &TestOwnerSetAutoMass,
                                                  &TestOwnerOnMassChanged};

// Installs the test owner hooks for its lifetime.
class ScopedTestOwnerHooks
{
public:
    ScopedTestOwnerHooks() { b2InstallBodyOwnerHooks(&kTestBodyOwnerHooks); }
    ~ScopedTestOwnerHooks() { b2InstallBodyOwnerHooks(nullptr); }
    ScopedTestOwnerHooks(const ScopedTestOwnerHooks&) = delete;
    ScopedTestOwnerHooks& operator=(const ScopedTestOwnerHooks&) = delete;
};

// Puts the process-wide tuning record back as it was.
class ScopedSolverSettings
{
public:
    ScopedSolverSettings() : m_saved(b2GetSolverSettings()) {}
    ~ScopedSolverSettings() { b2SetSolverSettings(m_saved); }
    ScopedSolverSettings(const ScopedSolverSettings&) = delete;
    ScopedSolverSettings& operator=(const ScopedSolverSettings&) = delete;

private:
    b2SolverSettings m_saved;
};

// The scenarios' world: gravity (0, −9.81).
inline std::unique_ptr<b2World> MakeWorld(const b2Vec2& gravity = b2Vec2(0.0f, -9.81f))
{
    return std::make_unique<b2World>(gravity);
}

constexpr float kScenarioTimeStep = 0.02f;
constexpr int32_t kScenarioVelocityIterations = 8;
constexpr int32_t kScenarioPositionIterations = 3;

inline void StepScenario(b2World* world, int32_t steps = 1)
{
    for (int32_t i = 0; i < steps; ++i)
        world->Step(kScenarioTimeStep, kScenarioVelocityIterations, kScenarioPositionIterations);
}

// A static box of the given size whose top edge lies at y = top, centred on x = 0.
inline b2Body* AddGroundBox(b2World* world, float width, float height = 1.0f, float top = 0.0f)
{
    b2BodyDef def;
    def.position.Set(0.0f, top - 0.5f * height);
    b2Body* ground = world->CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(0.5f * width, 0.5f * height);
    b2FixtureDef fixture;
    fixture.shape = &box;
    ground->CreateFixture(&fixture, false);
    return ground;
}

inline b2Body* AddBox(b2World* world, const b2Vec2& position, float halfWidth, float halfHeight,
                      b2BodyType type = b2_dynamicBody, float density = 1.0f, float friction = 0.6f,
                      void* owner = nullptr)
{
    b2BodyDef def;
    def.type = type;
    def.position = position;
    def.userData = owner;
    b2Body* body = world->CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(halfWidth, halfHeight);
    b2FixtureDef fixture;
    fixture.shape = &box;
    fixture.density = density;
    fixture.friction = friction;
    body->CreateFixture(&fixture, true);
    return body;
}

inline b2Body* AddCircle(b2World* world, const b2Vec2& position, float radius, b2BodyType type = b2_dynamicBody,
                         float density = 1.0f)
{
    b2BodyDef def;
    def.type = type;
    def.position = position;
    b2Body* body = world->CreateBody(&def);
    b2CircleShape circle;
    circle.m_radius = radius;
    b2FixtureDef fixture;
    fixture.shape = &circle;
    fixture.density = density;
    body->CreateFixture(&fixture, true);
    return body;
}

// Unit boxes (density 1, friction 0.6) stacked in `rows` rows on a ground whose top is y = 0, row
// r holding rows − r boxes that touch their neighbours below, each row shifted by half a box.
// Bottom row first, left to right.
inline std::vector<b2Body*> AddPyramid(b2World* world, int32_t rows, float spacing = 1.05f)
{
    std::vector<b2Body*> boxes;
    for (int32_t row = 0; row < rows; ++row)
    {
        int32_t count = rows - row;
        float y = 0.5f + static_cast<float>(row) * 1.0f;
        float left = -0.5f * spacing * static_cast<float>(count - 1);
        for (int32_t i = 0; i < count; ++i)
            boxes.push_back(AddBox(world, b2Vec2(left + spacing * static_cast<float>(i), y), 0.5f, 0.5f));
    }
    return boxes;
}

// A 2 × 0.2 box with its left end hinged to `anchorBody` at `pivot`.
inline b2RevoluteJoint* AddHinge(b2World* world, b2Body* anchorBody, const b2Vec2& pivot, b2Body** bar = nullptr)
{
    b2Body* swinging = AddBox(world, pivot + b2Vec2(1.0f, 0.0f), 1.0f, 0.1f);
    b2RevoluteJointDef def;
    def.Initialize(anchorBody, swinging, pivot);
    if (bar != nullptr)
        *bar = swinging;
    return static_cast<b2RevoluteJoint*>(world->CreateJoint(&def));
}

// The determinism scenario's world: a 10-row pyramid on a ground 40 wide, a bullet that hits it
// (the time-of-impact loop) and a swinging hinge.
inline std::unique_ptr<b2World> MakeDeterminismWorld()
{
    std::unique_ptr<b2World> world = MakeWorld();
    b2Body* ground = AddGroundBox(world.get(), 40.0f);
    AddPyramid(world.get(), 10);
    b2Body* bullet = AddCircle(world.get(), b2Vec2(-15.0f, 1.5f), 0.1f);
    bullet->m_flags |= b2Body::e_bulletFlag;
    bullet->m_linearVelocity.Set(150.0f, 10.0f);
    AddHinge(world.get(), ground, b2Vec2(12.0f, 6.0f));
    return world;
}

// The arrays an island hands to the contact solver, taken from a whole world: every body (its island
// index its place in the body list, the static ones included) and every touching, enabled,
// non-sensor contact with points, in list order.
struct IslandArrays
{
    std::vector<b2Body*> bodies;
    std::vector<b2Contact*> contacts;
    std::vector<b2Position> positions;
    std::vector<b2Velocity> velocities;
};

inline IslandArrays GatherIslandArrays(b2World* world)
{
    IslandArrays island;
    for (b2Body* b = world->GetBodyList(); b != nullptr; b = b->GetNext())
    {
        b->m_islandIndex = static_cast<int32_t>(island.bodies.size());
        island.bodies.push_back(b);
        island.positions.push_back(b2Position{b->m_sweep.c, b->m_sweep.a});
        island.velocities.push_back(b2Velocity{b->m_linearVelocity, b->m_angularVelocity});
    }
    for (b2Contact* c = world->GetContactList(); c != nullptr; c = c->GetNext())
    {
        if (c->IsTouching() && c->IsEnabled() && !c->GetFixtureA()->IsSensor() && !c->GetFixtureB()->IsSensor() &&
            c->GetManifold()->pointCount > 0)
            island.contacts.push_back(c);
    }
    return island;
}

// A pyramid of `rows` rows on a ground wide enough for it, stepped `settleSteps` times with sleep
// off, so that it stands awake with every contact in place.
inline std::unique_ptr<b2World> MakeSettledPyramid(int32_t rows, int32_t settleSteps)
{
    std::unique_ptr<b2World> world = MakeWorld();
    world->SetAllowSleeping(false);
    AddGroundBox(world.get(), 2.0f * static_cast<float>(rows));
    AddPyramid(world.get(), rows);
    StepScenario(world.get(), settleSteps);
    return world;
}

inline void AppendHex(std::string* text, float value)
{
    char buffer[48];
    snprintf(buffer, sizeof(buffer), "%a ", static_cast<double>(value));
    *text += buffer;
}

// Every body's transform, sweep and velocities as hex floats, in body-list order.
inline std::string DescribeWorldState(b2World* world)
{
    std::string text;
    for (b2Body* b = world->GetBodyList(); b != nullptr; b = b->GetNext())
    {
        const float values[] = {b->m_xf.p.x,
                                b->m_xf.p.y,
                                b->m_xf.q.s,
                                b->m_xf.q.c,
                                b->m_sweep.localCenter.x,
                                b->m_sweep.localCenter.y,
                                b->m_sweep.c0.x,
                                b->m_sweep.c0.y,
                                b->m_sweep.c.x,
                                b->m_sweep.c.y,
                                b->m_sweep.a0,
                                b->m_sweep.a,
                                b->m_sweep.alpha0,
                                b->m_linearVelocity.x,
                                b->m_linearVelocity.y,
                                b->m_angularVelocity};
        for (float value : values)
            AppendHex(&text, value);
        text += "\n";
    }
    return text;
}
} // namespace b2testing
