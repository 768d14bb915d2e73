// The physics kit on its real solver: pair filtering and its re-runs after filter writes, touch
// sets across steps, a compound body with a trigger child, bodies without shapes, passes through
// triggers, the step on a worker and inline, queries with the engine's filter, what the kit
// refuses, and that its memory all comes back.

#include "Platform/PhysicsKit/KitController.h"
#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/VehicleSupport.h"
#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace PhysicsKit;

namespace
{
// Counts the bytes and blocks the kit holds; every block must be 16-byte aligned. Blocks come
// filled with set bits (NaN as floats), so that a value read before it is written shows.
class CountingAllocator final : public AllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char*, int) override
    {
        const size_t rounded = (size + 15) & ~static_cast<size_t>(15);
        char* raw = static_cast<char*>(std::aligned_alloc(16, 16 + rounded));
        if (raw == nullptr)
            return nullptr;
        std::memset(raw + 16, 0xFF, rounded);
        std::memcpy(raw, &size, sizeof(size));
        m_Bytes.fetch_add(size);
        m_Blocks.fetch_add(1);
        return raw + 16;
    }
    void deallocate(void* block) override
    {
        if (block == nullptr)
            return;
        char* raw = static_cast<char*>(block) - 16;
        size_t size = 0;
        std::memcpy(&size, raw, sizeof(size));
        m_Bytes.fetch_sub(size);
        m_Blocks.fetch_sub(1);
        std::free(raw);
    }
    std::atomic<int64_t> m_Bytes{0};
    std::atomic<int64_t> m_Blocks{0};
};

class RecordingErrors final : public ErrorCallback
{
public:
    void reportError(int code, const char* message, const char*, int) override
    {
        m_Codes.push_back(code);
        m_Last = message;
    }
    std::vector<int> m_Codes;
    std::string m_Last;
};

// Runs each submitted task on a thread of its own, whichever thread submits it (the stepping
// thread hands out body tasks).
class ThreadDispatcher final : public CpuDispatcher
{
public:
    explicit ThreadDispatcher(uint32_t workers) : m_Workers(workers) {}
    ~ThreadDispatcher() override { Join(); }
    void submitTask(LightCpuTask& task) override
    {
        // A step hands out far fewer tasks than there are slots, so a slot comes round again
        // only long after its thread ended.
        Slot& slot = m_Slots[m_Submitted.fetch_add(1) % kSlots];
        // A thread whose task has ended is joined as well as one still running: ended, it still
        // holds its stack until it is.
        slot.thread.StopAndJoin(false);
        slot.task = &task;
        slot.thread.Start(&ThreadDispatcher::Run, &slot);
    }
    uint32_t getWorkerCount() const override { return m_Workers; }
    void Join()
    {
        for (Slot& slot : m_Slots)
            slot.thread.StopAndJoin(false);
    }
    int Submitted() const { return m_Submitted.load(); }

private:
    struct Slot
    {
        Thread thread;
        LightCpuTask* task = nullptr;
    };
    static void* Run(void* data)
    {
        Slot& slot = *static_cast<Slot*>(data);
        slot.task->run();
        slot.task->release();
        return nullptr;
    }
    static constexpr int kSlots = 64;
    uint32_t m_Workers;
    std::atomic<int> m_Submitted{0};
    Slot m_Slots[kSlots];
};

class InlineDispatcher final : public CpuDispatcher
{
public:
    void submitTask(LightCpuTask& task) override
    {
        ++m_Submitted;
        task.run();
        task.release();
    }
    uint32_t getWorkerCount() const override { return 0; }
    int m_Submitted = 0;
};

// The shader of these tests: triggers report found and lost; solid pairs solve and report found,
// persists and lost with points; word0 2 on either side suppresses the pair, 3 asks a solid pair
// for its found report alone and 4 for its lost report alone.
std::atomic<int> g_ShaderRuns{0};
uint16_t TestFilterShader(uint32_t attributes0, KitFilterData data0, uint32_t attributes1, KitFilterData data1,
                          uint16_t& pairFlags, const void*, uint32_t)
{
    g_ShaderRuns.fetch_add(1);
    if (data0.word0 == 2 || data1.word0 == 2)
        return kFilterSuppress;
    if (IsTriggerObject(attributes0) || IsTriggerObject(attributes1))
    {
        pairFlags = kPairNotifyTouchFound | kPairNotifyTouchLost | kPairDetectDiscreteContact;
        return kFilterDefault;
    }
    if (data0.word0 == 3 || data1.word0 == 3)
    {
        pairFlags = kPairSolveContact | kPairDetectDiscreteContact | kPairNotifyTouchFound;
        return kFilterDefault;
    }
    if (data0.word0 == 4 || data1.word0 == 4)
    {
        pairFlags = kPairSolveContact | kPairDetectDiscreteContact | kPairNotifyTouchLost;
        return kFilterDefault;
    }
    pairFlags = kPairSolveContact | kPairDetectDiscreteContact | kPairNotifyTouchFound | kPairNotifyTouchPersists |
                kPairNotifyTouchLost | kPairNotifyContactPoints;
    return kFilterDefault;
}

struct ContactRecord
{
    const KitShape* shapes[2];
    uint16_t events;
    uint16_t flags;
    uint16_t points;
};

struct TriggerRecord
{
    const KitShape* trigger;
    const KitShape* other;
    uint16_t status;
    uint8_t flags;
};

class RecordingEvents final : public SimulationEventCallback
{
public:
    void onConstraintBreak(KitConstraintInfo* constraints, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            EXPECT_EQ(kConstraintTypeJoint, constraints[i].type);
            m_Broken.push_back(static_cast<KitJoint*>(constraints[i].externalReference));
        }
    }
    void onWake(KitRigidActor** actors, uint32_t count) override { m_Woken.insert(m_Woken.end(), actors, actors + count); }
    void onSleep(KitRigidActor** actors, uint32_t count) override
    {
        m_Slept.insert(m_Slept.end(), actors, actors + count);
    }
    void onContact(const KitContactPairHeader&, const KitContactPair* pairs, uint32_t count) override
    {
        m_Thread = pthread_self();
        for (uint32_t i = 0; i < count; ++i)
        {
            m_Contacts.push_back({{pairs[i].shapes[0], pairs[i].shapes[1]}, pairs[i].events, pairs[i].flags,
                                  pairs[i].contactCount});
            std::vector<KitContactPairPoint> points(pairs[i].contactCount);
            points.resize(pairs[i].extractContacts(points.data(), pairs[i].contactCount));
            m_Points.push_back(points);
        }
    }
    void onTrigger(KitTriggerPair* pairs, uint32_t count) override
    {
        m_Thread = pthread_self();
        for (uint32_t i = 0; i < count; ++i)
            m_Triggers.push_back({pairs[i].triggerShape, pairs[i].otherShape, pairs[i].status, pairs[i].flags});
    }
    int Count(uint16_t event, const KitShape* shape = nullptr) const
    {
        int n = 0;
        for (const ContactRecord& record : m_Contacts)
            n += (record.events & event) != 0 && (shape == nullptr || record.shapes[0] == shape || record.shapes[1] == shape);
        return n;
    }
    void Clear()
    {
        m_Contacts.clear();
        m_Points.clear();
        m_Triggers.clear();
    }
    std::vector<ContactRecord> m_Contacts;
    // The points of each record of m_Contacts, at the same place.
    std::vector<std::vector<KitContactPairPoint>> m_Points;
    std::vector<TriggerRecord> m_Triggers;
    std::vector<KitRigidActor*> m_Woken;
    std::vector<KitRigidActor*> m_Slept;
    std::vector<KitJoint*> m_Broken;
    pthread_t m_Thread = 0;
};

