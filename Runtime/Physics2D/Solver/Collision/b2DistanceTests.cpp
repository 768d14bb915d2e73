#include "Runtime/Physics2D/Solver/Collision/b2CapsuleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2ChainShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2Distance.h"
#include "Runtime/Physics2D/Solver/Collision/b2EdgeShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2TimeOfImpact.h"
#include "Runtime/Physics2D/Solver/Testing/b2SegmentQueries.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float kDistanceTolerance = 1e-5f;

b2Transform Located(float x, float y, float angle = 0.0f)
{
    b2Transform xf;
    xf.Set(b2Vec2(x, y), angle);
    return xf;
}

b2DistanceOutput DistanceBetween(const b2Shape& a, const b2Transform& xfA, const b2Shape& b, const b2Transform& xfB,
                                 bool useRadii, b2SimplexCache* cache = nullptr, int32_t childA = 0, int32_t childB = 0)
{
    b2DistanceInput input;
    input.proxyA.Set(&a, childA);
    input.proxyB.Set(&b, childB);
    input.transformA = xfA;
    input.transformB = xfB;
    input.useRadii = useRadii;
    b2SimplexCache empty;
    empty.count = 0;
    b2DistanceOutput output;
    b2Distance(&output, cache != nullptr ? cache : &empty, &input);
    return output;
}

void ExpectPoint(const b2Vec2& actual, float x, float y)
{
    EXPECT_NEAR(actual.x, x, kDistanceTolerance);
    EXPECT_NEAR(actual.y, y, kDistanceTolerance);
}

b2CircleShape Disc(float radius)
{
    b2CircleShape circle;
    circle.m_radius = radius;
    return circle;
}

TEST(Distance, CirclesWithAndWithoutTheirRadii)
{
    b2CircleShape a = Disc(1.0f), b = Disc(1.0f);
    b2DistanceOutput with = DistanceBetween(a, Located(0, 0), b, Located(3, 0), true);
    EXPECT_NEAR(with.distance, 1.0f, kDistanceTolerance);
    ExpectPoint(with.pointA, 1.0f, 0.0f);
    ExpectPoint(with.pointB, 2.0f, 0.0f);

    b2DistanceOutput without = DistanceBetween(a, Located(0, 0), b, Located(3, 0), false);
    EXPECT_NEAR(without.distance, 3.0f, kDistanceTolerance);
    ExpectPoint(without.pointA, 0.0f, 0.0f);
    ExpectPoint(without.pointB, 3.0f, 0.0f);

    // Overlapping: distance 0 and both points midway between the core witness points.
    b2DistanceOutput overlapping = DistanceBetween(a, Located(0, 0), b, Located(1.5f, 0), true);
    EXPECT_EQ(overlapping.distance, 0.0f);
    ExpectPoint(overlapping.pointA, 0.75f, 0.0f);
    ExpectPoint(overlapping.pointB, 0.75f, 0.0f);
}

