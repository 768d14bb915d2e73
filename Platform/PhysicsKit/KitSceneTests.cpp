// The kit's scene on its real solver: the step on a worker and inline, pair filtering and its
// re-runs after filter writes, touch sets across steps, contact points, triggers and the passes
// through them, sleep, and what a scene holds in memory.

#include "Platform/PhysicsKit/KitController.h"
#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/Testing/KitTestFixture.h"
#include "Platform/PhysicsKit/Testing/KitTestGeometry.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

using namespace PhysicsKit;
using namespace PhysicsKitTesting;

namespace
{
TEST_F(KitTest, BoxDroppedOntoStaticBoxComesToRestOnTopAndSleepsWithOneTouchFound)
{
    KitScene* scene = MakeScene(m_Inline);
    KitShape* ground = nullptr;
    StaticBox(*scene, At(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f), &ground);
    KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
    Step(*scene, 150);
    EXPECT_NEAR(1.0f, body->getGlobalPose().p.y, 0.01f);
    EXPECT_NEAR(0.0f, body->getGlobalPose().p.x, 0.01f);
    EXPECT_TRUE(body->isSleeping());
    EXPECT_EQ(1, m_Events.Count(kPairNotifyTouchFound, ground));
    EXPECT_EQ(0, m_Events.Count(kPairNotifyTouchLost, ground));
    ASSERT_EQ(1u, m_Events.m_Slept.size());
    EXPECT_EQ(body, m_Events.m_Slept[0]);
    // The pair was met while falling only once it was near: one shader run for its whole life.
    EXPECT_EQ(1, g_ShaderRuns.load());
}

// A world that nothing touches yet holds little: the solver's own default would fill pools of 4096
// contact manifolds (4096 x sizeof(btPersistentManifold), 3.5 MiB with four contact points of about
// 200 bytes each) and 4096 pair algorithms as it is made, every page of them written.
TEST_F(KitTest, ASceneNothingTouchesYetHoldsLessThanOneMebibyte)
{
    KitScene* scene = MakeScene(m_Inline);
    Step(*scene, 1);
    EXPECT_LT(m_Allocator.m_Bytes.load(), int64_t(1) << 20);
}

// 300 boxes, each on the ground alone (two units apart on a 20 x 15 grid), are 300 touching pairs:
// more than the world's pools hold, so the later pairs take their manifolds from the allocator
// one by one. Every box still rests on the ground's top (y 0.5) at its half height (0.5) above it,
// each pair is found once, and the fixture's tear-down sees every block given back.
TEST_F(KitTest, PairsPastTheWorldsPoolsStillCollideAndGiveTheirMemoryBack)
{
    KitScene* scene = MakeScene(m_Inline);
    KitShape* ground = nullptr;
    StaticBox(*scene, At(0, 0, 0), Vector3f(25.0f, 0.5f, 20.0f), &ground);
    std::vector<KitRigidDynamic*> boxes;
    for (int i = 0; i < 300; ++i)
        boxes.push_back(DynamicBox(*scene, At(-19.0f + 2.0f * static_cast<float>(i % 20), 1.5f,
                                              -14.0f + 2.0f * static_cast<float>(i / 20)),
                                   Vector3f(0.5f, 0.5f, 0.5f)));
    Step(*scene, 100);
    int resting = 0;
    for (KitRigidDynamic* box : boxes)
        resting += std::fabs(box->getGlobalPose().p.y - 1.0f) < 0.01f ? 1 : 0;
    EXPECT_EQ(300, resting);
    EXPECT_EQ(300, m_Events.Count(kPairNotifyTouchFound, ground));
}

// A pair that ends (its box leaves the scene) frees its record, and the pair made when the box
// comes back takes that record again: however often a pair comes and goes, the scene holds what it
// held with the first one.
TEST_F(KitTest, APairThatEndsAndComesBackAgainTakesNoMoreMemory)
{
    KitScene* scene = MakeScene(m_Inline);
    KitShape* ground = nullptr;
    StaticBox(*scene, At(0, 0, 0), Vector3f(5.0f, 0.5f, 5.0f), &ground);
    KitRigidDynamic* box = DynamicBox(*scene, At(0, 1.0f, 0), Vector3f(0.5f, 0.5f, 0.5f));
    Step(*scene, 2);
    ASSERT_EQ(1, m_Events.Count(kPairNotifyTouchFound, ground));
    const int64_t withPair = m_Allocator.m_Bytes.load();
    for (int round = 1; round <= 3; ++round)
    {
        SCOPED_TRACE(round);
        scene->removeActor(*box);
        Step(*scene, 1);
        scene->addActor(*box);
        Step(*scene, 2);
        EXPECT_EQ(1 + round, m_Events.Count(kPairNotifyTouchFound, ground));
        EXPECT_EQ(withPair, m_Allocator.m_Bytes.load());
    }
    scene->release();
}

TEST_F(KitTest, FilterShaderRunsOncePerNewPairAndAgainAfterEveryFilterWrite)
{
    KitScene* scene = MakeScene(m_Inline);
    KitShape* ground = nullptr;
    KitShape* box = nullptr;
    StaticBox(*scene, At(0, 0, 0), Vector3f(5.0f, 0.5f, 5.0f), &ground);
    KitRigidDynamic* body = DynamicBox(*scene, At(0, 1.0f, 0), Vector3f(0.5f, 0.5f, 0.5f), &box);
    Step(*scene, 10);
    EXPECT_EQ(1, g_ShaderRuns.load());

    // Writing the same data again still re-runs the shader, once, before the next step.
    box->setSimulationFilterData(box->getSimulationFilterData());
    EXPECT_EQ(1, g_ShaderRuns.load());
    Step(*scene, 5);
    EXPECT_EQ(2, g_ShaderRuns.load());
    ground->setQueryFilterData(KitFilterData());
    Step(*scene, 1);
    EXPECT_EQ(3, g_ShaderRuns.load());

    // A suppressed pair makes no contacts: the box falls through the ground, silently.
    m_Events.Clear();
    KitFilterData suppress;
    suppress.word0 = 2;
    body->wakeUp();
    box->setSimulationFilterData(suppress);
    Step(*scene, 30);
    EXPECT_LT(body->getGlobalPose().p.y, 0.0f);
    EXPECT_EQ(0, m_Events.Count(kPairNotifyTouchFound));

    KitSimulationStatistics statistics;
    scene->getSimulationStatistics(statistics);
    EXPECT_EQ(1u, statistics.nbDynamicBodies);
    EXPECT_EQ(1u, statistics.nbStaticBodies);
    EXPECT_EQ(static_cast<uint64_t>(g_ShaderRuns.load()), statistics.nbFilterShaderRuns);
}

// A box resting on the ground touches it at its four bottom corners: each point lies where the two
// surfaces meet, its normal points from the second shape of the pair towards the first, and the
// impulses along the normals carry the box's weight over the step. Neither shape has faces of a
// mesh: both of each point's face indices read 0xFFFFFFFF.
TEST_F(KitTest, ContactPointsLieBetweenTheSurfacesAndPushTheShapesApart)
{
    KitScene* scene = MakeScene(m_Inline);
    KitShape* ground = nullptr;
    StaticBox(*scene, At(0, -0.5f, 0), Vector3f(10, 0.5f, 10), &ground);
    KitShape* box = nullptr;
    KitRigidDynamic* body = DynamicBox(*scene, At(3, 0.5f, -2), Vector3f(0.5f, 0.5f, 0.5f), &box);
    Step(*scene, 30);
    m_Events.Clear();
    body->wakeUp();
    Step(*scene, 1);
    ASSERT_EQ(1u, m_Events.m_Points.size());
    const std::vector<KitContactPairPoint>& points = m_Events.m_Points[0];
    ASSERT_EQ(4u, points.size());
    const float up = m_Events.m_Contacts[0].shapes[0] == box ? 1.0f : -1.0f;
    EXPECT_EQ(ground, m_Events.m_Contacts[0].shapes[up > 0.0f ? 1 : 0]);
    float carried = 0.0f;
    for (const KitContactPairPoint& point : points)
    {
        EXPECT_NEAR(0.0f, point.position.y, 0.02f);
        EXPECT_NEAR(0.5f, std::fabs(point.position.x - 3.0f), 0.02f);
        EXPECT_NEAR(0.5f, std::fabs(point.position.z + 2.0f), 0.02f);
        EXPECT_NEAR(up, point.normal.y, 1e-4f);
        EXPECT_LE(point.separation, 0.02f);
        EXPECT_EQ(0xFFFFFFFFu, point.internalFaceIndex0);
        EXPECT_EQ(0xFFFFFFFFu, point.internalFaceIndex1);
        carried += point.impulse.y * up;
    }
    // 1 kg at 9.81 over a step of 0.02 s.
    EXPECT_NEAR(9.81f * 0.02f, carried, 0.02f);
    scene->release();
}

TEST_F(KitTest, TouchFoundPersistsAndLostFollowTheStepsTouchSets)
{
    KitScene* scene = MakeScene(m_Inline);
    KitShape* ground = nullptr;
    StaticBox(*scene, At(0, 0, 0), Vector3f(5.0f, 0.5f, 5.0f), &ground);
    KitRigidDynamic* body = DynamicBox(*scene, At(0, 1.0f, 0), Vector3f(0.5f, 0.5f, 0.5f));
    Step(*scene, 1);
    ASSERT_EQ(1u, m_Events.m_Contacts.size());
    EXPECT_EQ(kPairNotifyTouchFound, m_Events.m_Contacts[0].events);
    EXPECT_GT(m_Events.m_Contacts[0].points, 0);
    m_Events.Clear();
    Step(*scene, 3);
    ASSERT_EQ(3u, m_Events.m_Contacts.size());
    for (const ContactRecord& record : m_Events.m_Contacts)
        EXPECT_EQ(kPairNotifyTouchPersists, record.events);

    // Moved away, the pair is lost at the next step (no stale manifold keeps it alive).
    m_Events.Clear();
    body->setGlobalPose(At(0, 4.0f, 0));
    Step(*scene, 1);
    ASSERT_EQ(1u, m_Events.m_Contacts.size());
    EXPECT_EQ(kPairNotifyTouchLost, m_Events.m_Contacts[0].events);
    EXPECT_EQ(0, m_Events.m_Contacts[0].flags & (kContactPairRemovedShape0 | kContactPairRemovedShape1));

    // Back in touch, then the ground goes: lost with the removed-shape flag on its side.
    body->setGlobalPose(At(0, 1.0f, 0));
    Step(*scene, 2);
    m_Events.Clear();
    KitRigidActor* groundActor = ground->getActor();
    groundActor->release();
    Step(*scene, 1);
    ASSERT_EQ(1u, m_Events.m_Contacts.size());
    const ContactRecord& lost = m_Events.m_Contacts[0];
    EXPECT_EQ(kPairNotifyTouchLost, lost.events);
    const uint16_t groundFlag = lost.shapes[0] == ground ? kContactPairRemovedShape0 : kContactPairRemovedShape1;
    EXPECT_EQ(groundFlag, lost.flags & (kContactPairRemovedShape0 | kContactPairRemovedShape1));
}

TEST_F(KitTest, TriggerChildOfTwoShapeBodyReportsWhileItsSiblingCollides)
{
    KitScene* scene = MakeScene(m_Inline);
    KitShape* ground = nullptr;
    StaticBox(*scene, At(0, 0, 0), Vector3f(10.0f, 0.5f, 10.0f), &ground);
    KitRigidDynamic* body = m_Sdk->createRigidDynamic(At(0, 1.5f, 0));
    KitShape* solid = body->createShape(KitBoxGeometry(Vector3f(0.5f, 0.5f, 0.5f)), *m_Material,
                                        kShapeSimulation | kShapeSceneQuery);
    KitShape* sensor = body->createShape(KitSphereGeometry(1.2f), *m_Material, kShapeTrigger);
    ASSERT_NE(nullptr, solid);
    ASSERT_NE(nullptr, sensor);
    ASSERT_TRUE(sensor->setLocalPose(At(3.0f, 0.0f, 0.0f)));
    ASSERT_TRUE(body->setMassAndUpdateInertia(1.0f));
    scene->addActor(*body);
    Step(*scene, 60);

    // The solid child carries the body (the trigger child holds nothing up) ...
    EXPECT_NEAR(1.0f, body->getGlobalPose().p.y, 0.02f);
    EXPECT_EQ(1, m_Events.Count(kPairNotifyTouchFound, solid));
    EXPECT_EQ(0, m_Events.Count(kPairNotifyTouchFound, sensor));
    // ... while the trigger child reports its own overlap with the ground, once.
    ASSERT_EQ(1u, m_Events.m_Triggers.size());
    EXPECT_EQ(sensor, m_Events.m_Triggers[0].trigger);
    EXPECT_EQ(ground, m_Events.m_Triggers[0].other);
    EXPECT_EQ(kPairNotifyTouchFound, m_Events.m_Triggers[0].status);

    // The trigger child going away ends its pair as removed; the solid pair stays.
    m_Events.Clear();
    body->detachShape(*sensor);
    Step(*scene, 1);
    ASSERT_EQ(1u, m_Events.m_Triggers.size());
    EXPECT_EQ(kPairNotifyTouchLost, m_Events.m_Triggers[0].status);
    EXPECT_EQ(kTriggerPairRemovedTriggerShape, m_Events.m_Triggers[0].flags);
    EXPECT_EQ(0, m_Events.Count(kPairNotifyTouchLost, solid));
}

// A task that notes where it ran, for the completion of a step.
class CompletionTask final : public LightCpuTask
{
public:
    void run() override
    {
        m_Thread = pthread_self();
        m_Ran.fetch_add(1);
    }
    const char* getName() const override { return "Completion"; }
    std::atomic<int> m_Ran{0};
    pthread_t m_Thread = 0;
};

TEST_F(KitTest, StepRunsOnAWorkerWithWorkersAndInlineWithout)
{
    struct Case
    {
        uint32_t workers;
        bool onWorker;
    };
    const Case cases[] = {{4, true}, {0, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.workers);
        ThreadDispatcher dispatcher(c.workers);
        KitScene* scene = MakeScene(dispatcher);
        KitShape* ground = nullptr;
        StaticBox(*scene, At(0, 0, 0), Vector3f(5.0f, 0.5f, 5.0f), &ground);
        DynamicBox(*scene, At(0, 1.0f, 0), Vector3f(0.5f, 0.5f, 0.5f));
        m_Events.Clear();
        m_Events.m_Thread = 0;
        CompletionTask completion;
        ASSERT_TRUE(scene->simulate(0.02f, &completion));
        // A second step cannot start while one runs.
        EXPECT_FALSE(scene->simulate(0.02f, nullptr));
        ASSERT_TRUE(scene->fetchResults(true));
        dispatcher.Join();
        EXPECT_EQ(c.onWorker ? 1 : 0, dispatcher.Submitted());
        // The kit drops the completion's reference on the thread that ran the step.
        EXPECT_EQ(1, completion.m_Ran.load());
        EXPECT_EQ(0, completion.getReference());
        EXPECT_EQ(!c.onWorker, pthread_equal(pthread_self(), completion.m_Thread) != 0);
        // Events arrive on the thread that fetches, whichever thread stepped.
        ASSERT_EQ(1u, m_Events.m_Contacts.size());
        EXPECT_TRUE(pthread_equal(pthread_self(), m_Events.m_Thread));
        scene->release();
    }
}

TEST_F(KitTest, ABigStepSpreadsItsBodyStagesOverWorkersAndEndsAsItDoesInline)
{
    // 400 bodies make four chunks of 128: three helper tasks per stage beside the stepping thread,
    // and two stages per step, after the step's own task.
    const int kBoxes = 400;
    const int kSteps = 30;
    ThreadDispatcher dispatcher(4);
    KitScene* scenes[2] = {MakeScene(m_Inline), MakeScene(dispatcher)};
    std::vector<KitRigidDynamic*> boxes[2];
    for (int s = 0; s < 2; ++s)
    {
        StaticBox(*scenes[s], At(0, 0, 0), Vector3f(30.0f, 0.5f, 30.0f));
        for (int i = 0; i < kBoxes; ++i)
        {
            // Columns of four boxes a little apart, so that they fall, stack and touch.
            const float x = static_cast<float>(i / 4 % 10) * 1.2f - 6.0f;
            const float z = static_cast<float>(i / 40) * 1.2f - 6.0f;
            const float y = 1.2f + static_cast<float>(i % 4) * 1.1f;
            boxes[s].push_back(DynamicBox(*scenes[s], At(x, y, z), Vector3f(0.5f, 0.5f, 0.5f)));
        }
        // A damped body shows a stage run twice or skipped.
        for (int i = 0; i < kBoxes; i += 3)
            boxes[s][static_cast<size_t>(i)]->setLinearDamping(0.5f);
        Step(*scenes[s], kSteps);
    }
    dispatcher.Join();
    EXPECT_EQ(kSteps * (1 + 2 * 3), dispatcher.Submitted());
    int moved = 0;
    for (int i = 0; i < kBoxes; ++i)
    {
        SCOPED_TRACE(i);
        const KitPose inline_ = boxes[0][static_cast<size_t>(i)]->getGlobalPose();
        const KitPose spread = boxes[1][static_cast<size_t>(i)]->getGlobalPose();
        EXPECT_EQ(0, std::memcmp(&inline_, &spread, sizeof(KitPose)));
        const Vector3f v0 = boxes[0][static_cast<size_t>(i)]->getLinearVelocity();
        const Vector3f v1 = boxes[1][static_cast<size_t>(i)]->getLinearVelocity();
        EXPECT_EQ(0, std::memcmp(&v0, &v1, sizeof(Vector3f)));
        if (inline_.p.y < 1.2f + static_cast<float>(i % 4) * 1.1f - 0.1f)
            ++moved;
    }
    EXPECT_EQ(kBoxes, moved);
    scenes[0]->release();
    scenes[1]->release();
}

// The scene lists the actors of the kinds asked for, in the order they joined, from the start given
// among those kinds, as many as the buffer holds, and writes nothing past what it returns.
TEST_F(KitTest, TheSceneListsTheActorsOfTheKindsAskedForFromTheStartIntoABufferOfAnySize)
{
    KitScene* scene = MakeScene(m_Inline);
    KitRigidActor* statics[2] = {};
    KitRigidActor* dynamics[3] = {};
    statics[0] = StaticBox(*scene, At(0, 0, 0), Vector3f(1, 1, 1));
    dynamics[0] = DynamicBox(*scene, At(5, 0, 0), Vector3f(1, 1, 1));
    dynamics[1] = DynamicBox(*scene, At(10, 0, 0), Vector3f(1, 1, 1));
    statics[1] = StaticBox(*scene, At(15, 0, 0), Vector3f(1, 1, 1));
    dynamics[2] = DynamicBox(*scene, At(20, 0, 0), Vector3f(1, 1, 1));
    KitRigidActor* const all[5] = {statics[0], dynamics[0], dynamics[1], statics[1], dynamics[2]};
    EXPECT_EQ(2u, scene->getNbActors(kActorRigidStatic));
    EXPECT_EQ(3u, scene->getNbActors(kActorRigidDynamic));
    EXPECT_EQ(5u, scene->getNbActors(kActorRigidStatic | kActorRigidDynamic));
    const struct
    {
        uint32_t types;
        uint32_t size;
        uint32_t start;
        uint32_t written;
    } cases[] = {
        {kActorRigidStatic, 6, 0, 2},
        {kActorRigidStatic, 6, 1, 1},
        {kActorRigidStatic, 6, 2, 0},
        {kActorRigidDynamic, 6, 0, 3},
        {kActorRigidDynamic, 2, 0, 2},
        {kActorRigidDynamic, 1, 1, 1},
        {kActorRigidDynamic, 6, 2, 1},
        {kActorRigidStatic | kActorRigidDynamic, 6, 0, 5},
        {kActorRigidStatic | kActorRigidDynamic, 3, 1, 3},
        {kActorRigidStatic | kActorRigidDynamic, 0, 0, 0},
        {kActorRigidStatic | kActorRigidDynamic, 6, 9, 0},
        {0, 6, 0, 0},
    };
    KitRigidActor* const sentinel = reinterpret_cast<KitRigidActor*>(uintptr_t{0x5a5a});
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kinds " << c.types << ", size " << c.size << " from " << c.start);
        const bool both = c.types == (kActorRigidStatic | kActorRigidDynamic);
        KitRigidActor* const* expected = both ? all : (c.types == kActorRigidStatic ? statics : dynamics);
        KitRigidActor* buffer[6];
        std::fill(std::begin(buffer), std::end(buffer), sentinel);
        ASSERT_EQ(c.written, scene->getActors(c.types, buffer, c.size, c.start));
        for (uint32_t i = 0; i < c.written; ++i)
            EXPECT_EQ(expected[c.start + i], buffer[i]) << i;
        for (uint32_t i = c.written; i < 6; ++i)
            EXPECT_EQ(sentinel, buffer[i]) << i;
    }
    scene->release();
}

