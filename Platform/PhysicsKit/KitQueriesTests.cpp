// Scene and geometry queries: rays, sweeps and overlaps through the engine's filter, against
// primitives, turned bodies, hulls and triangle meshes, and rays and sweeps of every length.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/Testing/KitTestFixture.h"
#include "Platform/PhysicsKit/Testing/KitTestGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace PhysicsKit;
using namespace PhysicsKitTesting;

namespace
{
// Counts the pre-filter's calls and turns away shapes whose word0 is 7.
class LayerQueryFilter final : public QueryFilterCallback
{
public:
    KitQueryHitType preFilter(const KitFilterData&, const KitShape* shape, const KitRigidActor*, uint16_t&) override
    {
        ++m_PreFilterCalls;
        return shape->getQueryFilterData().word0 == 7 ? kHitNone : kHitBlock;
    }
    KitQueryHitType postFilter(const KitFilterData&, const KitQueryHit&) override { return kHitBlock; }
    int m_PreFilterCalls = 0;
};

TEST_F(KitTest, QueriesFindTheClosestShapeThroughTheEngineFilter)
{
    KitScene* scene = MakeScene(m_Inline);
    KitShape* near = nullptr;
    KitShape* far = nullptr;
    KitShape* around = nullptr;
    StaticBox(*scene, At(0, 0, 5), Vector3f(1, 1, 1), &near);
    StaticBox(*scene, At(0, 0, 10), Vector3f(1, 1, 1), &far);
    // A box around the ray's origin: a scene ray leaves it out.
    StaticBox(*scene, At(0, 0, 0), Vector3f(1, 1, 1), &around);
    KitQueryFilterData filter;
    filter.flags = kQueryStatic | kQueryDynamic | kQueryPreFilter;
    LayerQueryFilter callback;

    KitRaycastBuffer hit;
    ASSERT_TRUE(scene->raycast(Vector3f(0, 0, 0), Vector3f(0, 0, 1), 100.0f, hit, kHitPosition | kHitNormal | kHitDistance,
                               filter, &callback));
    ASSERT_TRUE(hit.hasBlock);
    EXPECT_EQ(near, hit.block.shape);
    EXPECT_FLOAT_EQ(4.0f, hit.block.distance);
    EXPECT_FLOAT_EQ(4.0f, hit.block.position.z);
    EXPECT_FLOAT_EQ(-1.0f, hit.block.normal.z);
    EXPECT_EQ(0xFFFFFFFFu, hit.block.faceIndex);

    // The filter turns the near box away: the far one blocks; too short a ray hits nothing.
    KitFilterData skip;
    skip.word0 = 7;
    near->setQueryFilterData(skip);
    ASSERT_TRUE(scene->raycast(Vector3f(0, 0, 0), Vector3f(0, 0, 1), 100.0f, hit, kHitDistance, filter, &callback));
    EXPECT_EQ(far, hit.block.shape);
    EXPECT_FLOAT_EQ(9.0f, hit.block.distance);
    EXPECT_FALSE(scene->raycast(Vector3f(0, 0, 0), Vector3f(0, 0, 1), 8.5f, hit, kHitDistance, filter, &callback));
    EXPECT_GT(callback.m_PreFilterCalls, 0);
    // Static shapes left out by the query flags.
    filter.flags = kQueryDynamic;
    EXPECT_FALSE(scene->raycast(Vector3f(0, 0, 0), Vector3f(0, 0, 1), 100.0f, hit, kHitDistance, filter, nullptr));

    // Overlap: a box reaching into the near and the far box hits both, filter aside.
    filter.flags = kQueryStatic;
    KitOverlapHit touches[4];
    KitOverlapBuffer overlaps(touches, 4);
    ASSERT_TRUE(scene->overlap(KitBoxGeometry(Vector3f(0.5f, 0.5f, 3.0f)), At(0, 0, 7.5f), overlaps, filter, nullptr));
    const uint32_t total = overlaps.nbTouches + (overlaps.hasBlock ? 1u : 0u);
    EXPECT_EQ(2u, total);
    // A sphere just short of the near box's face touches nothing.
    EXPECT_FALSE(scene->overlap(KitSphereGeometry(0.9f), At(0, 0, 3.0f), overlaps, filter, nullptr));
    EXPECT_TRUE(scene->overlap(KitSphereGeometry(1.1f), At(0, 0, 3.0f), overlaps, filter, nullptr));
    EXPECT_EQ(near, overlaps.block.shape);
}

// Decides each hit by its shape's word0 after the exact test: 5 turned away, 6 a touch, else a block.
class VerdictPostFilter final : public QueryFilterCallback
{
public:
    KitQueryHitType preFilter(const KitFilterData&, const KitShape*, const KitRigidActor*, uint16_t&) override
    {
        return kHitBlock;
    }
    KitQueryHitType postFilter(const KitFilterData&, const KitQueryHit& hit) override
    {
        const uint32_t verdict = hit.shape->getQueryFilterData().word0;
        return verdict == 5 ? kHitNone : (verdict == 6 ? kHitTouch : kHitBlock);
    }
};

TEST_F(KitTest, ASceneRayKeepsTheNearestBlockWhateverOrderItsCandidatesComeIn)
{
    // One body's boxes along the ray in the order made, far and near mixed; each face the ray
    // meets lies 0.5 before its centre.
    KitScene* scene = MakeScene(m_Inline);
    KitRigidStatic* actor = m_Sdk->createRigidStatic(At(0, 0, 0));
    const float centres[] = {6.0f, 3.0f, 9.0f, 4.0f};
    KitShape* boxes[4] = {};
    for (int i = 0; i < 4; ++i)
    {
        boxes[i] = actor->createShape(KitBoxGeometry(Vector3f(0.5f, 0.5f, 0.25f)), *m_Material,
                                      kShapeSimulation | kShapeSceneQuery);
        boxes[i]->setLocalPose(At(0, 0, centres[i]));
    }
    scene->addActor(*actor);

    struct Case
    {
        const char* what;
        uint32_t verdicts[4];
        int block;         // index of the blocking box, -1 for none
        int touch;         // index of the one touch delivered, -1 for none
    };
    const Case cases[] = {
        {"every box blocks: the second made is nearest", {0, 0, 0, 0}, 1, -1},
        {"the nearest turned away after its test: the last made", {0, 5, 0, 0}, 3, -1},
        {"the nearest a touch: the touch before the block", {0, 6, 0, 0}, 3, 1},
        {"the last two turned away: the nearest of the first two", {0, 0, 5, 5}, 1, -1},
        {"only the first blocks", {0, 5, 5, 5}, 0, -1},
        {"every box turned away", {5, 5, 5, 5}, -1, -1},
    };
    KitQueryFilterData filter;
    filter.flags = kQueryStatic | kQueryDynamic | kQueryPostFilter;
    VerdictPostFilter callback;
    KitRaycastHit touches[4];
    // One buffer for every case, as a caller that keeps it would: a block left from the last case
    // must not show through.
    KitRaycastBuffer hits(touches, 4);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 4; ++i)
        {
            KitFilterData data;
            data.word0 = c.verdicts[i];
            boxes[i]->setQueryFilterData(data);
        }
        const bool any = scene->raycast(Vector3f(0, 0, 0), Vector3f(0, 0, 1), 100.0f, hits,
                                        kHitPosition | kHitNormal | kHitDistance, filter, &callback);
        EXPECT_EQ(c.block >= 0 || c.touch >= 0, any);
        ASSERT_EQ(c.block >= 0, hits.hasBlock);
        if (c.block >= 0)
        {
            const float distance = centres[c.block] - 0.25f;
            EXPECT_EQ(boxes[c.block], hits.block.shape);
            EXPECT_EQ(actor, hits.block.actor);
            EXPECT_FLOAT_EQ(distance, hits.block.distance);
            EXPECT_FLOAT_EQ(distance, hits.block.position.z);
            EXPECT_FLOAT_EQ(-1.0f, hits.block.normal.z);
        }
        else
        {
            EXPECT_EQ(nullptr, hits.block.shape);
            EXPECT_EQ(nullptr, hits.block.actor);
        }
        ASSERT_EQ(c.touch >= 0 ? 1u : 0u, hits.nbTouches);
        if (c.touch >= 0)
        {
            EXPECT_EQ(boxes[c.touch], touches[0].shape);
            EXPECT_FLOAT_EQ(centres[c.touch] - 0.25f, touches[0].distance);
        }
    }
    scene->release();
}

// Keeps what it is handed, counting the hand-overs; each hand-over asks for more.
struct CountingRayTouches final : KitRaycastCallback
{
    CountingRayTouches(KitRaycastHit* buffer, uint32_t capacity) : KitRaycastCallback(buffer, capacity) {}
    bool processTouches(const KitRaycastHit* hits, uint32_t count) override
    {
        handed.insert(handed.end(), hits, hits + count);
        ++handOvers;
        return true;
    }
    std::vector<KitRaycastHit> handed;
    int handOvers = 0;
};

