#pragma once
// The programs that test scripts through this library's natives install its areas with the object
// bindings'.

#include "Runtime/Web/Bindings/WebBindings.h"
#include "Runtime/Mono/ObjectBindings/Testing/BindingInstallersForTests.h"

namespace ObjectBindingTestSupport
{
inline void AddWebBindingsForTests()
{
    AddBindingInstallerForTests(&InstallWebScriptingBindings);
}
} // namespace ObjectBindingTestSupport
