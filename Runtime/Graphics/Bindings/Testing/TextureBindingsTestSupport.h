#pragma once
// The programs that test scripts through this library's natives install its areas with the object
// bindings'.

#include "Runtime/Graphics/Bindings/TextureBindings.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Mono/ObjectBindings/Testing/BindingInstallersForTests.h"
#include "Runtime/Mesh/Bindings/Testing/MeshBindingsTestSupport.h"
#include "Runtime/Camera/Bindings/Testing/CameraBindingsTestSupport.h"

namespace ObjectBindingTestSupport
{
// Their scripts and fixtures make textures of every kind.
inline void AddTextureBindingsForTests()
{
    AddBindingInstallerForTests(&InstallTextureScriptingBindings);
    AddCoreClassHookInstallerForTests(&InstallTextureClassHooks);
}
} // namespace ObjectBindingTestSupport
