#include "Runtime/Transport/TransportStaticUpdate.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Transport/TransportLibrary.h"
#include "Runtime/Transport/TransportMessages.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

namespace TransportStaticUpdateState
{
// Made on the first frame and kept for the process: it outlives Shutdown, and a domain reload
// refills it before the next frame.
ScriptingMethod* g_StaticUpdateMethod = nullptr;

void EnsureCache()
{
    if (g_StaticUpdateMethod == nullptr)
        g_StaticUpdateMethod = ZANTH_NEW(ScriptingMethod, kMemZnet)();
}

void ResolveStaticUpdate()
{
    EnsureCache();
    if (g_StaticUpdateMethod != nullptr)
        *g_StaticUpdateMethod = LookupManagedMethod(TransportMessages::kNetworkingAssembly,
                                                    TransportMessages::kNetworkingNamespace,
                                                    TransportMessages::kNetworkIdentityClass,
                                                    TransportMessages::kStaticUpdateMethod);
}

void ClearStaticUpdate()
{
    EnsureCache();
    if (g_StaticUpdateMethod != nullptr)
        *g_StaticUpdateMethod = ScriptingMethod();
}

void ShutdownAtExit(void*)
{
    TransportLibrary::Shutdown();
}

// A transport still alive at process exit is shut down with the other runtime clean-ups.
const RuntimeInitCleanupRegistrar g_ExitRegistration(nullptr, ShutdownAtExit, 0, nullptr);
} // namespace TransportStaticUpdateState

using namespace TransportStaticUpdateState;

void InstallStaticUpdateHook()
{
    SetPlayerLoopHook(kTransportStaticUpdatePosition, TransportStaticUpdate);
}

void RemoveStaticUpdateHook()
{
    SetPlayerLoopHook(kTransportStaticUpdatePosition, nullptr);
}

bool HasManagedStaticUpdate()
{
    return g_StaticUpdateMethod != nullptr && !g_StaticUpdateMethod->IsNull();
}

void TransportStaticUpdate()
{
    // Poll-reactor hosts have no thread of their own: each frame steps them once.
    if (TransportLibrary* library = TransportLibrary::Get())
    {
        if (EffectiveReactorModel(library->GetConfig()) == kPollReactor)
            library->PollReactorStep();
    }
    if (g_StaticUpdateMethod == nullptr)
    {
        ResolveStaticUpdate();
        RegisterInitCleanupCallbacks(ResolveStaticUpdate, ClearStaticUpdate);
    }
    if (!HasManagedStaticUpdate())
        return;
    ManagedMethodCall call;
    call.Init(*g_StaticUpdateMethod);
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(exception);
}
