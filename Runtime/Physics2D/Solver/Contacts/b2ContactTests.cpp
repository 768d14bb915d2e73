#include "Runtime/Physics2D/Solver/Collision/b2CapsuleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2ChainShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2EdgeShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Common/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Contacts/b2ContactKinds.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Physics2D/Solver/Testing/b2WorldTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace b2testing;

namespace
{
// A body at `position` carrying one small shape of the given type around its origin.
b2Fixture* AddContactTestShape(b2World* world, int32_t type, const b2Vec2& position, bool sensor = false,
                               float radius = -1.0f)
{
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position = position;
    b2Body* body = world->CreateBody(&def);

    b2CircleShape circle;
    circle.m_radius = 0.5f;
    b2EdgeShape edge;
    edge.Set(b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f));
    b2PolygonShape polygon;
    polygon.SetAsBox(0.5f, 0.5f);
    b2ChainShape chain;
    const b2Vec2 points[] = {b2Vec2(-2.0f, 0.0f), b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f), b2Vec2(2.0f, 0.0f)};
    chain.CreateChain(points, 4);
    b2CapsuleShape capsule;
    capsule.SetHorizontal(0.25f, 1.0f);

    b2Shape* shapes[] = {&circle, &edge, &polygon, &chain, &capsule};
    b2Shape* shape = shapes[type];
    if (radius >= 0.0f)
        shape->m_radius = radius;
    b2FixtureDef fixture;
    fixture.shape = shape;
    fixture.density = 1.0f;
    fixture.isSensor = sensor;
    return body->CreateFixture(&fixture, false);
}

std::string ContactKindName(b2Contact* contact)
{
#define B2_KIND_NAME(Kind)                                                                                     \
    if (dynamic_cast<Kind*>(contact) != nullptr)                                                               \
        return #Kind;
    B2_KIND_NAME(b2CircleContact)
    B2_KIND_NAME(b2EdgeAndCircleContact)
    B2_KIND_NAME(b2EdgeAndPolygonContact)
    B2_KIND_NAME(b2EdgeAndCapsuleContact)
    B2_KIND_NAME(b2PolygonAndCircleContact)
    B2_KIND_NAME(b2PolygonContact)
    B2_KIND_NAME(b2PolygonAndCapsuleContact)
    B2_KIND_NAME(b2ChainAndCircleContact)
    B2_KIND_NAME(b2ChainAndPolygonContact)
    B2_KIND_NAME(b2ChainAndCapsuleContact)
    B2_KIND_NAME(b2CapsuleAndCircleContact)
    B2_KIND_NAME(b2CapsuleContact)
#undef B2_KIND_NAME
    return "unknown";
}

bool SameManifold(const b2Manifold& a, const b2Manifold& b)
{
    if (a.pointCount != b.pointCount || a.type != b.type || a.localNormal != b.localNormal ||
        a.localPoint != b.localPoint)
        return false;
    for (int32_t i = 0; i < a.pointCount; ++i)
    {
        if (a.points[i].localPoint != b.points[i].localPoint || a.points[i].id.GetKey() != b.points[i].id.GetKey())
            return false;
    }
    return true;
}

// A box resting on the ground, for the update tests.
struct RestingBoxContact
{
    RestingBoxContact()
    {
        world = MakeWorld(b2Vec2_zero);
        world->SetContactListener(&listener);
        ground = AddGroundBox(world.get(), 10.0f);
        box = AddBox(world.get(), b2Vec2(0.0f, 0.49f), 0.5f, 0.5f);
        world->GetContactManager().FindNewContacts();
        contact = world->GetContactList();
    }

    std::unique_ptr<b2World> world;
    RecordingContactListener listener;
    b2Body* ground;
    b2Body* box;
    b2Contact* contact;
};
} // namespace