// Two touches before a block on a ray: a callback without touch storage, or with storage of no
// size, gets the block alone, and nothing written into or handed over from a buffer it has not
// got; storage for one hands the first touch over when the second comes, storage for both keeps
// both.
TEST_F(KitTest, ARaysTouchesGoOnlyWhereTheCallbackHasRoomForThem)
{
    KitScene* scene = MakeScene(m_Inline);
    KitRigidStatic* actor = m_Sdk->createRigidStatic(At(0, 0, 0));
    const float centres[] = {3.0f, 4.0f, 6.0f};
    const uint32_t verdicts[] = {6, 6, 0};
    KitShape* boxes[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        boxes[i] = actor->createShape(KitBoxGeometry(Vector3f(0.5f, 0.5f, 0.25f)), *m_Material,
                                      kShapeSimulation | kShapeSceneQuery);
        boxes[i]->setLocalPose(At(0, 0, centres[i]));
        KitFilterData data;
        data.word0 = verdicts[i];
        boxes[i]->setQueryFilterData(data);
    }
    scene->addActor(*actor);
    KitQueryFilterData filter;
    filter.flags = kQueryStatic | kQueryPostFilter;
    VerdictPostFilter verdict;
    const struct
    {
        const char* name;
        bool storage;
        uint32_t capacity;
        uint32_t kept;
        int handOvers;
    } cases[] = {
        {"no storage, no capacity", false, 0, 0, 0},
        {"no storage, a capacity of 2", false, 2, 0, 0},
        {"storage, no capacity", true, 0, 0, 0},
        {"storage for one", true, 1, 1, 1},
        {"storage for both", true, 2, 2, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitRaycastHit storage[3];
        for (KitRaycastHit& hit : storage)
            hit.distance = -1.0f;
        CountingRayTouches hits(c.storage ? storage : nullptr, c.capacity);
        ASSERT_TRUE(scene->raycast(Vector3f(0, 0, 0), Vector3f(0, 0, 1), 100.0f, hits, kHitDistance, filter, &verdict));
        ASSERT_TRUE(hits.hasBlock);
        EXPECT_EQ(boxes[2], hits.block.shape);
        ASSERT_EQ(c.kept, hits.nbTouches);
        EXPECT_EQ(c.handOvers, hits.handOvers);
        // Handed over, then kept: the touches in the ray's order.
        std::vector<const KitShape*> seen;
        for (const KitRaycastHit& hit : hits.handed)
            seen.push_back(hit.shape);
        for (uint32_t i = 0; i < hits.nbTouches; ++i)
            seen.push_back(storage[i].shape);
        const std::vector<const KitShape*> expected(boxes, boxes + (c.kept + c.handOvers));
        EXPECT_EQ(expected, seen);
        for (uint32_t i = c.kept; i < 3; ++i)
            EXPECT_EQ(-1.0f, storage[i].distance) << i;
    }
    scene->release();
}

// A query that asks for no block makes every hit of a ray a touch: through boxes at z 5 and 10 it
// has no block and both touches, nearest first; asked for any hit as well, it answers its first
// hit as the block, as any-hit queries do, and no touches.
TEST_F(KitTest, ARayThatAsksForNoBlockTouchesEveryShapeUnlessItAsksForAnyHit)
{
    KitScene* scene = MakeScene(m_Inline);
    KitShape* near = nullptr;
    KitShape* far = nullptr;
    StaticBox(*scene, At(0, 0, 5), Vector3f(1, 1, 1), &near);
    StaticBox(*scene, At(0, 0, 10), Vector3f(1, 1, 1), &far);
    KitQueryFilterData filter;
    filter.flags = kQueryStatic | kQueryNoBlock;
    KitRaycastHit touches[4];
    KitRaycastBuffer hits(touches, 4);
    ASSERT_TRUE(scene->raycast(Vector3f(0, 0, 0), Vector3f(0, 0, 1), 100.0f, hits, kHitDistance, filter, nullptr));
    EXPECT_FALSE(hits.hasBlock);
    ASSERT_EQ(2u, hits.nbTouches);
    EXPECT_EQ(near, touches[0].shape);
    EXPECT_NEAR(4.0f, touches[0].distance, 1e-5f);
    EXPECT_EQ(far, touches[1].shape);
    EXPECT_NEAR(9.0f, touches[1].distance, 1e-5f);

    filter.flags = kQueryStatic | kQueryNoBlock | kQueryAnyHit;
    KitRaycastBuffer any(touches, 4);
    ASSERT_TRUE(scene->raycast(Vector3f(0, 0, 0), Vector3f(0, 0, 1), 100.0f, any, kHitDistance, filter, nullptr));
    EXPECT_TRUE(any.hasBlock);
    EXPECT_EQ(0u, any.nbTouches);
    scene->release();
}

// A ray of length 0 is a ray that meets nothing, not bad input; one of a negative length or not a
// number is refused with a report.
TEST_F(KitTest, ARayOfLengthZeroMeetsNothingAndANegativeOneIsRefused)
{
    KitScene* scene = MakeScene(m_Inline);
    StaticBox(*scene, At(0, 0, 5), Vector3f(1, 1, 1));
    KitQueryFilterData filter;
    filter.flags = kQueryStatic;
    const struct
    {
        float length;
        bool refused;
    } cases[] = {{0.0f, false}, {-0.001f, true}, {-1.0f, true}, {std::numeric_limits<float>::quiet_NaN(), true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.length);
        m_Errors.m_Codes.clear();
        KitRaycastBuffer hits;
        EXPECT_FALSE(scene->raycast(Vector3f(0, 0, 0), Vector3f(0, 0, 1), c.length, hits, kHitDistance, filter, nullptr));
        EXPECT_FALSE(hits.hasBlock);
        EXPECT_EQ(c.refused ? 1u : 0u, m_Errors.m_Codes.size());
    }
    // Long enough, the same ray meets the box.
    KitRaycastBuffer hits;
    EXPECT_TRUE(scene->raycast(Vector3f(0, 0, 0), Vector3f(0, 0, 1), 4.5f, hits, kHitDistance, filter, nullptr));
    EXPECT_TRUE(hits.hasBlock);
    scene->release();
}

TEST_F(KitTest, ASceneRayMeetsATurnedBodysBoxWhereItsTurnPutsIt)
{
    // A box long along z, at 5 on the ray: unturned its near face is at 3, a quarter turn about y
    // lays it across the ray with its face at 4.5.
    KitScene* scene = MakeScene(m_Inline);
    const float half = std::sqrt(0.5f);
    const KitPose turned(Vector3f(0, 0, 5), Quaternionf(0.0f, half, 0.0f, half));
    KitShape* unturnedBox = nullptr;
    KitShape* turnedBox = nullptr;
    KitRigidStatic* unturned = StaticBox(*scene, At(0, 0, 5), Vector3f(0.5f, 0.5f, 2.0f), &unturnedBox);
    KitRigidStatic* across = StaticBox(*scene, turned, Vector3f(0.5f, 0.5f, 2.0f), &turnedBox);
    const KitPose read = across->getGlobalPose();
    EXPECT_NEAR(half, read.q.y, 1e-6f);
    EXPECT_NEAR(half, read.q.w, 1e-6f);
    EXPECT_EQ(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), unturned->getGlobalPose().q);

    KitQueryFilterData filter;
    filter.flags = kQueryStatic;
    KitRaycastBuffer hit;
    ASSERT_TRUE(scene->raycast(Vector3f(0, 0, 0), Vector3f(0, 0, 1), 100.0f, hit, kHitDistance | kHitNormal, filter,
                               nullptr));
    EXPECT_EQ(unturnedBox, hit.block.shape);
    EXPECT_FLOAT_EQ(3.0f, hit.block.distance);
    scene->removeActor(*unturned);
    ASSERT_TRUE(scene->raycast(Vector3f(0, 0, 0), Vector3f(0, 0, 1), 100.0f, hit, kHitDistance | kHitNormal, filter,
                               nullptr));
    EXPECT_EQ(turnedBox, hit.block.shape);
    EXPECT_NEAR(4.5f, hit.block.distance, 1e-5f);
    EXPECT_NEAR(-1.0f, hit.block.normal.z, 1e-5f);
    unturned->release();
    scene->release();
}

TEST_F(KitTest, AnAxisBoxOverlapTrustsBoundsOnlyWhenTheyLieWhollyInside)
{
    KitScene* scene = MakeScene(m_Inline);
    KitShape* inside = nullptr;
    KitShape* corner = nullptr;
    KitShape* edge = nullptr;
    StaticBox(*scene, At(0.2f, 0, -0.3f), Vector3f(0.2f, 0.2f, 0.2f), &inside);
    // Turned 45 degrees about y near the query's corner: its bounds reach in, the box does not.
    const float s = 0.38268343f;
    const float c = 0.92387953f;
    StaticBox(*scene, KitPose(Vector3f(1.6f, 0, 1.6f), Quaternionf(0, s, 0, c)), Vector3f(0.5f, 0.5f, 0.5f), &corner);
    // Across the query's face: overlapping, though not inside.
    StaticBox(*scene, At(-1.2f, 0, 0), Vector3f(0.5f, 0.5f, 0.5f), &edge);
    KitRigidDynamic* moved = DynamicBox(*scene, At(0, 0, 0.5f), Vector3f(0.1f, 0.1f, 0.1f));
    // A body moved out after it was placed is judged where it is now.
    moved->setGlobalPose(At(5, 0, 5), false);

    KitQueryFilterData filter;
    filter.flags = kQueryStatic | kQueryDynamic;
    KitOverlapHit touches[8];
    struct QueryCase
    {
        Quaternionf rotation;
    };
    // The same answer along the axes (bounds trusted) and turned a little (exact tests only).
    for (const QueryCase& q : {QueryCase{Quaternionf(0, 0, 0, 1)}, QueryCase{Quaternionf(0, 0.0001f, 0, 1)}})
    {
        KitOverlapBuffer overlaps(touches, 8);
        ASSERT_TRUE(scene->overlap(KitBoxGeometry(Vector3f(1, 1, 1)), KitPose(Vector3f(0, 0, 0), Normalize(q.rotation)),
                                   overlaps, filter, nullptr));
        std::vector<const KitShape*> found;
        if (overlaps.hasBlock)
            found.push_back(overlaps.block.shape);
        for (uint32_t i = 0; i < overlaps.nbTouches; ++i)
            found.push_back(touches[i].shape);
        EXPECT_EQ(2u, found.size());
        EXPECT_NE(found.end(), std::find(found.begin(), found.end(), inside));
        EXPECT_NE(found.end(), std::find(found.begin(), found.end(), edge));
        EXPECT_EQ(found.end(), std::find(found.begin(), found.end(), corner));
    }
}

// A sphere that just touches a box overlaps it: a sphere of radius 0.5 whose centre stands 0.5 from
// the face of a box of half-size 1 (at x 1.5), or 0.5 from its edge along z (at (1.5, 1, 0)),
// meets it, and the same sphere a hair further off (1/1024) does not. The box also turned half
// round about y, so that its frame is not the world's while every coordinate stays exact.
TEST_F(KitTest, ASphereJustTouchingABoxOverlapsItAndOneAHairOffDoesNot)
{
    const float hair = 1.0f / 1024.0f;
    const struct
    {
        const char* name;
        Vector3f centre; // in the box's frame
        bool overlaps;
    } cases[] = {
        {"on the +x face", Vector3f(1.5f, 0, 0), true},
        {"a hair off the +x face", Vector3f(1.5f + hair, 0, 0), false},
        {"on the -y face", Vector3f(0, -1.5f, 0.25f), true},
        {"a hair off the -y face", Vector3f(0, -1.5f - hair, 0.25f), false},
        {"on the +x, +y edge", Vector3f(1.5f, 1, 0), true},
        {"a hair off the +x, +y edge", Vector3f(1.5f + hair, 1, 0), false},
    };
    for (int turned = 0; turned < 2; ++turned)
    {
        const KitPose boxPose = turned ? KitPose(Vector3f(4, 0, 0), Quaternionf(0, 1, 0, 0)) : At(4, 0, 0);
        KitScene* scene = MakeScene(m_Inline);
        StaticBox(*scene, boxPose, Vector3f(1, 1, 1));
        KitQueryFilterData filter;
        filter.flags = kQueryStatic;
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.name << (turned ? ", turned" : ""));
            KitOverlapHit touches[2];
            KitOverlapBuffer overlaps(touches, 2);
            const Vector3f centre = boxPose.transform(c.centre);
            scene->overlap(KitSphereGeometry(0.5f), At(centre.x, centre.y, centre.z), overlaps, filter, nullptr);
            EXPECT_EQ(c.overlaps, overlaps.hasAnyHits());
        }
        scene->release();
    }
}

