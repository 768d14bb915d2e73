#include "Runtime/Player/EngineInitialization.h"

#include "Runtime/Audio/AudioModule.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/LoadedObjectQueue.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Mono/Behaviour/LoadOrderTable.h"
#include "Runtime/Mono/ScriptClasses/ManagedAttributeManager.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Player/SceneUnloading/SceneUnloading.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/Player/Testing/TestProgramChild.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <sstream>
#include <string>

namespace
{
const char* const kEngineLifetimeChildVariable = "ZANTH_ENGINE_LIFETIME_CHILD";

// Names the owners that exist, in a fixed order.
std::string ExistingEngineOwners()
{
    std::string owners;
    if (GetManagedAttributeManager() != nullptr)
        owners += "attributes ";
    if (GetCameraManager() != nullptr)
        owners += "cameras ";
    if (GetTempRenderTexturePool() != nullptr)
        owners += "temporaries ";
    if (GetScreenManager() != nullptr)
        owners += "screen ";
    if (GetLoadOrderTable() != nullptr)
        owners += "load-order ";
    if (GetAudioInterface() != nullptr)
        owners += "audio ";
    if (GetPlayerLoopHook(kAudioFixedUpdatePosition) != nullptr && GetPlayerLoopHook(kAudioUpdatePosition) != nullptr &&
        GetPlayerLoopHook(kVideoTextureUpdatePosition) != nullptr)
        owners += "audio-hooks ";
    return owners;
}

// Only the lines the child marks as its own.
std::string MarkedLines(const std::string& output)
{
    return LinesMarkedWith(output, "engine|");
}
}

// The body runs only in the fresh test program the next test starts (a forked copy of this one
// could inherit locks its threads hold).
TEST(EngineLifetimeChild, StartAndCleanupOnce)
{
    if (getenv(kEngineLifetimeChildVariable) == nullptr)
        GTEST_SKIP() << "runs inside EngineLifetime.StartMakesTheOwnersAndCleanupReleasesThem";
    // No monitor scan, no display: the null device is forced as "-nographics" does.
    unsetenv("DISPLAY");
    SetForcedGfxDeviceType(kGfxRendererNull);
    // The audio module's entries, as the player's module registration makes them: its interface
    // lives from the start to the clean-up.
    RegisterAudioModule();
    printf("engine|before: [%s]\n", ExistingEngineOwners().c_str());
    InitializeEngine();
    printf("engine|started: [%s]\n", ExistingEngineOwners().c_str());

    // Behaviours register their fallback handler while their class initialises; the bits must see it.
    const bool behavioursHandle = GetMessageTable().IsMessageHandled(g_MonoBehaviourClassRecord.runtimeTypeIndex,
                                                                     kOnCollisionEnter.messageIndex);
    printf("engine|behaviours receive OnCollisionEnter: %s\n", behavioursHandle ? "yes" : "no");
    // The loaded-object queue sorts an engine object by its class's entry in the start-up's table.
    if (LoadOrderTable* table = GetLoadOrderTable())
        table->SetEntry(g_GameObjectClassRecord, LoadOrderTable::kQueueNotSet, -7);
    GameObject* ordered = CreateGameObjectWithComponents("Ordered", static_cast<const char*>(nullptr));
    ScriptExecutionOrderFunction order = GetScriptExecutionOrderFunction();
    if (ordered != nullptr && order != nullptr)
        printf("engine|loaded-object order of a game object: %d\n", order(*ordered));

    // A temporary without a size of its own takes the current camera's.
    RenderManager* cameras = GetCameraManager();
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    // Made in place: the camera class has no factory in the player yet.
    void* cameraStorage = NewWithLabel(sizeof(Camera), kMemBaseObject, 16, __FILE__, __LINE__);
    Camera* camera = cameraStorage != nullptr ? new (cameraStorage) Camera(kMemBaseObject, kCreateAndRegister) : nullptr;
    if (camera != nullptr)
    {
        Object::AssignInstanceID(camera);
        camera->SetPixelRect(Rectf(0.0f, 0.0f, 320.0f, 200.0f));
    }
    if (cameras != nullptr && pool != nullptr && camera != nullptr)
    {
        cameras->SetCurrentCamera(camera);
        RenderTexture* texture = pool->Get(0, 0, 0, 0, kTempTextureDeferCreation, 0, 0, 1);
        printf("engine|camera-sized temporary: %s, in use %d\n", texture != nullptr ? "made" : "none",
               pool->GetInUseCount());
        // Handed back this frame: only a scene load's clean-up drops it at once.
        pool->Release(texture);
        printf("engine|handed back: free %d\n", pool->GetFreeCount());
        CleanupAfterSceneLoad();
        printf("engine|after a scene load: free %d\n", pool->GetFreeCount());
        pool->Get(0, 0, 0, 0, kTempTextureDeferCreation, 0, 0, 1);
        DestroyAllObjectsAtCleanup();
        printf("engine|after the final passes: in use %d, free %d\n", pool->GetInUseCount(), pool->GetFreeCount());
    }
    CleanupEngine();
    printf("engine|cleaned up: [%s]\n", ExistingEngineOwners().c_str());
    fflush(stdout);
}

// The engine's start makes its owners and its clean-up releases them again, in a program of its
// own, as the player runs them once per process.
TEST(EngineLifetime, StartMakesTheOwnersAndCleanupReleasesThem)
{
    if (getenv(kEngineLifetimeChildVariable) != nullptr)
        GTEST_SKIP() << "the child itself";
    ChildProcessResult result = RunThisTestProgramInChild(kEngineLifetimeChildVariable, "EngineLifetimeChild.StartAndCleanupOnce");
    ASSERT_TRUE(result.exited) << result.standardOutput << result.standardError;
    EXPECT_EQ(0, result.exitStatus) << result.standardOutput << result.standardError;
    EXPECT_EQ("before: []\n"
              "started: [attributes cameras temporaries screen load-order audio audio-hooks ]\n"
              "behaviours receive OnCollisionEnter: yes\n"
              "loaded-object order of a game object: -7\n"
              "camera-sized temporary: made, in use 1\n"
              "handed back: free 1\n"
              "after a scene load: free 0\n"
              "after the final passes: in use 0, free 0\n"
              "cleaned up: []\n",
              MarkedLines(result.standardOutput))
        << result.standardError;
}
