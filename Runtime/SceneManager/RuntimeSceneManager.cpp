#include "Runtime/SceneManager/RuntimeSceneManager.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/AssetBundles/Manager/AssetBundleManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LoadedObjectQueue.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Player/SceneUnloading/SceneUnloading.h"
#include "Runtime/SceneManager/LiveObjectMarking.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/SceneManager/SceneLoadOperation.h"
#include "Runtime/SceneManager/ObjectLoadOperation.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/Serialize/Persistent/ObjectReferences.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Transform/TransformSceneRoots.h"
#include "Runtime/Utilities/PathUtilities.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

const char* const kSceneNotInBuildByNameFormat =
    "Scene '%s' couldn't be loaded because it has not been added to the build settings or the AssetBundle has not "
    "been loaded.\nTo add a scene to the build settings use the menu File->Build Settings...";
const char* const kSceneInvalidNameAndIndexFormat =
    "Cannot load scene: Invalid scene name (empty string) and invalid build index %d";
const char* const kSceneNotInBuildByIndexFormat =
    "Scene with build index: %d couldn't be loaded because it has not been added to the build settings.\nTo add a "
    "scene to the build settings use the menu File->Build Settings...";
const char* const kUnloadLastSceneFormat =
    "Unloading the last loaded scene %s(build index: %d), is not supported. Please use "
    "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene.";
const char* const kDontDestroyOnLoadRefusedMessage =
    "DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.";
const char* const kMultipleSceneManagersFormat = "Multiple managers are loaded of type: %s";

namespace
{
constinit RuntimeSceneManager* g_RuntimeSceneManager = nullptr;
const char* const kSharedAssetsFormat = "sharedassets%d.assets";

void LogError(const std::string& message)
{
    EmitLogMessage(message.c_str(), 0, "", 0, kLogModeError, 0, 0, 0);
}

void LogWarning(const std::string& message)
{
    EmitLogMessage(message.c_str(), 0, "", 0, kLogModeWarning, 0, 0, 0);
}

// The object of an id, read from its file when it is not in memory; null for 0 and dead ids.
Object* ResolveObject(int32_t instanceID)
{
    return instanceID != 0 ? Object::FindByInstanceID(instanceID) : nullptr;
}

const ClassRecord* SceneManagerSlotClass(int index)
{
    return GetManagerTable().slotClasses[kFirstSceneManagerSlot + index];
}

// The last path component without its extension, as a scene's name is derived from its path.
std::string SceneNameOfPath(const char* path)
{
    return StripPathExtension(GetPathLastComponent(std::string_view(path)));
}

// A bundle's scene counts only while its scene file is open as a stream: the bundle may list a
// scene whose file was never mounted.
bool FindSceneOfLoadedBundle(const char* name, std::string& path, std::string& sceneFile)
{
    AssetBundleManager* bundles = GetAssetBundleManagerIfExists();
    if (bundles == nullptr || !bundles->GetSceneFileInBundle(name, path, sceneFile))
        return false;
    PersistentObjectManager* persistent = GetPersistentObjectManager();
    return persistent != nullptr && persistent->IsStreamLoaded(sceneFile);
}

void AddRootOfScene(RuntimeScene& scene, Transform& transform)
{
    RuntimeScene::AddRootTransform(scene, transform);
}

void RemoveRootOfScene(Transform& transform, int mode)
{
    RuntimeScene::RemoveRootTransform(transform, mode);
}

RuntimeScene* ActiveSceneOfManager()
{
    return g_RuntimeSceneManager != nullptr ? g_RuntimeSceneManager->GetActiveScene() : nullptr;
}

// The transforms' after-load keeps its own rule: the last loaded scene, else the active one.
RuntimeScene* SceneForLoadedRoots()
{
    if (g_RuntimeSceneManager == nullptr)
        return nullptr;
    const dynamic_array<RuntimeScene*>& loaded = g_RuntimeSceneManager->GetLoadedScenes();
    return !loaded.empty() && loaded.back() != nullptr ? loaded.back() : g_RuntimeSceneManager->GetActiveScene();
}

RuntimeScene* IntegratingSceneOfManager()
{
    if (g_RuntimeSceneManager == nullptr)
        return nullptr;
    const dynamic_array<RuntimeScene*>& integrating = g_RuntimeSceneManager->GetIntegratingScenes();
    return integrating.empty() ? nullptr : integrating.back();
}

void DropScenesOfManager()
{
    if (g_RuntimeSceneManager != nullptr)
        g_RuntimeSceneManager->DropScenesAfterReplace();
}

constinit SceneManagedCallbacks g_ManagedCallbacks = {nullptr, nullptr, nullptr};

void CallManagedSceneLoaded(int handle, LoadedObjectQueue*, int kind)
{
    if (g_ManagedCallbacks.sceneLoaded != nullptr)
        g_ManagedCallbacks.sceneLoaded(handle, kind);
}

void CallManagedSceneUnloaded(int handle)
{
    if (g_ManagedCallbacks.sceneUnloaded != nullptr)
        g_ManagedCallbacks.sceneUnloaded(handle);
}

void CallManagedActiveSceneChanged(RuntimeScene* previous, RuntimeScene* scene)
{
    if (g_ManagedCallbacks.activeSceneChanged != nullptr)
        g_ManagedCallbacks.activeSceneChanged(previous != nullptr ? previous->handle : 0,
                                              scene != nullptr ? scene->handle : 0);
}

// The game object an object stands for: itself, or the game object of a component.
GameObject* GameObjectOf(Object& object)
{
    if (object.IsDerivedFrom(g_GameObjectClassRecord))
        return static_cast<GameObject*>(&object);
    if (object.IsDerivedFrom(g_ComponentClassRecord))
        return static_cast<Component&>(object).GetGameObject();
    return nullptr;
}

Transform* TransformOf(GameObject& gameObject)
{
    Component* component = gameObject.GetTransformComponent();
    return component != nullptr && component->IsDerivedFrom(g_TransformClassRecord) ? static_cast<Transform*>(component)
                                                                                     : nullptr;
}

void MarkSceneRootsOf(void* manager, LiveObjectMarker& marker)
{
    static_cast<const RuntimeSceneManager*>(manager)->MarkSceneRoots(marker);
}
} // namespace

