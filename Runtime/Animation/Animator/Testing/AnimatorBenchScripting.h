#pragma once
// The scripting runtime for the animation benchmarks, and what the benchmarks that pair a script's
// calls with hand-written anchors share: the anchors bound and the controller playable they call.
#include "Runtime/Animation/Animator/Controllers/AnimatorController.h"
#include "Runtime/Animation/Animator/Controllers/Testing/ControllerBenchClasses.h"
#include "Runtime/Animation/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Animator/Playables/AnimatorPlayableHooks.h"
#include "Runtime/Animation/Animator/ClipBindings/Testing/AnimatorBenchStartup.h"
#include "Runtime/Animation/Animator/Testing/AnimatorScriptTestSupport.h"
#include "Runtime/Animation/Runtime/Controller/Testing/ControllerFixtures.h"
#include "Runtime/Director/Bindings/PlayableBindings.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h"
#include "Runtime/Utilities/Crc32.h"

#include <cstdarg>
#include <initializer_list>

namespace AnimatorBenchScripting
{
inline bool QuietStartConsole(int, const char*, va_list)
{
    return false;
}

// The engine assembly bound, the director's and area 73's natives installed, the script class
// tables made and the tests' scripts (AnimatorScripts.dll) opened, once per program and with the
// runtime's start-up lines kept out of the figures. False when a step fails.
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

// A hand-written anchor as the script calls it: the internal call's full name and the function.
struct Anchor
{
    const char* internalCall;
    const void* function;
};

// The object module, the CRC table and the runtime started, the anchors bound; the script class
// className of the tests' scripts, null when a step fails.
inline ScriptingClassPtr StartWithAnchors(const char* className, std::initializer_list<Anchor> anchors)
{
    AnimatorBenchStartup::StartObjectModuleOnce();
    BuildCrcTable();
    if (!Start())
        return nullptr;
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    for (const Anchor& anchor : anchors)
        runtime.mono_add_internal_call(anchor.internalCall, anchor.function);
    return ScriptingFindClass("AnimatorScripts.dll", "ZanthTests", className);
}

// The playable graph and the Animator's hooks started, and a controller playable over a new
// controller of one layer whose one state plays an unbound single-clip tree, with the float
// parameter parameterID at defaultValue; its constant lives in build. The controller lives for the
// program; null when the playable cannot be made.
inline AnimatorControllerPlayable* NewFloatControllerPlayable(ControllerConstantBuilder& build, uint32_t parameterID,
                                                              float defaultValue)
{
    CreatePlayableGraphData();
    InstallAnimatorPlayableHooks();
    ValueArrayConstant* table = build.Values({{parameterID, kFloatType}});
    ValueArray* defaults = build.Defaults(*table);
    defaults->m_FloatValues[0] = defaultValue;
    StateConstantDescription idle;
    StateMachineConstant* stateMachine = build.StateMachine({build.State({}, {build.SingleClipTree(0)}, idle)}, 0);
    AnimatorController* controller = static_cast<AnimatorController*>(
        Object::CreateByFactory(&g_AnimatorControllerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    controller->SetControllerConstant(build.Controller({build.Layer(0)}, {stateMachine}, table, defaults), 4096);
    controller->GetAnimationClips().push_back(0);
    return CreateAnimatorControllerPlayable(controller);
}
} // namespace AnimatorBenchScripting
