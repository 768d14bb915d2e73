#include "Runtime/Mono/ObjectBindings/ScriptableObjectBindings.h"

#include "Runtime/Mono/ObjectBindings/ObjectLifetime.h"
#include "Runtime/Mono/ScriptableObjectBindingFunctions.h"

void InstallScriptableObjectBindingFunctions()
{
    ScriptableObjectBindingFunctions& functions = GetScriptableObjectBindingFunctions();
    functions.createFromName = &CreateScriptableObjectFromName;
    functions.createFromType = &CreateScriptableObjectFromType;
    functions.createForManagedObject = &CreateScriptableObjectForManagedObject;
}