void SetSceneManagedCallbacks(const SceneManagedCallbacks& callbacks)
{
    g_ManagedCallbacks = callbacks;
}

// ---- RuntimeScene ----

RuntimeScene::RuntimeScene()
    : handle(AllocateRunTimeInstanceID()), path(kMemSceneManager), name(kMemSceneManager),
      sharedAssetsPath(kMemSceneManager), buildIndex(-1), loadState(kSceneInactive), sceneManagers{0, 0, 0, 0},
      m_ReferenceCount(1)
{
    m_RootTransforms.previous = m_RootTransforms.next = &m_RootTransforms;
    m_RootTransforms.owner = nullptr;
}

RuntimeScene::~RuntimeScene() = default;

RuntimeScene* RuntimeScene::Create()
{
    return ZANTH_NEW(RuntimeScene, kMemSceneManager)();
}

void RuntimeScene::Release()
{
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        ZANTH_DELETE(this, kMemSceneManager);
}

void RuntimeScene::AddRootTransform(RuntimeScene& scene, Transform& transform)
{
    TransformRootListNode& node = transform.sceneRootLink;
    if (node.IsLinked())
        return;
    TransformRootListNode* last = scene.m_RootTransforms.previous;
    node.previous = last;
    node.next = &scene.m_RootTransforms;
    last->next = &node;
    scene.m_RootTransforms.previous = &node;
    transform.owningScene = &scene;
}

void RuntimeScene::RemoveRootTransform(Transform& transform, int mode)
{
    (void)mode;
    transform.sceneRootLink.Unlink();
    transform.owningScene = nullptr;
}

size_t RuntimeScene::GetRootCount() const
{
    size_t count = 0;
    for (const TransformRootListNode* node = m_RootTransforms.next; node != &m_RootTransforms; node = node->next)
        ++count;
    return count;
}

