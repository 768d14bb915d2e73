#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Testing/FakeScriptingGCHandles.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

using namespace ObjectTestFixtures;

namespace
{

// A plain object that no table ever sees.
class LooseObject : public Object
{
public:
    LooseObject(MemoryLabel label) : Object(label, kCreateUnregistered) {}
};

LooseObject* NewLooseObject(MemoryLabel label)
{
    void* storage = NewWithLabel(sizeof(LooseObject), kMemBaseObject, 16, __FILE__, __LINE__);
    return new (storage) LooseObject(label);
}

TEST(Object, NewObjectKeepsTheLowBitsOfItsLabelAndHasNoIdTypeOrFlags)
{
    struct Case
    {
        int32_t given;
        int32_t kept;
    };
    const Case cases[] = {
        {ToIndex(kMemBaseObject), 50}, {2048 + 51, 51}, {ToIndex(kMemFirstCustomLabel) + 300, 428}, {0x7FF, 0x7FF}};
    for (const Case& c : cases)
    {
        LooseObject* object = NewLooseObject(MemoryLabelFromIndex(c.given));
        EXPECT_EQ(c.kept, ToIndex(object->GetMemoryLabel())) << c.given;
        EXPECT_EQ(0u, object->GetHideFlags());
        EXPECT_FALSE(object->IsPersistent());
        EXPECT_EQ(2047u, object->GetRuntimeTypeIndex());
        EXPECT_EQ(0, object->GetInstanceID());
        EXPECT_STREQ("", object->GetClassName());
        EXPECT_EQ(nullptr, object->GetCachedScriptingObject());
        DeleteUnregisteredObject(object);
    }
}

TEST(Object, LayoutIsTheStoredLayoutWithTheHostsWordSize)
{
    // The stored sizes are those of a 32-bit build; each is derived here from the word size.
    const size_t word = sizeof(void*);
    const size_t objectSize = (3 * word + 3 * sizeof(uint32_t) + word - 1) / word * word;
    EXPECT_EQ(objectSize, sizeof(Object));
    EXPECT_EQ(sizeof(Object) + word, sizeof(NamedObject));
    EXPECT_EQ(sizeof(Object), sizeof(EditorExtension));
    EXPECT_EQ(4 * word, sizeof(EventCallbackNode));
    EXPECT_EQ(2 * word, sizeof(InstanceIDBucket));
    // The registered sizes stay as stored.
    EXPECT_EQ(24, g_ObjectClassRecord.size);
    EXPECT_EQ(24, g_EditorExtensionClassRecord.size);
    EXPECT_EQ(28, g_NamedObjectClassRecord.size);
}

TEST(Object, HideFlagsKeepSevenBitsAndLeaveTheRestOfTheBitWord)
{
    TestObject* object = NewTestObject();
    ASSERT_NE(nullptr, object);
    object->SetIsPersistent(true);
    const uint32_t typeIndex = object->GetRuntimeTypeIndex();

    const uint32_t cases[][2] = {{0xFF, 0x7F}, {0x80, 0}, {0x3F, 0x3F}, {0xFFFFFFFF, 0x7F}, {0, 0}};
    for (const auto& c : cases)
    {
        object->SetHideFlags(c[0]);
        EXPECT_EQ(c[1], object->GetHideFlags()) << c[0];
        EXPECT_EQ(kMemBaseObject, object->GetMemoryLabel());
        EXPECT_TRUE(object->IsPersistent());
        EXPECT_EQ(typeIndex, object->GetRuntimeTypeIndex());
    }
    object->SetIsPersistent(false);
    DestroyObjectNow(object);
}

TEST(Object, ManagedLayerFindsTheInstanceIdRightAfterTheDispatchPointer)
{
    TestObject* object = NewTestObject();
    ASSERT_NE(nullptr, object);
    const size_t offset = Object::GetOffsetOfInstanceIDInCPlusPlusObject();
    EXPECT_EQ(sizeof(void*), offset);
    int32_t stored = 0;
    memcpy(&stored, reinterpret_cast<const char*>(object) + offset, sizeof(stored));
    EXPECT_EQ(object->GetInstanceID(), stored);
    DestroyObjectNow(object);
}

TEST(Object, ClassNameComesFromTheTypeIndex)
{
    TestObject* object = NewTestObject();
    ASSERT_NE(nullptr, object);
    EXPECT_STREQ("TestObject", object->GetClassName());
    EXPECT_TRUE(object->IsDerivedFrom(g_ObjectClassRecord));
    EXPECT_TRUE(object->IsDerivedFrom(g_TestObjectClassRecord));
    EXPECT_FALSE(object->IsDerivedFrom(g_TestDerivedObjectClassRecord));
    EXPECT_FALSE(object->IsDerivedFrom(g_NamedObjectClassRecord));
    DestroyObjectNow(object);
}

// Event callbacks record the order in which they ran.
struct EventLog
{
    std::vector<int> calls;
    Object* target = nullptr;
    ObjectEventCallback unregisterCallback = nullptr;
    void* unregisterUserData = nullptr;
};

int g_EventTags[8] = {0, 1, 2, 3, 4, 5, 6, 7};
EventLog* g_EventLog = nullptr;

void RecordEvent(void* userData, Object*, int eventKind)
{
    g_EventLog->calls.push_back(*static_cast<int*>(userData) * 10 + eventKind);
}

void RecordEventAndUnregisterOther(void* userData, Object* object, int eventKind)
{
    RecordEvent(userData, object, eventKind);
    object->UnregisterEventCallback(g_EventLog->unregisterCallback, g_EventLog->unregisterUserData);
}

void RecordEventAndUnregisterSelf(void* userData, Object* object, int eventKind)
{
    RecordEvent(userData, object, eventKind);
    object->UnregisterEventCallback(&RecordEventAndUnregisterSelf, userData);
}

void RecordEventAndRegisterAnother(void* userData, Object* object, int eventKind)
{
    RecordEvent(userData, object, eventKind);
    object->RegisterEventCallback(&RecordEvent, &g_EventTags[7]);
}

TEST(ObjectEvents, DuplicateRegistrationsGiveTwoNodesAndUnregisterRemovesTheNewerOne)
{
    EventLog log;
    g_EventLog = &log;
    LooseObject* object = NewLooseObject(kMemBaseObject);
    ASSERT_TRUE(object->RegisterEventCallback(&RecordEvent, &g_EventTags[1]));
    ASSERT_TRUE(object->RegisterEventCallback(&RecordEvent, &g_EventTags[2]));
    ASSERT_TRUE(object->RegisterEventCallback(&RecordEvent, &g_EventTags[1]));

    object->NotifyEventCallbacks(0);
    EXPECT_EQ((std::vector<int>{10, 20, 10}), log.calls);

    log.calls.clear();
    object->UnregisterEventCallback(&RecordEvent, &g_EventTags[1]);
    EXPECT_TRUE(object->HasEventCallback(&RecordEvent, &g_EventTags[1]));
    object->NotifyEventCallbacks(1);
    // The newer of the two (the head) went; the older one still runs after tag 2.
    EXPECT_EQ((std::vector<int>{21, 11}), log.calls);

    object->UnregisterEventCallback(&RecordEvent, &g_EventTags[1]);
    EXPECT_FALSE(object->HasEventCallback(&RecordEvent, &g_EventTags[1]));
    object->UnregisterEventCallback(&RecordEvent, &g_EventTags[5]);
    EXPECT_TRUE(object->HasEventCallback(&RecordEvent, &g_EventTags[2]));
    object->UnregisterEventCallback(&RecordEvent, &g_EventTags[2]);
    EXPECT_FALSE(object->HasEventCallback(&RecordEvent, &g_EventTags[2]));

    log.calls.clear();
    object->NotifyEventCallbacks(3);
    EXPECT_TRUE(log.calls.empty());
    DeleteUnregisteredObject(object);
    g_EventLog = nullptr;
}

TEST(ObjectEvents, CallbacksThatChangeTheListDuringANotification)
{
    struct Case
    {
        const char* what;
        // Registered in this order; the list runs newest first.
        ObjectEventCallback callbacks[4];
        int tags[4];
        ObjectEventCallback unregisterCallback;
        int unregisterTag;
        std::vector<int> first;
        std::vector<int> second;
    };
    // With four nodes registered as tags 1..4 the walk order is 4, 3, 2, 1.
    const Case cases[] = {
        {"a callback unregisters a later node: it is skipped, the rest run",
         {&RecordEvent, &RecordEvent, &RecordEvent, &RecordEventAndUnregisterOther},
         {1, 2, 3, 4},
         &RecordEvent,
         2,
         {40, 30, 10},
         {40, 30, 10}},
        {"a callback unregisters the node right after it",
         {&RecordEvent, &RecordEvent, &RecordEvent, &RecordEventAndUnregisterOther},
         {1, 2, 3, 4},
         &RecordEvent,
         3,
         {40, 20, 10},
         {40, 20, 10}},
        {"a callback unregisters itself: it runs once",
         {&RecordEvent, &RecordEventAndUnregisterSelf, &RecordEvent, &RecordEvent},
         {1, 2, 3, 4},
         nullptr,
         0,
         {40, 30, 20, 10},
         {40, 30, 10}},
        {"a callback adds a node: it runs from the next notification on",
         {&RecordEvent, &RecordEventAndRegisterAnother, &RecordEvent, &RecordEvent},
         {1, 2, 3, 4},
         nullptr,
         0,
         {40, 30, 20, 10},
         {70, 40, 30, 10}},
    };
    for (const Case& c : cases)
    {
        EventLog log;
        g_EventLog = &log;
        log.unregisterCallback = c.unregisterCallback;
        log.unregisterUserData = c.unregisterCallback != nullptr ? &g_EventTags[c.unregisterTag] : nullptr;
        LooseObject* object = NewLooseObject(kMemBaseObject);
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(object->RegisterEventCallback(c.callbacks[i], &g_EventTags[c.tags[i]]));

        object->NotifyEventCallbacks(0);
        EXPECT_EQ(c.first, log.calls) << c.what;
        log.calls.clear();
        // The second walk sees the list the first one left; the node-adding callback is taken off
        // first so that it adds no second node.
        log.unregisterCallback = nullptr;
        object->UnregisterEventCallback(&RecordEventAndRegisterAnother, &g_EventTags[2]);
        object->NotifyEventCallbacks(0);
        EXPECT_EQ(c.second, log.calls) << c.what;

        // The nodes all go back to the pool through the destruction of the object.
        Object::AssignInstanceID(object);
        log.calls.clear();
        DestroyObjectNow(object);
        g_EventLog = nullptr;
    }
}

void UnregisterEveryOtherOnDestroy(void* userData, Object* object, int eventKind)
{
    RecordEvent(userData, object, eventKind);
    for (int tag = 0; tag < 8; ++tag)
    {
        if (&g_EventTags[tag] != userData)
            object->UnregisterEventCallback(&RecordEvent, &g_EventTags[tag]);
    }
}

// Checks, while the destruction event runs, that the object is still in the table.
bool g_FoundDuringDestroyEvent = false;
void RecordWhetherStillRegistered(void* userData, Object* object, int eventKind)
{
    RecordEvent(userData, object, eventKind);
    g_FoundDuringDestroyEvent = Object::FindByInstanceID(object->GetInstanceID()) == object;
}

TEST(ObjectTable, TeardownSendsTheDestroyEventThenErasesThenPreparesThenFrees)
{
    EventLog log;
    g_EventLog = &log;
    TestObjectLog objectLog;
    TestObject* object = NewTestObject(&objectLog);
    ASSERT_NE(nullptr, object);
    const int32_t id = object->GetInstanceID();
    ASSERT_TRUE(object->RegisterEventCallback(&RecordEvent, &g_EventTags[1]));
    ASSERT_TRUE(object->RegisterEventCallback(&RecordEvent, &g_EventTags[2]));
    ASSERT_TRUE(object->RegisterEventCallback(&RecordWhetherStillRegistered, &g_EventTags[3]));
    ASSERT_TRUE(object->RegisterEventCallback(&UnregisterEveryOtherOnDestroy, &g_EventTags[4]));

    g_FoundDuringDestroyEvent = false;
    DestroyObjectNow(object);
    // Tags 2 and 1 were unregistered by the first callback: only it and tag 3 ran.
    EXPECT_EQ((std::vector<int>{42, 32}), log.calls);
    EXPECT_TRUE(g_FoundDuringDestroyEvent);
    EXPECT_EQ(1, objectLog.prepareCalls);
    EXPECT_FALSE(objectLog.foundDuringPrepare);
    EXPECT_EQ(id, objectLog.idDuringPrepare);
    EXPECT_EQ(1, objectLog.destructorCalls);
    EXPECT_EQ(nullptr, Object::FindByInstanceID(id));
    g_EventLog = nullptr;
}

TEST(ObjectTable, RunTimeIdsAreNegativeEvenAndCountDownByTwoFromMinusTwelve)
{
    // The first ids of a process: checked in a fresh run of this program, which runs this test from
    // its start up to the statement below.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TestObject* first = NewTestObject();
            TestObject* second = NewTestObject();
            TestObject* third = NewTestObject();
            fprintf(stderr, "ids %d %d %d\n", first->GetInstanceID(), second->GetInstanceID(), third->GetInstanceID());
            const bool expected = first->GetInstanceID() == -12 && second->GetInstanceID() == -14 &&
                                  third->GetInstanceID() == -16;
            _exit(expected ? 0 : 1);
        },
        testing::ExitedWithCode(0), "ids -12 -14 -16");

    // Here the sequence has moved on; the sign and the step still hold.
    TestObject* objects[3];
    for (TestObject*& object : objects)
    {
        object = NewTestObject();
        ASSERT_NE(nullptr, object);
    }
    EXPECT_LT(objects[0]->GetInstanceID(), -10);
    EXPECT_EQ(0, objects[0]->GetInstanceID() % 2);
    EXPECT_EQ(objects[0]->GetInstanceID() - 2, objects[1]->GetInstanceID());
    EXPECT_EQ(objects[1]->GetInstanceID() - 2, objects[2]->GetInstanceID());
    for (TestObject* object : objects)
        DestroyObjectNow(object);
}

