#pragma once
// AudioScriptBuffers: the managed float arrays the audio callbacks hand scripts. The reader array
// of script-generated clips is shared by every such clip and guarded by the reader mutex from before
// it is sized until its samples are copied out; kit threads take it too.
//
// Any thread attached to the scripting runtime, under the reader mutex.

#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

class Mutex;

namespace AudioScriptBuffers
{
// The most floats the reader array holds: a larger request is served in calls of this many.
constexpr uint32_t kReaderCapacity = 4096;

// Made by a runtime initialisation entry, destroyed by its cleanup.
Mutex& GetReaderMutex();
// A managed float array of exactly `count` elements; null for 0, for a count past the capacity and
// without a runtime. The array is valid until the mutex is unlocked.
ScriptingArrayPtr GetReaderArray(uint32_t count);
} // namespace AudioScriptBuffers
