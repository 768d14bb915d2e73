#include "Runtime/Player/SceneUnloading/SceneUnloading.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntimeHost.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LogMessageOnce.h"

#include <ctime>

const char* const kUnloadTimeFormat = "UnloadTime: %f ms\n";

namespace
{
// Objects with this hide flag are never destroyed by a scene change.
constexpr uint32_t kHideFlagDontUnload = 4;

constinit DropReplacedScenesFunction g_DropReplacedScenes = nullptr;
constinit PrepareFrameRenderingFunction g_PrepareFrameRendering = nullptr;

double WallClockMilliseconds()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

bool IsRootGameObject(GameObject& gameObject)
{
    Component* component = gameObject.GetTransformComponent();
    if (component == nullptr || !component->IsDerivedFrom(g_TransformClassRecord))
        return false;
    return static_cast<Transform*>(component)->GetParent() == nullptr;
}

GameObject* LiveGameObject(int32_t instanceID)
{
    Object* object = GetInstanceIDMap()->Find(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_GameObjectClassRecord) ? static_cast<GameObject*>(object) : nullptr;
}
} // namespace

void SetDropReplacedScenesFunction(DropReplacedScenesFunction function)
{
    g_DropReplacedScenes = function;
}

void SetPrepareFrameRenderingFunction(PrepareFrameRenderingFunction function)
{
    g_PrepareFrameRendering = function;
}

void CollectSceneGameObjects(dynamic_array<int32_t>& out)
{
    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    CollectObjectsOfType(&g_GameObjectClassRecord, gameObjects, true);
    for (Object* object : gameObjects)
    {
        // Objects a replacing load keeps carry their bit while the sweep runs.
        if (object->IsPersistent() || (object->GetHideFlags() & kHideFlagDontUnload) != 0 ||
            object->IsKeptOnSceneReplace())
            continue;
        out.push_back(object->GetInstanceID());
    }
}

void UnloadPreviousSceneObjects()
{
    const double start = WallClockMilliseconds();
    // A movie or camera of the old scene must not advance while its objects go.
    if (AudioInterface* audio = GetAudioInterface())
        audio->PauseVideoTextures();
    dynamic_array<int32_t> collected(kMemTempAlloc);
    CollectSceneGameObjects(collected);
    // Roots first: each takes its children with it.
    for (int32_t instanceID : collected)
    {
        GameObject* gameObject = LiveGameObject(instanceID);
        if (gameObject != nullptr && IsRootGameObject(*gameObject))
            DestroyObjectWithRules(gameObject, false);
    }
    for (int32_t instanceID : collected)
    {
        if (Object* object = GetInstanceIDMap()->Find(instanceID))
            DestroyObjectWithRules(object, false);
    }
    if (g_DropReplacedScenes != nullptr)
        g_DropReplacedScenes();
    GetEngineCallbackLists().objectsUnloaded.Invoke();
    ConsolePrintf(kUnloadTimeFormat, WallClockMilliseconds() - start);
}

void CleanupAfterSceneLoad()
{
    GetEngineCallbackLists().beforeAssetGarbageCollect.Invoke();
    // Every free temporary render texture goes: the new scene asks for what it needs.
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->Update(0);
    // What the old scene left set on the device (inverted culling, a forced cull mode) must not
    // draw the new one.
    if (GfxDevice* device = GetGfxDevice())
        device->InvalidateState();
    // A message logged once in the old scene may concern the new one as well.
    ClearLogMessagesOnce();
    // The old scene's managed objects are garbage now: they go at once, not in the new scene's
    // first frames.
    if (IsScriptingDomainInitialized())
        ScriptingGCCollect(ScriptingGCMaxGeneration());
    // The new scene's renderers take their places before its first messages run.
    if (g_PrepareFrameRendering != nullptr)
        g_PrepareFrameRendering();
    if (Object* physics = GetGlobalManagerIfLoaded(kPhysicsManagerSlot))
        physics->AfterLoad(0);
    if (DelayedCallManager* delayed = static_cast<DelayedCallManager*>(GetGlobalManagerIfLoaded(kDelayedCallManagerSlot)))
        delayed->Update(kDelayedCallsAfterLevelLoad);
    if (QualitySettings* quality = GetQualitySettingsOrNull())
        quality->SetCurrentIndex(quality->GetCurrentIndex(), false);
}