// A scene's bounce threshold takes zero and any finite speed above it, and keeps what it had when
// given a negative or non-finite one.
TEST_F(KitTest, TheBounceThresholdTakesAnyFiniteSpeedFromZeroAndRefusesTheRest)
{
    KitScene* scene = MakeScene(m_Inline);
    for (const float taken : {0.0f, 3.0e38f, 2.5f})
    {
        scene->setBounceThresholdVelocity(taken);
        EXPECT_EQ(taken, scene->getBounceThresholdVelocity());
    }
    for (const float refused : {-1e-6f, -2.0f, std::nanf(""), INFINITY})
    {
        scene->setBounceThresholdVelocity(refused);
        EXPECT_EQ(2.5f, scene->getBounceThresholdVelocity()) << refused;
    }
    scene->release();
}

// Two solid shapes of static or kinematic bodies never make a pair, whatever overlaps, while a
// trigger makes one with each of them. A dynamic body among them makes one with each, and a
// kinematic body turned dynamic makes its solid pairs from then on.
TEST_F(KitTest, StaticAndKinematicSolidsMakeNoPairsAmongThemselvesButATriggerMeetsThemAll)
{
    KitScene* scene = MakeScene(m_Inline);
    KitShape* ground = nullptr;
    StaticBox(*scene, At(0, 0, 0), Vector3f(2, 0.5f, 2), &ground);
    const auto kinematic = [&](float x, uint8_t flags, KitShape** shape) {
        KitRigidDynamic* actor = m_Sdk->createRigidDynamic(At(x, 0.5f, 0));
        *shape = actor->createShape(KitBoxGeometry(Vector3f(0.5f, 0.5f, 0.5f)), *m_Material, flags);
        actor->setRigidBodyFlag(kRigidBodyKinematic, true);
        scene->addActor(*actor);
        return actor;
    };
    KitShape* solidShape = nullptr;
    KitShape* triggerShape = nullptr;
    KitRigidDynamic* solid = kinematic(0.0f, kShapeSimulation | kShapeSceneQuery, &solidShape);
    kinematic(0.6f, kShapeTrigger, &triggerShape);
    Step(*scene, 3);
    // The trigger's pairs with the ground and with the solid box; none between those two.
    EXPECT_EQ(2, g_ShaderRuns.load());
    EXPECT_TRUE(m_Events.m_Contacts.empty());
    ASSERT_EQ(2u, m_Events.m_Triggers.size());
    for (const TriggerRecord& record : m_Events.m_Triggers)
    {
        EXPECT_EQ(triggerShape, record.trigger);
        EXPECT_TRUE(record.other == ground || record.other == solidShape);
        EXPECT_EQ(kPairNotifyTouchFound, record.status);
    }
    EXPECT_NE(m_Events.m_Triggers[0].other, m_Events.m_Triggers[1].other);

    // A dynamic box held in the middle of all three meets each of them.
    m_Events.Clear();
    KitRigidDynamic* body = DynamicBox(*scene, At(0.3f, 0.6f, 0), Vector3f(0.4f, 0.4f, 0.4f));
    body->setGravityDisabled(true);
    Step(*scene, 1);
    EXPECT_EQ(5, g_ShaderRuns.load());
    EXPECT_EQ(1u, m_Events.m_Triggers.size());
    body->release();
    Step(*scene, 1);

    // The kinematic solid box made dynamic: a pair with the ground now; the trigger already
    // touches it and tells nothing new.
    g_ShaderRuns = 0;
    m_Events.Clear();
    solid->setRigidBodyFlag(kRigidBodyKinematic, false);
    solid->setGravityDisabled(true);
    Step(*scene, 1);
    EXPECT_EQ(1, g_ShaderRuns.load());
    EXPECT_EQ(1, m_Events.Count(kPairNotifyTouchFound, ground));
    EXPECT_TRUE(m_Events.m_Triggers.empty());
    scene->release();
}

