#pragma once
// Test support of the render loops: cameras of a test program render through the loops' passes, as
// the player's do once the engine's classes are registered; and the classes the passes draw with
// (meshes, shaders and materials, reflection probes, the render and project settings they read) have their
// factories.

#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/Camera/Lighting/ReflectionProbe.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/RenderLoops/RenderPaths.h"
#include "Runtime/Mesh/Asset/Testing/MeshTestSupport.h"
#include "Runtime/SceneManager/Settings/ProjectSettings.h"
#include "Runtime/Shaders/Asset/Shader.h"

namespace RenderLoopsTestSupport
{
inline void AddRenderLoopClassesForTests()
{
    AddCoreClassHookInstallerForTests(&InstallRenderLoops);
    AddCoreClassHookInstallerForTests(&InstallShaderAssetClassHooks);
    AddCoreClassHookInstallerForTests(&InstallProjectSettingsClassHooks);
    AddCoreClassHookInstallerForTests(&ReflectionProbe::InstallClassHooks);
    AddCoreClassHookInstallerForTests(&RenderSettings::InstallClassHooks);
}
} // namespace RenderLoopsTestSupport
