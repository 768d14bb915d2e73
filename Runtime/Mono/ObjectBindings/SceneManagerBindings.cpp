// The natives of the managed types Scene, SceneManager and SceneUtility: scripts name scenes by the
// handle of a runtime scene, and every binding looks the handle up in the runtime scene list, so a
// handle whose scene is gone answers as none. Each binding checks its arguments in a fixed order and
// raises the exception of the first check that fails; the work is the scene list's or the build
// settings'.
//
// Raising skips native destructors, so the bindings that convert a script's string do so in a helper
// whose temporaries are gone before anything is raised.
//
// Main thread, like every script; the operations started run on the loading thread.

#include "Runtime/Mono/ObjectBindings/SceneManagerBindings.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/Transform/Transform.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

namespace
{
// The texts of the scene bindings, kept together: scripts and tools match them.
namespace SceneBindingMessages
{
constexpr const char* kSetNameOnSavedSceneFormat =
    "Setting a name on a saved scene is not allowed (the filename is used as name). Scene: '%s'";
constexpr const char* kSetActiveInvalid = "SceneManager.SetActiveScene failed; invalid scene";
constexpr const char* kSetActiveNotLoadedFormat =
    "SceneManager.SetActiveScene failed; scene '%s' is not loaded and therefore cannot be set active";
constexpr const char* kInvalidBuildIndexFormat =
    "GetSceneByBuildIndex: Invalid build index: %d\nTo add a scene to the build settings use the menu File->Build Settings...";
constexpr const char* kSceneIndexOutOfRangeFormat = "Scene index \"%d\" is out of range.";
constexpr const char* kCreateSceneNullName = "The input scene name cannot be null";
constexpr const char* kCreateSceneEmptyName = "The input scene name cannot be empty";
constexpr const char* kCreateSceneExistsFormat = "Scene with name \"%s\" already exists";
constexpr const char* kUnloadInvalid = "Scene to unload is invalid";
constexpr const char* kUnloadDuringPhysics =
    "Scene cannot be unloaded synchronous during physics callbacks, use UnloadSceneAsync(...)";
constexpr const char* kMergeDestinationInvalid = "DestinationScene is invalid";
constexpr const char* kDestinationNotLoaded = "Destination scene is not loaded";
constexpr const char* kMergeSourceInvalid = "Source scene is invalid";
constexpr const char* kMergeSourceNotLoaded = "Source scene is not loaded";
constexpr const char* kMoveDestinationInvalid = "Destination scene is not valid";
constexpr const char* kMoveNotRoot = "Gameobject is not a root in a scene";
} // namespace SceneBindingMessages

constexpr const char* kListSizeFieldName = "_size";
constexpr const char* kListVersionFieldName = "_version";
constexpr const char* kOperationPointerFieldName = "m_Ptr";

// Handle 0 never names a scene, so it needs no lookup.
RuntimeScene* SceneOfHandle(int32_t handle)
{
    RuntimeSceneManager* manager = GetRuntimeSceneManager();
    if (handle == 0 || manager == nullptr)
        return nullptr;
    return manager->GetSceneByHandle(handle);
}

int32_t HandleOf(const RuntimeScene* scene)
{
    return scene != nullptr ? scene->handle : 0;
}

ScriptingObject* NewString(const InlineString& text)
{
    return ScriptingStringNewLength(text.c_str(), text.size());
}

int32_t BuildSceneCount()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr ? settings->GetSceneCount() : 0;
}

// A scene event reaches scripts only while the engine assembly is loaded: the table is built from a
// domain, and an event before the first domain load, or while the runtime is gone, has no listener.
bool SceneEventsReachScripts()
{
    return HasCoreManagedClasses() && ScriptingDomainGet() != nullptr;
}

// A managed exception thrown by a listener is logged by the call; the scene list carries on.
void RaiseSceneEvent(ScriptingMethod CoreManagedClasses::*row, std::initializer_list<int32_t> handlesAndKind)
{
    if (!SceneEventsReachScripts())
        return;
    const ScriptingMethod method = GetCoreManagedClasses().*row;
    if (method.IsNull())
        return;
    ManagedMethodCall call;
    call.Init(method);
    for (int32_t argument : handlesAndKind)
        call.arguments.AddInt(argument);
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(exception);
}

