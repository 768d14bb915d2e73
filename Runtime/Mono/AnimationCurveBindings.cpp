// The natives of the managed class AnimationCurve: a script's handle on a native float curve that
// the handle owns. The managed object's first field holds the curve's address from Init to Cleanup;
// a handle without one raises NullReferenceException "GetRef" (it is no engine object). Members
// with a key index report a negative index even on a released curve: the index is checked first.
//
// Main thread; Cleanup also runs on the runtime's finalizer thread, and touches only its own curve
// there.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Curves/AnimationCurve.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingEngineAssembly.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
const char* const kMissingCurve = "GetRef";

static_assert(sizeof(Keyframe) == 16, "the managed Keyframe: time, value, inSlope, outSlope");

// The managed key type of the engine assembly that scripts run against.
ScriptingClassPtr EngineKeyframeClass()
{
    const ScriptingEngineAssembly* engine = GetScriptingEngineAssembly();
    return engine != nullptr && engine->image != nullptr
               ? GetMonoRuntimeFunctions().mono_class_from_name(engine->image, "ZanthEngine", "Keyframe")
               : nullptr;
}

AnimationCurve** NativeCurveSlot(ScriptingObject* self)
{
    return reinterpret_cast<AnimationCurve**>(reinterpret_cast<char*>(self) + GetScriptingObjectLayout().headerSize);
}

AnimationCurve* NativeCurve(ScriptingObject* self)
{
    if (self == nullptr)
        return nullptr;
    AnimationCurve* curve = nullptr;
    std::memcpy(&curve, NativeCurveSlot(self), sizeof(curve));
    return curve;
}

AnimationCurve& CurveOrRaise(ScriptingObject* self)
{
    AnimationCurve* curve = NativeCurve(self);
    if (curve == nullptr)
        RaiseNullReferenceException("%s", kMissingCurve);
    return *curve;
}

// A negative index is reported before the curve is looked for, a too large one after.
AnimationCurve& CurveWithKeyOrRaise(ScriptingObject* self, int32_t index, const char* member)
{
    if (index < 0)
        RaiseIndexOutOfRangeException("%s", member);
    AnimationCurve& curve = CurveOrRaise(self);
    if (index >= curve.GetKeyCount())
        RaiseIndexOutOfRangeException("%s", member);
    return curve;
}

// The array's keys, those with a non-finite time or value dropped, sorted by time.
void ReplaceKeys(AnimationCurve& curve, ScriptingObject* keys)
{
    const size_t count = keys != nullptr ? size_t(GetScriptingArraySize(keys)) : 0;
    AnimationCurve::KeyframeContainer& stored = curve.m_Curve;
    stored.resize(count);
    if (stored.size() != count)
        return; // reported by the memory manager; the curve keeps its keys
    if (count > 0)
        std::memcpy(stored.data(), GetScriptingArrayElementPtr(keys, 0, sizeof(Keyframe)), count * sizeof(Keyframe));
    curve.RemoveInvalidKeys();
    curve.InvalidateCache();
    std::sort(stored.begin(), stored.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    curve.InvalidateCache();
}
} // namespace

void AnimationCurve_CUSTOM_Init(ScriptingObject* self, ScriptingObject* keys)
{
    if (self == nullptr)
        return;
    AnimationCurve* curve = ZANTH_NEW(AnimationCurve, kMemScriptingNativeRuntime)();
    std::memcpy(NativeCurveSlot(self), &curve, sizeof(curve));
    ReplaceKeys(*curve, keys);
}

void AnimationCurve_CUSTOM_Cleanup(ScriptingObject* self)
{
    AnimationCurve* curve = NativeCurve(self);
    if (curve == nullptr)
        return;
    // Cleared, so that a second call or a late member finds no curve rather than a freed one.
    AnimationCurve* none = nullptr;
    std::memcpy(NativeCurveSlot(self), &none, sizeof(none));
    ZANTH_DELETE(curve, kMemScriptingNativeRuntime);
}

float AnimationCurve_CUSTOM_Evaluate(ScriptingObject* self, float time)
{
    return CurveOrRaise(self).Evaluate(time);
}

int32_t AnimationCurve_CUSTOM_AddKey(ScriptingObject* self, float time, float value)
{
    return CurveOrRaise(self).AddKeySmooth(time, value);
}

int32_t AnimationCurve_CUSTOM_INTERNAL_CALL_AddKey_Internal(ScriptingObject* self, const Keyframe* key)
{
    return CurveOrRaise(self).AddKey(*key);
}

int32_t AnimationCurve_CUSTOM_INTERNAL_CALL_MoveKey(ScriptingObject* self, int32_t index, const Keyframe* key)
{
    return CurveWithKeyOrRaise(self, index, "MoveKey").MoveKey(index, *key);
}

void AnimationCurve_CUSTOM_RemoveKey(ScriptingObject* self, int32_t index)
{
    CurveWithKeyOrRaise(self, index, "RemoveKey").EraseKeys(index, index + 1);
}

int32_t AnimationCurve_Get_Custom_PropLength(ScriptingObject* self)
{
    return CurveOrRaise(self).GetKeyCount();
}

void AnimationCurve_CUSTOM_SetKeys(ScriptingObject* self, ScriptingObject* keys)
{
    // No curve to set: raised like every other member rather than writing through null.
    ReplaceKeys(CurveOrRaise(self), keys);
}

void AnimationCurve_CUSTOM_INTERNAL_CALL_GetKey_Internal(ScriptingObject* self, int32_t index, Keyframe* value)
{
    *value = CurveWithKeyOrRaise(self, index, "GetKey").GetKey(index);
}

ScriptingObject* AnimationCurve_CUSTOM_GetKeys(ScriptingObject* self)
{
    const AnimationCurve& curve = CurveOrRaise(self);
    const int count = curve.GetKeyCount();
    ScriptingObject* array =
        CreateScriptingArray(EngineKeyframeClass(), int32_t(sizeof(Keyframe)), uintptr_t(count));
    if (array != nullptr && count > 0)
        std::memcpy(GetScriptingArrayElementPtr(array, 0, sizeof(Keyframe)), &curve.GetKey(0), count * sizeof(Keyframe));
    return array;
}

void AnimationCurve_CUSTOM_SmoothTangents(ScriptingObject* self, int32_t index, float weight)
{
    CurveWithKeyOrRaise(self, index, "SmoothTangents").SmoothTangents(index, weight);
}

int32_t AnimationCurve_Get_Custom_PropPreWrapMode(ScriptingObject* self)
{
    return CurveOrRaise(self).GetPreInfinity();
}

void AnimationCurve_Set_Custom_PropPreWrapMode(ScriptingObject* self, int32_t value)
{
    CurveOrRaise(self).SetPreInfinity(value); // invalidates the evaluation cache
}

int32_t AnimationCurve_Get_Custom_PropPostWrapMode(ScriptingObject* self)
{
    return CurveOrRaise(self).GetPostInfinity();
}

void AnimationCurve_Set_Custom_PropPostWrapMode(ScriptingObject* self, int32_t value)
{
    CurveOrRaise(self).SetPostInfinity(value); // invalidates the evaluation cache
}
