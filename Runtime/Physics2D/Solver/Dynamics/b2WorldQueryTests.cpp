#include "Runtime/Physics2D/Solver/Collision/b2CapsuleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2ChainShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2EdgeShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Physics2D/Solver/Joints/b2DistanceJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2MouseJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2PulleyJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/Testing/b2BoxTestSupport.h"
#include "Runtime/Physics2D/Solver/Testing/b2RecordingDraw.h"
#include "Runtime/Physics2D/Solver/Testing/b2WorldTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <vector>

using namespace b2testing;

namespace
{
class CollectingQuery : public b2QueryCallback
{
public:
    bool ReportFixture(b2Fixture* fixture) override
    {
        fixtures.push_back(fixture);
        return static_cast<int32_t>(fixtures.size()) < stopAfter;
    }
    std::vector<b2Fixture*> fixtures;
    int32_t stopAfter = 1 << 30;
};

class CollectingProxyQuery : public b2ProxyQueryCallback
{
public:
    bool ReportProxy(b2FixtureProxy* proxy) override
    {
        proxies.push_back(proxy);
        return true;
    }
    std::vector<b2FixtureProxy*> proxies;
};

struct RayHit
{
    b2Fixture* fixture;
    b2Vec2 point;
    b2Vec2 normal;
    float fraction;
};

// Answers each hit with `answer` (given the hit's fraction).
class RecordingRayCast : public b2RayCastCallback
{
public:
    explicit RecordingRayCast(std::function<float(float)> answerIn) : answer(std::move(answerIn)) {}
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override
    {
        hits.push_back(RayHit{fixture, point, normal, fraction});
        return answer(fraction);
    }
    std::function<float(float)> answer;
    std::vector<RayHit> hits;
};

b2Fixture* AddFixture(b2Body* body, const b2Shape& shape)
{
    b2FixtureDef def;
    def.shape = &shape;
    def.density = 1.0f;
    return body->CreateFixture(&def, true);
}

b2Body* AddBody(b2World* world, b2BodyType type, const b2Vec2& position, float angle = 0.0f)
{
    b2BodyDef def;
    def.type = type;
    def.position = position;
    def.angle = angle;
    return world->CreateBody(&def);
}

// Two circles of radius 0.5 on the x axis at x = 2 and x = 5, found by the pair search.
struct TwoCircles
{
    TwoCircles()
    {
        world = MakeWorld(b2Vec2_zero);
        near = AddCircle(world.get(), b2Vec2(2.0f, 0.0f), 0.5f, b2_staticBody)->GetFixtureList();
        far = AddCircle(world.get(), b2Vec2(5.0f, 0.0f), 0.5f, b2_staticBody)->GetFixtureList();
    }
    std::unique_ptr<b2World> world;
    b2Fixture* near;
    b2Fixture* far;
};
} // namespace

TEST(WorldQuery, AnEmptyWorldReportsNothing)
{
    std::unique_ptr<b2World> world = MakeWorld();
    CollectingQuery query;
    world->QueryAABB(&query, Box(-100.0f, -100.0f, 100.0f, 100.0f));
    RecordingRayCast ray([](float) { return 1.0f; });
    world->RayCast(&ray, b2Vec2(-10.0f, 0.0f), b2Vec2(10.0f, 0.0f));
    EXPECT_TRUE(query.fixtures.empty());
    EXPECT_TRUE(ray.hits.empty());
    EXPECT_EQ(0, world->GetProxyCount());
    EXPECT_EQ(0, world->GetTreeHeight());
    EXPECT_EQ(0, world->GetTreeBalance());
    EXPECT_EQ(0.0f, world->GetTreeQuality());
}