void RaiseSceneLoaded(int handle, int kind)
{
    RaiseSceneEvent(&CoreManagedClasses::sceneManager_Internal_SceneLoaded, {handle, kind});
}

void RaiseSceneUnloaded(int handle)
{
    RaiseSceneEvent(&CoreManagedClasses::sceneManager_Internal_SceneUnloaded, {handle});
}

void RaiseActiveSceneChanged(int previousHandle, int handle)
{
    RaiseSceneEvent(&CoreManagedClasses::sceneManager_Internal_ActiveSceneChanged, {previousHandle, handle});
}

// A script's name copied into a buffer without a destructor, cut to what a message can show.
struct NameBuffer
{
    char text[kScriptingExceptionMessageBytes];
};

void CopyName(const std::string& name, NameBuffer& buffer)
{
    const size_t length = name.size() < sizeof(buffer.text) - 1 ? name.size() : sizeof(buffer.text) - 1;
    memcpy(buffer.text, name.data(), length);
    buffer.text[length] = '\0';
}

// Whether a scene of that name exists already; the name is kept for the message.
bool SceneNameTaken(ScriptingObject* name, NameBuffer& buffer)
{
    const std::string text = ScriptingStringToUtf8(name);
    CopyName(text, buffer);
    RuntimeSceneManager* manager = GetRuntimeSceneManager();
    return manager != nullptr && manager->GetSceneByName(text.c_str()) != nullptr;
}

RuntimeScene* CreateNamedScene(ScriptingObject* name)
{
    RuntimeSceneManager* manager = GetRuntimeSceneManager();
    if (manager == nullptr)
        return nullptr;
    RuntimeScene* scene = manager->CreateScene();
    if (scene != nullptr)
        manager->SetSceneName(*scene, ScriptingStringToUtf8(name).c_str());
    return scene;
}

// By build index, else by the name: a name with a '/' is a path below the assets folder.
RuntimeScene* FindSceneToUnload(ScriptingObject* name, int32_t buildIndex)
{
    RuntimeSceneManager* manager = GetRuntimeSceneManager();
    if (manager == nullptr)
        return nullptr;
    if (buildIndex != -1)
        return manager->GetSceneByBuildIndex(buildIndex);
    const std::string text = ScriptingStringToUtf8(name);
    if (text.find('/') != std::string::npos)
        return manager->GetSceneByPath(BuildSettings::MakeSceneAssetPath(text.c_str()).c_str());
    return manager->GetSceneByName(text.c_str());
}

bool UnloadNow(RuntimeScene& scene)
{
    return GetRuntimeSceneManager()->UnloadScene(scene);
}

ScriptingObject* UnloadLater(RuntimeScene& scene)
{
    AsyncOperation* operation = GetRuntimeSceneManager()->UnloadSceneAsync(scene);
    return NewManagedAsyncOperation(operation, GetCoreManagedClasses().asyncOperation);
}

// The managed list's backing array, count and version, found by name in the runtime's own class.
struct RootListFields
{
    uint32_t itemsOffset;
    uint32_t sizeOffset;
    uint32_t versionOffset;
    ScriptingClassPtr elementClass;
};

bool ReadRootListFields(ScriptingObject* list, RootListFields& fields)
{
    ScriptingClassPtr listClass = ScriptingObjectGetClass(list);
    ScriptingFieldPtr items = GetManagedListItemsField(listClass);
    ScriptingFieldPtr size = ScriptingClassGetFieldByName(listClass, kListSizeFieldName);
    ScriptingFieldPtr version = ScriptingClassGetFieldByName(listClass, kListVersionFieldName);
    if (items == nullptr || size == nullptr || version == nullptr)
        return false;
    ScriptingClassPtr arrayClass = ScriptingTypeToClass(ScriptingFieldGetType(items));
    fields.elementClass = arrayClass != nullptr ? GetMonoRuntimeFunctions().mono_class_get_element_class(arrayClass) : nullptr;
    fields.itemsOffset = ScriptingFieldGetOffset(items);
    fields.sizeOffset = ScriptingFieldGetOffset(size);
    fields.versionOffset = ScriptingFieldGetOffset(version);
    return fields.elementClass != nullptr && !ScriptingClassIsValueType(fields.elementClass);
}

