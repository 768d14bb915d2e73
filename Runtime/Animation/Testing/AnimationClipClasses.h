#pragma once
// The clip classes registered by themselves, for test programs, benchmarks and fuzzers that load
// clips without the animation module's class pass.

#include "Runtime/Animation/AnimationClasses.h"

// Motion and AnimationClip, base first.
inline void RegisterAnimationClipClasses(TypeRegistry& registry)
{
    RegisterMotionClass(registry);
    RegisterAnimationClipClass(registry);
}