TEST(WorldQuery, BoxQueriesReportOverlappingFixturesAndStopWhenAsked)
{
    TwoCircles scene;
    CollectingQuery query;
    scene.world->QueryAABB(&query, Box(1.0f, -1.0f, 6.0f, 1.0f));
    std::set<b2Fixture*> found(query.fixtures.begin(), query.fixtures.end());
    EXPECT_EQ((std::set<b2Fixture*>{scene.near, scene.far}), found);

    CollectingQuery first;
    first.stopAfter = 1;
    scene.world->QueryAABB(&first, Box(1.0f, -1.0f, 6.0f, 1.0f));
    EXPECT_EQ(1u, first.fixtures.size());

    // Fat boxes reach 0.1 beyond the circle: 2.55 still overlaps the near one, 2.7 nothing.
    CollectingQuery margin;
    scene.world->QueryAABB(&margin, Box(2.55f, -0.1f, 2.65f, 0.1f));
    EXPECT_EQ(std::vector<b2Fixture*>{scene.near}, margin.fixtures);
    CollectingQuery gap;
    scene.world->QueryAABB(&gap, Box(2.7f, -0.1f, 4.3f, 0.1f));
    EXPECT_TRUE(gap.fixtures.empty());
}

TEST(WorldQuery, AChainIsReportedOncePerOverlappingEdge)
{
    std::unique_ptr<b2World> world = MakeWorld(b2Vec2_zero);
    b2Body* body = AddBody(world.get(), b2_staticBody, b2Vec2_zero);
    const b2Vec2 vertices[] = {b2Vec2(-4.0f, 0.0f), b2Vec2(-2.0f, 0.0f), b2Vec2(0.0f, 0.0f),
                               b2Vec2(2.0f, 0.0f),  b2Vec2(4.0f, 0.0f),  b2Vec2(6.0f, 0.0f)};
    b2ChainShape chain;
    chain.CreateChain(vertices, 6);
    b2Fixture* fixture = AddFixture(body, chain);

    // The box spans the edges from −2 to 4.
    b2AABB box = Box(-1.0f, -0.5f, 3.0f, 0.5f);
    CollectingQuery query;
    world->QueryAABB(&query, box);
    EXPECT_EQ(std::vector<b2Fixture*>(3, fixture), query.fixtures);

    CollectingProxyQuery proxies;
    world->QueryAABBProxies(&proxies, box);
    ASSERT_EQ(3u, proxies.proxies.size());
    std::set<int32_t> children;
    for (b2FixtureProxy* proxy : proxies.proxies)
    {
        EXPECT_EQ(fixture, proxy->fixture);
        children.insert(proxy->childIndex);
    }
    EXPECT_EQ((std::set<int32_t>{1, 2, 3}), children);
}

TEST(WorldQuery, TheRayCallbackSteersTheCast)
{
    TwoCircles scene;
    const b2Vec2 p1(0.0f, 0.0f), p2(10.0f, 0.0f);

    // Clipping at each hit: the nearest hit comes last, whichever order the tree visits.
    RecordingRayCast clip([](float fraction) { return fraction; });
    scene.world->RayCast(&clip, p1, p2);
    ASSERT_FALSE(clip.hits.empty());
    const RayHit& nearest = clip.hits.back();
    EXPECT_EQ(scene.near, nearest.fixture);
    EXPECT_NEAR(0.15f, nearest.fraction, 1e-6f);
    EXPECT_NEAR(1.5f, nearest.point.x, 1e-5f);
    EXPECT_EQ(0.0f, nearest.point.y);
    EXPECT_NEAR(-1.0f, nearest.normal.x, 1e-6f);

    RecordingRayCast stop([](float) { return 0.0f; });
    scene.world->RayCast(&stop, p1, p2);
    EXPECT_EQ(1u, stop.hits.size());

    RecordingRayCast all([](float) { return -1.0f; });
    scene.world->RayCast(&all, p1, p2);
    ASSERT_EQ(2u, all.hits.size());
    std::set<b2Fixture*> hit = {all.hits[0].fixture, all.hits[1].fixture};
    EXPECT_EQ((std::set<b2Fixture*>{scene.near, scene.far}), hit);

    // A clip short of a fixture keeps the cast from reaching it.
    RecordingRayCast shortCast([](float) { return 1.0f; });
    scene.world->RayCast(&shortCast, p1, b2Vec2(3.0f, 0.0f));
    ASSERT_EQ(1u, shortCast.hits.size());
    EXPECT_NEAR(0.5f, shortCast.hits[0].fraction, 1e-6f);
}