Transform* RuntimeScene::GetRoot(size_t index) const
{
    for (const TransformRootListNode* node = m_RootTransforms.next; node != &m_RootTransforms; node = node->next)
    {
        if (index-- == 0)
            return node->owner;
    }
    return nullptr;
}

void RuntimeScene::SpliceRootsFrom(RuntimeScene& source)
{
    while (Transform* root = source.GetFirstRoot())
    {
        RemoveRootTransform(*root);
        AddRootTransform(*this, *root);
    }
}

void RuntimeScene::ClearRoots()
{
    while (Transform* root = GetFirstRoot())
        RemoveRootTransform(*root);
}

// ---- RuntimeSceneManager ----

void RuntimeSceneManager::MarkSceneRoots(LiveObjectMarker& marker) const
{
    for (const RuntimeScene* scene : m_LoadedScenes)
    {
        for (int32_t manager : scene->sceneManagers)
            MarkLiveInstanceID(manager, marker);
    }
}

RuntimeSceneManager::RuntimeSceneManager()
    : m_LoadedScenes(kMemDynamicArray), m_LoadingScenes(kMemDynamicArray), m_ActiveScene(nullptr),
      m_IntegratingScenes(kMemDynamicArray), m_DontDestroyOnLoadObjects(kMemDynamicArray)
{
    EngineCallbackLists& lists = GetEngineCallbackLists();
    lists.sceneLoaded.Register(&CallManagedSceneLoaded);
    lists.sceneUnloaded.Register(&CallManagedSceneUnloaded);
    lists.activeSceneChanged.Register(&CallManagedActiveSceneChanged);
    lists.unusedAssetRootCallbacks.Register(&MarkSceneRootsOf, this);
}

RuntimeSceneManager::~RuntimeSceneManager()
{
    EngineCallbackLists& lists = GetEngineCallbackLists();
    lists.sceneLoaded.Unregister(&CallManagedSceneLoaded);
    lists.sceneUnloaded.Unregister(&CallManagedSceneUnloaded);
    lists.activeSceneChanged.Unregister(&CallManagedActiveSceneChanged);
    lists.unusedAssetRootCallbacks.Unregister(&MarkSceneRootsOf, this);
    if (g_RuntimeSceneManager == this)
        SetRuntimeSceneManager(nullptr);
}

RuntimeScene* RuntimeSceneManager::GetSceneByHandle(int32_t handle) const
{
    for (RuntimeScene* scene : m_LoadedScenes)
    {
        if (scene->handle == handle)
            return scene;
    }
    return nullptr;
}

RuntimeScene* RuntimeSceneManager::GetActiveScene() const
{
    if (m_ActiveScene != nullptr)
        return m_ActiveScene;
    return m_IntegratingScenes.empty() ? nullptr : m_IntegratingScenes.back();
}

RuntimeScene* RuntimeSceneManager::GetSceneByName(const char* name) const
{
    const bool wholeName = strchr(name, '/') != nullptr;
    for (RuntimeScene* scene : m_LoadedScenes)
    {
        const char* candidate = scene->name.c_str();
        // A name a script set may hold '/': a bare argument is compared with its last component.
        const std::string last = wholeName ? std::string() : GetPathLastComponent(std::string_view(candidate));
        if (StrICmp(wholeName ? candidate : last.c_str(), name) == 0)
            return scene;
    }
    return nullptr;
}

RuntimeScene* RuntimeSceneManager::GetSceneByPath(const char* path) const
{
    const size_t length = strlen(path);
    for (RuntimeScene* scene : m_LoadedScenes)
    {
        if (scene->path.size() == length && memcmp(scene->path.c_str(), path, length) == 0)
            return scene;
    }
    return nullptr;
}

RuntimeScene* RuntimeSceneManager::GetSceneByBuildIndex(int32_t buildIndex) const
{
    for (RuntimeScene* scene : m_LoadedScenes)
    {
        if (scene->buildIndex == buildIndex)
            return scene;
    }
    return nullptr;
}

void RuntimeSceneManager::CollectActiveScenes(dynamic_array<RuntimeScene*>& out) const
{
    for (RuntimeScene* scene : m_LoadedScenes)
    {
        if (scene->loadState != kSceneInactive)
            out.push_back(scene);
    }
}