TEST(ContactRegistry, AllTwentyFiveEntriesAndWhichSideBecomesA)
{
    struct RegistryCase
    {
        int32_t typeA, typeB;
        const char* kind;
        bool primary;
    };
    const RegistryCase cases[] = {
        {0, 0, "b2CircleContact", true},          {0, 1, "b2EdgeAndCircleContact", false},
        {0, 2, "b2PolygonAndCircleContact", false}, {0, 3, "b2ChainAndCircleContact", false},
        {0, 4, "b2CapsuleAndCircleContact", false}, {1, 0, "b2EdgeAndCircleContact", true},
        {1, 1, nullptr, false},                   {1, 2, "b2EdgeAndPolygonContact", true},
        {1, 3, nullptr, false},                   {1, 4, "b2EdgeAndCapsuleContact", true},
        {2, 0, "b2PolygonAndCircleContact", true},  {2, 1, "b2EdgeAndPolygonContact", false},
        {2, 2, "b2PolygonContact", true},         {2, 3, "b2ChainAndPolygonContact", false},
        {2, 4, "b2PolygonAndCapsuleContact", true}, {3, 0, "b2ChainAndCircleContact", true},
        {3, 1, nullptr, false},                   {3, 2, "b2ChainAndPolygonContact", true},
        {3, 3, nullptr, false},                   {3, 4, "b2ChainAndCapsuleContact", true},
        {4, 0, "b2CapsuleAndCircleContact", true},  {4, 1, "b2EdgeAndCapsuleContact", false},
        {4, 2, "b2PolygonAndCapsuleContact", false}, {4, 3, "b2ChainAndCapsuleContact", false},
        {4, 4, "b2CapsuleContact", true},
    };
    std::unique_ptr<b2World> world = MakeWorld(b2Vec2_zero);
    b2BlockAllocator allocator;
    for (const RegistryCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.typeA) + " with " + std::to_string(c.typeB));
        const b2ContactRegister& entry = b2Contact::GetRegister(c.typeA, c.typeB);
        EXPECT_EQ(c.primary, entry.primary);
        EXPECT_EQ(c.kind != nullptr, entry.createFcn != nullptr);
        EXPECT_EQ(c.kind != nullptr, entry.destroyFcn != nullptr);

        b2Fixture* fixtureA = AddContactTestShape(world.get(), c.typeA, b2Vec2(0.0f, 0.0f));
        b2Fixture* fixtureB = AddContactTestShape(world.get(), c.typeB, b2Vec2(0.1f, 0.1f));
        b2Contact* contact = b2Contact::Create(fixtureA, 1, fixtureB, 2, &allocator);
        if (c.kind == nullptr)
        {
            EXPECT_EQ(nullptr, contact);
            continue;
        }
        ASSERT_NE(nullptr, contact);
        EXPECT_EQ(std::string(c.kind), ContactKindName(contact));
        // A mirror entry exchanges the fixtures together with their child indices.
        EXPECT_EQ(c.primary ? fixtureA : fixtureB, contact->GetFixtureA());
        EXPECT_EQ(c.primary ? 1 : 2, contact->GetChildIndexA());
        EXPECT_EQ(c.primary ? 2 : 1, contact->GetChildIndexB());
        EXPECT_EQ(b2Contact::e_enabledFlag, contact->m_flags);
        EXPECT_EQ(0, contact->GetManifold()->pointCount);
        b2Contact::Destroy(contact, &allocator);
    }
}

TEST(ContactRegistry, EveryKindEvaluatesTheManifoldOfItsTwoChildren)
{
    std::unique_ptr<b2World> world = MakeWorld(b2Vec2_zero);
    b2BlockAllocator allocator;
    b2Transform xfA, xfB;
    xfA.Set(b2Vec2(0.0f, 0.0f), 0.0f);
    xfB.Set(b2Vec2(0.1f, 0.2f), 0.1f);
    for (int32_t typeA = 0; typeA < b2Shape::e_typeCount; ++typeA)
    {
        for (int32_t typeB = typeA; typeB < b2Shape::e_typeCount; ++typeB)
        {
            b2Fixture* fixtureA = AddContactTestShape(world.get(), typeA, b2Vec2_zero);
            b2Fixture* fixtureB = AddContactTestShape(world.get(), typeB, b2Vec2_zero);
            // Child 1 of a chain is its middle edge; the other shapes ignore the index.
            b2Contact* contact = b2Contact::Create(fixtureA, 1, fixtureB, 1, &allocator);
            if (contact == nullptr)
                continue;
            SCOPED_TRACE(ContactKindName(contact));
            b2Manifold manifold;
            contact->Evaluate(&manifold, xfA, xfB);
            EXPECT_GT(manifold.pointCount, 0);
            // The components' queries zero the count before destroying: no body is woken.
            contact->GetManifold()->pointCount = 0;
            fixtureA->GetBody()->SetAwake(false);
            fixtureB->GetBody()->SetAwake(false);
            b2Contact::Destroy(contact, &allocator);
            EXPECT_FALSE(fixtureA->GetBody()->IsAwake());
            EXPECT_FALSE(fixtureB->GetBody()->IsAwake());
        }
    }
}

