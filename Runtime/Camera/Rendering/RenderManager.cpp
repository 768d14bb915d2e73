#include "Runtime/Camera/Rendering/RenderManager.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/ReflectionProbeFaceRendering.h"
#include "Runtime/Camera/Lighting/HaloAndFlareManagers.h"
#include "Runtime/Camera/Lighting/ProbeVolumeManager.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Camera/SceneCulling/RendererBase.h"
#include "Runtime/Camera/Culling/RendererCullingJobs.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/Graphics/RenderManagerHooks.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Player/SceneUnloading/SceneUnloading.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>

namespace
{
// The render flags the loops pass to a camera's render.
constexpr uint32_t kCameraLoopRenderFlags = 4;

Camera* ResolveCamera(int32_t instanceID)
{
    Object* object = instanceID != 0 ? Object::FindByInstanceID(instanceID) : nullptr;
    return object != nullptr && object->IsDerivedFrom(g_CameraClassRecord) ? static_cast<Camera*>(object) : nullptr;
}

void RemoveID(dynamic_array<int32_t>& list, int32_t id)
{
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
}

bool Contains(const dynamic_array<int32_t>& list, int32_t id)
{
    return std::find(list.begin(), list.end(), id) != list.end();
}

constinit RenderManager* g_RenderManager = nullptr;
constinit RenderObjectFunction g_RenderObjectFunction = nullptr;
constinit DisplayActiveFunction g_DisplayActiveFunction = nullptr;

void InsertAfter(BehaviourListNode& head, BehaviourListNode& node)
{
    node.prev = &head;
    node.next = head.next;
    head.next->prev = &node;
    head.next = &node;
}

CurrentCameraView CurrentCameraForGraphics()
{
    const Camera* camera = g_RenderManager != nullptr ? g_RenderManager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return CurrentCameraView{false, false, Rectf(0.0f, 0.0f, 0.0f, 0.0f), false};
    return CurrentCameraView{true, camera->GetIsRendering(), camera->GetPixelViewport(), camera->GetState().m_UsingHDR};
}

const dynamic_array<ProjectorEntry>* ProjectorsForNodeFills()
{
    return g_RenderManager != nullptr ? &g_RenderManager->GetProjectors() : nullptr;
}

Camera* CurrentCameraForWillRender(const Matrix4x4f*& worldToCamera)
{
    Camera* camera = g_RenderManager != nullptr ? g_RenderManager->GetCurrentCamera() : nullptr;
    if (camera != nullptr)
        worldToCamera = &camera->GetWorldToCameraMatrix();
    return camera;
}

void RenderBuffersReleasedForGraphics(const Object* texture, RenderSurfaceBase* surface)
{
    if (g_RenderManager != nullptr)
        g_RenderManager->OnRenderBuffersReleased(texture, surface);
}

void TargetTextureReleasedForGraphics(const Object* texture)
{
    if (g_RenderManager != nullptr)
        g_RenderManager->OnTargetTextureReleased(texture);
}

// Sets the loop flag for the life of a walk; the pending changes are applied after it is cleared.
class CameraLoopScope
{
public:
    explicit CameraLoopScope(bool& flag) : m_Flag(flag) { m_Flag = true; }
    ~CameraLoopScope() { m_Flag = false; }
    CameraLoopScope(const CameraLoopScope&) = delete;
    CameraLoopScope& operator=(const CameraLoopScope&) = delete;

private:
    bool& m_Flag;
};
} // namespace

void SetRenderObjectFunction(RenderObjectFunction function)
{
    g_RenderObjectFunction = function;
}

RenderObjectFunction GetRenderObjectFunction()
{
    return g_RenderObjectFunction;
}

void SetDisplayActiveFunction(DisplayActiveFunction function)
{
    g_DisplayActiveFunction = function;
}

bool IsRenderDisplayActive(int display)
{
    if (g_DisplayActiveFunction != nullptr)
        return g_DisplayActiveFunction(display);
    return display == 0;
}

RenderManager::RenderManager()
    : m_ScreenCameras(kMemRenderer), m_TextureCameras(kMemRenderer), m_CamerasToAdd(kMemRenderer),
      m_CamerasToRemove(kMemRenderer), m_ProjectorsByQueue(kMemRenderer)
{
    m_RenderObjects.prev = &m_RenderObjects;
    m_RenderObjects.next = &m_RenderObjects;
}

RenderManager::~RenderManager()
{
    while (HasRenderObjects())
        BehaviourUpdateManager::RemoveBehaviour(*m_RenderObjects.next);
}

