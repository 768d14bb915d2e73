#include "Runtime/BaseClasses/BuiltinResources.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <cstring>

namespace
{
const char* const kInvalidPathMessage = "Invalid path";
const char* const kNullTypeMessage = "(null)";

BuiltinResourceManager* g_BuiltinResourceManager = nullptr;

RuntimeInitCleanupRegistrar g_BuiltinResourceManagerRegistrar(&CreateBuiltinResourceManager,
                                                               &DestroyBuiltinResourceManager, 0, nullptr);

bool IsManagedClassOrSubclass(ScriptingClassPtr klass, ScriptingClassPtr requested)
{
    if (klass == nullptr || requested == nullptr)
        return false;
    if (klass == requested)
        return true;
    ScriptingObjectModelFunctions& scripting = GetScriptingObjectModelFunctions();
    return scripting.ScriptingClassIsSubclassOf != nullptr && scripting.ScriptingClassIsSubclassOf(klass, requested, false);
}
}

BuiltinResourceManager::BuiltinResourceManager() : m_Resources(kMemResource)
{
}

Object* BuiltinResourceManager::GetResource(const ClassRecord* type, const char* path) const
{
    if (type == nullptr || path == nullptr)
        return nullptr;
    for (const Resource& resource : m_Resources)
    {
        if (resource.name != path || resource.type == nullptr || !resource.type->IsDerivedFrom(*type))
            continue;
        return Object::FindByInstanceID(resource.instanceID);
    }
    return nullptr;
}

ScriptingObjectPtr BuiltinResourceManager::GetResourceForManagedType(ScriptingObjectPtr managedType,
                                                                     const char* path) const
{
    ScriptingObjectModelFunctions& scripting = GetScriptingObjectModelFunctions();
    if (path == nullptr || path[0] == '\0')
    {
        if (scripting.RaiseArgumentException != nullptr)
            scripting.RaiseArgumentException(kInvalidPathMessage);
        return nullptr;
    }
    if (scripting.ScriptingClassFromReflectionType == nullptr || scripting.NativeTypeForManagedClass == nullptr ||
        scripting.GetManagedWrapper == nullptr || scripting.ScriptingObjectGetClass == nullptr)
        return nullptr;
    ScriptingClassPtr requested = scripting.ScriptingClassFromReflectionType(managedType);
    Object* resource = GetResource(scripting.NativeTypeForManagedClass(requested), path);
    ScriptingObjectPtr wrapper = resource != nullptr ? scripting.GetManagedWrapper(resource) : nullptr;
    if (wrapper == nullptr)
        return nullptr;
    // The engine class found may stand for a base of the requested managed type.
    return IsManagedClassOrSubclass(scripting.ScriptingObjectGetClass(wrapper), requested) ? wrapper : nullptr;
}

void BuiltinResourceManager::RegisterResource(const char* name, Object& resource)
{
    m_Resources.push_back(Resource{name != nullptr ? name : "", resource.GetClassRecord(), resource.GetInstanceID()});
}

BuiltinResourceManager* GetBuiltinResourceManager()
{
    return g_BuiltinResourceManager;
}

void CreateBuiltinResourceManager(void*)
{
    if (g_BuiltinResourceManager == nullptr)
        g_BuiltinResourceManager = ZANTH_NEW(BuiltinResourceManager, kMemResource)();
}

void DestroyBuiltinResourceManager(void*)
{
    if (g_BuiltinResourceManager == nullptr)
        return;
    ZANTH_DELETE(g_BuiltinResourceManager, kMemResource);
    g_BuiltinResourceManager = nullptr;
}

ScriptingObjectPtr GetBuiltinResourceForManagedType(ScriptingObjectPtr managedType, const char* path)
{
    const BuiltinResourceManager* manager = GetBuiltinResourceManager();
    return manager != nullptr ? manager->GetResourceForManagedType(managedType, path) : nullptr;
}

ScriptingObjectPtr ScriptingGetBuiltinResource(ScriptingObjectPtr managedType, const char* path)
{
    if (managedType == nullptr)
    {
        ScriptingObjectModelFunctions& scripting = GetScriptingObjectModelFunctions();
        if (scripting.RaiseNullReferenceException != nullptr)
            scripting.RaiseNullReferenceException(kNullTypeMessage);
        return nullptr;
    }
    return GetBuiltinResourceForManagedType(managedType, path);
}
