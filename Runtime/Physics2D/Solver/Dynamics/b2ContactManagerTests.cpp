#include "Runtime/Physics2D/Solver/Collision/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2EdgeShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2ContactManager.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Physics2D/Solver/Testing/b2WorldTestSupport.h"

#include <gtest/gtest.h>

using namespace b2testing;

namespace
{
b2Fixture* AddFilteredBox(b2World* world, const b2Vec2& position, const b2Filter& filter,
                          b2BodyType type = b2_dynamicBody, bool sensor = false)
{
    b2BodyDef def;
    def.type = type;
    def.position = position;
    b2Body* body = world->CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    b2FixtureDef fixture;
    fixture.shape = &box;
    fixture.density = 1.0f;
    fixture.filter = filter;
    fixture.isSensor = sensor;
    return body->CreateFixture(&fixture, true);
}

b2Filter MakeFilter(uint16_t category, uint16_t mask, int16_t group)
{
    b2Filter filter;
    filter.categoryBits = category;
    filter.maskBits = mask;
    filter.groupIndex = group;
    return filter;
}

// A filter whose answer the test sets.
class SwitchableContactFilter : public b2ContactFilter
{
public:
    bool ShouldCollide(b2Fixture*, b2Fixture*) override
    {
        ++calls;
        return allow;
    }
    bool allow = true;
    int32_t calls = 0;
};
} // namespace

TEST(ContactManager, TheDefaultFilterAppliesGroupsThenCategoriesAndMasks)
{
    struct FilterCase
    {
        b2Filter a, b;
        bool collide;
    };
    const FilterCase cases[] = {
        // Equal negative groups never collide, whatever their bits.
        {MakeFilter(1, 0xFFFF, -3), MakeFilter(1, 0xFFFF, -3), false},
        // Equal positive groups always collide, whatever their bits.
        {MakeFilter(1, 0, 5), MakeFilter(2, 0, 5), true},
        // Different groups fall back to the bits.
        {MakeFilter(1, 0xFFFF, -3), MakeFilter(1, 0xFFFF, -4), true},
        {MakeFilter(1, 0xFFFF, 0), MakeFilter(1, 0xFFFF, 0), true},
        {MakeFilter(1, 2, 0), MakeFilter(2, 1, 0), true},
        {MakeFilter(1, 2, 0), MakeFilter(2, 2, 0), false},
        {MakeFilter(1, 0xFFFF, 0), MakeFilter(2, 0xFFFE, 0), false},
        {MakeFilter(0x8000, 0x8000, 0), MakeFilter(0x8000, 0x8000, 0), true},
    };
    std::unique_ptr<b2World> world = MakeWorld(b2Vec2_zero);
    b2ContactFilter filter;
    for (const FilterCase& c : cases)
    {
        b2Fixture* a = AddFilteredBox(world.get(), b2Vec2_zero, c.a);
        b2Fixture* b = AddFilteredBox(world.get(), b2Vec2_zero, c.b);
        EXPECT_EQ(c.collide, filter.ShouldCollide(a, b));
        EXPECT_EQ(c.collide, filter.ShouldCollide(b, a));
    }
}