Object* ProduceNothing(MemoryLabel, ObjectCreationMode)
{
    return nullptr;
}

TEST(ObjectTable, CreateByFactoryRegistersByMode)
{
    ClassRecord noFactory = g_TestObjectClassRecord;
    noFactory.factory = nullptr;
    ClassRecord nullFactory = g_TestObjectClassRecord;
    nullFactory.factory = &ProduceNothing;
    EXPECT_EQ(nullptr, Object::CreateByFactory(nullptr, 0, kMemBaseObject, kCreateAndRegister));
    EXPECT_EQ(nullptr, Object::CreateByFactory(&noFactory, 0, kMemBaseObject, kCreateAndRegister));
    EXPECT_EQ(nullptr, Object::CreateByFactory(&nullFactory, 0, kMemBaseObject, kCreateAndRegister));
    const uint32_t liveBefore = GetInstanceIDMap()->size();

    // Given ids: registered at once, under the caller's mutex, or left to the caller.
    Object* registered = Object::CreateByFactory(&g_TestObjectClassRecord, 5000, kMemBaseObject, kCreateAndRegister);
    LockObjectMutex();
    Object* underMutex = Object::CreateByFactory(&g_TestDerivedObjectClassRecord, 5002, kMemBaseObject, kCreateUnderHeldMutex);
    UnlockObjectMutex();
    Object* unregistered = Object::CreateByFactory(&g_TestObjectClassRecord, 5004, kMemBaseObject, kCreateUnregistered);
    ASSERT_NE(nullptr, registered);
    ASSERT_NE(nullptr, underMutex);
    ASSERT_NE(nullptr, unregistered);
    EXPECT_EQ(registered, Object::FindByInstanceID(5000));
    EXPECT_EQ(underMutex, Object::FindByInstanceID(5002));
    EXPECT_EQ(nullptr, Object::FindByInstanceID(5004));
    EXPECT_EQ(5004, unregistered->GetInstanceID());
    EXPECT_STREQ("TestObject", unregistered->GetClassName());
    EXPECT_STREQ("TestDerivedObject", underMutex->GetClassName());
    LockObjectMutex();
    EXPECT_TRUE(Object::RegisterLoadedObject(unregistered));
    UnlockObjectMutex();
    EXPECT_EQ(unregistered, Object::FindByInstanceID(5004));

    // Without an id every mode hands out the next run-time id and registers.
    Object* withoutID = Object::CreateByFactory(&g_TestObjectClassRecord, 0, kMemBaseObject, kCreateUnregistered);
    ASSERT_NE(nullptr, withoutID);
    EXPECT_LT(withoutID->GetInstanceID(), 0);
    EXPECT_EQ(withoutID, Object::FindByInstanceID(withoutID->GetInstanceID()));
    EXPECT_EQ(liveBefore + 4, GetInstanceIDMap()->size());

    for (Object* object : {registered, underMutex, unregistered, withoutID})
        DestroyObjectNow(object);
    EXPECT_EQ(liveBefore, GetInstanceIDMap()->size());
}

