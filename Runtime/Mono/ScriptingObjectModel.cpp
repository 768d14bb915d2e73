#include "Runtime/Mono/ScriptingObjectModel.h"

namespace
{
// Zero-initialised static storage: every service absent until the runtime fills it.
constinit ScriptingObjectModelFunctions g_ScriptingObjectModelFunctions = {};
}

ScriptingObjectModelFunctions& GetScriptingObjectModelFunctions()
{
    return g_ScriptingObjectModelFunctions;
}
