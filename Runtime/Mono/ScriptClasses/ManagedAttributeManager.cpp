#include "Runtime/Mono/ScriptClasses/ManagedAttributeManager.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"

#include <cstring>
#include <new>

namespace
{
constinit ManagedAttributeManager* g_ManagedAttributeManager = nullptr;

// The call with the class's type object; null without the method.
ScriptingObjectPtr CallWithType(const ScriptingMethod& method, ScriptingClassPtr klass, ScriptingObjectPtr& exception)
{
    exception = nullptr;
    if (method.IsNull())
        return nullptr;
    ManagedMethodCall call;
    call.Init(method);
    call.arguments.AddObject(ScriptingClassGetTypeObject(klass));
    return call.Invoke(exception);
}
} // namespace

ScriptingClassPtr ManagedAttributeManager::GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass) const
{
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr type =
        CallWithType(GetCoreManagedClasses().attributeHelperEngine_GetParentTypeDisallowingMultipleInclusion, klass, exception);
    return type != nullptr ? ScriptingClassFromReflectionType(type) : nullptr;
}

ScriptingArrayPtr ManagedAttributeManager::GetRequiredComponents(ScriptingClassPtr klass) const
{
    ScriptingObjectPtr exception = nullptr;
    return CallWithType(GetCoreManagedClasses().attributeHelperEngine_GetRequiredComponents, klass, exception);
}

int32_t ManagedAttributeManager::GetDefaultExecutionOrderFor(ScriptingClassPtr klass) const
{
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr boxed = CallWithType(GetCoreManagedClasses().attributeHelperEngine_GetDefaultExecutionOrderFor, klass, exception);
    if (boxed == nullptr)
        return 0;
    int32_t order = 0;
    memcpy(&order, ScriptingObjectUnbox(boxed), sizeof(order));
    return order;
}

ManagedAttributeManager* GetManagedAttributeManager()
{
    return g_ManagedAttributeManager;
}

void CreateManagedAttributeManager()
{
    if (g_ManagedAttributeManager != nullptr)
        return;
    void* storage = NewWithLabel(sizeof(ManagedAttributeManager), kMemManagedAttributeManager, 16, __FILE__, __LINE__);
    if (storage != nullptr)
        g_ManagedAttributeManager = new (storage) ManagedAttributeManager();
}

void DestroyManagedAttributeManager()
{
    ManagedAttributeManager* manager = g_ManagedAttributeManager;
    g_ManagedAttributeManager = nullptr;
    if (manager != nullptr)
        DeleteWithLabel(manager, kMemManagedAttributeManager);
}