int32_t ReadInt32At(ScriptingObject* object, uint32_t offset)
{
    int32_t value;
    memcpy(&value, reinterpret_cast<const char*>(object) + offset, sizeof(value));
    return value;
}

void WriteInt32At(ScriptingObject* object, uint32_t offset, int32_t value)
{
    memcpy(reinterpret_cast<char*>(object) + offset, &value, sizeof(value));
}
} // namespace

ScriptingObjectPtr NewManagedAsyncOperation(AsyncOperation* operation, ScriptingClassPtr klass)
{
    if (operation == nullptr)
        return nullptr;
    ScriptingFieldPtr field = klass != nullptr ? ScriptingClassGetFieldByName(klass, kOperationPointerFieldName) : nullptr;
    ScriptingObjectPtr managed = field != nullptr ? ScriptingObjectNew(klass) : nullptr;
    if (managed == nullptr)
    {
        operation->Release();
        return nullptr;
    }
    memcpy(reinterpret_cast<char*>(managed) + ScriptingFieldGetOffset(field), &operation, sizeof(operation));
    return managed;
}

namespace
{
// Where the operation pointer lies in a managed AsyncOperation; null for a null object or when the
// class lacks the field.
char* ManagedOperationSlot(ScriptingObjectPtr managed)
{
    ScriptingClassPtr klass = GetCoreManagedClasses().asyncOperation;
    ScriptingFieldPtr field =
        managed != nullptr && klass != nullptr ? ScriptingClassGetFieldByName(klass, kOperationPointerFieldName) : nullptr;
    return field != nullptr ? reinterpret_cast<char*>(managed) + ScriptingFieldGetOffset(field) : nullptr;
}
} // namespace

AsyncOperation* GetManagedAsyncOperation(ScriptingObjectPtr managed)
{
    const char* slot = ManagedOperationSlot(managed);
    AsyncOperation* operation = nullptr;
    if (slot != nullptr)
        memcpy(&operation, slot, sizeof(operation));
    return operation;
}

AsyncOperation* TakeManagedAsyncOperation(ScriptingObjectPtr managed)
{
    char* slot = ManagedOperationSlot(managed);
    AsyncOperation* operation = nullptr;
    if (slot != nullptr)
    {
        memcpy(&operation, slot, sizeof(operation));
        memset(slot, 0, sizeof(operation));
    }
    return operation;
}

// --- Scene ---------------------------------------------------------------------------------------

bool Scene_CUSTOM_IsValidInternal(int32_t sceneHandle)
{
    return SceneOfHandle(sceneHandle) != nullptr;
}

ScriptingObject* Scene_CUSTOM_GetPathInternal(int32_t sceneHandle)
{
    RuntimeScene* scene = SceneOfHandle(sceneHandle);
    return scene != nullptr ? NewString(scene->path) : nullptr;
}

ScriptingObject* Scene_CUSTOM_GetNameInternal(int32_t sceneHandle)
{
    RuntimeScene* scene = SceneOfHandle(sceneHandle);
    return scene != nullptr ? NewString(scene->name) : nullptr;
}

void Scene_CUSTOM_SetNameInternal(int32_t sceneHandle, ScriptingObject* name)
{
    RuntimeScene* scene = SceneOfHandle(sceneHandle);
    if (scene == nullptr)
        return;
    // A saved scene is named by its file.
    if (!scene->path.empty())
        RaiseInvalidOperationException(SceneBindingMessages::kSetNameOnSavedSceneFormat, scene->path.c_str());
    GetRuntimeSceneManager()->SetSceneName(*scene, ScriptingStringToUtf8(name).c_str());
}