// A pair of which either shape is a trigger is made whatever the kinds of the two bodies: a static
// or kinematic body moved onto another, static, kinematic or asleep, is heard coming and going and
// wakes nobody. Two solid shapes of bodies that are not dynamic stay unpaired both ways.
TEST_F(KitTest, APairWithATriggerIsMadeWhateverTheKindsOfItsBodies)
{
    enum Kind
    {
        kStatic,
        kKinematic,
        kSleeping
    };
    struct Case
    {
        const char* name;
        Kind mover;
        bool moverIsTrigger;
        Kind resting;
        bool restingIsTrigger;
        bool made;
    };
    const Case cases[] = {
        {"a kinematic trigger onto a static box", kKinematic, true, kStatic, false, true},
        {"a static trigger onto a kinematic box", kStatic, true, kKinematic, false, true},
        {"a kinematic trigger onto a kinematic box", kKinematic, true, kKinematic, false, true},
        {"a static trigger onto a static box", kStatic, true, kStatic, false, true},
        {"a static box onto a static trigger", kStatic, false, kStatic, true, true},
        {"a static trigger onto a sleeping box", kStatic, true, kSleeping, false, true},
        {"a static box onto a sleeping trigger", kStatic, false, kSleeping, true, true},
        {"a kinematic box onto a sleeping trigger", kKinematic, false, kSleeping, true, true},
        {"a kinematic box onto a static box", kKinematic, false, kStatic, false, false},
        {"a static box onto a kinematic box", kStatic, false, kKinematic, false, false},
        {"a kinematic box onto a kinematic box", kKinematic, false, kKinematic, false, false},
        {"a static box onto a static box", kStatic, false, kStatic, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_ShaderRuns = 0;
        m_Events.Clear();
        KitScene* scene = MakeScene(m_Inline);
        const auto make = [&](Kind kind, bool trigger, float x, KitShape** shape) -> KitRigidActor* {
            KitRigidActor* actor = nullptr;
            KitRigidDynamic* dynamic = nullptr;
            if (kind == kStatic)
                actor = m_Sdk->createRigidStatic(At(x, 1, 0));
            else
                actor = dynamic = m_Sdk->createRigidDynamic(At(x, 1, 0));
            *shape = actor->createShape(KitBoxGeometry(Vector3f(0.5f, 0.5f, 0.5f)), *m_Material,
                                        trigger ? kShapeTrigger : kShapeSimulation | kShapeSceneQuery);
            if (kind == kKinematic)
                dynamic->setRigidBodyFlag(kRigidBodyKinematic, true);
            if (kind == kSleeping)
                dynamic->setGravityDisabled(true);
            scene->addActor(*actor);
            if (kind == kSleeping)
                dynamic->putToSleep();
            return actor;
        };
        KitShape* moverShape = nullptr;
        KitShape* restingShape = nullptr;
        KitRigidActor* mover = make(c.mover, c.moverIsTrigger, 10.0f, &moverShape);
        KitRigidActor* resting = make(c.resting, c.restingIsTrigger, 0.0f, &restingShape);
        const auto moveTo = [&](float x) {
            if (c.mover == kKinematic)
                static_cast<KitRigidDynamic*>(mover)->setKinematicTarget(At(x, 1, 0));
            else
                mover->setGlobalPose(At(x, 1, 0), false);
        };
        Step(*scene, 2);
        EXPECT_EQ(0, g_ShaderRuns.load());
        // There and away again, twice: each arrival is one touch found, each leaving one lost.
        std::vector<uint16_t> statuses;
        for (int pass = 0; pass < 2; ++pass)
        {
            for (const float x : {0.6f, 10.0f})
            {
                moveTo(x);
                Step(*scene, 1);
                for (const TriggerRecord& record : m_Events.m_Triggers)
                {
                    EXPECT_EQ(c.moverIsTrigger ? moverShape : restingShape, record.trigger);
                    EXPECT_EQ(c.moverIsTrigger ? restingShape : moverShape, record.other);
                    statuses.push_back(record.status);
                }
                m_Events.m_Triggers.clear();
                if (c.resting == kSleeping)
                {
                    EXPECT_TRUE(static_cast<KitRigidDynamic*>(resting)->isSleeping());
                }
            }
        }
        // Each arrival is a new pair, the last one having ended as the bounds parted.
        EXPECT_EQ(c.made ? 2 : 0, g_ShaderRuns.load());
        EXPECT_TRUE(m_Events.m_Contacts.empty());
        const std::vector<uint16_t> heard = {kPairNotifyTouchFound, kPairNotifyTouchLost, kPairNotifyTouchFound,
                                             kPairNotifyTouchLost};
        EXPECT_EQ(c.made ? heard : std::vector<uint16_t>(), statuses);
        scene->release();
    }
}

// A shape made a trigger, with its flags or as a body's second shape, meets the bodies it already
// lies in although neither body moves; made solid again, its pairs with bodies that are not
// dynamic end.
TEST_F(KitTest, AShapeMadeATriggerMeetsTheStillBodiesItAlreadyLiesIn)
{
    KitScene* scene = MakeScene(m_Inline);
    KitShape* ground = nullptr;
    StaticBox(*scene, At(0, 0, 0), Vector3f(2, 0.5f, 2), &ground);
    KitShape* post = nullptr;
    KitRigidStatic* postActor = StaticBox(*scene, At(0, 1, 0), Vector3f(0.25f, 1, 0.25f), &post);
    KitRigidDynamic* lift = m_Sdk->createRigidDynamic(At(1, 0.5f, 0));
    lift->createShape(KitBoxGeometry(Vector3f(0.5f, 0.5f, 0.5f)), *m_Material, kShapeSimulation | kShapeSceneQuery);
    lift->setRigidBodyFlag(kRigidBodyKinematic, true);
    scene->addActor(*lift);
    Step(*scene, 2);
    EXPECT_EQ(0, g_ShaderRuns.load());

    // The post, standing in the ground, turned into a trigger by its flags.
    post->setFlags(kShapeTrigger);
    Step(*scene, 2);
    ASSERT_EQ(1u, m_Events.m_Triggers.size());
    EXPECT_EQ(post, m_Events.m_Triggers[0].trigger);
    EXPECT_EQ(ground, m_Events.m_Triggers[0].other);
    EXPECT_EQ(kPairNotifyTouchFound, m_Events.m_Triggers[0].status);
    m_Events.Clear();
    post->setFlag(kShapeTrigger, false);
    post->setFlag(kShapeSimulation, true);
    Step(*scene, 1);
    ASSERT_EQ(1u, m_Events.m_Triggers.size());
    EXPECT_EQ(kPairNotifyTouchLost, m_Events.m_Triggers[0].status);
    m_Events.Clear();
    // And by the one flag: the pair comes back.
    post->setFlag(kShapeSimulation, false);
    post->setFlag(kShapeTrigger, true);
    Step(*scene, 1);
    ASSERT_EQ(1u, m_Events.m_Triggers.size());
    EXPECT_EQ(kPairNotifyTouchFound, m_Events.m_Triggers[0].status);

    // A second shape of the post, a trigger round the kinematic lift beside it.
    m_Events.Clear();
    KitShape* ring = postActor->createShape(KitBoxGeometry(Vector3f(0.2f, 0.2f, 0.2f)), *m_Material, kShapeTrigger);
    ASSERT_NE(nullptr, ring);
    ring->setLocalPose(At(1, 0, 0));
    Step(*scene, 1);
    ASSERT_EQ(1u, m_Events.m_Triggers.size());
    EXPECT_EQ(ring, m_Events.m_Triggers[0].trigger);
    EXPECT_EQ(kPairNotifyTouchFound, m_Events.m_Triggers[0].status);
    EXPECT_TRUE(m_Events.m_Contacts.empty());
    scene->release();
}

// A body asleep on the ground has no touch to report until it wakes, however long it sleeps: the
// ground being static, nothing processes their pair meanwhile. Woken, it reports the touch
// persisting at every step again, and asleep once more, it falls silent again.
TEST_F(KitTest, ABodyAsleepOnTheGroundReportsNothingUntilItWakes)
{
    KitScene* scene = MakeScene(m_Inline);
    StaticBox(*scene, At(0, 0, 0), Vector3f(2, 0.5f, 2));
    KitRigidDynamic* body = DynamicBox(*scene, At(0, 1.0f, 0), Vector3f(0.5f, 0.5f, 0.5f));
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        for (int step = 0; step < 200 && !body->isSleeping(); ++step)
            Step(*scene, 1);
        ASSERT_TRUE(body->isSleeping());
        m_Events.Clear();
        Step(*scene, 20);
        EXPECT_TRUE(body->isSleeping());
        EXPECT_TRUE(m_Events.m_Contacts.empty());
        body->wakeUp();
        Step(*scene, 3);
        EXPECT_EQ(3, m_Events.Count(kPairNotifyTouchPersists));
    }
    scene->release();
}

