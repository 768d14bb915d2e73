#include "Runtime/Mono/ObjectBindings/SystemInfoSettingsBindings.h"

#include "Runtime/Mono/SystemInfoBindingFunctions.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"

namespace
{
// Before the settings are loaded the build counts as one without shadows.
bool BuildHasShadows()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr && settings->hasShadows;
}
}

void InstallSystemInfoSettingsFunctions()
{
    GetSystemInfoBindingFunctions().buildHasShadows = &BuildHasShadows;
}