TEST(Distance, PolygonsCapsulesEdgesAndChainChildren)
{
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    b2DistanceOutput boxes = DistanceBetween(box, Located(0, 0), box, Located(3, 0.2f), false);
    EXPECT_NEAR(boxes.distance, 2.0f, kDistanceTolerance);
    EXPECT_NEAR(boxes.pointA.x, 0.5f, kDistanceTolerance);
    EXPECT_NEAR(boxes.pointB.x, 2.5f, kDistanceTolerance);
    EXPECT_NEAR(boxes.pointA.y, boxes.pointB.y, kDistanceTolerance);
    b2DistanceOutput boxesWithSkin = DistanceBetween(box, Located(0, 0), box, Located(3, 0.2f), true);
    EXPECT_NEAR(boxesWithSkin.distance, 1.98f, kDistanceTolerance);

    // A box turned an eighth: its lowest corner (0, −√0.5) above the other box's top face y = −1.5.
    b2DistanceOutput corner = DistanceBetween(box, Located(0, 0, b2_pi / 4.0f), box, Located(0, -2.0f), false);
    EXPECT_NEAR(corner.distance, 1.5f - 0.70710677f, kDistanceTolerance);
    ExpectPoint(corner.pointA, 0.0f, -0.70710677f);

    b2CapsuleShape capsule;
    capsule.SetHorizontal(0.25f, 2.0f);
    b2CircleShape circle = Disc(0.5f);
    b2DistanceOutput capsuleToCircle = DistanceBetween(capsule, Located(0, 0), circle, Located(0.3f, 2), true);
    EXPECT_NEAR(capsuleToCircle.distance, 1.25f, kDistanceTolerance);
    ExpectPoint(capsuleToCircle.pointA, 0.3f, 0.25f);
    ExpectPoint(capsuleToCircle.pointB, 0.3f, 1.5f);

    b2EdgeShape edge;
    edge.Set(b2Vec2(-1, 0), b2Vec2(1, 0));
    b2DistanceOutput edgeToCircle = DistanceBetween(edge, Located(0, 0), circle, Located(2, 0), false);
    EXPECT_NEAR(edgeToCircle.distance, 1.0f, kDistanceTolerance);

    // The proxy of chain child i holds vertices i and i + 1; a loop's closing child the repeated first.
    const b2Vec2 square[] = {b2Vec2(0, 0), b2Vec2(2, 0), b2Vec2(2, 2), b2Vec2(0, 2)};
    b2ChainShape loop;
    loop.CreateLoop(square, 4);
    b2DistanceProxy proxy;
    proxy.Set(&loop, 3);
    ASSERT_EQ(proxy.m_count, 2);
    ExpectPoint(proxy.GetVertex(0), 0.0f, 2.0f);
    ExpectPoint(proxy.GetVertex(1), 0.0f, 0.0f);
    EXPECT_EQ(proxy.m_radius, loop.m_radius);
    b2DistanceOutput closing = DistanceBetween(loop, Located(0, 0), circle, Located(-1, 1), false, nullptr, 3, 0);
    EXPECT_NEAR(closing.distance, 1.0f, kDistanceTolerance);
    ExpectPoint(closing.pointA, 0.0f, 1.0f);

    // A copied proxy reads its points from its own buffer.
    b2DistanceProxy copy = proxy;
    EXPECT_EQ(copy.m_vertices, copy.m_buffer);
    ExpectPoint(copy.GetVertex(0), 0.0f, 2.0f);
}

TEST(Distance, TheCacheWarmStartsAndIsDiscardedWhenItNoLongerFits)
{
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    b2Transform xfA = Located(0, 0, 0.3f), xfB = Located(2.5f, 0.7f, -0.2f);

    b2SimplexCache cache;
    cache.count = 0;
    b2DistanceOutput cold = DistanceBetween(box, xfA, box, xfB, false, &cache);
    EXPECT_GT(cold.iterations, 1);
    EXPECT_GT(cache.count, 0);

    b2DistanceOutput warm = DistanceBetween(box, xfA, box, xfB, false, &cache);
    EXPECT_EQ(warm.distance, cold.distance);
    EXPECT_LE(warm.iterations, 1);

    // A metric far from the current one: the cache is dropped and GJK starts from vertex pair (0, 0).
    b2SimplexCache stale = cache;
    stale.count = 2;
    stale.indexA[0] = 0;
    stale.indexB[0] = 1;
    stale.indexA[1] = 1;
    stale.indexB[1] = 2;
    stale.metric = 1000.0f;
    b2DistanceOutput fromStale = DistanceBetween(box, xfA, box, xfB, false, &stale);
    EXPECT_EQ(fromStale.distance, cold.distance);
    EXPECT_EQ(fromStale.iterations, cold.iterations);

    // A script's cache naming vertices the proxies do not have is dropped too.
    b2CircleShape circle = Disc(0.5f);
    b2SimplexCache foreign;
    foreign.count = 3;
    foreign.metric = 1.0f;
    for (int i = 0; i < 3; ++i)
    {
        foreign.indexA[i] = static_cast<uint8_t>(i);
        foreign.indexB[i] = static_cast<uint8_t>(200 + i);
    }
    b2DistanceOutput fromForeign = DistanceBetween(box, xfA, circle, xfB, false, &foreign);
    b2DistanceOutput fresh = DistanceBetween(box, xfA, circle, xfB, false);
    EXPECT_EQ(fromForeign.distance, fresh.distance);
    EXPECT_LE(foreign.count, 2);
    EXPECT_EQ(foreign.indexB[0], 0);
    foreign.count = 9;
    b2DistanceOutput fromCount = DistanceBetween(box, xfA, circle, xfB, false, &foreign);
    EXPECT_EQ(fromCount.distance, fresh.distance);
}

