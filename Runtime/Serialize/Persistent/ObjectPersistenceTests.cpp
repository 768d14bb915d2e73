// The object model's lookups and productions that reach the persistent object manager.

#include "Runtime/Serialize/Persistent/PersistentManager.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/Persistent/Testing/SerializedFileTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace ObjectTestFixtures;
using namespace SerializedFileTestSupport;

TEST(ObjectTable, LookupsOfZeroNegativeAndPositiveIds)
{
    PersistentObjectManager* manager = GetPersistentObjectManager();
    ASSERT_NE(nullptr, manager);
    const char* const kRecursion =
        "Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# "
        "classes may not load objects either. See stacktrace.)";
    QuietConsole quiet;
    LogCapture capture;
    // While the manager is reading, asking it to load logs the recursion: this shows which lookups
    // reach the manager.
    manager->SetActiveFile(0, 3);
    EXPECT_EQ(nullptr, Object::FindByInstanceID(0));
    EXPECT_EQ(nullptr, ReadObjectByInstanceID(0));
    EXPECT_EQ(nullptr, ReadObjectByInstanceID(-40));
    EXPECT_EQ(nullptr, Object::FindByInstanceID(-999998));
    EXPECT_EQ(0, capture.Count(kRecursion));
    EXPECT_EQ(nullptr, Object::FindByInstanceID(999998));
    EXPECT_EQ(1, capture.Count(kRecursion));
    EXPECT_EQ(nullptr, ReadObjectByInstanceID(999998));
    EXPECT_EQ(2, capture.Count(kRecursion));
    manager->ClearActiveFile(0);

    TestItem* object = NewTestObject<TestItem>(g_TestItemClassRecord);
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(object, Object::FindByInstanceID(object->GetInstanceID()));
    EXPECT_EQ(object, Object::FindByInstanceIDLocked(object->GetInstanceID(), true));
    EXPECT_EQ(object, Object::FindByInstanceID(object->GetInstanceID(), true));
    EXPECT_TRUE(Object::InstanceIDExists(object->GetInstanceID()));
    EXPECT_FALSE(Object::InstanceIDExists(0));
    EXPECT_FALSE(Object::InstanceIDExists(999998));
    DestroyObjectNow(object);
}

TEST(PersistentObjectManager, StoredClassIdsWithoutAClassAreRefused)
{
    PersistentObjectManager* manager = GetPersistentObjectManager();
    ASSERT_NE(nullptr, manager);
    QuietConsole quiet;
    LogCapture capture;
    struct Case
    {
        int32_t classID;
        const char* message;
    };
    const Case refused[] = {
        {4242, "Could not produce class with ID 4242."},   // not registered
        {-5, "Could not produce class with ID -5."},       // negative: names no class
        {130, "Could not produce class with ID 130."},     // NamedObject: abstract, no factory
        {100000, "Could not produce class with ID 100000."},  // a pseudo type
    };
    for (const Case& c : refused)
    {
        EXPECT_EQ(nullptr, manager->ProduceObject(c.classID, 8000, kMemBaseObject, kCreateUnregistered)) << c.classID;
        EXPECT_EQ(1, capture.Count(c.message)) << c.classID;
    }
    EXPECT_EQ(nullptr, Object::FindByInstanceID(8000));

    Object* produced = manager->ProduceObject(kTestItemClassID, 8000, kMemBaseObject, kCreateUnregistered);
    ASSERT_NE(nullptr, produced);
    EXPECT_EQ(8000, produced->GetInstanceID());
    EXPECT_STREQ("TestItem", produced->GetClassName());
    EXPECT_EQ(nullptr, Object::FindByInstanceID(8000));
    EXPECT_EQ(4u, capture.Entries().size());
    DeleteUnregisteredObject(produced);
}

TEST(ObjectTable, OtherThreadsFindObjectsUnderTheMutex)
{
    TestObject* objects[16];
    for (TestObject*& object : objects)
        object = NewTestObject();
    std::atomic<int> found{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&]() {
            for (int round = 0; round < 200; ++round)
            {
                for (TestObject* object : objects)
                {
                    if (Object::FindByInstanceIDLocked(object->GetInstanceID(), true) == object &&
                        Object::FindByInstanceID(object->GetInstanceID(), true) == object)
                        found.fetch_add(1, std::memory_order_relaxed);
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(4 * 200 * 16, found.load());
    for (TestObject* object : objects)
        DestroyObjectNow(object);
}
