#pragma once
// The programs that test scripts through this library's natives install its areas with the object
// bindings'.

#include "Runtime/AssetBundles/Bindings/AssetBundleBindings.h"
#include "Runtime/Mono/ObjectBindings/Testing/BindingInstallersForTests.h"
#include "Runtime/Web/Bindings/Testing/WebBindingsTestSupport.h"

namespace ObjectBindingTestSupport
{
inline void AddAssetBundleBindingsForTests()
{
    AddBindingInstallerForTests(&InstallAssetBundleScriptingBindings);
}
} // namespace ObjectBindingTestSupport