Object* RuntimeSceneManager::GetSceneManagerObject(const RuntimeScene& scene, int slot) const
{
    if (slot < kFirstSceneManagerSlot || slot >= kFirstSceneManagerSlot + kSceneManagerCount)
        return nullptr;
    return ResolveObject(scene.sceneManagers[slot - kFirstSceneManagerSlot]);
}

RuntimeScene* RuntimeSceneManager::CreateScene()
{
    RuntimeScene* scene = RuntimeScene::Create();
    m_LoadedScenes.push_back(scene);
    CreateMissingSceneManagers(*scene);
    scene->loadState = kSceneLoaded;
    return scene;
}

RuntimeScene* RuntimeSceneManager::CreateAndActivateScene()
{
    RuntimeScene* scene = CreateScene();
    SetActiveScene(scene);
    return scene;
}

void RuntimeSceneManager::SetSceneName(RuntimeScene& scene, const char* name)
{
    scene.name = name;
}

bool RuntimeSceneManager::SetActiveScene(RuntimeScene* scene)
{
    if (scene == nullptr || scene->loadState != kSceneLoaded || scene == m_ActiveScene)
        return false;
    SetActiveAndNotify(m_ActiveScene, scene);
    return true;
}

void RuntimeSceneManager::SetActiveAndNotify(RuntimeScene* previous, RuntimeScene* scene)
{
    m_ActiveScene = scene;
    InstallSceneManagers(*scene);
    GetEngineCallbackLists().activeSceneChanged.Invoke(previous, scene);
}

bool RuntimeSceneManager::ResolveSceneFiles(const char* name, int32_t buildIndex, SceneFiles& files) const
{
    files = SceneFiles();
    if (buildIndex == -1)
    {
        std::string path;
        std::string sceneFile;
        if (FindSceneOfLoadedBundle(name, path, sceneFile))
        {
            files.path = path.c_str();
            files.levelFile = sceneFile.c_str();
            files.sharedAssetsPath = (sceneFile + ".sharedAssets").c_str();
            return true;
        }
    }
    const BuildSettings* build = GetBuildSettingsPtr();
    const int32_t sceneCount = build != nullptr ? build->GetSceneCount() : 0;
    int32_t index = buildIndex;
    if (buildIndex == -1)
        index = build != nullptr ? build->FindSceneIndex(name != nullptr ? name : "") : -1;
    // Unsigned, so that every negative index fails.
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(sceneCount))
        return false;
    files.path = build->scenes[index].c_str();
    files.levelFile = build->GetSceneFileName(index).c_str();
    files.buildIndex = index;
    if (files.path.empty() && files.levelFile.empty())
        return false;
    files.sharedAssetsPath = FormatString(kSharedAssetsFormat, index).c_str();
    return true;
}

bool RuntimeSceneManager::CanLoadSceneFromBundle(const char* name)
{
    std::string path;
    std::string sceneFile;
    return FindSceneOfLoadedBundle(name, path, sceneFile);
}

AsyncOperation* RuntimeSceneManager::LoadSceneByNameOrIndex(const char* name, int32_t buildIndex, SceneLoadKind kind,
                                                            bool mustCompleteNextFrame)
{
    SceneFiles files;
    if (!ResolveSceneFiles(name, buildIndex, files))
    {
        const char* text = name != nullptr ? name : "";
        if (buildIndex < 0 && text[0] != '\0')
            LogError(FormatString(kSceneNotInBuildByNameFormat, text));
        else if (buildIndex < 0)
            LogError(FormatString(kSceneInvalidNameAndIndexFormat, buildIndex));
        else
            LogError(FormatString(kSceneNotInBuildByIndexFormat, buildIndex));
        return nullptr;
    }
    return CreateSceneAndQueueLoad(files, kind, mustCompleteNextFrame, nullptr);
}

