#pragma once
// Test support for the checked reader's tests that need classes: the object module's registry with
// the core classes and a small class tree of the tests' own.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"

// A small class tree of the tests' own beside the core classes: a joint base with two derived joints,
// and an unrelated class.
inline ClassRecord g_SafeReadJointClassRecord{};
inline ClassRecord g_SafeReadHingeJointClassRecord{};
inline ClassRecord g_SafeReadSliderJointClassRecord{};
inline ClassRecord g_SafeReadBodyClassRecord{};

inline ClassRegistration SafeReadTestRegistration(ClassRecord& record, const ClassRecord* base, const char* name,
                                                  int32_t classID)
{
    return ClassRegistration{base, nullptr, name, "", classID, 24, kClassRecordUnnumbered, 0, false, false, false, false,
                             false, &record, nullptr, nullptr, nullptr};
}

// Tests that need classes: the object module's registry with the core classes and the tests' own,
// made for the suite when nothing else made the registry before.
class SafeReadClassRegistryTest : public SafeReadConversionTest
{
protected:
    static void SetUpTestSuite()
    {
        s_MadeRegistry = GetTypeRegistry() == nullptr;
        if (s_MadeRegistry)
            ObjectModuleInitialize(nullptr);
        if (FindClassByID(114) == nullptr)
            RegisterCoreClassesForTests();
        TypeRegistry& registry = *GetTypeRegistry();
        if (FindClassByName("SafeReadJoint", false) == nullptr)
        {
            registry.RegisterClass(SafeReadTestRegistration(g_SafeReadJointClassRecord, &g_ObjectClassRecord, "SafeReadJoint", 350));
            registry.RegisterClass(
                SafeReadTestRegistration(g_SafeReadHingeJointClassRecord, &g_SafeReadJointClassRecord, "SafeReadHingeJoint", 351));
            registry.RegisterClass(
                SafeReadTestRegistration(g_SafeReadSliderJointClassRecord, &g_SafeReadJointClassRecord, "SafeReadSliderJoint", 352));
            registry.RegisterClass(SafeReadTestRegistration(g_SafeReadBodyClassRecord, &g_ObjectClassRecord, "SafeReadBody", 353));
        }
        registry.InitializeAllTypes();
    }
    static void TearDownTestSuite()
    {
        if (s_MadeRegistry)
            ObjectModuleCleanup(nullptr);
    }

private:
    inline static bool s_MadeRegistry = false;
};
