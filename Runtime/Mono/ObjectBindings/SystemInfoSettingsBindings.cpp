#include "Runtime/Mono/ObjectBindings/SystemInfoSettingsBindings.h"

#include "Runtime/Camera/RenderLoops/MotionVectors.h"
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
} // namespace

void InstallSystemInfoSettingsFunctions()
{
    SystemInfoBindingFunctions& functions = GetSystemInfoBindingFunctions();
    functions.buildHasShadows = &BuildHasShadows;
    functions.supportsMotionVectors = &MotionVectorsSupported;
}
