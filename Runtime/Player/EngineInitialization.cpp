#include "Runtime/Player/EngineInitialization.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LoadedObjectQueue.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/Skybox.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/RenderLoops/DeferredDepthTextures.h"
#include "Runtime/Camera/RenderLoops/DeferredShadingLoop.h"
#include "Runtime/Camera/RenderLoops/MotionVectors.h"
#include "Runtime/Camera/RenderLoops/PrePassLighting.h"
#include "Runtime/Camera/RenderLoops/Shadows/ScreenSpaceShadows.h"
#include "Runtime/EngineClasses/EngineCoreClasses.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/GfxDevice/DefaultChannelStreams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientCreation.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Math/MathTables.h"
#include "Runtime/Mesh/StaticVertexFormats.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/Behaviour/LoadOrderTable.h"
#include "Runtime/Mono/ScriptClasses/ManagedAttributeManager.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerWindowLinux.h"
#include "Runtime/Screen/Cursor.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/Player/Screenshots.h"
#include "Runtime/SceneManager/BackgroundWorker/BackgroundWorker.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/SceneManager/Resources/BuiltinResources.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/GrabPass.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderWarmup.h"
#include "Runtime/Platform/Linux/PlayerClock.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Startup/GlobalCallbacks.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Transform/Transform.h"

namespace
{
const char* const kEngineVersionBanner = "0.1.0z1 (Linux player) [main]";
const char* const kJobWorkerPoolName = "Job";
const char* const kJobWorkerThreadName = "Worker Thread";
constexpr int kDestructionChunk = 256;
// The first global manager slot that is destroyed at cleanup; slot 0 (PlayerSettings) stays.
constexpr int kLastManagerSlot = 27;

constinit bool g_GraphicsInitialized = false;
constinit int g_BatchedDestructionLocks = 0;
constinit RuntimeSceneManager* g_OwnedSceneManager = nullptr;

// Hide-flag value 4: objects that survive scene changes and the first cleanup passes.
constexpr uint32_t kHideFlagDontSave = 4;

// The screen cameras' implicit aspect follows the screen: the screen manager lies below the cameras
// and reaches them through its resolution-changed callback.
void RecomputeScreenCameraAspectsAfterResize()
{
    if (RenderManager* cameras = GetCameraManager())
        cameras->RecomputeScreenCameraAspects();
}

bool HasParentlessOrNoTransform(GameObject& gameObject)
{
    Component* transform = gameObject.GetTransformComponent();
    return transform == nullptr || static_cast<Transform*>(transform)->GetParent() == nullptr;
}

void DestroyGameObjectsPass(bool includePersistent)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    CollectInstanceIDsOfType(&g_GameObjectClassRecord, ids, true);
    for (int32_t id : ids)
    {
        Object* object = Object::FindByInstanceID(id, false);
        if (object == nullptr)
            continue;
        GameObject& gameObject = static_cast<GameObject&>(*object);
        if (gameObject.GetHideFlags() == kHideFlagDontSave)
            continue;
        if (!includePersistent && gameObject.IsPersistent())
            continue;
        if (HasParentlessOrNoTransform(gameObject))
            DestroyObjectWithRules(&gameObject, false);
    }
}

void DestroyNonManagerObjects(bool includePersistent)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    CollectInstanceIDsOfType(&g_ObjectClassRecord, ids, true);
    for (int32_t id : ids)
    {
        Object* object = Object::FindByInstanceID(id, false);
        if (object == nullptr || object->IsDerivedFrom(g_GameManagerClassRecord))
            continue;
        if (!includePersistent && object->IsPersistent())
            continue;
        DestroyObjectNow(object);
    }
}
}

