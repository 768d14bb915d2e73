#pragma once
// The runtime scenes: one record per scene with its handle, path, name, build index, loading state,
// scene managers and root transforms; the scene manager keeps the scenes that exist, the scenes
// whose load is under way, the active scene, the scene being completed and the objects that survive
// scene replacement. It resolves a scene name or build index to the files to load, queues the
// scene load operation, unloads scenes and installs a scene's managers into the global manager slots
// 24 to 27.
//
// Main thread only. The reference count of a scene is atomic because the scene load operation holds
// a reference while it runs on the loading thread, where it reads only `sharedAssetsPath`.

#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class AsyncOperation;
class InstanceIDSet;
class LoadedObjectQueue;
class Object;
struct LiveObjectMarker;

enum SceneLoadState
{
    kSceneInactive = 0,
    kSceneLoading = 1,
    kSceneLoaded = 2,
    kSceneUnloading = 3,
};

enum SceneLoadKind
{
    // The new scene replaces all others.
    kSceneLoadReplace = 0,
    // Added beside the loaded scenes.
    kSceneLoadAdd = 1,
    // The start-up scene: replaces like kSceneLoadReplace, sends no "OnLevelWasLoaded".
    kSceneLoadFirstScene = 2,
};

// The scene managers fill global manager slots 24 to 27.
constexpr int kSceneManagerCount = 4;
constexpr int kFirstSceneManagerSlot = 24;

class RuntimeScene
{
public:
    // An empty root list, a new handle, build index -1, Inactive, and the creator's reference.
    RuntimeScene();
    virtual ~RuntimeScene();
    RuntimeScene(const RuntimeScene&) = delete;
    RuntimeScene& operator=(const RuntimeScene&) = delete;

    // Made in label SceneManager: the last Release frees it.
    static RuntimeScene* Create();
    void Retain() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    virtual void Release();
    int32_t GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_acquire); }

    // Links the transform at the end of the root list and makes this its scene; nothing when it is
    // linked already (in this scene or another).
    static void AddRootTransform(RuntimeScene& scene, Transform& transform);
    // Unlinks the transform from its scene's root list when linked; the owning scene is cleared in
    // every case.
    static void RemoveRootTransform(Transform& transform, int mode = 0);

    size_t GetRootCount() const;
    // The index-th root in list order; null past the end.
    Transform* GetRoot(size_t index) const;
    Transform* GetFirstRoot() const { return m_RootTransforms.next != &m_RootTransforms ? m_RootTransforms.next->owner : nullptr; }
    // Moves every root of the source to the end of this scene's list, keeping their order.
    void SpliceRootsFrom(RuntimeScene& source);
    // Unlinks every root and clears its owning scene; the objects stay.
    void ClearRoots();

    int32_t handle;
    InlineString path;
    InlineString name;
    InlineString sharedAssetsPath;
    int32_t buildIndex;
    int32_t loadState;
    // Instance ids of the managers of global slots 24 to 27; 0 for none.
    int32_t sceneManagers[kSceneManagerCount];

private:
    std::atomic<int32_t> m_ReferenceCount;
    TransformRootListNode m_RootTransforms;
};

// What resolving a scene gives: the files to load.
struct SceneFiles
{
    InlineString path;
    InlineString levelFile;
    InlineString sharedAssetsPath;
    int32_t buildIndex = -1;
};

class RuntimeSceneManager
{
public:
    // Registers the manager's entries in the engine callback lists; the destructor frees its arrays
    // without releasing scenes.
    RuntimeSceneManager();
    virtual ~RuntimeSceneManager();
    RuntimeSceneManager(const RuntimeSceneManager&) = delete;
    RuntimeSceneManager& operator=(const RuntimeSceneManager&) = delete;

    // The first loaded scene with the handle, else null.
    virtual RuntimeScene* GetSceneByHandle(int32_t handle) const;
    virtual void MergeScenes(RuntimeScene& source, RuntimeScene& destination);

    // Queries.
    // The active scene, else the top of the integrating stack, else null.
    RuntimeScene* GetActiveScene() const;
    // ASCII case-insensitive; a name without '/' is compared with each scene name's last component.
    RuntimeScene* GetSceneByName(const char* name) const;
    // True when a loaded asset bundle holds the scene and its scene file is registered as a stream.
    static bool CanLoadSceneFromBundle(const char* name);
    RuntimeScene* GetSceneByPath(const char* path) const;
    RuntimeScene* GetSceneByBuildIndex(int32_t buildIndex) const;
    // Appends every scene that is not Inactive, in list order.
    void CollectActiveScenes(dynamic_array<RuntimeScene*>& out) const;
    // The manager of a slot 24 to 27 (loaded when absent); null for other slots and empty entries.
    Object* GetSceneManagerObject(const RuntimeScene& scene, int slot) const;

    // Scene records.
    RuntimeScene* CreateScene();
    RuntimeScene* CreateAndActivateScene();
    void SetSceneName(RuntimeScene& scene, const char* name);
    // False unless the scene is Loaded and not already active.
    bool SetActiveScene(RuntimeScene* scene);

