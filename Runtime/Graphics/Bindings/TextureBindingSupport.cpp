#include "Runtime/Graphics/Bindings/TextureBindingSupport.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"

#include <cmath>
#include <cstring>

namespace TextureBindings
{
namespace
{
constexpr int32_t kColorElementBytes = 16;
constexpr int32_t kColor32ElementBytes = 4;
constexpr int32_t kRectElementBytes = 16;
} // namespace

void RaiseUnlessReadable(bool readable, const Object& texture)
{
    if (readable)
        return;
    RaiseZanthException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can "
                        "make the texture readable in the Texture Import Settings.",
                        texture.GetName());
}

void LogBindingError(const char* message, int32_t contextInstanceID)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, contextInstanceID, 0, 0);
}

ScriptingArrayPtr CreateColorArray(uintptr_t length)
{
    return CreateScriptingArray(GetCoreManagedClasses().color, kColorElementBytes, length);
}

ScriptingArrayPtr CreateColor32Array(uintptr_t length)
{
    return CreateScriptingArray(GetCoreManagedClasses().color32, kColor32ElementBytes, length);
}

ScriptingArrayPtr CreateRectArray(uintptr_t length)
{
    return CreateScriptingArray(GetCoreManagedClasses().rect, kRectElementBytes, length);
}

ScriptingArrayPtr CreateByteArray(const void* bytes, size_t count)
{
    ScriptingArrayPtr array = CreateScriptingArray(GetMonoRuntimeFunctions().mono_get_byte_class(), 1, count);
    if (array != nullptr && count != 0 && bytes != nullptr)
        std::memcpy(GetScriptingArrayFirstElementPtr(array), bytes, count);
    return array;
}

uintptr_t ArrayCount(ScriptingArrayPtr array)
{
    return array != nullptr ? GetScriptingArraySize(array) : 0;
}

void* ArrayData(ScriptingArrayPtr array, size_t elementSize)
{
    return ArrayCount(array) != 0 ? GetScriptingArrayElementPtr(array, 0, elementSize) : nullptr;
}

int32_t TruncateToInt32(float value)
{
    if (std::isnan(value))
        return 0;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    if (value >= 2147483648.0f)
        return INT32_MAX;
    return static_cast<int32_t>(value);
}
} // namespace TextureBindings
