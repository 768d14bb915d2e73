#pragma once
// The programs that test scripts through this library's natives install its areas with the object
// bindings'.

#include "Runtime/Shaders/Bindings/ShaderBindings.h"
#include "Runtime/Mono/ObjectBindings/Testing/BindingInstallersForTests.h"

namespace ObjectBindingTestSupport
{
inline void AddShaderBindingsForTests()
{
    AddBindingInstallerForTests(&InstallShaderScriptingBindings);
}
} // namespace ObjectBindingTestSupport
