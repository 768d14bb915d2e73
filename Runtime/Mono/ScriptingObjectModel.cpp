#include "Runtime/Mono/ScriptingObjectModel.h"

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace
{
// Zero-initialised static storage: every service absent until the runtime fills it.
constinit ScriptingObjectModelFunctions g_ScriptingObjectModelFunctions = {};

bool IsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base, bool checkInterfaces)
{
    return checkInterfaces ? ScriptingClassIsSubclassOf(klass, base) : ScriptingClassIsSubclassOfIgnoringInterfaces(klass, base);
}

bool StringToUTF8(ScriptingObjectPtr string, std::string& out)
{
    if (string == nullptr)
        return false;
    out = ScriptingStringToUtf8(string);
    return true;
}

void RaiseArgument(const char* message)
{
    RaiseArgumentException("%s", message);
}

void RaiseNullReference(const char* message)
{
    RaiseNullReferenceException("%s", message);
}

void RaiseEngine(const char* message)
{
    RaiseZanthException("%s", message);
}
}

ScriptingObjectModelFunctions& GetScriptingObjectModelFunctions()
{
    return g_ScriptingObjectModelFunctions;
}

void InstallScriptingObjectModelServices()
{
    ScriptingObjectModelFunctions& functions = g_ScriptingObjectModelFunctions;
    functions.ScriptingClassGetName = ScriptingClassGetName;
    functions.ScriptingClassGetNamespace = ScriptingClassGetNamespace;
    functions.ScriptingClassIsSubclassOf = IsSubclassOf;
    functions.ScriptingClassFromReflectionType = ScriptingClassFromReflectionType;
    functions.ScriptingObjectGetClass = ScriptingObjectGetClass;
    functions.ScriptingStringToUTF8 = StringToUTF8;
    functions.RaiseArgumentException = RaiseArgument;
    functions.RaiseNullReferenceException = RaiseNullReference;
    functions.RaiseZanthException = RaiseEngine;
}
