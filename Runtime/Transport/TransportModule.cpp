#include "Runtime/Transport/TransportModule.h"

#include "Runtime/Transport/Bindings/NetworkTransportBindings.h"
#include "Runtime/Startup/GlobalCallbacks.h"

namespace TransportModuleDetail
{
constinit bool g_TransportModuleRegistered = false;

// The transport has nothing to set up with the engine or to clear with it: the library lives from
// a script's Init to its Shutdown (or the process exit).
void InitializeTransportModule()
{
}

void CleanupTransportModule()
{
}

void RegisterTransportBindings()
{
    InstallZNETTransportScriptingBindings();
}
} // namespace TransportModuleDetail

void RegisterZNETTransportModule()
{
    using namespace TransportModuleDetail;
    if (g_TransportModuleRegistered)
        return;
    g_TransportModuleRegistered = true;
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleInitialize.Register(&InitializeTransportModule);
    callbacks.moduleRegisterBindings.Register(&RegisterTransportBindings);
    callbacks.moduleCleanup.Register(&CleanupTransportModule);
}
