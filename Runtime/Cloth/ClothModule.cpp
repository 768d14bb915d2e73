#include "Runtime/Cloth/ClothModule.h"

#include "Platform/PhysicsKit/ClothKit.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Cloth/Cloth.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Physics/CompletionTask.h"
#include "Runtime/Physics/PhysicsKitCallbacks.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Startup/GlobalCallbacks.h"
#include "Runtime/Threads/Primitives/Mutex.h"

#include <bit>

// The generated registration of the binding area.
void InstallClothScriptingBindings();

namespace
{
using namespace PhysicsKit;

const int kClothHookPosition = 71;
// The stack holds the actor list while its bytes, with room for aligning them, stay within this.
const size_t kActorListStackBytes = 1999;

// Process-wide state of the module; trivially constructed, so it exists before any constructor.
KitClothScene* g_ClothScene = nullptr;
float g_SmoothedStep = 0.0f;
constinit Mutex g_ClothMutex;
bool g_ClothModuleRegistered = false;

// xorshift128, seeded as the player always seeds it.
uint32_t g_RandomState[4] = {1u, 1812433254u, 1900727103u, 3690981084u};

// The frame's skinning results, committed to their renderers at the end of the hook.
dynamic_array<SkinnedMeshRenderer*>* g_PendingSkinning = nullptr;

float FrameDeltaTime()
{
    TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

bool GraphicsDeviceReady()
{
    if (!IsGfxDeviceCreated())
        return false;
    GfxDevice* device = GetGfxDevice();
    return device != nullptr && device->IsValidState();
}

void WriteBackActors(KitClothScene& scene, KitCloth** actors, uint32_t count)
{
    const uint32_t got = scene.getActors(actors, count, 0);
    for (uint32_t i = 0; i < got; ++i)
        if (Cloth* cloth = static_cast<Cloth*>(actors[i]->userData))
            cloth->WriteSimulatedVertices();
}
} // namespace

// ---- The interface ------------------------------------------------------------------------------

KitClothScene* ClothModuleInterface::GetOrCreateClothScene()
{
    if (g_ClothScene != nullptr)
        return g_ClothScene;
    if (GetPhysicsSDK() == nullptr || !KitIsClothRegistered())
        return nullptr;
    KitClothSceneDesc desc;
    desc.gravity = Vector3f(0.0f, 0.0f, 0.0f);
    desc.cpuDispatcher = GetPhysicsCpuDispatcher();
    g_ClothScene = KitCreateClothScene(desc);
    if (g_ClothScene == nullptr)
        return nullptr;
    if (PhysicsManager* manager = GetPhysicsManager())
        g_ClothScene->setGravity(manager->GetGravity());
    return g_ClothScene;
}

void ClothModuleInterface::SetGravity(const Vector3f& gravity)
{
    if (g_ClothScene != nullptr)
        g_ClothScene->setGravity(gravity);
}

void ClothModuleInterface::ProcessSkinnedVertices(Cloth& cloth, const void* positions, const void* normals,
                                                  const void* tangents, int stride, int writeBackNow)
{
    cloth.ApplySkinnedPose(positions, normals, tangents, stride);
    if (writeBackNow != 0)
        cloth.WriteSimulatedVertices();
}

void ClothModuleInterface::Initialize()
{
    if (KitSdk* sdk = GetPhysicsSDK())
        KitRegisterCloth(*sdk);
    SetPlayerLoopHook(kClothHookPosition, &ClothUpdateHook);
}

void ClothModuleInterface::ForgetScene()
{
    g_ClothScene = nullptr;
}

void ClothModuleInterface::ReleaseScene()
{
    Mutex::AutoLock lock(g_ClothMutex);
    if (g_ClothScene == nullptr)
        return;
    g_ClothScene->fetchResults(false);
    g_ClothScene->release();
    g_ClothScene = nullptr;
}

AABB ClothModuleInterface::GetWorldBounds(const Cloth& cloth)
{
    return AABB(cloth.GetBoundsCenter(), cloth.GetBoundsExtents());
}

// ---- Registration -------------------------------------------------------------------------------

void RegisterClothModule()
{
    if (g_ClothModuleRegistered)
        return;
    g_ClothModuleRegistered = true;
    TypeRegistry* registry = GetTypeRegistry();
    if (registry != nullptr && registry->FindByID(183) == nullptr)
        RegisterClothClasses(*registry);
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleInitialize.Register(&CreateClothModuleInterface);
    callbacks.moduleCleanup.Register(&DestroyClothModuleInterface);
    callbacks.moduleRegisterBindings.Register(&RegisterClothBindings);
}

void RegisterClothClasses(TypeRegistry& registry)
{
    RegisterClass(registry, ClassRegistration{&g_BehaviourClassRecord, &Cloth::Produce, "Cloth", "Zanth", 183,
                                              sizeof(Cloth), kClassRecordUnnumbered, 0, false, false, false, false,
                                              false, &g_ClothClassRecord, nullptr, nullptr, nullptr});
}

void RegisterClothBindings()
{
    InstallClothScriptingBindings();
}

void CreateClothModuleInterface()
{
    if (GetClothInterface() != nullptr)
        return;
    SetClothInterface(ZANTH_NEW(ClothModuleInterface, kMemPhysics)());
}

void DestroyClothModuleInterface()
{
    ClothInterface* module = GetClothInterface();
    if (module == nullptr)
        return;
    ZANTH_DELETE(static_cast<ClothModuleInterface*>(module), kMemPhysics);
    SetClothInterface(nullptr);
    if (g_PendingSkinning != nullptr)
        ZANTH_DELETE(g_PendingSkinning, kMemPhysics);
    g_PendingSkinning = nullptr;
}

// ---- The frame ----------------------------------------------------------------------------------

void ClothUpdateHook()
{
    if (!QueryRenderingEnabled() || !GraphicsDeviceReady())
        return;
    UpdateClothScene(FrameDeltaTime());
}

void UpdateClothScene(float dt)
{
    g_SmoothedStep = g_SmoothedStep == 0.0f ? dt : 0.7f * dt + 0.3f * g_SmoothedStep;
    if (g_PendingSkinning == nullptr)
        g_PendingSkinning = ZANTH_NEW(dynamic_array<SkinnedMeshRenderer*>, kMemPhysics)(kMemDynamicArray);
    if (g_ClothScene != nullptr)
    {
        // The skinning of every renderer with a cloth hands its vertices to the cloth before the step.
        UpdateSkinnedMeshes(false, g_PendingSkinning);
        if (g_ClothScene->getNbActors() != 0)
        {
            SimulateClothScene(*g_ClothScene, dt);
        }
        else
        {
            g_ClothScene->release();
            g_ClothScene = nullptr;
        }
    }
    if (!g_PendingSkinning->empty())
        UploadClothResults(*g_PendingSkinning);
    g_PendingSkinning->free_memory();
}

void SimulateClothScene(KitClothScene& scene, float dt)
{
    if (GetPlayingFlag() && dt > 0.0f)
    {
        CompletionTask* task = GetClothSceneCompletionTask();
        if (task != nullptr)
        {
            task->Prepare(scene);
            scene.simulate(g_SmoothedStep, task);
            // Drops the caller's start reference: the task runs once the step is done too.
            task->removeReference();
            task->Wait();
        }
        else
        {
            scene.simulate(g_SmoothedStep, nullptr);
        }
    }
    scene.fetchResults(true);
    const uint32_t count = scene.getNbActors();
    if (count == 0)
        return;
    if (ClothActorListFitsOnStack(count))
    {
        KitCloth* actors[kActorListStackBytes / sizeof(KitCloth*)];
        WriteBackActors(scene, actors, count);
        return;
    }
    dynamic_array<KitCloth*> actors(kMemTempAlloc);
    actors.resize_uninitialized(count);
    WriteBackActors(scene, actors.data(), count);
}

// ---- Module state -------------------------------------------------------------------------------

KitClothScene* GetClothScene()
{
    return g_ClothScene;
}

float GetClothSmoothedStep()
{
    return g_SmoothedStep;
}

void ResetClothSmoothedStep()
{
    g_SmoothedStep = 0.0f;
}

Mutex& GetClothMutex()
{
    return g_ClothMutex;
}

bool ClothActorListFitsOnStack(uint32_t actorCount)
{
    return static_cast<size_t>(actorCount) * sizeof(void*) + 3 <= kActorListStackBytes;
}

uint32_t DrawClothRandom()
{
    uint32_t* s = g_RandomState;
    const uint32_t t = s[0] ^ (s[0] << 11);
    s[0] = s[1];
    s[1] = s[2];
    s[2] = s[3];
    s[3] = s[3] ^ (s[3] >> 19) ^ t ^ (t >> 8);
    return s[3];
}

float DrawClothRandomUnit()
{
    return static_cast<float>(DrawClothRandom() & 0x7FFFFFu) * std::bit_cast<float>(0x34000001u);
}

void ResetClothRandom()
{
    g_RandomState[0] = 1u;
    g_RandomState[1] = 1812433254u;
    g_RandomState[2] = 1900727103u;
    g_RandomState[3] = 3690981084u;
}
