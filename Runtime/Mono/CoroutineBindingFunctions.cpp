#include "Runtime/Mono/CoroutineBindingFunctions.h"

namespace
{
constinit CoroutineBindingFunctions g_CoroutineBindingFunctions = {};
}

CoroutineBindingFunctions& GetCoroutineBindingFunctions()
{
    return g_CoroutineBindingFunctions;
}

// The native of ZanthEngine.Coroutine::ReleaseCoroutine, as the manifest of area 1 declares it.
void Coroutine_CUSTOM_ReleaseCoroutine(ScriptingObject* self)
{
    if (g_CoroutineBindingFunctions.releaseCoroutine != nullptr)
        g_CoroutineBindingFunctions.releaseCoroutine(self);
}
