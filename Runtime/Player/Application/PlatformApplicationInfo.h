#pragma once
// Facts about how the player application was installed, as the Application scripting properties
// and the analytics service ask for them. On Linux there is no sandbox and no installer; the bundle
// identifier and version are the player settings'. Made on first use, freed by the runtime cleanup
// table. Main thread; none of the queries can fail.

#include "Runtime/Utilities/InlineString.h"

#include <cstdint>

class PlatformApplicationInfo
{
public:
    // 0: no sandbox.
    int32_t GetSandboxType() const;
    // 0: not installed by a store or installer.
    int32_t GetInstallMode() const;
    // Empty: no installer.
    InlineString GetInstallerName() const;
    // Copies of the player settings' bundleIdentifier and bundleVersion; empty before the settings
    // are loaded.
    InlineString GetBundleIdentifier() const;
    InlineString GetVersion() const;
};

PlatformApplicationInfo& GetPlatformApplicationInfo();
void DestroyPlatformApplicationInfo(void* userData);
