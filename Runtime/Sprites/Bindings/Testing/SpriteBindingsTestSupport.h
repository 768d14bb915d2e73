#pragma once
// The programs that test scripts through this library's natives install its areas with the object
// bindings'.

#include "Runtime/Sprites/Bindings/SpriteBindings.h"
#include "Runtime/Mono/ObjectBindings/Testing/BindingInstallersForTests.h"
#include "Runtime/Camera/Bindings/Testing/CameraBindingsTestSupport.h"
#include "Runtime/Graphics/Bindings/Testing/TextureBindingsTestSupport.h"

namespace ObjectBindingTestSupport
{
inline void AddSpriteBindingsForTests()
{
    AddBindingInstallerForTests(&InstallSpriteScriptingBindings);
}
} // namespace ObjectBindingTestSupport