TEST(ObjectTable, ASecondObjectWithATakenIdStaysUnregisteredAndCannotEvictTheFirst)
{
    TestObjectLog firstLog;
    TestObject* first = static_cast<TestObject*>(
        Object::CreateByFactory(&g_TestObjectClassRecord, 6000, kMemBaseObject, kCreateAndRegister));
    TestObject* second = static_cast<TestObject*>(
        Object::CreateByFactory(&g_TestObjectClassRecord, 6000, kMemBaseObject, kCreateUnregistered));
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    first->log = &firstLog;
    EXPECT_FALSE(Object::RegisterInstanceID(second));
    EXPECT_EQ(first, Object::FindByInstanceID(6000));

    DestroyObjectNow(second);
    EXPECT_EQ(first, Object::FindByInstanceID(6000));

    // Nor with a hint that names the first one's bucket.
    TestObject* third = static_cast<TestObject*>(
        Object::CreateByFactory(&g_TestObjectClassRecord, 6000, kMemBaseObject, kCreateUnregistered));
    ASSERT_NE(nullptr, third);
    uint32_t slot = InstanceIDMap::kNoSlotHint;
    ASSERT_EQ(first, GetInstanceIDMap()->FindHashed(6000, InstanceIDMap::HashOf(6000), slot));
    LockObjectMutex();
    third->TearDown(slot);
    UnlockObjectMutex();
    DeleteUnregisteredObject(third);
    EXPECT_EQ(first, Object::FindByInstanceID(6000));

    DestroyObjectNow(first);
    EXPECT_EQ(1, firstLog.destructorCalls);
    EXPECT_EQ(nullptr, Object::FindByInstanceID(6000));
}

