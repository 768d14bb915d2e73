#pragma once
// The programs that test scripts through this library's natives install its areas with the object
// bindings'.

#include "Runtime/Mesh/Bindings/MeshBindings.h"
#include "Runtime/Mono/ObjectBindings/Testing/BindingInstallersForTests.h"

namespace ObjectBindingTestSupport
{
inline void AddMeshBindingsForTests()
{
    AddBindingInstallerForTests(&InstallMeshScriptingBindings);
}
} // namespace ObjectBindingTestSupport
