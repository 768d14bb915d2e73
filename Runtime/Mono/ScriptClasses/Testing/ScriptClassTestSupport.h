#pragma once
// Test support for the programs above the script class tables: one environment per program loads
// the runtime from the scripting test data folder (Tools/MonoTestData), opens the engine assembly
// and ScriptClassTests.dll and binds the engine assembly, after the object module's environment has
// registered and numbered the core classes. Child cases (ScriptingTestData::RunChildCase) load
// nothing here and start what they need themselves. A program asks for the environment
// ("ScriptClass" in Tools/Testing/TestEnvironments.cmake).

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h"

#include <gtest/gtest.h>

namespace ScriptClassTestSupport
{
// A registry that stands for the MonoManager: it answers with the MonoManager's record, so that it
// is found in slot 5 the way the MonoManager is.
class TestScriptClassRegistry : public ScriptClassRegistry
{
public:
    TestScriptClassRegistry(MemoryLabel label, ObjectCreationMode mode) : ScriptClassRegistry(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_MonoManagerClassRecord; }
};

inline ScriptClassRegistry* NewTestScriptClassRegistry()
{
    Object* registry = ObjectFactory<TestScriptClassRegistry>(kMemBaseObject, kCreateAndRegister);
    if (registry != nullptr)
        Object::AssignInstanceID(registry);
    return static_cast<ScriptClassRegistry*>(registry);
}

inline std::string ScriptClassTestsPath()
{
    return ScriptingTestData::ManagedFolder() + "/ScriptClassTests.dll";
}

// Loads the runtime with the given managed folder as first search path and opens the engine
// assembly found there; false when either fails.
inline bool StartRuntimeWithEngineAssembly(const std::string& managedFolder)
{
    if (!ScriptingTestData::LoadRuntime(managedFolder, ScriptingTestData::RuntimeFolder(),
                                        ScriptingTestData::ConfigurationFolder()))
        return false;
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    MonoAssembly* engine = runtime.mono_domain_assembly_open(runtime.mono_domain_get(), (managedFolder + "/ZanthEngine.dll").c_str());
    return engine != nullptr && BindScriptingEngineAssembly(runtime.mono_assembly_get_image(engine));
}

class ScriptClassEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (!HasFileSystem())
            CreateFileSystem();
        if (ScriptingTestData::IsChildProcess())
            return;
        QuietConsole quiet;
        ASSERT_TRUE(StartRuntimeWithEngineAssembly(ScriptingTestData::ManagedFolder()));
        MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
        MonoAssembly* tests = runtime.mono_domain_assembly_open(runtime.mono_domain_get(), ScriptClassTestsPath().c_str());
        ASSERT_NE(nullptr, tests);
        ScriptingTestData::TestImage() = runtime.mono_assembly_get_image(tests);
    }
};

inline void AddScriptClassEnvironment()
{
    testing::AddGlobalTestEnvironment(new ScriptClassEnvironment());
}
} // namespace ScriptClassTestSupport