TEST(Distance, OverlapTestCountsTouchingAsOverlapping)
{
    b2CircleShape a = Disc(1.0f), b = Disc(1.0f);
    EXPECT_TRUE(b2TestOverlap(&a, 0, &b, 0, Located(0, 0), Located(2.0f, 0)));
    EXPECT_TRUE(b2TestOverlap(&a, 0, &b, 0, Located(0, 0), Located(1.0f, 0.5f)));
    EXPECT_FALSE(b2TestOverlap(&a, 0, &b, 0, Located(0, 0), Located(2.001f, 0)));

    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    b2CapsuleShape capsule;
    capsule.SetVertical(0.25f, 2.0f);
    // Skins of 0.01 and a radius of 0.25: touching at a core gap of 0.26.
    EXPECT_TRUE(b2TestOverlap(&box, 0, &capsule, 0, Located(0, 0), Located(1.25f, 0)));
    EXPECT_FALSE(b2TestOverlap(&box, 0, &capsule, 0, Located(0, 0), Located(1.3f, 0)));
}

TEST(Distance, UnusedSegmentRoutines)
{
    b2Vec2 pA, pB;
    b2ClosestPointsOfSegments(b2Vec2(0, 0), b2Vec2(2, 0), b2Vec2(1, 1), b2Vec2(1, 3), &pA, &pB);
    ExpectPoint(pA, 1.0f, 0.0f);
    ExpectPoint(pB, 1.0f, 1.0f);
    // Parallel and overlapping from x = 1 to 2: the middle of that range.
    b2ClosestPointsOfSegments(b2Vec2(0, 0), b2Vec2(2, 0), b2Vec2(1, 1), b2Vec2(3, 1), &pA, &pB);
    ExpectPoint(pA, 1.5f, 0.0f);
    ExpectPoint(pB, 1.5f, 1.0f);
    // A degenerate segment is a point.
    b2ClosestPointsOfSegments(b2Vec2(5, 5), b2Vec2(5, 5), b2Vec2(0, 0), b2Vec2(2, 0), &pA, &pB);
    ExpectPoint(pB, 2.0f, 0.0f);

    float t = 0.0f;
    b2Vec2 crossing;
    ASSERT_TRUE(b2SegmentsCross(b2Vec2(0, 0), b2Vec2(4, 0), b2Vec2(1, -1), b2Vec2(1, 3), &t, &crossing));
    EXPECT_NEAR(t, 0.25f, kDistanceTolerance);
    ExpectPoint(crossing, 1.0f, 0.0f);
    EXPECT_FALSE(b2SegmentsCross(b2Vec2(0, 0), b2Vec2(4, 0), b2Vec2(1, 0), b2Vec2(1, 3), &t, &crossing));
    EXPECT_FALSE(b2SegmentsCross(b2Vec2(0, 0), b2Vec2(4, 0), b2Vec2(5, -1), b2Vec2(5, 1), &t, &crossing));
    // An end that touches the other segment is no crossing, whichever end it is and on whichever side
    // the other end lies.
    struct Touch
    {
        b2Vec2 b1, b2;
    };
    const Touch touches[] = {
        {b2Vec2(1, 0), b2Vec2(1, -3)}, {b2Vec2(1, 3), b2Vec2(1, 0)}, {b2Vec2(1, -3), b2Vec2(1, 0)},
        {b2Vec2(0, -1), b2Vec2(0, 1)}, {b2Vec2(0, 1), b2Vec2(0, -1)}, {b2Vec2(4, -1), b2Vec2(4, 1)},
        {b2Vec2(4, 1), b2Vec2(4, -1)},
    };
    for (const Touch& touch : touches)
    {
        SCOPED_TRACE(testing::Message() << touch.b1.x << "," << touch.b1.y << " " << touch.b2.x << "," << touch.b2.y);
        EXPECT_FALSE(b2SegmentsCross(b2Vec2(0, 0), b2Vec2(4, 0), touch.b1, touch.b2, &t, &crossing));
    }
    // The crossing above, walked from its other end.
    t = 0.0f;
    ASSERT_TRUE(b2SegmentsCross(b2Vec2(0, 0), b2Vec2(4, 0), b2Vec2(1, 3), b2Vec2(1, -1), &t, &crossing));
    EXPECT_NEAR(t, 0.25f, kDistanceTolerance);
    ExpectPoint(crossing, 1.0f, 0.0f);
}

