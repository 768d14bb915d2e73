#pragma once
// Every benchmark file of the Animator's benchmark program starts the object module through this
// one call, so that Transform has its factory whichever benchmark runs first: the module takes each
// class's hooks when it starts, and hooks installed after that are never seen.

#include "Runtime/BaseClasses/Testing/BenchObjectModule.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Transform/Transform.h"

namespace AnimatorBenchStartup
{
inline void StartObjectModuleOnce()
{
    Transform::InstallClassHooks();
    // The behaviour benchmarks make state machine behaviours.
    MonoBehaviour::InstallClassHooks();
    BenchObjectModule::StartObjectModuleOnce();
}
} // namespace AnimatorBenchStartup