// Two boxes along the axes that touch face to face overlap, and two a hair apart (1/1024) do not,
// however large they are: a query of a slab two kilometres across and a unit thick at the origin
// over the floor of a level, a slab of the same size, whose body also holds a wall at the far end
// rising past the query, so that the body's bounds take the query in and the shapes decide.
TEST_F(KitTest, BoxesAlongTheAxesOverlapWhenTheirFacesTouchAndNotAHairApart)
{
    const float hair = 1.0f / 1024.0f;
    const Vector3f slab(1000.0f, 0.5f, 1000.0f);
    KitQueryFilterData filter;
    filter.flags = kQueryStatic;
    for (const float gap : {0.0f, hair})
    {
        SCOPED_TRACE(testing::Message() << "gap " << gap);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidStatic* level = m_Sdk->createRigidStatic(At(0, -1.0f - gap, 0));
        level->createShape(KitBoxGeometry(slab), *m_Material, kShapeSimulation | kShapeSceneQuery);
        KitShape* wall =
            level->createShape(KitBoxGeometry(Vector3f(0.5f, 10.0f, 1000.0f)), *m_Material, kShapeSimulation | kShapeSceneQuery);
        wall->setLocalPose(At(1010.0f, 10.0f, 0));
        scene->addActor(*level);
        KitOverlapHit touches[2];
        KitOverlapBuffer overlaps(touches, 2);
        scene->overlap(KitBoxGeometry(slab), At(0, 0, 0), overlaps, filter, nullptr);
        EXPECT_EQ(gap == 0.0f, overlaps.hasAnyHits());
        scene->release();
    }
}

TEST_F(KitTest, GeometryQueriesHitPrimitivesExactly)
{
    struct Case
    {
        const char* name;
        KitGeometryHolder geometry;
        Vector3f origin;
        float distance;
        Vector3f normal;
    };
    const KitPose pose = At(0, 0, 10);
    const Case cases[] = {
        {"sphere", KitGeometryHolder(KitSphereGeometry(2.0f)), Vector3f(0, 0, 0), 8.0f, Vector3f(0, 0, -1)},
        {"box", KitGeometryHolder(KitBoxGeometry(Vector3f(1, 1, 3))), Vector3f(0, 0, 0), 7.0f, Vector3f(0, 0, -1)},
        // A capsule along x met on its side, and at its rounded end.
        {"capsule side", KitGeometryHolder(KitCapsuleGeometry(1.0f, 2.0f)), Vector3f(0, 0, 0), 9.0f, Vector3f(0, 0, -1)},
        {"capsule end", KitGeometryHolder(KitCapsuleGeometry(1.0f, 2.0f)), Vector3f(-2.0f, 0, 0), 9.0f, Vector3f(0, 0, -1)},
        // From inside a solid shape: distance 0.
        {"inside", KitGeometryHolder(KitSphereGeometry(2.0f)), Vector3f(0, 0, 9.5f), 0.0f, Vector3f(0, 0, -1)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitRaycastHit hit;
        ASSERT_EQ(1u, RaycastGeometry(c.origin, Vector3f(0, 0, 1), c.geometry.any(), pose, 100.0f, kHitDistance, 1, &hit));
        EXPECT_NEAR(c.distance, hit.distance, 1e-5f);
        EXPECT_NEAR(c.normal.z, hit.normal.z, 1e-5f);
    }
    KitRaycastHit miss;
    EXPECT_EQ(0u, RaycastGeometry(Vector3f(3.5f, 0, 0), Vector3f(0, 0, 1), KitCapsuleGeometry(1.0f, 2.0f), pose, 100.0f,
                                  kHitDistance, 1, &miss));
    EXPECT_EQ(0u, RaycastGeometry(Vector3f(0, 0, 0), Vector3f(0, 0, 1), KitSphereGeometry(2.0f), pose, 7.9f,
                                  kHitDistance, 1, &miss));

    // Bounds of a box turned 90 degrees about y swap x and z, grown about the centre.
    const float s = std::sqrt(0.5f);
    const KitBounds bounds = GetWorldBounds(KitBoxGeometry(Vector3f(1, 2, 3)),
                                            KitPose(Vector3f(10, 0, 0), Quaternionf(0, s, 0, s)), 2.0f);
    EXPECT_NEAR(4.0f, bounds.minimum.x, 1e-4f);
    EXPECT_NEAR(16.0f, bounds.maximum.x, 1e-4f);
    EXPECT_NEAR(-4.0f, bounds.minimum.y, 1e-4f);
    EXPECT_NEAR(2.0f, bounds.maximum.z, 1e-4f);
}

// A capsule of radius 0.5 and half-height 2 along its x holds every point within 0.5 of its core
// segment, not only those about its middle: a ray that starts inside it anywhere, by one end of
// the core or in a cap, answers distance 0 where it starts; one that starts a little outside meets
// the surface. Both on a capsule along the world's x and on one turned a quarter about z.
TEST_F(KitTest, ARayThatStartsInsideACapsuleAnywhereAnswersDistanceZero)
{
    const KitCapsuleGeometry capsule(0.5f, 2.0f);
    const float s = std::sqrt(0.5f);
    const KitPose poses[] = {At(0, 0, 10), KitPose(Vector3f(3, 1, 10), Quaternionf(0, 0, s, s))};
    struct Case
    {
        const char* name;
        Vector3f start;     // in the capsule's frame
        Vector3f direction; // likewise
        bool inside;
        float distance; // to the surface, for a start outside
    };
    const Case cases[] = {
        {"in the core's reach by its +x end", Vector3f(1.8f, 0.3f, 0), Vector3f(0, 0, 1), true, 0.0f},
        {"in the core's reach by its -x end", Vector3f(-1.9f, 0, -0.4f), Vector3f(0, 1, 0), true, 0.0f},
        {"in the +x cap", Vector3f(2.3f, 0.2f, 0), Vector3f(0, 0, 1), true, 0.0f},
        {"in the -x cap", Vector3f(-2.4f, 0, 0.2f), Vector3f(1, 0, 0), true, 0.0f},
        {"beside the core's +x end", Vector3f(1.8f, 0.6f, 0), Vector3f(0, -1, 0), false, 0.1f},
        {"past the +x cap", Vector3f(2.55f, 0, 0), Vector3f(-1, 0, 0), false, 0.05f},
        {"past the -x cap", Vector3f(-2.6f, 0, 0), Vector3f(1, 0, 0), false, 0.1f},
    };
    for (int turned = 0; turned < 2; ++turned)
    {
        const KitPose& pose = poses[turned];
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.name << (turned ? ", turned" : ""));
            const Vector3f origin = pose.transform(c.start);
            const Vector3f direction = pose.transform(c.direction) - pose.p;
            KitRaycastHit hit;
            ASSERT_EQ(1u, RaycastGeometry(origin, direction, capsule, pose, 100.0f,
                                          kHitPosition | kHitNormal | kHitDistance, 1, &hit));
            EXPECT_NEAR(c.distance, hit.distance, 1e-4f);
            if (c.inside)
            {
                EXPECT_EQ(0.0f, hit.distance);
                EXPECT_NEAR(origin.x, hit.position.x, 1e-5f);
                EXPECT_NEAR(origin.y, hit.position.y, 1e-5f);
                EXPECT_NEAR(origin.z, hit.position.z, 1e-5f);
            }
        }
    }
}

// A scene ray passes over a shape it starts inside: from inside a capsule (radius 0.5, half-height
// 2 along x, at the origin), by the end of its core or in its cap, the ray along z meets the box
// behind it, whose face stands at z 4; from outside the capsule it meets the capsule itself, at
// z -0.4 where the ray's line at 0.3 from the core leaves the surface (0.4 = sqrt(0.25 - 0.09)).
TEST_F(KitTest, ASceneRayPassesOverACapsuleItStartsInsideAnywhere)
{
    KitScene* scene = MakeScene(m_Inline);
    KitShape* capsule = StaticShape(*scene, At(0, 0, 0), KitCapsuleGeometry(0.5f, 2.0f), kShapeSceneQuery);
    KitShape* box = nullptr;
    StaticBox(*scene, At(1.8f, 0, 5), Vector3f(1, 1, 1), &box);
    struct Case
    {
        const char* name;
        Vector3f start;
        const KitShape* met;
        float distance;
    };
    const Case cases[] = {
        {"inside, by the core's end", Vector3f(1.8f, 0.3f, 0), box, 4.0f},
        {"inside, in the cap", Vector3f(2.3f, 0.2f, 0), box, 4.0f},
        {"outside, a little before the surface", Vector3f(1.8f, 0.3f, -0.45f), capsule, 0.05f},
        {"outside, far before it", Vector3f(1.8f, 0.3f, -3), capsule, 2.6f},
    };
    KitQueryFilterData filter;
    filter.flags = kQueryStatic;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitRaycastBuffer hits;
        ASSERT_TRUE(scene->raycast(c.start, Vector3f(0, 0, 1), 100.0f, hits, kHitDistance, filter, nullptr));
        ASSERT_TRUE(hits.hasBlock);
        EXPECT_EQ(c.met, hits.block.shape);
        EXPECT_NEAR(c.distance, hits.block.distance, 1e-4f);
    }
    scene->release();
}

struct SweepTouches final : KitSweepCallback
{
    SweepTouches() : KitSweepCallback(batch, 2) {}
    bool processTouches(const KitSweepHit* hits, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
            seen.push_back(hits[i]);
        ++batches;
        return true;
    }
    KitSweepHit batch[2];
    std::vector<KitSweepHit> seen;
    int batches = 0;
};

