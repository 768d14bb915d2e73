// The natives of the managed class Gradient: a script's handle on a native colour gradient that
// the handle owns. The managed object's first field holds the gradient's address from Init to
// Cleanup; a handle without one (released, or never made) is no engine object, so it raises
// NullReferenceException "GetRef" rather than the empty form. Key arrays are checked before the
// handle, and a bad array is logged, never raised: a script that passes nine keys to a released
// gradient hears about the keys.
//
// Main thread; Cleanup also runs on the runtime's finalizer thread, and touches only its own
// gradient there.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Curves/Gradient.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{
const char* const kInvalidColorKeyArray = "SetKeys: Invalid input ColorKey array";
const char* const kInvalidAlphaKeyArray = "SetKeys: Invalid input AlphaKey array";
const char* const kTooManyColorKeys = "Max number of color keys is %d (given %d)";
const char* const kTooManyAlphaKeys = "Max number of alpha keys is %d (given %d)";
const char* const kMissingGradient = "GetRef";

// The managed key structs share these layouts word for word.
static_assert(sizeof(GradientColorKey) == 20, "GradientColorKey: r, g, b, a, time");
static_assert(sizeof(GradientAlphaKey) == 8, "GradientAlphaKey: alpha, time");

constexpr float kByteScale = 255.0f;
constexpr float kGradientTimeScale = 65535.0f;

// The handle's first field, directly after the managed object header.
Gradient** NativeGradientSlot(ScriptingObject* self)
{
    return reinterpret_cast<Gradient**>(reinterpret_cast<char*>(self) + GetScriptingObjectLayout().headerSize);
}

Gradient* NativeGradient(ScriptingObject* self)
{
    if (self == nullptr)
        return nullptr;
    Gradient* gradient = nullptr;
    std::memcpy(&gradient, NativeGradientSlot(self), sizeof(gradient));
    return gradient;
}

Gradient& GradientOrRaise(ScriptingObject* self)
{
    Gradient* gradient = NativeGradient(self);
    if (gradient == nullptr)
        RaiseNullReferenceException("%s", kMissingGradient);
    return *gradient;
}

void LogKeyError(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

// A key array as the setters take it: null and more than eight keys are logged and refused.
template<class Key>
struct KeyArray
{
    Key keys[Gradient::kMaxKeyCount];
    unsigned count = 0;
};

template<class Key>
bool ReadKeyArray(ScriptingObject* array, const char* invalidMessage, const char* tooManyFormat, KeyArray<Key>& out)
{
    if (array == nullptr)
    {
        LogKeyError(invalidMessage);
        return false;
    }
    const uintptr_t size = GetScriptingArraySize(array);
    if (size > uintptr_t(Gradient::kMaxKeyCount))
    {
        char message[128];
        // Managed arrays index with 32-bit signed counts.
        snprintf(message, sizeof(message), tooManyFormat, int(Gradient::kMaxKeyCount), int(size));
        LogKeyError(message);
        return false;
    }
    for (uintptr_t i = 0; i < size; ++i)
        std::memcpy(&out.keys[i], GetScriptingArrayElementPtr(array, i, sizeof(Key)), sizeof(Key));
    out.count = unsigned(size);
    return true;
}

bool ReadColorKeys(ScriptingObject* array, KeyArray<GradientColorKey>& out)
{
    return ReadKeyArray(array, kInvalidColorKeyArray, kTooManyColorKeys, out);
}

bool ReadAlphaKeys(ScriptingObject* array, KeyArray<GradientAlphaKey>& out)
{
    return ReadKeyArray(array, kInvalidAlphaKeyArray, kTooManyAlphaKeys, out);
}

// A count read from a data file may exceed the slots; nothing past them is read.
int UsableKeyCount(uint8_t count)
{
    return count < Gradient::kMaxKeyCount ? count : Gradient::kMaxKeyCount;
}

template<class Key>
ScriptingObject* NewKeyArray(ScriptingClassPtr keyClass, const Key* keys, int count)
{
    ScriptingObject* array = CreateScriptingArray(keyClass, int32_t(sizeof(Key)), uintptr_t(count));
    if (array == nullptr)
        return nullptr;
    for (int i = 0; i < count; ++i)
        std::memcpy(GetScriptingArrayElementPtr(array, uintptr_t(i), sizeof(Key)), &keys[i], sizeof(Key));
    return array;
}
} // namespace

