#pragma once
// The programs that test scripts through this library's natives install its areas with the object
// bindings'.

#include "Runtime/ProceduralMaterial/Bindings/ProceduralMaterialBindings.h"
#include "Runtime/Mono/ObjectBindings/Testing/BindingInstallersForTests.h"
#include "Runtime/Graphics/Bindings/Testing/TextureBindingsTestSupport.h"

namespace ObjectBindingTestSupport
{
inline void AddProceduralMaterialBindingsForTests()
{
    AddBindingInstallerForTests(&InstallProceduralMaterialScriptingBindings);
}
} // namespace ObjectBindingTestSupport
