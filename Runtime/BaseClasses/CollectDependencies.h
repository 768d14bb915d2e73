#pragma once
// Dependency collection: the objects that make up an object's own structure, found by walking its
// references with the remapping transfer kind.

#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;
struct ClassRecord;

// Inserts the object and everything reachable from it through references whose meta flags include
// kMetaFlagStructuralReference (a game object's component list, a transform's children), loading
// referenced objects when they are not in memory. Each object is walked once, which ends cycles.
// Runs where loading by instance id is allowed.
void CollectDependencies(Object* object, InstanceIDSet& collected);
// Collects as above into a set of its own, then appends to objects every collected object that is
// loaded or can be loaded and whose class is the record's class or derived from it, in ascending
// instance-id order. A null object or record appends nothing.
void CollectDependenciesOfClass(Object* object, const ClassRecord* record, dynamic_array<Object*>& objects);
