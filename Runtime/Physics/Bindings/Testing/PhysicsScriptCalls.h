#pragma once
// The physics script tests' calls into their readers (CharacterControllerScripts.dll).

#include "Runtime/Mono/Testing/ScriptTextCalls.h"

inline std::string CallPhysicsScript(const char* className, const char* method,
                                     std::initializer_list<ScriptingObjectPtr> objects,
                                     std::initializer_list<float> numbers = {})
{
    return CallTestScriptForText("CharacterControllerScripts.dll", className, method, objects, numbers);
}
