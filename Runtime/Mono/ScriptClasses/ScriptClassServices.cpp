#include "Runtime/Mono/ScriptClasses/ScriptClassServices.h"

#include "Runtime/Mono/ScriptClasses/ManagedAttributeManager.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjectModel.h"

namespace
{
ScriptingClassPtr SingleInstanceScriptClass(ScriptingClassPtr klass)
{
    const ManagedAttributeManager* manager = GetManagedAttributeManager();
    return manager != nullptr ? manager->GetParentTypeDisallowingMultipleInclusion(klass) : nullptr;
}

size_t RequiredComponentTypes(ScriptingClassPtr klass, ScriptingClassPtr* out, size_t capacity)
{
    const ManagedAttributeManager* manager = GetManagedAttributeManager();
    ScriptingArrayPtr types = manager != nullptr ? manager->GetRequiredComponents(klass) : nullptr;
    const size_t count = GetScriptingArraySize(types);
    for (size_t i = 0; i < count && i < capacity; ++i)
        out[i] = ScriptingClassFromReflectionType(GetScriptingArrayElementRef(types, i));
    return count;
}
} // namespace

void InstallScriptClassObjectModelServices()
{
    ScriptingObjectModelFunctions& functions = GetScriptingObjectModelFunctions();
    functions.ManagedClassForNativeClass = ManagedClassForNativeType;
    functions.NativeTypeForManagedClass = NativeTypeForManagedClass;
    functions.GetManagedWrapper = GetManagedWrapper;
    functions.GetSingleInstanceScriptClass = SingleInstanceScriptClass;
    functions.GetRequireComponentTypes = RequiredComponentTypes;
}
