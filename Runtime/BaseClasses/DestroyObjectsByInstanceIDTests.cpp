#include "Runtime/BaseClasses/DestructionRules.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ObjectTestFixtures;

namespace
{
// Whether the table was rebuilt since the counts were taken: a rebuild changes the bucket count or
// drops the deleted entries from the used count, and nothing else lowers it.
struct TableCounts
{
    uint32_t buckets;
    uint32_t used;

    static TableCounts Now()
    {
        const InstanceIDMap& map = *GetInstanceIDMap();
        return TableCounts{map.bucket_count(), map.used_count()};
    }
    bool RebuiltSince(const TableCounts& before) const { return buckets != before.buckets || used < before.used; }
};

// Made on its object's destroy event, under the held mutex, until the table has been rebuilt: the
// teardowns after it in the chunk hold bucket hints of the array before.
struct RebuildDuringTeardown
{
    std::vector<int32_t> madeIDs;
    bool rebuilt = false;
};

// Its destructor destroys another object, as an owner destroys what it owns.
class OwningTestObject : public TestObject
{
public:
    OwningTestObject(MemoryLabel label, ObjectCreationMode mode) : TestObject(label, mode) {}
    ~OwningTestObject() override { DestroyObjectNow(Object::FindByInstanceID(ownedID)); }

    int32_t ownedID = 0;
};

OwningTestObject* NewOwningTestObject(TestObjectLog* log)
{
    void* storage = NewWithLabel(sizeof(OwningTestObject), kMemBaseObject, 16, __FILE__, __LINE__);
    OwningTestObject* object = new (storage) OwningTestObject(kMemBaseObject, kCreateAndRegister);
    Object::AssignInstanceID(object);
    object->log = log;
    return object;
}

void RebuildTableOnDestroy(void* userData, Object*, int eventKind)
{
    if (eventKind != kObjectEventWillDestroy)
        return;
    RebuildDuringTeardown& rebuild = *static_cast<RebuildDuringTeardown*>(userData);
    for (int i = 0; i < (1 << 20) && !rebuild.rebuilt; ++i)
    {
        const TableCounts before = TableCounts::Now();
        Object* made = Object::CreateByFactory(&g_TestObjectClassRecord, 0, kMemBaseObject, kCreateUnderHeldMutex);
        rebuild.madeIDs.push_back(made->GetInstanceID());
        rebuild.rebuilt = TableCounts::Now().RebuiltSince(before);
    }
}
}

TEST(DestroyObjectsByInstanceID, EveryChunkOf256IsResolvedThenDestroyedAndIdsOfNothingAreSkipped)
{
    // 600 objects span three chunks; the list also holds 0, a destroyed object's id and a repeat.
    std::vector<TestObjectLog> logs(600);
    std::vector<int32_t> ids;
    for (TestObjectLog& log : logs)
        ids.push_back(NewTestObject(&log)->GetInstanceID());
    TestObject* gone = NewTestObject();
    const int32_t goneID = gone->GetInstanceID();
    DestroyObjectNow(gone);
    TestObjectLog kept;
    TestObject* untouched = NewTestObject(&kept);
    std::vector<int32_t> list = ids;
    list.insert(list.begin() + 100, 0);
    list.insert(list.begin() + 300, goneID);
    list.push_back(ids[5]);

    DestroyObjectsByInstanceID(list.data(), list.size());
    for (size_t i = 0; i < logs.size(); ++i)
    {
        EXPECT_EQ(1, logs[i].destructorCalls) << i;
        EXPECT_EQ(1, logs[i].prepareCalls) << i;
        // Torn down out of the table, under its id, before the destructor ran.
        EXPECT_FALSE(logs[i].foundDuringPrepare) << i;
        EXPECT_EQ(ids[i], logs[i].idDuringPrepare) << i;
        EXPECT_EQ(nullptr, GetInstanceIDMap()->Find(ids[i])) << i;
    }
    EXPECT_EQ(0, kept.destructorCalls);
    EXPECT_EQ(untouched, GetInstanceIDMap()->Find(untouched->GetInstanceID()));
    DestroyObjectNow(untouched);

    // Nothing at all, and an empty list, do nothing.
    DestroyObjectsByInstanceID(nullptr, 0);
}

TEST(DestroyObjectsByInstanceID, ARebuildDuringAChunksTeardownLeavesTheLaterTeardownsToTheirOwnEntries)
{
    std::vector<TestObjectLog> logs(200);
    std::vector<int32_t> ids;
    for (TestObjectLog& log : logs)
        ids.push_back(NewTestObject(&log)->GetInstanceID());
    RebuildDuringTeardown rebuild;
    ASSERT_TRUE(Object::FindByInstanceID(ids[50])->RegisterEventCallback(&RebuildTableOnDestroy, &rebuild));
    TestObjectLog keptLog;
    TestObject* kept = NewTestObject(&keptLog);

    DestroyObjectsByInstanceID(ids.data(), ids.size());
    ASSERT_TRUE(rebuild.rebuilt);
    for (size_t i = 0; i < logs.size(); ++i)
    {
        EXPECT_EQ(1, logs[i].destructorCalls) << i;
        EXPECT_EQ(1, logs[i].prepareCalls) << i;
        EXPECT_FALSE(logs[i].foundDuringPrepare) << i;
        EXPECT_EQ(nullptr, GetInstanceIDMap()->Find(ids[i])) << i;
    }
    EXPECT_EQ(kept, GetInstanceIDMap()->Find(kept->GetInstanceID()));
    EXPECT_EQ(0, keptLog.destructorCalls);
    const uint32_t liveBefore = GetInstanceIDMap()->size();
    for (int32_t id : rebuild.madeIDs)
        ASSERT_NE(nullptr, GetInstanceIDMap()->Find(id)) << id;

    DestroyObjectsByInstanceID(rebuild.madeIDs.data(), rebuild.madeIDs.size());
    EXPECT_EQ(liveBefore - rebuild.madeIDs.size(), GetInstanceIDMap()->size());
    DestroyObjectNow(kept);
}

// A chunk is resolved only once the chunk before it is gone: what that one's destructors destroyed
// is skipped, not destroyed twice.
TEST(DestroyObjectsByInstanceID, ObjectsThatAnEarlierChunksDestructorsDestroyAreSkipped)
{
    std::vector<TestObjectLog> logs(300);
    OwningTestObject* nextChunksOwner = NewOwningTestObject(&logs[0]);
    OwningTestObject* sameChunksOwner = NewOwningTestObject(&logs[1]);
    std::vector<int32_t> ids = {nextChunksOwner->GetInstanceID(), sameChunksOwner->GetInstanceID()};
    for (size_t i = 2; i < logs.size(); ++i)
        ids.push_back(NewTestObject(&logs[i])->GetInstanceID());
    nextChunksOwner->ownedID = ids[270];
    // Already torn down with the rest of the chunk when its owner's destructor runs.
    sameChunksOwner->ownedID = ids[20];

    DestroyObjectsByInstanceID(ids.data(), ids.size());
    for (size_t i = 0; i < logs.size(); ++i)
    {
        EXPECT_EQ(1, logs[i].destructorCalls) << i;
        EXPECT_EQ(1, logs[i].prepareCalls) << i;
        EXPECT_EQ(nullptr, GetInstanceIDMap()->Find(ids[i])) << i;
    }
}
