#include "Runtime/Player/Application/PlatformApplicationInfo.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

namespace
{
constinit PlatformApplicationInfo* g_PlatformApplicationInfo = nullptr;

RuntimeInitCleanupRegistrar g_PlatformApplicationInfoRegistrar(nullptr, &DestroyPlatformApplicationInfo, 0, nullptr);
}

int32_t PlatformApplicationInfo::GetSandboxType() const
{
    return 0;
}

int32_t PlatformApplicationInfo::GetInstallMode() const
{
    return 0;
}

InlineString PlatformApplicationInfo::GetInstallerName() const
{
    return InlineString(kMemString);
}

InlineString PlatformApplicationInfo::GetBundleIdentifier() const
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? InlineString(settings->bundleIdentifier, kMemString) : InlineString(kMemString);
}

InlineString PlatformApplicationInfo::GetVersion() const
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? InlineString(settings->bundleVersion, kMemString) : InlineString(kMemString);
}

PlatformApplicationInfo& GetPlatformApplicationInfo()
{
    if (g_PlatformApplicationInfo == nullptr)
        g_PlatformApplicationInfo = ZANTH_NEW(PlatformApplicationInfo, kMemManager)();
    return *g_PlatformApplicationInfo;
}

void DestroyPlatformApplicationInfo(void*)
{
    ZANTH_DELETE(g_PlatformApplicationInfo, kMemManager);
    g_PlatformApplicationInfo = nullptr;
}