Camera* RenderManager::GetCurrentCamera() const
{
    return ResolveCamera(m_CurrentCamera);
}

void RenderManager::SetCurrentCamera(Camera* camera)
{
    m_CurrentCamera = camera != nullptr ? camera->GetInstanceID() : 0;
}

// --- Camera lists ---

void RenderManager::InsertCamera(Camera& camera)
{
    const int32_t id = camera.GetInstanceID();
    if (m_InsideCameraLoop)
    {
        RemoveID(m_CamerasToRemove, id);
        if (!Contains(m_CamerasToAdd, id))
            m_CamerasToAdd.push_back(id);
        return;
    }
    InsertCameraID(id, camera);
}

void RenderManager::InsertCameraID(int32_t id, const Camera& camera)
{
    RemoveID(m_CamerasToAdd, id);
    RemoveID(m_CamerasToRemove, id);
    RemoveID(m_ScreenCameras, id);
    RemoveID(m_TextureCameras, id);
    const int32_t target = camera.GetTargetTextureInstanceID();
    const bool hasTexture = target != 0 && Object::FindByInstanceID(target) != nullptr;
    dynamic_array<int32_t>& list = hasTexture ? m_TextureCameras : m_ScreenCameras;
    // In front of the first camera of strictly greater depth: a NaN on either side compares false,
    // so a NaN camera goes to the end and nothing is ever placed in front of it.
    const float depth = camera.GetDepth();
    size_t position = list.size();
    for (size_t i = 0; i < list.size(); ++i)
    {
        const Camera* listed = ResolveCamera(list[i]);
        if (listed != nullptr && listed->GetDepth() > depth)
        {
            position = i;
            break;
        }
    }
    list.insert(list.begin() + position, id);
}

void RenderManager::EraseCamera(Camera& camera)
{
    const int32_t id = camera.GetInstanceID();
    RemoveID(m_CamerasToAdd, id);
    RemoveID(m_CamerasToRemove, id);
    if (m_InsideCameraLoop)
        m_CamerasToRemove.push_back(id);
    else
        EraseCameraID(id);
    if (m_CurrentCamera == id)
        m_CurrentCamera = m_ScreenCameras.empty() ? 0 : m_ScreenCameras[0];
}

void RenderManager::EraseCameraID(int32_t id)
{
    RemoveID(m_ScreenCameras, id);
    RemoveID(m_TextureCameras, id);
}

void RenderManager::FlushDeferredCameraChanges()
{
    // Removals go by id: a camera destroyed during the loop no longer resolves, and its id must
    // still leave the lists.
    dynamic_array<int32_t> removals(kMemTempAlloc);
    removals.swap(m_CamerasToRemove);
    for (const int32_t id : removals)
    {
        EraseCameraID(id);
        if (m_CurrentCamera == id)
            m_CurrentCamera = m_ScreenCameras.empty() ? 0 : m_ScreenCameras[0];
    }
    dynamic_array<int32_t> additions(kMemTempAlloc);
    additions.swap(m_CamerasToAdd);
    for (const int32_t id : additions)
        if (Camera* camera = ResolveCamera(id))
            InsertCameraID(id, *camera);
}

// --- The camera loops ---

void RenderManager::CullAndRenderCamera(Camera& camera)
{
    RendererRegistry* registry = GetRendererRegistry();
    if (registry != nullptr)
        registry->RefreshBeforeCamera();
    const int32_t id = camera.GetInstanceID();
    m_CurrentCamera = id;
    CameraCullData cullData = {};
    cullData.Init();
    // The enabled flag is asked before each step: a script may disable the camera in its cull.
    // The camera cannot be destroyed by its own notifications; it is looked up again all the same
    // before the render, as anything else the loop runs may have removed it.
    bool alive = true;
    if (camera.GetEnabled())
    {
        camera.Cull(cullData, 0);
        alive = IsCameraInMemory(id);
    }
    if (alive && camera.GetEnabled())
    {
        camera.UpdateVelocity();
        camera.Render(cullData, GetDefaultShaderPassContext(), kCameraLoopRenderFlags);
        alive = IsCameraInMemory(id);
    }
    ReleaseCameraCullData(cullData);
    if (alive)
        camera.ClearIntermediateRenderers();
    if (registry != nullptr)
        registry->ProcessPendingRemovalsIfAny();
}

void RenderManager::RenderTextureCameras()
{
    {
        CameraLoopScope loop(m_InsideCameraLoop);
        // By index: the list does not change while the flag is set.
        for (size_t i = 0; i < m_TextureCameras.size(); ++i)
            if (Camera* camera = ResolveCamera(m_TextureCameras[i]))
                CullAndRenderCamera(*camera);
    }
    FlushDeferredCameraChanges();
}