bool Scene_CUSTOM_GetIsLoadedInternal(int32_t sceneHandle)
{
    RuntimeScene* scene = SceneOfHandle(sceneHandle);
    return scene != nullptr && scene->loadState == kSceneLoaded;
}

int32_t Scene_CUSTOM_GetLoadingStateInternal(int32_t sceneHandle)
{
    RuntimeScene* scene = SceneOfHandle(sceneHandle);
    return scene != nullptr ? scene->loadState : kSceneInactive;
}

bool Scene_CUSTOM_GetIsDirtyInternal(int32_t sceneHandle)
{
    (void)sceneHandle;
    return false;
}

int32_t Scene_CUSTOM_GetBuildIndexInternal(int32_t sceneHandle)
{
    RuntimeScene* scene = SceneOfHandle(sceneHandle);
    return scene != nullptr ? scene->buildIndex : -1;
}

int32_t Scene_CUSTOM_GetRootCountInternal(int32_t sceneHandle)
{
    RuntimeScene* scene = SceneOfHandle(sceneHandle);
    return scene != nullptr ? static_cast<int32_t>(scene->GetRootCount()) : 0;
}

// The managed caller sizes the list's array for the root count; a shorter array (or a scene that is
// gone) must not let native code write past the array, so only what fits is stored, and a list
// whose elements cannot hold game objects is left alone.
void Scene_CUSTOM_GetRootGameObjectsInternal(int32_t sceneHandle, ScriptingObject* resultRootList)
{
    RuntimeScene* scene = SceneOfHandle(sceneHandle);
    RootListFields fields;
    if (scene == nullptr || resultRootList == nullptr || !ReadRootListFields(resultRootList, fields))
        return;
    ScriptingArrayPtr items = nullptr;
    memcpy(&items, reinterpret_cast<const char*>(resultRootList) + fields.itemsOffset, sizeof(items));
    const uintptr_t capacity = GetScriptingArraySize(items);
    uintptr_t stored = 0;
    const size_t rootCount = scene->GetRootCount();
    for (size_t i = 0; i < rootCount && stored < capacity; ++i)
    {
        Transform* root = scene->GetRoot(i);
        GameObject* gameObject = root != nullptr ? root->GetGameObject() : nullptr;
        if (gameObject == nullptr)
            continue;
        ScriptingObjectPtr wrapper = GetManagedWrapper(gameObject);
        if (wrapper != nullptr && !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), fields.elementClass))
            return;
        SetScriptingArrayElementRef(items, stored++, wrapper);
    }
    WriteInt32At(resultRootList, fields.sizeOffset, static_cast<int32_t>(stored));
    WriteInt32At(resultRootList, fields.versionOffset, ReadInt32At(resultRootList, fields.versionOffset) + 1);
}

// --- SceneManager --------------------------------------------------------------------------------

int32_t SceneManager_Get_Custom_PropSceneCount()
{
    RuntimeSceneManager* manager = GetRuntimeSceneManager();
    return manager != nullptr ? static_cast<int32_t>(manager->GetLoadedScenes().size()) : 0;
}

int32_t SceneManager_Get_Custom_PropSceneCountInBuildSettings()
{
    return BuildSceneCount();
}

void SceneManager_CUSTOM_INTERNAL_CALL_GetActiveScene(int32_t* value)
{
    RuntimeSceneManager* manager = GetRuntimeSceneManager();
    *value = manager != nullptr ? HandleOf(manager->GetActiveScene()) : 0;
}

bool SceneManager_CUSTOM_INTERNAL_CALL_SetActiveScene(const int32_t* scene)
{
    RuntimeScene* target = SceneOfHandle(*scene);
    if (target == nullptr)
        RaiseArgumentException("%s", SceneBindingMessages::kSetActiveInvalid);
    if (target->loadState == kSceneInactive)
        RaiseArgumentException(SceneBindingMessages::kSetActiveNotLoadedFormat, target->name.c_str());
    return GetRuntimeSceneManager()->SetActiveScene(target);
}

