#pragma once
// Which built-in component classes need another component on the same game object, which classes
// exclude each other, and which classes may occur more than once on one game object. The three
// tables are keyed by class id and filled from one built-in list by the first lookup; script
// behaviours bring their own requirements through their attributes and are not listed here.
//
// A set names classes: a component satisfies an entry when its class is that class or derives from
// it. Entries are propagated to derived classes when the tables are filled, so the lookup of a
// derived class id finds its bases' entries; the fill therefore needs the class registry complete.
//
// Main thread only; the fill takes no lock.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

// Class ids in ascending order, without duplicates.
typedef dynamic_array<int32_t> ComponentClassIDSet;

// The required classes of a class id. An id without an entry (an unknown id, -1 included) gets an
// empty entry, which is returned. The reference stays valid until the tables are destroyed.
const ComponentClassIDSet& GetRequiredComponents(int32_t classID);
// The classes that must not be present together with the class; as GetRequiredComponents.
const ComponentClassIDSet& GetConflictingComponents(int32_t classID);
// Exact membership: derived classes do not inherit it.
bool AllowsMultipleComponents(int32_t classID);

// Used by the fill: inserts the second id into the set of the first class and of every class
// derived from it (abstract classes included), keeping each set sorted and free of duplicates.
void RegisterRequiredComponent(int32_t classID, int32_t requiredClassID);
void RegisterConflictingComponent(int32_t classID, int32_t conflictingClassID);
// Empties the tables and applies the built-in list; run by the first lookup.
void BuildComponentRequirementTables();

// The runtime initialisation entry that makes the empty containers, and its clean-up. Destroying and
// creating them again clears the built flag, so that the next lookup fills them afresh.
void CreateComponentRequirementTables(void* userData);
void DestroyComponentRequirementTables(void* userData);
