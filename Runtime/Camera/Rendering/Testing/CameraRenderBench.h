#pragma once
// The engine the camera benchmarks share, started once per program: core classes (with lights,
// shaders, materials, meshes and textures), a 1024 x 768 screen, the global shader pass context and
// the null device made current (and inside a frame). Programs above the render loops install those before a camera renders.

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Mesh/Asset/MeshAssetClasses.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Transform/Transform.h"

#include <cstdint>
#include <string>

// NullGfxDevice* RenderBenchDevice(): the device, the engine started on first call.
// Camera* MakeRenderBenchCamera(): a camera on a game object with a transform at (0, 1, -10),
// clearing colour, depth and stencil to (0.2, 0.4, 0.6, 1); never destroyed.
// uint64_t CountLiveHeapBlocks(): live blocks of the heaps, summed over the memory manager's
// allocators but the frame allocators (the job and thread-stack ones, which hand a frame's memory
// back wholesale).
namespace CameraRenderBenchDetail
{
class RenderBenchScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 1024; }
    int GetHeight() const override { return 768; }
};

} // namespace CameraRenderBenchDetail

inline uint64_t CountLiveHeapBlocks()
{
    uint64_t live = 0;
    MemoryManager& manager = GetMemoryManager();
    for (int i = 0; i < manager.GetAllocatorCount(); ++i)
    {
        const BaseAllocator* allocator = manager.GetAllocator(i);
        const std::string name = manager.GetAllocatorName(i);
        if (allocator != nullptr && name != "ALLOC_TEMP_JOB" && name != "ALLOC_TEMP_THREAD")
            live += allocator->GetNumberOfAllocations();
    }
    return live;
}

inline NullGfxDevice* RenderBenchDevice()
{
    static NullGfxDevice* device = [] {
        ExecuteRuntimeInitializations();
        CreatePersistentObjectManager();
        Transform::InstallClassHooks();
        Camera::InstallClassHooks();
        Light::InstallClassHooks();
        InstallShaderAssetClassHooks();
        InstallMeshAssetClassHooks();
        InstallTextureClassHooks();
        // The deferred benchmarks name their lighting shader through the graphics settings.
        GraphicsSettings::InstallClassHooks();
        RegisterCoreClasses();
        GetTypeRegistry()->InitializeAllTypes();
        MessageTable& table = GetMessageTable();
        table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
        GetTypeRegistry()->CallInitializeClassCallbacks();
        table.ResolveHandlers();
        static CameraRenderBenchDetail::RenderBenchScreen screen;
        SetScreenManager(&screen);
        // The player's graphics start-up makes the global pass context before any camera renders;
        // without it a frame skips its render jobs, until a benchmark that makes one has run.
        CreateShaderPassContext(false);
        NullGfxDevice* made = new NullGfxDevice();
        SetGfxDevice(made);
        made->BeginFrame();
        return made;
    }();
    return device;
}

inline Camera* MakeRenderBenchCamera()
{
    RenderBenchDevice();
    GameObject* gameObject =
        static_cast<GameObject*>(Object::CreateByFactory(&g_GameObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    Transform* transform =
        static_cast<Transform*>(Object::CreateByFactory(&g_TransformClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    Camera* camera = static_cast<Camera*>(Object::CreateByFactory(&g_CameraClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    transform->ResetToDefaults();
    camera->ResetToDefaults();
    gameObject->AppendComponentPair(*transform);
    gameObject->AppendComponentPair(*camera);
    transform->AfterLoad(kAfterLoadFromSerializedFile);
    camera->AfterLoad(0);
    transform->SetPosition(Vector3f(0.0f, 1.0f, -10.0f));
    camera->SetClearFlags(2);
    camera->SetBackgroundColor(ColorRGBA(0.2f, 0.4f, 0.6f, 1.0f));
    return camera;
}

