#include "Runtime/SceneManager/SceneLoadOperation.h"

#include "Runtime/AssetBundles/Manager/AssetBundleManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Player/SceneUnloading/SceneUnloading.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Startup/EngineCallbackLists.h"

#include <algorithm>

namespace
{
constinit CallbackList<float, float, float, float, const char*> g_SceneLoadTimingCallbacks;

// Classes of higher libraries, known here by their ids.
constexpr int32_t kAnimationClipClassID = 74;
constexpr int32_t kAudioClipClassID = 83;

const ClassRecord* ClassByID(int32_t classID)
{
    return FindClassByID(classID);
}

bool DerivesFrom(const ClassRecord* record, const ClassRecord* base)
{
    return record != nullptr && base != nullptr && record->IsDerivedFrom(*base);
}

// Assets of a level file that are not scene objects: they are integrated with the other assets and
// not woken with the scene. Besides the classes the loading operation integrates early, these are
// the objects such an asset reads as it wakes: a movie texture hands its audio clip to its decoder,
// a material builds its properties from its shader and a procedural material binds its package. An
// object held back with the scene objects is, at that moment, neither in the object table nor
// pending, and cannot be read again: the asset would wake without it for good.
bool IsSceneAssetClass(const ClassRecord* record)
{
    return DerivesFrom(record, &g_MaterialClassRecord) || DerivesFrom(record, &g_SpriteClassRecord) ||
           DerivesFrom(record, ClassByID(kAnimationClipClassID)) || DerivesFrom(record, &g_TextureClassRecord) ||
           DerivesFrom(record, &g_MeshClassRecord) || DerivesFrom(record, ClassByID(kAudioClipClassID)) ||
           DerivesFrom(record, &g_ShaderClassRecord) || DerivesFrom(record, &g_SubstanceArchiveClassRecord);
}
} // namespace

CallbackList<float, float, float, float, const char*>& GetSceneLoadTimingCallbacks()
{
    return g_SceneLoadTimingCallbacks;
}

SceneLoadOperation::SceneLoadOperation(MemoryLabel label, RuntimeScene& scene, const char* levelFile,
                                       SceneLoadKind kind, bool mustCompleteNextFrame)
    : ObjectLoadOperation(label), m_Scene(&scene), m_LevelFile(levelFile, kMemSceneManager),
      m_LoadedObjects(kMemSerialization), m_Kind(kind), m_AllowSceneActivation(true), m_HeldBack(false),
      m_MustCompleteNextFrame(mustCompleteNextFrame)
{
    scene.Retain();
}

SceneLoadOperation::~SceneLoadOperation()
{
    if (m_Scene != nullptr)
        m_Scene->Release();
}

void SceneLoadOperation::ReportTimings(float executeMs, float completeMs, float sliceMs, float totalMs)
{
    const std::string description = GetDescription();
    g_SceneLoadTimingCallbacks.Invoke(executeMs, completeMs, sliceMs, totalMs, description.c_str());
}

