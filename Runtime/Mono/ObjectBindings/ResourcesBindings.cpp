// The natives of the managed class Resources: assets by path from the ResourceManager's container
// (at once, or as a request for the loading thread), built-in resources by type and name, the
// unloading of single assets and of everything unused, and the search of every loaded object of a
// type. A type argument is a managed System.Type; an object matches when its wrapper's class
// derives from it, or, for a game object, when one of its own components does.
//
// Raising skips native destructors, so every argument that can be refused is checked before any
// string or list is made.
//
// Main thread, like every script; requests and the unused-asset unload run on the loading thread.

#include "Runtime/Mono/ObjectBindings/ComponentSearch.h"
#include "Runtime/Mono/ObjectBindings/ObjectLifetime.h"
#include "Runtime/Mono/ObjectBindings/SceneManagerBindings.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/SceneManager/ObjectLoadOperation.h"
#include "Runtime/SceneManager/Resources/BuiltinResources.h"
#include "Runtime/SceneManager/Resources/ResourceManager.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace
{
// The texts of the resource bindings, kept together: scripts match them.
namespace ResourceBindingMessages
{
constexpr const char* kNullType = "(null)";
constexpr const char* kNullPath = "Input path is null.";
constexpr const char* kInvalidPath = "Invalid path";
} // namespace ResourceBindingMessages

constexpr const char* kRequestPathFieldName = "m_Path";
constexpr const char* kRequestTypeFieldName = "m_Type";

// Scripts may write Windows separators.
std::string ResourcePath(ScriptingObject* path)
{
    std::string text = ScriptingStringToUtf8(path);
    for (char& c : text)
    {
        if (c == '\\')
            c = '/';
    }
    return text;
}

char FoldAsciiCase(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The entry's path starts with the query (ASCII case folded) and the query ends there at a folder
// boundary: "textures" takes "textures" and "textures/wood" but not "textures2".
bool EntryIsBelowQuery(const InlineString& entryPath, const std::string& query)
{
    const size_t n = query.size();
    if (entryPath.size() < n)
        return false;
    const char* entry = entryPath.c_str();
    for (size_t i = 0; i < n; ++i)
    {
        if (FoldAsciiCase(entry[i]) != FoldAsciiCase(query[i]))
            return false;
    }
    return n == 0 || entryPath.size() == n || entry[n] == '/' || query[n - 1] == '/';
}

// Load's steps for one entry: the object (read from its file when absent) with its dependencies,
// and its wrapper when that is of the type, else the game object's own first component of the
// type. Null when the entry gives nothing of the type.
Object* MatchOfEntry(ResourceManager& resources, int32_t instanceID, ScriptingObject* type, ScriptingClassPtr requested,
                     ScriptingObjectPtr& wrapper)
{
    wrapper = nullptr;
    if (instanceID == 0)
        return nullptr;
    // Objects made at run time have ids the file reader refuses, so the table comes first.
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    if (object == nullptr)
        return nullptr;
    resources.PreloadDependencies(instanceID);
    ScriptingObjectPtr own = GetManagedWrapper(object);
    if (own == nullptr)
        return nullptr;
    if (requested != nullptr && ScriptingClassIsSubclassOf(ScriptingObjectGetClass(own), requested))
    {
        wrapper = own;
        return object;
    }
    if (!object->IsDerivedFrom(g_GameObjectClassRecord))
        return nullptr;
    ScriptingObjectPtr component = GetComponentByManagedType(static_cast<GameObject&>(*object), type);
    if (component == nullptr)
        return nullptr;
    wrapper = component;
    return GetScriptingObjectNativePointer(component);
}

ScriptingObject* LoadFirstMatch(ScriptingObject* path, ScriptingObject* type)
{
    ResourceManager* resources = GetResourceManagerPtr();
    if (resources == nullptr)
        return nullptr;
    const ScriptingClassPtr requested = ScriptingClassFromReflectionType(type);
    const std::string key = ResourcePath(path);
    const ResourceManager::range found = resources->GetPathRange(key);
    for (ResourceManager::const_iterator entry = found.first; entry != found.second; ++entry)
    {
        ScriptingObjectPtr wrapper = nullptr;
        if (MatchOfEntry(*resources, entry->object.instanceID, type, requested, wrapper) != nullptr)
            return wrapper;
    }
    return nullptr;
}

ScriptingObject* LoadEveryMatch(ScriptingObject* path, ScriptingObject* type)
{
    dynamic_array<int32_t> matches(kMemTempAlloc);
    if (ResourceManager* resources = GetResourceManagerPtr())
    {
        const ScriptingClassPtr requested = ScriptingClassFromReflectionType(type);
        const std::string query = ResourcePath(path);
        const ResourceManager::range all = resources->GetAll();
        for (ResourceManager::const_iterator entry = all.first; entry != all.second; ++entry)
        {
            if (!EntryIsBelowQuery(entry->path, query))
                continue;
            ScriptingObjectPtr wrapper = nullptr;
            if (Object* match = MatchOfEntry(*resources, entry->object.instanceID, type, requested, wrapper))
                matches.push_back(match->GetInstanceID());
        }
    }
    ScriptingArrayPtr array =
        CreateScriptingArray(GetCoreManagedClasses().object, sizeof(ScriptingObjectPtr), matches.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < matches.size(); ++i)
        SetScriptingArrayElementRef(array, i, GetManagedWrapperFromInstanceID(matches[i]));
    return array;
}

void StoreReferenceField(ScriptingObjectPtr object, const char* fieldName, ScriptingObjectPtr value)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldByName(ScriptingObjectGetClass(object), fieldName);
    if (field != nullptr)
        ScriptingStoreReference(reinterpret_cast<char*>(object) + ScriptingFieldGetOffset(field), value);
}

bool IsEmptyString(ScriptingObject* text)
{
    return text == nullptr || ScriptingStringLength(text) == 0;
}
} // namespace

