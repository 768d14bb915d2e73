// The natives of the managed classes AssetBundle, AssetBundleRequest, AssetBundleCreateRequest and
// AssetBundleManifest: each checks its arguments, calls the bundle loads, the bundle's own queries
// and asset loads or the manifest's queries, and turns the result into managed objects. Nothing is
// kept here. A request's native operation lies in the managed AsyncOperation's m_Ptr, whose
// position is asked of the runtime.
//
// Main thread, like every script; synchronous loads and the wait of a create request occupy it
// until the work is done.

#include "Runtime/AssetBundles/Loading/AssetBundleLoadAssetOperation.h"
#include "Runtime/AssetBundles/Loading/AssetBundleLoadOperation.h"
#include "Runtime/AssetBundles/Loading/AssetBundleUnload.h"
#include "Runtime/AssetBundles/Manager/AssetBundle.h"
#include "Runtime/AssetBundles/Manager/AssetBundleManifest.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ObjectBindings/SceneManagerBindings.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char* const kStreamedSceneBundleMessage = "This method cannot be used on a streamed scene AssetBundle.";
const char* const kRequestMessage = "GetRef";

// --- Managed values ------------------------------------------------------------------------------

template<class Strings>
ScriptingObject* NewStringArray(const Strings& strings)
{
    ScriptingArrayPtr array =
        CreateScriptingArray(GetMonoRuntimeFunctions().mono_get_string_class(), int32_t(sizeof(void*)), strings.size());
    for (size_t i = 0; array != nullptr && i < strings.size(); ++i)
        SetScriptingArrayElementRef(array, i, ScriptingStringNewLength(strings[i].data(), strings[i].size()));
    return array;
}

ScriptingObject* NewObjectArray(const dynamic_array<Object*>& objects)
{
    ScriptingArrayPtr array = CreateScriptingArray(GetCoreManagedClasses().object, int32_t(sizeof(void*)), objects.size());
    for (size_t i = 0; array != nullptr && i < objects.size(); ++i)
        SetScriptingArrayElementRef(array, i, GetManagedWrapper(objects[i]));
    return array;
}

ScriptingObject* WrapperOfBundle(AssetBundle* bundle)
{
    return bundle != nullptr ? GetManagedWrapper(bundle) : nullptr;
}

MonoClass* ClassOfType(ScriptingObject* type)
{
    return type != nullptr ? ScriptingClassFromReflectionType(type) : nullptr;
}

// --- Requests ------------------------------------------------------------------------------------

template<class Operation>
Operation& RequestOrRaise(ScriptingObject* request)
{
    AsyncOperation* operation = GetManagedAsyncOperation(request);
    if (operation == nullptr)
        RaiseNullReferenceException("%s", kRequestMessage);
    return *static_cast<Operation*>(operation);
}

// --- Bundle arguments ----------------------------------------------------------------------------

AssetBundle* BundleOf(ScriptingObject* self)
{
    return static_cast<AssetBundle*>(GetScriptingObjectNativePointer(self));
}

// The checks of the name-based loads before the name is converted.
AssetBundle& LoadableBundleOrRaise(ScriptingObject* self)
{
    AssetBundle& bundle = NativeObjectOrRaise<AssetBundle>(self);
    if (bundle.m_IsStreamedSceneAssetBundle)
        RaiseInvalidOperationException("%s", kStreamedSceneBundleMessage);
    return bundle;
}

AssetBundleManifest* ManifestOf(ScriptingObject* self)
{
    return static_cast<AssetBundleManifest*>(GetScriptingObjectNativePointer(self));
}

// The name string lives in its own scope so that it is destroyed before the exception is raised.
ScriptingObject* DependencyNamesOf(ScriptingObject* self, ScriptingObject* assetBundleName,
                                   void (AssetBundleManifest::*collect)(const char*, AssetBundleNameList&))
{
    AssetBundleManifest* manifest = nullptr;
    ScriptingObject* array = nullptr;
    {
        const std::string name = ScriptingStringToUtf8(assetBundleName);
        manifest = ManifestOf(self);
        if (manifest != nullptr)
        {
            AssetBundleNameList names;
            (manifest->*collect)(name.c_str(), names);
            array = NewStringArray(names);
        }
    }
    if (manifest == nullptr)
        RaiseNullReferenceExceptionEmpty();
    return array;
}
} // namespace

// --- AssetBundle ---------------------------------------------------------------------------------

ScriptingObject* AssetBundle_CUSTOM_LoadFromFileAsync(ScriptingObject* path, uint32_t crc, uint64_t offset)
{
    AssetBundleLoadFromFileOperation* operation =
        LoadAssetBundleFromFileAsync(ScriptingStringToUtf8(path).c_str(), crc, offset);
    return NewManagedAsyncOperation(operation, GetCoreManagedClasses().assetBundleCreateRequest);
}