// A loading thread's rebuild retires the old array; the main thread's next write to the table
// frees it, whether that write is an erase or an insert.
TEST(ObjectTable, TheMainThreadsNextWriteFreesArraysRetiredByAnotherThread)
{
    InstanceIDMap& map = *GetInstanceIDMap();
    std::vector<int32_t> made;
    auto rebuildOnAnotherThread = [&]() {
        std::thread loader([&]() {
            for (int i = 0; i < (1 << 20); ++i)
            {
                const uint32_t buckets = map.bucket_count();
                const uint32_t used = map.used_count();
                made.push_back(NewTestObject()->GetInstanceID());
                if (map.bucket_count() != buckets || map.used_count() < used)
                    return;
            }
        });
        loader.join();
    };

    TestObject* destroyed = NewTestObject();
    rebuildOnAnotherThread();
    ASSERT_GT(map.retired_count(), 0u);
    DestroyObjectNow(destroyed);
    EXPECT_EQ(0u, map.retired_count());

    rebuildOnAnotherThread();
    ASSERT_GT(map.retired_count(), 0u);
    TestObject* inserted = NewTestObject();
    EXPECT_EQ(0u, map.retired_count());

    DestroyObjectNow(inserted);
    for (int32_t id : made)
        DestroyObjectNow(Object::FindByInstanceID(id));
}