// A child of a two-shape body meets another body's shape once they come within the sum of their
// contact offsets (0.02 each), on whichever side of the child the other lies, and not before: the
// filter shader runs for each of six boxes 0.03 from the child's six faces, for none at 0.05, and
// never for the far child.
TEST_F(KitTest, ACompoundsChildPairsWithinTheContactOffsetsOnEverySide)
{
    for (float gap : {0.03f, 0.05f})
    {
        SCOPED_TRACE(gap);
        g_ShaderRuns = 0;
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* body = m_Sdk->createRigidDynamic(At(0, 10, 0));
        body->createShape(KitBoxGeometry(Vector3f(0.5f, 0.5f, 0.5f)), *m_Material, kShapeSimulation);
        KitShape* far = body->createShape(KitBoxGeometry(Vector3f(0.5f, 0.5f, 0.5f)), *m_Material, kShapeSimulation);
        far->setLocalPose(At(0, 20, 0));
        body->setMassAndUpdateInertia(1.0f);
        body->setGravityDisabled(true);
        scene->addActor(*body);
        for (const Vector3f& side : {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, -1, 0),
                                     Vector3f(0, 0, 1), Vector3f(0, 0, -1)})
        {
            // A thin plate just off the face, no wider than the face, so that no two plates meet.
            const Vector3f half(side.x != 0 ? 0.1f : 0.3f, side.y != 0 ? 0.1f : 0.3f, side.z != 0 ? 0.1f : 0.3f);
            const Vector3f centre = Vector3f(0, 10, 0) + side * (0.5f + gap + 0.1f);
            StaticBox(*scene, At(centre.x, centre.y, centre.z), half);
        }
        Step(*scene, 1);
        EXPECT_EQ(gap < 0.04f ? 6 : 0, g_ShaderRuns.load());
        EXPECT_TRUE(m_Events.m_Contacts.empty());
        scene->release();
    }
}

