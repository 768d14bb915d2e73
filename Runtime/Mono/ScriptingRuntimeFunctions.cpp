#include "Runtime/Mono/ScriptingRuntimeFunctions.h"

namespace
{
constinit ScriptingRuntimeFunctionTable g_ScriptingRuntimeFunctions = {};
}

ScriptingRuntimeFunctionTable& GetScriptingRuntimeFunctionTable()
{
    return g_ScriptingRuntimeFunctions;
}