TEST(ObjectTable, ReservedIdsAreRefused)
{
    SilencedConsole quiet;
    LogCapture capture;
    const uint32_t liveBefore = GetInstanceIDMap()->size();
    for (int32_t id : {-1, -2})
    {
        Object* object = Object::CreateByFactory(&g_TestObjectClassRecord, id, kMemBaseObject, kCreateAndRegister);
        ASSERT_NE(nullptr, object);
        EXPECT_EQ(liveBefore, GetInstanceIDMap()->size());
        DestroyObjectNow(object);
    }
    EXPECT_TRUE(capture.Contains("Instance id -1 cannot be entered in the object table."));
    EXPECT_TRUE(capture.Contains("Instance id -2 cannot be entered in the object table."));
}

TEST(ObjectTable, DestructionByIdAndOfNothing)
{
    DestroyObjectNow(nullptr);
    DestroyObjectLocked(nullptr);
    DestroyObjectWithoutLock(nullptr);
    DeleteUnregisteredObject(nullptr);
    DestroyObjectByInstanceID(0);
    DestroyObjectByInstanceID(-999996);

    TestObjectLog log;
    TestObject* object = NewTestObject(&log);
    const int32_t id = object->GetInstanceID();
    object->SetIsPersistent(true);
    DestroyObjectByInstanceID(id);
    EXPECT_EQ(1, log.destructorCalls);
    EXPECT_EQ(nullptr, Object::FindByInstanceID(id));

    TestObjectLog unlockedLog;
    TestObject* unlocked = NewTestObject(&unlockedLog);
    const int32_t unlockedID = unlocked->GetInstanceID();
    LockObjectMutex();
    DestroyObjectWithoutLock(unlocked);
    UnlockObjectMutex();
    EXPECT_EQ(1, unlockedLog.destructorCalls);
    EXPECT_EQ(nullptr, Object::FindByInstanceID(unlockedID));
}

