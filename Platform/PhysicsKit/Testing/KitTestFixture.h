#pragma once
// The fixture most of the kit's tests run in: an SDK over an allocator that counts every byte and
// block it hands out (and finds none left at the end), errors and simulation events recorded for
// the test to read, dispatchers that run a step inline or on threads of their own, the filter
// shader the tests steer through filter words, and makers of the scenes and bodies they share.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace PhysicsKitTesting
{
using namespace PhysicsKit;

// Counts the bytes and blocks the kit holds; every block must be 16-byte aligned. Blocks come
// filled with set bits (NaN as floats), so that a value read before it is written shows.
class ByteCountingAllocator final : public AllocatorCallback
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

class CountingInlineDispatcher final : public CpuDispatcher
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
inline std::atomic<int> g_ShaderRuns{0};
inline uint16_t TestFilterShader(uint32_t attributes0, KitFilterData data0, uint32_t attributes1, KitFilterData data1,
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

inline KitPose At(float x, float y, float z)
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
    // A static actor at the pose with one shape of the geometry, in the scene; answers the shape
    // (null when the geometry was refused).
    KitShape* StaticShape(KitScene& scene, const KitPose& pose, const KitGeometry& geometry,
                          uint16_t flags = kShapeSimulation | kShapeSceneQuery)
    {
        KitRigidStatic* actor = m_Sdk->createRigidStatic(pose);
        KitShape* shape = actor->createShape(geometry, *m_Material, flags);
        scene.addActor(*actor);
        return shape;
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

    ByteCountingAllocator m_Allocator;
    RecordingErrors m_Errors;
    RecordingEvents m_Events;
    CountingInlineDispatcher m_Inline;
    KitSdk* m_Sdk = nullptr;
    KitMaterial* m_Material = nullptr;
};
} // namespace PhysicsKitTesting
