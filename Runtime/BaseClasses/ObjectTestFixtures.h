#pragma once
// Test support for the object model's tests: small concrete classes, registered with the process-wide
// registry before the class tree is numbered, and a global environment that starts the object
// module the way the player does (runtime initialisation, core class registration, numbering).

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Transform/EngineCoreClasses.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <new>

namespace ObjectTestFixtures
{
// Ids no engine class uses.
enum : int32_t
{
    kTestObjectClassID = 90001,
    kTestDerivedObjectClassID = 90002,
    kTestAssetClassID = 90003,
};

inline ClassRecord g_TestObjectClassRecord = {};
inline ClassRecord g_TestDerivedObjectClassRecord = {};
inline ClassRecord g_TestAssetClassRecord = {};

// Counts what happens to instances so that destruction order can be checked.
struct TestObjectLog
{
    int destructorCalls = 0;
    int prepareCalls = 0;
    // What PrepareForDestruction saw.
    bool foundDuringPrepare = false;
    int32_t idDuringPrepare = 0;
};

class TestObject : public Object
{
public:
    TestObject(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    ~TestObject() override
    {
        if (log != nullptr)
            ++log->destructorCalls;
    }
    const ClassRecord* GetClassRecord() const override { return &g_TestObjectClassRecord; }
    void PrepareForDestruction() override
    {
        if (log == nullptr)
            return;
        ++log->prepareCalls;
        log->idDuringPrepare = GetInstanceID();
        log->foundDuringPrepare = GetInstanceIDMap()->Find(GetInstanceID()) == this;
    }

    TestObjectLog* log = nullptr;
};

class TestDerivedObject : public TestObject
{
public:
    TestDerivedObject(MemoryLabel label, ObjectCreationMode mode) : TestObject(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_TestDerivedObjectClassRecord; }
};

class TestAsset : public NamedObject
{
public:
    TestAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_TestAssetClassRecord; }
};

inline void RegisterTestClasses(TypeRegistry& registry)
{
    RegisterClass(registry, ClassRegistration{&g_ObjectClassRecord, &ObjectFactory<TestObject>, "TestObject", "",
                                              kTestObjectClassID, 48, kClassRecordUnnumbered, 0, false, false, false,
                                              false, false, &g_TestObjectClassRecord, nullptr, nullptr, nullptr});
    RegisterClass(registry, ClassRegistration{&g_TestObjectClassRecord, &ObjectFactory<TestDerivedObject>,
                                              "TestDerivedObject", "", kTestDerivedObjectClassID, 48,
                                              kClassRecordUnnumbered, 0, false, false, false, false, false,
                                              &g_TestDerivedObjectClassRecord, nullptr, nullptr, nullptr});
    RegisterClass(registry, ClassRegistration{&g_NamedObjectClassRecord, &ObjectFactory<TestAsset>, "TestAsset", "",
                                              kTestAssetClassID, 28, kClassRecordUnnumbered, 0, false, false, false,
                                              false, false, &g_TestAssetClassRecord, nullptr, nullptr, nullptr});
}

// The classes the process-wide registry holds once the environment is up, besides the pseudo types.
enum { kRegisteredEngineClassCount = 1 + kCoreClassCount + 3 };

// Starts the object module like the player's start-up: the runtime initialisation table (event
// pool, handle table, object module), the persistent object manager, the core classes, the test
// classes, the numbering; and stops it at the end of the program.
class ObjectModuleEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        ExecuteRuntimeInitializations();
        CreatePersistentObjectManager();
        RegisterEngineCoreClasses();
        RegisterTestClasses(*GetTypeRegistry());
        GetTypeRegistry()->InitializeAllTypes();
    }
    void TearDown() override
    {
        DestroyPersistentObjectManager();
        ExecuteRuntimeCleanups();
    }
};

inline TestObject* NewTestObject(TestObjectLog* log = nullptr)
{
    TestObject* object = static_cast<TestObject*>(
        Object::CreateByFactory(&g_TestObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (object != nullptr)
        object->log = log;
    return object;
}

// Keeps the error lines of refusal tests off the console.
class SilencedConsole
{
public:
    SilencedConsole() : m_Previous(GetConsolePrintfOverride())
    {
        SetConsolePrintfOverride([](int, const char*, va_list) { return false; });
    }
    ~SilencedConsole() { SetConsolePrintfOverride(m_Previous); }
    SilencedConsole(const SilencedConsole&) = delete;
    SilencedConsole& operator=(const SilencedConsole&) = delete;

private:
    ConsolePrintfOverride m_Previous;
};
}