void Gradient_CUSTOM_Init(ScriptingObject* self)
{
    if (self == nullptr)
        return;
    Gradient* gradient = ZANTH_NEW(Gradient, kMemScriptingNativeRuntime);
    gradient->Construct();
    std::memcpy(NativeGradientSlot(self), &gradient, sizeof(gradient));
}

void Gradient_CUSTOM_Cleanup(ScriptingObject* self)
{
    Gradient* gradient = NativeGradient(self);
    if (gradient == nullptr)
        return;
    Gradient* none = nullptr;
    std::memcpy(NativeGradientSlot(self), &none, sizeof(none));
    ZANTH_DELETE(gradient, kMemScriptingNativeRuntime);
}

int32_t Gradient_Get_Custom_PropMode(ScriptingObject* self)
{
    return GradientOrRaise(self).m_Mode;
}

void Gradient_Set_Custom_PropMode(ScriptingObject* self, int32_t value)
{
    GradientOrRaise(self).m_Mode = value;
}

ScriptingObject* Gradient_Get_Custom_PropColorKeys(ScriptingObject* self)
{
    const Gradient& gradient = GradientOrRaise(self);
    GradientColorKey keys[Gradient::kMaxKeyCount];
    const int count = UsableKeyCount(gradient.m_NumColorKeys);
    for (int i = 0; i < count; ++i)
    {
        const ColorRGBA32 word = gradient.m_Keys[i];
        // The alpha bytes belong to the alpha keys.
        keys[i].color = ColorRGBA(word.r / kByteScale, word.g / kByteScale, word.b / kByteScale, 1.0f);
        keys[i].time = gradient.m_ColorTimes[i] / kGradientTimeScale;
    }
    return NewKeyArray(GetCoreManagedClasses().gradientColorKey, keys, count);
}

void Gradient_Set_Custom_PropColorKeys(ScriptingObject* self, ScriptingObject* value)
{
    KeyArray<GradientColorKey> colorKeys;
    if (!ReadColorKeys(value, colorKeys))
        return;
    GradientOrRaise(self).SetColorKeys(colorKeys.keys, colorKeys.count);
}

ScriptingObject* Gradient_Get_Custom_PropAlphaKeys(ScriptingObject* self)
{
    const Gradient& gradient = GradientOrRaise(self);
    GradientAlphaKey keys[Gradient::kMaxKeyCount];
    const int count = UsableKeyCount(gradient.m_NumAlphaKeys);
    for (int i = 0; i < count; ++i)
    {
        keys[i].alpha = gradient.m_Keys[i].a / kByteScale;
        keys[i].time = gradient.m_AlphaTimes[i] / kGradientTimeScale;
    }
    return NewKeyArray(GetCoreManagedClasses().gradientAlphaKey, keys, count);
}

void Gradient_Set_Custom_PropAlphaKeys(ScriptingObject* self, ScriptingObject* value)
{
    KeyArray<GradientAlphaKey> alphaKeys;
    if (!ReadAlphaKeys(value, alphaKeys))
        return;
    GradientOrRaise(self).SetAlphaKeys(alphaKeys.keys, alphaKeys.count);
}

void Gradient_CUSTOM_SetKeys(ScriptingObject* self, ScriptingObject* colorKeys, ScriptingObject* alphaKeys)
{
    // The alpha array is looked at only once the colour array has passed.
    KeyArray<GradientColorKey> colors;
    if (!ReadColorKeys(colorKeys, colors))
        return;
    KeyArray<GradientAlphaKey> alphas;
    if (!ReadAlphaKeys(alphaKeys, alphas))
        return;
    GradientOrRaise(self).SetKeys(colors.keys, colors.count, alphas.keys, alphas.count);
}

void Gradient_CUSTOM_INTERNAL_CALL_Evaluate(ScriptingObject* self, float time, float* value)
{
    const Gradient& gradient = GradientOrRaise(self);
    // A NaN passes every clamp and would match no key; it reads as the start instead.
    if (std::isnan(time))
        time = 0.0f;
    const ColorRGBA32 color = gradient.Evaluate(time);
    const float result[4] = {color.r / kByteScale, color.g / kByteScale, color.b / kByteScale, color.a / kByteScale};
    std::memcpy(value, result, sizeof(result));
}
