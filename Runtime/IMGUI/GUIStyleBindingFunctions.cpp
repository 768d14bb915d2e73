#include "Runtime/IMGUI/GUIInterface.h"
#include "Runtime/IMGUI/GUIStyle.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/GUIBindingFunctions.h"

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
}