void SceneLoadOperation::Execute()
{
    const PreloadManagerHooks& hooks = GetPreloadManagerHooks();
    if (hooks.proceduralMaterialsPending != nullptr && hooks.updateProceduralMaterials != nullptr)
        hooks.updateProceduralMaterials(false);
    PersistentObjectManager* manager = GetPersistentObjectManager();
    if (manager == nullptr)
    {
        SetProgress(kLoadProgressScale);
        return;
    }
    const std::string levelFile(m_LevelFile.c_str());
    const std::string sharedAssets(m_Scene->sharedAssetsPath.c_str());

    // The preload list: the assets of the shared-assets file's PreloadData (a missing one lists none).
    dynamic_array<int32_t> preload(kMemTempAlloc);
    if (!sharedAssets.empty())
    {
        manager->Lock();
        const int32_t preloadID = manager->InstanceIDFromPathAndFileID(sharedAssets, 1);
        // Read completely here: the loading thread's reference lookup would only produce the object,
        // leaving its list empty until the file is read further down. A read object stays pending
        // and is integrated with the shared-assets file's other objects.
        Object* object = nullptr;
        if (preloadID != 0)
        {
            object = Object::FindByInstanceIDLocked(preloadID, true);
            if (object == nullptr)
                object = manager->LoadObjectThreaded(preloadID);
        }
        manager->Unlock();
        if (object != nullptr && object->IsDerivedFrom(g_PreloadDataClassRecord))
        {
            const PreloadData& preloadData = *static_cast<PreloadData*>(object);
            preloadData.GetAssets(preload);
            // Assets that live in the bundles the file depends on bring their own preload lists.
            AssetBundleManager* bundles = GetAssetBundleManagerIfExists();
            if (bundles != nullptr && !preloadData.m_Dependencies.empty())
            {
                AssetBundleDependencyNames names(preloadData.m_Dependencies.begin(), preloadData.m_Dependencies.end());
                bundles->CollectPreloadObjects(nullptr, names, preload, false);
            }
        }
    }

    // Asking opens the file; a file that cannot be opened is logged by the persistent manager then,
    // once, whoever asks first.
    manager->GetLoadErrorMessage(levelFile);

    manager->Lock();
    dynamic_array<int64_t> storedIDs(kMemTempAlloc);
    dynamic_array<const ClassRecord*> classes(kMemTempAlloc);
    manager->GetObjectsOfFile(levelFile, storedIDs, classes);
    dynamic_array<int64_t> loadList(kMemTempAlloc);
    dynamic_array<size_t> sceneObjectPositions(kMemTempAlloc);
    for (size_t i = 0; i < storedIDs.size(); ++i)
    {
        // Global managers of a level file are never loaded.
        if (DerivesFrom(classes[i], &g_GlobalGameManagerClassRecord))
            continue;
        if (!IsSceneAssetClass(classes[i]))
            sceneObjectPositions.push_back(loadList.size());
        loadList.push_back(storedIDs[i]);
    }
    manager->Unlock();

    LoadProgress progress(kMemSerialization);
    PrepareProgress(progress, static_cast<float>(loadList.size() + preload.size()));
    manager->LoadObjectsByInstanceID(preload.data(), static_cast<int32_t>(preload.size()), progress);
    if (!sharedAssets.empty())
        manager->LoadFileObjects(sharedAssets, nullptr, nullptr, -1, false, progress);
    MoveWaitingObjectsToPlainQueue();

    manager->Lock();
    dynamic_array<int32_t> loadedIDs(kMemTempAlloc);
    loadedIDs.resize(loadList.size(), 0);
    // The level file is read whole whatever stop was asked before, and a stop asked while it is
    // read ends with it.
    manager->ClearAbort();
    if (!loadList.empty())
        manager->LoadFileObjects(levelFile, loadList.data(), loadedIDs.data(), static_cast<int32_t>(loadList.size()),
                                 true, progress);
    manager->ClearAbort();
    dynamic_array<int32_t> sceneObjects(kMemTempAlloc);
    for (size_t position : sceneObjectPositions)
        sceneObjects.push_back(loadedIDs[position]);
    manager->TakePendingIntoQueue(sceneObjects.data(), static_cast<int32_t>(sceneObjects.size()), m_LoadedObjects);
    MoveWaitingObjectsToPlainQueue();

    // Files of asset bundles were registered as streams and stay open.
    if (!manager->IsStreamLoaded(levelFile))
        manager->UnloadStream(levelFile, false);
    if (!sharedAssets.empty() && !manager->IsStreamLoaded(sharedAssets))
        manager->UnloadStream(sharedAssets, false);
    manager->Unlock();
    SetProgress(kLoadProgressScale);
}

bool SceneLoadOperation::IntegrateSlice(int32_t budgetMs)
{
    // Read before the queues drain: an Execute that ends during the drain may have queued objects
    // after it, and holding back on its state would let them integrate in the completing step.
    const bool executedBeforeDrain = GetState() == kStateExecuted;
    if (!ObjectLoadOperation::IntegrateSlice(budgetMs))
        return false;
    if (m_HeldBack)
        return true;
    if (executedBeforeDrain)
    {
        m_HeldBack = true;
        return false;
    }
    // Still executing: the preload manager does not complete it on this step.
    return true;
}

