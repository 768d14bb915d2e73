#pragma once
// What the natives of area 68 share: a script's result array as a capacity, hits written into it
// with their colliders turned into wrappers, stored references resolved the way getters hand them
// back, and point lists to and from managed Vector2 arrays. Main thread, like every binding.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

struct RaycastHit2D;

namespace Physics2DQueryBindingsDetail
{
// A script's array as the capacity of a query: null or empty holds nothing.
int32_t CapacityOf(ScriptingObject* array);
// The first hits into the script's array, each converted in place; how many were written.
int32_t WriteHitsToArray(const dynamic_array<RaycastHit2D>& hits, ScriptingObject* array);
} // namespace Physics2DQueryBindingsDetail

namespace Physics2DBindingSupport
{
// The object an instance id names: in memory, else loaded; null for 0 or when it cannot be loaded.
inline Object* ResolveStoredReference(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    return object != nullptr ? object : ReadObjectByInstanceID(instanceID);
}

// A new managed Vector2 array holding a copy of the points; null only when the runtime has no class.
ScriptingObject* NewVector2Array(const Vector2f* points, size_t count);

// The points of a script's Vector2 array, read in place; a null array has none.
const Vector2f* Vector2ArrayData(ScriptingObject* array, uint32_t& count);
} // namespace Physics2DBindingSupport