TEST_F(KitTest, SweptShapesMeetWhatLiesAheadAndWhatTheyStartIn)
{
    KitScene* scene = MakeScene(m_Inline);
    KitShape* around = nullptr;
    KitShape* ahead = nullptr;
    KitShape* beside = nullptr;
    StaticBox(*scene, At(0, 0, 0), Vector3f(1, 1, 1), &around);
    StaticBox(*scene, At(0, 0, 5), Vector3f(1, 1, 1), &ahead);
    StaticBox(*scene, At(2.5f, 0, 5), Vector3f(0.5f, 0.5f, 0.5f), &beside);
    KitQueryFilterData filter;
    filter.flags = kQueryStatic | kQueryDynamic;
    const uint16_t flags = kHitPosition | kHitNormal | kHitDistance;

    // Each shape kind reaches the face at z = 4 when its front does.
    struct Case
    {
        const char* what;
        KitGeometryHolder geometry;
        float front;
    };
    const Case cases[] = {
        {"sphere", KitGeometryHolder(KitSphereGeometry(0.5f)), 0.5f},
        {"box", KitGeometryHolder(KitBoxGeometry(Vector3f(0.25f, 0.25f, 0.25f))), 0.25f},
        // A capsule along x, crosswise to the motion: its radius leads.
        {"capsule", KitGeometryHolder(KitCapsuleGeometry(0.3f, 0.5f)), 0.3f},
    };
    for (const Case& c : cases)
    {
        SweepTouches touches;
        ASSERT_TRUE(scene->sweep(c.geometry.any(), At(0, 0, -3), Vector3f(0, 0, 1), 100.0f, touches, flags, filter,
                                 nullptr))
            << c.what;
        ASSERT_TRUE(touches.hasBlock) << c.what;
        EXPECT_EQ(around, touches.block.shape) << c.what;
        EXPECT_NEAR(2.0f - c.front, touches.block.distance, 1e-3f) << c.what;
        EXPECT_NEAR(-1.0f, touches.block.position.z, 1e-3f) << c.what;
        EXPECT_NEAR(-1.0f, touches.block.normal.z, 1e-3f) << c.what;
    }

    // Started inside: distance 0 against the motion; every hit a touch, delivered in full batches
    // and the rest left in the buffer.
    filter.flags = kQueryStatic | kQueryNoBlock;
    SweepTouches touches;
    ASSERT_TRUE(scene->sweep(KitBoxGeometry(Vector3f(1.25f, 0.25f, 0.25f)), At(1, 0, 0), Vector3f(0, 0, 1), 1e38f, touches,
                             flags, filter, nullptr));
    EXPECT_FALSE(touches.hasBlock);
    EXPECT_EQ(1, touches.batches);
    for (uint32_t i = 0; i < touches.nbTouches; ++i)
        touches.seen.push_back(touches.batch[i]);
    ASSERT_EQ(3u, touches.seen.size());
    EXPECT_EQ(around, touches.seen[0].shape);
    EXPECT_EQ(0.0f, touches.seen[0].distance);
    EXPECT_FLOAT_EQ(-1.0f, touches.seen[0].normal.z);
    EXPECT_EQ(ahead, touches.seen[1].shape);
    EXPECT_NEAR(3.75f, touches.seen[1].distance, 1e-3f);
    EXPECT_EQ(beside, touches.seen[2].shape);
    EXPECT_NEAR(4.25f, touches.seen[2].distance, 1e-3f);

    // Too short, or bad input: nothing.
    filter.flags = kQueryStatic;
    KitSweepBuffer single;
    EXPECT_FALSE(scene->sweep(KitSphereGeometry(0.5f), At(0, 0, -3), Vector3f(0, 0, 1), 1.0f, single, flags, filter,
                              nullptr));
    const size_t errors = m_Errors.m_Codes.size();
    EXPECT_FALSE(scene->sweep(KitSphereGeometry(0.5f), At(0, 0, -3), Vector3f(0, 0, 1), -1.0f, single, flags, filter,
                              nullptr));
    EXPECT_EQ(errors + 1, m_Errors.m_Codes.size());
    scene->release();
}