void RenderManager::RenderScreenCameras(int display)
{
    {
        CameraLoopScope loop(m_InsideCameraLoop);
        for (size_t i = 0; i < m_ScreenCameras.size(); ++i)
        {
            Camera* camera = ResolveCamera(m_ScreenCameras[i]);
            if (camera == nullptr || camera->GetTargetDisplay() != display || !IsRenderDisplayActive(display))
                continue;
            // A stereo camera culls and renders per eye through the VR device.
            if (camera->GetEnabled() && camera->GetStereoEnabled() && GetPlayingFlag())
            {
                RendererRegistry* registry = GetRendererRegistry();
                if (registry != nullptr)
                    registry->RefreshBeforeCamera();
                const int32_t id = camera->GetInstanceID();
                m_CurrentCamera = id;
                camera->RenderStereo(kCameraLoopRenderFlags, 0, &RenderCameraWithParams, nullptr);
                if (IsCameraInMemory(id))
                    camera->ClearIntermediateRenderers();
                if (registry != nullptr)
                    registry->ProcessPendingRemovalsIfAny();
                continue;
            }
            CullAndRenderCamera(*camera);
        }
    }
    FlushDeferredCameraChanges();
}

void RenderManager::EndFrameWithoutRendering()
{
    if (RendererRegistry* registry = GetRendererRegistry())
        registry->UpdateDirtyBounds();
    for (const dynamic_array<int32_t>* list : {&m_TextureCameras, &m_ScreenCameras})
        for (size_t i = 0; i < list->size(); ++i)
            if (Camera* camera = ResolveCamera((*list)[i]))
                camera->ClearIntermediateRenderers();
}

bool RenderManager::AnyCameraNeedsMotionVectors() const
{
    for (const dynamic_array<int32_t>* list : {&m_ScreenCameras, &m_TextureCameras})
        for (const int32_t id : *list)
        {
            const Camera* camera = ResolveCamera(id);
            if (camera != nullptr && camera->GetEnabled() && (camera->GetDepthTextureMode() & kDepthTextureMotionVectors) != 0)
                return true;
        }
    return false;
}

void RenderManager::StorePreviousViewProjections()
{
    for (const dynamic_array<int32_t>* list : {&m_ScreenCameras, &m_TextureCameras})
        for (size_t i = 0; i < list->size(); ++i)
            if (Camera* camera = ResolveCamera((*list)[i]))
                camera->StorePreviousViewProjection();
}

bool RenderManager::HasEnabledCameraOnDisplay(int display) const
{
    for (const int32_t id : m_ScreenCameras)
    {
        const Camera* camera = ResolveCamera(id);
        if (camera != nullptr && camera->GetTargetDisplay() == display && camera->GetEnabled())
            return true;
    }
    return false;
}

void RenderManager::RecomputeScreenCameraAspects()
{
    for (size_t i = 0; i < m_ScreenCameras.size(); ++i)
        if (Camera* camera = ResolveCamera(m_ScreenCameras[i]))
            camera->UpdateImplicitAspect();
}

// --- Render-texture notices ---

void RenderManager::OnRenderBuffersReleased(const Object* texture, RenderSurfaceBase* surface)
{
    // Every live camera, listed or not: a disabled camera keeps the surfaces a script gave it and
    // draws them on its next on-demand render, which would then use a freed surface. The listed
    // cameras come first, in their lists' order; a camera's handler changes only its own fields.
    dynamic_array<Object*> unlisted(kMemTempAlloc);
    CollectObjectsOfType(&g_CameraClassRecord, unlisted, false);
    for (const dynamic_array<int32_t>* list : {&m_TextureCameras, &m_ScreenCameras})
        for (size_t i = 0; i < list->size(); ++i)
            if (Camera* camera = ResolveCamera((*list)[i]))
            {
                camera->OnRenderSurfaceReleased(surface, texture);
                for (Object*& other : unlisted)
                    if (other == camera)
                        other = nullptr;
            }
    for (Object* camera : unlisted)
        if (camera != nullptr)
            static_cast<Camera*>(camera)->OnRenderSurfaceReleased(surface, texture);
}

void RenderManager::OnTargetTextureReleased(const Object* texture)
{
    // The handler re-inserts the camera, which moves it to the screen list: the texture cameras
    // are walked over a copy.
    dynamic_array<int32_t> cameras(m_TextureCameras, kMemTempAlloc);
    for (const int32_t id : cameras)
        if (Camera* camera = ResolveCamera(id))
            camera->OnTargetTextureReleased(texture);
}

