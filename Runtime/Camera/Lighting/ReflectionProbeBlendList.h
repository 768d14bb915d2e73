#pragma once
// The probes that light an object as scripts receive them: a List<ReflectionProbeBlendInfo> filled
// in place, each element the probe's wrapper and its weight. The element's field offsets are read
// from the runtime, since a reference is 4 or 8 bytes wide.
//
// Main thread, like every binding.

#include "Runtime/Camera/Lighting/ReflectionProbeRegistry.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

// False, with the list unchanged, when the element class is missing or the list is not a list of
// it (a null list among them).
bool FillReflectionProbeBlendList(ScriptingObjectPtr list, const dynamic_array<ReflectionProbeBlendEntry>& entries);