// The path is compared as given.
void SceneManager_CUSTOM_INTERNAL_CALL_GetSceneByPath(ScriptingObject* scenePath, int32_t* value)
{
    RuntimeSceneManager* manager = GetRuntimeSceneManager();
    *value = manager != nullptr ? HandleOf(manager->GetSceneByPath(ScriptingStringToUtf8(scenePath).c_str())) : 0;
}

void SceneManager_CUSTOM_INTERNAL_CALL_GetSceneByName(ScriptingObject* name, int32_t* value)
{
    RuntimeSceneManager* manager = GetRuntimeSceneManager();
    *value = manager != nullptr ? HandleOf(manager->GetSceneByName(ScriptingStringToUtf8(name).c_str())) : 0;
}

void SceneManager_CUSTOM_INTERNAL_CALL_GetSceneByBuildIndex(int32_t buildIndex, int32_t* value)
{
    if (buildIndex < 0 || buildIndex >= BuildSceneCount())
        RaiseArgumentException(SceneBindingMessages::kInvalidBuildIndexFormat, buildIndex);
    // A build scene that is not loaded is no scene.
    RuntimeSceneManager* manager = GetRuntimeSceneManager();
    *value = manager != nullptr ? HandleOf(manager->GetSceneByBuildIndex(buildIndex)) : 0;
}

void SceneManager_CUSTOM_INTERNAL_CALL_GetSceneAt(int32_t index, int32_t* value)
{
    RuntimeSceneManager* manager = GetRuntimeSceneManager();
    const int32_t count = manager != nullptr ? static_cast<int32_t>(manager->GetLoadedScenes().size()) : 0;
    if (index < 0 || index >= count)
        RaiseIndexOutOfRangeException(SceneBindingMessages::kSceneIndexOutOfRangeFormat, index);
    *value = HandleOf(manager->GetLoadedScenes()[static_cast<size_t>(index)]);
}

// The scene list logs why when nothing resolves.
ScriptingObject* SceneManager_CUSTOM_LoadSceneAsyncNameIndexInternal(ScriptingObject* sceneName, int32_t sceneBuildIndex,
                                                                     uint8_t isAdditive, uint8_t mustCompleteNextFrame)
{
    RuntimeSceneManager* manager = GetRuntimeSceneManager();
    if (manager == nullptr)
        return nullptr;
    AsyncOperation* operation =
        manager->LoadSceneByNameOrIndex(ScriptingStringToUtf8(sceneName).c_str(), sceneBuildIndex,
                                        isAdditive != 0 ? kSceneLoadAdd : kSceneLoadReplace, mustCompleteNextFrame != 0);
    return NewManagedAsyncOperation(operation, GetCoreManagedClasses().asyncOperation);
}

void SceneManager_CUSTOM_INTERNAL_CALL_CreateScene(ScriptingObject* sceneName, int32_t* value)
{
    if (sceneName == nullptr)
        RaiseArgumentNullException(SceneBindingMessages::kCreateSceneNullName);
    if (ScriptingStringLength(sceneName) == 0)
        RaiseArgumentException("%s", SceneBindingMessages::kCreateSceneEmptyName);
    NameBuffer name;
    if (SceneNameTaken(sceneName, name))
        RaiseArgumentException(SceneBindingMessages::kCreateSceneExistsFormat, name.text);
    *value = HandleOf(CreateNamedScene(sceneName));
}

bool SceneManager_CUSTOM_INTERNAL_CALL_UnloadSceneInternal(const int32_t* scene)
{
    RuntimeScene* target = SceneOfHandle(*scene);
    if (target == nullptr)
        RaiseArgumentException("%s", SceneBindingMessages::kUnloadInvalid);
    return UnloadNow(*target);
}

ScriptingObject* SceneManager_CUSTOM_INTERNAL_CALL_UnloadSceneAsyncInternal(const int32_t* scene)
{
    RuntimeScene* target = SceneOfHandle(*scene);
    if (target == nullptr)
        RaiseArgumentException("%s", SceneBindingMessages::kUnloadInvalid);
    return UnloadLater(*target);
}

