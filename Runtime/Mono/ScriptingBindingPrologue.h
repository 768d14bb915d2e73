#pragma once
// What every binding does first with the engine objects it requires: a null wrapper, or one whose
// engine object is gone, raises NullReferenceException with an empty message and never returns.
// The generated entries of the natives areas call it for each `T&` parameter; a native that must
// validate another argument first calls it itself, after that validation.
//
// The handle-holding classes (property blocks, command buffers, compute buffers, culling groups)
// keep a native record that is not an engine object in their first field instead; a null wrapper
// or a null record raises NullReferenceException "GetRef".

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"

#include <cstring>

template <class T>
T& NativeObjectOrRaise(ScriptingObjectPtr wrapper)
{
    Object* native = GetScriptingObjectNativePointer(wrapper);
    if (native == nullptr)
        RaiseNullReferenceExceptionEmpty();
    // The wrapper's managed class stands for T or a class derived from it.
    return *static_cast<T*>(native);
}

// The record pointer in a handle-holding wrapper's first field; null for a null wrapper.
inline void* GetScriptingRecordPointer(ScriptingObjectPtr wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    void* record;
    memcpy(&record, reinterpret_cast<const char*>(wrapper) + GetScriptingObjectLayout().headerSize, sizeof(record));
    return record;
}

inline void SetScriptingRecordPointer(ScriptingObjectPtr wrapper, void* record)
{
    if (wrapper != nullptr)
        memcpy(reinterpret_cast<char*>(wrapper) + GetScriptingObjectLayout().headerSize, &record, sizeof(record));
}

template <class T>
T& NativeRecordOrRaise(ScriptingObjectPtr wrapper)
{
    void* record = GetScriptingRecordPointer(wrapper);
    if (record == nullptr)
        RaiseNullReferenceException("GetRef");
    return *static_cast<T*>(record);
}