bool InitializeEngine()
{
    SetMainThreadID();
    RegisterEngineCoreClasses();
    GetTypeRegistry()->InitializeAllTypes();
    CreateManagedAttributeManager();
    CreateAsyncReadManager();
    MessageTable& messages = GetMessageTable();
    messages.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
    BindManagerSlotClasses();
    // Every class is registered and numbered: the awake batches of loaded objects sort by the
    // orders this table gives.
    CreateLoadOrderTable();
    SetScriptExecutionOrderFunction(&GetLoadedObjectExecutionOrder);
    CreateTempRenderTexturePool();
    // Temporary render textures without a size of their own take the current camera's.
    CreateRenderManager();
    // Cameras with a target display render at that display's size.
    SetCameraDisplaySizeFunction(&GetPlayerDisplayRenderingSize);
    // Screen cameras of a display render only while the display manager has it active.
    SetDisplayActiveFunction(&IsPlayerDisplayActive);

    GlobalCallbacks& modules = GetGlobalCallbacks();
    modules.InitializeModulesOnce();
    modules.moduleInitialize.Invoke();

    StartLinuxScreenServices();
    if (ScreenManager* screen = GetScreenManagerIfAny())
        screen->SetResolutionChangedCallback(&RecomputeScreenCameraAspectsAfterResize);
    InitializeMathTables();
    if (GetRuntimeSceneManager() == nullptr)
    {
        g_OwnedSceneManager = ZANTH_NEW(RuntimeSceneManager, kMemManager)();
        SetRuntimeSceneManager(g_OwnedSceneManager);
    }
    GetTypeRegistry()->CallInitializeClassCallbacks();
    // Classes register their message handlers while they initialise, so the bits are built only now.
    messages.ResolveHandlers();
    RegisterDefaultPlayerLoopHooks();
    return true;
}

bool InitializeEngineGraphics(bool batchMode)
{
    if (g_GraphicsInitialized)
        return true;
    ConsolePrintf("Initialize engine version: %s\n", kEngineVersionBanner);
    SetLinuxGraphicsContextsDisabled(batchMode);
    InstallGfxDeviceClientFactory();
    InstallLinuxOpenGLDevice();
    InstallVertexLayoutDeviceHooks();
    if (CreateGfxDevice(0) == nullptr)
        return false;
    ResolveStaticVertexFormats();
    if (!HasJobWorkerPool())
        CreateMainJobWorkerPool(kJobWorkerPoolName, kJobWorkerThreadName, -1);
    GetBackgroundWorker().Start();
    ResetGlobalMaximumLOD();
    CreateShaderPassContext(GetGraphicsJobsSetting());
    // The warm-up's summary measures with the player's clock.
    SetShaderWarmupClock(&TimeSinceFirstCall);
    GetTypeRegistry()->CallPostInitializeClassCallbacks();
    InitializeBuiltinResources();
    // Loaded here, on the main thread, so that render jobs never have to load it.
    LoadErrorShader();
    if (GraphicsSettings* settings = static_cast<GraphicsSettings*>(GetGlobalManagerOrNull(kGraphicsSettingsSlot)))
        settings->WarmUpPreloadedShaders();
    g_GraphicsInitialized = true;
    GetEngineCallbackLists().initializedEngineGraphics.Invoke();
    return true;
}

void CleanupEngine()
{
    if (GfxDevice* device = GetGfxDevice())
        device->FinishRendering();
    DestroyAllObjectsAtCleanup();
    DestroyManagedAttributeManager();
    GetMessageTable().Cleanup();
    GetTypeRegistry()->CallCleanupClassCallbacks();
    DestroyLoadOrderTable();
    GlobalCallbacks& modules = GetGlobalCallbacks();
    modules.InitializeModulesOnce();
    modules.moduleCleanup.Invoke();
    ReleaseSkyBuffers();
    CleanupScreenSpaceShadowMaterial();
    CleanupMotionVectorMaterial();
    CleanupCombineDepthNormalsMaterial();
    CleanupDeferredShadingMaterials();
    ReleasePrePassMaterial();
    DestroyTempRenderTexturePool();
    SetCameraDisplaySizeFunction(nullptr);
    DestroyRenderManager();
    SetDisplayActiveFunction(nullptr);
    if (g_GraphicsInitialized)
    {
        CleanupErrorShader();
        if (BuiltinResourceManager* resources = GetBuiltinResourceManager())
            resources->DestroyAllResources();
        // A threaded device destroys the released programs on its render thread: before it goes.
        if (GfxDevice* device = GetGfxDevice())
            device->FinishRendering();
        DestroyShaderPassContext();
    }
    g_GraphicsInitialized = false;
    GetBackgroundWorker().Stop();
    // The X cursors go while the window's display is still open.
    CleanupCursors();
    StopLinuxScreenServices();
    if (g_OwnedSceneManager != nullptr)
    {
        // The scene records go with the manager that holds them: their objects are gone already.
        for (RuntimeScene* scene : g_OwnedSceneManager->GetLoadedScenes())
            scene->Release();
        g_OwnedSceneManager->GetLoadedScenes().clear();
        ZANTH_DELETE(g_OwnedSceneManager, kMemManager);
        g_OwnedSceneManager = nullptr;
        SetRuntimeSceneManager(nullptr);
    }
}