KitPose At(float x, float y, float z)
{
    return KitPose(Vector3f(x, y, z), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
}

class KitTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_ShaderRuns = 0;
        m_Sdk = CreateSdk(kKitVersion, KitTolerancesScale(), m_Allocator, m_Errors);
        ASSERT_NE(nullptr, m_Sdk);
        m_Material = m_Sdk->createMaterial(0.6f, 0.6f, 0.0f);
        ASSERT_NE(nullptr, m_Material);
    }
    void TearDown() override
    {
        if (m_Sdk != nullptr)
            m_Sdk->release();
        EXPECT_EQ(nullptr, GetSdk());
        EXPECT_EQ(0, m_Allocator.m_Bytes.load());
        EXPECT_EQ(0, m_Allocator.m_Blocks.load());
    }

    KitScene* MakeScene(CpuDispatcher& dispatcher)
    {
        KitSceneDesc desc(m_Sdk->getTolerancesScale());
        desc.gravity = Vector3f(0.0f, -9.81f, 0.0f);
        desc.filterShader = &TestFilterShader;
        desc.cpuDispatcher = &dispatcher;
        desc.simulationEventCallback = &m_Events;
        return m_Sdk->createScene(desc);
    }
    KitRigidStatic* StaticBox(KitScene& scene, const KitPose& pose, const Vector3f& half, KitShape** shape = nullptr)
    {
        KitRigidStatic* actor = m_Sdk->createRigidStatic(pose);
        KitShape* made = actor->createShape(KitBoxGeometry(half), *m_Material, kShapeSimulation | kShapeSceneQuery);
        if (shape != nullptr)
            *shape = made;
        scene.addActor(*actor);
        return actor;
    }
    KitRigidDynamic* DynamicBox(KitScene& scene, const KitPose& pose, const Vector3f& half, KitShape** shape = nullptr)
    {
        KitRigidDynamic* actor = m_Sdk->createRigidDynamic(pose);
        KitShape* made = actor->createShape(KitBoxGeometry(half), *m_Material, kShapeSimulation | kShapeSceneQuery);
        if (shape != nullptr)
            *shape = made;
        actor->setMassAndUpdateInertia(1.0f);
        scene.addActor(*actor);
        return actor;
    }
    // A small box without gravity `start` along x from a world anchor at (0, 5, 0), on a distance
    // joint whose minimum and maximum are both 2 (neither end on yet).
    KitDistanceJoint* BoxOnARangeOfTwo(KitScene& scene, float start, float damping, KitRigidDynamic*& body)
    {
        body = DynamicBox(scene, At(start, 5, 0), Vector3f(0.1f, 0.1f, 0.1f));
        body->setGravityDisabled(true);
        body->setLinearDamping(damping);
        KitDistanceJoint* joint = KitDistanceJointCreate(*m_Sdk, nullptr, At(0, 5, 0), body, KitPose());
        if (joint != nullptr)
        {
            joint->setMinDistance(2.0f);
            joint->setMaxDistance(2.0f);
        }
        return joint;
    }
    // A unit box of 1 kg 2 along x from a hub box of 1000 kg at (0, 3, 0), neither pulled by gravity
    // nor slowed in its spin: what joins them alone changes how the wheel turns.
    void HubAndWheel(KitScene& scene, KitRigidDynamic*& hub, KitRigidDynamic*& wheel)
    {
        hub = DynamicBox(scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
        hub->setMassAndUpdateInertia(1000.0f);
        wheel = DynamicBox(scene, At(2, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
        for (KitRigidDynamic* body : {hub, wheel})
        {
            body->setGravityDisabled(true);
            body->setAngularDamping(0.0f);
        }
    }
    void Step(KitScene& scene, int steps, float dt = 0.02f)
    {
        for (int i = 0; i < steps; ++i)
        {
            ASSERT_TRUE(scene.simulate(dt, nullptr));
            ASSERT_TRUE(scene.fetchResults(true));
        }
    }

    CountingAllocator m_Allocator;
    RecordingErrors m_Errors;
    RecordingEvents m_Events;
    InlineDispatcher m_Inline;
    KitSdk* m_Sdk = nullptr;
    KitMaterial* m_Material = nullptr;
};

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

// A body's shape given a new geometry while it rests on the ground meets the ground with it: a ball
// of radius 0.5 rests at 1.0 on a box whose top is at 0.5, shrunk to a radius of 0.25 it settles at
// 0.75, and grown back it rises to 1.0 again.
TEST_F(KitTest, AShapeGivenANewGeometryWhileTouchingRestsByItsNewSize)
{
    KitScene* scene = MakeScene(m_Inline);
    StaticBox(*scene, At(0, 0, 0), Vector3f(5.0f, 0.5f, 5.0f));
    KitRigidDynamic* body = m_Sdk->createRigidDynamic(At(0, 1.5f, 0));
    KitShape* shape = body->createShape(KitSphereGeometry(0.5f), *m_Material, kShapeSimulation | kShapeSceneQuery);
    ASSERT_NE(nullptr, shape);
    body->setMassAndUpdateInertia(1.0f);
    scene->addActor(*body);
    Step(*scene, 100);
    EXPECT_NEAR(1.0f, body->getGlobalPose().p.y, 0.01f);
    // Resting, it has gone to sleep: a new geometry does not wake it.
    ASSERT_TRUE(shape->setGeometry(KitSphereGeometry(0.25f)));
    body->wakeUp();
    Step(*scene, 100);
    EXPECT_NEAR(0.75f, body->getGlobalPose().p.y, 0.01f);
    ASSERT_TRUE(shape->setGeometry(KitSphereGeometry(0.5f)));
    body->wakeUp();
    Step(*scene, 100);
    EXPECT_NEAR(1.0f, body->getGlobalPose().p.y, 0.01f);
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

// A single-shape body takes its solver body's transform as its shape's and as its own pose only
// while the shape sits on the centre of mass and that on the body's origin; every way of moving
// either apart must reach the pair pass and the pose read.
TEST_F(KitTest, OffCentreShapesAndCentresOfMassRestWhereTheirShapesMeetTheGround)
{
    const Vector3f origin(0, 0, 0);
    const Vector3f low(0, 0.25f, 0);
    struct Case
    {
        const char* name;
        float shapeOffsetY;
        const Vector3f* centre;
        bool centreBackToOrigin;
        float restY;
    };
    const Case cases[] = {
        {"shape above, centre on the shape", 0.5f, nullptr, false, 0.5f},
        {"shape above, centre at the origin", 0.5f, &origin, false, 0.5f},
        {"centred shape, centre above", 0.0f, &low, false, 1.0f},
        {"centred shape, centre moved back", 0.0f, &low, true, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitScene* scene = MakeScene(m_Inline);
        StaticBox(*scene, At(0, 0, 0), Vector3f(10.0f, 0.5f, 10.0f));
        KitRigidDynamic* body = m_Sdk->createRigidDynamic(At(0, 3, 0));
        KitShape* shape =
            body->createShape(KitBoxGeometry(Vector3f(0.5f, 0.5f, 0.5f)), *m_Material, kShapeSimulation | kShapeSceneQuery);
        ASSERT_NE(nullptr, shape);
        ASSERT_TRUE(shape->setLocalPose(At(0, c.shapeOffsetY, 0)));
        ASSERT_TRUE(body->setMassAndUpdateInertia(1.0f, c.centre));
        if (c.centreBackToOrigin)
            body->setCMassLocalPose(At(0, 0, 0));
        scene->addActor(*body);
        EXPECT_NEAR(3.0f, body->getGlobalPose().p.y, 1e-5f);
        Step(*scene, 120);
        EXPECT_NEAR(c.restY, body->getGlobalPose().p.y, 0.02f);
        EXPECT_NEAR(0.0f, body->getGlobalPose().p.x, 0.02f);
        scene->release();
    }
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
// impulses along the normals carry the box's weight over the step.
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

TEST_F(KitTest, NonFiniteGeometryAndPosesAreRefusedAndTheOldValuesKept)
{
    KitScene* scene = MakeScene(m_Inline);
    const float nan = std::nanf("");
    const float inf = INFINITY;
    KitRigidDynamic* body = m_Sdk->createRigidDynamic(At(1, 2, 3));
    ASSERT_NE(nullptr, body);
    EXPECT_EQ(nullptr, body->createShape(KitSphereGeometry(nan), *m_Material, kShapeSimulation));
    EXPECT_EQ(nullptr, body->createShape(KitBoxGeometry(Vector3f(1, inf, 1)), *m_Material, kShapeSimulation));
    EXPECT_EQ(nullptr, body->createShape(KitBoxGeometry(Vector3f(1, -1, 1)), *m_Material, kShapeSimulation));
    KitShape* shape = body->createShape(KitSphereGeometry(0.5f), *m_Material, kShapeSimulation);
    ASSERT_NE(nullptr, shape);
    EXPECT_FALSE(shape->setGeometry(KitSphereGeometry(inf)));
    EXPECT_FALSE(shape->setGeometry(KitBoxGeometry(Vector3f(1, 1, 1))));
    KitSphereGeometry sphere;
    ASSERT_TRUE(shape->getSphereGeometry(sphere));
    EXPECT_EQ(0.5f, sphere.radius);
    EXPECT_FALSE(shape->setLocalPose(At(nan, 0, 0)));
    EXPECT_FALSE(body->setGlobalPose(At(0, inf, 0)));
    EXPECT_FALSE(body->setGlobalPose(KitPose(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 2))));
    EXPECT_EQ(2.0f, body->getGlobalPose().p.y);
    EXPECT_EQ(nullptr, m_Sdk->createRigidStatic(At(nan, 0, 0)));
    EXPECT_EQ(nullptr, m_Sdk->createMaterial(nan, 0, 0));
    EXPECT_FALSE(scene->simulate(0.0f, nullptr));
    EXPECT_FALSE(m_Errors.m_Codes.empty());
    for (int code : m_Errors.m_Codes)
        EXPECT_TRUE(code == kErrorInvalidParameter || code == kErrorInvalidOperation) << code;
    body->release();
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

// Each size of a sphere, a box and a capsule must be above zero (a capsule's half height may be
// zero): zero is refused on every axis, the smallest positive size taken.
TEST_F(KitTest, PrimitiveSizesTakeAnyPositiveValueAndRefuseZero)
{
    const float tiny = std::numeric_limits<float>::denorm_min();
    EXPECT_TRUE(KitSphereGeometry(tiny).isValid());
    EXPECT_FALSE(KitSphereGeometry(0.0f).isValid());
    EXPECT_TRUE(KitBoxGeometry(Vector3f(tiny, tiny, tiny)).isValid());
    for (int axis = 0; axis < 3; ++axis)
    {
        SCOPED_TRACE(axis);
        Vector3f half(1, 1, 1);
        (&half.x)[axis] = 0.0f;
        EXPECT_FALSE(KitBoxGeometry(half).isValid());
        (&half.x)[axis] = -tiny;
        EXPECT_FALSE(KitBoxGeometry(half).isValid());
    }
    EXPECT_TRUE(KitCapsuleGeometry(tiny, 0.0f).isValid());
    EXPECT_FALSE(KitCapsuleGeometry(0.0f, 1.0f).isValid());
    EXPECT_FALSE(KitCapsuleGeometry(1.0f, -tiny).isValid());
}

// A shape's contact offset is where its contacts begin: it must be positive and finite, and one
// that is not is refused with a report and the offset kept; the rest offset may be any finite
// value, below zero too, and a non-finite one leaves it as it was.
TEST_F(KitTest, AShapesContactOffsetTakesPositiveFiniteValuesAndItsRestOffsetAnyFiniteOne)
{
    KitScene* scene = MakeScene(m_Inline);
    KitShape* shape = nullptr;
    KitRigidStatic* actor = StaticBox(*scene, At(0, 0, 0), Vector3f(1, 1, 1), &shape);
    ASSERT_NE(nullptr, shape);
    shape->setContactOffset(0.05f);
    shape->setRestOffset(0.01f);
    for (const float refused : {0.0f, -0.0f, -0.01f, std::nanf(""), INFINITY, -INFINITY})
    {
        SCOPED_TRACE(refused);
        const size_t reports = m_Errors.m_Codes.size();
        shape->setContactOffset(refused);
        EXPECT_EQ(0.05f, shape->getContactOffset());
        ASSERT_EQ(reports + 1, m_Errors.m_Codes.size());
        EXPECT_EQ(kErrorInvalidParameter, m_Errors.m_Codes.back());
    }
    for (const float refused : {std::nanf(""), INFINITY, -INFINITY})
    {
        shape->setRestOffset(refused);
        EXPECT_EQ(0.01f, shape->getRestOffset()) << refused;
    }
    const size_t reports = m_Errors.m_Codes.size();
    for (const float taken : {1e-6f, 3.0e38f})
    {
        shape->setContactOffset(taken);
        EXPECT_EQ(taken, shape->getContactOffset());
    }
    for (const float taken : {-0.02f, 0.0f, 0.2f})
    {
        shape->setRestOffset(taken);
        EXPECT_EQ(taken, shape->getRestOffset());
    }
    EXPECT_EQ(reports, m_Errors.m_Codes.size());
    actor->release();
    scene->release();
}

// An inertia of 0 about an axis is taken (the body does not turn about it); a negative or
// non-finite axis is refused with a report and the tensor kept.
TEST_F(KitTest, AMassSpaceInertiaTakesZeroAxesAndRefusesNegativeOnes)
{
    KitScene* scene = MakeScene(m_Inline);
    KitRigidDynamic* body = DynamicBox(*scene, At(5, 3, -2), Vector3f(0.5f, 0.5f, 0.5f));
    const Vector3f start(2.0f, 3.0f, 4.0f);
    const struct
    {
        const char* name;
        Vector3f tensor;
        bool taken;
    } cases[] = {
        {"positive", Vector3f(1.0f, 2.0f, 3.0f), true},
        {"x at 0", Vector3f(0.0f, 2.0f, 3.0f), true},
        {"y at 0", Vector3f(1.0f, 0.0f, 3.0f), true},
        {"z at 0", Vector3f(1.0f, 2.0f, 0.0f), true},
        {"all 0", Vector3f(0.0f, 0.0f, 0.0f), true},
        {"x just below 0", Vector3f(-1e-6f, 2.0f, 3.0f), false},
        {"y just below 0", Vector3f(1.0f, -1e-6f, 3.0f), false},
        {"z just below 0", Vector3f(1.0f, 2.0f, -1e-6f), false},
        {"NaN", Vector3f(1.0f, std::nanf(""), 3.0f), false},
        {"infinite", Vector3f(1.0f, 2.0f, INFINITY), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        body->setMassSpaceInertiaTensor(start);
        m_Errors.m_Codes.clear();
        body->setMassSpaceInertiaTensor(c.tensor);
        const Vector3f expected = c.taken ? c.tensor : start;
        const Vector3f read = body->getMassSpaceInertiaTensor();
        EXPECT_EQ(expected.x, read.x);
        EXPECT_EQ(expected.y, read.y);
        EXPECT_EQ(expected.z, read.z);
        EXPECT_EQ(c.taken ? 0u : 1u, m_Errors.m_Codes.size());
    }

    // No inertia about x: a torque about x turns nothing, the same torque about y turns the box.
    body->setMassSpaceInertiaTensor(Vector3f(0.0f, 1.0f, 1.0f));
    body->addTorque(Vector3f(5, 0, 0), kForceModeImpulse);
    body->addTorque(Vector3f(0, 5, 0), kForceModeImpulse);
    Step(*scene, 1);
    EXPECT_EQ(0.0f, body->getAngularVelocity().x);
    EXPECT_GT(body->getAngularVelocity().y, 1.0f);
    scene->release();
}

// Damping reads back as given, whatever the float, with no report; the solver takes it between 0
// and 1, where each second keeps (1 - damping) of the speed: half of it at 0.5, none at 1 and above,
// all of it at 0 and below, and all of it for NaN, which would otherwise spread through the speed.
TEST_F(KitTest, DampingReadsBackAsGivenAndTheSolverTakesItBetweenNoneAndFull)
{
    KitScene* scene = MakeScene(m_Inline);
    const struct
    {
        float damping;
        float keptAfterASecond;
    } cases[] = {
        {0.5f, 0.5f}, {0.0f, 1.0f}, {-0.01f, 1.0f}, {-1.0f, 1.0f}, {-INFINITY, 1.0f},
        {1.0f, 0.0f}, {2.0f, 0.0f}, {INFINITY, 0.0f}, {std::nanf(""), 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.damping);
        KitRigidDynamic* body = DynamicBox(*scene, At(0, 50, 0), Vector3f(0.5f, 0.5f, 0.5f));
        body->setGravityDisabled(true);
        body->setLinearDamping(c.damping);
        body->setAngularDamping(c.damping);
        const uint32_t given = std::bit_cast<uint32_t>(c.damping);
        EXPECT_EQ(given, std::bit_cast<uint32_t>(body->getLinearDamping()));
        EXPECT_EQ(given, std::bit_cast<uint32_t>(body->getAngularDamping()));
        body->setLinearVelocity(Vector3f(4.0f, 0.0f, 0.0f));
        body->setAngularVelocity(Vector3f(0.0f, 2.0f, 0.0f));
        Step(*scene, 50);
        EXPECT_NEAR(4.0f * c.keptAfterASecond, body->getLinearVelocity().x, 1e-3f);
        EXPECT_NEAR(2.0f * c.keptAfterASecond, body->getAngularVelocity().y, 1e-3f);
        EXPECT_EQ(given, std::bit_cast<uint32_t>(body->getLinearDamping()));
        body->release();
    }
    EXPECT_TRUE(m_Errors.m_Codes.empty());
}

TEST_F(KitTest, SdkIsOneAtATimeAndMaterialsKeepCreationOrder)
{
    CountingAllocator other;
    EXPECT_EQ(nullptr, CreateSdk(kKitVersion, KitTolerancesScale(), other, m_Errors));
    KitMaterial* second = m_Sdk->createMaterial(0.1f, 0.2f, 7.0f);
    EXPECT_EQ(1.0f, second->getRestitution());
    KitMaterial* buffer[2] = {};
    ASSERT_EQ(2u, m_Sdk->getMaterials(buffer, 2, 0));
    EXPECT_EQ(m_Material, buffer[0]);
    EXPECT_EQ(second, buffer[1]);
    EXPECT_FALSE(m_Sdk->hasVisualDebugger());
    m_Sdk->release();
    m_Sdk = nullptr;
    EXPECT_EQ(0, m_Allocator.m_Bytes.load());
    EXPECT_EQ(nullptr, CreateSdk(0x03030200, KitTolerancesScale(), m_Allocator, m_Errors));
}

// Objects made outside the SDK's own calls (a vehicle) take their block from the live SDK's
// allocator; once it is released nothing reaches that allocator, and the next SDK brings its own.
TEST_F(KitTest, TheSdksAllocatorServesUntilItsReleaseAndTheNextSdkBringsItsOwn)
{
    const int64_t held = m_Allocator.m_Blocks.load();
    KitVehicleNoDrive* vehicle = KitVehicleNoDrive::allocate(4);
    ASSERT_NE(nullptr, vehicle);
    EXPECT_EQ(held + 1, m_Allocator.m_Blocks.load());
    vehicle->release();
    EXPECT_EQ(held, m_Allocator.m_Blocks.load());

    m_Sdk->release();
    m_Sdk = nullptr;
    KitVehicleNoDrive* orphan = KitVehicleNoDrive::allocate(4);
    EXPECT_EQ(nullptr, orphan);
    EXPECT_EQ(0, m_Allocator.m_Blocks.load());
    if (orphan != nullptr)
        orphan->release();

    CountingAllocator other;
    KitSdk* next = CreateSdk(kKitVersion, KitTolerancesScale(), other, m_Errors);
    ASSERT_NE(nullptr, next);
    const int64_t nextHeld = other.m_Blocks.load();
    vehicle = KitVehicleNoDrive::allocate(4);
    ASSERT_NE(nullptr, vehicle);
    EXPECT_EQ(nextHeld + 1, other.m_Blocks.load());
    EXPECT_EQ(0, m_Allocator.m_Blocks.load());
    vehicle->release();
    next->release();
    EXPECT_EQ(0, other.m_Blocks.load());
}

TEST_F(KitTest, ReleasedMaterialsLeaveTheRestInCreationOrderAndTheirPlacesFree)
{
    // The fixture's material came first: m, then a..d.
    KitMaterial* a = m_Sdk->createMaterial(0.1f, 0.1f, 0.0f);
    KitMaterial* b = m_Sdk->createMaterial(0.2f, 0.2f, 0.0f);
    KitMaterial* c = m_Sdk->createMaterial(0.3f, 0.3f, 0.0f);
    KitMaterial* d = m_Sdk->createMaterial(0.4f, 0.4f, 0.0f);
    auto listed = [this](uint32_t start) {
        KitMaterial* buffer[8] = {};
        std::vector<KitMaterial*> out(buffer, buffer + m_Sdk->getMaterials(buffer, 8, start));
        return out;
    };
    b->release(); // from the middle
    EXPECT_EQ((std::vector<KitMaterial*>{m_Material, a, c, d}), listed(0));
    m_Material->release(); // the first: the next oldest becomes index 0
    m_Material = nullptr;
    EXPECT_EQ((std::vector<KitMaterial*>{a, c, d}), listed(0));
    d->release(); // the newest
    EXPECT_EQ((std::vector<KitMaterial*>{a, c}), listed(0));
    EXPECT_EQ((std::vector<KitMaterial*>{c}), listed(1));
    EXPECT_EQ((std::vector<KitMaterial*>{}), listed(2));
    EXPECT_EQ(2u, m_Sdk->getNbMaterials());
    KitMaterial* e = m_Sdk->createMaterial(0.5f, 0.5f, 0.0f); // a new one goes last
    EXPECT_EQ((std::vector<KitMaterial*>{a, c, e}), listed(0));
    KitMaterial* first = nullptr;
    ASSERT_EQ(1u, m_Sdk->getMaterials(&first, 1, 0));
    EXPECT_EQ(a, first);

    // The limit counts the materials alive: 3 + 65532 fill it, and a release makes room for one.
    std::vector<KitMaterial*> filler;
    for (int i = 0; i < 65532; ++i)
        filler.push_back(m_Sdk->createMaterial(1.0f, 1.0f, 0.0f));
    ASSERT_NE(nullptr, filler.back());
    EXPECT_EQ(nullptr, m_Sdk->createMaterial(1.0f, 1.0f, 0.0f));
    EXPECT_EQ(65535u, m_Sdk->getNbMaterials());
    c->release();
    KitMaterial* late = m_Sdk->createMaterial(0.7f, 0.7f, 0.0f);
    ASSERT_NE(nullptr, late);
    KitMaterial* tail[2] = {};
    ASSERT_EQ(2u, m_Sdk->getMaterials(tail, 2, 65533));
    EXPECT_EQ(filler.back(), tail[0]);
    EXPECT_EQ(late, tail[1]);
    // Released oldest first, they empty the table; the SDK's release frees the rest (checked on
    // tear-down by the allocator's count).
    for (KitMaterial* material : filler)
        material->release();
    EXPECT_EQ((std::vector<KitMaterial*>{a, e, late}), listed(0));
}

// A field whose sample (r, c) has height rowHeight * r (plus 0 along the columns).
std::vector<KitHeightFieldSample> RowSlopedSamples(uint32_t rows, uint32_t columns, int16_t rowHeight)
{
    std::vector<KitHeightFieldSample> samples(rows * columns);
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c)
            samples[r * columns + c] = KitHeightFieldSample{static_cast<int16_t>(rowHeight * static_cast<int>(r)),
                                                            static_cast<uint8_t>(c)};
    return samples;
}

KitHeightFieldDesc FieldDesc(uint32_t rows, uint32_t columns, const std::vector<KitHeightFieldSample>& samples)
{
    KitHeightFieldDesc desc;
    desc.nbRows = rows;
    desc.nbColumns = columns;
    desc.samples = samples.data();
    return desc;
}

bool ProbeOverlaps(KitScene& scene, const Vector3f& centre)
{
    KitQueryFilterData filter;
    filter.flags = kQueryStatic | kQueryDynamic;
    KitOverlapHit touches[4];
    KitOverlapBuffer overlaps(touches, 4);
    scene.overlap(KitBoxGeometry(Vector3f(0.1f, 0.1f, 0.1f)), At(centre.x, centre.y, centre.z), overlaps, filter,
                  nullptr);
    return overlaps.hasAnyHits();
}

// A field takes from 2 to 0x8000 rows and columns, each limit on either count alone, and is
// refused, with a report, one past either end.
TEST_F(KitTest, AHeightFieldTakesTwoTo0x8000RowsAndColumnsAndRefusesOnePast)
{
    RegisterHeightFields(*m_Sdk);
    const std::vector<KitHeightFieldSample> samples(0x8001u * 2u, KitHeightFieldSample{0, 0});
    const struct
    {
        uint32_t rows;
        uint32_t columns;
        bool taken;
    } cases[] = {
        {2, 2, true},
        {1, 2, false},
        {2, 1, false},
        {0x8000u, 2, true},
        {2, 0x8000u, true},
        {0x8001u, 2, false},
        {2, 0x8001u, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.columns << " columns");
        m_Errors.m_Codes.clear();
        KitHeightField* field = m_Sdk->createHeightField(FieldDesc(c.rows, c.columns, samples));
        EXPECT_EQ(c.taken, field != nullptr);
        EXPECT_EQ(c.taken ? 0u : 1u, m_Errors.m_Codes.size());
        if (field == nullptr)
            continue;
        EXPECT_EQ(c.rows, field->getNbRows());
        EXPECT_EQ(c.columns, field->getNbColumns());
        field->release();
    }
}

TEST_F(KitTest, HeightFieldLaysRowsAlongXAndItsModifiedSamplesReachItsShapes)
{
    // 4 rows 2 apart along x, 3 columns 1 apart along z; height 4 * r at scale 0.25: y = x / 2.
    const std::vector<KitHeightFieldSample> samples = RowSlopedSamples(4, 3, 4);
    EXPECT_EQ(nullptr, m_Sdk->createHeightField(FieldDesc(4, 3, samples)));
    RegisterHeightFields(*m_Sdk);
    EXPECT_EQ(nullptr, m_Sdk->createHeightField(FieldDesc(1, 3, samples)));
    KitHeightField* field = m_Sdk->createHeightField(FieldDesc(4, 3, samples));
    ASSERT_NE(nullptr, field);
    EXPECT_EQ(8, field->getSampleHeight(2, 1));
    EXPECT_EQ(2, field->getSampleMaterial(3, 2));
    // A column past the last is no sample, though its index would name one of the next row.
    EXPECT_EQ(0, field->getSampleHeight(1, 3));
    EXPECT_EQ(0, field->getSampleMaterial(0, 4));
    const KitHeightFieldGeometry geometry(field, 0.25f, 2.0f, 1.0f);
    EXPECT_EQ(nullptr, KitHeightFieldGeometry(field, 0.0f, 2.0f, 1.0f).isValid() ? field : nullptr);
    const KitBounds bounds = GetWorldBounds(geometry, At(0, 0, 0), 1.0f);
    EXPECT_NEAR(0.0f, bounds.minimum.x, 1e-5f);
    EXPECT_NEAR(6.0f, bounds.maximum.x, 1e-5f);
    EXPECT_NEAR(3.0f, bounds.maximum.y, 1e-5f);
    EXPECT_NEAR(2.0f, bounds.maximum.z, 1e-5f);

    KitScene* scene = MakeScene(m_Inline);
    KitRigidStatic* ground = m_Sdk->createRigidStatic(At(0, 0, 0));
    KitShape* shape = ground->createShape(geometry, *m_Material, kShapeSimulation | kShapeSceneQuery);
    ASSERT_NE(nullptr, shape);
    scene->addActor(*ground);
    EXPECT_EQ(kGeometryHeightField, shape->getGeometryType());
    KitHeightFieldGeometry readBack;
    ASSERT_TRUE(shape->getHeightFieldGeometry(readBack));
    EXPECT_EQ(field, readBack.heightField);
    // The shape keeps the field alive past its release.
    EXPECT_EQ(2u, field->getReferenceCount());
    field->release();
    EXPECT_EQ(1u, field->getReferenceCount());

    struct Probe
    {
        Vector3f centre;
        bool overlaps;
    };
    const Probe before[] = {
        {Vector3f(4, 2, 1), true},    // on the surface at row 2
        {Vector3f(1, 0.5f, 1.5f), true},
        {Vector3f(4, 2.5f, 1), false}, // above it
        {Vector3f(4, 1.5f, 1), true},  // below, within the solid of thickness 1
        {Vector3f(4, 0.8f, 1), false}, // below the solid
        {Vector3f(1, 0.5f, 2.5f), false}, // past the last column
        {Vector3f(7, 3.5f, 1), false},   // past the last row
    };
    for (const Probe& probe : before)
        EXPECT_EQ(probe.overlaps, ProbeOverlaps(*scene, probe.centre)) << probe.centre.x << " " << probe.centre.z;

    // Row 2 raised to height 20 (y 5); rectangles reaching past the field change nothing.
    const std::vector<KitHeightFieldSample> raised(3, KitHeightFieldSample{20, 0});
    EXPECT_FALSE(field->modifySamples(2, 1, FieldDesc(1, 3, raised)));
    EXPECT_FALSE(field->modifySamples(4, 0, FieldDesc(1, 3, raised)));
    EXPECT_EQ(8, field->getSampleHeight(2, 1));
    ASSERT_TRUE(field->modifySamples(2, 0, FieldDesc(1, 3, raised)));
    EXPECT_EQ(20, field->getSampleHeight(2, 1));
    EXPECT_FALSE(ProbeOverlaps(*scene, Vector3f(4, 2, 1)));
    EXPECT_TRUE(ProbeOverlaps(*scene, Vector3f(4, 5, 1)));
    EXPECT_NEAR(5.0f, GetWorldBounds(geometry, At(0, 0, 0), 1.0f).maximum.y, 1e-5f);
}

TEST_F(KitTest, BoxDroppedOntoHeightFieldRestsOnItsSurface)
{
    RegisterHeightFields(*m_Sdk);
    // Flat at height 8 * 0.125 = 1, 4 x 4 in extent, turned and moved with its actor.
    const std::vector<KitHeightFieldSample> samples = RowSlopedSamples(3, 3, 0);
    std::vector<KitHeightFieldSample> flat = samples;
    for (KitHeightFieldSample& sample : flat)
        sample.height = 8;
    KitHeightField* field = m_Sdk->createHeightField(FieldDesc(3, 3, flat));
    ASSERT_NE(nullptr, field);
    KitScene* scene = MakeScene(m_Inline);
    const float s = 0.70710678f;
    KitRigidStatic* ground = m_Sdk->createRigidStatic(KitPose(Vector3f(10, 0, 0), Quaternionf(0, s, 0, s)));
    KitShape* shape =
        ground->createShape(KitHeightFieldGeometry(field, 0.125f, 2.0f, 2.0f), *m_Material, kShapeSimulation | kShapeSceneQuery);
    ASSERT_NE(nullptr, shape);
    scene->addActor(*ground);
    // Turned 90 degrees about y, the field spans x 10..14 and z -4..0.
    KitRigidDynamic* body = DynamicBox(*scene, At(12, 3, -2), Vector3f(0.5f, 0.5f, 0.5f));
    Step(*scene, 150);
    EXPECT_NEAR(1.5f, body->getGlobalPose().p.y, 0.02f);
    EXPECT_NEAR(12.0f, body->getGlobalPose().p.x, 0.02f);
    EXPECT_TRUE(body->isSleeping());
    EXPECT_EQ(1, m_Events.Count(kPairNotifyTouchFound, shape));
    // Beside the field the box falls through.
    KitRigidDynamic* beside = DynamicBox(*scene, At(12, 3, 2), Vector3f(0.5f, 0.5f, 0.5f));
    Step(*scene, 50);
    EXPECT_LT(beside->getGlobalPose().p.y, 0.0f);
}

TEST_F(KitTest, AMaterialChangedWhileBodiesTouchReachesTheirContacts)
{
    KitScene* scene = MakeScene(m_Inline);
    KitMaterial* ice = m_Sdk->createMaterial(0.0f, 0.0f, 0.0f);
    ASSERT_NE(nullptr, ice);
    KitShape* groundShape = nullptr;
    StaticBox(*scene, At(0, -0.5f, 0), Vector3f(50, 0.5f, 50), &groundShape);
    KitShape* boxShape = nullptr;
    KitRigidDynamic* box = DynamicBox(*scene, At(0, 0.5f, 0), Vector3f(0.5f, 0.5f, 0.5f), &boxShape);
    KitMaterial* materials[] = {ice};
    groundShape->setMaterials(materials, 1);
    boxShape->setMaterials(materials, 1);
    box->setLinearVelocity(Vector3f(4, 0, 0));
    Step(*scene, 20);
    // Without friction the box slides on.
    EXPECT_GT(box->getLinearVelocity().x, 3.9f);
    // The same material made rough stops it, the pair being the one it was.
    ice->setStaticFriction(1.0f);
    ice->setDynamicFriction(1.0f);
    Step(*scene, 50);
    EXPECT_LT(std::fabs(box->getLinearVelocity().x), 0.01f);
}

// A ray onto a height field answers where on the field it landed when it asks for it: u along its
// rows' length, v across its columns' width, each from 0 to 1; without the flag, (0, 0).
TEST_F(KitTest, RaysOntoAHeightFieldAnswerTheirPlaceOnItOnlyWhenAsked)
{
    RegisterHeightFields(*m_Sdk);
    // Rows over x 0..6, columns over z 0..2, moved to x 1 and up by 10.
    KitHeightField* field = m_Sdk->createHeightField(FieldDesc(4, 3, RowSlopedSamples(4, 3, 4)));
    ASSERT_NE(nullptr, field);
    const KitHeightFieldGeometry geometry(field, 0.25f, 2.0f, 1.0f);
    for (const uint16_t asked : {uint16_t(kHitUV), uint16_t(0)})
    {
        SCOPED_TRACE(asked);
        KitRaycastHit hit;
        ASSERT_EQ(1u, RaycastGeometry(Vector3f(4, 30, 0.5f), Vector3f(0, -1, 0), geometry, At(1, 10, 0), 100.0f,
                                      static_cast<uint16_t>(kHitDistance | asked), 1, &hit));
        EXPECT_NEAR(asked != 0 ? 0.5f : 0.0f, hit.u, 1e-5f);
        EXPECT_NEAR(asked != 0 ? 0.25f : 0.0f, hit.v, 1e-5f);
    }
    field->release();
}

TEST_F(KitTest, RaysMeetAHeightFieldsSurfaceFromAbove)
{
    RegisterHeightFields(*m_Sdk);
    // y = x / 2 over x 0..6 (rows 2 apart) and z 0..2 (columns 1 apart), moved up by 10.
    KitHeightField* field = m_Sdk->createHeightField(FieldDesc(4, 3, RowSlopedSamples(4, 3, 4)));
    ASSERT_NE(nullptr, field);
    const KitHeightFieldGeometry geometry(field, 0.25f, 2.0f, 1.0f);
    const KitPose pose = At(0, 10, 0);
    const float slopeNormalX = -1.0f / std::sqrt(5.0f);
    const float slopeNormalY = 2.0f / std::sqrt(5.0f);
    struct Case
    {
        const char* name;
        Vector3f origin;
        Vector3f direction;
        uint16_t flags;
        bool hits;
        float distance;
        uint32_t faceIndex;
    };
    const float d = std::sqrt(0.5f);
    const Case cases[] = {
        // Straight down onto row cell 1, first and second triangle of columns 0 and 1.
        {"down, first triangle", Vector3f(3, 20, 0.2f), Vector3f(0, -1, 0), 0, true, 8.5f, 4u},
        {"down, second triangle", Vector3f(3, 20, 1.8f), Vector3f(0, -1, 0), 0, true, 8.5f, 7u},
        // Slanting down along x: from (0, 14.5) the ray y = 14.5 - x meets y = 10 + x / 2 at x = 3.
        {"slanting", Vector3f(0, 14.5f, 0.2f), Vector3f(d, -d, 0), 0, true, 3.0f * std::sqrt(2.0f), 4u},
        // From below the surface meets its back only when both sides are asked for.
        {"from below", Vector3f(3, 5, 0.2f), Vector3f(0, 1, 0), 0, false, 0.0f, 0u},
        {"from below, both sides", Vector3f(3, 5, 0.2f), Vector3f(0, 1, 0), kHitMeshBothSides, true, 6.5f, 4u},
        {"off the field", Vector3f(3, 20, 2.5f), Vector3f(0, -1, 0), 0, false, 0.0f, 0u},
        {"too short", Vector3f(3, 20, 0.2f), Vector3f(0, -1, 0), 0, false, 0.0f, 0u},
        {"away from it", Vector3f(3, 20, 0.2f), Vector3f(0, 1, 0), 0, false, 0.0f, 0u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const float reach = std::string(c.name) == "too short" ? 8.0f : 100.0f;
        KitRaycastHit hit;
        const uint32_t count = RaycastGeometry(c.origin, c.direction, geometry, pose, reach,
                                               static_cast<uint16_t>(kHitDistance | kHitNormal | c.flags), 1, &hit);
        ASSERT_EQ(c.hits ? 1u : 0u, count);
        if (!c.hits)
            continue;
        EXPECT_NEAR(c.distance, hit.distance, 1e-4f);
        EXPECT_EQ(c.faceIndex, hit.faceIndex);
        // The normal faces up, from whichever side the ray came.
        EXPECT_NEAR(slopeNormalX, hit.normal.x, 1e-4f);
        EXPECT_NEAR(slopeNormalY, hit.normal.y, 1e-4f);
    }

    // In a scene the field blocks a ray before the box beneath it, turned with its actor.
    KitScene* scene = MakeScene(m_Inline);
    const float s = std::sqrt(0.5f);
    KitRigidStatic* ground = m_Sdk->createRigidStatic(KitPose(Vector3f(0, 10, 0), Quaternionf(0, s, 0, s)));
    KitShape* surface = ground->createShape(geometry, *m_Material, kShapeSimulation | kShapeSceneQuery);
    ASSERT_NE(nullptr, surface);
    scene->addActor(*ground);
    StaticBox(*scene, At(0.2f, 0, -3), Vector3f(1, 1, 1));
    // Turned 90 degrees about y, the field's x runs along world -z: (x 3, z 0.2) lies at world (0.2, -3).
    KitQueryFilterData filter;
    filter.flags = kQueryStatic;
    KitRaycastBuffer hit;
    ASSERT_TRUE(scene->raycast(Vector3f(0.2f, 20, -3), Vector3f(0, -1, 0), 100.0f, hit, kHitDistance | kHitNormal,
                               filter, nullptr));
    EXPECT_EQ(surface, hit.block.shape);
    EXPECT_NEAR(8.5f, hit.block.distance, 1e-4f);
    EXPECT_NEAR(-slopeNormalX, hit.block.normal.z, 1e-4f);
    EXPECT_EQ(4u, hit.block.faceIndex);
}

// A sphere, a box and a capsule swept straight down onto a flat and a sloped field touch it where
// the arithmetic of each shape's lowest point over the surface says, alone, in a scene and as a
// body's shape; beside the field or short of the touch they miss. The slope is y = 10 + x / 2 over
// x and z 0..10 (rows 2 apart, each 4 stored units of 0.25 higher; columns 2 apart): tan 0.5, so a
// sphere of radius r first touches it when its centre stands r / cos = r sqrt(5) / 2 above it
// along y, at the point r from its centre against the normal (-1, 2, 0) / sqrt(5). Each shape
// starts at (5, 20, 5); the box (half extents 0.5, 0.25, 0.5) touches first with its uphill lower
// edge (x 5.5) and the capsule (radius 0.25, half height 1, lying along x) with its uphill end
// (x 6).
TEST_F(KitTest, ShapesSweptDownOntoAHeightFieldTouchItsSurface)
{
    RegisterHeightFields(*m_Sdk);
    KitHeightField* slope = m_Sdk->createHeightField(FieldDesc(6, 6, RowSlopedSamples(6, 6, 4)));
    KitHeightField* flat = m_Sdk->createHeightField(FieldDesc(6, 6, RowSlopedSamples(6, 6, 0)));
    ASSERT_NE(nullptr, slope);
    ASSERT_NE(nullptr, flat);
    const KitHeightFieldGeometry sloped(slope, 0.25f, 2.0f, 2.0f);
    const KitHeightFieldGeometry level(flat, 0.25f, 2.0f, 2.0f);
    const KitPose fieldPose = At(0, 10, 0);
    const KitSphereGeometry sphere(0.5f);
    const KitBoxGeometry box(Vector3f(0.5f, 0.25f, 0.5f));
    const KitCapsuleGeometry capsule(0.25f, 1.0f);
    const Vector3f down(0, -1, 0);
    const float root5 = std::sqrt(5.0f);
    const Vector3f slopeNormal(-1.0f / root5, 2.0f / root5, 0.0f);
    const Vector3f up(0, 1, 0);
    struct Case
    {
        const char* name;
        const KitHeightFieldGeometry* field;
        const KitGeometry* moving;
        Vector3f start;
        float reach;
        bool hits;
        float distance;
        // Where the point lies along x; the surface gives its height.
        float pointX;
        Vector3f normal;
    };
    const Case cases[] = {
        {"sphere on the slope", &sloped, &sphere, Vector3f(5, 20, 5), 100.0f, true, 7.5f - 0.5f * root5 / 2.0f,
         5.0f + 0.5f / root5, slopeNormal},
        {"box on the slope", &sloped, &box, Vector3f(5, 20, 5), 100.0f, true, 19.75f - 12.75f, 5.5f, slopeNormal},
        {"capsule on the slope", &sloped, &capsule, Vector3f(5, 20, 5), 100.0f, true,
         20.0f - 13.0f - 0.25f * root5 / 2.0f, 6.0f + 0.25f / root5, slopeNormal},
        {"sphere on the flat", &level, &sphere, Vector3f(5, 20, 5), 100.0f, true, 9.5f, 5.0f, up},
        {"box on the flat", &level, &box, Vector3f(5, 20, 5), 100.0f, true, 9.75f, -1.0f, up},
        {"capsule on the flat", &level, &capsule, Vector3f(5, 20, 5), 100.0f, true, 9.75f, -1.0f, up},
        {"sphere just short of the slope", &sloped, &sphere, Vector3f(5, 20, 5), 6.93f, false, 0, 0, up},
        {"box just short of the flat", &level, &box, Vector3f(5, 20, 5), 9.74f, false, 0, 0, up},
        {"sphere beside the slope", &sloped, &sphere, Vector3f(10.6f, 20, 5), 100.0f, false, 0, 0, up},
        {"capsule beside the flat", &level, &capsule, Vector3f(5, 20, 10.3f), 100.0f, false, 0, 0, up},
    };
    KitQueryFilterData filter;
    filter.flags = kQueryStatic;
    const uint16_t flags = kHitPosition | kHitNormal | kHitDistance;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidStatic* ground = m_Sdk->createRigidStatic(fieldPose);
        KitShape* surface = ground->createShape(*c.field, *m_Material, kShapeSimulation | kShapeSceneQuery);
        ASSERT_NE(nullptr, surface);
        scene->addActor(*ground);
        KitRigidDynamic* body = m_Sdk->createRigidDynamic(At(c.start.x, c.start.y, c.start.z));
        ASSERT_NE(nullptr, body->createShape(*c.moving, *m_Material, kShapeSimulation | kShapeSceneQuery));
        scene->addActor(*body);

        KitSweepHit alone;
        const bool metAlone = KitGeometryQuery::sweep(down, c.reach, *c.moving, At(c.start.x, c.start.y, c.start.z),
                                                      *c.field, fieldPose, alone, flags);
        KitSweepBuffer inScene;
        const bool metInScene = scene->sweep(*c.moving, At(c.start.x, c.start.y, c.start.z), down, c.reach, inScene,
                                             flags, filter, nullptr) &&
                                inScene.hasBlock;
        KitSweepHit byBody;
        uint32_t shapeIndex = 9;
        const bool metByBody =
            LinearSweepSingle(*body, *scene, down, c.reach, flags, byBody, shapeIndex, filter, nullptr);
        ASSERT_EQ(c.hits, metAlone);
        ASSERT_EQ(c.hits, metInScene);
        ASSERT_EQ(c.hits, metByBody);
        if (c.hits)
        {
            EXPECT_EQ(surface, inScene.block.shape);
            EXPECT_EQ(surface, byBody.shape);
            for (const KitSweepHit* hit : {&alone, &inScene.block, &byBody})
            {
                EXPECT_NEAR(c.distance, hit->distance, 1e-4f);
                const float surfaceHeight = c.field == &sloped ? 10.0f + 0.5f * hit->position.x : 10.0f;
                EXPECT_NEAR(surfaceHeight, hit->position.y, 1e-4f);
                if (c.pointX >= 0.0f)
                {
                    EXPECT_NEAR(c.pointX, hit->position.x, 1e-4f);
                }
                EXPECT_NEAR(c.normal.x, hit->normal.x, 1e-4f);
                EXPECT_NEAR(c.normal.y, hit->normal.y, 1e-4f);
                EXPECT_NEAR(c.normal.z, hit->normal.z, 1e-4f);
            }
        }
        scene->release();
    }

    // Wholly in the solid a unit deep beneath the slope, a sphere hits at once, its way out straight
    // up to the surface above its lowest point: (5, 12.5, 5) over (5, 11.8, 5).
    KitSweepHit inside;
    ASSERT_TRUE(KitGeometryQuery::sweep(down, 1.0f, KitSphereGeometry(0.2f), At(5, 12, 5), sloped, fieldPose, inside,
                                        flags | kHitMinimumTranslation));
    EXPECT_EQ(0.0f, inside.distance);
    EXPECT_NEAR(12.5f, inside.position.y, 1e-4f);
    EXPECT_NEAR(5.0f, inside.position.x, 1e-4f);
    EXPECT_NEAR(1.0f, inside.normal.y, 1e-4f);
    slope->release();
    flat->release();
}

TEST_F(KitTest, BodiesSunkIntoAHeightFieldsSolidRiseOntoItsSurface)
{
    RegisterHeightFields(*m_Sdk);
    struct Case
    {
        int16_t height;
        float thickness;
        bool rises;
    };
    // A box whose top lies 0.5 under a flat surface, its bottom 1.5 under it; the surface at y 0,
    // and wholly below and above it, where the search for the surface must still reach the samples.
    const Case cases[] = {{0, -2.0f, true},  {0, -1.0f, false}, {0, 0.5f, false},
                          {-3, -2.0f, true}, {3, -2.0f, true},  {-3, -1.0f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "height " << c.height << ", thickness " << c.thickness);
        const std::vector<KitHeightFieldSample> flat(9, KitHeightFieldSample{c.height, 0});
        const float surface = static_cast<float>(c.height);
        KitHeightFieldDesc desc = FieldDesc(3, 3, flat);
        desc.thickness = c.thickness;
        KitHeightField* field = m_Sdk->createHeightField(desc);
        ASSERT_NE(nullptr, field);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidStatic* ground = m_Sdk->createRigidStatic(At(0, 0, 0));
        ASSERT_NE(nullptr, ground->createShape(KitHeightFieldGeometry(field, 1.0f, 2.0f, 2.0f), *m_Material,
                                               kShapeSimulation | kShapeSceneQuery));
        scene->addActor(*ground);
        field->release();
        KitRigidDynamic* body = DynamicBox(*scene, At(2, surface - 1.0f, 2), Vector3f(0.5f, 0.5f, 0.5f));
        Step(*scene, 150);
        if (c.rises)
        {
            EXPECT_NEAR(surface + 0.5f, body->getGlobalPose().p.y, 0.02f);
            EXPECT_TRUE(body->isSleeping());
        }
        else
        {
            EXPECT_LT(body->getGlobalPose().p.y, surface - 5.0f);
        }
        body->release();
        ground->release();
        scene->release();
    }
}

// The solid lies below the field's own up however the field is turned: with gravity along its
// down, a box sunk 1.5 below the surface rises onto it, whichever world axis and sense the up has.
// The box carries a small ball inside as a second shape, so that its pairs with the field are
// each met only where the field's own bounds, turned with it, reach.
TEST_F(KitTest, ATurnedHeightFieldsSolidLiesBelowItsOwnUp)
{
    RegisterHeightFields(*m_Sdk);
    const float half = 0.70710678f;
    const struct
    {
        const char* name;
        Quaternionf turn;
    } cases[] = {
        {"up along +x", Quaternionf(0, 0, -half, half)}, {"up along -x", Quaternionf(0, 0, half, half)},
        {"up along +z", Quaternionf(half, 0, 0, half)},  {"up along -z", Quaternionf(-half, 0, 0, half)},
        {"up along -y", Quaternionf(1, 0, 0, 0)},
    };
    const std::vector<KitHeightFieldSample> flat(9, KitHeightFieldSample{0, 0});
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitHeightFieldDesc desc = FieldDesc(3, 3, flat);
        desc.thickness = -2.0f;
        KitHeightField* field = m_Sdk->createHeightField(desc);
        ASSERT_NE(nullptr, field);
        KitScene* scene = MakeScene(m_Inline);
        const KitPose frame(Vector3f(0, 0, 0), c.turn);
        scene->setGravity(frame.transform(Vector3f(0, -9.81f, 0)));
        KitRigidStatic* ground = m_Sdk->createRigidStatic(frame);
        ASSERT_NE(nullptr, ground->createShape(KitHeightFieldGeometry(field, 1.0f, 2.0f, 2.0f), *m_Material,
                                               kShapeSimulation | kShapeSceneQuery));
        scene->addActor(*ground);
        field->release();
        KitRigidDynamic* body =
            DynamicBox(*scene, KitPose(frame.transform(Vector3f(2, -1, 2)), c.turn), Vector3f(0.5f, 0.5f, 0.5f));
        ASSERT_NE(nullptr, body->createShape(KitSphereGeometry(0.1f), *m_Material, kShapeSimulation));
        Step(*scene, 150);
        // Its height over the field's own axes: resting on the surface, still over the field.
        const Vector3f at = body->getGlobalPose().p;
        const auto along = [&](const Vector3f& axis) {
            const Vector3f turned = frame.transform(axis);
            return at.x * turned.x + at.y * turned.y + at.z * turned.z;
        };
        EXPECT_NEAR(0.5f, along(Vector3f(0, 1, 0)), 0.02f);
        for (const Vector3f& across : {Vector3f(1, 0, 0), Vector3f(0, 0, 1)})
        {
            EXPECT_GT(along(across), 0.5f);
            EXPECT_LT(along(across), 3.5f);
        }
        body->release();
        ground->release();
        scene->release();
    }
}

TEST_F(KitTest, ReleasingTheSdkFreesEveryBlockOfAWorldLeftRunning)
{
    ThreadDispatcher dispatcher(2);
    KitScene* scene = MakeScene(dispatcher);
    StaticBox(*scene, At(0, 0, 0), Vector3f(20, 0.5f, 20));
    for (int i = 0; i < 20; ++i)
        DynamicBox(*scene, At(static_cast<float>(i % 5) * 1.5f, 1.0f + static_cast<float>(i / 5) * 1.2f, 0),
                   Vector3f(0.5f, 0.5f, 0.5f));
    // A loose actor that never joined the scene.
    m_Sdk->createRigidStatic(At(0, 0, 0))->createShape(KitSphereGeometry(1.0f), *m_Material, kShapeSimulation);
    Step(*scene, 20);
    EXPECT_GT(m_Allocator.m_Bytes.load(), 0);
    ASSERT_TRUE(scene->simulate(0.02f, nullptr));
    // A step still in flight: the release waits for it.
    m_Sdk->release();
    m_Sdk = nullptr;
    dispatcher.Join();
    EXPECT_EQ(0, m_Allocator.m_Bytes.load());
}
// A unit box of 1 kg held where it stands by a fixed joint to the world.
TEST_F(KitTest, AFixedJointToTheWorldHoldsABoxAgainstGravityUntilItsBreakForceIsPassed)
{
    struct Case
    {
        const char* name;
        float breakForce;
        bool breaks;
    };
    const Case cases[] = {{"unbreakable", 3.40282347e38f, false}, {"break force 20", 20.0f, false}, {"break force 5", 5.0f, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Events.m_Broken.clear();
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
        KitFixedJoint* joint = KitFixedJointCreate(*m_Sdk, body, KitPose(), nullptr, At(0, 3, 0));
        ASSERT_NE(nullptr, joint);
        EXPECT_EQ(scene, joint->getScene());
        joint->setBreakForce(c.breakForce, 3.40282347e38f);
        Step(*scene, 1);
        Vector3f force, torque;
        joint->getConstraint()->getForce(force, torque);
        // The joint carries the box's weight.
        EXPECT_NEAR(9.81f, Magnitude(force), 0.2f);
        if (c.breaks)
        {
            ASSERT_EQ(1u, m_Events.m_Broken.size());
            EXPECT_EQ(joint, m_Events.m_Broken[0]);
            EXPECT_EQ(kConstraintBroken, joint->getConstraintFlags() & kConstraintBroken);
            // Broken, it holds nothing, and still tells what it last applied.
            Step(*scene, 50);
            EXPECT_LT(body->getGlobalPose().p.y, 1.0f);
            joint->getConstraint()->getForce(force, torque);
            EXPECT_NEAR(9.81f, Magnitude(force), 0.2f);
        }
        else
        {
            Step(*scene, 149);
            EXPECT_TRUE(m_Events.m_Broken.empty());
            EXPECT_EQ(0, joint->getConstraintFlags() & kConstraintBroken);
            EXPECT_NEAR(3.0f, body->getGlobalPose().p.y, 0.001f);
            EXPECT_NEAR(0.0f, body->getGlobalPose().p.x, 0.001f);
        }
        joint->release();
        scene->release();
    }
}

// A box hinged to the world about x, without gravity or damping, given a spin and then driven: the
// drive brings it to its velocity; with free spin it only ever speeds the box up, so a box already
// spinning past the velocity, in its sense, keeps its spin. A velocity of 0 counts as the forward
// sense: free spin lets a forward spin run on and still stops a backward one.
TEST_F(KitTest, ARevoluteDriveReachesItsVelocityAndWithFreeSpinOnlySpeedsUp)
{
    const struct
    {
        const char* name;
        bool enabled;
        bool freeSpin;
        float target;
        float start;
        float end;
    } cases[] = {
        {"driven from rest", true, false, 3.0f, 0.0f, 3.0f},
        {"driven down from faster", true, false, 3.0f, 6.0f, 3.0f},
        {"free spin from rest", true, true, 3.0f, 0.0f, 3.0f},
        {"free spin already faster", true, true, 3.0f, 6.0f, 6.0f},
        {"free spin backwards from rest", true, true, -3.0f, 0.0f, -3.0f},
        {"free spin already faster backwards", true, true, -3.0f, -6.0f, -6.0f},
        {"driven at 0, turning forward", true, false, 0.0f, 2.0f, 0.0f},
        {"free spin at 0, turning forward", true, true, 0.0f, 2.0f, 2.0f},
        {"free spin at 0, turning backward", true, true, 0.0f, -2.0f, 0.0f},
        // Velocity and force limit set, the drive itself off: nothing turns the box.
        {"not enabled, from rest", false, false, 3.0f, 0.0f, 0.0f},
        {"not enabled, turning", false, true, 3.0f, 1.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
        body->setGravityDisabled(true);
        body->setAngularDamping(0.0f);
        KitRevoluteJoint* joint = KitRevoluteJointCreate(*m_Sdk, nullptr, At(0, 3, 0), body, KitPose());
        ASSERT_NE(nullptr, joint);
        joint->setDriveVelocity(c.target);
        joint->setDriveForceLimit(100.0f);
        joint->setRevoluteJointFlag(kRevoluteJointDriveEnabled, c.enabled);
        joint->setRevoluteJointFlag(kRevoluteJointDriveFreeSpin, c.freeSpin);
        body->setAngularVelocity(Vector3f(c.start, 0.0f, 0.0f));
        Step(*scene, 30);
        EXPECT_NEAR(c.end, body->getAngularVelocity().x, 0.05f);
        joint->release();
        scene->release();
    }
}

// A box hangs 2 units below a world point on a distance joint whose maximum is 2. Held hard, it
// stays by the maximum's point (y 3) through a second; as a spring of no stiffness and no damping
// nothing holds it there, and it has sunk half a unit below. The bounds are loose: the hard stop
// rebounds by up to a tenth of a unit about that point.
TEST_F(KitTest, ADistanceJointsMaximumHoldsHardUnlessItIsASpring)
{
    const struct
    {
        const char* name;
        uint16_t flags;
        bool held;
    } cases[] = {
        {"hard", kDistanceJointMaxEnabled, true},
        {"spring of nothing", kDistanceJointMaxEnabled | kDistanceJointSpringEnabled, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.1f, 0.1f, 0.1f));
        KitDistanceJoint* joint = KitDistanceJointCreate(*m_Sdk, nullptr, At(0, 5, 0), body, KitPose());
        ASSERT_NE(nullptr, joint);
        joint->setMaxDistance(2.0f);
        joint->setStiffness(0.0f);
        joint->setDamping(0.0f);
        joint->setDistanceJointFlags(c.flags);
        float lowest = 3.0f;
        for (int step = 0; step < 50; ++step)
        {
            Step(*scene, 1);
            lowest = std::min(lowest, body->getGlobalPose().p.y);
        }
        if (c.held)
            EXPECT_GT(lowest, 2.9f);
        else
            EXPECT_LT(lowest, 2.5f);
        joint->release();
        scene->release();
    }
}

// A spring's damper beyond the maximum slows the joint's own point leaving the range however that
// point moves, by the body's spin alone too: a box without gravity on the first end of the joint
// by a point half a unit from its centre, right at the maximum, spun so that the point heads out,
// loses about half its spin a step to a damper of 1 (the row's mass is about 1 / 38.5 kg, h c 0.02)
// and never turns back; spun the other way, the point heads in and the spin is kept.
TEST_F(KitTest, ADistanceJointsDamperResistsAnOffCentrePointSpunOutOfRange)
{
    for (const float spin : {-2.0f, 2.0f})
    {
        SCOPED_TRACE(spin);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.1f, 0.1f, 0.1f));
        body->setGravityDisabled(true);
        body->setAngularDamping(0.0f);
        KitDistanceJoint* joint = KitDistanceJointCreate(*m_Sdk, body, At(0.5f, 0, 0), nullptr, At(0.5f, 5, 0));
        ASSERT_NE(nullptr, joint);
        joint->setMaxDistance(2.0f);
        joint->setStiffness(0.0f);
        joint->setDamping(1.0f);
        joint->setDistanceJointFlags(kDistanceJointMaxEnabled | kDistanceJointSpringEnabled);
        // About z: the point at +x moves along +y with a positive spin, towards the anchor above.
        body->setAngularVelocity(Vector3f(0, 0, spin));
        Step(*scene, 10);
        if (spin < 0.0f)
        {
            EXPECT_LT(std::fabs(body->getAngularVelocity().z), 0.2f);
            EXPECT_LE(body->getAngularVelocity().z, 0.0f);
        }
        else
            EXPECT_NEAR(spin, body->getAngularVelocity().z, 1e-3f);
        joint->release();
        scene->release();
    }
}

// A box 2.5 m above its anchor with a minimum of 2.5: gravity pulls it in, and the minimum keeps
// it about 2.5 away, neither much short of it nor thrown far past it; without the minimum it
// falls through.
TEST_F(KitTest, ADistanceJointsMinimumHoldsABoxFromFallingOntoItsAnchor)
{
    const struct
    {
        const char* name;
        uint16_t flags;
        bool held;
    } cases[] = {
        {"minimum on", kDistanceJointMinEnabled, true},
        {"minimum off", 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* body = DynamicBox(*scene, At(3, 3.5f, 0), Vector3f(0.1f, 0.1f, 0.1f));
        KitDistanceJoint* joint = KitDistanceJointCreate(*m_Sdk, nullptr, At(3, 1, 0), body, KitPose());
        ASSERT_NE(nullptr, joint);
        joint->setMinDistance(2.5f);
        joint->setDistanceJointFlags(c.flags);
        float lowest = 3.5f;
        float highest = 3.5f;
        for (int step = 0; step < 100; ++step)
        {
            Step(*scene, 1);
            lowest = std::min(lowest, body->getGlobalPose().p.y);
            highest = std::max(highest, body->getGlobalPose().p.y);
        }
        if (c.held)
        {
            // A hard side bounces the box back with the speed that takes back its excess (the
            // tolerance and a step's fall, some 4 cm) in little more than a step: it rises tenths
            // of a metre past the minimum, never metres.
            EXPECT_GT(lowest, 3.4f);
            EXPECT_LT(highest, 4.0f);
        }
        else
        {
            EXPECT_LT(body->getGlobalPose().p.y, 1.0f);
        }
        joint->release();
        scene->release();
    }
}

// Frames are relative to the actors' poses, whatever their centres of mass: a box held 1.5 beside a
// pinned box by the pinned box's frame stays there, and once the pin goes the pair falls rigid.
TEST_F(KitTest, AFixedJointBetweenTwoBodiesKeepsTheirRelativePose)
{
    KitScene* scene = MakeScene(m_Inline);
    KitRigidDynamic* top = DynamicBox(*scene, At(0, 4, 0), Vector3f(0.5f, 0.5f, 0.5f));
    KitRigidDynamic* hung = DynamicBox(*scene, At(1.5f, 4, 0), Vector3f(0.25f, 0.25f, 0.25f));
    ASSERT_TRUE(hung->setMassAndUpdateInertia(1.0f, nullptr));
    hung->setCMassLocalPose(At(0.1f, 0, 0));
    // The top box is pinned where it stands; the small one hangs off it by the link alone.
    KitFixedJoint* pin = KitFixedJointCreate(*m_Sdk, top, KitPose(), nullptr, At(0, 4, 0));
    KitFixedJoint* link = KitFixedJointCreate(*m_Sdk, top, At(1.5f, 0, 0), hung, KitPose());
    ASSERT_NE(nullptr, pin);
    ASSERT_NE(nullptr, link);
    KitRigidActor* actor0 = nullptr;
    KitRigidActor* actor1 = nullptr;
    link->getActors(actor0, actor1);
    EXPECT_EQ(top, actor0);
    EXPECT_EQ(hung, actor1);
    Step(*scene, 100);
    // Two rows in a chain share the solver's few iterations: the far box sags a little.
    EXPECT_NEAR(4.0f, hung->getGlobalPose().p.y, 0.03f);
    EXPECT_NEAR(1.5f, hung->getGlobalPose().p.x, 0.01f);
    EXPECT_NEAR(4.0f, top->getGlobalPose().p.y, 0.01f);

    // Without the pin the two fall together, still 1.5 apart.
    pin->release();
    top->wakeUp();
    hung->wakeUp();
    Step(*scene, 30);
    EXPECT_LT(top->getGlobalPose().p.y, 3.0f);
    const Vector3f apart = hung->getGlobalPose().p - top->getGlobalPose().p;
    EXPECT_NEAR(1.5f, Magnitude(apart), 0.01f);
    link->release();
}

// A joint follows its actors out of the scene and back, and an actor freed under it leaves it
// holding nothing, with no rows left in the world.
TEST_F(KitTest, AJointLeavesTheWorldWithItsActorsAndForgetsAFreedOne)
{
    KitScene* scene = MakeScene(m_Inline);
    KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
    KitFixedJoint* joint = KitFixedJointCreate(*m_Sdk, body, KitPose(), nullptr, At(0, 3, 0));
    ASSERT_NE(nullptr, joint);
    scene->removeActor(*body, false);
    EXPECT_EQ(nullptr, joint->getScene());
    scene->addActor(*body);
    EXPECT_EQ(scene, joint->getScene());
    Step(*scene, 60);
    EXPECT_NEAR(3.0f, body->getGlobalPose().p.y, 0.001f);

    // A non-finite frame is refused: the old one stays.
    const float nan = std::nanf("");
    joint->setLocalPose(kJointActor1, At(nan, 0, 0));
    EXPECT_FLOAT_EQ(3.0f, joint->getLocalPose(kJointActor1).p.y);
    // A moved world frame carries the box along.
    joint->setLocalPose(kJointActor1, At(0, 2, 0));
    body->wakeUp();
    Step(*scene, 60);
    EXPECT_NEAR(2.0f, body->getGlobalPose().p.y, 0.01f);

    body->release();
    KitRigidActor* actor0 = body;
    KitRigidActor* actor1 = body;
    joint->getActors(actor0, actor1);
    EXPECT_EQ(nullptr, actor0);
    EXPECT_EQ(nullptr, actor1);
    Step(*scene, 1);
    // Joints the engine left go with the SDK (TearDown counts the blocks).
}


// ---- D6 joint ----------------------------------------------------------------------------------

float Degrees(float radians)
{
    return radians * 57.29578f;
}

// The angle of a rotation, degrees.
float RotationAngle(const Quaternionf& q)
{
    return Degrees(2.0f * std::acos(std::min(1.0f, std::fabs(q.w))));
}

// A turn of the given degrees about x.
Quaternionf TurnAboutX(float degrees)
{
    const float half = degrees * 0.5f * 3.14159265f / 180.0f;
    return Quaternionf(std::sin(half), 0.0f, 0.0f, std::cos(half));
}

// A unit box of 1 kg held at (0, 3, 0) by a D6 joint to the world, every linear axis locked; the
// angular motions are the case's.
KitD6Joint* PinnedD6(KitSdk& sdk, KitRigidDynamic& body, KitD6Motion twist, KitD6Motion swing1, KitD6Motion swing2)
{
    KitD6Joint* joint = KitD6JointCreate(sdk, &body, KitPose(), nullptr, At(0, 3, 0));
    if (joint == nullptr)
        return nullptr;
    joint->setMotion(kD6AxisTwist, twist);
    joint->setMotion(kD6AxisSwing1, swing1);
    joint->setMotion(kD6AxisSwing2, swing2);
    return joint;
}

// Each limit holds the box against a torque well past what it could take without it, and the
// same torque turns it past the limit once the axis is free.
TEST_F(KitTest, AD6JointsTwistPairAndEllipticalSwingConeHoldTheirAnglesUnderTorque)
{
    struct Case
    {
        const char* name;
        KitD6Motion twist, swing1, swing2;
        Vector3f torque;
        float most;
    };
    const Case cases[] = {
        {"twist limited to +-30, pushed up", kD6MotionLimited, kD6MotionLocked, kD6MotionLocked, Vector3f(2, 0, 0), 31.0f},
        {"twist limited to +-30, pushed down", kD6MotionLimited, kD6MotionLocked, kD6MotionLocked, Vector3f(-2, 0, 0), 31.0f},
        {"twist free", kD6MotionFree, kD6MotionLocked, kD6MotionLocked, Vector3f(2, 0, 0), 1000.0f},
        {"cone 20 by 45, about y", kD6MotionLocked, kD6MotionLimited, kD6MotionLimited, Vector3f(0, 2, 0), 21.0f},
        {"cone 20 by 45, about z", kD6MotionLocked, kD6MotionLimited, kD6MotionLimited, Vector3f(0, 0, 2), 46.0f},
        {"cone 20 by 45, between", kD6MotionLocked, kD6MotionLimited, kD6MotionLimited, Vector3f(0, 1.4f, 1.4f), 46.0f},
        {"swing 1 alone limited to 20", kD6MotionLocked, kD6MotionLimited, kD6MotionLocked, Vector3f(0, -2, 0), 21.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
        KitD6Joint* joint = PinnedD6(*m_Sdk, *body, c.twist, c.swing1, c.swing2);
        ASSERT_NE(nullptr, joint);
        KitJointAngularLimitPair twist;
        twist.lower = -0.5235988f;
        twist.upper = 0.5235988f;
        joint->setTwistLimit(twist);
        KitJointLimitCone cone;
        cone.yAngle = 0.3490659f;
        cone.zAngle = 0.7853982f;
        joint->setSwingLimit(cone);
        float largest = 0.0f;
        for (int step = 0; step < 100; ++step)
        {
            body->addTorque(c.torque, kForceModeForce);
            Step(*scene, 1);
            largest = std::max(largest, RotationAngle(body->getGlobalPose().q));
        }
        if (c.most < 1000.0f)
        {
            EXPECT_LT(largest, c.most);
            // The limit is reached, not merely approached.
            EXPECT_GT(largest, c.most - 3.0f);
        }
        else
        {
            EXPECT_GT(largest, 90.0f);
        }
        // The pin holds whatever the angles do.
        EXPECT_NEAR(3.0f, body->getGlobalPose().p.y, 0.01f);
        joint->release();
        scene->release();
    }
}

TEST_F(KitTest, AD6JointsSlerpDriveTurnsTheBoxToItsTargetWithinTwoSeconds)
{
    KitScene* scene = MakeScene(m_Inline);
    KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
    KitD6Joint* joint = PinnedD6(*m_Sdk, *body, kD6MotionFree, kD6MotionFree, kD6MotionFree);
    ASSERT_NE(nullptr, joint);
    KitD6JointDrive drive;
    drive.stiffness = 50.0f;
    drive.damping = 5.0f;
    joint->setDrive(kD6DriveSlerp, drive);
    // 90 degrees about y, then 45 about x: every axis of the drive has work to do.
    const Quaternionf target = QuaternionNormalizeSafe(Quaternionf(0.2705981f, 0.6532815f, 0.2705981f, 0.6532815f));
    joint->setDrivePosition(KitPose(Vector3f(0, 0, 0), target));
    Step(*scene, 100);
    // The drive aims the world's frame (actor 1) at the target in the box's frame (actor 0).
    const Quaternionf relative = Conjugate(body->getGlobalPose().q);
    EXPECT_LT(RotationAngle(relative * Conjugate(target)), 1.0f);

    // A drive not stronger than its force limit: a limit far below the spring's pull turns the box
    // much less far in the same time.
    body->setGlobalPose(At(0, 3, 0));
    body->setAngularVelocity(Vector3f(0, 0, 0));
    drive.forceLimit = 0.05f;
    joint->setDrive(kD6DriveSlerp, drive);
    Step(*scene, 10);
    EXPECT_LT(RotationAngle(body->getGlobalPose().q), 20.0f);
    joint->release();
    scene->release();
}

// A hard limit only pushes: a box turned to 25 degrees, within the limit's contact distance of its
// 30, and spinning back towards the middle keeps its spin; spinning on towards the limit, it is
// stopped there. Both limits, both ways.
TEST_F(KitTest, AD6JointsHardTwistLimitStopsAnApproachAndNeverHoldsBack)
{
    for (const float side : {1.0f, -1.0f})
    {
        for (const bool towards : {false, true})
        {
            SCOPED_TRACE(testing::Message() << (side > 0 ? "upper" : "lower") << (towards ? ", towards" : ", away"));
            KitScene* scene = MakeScene(m_Inline);
            KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
            body->setAngularDamping(0.0f);
            KitD6Joint* joint = PinnedD6(*m_Sdk, *body, kD6MotionLimited, kD6MotionLocked, kD6MotionLocked);
            ASSERT_NE(nullptr, joint);
            KitJointAngularLimitPair twist;
            twist.lower = -0.5235988f;
            twist.upper = 0.5235988f;
            twist.contactDistance = 0.2f;
            joint->setTwistLimit(twist);
            // The box turned by 25 degrees; its own turn is the twist's opposite.
            body->setGlobalPose(KitPose(Vector3f(0, 3, 0), TurnAboutX(-side * 25.0f)));
            const float spin = (towards ? -side : side) * 3.0f;
            body->setAngularVelocity(Vector3f(spin, 0, 0));
            Step(*scene, towards ? 20 : 1);
            if (towards)
            {
                EXPECT_LT(RotationAngle(body->getGlobalPose().q), 31.0f);
                EXPECT_GT(RotationAngle(body->getGlobalPose().q), 29.0f);
                EXPECT_NEAR(0.0f, body->getAngularVelocity().x, 0.2f);
            }
            else
            {
                EXPECT_NEAR(spin, body->getAngularVelocity().x, 1e-3f);
            }
            joint->release();
            scene->release();
        }
    }
}

// The twist drive turns the box towards its target twist, of either sign, and holds it there: the
// world's frame (actor 1) ends at the target in the box's frame (actor 0), the box itself turned
// the other way about x. Stiffness 50 and damping 5 on a unit box of 1 kg settle it well within a
// degree in two seconds.
TEST_F(KitTest, AD6JointsTwistDriveSettlesAtItsSignedTarget)
{
    for (const float degrees : {40.0f, -40.0f, 150.0f})
    {
        SCOPED_TRACE(degrees);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
        KitD6Joint* joint = PinnedD6(*m_Sdk, *body, kD6MotionFree, kD6MotionLocked, kD6MotionLocked);
        ASSERT_NE(nullptr, joint);
        KitD6JointDrive drive;
        drive.stiffness = 50.0f;
        drive.damping = 5.0f;
        joint->setDrive(kD6DriveTwist, drive);
        const Quaternionf target = TurnAboutX(degrees);
        joint->setDrivePosition(KitPose(Vector3f(0, 0, 0), target));
        Step(*scene, 100);
        const Quaternionf turned = body->getGlobalPose().q;
        EXPECT_LT(RotationAngle(Conjugate(turned) * Conjugate(target)), 1.0f);
        // About x alone, in the sense opposite to the target's.
        EXPECT_NEAR(-target.x, turned.x * (turned.w < 0.0f ? -1.0f : 1.0f), 0.01f);
        joint->release();
        scene->release();
    }
}

// The limited linear axes share one radius; a locked axis holds and a free one moves.
TEST_F(KitTest, AD6JointsLinearLimitIsARadiusOverTheLimitedAxes)
{
    KitScene* scene = MakeScene(m_Inline);
    KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
    KitD6Joint* joint = KitD6JointCreate(*m_Sdk, body, KitPose(), nullptr, At(0, 3, 0));
    ASSERT_NE(nullptr, joint);
    joint->setMotion(kD6AxisX, kD6MotionLimited);
    joint->setMotion(kD6AxisZ, kD6MotionLimited);
    KitJointLinearLimit limit;
    limit.value = 0.5f;
    joint->setLinearLimit(limit);
    for (int step = 0; step < 100; ++step)
    {
        body->addForce(Vector3f(5, 0, 5), kForceModeForce);
        Step(*scene, 1);
    }
    const Vector3f p = body->getGlobalPose().p;
    EXPECT_NEAR(0.5f, std::sqrt(p.x * p.x + p.z * p.z), 0.01f);
    EXPECT_NEAR(p.x, p.z, 0.01f);
    EXPECT_NEAR(3.0f, p.y, 0.005f);

    // Y free: the box falls away from the anchor.
    joint->setMotion(kD6AxisY, kD6MotionFree);
    Step(*scene, 20);
    EXPECT_LT(body->getGlobalPose().p.y, 2.5f);
    joint->release();
    scene->release();
}

// A box started a metre from its anchor: the locked rows take most of it back in a step, and
// projection puts it back at once when it is on.
TEST_F(KitTest, AD6JointsProjectionPutsADriftedBoxBackAfterTheStep)
{
    for (bool projection : {false, true})
    {
        SCOPED_TRACE(projection ? "projection on" : "projection off");
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* body = DynamicBox(*scene, At(1, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
        KitD6Joint* joint = KitD6JointCreate(*m_Sdk, body, KitPose(), nullptr, At(0, 3, 0));
        ASSERT_NE(nullptr, joint);
        joint->setProjectionLinearTolerance(0.1f);
        joint->setConstraintFlag(kConstraintProjection, projection);
        Step(*scene, 1);
        const float drift = std::fabs(body->getGlobalPose().p.x);
        if (projection)
            EXPECT_LT(drift, 0.001f);
        else
            EXPECT_GT(drift, 0.1f);
        joint->release();
        scene->release();
    }
}

// Projection puts back the second body when it can move, the first only when the second cannot:
// of two boxes a metre out of place, the first stays where the step left it (as it does with
// projection off) and the second is brought onto it.
TEST_F(KitTest, AD6JointsProjectionMovesTheSecondBodyUnlessOnlyTheFirstCanMove)
{
    enum Joined
    {
        kBoxToWorld,
        kWorldToBox,
        kBoxToBox
    };
    const struct
    {
        const char* name;
        Joined joined;
    } cases[] = {
        {"box, then the world: the box is put back", kBoxToWorld},
        {"the world, then the box: the box is put back", kWorldToBox},
        {"two boxes: the second is put back onto the first", kBoxToBox},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Vector3f first[2];
        Vector3f second[2];
        for (int projection = 0; projection < 2; ++projection)
        {
            KitScene* scene = MakeScene(m_Inline);
            KitRigidDynamic* box0 = c.joined != kWorldToBox ? DynamicBox(*scene, At(4, 3, 2), Vector3f(0.5f, 0.5f, 0.5f))
                                                            : nullptr;
            KitRigidDynamic* box1 = c.joined != kBoxToWorld ? DynamicBox(*scene, At(5, 3, 2), Vector3f(0.5f, 0.5f, 0.5f))
                                                            : nullptr;
            // The world's frames sit a metre from the box they hold.
            const KitPose frame0 = box0 != nullptr ? KitPose() : At(4, 3, 2);
            const KitPose frame1 = box1 != nullptr ? KitPose() : At(5, 3, 2);
            KitD6Joint* joint = KitD6JointCreate(*m_Sdk, box0, frame0, box1, frame1);
            ASSERT_NE(nullptr, joint);
            joint->setProjectionLinearTolerance(0.1f);
            joint->setConstraintFlag(kConstraintProjection, projection != 0);
            Step(*scene, 1);
            first[projection] = box0 != nullptr ? box0->getGlobalPose().p : frame0.p;
            second[projection] = box1 != nullptr ? box1->getGlobalPose().p : frame1.p;
            joint->release();
            scene->release();
        }
        // Off, the locks leave part of the metre; on, nothing is left.
        EXPECT_GT(Magnitude(second[0] - first[0]), 0.1f);
        EXPECT_LT(Magnitude(second[1] - first[1]), 0.001f);
        if (c.joined == kBoxToBox)
        {
            EXPECT_LT(Magnitude(first[1] - first[0]), 0.0001f);
        }
    }
}

// A box at its anchor, turned a radian about y out of its frame: the locked rows take part of the
// turn back in a step. Projection turns it back the rest of the way when the turn left is past the
// angular tolerance and every angular axis is locked; under the tolerance, or with the twist free,
// it leaves the box as the step did with projection off.
TEST_F(KitTest, AD6JointsAngularProjectionActsPastItsToleranceWithEveryAngularAxisLocked)
{
    const struct
    {
        const char* name;
        float tolerance;
        bool twistFree;
        bool putBack;
    } cases[] = {
        {"past the tolerance", 0.1f, false, true},
        {"under the tolerance", 0.9f, false, false},
        {"past the tolerance, twist free", 0.1f, true, false},
    };
    const auto turnLeft = [](const Quaternionf& q) { return 2.0f * std::acos(std::min(1.0f, std::fabs(q.w))); };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        float left[2] = {};
        for (int projection = 0; projection < 2; ++projection)
        {
            KitScene* scene = MakeScene(m_Inline);
            const float half = 0.5f;
            KitRigidDynamic* body = DynamicBox(*scene, KitPose(Vector3f(0, 3, 0), Quaternionf(0, std::sin(half), 0, std::cos(half))),
                                               Vector3f(0.5f, 0.5f, 0.5f));
            body->setGravityDisabled(true);
            KitD6Joint* joint = KitD6JointCreate(*m_Sdk, body, KitPose(), nullptr, At(0, 3, 0));
            ASSERT_NE(nullptr, joint);
            if (c.twistFree)
                joint->setMotion(kD6AxisTwist, kD6MotionFree);
            joint->setProjectionAngularTolerance(c.tolerance);
            joint->setConstraintFlag(kConstraintProjection, projection != 0);
            Step(*scene, 1);
            left[projection] = turnLeft(body->getGlobalPose().q);
            joint->release();
            scene->release();
        }
        // Off, the tolerances' cases are apart: the step leaves more than 0.1 and less than 0.9.
        EXPECT_GT(left[0], 0.1f);
        EXPECT_LT(left[0], 0.9f);
        if (c.putBack)
            EXPECT_LT(left[1], 0.001f);
        else
            EXPECT_FLOAT_EQ(left[0], left[1]);
    }
}

// What the joint keeps is what it was given; non-finite targets are refused.
TEST_F(KitTest, AD6JointKeepsItsSettingsAndRefusesNonFiniteTargets)
{
    KitScene* scene = MakeScene(m_Inline);
    KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
    KitD6Joint* joint = KitD6JointCreate(*m_Sdk, body, KitPose(), nullptr, At(0, 3, 0));
    ASSERT_NE(nullptr, joint);
    for (uint32_t axis = 0; axis < kD6AxisCount; ++axis)
        EXPECT_EQ(kD6MotionLocked, joint->getMotion(static_cast<KitD6Axis>(axis)));
    // A motion outside the three is kept as given, and moves freely.
    joint->setMotion(kD6AxisY, static_cast<KitD6Motion>(7));
    EXPECT_EQ(7u, static_cast<uint32_t>(joint->getMotion(kD6AxisY)));
    Step(*scene, 20);
    EXPECT_LT(body->getGlobalPose().p.y, 2.5f);

    joint->setDrivePosition(KitPose(Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1)));
    joint->setDrivePosition(KitPose(Vector3f(std::nanf(""), 0, 0), Quaternionf(0, 0, 0, 1)));
    EXPECT_FLOAT_EQ(2.0f, joint->getDrivePosition().p.y);
    joint->setDriveVelocity(Vector3f(1, 0, 0), Vector3f(0, 4, 0));
    joint->setDriveVelocity(Vector3f(1, 0, 0), Vector3f(0, INFINITY, 0));
    Vector3f linear, angular;
    joint->getDriveVelocity(linear, angular);
    EXPECT_FLOAT_EQ(4.0f, angular.y);
    joint->release();
    scene->release();
}

// A D6 drive is taken whole with any finite stiffness and damping and any force limit but NaN (an
// infinite one is no limit), and refused whole, with a report, when one of those is not; a drive
// past the six changes none of them nor the drive pose beside them, and reads back as a new one.
TEST_F(KitTest, AD6DriveIsTakenWholeOrRefusedWholeOnEachOfItsSix)
{
    KitRigidDynamic* body = m_Sdk->createRigidDynamic(At(0, 0, 0));
    KitD6Joint* joint = KitD6JointCreate(*m_Sdk, body, KitPose(), nullptr, At(0, 1, 0));
    ASSERT_NE(nullptr, joint);
    const float big = std::numeric_limits<float>::max();
    const float nan = std::nanf("");
    const struct
    {
        const char* name;
        KitD6JointDrive drive;
        bool taken;
    } cases[] = {
        {"all 0", {0.0f, 0.0f, 0.0f, 1u}, true},
        {"the largest finite, no force limit", {big, big, INFINITY, 0u}, true},
        {"NaN stiffness", {nan, 1.0f, 1.0f, 0u}, false},
        {"infinite stiffness", {INFINITY, 1.0f, 1.0f, 0u}, false},
        {"stiffness of minus infinity", {-INFINITY, 1.0f, 1.0f, 0u}, false},
        {"NaN damping", {1.0f, nan, 1.0f, 0u}, false},
        {"infinite damping", {1.0f, INFINITY, 1.0f, 0u}, false},
        {"NaN force limit", {1.0f, 1.0f, nan, 0u}, false},
    };
    const auto expectDrive = [](const KitD6JointDrive& expected, const KitD6JointDrive& read) {
        EXPECT_EQ(expected.stiffness, read.stiffness);
        EXPECT_EQ(expected.damping, read.damping);
        EXPECT_EQ(expected.forceLimit, read.forceLimit);
        EXPECT_EQ(expected.flags, read.flags);
    };
    const auto before = [](uint32_t index) {
        const float base = 2.0f + static_cast<float>(index);
        return KitD6JointDrive{base, base + 0.5f, base + 0.25f, index};
    };
    for (uint32_t index = 0; index < kD6DriveCount; ++index)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "drive " << index << ": " << c.name);
            joint->setDrive(static_cast<KitD6Drive>(index), before(index));
            m_Errors.m_Codes.clear();
            joint->setDrive(static_cast<KitD6Drive>(index), c.drive);
            expectDrive(c.taken ? c.drive : before(index), joint->getDrive(static_cast<KitD6Drive>(index)));
            EXPECT_EQ(c.taken ? 0u : 1u, m_Errors.m_Codes.size());
        }
    }
    for (uint32_t index = 0; index < kD6DriveCount; ++index)
        joint->setDrive(static_cast<KitD6Drive>(index), before(index));
    const KitPose pose(Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1));
    joint->setDrivePosition(pose);
    joint->setDrive(kD6DriveCount, KitD6JointDrive{9.0f, 9.0f, 9.0f, 9u});
    for (uint32_t index = 0; index < kD6DriveCount; ++index)
    {
        SCOPED_TRACE(testing::Message() << "drive " << index << " after one past the six");
        expectDrive(before(index), joint->getDrive(static_cast<KitD6Drive>(index)));
    }
    expectDrive(KitD6JointDrive(), joint->getDrive(kD6DriveCount));
    const KitPose read = joint->getDrivePosition();
    EXPECT_EQ(pose.p, read.p);
    EXPECT_EQ(pose.q.x, read.q.x);
    EXPECT_EQ(pose.q.w, read.q.w);
    joint->release();
    body->release();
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

    // Centre 0.25 below the top face: the way out is straight up, to the face above the centre.
    KitSweepHit inside;
    ASSERT_TRUE(KitGeometryQuery::sweep(down, 1.0f, sphere, KitPose(Vector3f(0.5f, -0.25f, 0.0f), kIdentity),
                                        box, boxPose, inside, withWayOut));
    EXPECT_EQ(0.0f, inside.distance);
    EXPECT_NEAR(1.0f, inside.normal.y, 1e-3f);
    EXPECT_NEAR(0.0f, inside.position.y, 1e-3f);
    EXPECT_NEAR(0.5f, inside.position.x, 1e-2f);

    // Without the flag a start inside still hits at 0, against the motion.
    KitSweepHit plain;
    ASSERT_TRUE(KitGeometryQuery::sweep(Vector3f(1.0f, 0.0f, 0.0f), 1.0f, sphere,
                                        KitPose(Vector3f(0.5f, -0.25f, 0.0f), kIdentity), box, boxPose, plain));
    EXPECT_EQ(0.0f, plain.distance);
    EXPECT_NEAR(-1.0f, plain.normal.x, 1e-6f);
}

class ByteBuffer final : public KitOutputStream, public KitInputStream
{
public:
    uint32_t write(const void* source, uint32_t count) override
    {
        m_Bytes.insert(m_Bytes.end(), static_cast<const char*>(source), static_cast<const char*>(source) + count);
        return count;
    }
    uint32_t read(void* destination, uint32_t count) override
    {
        const uint32_t left = uint32_t(m_Bytes.size()) - m_Read;
        const uint32_t taken = count < left ? count : left;
        std::memcpy(destination, m_Bytes.data() + m_Read, taken);
        m_Read += taken;
        return taken;
    }
    std::vector<char> m_Bytes;
    uint32_t m_Read = 0;
};

// The corners of the box [-0.5, 0.5]^3.
std::vector<Vector3f> UnitCubeCorners()
{
    std::vector<Vector3f> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back(Vector3f(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f));
    return corners;
}

KitConvexMesh* CookUnitCubeHull(KitSdk& sdk)
{
    KitCooking* cooking = CreateCooking(kKitVersion, sdk, KitCookingParams(sdk.getTolerancesScale()));
    const std::vector<Vector3f> corners = UnitCubeCorners();
    KitConvexMeshDesc desc;
    desc.points = KitBoundedData{uint32_t(corners.size()), uint32_t(sizeof(Vector3f)), corners.data()};
    desc.flags = kConvexComputeConvex;
    ByteBuffer bytes;
    const bool cooked = cooking->cookConvexMesh(desc, bytes);
    cooking->release();
    return cooked ? sdk.createConvexMesh(bytes) : nullptr;
}

// The square [-1, 1] x [-1, 1] of the xz plane at y 0, facing up.
KitTriangleMesh* CookGroundSquare(KitSdk& sdk)
{
    KitCooking* cooking = CreateCooking(kKitVersion, sdk, KitCookingParams(sdk.getTolerancesScale()));
    const Vector3f points[] = {Vector3f(-1, 0, -1), Vector3f(1, 0, -1), Vector3f(1, 0, 1), Vector3f(-1, 0, 1)};
    const uint16_t triangles[] = {0, 2, 1, 0, 3, 2};
    KitTriangleMeshDesc desc;
    desc.points = KitBoundedData{4, uint32_t(sizeof(Vector3f)), points};
    desc.triangles = KitBoundedData{2, 3 * uint32_t(sizeof(uint16_t)), triangles};
    desc.flags = kMesh16BitIndices;
    ByteBuffer bytes;
    const bool cooked = cooking->cookTriangleMesh(desc, bytes);
    cooking->release();
    return cooked ? sdk.createTriangleMesh(bytes) : nullptr;
}

TEST_F(KitTest, AConvexHullScaledPerAxisRestsAtItsScaledHeightAndWeighsItsScaledVolume)
{
    KitConvexMesh* hull = CookUnitCubeHull(*m_Sdk);
    ASSERT_NE(nullptr, hull);
    KitScene* scene = MakeScene(m_Inline);
    StaticBox(*scene, At(0, -0.5f, 0), Vector3f(20, 0.5f, 20));
    KitRigidDynamic* body = m_Sdk->createRigidDynamic(At(0, 4, 0));
    KitShape* shape = body->createShape(KitConvexMeshGeometry(hull, KitMeshScale(Vector3f(1, 2, 3))), *m_Material,
                                        kShapeSimulation | kShapeSceneQuery);
    ASSERT_NE(nullptr, shape);
    EXPECT_EQ(kGeometryConvexMesh, shape->getGeometryType());
    KitConvexMeshGeometry readBack;
    ASSERT_TRUE(shape->getConvexMeshGeometry(readBack));
    EXPECT_EQ(hull, readBack.convexMesh);
    EXPECT_EQ(2.0f, readBack.scale.scale.y);
    KitTriangleMeshGeometry wrongKind;
    EXPECT_FALSE(shape->getTriangleMeshGeometry(wrongKind));
    // A 1 x 2 x 3 box at density 10 weighs 60, with the box's inertia.
    ASSERT_TRUE(body->updateMassAndInertia(10.0f));
    EXPECT_NEAR(60.0f, body->getMass(), 1e-3f);
    const Vector3f inertia = body->getMassSpaceInertiaTensor();
    EXPECT_NEAR(60.0f * (4.0f + 9.0f) / 12.0f, inertia.x, 1e-2f);
    EXPECT_NEAR(60.0f * (1.0f + 9.0f) / 12.0f, inertia.y, 1e-2f);
    scene->addActor(*body);
    Step(*scene, 200);
    // Half its scaled height, 1, above the ground, give or take the hull's thin margin.
    EXPECT_NEAR(1.0f, body->getGlobalPose().p.y, 0.01f);
    EXPECT_TRUE(body->isSleeping());
    // Rays meet the scaled hull, not the cooked one.
    KitRaycastHit hit;
    ASSERT_EQ(1u, RaycastGeometry(Vector3f(0, 0, -10), Vector3f(0, 0, 1), readBack, At(0, 0, 0), 100.0f,
                                  kHitDistance | kHitNormal, 1, &hit));
    EXPECT_NEAR(8.5f, hit.distance, 0.01f);
    EXPECT_NEAR(-1.0f, hit.normal.z, 1e-4f);
    const KitBounds bounds = GetWorldBounds(readBack, At(5, 0, 0), 1.0f);
    EXPECT_NEAR(4.5f, bounds.minimum.x, 0.01f);
    EXPECT_NEAR(1.5f, bounds.maximum.z, 0.01f);
    // Overlaps meet the scaled hull too: its top lies at y 1, its side at z 1.5.
    KitRigidStatic* resting = m_Sdk->createRigidStatic(At(30, 0, 0));
    ASSERT_NE(nullptr, resting->createShape(readBack, *m_Material, kShapeSimulation | kShapeSceneQuery));
    scene->addActor(*resting);
    KitQueryFilterData filter;
    filter.flags = kQueryStatic;
    KitOverlapHit touches[2];
    KitOverlapBuffer overlaps(touches, 2);
    EXPECT_TRUE(scene->overlap(KitSphereGeometry(0.2f), At(30, 1.1f, 0), overlaps, filter, nullptr));
    EXPECT_TRUE(scene->overlap(KitSphereGeometry(0.2f), At(30, 0, 1.6f), overlaps, filter, nullptr));
    EXPECT_FALSE(scene->overlap(KitSphereGeometry(0.2f), At(30, 1.3f, 0), overlaps, filter, nullptr));
    EXPECT_FALSE(scene->overlap(KitSphereGeometry(0.2f), At(30, 0, 1.8f), overlaps, filter, nullptr));
    // A sphere swept down onto it touches its top.
    KitSweepBuffer swept;
    ASSERT_TRUE(scene->sweep(KitSphereGeometry(0.2f), At(30, 5, 0), Vector3f(0, -1, 0), 10.0f, swept,
                             kHitDistance | kHitNormal, filter, nullptr));
    EXPECT_NEAR(3.8f, swept.block.distance, 0.01f);
    EXPECT_NEAR(1.0f, swept.block.normal.y, 1e-3f);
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
    KitRigidStatic* floor = m_Sdk->createRigidStatic(groundPose);
    ASSERT_NE(nullptr, floor->createShape(ground, *m_Material, kShapeSimulation | kShapeSceneQuery));
    scene->addActor(*floor);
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
    KitRigidStatic* floor = m_Sdk->createRigidStatic(pose);
    KitShape* shape = floor->createShape(ground, *m_Material, kShapeSimulation | kShapeSceneQuery);
    ASSERT_NE(nullptr, shape);
    scene->addActor(*floor);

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
    KitConvexMesh* hull = CookUnitCubeHull(*m_Sdk);
    KitTriangleMesh* square = CookGroundSquare(*m_Sdk);
    ASSERT_NE(nullptr, field);
    ASSERT_NE(nullptr, hull);
    ASSERT_NE(nullptr, square);
    const KitSphereGeometry sphere(1.5f);
    const KitBoxGeometry box(Vector3f(2, 1, 2));
    const KitCapsuleGeometry capsule(1.0f, 2.0f);
    const KitConvexMeshGeometry cube(hull, KitMeshScale(Vector3f(4, 2, 4)));
    const KitTriangleMeshGeometry ground(square, KitMeshScale(Vector3f(5, 1, 5)));
    // y = x / 2 over local x 0..6 and z 0..2 (see RaysMeetAHeightFieldsSurfaceFromAbove).
    const KitHeightFieldGeometry terrain(field, 0.25f, 2.0f, 1.0f);
    const KitPose pose = FarTurnedPose();
    const struct
    {
        const char* name;
        const KitGeometry* geometry;
        // From the pose's position, a point the ray passes 10 units from its start: inside the
        // solids, on the square, under the field's surface (local (3, 1, 1)).
        Vector3f aim;
    } cases[] = {
        {"sphere", &sphere, Vector3f(0, 0, 0.5f)},
        {"box", &box, Vector3f(0, 0, 0.5f)},
        {"capsule", &capsule, Vector3f(0, 0, 0.5f)},
        {"convex hull", &cube, Vector3f(0, 0, 0.5f)},
        {"triangle mesh", &ground, Vector3f(-2, 0, 3)},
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
        KitRigidStatic* actor = m_Sdk->createRigidStatic(pose);
        ASSERT_NE(nullptr, actor->createShape(*c.geometry, *m_Material, kShapeSceneQuery));
        scene->addActor(*actor);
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
    square->release();
    hull->release();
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
    KitConvexMesh* hull = CookUnitCubeHull(*m_Sdk);
    KitTriangleMesh* square = CookGroundSquare(*m_Sdk);
    KitHeightField* field = m_Sdk->createHeightField(FieldDesc(6, 6, RowSlopedSamples(6, 6, 4)));
    ASSERT_NE(nullptr, hull);
    ASSERT_NE(nullptr, square);
    ASSERT_NE(nullptr, field);
    const KitBoxGeometry box(Vector3f(2, 1, 2));
    const KitConvexMeshGeometry cube(hull, KitMeshScale(Vector3f(4, 2, 4)));
    const KitTriangleMeshGeometry ground(square, KitMeshScale(Vector3f(5, 1, 5)));
    // y = x / 2 over local x and z 0..10; turned with the pose, local (3, 1, 5), under the surface,
    // lies at (5, 1, -3) from the pose's position.
    const KitHeightFieldGeometry terrain(field, 0.25f, 2.0f, 2.0f);
    const KitPose pose = FarTurnedPose();
    const struct
    {
        const char* name;
        const KitGeometry* geometry;
        Vector3f aim;
    } cases[] = {
        {"box", &box, Vector3f(0, 0, 0.5f)},
        {"convex hull", &cube, Vector3f(0, 0, 0.5f)},
        {"triangle mesh", &ground, Vector3f(-2, 0, 3)},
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
        KitRigidStatic* actor = m_Sdk->createRigidStatic(pose);
        ASSERT_NE(nullptr, actor->createShape(*c.geometry, *m_Material, kShapeSceneQuery));
        scene->addActor(*actor);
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
    square->release();
    hull->release();
    field->release();
}

TEST_F(KitTest, OneTriangleMeshServesShapesAtEveryScaleAndLivesUntilTheLastOneGoes)
{
    KitTriangleMesh* square = CookGroundSquare(*m_Sdk);
    ASSERT_NE(nullptr, square);
    EXPECT_EQ(1u, square->getReferenceCount());
    KitScene* scene = MakeScene(m_Inline);
    KitRigidStatic* small = m_Sdk->createRigidStatic(At(0, 0, 0));
    KitRigidStatic* large = m_Sdk->createRigidStatic(At(20, 0, 0));
    KitShape* smallShape =
        small->createShape(KitTriangleMeshGeometry(square, KitMeshScale()), *m_Material, kShapeSimulation | kShapeSceneQuery);
    KitShape* largeShape = large->createShape(KitTriangleMeshGeometry(square, KitMeshScale(Vector3f(5, 1, 5))),
                                              *m_Material, kShapeSimulation | kShapeSceneQuery);
    ASSERT_NE(nullptr, smallShape);
    ASSERT_NE(nullptr, largeShape);
    scene->addActor(*small);
    scene->addActor(*large);
    EXPECT_EQ(3u, square->getReferenceCount());
    // The owner lets go; the shapes keep the mesh.
    square->release();
    EXPECT_EQ(2u, square->getReferenceCount());

    // 4 from the large square's centre lies on it only at its scale; beside the small one, nothing.
    KitRigidDynamic* onLarge = DynamicBox(*scene, At(24, 2, 0), Vector3f(0.5f, 0.5f, 0.5f));
    KitRigidDynamic* besideSmall = DynamicBox(*scene, At(4, 2, 0), Vector3f(0.5f, 0.5f, 0.5f));
    Step(*scene, 150);
    EXPECT_NEAR(0.5f, onLarge->getGlobalPose().p.y, 0.02f);
    EXPECT_LT(besideSmall->getGlobalPose().p.y, -1.0f);
    EXPECT_EQ(1, m_Events.Count(kPairNotifyTouchFound, largeShape));

    struct Case
    {
        const char* name;
        Vector3f origin;
        Vector3f direction;
        uint16_t flags;
        bool hits;
        float distance;
        float normalY;
    };
    const Case cases[] = {
        {"down onto the large square", Vector3f(23, 10, 4), Vector3f(0, -1, 0), 0, true, 10.0f, 1.0f},
        {"beside the large square", Vector3f(26, 10, 0), Vector3f(0, -1, 0), 0, false, 0.0f, 0.0f},
        {"from below, one side", Vector3f(23, -10, 4), Vector3f(0, 1, 0), 0, false, 0.0f, 0.0f},
        {"from below, both sides", Vector3f(23, -10, 4), Vector3f(0, 1, 0), kHitMeshBothSides, true, 10.0f, -1.0f},
    };
    KitTriangleMeshGeometry largeGeometry;
    ASSERT_TRUE(largeShape->getTriangleMeshGeometry(largeGeometry));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitRaycastHit hit;
        const uint32_t count = RaycastGeometry(c.origin, c.direction, largeGeometry, At(20, 0, 0), 100.0f,
                                               static_cast<uint16_t>(kHitDistance | kHitNormal | c.flags), 1, &hit);
        ASSERT_EQ(c.hits ? 1u : 0u, count);
        if (!c.hits)
            continue;
        EXPECT_NEAR(c.distance, hit.distance, 1e-4f);
        EXPECT_NEAR(c.normalY, hit.normal.y, 1e-4f);
    }
    KitQueryFilterData filter;
    filter.flags = kQueryStatic;
    // Overlaps meet the scaled triangles: a sphere resting on the large square's plane far from
    // its centre, and nothing just above it or beyond its edge.
    KitOverlapHit touches[2];
    KitOverlapBuffer overlaps(touches, 2);
    EXPECT_TRUE(scene->overlap(KitSphereGeometry(0.2f), At(16, 0.1f, -4.5f), overlaps, filter, nullptr));
    EXPECT_EQ(largeShape, overlaps.block.shape);
    EXPECT_FALSE(scene->overlap(KitSphereGeometry(0.2f), At(16, 0.3f, -4.5f), overlaps, filter, nullptr));
    EXPECT_FALSE(scene->overlap(KitSphereGeometry(0.2f), At(16, 0.1f, -5.3f), overlaps, filter, nullptr));
    KitRaycastBuffer sceneHit;
    ASSERT_TRUE(scene->raycast(Vector3f(16, 10, -4), Vector3f(0, -1, 0), 100.0f, sceneHit, kHitDistance, filter, nullptr));
    EXPECT_EQ(largeShape, sceneHit.block.shape);
    EXPECT_NEAR(10.0f, sceneHit.block.distance, 1e-4f);

    // A scale change keeps the mesh; the last shape's end frees it (the teardown counts the bytes).
    ASSERT_TRUE(largeShape->setGeometry(KitTriangleMeshGeometry(square, KitMeshScale(Vector3f(2, 1, 2)))));
    EXPECT_EQ(2u, square->getReferenceCount());
    small->release();
    EXPECT_EQ(1u, square->getReferenceCount());
}

TEST_F(KitTest, MeshGeometriesRefuseScalesTheSolverCannotTake)
{
    KitConvexMesh* hull = CookUnitCubeHull(*m_Sdk);
    KitTriangleMesh* square = CookGroundSquare(*m_Sdk);
    ASSERT_NE(nullptr, hull);
    ASSERT_NE(nullptr, square);
    KitMeshScale turned(Vector3f(1, 1, 1));
    turned.rotation = Quaternionf(0.0f, 0.70710678f, 0.0f, 0.70710678f);
    struct Case
    {
        const char* name;
        Vector3f scale;
        bool turnedScale;
        bool convexValid;
        bool triangleValid;
    };
    const Case cases[] = {
        {"unit", Vector3f(1, 1, 1), false, true, true},
        {"per axis", Vector3f(1, 2, 0.5f), false, true, true},
        {"mirrored", Vector3f(-1, 1, 1), false, false, true},
        {"flat", Vector3f(1, 0, 1), false, false, false},
        {"not finite", Vector3f(1, std::nanf(""), 1), false, false, false},
        {"turned", Vector3f(1, 1, 1), true, false, false},
    };
    KitRigidStatic* actor = m_Sdk->createRigidStatic(At(0, 0, 0));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitMeshScale scale(c.scale);
        if (c.turnedScale)
            scale.rotation = turned.rotation;
        EXPECT_EQ(c.convexValid, KitConvexMeshGeometry(hull, scale).isValid());
        EXPECT_EQ(c.triangleValid, KitTriangleMeshGeometry(square, scale).isValid());
        KitShape* shape = actor->createShape(KitConvexMeshGeometry(hull, scale), *m_Material, kShapeSceneQuery);
        EXPECT_EQ(c.convexValid, shape != nullptr);
        if (shape != nullptr)
            actor->detachShape(*shape);
    }
    EXPECT_FALSE(KitConvexMeshGeometry(nullptr, KitMeshScale()).isValid());
    EXPECT_FALSE(KitTriangleMeshGeometry(nullptr, KitMeshScale()).isValid());
    // A refused scale change keeps the shape's geometry and the mesh's count.
    KitShape* shape = actor->createShape(KitConvexMeshGeometry(hull, KitMeshScale()), *m_Material, kShapeSceneQuery);
    ASSERT_NE(nullptr, shape);
    EXPECT_EQ(2u, hull->getReferenceCount());
    EXPECT_FALSE(shape->setGeometry(KitConvexMeshGeometry(hull, KitMeshScale(Vector3f(0, 1, 1)))));
    KitConvexMeshGeometry kept;
    ASSERT_TRUE(shape->getConvexMeshGeometry(kept));
    EXPECT_EQ(1.0f, kept.scale.scale.x);
    EXPECT_EQ(2u, hull->getReferenceCount());
    actor->release();
    EXPECT_EQ(1u, hull->getReferenceCount());
}

// A shape's place is its actor's pose times its local pose, whichever single part of the local pose
// leaves the identity, and after the same shape has been moved off and back onto its actor's
// origin: scene rays from three sides meet its box (of three different sides) where a ray at the
// composed pose meets the bare geometry.
TEST_F(KitTest, AShapesLocalPoseMovesItWhicheverPartOfItLeavesTheIdentity)
{
    KitScene* scene = MakeScene(m_Inline);
    const float s = std::sqrt(0.5f);
    const KitBoxGeometry box(Vector3f(1.5f, 0.75f, 0.25f));
    const struct
    {
        const char* name;
        KitPose local;
    } locals[] = {
        {"identity", KitPose()},
        {"along x", At(3, 0, 0)},
        {"along y", At(0, 3, 0)},
        {"along z", At(0, 0, 3)},
        {"turned about x", KitPose(Vector3f(0, 0, 0), Quaternionf(s, 0, 0, s))},
        {"turned about y", KitPose(Vector3f(0, 0, 0), Quaternionf(0, s, 0, s))},
        {"turned about z", KitPose(Vector3f(0, 0, 0), Quaternionf(0, 0, s, s))},
        // Turns so small that their w rounds to exactly 1 (each moves the box's ends by 0.3 mm).
        {"turned a little about x", KitPose(Vector3f(0, 0, 0), Quaternionf(2e-4f, 0, 0, 1))},
        {"turned a little about y", KitPose(Vector3f(0, 0, 0), Quaternionf(0, 2e-4f, 0, 1))},
        {"turned a little about z", KitPose(Vector3f(0, 0, 0), Quaternionf(0, 0, 2e-4f, 1))},
        {"the identity's turn negated", KitPose(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, -1))},
        {"identity again", KitPose()},
    };
    const KitPose actorPoses[] = {KitPose(), KitPose(Vector3f(5, 1, -2), Quaternionf(0, 0, s, s))};
    KitQueryFilterData filter;
    filter.flags = kQueryStatic;
    for (const KitPose& actorPose : actorPoses)
    {
        KitRigidStatic* actor = m_Sdk->createRigidStatic(actorPose);
        KitShape* shape = actor->createShape(box, *m_Material, kShapeSimulation | kShapeSceneQuery);
        scene->addActor(*actor);
        // Twice through the table: every case follows another that left the shape elsewhere.
        for (int round = 0; round < 2; ++round)
        {
            for (const auto& c : locals)
            {
                SCOPED_TRACE(testing::Message() << c.name << ", actor at " << actorPose.p.x << ", round " << round);
                ASSERT_TRUE(shape->setLocalPose(c.local));
                const KitPose world = actorPose.transform(c.local);
                // Each ray passes near a corner of the box, where a turn moves its face the most.
                const Vector3f corner = world.transform(Vector3f(1.2f, 0.6f, 0.2f));
                for (const Vector3f& side : {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)})
                {
                    const Vector3f origin = corner + side * 10.0f;
                    const Vector3f direction = side * -1.0f;
                    KitRaycastHit expected;
                    ASSERT_EQ(1u, RaycastGeometry(origin, direction, box, world, 100.0f, kHitDistance | kHitNormal, 1,
                                                  &expected));
                    KitRaycastBuffer hit;
                    ASSERT_TRUE(scene->raycast(origin, direction, 100.0f, hit, kHitDistance | kHitNormal, filter, nullptr));
                    EXPECT_EQ(shape, hit.block.shape);
                    EXPECT_NEAR(expected.distance, hit.block.distance, 2e-5f);
                    EXPECT_NEAR(expected.normal.x, hit.block.normal.x, 1e-4f);
                    EXPECT_NEAR(expected.normal.y, hit.block.normal.y, 1e-4f);
                    EXPECT_NEAR(expected.normal.z, hit.block.normal.z, 1e-4f);
                }
            }
        }
        actor->release();
    }
    scene->release();
}