void SceneLoadOperation::RegisterLoadedObjects()
{
    m_LoadedObjects.RegisterAll();
}

void SceneLoadOperation::FinishSceneObjects()
{
    RuntimeSceneManager* scenes = GetRuntimeSceneManager();
    scenes->FindOrCreateSceneManagers(*m_Scene, m_LoadedObjects);
    if (m_Kind != kSceneLoadAdd)
        scenes->InstallSceneManagers(*m_Scene);
    EngineCallbackLists& lists = GetEngineCallbackLists();
    lists.sceneLoadedBeforeIntegrate.Invoke(m_Scene->handle, &m_LoadedObjects, m_Kind);
    m_LoadedObjects.SortAndAwakeAll();
    lists.sceneLoaded.Invoke(m_Scene->handle, &m_LoadedObjects, m_Kind);
}

void SceneLoadOperation::ReplaceScenes()
{
    RuntimeSceneManager* scenes = GetRuntimeSceneManager();
    InstanceIDSet kept(kMemTempAlloc);
    scenes->CollectDontDestroyOnLoadSet(kept);
    dynamic_array<int32_t> keptIDs(kMemTempAlloc);
    for (int32_t instanceID : kept)
        keptIDs.push_back(instanceID);
    std::sort(keptIDs.begin(), keptIDs.end());
    // Only the bits set here are cleared again: an object kept for another reason stays kept.
    dynamic_array<int32_t> marked(kMemTempAlloc);
    for (int32_t instanceID : keptIDs)
    {
        Object* object = Object::FindByInstanceID(instanceID);
        if (object != nullptr && !object->IsKeptOnSceneReplace())
        {
            object->SetKeptOnSceneReplace(true);
            marked.push_back(instanceID);
        }
    }

    UnloadPreviousSceneObjects();

    for (int32_t instanceID : marked)
    {
        if (Object* object = Object::FindByInstanceID(instanceID))
            object->SetKeptOnSceneReplace(false);
    }

    RegisterLoadedObjects();
    FinishSceneObjects();
    CleanupAfterSceneLoad();
    if (m_Kind == kSceneLoadReplace)
    {
        MessageData data = MessageData::FromInt(m_Scene->buildIndex);
        BroadcastMessageToAllGameObjects(kOnLevelWasLoaded, data);
    }
    GetEngineCallbackLists().levelWasLoaded.Invoke();
    if (TimeManager* time = static_cast<TimeManager*>(GetGlobalManagerIfLoaded(kTimeManagerSlot)))
        time->DidLoadLevel();
}

void SceneLoadOperation::Complete()
{
    RuntimeSceneManager* scenes = GetRuntimeSceneManager();
    if (scenes == nullptr)
    {
        FreeQueues();
        SetProgress(1.0f);
        return;
    }
    scenes->BeginIntegratingScene(*m_Scene);
    FreeQueues();
    switch (m_Kind)
    {
        case kSceneLoadAdd:
            RegisterLoadedObjects();
            FinishSceneObjects();
            break;
        case kSceneLoadFirstScene:
            ReplaceScenes();
            if (Object* physics = GetGlobalManagerIfLoaded(kPhysicsManagerSlot))
                physics->AfterLoad(0);
            break;
        default:
            ReplaceScenes();
            break;
    }
    scenes->FinishIntegratingScene(*m_Scene);
    m_Scene->Release();
    m_Scene = nullptr;
    m_LoadedObjects.Init(kMemSerialization);
    FreeQueues();
    SetProgress(1.0f);
}

SceneUnloadOperation::SceneUnloadOperation(MemoryLabel label, int32_t sceneHandle)
    : AsyncOperation(label), m_SceneHandle(sceneHandle)
{
}

void SceneUnloadOperation::Complete()
{
    RuntimeSceneManager* scenes = GetRuntimeSceneManager();
    if (RuntimeScene* scene = scenes != nullptr ? scenes->GetSceneByHandle(m_SceneHandle) : nullptr)
    {
        scenes->UnloadSceneInternal(*scene);
        scenes->RemoveLoadedScene(*scene);
    }
    m_SceneHandle = 0;
    SetProgress(1.0f);
}
