#pragma once
// The programs that test scripts through this library's natives install its areas with the object
// bindings'. This library's own tests make textures too: they include the texture bindings' support.

#include "Runtime/Camera/Bindings/CameraBindings.h"
#include "Runtime/Mono/ObjectBindings/Testing/BindingInstallersForTests.h"
#include "Runtime/Mesh/Bindings/Testing/MeshBindingsTestSupport.h"
#include "Runtime/Shaders/Bindings/Testing/ShaderBindingsTestSupport.h"

namespace ObjectBindingTestSupport
{
inline void AddCameraBindingsForTests()
{
    AddBindingInstallerForTests(&InstallCameraScriptingBindings);
}
} // namespace ObjectBindingTestSupport
