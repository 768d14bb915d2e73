#pragma once
// What the remapping kind of script fields (ScriptFieldRemap.cpp) shares with other code: the
// instance ids of a managed array of object references. Its entry point is TransferScriptFieldsRemap
// (TransferScriptFields.h).

#include "Runtime/Mono/Serialization/ScriptFieldCommands.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

// One id per element of the pair's array (its length, for a list its size): 0 for a null element
// and for a wrapper whose engine object is gone. Empty for no array.
void CollectInstanceIDsFromManagedArray(dynamic_array<int32_t>& instanceIDs, const ScriptArrayPair& pair);
