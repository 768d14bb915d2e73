// Loading assets from a loaded bundle: which entries a managed type may fit (judged by the classes
// their files store, before anything is loaded), their preload slices loaded in the registry's
// order, and the objects whose managed wrappers are of the type.

#include "Runtime/AssetBundles/Manager/AssetBundle.h"
#include "Runtime/AssetBundles/Manager/AssetBundleManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mono/ScriptingObjectModel.h"

#include <algorithm>

namespace
{
bool ManagedClassFits(MonoClass* klass, MonoClass* type)
{
    const ScriptingObjectModelFunctions& scripting = GetScriptingObjectModelFunctions();
    return klass != nullptr && scripting.ScriptingClassIsSubclassOf != nullptr &&
           scripting.ScriptingClassIsSubclassOf(klass, type, false);
}

bool StoredClassFits(const ClassRecord* stored, MonoClass* type)
{
    if (type == nullptr)
        return true;
    const ScriptingObjectModelFunctions& scripting = GetScriptingObjectModelFunctions();
    MonoClass* klass = scripting.ManagedClassForNativeClass != nullptr ? scripting.ManagedClassForNativeClass(stored)
                                                                       : nullptr;
    return ManagedClassFits(klass, type);
}

bool IsInMemory(int32_t instanceID)
{
    return instanceID != 0 && Object::FindByInstanceIDLocked(instanceID, true) != nullptr;
}

void SortWithoutRepeats(dynamic_array<int32_t>& ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}
} // namespace

bool AssetBundleObjectFitsType(Object* object, MonoClass* type)
{
    if (object == nullptr)
        return false;
    if (type == nullptr)
        return true;
    const ScriptingObjectModelFunctions& scripting = GetScriptingObjectModelFunctions();
    if (scripting.GetManagedWrapper == nullptr || scripting.ScriptingObjectGetClass == nullptr)
        return false;
    ScriptingObjectPtr wrapper = scripting.GetManagedWrapper(object);
    return wrapper != nullptr && ManagedClassFits(scripting.ScriptingObjectGetClass(wrapper), type);
}

void SelectAssetBundleAssets(const AssetBundle& bundle, const AssetBundle::Range& range, MonoClass* type,
                             bool firstOnly, AssetBundleAssetSelection& selection)
{
    for (auto it = range.first; it != range.second; ++it)
    {
        const int32_t asset = it->second.asset.instanceID;
        const ClassRecord* stored = bundle.GetStoredClass(asset);
        if (stored == nullptr)
            continue;
        const bool fits = StoredClassFits(stored, type);
        // A script object's managed class is known only once it is loaded.
        if (!fits && !stored->IsDerivedFrom(g_MonoBehaviourClassRecord))
            continue;
        selection.matching.push_back(asset);
        bundle.CollectPreloadListForAsset(asset, IsInMemory(asset) ? selection.alreadyLoaded : selection.toLoad);
        if (fits && firstOnly)
            break;
    }
    SortWithoutRepeats(selection.toLoad);
}

void LoadPreloadObjects(AssetBundle& bundle, dynamic_array<int32_t>& instanceIDs)
{
    if (AssetBundleManager* registry = GetAssetBundleManagerIfExists())
        registry->CollectPreloadObjects(&bundle, bundle.m_Dependencies, instanceIDs, false);
    for (int32_t instanceID : instanceIDs)
    {
        if (instanceID != 0 && !IsInMemory(instanceID))
            Object::FindByInstanceID(instanceID);
    }
}

void AssetBundle::LoadAssetWithSubAssets(const char* name, MonoClass* type, dynamic_array<Object*>& objects)
{
    const bool all = name == nullptr || *name == 0;
    AssetBundleAssetSelection selection;
    SelectAssetBundleAssets(*this, all ? GetAllAssetsRange() : FindAssetRange(name), type, false, selection);
    LoadPreloadObjects(*this, selection.toLoad);
    for (int32_t asset : selection.matching)
    {
        Object* object = Object::FindByInstanceID(asset);
        if (AssetBundleObjectFitsType(object, type))
            objects.push_back(object);
    }
}

Object* AssetBundle::LoadAsset(const char* name, MonoClass* type)
{
    AssetBundleAssetSelection selection;
    SelectAssetBundleAssets(*this, FindAssetRange(name != nullptr ? name : ""), type, true, selection);
    LoadPreloadObjects(*this, selection.toLoad);
    for (int32_t asset : selection.matching)
    {
        Object* object = Object::FindByInstanceID(asset);
        if (AssetBundleObjectFitsType(object, type))
            return object;
    }
    return nullptr;
}

Object* AssetBundle::GetMainAsset()
{
    const int32_t asset = m_MainAsset.asset.instanceID;
    if (asset == 0)
        return nullptr;
    if (IsInMemory(asset))
        return Object::FindByInstanceIDLocked(asset, true);
    // The slice of the main asset, clipped to the table like every other slice.
    dynamic_array<int32_t> slice(kMemTempAlloc);
    const int64_t tableSize = static_cast<int64_t>(m_PreloadTable.size());
    const int64_t first = std::max<int64_t>(0, m_MainAsset.preloadIndex);
    const int64_t end = std::min<int64_t>(tableSize, static_cast<int64_t>(m_MainAsset.preloadIndex) +
                                                         std::max<int32_t>(0, m_MainAsset.preloadSize));
    for (int64_t i = first; i < end; ++i)
        slice.push_back(m_PreloadTable[static_cast<size_t>(i)].instanceID);
    LoadPreloadObjects(*this, slice);
    return Object::FindByInstanceID(asset);
}

void AssetBundle::GetAllAssetNames(std::vector<std::string>& names) const
{
    if (m_IsStreamedSceneAssetBundle)
        return;
    for (const auto& entry : m_Container)
    {
        if (!names.empty() && names.back() == entry.first.c_str())
            continue;
        names.emplace_back(entry.first.c_str());
    }
}

void AssetBundle::GetAllScenePaths(std::vector<std::string>& paths) const
{
    if (!m_IsStreamedSceneAssetBundle)
        return;
    for (const auto& entry : m_Container)
        paths.emplace_back(entry.first.c_str());
}
