#include "Runtime/BaseClasses/LoadedObjectQueue.h"

#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// What the probes were asked, in order.
std::vector<std::string> g_QueueEvents;

void RecordQueueEvent(const char* what, int32_t value)
{
    g_QueueEvents.push_back(std::string(what) + " " + std::to_string(value));
}

struct QueuedProbe : public Object
{
    QueuedProbe(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return record; }
    void AfterLoad(int32_t mode) override
    {
        RecordQueueEvent("awake", order);
        observedFlag = GetGlobalFlag();
        (void)mode;
    }
    void CheckConsistency() override { RecordQueueEvent("check", order); }

    const ClassRecord* record = &g_ObjectClassRecord;
    int32_t order = 0;
    int32_t observedFlag = -1;
};

QueuedProbe* MakeProbe(const ClassRecord& record, int32_t order)
{
    ClassRecord factoryRecord = record;
    factoryRecord.factory = &ObjectFactory<QueuedProbe>;
    QueuedProbe* probe =
        static_cast<QueuedProbe*>(Object::CreateByFactory(&factoryRecord, 0, kMemBaseObject, kCreateAndRegister));
    probe->record = &record;
    probe->order = order;
    probe->SetRuntimeType();
    return probe;
}

int32_t ProbeExecutionOrder(Object& behaviour)
{
    return static_cast<QueuedProbe&>(behaviour).order;
}