TEST(ContactRegistry, AChainAndPolygonMeetAsEdgesUpToTheSkinAndAsSegmentsBeyondIt)
{
    std::unique_ptr<b2World> world = MakeWorld(b2Vec2_zero);
    b2BlockAllocator allocator;
    // A box tilted over the seam of the chain, where the edge routine's neighbours matter.
    b2Transform xfChain, xfBox;
    xfChain.Set(b2Vec2_zero, 0.0f);
    xfBox.Set(b2Vec2(-1.05f, 0.45f), 0.6f);

    const float radii[][2] = {{0.01f, 0.01f}, {0.02f, 0.01f}, {0.01f, 0.02f}};
    for (const auto& radius : radii)
    {
        SCOPED_TRACE(std::to_string(radius[0]) + " and " + std::to_string(radius[1]));
        b2Fixture* chainFixture = AddContactTestShape(world.get(), b2Shape::e_chain, b2Vec2_zero, false, radius[0]);
        b2Fixture* boxFixture = AddContactTestShape(world.get(), b2Shape::e_polygon, b2Vec2_zero, false, radius[1]);
        b2Contact* contact = b2Contact::Create(boxFixture, 0, chainFixture, 1, &allocator);
        ASSERT_NE(nullptr, contact);
        EXPECT_EQ(chainFixture, contact->GetFixtureA());
        EXPECT_EQ(1, contact->GetChildIndexA());

        const b2ChainShape* chain = static_cast<const b2ChainShape*>(chainFixture->GetShape());
        const b2PolygonShape* box = static_cast<const b2PolygonShape*>(boxFixture->GetShape());
        b2EdgeShape edge;
        chain->GetChildEdge(&edge, 1);
        b2Manifold edgePath;
        b2CollideEdgeAndPolygon(&edgePath, &edge, xfChain, box, xfBox);
        b2PolygonShape segment;
        segment.SetAsSegment(chain->m_vertices[1], chain->m_vertices[2]);
        segment.m_radius = chain->m_radius;
        b2Manifold segmentPath;
        b2CollidePolygons(&segmentPath, &segment, xfChain, box, xfBox);
        ASSERT_FALSE(SameManifold(edgePath, segmentPath)) << "the fixture must tell the two paths apart";

        b2Manifold evaluated;
        contact->Evaluate(&evaluated, xfChain, xfBox);
        bool edgeExpected = radius[0] <= 0.01f && radius[1] <= 0.01f;
        EXPECT_TRUE(SameManifold(edgeExpected ? edgePath : segmentPath, evaluated));
        b2Contact::Destroy(contact, &allocator);
    }
}

TEST(ContactUpdate, BeginComesBeforePreSolveAndEndWhenThePointsGo)
{
    RestingBoxContact scene;
    ASSERT_NE(nullptr, scene.contact);
    b2Contact* contact = scene.contact;

    contact->Update(&scene.listener);
    EXPECT_EQ("BP", scene.listener.Letters());
    EXPECT_TRUE(contact->IsTouching());
    EXPECT_EQ(0, scene.listener.events[1].count) << "the previous manifold had no points";
    EXPECT_GT(contact->GetManifold()->pointCount, 0);
    EXPECT_EQ(scene.box->GetFixtureList()->GetShape()->m_radius, contact->m_radiusB);

    contact->Update(&scene.listener);
    EXPECT_EQ("BPP", scene.listener.Letters());
    EXPECT_EQ(contact->GetManifold()->pointCount, scene.listener.events[2].count);

    scene.box->SetTransform(b2Vec2(0.0f, 0.7f), 0.0f);
    scene.box->SetAwake(false);
    scene.ground->SetAwake(false);
    contact->Update(&scene.listener);
    EXPECT_EQ("BPPE", scene.listener.Letters());
    EXPECT_FALSE(contact->IsTouching());
    EXPECT_TRUE(scene.box->IsAwake()) << "a change of touching wakes the bodies";

    // Without a listener nothing is reported, and the state still follows.
    scene.box->SetTransform(b2Vec2(0.0f, 0.49f), 0.0f);
    contact->Update(nullptr);
    EXPECT_TRUE(contact->IsTouching());
    EXPECT_EQ(4u, scene.listener.events.size());
}