// A dynamic body asleep on the ground stays asleep through every write that is told not to wake
// it, and wakes at the same write told to.
TEST_F(KitTest, WritesToASleepingBodyWakeItOnlyWhenAskedTo)
{
    KitScene* scene = MakeScene(m_Inline);
    StaticBox(*scene, At(0, -0.5f, 0), Vector3f(20, 0.5f, 20));
    KitRigidDynamic* body = DynamicBox(*scene, At(0, 0.5f, 0), Vector3f(0.5f, 0.5f, 0.5f));
    const struct
    {
        const char* name;
        void (*write)(KitRigidDynamic& body, bool autowake);
    } writes[] = {
        {"linear velocity", [](KitRigidDynamic& b, bool wake) { b.setLinearVelocity(Vector3f(1, 0, 0), wake); }},
        {"angular velocity", [](KitRigidDynamic& b, bool wake) { b.setAngularVelocity(Vector3f(0, 1, 0), wake); }},
        {"force", [](KitRigidDynamic& b, bool wake) { b.addForce(Vector3f(10, 0, 0), kForceModeForce, wake); }},
        {"impulse", [](KitRigidDynamic& b, bool wake) { b.addForce(Vector3f(1, 0, 0), kForceModeImpulse, wake); }},
        {"torque", [](KitRigidDynamic& b, bool wake) { b.addTorque(Vector3f(0, 10, 0), kForceModeForce, wake); }},
        {"pose", [](KitRigidDynamic& b, bool wake) { b.setGlobalPose(At(0, 0.5f, 0), wake); }},
    };
    for (const auto& w : writes)
    {
        for (bool autowake : {false, true})
        {
            SCOPED_TRACE(testing::Message() << w.name << (autowake ? ", waking" : ", not waking"));
            body->setGlobalPose(At(0, 0.5f, 0), false);
            body->putToSleep();
            ASSERT_TRUE(body->isSleeping());
            w.write(*body, autowake);
            EXPECT_EQ(!autowake, body->isSleeping());
            if (!autowake)
            {
                // Not woken, the next step leaves it where it lies.
                Step(*scene, 1);
                EXPECT_TRUE(body->isSleeping());
                EXPECT_EQ(0.0f, body->getGlobalPose().p.x);
            }
        }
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

// Setters refuse what their joint cannot take (a negative force limit or distance, anything not
// finite) with a report, keeping the old value, and take both ends of what they can: 0 and the
// largest finite value.
TEST_F(KitTest, JointSettersTakeZeroAndAnyFiniteSizeAndRefuseTheRestKeepingTheOldValue)
{
    KitRigidDynamic* body = m_Sdk->createRigidDynamic(At(0, 0, 0));
    KitRevoluteJoint* revolute = KitRevoluteJointCreate(*m_Sdk, nullptr, At(0, 1, 0), body, KitPose());
    KitDistanceJoint* distance = KitDistanceJointCreate(*m_Sdk, nullptr, At(0, 1, 0), body, KitPose());
    ASSERT_NE(nullptr, revolute);
    ASSERT_NE(nullptr, distance);
    const float big = std::numeric_limits<float>::max();
    const float nan = std::nanf("");
    struct Setter
    {
        const char* name;
        void (*set)(KitRevoluteJoint&, KitDistanceJoint&, float);
        float (*get)(const KitRevoluteJoint&, const KitDistanceJoint&);
        bool takesNegative;
    };
    const Setter setters[] = {
        {"drive force limit", [](KitRevoluteJoint& r, KitDistanceJoint&, float v) { r.setDriveForceLimit(v); },
         [](const KitRevoluteJoint& r, const KitDistanceJoint&) { return r.getDriveForceLimit(); }, false},
        {"drive velocity", [](KitRevoluteJoint& r, KitDistanceJoint&, float v) { r.setDriveVelocity(v); },
         [](const KitRevoluteJoint& r, const KitDistanceJoint&) { return r.getDriveVelocity(); }, true},
        {"minimum distance", [](KitRevoluteJoint&, KitDistanceJoint& d, float v) { d.setMinDistance(v); },
         [](const KitRevoluteJoint&, const KitDistanceJoint& d) { return d.getMinDistance(); }, false},
        {"maximum distance", [](KitRevoluteJoint&, KitDistanceJoint& d, float v) { d.setMaxDistance(v); },
         [](const KitRevoluteJoint&, const KitDistanceJoint& d) { return d.getMaxDistance(); }, false},
        {"tolerance", [](KitRevoluteJoint&, KitDistanceJoint& d, float v) { d.setTolerance(v); },
         [](const KitRevoluteJoint&, const KitDistanceJoint& d) { return d.getTolerance(); }, false},
        {"stiffness", [](KitRevoluteJoint&, KitDistanceJoint& d, float v) { d.setStiffness(v); },
         [](const KitRevoluteJoint&, const KitDistanceJoint& d) { return d.getStiffness(); }, false},
        {"damping", [](KitRevoluteJoint&, KitDistanceJoint& d, float v) { d.setDamping(v); },
         [](const KitRevoluteJoint&, const KitDistanceJoint& d) { return d.getDamping(); }, false},
    };
    for (const Setter& setter : setters)
    {
        for (float value : {0.0f, 2.5f, big, -1e-6f, -big, -INFINITY, INFINITY, nan})
        {
            SCOPED_TRACE(testing::Message() << setter.name << " set to " << value);
            const bool taken = std::isfinite(value) && (value >= 0.0f || setter.takesNegative);
            setter.set(*revolute, *distance, 1.0f);
            m_Errors.m_Codes.clear();
            setter.set(*revolute, *distance, value);
            EXPECT_EQ(taken ? value : 1.0f, setter.get(*revolute, *distance));
            EXPECT_EQ(taken ? 0u : 1u, m_Errors.m_Codes.size());
        }
    }
    revolute->release();
    distance->release();
    body->release();
}

// Sets a limit record through `set` and reads it back through `get`: a record of finite values at
// both ends of the float range is taken whole without a report; then, from a record whose field i
// holds 1 + i, one not finite in any field (the rest finite) is refused with one report and leaves
// every field of the record before as it was.
template <typename Limit, typename Set, typename Get>
void ExpectLimitTakenWholeOrRefusedWhole(RecordingErrors& errors, std::initializer_list<float Limit::*> fields, Set set,
                                         Get get)
{
    const float big = std::numeric_limits<float>::max();
    const auto expectRead = [&](const Limit& expected) {
        const Limit read = get();
        int index = 0;
        for (float Limit::*field : fields)
            EXPECT_EQ(expected.*field, read.*field) << "field " << index++;
    };
    Limit extremes;
    int index = 0;
    for (float Limit::*field : fields)
    {
        const int i = index++;
        extremes.*field = i % 3 == 0 ? big : i % 3 == 1 ? -big : 0.0f;
    }
    errors.m_Codes.clear();
    set(extremes);
    expectRead(extremes);
    EXPECT_TRUE(errors.m_Codes.empty());

    Limit before;
    index = 0;
    for (float Limit::*field : fields)
        before.*field = 1.0f + static_cast<float>(index++);
    set(before);
    int badIndex = 0;
    for (float Limit::*bad : fields)
    {
        for (float value : {std::nanf(""), INFINITY, -INFINITY})
        {
            SCOPED_TRACE(testing::Message() << "field " << badIndex << " set to " << value);
            Limit refused;
            index = 0;
            for (float Limit::*field : fields)
                refused.*field = 10.0f + static_cast<float>(index++);
            refused.*bad = value;
            errors.m_Codes.clear();
            set(refused);
            expectRead(before);
            ASSERT_EQ(1u, errors.m_Codes.size());
            EXPECT_EQ(kErrorInvalidParameter, errors.m_Codes[0]);
        }
        ++badIndex;
    }
}

// The limits of the D6 and revolute joints: a NaN or infinity in any one field would reach the
// solver, so the record goes in whole or not at all.
TEST_F(KitTest, JointLimitsAreTakenWholeOrRefusedWholeWhenAnyFieldIsNotFinite)
{
    KitRigidDynamic* body = m_Sdk->createRigidDynamic(At(0, 0, 0));
    KitD6Joint* d6 = KitD6JointCreate(*m_Sdk, body, KitPose(), nullptr, At(0, 1, 0));
    KitRevoluteJoint* revolute = KitRevoluteJointCreate(*m_Sdk, nullptr, At(0, 1, 0), body, KitPose());
    ASSERT_NE(nullptr, d6);
    ASSERT_NE(nullptr, revolute);
    using P = KitJointLimitParameters;
    {
        SCOPED_TRACE("D6 linear limit");
        using L = KitJointLinearLimit;
        ExpectLimitTakenWholeOrRefusedWhole<L>(
            m_Errors, {&L::value, &P::restitution, &P::bounceThreshold, &P::stiffness, &P::damping, &P::contactDistance},
            [&](const L& limit) { d6->setLinearLimit(limit); }, [&] { return d6->getLinearLimit(); });
    }
    {
        SCOPED_TRACE("D6 swing limit");
        using L = KitJointLimitCone;
        ExpectLimitTakenWholeOrRefusedWhole<L>(
            m_Errors,
            {&L::yAngle, &L::zAngle, &P::restitution, &P::bounceThreshold, &P::stiffness, &P::damping, &P::contactDistance},
            [&](const L& limit) { d6->setSwingLimit(limit); }, [&] { return d6->getSwingLimit(); });
    }
    using A = KitJointAngularLimitPair;
    const std::initializer_list<float A::*> pairFields = {&A::upper,     &A::lower,   &P::restitution,    &P::bounceThreshold,
                                                         &P::stiffness, &P::damping, &P::contactDistance};
    {
        SCOPED_TRACE("D6 twist limit");
        ExpectLimitTakenWholeOrRefusedWhole<A>(
            m_Errors, pairFields, [&](const A& limit) { d6->setTwistLimit(limit); }, [&] { return d6->getTwistLimit(); });
    }
    {
        SCOPED_TRACE("revolute limit");
        ExpectLimitTakenWholeOrRefusedWhole<A>(
            m_Errors, pairFields, [&](const A& limit) { revolute->setLimit(limit); }, [&] { return revolute->getLimit(); });
    }
    d6->release();
    revolute->release();
    body->release();
}

// A distance joint made with its body already out of its range brings it back: pushed out to the
// minimum, pulled in to the maximum. Within the tolerance of either end nothing moves it. Full
// damping takes each step's correcting speed off before the next, so the body stops where the
// joint put it instead of flying on.
TEST_F(KitTest, ADistanceJointBringsBackABodyThatStartsOutsideItsRange)
{
    const struct
    {
        const char* name;
        uint16_t flags;
        float start;
        float lowest;
        float highest;
    } cases[] = {
        {"too near, minimum on", kDistanceJointMinEnabled, 1.0f, 1.9f, 2.1f},
        {"too far, maximum on", kDistanceJointMaxEnabled, 3.0f, 1.9f, 2.1f},
        {"too near, both on", kDistanceJointMinEnabled | kDistanceJointMaxEnabled, 1.0f, 1.9f, 2.1f},
        {"too far, both on", kDistanceJointMinEnabled | kDistanceJointMaxEnabled, 3.0f, 1.9f, 2.1f},
        {"too near, only the maximum on", kDistanceJointMaxEnabled, 1.0f, 1.0f, 1.0f},
        {"too far, only the minimum on", kDistanceJointMinEnabled, 3.0f, 3.0f, 3.0f},
        {"within the tolerance under the minimum", kDistanceJointMinEnabled, 1.99f, 1.99f, 1.99f},
        {"within the tolerance over the maximum", kDistanceJointMaxEnabled, 2.01f, 2.01f, 2.01f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* body = nullptr;
        KitDistanceJoint* joint = BoxOnARangeOfTwo(*scene, c.start, 1.0f, body);
        ASSERT_NE(nullptr, joint);
        joint->setDistanceJointFlags(c.flags);
        // Three steps to take the excess back, then it must stay in bounds.
        Step(*scene, 3);
        for (int step = 0; step < 20; ++step)
        {
            Step(*scene, 1);
            const Vector3f p = body->getGlobalPose().p;
            const float length = std::sqrt(p.x * p.x + (p.y - 5.0f) * (p.y - 5.0f) + p.z * p.z);
            EXPECT_GE(length, c.lowest - 1e-4f) << step;
            EXPECT_LE(length, c.highest + 1e-4f) << step;
        }
        joint->release();
        scene->release();
    }
}

// Out of its range, a distance joint only pulls back towards it: half a unit out it asks for
// 0.8 * 0.5 / 0.02 = 20 per second back, so a body already heading back at 40 keeps its speed,
// while one heading away at 40 is turned round, past the maximum and under the minimum alike.
TEST_F(KitTest, ADistanceJointOutOfItsRangeOnlyPullsBackTowardsIt)
{
    const struct
    {
        const char* name;
        uint16_t flags;
        float start;
        float speed;
        bool kept;
    } cases[] = {
        {"past the maximum, heading back", kDistanceJointMaxEnabled, 2.5f, -40.0f, true},
        {"past the maximum, heading away", kDistanceJointMaxEnabled, 2.5f, 40.0f, false},
        {"under the minimum, heading back", kDistanceJointMinEnabled, 1.5f, 40.0f, true},
        {"under the minimum, heading away", kDistanceJointMinEnabled, 1.5f, -40.0f, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* body = nullptr;
        KitDistanceJoint* joint = BoxOnARangeOfTwo(*scene, c.start, 0.0f, body);
        ASSERT_NE(nullptr, joint);
        joint->setTolerance(0.0f);
        joint->setDistanceJointFlags(c.flags);
        body->setLinearVelocity(Vector3f(c.speed, 0, 0));
        Step(*scene, 1);
        const float speed = body->getLinearVelocity().x;
        if (c.kept)
            EXPECT_NEAR(c.speed, speed, 1e-3f);
        else
            EXPECT_LT(speed * c.speed, 0.0f) << speed;
        joint->release();
        scene->release();
    }
}

// The cooking takes triangle meshes of 16-bit index triples up to 65536 points, with triples at
// least 6 bytes apart and every index below the point count, and refuses every description past
// one of those limits.
TEST_F(KitTest, TriangleMeshCookingTakesEachLimitAndRefusesOnePast)
{
    KitCooking* cooking = CreateCooking(kKitVersion, *m_Sdk, KitCookingParams(m_Sdk->getTolerancesScale()));
    ASSERT_NE(nullptr, cooking);
    std::vector<Vector3f> points(65537, Vector3f(0, 0, 0));
    points[1] = Vector3f(1, 0, 0);
    points[2] = Vector3f(0, 0, 1);
    points[3] = Vector3f(1, 0, 1);
    // Two triangles at a stride of 4 indices; the fourth index of each is padding.
    const uint16_t padded[] = {0, 2, 1, 0xFFFF, 1, 2, 3, 0xFFFF};
    const uint16_t tight[] = {0, 2, 1, 1, 2, 3};
    const uint16_t past[] = {0, 2, 4, 1, 2, 3};
    const struct
    {
        const char* name;
        uint32_t points;
        const uint16_t* indices;
        uint32_t stride;
        uint16_t flags;
        bool cooked;
    } cases[] = {
        {"tight triples", 4, tight, 6, kMesh16BitIndices, true},
        {"padded triples", 4, padded, 8, kMesh16BitIndices, true},
        {"triples 5 bytes apart", 4, tight, 5, kMesh16BitIndices, false},
        {"flipped", 4, tight, 6, kMesh16BitIndices | kMeshFlipNormals, true},
        {"no 16-bit flag", 4, tight, 6, 0, false},
        {"flipped without the 16-bit flag", 4, tight, 6, kMeshFlipNormals, false},
        {"an index at the point count", 4, past, 6, kMesh16BitIndices, false},
        {"the index one below it", 5, past, 6, kMesh16BitIndices, true},
        {"65536 points", 65536, tight, 6, kMesh16BitIndices, true},
        {"65537 points", 65537, tight, 6, kMesh16BitIndices, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitTriangleMeshDesc desc;
        desc.points = KitBoundedData{c.points, uint32_t(sizeof(Vector3f)), points.data()};
        desc.triangles = KitBoundedData{2, c.stride, c.indices};
        desc.flags = c.flags;
        ByteBuffer bytes;
        m_Errors.m_Codes.clear();
        EXPECT_EQ(c.cooked, cooking->cookTriangleMesh(desc, bytes));
        EXPECT_EQ(c.cooked ? 0u : 1u, m_Errors.m_Codes.size());
        if (!c.cooked)
            continue;
        KitTriangleMesh* mesh = m_Sdk->createTriangleMesh(bytes);
        ASSERT_NE(nullptr, mesh);
        EXPECT_EQ(c.points, mesh->getNbVertices());
        mesh->release();
    }
    // Points further apart than a point are read at their stride; closer ones are refused.
    struct PaddedPoint
    {
        Vector3f point;
        float padding;
    };
    const PaddedPoint padded4[] = {{points[0], -1.0f}, {points[1], -1.0f}, {points[2], -1.0f}, {points[3], -1.0f}};
    for (const uint32_t pointStride : {uint32_t(sizeof(PaddedPoint)), uint32_t(sizeof(Vector3f) - 1)})
    {
        SCOPED_TRACE(pointStride);
        const bool cooks = pointStride >= sizeof(Vector3f);
        KitTriangleMeshDesc desc;
        desc.points = KitBoundedData{4, pointStride, padded4};
        desc.triangles = KitBoundedData{2, 6, tight};
        desc.flags = kMesh16BitIndices;
        ByteBuffer bytes;
        EXPECT_EQ(cooks, cooking->cookTriangleMesh(desc, bytes));
        if (!cooks)
            continue;
        KitTriangleMesh* mesh = m_Sdk->createTriangleMesh(bytes);
        ASSERT_NE(nullptr, mesh);
        ASSERT_EQ(4u, mesh->getNbVertices());
        EXPECT_EQ(points[3].x, mesh->getVertices()[3].x);
        EXPECT_EQ(points[3].z, mesh->getVertices()[3].z);
        mesh->release();
    }
    // No triangles at all.
    KitTriangleMeshDesc empty;
    empty.points = KitBoundedData{4, uint32_t(sizeof(Vector3f)), points.data()};
    empty.triangles = KitBoundedData{0, 6, tight};
    empty.flags = kMesh16BitIndices;
    ByteBuffer bytes;
    EXPECT_FALSE(cooking->cookTriangleMesh(empty, bytes));
    cooking->release();
}

// Points spread evenly over a unit sphere, every one of them a corner of their hull.
std::vector<Vector3f> PointsOverASphere(int count)
{
    std::vector<Vector3f> points;
    const float golden = 3.1415927f * (3.0f - std::sqrt(5.0f));
    for (int i = 0; i < count; ++i)
    {
        const float y = 1.0f - 2.0f * (static_cast<float>(i) + 0.5f) / static_cast<float>(count);
        const float r = std::sqrt(1.0f - y * y);
        points.push_back(Vector3f(r * std::cos(golden * i), y, r * std::sin(golden * i)));
    }
    return points;
}

// A hull of more vertices than the description's limit is refused without inflation; a limit
// under 4 or over the kit's 256 stands for 256, so a cube passes every limit from 8 up and below
// 4, and a hull of 300 vertices passes none.
TEST_F(KitTest, AConvexHullsVertexLimitHoldsFromFourToTheKitsOwn)
{
    KitCooking* cooking = CreateCooking(kKitVersion, *m_Sdk, KitCookingParams(m_Sdk->getTolerancesScale()));
    ASSERT_NE(nullptr, cooking);
    const std::vector<Vector3f> cube = UnitCubeCorners();
    const std::vector<Vector3f> sphere = PointsOverASphere(300);
    const struct
    {
        const std::vector<Vector3f>* points;
        uint16_t limit;
        bool inflate;
        bool cooked;
    } cases[] = {
        {&cube, 8, false, true},      {&cube, 7, false, false},     {&cube, 4, false, false},
        {&cube, 3, false, true},      {&cube, 0, false, true},      {&cube, 256, false, true},
        {&cube, 300, false, true},    {&sphere, 300, false, false}, {&sphere, 257, false, false},
        {&sphere, 256, false, false}, {&sphere, 3, false, false},
        // Inflated, the hull is reduced and grown, and then must still fit the limit.
        {&sphere, 256, true, true},   {&sphere, 8, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.points->size() << " points, limit " << c.limit << (c.inflate ? ", inflated" : ""));
        KitConvexMeshDesc desc;
        desc.points = KitBoundedData{uint32_t(c.points->size()), uint32_t(sizeof(Vector3f)), c.points->data()};
        desc.flags = static_cast<uint16_t>(kConvexComputeConvex | (c.inflate ? kConvexInflateConvex : 0));
        desc.vertexLimit = c.limit;
        ByteBuffer bytes;
        EXPECT_EQ(c.cooked, cooking->cookConvexMesh(desc, bytes));
        if (!c.cooked || !c.inflate)
            continue;
        KitConvexMesh* hull = m_Sdk->createConvexMesh(bytes);
        ASSERT_NE(nullptr, hull);
        EXPECT_LE(hull->getNbVertices(), c.limit);
        hull->release();
    }
    cooking->release();
}

// A hull needs a volume: four points off one plane cook into a tetrahedron of those four (a fifth
// inside it changes nothing), while four on one plane, three, or five on one line are refused.
TEST_F(KitTest, AConvexHullCooksFromFourPointsThatSpanAVolumeAndNoFlatterSet)
{
    KitCooking* cooking = CreateCooking(kKitVersion, *m_Sdk, KitCookingParams(m_Sdk->getTolerancesScale()));
    ASSERT_NE(nullptr, cooking);
    const Vector3f tip(0, 0, 1);
    const struct
    {
        const char* name;
        std::vector<Vector3f> points;
        uint32_t vertices;
    } cases[] = {
        {"a tetrahedron", {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), tip}, 4},
        {"a tetrahedron and a point inside",
         {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), tip, Vector3f(0.1f, 0.1f, 0.1f)},
         4},
        {"a square", {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)}, 0},
        {"a triangle", {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, 0},
        {"five on a line", {Vector3f(0, 0, 0), Vector3f(1, 1, 1), Vector3f(2, 2, 2), Vector3f(3, 3, 3), Vector3f(4, 4, 4)}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitConvexMeshDesc desc;
        desc.points = KitBoundedData{uint32_t(c.points.size()), uint32_t(sizeof(Vector3f)), c.points.data()};
        desc.flags = kConvexComputeConvex;
        ByteBuffer bytes;
        ASSERT_EQ(c.vertices > 0, cooking->cookConvexMesh(desc, bytes));
        if (c.vertices == 0)
            continue;
        KitConvexMesh* hull = m_Sdk->createConvexMesh(bytes);
        ASSERT_NE(nullptr, hull);
        EXPECT_EQ(c.vertices, hull->getNbVertices());
        hull->release();
    }
    cooking->release();
}

// A round hull of too many vertices cooks only inflated by a positive skin: the skin a cook is
// given decides, whatever the cooking object holds, and the object keeps its own.
TEST_F(KitTest, ParametersGivenToACookStandInForTheCookingsOwnAndLeaveThemAsTheyWere)
{
    const std::vector<Vector3f> sphere = PointsOverASphere(300);
    KitConvexMeshDesc desc;
    desc.points = KitBoundedData{uint32_t(sphere.size()), uint32_t(sizeof(Vector3f)), sphere.data()};
    desc.flags = static_cast<uint16_t>(kConvexComputeConvex | kConvexInflateConvex);
    desc.vertexLimit = 256;
    const struct
    {
        float ownSkin;
        float givenSkin;
    } cases[] = {{0.0f, 0.05f}, {0.05f, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "own skin " << c.ownSkin << ", given skin " << c.givenSkin);
        KitCookingParams own(m_Sdk->getTolerancesScale());
        own.skinWidth = c.ownSkin;
        KitCooking* cooking = CreateCooking(kKitVersion, *m_Sdk, own);
        ASSERT_NE(nullptr, cooking);
        KitCookingParams given = own;
        given.skinWidth = c.givenSkin;
        ByteBuffer withOwn;
        ByteBuffer withGiven;
        EXPECT_EQ(c.ownSkin > 0.0f, cooking->cookConvexMesh(desc, withOwn));
        EXPECT_EQ(c.givenSkin > 0.0f, cooking->cookConvexMesh(desc, given, withGiven));
        EXPECT_EQ(c.ownSkin, cooking->getParams().skinWidth);
        cooking->release();
    }
}

// Cooks a cube hull and a ground square, makes kit meshes of them from the bytes and releases
// them, batch after batch, counting the meshes made.
struct MeshChurn
{
    KitSdk* sdk;
    KitCooking* cooking;
    int made = 0;
    static constexpr int kRounds = 300;
    static constexpr int kBatch = 8;
    void Run()
    {
        KitCookingParams params = cooking->getParams();
        const std::vector<Vector3f> corners = UnitCubeCorners();
        KitConvexMeshDesc hull;
        hull.points = KitBoundedData{uint32_t(corners.size()), uint32_t(sizeof(Vector3f)), corners.data()};
        hull.flags = kConvexComputeConvex;
        const Vector3f points[] = {Vector3f(-1, 0, -1), Vector3f(1, 0, -1), Vector3f(1, 0, 1), Vector3f(-1, 0, 1)};
        const uint16_t triangles[] = {0, 2, 1, 0, 3, 2};
        KitTriangleMeshDesc ground;
        ground.points = KitBoundedData{4, uint32_t(sizeof(Vector3f)), points};
        ground.triangles = KitBoundedData{2, 3 * uint32_t(sizeof(uint16_t)), triangles};
        ground.flags = kMesh16BitIndices;
        for (int round = 0; round < kRounds; ++round)
        {
            PhysicsMeshShape* meshes[2 * kBatch] = {};
            for (int i = 0; i < kBatch; ++i)
            {
                ByteBuffer hullBytes;
                ByteBuffer groundBytes;
                if (cooking->cookConvexMesh(hull, params, hullBytes))
                    meshes[2 * i] = sdk->createConvexMesh(hullBytes);
                if (cooking->cookTriangleMesh(ground, params, groundBytes))
                    meshes[2 * i + 1] = sdk->createTriangleMesh(groundBytes);
            }
            for (PhysicsMeshShape* mesh : meshes)
            {
                made += mesh != nullptr ? 1 : 0;
                if (mesh != nullptr)
                    mesh->release();
            }
        }
    }
    static void* Entry(void* data)
    {
        static_cast<MeshChurn*>(data)->Run();
        return nullptr;
    }
};

// Meshes cooked, made from bytes and released on a second thread while the main thread does the
// same (as the loading thread builds a read mesh's collision meshes): every one is made, and once
// all are released nothing of them is left but the room the SDK's lists grew to.
TEST_F(KitTest, MeshesMadeAndReleasedOnTwoThreadsAtOnceAllComeAndGo)
{
    KitCooking* cooking = CreateCooking(kKitVersion, *m_Sdk, KitCookingParams(m_Sdk->getTolerancesScale()));
    ASSERT_NE(nullptr, cooking);
    const auto blocksBefore = m_Allocator.m_Blocks.load();
    MeshChurn loading{m_Sdk, cooking};
    MeshChurn main{m_Sdk, cooking};
    Thread thread;
    ASSERT_TRUE(thread.Start(&MeshChurn::Entry, &loading));
    main.Run();
    thread.StopAndJoin(false);
    EXPECT_EQ(2 * MeshChurn::kBatch * MeshChurn::kRounds, loading.made);
    EXPECT_EQ(2 * MeshChurn::kBatch * MeshChurn::kRounds, main.made);
    // The lists keep the room they grew to; nothing else made on the way is left.
    KitConvexMesh* last = CookUnitCubeHull(*m_Sdk);
    ASSERT_NE(nullptr, last);
    last->release();
    EXPECT_GE(m_Allocator.m_Blocks.load(), blocksBefore);
    EXPECT_LE(m_Allocator.m_Blocks.load(), blocksBefore + 2) << "only the two lists' storage stays";
    cooking->release();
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


// A D6 joint's linear drives bring the world's frame (actor 1) to the drive pose's position in the
// box's frame (actor 0), on each axis and on either side of the frame's origin; a drive target at
// the origin holds the box where the frames meet.
TEST_F(KitTest, AD6JointsLinearDrivesReachTheirTargetOnEitherSideOfEachAxis)
{
    KitD6JointDrive drive;
    drive.stiffness = 50.0f;
    drive.damping = 10.0f;
    for (const Vector3f& target : {Vector3f(0.3f, -0.2f, 0.4f), Vector3f(-0.3f, 0.2f, -0.4f), Vector3f(0, 0, 0)})
    {
        SCOPED_TRACE(testing::Message() << target.x << ", " << target.y << ", " << target.z);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
        body->setGravityDisabled(true);
        KitD6Joint* joint = KitD6JointCreate(*m_Sdk, body, KitPose(), nullptr, At(0, 3, 0));
        ASSERT_NE(nullptr, joint);
        for (int axis = 0; axis < 3; ++axis)
        {
            joint->setMotion(static_cast<KitD6Axis>(kD6AxisX + axis), kD6MotionFree);
            joint->setDrive(static_cast<KitD6Drive>(kD6DriveX + axis), drive);
        }
        joint->setDrivePosition(KitPose(target, Quaternionf(0, 0, 0, 1)));
        Step(*scene, 200);
        const Vector3f anchor = body->getGlobalPose().getInverse().transform(Vector3f(0, 3, 0));
        EXPECT_NEAR(target.x, anchor.x, 0.01f);
        EXPECT_NEAR(target.y, anchor.y, 0.01f);
        EXPECT_NEAR(target.z, anchor.z, 0.01f);
        joint->release();
        scene->release();
    }
}


// A kinematic body's target is read back until the next step takes it: the step ends with the body
// there, moving at the speed that carried it, and a step without a new target leaves it there. Of
// two targets before a step the last counts; a dynamic body has none and takes none.
TEST_F(KitTest, AKinematicTargetHoldsUntilTheNextStepPutsTheBodyThere)
{
    KitScene* scene = MakeScene(m_Inline);
    KitRigidDynamic* dynamic = DynamicBox(*scene, At(0, 10, 0), Vector3f(0.5f, 0.5f, 0.5f));
    KitPose read;
    EXPECT_FALSE(dynamic->setKinematicTarget(At(1, 10, 0)));
    EXPECT_FALSE(dynamic->getKinematicTarget(read));

    KitRigidDynamic* body = m_Sdk->createRigidDynamic(At(0, 1, 0));
    body->createShape(KitBoxGeometry(Vector3f(0.5f, 0.5f, 0.5f)), *m_Material, kShapeSimulation | kShapeSceneQuery);
    body->setRigidBodyFlag(kRigidBodyKinematic, true);
    scene->addActor(*body);
    EXPECT_FALSE(body->getKinematicTarget(read));
    for (const float x : {2.0f, -1.0f})
    {
        SCOPED_TRACE(x);
        const float from = body->getGlobalPose().p.x;
        ASSERT_TRUE(body->setKinematicTarget(At(x + 5.0f, 1, 0)));
        ASSERT_TRUE(body->setKinematicTarget(At(x, 1, 0)));
        ASSERT_TRUE(body->getKinematicTarget(read));
        EXPECT_EQ(x, read.p.x);
        EXPECT_EQ(from, body->getGlobalPose().p.x);
        Step(*scene, 1);
        EXPECT_NEAR(x, body->getGlobalPose().p.x, 1e-5f);
        EXPECT_NEAR((x - from) / 0.02f, body->getLinearVelocity().x, 1e-2f);
        EXPECT_FALSE(body->getKinematicTarget(read));
        Step(*scene, 2);
        EXPECT_NEAR(x, body->getGlobalPose().p.x, 1e-5f);
        EXPECT_NEAR(1.0f, body->getGlobalPose().p.y, 1e-5f);
    }
    scene->release();
}



// A drive acts with a spring or a damper alone, and not without either or without force: a spring
// alone still pulls the box towards its target, a damper alone still brings it to the drive's
// velocity (that of the world's frame seen from the box, so the box moves the other way).
TEST_F(KitTest, AD6JointsDriveActsWithASpringOrADamperAloneButNotWithoutForce)
{
    const struct
    {
        const char* name;
        float stiffness;
        float damping;
        float forceLimit;
        bool acts;
    } cases[] = {
        {"spring alone", 50.0f, 0.0f, 1e30f, true},
        {"damper alone", 0.0f, 10.0f, 1e30f, true},
        {"both", 50.0f, 10.0f, 1e30f, true},
        {"neither", 0.0f, 0.0f, 1e30f, false},
        {"no force", 50.0f, 10.0f, 0.0f, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
        body->setGravityDisabled(true);
        KitD6Joint* joint = KitD6JointCreate(*m_Sdk, body, KitPose(), nullptr, At(0, 3, 0));
        ASSERT_NE(nullptr, joint);
        joint->setMotion(kD6AxisX, kD6MotionFree);
        KitD6JointDrive drive;
        drive.stiffness = c.stiffness;
        drive.damping = c.damping;
        drive.forceLimit = c.forceLimit;
        joint->setDrive(kD6DriveX, drive);
        // The spring's target half a unit along x, the damper's a speed of 1 along x.
        joint->setDrivePosition(At(0.5f, 0, 0));
        joint->setDriveVelocity(Vector3f(1, 0, 0), Vector3f(0, 0, 0));
        Step(*scene, 50);
        const float x = body->getGlobalPose().p.x;
        if (!c.acts)
            EXPECT_EQ(0.0f, x);
        else if (c.stiffness > 0.0f)
            EXPECT_LT(x, -0.1f);
        else
            EXPECT_NEAR(-1.0f, body->getLinearVelocity().x, 0.05f);
        joint->release();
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


// A D6 joint whose swing is limited leaves a box that has not swung where it is: no limit side
// acts at no swing, step after step, whatever the twist does.
TEST_F(KitTest, AD6JointsSwingLimitLeavesAnUnswungBoxAlone)
{
    for (const KitD6Motion twist : {kD6MotionLocked, kD6MotionFree})
    {
        SCOPED_TRACE(twist);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
        KitD6Joint* joint = PinnedD6(*m_Sdk, *body, twist, kD6MotionLimited, kD6MotionLimited);
        ASSERT_NE(nullptr, joint);
        KitJointLimitCone cone;
        cone.yAngle = 0.3490659f;
        cone.zAngle = 0.7853982f;
        joint->setSwingLimit(cone);
        // Spinning about the twist axis alone, if it may: the swing stays 0 throughout.
        if (twist == kD6MotionFree)
            body->setAngularVelocity(Vector3f(1, 0, 0));
        for (int step = 0; step < 50; ++step)
        {
            Step(*scene, 1);
            const Vector3f spin = body->getAngularVelocity();
            ASSERT_NEAR(0.0f, spin.y, 1e-4f) << step;
            ASSERT_NEAR(0.0f, spin.z, 1e-4f) << step;
        }
        joint->release();
        scene->release();
    }
}

// A swing of exactly half a turn leaves no twist to measure (the relative rotation has neither a
// twist part nor a real part): the locked twist then has nothing to correct, and a box held at
// that swing, about either swing axis, stays still with its twist locked, as with it free.
TEST_F(KitTest, AD6JointsLockedTwistLeavesABoxSwungHalfATurnStill)
{
    const Quaternionf halfTurns[] = {Quaternionf(0, 1, 0, 0), Quaternionf(0, 0, 1, 0)};
    for (const Quaternionf& halfTurn : halfTurns)
    {
        for (const KitD6Motion twist : {kD6MotionLocked, kD6MotionFree})
        {
            SCOPED_TRACE(testing::Message() << halfTurn.y << " " << twist);
            KitScene* scene = MakeScene(m_Inline);
            KitRigidDynamic* body = DynamicBox(*scene, KitPose(Vector3f(0, 3, 0), halfTurn), Vector3f(0.5f, 0.5f, 0.5f));
            KitD6Joint* joint = PinnedD6(*m_Sdk, *body, twist, kD6MotionFree, kD6MotionFree);
            ASSERT_NE(nullptr, joint);
            for (int step = 0; step < 20; ++step)
            {
                Step(*scene, 1);
                const Vector3f spin = body->getAngularVelocity();
                ASSERT_NEAR(0.0f, Magnitude(spin), 1e-4f) << step;
            }
            EXPECT_NEAR(180.0f, RotationAngle(body->getGlobalPose().q), 1e-2f);
            joint->release();
            scene->release();
        }
    }
}


// Detaching any one of a body's three shapes leaves the other two each its own: moved afterwards,
// each is found where it was put, by queries and by the solver, and the detached one nowhere.
TEST_F(KitTest, ShapesLeftAfterADetachMoveEachOnItsOwn)
{
    KitQueryFilterData filter;
    filter.flags = kQueryStatic;
    const float xs[] = {-3.0f, 0.0f, 3.0f};
    for (int detached = 0; detached < 3; ++detached)
    {
        SCOPED_TRACE(detached);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidStatic* actor = m_Sdk->createRigidStatic(KitPose());
        KitShape* shapes[3] = {};
        for (int i = 0; i < 3; ++i)
        {
            shapes[i] = actor->createShape(KitBoxGeometry(Vector3f(0.5f, 0.5f, 0.5f)), *m_Material,
                                           kShapeSimulation | kShapeSceneQuery);
            shapes[i]->setLocalPose(At(xs[i], 0, 0));
        }
        scene->addActor(*actor);
        actor->detachShape(*shapes[detached]);
        EXPECT_EQ(2u, actor->getNbShapes());
        for (int i = 0; i < 3; ++i)
        {
            if (i != detached)
            {
                ASSERT_TRUE(shapes[i]->setLocalPose(At(xs[i], 1.0f + static_cast<float>(i), 0)));
            }
        }
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(i);
            KitRaycastBuffer hit;
            const bool met = scene->raycast(Vector3f(xs[i], 10, 0), Vector3f(0, -1, 0), 100.0f, hit, kHitDistance,
                                            filter, nullptr);
            if (i == detached)
            {
                EXPECT_FALSE(met);
                continue;
            }
            ASSERT_TRUE(met);
            EXPECT_EQ(shapes[i], hit.block.shape);
            EXPECT_NEAR(10.0f - (1.5f + static_cast<float>(i)), hit.block.distance, 1e-4f);
        }
        // The solver sees them there too: a small box dropped onto each comes to rest on its top.
        for (int i = 0; i < 3; ++i)
        {
            if (i == detached)
                continue;
            SCOPED_TRACE(i);
            const float top = 1.5f + static_cast<float>(i);
            KitRigidDynamic* box = DynamicBox(*scene, At(xs[i], top + 0.5f, 0), Vector3f(0.25f, 0.25f, 0.25f));
            Step(*scene, 60);
            EXPECT_NEAR(top + 0.25f, box->getGlobalPose().p.y, 0.02f);
            box->release();
        }
        scene->release();
    }
}


// Two balls set off the body's origin along a diagonal of one coordinate plane give an inertia
// with a product in that plane alone: its principal axes are turned 45 degrees in that plane,
// the least of them along the diagonal (the balls' own 2/5 m r^2 each), the other two that plus
// the balls' masses at their distance (2 m 1.0).
TEST_F(KitTest, AProductOfInertiaInAnyOnePlaneTurnsThePrincipalAxes)
{
    const float r = 0.25f;
    const float least = 2.0f * 0.4f * 0.5f * r * r;
    const float most = least + 2.0f * 0.5f * 2.0f;
    for (const Vector3f& diagonal : {Vector3f(1, 1, 0), Vector3f(1, 0, 1), Vector3f(0, 1, 1), Vector3f(0, 1, -1)})
    {
        SCOPED_TRACE(testing::Message() << diagonal.x << ", " << diagonal.y << ", " << diagonal.z);
        KitRigidDynamic* body = m_Sdk->createRigidDynamic(At(0, 0, 0));
        for (const float side : {1.0f, -1.0f})
        {
            KitShape* ball = body->createShape(KitSphereGeometry(r), *m_Material, kShapeSimulation);
            ball->setLocalPose(At(side * diagonal.x, side * diagonal.y, side * diagonal.z));
        }
        ASSERT_TRUE(body->setMassAndUpdateInertia(1.0f));
        const Vector3f tensor = body->getMassSpaceInertiaTensor();
        float values[3] = {tensor.x, tensor.y, tensor.z};
        const int smallest = static_cast<int>(std::min_element(values, values + 3) - values);
        std::sort(values, values + 3);
        EXPECT_NEAR(least, values[0], 1e-4f);
        EXPECT_NEAR(most, values[1], 1e-3f);
        EXPECT_NEAR(most, values[2], 1e-3f);
        // The least axis, turned by the principal rotation, lies along the diagonal.
        const KitPose axes = body->getCMassLocalPose();
        const Vector3f unit(smallest == 0 ? 1.0f : 0.0f, smallest == 1 ? 1.0f : 0.0f, smallest == 2 ? 1.0f : 0.0f);
        const Vector3f along = KitPose(Vector3f(0, 0, 0), axes.q).transform(unit);
        const float s = std::sqrt(0.5f);
        EXPECT_NEAR(1.0f, std::fabs(along.x * diagonal.x * s + along.y * diagonal.y * s + along.z * diagonal.z * s), 1e-4f);
        EXPECT_NEAR(0.0f, axes.p.x, 1e-5f);
        EXPECT_NEAR(0.0f, axes.p.y, 1e-5f);
        body->release();
    }
}


// Angular drives move no linear axis: with every linear axis locked, the twist free and the swing
// and twist drives on, the box turns about its twist axis and its centre stays on the pin.
TEST_F(KitTest, AD6JointsAngularDrivesLeaveTheLockedLinearAxesAlone)
{
    KitScene* scene = MakeScene(m_Inline);
    KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
    body->setGravityDisabled(true);
    KitD6Joint* joint = PinnedD6(*m_Sdk, *body, kD6MotionFree, kD6MotionLocked, kD6MotionLocked);
    ASSERT_NE(nullptr, joint);
    KitD6JointDrive drive;
    drive.stiffness = 50.0f;
    drive.damping = 5.0f;
    joint->setDrive(kD6DriveSwing, drive);
    joint->setDrive(kD6DriveTwist, drive);
    joint->setDrivePosition(KitPose(Vector3f(0.5f, 0.5f, 0.5f), Quaternionf(0.3826834f, 0, 0, 0.9238795f)));
    joint->setDriveVelocity(Vector3f(1, 1, 1), Vector3f(0, 0, 0));
    for (int step = 0; step < 100; ++step)
    {
        Step(*scene, 1);
        const Vector3f p = body->getGlobalPose().p;
        ASSERT_NEAR(0.0f, p.x, 1e-3f) << step;
        ASSERT_NEAR(3.0f, p.y, 1e-3f) << step;
        ASSERT_NEAR(0.0f, p.z, 1e-3f) << step;
    }
    // Turned by the twist drive towards its 45 degrees.
    EXPECT_GT(RotationAngle(body->getGlobalPose().q), 30.0f);
    joint->release();
    scene->release();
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


// A force at a point turns the body about its centre of mass wherever the body stands: an impulse
// of 1 along x one unit above the centre of a unit box of 1 kg (inertia 1/6 about each axis)
// spins it at -6 about z; at the centre, and along the arm, it spins it not at all.
TEST_F(KitTest, AForceAtAPointTurnsTheBodyAboutItsCentreOfMass)
{
    KitScene* scene = MakeScene(m_Inline);
    const struct
    {
        const char* name;
        Vector3f offset;
        Vector3f impulse;
        float spinZ;
    } cases[] = {
        {"above the centre", Vector3f(0, 1, 0), Vector3f(1, 0, 0), -6.0f},
        {"below the centre", Vector3f(0, -1, 0), Vector3f(1, 0, 0), 6.0f},
        {"at the centre", Vector3f(0, 0, 0), Vector3f(1, 0, 0), 0.0f},
        {"along the arm", Vector3f(0, 1, 0), Vector3f(0, 1, 0), 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Vector3f centre(5, 3, -2);
        KitRigidDynamic* body = DynamicBox(*scene, At(centre.x, centre.y, centre.z), Vector3f(0.5f, 0.5f, 0.5f));
        body->setGravityDisabled(true);
        AddForceAtPosition(*body, c.impulse, centre + c.offset, kForceModeImpulse, true);
        EXPECT_NEAR(c.impulse.x, body->getLinearVelocity().x, 1e-4f);
        EXPECT_NEAR(c.impulse.y, body->getLinearVelocity().y, 1e-4f);
        EXPECT_NEAR(c.spinZ, body->getAngularVelocity().z, 1e-3f);
        EXPECT_NEAR(0.0f, body->getAngularVelocity().x, 1e-4f);
        EXPECT_NEAR(0.0f, body->getAngularVelocity().y, 1e-4f);
        body->release();
    }
    scene->release();
}

// The SDK reports only the errors its level names: an invalid parameter is reported under a level
// that has it, and not under one that has only other codes, nor under none.
TEST_F(KitTest, TheErrorLevelChoosesWhichErrorsAreReported)
{
    const struct
    {
        uint32_t level;
        bool reported;
    } cases[] = {{0xFFFFFFFFu, true}, {kErrorInvalidParameter, true}, {kErrorInvalidOperation, false}, {0u, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.level);
        m_Sdk->setErrorLevel(c.level);
        m_Errors.m_Codes.clear();
        EXPECT_EQ(nullptr, m_Sdk->createMaterial(std::nanf(""), 0, 0));
        ASSERT_EQ(c.reported ? 1u : 0u, m_Errors.m_Codes.size());
        if (c.reported)
        {
            EXPECT_EQ(kErrorInvalidParameter, m_Errors.m_Codes[0]);
        }
    }
    m_Sdk->setErrorLevel(0xFFFFFFFFu);
}


// A ray straight down meets a height field on every edge and corner of its cells, the field's own
// borders and the cells' diagonals included, and misses it just outside its borders.
TEST_F(KitTest, RaysMeetAHeightFieldOnEveryEdgeAndCornerOfItsCells)
{
    RegisterHeightFields(*m_Sdk);
    const std::vector<KitHeightFieldSample> flat(9, KitHeightFieldSample{0, 0});
    KitHeightField* field = m_Sdk->createHeightField(FieldDesc(3, 3, flat));
    ASSERT_NE(nullptr, field);
    // Rows 2 apart along x (0 to 4), columns 1 apart along z (0 to 2), the surface at y 10.
    const KitHeightFieldGeometry geometry(field, 1.0f, 2.0f, 1.0f);
    const KitPose pose = At(0, 10, 0);
    for (float x = 0.0f; x <= 4.0f; x += 0.5f)
    {
        for (float z = 0.0f; z <= 2.0f; z += 0.25f)
        {
            SCOPED_TRACE(testing::Message() << x << ", " << z);
            KitRaycastHit hit;
            hit.distance = -1.0f;
            EXPECT_EQ(1u, RaycastGeometry(Vector3f(x, 20, z), Vector3f(0, -1, 0), geometry, pose, 100.0f, kHitDistance,
                                          1, &hit));
            EXPECT_NEAR(10.0f, hit.distance, 1e-5f);
        }
    }
    for (const Vector3f& outside : {Vector3f(-1e-3f, 20, 1), Vector3f(4.001f, 20, 1), Vector3f(2, 20, -1e-3f),
                                    Vector3f(2, 20, 2.001f)})
    {
        KitRaycastHit hit;
        EXPECT_EQ(0u, RaycastGeometry(outside, Vector3f(0, -1, 0), geometry, pose, 100.0f, kHitDistance, 1, &hit));
    }
    field->release();
}


// Two materials' frictions combine by the higher of their modes: a box of friction 0.1 (its mode
// the case's) sliding at 3 on ground of 0.9 (average) stops after 9 / (2 mu 9.81): the average 0.5
// lets it go 0.92, the minimum 0.1 4.59, the product 0.09 5.10 and the maximum 0.9 0.51.
TEST_F(KitTest, FrictionsCombineByTheHigherOfTheTwoModes)
{
    const struct
    {
        KitCombineMode mode;
        float friction;
    } cases[] = {{kCombineAverage, 0.5f}, {kCombineMinimum, 0.1f}, {kCombineMultiply, 0.09f}, {kCombineMaximum, 0.9f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        KitScene* scene = MakeScene(m_Inline);
        KitMaterial* groundMaterial = m_Sdk->createMaterial(0.9f, 0.9f, 0.0f);
        KitMaterial* boxMaterial = m_Sdk->createMaterial(0.1f, 0.1f, 0.0f);
        boxMaterial->setFrictionCombineMode(c.mode);
        KitRigidStatic* ground = m_Sdk->createRigidStatic(At(0, -0.5f, 0));
        ground->createShape(KitBoxGeometry(Vector3f(20, 0.5f, 20)), *groundMaterial, kShapeSimulation);
        scene->addActor(*ground);
        KitRigidDynamic* box = m_Sdk->createRigidDynamic(At(-10, 0.5f, 0));
        box->createShape(KitBoxGeometry(Vector3f(0.5f, 0.5f, 0.5f)), *boxMaterial, kShapeSimulation);
        box->setMassAndUpdateInertia(1.0f);
        scene->addActor(*box);
        Step(*scene, 5);
        const float start = box->getGlobalPose().p.x;
        box->setLinearVelocity(Vector3f(3, 0, 0));
        Step(*scene, 300);
        const float expected = 9.0f / (2.0f * c.friction * 9.81f);
        EXPECT_NEAR(expected, box->getGlobalPose().p.x - start, 0.15f * expected);
        EXPECT_NEAR(0.0f, box->getLinearVelocity().x, 1e-3f);
        scene->release();
        groundMaterial->release();
        boxMaterial->release();
    }
}

// A target left pending when a kinematic body turns dynamic is dropped: the next step does not
// put the body there, and the body has no target to read back, even once kinematic again.
TEST_F(KitTest, AKinematicTargetLeftWhenTheBodyTurnsDynamicIsDropped)
{
    KitScene* scene = MakeScene(m_Inline);
    KitRigidDynamic* body = m_Sdk->createRigidDynamic(At(0, 1, 0));
    body->createShape(KitBoxGeometry(Vector3f(0.5f, 0.5f, 0.5f)), *m_Material, kShapeSimulation | kShapeSceneQuery);
    body->setMassAndUpdateInertia(1.0f);
    body->setGravityDisabled(true);
    body->setRigidBodyFlag(kRigidBodyKinematic, true);
    scene->addActor(*body);
    ASSERT_TRUE(body->setKinematicTarget(At(5, 1, 0)));
    body->setRigidBodyFlag(kRigidBodyKinematic, false);
    Step(*scene, 1);
    EXPECT_NEAR(0.0f, body->getGlobalPose().p.x, 1e-5f);
    EXPECT_NEAR(0.0f, body->getLinearVelocity().x, 1e-5f);
    body->setRigidBodyFlag(kRigidBodyKinematic, true);
    KitPose read;
    EXPECT_FALSE(body->getKinematicTarget(read));
    Step(*scene, 1);
    EXPECT_NEAR(0.0f, body->getGlobalPose().p.x, 1e-5f);
    scene->release();
}


// A D6 joint with every axis locked between two free bodies far from the origin keeps them as they
// were joined while the second is set spinning and moving: their distance and relative turn hold.
TEST_F(KitTest, AD6JointBetweenTwoBodiesAwayFromTheOriginHoldsThemTogether)
{
    KitScene* scene = MakeScene(m_Inline);
    KitRigidDynamic* first = DynamicBox(*scene, At(20, 5, -10), Vector3f(0.5f, 0.5f, 0.5f));
    KitRigidDynamic* second = DynamicBox(*scene, At(22, 5, -10), Vector3f(0.5f, 0.5f, 0.5f));
    first->setGravityDisabled(true);
    second->setGravityDisabled(true);
    KitD6Joint* joint = KitD6JointCreate(*m_Sdk, first, At(1, 0, 0), second, At(-1, 0, 0));
    ASSERT_NE(nullptr, joint);
    second->setAngularVelocity(Vector3f(0, 2, 1));
    second->setLinearVelocity(Vector3f(0, 1, 0));
    for (int step = 0; step < 100; ++step)
    {
        Step(*scene, 1);
        const KitPose a = first->getGlobalPose();
        const KitPose b = second->getGlobalPose();
        const Vector3f between(b.p.x - a.p.x, b.p.y - a.p.y, b.p.z - a.p.z);
        ASSERT_NEAR(2.0f, std::sqrt(between.x * between.x + between.y * between.y + between.z * between.z), 0.02f)
            << step;
        ASSERT_LT(RotationAngle(Conjugate(a.q) * b.q), 2.0f) << step;
    }
    joint->release();
    scene->release();
}

// ---- Bodies without shapes ---------------------------------------------------------------------

// The solver's step in single precision: each step adds a dt to the speed and then moves by the
// new speed, so after n steps from rest under an acceleration a the speed is a dt n and the way
// gone a dt^2 n (n + 1) / 2. Every step rounds once on the speed and once on the position, half a
// unit in the last place of each: n units of the largest position's last place bound what n steps
// can add up to.
float SemiImplicitWay(float acceleration, float dt, int steps)
{
    return acceleration * dt * dt * static_cast<float>(steps * (steps + 1) / 2);
}
float RoundingOfSteps(float largest, int steps)
{
    return static_cast<float>(steps) * (std::nextafter(largest, 2.0f * largest) - largest);
}

// A body without shapes is simulated as any other in its scene: gravity, a force or a set speed
// move it by the step's arithmetic, and it passes through a solid box and a trigger box on its way
// without a pair, a contact or a trigger report: the one pair of the scene is the trigger's with the
// floor it lies on. Out of the scene it stands still; back in, it moves again.
TEST_F(KitTest, ABodyWithoutShapesMovesByGravityForceOrSpeedAndMeetsNothing)
{
    const float dt = 0.02f;
    const int steps = 50;
    struct Case
    {
        const char* name;
        bool gravity;
        Vector3f force;
        Vector3f velocity;
        // The expected position and speed after the steps, from the start at (0, 10, 0).
        Vector3f position;
        Vector3f speed;
    };
    const float g = 9.81f;
    const Case cases[] = {
        {"gravity", true, Vector3f(0, 0, 0), Vector3f(0, 0, 0),
         Vector3f(0, 10.0f - SemiImplicitWay(g, dt, steps), 0), Vector3f(0, -g * dt * steps, 0)},
        {"a force of 2 along x", false, Vector3f(2, 0, 0), Vector3f(0, 0, 0),
         Vector3f(SemiImplicitWay(2.0f, dt, steps), 10, 0), Vector3f(2.0f * dt * steps, 0, 0)},
        {"a speed of 3 along z", false, Vector3f(0, 0, 0), Vector3f(0, 0, 3),
         Vector3f(0, 10, 3.0f * dt * steps), Vector3f(0, 0, 3)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Events.Clear();
        g_ShaderRuns = 0;
        KitScene* scene = MakeScene(m_Inline);
        // A floor the falling body crosses at y 6, a trigger round the whole path.
        KitShape* floor = nullptr;
        StaticBox(*scene, At(0, 6, 0), Vector3f(20, 0.5f, 20), &floor);
        KitRigidStatic* trigger = m_Sdk->createRigidStatic(At(0, 8, 0));
        KitShape* triggerShape =
            trigger->createShape(KitBoxGeometry(Vector3f(20, 4, 20)), *m_Material, kShapeTrigger);
        scene->addActor(*trigger);
        KitRigidDynamic* body = m_Sdk->createRigidDynamic(At(0, 10, 0));
        ASSERT_NE(nullptr, body);
        ASSERT_TRUE(scene->addActor(*body));
        body->setGravityDisabled(!c.gravity);
        body->setLinearVelocity(c.velocity);
        for (int step = 0; step < steps; ++step)
        {
            body->addForce(c.force, kForceModeForce, true);
            Step(*scene, 1);
        }
        const Vector3f p = body->getGlobalPose().p;
        const Vector3f v = body->getLinearVelocity();
        const float reach = RoundingOfSteps(10.0f, steps);
        EXPECT_NEAR(c.position.x, p.x, reach);
        EXPECT_NEAR(c.position.y, p.y, reach);
        EXPECT_NEAR(c.position.z, p.z, reach);
        EXPECT_NEAR(c.speed.x, v.x, reach);
        EXPECT_NEAR(c.speed.y, v.y, reach);
        EXPECT_NEAR(c.speed.z, v.z, reach);
        EXPECT_FALSE(body->isSleeping());
        KitSimulationStatistics statistics;
        scene->getSimulationStatistics(statistics);
        EXPECT_EQ(1u, statistics.nbActiveDynamicBodies);
        EXPECT_EQ(1, g_ShaderRuns.load());
        EXPECT_TRUE(m_Events.m_Contacts.empty());
        ASSERT_EQ(1u, m_Events.m_Triggers.size());
        EXPECT_EQ(triggerShape, m_Events.m_Triggers[0].trigger);
        EXPECT_EQ(floor, m_Events.m_Triggers[0].other);

        scene->removeActor(*body);
        body->setLinearVelocity(Vector3f(0, 0, 1));
        Step(*scene, 5);
        EXPECT_EQ(p.z, body->getGlobalPose().p.z);
        ASSERT_TRUE(scene->addActor(*body));
        body->setGravityDisabled(true);
        body->setLinearVelocity(Vector3f(0, 0, 1));
        Step(*scene, 5);
        EXPECT_NEAR(p.z + 5 * dt, body->getGlobalPose().p.z, RoundingOfSteps(10.0f, 5));
        scene->release();
        body->release();
    }
}

// A falling body keeps its speed when it gains its first shape, with which it lands on the floor
// and reports the touch; another keeps its speed when its last shape goes and falls on through the
// floor as if it had had none, reporting nothing more.
TEST_F(KitTest, ABodyKeepsItsSpeedWhenItGainsItsFirstShapeOrLosesItsLast)
{
    const float dt = 0.02f;
    const float g = 9.81f;
    KitScene* scene = MakeScene(m_Inline);
    KitShape* floor = nullptr;
    StaticBox(*scene, At(0, -0.5f, 0), Vector3f(20, 0.5f, 20), &floor);

    KitRigidDynamic* gaining = m_Sdk->createRigidDynamic(At(0, 10, 0));
    ASSERT_TRUE(scene->addActor(*gaining));
    KitRigidDynamic* losing = DynamicBox(*scene, At(5, 10, 0), Vector3f(0.5f, 0.5f, 0.5f));
    Step(*scene, 20);
    const float speed = -g * dt * 20;
    EXPECT_NEAR(speed, gaining->getLinearVelocity().y, RoundingOfSteps(4.0f, 20));
    EXPECT_NEAR(10.0f - SemiImplicitWay(g, dt, 20), gaining->getGlobalPose().p.y, RoundingOfSteps(10.0f, 20));
    EXPECT_NEAR(speed, losing->getLinearVelocity().y, RoundingOfSteps(4.0f, 20));

    const Vector3f gainingSpeed = gaining->getLinearVelocity();
    KitShape* gained = gaining->createShape(KitBoxGeometry(Vector3f(0.5f, 0.5f, 0.5f)), *m_Material,
                                            kShapeSimulation | kShapeSceneQuery);
    ASSERT_NE(nullptr, gained);
    EXPECT_EQ(gainingSpeed.y, gaining->getLinearVelocity().y);
    KitShape* lost = nullptr;
    ASSERT_EQ(1u, losing->getShapes(&lost, 1, 0));
    const Vector3f losingSpeed = losing->getLinearVelocity();
    losing->detachShape(*lost);
    EXPECT_EQ(losingSpeed.y, losing->getLinearVelocity().y);
    EXPECT_EQ(0u, losing->getNbShapes());

    // 80 steps more: the first has landed, 0.5 above the floor's top (resting, it sinks in a step
    // by no more than gravity adds, g dt^2 = 0.0039, before the contact lifts it); the second,
    // without a shape, has fallen by the arithmetic of all 100 steps to y -9.8, and the floor met
    // only the first.
    Step(*scene, 80);
    EXPECT_NEAR(0.5f, gaining->getGlobalPose().p.y, g * dt * dt);
    EXPECT_EQ(1, m_Events.Count(kPairNotifyTouchFound, gained));
    EXPECT_EQ(1, m_Events.Count(kPairNotifyTouchFound, floor));
    EXPECT_EQ(1, m_Events.Count(kPairNotifyTouchFound));
    EXPECT_NEAR(10.0f - SemiImplicitWay(g, dt, 100), losing->getGlobalPose().p.y, RoundingOfSteps(16.0f, 100));
    EXPECT_NEAR(-g * dt * 100, losing->getLinearVelocity().y, RoundingOfSteps(16.0f, 100));
    scene->release();
}

// A toppling pile of boxes whose bodies all enter the scene before any of them has its shape (as a
// loaded scene's rigid bodies do, their colliders following in the same frame) falls exactly as
// the same pile whose bodies enter with their shapes: each body starts where it was put and meets
// the others as it would with its shape from the first. Before the first step every one of them
// is awake and counted active. The solver meets bodies in the order they joined its world, so a
// pile joined in another order lands elsewhere.
TEST_F(KitTest, BodiesWhoseShapesComeAfterTheSceneBeforeAStepFallAsBodiesMadeWithThem)
{
    const int side = 3;
    const int layers = 4;
    const int count = side * side * layers;
    const Vector3f half(0.25f, 0.25f, 0.25f);
    struct Pile
    {
        KitScene* scene;
        std::vector<KitRigidDynamic*> boxes;
    };
    auto makePile = [&](bool shapesFirst) {
        Pile pile{MakeScene(m_Inline), {}};
        StaticBox(*pile.scene, At(0, -0.5f, 0), Vector3f(10, 0.5f, 10));
        for (int n = 0; n < count; ++n)
        {
            // Each layer a quarter unit aside from the one below, so that the columns topple.
            const int layer = n / (side * side);
            const float shift = (layer % 2) * 0.25f;
            KitRigidDynamic* box = m_Sdk->createRigidDynamic(
                At(static_cast<float>(n % side) + shift, 1.0f + layer, static_cast<float>((n / side) % side) + shift));
            if (shapesFirst)
            {
                box->createShape(KitBoxGeometry(half), *m_Material, kShapeSimulation | kShapeSceneQuery);
                box->setMassAndUpdateInertia(1.0f);
            }
            pile.scene->addActor(*box);
            pile.boxes.push_back(box);
        }
        for (KitRigidDynamic* box : pile.boxes)
        {
            if (!shapesFirst)
            {
                box->createShape(KitBoxGeometry(half), *m_Material, kShapeSimulation | kShapeSceneQuery);
                box->setMassAndUpdateInertia(1.0f);
            }
            EXPECT_FALSE(box->isSleeping());
        }
        KitSimulationStatistics statistics;
        pile.scene->getSimulationStatistics(statistics);
        EXPECT_EQ(static_cast<uint32_t>(count), statistics.nbActiveDynamicBodies);
        return pile;
    };
    Pile made = makePile(true);
    Pile later = makePile(false);
    // Long enough for the columns to land and topple into each other.
    Step(*made.scene, 120);
    Step(*later.scene, 120);
    int moved = 0;
    for (size_t i = 0; i < made.boxes.size(); ++i)
    {
        SCOPED_TRACE(i);
        const KitPose a = made.boxes[i]->getGlobalPose();
        const KitPose b = later.boxes[i]->getGlobalPose();
        EXPECT_EQ(a.p.x, b.p.x);
        EXPECT_EQ(a.p.y, b.p.y);
        EXPECT_EQ(a.p.z, b.p.z);
        EXPECT_EQ(a.q.x, b.q.x);
        EXPECT_EQ(a.q.y, b.q.y);
        EXPECT_EQ(a.q.z, b.q.z);
        EXPECT_EQ(a.q.w, b.q.w);
        moved += std::fabs(a.q.w) < 0.999f ? 1 : 0;
    }
    // The pile toppled: boxes turned, so the two falls could have parted.
    EXPECT_GT(moved, 0);
    made.scene->release();
    later.scene->release();
}

// A box resting on the floor falls asleep while a body without shapes drifts through it: the
// drifting body's bounds meet no other's, so the box's rest does not wait on it. The drift of 0.15
// a second, above the sleep threshold's speed of 0.1 (e = v^2 / 2 at 0.005), keeps the drifter
// awake and inside the box over the three seconds.
TEST_F(KitTest, ABodyWithoutShapesKeepsNoRestingBodyAwake)
{
    KitScene* scene = MakeScene(m_Inline);
    StaticBox(*scene, At(0, -0.5f, 0), Vector3f(5, 0.5f, 5));
    KitRigidDynamic* box = DynamicBox(*scene, At(0, 0.6f, 0), Vector3f(0.5f, 0.5f, 0.5f));
    KitRigidDynamic* drifter = m_Sdk->createRigidDynamic(At(0, 0.5f, -0.2f));
    ASSERT_TRUE(scene->addActor(*drifter));
    drifter->setGravityDisabled(true);
    drifter->setLinearVelocity(Vector3f(0, 0, 0.15f));
    Step(*scene, 150);
    EXPECT_TRUE(box->isSleeping());
    EXPECT_FALSE(drifter->isSleeping());
    EXPECT_NEAR(0.25f, drifter->getGlobalPose().p.z, 1e-4f);
    EXPECT_NEAR(0.5f, box->getGlobalPose().p.y, 0.01f);
    scene->release();
}

// A body without shapes hung from the world by a hard distance joint 1 below the anchor, with a
// maximum of 2, moves as its twin with a small sphere does (the same mass and inertia, hung 5 to the
// side): it falls the free metre, the joint catches it short of the free fall's 5 metres in the 50
// steps, and it swings back up, never past its start.
TEST_F(KitTest, AJointHoldsABodyWithoutShapesAsItHoldsOneWithShapes)
{
    KitScene* scene = MakeScene(m_Inline);
    KitRigidDynamic* bodies[2] = {m_Sdk->createRigidDynamic(At(0, 10, 0)), m_Sdk->createRigidDynamic(At(5, 10, 0))};
    ASSERT_NE(nullptr, bodies[1]->createShape(KitSphereGeometry(0.1f), *m_Material, kShapeSimulation));
    KitDistanceJoint* joints[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(scene->addActor(*bodies[i]));
        joints[i] = KitDistanceJointCreate(*m_Sdk, nullptr, At(5.0f * i, 11, 0), bodies[i], KitPose());
        ASSERT_NE(nullptr, joints[i]);
        joints[i]->setMaxDistance(2.0f);
        joints[i]->setDistanceJointFlags(kDistanceJointMaxEnabled);
        EXPECT_EQ(scene, joints[i]->getScene());
    }
    float lowest = 10.0f;
    float highestAfterLowest = 0.0f;
    for (int step = 0; step < 50; ++step)
    {
        Step(*scene, 1);
        const float y = bodies[0]->getGlobalPose().p.y;
        ASSERT_NEAR(bodies[1]->getGlobalPose().p.y, y, 1e-5f) << step;
        ASSERT_NEAR(0.0f, bodies[0]->getGlobalPose().p.x, 1e-5f) << step;
        if (y < lowest)
            highestAfterLowest = lowest = y;
        highestAfterLowest = std::max(highestAfterLowest, y);
    }
    EXPECT_LT(lowest, 9.0f);
    EXPECT_GT(lowest, 9.0f - 0.1f);
    EXPECT_GT(highestAfterLowest, lowest + 0.1f);
    EXPECT_LT(highestAfterLowest, 10.0f);
    for (KitDistanceJoint* joint : joints)
        joint->release();
    scene->release();
}

// ---- Trigger passes ----------------------------------------------------------------------------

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

// A shape's materials read back in the order given, the null ones left out, into a buffer of any
// size: a smaller one gets the first ones and nothing past its end, a larger one all of them.
// Setting none keeps the materials the shape had.
TEST_F(KitTest, AShapesMaterialsReadBackInOrderIntoABufferOfAnySize)
{
    KitMaterial* second = m_Sdk->createMaterial(0.1f, 0.1f, 0.0f);
    KitMaterial* third = m_Sdk->createMaterial(0.2f, 0.2f, 0.0f);
    KitRigidStatic* actor = m_Sdk->createRigidStatic(At(0, 0, 0));
    KitShape* shape = actor->createShape(KitBoxGeometry(Vector3f(1, 1, 1)), *m_Material, kShapeSimulation);
    KitMaterial* given[4] = {m_Material, nullptr, second, third};
    shape->setMaterials(given, 4);
    ASSERT_EQ(3u, shape->getNbMaterials());
    KitMaterial* const sentinel = reinterpret_cast<KitMaterial*>(16);
    const KitMaterial* expected[3] = {m_Material, second, third};
    for (uint32_t size = 0; size <= 4; ++size)
    {
        SCOPED_TRACE(size);
        KitMaterial* buffer[5] = {sentinel, sentinel, sentinel, sentinel, sentinel};
        const uint32_t written = shape->getMaterials(buffer, size);
        ASSERT_EQ(std::min(size, 3u), written);
        for (uint32_t i = 0; i < written; ++i)
            EXPECT_EQ(expected[i], buffer[i]) << i;
        for (uint32_t i = written; i < 5; ++i)
            EXPECT_EQ(sentinel, buffer[i]) << i;
    }
    shape->setMaterials(given, 0);
    EXPECT_EQ(3u, shape->getNbMaterials());
    actor->release();
}

// Free spin compares the second body's spin with the first's: a wheel hinged about x on a heavy
// hub (a thousand times its mass) that spins at 3 is driven to 2 faster than the hub when it runs
// slower than that, and left alone when it already runs 2 or more ahead of it, in either sense.
TEST_F(KitTest, ARevoluteDrivesFreeSpinMeasuresTheSecondBodysSpinAgainstTheFirsts)
{
    const struct
    {
        const char* name;
        float hub;
        float wheel;
        float target;
        float end;
    } cases[] = {
        {"wheel 1 ahead of the hub", 3.0f, 4.0f, 2.0f, 5.0f},
        {"wheel 3 ahead of the hub", 3.0f, 6.0f, 2.0f, 6.0f},
        {"wheel 3 ahead of a hub turning back", -3.0f, 0.0f, 2.0f, 0.0f},
        {"wheel 1 behind, driven back", 3.0f, 2.0f, -2.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* hub = nullptr;
        KitRigidDynamic* wheel = nullptr;
        HubAndWheel(*scene, hub, wheel);
        KitRevoluteJoint* joint = KitRevoluteJointCreate(*m_Sdk, hub, KitPose(), wheel, At(-2, 0, 0));
        ASSERT_NE(nullptr, joint);
        joint->setDriveVelocity(c.target);
        joint->setDriveForceLimit(100.0f);
        joint->setRevoluteJointFlag(kRevoluteJointDriveEnabled, true);
        joint->setRevoluteJointFlag(kRevoluteJointDriveFreeSpin, true);
        hub->setAngularVelocity(Vector3f(c.hub, 0.0f, 0.0f));
        wheel->setAngularVelocity(Vector3f(c.wheel, 0.0f, 0.0f));
        Step(*scene, 30);
        EXPECT_NEAR(c.hub, hub->getAngularVelocity().x, 0.05f);
        EXPECT_NEAR(c.end, wheel->getAngularVelocity().x, 0.05f);
        joint->release();
        scene->release();
    }
}

// A break limit is passed only by more than it: a box held by a fixed joint at its centre carries
// its weight on the linear rows alone, so a break torque of 0 holds it, while a break force of 0
// breaks the joint in the first step; held off its centre, the weight's lever breaks a torque
// limit of 0 too; without gravity the joint carries nothing, and limits of 0 hold it.
TEST_F(KitTest, ABreakLimitOfZeroIsPassedOnlyByAForceOrTorqueOnItsOwnSide)
{
    const float none = 3.40282347e38f;
    const struct
    {
        const char* name;
        float breakForce;
        float breakTorque;
        Vector3f anchor;
        bool gravity;
        bool breaks;
    } cases[] = {
        {"torque limit 0, held at the centre", none, 0.0f, Vector3f(0, 0, 0), true, false},
        {"force limit 0, held at the centre", 0.0f, none, Vector3f(0, 0, 0), true, true},
        {"torque limit 0, held off the centre", none, 0.0f, Vector3f(0.5f, 0, 0), true, true},
        {"both limits 0, carrying nothing", 0.0f, 0.0f, Vector3f(0.5f, 0, 0), false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Events.m_Broken.clear();
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
        body->setGravityDisabled(!c.gravity);
        KitFixedJoint* joint = KitFixedJointCreate(*m_Sdk, body, At(c.anchor.x, c.anchor.y, c.anchor.z), nullptr,
                                                   At(c.anchor.x, 3 + c.anchor.y, c.anchor.z));
        ASSERT_NE(nullptr, joint);
        joint->setBreakForce(c.breakForce, c.breakTorque);
        Step(*scene, 5);
        EXPECT_EQ(c.breaks ? 1u : 0u, m_Events.m_Broken.size());
        EXPECT_EQ(c.breaks, (joint->getConstraintFlags() & kConstraintBroken) != 0);
        joint->release();
        scene->release();
    }
}

// What a joint reports is the force and torque on actor 0, the torque about actor 0's centre: a
// 1 kg box held by a fixed joint 1 to its -x side is pushed up by its weight, 9.81, and, at rest,
// not turned; the world in its place is pulled down as much. A kinematic box carrying that box 1 to
// its +x side by a joint at its own centre is pulled down by the weight too, and turned by it about
// -z with a lever of 1; with the two swapped, the carried box is held up and not turned.
TEST_F(KitTest, AJointReportsTheForceAndTorqueOnItsFirstActor)
{
    const float g = 9.81f;
    const struct
    {
        const char* name;
        bool carrier;
        bool carriedFirst;
        Vector3f force;
        Vector3f torque;
    } cases[] = {
        {"box first, world second", false, true, Vector3f(0, g, 0), Vector3f(0, 0, 0)},
        {"world first, box second", false, false, Vector3f(0, -g, 0), Vector3f(0, 0, 0)},
        {"carrier first, box second", true, false, Vector3f(0, -g, 0), Vector3f(0, 0, -g)},
        {"box first, carrier second", true, true, Vector3f(0, g, 0), Vector3f(0, 0, 0)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* carried = DynamicBox(*scene, At(1, 3, 0), Vector3f(0.25f, 0.25f, 0.25f));
        // Kept awake: it would fall asleep while it still sways on the joint, and a sleeping body
        // leaves the force of its last awake step. Four seconds take the sway to under a hundredth.
        carried->setSleepThreshold(0.0f);
        KitRigidDynamic* carrier = nullptr;
        if (c.carrier)
        {
            carrier = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.25f, 0.25f, 0.25f));
            carrier->setRigidBodyFlag(kRigidBodyKinematic, true);
        }
        // Both frames meet at the carrier's centre, the world's (0, 3, 0) without one.
        const KitPose carriedFrame = At(-1, 0, 0);
        const KitPose carrierFrame = c.carrier ? KitPose() : At(0, 3, 0);
        KitFixedJoint* joint = c.carriedFirst ? KitFixedJointCreate(*m_Sdk, carried, carriedFrame, carrier, carrierFrame)
                                              : KitFixedJointCreate(*m_Sdk, carrier, carrierFrame, carried, carriedFrame);
        ASSERT_NE(nullptr, joint);
        Step(*scene, 200);
        Vector3f force, torque;
        joint->getConstraint()->getForce(force, torque);
        EXPECT_NEAR(c.force.x, force.x, 0.05f);
        EXPECT_NEAR(c.force.y, force.y, 0.05f);
        EXPECT_NEAR(c.force.z, force.z, 0.05f);
        EXPECT_NEAR(c.torque.x, torque.x, 0.05f);
        EXPECT_NEAR(c.torque.y, torque.y, 0.05f);
        EXPECT_NEAR(c.torque.z, torque.z, 0.05f);
        joint->release();
        scene->release();
    }
}

// A joint whose actor is released holds the other body no more, in whichever slot the released one
// sat, and stays out of the world when that body later leaves and rejoins its scene or the joint's
// collision switch changes: it must not come back holding the body to the world. A box joined to a
// kinematic carrier whose carrier stays is held through the same. Let go, the box falls freely for
// half a second: 9.81 * 0.02^2 * (25 * 26 / 2) = 1.275 in 25 steps; held, it moves no more than
// the few hundredths the joint lets a box sag on its lever.
TEST_F(KitTest, AJointWhoseActorIsReleasedHoldsTheOtherBodyNoMore)
{
    enum Then
    {
        kNothing,
        kLeavesAndRejoins,
        kCollisionSwitched
    };
    const struct
    {
        const char* name;
        bool carrierFirst;
        bool carrierReleased;
    } joins[] = {
        {"carrier first, released", true, true},
        {"carrier second, released", false, true},
        {"carrier first, kept", true, false},
    };
    for (const auto& join : joins)
    {
        for (Then then : {kNothing, kLeavesAndRejoins, kCollisionSwitched})
        {
            SCOPED_TRACE(testing::Message() << join.name << ", then " << static_cast<int>(then));
            KitScene* scene = MakeScene(m_Inline);
            KitRigidDynamic* carrier = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.25f, 0.25f, 0.25f));
            carrier->setRigidBodyFlag(kRigidBodyKinematic, true);
            KitRigidDynamic* box = DynamicBox(*scene, At(1, 3, 0), Vector3f(0.25f, 0.25f, 0.25f));
            box->setSleepThreshold(0.0f);
            KitFixedJoint* joint = join.carrierFirst ? KitFixedJointCreate(*m_Sdk, carrier, At(0.5f, 0, 0), box, At(-0.5f, 0, 0))
                                                     : KitFixedJointCreate(*m_Sdk, box, At(-0.5f, 0, 0), carrier, At(0.5f, 0, 0));
            ASSERT_NE(nullptr, joint);
            Step(*scene, 5);
            if (join.carrierReleased)
            {
                carrier->release();
                KitRigidActor* actor0 = nullptr;
                KitRigidActor* actor1 = nullptr;
                joint->getActors(actor0, actor1);
                EXPECT_EQ(join.carrierFirst ? nullptr : box, actor0);
                EXPECT_EQ(join.carrierFirst ? box : nullptr, actor1);
            }
            if (then == kLeavesAndRejoins)
            {
                scene->removeActor(*box);
                ASSERT_TRUE(scene->addActor(*box));
            }
            else if (then == kCollisionSwitched)
            {
                joint->setConstraintFlag(kConstraintCollisionEnabled, true);
            }
            box->setLinearVelocity(Vector3f(0, 0, 0));
            box->setAngularVelocity(Vector3f(0, 0, 0));
            const float start = box->getGlobalPose().p.y;
            Step(*scene, 25);
            const float fall = start - box->getGlobalPose().p.y;
            if (join.carrierReleased)
            {
                EXPECT_NEAR(1.275f, fall, 0.01f);
            }
            else
            {
                EXPECT_NEAR(0.0f, fall, 0.05f);
            }
            joint->release();
            if (!join.carrierReleased)
                carrier->release();
            scene->release();
        }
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

// A D6 joint's angular drive measures the second body's spin against the first's: a wheel on a
// heavy hub (a thousand times its mass), free to twist about x with a twist drive of damping alone
// towards no relative spin, is brought to turn with the hub, whichever way the hub turns.
TEST_F(KitTest, AD6JointsTwistDriveMeasuresTheSecondBodysSpinAgainstTheFirsts)
{
    const struct
    {
        float hub;
        float wheel;
    } cases[] = {{3.0f, 0.0f}, {-3.0f, 1.0f}, {0.0f, 2.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "hub " << c.hub << ", wheel " << c.wheel);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidDynamic* hub = nullptr;
        KitRigidDynamic* wheel = nullptr;
        HubAndWheel(*scene, hub, wheel);
        KitD6Joint* joint = KitD6JointCreate(*m_Sdk, hub, KitPose(), wheel, At(-2, 0, 0));
        ASSERT_NE(nullptr, joint);
        joint->setMotion(kD6AxisTwist, kD6MotionFree);
        joint->setDrive(kD6DriveTwist, KitD6JointDrive{0.0f, 100.0f, 3.40282347e38f, 0u});
        hub->setAngularVelocity(Vector3f(c.hub, 0.0f, 0.0f));
        wheel->setAngularVelocity(Vector3f(c.wheel, 0.0f, 0.0f));
        Step(*scene, 30);
        EXPECT_NEAR(c.hub, hub->getAngularVelocity().x, 0.05f);
        EXPECT_NEAR(c.hub, wheel->getAngularVelocity().x, 0.05f);
        joint->release();
        scene->release();
    }
}

// A push of 4 along x or back on a 2 kg body without gravity or damping, in each mode, after one
// step of 0.02: an impulse gives 4 / 2 = 2, a velocity change 4, a force 4 / 2 * 0.02 = 0.04 and an
// acceleration 4 * 0.02 = 0.08, in the push's sense.
TEST_F(KitTest, EachForceModeChangesTheSpeedByItsOwnMeasureInThePushsSense)
{
    const struct
    {
        const char* name;
        KitForceMode mode;
        float speed;
    } modes[] = {
        {"impulse", kForceModeImpulse, 2.0f},
        {"velocity change", kForceModeVelocityChange, 4.0f},
        {"force", kForceModeForce, 0.04f},
        {"acceleration", kForceModeAcceleration, 0.08f},
    };
    for (const auto& m : modes)
    {
        for (float sense : {1.0f, -1.0f})
        {
            SCOPED_TRACE(testing::Message() << m.name << (sense > 0.0f ? ", forward" : ", back"));
            KitScene* scene = MakeScene(m_Inline);
            KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
            ASSERT_TRUE(body->setMassAndUpdateInertia(2.0f));
            body->setGravityDisabled(true);
            body->setLinearDamping(0.0f);
            body->setLinearVelocity(Vector3f(1.0f, 0, 0));
            body->addForce(Vector3f(4.0f * sense, 0, 0), m.mode);
            Step(*scene, 1);
            EXPECT_NEAR(1.0f + sense * m.speed, body->getLinearVelocity().x, 1e-4f);
            scene->release();
        }
    }
}

} // namespace