// A trigger made of triangles has no inside: over a static box it reports the box, over a static
// triangle mesh or height field nothing, step after step.
TEST_F(KitTest, ATriangleMeshTriggerMeetsBoxesButNeitherMeshesNorFields)
{
    RegisterHeightFields(*m_Sdk);
    KitTriangleMesh* square = CookGroundSquare(*m_Sdk);
    ASSERT_NE(nullptr, square);
    const std::vector<KitHeightFieldSample> flat(9, KitHeightFieldSample{0, 0});
    KitHeightField* field = m_Sdk->createHeightField(FieldDesc(3, 3, flat));
    ASSERT_NE(nullptr, field);
    KitScene* scene = MakeScene(m_Inline);
    const KitTriangleMeshGeometry ground(square, KitMeshScale());
    // At x 0 a mesh, at 10 a field (its corner at the pose), at 20 a box, each with its top at y 0.
    KitRigidStatic* mesh = m_Sdk->createRigidStatic(At(0, 0, 0));
    mesh->createShape(ground, *m_Material, kShapeSimulation | kShapeSceneQuery);
    scene->addActor(*mesh);
    KitRigidStatic* terrain = m_Sdk->createRigidStatic(At(9, 0, -1));
    terrain->createShape(KitHeightFieldGeometry(field, 1.0f, 1.0f, 1.0f), *m_Material, kShapeSimulation | kShapeSceneQuery);
    scene->addActor(*terrain);
    field->release();
    KitShape* box = nullptr;
    StaticBox(*scene, At(20, -0.5f, 0), Vector3f(1, 0.5f, 1), &box);
    for (const float x : {0.0f, 10.0f, 20.0f})
    {
        SCOPED_TRACE(x);
        m_Events.Clear();
        KitRigidDynamic* body = m_Sdk->createRigidDynamic(At(x, 0, 0));
        KitShape* trigger = body->createShape(ground, *m_Material, kShapeTrigger);
        ASSERT_NE(nullptr, trigger);
        body->setGravityDisabled(true);
        scene->addActor(*body);
        Step(*scene, 3);
        if (x == 20.0f)
        {
            ASSERT_EQ(1u, m_Events.m_Triggers.size());
            EXPECT_EQ(box, m_Events.m_Triggers[0].other);
        }
        else
        {
            EXPECT_TRUE(m_Events.m_Triggers.empty());
        }
        body->release();
    }
    scene->release();
    square->release();
}

