#pragma once
// The JSON kinds of managed object serialization: the serialized fields of a managed object as the
// members of a JSON object (kind 8, into a JsonWriter) and back (kind 9, from a JsonReader). The
// fields, their order and their names are those of every other kind (one builder); only the shapes
// differ: numbers, true/false for bools, strings, builtin structs and engine value types as objects
// of their members, references as {"m_FileID", "m_PathID"}, nested classes as objects of their own
// fields, arrays and lists as JSON arrays.
//
// Reading never fails on what it finds: a member that is absent keeps the field, one of the wrong
// kind converts as the reader's conversions say; a value array whose member is absent, null or not
// an array ends up empty (the last logged), other arrays change only when their member is present.
//
// The thread calling a JSON operation, attached to the scripting runtime. The registration of the
// kinds into the class caches (RegisterJsonScriptTransfers) runs on the main thread while no cache
// is being built.

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/ScriptFieldCommands.h"

class JsonWriter;
class JsonReader;
class MonoScriptCache;

void TransferScriptFieldsJsonWrite(JsonWriter& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
                                   MonoScriptCache* cache);
void TransferScriptFieldsJsonRead(JsonReader& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
                                  MonoScriptCache* cache);

void BuildClassCommandsJsonWrite(const ScriptCommandBuildContext& context, ScriptFieldCommandList& list,
                                 bool isBaseClass, const ScriptFieldInfo* parent);
void BuildClassCommandsJsonRead(const ScriptCommandBuildContext& context, ScriptFieldCommandList& list,
                                bool isBaseClass, const ScriptFieldInfo* parent);

// Cache extensions: the kind's list for the class in the cache's next free slot (none when full).
void AddJsonReadCommands(ScriptingClassPtr klass, ScriptSerializationCache& cache, bool* depthReported);
void AddJsonWriteCommands(ScriptingClassPtr klass, ScriptSerializationCache& cache, bool* depthReported);

// Caches built from then on carry the two JSON lists; Unregister takes the builders out again.
void RegisterJsonScriptTransfers();
void UnregisterJsonScriptTransfers();