ScriptingObject* SceneManager_CUSTOM_UnloadSceneNameIndexInternal(ScriptingObject* sceneName, int32_t sceneBuildIndex,
                                                                  uint8_t immediately, uint8_t* outSuccess)
{
    // Physics and the other engine callbacks may not lose their scene under them; this comes first,
    // before the scene is even looked up.
    if (immediately != 0 && (GetGlobalFlag() & kRestrictedDuringCallbacks) != 0)
        RaiseInvalidOperationException("%s", SceneBindingMessages::kUnloadDuringPhysics);
    RuntimeScene* target = FindSceneToUnload(sceneName, sceneBuildIndex);
    if (target == nullptr)
        RaiseArgumentException("%s", SceneBindingMessages::kUnloadInvalid);
    if (immediately != 0)
    {
        *outSuccess = UnloadNow(*target) ? 1 : 0;
        return nullptr;
    }
    *outSuccess = 0;
    ScriptingObject* operation = UnloadLater(*target);
    if (operation != nullptr)
        *outSuccess = 1;
    return operation;
}

void SceneManager_CUSTOM_INTERNAL_CALL_MergeScenes(const int32_t* sourceScene, const int32_t* destinationScene)
{
    RuntimeScene* destination = SceneOfHandle(*destinationScene);
    if (destination == nullptr)
        RaiseArgumentException("%s", SceneBindingMessages::kMergeDestinationInvalid);
    if (destination->loadState != kSceneLoaded)
        RaiseArgumentException("%s", SceneBindingMessages::kDestinationNotLoaded);
    RuntimeScene* source = SceneOfHandle(*sourceScene);
    if (source == nullptr)
        RaiseArgumentException("%s", SceneBindingMessages::kMergeSourceInvalid);
    if (source->loadState != kSceneLoaded)
        RaiseArgumentException("%s", SceneBindingMessages::kMergeSourceNotLoaded);
    if (source == destination)
        return;
    GetRuntimeSceneManager()->MergeScenes(*source, *destination);
}

void SceneManager_CUSTOM_INTERNAL_CALL_MoveGameObjectToScene(ScriptingObject* go, const int32_t* scene)
{
    RuntimeScene* destination = SceneOfHandle(*scene);
    if (destination == nullptr)
        RaiseArgumentException("%s", SceneBindingMessages::kMoveDestinationInvalid);
    // A scene still loading or already unloading takes the object.
    if (destination->loadState == kSceneInactive)
        RaiseArgumentException("%s", SceneBindingMessages::kDestinationNotLoaded);
    GameObject& gameObject = NativeObjectOrRaise<GameObject>(go);
    Transform* transform = static_cast<Transform*>(gameObject.FindComponentOfType(g_TransformClassRecord));
    if (transform == nullptr || transform->GetParent() != nullptr)
        RaiseArgumentException("%s", SceneBindingMessages::kMoveNotRoot);
    RuntimeScene::RemoveRootTransform(*transform);
    RuntimeScene::AddRootTransform(*destination, *transform);
}

// --- SceneUtility --------------------------------------------------------------------------------

ScriptingObject* SceneUtility_CUSTOM_GetScenePathByBuildIndex(int32_t buildIndex)
{
    RuntimeSceneManager* manager = GetRuntimeSceneManager();
    SceneFiles files;
    if (manager == nullptr || !manager->ResolveSceneFiles("", buildIndex, files))
        return ScriptingStringNew("");
    return NewString(files.path);
}

int32_t SceneUtility_CUSTOM_GetBuildIndexByScenePath(ScriptingObject* scenePath)
{
    RuntimeSceneManager* manager = GetRuntimeSceneManager();
    SceneFiles files;
    if (manager == nullptr || !manager->ResolveSceneFiles(ScriptingStringToUtf8(scenePath).c_str(), -1, files))
        return -1;
    return files.buildIndex;
}

void InstallSceneManagedCallbacks()
{
    SetSceneManagedCallbacks(SceneManagedCallbacks{&RaiseSceneLoaded, &RaiseSceneUnloaded, &RaiseActiveSceneChanged});
}