// A pair reports only the touch events its shader asked for: found alone, lost alone, or all
// three, through a touch that begins, lasts and ends.
TEST_F(KitTest, APairReportsOnlyTheTouchEventsItsShaderAskedFor)
{
    const struct
    {
        uint32_t word0;
        int found;
        int persists;
        int lost;
    } cases[] = {{3, 1, 0, 0}, {4, 0, 0, 1}, {0, 1, 3, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.word0);
        m_Events.Clear();
        KitScene* scene = MakeScene(m_Inline);
        KitShape* ground = nullptr;
        StaticBox(*scene, At(0, 0, 0), Vector3f(5.0f, 0.5f, 5.0f), &ground);
        KitFilterData data;
        data.word0 = c.word0;
        ground->setSimulationFilterData(data);
        KitRigidDynamic* body = DynamicBox(*scene, At(0, 1.0f, 0), Vector3f(0.5f, 0.5f, 0.5f));
        Step(*scene, 4);
        body->setGlobalPose(At(0, 4.0f, 0));
        Step(*scene, 1);
        EXPECT_EQ(c.found, m_Events.Count(kPairNotifyTouchFound));
        EXPECT_EQ(c.persists, m_Events.Count(kPairNotifyTouchPersists));
        EXPECT_EQ(c.lost, m_Events.Count(kPairNotifyTouchLost));
        scene->release();
    }
}