AsyncOperation* RuntimeSceneManager::CreateSceneAndQueueLoad(const SceneFiles& files, SceneLoadKind kind,
                                                             bool mustCompleteNextFrame, RuntimeScene** outScene)
{
    RuntimeScene* scene = RuntimeScene::Create();
    scene->path = files.path.c_str();
    scene->name = SceneNameOfPath(files.path.c_str()).c_str();
    scene->sharedAssetsPath = files.sharedAssetsPath.c_str();
    scene->buildIndex = files.buildIndex;
    m_LoadedScenes.push_back(scene);
    if (outScene != nullptr)
        *outScene = scene;
    return QueueSceneLoad(*scene, files.levelFile.c_str(), kind, mustCompleteNextFrame);
}

AsyncOperation* RuntimeSceneManager::QueueSceneLoad(RuntimeScene& scene, const char* levelFile, SceneLoadKind kind,
                                                    bool mustCompleteNextFrame)
{
    SceneLoadOperation* operation =
        ZANTH_NEW(SceneLoadOperation, kMemSceneManager)(kMemSceneManager, scene, levelFile, kind, mustCompleteNextFrame);
    scene.loadState = kSceneLoading;
    scene.Retain();
    m_LoadingScenes.push_back(&scene);
    GetPreloadManager().QueueOperation(operation);
    if (kind == kSceneLoadReplace)
    {
        // It queues itself behind the scene load; only the queue keeps it.
        UnloadUnusedAssetsOperation* unload =
            ZANTH_NEW(UnloadUnusedAssetsOperation, kMemSceneManager)(kMemSceneManager, true);
        unload->Release();
    }
    return operation;
}

void RuntimeSceneManager::LoadFirstSceneSync(const SceneFiles& files, SceneLoadKind kind)
{
    AsyncOperation* operation = CreateSceneAndQueueLoad(files, kind, true, nullptr);
    GetPreloadManager().WaitForAllOperations();
    if (operation != nullptr)
        operation->Release();
}

void RuntimeSceneManager::BeginIntegratingScene(RuntimeScene& scene)
{
    m_IntegratingScenes.push_back(&scene);
}

void RuntimeSceneManager::FinishIntegratingScene(RuntimeScene& scene)
{
    if (!m_IntegratingScenes.empty())
        m_IntegratingScenes.back()->loadState = kSceneLoaded;
    // The loading list's reference goes last: the stack still names the scene until it is popped.
    const bool wasLoading = std::find(m_LoadingScenes.begin(), m_LoadingScenes.end(), &scene) != m_LoadingScenes.end();
    RemoveFrom(m_LoadingScenes, scene);
    RuntimeScene* popped = nullptr;
    if (!m_IntegratingScenes.empty())
    {
        popped = m_IntegratingScenes.back();
        m_IntegratingScenes.pop_back();
    }
    if (m_ActiveScene == nullptr && popped != nullptr && popped->loadState == kSceneLoaded)
        SetActiveAndNotify(nullptr, popped);
    if (wasLoading)
        scene.Release();
}

void RuntimeSceneManager::FindOrCreateSceneManagers(RuntimeScene& scene, const LoadedObjectQueue& queue)
{
    for (int i = 0; i < kSceneManagerCount; ++i)
        scene.sceneManagers[i] = 0;
    const dynamic_array<LoadedObjectQueue::Entry>& managers = queue.GetQueue(LoadedObjectQueue::kGameManagerQueue);
    for (int i = 0; i < kSceneManagerCount; ++i)
    {
        const ClassRecord* kind = SceneManagerSlotClass(i);
        if (kind == nullptr)
            continue;
        for (const LoadedObjectQueue::Entry& entry : managers)
        {
            if (entry.classRecord != kind)
                continue;
            if (ResolveObject(scene.sceneManagers[i]) != nullptr)
            {
                LogError(FormatString(kMultipleSceneManagersFormat, kind->className));
                continue;
            }
            Object* object = entry.object != nullptr ? entry.object : ResolveObject(entry.instanceID);
            scene.sceneManagers[i] =
                object != nullptr && object->IsDerivedFrom(g_LevelGameManagerClassRecord) ? entry.instanceID : 0;
        }
    }
    CreateMissingSceneManagers(scene);
}

