#pragma once
// The managed classes 3D physics hands results to scripts in, looked up by name in the engine
// assembly once per load of the script assemblies: filled on first use and refilled after every
// reload, so that no caller sees a class of an unloaded domain.

#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

// Field offsets of "ControllerColliderHit" as the runtime reports them (-1 for a missing field).
struct ControllerColliderHitLayout
{
    int32_t controller = -1;
    int32_t collider = -1;
    int32_t point = -1;
    int32_t normal = -1;
    int32_t moveDirection = -1;
    int32_t moveLength = -1;
    int32_t push = -1;
};

// Field offsets of "Collision" as the runtime reports them (-1 for a missing field).
struct CollisionLayout
{
    int32_t impulse = -1;
    int32_t relativeVelocity = -1;
    int32_t rigidbody = -1;
    int32_t collider = -1;
    int32_t contacts = -1;
};

struct PhysicsScriptingClasses
{
    ScriptingClassPtr collision = nullptr;
    ScriptingClassPtr contactPoint = nullptr;
    ScriptingClassPtr controllerColliderHit = nullptr;
    ScriptingMethod raycast;
    ScriptingMethod raycastAll;
    ScriptingClassPtr raycastHit = nullptr;
    // The element class of the Collider arrays that queries hand out.
    ScriptingClassPtr collider = nullptr;
    // The element size of a "RaycastHit" array, 0 without the class.
    int32_t raycastHitElementSize = 0;
    ControllerColliderHitLayout controllerColliderHitLayout;
    CollisionLayout collisionLayout;
    // The element size of a "ContactPoint" array, 0 without the class.
    int32_t contactPointElementSize = 0;
};

// The record, never null: the first call fills it and registers the refill with the runtime (once
// per process; a call after the record was emptied fills it again).
PhysicsScriptingClasses& GetPhysicsScriptingClasses();
void InitPhysicsScriptingClasses();
void CleanupPhysicsScriptingClasses();
// Whether a record exists (tests of the reload).
bool HasPhysicsScriptingClasses();