    // Loading. Null after logging when the scene does not resolve; else the scene load operation
    // with its creation reference, which the caller owns.
    AsyncOperation* LoadSceneByNameOrIndex(const char* name, int32_t buildIndex, SceneLoadKind kind,
                                           bool mustCompleteNextFrame);
    AsyncOperation* CreateSceneAndQueueLoad(const SceneFiles& files, SceneLoadKind kind, bool mustCompleteNextFrame,
                                            RuntimeScene** outScene);
    AsyncOperation* QueueSceneLoad(RuntimeScene& scene, const char* levelFile, SceneLoadKind kind,
                                   bool mustCompleteNextFrame);
    // The start-up scene, completed before it returns.
    void LoadFirstSceneSync(const SceneFiles& files, SceneLoadKind kind);
    // True when the scene resolves; fills the files. A loaded bundle's scene comes before the build
    // settings' scene of the same name.
    bool ResolveSceneFiles(const char* name, int32_t buildIndex, SceneFiles& files) const;

    // Completion, called by the scene load operation.
    void BeginIntegratingScene(RuntimeScene& scene);
    void FinishIntegratingScene(RuntimeScene& scene);
    void FindOrCreateSceneManagers(RuntimeScene& scene, const LoadedObjectQueue& queue);
    void InstallSceneManagers(const RuntimeScene& scene);
    void DestroySceneManagers(RuntimeScene& scene);
    // Every scene that is not Loading is dropped (roots unlinked, managers destroyed); no scene is
    // active afterwards. The object sweep of a replacing load calls it.
    void DropScenesAfterReplace();
    // The surviving objects with everything they reference; dead ids leave the list.
    void CollectDontDestroyOnLoadSet(InstanceIDSet& set);

    // Unloading.
    bool CanUnloadScene(const RuntimeScene& scene) const;
    bool UnloadScene(RuntimeScene& scene);
    // The operation with its creation reference, or null when the scene may not be unloaded.
    AsyncOperation* UnloadSceneAsync(RuntimeScene& scene);
    void UnloadSceneInternal(RuntimeScene& scene);
    // Shutdown: every loading scene is unloaded and dropped.
    void UnloadAllLoadingScenes();
    // Removes the scene from the loaded scenes, releasing that reference.
    void RemoveLoadedScene(RuntimeScene& scene);

    // Objects. False (with a warning) unless the object is a root game object or a component of one.
    bool DontDestroyOnLoad(Object& object);
    dynamic_array<int32_t>& GetDontDestroyOnLoadObjects() { return m_DontDestroyOnLoadObjects; }

    // The loaded scenes in creation order.
    dynamic_array<RuntimeScene*>& GetLoadedScenes() { return m_LoadedScenes; }
    const dynamic_array<RuntimeScene*>& GetLoadedScenes() const { return m_LoadedScenes; }
    const dynamic_array<RuntimeScene*>& GetLoadingScenes() const { return m_LoadingScenes; }
    const dynamic_array<RuntimeScene*>& GetIntegratingScenes() const { return m_IntegratingScenes; }

    // The unused-asset pass's root entry (engine list 7, registered while the manager exists): the
    // four scene managers of every loaded scene, which nothing references from a field.
    void MarkSceneRoots(LiveObjectMarker& marker) const;

private:
    void SetActiveAndNotify(RuntimeScene* previous, RuntimeScene* scene);
    void CreateMissingSceneManagers(RuntimeScene& scene);
    static void RemoveFrom(dynamic_array<RuntimeScene*>& list, RuntimeScene& scene);

    // One reference per scene.
    dynamic_array<RuntimeScene*> m_LoadedScenes;
    dynamic_array<RuntimeScene*> m_LoadingScenes;
    // Not counted.
    RuntimeScene* m_ActiveScene;
    dynamic_array<RuntimeScene*> m_IntegratingScenes;
    // Duplicates are possible.
    dynamic_array<int32_t> m_DontDestroyOnLoadObjects;
};

// The managed side's scene calls ("Internal_SceneLoaded", "Internal_SceneUnloaded",
// "Internal_ActiveSceneChanged"), installed by the scripting runtime; each may stay null. A missing
// previous scene is handle 0.
struct SceneManagedCallbacks
{
    void (*sceneLoaded)(int handle, int kind);
    void (*sceneUnloaded)(int handle);
    void (*activeSceneChanged)(int previousHandle, int handle);
};
void SetSceneManagedCallbacks(const SceneManagedCallbacks& callbacks);

// Null while no scene manager exists. Setting one also connects the transforms to its scenes
// (TransformSceneRoots.h) and the object sweep to its scene dropping; clearing it disconnects them.
RuntimeSceneManager* GetRuntimeSceneManager();
void SetRuntimeSceneManager(RuntimeSceneManager* manager);

// The messages of the scene list, kept together: logs and tools match them.
extern const char* const kSceneNotInBuildByNameFormat;
extern const char* const kSceneInvalidNameAndIndexFormat;
extern const char* const kSceneNotInBuildByIndexFormat;
extern const char* const kUnloadLastSceneFormat;
extern const char* const kDontDestroyOnLoadRefusedMessage;
extern const char* const kMultipleSceneManagersFormat;