TEST_F(KitTest, ABodySweepsEveryShapeAndTheFilterDecidesAboutItsOwn)
{
    KitScene* scene = MakeScene(m_Inline);
    KitShape* wall = nullptr;
    StaticBox(*scene, At(10, 0, 0), Vector3f(1, 5, 5), &wall);
    KitRigidDynamic* body = DynamicBox(*scene, At(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    // A second shape reaching further ahead meets the wall first.
    KitShape* nose = body->createShape(KitSphereGeometry(0.5f), *m_Material, kShapeSimulation | kShapeSceneQuery);
    ASSERT_TRUE(nose->setLocalPose(At(2, 0, 0)));
    KitQueryFilterData filter;
    filter.flags = kQueryStatic | kQueryDynamic;

    KitSweepHit closest;
    uint32_t shapeIndex = 99;
    ASSERT_TRUE(LinearSweepSingle(*body, *scene, Vector3f(1, 0, 0), 100.0f, kHitDistance, closest, shapeIndex, filter,
                                  nullptr));
    // Without a filter the body meets its own shapes where it starts.
    EXPECT_EQ(0.0f, closest.distance);

    filter.flags = kQueryStatic;
    ASSERT_TRUE(LinearSweepSingle(*body, *scene, Vector3f(1, 0, 0), 100.0f, kHitDistance, closest, shapeIndex, filter,
                                  nullptr));
    EXPECT_EQ(wall, closest.shape);
    EXPECT_EQ(1u, shapeIndex);
    EXPECT_NEAR(6.5f, closest.distance, 1e-3f);

    filter.flags = kQueryStatic | kQueryNoBlock;
    KitSweepHit touches[1];
    uint32_t indices[1] = {};
    KitSweepHit block;
    int32_t blockIndex = 5;
    bool overflow = false;
    EXPECT_EQ(1u, LinearSweepMultiple(*body, *scene, Vector3f(1, 0, 0), 100.0f, kHitDistance, touches, indices, 1, block,
                                      blockIndex, overflow, filter, nullptr));
    EXPECT_TRUE(overflow);
    EXPECT_EQ(-1, blockIndex);
    EXPECT_EQ(wall, touches[0].shape);
    scene->release();
}

// A sphere swept against a resting geometry: where it first touches from outside, and the
// shortest way out when it starts inside, which the solver's own casts would not report.
TEST(KitGeometryQuery, SweepFindsTheFirstTouchAndTheWayOutOfAStartInside)
{
    const Quaternionf kIdentity(0.0f, 0.0f, 0.0f, 1.0f);
    const KitSphereGeometry sphere(0.5f);
    const KitBoxGeometry box(Vector3f(2.0f, 1.0f, 2.0f));
    const KitPose boxPose(Vector3f(0.0f, -1.0f, 0.0f), kIdentity);
    const Vector3f down(0.0f, -1.0f, 0.0f);
    const uint16_t withWayOut = kHitPosition | kHitNormal | kHitDistance | kHitMinimumTranslation;

    KitSweepHit hit;
    ASSERT_TRUE(KitGeometryQuery::sweep(down, 10.0f, sphere, KitPose(Vector3f(0.0f, 5.0f, 0.0f), kIdentity), box,
                                        boxPose, hit, withWayOut));
    EXPECT_NEAR(4.5f, hit.distance, 1e-3f);
    EXPECT_NEAR(0.0f, hit.position.y, 1e-3f);
    EXPECT_NEAR(1.0f, hit.normal.y, 1e-4f);

    KitSweepHit shortOfIt;
    EXPECT_FALSE(KitGeometryQuery::sweep(down, 4.0f, sphere, KitPose(Vector3f(0.0f, 5.0f, 0.0f), kIdentity), box,
                                         boxPose, shortOfIt, withWayOut));

    // Centre 0.25 below the top face: the way out is straight up, to the face above the centre,
    // however the sphere is turned (the solver answers the way out in the mover's own frame).
    const float s = std::sqrt(0.5f);
    const struct
    {
        const char* name;
        Quaternionf turn;
    } turns[] = {{"unturned", kIdentity}, {"a quarter about x", Quaternionf(s, 0, 0, s)},
                 {"a half about z", Quaternionf(0, 0, 1, 0)}};
    for (const auto& turn : turns)
    {
        SCOPED_TRACE(turn.name);
        KitSweepHit inside;
        ASSERT_TRUE(KitGeometryQuery::sweep(down, 1.0f, sphere, KitPose(Vector3f(0.5f, -0.25f, 0.0f), turn.turn), box,
                                            boxPose, inside, withWayOut));
        EXPECT_EQ(0.0f, inside.distance);
        EXPECT_NEAR(1.0f, inside.normal.y, 1e-3f);
        EXPECT_NEAR(0.0f, inside.position.y, 1e-3f);
        EXPECT_NEAR(0.5f, inside.position.x, 1e-2f);
    }

    // Without the flag a start inside still hits at 0, against the motion.
    KitSweepHit plain;
    ASSERT_TRUE(KitGeometryQuery::sweep(Vector3f(1.0f, 0.0f, 0.0f), 1.0f, sphere,
                                        KitPose(Vector3f(0.5f, -0.25f, 0.0f), kIdentity), box, boxPose, plain));
    EXPECT_EQ(0.0f, plain.distance);
    EXPECT_NEAR(-1.0f, plain.normal.x, 1e-6f);
}

// A ray onto a triangle mesh answers where in the struck triangle it landed when it asks for it:
// the point is (1 - u - v) of the triangle's first corner, u of its second and v of its third, at the
// mesh's scale and pose; without the flag, and on other shapes, (0, 0).
TEST_F(KitTest, RaysOntoATriangleMeshAnswerTheBarycentricPlaceInTheirTriangle)
{
    KitTriangleMesh* square = CookGroundSquare(*m_Sdk);
    ASSERT_NE(nullptr, square);
    const KitTriangleMeshGeometry ground(square, KitMeshScale(Vector3f(5, 1, 5)));
    const KitPose pose = At(2, 1, 0);
    const struct
    {
        const char* name;
        Vector3f origin;
        uint16_t flags;
        uint32_t faceIndex;
        float u;
        float v;
    } cases[] = {
        // Local (2.5, -2.5) in the corners (-5, -5), (5, 5), (5, -5); (-2.5, 2.5) in (-5, -5), (-5, 5), (5, 5).
        {"first triangle", Vector3f(4.5f, 5, -2.5f), kHitUV, 0u, 0.25f, 0.5f},
        {"second triangle", Vector3f(-0.5f, 5, 2.5f), kHitUV, 1u, 0.5f, 0.25f},
        {"not asked", Vector3f(4.5f, 5, -2.5f), 0, 0u, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitRaycastHit hit;
        ASSERT_EQ(1u, RaycastGeometry(c.origin, Vector3f(0, -1, 0), ground, pose, 100.0f,
                                      static_cast<uint16_t>(kHitDistance | c.flags), 1, &hit));
        EXPECT_EQ(c.faceIndex, hit.faceIndex);
        EXPECT_NEAR(c.u, hit.u, 1e-5f);
        EXPECT_NEAR(c.v, hit.v, 1e-5f);
    }
    KitRaycastHit sphereHit;
    ASSERT_EQ(1u, RaycastGeometry(Vector3f(0, 5, 0), Vector3f(0, -1, 0), KitSphereGeometry(1.0f), At(0, 0, 0), 100.0f,
                                  kHitDistance | kHitUV, 1, &sphereHit));
    EXPECT_EQ(0.0f, sphereHit.u);
    EXPECT_EQ(0.0f, sphereHit.v);
    square->release();
}

// Sweeps towards a triangle mesh meet its nearest triangle, at the mesh's scale and pose, and
// pass beside it when the motion clears its scaled extent.
// A sweep meets a long thin triangle anywhere over it, however far from the triangle's middle: a
// small sphere dropped over the triangle (0, 0, 0), (10, 0, 0), (0, 0, 1) near its far corner, some
// 4.7 from its centre and farther than two of its corners are from it, lands on it after 3 - 0.05;
// dropped just past its long edge, it falls by.
// A ray names the triangle it hits on a triangle mesh, on either of the ground square's two, and no
// face (0xFFFFFFFF) on a convex hull or a box, which have no triangles to name.
TEST_F(KitTest, AGeometryRayNamesTheTriangleItHitsOnlyOnATriangleMesh)
{
    KitTriangleMesh* square = CookGroundSquare(*m_Sdk);
    KitConvexMesh* hull = CookUnitCubeHull(*m_Sdk);
    ASSERT_NE(nullptr, square);
    ASSERT_NE(nullptr, hull);
    const KitTriangleMeshGeometry ground(square, KitMeshScale());
    const KitConvexMeshGeometry cube(hull, KitMeshScale());
    const KitBoxGeometry box(Vector3f(0.5f, 0.5f, 0.5f));
    const struct
    {
        const char* name;
        const KitGeometry* geometry;
        float x;
        float z;
        float distance;
        uint32_t face;
    } cases[] = {
        {"the square's first triangle", &ground, 0.5f, -0.5f, 3.0f, 0u},
        {"the square's second triangle", &ground, -0.5f, 0.5f, 3.0f, 1u},
        {"a convex hull", &cube, 0.2f, 0.1f, 2.5f, 0xFFFFFFFFu},
        {"a box", &box, 0.2f, 0.1f, 2.5f, 0xFFFFFFFFu},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitRaycastHit hit;
        ASSERT_EQ(1u, RaycastGeometry(Vector3f(c.x, 3, c.z), Vector3f(0, -1, 0), *c.geometry, KitPose(), 10.0f,
                                      kHitPosition | kHitNormal | kHitDistance, 1, &hit));
        // Within the hull's margin of a thousandth, which lies outside its points.
        EXPECT_NEAR(c.distance, hit.distance, 2e-3f);
        EXPECT_EQ(c.face, hit.faceIndex);
    }
    square->release();
    hull->release();
}

TEST_F(KitTest, ASweepMeetsALongTriangleFarFromItsMiddle)
{
    KitCooking* cooking = CreateCooking(kKitVersion, *m_Sdk, KitCookingParams(m_Sdk->getTolerancesScale()));
    ASSERT_NE(nullptr, cooking);
    const Vector3f points[] = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(10, 0, 0)};
    const uint16_t triangles[] = {0, 1, 2};
    KitTriangleMeshDesc desc;
    desc.points = KitBoundedData{3, uint32_t(sizeof(Vector3f)), points};
    desc.triangles = KitBoundedData{1, 3 * uint32_t(sizeof(uint16_t)), triangles};
    desc.flags = kMesh16BitIndices;
    ByteBuffer bytes;
    ASSERT_TRUE(cooking->cookTriangleMesh(desc, bytes));
    cooking->release();
    KitTriangleMesh* sliver = m_Sdk->createTriangleMesh(bytes);
    ASSERT_NE(nullptr, sliver);
    const Quaternionf kIdentity(0.0f, 0.0f, 0.0f, 1.0f);
    const KitTriangleMeshGeometry geometry(sliver, KitMeshScale());
    const KitSphereGeometry sphere(0.05f);
    const struct
    {
        Vector3f start;
        bool hit;
    } cases[] = {
        {Vector3f(8.0f, 3.0f, 0.1f), true},
        {Vector3f(1.0f, 3.0f, 0.5f), true},
        {Vector3f(8.0f, 3.0f, 0.3f), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "from " << c.start.x << ", " << c.start.z);
        KitSweepHit hit;
        const bool met = KitGeometryQuery::sweep(Vector3f(0, -1, 0), 10.0f, sphere, KitPose(c.start, kIdentity), geometry,
                                                 KitPose(), hit, kHitPosition | kHitNormal | kHitDistance);
        ASSERT_EQ(c.hit, met);
        if (!c.hit)
            continue;
        EXPECT_NEAR(2.95f, hit.distance, 1e-3f);
        EXPECT_NEAR(0.0f, hit.position.y, 1e-3f);
    }
    sliver->release();
}

TEST_F(KitTest, ShapesSweptTowardsATriangleMeshMeetItsScaledSurface)
{
    KitTriangleMesh* square = CookGroundSquare(*m_Sdk);
    ASSERT_NE(nullptr, square);
    const Quaternionf kIdentity(0.0f, 0.0f, 0.0f, 1.0f);
    const KitTriangleMeshGeometry ground(square, KitMeshScale(Vector3f(5, 1, 5)));
    const KitPose groundPose(Vector3f(0.0f, 1.0f, 0.0f), kIdentity);
    const Vector3f down(0.0f, -1.0f, 0.0f);
    const KitSphereGeometry sphere(0.5f);
    const KitBoxGeometry box(Vector3f(0.5f, 0.25f, 0.5f));
    const KitCapsuleGeometry capsule(0.25f, 1.0f);
    struct Case
    {
        const char* name;
        const KitGeometry* moving;
        Vector3f start;
        float length;
        bool hit;
        float distance;
    };
    const Case cases[] = {
        {"sphere", &sphere, Vector3f(0.5f, 4.0f, 0.2f), 10.0f, true, 2.5f},
        {"box", &box, Vector3f(-3.0f, 3.0f, 4.0f), 10.0f, true, 1.75f},
        {"capsule lying down", &capsule, Vector3f(2.0f, 2.0f, -4.5f), 10.0f, true, 0.75f},
        {"beside the scaled square", &sphere, Vector3f(6.0f, 4.0f, 0.0f), 10.0f, false, 0.0f},
        {"short of it", &sphere, Vector3f(0.0f, 4.0f, 0.0f), 2.0f, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        KitSweepHit hit;
        const bool met = KitGeometryQuery::sweep(down, c.length, *c.moving, KitPose(c.start, kIdentity), ground,
                                                 groundPose, hit, kHitPosition | kHitNormal | kHitDistance);
        ASSERT_EQ(c.hit, met) << c.name;
        if (!c.hit)
            continue;
        EXPECT_NEAR(c.distance, hit.distance, 2e-3f) << c.name;
        EXPECT_NEAR(1.0f, hit.position.y, 2e-3f) << c.name;
        EXPECT_NEAR(1.0f, hit.normal.y, 1e-3f) << c.name;
    }

    // The scene's sweep meets the same surface on a static actor.
    KitScene* scene = MakeScene(m_Inline);
    ASSERT_NE(nullptr, StaticShape(*scene, groundPose, ground));
    KitSweepBuffer result;
    EXPECT_TRUE(scene->sweep(sphere, KitPose(Vector3f(1.0f, 3.0f, 1.0f), kIdentity), down, 10.0f, result,
                             kHitPosition | kHitNormal | kHitDistance, KitQueryFilterData(), nullptr));
    EXPECT_TRUE(result.hasBlock);
    EXPECT_NEAR(1.5f, result.block.distance, 2e-3f);
    scene->release();
    square->release();
}

// The lengths a query may be given, from one that just passes the shapes below to endless: each
// must answer what the first does. The solver's walk of a mesh's tree squares its segment's length,
// which overflows past about 1.8e19.
const float kQueryLengths[] = {100.0f, 1e10f, 1e20f, 1e30f, std::numeric_limits<float>::infinity()};

// The pose the length tests put their shapes at: far from the world's origin, turned a quarter
// about y, so that a shape's own frame is neither the world's nor merely moved from it. Its local x
// runs along world -z and its local z along world x.
KitPose FarTurnedPose()
{
    const float s = std::sqrt(0.5f);
    return KitPose(Vector3f(40, 2, -30), Quaternionf(0, s, 0, s));
}

// The direction of the length tests' rays and sweeps: down and along +x, 0.6 across for 0.8 down.
const Vector3f kSlantDown(0.6f, -0.8f, 0.0f);

// Where a ray or sweep of the length tests starts so that it passes aim after 10 units.
Vector3f TenBefore(const Vector3f& aim)
{
    return Vector3f(aim.x - 6.0f, aim.y + 8.0f, aim.z);
}

// The box, hull and mesh the length tests meet at the far pose, with the meshes they are cooked
// from; the meshes go when the test ends.
struct FarLengthShapes
{
    explicit FarLengthShapes(KitSdk& sdk) : hull(CookUnitCubeHull(sdk)), square(CookGroundSquare(sdk)) {}
    ~FarLengthShapes()
    {
        if (square != nullptr)
            square->release();
        if (hull != nullptr)
            hull->release();
    }
    FarLengthShapes(const FarLengthShapes&) = delete;
    FarLengthShapes& operator=(const FarLengthShapes&) = delete;

    KitConvexMesh* const hull;
    KitTriangleMesh* const square;
    const KitBoxGeometry box{Vector3f(2, 1, 2)};
    const KitConvexMeshGeometry cube{hull, KitMeshScale(Vector3f(4, 2, 4))};
    const KitTriangleMeshGeometry ground{square, KitMeshScale(Vector3f(5, 1, 5))};
};

// One shape of a length test and, from the far pose's position, the point its queries pass 10
// units from their start.
struct AimedGeometry
{
    const char* name;
    const KitGeometry* geometry;
    Vector3f aim;
};

// Two answers to the same query, to the last bit.
void ExpectSameRayHit(const KitRaycastHit& expected, const KitRaycastHit& actual)
{
    EXPECT_EQ(expected.distance, actual.distance);
    EXPECT_EQ(expected.position.x, actual.position.x);
    EXPECT_EQ(expected.position.y, actual.position.y);
    EXPECT_EQ(expected.position.z, actual.position.z);
    EXPECT_EQ(expected.normal.x, actual.normal.x);
    EXPECT_EQ(expected.normal.y, actual.normal.y);
    EXPECT_EQ(expected.normal.z, actual.normal.z);
    EXPECT_EQ(expected.faceIndex, actual.faceIndex);
}

void ExpectSameSweepHit(const KitSweepHit& expected, const KitSweepHit& actual)
{
    EXPECT_EQ(expected.distance, actual.distance);
    EXPECT_EQ(expected.position.x, actual.position.x);
    EXPECT_EQ(expected.position.y, actual.position.y);
    EXPECT_EQ(expected.position.z, actual.position.z);
    EXPECT_EQ(expected.normal.x, actual.normal.x);
    EXPECT_EQ(expected.normal.y, actual.normal.y);
    EXPECT_EQ(expected.normal.z, actual.normal.z);
}

// A box swept face-down onto a triangle mesh stops where its face meets the surface, not where the
// solver's cast left it (short of it by a hundredth and more over the long triangles of a square
// scaled to 1000 across): a box of half-height 0.25 whose centre starts at y 3 over the square at
// y 1 has a gap of 3 - 0.25 - 1 = 1.75 to close, straight down 1.75 and along a slant that falls 0.8
// a unit 1.75 / 0.8 = 2.1875; from y 101.25 the gap is 100, along the slant 125. A sweep shorter
// than the gap meets nothing, one a little longer the surface at the same place.
TEST_F(KitTest, ABoxSweptFaceDownOntoATriangleMeshStopsAtTheGap)
{
    KitTriangleMesh* square = CookGroundSquare(*m_Sdk);
    ASSERT_NE(nullptr, square);
    const Quaternionf kIdentity(0.0f, 0.0f, 0.0f, 1.0f);
    const float s = std::sqrt(0.5f);
    const KitTriangleMeshGeometry ground(square, KitMeshScale(Vector3f(500, 1, 500)));
    const KitPose groundPose(Vector3f(0.0f, 1.0f, 0.0f), kIdentity);
    const KitBoxGeometry box(Vector3f(0.5f, 0.25f, 0.5f));
    const Vector3f down(0.0f, -1.0f, 0.0f);
    const struct
    {
        const char* name;
        float height;
        Vector3f direction;
        Quaternionf turn;
        float length;
        bool hit;
        float distance;
    } cases[] = {
        {"straight down", 3.0f, down, kIdentity, 10.0f, true, 1.75f},
        {"straight down, turned about y", 3.0f, down, Quaternionf(0, s, 0, s), 10.0f, true, 1.75f},
        {"along a slant", 3.0f, kSlantDown, kIdentity, 10.0f, true, 2.1875f},
        {"straight down from far", 101.25f, down, kIdentity, 200.0f, true, 100.0f},
        {"along a slant from far", 101.25f, kSlantDown, kIdentity, 200.0f, true, 125.0f},
        {"straight down, just long enough", 3.0f, down, kIdentity, 1.76f, true, 1.75f},
        {"straight down, short of it", 3.0f, down, kIdentity, 1.74f, false, 0.0f},
        {"along a slant, short of it", 3.0f, kSlantDown, kIdentity, 2.18f, false, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitSweepHit hit;
        const bool met = KitGeometryQuery::sweep(c.direction, c.length, box, KitPose(Vector3f(-1.0f, c.height, 0.5f), c.turn),
                                                 ground, groundPose, hit, kHitPosition | kHitNormal | kHitDistance);
        ASSERT_EQ(c.hit, met);
        if (!c.hit)
            continue;
        EXPECT_NEAR(c.distance, hit.distance, 1e-4f);
        EXPECT_NEAR(1.0f, hit.position.y, 1e-4f);
        EXPECT_NEAR(1.0f, hit.normal.y, 1e-4f);
    }

    // The scene's sweep stops at the same gap on a static actor.
    KitScene* scene = MakeScene(m_Inline);
    ASSERT_NE(nullptr, StaticShape(*scene, groundPose, ground));
    KitSweepBuffer result;
    EXPECT_TRUE(scene->sweep(box, KitPose(Vector3f(-1.0f, 3.0f, 0.5f), kIdentity), down, 10.0f, result,
                             kHitPosition | kHitNormal | kHitDistance, KitQueryFilterData(), nullptr));
    ASSERT_TRUE(result.hasBlock);
    EXPECT_NEAR(1.75f, result.block.distance, 1e-4f);
    scene->release();
    square->release();
}

// A box swept straight down onto the square tilted 30 degrees about the diagonal (1, 0, 1), whose
// face normal n = (-sin 30 / sqrt 2, cos 30, sin 30 / sqrt 2) = (-0.35355, 0.86603, 0.35355) lies
// along none of the box's edges, stops where its lowest corner meets the square's plane: the box of
// half-extents (0.5, 0.25, 0.5) reaches 0.5 * 0.35355 + 0.25 * 0.86603 + 0.5 * 0.35355 = 0.57006
// below its centre along n, its centre starts 2 over the plane's point (0, 1, 0), and a step down
// closes 0.86603 of it along n: 2 - 0.57006 / 0.86603 = 1.34175, at the corner (0.5, 1.40825, -0.5).
// A sweep a hundredth shorter meets nothing.
TEST_F(KitTest, ABoxSweptOntoATiltedTriangleStopsOnItsPlane)
{
    KitTriangleMesh* square = CookGroundSquare(*m_Sdk);
    ASSERT_NE(nullptr, square);
    const float half = 0.2588190f * std::sqrt(0.5f);
    const KitPose groundPose(Vector3f(0.0f, 1.0f, 0.0f), Quaternionf(half, 0.0f, half, 0.9659258f));
    const KitTriangleMeshGeometry ground(square, KitMeshScale(Vector3f(5, 1, 5)));
    const KitBoxGeometry box(Vector3f(0.5f, 0.25f, 0.5f));
    const Quaternionf kIdentity(0.0f, 0.0f, 0.0f, 1.0f);
    const Vector3f down(0.0f, -1.0f, 0.0f);
    const Vector3f normal(-0.3535534f, 0.8660254f, 0.3535534f);
    const float distance = 2.0f - 0.5700587f / 0.8660254f;
    for (const float length : {10.0f, distance + 0.01f, distance - 0.01f})
    {
        SCOPED_TRACE(testing::Message() << "length " << length);
        KitSweepHit hit;
        const bool met = KitGeometryQuery::sweep(down, length, box, KitPose(Vector3f(0.0f, 3.0f, 0.0f), kIdentity), ground,
                                                 groundPose, hit, kHitPosition | kHitNormal | kHitDistance);
        ASSERT_EQ(length > distance, met);
        if (!met)
            continue;
        EXPECT_NEAR(distance, hit.distance, 1e-4f);
        EXPECT_NEAR(0.5f, hit.position.x, 1e-3f);
        EXPECT_NEAR(3.0f - distance - 0.25f, hit.position.y, 1e-3f);
        EXPECT_NEAR(-0.5f, hit.position.z, 1e-3f);
        EXPECT_NEAR(normal.x, hit.normal.x, 1e-4f);
        EXPECT_NEAR(normal.y, hit.normal.y, 1e-4f);
        EXPECT_NEAR(normal.z, hit.normal.z, 1e-4f);
    }
    square->release();
}

// Shapes swept straight down from a small gap over the flat top of a triangle mesh, a height field
// and a box, each at y 1, at a small size and a large one (the square mesh scaled 5 and 500, 10
// and 1000 across, and 10 and 1000 times; a field of 4 x 4 samples 1 and 300 apart; a box 10 and
// 1000 across). A centre at 1 + below + gap, below being how far the shape reaches under its
// centre, must travel the gap: the distance within 1e-5 (float steps at y 1.25 are 1.2e-7, and the
// kit's closing on a rounded shape's touch stops within 1e-6; a tenth of the smallest gap but one,
// so a start taken for a touch shows), the point on the surface and its normal up. A flat box met
// face-down from a gap under the centimetre within which the solver's cast gives up found nothing
// at all, and a rounded shape within a millimetre was met where it started; so gaps run from a
// fiftieth of a millimetre (under the tenth within which the solver's distance takes shapes for
// touching) past that centimetre, and each is swept once a hundredth short of it (nothing) and
// once just past it. Shapes turned so that their own frame is not the world's (the solver answers
// some normals in the mover's frame) meet the surface as upright ones do. A start in contact, or a
// tenth of a millimetre sunk, is a start inside: distance 0, the start's position and the normal
// against the motion. Each case goes through the geometry query, the scene's sweep and a body's
// sweep of its shape.
TEST_F(KitTest, ShapesSweptDownOntoAFlatSurfaceFromAnyGapStopAtIt)
{
    RegisterHeightFields(*m_Sdk);
    KitTriangleMesh* square = CookGroundSquare(*m_Sdk);
    ASSERT_NE(nullptr, square);
    std::vector<KitHeightFieldSample> samples(16, KitHeightFieldSample{32, 0});
    KitHeightField* flat = m_Sdk->createHeightField(FieldDesc(4, 4, samples));
    ASSERT_NE(nullptr, flat);
    const Quaternionf kIdentity(0.0f, 0.0f, 0.0f, 1.0f);
    const float s = std::sqrt(0.5f);
    const Vector3f down(0.0f, -1.0f, 0.0f);
    const Vector3f centre(-1.0f, 0.0f, 0.5f);

    // Each surface's top at y 1, under the centre and every shape's footprint about it.
    const struct
    {
        const char* name;
        KitGeometryHolder geometry;
        KitPose pose;
    } surfaces[] = {
        {"mesh 10 across", KitGeometryHolder(KitTriangleMeshGeometry(square, KitMeshScale(Vector3f(5, 1, 5)))),
         At(0, 1, 0)},
        {"mesh 20 across", KitGeometryHolder(KitTriangleMeshGeometry(square, KitMeshScale(Vector3f(10, 1, 10)))),
         At(0, 1, 0)},
        {"mesh 1000 across", KitGeometryHolder(KitTriangleMeshGeometry(square, KitMeshScale(Vector3f(500, 1, 500)))),
         At(0, 1, 0)},
        {"mesh 2000 across", KitGeometryHolder(KitTriangleMeshGeometry(square, KitMeshScale(Vector3f(1000, 1, 1000)))),
         At(0, 1, 0)},
        // Samples of 32 at a height scale of 1/32.
        {"field 3 across", KitGeometryHolder(KitHeightFieldGeometry(flat, 1.0f / 32.0f, 1.0f, 1.0f)),
         At(-2.5f, 0, -1.0f)},
        {"field 900 across", KitGeometryHolder(KitHeightFieldGeometry(flat, 1.0f / 32.0f, 300.0f, 300.0f)),
         At(-450.0f, 0, -450.0f)},
        {"box 10 across", KitGeometryHolder(KitBoxGeometry(Vector3f(5, 0.5f, 5))), At(0, 0.5f, 0)},
        {"box 1000 across", KitGeometryHolder(KitBoxGeometry(Vector3f(500, 0.5f, 500))), At(0, 0.5f, 0)},
    };
    const struct
    {
        const char* name;
        KitGeometryHolder geometry;
        Quaternionf turn;
        float below;
    } shapes[] = {
        {"box", KitGeometryHolder(KitBoxGeometry(Vector3f(0.5f, 0.25f, 0.5f))), kIdentity, 0.25f},
        {"box turned about y", KitGeometryHolder(KitBoxGeometry(Vector3f(0.5f, 0.25f, 0.5f))),
         Quaternionf(0, std::sin(0.3f), 0, std::cos(0.3f)), 0.25f},
        {"capsule", KitGeometryHolder(KitCapsuleGeometry(0.25f, 0.5f)), kIdentity, 0.25f},
        {"capsule along z", KitGeometryHolder(KitCapsuleGeometry(0.25f, 0.5f)), Quaternionf(0, s, 0, s), 0.25f},
        {"capsule turned a quarter about its axis", KitGeometryHolder(KitCapsuleGeometry(0.25f, 0.5f)),
         Quaternionf(s, 0, 0, s), 0.25f},
        // Its axis up, as a character's: 0.5 + 0.25 under its centre.
        {"upright capsule", KitGeometryHolder(KitCapsuleGeometry(0.25f, 0.5f)), Quaternionf(0, 0, s, s), 0.75f},
        {"sphere", KitGeometryHolder(KitSphereGeometry(0.25f)), kIdentity, 0.25f},
        {"sphere turned a half about z", KitGeometryHolder(KitSphereGeometry(0.25f)), Quaternionf(0, 0, 1, 0), 0.25f},
    };
    // Each gap and the two starts inside (in contact, and a tenth of a millimetre sunk).
    const float gaps[] = {2e-5f, 1e-4f, 1e-3f, 5e-3f, 1e-2f, 1.1e-2f, 5e-2f, 1.0f, 0.0f, -1e-4f};
    const uint16_t flags = kHitPosition | kHitNormal | kHitDistance;
    KitQueryFilterData statics;
    statics.flags = kQueryStatic;

    for (const auto& surface : surfaces)
    {
        KitScene* scene = MakeScene(m_Inline);
        ASSERT_NE(nullptr, StaticShape(*scene, surface.pose, surface.geometry.any()));
        for (const auto& shape : shapes)
        {
            KitRigidDynamic* body = m_Sdk->createRigidDynamic(KitPose(centre, shape.turn));
            KitShape* own = body->createShape(shape.geometry.any(), *m_Material, kShapeSimulation | kShapeSceneQuery);
            ASSERT_NE(nullptr, own);
            scene->addActor(*body);
            // The three ways a caller sweeps the shape from y: whether it met the surface, and the hit.
            const auto sweeps = [&](float y, float length, KitSweepHit answers[3], bool met[3]) {
                const KitPose start(Vector3f(centre.x, y, centre.z), shape.turn);
                met[0] = KitGeometryQuery::sweep(down, length, shape.geometry.any(), start, surface.geometry.any(),
                                                 surface.pose, answers[0], flags);
                KitSweepBuffer result;
                met[1] = scene->sweep(shape.geometry.any(), start, down, length, result, flags, statics, nullptr) &&
                         result.hasBlock;
                answers[1] = result.block;
                body->setGlobalPose(start);
                uint32_t index = 0;
                met[2] = LinearSweepSingle(*body, *scene, down, length, flags, answers[2], index, statics, nullptr);
            };
            const char* kWays[] = {"geometry query", "scene sweep", "body sweep"};
            for (const float gap : gaps)
            {
                SCOPED_TRACE(testing::Message() << shape.name << " onto the " << surface.name << " from " << gap);
                const bool inside = gap <= 0.0f;
                const float y = 1.0f + shape.below + gap;
                KitSweepHit answers[3];
                bool met[3];
                sweeps(y, 10.0f, answers, met);
                for (int way = 0; way < 3; ++way)
                {
                    SCOPED_TRACE(kWays[way]);
                    EXPECT_TRUE(met[way]);
                    if (!met[way])
                        continue;
                    if (inside)
                    {
                        EXPECT_EQ(0.0f, answers[way].distance);
                        EXPECT_EQ(y, answers[way].position.y);
                        EXPECT_EQ(1.0f, answers[way].normal.y);
                        continue;
                    }
                    EXPECT_NEAR(gap, answers[way].distance, 1e-5f);
                    EXPECT_NEAR(1.0f, answers[way].position.y, 1e-4f);
                    EXPECT_NEAR(1.0f, answers[way].normal.y, 1e-4f);
                }
                if (inside)
                    continue;
                const float margin = std::max(0.01f * gap, 1e-5f);
                sweeps(y, gap - margin, answers, met);
                for (int way = 0; way < 3; ++way)
                    EXPECT_FALSE(met[way]) << kWays[way] << " a hundredth short of the gap";
                sweeps(y, gap + margin, answers, met);
                for (int way = 0; way < 3; ++way)
                {
                    EXPECT_TRUE(met[way]) << kWays[way] << " just past the gap";
                    if (met[way])
                    {
                        EXPECT_NEAR(gap, answers[way].distance, 1e-5f) << kWays[way] << " just past the gap";
                    }
                }
            }
            scene->removeActor(*body);
            body->release();
        }
        scene->release();
    }
    flat->release();
    square->release();
}

// A box slid onto a box or a mesh meets it where its edge or corner first touches, not only face to
// face. Unit cubes unless said: one turned an eighth about z (its lowest edge along z, 0.5 sqrt 2 =
// 0.70711 under its centre) dropped from y 3 onto one turned an eighth about x (its top edge along
// x, as far over its centre) meets it edge across edge after 3 - 2 * 0.70711 = 1.58579, the touch
// straight up; a cube standing on a corner (0.5 sqrt 3 = 0.86603 under its centre) meets a slab's
// top at 0.5 after 3 - 0.86603 - 0.5 = 1.63397 at the point under its centre. A cube turned an
// eighth about x with its lowest edge 0.2 beyond the edge z = 1 of the ground square at y 1 meets
// that edge with its sloping face, 0.2 above its lowest edge there: after 3 - 0.70711 + 0.2 - 1 =
// 1.49289, the face's normal (0, 0.70711, 0.70711). Upright cubes beside each other meet when they
// overlap across by a millimetre (after 3 - 1 = 2, onto the top at 0.5) and never when a millimetre
// apart; a sweep a little short of a touch meets nothing, and one away from it nothing.
TEST_F(KitTest, ABoxMeetsABoxOrAMeshWhereItsEdgeOrCornerFirstTouches)
{
    KitTriangleMesh* square = CookGroundSquare(*m_Sdk);
    ASSERT_NE(nullptr, square);
    // An eighth of a turn about an axis: the half angle's sine and cosine.
    const float halfSine = std::sin(0.125f * 3.14159265f);
    const float halfCosine = std::cos(0.125f * 3.14159265f);
    // The turn that takes the corner (-0.5, -0.5, -0.5) straight down: from (1, 1, 1) / sqrt 3 to up.
    const float third = 1.0f / std::sqrt(3.0f);
    const Quaternionf cornerDown = Normalize(Quaternionf(-third, 0.0f, third, 1.0f + third));
    const KitBoxGeometry cube(Vector3f(0.5f, 0.5f, 0.5f));
    const KitGeometryHolder unturnedCube(cube);
    const KitGeometryHolder slab(KitBoxGeometry(Vector3f(2.0f, 0.5f, 2.0f)));
    const KitGeometryHolder ground(KitTriangleMeshGeometry(square, KitMeshScale(Vector3f(1, 1, 1))));
    const Quaternionf aboutZ(0, 0, halfSine, halfCosine), aboutX(halfSine, 0, 0, halfCosine);
    const Vector3f down(0, -1, 0);
    const float h = std::sqrt(0.5f);
    const struct
    {
        const char* name;
        KitPose mover;
        const KitGeometry& resting;
        KitPose restingPose;
        Vector3f direction;
        float length;
        bool hit;
        float distance;
        Vector3f normal;
        // The touch's point, and how far along each axis the answer may lie from it: a touch along
        // an edge or across a face may answer any point of it.
        Vector3f point;
        Vector3f spread;
    } cases[] = {
        {"edge across edge", KitPose(Vector3f(0, 3, 0), aboutZ), unturnedCube.any(), KitPose(Vector3f(0, 0, 0), aboutX),
         down, 10.0f, true, 3.0f - 2.0f * h, Vector3f(0, 1, 0), Vector3f(0, h, 0), Vector3f(1e-4f, 1e-4f, 1e-4f)},
        {"edge across edge, short of it", KitPose(Vector3f(0, 3, 0), aboutZ), unturnedCube.any(),
         KitPose(Vector3f(0, 0, 0), aboutX), down, 1.58f, false, 0.0f, Vector3f(), Vector3f(), Vector3f()},
        {"corner onto a face", KitPose(Vector3f(0.3f, 3, -0.2f), cornerDown), slab.any(), At(0, 0, 0), down, 10.0f,
         true, 3.0f - 0.5f * std::sqrt(3.0f) - 0.5f, Vector3f(0, 1, 0), Vector3f(0.3f, 0.5f, -0.2f),
         Vector3f(1e-4f, 1e-4f, 1e-4f)},
        {"corner onto a face, short of it", KitPose(Vector3f(0.3f, 3, -0.2f), cornerDown), slab.any(), At(0, 0, 0),
         down, 1.63f, false, 0.0f, Vector3f(), Vector3f(), Vector3f()},
        {"corner away from a face", KitPose(Vector3f(0.3f, 3, -0.2f), cornerDown), slab.any(), At(0, 0, 0),
         Vector3f(0, 1, 0), 10.0f, false, 0.0f, Vector3f(), Vector3f(), Vector3f()},
        {"face onto a mesh's edge", KitPose(Vector3f(0, 3, 1.2f), aboutX), ground.any(), At(0, 1, 0), down, 10.0f, true,
         3.0f - h + 0.2f - 1.0f, Vector3f(0, h, h), Vector3f(0, 1, 1), Vector3f(0.5f, 1e-4f, 1e-4f)},
        {"face onto a mesh's edge, short of it", KitPose(Vector3f(0, 3, 1.2f), aboutX), ground.any(), At(0, 1, 0), down,
         1.49f, false, 0.0f, Vector3f(), Vector3f(), Vector3f()},
        {"beside, a millimetre over", At(0.999f, 3, 0), unturnedCube.any(), At(0, 0, 0), down, 10.0f, true, 2.0f,
         Vector3f(0, 1, 0), Vector3f(0.4995f, 0.5f, 0), Vector3f(6e-4f, 1e-4f, 0.5f)},
        {"beside, a millimetre apart", At(1.001f, 3, 0), unturnedCube.any(), At(0, 0, 0), down, 10.0f, false, 0.0f,
         Vector3f(), Vector3f(), Vector3f()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitSweepHit hit;
        const bool met = KitGeometryQuery::sweep(c.direction, c.length, cube, c.mover, c.resting, c.restingPose, hit,
                                                 kHitPosition | kHitNormal | kHitDistance);
        ASSERT_EQ(c.hit, met);
        if (!c.hit)
            continue;
        EXPECT_NEAR(c.distance, hit.distance, 1e-5f);
        EXPECT_NEAR(c.normal.x, hit.normal.x, 1e-5f);
        EXPECT_NEAR(c.normal.y, hit.normal.y, 1e-5f);
        EXPECT_NEAR(c.normal.z, hit.normal.z, 1e-5f);
        EXPECT_NEAR(c.point.x, hit.position.x, c.spread.x);
        EXPECT_NEAR(c.point.y, hit.position.y, c.spread.y);
        EXPECT_NEAR(c.point.z, hit.position.z, c.spread.z);
    }
    square->release();
}

// A ray of any length onto a triangle mesh far from the origin lands where a short one does: the
// point, the normal, the distance and the struck triangle; alone, in a scene as the block and in a
// scene as a touch (as a list of every hit takes it). A ray beside the mesh misses at every length.
TEST_F(KitTest, RaysOfEveryLengthMeetATriangleMeshAwayFromTheOriginAsAShortOneDoes)
{
    KitTriangleMesh* square = CookGroundSquare(*m_Sdk);
    ASSERT_NE(nullptr, square);
    const KitTriangleMeshGeometry ground(square, KitMeshScale(Vector3f(5, 1, 5)));
    const KitPose pose = FarTurnedPose();
    KitScene* scene = MakeScene(m_Inline);
    KitShape* shape = StaticShape(*scene, pose, ground);
    ASSERT_NE(nullptr, shape);

    // The world point (38, 2, -27) is local (-3, 0, -2): at the scale of 5, on the square's second
    // triangle (local x below z), whose face looks up. The ray reaches it 10 units from its start.
    const Vector3f onTheSquare = TenBefore(Vector3f(38, 2, -27));
    // Over local x -9, past the square's edge at -5.
    const Vector3f besideIt = TenBefore(Vector3f(38, 2, -21));
    const uint16_t flags = kHitPosition | kHitNormal | kHitDistance;
    KitQueryFilterData filter;
    filter.flags = kQueryStatic | kQueryPostFilter;
    VerdictPostFilter verdicts;
    KitFilterData block, touch;
    block.word0 = 0;
    touch.word0 = 6;

    KitRaycastHit expected;
    ASSERT_EQ(1u, RaycastGeometry(onTheSquare, kSlantDown, ground, pose, kQueryLengths[0], flags, 1, &expected));
    EXPECT_NEAR(10.0f, expected.distance, 1e-4f);
    EXPECT_NEAR(38.0f, expected.position.x, 1e-4f);
    EXPECT_NEAR(2.0f, expected.position.y, 1e-4f);
    EXPECT_NEAR(-27.0f, expected.position.z, 1e-4f);
    EXPECT_NEAR(0.0f, expected.normal.x, 1e-6f);
    EXPECT_NEAR(1.0f, expected.normal.y, 1e-6f);
    EXPECT_NEAR(0.0f, expected.normal.z, 1e-6f);
    EXPECT_EQ(1u, expected.faceIndex);
    for (float length : kQueryLengths)
    {
        SCOPED_TRACE(length);
        KitRaycastHit alone;
        ASSERT_EQ(1u, RaycastGeometry(onTheSquare, kSlantDown, ground, pose, length, flags, 1, &alone));
        ExpectSameRayHit(expected, alone);

        shape->setQueryFilterData(block);
        KitRaycastBuffer blocked;
        ASSERT_TRUE(scene->raycast(onTheSquare, kSlantDown, length, blocked, flags, filter, &verdicts));
        ASSERT_TRUE(blocked.hasBlock);
        EXPECT_EQ(shape, blocked.block.shape);
        ExpectSameRayHit(expected, blocked.block);

        shape->setQueryFilterData(touch);
        KitRaycastHit touches[2];
        KitRaycastBuffer touched(touches, 2);
        ASSERT_TRUE(scene->raycast(onTheSquare, kSlantDown, length, touched, flags, filter, &verdicts));
        EXPECT_FALSE(touched.hasBlock);
        ASSERT_EQ(1u, touched.nbTouches);
        EXPECT_EQ(shape, touches[0].shape);
        ExpectSameRayHit(expected, touches[0]);

        KitRaycastHit beside;
        EXPECT_EQ(0u, RaycastGeometry(besideIt, kSlantDown, ground, pose, length, flags, 1, &beside));
        KitRaycastBuffer missed(touches, 2);
        EXPECT_FALSE(scene->raycast(besideIt, kSlantDown, length, missed, flags, filter, &verdicts));
    }
    scene->release();
    square->release();
}

// Every geometry a ray can meet, far from the origin and turned: a ray of any length lands where a
// short one does, alone and in a scene, and one that passes beside the shape misses at every length.
TEST_F(KitTest, RaysOfEveryLengthMeetEveryGeometryAsAShortOneDoes)
{
    RegisterHeightFields(*m_Sdk);
    KitHeightField* field = m_Sdk->createHeightField(FieldDesc(4, 3, RowSlopedSamples(4, 3, 4)));
    const FarLengthShapes shapes(*m_Sdk);
    ASSERT_NE(nullptr, field);
    ASSERT_NE(nullptr, shapes.hull);
    ASSERT_NE(nullptr, shapes.square);
    const KitSphereGeometry sphere(1.5f);
    const KitCapsuleGeometry capsule(1.0f, 2.0f);
    // y = x / 2 over local x 0..6 and z 0..2 (see RaysMeetAHeightFieldsSurfaceFromAbove).
    const KitHeightFieldGeometry terrain(field, 0.25f, 2.0f, 1.0f);
    const KitPose pose = FarTurnedPose();
    // The aims lie inside the solids, on the square, under the field's surface (local (3, 1, 1)).
    const AimedGeometry cases[] = {
        {"sphere", &sphere, Vector3f(0, 0, 0.5f)},
        {"box", &shapes.box, Vector3f(0, 0, 0.5f)},
        {"capsule", &capsule, Vector3f(0, 0, 0.5f)},
        {"convex hull", &shapes.cube, Vector3f(0, 0, 0.5f)},
        {"triangle mesh", &shapes.ground, Vector3f(-2, 0, 3)},
        {"height field", &terrain, Vector3f(1, 1, -3)},
    };
    // 20 across from the pose's position: beyond every shape's reach.
    const Vector3f beside = TenBefore(pose.p + Vector3f(0, 0, 20));
    const uint16_t flags = kHitPosition | kHitNormal | kHitDistance;
    KitQueryFilterData filter;
    filter.flags = kQueryStatic;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitScene* scene = MakeScene(m_Inline);
        ASSERT_NE(nullptr, StaticShape(*scene, pose, *c.geometry, kShapeSceneQuery));
        const Vector3f start = TenBefore(pose.p + c.aim);
        KitRaycastHit expected;
        ASSERT_EQ(1u, RaycastGeometry(start, kSlantDown, *c.geometry, pose, kQueryLengths[0], flags, 1, &expected));
        EXPECT_LE(expected.distance, 10.0f);
        for (float length : kQueryLengths)
        {
            SCOPED_TRACE(length);
            KitRaycastHit alone;
            ASSERT_EQ(1u, RaycastGeometry(start, kSlantDown, *c.geometry, pose, length, flags, 1, &alone));
            ExpectSameRayHit(expected, alone);
            KitRaycastBuffer inScene;
            ASSERT_TRUE(scene->raycast(start, kSlantDown, length, inScene, flags, filter, nullptr));
            ExpectSameRayHit(expected, inScene.block);

            KitRaycastHit missed;
            EXPECT_EQ(0u, RaycastGeometry(beside, kSlantDown, *c.geometry, pose, length, flags, 1, &missed));
            EXPECT_FALSE(scene->raycast(beside, kSlantDown, length, inScene, flags, filter, nullptr));
        }
        scene->release();
    }
    field->release();
}

// A ray along one of a hull's own axes crosses only the two faces across that axis, so where it
// leaves the hull's bounds is decided by that axis alone: rays of any length along each of the
// six, straight through the centre, land on the near face as a short one does, and ones passing
// beside the hull miss at every length.
TEST_F(KitTest, RaysAlongEachAxisOfAHullOfEveryLengthMeetItAsAShortOneDoes)
{
    KitConvexMesh* hull = CookUnitCubeHull(*m_Sdk);
    ASSERT_NE(nullptr, hull);
    const KitConvexMeshGeometry cube(hull, KitMeshScale(Vector3f(1, 1, 1)));
    const KitPose pose = At(0, 0, 0);
    const Vector3f axes[] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0),
                             Vector3f(0, -1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, -1)};
    for (const Vector3f& along : axes)
    {
        SCOPED_TRACE(testing::Message() << along.x << " " << along.y << " " << along.z);
        const Vector3f start = along * -5.0f;
        // 2 across from the centre line, on the next axis round: clear of the half-unit cube.
        const Vector3f across(along.z != 0.0f ? 2.0f : 0.0f, along.x != 0.0f ? 2.0f : 0.0f, along.y != 0.0f ? 2.0f : 0.0f);
        KitRaycastHit expected;
        ASSERT_EQ(1u, RaycastGeometry(start, along, cube, pose, kQueryLengths[0], kHitPosition | kHitNormal | kHitDistance,
                                      1, &expected));
        // The solver meets the hull on its skin, a thousandth of a unit out.
        EXPECT_NEAR(4.5f, expected.distance, 2e-3f);
        EXPECT_NEAR(-1.0f, Dot(expected.normal, along), 1e-4f);
        for (float length : kQueryLengths)
        {
            SCOPED_TRACE(length);
            KitRaycastHit hit;
            ASSERT_EQ(1u, RaycastGeometry(start, along, cube, pose, length, kHitPosition | kHitNormal | kHitDistance, 1,
                                          &hit));
            ExpectSameRayHit(expected, hit);
            EXPECT_EQ(0u, RaycastGeometry(start + across, along, cube, pose, length, kHitDistance, 1, &hit));
        }
    }
    hull->release();
}

// A sphere swept any distance, endless included, towards a triangle mesh, a convex hull, a box and
// a height field far from the origin meets each where a short sweep does, alone and in a scene; one
// swept beside the shape misses at every length.
TEST_F(KitTest, SweepsOfEveryLengthMeetMeshesAndBoxesAsAShortOneDoes)
{
    RegisterHeightFields(*m_Sdk);
    const FarLengthShapes shapes(*m_Sdk);
    KitHeightField* field = m_Sdk->createHeightField(FieldDesc(6, 6, RowSlopedSamples(6, 6, 4)));
    ASSERT_NE(nullptr, shapes.hull);
    ASSERT_NE(nullptr, shapes.square);
    ASSERT_NE(nullptr, field);
    // y = x / 2 over local x and z 0..10; turned with the pose, local (3, 1, 5), under the surface,
    // lies at (5, 1, -3) from the pose's position.
    const KitHeightFieldGeometry terrain(field, 0.25f, 2.0f, 2.0f);
    const KitPose pose = FarTurnedPose();
    const AimedGeometry cases[] = {
        {"box", &shapes.box, Vector3f(0, 0, 0.5f)},
        {"convex hull", &shapes.cube, Vector3f(0, 0, 0.5f)},
        {"triangle mesh", &shapes.ground, Vector3f(-2, 0, 3)},
        {"height field", &terrain, Vector3f(5, 1, -3)},
    };
    const KitSphereGeometry moving(0.5f);
    const Quaternionf unturned(0, 0, 0, 1);
    const KitPose beside(TenBefore(pose.p + Vector3f(0, 0, 20)), unturned);
    const uint16_t flags = kHitPosition | kHitNormal | kHitDistance;
    KitQueryFilterData filter;
    filter.flags = kQueryStatic;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitScene* scene = MakeScene(m_Inline);
        ASSERT_NE(nullptr, StaticShape(*scene, pose, *c.geometry, kShapeSceneQuery));
        const KitPose start(TenBefore(pose.p + c.aim), unturned);
        KitSweepHit expected;
        ASSERT_TRUE(KitGeometryQuery::sweep(kSlantDown, kQueryLengths[0], moving, start, *c.geometry, pose, expected,
                                            flags));
        EXPECT_LE(expected.distance, 10.0f);
        if (c.geometry == &terrain)
        {
            // In the field's frame the sphere starts at (3, 9, -1) moving (0, -0.8, 0.6): over
            // x 3, where the slope stands at 1.5, it touches when 0.5 sqrt(5) / 2 above it.
            EXPECT_NEAR((7.5f - 0.25f * std::sqrt(5.0f)) / 0.8f, expected.distance, 1e-4f);
        }
        for (float length : kQueryLengths)
        {
            SCOPED_TRACE(length);
            KitSweepHit alone;
            ASSERT_TRUE(KitGeometryQuery::sweep(kSlantDown, length, moving, start, *c.geometry, pose, alone, flags));
            ExpectSameSweepHit(expected, alone);
            KitSweepBuffer inScene;
            ASSERT_TRUE(scene->sweep(moving, start, kSlantDown, length, inScene, flags, filter, nullptr));
            ExpectSameSweepHit(expected, inScene.block);

            KitSweepHit missed;
            EXPECT_FALSE(KitGeometryQuery::sweep(kSlantDown, length, moving, beside, *c.geometry, pose, missed, flags));
            EXPECT_FALSE(scene->sweep(moving, beside, kSlantDown, length, inScene, flags, filter, nullptr));
        }
        scene->release();
    }
    field->release();
}
} // namespace