TEST(WorldQuery, NonFiniteBoxesAndDegenerateRaysReportNothing)
{
    TwoCircles scene;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A NaN corner fails every comparison, so the box would overlap every node.
    const b2AABB boxes[] = {Box(nan, 0.0f, 1.0f, 1.0f), Box(100.0f, 100.0f, nan, 101.0f), Box(-inf, -inf, inf, inf),
                            Box(nan, nan, nan, nan)};
    for (const b2AABB& box : boxes)
    {
        CollectingQuery query;
        scene.world->QueryAABB(&query, box);
        EXPECT_TRUE(query.fixtures.empty());
        CollectingProxyQuery proxies;
        scene.world->QueryAABBProxies(&proxies, box);
        EXPECT_TRUE(proxies.proxies.empty());
    }

    const b2Vec2 rays[][2] = {{b2Vec2(2.0f, 0.0f), b2Vec2(2.0f, 0.0f)},
                              {b2Vec2(1.0f, 0.0f), b2Vec2(1.0f, 0.0f)},
                              {b2Vec2(nan, 0.0f), b2Vec2(10.0f, 0.0f)},
                              {b2Vec2(0.0f, 0.0f), b2Vec2(inf, 0.0f)}};
    for (const auto& ray : rays)
    {
        RecordingRayCast cast([](float) { return -1.0f; });
        scene.world->RayCast(&cast, ray[0], ray[1]);
        EXPECT_TRUE(cast.hits.empty()) << ray[0].x << " " << ray[1].x;
    }
}

TEST(WorldQuery, QueriesRunFromInsideAStep)
{
    std::unique_ptr<b2World> world = MakeWorld();
    AddGroundBox(world.get(), 10.0f);
    AddBox(world.get(), b2Vec2(0.0f, 0.45f), 0.5f, 0.5f);
    RecordingContactListener listener;
    int32_t reported = 0;
    listener.onBegin = [&](b2Contact*) {
        ASSERT_TRUE(world->IsLocked());
        CollectingQuery query;
        world->QueryAABB(&query, Box(-1.0f, -1.0f, 1.0f, 1.0f));
        RecordingRayCast ray([](float) { return -1.0f; });
        world->RayCast(&ray, b2Vec2(0.0f, 3.0f), b2Vec2(0.0f, -3.0f));
        reported += static_cast<int32_t>(query.fixtures.size() + ray.hits.size());
    };
    world->SetContactListener(&listener);
    StepScenario(world.get());
    EXPECT_EQ(4, reported);
}

TEST(WorldQuery, StatisticsDescribeTheBroadPhaseTree)
{
    std::unique_ptr<b2World> world = MakeWorld(b2Vec2_zero);
    for (int32_t i = 0; i < 16; ++i)
        AddCircle(world.get(), b2Vec2(3.0f * static_cast<float>(i), 0.0f), 0.5f, b2_staticBody);
    EXPECT_EQ(16, world->GetProxyCount());
    // 16 leaves in a balanced tree: height 4 at least, and the rotations keep it near that.
    EXPECT_GE(world->GetTreeHeight(), 4);
    EXPECT_LE(world->GetTreeHeight(), 6);
    EXPECT_LE(world->GetTreeBalance(), 1);
    EXPECT_GT(world->GetTreeQuality(), 1.0f);
    EXPECT_EQ(world->GetContactManager().m_broadPhase.GetTree().GetAreaRatio(), world->GetTreeQuality());
}

