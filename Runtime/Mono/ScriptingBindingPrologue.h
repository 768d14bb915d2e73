#pragma once
// What every binding does first with the engine objects it requires: a null wrapper, or one whose
// engine object is gone, raises NullReferenceException with an empty message and never returns.
// The generated entries of the natives areas call it for each `T&` parameter; a native that must
// validate another argument first calls it itself, after that validation.

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"

template <class T>
T& NativeObjectOrRaise(ScriptingObjectPtr wrapper)
{
    Object* native = GetScriptingObjectNativePointer(wrapper);
    if (native == nullptr)
        RaiseNullReferenceExceptionEmpty();
    // The wrapper's managed class stands for T or a class derived from it.
    return *static_cast<T*>(native);
}
