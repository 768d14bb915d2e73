#pragma once
// The 3D physics module's PhysicsInterface object: it holds nothing and forwards every operation to
// the physics classes, the scene-query context, mesh cooking and the kit. The module's start-up
// callback makes and publishes it, its clean-up callback takes it away and frees it. Main thread,
// except the kit meshes, which the loading thread also makes (see PhysicsInterface).

#include "Runtime/Mono/ScriptingTypes.h"

struct Collision;

void CreatePhysicsModuleInterface();
// Nothing when no object was made.
void DestroyPhysicsModuleInterface();

// The managed "Collision" for the side of the record being told (its side flag): the other body
// and collider, the relative velocity as that side sees it and the contacts with their normals
// pointing away from the other collider. Null when the managed classes are not loaded.
ScriptingObjectPtr CreateManagedCollision(const Collision& collision);