TEST(ContactUpdate, PointsKeepTheImpulsesOfTheFirstPreviousPointWithTheirId)
{
    RestingBoxContact scene;
    b2Contact* contact = scene.contact;
    contact->Update(nullptr);
    b2Manifold* manifold = contact->GetManifold();
    ASSERT_EQ(2, manifold->pointCount);
    manifold->points[0].normalImpulse = 1.5f;
    manifold->points[0].tangentImpulse = -0.5f;
    manifold->points[1].normalImpulse = 2.5f;
    manifold->points[1].tangentImpulse = 0.25f;
    uint32_t key0 = manifold->points[0].id.GetKey();
    uint32_t key1 = manifold->points[1].id.GetKey();

    contact->Update(nullptr);
    EXPECT_EQ(key0, manifold->points[0].id.GetKey());
    EXPECT_EQ(1.5f, manifold->points[0].normalImpulse);
    EXPECT_EQ(-0.5f, manifold->points[0].tangentImpulse);
    EXPECT_EQ(2.5f, manifold->points[1].normalImpulse);
    EXPECT_EQ(0.25f, manifold->points[1].tangentImpulse);

    // Two previous points with the new first point's id: the first of them gives its impulses.
    manifold->points[1].id.SetKey(key0);
    contact->Update(nullptr);
    EXPECT_EQ(1.5f, manifold->points[0].normalImpulse);
    EXPECT_EQ(0.0f, manifold->points[1].normalImpulse) << "no previous point had the second id";
    EXPECT_EQ(0.0f, manifold->points[1].tangentImpulse);

    // Ids that match nothing start from zero.
    manifold->points[0].id.SetKey(0xFFFFFFFFu);
    manifold->points[1].id.SetKey(0xFFFFFFFEu);
    manifold->points[0].normalImpulse = 7.0f;
    contact->Update(nullptr);
    EXPECT_EQ(0.0f, manifold->points[0].normalImpulse);
    EXPECT_EQ(key1, manifold->points[1].id.GetKey());
}

TEST(ContactUpdate, SensorsOverlapWithoutPointsWakeNothingAndGetNoPreSolve)
{
    std::unique_ptr<b2World> world = MakeWorld(b2Vec2_zero);
    RecordingContactListener listener;
    b2Fixture* sensor = AddContactTestShape(world.get(), b2Shape::e_circle, b2Vec2_zero, true);
    b2Fixture* solid = AddContactTestShape(world.get(), b2Shape::e_polygon, b2Vec2(0.5f, 0.0f));
    b2BlockAllocator allocator;
    b2Contact* contact = b2Contact::Create(sensor, 0, solid, 0, &allocator);
    ASSERT_NE(nullptr, contact);
    sensor->GetBody()->SetAwake(false);
    solid->GetBody()->SetAwake(false);
    float radiusB = contact->m_radiusB;
    contact->m_radiusB = 0.125f;

    contact->Update(&listener);
    EXPECT_TRUE(contact->IsTouching());
    EXPECT_EQ(0, contact->GetManifold()->pointCount);
    EXPECT_EQ("B", listener.Letters());
    EXPECT_FALSE(sensor->GetBody()->IsAwake());
    EXPECT_FALSE(solid->GetBody()->IsAwake());
    EXPECT_EQ(0.125f, contact->m_radiusB) << "a sensor update does not refresh the radii";
    (void)radiusB;

    contact->Update(&listener);
    EXPECT_EQ("B", listener.Letters());

    solid->GetBody()->SetTransform(b2Vec2(3.0f, 0.0f), 0.0f);
    contact->Update(&listener);
    EXPECT_EQ("BE", listener.Letters());
    EXPECT_FALSE(solid->GetBody()->IsAwake());

    b2Contact::Destroy(contact, &allocator);
}

TEST(ContactUpdate, AKeptDisabledContactStaysDisabledButStillTouchesAndReports)
{
    RestingBoxContact scene;
    b2Contact* contact = scene.contact;
    contact->m_flags |= b2Contact::e_keptDisabledFlag;
    contact->SetEnabled(false);

    contact->Update(&scene.listener);
    EXPECT_FALSE(contact->IsEnabled());
    EXPECT_TRUE(contact->IsTouching());
    EXPECT_GT(contact->GetManifold()->pointCount, 0);
    EXPECT_EQ("BP", scene.listener.Letters());

    // A one-step disable without the flag is undone by the next update.
    contact->m_flags &= ~b2Contact::e_keptDisabledFlag;
    contact->Update(&scene.listener);
    EXPECT_TRUE(contact->IsEnabled());
    contact->SetEnabled(false);
    contact->Update(&scene.listener);
    EXPECT_TRUE(contact->IsEnabled());

    // A kept-disabled contact takes no part in solving: the box sinks into the ground.
    contact->m_flags |= b2Contact::e_keptDisabledFlag;
    contact->SetEnabled(false);
    scene.world->SetGravity(b2Vec2(0.0f, -9.81f));
    StepScenario(scene.world.get(), 10);
    EXPECT_LT(scene.box->GetPosition().y, 0.3f);
}