namespace
{
// A ground box, a box hinged to it, a ball under a mouse target and a pulley between the two.
struct ShiftScene
{
    ShiftScene()
    {
        world = MakeWorld();
        b2Body* ground = AddGroundBox(world.get(), 10.0f);
        box = AddBox(world.get(), b2Vec2(1.0f, 2.0f), 0.5f, 0.5f);
        ball = AddCircle(world.get(), b2Vec2(-2.0f, 3.0f), 0.5f);
        b2RevoluteJointDef hingeDef;
        hingeDef.Initialize(ground, box, b2Vec2(1.5f, 2.0f));
        hinge = world->CreateJoint(&hingeDef);
        b2MouseJointDef mouseDef;
        mouseDef.bodyA = ground;
        mouseDef.bodyB = ball;
        mouseDef.target.Set(-2.0f, 4.0f);
        mouseDef.maxForce = 5.0f;
        mouse = static_cast<b2MouseJoint*>(world->CreateJoint(&mouseDef));
        b2PulleyJointDef pulleyDef;
        pulleyDef.Initialize(box, ball, b2Vec2(1.0f, 6.0f), b2Vec2(-2.0f, 6.0f), b2Vec2(1.0f, 2.0f),
                             b2Vec2(-2.0f, 3.0f), 1.0f);
        pulley = static_cast<b2PulleyJoint*>(world->CreateJoint(&pulleyDef));
        StepScenario(world.get());
    }

    std::set<b2Fixture*> Found(const b2AABB& area) const
    {
        CollectingQuery query;
        world->QueryAABB(&query, area);
        return std::set<b2Fixture*>(query.fixtures.begin(), query.fixtures.end());
    }
    b2AABB BoxFatAABB() const
    {
        return world->GetContactManager().m_broadPhase.GetFatAABB(box->GetFixtureList()->m_proxies[0].proxyId);
    }

    std::unique_ptr<b2World> world;
    b2Body* box;
    b2Body* ball;
    b2Joint* hinge;
    b2MouseJoint* mouse;
    b2PulleyJoint* pulley;
};
} // namespace

TEST(WorldOriginShift, BodiesJointsAndBoxesMoveTogetherAndQueriesFindTheSameFixtures)
{
    ShiftScene scene;
    ShiftScene twin;
    b2Body* box = scene.box;
    b2Vec2 boxPosition = box->GetPosition();
    b2Vec2 boxCenter = box->GetWorldCenter();
    b2Vec2 boxCenter0 = box->m_sweep.c0;
    b2Vec2 anchor = scene.hinge->GetAnchorB();
    b2AABB fat = scene.BoxFatAABB();
    std::set<b2Fixture*> before = scene.Found(Box(-3.0f, 1.0f, 2.0f, 4.0f));
    ASSERT_EQ(2u, before.size());

    const b2Vec2 shift(10.0f, 0.0f);
    scene.world->ShiftOrigin(shift);
    EXPECT_EQ(boxPosition - shift, box->GetPosition());
    EXPECT_EQ(boxCenter - shift, box->GetWorldCenter());
    EXPECT_EQ(boxCenter0 - shift, box->m_sweep.c0);
    EXPECT_NEAR(anchor.x - 10.0f, scene.hinge->GetAnchorB().x, 1e-5f);
    EXPECT_NEAR(anchor.y, scene.hinge->GetAnchorB().y, 1e-5f);
    EXPECT_EQ(b2Vec2(-12.0f, 4.0f), scene.mouse->GetTarget());
    EXPECT_EQ(b2Vec2(-9.0f, 6.0f), scene.pulley->GetGroundAnchorA());
    EXPECT_EQ(b2Vec2(-12.0f, 6.0f), scene.pulley->GetGroundAnchorB());
    b2AABB shifted = scene.BoxFatAABB();
    EXPECT_EQ(fat.lowerBound - shift, shifted.lowerBound);
    EXPECT_EQ(fat.upperBound - shift, shifted.upperBound);
    EXPECT_EQ(before, scene.Found(Box(-13.0f, 1.0f, -8.0f, 4.0f)));
    EXPECT_TRUE(scene.Found(Box(-3.0f, 1.0f, 2.0f, 4.0f)).empty());

    // The world steps on from the shifted state as its unshifted twin does.
    StepScenario(scene.world.get(), 20);
    StepScenario(twin.world.get(), 20);
    EXPECT_NEAR(twin.box->GetPosition().x - 10.0f, box->GetPosition().x, 1e-4f);
    EXPECT_NEAR(twin.box->GetPosition().y, box->GetPosition().y, 1e-4f);
    EXPECT_NEAR(twin.ball->GetPosition().x - 10.0f, scene.ball->GetPosition().x, 1e-4f);
    EXPECT_NEAR(twin.ball->GetPosition().y, scene.ball->GetPosition().y, 1e-4f);
    EXPECT_EQ(twin.world->GetContactCount(), scene.world->GetContactCount());
}