TEST(LoadedObjectQueue, ClassesGoToTheirQueuesByTheFirstMatchingRule)
{
    LoadedObjectQueue queue(kMemTest);
    const struct
    {
        const ClassRecord* record;
        int queue;
    } cases[] = {
        {&g_TransformClassRecord, 2},   {&g_RectTransformClassRecord, 2}, {&g_MonoBehaviourClassRecord, 13},
        {&g_GameObjectClassRecord, 1},  {&g_CameraClassRecord, 11},       {&g_ComponentClassRecord, 11},
        {&g_TagManagerClassRecord, 0},  {&g_TimeManagerClassRecord, 0},   {&g_MaterialClassRecord, 5},
        {&g_ShaderClassRecord, 4},      {&g_Texture2DClassRecord, 3},     {&g_RenderTextureClassRecord, 3},
        {&g_MeshClassRecord, 7},        {&ObjectTestFixtures::g_TestObjectClassRecord, 7},      {nullptr, 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.queue, queue.ChooseQueue(c.record)) << (c.record != nullptr ? c.record->className : "null");
}

TEST(LoadedObjectQueue, AwakeAllChecksHierarchyFirstAndOrdersBehavioursByExecutionOrder)
{
    g_QueueEvents.clear();
    SetScriptExecutionOrderFunction(&ProbeExecutionOrder);
    std::vector<QueuedProbe*> probes = {
        MakeProbe(g_MonoBehaviourClassRecord, 0),    MakeProbe(g_MonoBehaviourClassRecord, -100),
        MakeProbe(g_CameraClassRecord, 11),          MakeProbe(g_GameObjectClassRecord, 1),
        MakeProbe(g_TransformClassRecord, 2),        MakeProbe(g_MonoBehaviourClassRecord, 0),
    };
    LoadedObjectQueue queue(kMemTest);
    for (QueuedProbe* probe : probes)
        queue.Add(probe);
    EXPECT_TRUE(queue.Contains(probes[1]));
    queue.AwakeAll(kAfterLoadActivation, true);
    SetScriptExecutionOrderFunction(nullptr);
    const std::vector<std::string> expected = {
        "check 1", "check 2", "awake 1", "awake 2", "check 11", "awake 11",
        "check -100", "check 0", "check 0", "awake -100", "awake 0", "awake 0",
    };
    EXPECT_EQ(expected, g_QueueEvents);
    // Behaviours of equal order: the larger instance id first.
    const dynamic_array<LoadedObjectQueue::Entry>& behaviours = queue.GetQueue(LoadedObjectQueue::kMonoBehaviourQueue);
    ASSERT_EQ(3u, behaviours.size());
    EXPECT_EQ(probes[1]->GetInstanceID(), behaviours[0].instanceID);
    EXPECT_EQ(std::max(probes[0]->GetInstanceID(), probes[5]->GetInstanceID()), behaviours[1].instanceID);
    for (QueuedProbe* probe : probes)
        DestroyObjectNow(probe);
}

TEST(LoadedObjectQueue, SortAndAwakeAllWakesGameObjectsInTheAwakeContextAndRestoresIt)
{
    g_QueueEvents.clear();
    QueuedProbe* late = MakeProbe(g_GameObjectClassRecord, 1);
    QueuedProbe* early = MakeProbe(g_GameObjectClassRecord, 2);
    QueuedProbe* other = MakeProbe(g_MeshClassRecord, 7);
    QueuedProbe* destroyed = MakeProbe(g_MeshClassRecord, 8);
    LoadedObjectQueue queue(kMemTest);
    queue.Reserve(4);
    EXPECT_EQ(0u, queue.GetQueue(LoadedObjectQueue::kGameManagerQueue).capacity());
    EXPECT_LE(4u, queue.GetQueue(LoadedObjectQueue::kGameObjectQueue).capacity());
    for (QueuedProbe* probe : {late, early, other, destroyed})
        queue.Add(probe);
    DestroyObjectNow(destroyed);

    const int32_t previous = SwapGlobalFlag(1);
    queue.SortAndAwakeAll();
    EXPECT_EQ(1, GetGlobalFlag());
    SwapGlobalFlag(previous);
    EXPECT_EQ(kRestrictedDuringAfterLoad, late->observedFlag);
    EXPECT_EQ(1, other->observedFlag);
    // Run-time ids count down, so the probe made later has the smaller id and wakes first.
    const std::vector<std::string> expected = {"awake 2", "awake 1", "awake 7"};
    EXPECT_EQ(expected, g_QueueEvents);

    // An empty game-object queue still puts the context back.
    LoadedObjectQueue empty(kMemTest);
    empty.SortAndAwakeAll();
    EXPECT_EQ(previous, GetGlobalFlag());
    for (QueuedProbe* probe : {late, early, other})
        DestroyObjectNow(probe);
}
TEST(LoadedObjectQueue, SortAndAwakeAllWakesLargeQueuesInAscendingIdOrder)
{
    // Queues of many objects added out of order, as a file's objects come out of the pending table:
    // ids spread over the whole signed range, ids packed close together, and ids all below zero.
    const int kCount = 1500;
    const struct
    {
        const char* name;
        int64_t first;
        int64_t step;
    } cases[] = {
        {"whole range", -750 * int64_t(2800001), 2800001},
        {"packed", 1000001, 1},
        {"negative", -9000001, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> ids;
        for (int i = 0; i < kCount; ++i)
            ids.push_back(static_cast<int32_t>(c.first + c.step * i));
        ClassRecord factoryRecord = g_MeshClassRecord;
        factoryRecord.factory = &ObjectFactory<QueuedProbe>;
        std::vector<QueuedProbe*> probes;
        LoadedObjectQueue queue(kMemTest);
        // A fixed scramble: 7 is coprime to the count, so every probe is added once.
        for (int i = 0; i < kCount; ++i)
        {
            const int32_t id = ids[(i * 7 + 11) % kCount];
            QueuedProbe* probe = static_cast<QueuedProbe*>(
                Object::CreateByFactory(&factoryRecord, id, kMemBaseObject, kCreateAndRegister));
            ASSERT_NE(nullptr, probe);
            probe->record = &g_MeshClassRecord;
            probe->order = id;
            probe->SetRuntimeType();
            probes.push_back(probe);
            queue.Add(probe);
        }
        g_QueueEvents.clear();
        queue.SortAndAwakeAll();
        std::vector<std::string> expected;
        for (int32_t id : ids)
            expected.push_back("awake " + std::to_string(id));
        EXPECT_EQ(expected, g_QueueEvents);
        for (QueuedProbe* probe : probes)
            DestroyObjectNow(probe);
    }
}
} // namespace
