#pragma once
// What the bindings that start loading work share: the managed object that hands a native
// operation to scripts.
//
// Main thread.

#include "Runtime/Mono/ScriptingTypes.h"

class AsyncOperation;

// A new managed object of the class (AsyncOperation or a class derived from it) whose native
// pointer field m_Ptr holds the operation; the caller's reference passes to it. Null for a null
// operation; when the class or its field is missing the reference is released and null answered.
ScriptingObjectPtr NewManagedAsyncOperation(AsyncOperation* operation, ScriptingClassPtr klass);