TEST(WorldOriginShift, IsRefusedDuringAStep)
{
    std::unique_ptr<b2World> world = MakeWorld();
    AddGroundBox(world.get(), 10.0f);
    b2Body* box = AddBox(world.get(), b2Vec2(0.0f, 0.45f), 0.5f, 0.5f);
    RecordingContactListener listener;
    listener.onBegin = [&](b2Contact*) { world->ShiftOrigin(b2Vec2(100.0f, 0.0f)); };
    world->SetContactListener(&listener);
    StepScenario(world.get());
    EXPECT_EQ(1, listener.Count(ContactEvent::kBegin));
    EXPECT_NEAR(0.0f, box->GetPosition().x, 1e-3f);
}

TEST(WorldDebugDraw, ShapesTakeTheirBodysColourAndKind)
{
    std::unique_ptr<b2World> world = MakeWorld(b2Vec2_zero);
    RecordingDraw draw;
    world->DrawDebugData();
    world->SetDebugDraw(&draw);
    draw.SetFlags(b2Draw::e_shapeBit);

    // Created in reverse, so that the body list runs in this order.
    b2Body* awake = AddBody(world.get(), b2_dynamicBody, b2Vec2(6.0f, 0.0f), 0.5f * b2_pi);
    b2CapsuleShape capsule;
    capsule.Set(0.25f, b2Vec2(0.0f, -1.0f), b2Vec2(0.0f, 1.0f));
    AddFixture(awake, capsule);
    b2Body* sleeping = AddBody(world.get(), b2_dynamicBody, b2Vec2(4.0f, 0.0f));
    const b2Vec2 chainVertices[] = {b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f), b2Vec2(1.0f, 1.0f)};
    b2ChainShape chain;
    chain.CreateChain(chainVertices, 3);
    AddFixture(sleeping, chain);
    sleeping->SetAwake(false);
    b2Body* kinematic = AddBody(world.get(), b2_kinematicBody, b2Vec2(2.0f, 0.0f));
    b2PolygonShape triangle;
    const b2Vec2 corners[] = {b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f), b2Vec2(0.0f, 1.0f)};
    triangle.Set(corners, 3);
    AddFixture(kinematic, triangle);
    b2Body* still = AddBody(world.get(), b2_staticBody, b2Vec2(0.0f, 0.0f));
    b2EdgeShape edge;
    edge.Set(b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f));
    AddFixture(still, edge);
    b2Body* inactive = AddBody(world.get(), b2_dynamicBody, b2Vec2(-2.0f, 0.0f), 0.5f * b2_pi);
    b2CircleShape circle;
    circle.m_radius = 0.75f;
    circle.m_p.Set(1.0f, 0.0f);
    AddFixture(inactive, circle);
    inactive->SetActive(false);

    world->DrawDebugData();
    EXPECT_EQ("DSQSCSCL", draw.Letters());
    ASSERT_EQ(8u, draw.calls.size());

    const DrawCall& disc = draw.calls[0];
    EXPECT_TRUE(SameColor(b2Color(0.5f, 0.5f, 0.3f), disc.color));
    EXPECT_NEAR(-2.0f, disc.points[0].x, 1e-6f);
    EXPECT_NEAR(1.0f, disc.points[0].y, 1e-6f);
    EXPECT_NEAR(0.0f, disc.points[1].x, 1e-6f) << "the axis turns with the body";
    EXPECT_NEAR(1.0f, disc.points[1].y, 1e-6f);
    EXPECT_EQ(0.75f, disc.radius);

    const DrawCall& segment = draw.calls[1];
    EXPECT_TRUE(SameColor(b2Color(0.5f, 0.9f, 0.5f), segment.color));
    EXPECT_EQ(b2Vec2(-1.0f, 0.0f), segment.points[0]);
    EXPECT_EQ(b2Vec2(1.0f, 0.0f), segment.points[1]);

    const DrawCall& polygon = draw.calls[2];
    EXPECT_TRUE(SameColor(b2Color(0.5f, 0.5f, 0.9f), polygon.color));
    ASSERT_EQ(3u, polygon.points.size());
    for (const b2Vec2& p : polygon.points)
        EXPECT_GE(p.x, 2.0f);

    // The chain: a segment and a vertex mark per edge, none at the last vertex.
    EXPECT_TRUE(SameColor(b2Color(0.6f, 0.6f, 0.6f), draw.calls[3].color));
    EXPECT_EQ(b2Vec2(4.0f, 0.0f), draw.calls[3].points[0]);
    EXPECT_EQ(b2Vec2(5.0f, 0.0f), draw.calls[3].points[1]);
    EXPECT_EQ(b2Vec2(4.0f, 0.0f), draw.calls[4].points[0]);
    EXPECT_EQ(0.05f, draw.calls[4].radius);
    EXPECT_EQ(b2Vec2(5.0f, 1.0f), draw.calls[5].points[1]);
    EXPECT_EQ(b2Vec2(5.0f, 0.0f), draw.calls[6].points[0]);

    const DrawCall& pill = draw.calls[7];
    EXPECT_TRUE(SameColor(b2Color(0.9f, 0.7f, 0.7f), pill.color));
    EXPECT_NEAR(7.0f, pill.points[0].x, 1e-6f);
    EXPECT_NEAR(5.0f, pill.points[1].x, 1e-6f);
    EXPECT_EQ(0.25f, pill.radius);
}

