// The least of the AnimationCurve bindings: creating the native curve behind a managed curve (with
// the keys it is made from) and freeing it. The managed object's first field holds the address.
#include "Runtime/Curves/AnimationCurve.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
AnimationCurve** NativeCurveSlot(ScriptingObject* self)
{
    return reinterpret_cast<AnimationCurve**>(reinterpret_cast<char*>(self) + GetScriptingObjectLayout().headerSize);
}

// The managed keys (16 bytes each, the native layout) replace the curve's; keys with a time or value
// that is not finite are dropped and the rest put in time order.
void ReplaceKeys(AnimationCurve& curve, ScriptingObject* keys)
{
    const size_t count = keys != nullptr ? static_cast<size_t>(GetScriptingArraySize(keys)) : 0;
    curve.m_Curve.resize_uninitialized(count);
    if (curve.m_Curve.size() != count)
        return;
    if (count > 0)
        memcpy(curve.m_Curve.data(), GetScriptingArrayFirstElementPtr(keys), count * sizeof(Keyframe));
    curve.RemoveInvalidKeys();
    curve.InvalidateCache();
    std::sort(curve.m_Curve.begin(), curve.m_Curve.end(),
              [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    curve.InvalidateCache();
}
} // namespace

void AnimationCurve_CUSTOM_Init(ScriptingObject* self, ScriptingObject* keys)
{
    if (self == nullptr)
        return;
    void* storage = NewWithLabel(sizeof(AnimationCurve), kMemAnimation, 16, __FILE__, __LINE__);
    AnimationCurve* curve = storage != nullptr ? new (storage) AnimationCurve() : nullptr;
    *NativeCurveSlot(self) = curve;
    if (curve != nullptr)
        ReplaceKeys(*curve, keys);
}

void AnimationCurve_CUSTOM_Cleanup(ScriptingObject* self)
{
    if (self == nullptr)
        return;
    AnimationCurve* curve = *NativeCurveSlot(self);
    if (curve == nullptr)
        return;
    curve->~AnimationCurve();
    FreeWithLabel(curve, kMemAnimation);
    // Cleared, so that a second call (the finaliser after an explicit one) frees nothing twice.
    *NativeCurveSlot(self) = nullptr;
}
