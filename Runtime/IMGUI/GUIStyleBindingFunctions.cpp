#include "Runtime/IMGUI/GUIInterface.h"
#include "Runtime/IMGUI/GUIStyle.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/GUIBindingFunctions.h"
#include "Runtime/Mono/ScriptingExceptions.h"

#include <cstring>
#include <new>

namespace
{
// The native value's address lives in the first field, right after the object header.
void** NativeSlot(ScriptingObjectPtr self)
{
    return reinterpret_cast<void**>(reinterpret_cast<char*>(self) + GetScriptingObjectLayout().headerSize);
}

template<class Value>
void InitNative(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    void* storage = NewWithLabel(sizeof(Value), kMemDefault, alignof(Value) > 16 ? alignof(Value) : 16, __FILE__, __LINE__);
    Value* value = nullptr;
    if (storage != nullptr)
    {
        value = new (storage) Value();
        if constexpr (!std::is_same<Value, GUIStyle>::value)
            value->Construct();
    }
    *NativeSlot(self) = value;
}

template<class Value>
void CleanupNative(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    Value* value = static_cast<Value*>(*NativeSlot(self));
    if (value == nullptr)
        return;
    value->~Value();
    FreeWithLabel(value, kMemDefault);
    *NativeSlot(self) = nullptr;
}

RectOffset& RectOffsetOf(ScriptingObjectPtr self)
{
    RectOffset* offset = self != nullptr ? static_cast<RectOffset*>(*NativeSlot(self)) : nullptr;
    if (offset == nullptr)
        RaiseNullReferenceException("GetRef");
    return *offset;
}

// Left, right, top, bottom: the order of the record and of the managed properties' indices.
int32_t& RectOffsetField(RectOffset& offset, int field)
{
    switch (field)
    {
        case 0: return offset.left;
        case 1: return offset.right;
        case 2: return offset.top;
        default: return offset.bottom;
    }
}

int32_t RectOffsetGetBinding(ScriptingObjectPtr self, int field)
{
    return RectOffsetField(RectOffsetOf(self), field);
}

void RectOffsetSetBinding(ScriptingObjectPtr self, int field, int32_t value)
{
    RectOffsetField(RectOffsetOf(self), field) = value;
}

void RectOffsetApplyBinding(ScriptingObjectPtr self, const float* rect, float* result, bool add)
{
    const RectOffset& offset = RectOffsetOf(self);
    const Rectf source(rect[0], rect[1], rect[2], rect[3]);
    const Rectf applied = add ? offset.Add(source) : offset.Remove(source);
    const float values[4] = {applied.x, applied.y, applied.width, applied.height};
    memcpy(result, values, sizeof(values));
}

void RectOffsetInitBinding(ScriptingObjectPtr self) { InitNative<RectOffset>(self); }
void RectOffsetCleanupBinding(ScriptingObjectPtr self) { CleanupNative<RectOffset>(self); }
void StyleStateInitBinding(ScriptingObjectPtr self) { InitNative<GUIStyleState>(self); }
void StyleStateCleanupBinding(ScriptingObjectPtr self) { CleanupNative<GUIStyleState>(self); }

} // namespace

void GUIStyleInitBinding(ScriptingObjectPtr self)
{
    InitNative<GUIStyle>(self);
}

void GUIStyleCleanupBinding(ScriptingObjectPtr self)
{
    CleanupNative<GUIStyle>(self);
}

void InstallIMGUIBindingFunctions()
{
    GUIBindingFunctions& functions = GetGUIBindingFunctions();
    functions.rectOffsetInit = &RectOffsetInitBinding;
    functions.rectOffsetCleanup = &RectOffsetCleanupBinding;
    functions.styleStateInit = &StyleStateInitBinding;
    functions.styleStateCleanup = &StyleStateCleanupBinding;
    functions.styleInit = &GUIStyleInitBinding;
    functions.styleCleanup = &GUIStyleCleanupBinding;
    functions.rectOffsetGet = &RectOffsetGetBinding;
    functions.rectOffsetSet = &RectOffsetSetBinding;
    functions.rectOffsetApply = &RectOffsetApplyBinding;
}