TEST(ContactUpdate, ANonFiniteTransformGivesNoPoints)
{
    RestingBoxContact scene;
    b2Contact* contact = scene.contact;
    contact->Update(&scene.listener);
    ASSERT_TRUE(contact->IsTouching());

    scene.box->m_xf.p.y = std::numeric_limits<float>::quiet_NaN();
    contact->Update(&scene.listener);
    EXPECT_FALSE(contact->IsTouching());
    EXPECT_EQ(0, contact->GetManifold()->pointCount);
    EXPECT_EQ("BPE", scene.listener.Letters());

    scene.box->m_xf.p.y = std::numeric_limits<float>::infinity();
    contact->Update(&scene.listener);
    EXPECT_FALSE(contact->IsTouching());
}

TEST(ContactRegistry, AQueryContactInTheWorldsAllocatorEvaluatesAndGoesWithoutWakingAnything)
{
    std::unique_ptr<b2World> world = MakeWorld(b2Vec2_zero);
    b2Fixture* a = AddContactTestShape(world.get(), b2Shape::e_polygon, b2Vec2_zero);
    b2Fixture* b = AddContactTestShape(world.get(), b2Shape::e_capsule, b2Vec2(0.2f, 0.0f));
    a->GetBody()->SetAwake(false);
    b->GetBody()->SetAwake(false);
    b2Contact* query = b2Contact::Create(a, 0, b, 0, world->GetBlockAllocator());
    ASSERT_NE(nullptr, query);
    b2Transform xfA, xfB;
    xfA.Set(b2Vec2_zero, 0.0f);
    xfB.Set(b2Vec2(0.2f, 0.3f), 0.0f);
    query->Evaluate(query->GetManifold(), xfA, xfB);
    EXPECT_GT(query->GetManifold()->pointCount, 0);
    query->GetManifold()->pointCount = 0;
    b2Contact::Destroy(query, world->GetBlockAllocator());
    EXPECT_FALSE(a->GetBody()->IsAwake());
    EXPECT_FALSE(b->GetBody()->IsAwake());
    EXPECT_EQ(0, world->GetContactCount()) << "the world's list never saw it";
}

TEST(ContactUpdate, ConstructionMixesFrictionAndRestitution)
{
    std::unique_ptr<b2World> world = MakeWorld(b2Vec2_zero);
    b2Fixture* a = AddContactTestShape(world.get(), b2Shape::e_circle, b2Vec2_zero);
    b2Fixture* b = AddContactTestShape(world.get(), b2Shape::e_circle, b2Vec2_zero);
    a->m_friction = 0.4f;
    b->m_friction = 0.9f;
    a->m_restitution = 0.3f;
    b->m_restitution = 0.1f;
    b2BlockAllocator allocator;
    b2Contact* contact = b2Contact::Create(a, 0, b, 0, &allocator);
    EXPECT_FLOAT_EQ(0.6f, contact->m_friction);
    EXPECT_EQ(0.3f, contact->m_restitution);
    EXPECT_EQ(0.0f, contact->m_tangentSpeed);
    EXPECT_EQ(0, contact->m_toiCount);
    EXPECT_EQ(0.5f, contact->m_radiusA);
    b2Contact::Destroy(contact, &allocator);
}

TEST(ContactUpdate, DestroyingATouchingContactWakesBothBodies)
{
    RestingBoxContact scene;
    b2Contact* contact = scene.contact;
    contact->Update(nullptr);
    scene.box->SetAwake(false);
    scene.world->GetContactManager().Destroy(contact);
    EXPECT_TRUE(scene.box->IsAwake());
    EXPECT_FALSE(scene.ground->IsAwake()) << "a static body is put to sleep instead";
    EXPECT_EQ(1, scene.listener.Count(ContactEvent::kEnd));
    EXPECT_EQ(0, scene.world->GetContactCount());
    EXPECT_EQ(nullptr, scene.box->GetContactList());
    EXPECT_EQ(nullptr, scene.ground->GetContactList());
}