TEST(WorldDebugDraw, JointsBoxesAndCentresOfMass)
{
    std::unique_ptr<b2World> world = MakeWorld(b2Vec2_zero);
    RecordingDraw draw;
    world->SetDebugDraw(&draw);
    b2Body* a = AddBox(world.get(), b2Vec2(0.0f, 0.0f), 0.5f, 0.5f);
    b2Body* b = AddBox(world.get(), b2Vec2(3.0f, 0.0f), 0.5f, 0.5f);

    b2DistanceJointDef rodDef;
    rodDef.Initialize(a, b, b2Vec2(0.5f, 0.0f), b2Vec2(2.5f, 0.0f));
    b2Joint* rod = world->CreateJoint(&rodDef);
    draw.SetFlags(b2Draw::e_jointBit);
    world->DrawDebugData();
    ASSERT_EQ("S", draw.Letters());
    EXPECT_EQ(b2Vec2(0.5f, 0.0f), draw.calls[0].points[0]);
    EXPECT_EQ(b2Vec2(2.5f, 0.0f), draw.calls[0].points[1]);
    EXPECT_TRUE(SameColor(b2Color(0.5f, 0.8f, 0.8f), draw.calls[0].color));
    world->DestroyJoint(rod);

    b2PulleyJointDef pulleyDef;
    pulleyDef.Initialize(a, b, b2Vec2(0.0f, 4.0f), b2Vec2(3.0f, 4.0f), b2Vec2(0.0f, 0.5f), b2Vec2(3.0f, 0.5f), 1.0f);
    b2Joint* pulley = world->CreateJoint(&pulleyDef);
    draw.calls.clear();
    world->DrawDebugData();
    ASSERT_EQ("SSS", draw.Letters());
    EXPECT_EQ(b2Vec2(0.0f, 4.0f), draw.calls[0].points[0]);
    EXPECT_EQ(b2Vec2(0.0f, 0.5f), draw.calls[0].points[1]);
    EXPECT_EQ(b2Vec2(3.0f, 4.0f), draw.calls[1].points[0]);
    EXPECT_EQ(b2Vec2(3.0f, 4.0f), draw.calls[2].points[1]);
    world->DestroyJoint(pulley);

    b2MouseJointDef mouseDef;
    mouseDef.bodyA = a;
    mouseDef.bodyB = b;
    b2Joint* mouse = world->CreateJoint(&mouseDef);
    draw.calls.clear();
    world->DrawDebugData();
    EXPECT_EQ("", draw.Letters());
    world->DestroyJoint(mouse);

    b2RevoluteJointDef hingeDef;
    hingeDef.Initialize(a, b, b2Vec2(1.0f, 1.0f));
    world->CreateJoint(&hingeDef);
    draw.calls.clear();
    world->DrawDebugData();
    ASSERT_EQ("SSS", draw.Letters());
    EXPECT_EQ(b2Vec2(0.0f, 0.0f), draw.calls[0].points[0]);
    EXPECT_EQ(b2Vec2(1.0f, 1.0f), draw.calls[0].points[1]);
    EXPECT_EQ(b2Vec2(3.0f, 0.0f), draw.calls[2].points[0]);

    // Fat boxes of active bodies as outlines, corners counter-clockwise from the lower left; the
    // pair bit adds nothing.
    b->SetActive(false);
    draw.SetFlags(b2Draw::e_aabbBit | b2Draw::e_pairBit);
    draw.calls.clear();
    world->DrawDebugData();
    ASSERT_EQ("P", draw.Letters());
    const std::vector<b2Vec2>& corners = draw.calls[0].points;
    ASSERT_EQ(4u, corners.size());
    const b2AABB& fat = world->GetContactManager().m_broadPhase.GetFatAABB(a->GetFixtureList()->m_proxies[0].proxyId);
    EXPECT_EQ(fat.lowerBound, corners[0]);
    EXPECT_EQ(b2Vec2(fat.upperBound.x, fat.lowerBound.y), corners[1]);
    EXPECT_EQ(fat.upperBound, corners[2]);
    EXPECT_EQ(b2Vec2(fat.lowerBound.x, fat.upperBound.y), corners[3]);
    EXPECT_LT(fat.lowerBound.x, -0.5f);
    EXPECT_TRUE(SameColor(b2Color(0.9f, 0.3f, 0.9f), draw.calls[0].color));

    // Centres of mass: the body's rotation at its world centre, for every body.
    b2CircleShape offCentre;
    offCentre.m_radius = 0.5f;
    offCentre.m_p.Set(0.0f, 2.0f);
    AddFixture(a, offCentre);
    a->SetTransform(a->GetPosition(), 0.5f * b2_pi);
    draw.SetFlags(b2Draw::e_centerOfMassBit);
    draw.calls.clear();
    world->DrawDebugData();
    ASSERT_EQ("TT", draw.Letters());
    const DrawCall& frame = draw.calls[1];
    EXPECT_EQ(a->GetWorldCenter(), frame.points[0]);
    EXPECT_NE(a->GetPosition(), frame.points[0]);
    EXPECT_EQ(a->GetTransform().q.s, frame.rotation.s);

    draw.ClearFlags(b2Draw::e_centerOfMassBit);
    EXPECT_EQ(0u, draw.GetFlags());
    draw.AppendFlags(b2Draw::e_shapeBit);
    draw.AppendFlags(b2Draw::e_jointBit);
    EXPECT_EQ(static_cast<uint32_t>(b2Draw::e_shapeBit | b2Draw::e_jointBit), draw.GetFlags());
}
