#pragma once
// Test support for the object model's tests: small concrete classes, registered with the process-wide
// registry before the class tree is numbered, and a global environment that starts the object
// module the way the player does (runtime initialisation, core class registration, numbering).
// Including it starts and registers nothing: a program asks for the environment ("Object") in
// Tools/Testing/TestEnvironments.cmake.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/TestListAdditions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <new>
#include <vector>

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

// What the program's object-module environment registers and starts besides the core classes:
// the test support adds its classes, and that of libraries above the object model the persistent
// object manager, where the program asks for them (Tools/Testing/TestListAdditions.h), before the
// environment starts.
typedef void (*TestClassRegistration)(TypeRegistry& registry);
inline std::vector<TestClassRegistration>& TestClassRegistrations()
{
    static std::vector<TestClassRegistration> registrations;
    return registrations;
}
inline bool AddTestClassRegistration(TestClassRegistration registration, const char* file = __builtin_FILE())
{
    testenvironments::NoteListAddition("a test class registration", file);
    TestClassRegistrations().push_back(registration);
    return true;
}
inline void (*g_CreatePersistenceForTests)() = nullptr;
inline void (*g_DestroyPersistenceForTests)() = nullptr;
inline void UsePersistenceForTests(void (*create)(), void (*destroy)(), const char* file = __builtin_FILE())
{
    testenvironments::NoteListAddition("the persistence", file);
    g_CreatePersistenceForTests = create;
    g_DestroyPersistenceForTests = destroy;
}
// The class callbacks run as the player runs them where the program asks (the transform classes
// need theirs); the object model's own tests drive them themselves.
inline bool g_RunClassCallbacksForTests = false;
inline void RunClassCallbacksForTests(const char* file = __builtin_FILE())
{
    testenvironments::NoteListAddition("the class callbacks", file);
    g_RunClassCallbacksForTests = true;
}

// Starts the object module like the player's start-up: the runtime initialisation table (event
// pool, handle table, object module), the persistent object manager where the program has one,
// the core classes, the test classes, the numbering and, where asked, the class callbacks; and
// stops it at the end of the program. One per program, which asks for it.
class ObjectModuleEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (ChildStartsEngineForTest())
            return;
        ExecuteRuntimeInitializations();
        if (g_CreatePersistenceForTests != nullptr)
            g_CreatePersistenceForTests();
        RegisterCoreClassesForTests();
        RegisterTestClasses(*GetTypeRegistry());
        for (TestClassRegistration registration : TestClassRegistrations())
            registration(*GetTypeRegistry());
        GetTypeRegistry()->InitializeAllTypes();
        if (g_RunClassCallbacksForTests)
        {
            // As at engine start: the classes' callbacks register their message handlers in the table.
            GetMessageTable().Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
            GetTypeRegistry()->CallInitializeClassCallbacks();
        }
    }
    void TearDown() override
    {
        if (ChildStartsEngineForTest())
            return;
        if (g_RunClassCallbacksForTests)
            GetTypeRegistry()->CallCleanupClassCallbacks();
        if (g_DestroyPersistenceForTests != nullptr)
            g_DestroyPersistenceForTests();
        ExecuteRuntimeCleanups();
    }
};

inline void AddObjectModuleEnvironment()
{
    testing::AddGlobalTestEnvironment(new ObjectModuleEnvironment());
}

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
