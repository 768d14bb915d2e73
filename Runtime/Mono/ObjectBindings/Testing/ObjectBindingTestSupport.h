#pragma once
// Test support for the object bindings: the behaviours' environment (runtime, MonoManager, update
// lists, message table) over a game folder of this program (MonoTestData/ObjectBindings: the engine
// assembly, Behaviours.dll and ObjectBindingTests.dll, compiled from Testing/*.cs), with this
// library's bindings and those of the binding libraries the program links installed. The tests call static methods of their
// scripts (namespace ZanthTests) and pass engine objects as their wrappers. Transforms are
// registered (the transform test fixtures), so game objects can have them. A program asks for the
// environment ("ObjectBinding" in Tools/Testing/TestEnvironments.cmake), after the behaviours'.

#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/Camera/RenderLoops/RenderPaths.h"
#include "Runtime/Mono/Behaviour/Testing/BehaviourTestSupport.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ObjectBindings/ScriptableObjectBindings.h"
#include "Runtime/Mono/ObjectBindings/Testing/BindingInstallersForTests.h"
#include "Runtime/Mono/ObjectBindings/SystemInfoSettingsBindings.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Terrain/Bindings/TerrainDataBindings.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace ObjectBindingTestSupport
{
class ObjectBindingEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (ScriptingTestData::IsChildProcess())
            return;
        // The domain is up already: installing registers at once.
        InstallBindingsForTests();
        // The wind zone's area is the terrain library's, which the player installs as a module.
        InstallTerrainScriptingBindings();
        InstallScriptableObjectBindingFunctions();
        InstallSystemInfoSettingsFunctions();
    }
};

// The behaviours' game is this program's, and cameras the scripts render draw through the render
// loops' passes, as the player's do.
inline void AddObjectBindingEnvironment()
{
    BehaviourTestSupport::Game().folder = "ObjectBindings";
    BehaviourTestSupport::Game().extraAssemblies = {"ObjectBindingTests.dll"};
    AddCoreClassHookInstallerForTests(&InstallRenderLoops);
    testing::AddGlobalTestEnvironment(new ObjectBindingEnvironment());
}

inline ScriptingClassPtr TestClass(const char* name)
{
    return ScriptingFindClass("ObjectBindingTests.dll", "ZanthTests", name);
}

using BehaviourTestSupport::AddArguments;

// A static method of a test class with `count` parameters; its result object, null when it threw
// (the exception lands in `exception` when given, else it is logged).
inline ScriptingObjectPtr CallTestStatic(const char* className, const char* methodName, int count,
                                         const AddArguments& add, ScriptingObjectPtr* exception = nullptr)
{
    ScriptingClassPtr klass = TestClass(className);
    EXPECT_NE(nullptr, klass) << className;
    if (klass == nullptr)
        return nullptr;
    return BehaviourTestSupport::CallManagedMethod(klass, nullptr, methodName, count, add, exception);
}

// The same for methods that answer a string; "" for null.
inline std::string CallTestString(const char* className, const char* methodName, int count, const AddArguments& add)
{
    ScriptingObjectPtr result = CallTestStatic(className, methodName, count, add);
    return result == nullptr ? std::string() : ScriptingStringToUtf8(result);
}

// Every test of these programs runs with the behaviours' fixture: game objects made with
// MakeGameObject are destroyed after the test.
typedef BehaviourTestSupport::BehaviourTest ObjectBindingTest;
} // namespace ObjectBindingTestSupport
