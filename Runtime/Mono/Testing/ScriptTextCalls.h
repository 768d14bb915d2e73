#pragma once
// A test's call into its script assembly: a static method of a ZanthTests class with object
// arguments, then float ones; its text, "<null>" for none. A missing class or method, or an
// exception, fails the test.

#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

inline std::string CallTestScriptForText(const char* assembly, const char* className, const char* method,
                                         std::initializer_list<ScriptingObjectPtr> objects,
                                         std::initializer_list<float> numbers = {})
{
    ScriptingClassPtr klass = ScriptingFindClass(assembly, "ZanthTests", className);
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
