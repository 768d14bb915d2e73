// The natives of ZanthEngine.ScriptableObject (area 1): creation goes to what the object bindings
// install (Runtime/Mono/ScriptableObjectBindingFunctions.h); SetDirty only checks its object, as
// nothing in a player records changes to assets.
#include "Runtime/Mono/ScriptableObjectBindingFunctions.h"

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"

#include <string>

namespace
{
constinit ScriptableObjectBindingFunctions g_ScriptableObjectBindingFunctions = {nullptr, nullptr, nullptr};
}

ScriptableObjectBindingFunctions& GetScriptableObjectBindingFunctions()
{
    return g_ScriptableObjectBindingFunctions;
}

ScriptingObject* ScriptableObject_CUSTOM_CreateInstance(ScriptingObject* className)
{
    if (g_ScriptableObjectBindingFunctions.createFromName == nullptr)
        return nullptr;
    const std::string name = ScriptingStringToUtf8(className);
    return g_ScriptableObjectBindingFunctions.createFromName(name.c_str());
}

ScriptingObject* ScriptableObject_CUSTOM_CreateInstanceFromType(ScriptingObject* type)
{
    if (g_ScriptableObjectBindingFunctions.createFromType == nullptr)
        return nullptr;
    return g_ScriptableObjectBindingFunctions.createFromType(type, true);
}

void ScriptableObject_CUSTOM_Internal_CreateScriptableObject(ScriptingObject* self)
{
    if (self != nullptr && g_ScriptableObjectBindingFunctions.createForManagedObject != nullptr)
        g_ScriptableObjectBindingFunctions.createForManagedObject(self);
}

void ScriptableObject_CUSTOM_INTERNAL_CALL_SetDirty(ScriptingObject* self)
{
    if (self == nullptr || GetScriptingObjectNativePointer(self) == nullptr)
        RaiseNullReferenceExceptionEmpty();
}