ScriptingObject* AssetBundle_CUSTOM_LoadFromFile(ScriptingObject* path, uint32_t crc, uint64_t offset)
{
    AssetBundle* bundle = LoadAssetBundleFromFile(ScriptingStringToUtf8(path).c_str(), crc, offset);
    return WrapperOfBundle(bundle);
}

ScriptingObject* AssetBundle_CUSTOM_LoadFromMemoryAsync(ScriptingObject* binary, uint32_t crc)
{
    if (binary == nullptr)
        return nullptr;
    const uintptr_t size = GetScriptingArraySize(binary);
    AssetBundleLoadFromMemoryOperation* operation =
        LoadAssetBundleFromMemoryAsync(size > 0 ? GetScriptingArrayFirstElementPtr(binary) : nullptr, size, crc);
    return NewManagedAsyncOperation(operation, GetCoreManagedClasses().assetBundleCreateRequest);
}

ScriptingObject* AssetBundle_CUSTOM_LoadFromMemory(ScriptingObject* binary, uint32_t crc)
{
    if (binary == nullptr)
        return nullptr;
    const uintptr_t size = GetScriptingArraySize(binary);
    AssetBundle* bundle =
        LoadAssetBundleFromMemory(size > 0 ? GetScriptingArrayFirstElementPtr(binary) : nullptr, size, crc);
    return WrapperOfBundle(bundle);
}

ScriptingObject* AssetBundle_Get_Custom_PropMainAsset(AssetBundle& self)
{
    return GetManagedWrapper(self.GetMainAsset());
}

bool AssetBundle_Get_Custom_PropIsStreamedSceneAssetBundle(AssetBundle& self)
{
    return self.m_IsStreamedSceneAssetBundle;
}

bool AssetBundle_CUSTOM_Contains(ScriptingObject* self, ScriptingObject* name)
{
    // The name is converted before self is tested; the text is gone before a raise.
    bool found = false;
    AssetBundle* bundle = nullptr;
    {
        const std::string text = ScriptingStringToUtf8(name);
        bundle = BundleOf(self);
        if (bundle != nullptr)
        {
            AssetBundle::Range range = bundle->FindAssetRange(text.c_str());
            found = range.first != range.second;
        }
    }
    if (bundle == nullptr)
        RaiseNullReferenceExceptionEmpty();
    return found;
}

ScriptingObject* AssetBundle_CUSTOM_LoadAsset_Internal(ScriptingObject* self, ScriptingObject* name, ScriptingObject* type)
{
    LoadableBundleOrRaise(self);
    Object* asset = nullptr;
    AssetBundle* bundle = nullptr;
    {
        const std::string text = ScriptingStringToUtf8(name);
        bundle = BundleOf(self);
        if (bundle != nullptr)
            asset = bundle->LoadAsset(text.c_str(), ClassOfType(type));
    }
    if (bundle == nullptr)
        RaiseNullReferenceExceptionEmpty();
    return GetManagedWrapper(asset);
}

ScriptingObject* AssetBundle_CUSTOM_LoadAssetAsync_Internal(ScriptingObject* self, ScriptingObject* name,
                                                           ScriptingObject* type)
{
    LoadableBundleOrRaise(self);
    AssetBundleLoadAssetOperation* operation = nullptr;
    {
        const std::string text = ScriptingStringToUtf8(name);
        if (AssetBundle* bundle = BundleOf(self))
            operation = AssetBundleLoadAssetOperation::Create(*bundle, text.c_str(), ClassOfType(type), false, kMemFile);
    }
    if (operation == nullptr)
        RaiseNullReferenceExceptionEmpty();
    return NewManagedAsyncOperation(operation, GetCoreManagedClasses().assetBundleRequest);
}

ScriptingObject* AssetBundle_CUSTOM_LoadAssetWithSubAssets_Internal(ScriptingObject* self, ScriptingObject* name,
                                                                   ScriptingObject* type)
{
    LoadableBundleOrRaise(self);
    ScriptingObject* array = nullptr;
    AssetBundle* bundle = nullptr;
    {
        const std::string text = ScriptingStringToUtf8(name);
        bundle = BundleOf(self);
        if (bundle != nullptr)
        {
            dynamic_array<Object*> objects(kMemTempAlloc);
            bundle->LoadAssetWithSubAssets(text.c_str(), ClassOfType(type), objects);
            array = NewObjectArray(objects);
        }
    }
    if (bundle == nullptr)
        RaiseNullReferenceExceptionEmpty();
    return array;
}

ScriptingObject* AssetBundle_CUSTOM_LoadAssetWithSubAssetsAsync_Internal(ScriptingObject* self, ScriptingObject* name,
                                                                        ScriptingObject* type)
{
    LoadableBundleOrRaise(self);
    AssetBundleLoadAssetOperation* operation = nullptr;
    {
        const std::string text = ScriptingStringToUtf8(name);
        if (AssetBundle* bundle = BundleOf(self))
            operation = AssetBundleLoadAssetOperation::Create(*bundle, text.c_str(), ClassOfType(type), true, kMemFile);
    }
    if (operation == nullptr)
        RaiseNullReferenceExceptionEmpty();
    return NewManagedAsyncOperation(operation, GetCoreManagedClasses().assetBundleRequest);
}