void RuntimeSceneManager::CreateMissingSceneManagers(RuntimeScene& scene)
{
    for (int i = 0; i < kSceneManagerCount; ++i)
    {
        const ClassRecord* kind = SceneManagerSlotClass(i);
        if (kind == nullptr || ResolveObject(scene.sceneManagers[i]) != nullptr)
            continue;
        Object* manager = Object::CreateByFactory(kind, 0, kMemBaseObject, kCreateAndRegister);
        if (manager == nullptr)
            continue;
        manager->ResetToDefaults();
        manager->AfterLoad(0);
        manager->SetName(kind->className);
        scene.sceneManagers[i] = manager->GetInstanceID();
    }
}

void RuntimeSceneManager::InstallSceneManagers(const RuntimeScene& scene)
{
    for (int i = 0; i < kSceneManagerCount; ++i)
    {
        if (Object* manager = ResolveObject(scene.sceneManagers[i]))
            SetGlobalManager(kFirstSceneManagerSlot + i, manager);
    }
}

void RuntimeSceneManager::DestroySceneManagers(RuntimeScene& scene)
{
    for (int i = 0; i < kSceneManagerCount; ++i)
    {
        if (Object* manager = ResolveObject(scene.sceneManagers[i]))
        {
            // The global slot must not keep a destroyed manager.
            if (GetGlobalManagerIfLoaded(kFirstSceneManagerSlot + i) == manager)
                SetGlobalManager(kFirstSceneManagerSlot + i, nullptr);
            DestroyObjectWithRules(manager, false);
        }
        scene.sceneManagers[i] = 0;
    }
}

void RuntimeSceneManager::DropScenesAfterReplace()
{
    for (RuntimeScene* scene : m_LoadedScenes)
    {
        if (scene->loadState == kSceneLoaded)
            GetEngineCallbackLists().sceneUnloaded.Invoke(scene->handle);
    }
    dynamic_array<RuntimeScene*> kept(kMemDynamicArray);
    for (RuntimeScene* scene : m_LoadedScenes)
    {
        if (scene->loadState == kSceneLoading)
        {
            kept.push_back(scene);
            continue;
        }
        if (scene->loadState == kSceneLoaded)
        {
            DestroySceneManagers(*scene);
            scene->ClearRoots();
        }
        scene->Release();
    }
    m_LoadedScenes.swap(kept);
    m_ActiveScene = nullptr;
}

void RuntimeSceneManager::CollectDontDestroyOnLoadSet(InstanceIDSet& set)
{
    set.clear();
    for (size_t i = 0; i < m_DontDestroyOnLoadObjects.size();)
    {
        Object* object = ResolveObject(m_DontDestroyOnLoadObjects[i]);
        if (object == nullptr)
        {
            m_DontDestroyOnLoadObjects[i] = m_DontDestroyOnLoadObjects.back();
            m_DontDestroyOnLoadObjects.pop_back();
            continue;
        }
        CollectObjectAndReferences(*object, set);
        ++i;
    }
}

bool RuntimeSceneManager::CanUnloadScene(const RuntimeScene& scene) const
{
    if (std::find(m_LoadedScenes.begin(), m_LoadedScenes.end(), &scene) == m_LoadedScenes.end())
        return false;
    switch (scene.loadState)
    {
        case kSceneLoading:
        case kSceneUnloading:
            return false;
        case kSceneLoaded:
        {
            size_t loaded = 0;
            for (const RuntimeScene* other : m_LoadedScenes)
                loaded += other->loadState == kSceneLoaded ? 1 : 0;
            if (loaded == 1)
            {
                LogWarning(FormatString(kUnloadLastSceneFormat, scene.path.c_str(), scene.buildIndex));
                return false;
            }
            return true;
        }
        default:
            return true;
    }
}

bool RuntimeSceneManager::UnloadScene(RuntimeScene& scene)
{
    if (!CanUnloadScene(scene))
        return false;
    scene.loadState = kSceneUnloading;
    UnloadSceneInternal(scene);
    RemoveLoadedScene(scene);
    return true;
}

