#pragma once
// The programs that test scripts through this library's natives install its areas with the object
// bindings'.

#include "Runtime/Graphics/Bindings/TextureBindings.h"
#include "Runtime/Mono/ObjectBindings/Testing/BindingInstallersForTests.h"

namespace ObjectBindingTestSupport
{
inline const bool g_TextureBindingsInstalled = AddBindingInstallerForTests(&InstallTextureScriptingBindings);
} // namespace ObjectBindingTestSupport
