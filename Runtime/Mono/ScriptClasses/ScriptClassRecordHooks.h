#pragma once
// The class-record hook set of managed object serialization: each time the serialization record of
// a managed class has been built, every hook in the set is called with the class, the new record
// and the builder's data, so that a module can attach its own per-class data. The set is a lazily
// created global: its runtime initialisation entry (order 0) or the first add or remove makes it,
// the runtime cleanup destroys it. Main thread.

#include "Runtime/Mono/ScriptingTypes.h"

typedef void (*ScriptClassRecordHook)(ScriptingClassPtr klass, void* record, void* builderData);

// A hook already in the set changes nothing.
void AddScriptClassRecordHook(ScriptClassRecordHook hook);
// A hook not in the set changes nothing.
void RemoveScriptClassRecordHook(ScriptClassRecordHook hook);
// Every hook once, in the order they were added; nothing without a set.
void InvokeScriptClassRecordHooks(ScriptingClassPtr klass, void* record, void* builderData);

// The set's runtime initialisation pair, and whether it exists now.
void CreateScriptClassRecordHooks(void* userData);
void DestroyScriptClassRecordHooks(void* userData);
bool HasScriptClassRecordHooks();
int GetScriptClassRecordHookCount();
