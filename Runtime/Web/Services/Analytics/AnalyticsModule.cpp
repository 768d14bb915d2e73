#include "Runtime/Web/Services/Analytics/AnalyticsModule.h"

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Startup/GlobalCallbacks.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Web/Services/Analytics/AnalyticsService.h"
#include "Runtime/Web/Services/Analytics/AnalyticsSessionService.h"
#include "Runtime/Web/Services/Connect/ZanthConnectSettings.h"
#include "Runtime/Web/Services/Reports/HardwareStatistics.h"
#include "Runtime/Web/Services/Session/PlayerSessionTracker.h"

// Generated from the manifest of area 84.
void InstallConnectSettingsScriptingBindings();
// Generated from the manifest of area 82.
void InstallAnalyticsScriptingBindings();

namespace
{
constinit bool g_AnalyticsModuleRegistered = false;
// The tracker and the service come after the core services and go at the very end of the run.
constexpr int kPlayerSessionInitOrder = 0;

void RegisterAnalyticsBindings()
{
    InstallConnectSettingsScriptingBindings();
    InstallAnalyticsScriptingBindings();
}
// The service must hear the first scene's session start; it is made once the engine's core runs,
// since it brings up the background worker.
void InitializeAnalyticsModule()
{
    CreateAnalyticsSessionService(nullptr);
}
void CleanupAnalyticsModule() {}
} // namespace

void RegisterAnalyticsModule()
{
    if (g_AnalyticsModuleRegistered)
        return;
    g_AnalyticsModuleRegistered = true;
    if (TypeRegistry* registry = GetTypeRegistry())
    {
        RegisterConnectSettingsClasses(*registry);
        RegisterZanthAnalyticsManagerClass(*registry);
    }
    RegisterRuntimeInitCleanup(&CreatePlayerSessionTracker, &DestroyPlayerSessionTracker, kPlayerSessionInitOrder,
                               nullptr);
    RegisterRuntimeInitCleanup(nullptr, &DestroyAnalyticsSessionService, kPlayerSessionInitOrder, nullptr);
    RegisterHardwareStatisticsModule();
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleRegisterBindings.Register(&RegisterAnalyticsBindings);
    callbacks.moduleInitialize.Register(&InitializeAnalyticsModule);
    callbacks.moduleCleanup.Register(&CleanupAnalyticsModule);
}
