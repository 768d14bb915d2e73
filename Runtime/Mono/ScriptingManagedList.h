#pragma once
// A script's List<T> as bindings read and fill it in place: its backing array, its element count
// and its version counter, found by field name on the list's class (their offsets differ between
// runtime versions). Every binding that takes or fills a list goes through these two routines.
//
// Main thread, like every binding.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

// A list's backing array and the count of elements in use, never more than the array holds.
struct ScriptingListContents
{
    ScriptingArrayPtr items = nullptr;
    int32_t count = 0;
};

// False (contents empty) for null and for an object that is not a list.
bool ReadScriptingList(ScriptingObjectPtr list, ScriptingListContents& contents);

// Writes count elements into the list: the backing array is kept when it holds at least count
// elements of elementClass, else replaced by a new one of exactly count; write (when given) then
// fills elements 0 to count - 1 of that array; the count becomes count and the version grows by 1
// (also for count 0). False, with the list unchanged, for null, for an object that is not a list
// of elementClass, or when no array could be made.
typedef void (*ScriptingListWriter)(ScriptingArrayPtr items, int32_t count, void* userData);
bool FillScriptingList(ScriptingObjectPtr list, ScriptingClassPtr elementClass, int32_t count,
                       ScriptingListWriter write, void* userData);
