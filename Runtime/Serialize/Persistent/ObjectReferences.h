#pragma once
// The closure of an object's references, as a replacing load keeps it for the objects that survive.

#include "Runtime/Serialize/RemapPPtrTransfer.h"

class Object;

// Inserts the object and every object it refers to through any reference (a script's field as
// much as a game object's component list), recursively, loading referenced objects that are not in
// memory. Objects already in the set are not walked again, so one set can gather several objects'
// closures. The walk keeps its own list of objects still to visit: a long chain of references does
// not deepen the stack.
void CollectObjectAndReferences(Object& object, InstanceIDSet& set);