b2Sweep Linear(float x0, float y0, float x1, float y1, float a0 = 0.0f, float a1 = 0.0f)
{
    b2Sweep sweep;
    sweep.localCenter.SetZero();
    sweep.c0.Set(x0, y0);
    sweep.c.Set(x1, y1);
    sweep.a0 = a0;
    sweep.a = a1;
    sweep.alpha0 = 0.0f;
    return sweep;
}

b2TOIOutput TimeOfImpactOf(const b2Shape& a, const b2Sweep& sweepA, const b2Shape& b, const b2Sweep& sweepB,
                           float tMax = 1.0f)
{
    b2TOIInput input;
    input.proxyA.Set(&a, 0);
    input.proxyB.Set(&b, 0);
    input.sweepA = sweepA;
    input.sweepB = sweepB;
    input.tMax = tMax;
    b2TOIOutput output;
    b2TimeOfImpact(&output, &input);
    return output;
}

TEST(TimeOfImpact, TheTargetKeepsASlopInsideTheSummedRadii)
{
    struct TargetCase
    {
        float radius;
        float target;
    };
    // Radii 0 and 0.01 each keep the one-slop floor; 0.05 each keep three slops inside 0.1.
    const TargetCase cases[] = {{0.0f, 0.005f}, {0.01f, 0.005f}, {0.05f, 0.085f}};
    for (const TargetCase& c : cases)
    {
        SCOPED_TRACE(c.radius);
        b2CircleShape a = Disc(c.radius), b = Disc(c.radius);
        // B runs from x = 2 through A to x = −2: the core distance is |2 − 4t|.
        b2TOIOutput output = TimeOfImpactOf(a, Linear(0, 0, 0, 0), b, Linear(2, 0, -2, 0));
        EXPECT_EQ(output.state, b2TOIOutput::e_touching);
        float distance = 2.0f - 4.0f * output.t;
        EXPECT_NEAR(distance, c.target, 0.00125f);
    }
}

