#pragma once
// The natives of binding area 75 (TerrainCollider); the generated registration calls them once the
// wrapper's native object is found (a missing one raises the null-reference exception first).

#include "Runtime/Mono/ScriptingAPI.h"

class TerrainCollider;

// The wrapper of the collider's terrain data; null when it has none.
ScriptingObjectPtr TerrainCollider_Get_Custom_PropTerrainData(TerrainCollider& self);
// The instance id of the given object (0 for null) becomes the collider's data.
void TerrainCollider_Set_Custom_PropTerrainData(TerrainCollider& self, ScriptingObject* value);
