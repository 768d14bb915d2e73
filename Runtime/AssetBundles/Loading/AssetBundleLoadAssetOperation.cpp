#include "Runtime/AssetBundles/Loading/AssetBundleLoadAssetOperation.h"

#include "Runtime/AssetBundles/Manager/AssetBundle.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/Utilities/StringUtilities.h"

namespace
{
const char* const kBundleGoneFormat = "AssetBundleRequest won't complete. Asset bundle %s was already unloaded.";
} // namespace

AssetBundleLoadAssetOperation::AssetBundleLoadAssetOperation(MemoryLabel label)
    : ObjectLoadOperation(label), m_AssetBundleInstanceID(0), m_Type(nullptr), m_MatchingAssets(kMemDynamicArray),
      m_ObjectsToLoad(kMemThread), m_AlreadyLoadedObjects(kMemDynamicArray)
{
}

AssetBundleLoadAssetOperation::~AssetBundleLoadAssetOperation()
{
    if (AssetBundleManager* registry = GetAssetBundleManagerIfExists())
        registry->RemovePendingRequest(this);
}

AssetBundleLoadAssetOperation* AssetBundleLoadAssetOperation::Create(AssetBundle& bundle, const char* name,
                                                                     MonoClass* type, bool withSubAssets,
                                                                     MemoryLabel label)
{
    AssetBundleLoadAssetOperation* request = ZANTH_NEW(AssetBundleLoadAssetOperation, label)(label);
    request->m_AssetBundleInstanceID = bundle.GetInstanceID();
    request->m_BundleName = bundle.m_AssetBundleName;
    request->m_AssetName = name != nullptr ? name : "";
    request->m_Type = type;
    if (AssetBundleManager* registry = GetAssetBundleManagerIfExists())
        registry->AddPendingRequest(request);

    Object* inMemory = Object::FindByInstanceIDLocked(request->m_AssetBundleInstanceID, true);
    if (inMemory != nullptr && inMemory->IsDerivedFrom(g_AssetBundleClassRecord))
    {
        AssetBundleAssetSelection selection;
        const AssetBundle::Range range =
            request->m_AssetName.empty() ? bundle.GetAllAssetsRange() : bundle.FindAssetRange(request->m_AssetName.c_str());
        SelectAssetBundleAssets(bundle, range, type, !withSubAssets, selection);
        request->m_MatchingAssets.assign(selection.matching.begin(), selection.matching.end());
        request->m_ObjectsToLoad.assign(selection.toLoad.begin(), selection.toLoad.end());
        request->m_AlreadyLoadedObjects.assign(selection.alreadyLoaded.begin(), selection.alreadyLoaded.end());
    }
    else
    {
        const std::string message = FormatString(kBundleGoneFormat, request->m_BundleName.c_str());
        EmitLogMessage(message.c_str(), 0, "", 0, kLogModeWarning, 0, 0, 0);
    }

    if (!request->m_ObjectsToLoad.empty())
        GetPreloadManager().QueueOperation(request);
    else
    {
        request->SetProgress(1.0f);
        request->SetState(kStateExecuted);
        request->SetState(kStateDone);
    }
    return request;
}

void AssetBundleLoadAssetOperation::ExpandLists(dynamic_array<int32_t>& toLoad)
{
    dynamic_array<int32_t> loaded(kMemTempAlloc);
    {
        Mutex::AutoLock lock(m_ListsLock);
        toLoad.assign(m_ObjectsToLoad.begin(), m_ObjectsToLoad.end());
        loaded.assign(m_AlreadyLoadedObjects.begin(), m_AlreadyLoadedObjects.end());
    }
    // The registry's reader lock is taken outside the request's lock.
    if (AssetBundleManager* registry = GetAssetBundleManagerIfExists())
    {
        registry->ExpandRequestObjects(m_AssetBundleInstanceID, toLoad);
        registry->ExpandRequestObjects(m_AssetBundleInstanceID, loaded);
    }
    Mutex::AutoLock lock(m_ListsLock);
    m_ObjectsToLoad.assign(toLoad.begin(), toLoad.end());
    m_AlreadyLoadedObjects.assign(loaded.begin(), loaded.end());
}

void AssetBundleLoadAssetOperation::Execute()
{
    dynamic_array<int32_t> toLoad(kMemTempAlloc);
    ExpandLists(toLoad);
    GetInstanceIDs().assign(toLoad.begin(), toLoad.end());
    ObjectLoadOperation::Execute();
}

void AssetBundleLoadAssetOperation::AppendRequestObjects(dynamic_array<int32_t>& instanceIDs) const
{
    Mutex::AutoLock lock(m_ListsLock);
    for (int32_t id : m_ObjectsToLoad)
        instanceIDs.push_back(id);
    for (int32_t id : m_AlreadyLoadedObjects)
        instanceIDs.push_back(id);
}

void AssetBundleLoadAssetOperation::CollectResults(dynamic_array<Object*>& objects, bool firstOnly)
{
    objects.clear();
    if (!IsDone())
    {
        dynamic_array<int32_t> toLoad(kMemTempAlloc);
        ExpandLists(toLoad);
        for (int32_t id : toLoad)
        {
            if (id != 0 && Object::FindByInstanceIDLocked(id, true) == nullptr)
                Object::FindByInstanceID(id);
        }
    }
    for (int32_t asset : m_MatchingAssets)
    {
        Object* object = Object::FindByInstanceID(asset);
        if (!AssetBundleObjectFitsType(object, m_Type))
            continue;
        objects.push_back(object);
        if (firstOnly)
            return;
    }
}

Object* AssetBundleLoadAssetOperation::GetAsset()
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    CollectResults(objects, true);
    return objects.empty() ? nullptr : objects[0];
}

void AssetBundleLoadAssetOperation::GetAllAssets(dynamic_array<Object*>& objects)
{
    CollectResults(objects, false);
}
