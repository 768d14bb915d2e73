#pragma once
// Test support for the director's tests on the real managed runtime: the runtime loaded once per
// test program with the director tests' scripts (DirectorScripts.dll), the two handle-check entry
// points those scripts call, and the director's script bindings (areas 48 and 49); and a player
// with the base behaviour of every operation.

#include "Runtime/Director/Bindings/PlayableBindings.h"
#include "Runtime/Director/DirectorPlayer.h"
#include "Runtime/Director/ScriptPlayable.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h"

#include <cstdint>

namespace DirectorScriptTestSupport
{
inline void CheckValidBinding(void* node, int32_t version)
{
    CheckPlayableValidOrRaise(PlayableRef{static_cast<PlayableNode*>(node), version});
}

inline void CheckArgumentBinding(void* node, int32_t version, bool allowNull)
{
    CheckPlayableArgumentOrRaise(PlayableRef{static_cast<PlayableNode*>(node), version}, allowNull);
}

inline MonoImage* DirectorScriptImage()
{
    static MonoImage* const image = ScriptingTestData::LoadRuntimeWithScripts("DirectorScripts.dll", [] {
        RegisterInternalCall("ZanthDirectorTests.Handles::CheckValid", reinterpret_cast<const void*>(&CheckValidBinding));
        RegisterInternalCall("ZanthDirectorTests.Handles::CheckArgument",
                             reinterpret_cast<const void*>(&CheckArgumentBinding));
        InstallDirectorScriptingBindings();
    });
    return image;
}
// Made with ZANTH_NEW, unregistered; PrepareForDestruction, then DeleteUnregisteredObject.
class PlainPlayer : public DirectorPlayer
{
public:
    PlainPlayer() : DirectorPlayer(kMemBaseObject, kCreateUnregistered) {}
};
} // namespace DirectorScriptTestSupport
