#pragma once
// The 2D physics script tests' calls into their readers (Physics2DScripts.dll).

#include "Runtime/Mono/Testing/ScriptTextCalls.h"

inline std::string CallPhysics2DScript(const char* className, const char* method,
                                       std::initializer_list<ScriptingObjectPtr> objects,
                                       std::initializer_list<float> numbers = {})
{
    return CallTestScriptForText("Physics2DScripts.dll", className, method, objects, numbers);
}
