#pragma once
// The programs that test scripts through this library's natives install its areas with the object
// bindings'.

#include "Runtime/Effects/Bindings/EffectsBindings.h"
#include "Runtime/Mono/ObjectBindings/Testing/BindingInstallersForTests.h"
#include "Runtime/Camera/Bindings/Testing/CameraBindingsTestSupport.h"

namespace ObjectBindingTestSupport
{
inline void AddEffectsBindingsForTests()
{
    AddBindingInstallerForTests(&InstallEffectsScriptingBindings);
}
} // namespace ObjectBindingTestSupport