// Holders of raw pointers found by id look them up again only when the count has moved: every way
// an object leaves memory moves it by one, and nothing that leaves every object in place moves it.
TEST(ObjectTable, EveryDestructionMovesTheDestroyedCountByOneAndNothingElseMovesIt)
{
    const auto destroyedBy = [](const std::function<void()>& step) {
        const uint64_t before = GetDestroyedObjectCount();
        step();
        return GetDestroyedObjectCount() - before;
    };
    struct Case
    {
        const char* what;
        std::function<void(TestObject&)> destroy;
    };
    const Case cases[] = {
        {"DestroyObjectNow", [](TestObject& object) { DestroyObjectNow(&object); }},
        {"DestroyObjectByInstanceID", [](TestObject& object) { DestroyObjectByInstanceID(object.GetInstanceID()); }},
        {"DestroyObjectWithoutLock", [](TestObject& object) {
             LockObjectMutex();
             DestroyObjectWithoutLock(&object);
             UnlockObjectMutex();
         }},
    };
    for (const Case& c : cases)
    {
        TestObject* object = nullptr;
        EXPECT_EQ(0u, destroyedBy([&] { object = NewTestObject(); })) << c.what;
        ASSERT_NE(nullptr, object);
        const int32_t id = object->GetInstanceID();
        EXPECT_EQ(0u, destroyedBy([&] { EXPECT_EQ(object, Object::FindByInstanceID(id)); })) << c.what;
        EXPECT_EQ(1u, destroyedBy([&] { c.destroy(*object); })) << c.what;
        EXPECT_EQ(nullptr, Object::FindByInstanceID(id)) << c.what;
    }
    // Destroying nothing leaves the count.
    EXPECT_EQ(0u, destroyedBy([] {
        DestroyObjectNow(nullptr);
        DeleteUnregisteredObject(nullptr);
        DestroyObjectByInstanceID(-999996);
    }));
    // An object never entered in the table is deleted without a teardown.
    Object* unregistered = Object::CreateByFactory(&g_TestObjectClassRecord, 5006, kMemBaseObject, kCreateUnregistered);
    ASSERT_NE(nullptr, unregistered);
    ASSERT_EQ(nullptr, Object::FindByInstanceID(5006));
    EXPECT_EQ(1u, destroyedBy([&] { DeleteUnregisteredObject(unregistered); }));
}