TEST(ContactManager, PairsBecomeContactsOnlyBetweenBodiesThatMayCollide)
{
    std::unique_ptr<b2World> world = MakeWorld(b2Vec2_zero);
    b2Filter plain;
    b2Fixture* a = AddFilteredBox(world.get(), b2Vec2(0.0f, 0.0f), plain);
    // A second fixture of the same body never pairs with the first.
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    b2FixtureDef def;
    def.shape = &box;
    a->GetBody()->CreateFixture(&def, false);
    AddFilteredBox(world.get(), b2Vec2(0.5f, 0.0f), MakeFilter(1, 0xFFFF, -1));
    AddFilteredBox(world.get(), b2Vec2(-0.5f, 0.0f), MakeFilter(1, 0xFFFF, -1));
    // Two static bodies never pair.
    AddFilteredBox(world.get(), b2Vec2(10.0f, 0.0f), plain, b2_staticBody);
    AddFilteredBox(world.get(), b2Vec2(10.5f, 0.0f), plain, b2_staticBody);
    // Edge with edge has no contact kind.
    for (int32_t i = 0; i < 2; ++i)
    {
        b2BodyDef bodyDef;
        bodyDef.type = b2_dynamicBody;
        bodyDef.position.Set(20.0f, 0.0f);
        b2EdgeShape edge;
        edge.Set(b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f));
        b2FixtureDef edgeDef;
        edgeDef.shape = &edge;
        world->CreateBody(&bodyDef)->CreateFixture(&edgeDef, false);
    }

    world->GetContactManager().FindNewContacts();
    // a's two fixtures each with both grouped boxes; the grouped boxes never with each other.
    EXPECT_EQ(4, world->GetContactCount());
    for (b2Contact* c = world->GetContactList(); c != nullptr; c = c->GetNext())
        EXPECT_TRUE(c->GetFixtureA()->GetBody() == a->GetBody() || c->GetFixtureB()->GetBody() == a->GetBody());

    // A second search finds nothing new: the pairs already have their contacts.
    for (b2Fixture* f = a->GetBody()->GetFixtureList(); f != nullptr; f = f->GetNext())
        world->GetContactManager().m_broadPhase.TouchProxy(f->m_proxies[0].proxyId);
    world->GetContactManager().FindNewContacts();
    EXPECT_EQ(4, world->GetContactCount());
}

TEST(ContactManager, SensorsOnMovingBodiesWakeNothingAndOnStaticBodiesWakeWhatEnters)
{
    struct WakeCase
    {
        const char* name;
        b2BodyType sensorType;
        bool sensor;
        bool woken;
    };
    const WakeCase cases[] = {
        {"a dynamic body's sensor", b2_dynamicBody, true, false},
        {"a kinematic body's sensor", b2_kinematicBody, true, false},
        {"a static body's sensor", b2_staticBody, true, true},
        {"no sensor", b2_dynamicBody, false, true},
    };
    for (const WakeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<b2World> world = MakeWorld(b2Vec2_zero);
        b2Filter plain;
        b2Fixture* sleeper = AddFilteredBox(world.get(), b2Vec2_zero, plain);
        sleeper->GetBody()->SetAwake(false);
        b2Fixture* sensor = AddFilteredBox(world.get(), b2Vec2(0.5f, 0.0f), plain, c.sensorType, c.sensor);
        if (c.sensorType != b2_staticBody)
            sensor->GetBody()->SetAwake(false);

        world->GetContactManager().FindNewContacts();
        EXPECT_EQ(1, world->GetContactCount());
        EXPECT_EQ(c.woken, sleeper->GetBody()->IsAwake());
    }
}

TEST(ContactManager, SleepingPairsSurviveApartUntilABodyWakes)
{
    std::unique_ptr<b2World> world = MakeWorld(b2Vec2_zero);
    RecordingContactListener listener;
    world->SetContactListener(&listener);
    b2Filter plain;
    b2Fixture* a = AddFilteredBox(world.get(), b2Vec2_zero, plain);
    b2Fixture* b = AddFilteredBox(world.get(), b2Vec2(0.9f, 0.0f), plain);
    StepScenario(world.get());
    ASSERT_EQ(1, world->GetContactCount());
    ASSERT_TRUE(world->GetContactList()->IsTouching());

    a->GetBody()->SetAwake(false);
    b->GetBody()->SetAwake(false);
    b->GetBody()->SetTransform(b2Vec2(10.0f, 0.0f), 0.0f);
    b->GetBody()->SetAwake(false);
    StepScenario(world.get());
    EXPECT_EQ(1, world->GetContactCount()) << "neither updated nor destroyed while both sleep";
    EXPECT_EQ(0, listener.Count(ContactEvent::kEnd));

    b->GetBody()->SetAwake(true);
    StepScenario(world.get());
    EXPECT_EQ(0, world->GetContactCount());
    EXPECT_EQ(1, listener.Count(ContactEvent::kEnd));
}

