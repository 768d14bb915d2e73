#include "Runtime/Web/Services/Analytics/AnalyticsModule.h"

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Startup/GlobalCallbacks.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Web/Services/Connect/ZanthConnectSettings.h"
#include "Runtime/Web/Services/Session/PlayerSessionTracker.h"

namespace
{
constinit bool g_AnalyticsModuleRegistered = false;
// The tracker comes after the core services and goes at the very end of the run.
constexpr int kPlayerSessionTrackerInitOrder = 0;

void RegisterAnalyticsBindings() {}
void InitializeAnalyticsModule() {}
void CleanupAnalyticsModule() {}
} // namespace

void RegisterAnalyticsModule()
{
    if (g_AnalyticsModuleRegistered)
        return;
    g_AnalyticsModuleRegistered = true;
    if (TypeRegistry* registry = GetTypeRegistry())
        RegisterConnectSettingsClasses(*registry);
    RegisterRuntimeInitCleanup(&CreatePlayerSessionTracker, &DestroyPlayerSessionTracker,
                               kPlayerSessionTrackerInitOrder, nullptr);
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleRegisterBindings.Register(&RegisterAnalyticsBindings);
    callbacks.moduleInitialize.Register(&InitializeAnalyticsModule);
    callbacks.moduleCleanup.Register(&CleanupAnalyticsModule);
}