TEST(TimeOfImpact, EveryOutcome)
{
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    int32_t callsBefore = b2_toiCalls;

    // Overlapping cores at the start.
    b2TOIOutput overlapped = TimeOfImpactOf(box, Linear(0, 0, 0, 0), box, Linear(0.5f, 0, 3, 0));
    EXPECT_EQ(overlapped.state, b2TOIOutput::e_overlapped);
    EXPECT_EQ(overlapped.t, 0.0f);

    // Within the target at the start: touching at 0.
    b2TOIOutput touchingAtStart = TimeOfImpactOf(box, Linear(0, 0, 0, 0), box, Linear(1.004f, 0, 3, 0));
    EXPECT_EQ(touchingAtStart.state, b2TOIOutput::e_touching);
    EXPECT_EQ(touchingAtStart.t, 0.0f);

    // Moving apart, or passing at a distance, never comes within the target.
    b2TOIOutput apart = TimeOfImpactOf(box, Linear(0, 0, 0, 0), box, Linear(2, 0, 5, 0), 0.8f);
    EXPECT_EQ(apart.state, b2TOIOutput::e_separated);
    EXPECT_EQ(apart.t, 0.8f);
    b2TOIOutput passing = TimeOfImpactOf(box, Linear(0, 0, 0, 0), box, Linear(-3, 2, 3, 2));
    EXPECT_EQ(passing.state, b2TOIOutput::e_separated);

    // Closing head on: the faces meet when the gap 3 − 1 − 8t reaches the target, skins 0.01 each.
    b2TOIOutput headOn = TimeOfImpactOf(box, Linear(0, 0, 0, 0), box, Linear(3, 0, -5, 0));
    EXPECT_EQ(headOn.state, b2TOIOutput::e_touching);
    EXPECT_NEAR(2.0f - 8.0f * headOn.t, 0.005f, 0.00125f);

    EXPECT_EQ(b2_toiCalls, callsBefore + 5);
}

TEST(TimeOfImpact, ASpinningBarIsCaughtBeforeItFirstComesWithinTheTarget)
{
    // A long bar spins a half turn about its centre while a small disc waits beside its path.
    b2PolygonShape bar;
    bar.SetAsBox(2.0f, 0.1f);
    b2CircleShape disc = Disc(0.2f);
    b2Sweep spin = Linear(0, 0, 0, 0, 0.0f, b2_pi);
    b2Sweep still = Linear(0.5f, 1.0f, 0.5f, 1.0f);
    b2TOIOutput output = TimeOfImpactOf(bar, spin, disc, still);
    ASSERT_EQ(output.state, b2TOIOutput::e_touching);
    ASSERT_GT(output.t, 0.0f);

    // At the reported time the cores are at the target distance, and never closer before it.
    b2DistanceInput input;
    input.proxyA.Set(&bar, 0);
    input.proxyB.Set(&disc, 0);
    input.useRadii = false;
    float target = b2Max(0.005f, bar.m_radius + disc.m_radius - 0.015f);
    for (int32_t i = 0; i <= 100; ++i)
    {
        float t = output.t * static_cast<float>(i) / 100.0f;
        spin.GetTransform(&input.transformA, t);
        still.GetTransform(&input.transformB, t);
        b2SimplexCache cache;
        cache.count = 0;
        b2DistanceOutput distance;
        b2Distance(&distance, &cache, &input);
        if (i < 100)
            ASSERT_GT(distance.distance, target - 0.00125f) << t;
        else
            EXPECT_NEAR(distance.distance, target, 0.00125f);
    }
}

TEST(TimeOfImpact, AnOutcomeAdvancementCannotReachIsAFailure)
{
    // Two thin bars spinning against each other many turns in one step while one drifts: the deepest
    // points keep changing faster than the push-back can follow, and the iterations run out after
    // some advance.
    b2PolygonShape barA, barB;
    barA.SetAsBox(1.33264041f, 0.05f);
    barB.SetAsBox(1.65138173f, 0.05f);
    b2Sweep spinA = Linear(0, 0, 0, 0, 0.0f, 35.0325089f);
    b2Sweep spinB = Linear(2.48815107f, -1.76832044f, 2.13085127f, -1.97917676f, 0.0f, -49.2180634f);
    int32_t iterationsBefore = b2_toiIters;
    b2TOIOutput output = TimeOfImpactOf(barA, spinA, barB, spinB);
    EXPECT_EQ(output.state, b2TOIOutput::e_failed);
    EXPECT_GT(output.t, 0.0f);
    EXPECT_LT(output.t, 1.0f);
    EXPECT_EQ(b2_toiIters - iterationsBefore, 20);
    EXPECT_GE(b2_toiMaxIters, 20);
}
} // namespace