// A trigger box 2 a side in each of three lanes, and a mover through each at 0.04 a step along x,
// from x -4 to 4 and back: a capsule controller of radius 0.3, a kinematic box 1 a side on its
// targets and a box 1 a side without gravity at its speed. The triggers are static, on kinematic
// bodies, or on bodies without gravity (asleep within half a second): whatever the two kinds, each
// pass is one touch found and one lost of the mover's pair, the found in the step whose pose first
// reaches the trigger's near face (x -1 less the mover's half width of 0.3 or 0.5) and the lost in
// the step whose pose first leaves its far face; the solver meets pairs before it moves its dynamic
// bodies, so the box at its speed is met a step after its pose got there. A fourth trigger whose
// bottom face lies on a floor's top has the floor's found once, at the first step, and no lost: the
// floor's is a pair of its own.
TEST_F(KitTest, EachPassThroughATriggerIsOneTouchFoundAndOneLostWhateverTheMover)
{
    enum TriggerBody
    {
        kStaticTrigger,
        kKinematicTrigger,
        kSleepingTrigger
    };
    for (const TriggerBody kind : {kStaticTrigger, kKinematicTrigger, kSleepingTrigger})
    {
        SCOPED_TRACE(kind == kStaticTrigger      ? "static triggers"
                     : kind == kKinematicTrigger ? "kinematic triggers"
                                                 : "sleeping triggers");
        KitScene* scene = MakeScene(m_Inline);
        KitControllerManager* controllers = KitCreateControllerManager(*scene);
        ASSERT_NE(nullptr, controllers);
        KitShape* triggers[4] = {};
        KitRigidDynamic* triggerBodies[4] = {};
        for (int lane = 0; lane < 4; ++lane)
        {
            KitRigidActor* actor = nullptr;
            if (kind == kStaticTrigger)
                actor = m_Sdk->createRigidStatic(At(0, 1, 10.0f * lane));
            else
                actor = triggerBodies[lane] = m_Sdk->createRigidDynamic(At(0, 1, 10.0f * lane));
            triggers[lane] = actor->createShape(KitBoxGeometry(Vector3f(1, 1, 1)), *m_Material, kShapeTrigger);
            if (kind == kKinematicTrigger)
                triggerBodies[lane]->setRigidBodyFlag(kRigidBodyKinematic, true);
            if (kind == kSleepingTrigger)
                triggerBodies[lane]->setGravityDisabled(true);
            ASSERT_TRUE(scene->addActor(*actor));
        }
        KitShape* floor = nullptr;
        StaticBox(*scene, At(0, -0.5f, 30), Vector3f(4, 0.5f, 4), &floor);

        KitCapsuleControllerDesc desc;
        desc.position[0] = -4.0;
        desc.position[1] = 1.0;
        desc.position[2] = 0.0;
        desc.radius = 0.3f;
        desc.height = 1.0f;
        desc.contactOffset = 0.01f;
        desc.stepOffset = 0.1f;
        desc.material = m_Material;
        KitController* walker = controllers->createController(desc);
        ASSERT_NE(nullptr, walker);
        KitRigidDynamic* carried = m_Sdk->createRigidDynamic(At(-4, 1, 10));
        KitShape* carriedShape =
            carried->createShape(KitBoxGeometry(Vector3f(0.5f, 0.5f, 0.5f)), *m_Material, kShapeSimulation | kShapeSceneQuery);
        carried->setRigidBodyFlag(kRigidBodyKinematic, true);
        ASSERT_TRUE(scene->addActor(*carried));
        KitShape* thrownShape = nullptr;
        KitRigidDynamic* thrown = DynamicBox(*scene, At(-4, 1, 20), Vector3f(0.5f, 0.5f, 0.5f), &thrownShape);
        thrown->setGravityDisabled(true);
        thrown->setLinearVelocity(Vector3f(2, 0, 0));
        KitShape* walkerShape = nullptr;
        ASSERT_EQ(1u, walker->getActor()->getShapes(&walkerShape, 1, 0));

        struct Event
        {
            int step;
            const KitShape* trigger;
            const KitShape* other;
            uint16_t status;
        };
        std::vector<Event> events;
        KitControllerFilters filters;
        const float speed = 0.04f;
        float x = -4.0f;
        for (int step = 1; step <= 400; ++step)
        {
            const float along = step <= 200 ? speed : -speed;
            x += along;
            walker->move(Vector3f(along, 0, 0), 0.0f, 0.02f, filters);
            carried->setKinematicTarget(At(x, 1, 10));
            if (step == 201)
                thrown->setLinearVelocity(Vector3f(-2, 0, 0));
            m_Events.m_Triggers.clear();
            Step(*scene, 1);
            for (const TriggerRecord& record : m_Events.m_Triggers)
                events.push_back({step, record.trigger, record.other, record.status});
            if (step == 50 && kind == kSleepingTrigger)
            {
                for (KitRigidDynamic* body : triggerBodies)
                    ASSERT_TRUE(body->isSleeping());
            }
        }
        // The step at which x -4 + 0.04 k first reaches the near face, and first leaves the far one.
        const auto firstStepPast = [](float from) { return static_cast<int>(std::ceil((from + 4.0f) / 0.04f)); };
        struct Lane
        {
            const char* name;
            const KitShape* mover;
            float halfWidth;
            int lag;
        };
        const Lane lanes[] = {{"controller", walkerShape, 0.3f, 0}, {"kinematic", carriedShape, 0.5f, 0}, {"dynamic", thrownShape, 0.5f, 1}};
        for (int lane = 0; lane < 3; ++lane)
        {
            SCOPED_TRACE(lanes[lane].name);
            std::vector<Event> mine;
            for (const Event& event : events)
            {
                if (event.trigger == triggers[lane])
                    mine.push_back(event);
            }
            ASSERT_EQ(4u, mine.size());
            const float reach = 1.0f + lanes[lane].halfWidth;
            // There: in at the near face, out past the far one; back: the same in the other sense.
            const int expected[4] = {firstStepPast(-reach), firstStepPast(reach), 400 - firstStepPast(reach) + 1,
                                     400 - firstStepPast(-reach) + 1};
            const uint16_t statuses[4] = {kPairNotifyTouchFound, kPairNotifyTouchLost, kPairNotifyTouchFound, kPairNotifyTouchLost};
            for (int i = 0; i < 4; ++i)
            {
                EXPECT_EQ(lanes[lane].mover, mine[i].other) << i;
                EXPECT_EQ(statuses[i], mine[i].status) << i;
                EXPECT_EQ(expected[i] + lanes[lane].lag, mine[i].step) << i;
            }
        }
        std::vector<Event> floorEvents;
        for (const Event& event : events)
        {
            if (event.trigger == triggers[3])
                floorEvents.push_back(event);
        }
        ASSERT_EQ(1u, floorEvents.size());
        EXPECT_EQ(1, floorEvents[0].step);
        EXPECT_EQ(floor, floorEvents[0].other);
        EXPECT_EQ(kPairNotifyTouchFound, floorEvents[0].status);
        controllers->release();
        scene->release();
        m_Events.Clear();
    }
}

