#include "Runtime/Physics2D/Bindings/Physics2DBindingSupport.h"

#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstring>

namespace Physics2DBindingSupport
{
ScriptingObject* NewVector2Array(const Vector2f* points, size_t count)
{
    ScriptingArrayPtr array = CreateScriptingArray(GetCoreManagedClasses().vector2, sizeof(Vector2f), count);
    if (array != nullptr && count > 0)
        memcpy(GetScriptingArrayElementPtr(array, 0, sizeof(Vector2f)), points, count * sizeof(Vector2f));
    return array;
}

const Vector2f* Vector2ArrayData(ScriptingObject* array, uint32_t& count)
{
    const uintptr_t length = GetScriptingArraySize(array);
    count = length > UINT32_MAX / sizeof(Vector2f) ? UINT32_MAX / sizeof(Vector2f) : static_cast<uint32_t>(length);
    return count > 0 ? static_cast<const Vector2f*>(GetScriptingArrayElementPtr(array, 0, sizeof(Vector2f))) : nullptr;
}
} // namespace Physics2DBindingSupport
