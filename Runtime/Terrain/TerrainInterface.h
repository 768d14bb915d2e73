#pragma once
// The terrain interface's declaration lives with the module hooks, where the rendering libraries
// below the terrain module see it; this header adds the Math types its results need.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Modules/Hooks/TerrainInterface.h"
