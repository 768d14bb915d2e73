#pragma once
// The terrain prototypes as scripts hold them: the managed ZanthEngine.SplatPrototype,
// DetailPrototype and TreePrototype records. Object references cross as managed wrappers one
// way and instance ids the other; every other field is copied unchanged. Fields are found by name
// in the record's class, so the layout is the runtime's own.
//
// Main thread, like every script call.

#include "Runtime/Mono/ScriptingTypes.h"

struct DetailPrototype;
struct SplatPrototype;
struct TreePrototype;

// Fill an existing managed record. A reference whose object does not resolve (loaded when not
// in memory) becomes null.
void SplatPrototypeToScript(const SplatPrototype& prototype, ScriptingObjectPtr record);
void DetailPrototypeToManaged(const DetailPrototype& prototype, ScriptingObjectPtr record);
void TreePrototypeToManaged(const TreePrototype& prototype, ScriptingObjectPtr record);

// Read a managed record. A null reference, or a wrapper without a native object, becomes id 0.
// The detail prototype's lightmap factor and cached geometry keep their values.
void SplatPrototypeFromScript(ScriptingObjectPtr record, SplatPrototype& prototype);
void DetailPrototypeFromManaged(ScriptingObjectPtr record, DetailPrototype& prototype);
void TreePrototypeToNative(ScriptingObjectPtr record, TreePrototype& prototype);
