#pragma once
// What the texture classes' natives share: the readable test that raises, the managed arrays they
// fill, and the errors they log.
//
// Main thread, like every script.

#include "Runtime/Mono/ScriptingAPI.h"

#include <cstddef>
#include <cstdint>

class Object;

namespace TextureBindings
{
// A texture whose pixel memory scripts may not touch raises ZanthException naming it; never returns
// then.
void RaiseUnlessReadable(bool readable, const Object& texture);
// An error through the log, with the context object's instance id (0: none).
void LogBindingError(const char* message, int32_t contextInstanceID = 0);

// Managed arrays of the element classes of the texture bindings, in the current domain; null when
// the array cannot be made.
ScriptingArrayPtr CreateColorArray(uintptr_t length);
ScriptingArrayPtr CreateColor32Array(uintptr_t length);
ScriptingArrayPtr CreateRectArray(uintptr_t length);
// A byte array holding a copy of the bytes (count 0: an empty array).
ScriptingArrayPtr CreateByteArray(const void* bytes, size_t count);

// The elements of a managed array in place: their count (0 for null) and the first one (null for a
// null or empty array).
uintptr_t ArrayCount(ScriptingArrayPtr array);
void* ArrayData(ScriptingArrayPtr array, size_t elementSize);

// A float of a script's rectangle truncated toward zero: NaN gives 0 and values beyond int32 its
// limits (a plain cast of those is undefined).
int32_t TruncateToInt32(float value);
} // namespace TextureBindings