AsyncOperation* RuntimeSceneManager::UnloadSceneAsync(RuntimeScene& scene)
{
    if (!CanUnloadScene(scene))
        return nullptr;
    SceneUnloadOperation* operation = ZANTH_NEW(SceneUnloadOperation, kMemSceneManager)(kMemSceneManager, scene.handle);
    scene.loadState = kSceneUnloading;
    GetPreloadManager().QueueOperation(operation);
    return operation;
}

void RuntimeSceneManager::UnloadSceneInternal(RuntimeScene& scene)
{
    if (m_ActiveScene == &scene)
    {
        for (RuntimeScene* other : m_LoadedScenes)
        {
            if (other != &scene && other->loadState == kSceneLoaded)
            {
                SetActiveAndNotify(&scene, other);
                break;
            }
        }
    }
    // Each destruction unlinks its root.
    while (Transform* root = scene.GetFirstRoot())
    {
        GameObject* gameObject = root->GetGameObject();
        if (gameObject == nullptr)
        {
            RuntimeScene::RemoveRootTransform(*root);
            continue;
        }
        DestroyObjectWithRules(gameObject, false);
        if (scene.GetFirstRoot() == root)
            RuntimeScene::RemoveRootTransform(*root);
    }
    GetEngineCallbackLists().sceneUnloaded.Invoke(scene.handle);
    DestroySceneManagers(scene);
    scene.loadState = kSceneInactive;
}

void RuntimeSceneManager::RemoveLoadedScene(RuntimeScene& scene)
{
    if (m_ActiveScene == &scene)
        m_ActiveScene = nullptr;
    if (std::find(m_LoadedScenes.begin(), m_LoadedScenes.end(), &scene) == m_LoadedScenes.end())
        return;
    RemoveFrom(m_LoadedScenes, scene);
    scene.Release();
}

void RuntimeSceneManager::MergeScenes(RuntimeScene& source, RuntimeScene& destination)
{
    destination.SpliceRootsFrom(source);
    if (CanUnloadScene(source))
    {
        source.loadState = kSceneUnloading;
        UnloadSceneInternal(source);
        RemoveLoadedScene(source);
    }
}

void RuntimeSceneManager::UnloadAllLoadingScenes()
{
    dynamic_array<RuntimeScene*> loading(kMemTempAlloc);
    loading.swap(m_LoadingScenes);
    for (RuntimeScene* scene : loading)
    {
        // The loaded list's reference keeps the record alive through the unload.
        scene->Release();
        UnloadSceneInternal(*scene);
        RemoveLoadedScene(*scene);
    }
    m_LoadingScenes.free_memory();
}

bool RuntimeSceneManager::DontDestroyOnLoad(Object& object)
{
    GameObject* gameObject = GameObjectOf(object);
    Transform* transform = gameObject != nullptr ? TransformOf(*gameObject) : nullptr;
    if (gameObject == nullptr || (transform != nullptr && transform->GetParent() != nullptr))
    {
        LogWarning(kDontDestroyOnLoadRefusedMessage);
        return false;
    }
    m_DontDestroyOnLoadObjects.push_back(gameObject->GetInstanceID());
    if (transform != nullptr)
        RuntimeScene::RemoveRootTransform(*transform);
    return true;
}

void RuntimeSceneManager::RemoveFrom(dynamic_array<RuntimeScene*>& list, RuntimeScene& scene)
{
    RuntimeScene** found = std::find(list.begin(), list.end(), &scene);
    if (found != list.end())
        list.erase(found);
}

RuntimeSceneManager* GetRuntimeSceneManager()
{
    return g_RuntimeSceneManager;
}

void SetRuntimeSceneManager(RuntimeSceneManager* manager)
{
    g_RuntimeSceneManager = manager;
    if (manager != nullptr)
    {
        SetTransformSceneFunctions({&AddRootOfScene, &RemoveRootOfScene, &ActiveSceneOfManager, &SceneForLoadedRoots,
                                    &IntegratingSceneOfManager});
        SetDropReplacedScenesFunction(&DropScenesOfManager);
    }
    else
    {
        SetTransformSceneFunctions({});
        SetDropReplacedScenesFunction(nullptr);
    }
}
