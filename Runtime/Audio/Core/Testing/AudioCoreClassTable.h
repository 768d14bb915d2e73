#pragma once
// The audio core's class table registered alone, for test programs and benchmarks that make audio
// objects without the rest of the module; the player registers every audio table at once.

#include "Runtime/Audio/Core/AudioCoreClasses.h"

inline void RegisterAudioCoreClasses(TypeRegistry& registry)
{
    RegisterAudioClassRows(registry, GetAudioCoreClassTable(), kAudioCoreClassRowCount);
}
