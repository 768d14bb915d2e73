#pragma once
// The scripting runtime for the animation benchmarks: the engine assembly bound, the director's and
// area 73's natives installed, the script class tables made and the tests' scripts
// (AnimatorScripts.dll) opened, once per program and with the runtime's start-up lines kept out of
// the figures. False when a step fails.
#include "Runtime/Animation/Animator/Testing/AnimatorScriptTestSupport.h"
#include "Runtime/Director/Bindings/PlayableBindings.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h"

#include <cstdarg>

namespace AnimatorBenchScripting
{
inline bool QuietStartConsole(int, const char*, va_list)
{
    return false;
}

inline bool Start()
{
    static const bool started = [] {
        const ConsolePrintfOverride previous = GetConsolePrintfOverride();
        SetConsolePrintfOverride(&QuietStartConsole);
        const bool loaded = ScriptingTestData::LoadRuntimeWithScripts("../Animator/AnimatorScripts.dll",
                                                                      &InstallDirectorScriptingBindings) != nullptr;
        if (loaded)
            AnimatorScriptTestSupport::StartAnimationScripting();
        SetConsolePrintfOverride(previous);
        return loaded;
    }();
    return started;
}
} // namespace AnimatorBenchScripting