TEST(ObjectTable, CollectionsByClassFollowTheClassTree)
{
    dynamic_array<Object*> before(kMemTempAlloc);
    CollectObjectsOfType(&g_ObjectClassRecord, before, false);

    Object* plain = NewTestObject();
    Object* derived = Object::CreateByFactory(&g_TestDerivedObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    Object* loadedLow = Object::CreateByFactory(&g_TestObjectClassRecord, 7002, kMemBaseObject, kCreateAndRegister);
    Object* loadedHigh = Object::CreateByFactory(&g_TestDerivedObjectClassRecord, 7004, kMemBaseObject, kCreateAndRegister);
    Object* asset = Object::CreateByFactory(&g_TestAssetClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    std::vector<Object*> made = {plain, derived, loadedLow, loadedHigh, asset};

    dynamic_array<Object*> all(kMemTempAlloc);
    CollectObjectsOfType(&g_ObjectClassRecord, all, true);
    EXPECT_EQ(before.size() + made.size(), all.size());
    EXPECT_EQ(GetInstanceIDMap()->size(), all.size());
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_LT(all[i - 1]->GetInstanceID(), all[i]->GetInstanceID());

    // Sorting covers what the array held before.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.push_back(7003);
    CollectInstanceIDsOfType(&g_TestObjectClassRecord, ids, true);
    std::vector<int32_t> expected = {derived->GetInstanceID(), plain->GetInstanceID(), 7002, 7003, 7004};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, std::vector<int32_t>(ids.begin(), ids.end()));

    dynamic_array<Object*> derivedOnly(kMemTempAlloc);
    CollectObjectsOfType(&g_TestDerivedObjectClassRecord, derivedOnly, true);
    EXPECT_EQ((std::vector<Object*>{derived, loadedHigh}), std::vector<Object*>(derivedOnly.begin(), derivedOnly.end()));

    dynamic_array<Object*> none(kMemTempAlloc);
    CollectObjectsOfType(FindClassByID(20), none, false);  // Camera: no instances
    CollectObjectsOfType(nullptr, none, false);
    EXPECT_TRUE(none.empty());

    // Several classes at once: each object once, unknown ids skipped.
    const int32_t classIDs[] = {kTestObjectClassID, 424242, kTestDerivedObjectClassID, kTestAssetClassID, -1};
    dynamic_array<Object*> several(kMemTempAlloc);
    CollectObjectsOfTypes(several, classIDs);
    EXPECT_EQ(made.size(), several.size());
    for (Object* object : made)
        EXPECT_EQ(1, std::count(several.begin(), several.end(), object));
    dynamic_array<int32_t> severalIDs(kMemTempAlloc);
    const int32_t assetOnly[] = {kTestAssetClassID, 130, -1};
    CollectInstanceIDsOfTypes(severalIDs, assetOnly);
    ASSERT_EQ(1u, severalIDs.size());
    EXPECT_EQ(asset->GetInstanceID(), severalIDs[0]);

    int32_t loadedIDs[] = {7002, 0, 7006, plain->GetInstanceID(), -999994};
    ZeroLoadedInstanceIDs(loadedIDs, 5);
    EXPECT_EQ((std::vector<int32_t>{0, 0, 7006, 0, -999994}), std::vector<int32_t>(loadedIDs, loadedIDs + 5));

    for (Object* object : made)
        DestroyObjectNow(object);
}

TEST(ObjectTable, RestrictedOperationFlagsAreSwappedNotCombined)
{
    const int32_t original = GetGlobalFlag();
    EXPECT_EQ(original, SwapGlobalFlag(kRestrictedDuringCallbacks));
    EXPECT_EQ(kRestrictedDuringCallbacks, GetGlobalFlag());
    EXPECT_EQ(kRestrictedDuringCallbacks, SwapGlobalFlag(kRestrictedDuringAfterLoad));
    EXPECT_EQ(kRestrictedDuringAfterLoad, GetGlobalFlag());
    EXPECT_EQ(kRestrictedDuringAfterLoad, SwapGlobalFlag(original));
    EXPECT_EQ(original, GetGlobalFlag());
}

// A stand-in for a managed wrapper: a header the size the runtime reports, then the native field.
struct FakeManagedWrapper
{
    void* header[2];
    Object* native;
};

TEST(ObjectScripting, CachedManagedObjectIsHeldByAHandleAndDetachedOnRelease)
{
    FakeScriptingGCHandles handles;
    const size_t previousOffset = GetScriptingObjectNativePointerOffset();
    SetScriptingObjectNativePointerOffset(offsetof(FakeManagedWrapper, native));

    TestObject* object = NewTestObject();
    ASSERT_NE(nullptr, object);
    // Clearing when nothing is cached changes nothing.
    object->SetCachedScriptingObject(nullptr);
    EXPECT_EQ(0u, object->GetScriptingGCHandle());
    EXPECT_EQ(nullptr, object->GetCachedScriptingObject());

    FakeManagedWrapper wrapper = {{nullptr, nullptr}, object};
    ScriptingObjectPtr managed = reinterpret_cast<ScriptingObjectPtr>(&wrapper);
    object->SetCachedScriptingObject(managed);
    const ScriptingGCHandle handle = object->GetScriptingGCHandle();
    EXPECT_NE(kScriptingGCHandleNone, handle);
    EXPECT_EQ(managed, ScriptingGCHandleGetTarget(handle));
    EXPECT_EQ(managed, object->GetCachedScriptingObject());

    // Destruction detaches the wrapper and frees the handle.
    DestroyObjectNow(object);
    EXPECT_EQ(nullptr, wrapper.native);
    EXPECT_EQ(nullptr, ScriptingGCHandleGetTarget(handle));
    EXPECT_EQ(kScriptingGCHandleNone, ScriptingGCHandleNew(nullptr));
    SetScriptingObjectNativePointerOffset(previousOffset);
}

}
