#pragma once
// The managed classes that 2D physics builds records of for scripts (the collision argument, its
// contact points and query hits), with where their fields lie in this runtime. Native code writes
// those records itself, so the offsets are read from the runtime with the classes, never assumed:
// they differ between word sizes. Built on first use, freed before the script assemblies reload and
// built again after they are loaded. Users ask each time and keep nothing.
//
// Main thread; no lock.

#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

// Byte offsets of the fields native code writes, -1 for a field the class lacks (left unwritten).
// Collision2D's are from the object's start; the value records' from the element's start.
struct Physics2DManagedLayout
{
    int32_t collisionRigidbody, collisionCollider, collisionContacts, collisionRelativeVelocity, collisionEnabled;
    int32_t contactPointSize;
    int32_t contactPoint, contactNormal, contactCollider, contactOtherCollider;
    int32_t raycastHitSize;
    int32_t hitCentroid, hitPoint, hitNormal, hitDistance, hitFraction, hitCollider;
};

struct Physics2DScriptClasses
{
    // Null when the engine assembly lacks the class.
    ScriptingClassPtr collision2D;
    ScriptingClassPtr contactPoint2D;
    // Resolved with the rest for the query bindings; 2D physics itself calls neither.
    ScriptingMethod raycast;
    ScriptingMethod getRayIntersectionAll;
    ScriptingClassPtr raycastHit2D;
    Physics2DManagedLayout layout;
};

// The cache, built (and its rebuild registered with the scripting domain) when there is none.
Physics2DScriptClasses* GetPhysics2DScriptClasses();
// A new cache in the global pointer, its entries looked up in order; no check for an old one.
void BuildPhysics2DScriptClasses();
// Frees the cache; the pointer becomes null.
void FreePhysics2DScriptClasses();
