#pragma once
// The 2D physics script tests' calls into their readers (Physics2DScripts.dll): a static method of a
// ZanthTests class with object arguments, then float ones; its text, "<null>" for none. An
// exception fails the test.

#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

inline std::string CallPhysics2DScript(const char* className, const char* method,
                                       std::initializer_list<ScriptingObjectPtr> objects,
                                       std::initializer_list<float> numbers = {})
{
    ScriptingClassPtr klass = ScriptingFindClass("Physics2DScripts.dll", "ZanthTests", className);
    EXPECT_NE(nullptr, klass) << className;
    if (klass == nullptr)
        return std::string();
    ManagedMethodCall call;
    call.Init(ScriptingFindMethod(klass, method, static_cast<int>(objects.size() + numbers.size())));
    for (ScriptingObjectPtr object : objects)
        call.arguments.AddObject(object);
    for (float number : numbers)
        call.arguments.AddFloat(number);
    EXPECT_TRUE(call.Check()) << method;
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = call.Invoke(exception);
    EXPECT_EQ(nullptr, exception) << method;
    return result != nullptr ? ScriptingStringToUtf8(result) : std::string("<null>");
}