// --- Projectors ---

void RenderManager::AddProjector(Projector* projector, int32_t key)
{
    const auto position = std::upper_bound(m_ProjectorsByQueue.begin(), m_ProjectorsByQueue.end(), key,
                                           [](int32_t value, const ProjectorEntry& entry) { return value < entry.key; });
    m_ProjectorsByQueue.insert(position, ProjectorEntry{key, projector});
}

void RenderManager::RemoveProjector(Projector* projector)
{
    m_ProjectorsByQueue.erase(std::remove_if(m_ProjectorsByQueue.begin(), m_ProjectorsByQueue.end(),
                                             [projector](const ProjectorEntry& entry) { return entry.projector == projector; }),
                              m_ProjectorsByQueue.end());
}

// --- Render objects ---

void RenderManager::AddRenderObject(BehaviourListNode& node)
{
    BehaviourUpdateManager::RemoveBehaviour(node);
    InsertAfter(m_RenderObjects, node);
}

void RenderManager::InvokeOnRenderObject()
{
    const RenderObjectFunction function = g_RenderObjectFunction;
    if (function == nullptr || !HasRenderObjects())
        return;
    // The whole list moves to a local head; each node, taken from its back (the earliest
    // registered), goes back to the front of the manager's list just before its call, so the list
    // ends in its old order. Nodes the calls add land at the manager's front, nodes they unlink leave
    // whichever list holds them: neither is visited by this walk.
    BehaviourListNode waiting;
    waiting.next = m_RenderObjects.next;
    waiting.prev = m_RenderObjects.prev;
    waiting.next->prev = &waiting;
    waiting.prev->next = &waiting;
    m_RenderObjects.next = &m_RenderObjects;
    m_RenderObjects.prev = &m_RenderObjects;
    while (waiting.prev != &waiting)
    {
        BehaviourListNode& node = *waiting.prev;
        BehaviourUpdateManager::RemoveBehaviour(node);
        InsertAfter(m_RenderObjects, node);
        function(*node.owner);
    }
}

// --- The instance ---

RenderManager* GetCameraManager()
{
    return g_RenderManager;
}

void CreateRenderManager()
{
    if (g_RenderManager != nullptr)
        return;
    g_RenderManager = ZANTH_NEW(RenderManager, kMemRenderer);
    CreateHaloManager();
    // Textures and render targets lie below the manager: they reach it through these.
    SetRenderManagerHooks(RenderManagerHooks{&CurrentCameraForGraphics, &RenderBuffersReleasedForGraphics,
                                             &TargetTextureReleasedForGraphics});
    // So do the renderers' will-render callbacks, which name the current camera, and the reflection
    // probes, whose faces are drawn through a camera.
    SetWillRenderCameraQuery(&CurrentCameraForWillRender);
    SetDrawingReflectionProbeFaceRenderer(&GetCameraReflectionProbeFaceRenderer());
    // The node fills append the registered projectors' custom nodes.
    SetProjectorListQuery(&ProjectorsForNodeFills);
    // A scene load's clean-up prepares the new scene's renderers as a frame does.
    SetPrepareFrameRenderingFunction(&PrepareSceneForRendering);
}

void DestroyRenderManager()
{
    if (g_RenderManager == nullptr)
        return;
    SetRenderManagerHooks(RenderManagerHooks{});
    SetWillRenderCameraQuery(nullptr);
    SetDrawingReflectionProbeFaceRenderer(nullptr);
    SetProjectorListQuery(nullptr);
    SetPrepareFrameRenderingFunction(nullptr);
    DestroyHaloAndFlareManagers();
    ZANTH_DELETE(g_RenderManager, kMemRenderer);
    g_RenderManager = nullptr;
}

void RenderManager::PrepareOnDemandRender()
{
    if (GetRendererRegistry() != nullptr)
        Renderer::ProcessUpdateList(true);
}

void PrepareSceneForRendering()
{
    // Particles first, geometry jobs included, so that their bounds are final before the renderers'
    // pending scene memberships and the light probe proxy volumes.
    if (ParticleRenderInterface* particles = GetParticleRenderInterface())
        particles->SyncJobs(true);
    if (GetRendererRegistry() != nullptr)
        Renderer::ProcessUpdateList(true);
    if (ProbeVolumeManager* volumes = GetProbeVolumeManager())
        volumes->Update();
}