ScriptingObject* Resources_CUSTOM_Load(ScriptingObject* path, ScriptingObject* systemTypeInstance)
{
    if (systemTypeInstance == nullptr)
        RaiseNullReferenceException("%s", ResourceBindingMessages::kNullType);
    WaitBeforeResourcesAnswer();
    return LoadFirstMatch(path, systemTypeInstance);
}

ScriptingObject* Resources_CUSTOM_LoadAll(ScriptingObject* path, ScriptingObject* systemTypeInstance)
{
    if (path == nullptr)
        RaiseArgumentException("%s", ResourceBindingMessages::kNullPath);
    if (systemTypeInstance == nullptr)
        RaiseNullReferenceException("%s", ResourceBindingMessages::kNullType);
    WaitBeforeResourcesAnswer();
    return LoadEveryMatch(path, systemTypeInstance);
}

// Nothing is checked: the request answers its asset later through Load.
ScriptingObject* Resources_CUSTOM_LoadAsync(ScriptingObject* path, ScriptingObject* type)
{
    ResourceRequest* request = LoadResourceAsync(ResourcePath(path).c_str(), kMemResource);
    ScriptingObjectPtr managed = NewManagedAsyncOperation(request, GetCoreManagedClasses().resourceRequest);
    if (managed != nullptr)
    {
        StoreReferenceField(managed, kRequestPathFieldName, path);
        StoreReferenceField(managed, kRequestTypeFieldName, type);
    }
    return managed;
}

ScriptingObject* Resources_CUSTOM_GetBuiltinResource(ScriptingObject* type, ScriptingObject* path)
{
    if (type == nullptr)
        RaiseNullReferenceException("%s", ResourceBindingMessages::kNullType);
    if (IsEmptyString(path))
        RaiseArgumentException("%s", ResourceBindingMessages::kInvalidPath);
    return ScriptingGetBuiltinResource(type, ScriptingStringToUtf8(path).c_str());
}

// Never raises: a null or destroyed object does nothing, a refused one is logged.
void Resources_CUSTOM_UnloadAsset(ScriptingObject* assetToUnload)
{
    UnloadAssetFromScript(GetScriptingObjectNativePointer(assetToUnload));
}

// The same operation a replacing scene load queues, with the script references counted.
ScriptingObject* Resources_CUSTOM_UnloadUnusedAssets()
{
    UnloadUnusedAssetsOperation* operation =
        ZANTH_NEW(UnloadUnusedAssetsOperation, kMemSceneManager)(kMemSceneManager, true);
    return NewManagedAsyncOperation(operation, GetCoreManagedClasses().asyncOperation);
}

ScriptingObject* Resources_CUSTOM_FindObjectsOfTypeAll(ScriptingObject* type)
{
    return FindAllObjectsOfType(type, kFindObjectsIncludingHidden);
}