ScriptingObject* AssetBundle_CUSTOM_GetAllAssetNames(AssetBundle& self)
{
    std::vector<std::string> names;
    self.GetAllAssetNames(names);
    return NewStringArray(names);
}

ScriptingObject* AssetBundle_CUSTOM_GetAllScenePaths(AssetBundle& self)
{
    std::vector<std::string> paths;
    self.GetAllScenePaths(paths);
    return NewStringArray(paths);
}

void AssetBundle_CUSTOM_Unload(AssetBundle& self, uint8_t unloadAllLoadedObjects)
{
    UnloadAssetBundle(&self, unloadAllLoadedObjects != 0);
}

// The loads of the former interface: kept so that old scripts bind, answering null for anything.
ScriptingObject* AssetBundle_CUSTOM_Load(ScriptingObject* self, ScriptingObject* name, ScriptingObject* type)
{
    (void)self, (void)name, (void)type;
    return nullptr;
}

ScriptingObject* AssetBundle_CUSTOM_LoadAsync(ScriptingObject* self, ScriptingObject* name, ScriptingObject* type)
{
    (void)self, (void)name, (void)type;
    return nullptr;
}

ScriptingObject* AssetBundle_CUSTOM_LoadAll(ScriptingObject* self, ScriptingObject* type)
{
    (void)self, (void)type;
    return nullptr;
}

// --- AssetBundleRequest and AssetBundleCreateRequest ---------------------------------------------

ScriptingObject* AssetBundleRequest_Get_Custom_PropAsset(ScriptingObject* self)
{
    return GetManagedWrapper(RequestOrRaise<AssetBundleLoadAssetOperation>(self).GetAsset());
}

ScriptingObject* AssetBundleRequest_Get_Custom_PropAllAssets(ScriptingObject* self)
{
    AssetBundleLoadAssetOperation& operation = RequestOrRaise<AssetBundleLoadAssetOperation>(self);
    dynamic_array<Object*> objects(kMemTempAlloc);
    operation.GetAllAssets(objects);
    return NewObjectArray(objects);
}

ScriptingObject* AssetBundleCreateRequest_Get_Custom_PropAssetBundle(ScriptingObject* self)
{
    AssetBundleLoadOperation* operation = &RequestOrRaise<AssetBundleLoadOperation>(self);
    while (!operation->IsDone())
    {
        GetPreloadManager().UpdateLoading();
        operation = &RequestOrRaise<AssetBundleLoadOperation>(self);
    }
    return GetManagedWrapperFromInstanceID(operation->GetAssetBundleInstanceID());
}

void AssetBundleCreateRequest_CUSTOM_DisableCompatibilityChecks(ScriptingObject* self)
{
    RequestOrRaise<AssetBundleLoadOperation>(self).DisableCompatibilityChecks();
}

// --- AssetBundleManifest -------------------------------------------------------------------------

ScriptingObject* AssetBundleManifest_CUSTOM_GetAllAssetBundles(AssetBundleManifest& self)
{
    AssetBundleNameList names;
    self.GetAllAssetBundles(names);
    return NewStringArray(names);
}

ScriptingObject* AssetBundleManifest_CUSTOM_GetAllAssetBundlesWithVariant(AssetBundleManifest& self)
{
    AssetBundleNameList names;
    self.GetAllAssetBundlesWithVariant(names);
    return NewStringArray(names);
}

void AssetBundleManifest_CUSTOM_INTERNAL_CALL_GetAssetBundleHash(ScriptingObject* self, ScriptingObject* assetBundleName,
                                                                 Hash128* value)
{
    AssetBundleManifest* manifest = nullptr;
    {
        const std::string name = ScriptingStringToUtf8(assetBundleName);
        manifest = ManifestOf(self);
        if (manifest != nullptr)
        {
            const Hash128 hash = manifest->GetAssetBundleHash(name.c_str());
            std::memcpy(value, &hash, sizeof(hash));
        }
    }
    if (manifest == nullptr)
        RaiseNullReferenceExceptionEmpty();
}

ScriptingObject* AssetBundleManifest_CUSTOM_GetDirectDependencies(ScriptingObject* self, ScriptingObject* assetBundleName)
{
    return DependencyNamesOf(self, assetBundleName, &AssetBundleManifest::GetDirectDependencies);
}

ScriptingObject* AssetBundleManifest_CUSTOM_GetAllDependencies(ScriptingObject* self, ScriptingObject* assetBundleName)
{
    return DependencyNamesOf(self, assetBundleName, &AssetBundleManifest::GetAllDependencies);
}