void DestroyAllObjectsAtCleanup()
{
    GetEngineCallbackLists().beforeCleanupEngine.Invoke();
    DestroyGameObjectsPass(false);
    DestroyGameObjectsPass(true);

    LockObjectMutex();
    if (TextRenderingInterface* text = GetTextRenderingInterface())
        text->ReleaseCachedTextMeshes();
    UnlockObjectMutex();
    // The pool's textures are destroyed through the object table, which takes the mutex itself.
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->DestroyAll();
    // The grab textures went with the pool's.
    ResetGrabTextures();

    DestroyNonManagerObjects(false);
    GetEngineCallbackLists().cleanupEngineObjects.Invoke();
    DestroyNonManagerObjects(true);

    PersistentObjectManager* persistent = GetPersistentObjectManager();
    for (int slot = kLastManagerSlot; slot >= 1; --slot)
    {
        Object* manager = GetGlobalManager(slot);
        if (manager == nullptr)
            continue;
        if (persistent != nullptr)
            persistent->MakeObjectUnpersistent(manager->GetInstanceID(), false);
        DestroyObjectNow(manager);
        SetGlobalManager(slot, nullptr);
    }

    // Whatever is still alive goes now: the player settings, kept in slot 0 through the passes above,
    // and managers no slot holds (those of scenes). The slot is cleared with its object, so that a
    // later question for the settings finds none instead of a freed one.
    dynamic_array<int32_t> remaining(kMemTempAlloc);
    CollectInstanceIDsOfType(&g_ObjectClassRecord, remaining, true);
    for (int32_t id : remaining)
    {
        Object* object = Object::FindByInstanceID(id, false);
        if (object == nullptr)
            continue;
        if (persistent != nullptr && object->IsPersistent())
            persistent->MakeObjectUnpersistent(id, false);
        if (object == GetGlobalManagerOrNull(kPlayerSettingsSlot))
            SetGlobalManager(kPlayerSettingsSlot, nullptr);
        DestroyObjectNow(object);
    }
    // A material that outlived the passes above (made by a destructor) lets go of its built sheet
    // and pass cache before the device goes.
    dynamic_array<Object*> materials(kMemTempAlloc);
    CollectObjectsOfType(&g_MaterialClassRecord, materials, false);
    for (Object* material : materials)
        static_cast<Material*>(material)->ClearBuiltProperties();
    // The last picture handed over is on disk before the process goes on to tear the engine down.
    StopScreenshotWriter();
}

void DestroyObjectsBatched(const int32_t* instanceIDs, int count)
{
    Object* found[kDestructionChunk];
    for (int start = 0; start < count; start += kDestructionChunk)
    {
        const int end = start + kDestructionChunk < count ? start + kDestructionChunk : count;
        int foundCount = 0;
        for (int i = start; i < end; ++i)
        {
            if (Object* object = Object::FindByInstanceID(instanceIDs[i], false))
                found[foundCount++] = object;
        }
        LockObjectMutex();
        ++g_BatchedDestructionLocks;
        for (int i = 0; i < foundCount; ++i)
            DestroyObjectWithoutLock(found[i]);
        UnlockObjectMutex();
    }
}

int GetBatchedDestructionLockCount()
{
    return g_BatchedDestructionLocks;
}
