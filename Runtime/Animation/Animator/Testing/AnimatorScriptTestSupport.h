#pragma once
// Test support for the script classes of area 73 on the real managed runtime: the area's natives
// registered, the class tables that find an engine object's managed class, and a call of a static
// method of the tests' scripts (AnimatorScripts.dll) that answers with text.

#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Mono/ScriptClasses/Testing/ScriptClassTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindings.h"

#include <gtest/gtest.h>

#include <string>

const ScriptingBindingArea& GetAnimationNativesArea();

namespace AnimatorScriptTestSupport
{
// Call after the classes are registered (in a test's SetUp); repeated calls change nothing.
inline void StartAnimationScripting()
{
    GetAnimationNativesArea().registerArea();
    if (GetScriptClassRegistry() == nullptr)
    {
        ScriptClassRegistry* registry = ScriptClassTestSupport::NewTestScriptClassRegistry();
        ASSERT_NE(nullptr, registry);
        SetupCommonScriptingClasses(registry->m_CommonClasses);
        RebuildScriptClassTables(*registry);
    }
}

// What the static method of ZanthTests.<className> answered; a raise fails the test.
template<class AddArguments>
ScriptingObjectPtr CallScriptObject(const char* className, const char* method, int count, AddArguments add)
{
    ScriptingClassPtr klass = ScriptingFindClass("AnimatorScripts.dll", "ZanthTests", className);
    EXPECT_NE(nullptr, klass) << className;
    if (klass == nullptr)
        return nullptr;
    ManagedMethodCall call;
    call.Init(ScriptingFindMethod(klass, method, count));
    add(call.arguments);
    EXPECT_TRUE(call.Check()) << method;
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = call.Invoke(exception);
    EXPECT_EQ(nullptr, exception) << method;
    return result;
}

// The same for a method that answers with text.
template<class AddArguments>
std::string CallScript(const char* className, const char* method, int count, AddArguments add)
{
    ScriptingObjectPtr result = CallScriptObject(className, method, count, add);
    return result != nullptr ? ScriptingStringToUtf8(result) : std::string("<no result>");
}
} // namespace AnimatorScriptTestSupport
