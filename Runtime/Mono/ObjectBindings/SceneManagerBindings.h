#pragma once
// What the bindings that start loading work share: the managed object that hands a native
// operation to scripts, and the operation it holds.
//
// Main thread.

#include "Runtime/Mono/ScriptingTypes.h"

class AsyncOperation;

// A new managed object of the class (AsyncOperation or a class derived from it) whose native
// pointer field m_Ptr holds the operation; the caller's reference passes to it. Null for a null
// operation; when the class or its field is missing the reference is released and null answered.
ScriptingObjectPtr NewManagedAsyncOperation(AsyncOperation* operation, ScriptingClassPtr klass);

// The operation a managed AsyncOperation (or an object of a derived class) holds; null for a null
// object or field, or when the class lacks the field.
AsyncOperation* GetManagedAsyncOperation(ScriptingObjectPtr managed);

// The same, taken out of the managed object: its field is cleared and the object's reference passes
// to the caller.
AsyncOperation* TakeManagedAsyncOperation(ScriptingObjectPtr managed);

// Hands the scene list the calls that raise the managed SceneManager's scene events
// ("Internal_SceneLoaded", "Internal_SceneUnloaded", "Internal_ActiveSceneChanged"). Main thread, at
// the scripting start-up, before the first scene loads; installing again is harmless.
void InstallSceneManagedCallbacks();