// The solver runs as many iterations as the simulated body that asks the most, and never fewer
// than 4. A 100 kg box hung from the world under a 1 kg box by two fixed joints sags by what the
// iterations leave unsolved, the same to the bit for the same count: a body asking 1 leaves the 4,
// a body asking 32 (whichever of the two) solves it closer, and a kinematic body asking 32 does not
// count.
TEST_F(KitTest, TheSolverRunsTheIterationsTheMostDemandingSimulatedBodyAsksForAndAtLeastFour)
{
    enum Asker
    {
        kNone,
        kLight,
        kHeavy,
        kKinematic
    };
    const struct
    {
        const char* name;
        Asker asker;
        uint32_t iterations;
    } cases[] = {
        {"none asks", kNone, 0},
        {"the light box asks 1", kLight, 1},
        {"the light box asks 32", kLight, 32},
        {"the heavy box asks 32", kHeavy, 32},
        {"a kinematic box asks 32", kKinematic, 32},
    };
    float sag[5] = {};
    for (int i = 0; i < 5; ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* light = DynamicBox(*scene, At(0, 5, 0), Vector3f(0.25f, 0.25f, 0.25f));
        KitRigidDynamic* heavy = DynamicBox(*scene, At(0, 4, 0), Vector3f(0.25f, 0.25f, 0.25f));
        ASSERT_TRUE(heavy->setMassAndUpdateInertia(100.0f));
        KitRigidDynamic* kinematic = DynamicBox(*scene, At(10, 5, 0), Vector3f(0.25f, 0.25f, 0.25f));
        kinematic->setRigidBodyFlag(kRigidBodyKinematic, true);
        for (KitRigidDynamic* body : {light, heavy, kinematic})
            body->setSleepThreshold(0.0f);
        KitRigidDynamic* asker = c.asker == kLight ? light : c.asker == kHeavy ? heavy : c.asker == kKinematic ? kinematic : nullptr;
        if (asker != nullptr)
            asker->setSolverIterationCounts(c.iterations, 1);
        KitFixedJoint* top = KitFixedJointCreate(*m_Sdk, nullptr, At(0, 5, 0), light, KitPose());
        KitFixedJoint* link = KitFixedJointCreate(*m_Sdk, light, At(0, -1, 0), heavy, KitPose());
        ASSERT_NE(nullptr, top);
        ASSERT_NE(nullptr, link);
        Step(*scene, 50);
        sag[i] = 4.0f - heavy->getGlobalPose().p.y;
        top->release();
        link->release();
        scene->release();
    }
    EXPECT_GT(sag[0], 0.0f);
    EXPECT_EQ(sag[0], sag[1]);
    EXPECT_EQ(sag[0], sag[4]);
    EXPECT_LT(sag[2], sag[0]);
    EXPECT_EQ(sag[2], sag[3]);
}
// A box falls from 2 above its resting height onto the ground: in every step the velocity kept for
// the reports is the one read just before it, and in the step that finds the touch it is still the
// falling speed, about sqrt(2 g 2) = 6.26 m/s (the 33rd step: 32 steps of gravity give 6.28), more
// than 6, where the solve has already all but stopped the box. A velocity set before the first step
// counts once that step has run; a kinematic body's is its target's, the move over the step (1.5 in
// 0.02 s is 75 m/s along x).
TEST_F(KitTest, EachDynamicBodysVelocityAsTheStepBeganIsKeptForTheReports)
{
    KitScene* scene = MakeScene(m_Inline);
    KitShape* ground = nullptr;
    StaticBox(*scene, At(0, 0, 0), Vector3f(5.0f, 0.5f, 5.0f), &ground);
    KitRigidDynamic* box = DynamicBox(*scene, At(0, 3.0f, 0), Vector3f(0.5f, 0.5f, 0.5f));
    KitRigidDynamic* lift = DynamicBox(*scene, At(20, 3.0f, 0), Vector3f(0.5f, 0.5f, 0.5f));
    lift->setRigidBodyFlag(kRigidBodyKinematic, true);
    box->setLinearVelocity(Vector3f(0.5f, 0, 0));
    EXPECT_EQ(0.0f, box->getLinearVelocityBeforeStep().x) << "before the first step";

    int step = 0;
    for (; step < 100 && m_Events.Count(kPairNotifyTouchFound, ground) == 0; ++step)
    {
        const Vector3f before = box->getLinearVelocity();
        Step(*scene, 1);
        const Vector3f kept = box->getLinearVelocityBeforeStep();
        ASSERT_TRUE(kept.x == before.x && kept.y == before.y && kept.z == before.z) << "step " << step;
        ASSERT_NE(before.y, box->getLinearVelocity().y) << "gravity acted in step " << step;
    }
    ASSERT_EQ(1, m_Events.Count(kPairNotifyTouchFound, ground));
    EXPECT_EQ(0.5f, box->getLinearVelocityBeforeStep().x);
    EXPECT_LT(box->getLinearVelocityBeforeStep().y, -6.0f);
    EXPECT_GT(box->getLinearVelocity().y, -3.0f) << "the solve stopped the box";

    ASSERT_TRUE(lift->setKinematicTarget(At(21.5f, 3.0f, 0)));
    Step(*scene, 1);
    EXPECT_NEAR(75.0f, lift->getLinearVelocityBeforeStep().x, 1e-2f);
    EXPECT_NEAR(0.0f, lift->getLinearVelocityBeforeStep().y, 1e-4f);
}
} // namespace

