#pragma once
// Component search by a managed System.Type: scripts ask a game object for its first component of a
// type, or all of them, on itself, in its children or in its parents, with or without inactive
// objects. The type may name an engine class (its managed class carries the native class record as
// user data), an interface (engine components count through the managed class of their native
// class) or a script class (behaviours whose script class is it or derives from it). The GameObject
// and Component bindings and the resource lookup by type call these.
//
// Main thread, no locks. Nothing here runs script code: wrappers are made without constructors.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

class GameObject;

enum ComponentSearchDirection : int32_t
{
    kComponentSearchChildren = 0,
    kComponentSearchParents = 1,
};

// One search, filled by the caller.
struct ComponentSearchQuery
{
    // Searched first; must not be null.
    GameObject* gameObject;
    // The System.Type object; null raises ArgumentException.
    ScriptingObjectPtr type;
    // A managed List<T> to fill, or null for an array (or single) result.
    ScriptingObjectPtr resultList;
    // False searches the game object alone.
    bool recursive;
    // Stop at the first match and answer its wrapper.
    bool single;
    bool includeInactive;
    // kComponentSearchChildren or kComponentSearchParents; any other value finds nothing.
    int32_t direction;
    // The new array's element class: the requested class when true, Component when false.
    bool typedArray;
};

// Single mode: the first match's wrapper or null. Collect mode without a list: a new array of
// exactly the matches (empty when none, never null). With a list: the list holds the matches from
// index 0, the rest of its array is cleared, its size is the match count and its version is one
// higher; null is answered. Raises (and changes nothing) for a null type, and for a result list
// that is not a List<T> of a reference type or whose element type cannot hold a match.
ScriptingObjectPtr FindComponentsByManagedType(const ComponentSearchQuery& query);

// The first component of the type on the game object itself, inactive or not: its wrapper, or null
// when none matches. The type must not be null (the caller checks).
ScriptingObjectPtr GetComponentByManagedType(GameObject& gameObject, ScriptingObjectPtr type);

// GetComponent's fast path, shared by the GameObject and Component bindings: stores the first
// component of the type on the game object (or null) into the reference-sized slot that ends at
// `oneFurtherThanResult`, the caller's stack local. Without a game object (the wrapper was destroyed
// or the component has none) the slot is cleared and the empty NullReferenceException raised; a
// null type clears it and raises ArgumentException. The slot is cleared first so that the caller
// never reads what the slot held before.
void GetComponentFastPath(GameObject* gameObject, ScriptingObjectPtr type, void* oneFurtherThanResult);

// The same for the GameObject binding, which passes the game object's wrapper: null or destroyed
// raises as a missing game object does above.
void GetComponentFastPathOfWrapper(ScriptingObjectPtr gameObjectWrapper, ScriptingObjectPtr type, void* oneFurtherThanResult);
