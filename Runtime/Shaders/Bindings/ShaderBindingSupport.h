#pragma once
// What the shader, material and variant-collection bindings share: managed lists read as the
// script sees them, compute buffers as device handles, and keyword names as masks.
//
// Main thread.

#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstdint>

// The list's backing array and element count; false (both null and 0) for a null list or one whose
// fields cannot be found.
bool ReadManagedList(ScriptingObjectPtr list, ScriptingArrayPtr* items, int32_t* count);

// The element count of a managed array as the property setters take it; 0 for null.
int32_t ManagedArrayLength(ScriptingArrayPtr array);

// The device handle of the managed ComputeBuffer's native buffer; 0 for a null buffer or one
// without a native buffer.
uint32_t ComputeBufferHandleOf(ScriptingObjectPtr buffer);

// The mask of a managed string array (null: empty): each element trimmed of spaces and tabs, empty
// ones skipped; a name the full keyword table refuses sets no bit.
ShaderKeywordSet KeywordMaskFromScriptingArray(ScriptingArrayPtr keywords);