TEST(ContactManager, RefilteringDestroysWhatTheFilterNowRejectsAndFindsWhatItAllows)
{
    std::unique_ptr<b2World> world = MakeWorld(b2Vec2_zero);
    RecordingContactListener listener;
    world->SetContactListener(&listener);
    SwitchableContactFilter filter;
    world->SetContactFilter(&filter);
    b2Filter plain;
    b2Fixture* a = AddFilteredBox(world.get(), b2Vec2_zero, plain);
    AddFilteredBox(world.get(), b2Vec2(0.9f, 0.0f), plain);
    StepScenario(world.get());
    ASSERT_EQ(1, world->GetContactCount());
    int32_t callsAfterPairing = filter.calls;

    // Without the filter flag the filter is not asked again.
    StepScenario(world.get());
    EXPECT_EQ(callsAfterPairing, filter.calls);

    filter.allow = false;
    a->Refilter();
    EXPECT_NE(0u, world->GetContactList()->m_flags & b2Contact::e_filterFlag);
    StepScenario(world.get());
    EXPECT_EQ(0, world->GetContactCount());
    EXPECT_EQ(1, listener.Count(ContactEvent::kEnd)) << "it was touching";

    filter.allow = true;
    a->SetFilterData(MakeFilter(1, 0xFFFF, 0));
    StepScenario(world.get());
    EXPECT_EQ(1, world->GetContactCount()) << "the touched proxy pairs again";

    // A fixture without a body refilters nothing; null brings back the default filter.
    b2Fixture bare;
    bare.Refilter();
    world->SetContactFilter(nullptr);
    EXPECT_EQ(&world->GetContactManager().m_defaultFilter, world->GetContactManager().m_contactFilter);
}

TEST(ContactManager, FlushingDropsTheNewPairsUntilTheProxyIsBufferedAgain)
{
    std::unique_ptr<b2World> world = MakeWorld(b2Vec2_zero);
    b2Filter plain;
    b2Fixture* a = AddFilteredBox(world.get(), b2Vec2_zero, plain);
    AddFilteredBox(world.get(), b2Vec2(0.9f, 0.0f), plain);
    b2ContactManager& manager = world->GetContactManager();

    manager.FlushNewPairs();
    EXPECT_FALSE(manager.m_discardNewPairs);
    EXPECT_EQ(0, manager.m_broadPhase.GetMoveCount());
    EXPECT_EQ(0, world->GetContactCount());
    manager.FindNewContacts();
    EXPECT_EQ(0, world->GetContactCount()) << "nothing is buffered any more";

    // A step still finds nothing: the boxes rest, so no proxy leaves its fat box.
    world->Step(0.02f, 8, 3);
    EXPECT_EQ(0, world->GetContactCount());

    manager.m_broadPhase.TouchProxy(a->m_proxies[0].proxyId);
    manager.FindNewContacts();
    EXPECT_EQ(1, world->GetContactCount());

    // Flushing leaves existing contacts alone.
    manager.m_broadPhase.TouchProxy(a->m_proxies[0].proxyId);
    manager.FlushNewPairs();
    EXPECT_EQ(1, world->GetContactCount());
}

TEST(ContactManager, AFilterThatRefusesAPairMakesNoContact)
{
    std::unique_ptr<b2World> world = MakeWorld(b2Vec2_zero);
    SwitchableContactFilter filter;
    filter.allow = false;
    world->SetContactFilter(&filter);
    b2Filter plain;
    AddFilteredBox(world.get(), b2Vec2_zero, plain);
    AddFilteredBox(world.get(), b2Vec2(0.9f, 0.0f), plain);
    world->GetContactManager().FindNewContacts();
    EXPECT_EQ(0, world->GetContactCount());
    EXPECT_EQ(1, filter.calls);
}
