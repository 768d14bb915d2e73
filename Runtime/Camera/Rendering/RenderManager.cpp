#include "Runtime/Camera/Rendering/RenderManager.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Graphics/RenderManagerHooks.h"

namespace
{
Camera* ResolveCamera(int32_t instanceID)
{
    Object* object = instanceID != 0 ? Object::FindByInstanceID(instanceID) : nullptr;
    return object != nullptr && object->IsDerivedFrom(g_CameraClassRecord) ? static_cast<Camera*>(object) : nullptr;
}

void RemoveID(dynamic_array<int32_t>& list, int32_t id)
{
    for (size_t i = 0; i < list.size();)
    {
        if (list[i] == id)
            list.erase(list.begin() + i);
        else
            ++i;
    }
}

constinit RenderManager* g_RenderManager = nullptr;
constinit RenderObjectFunction g_RenderObjectFunction = nullptr;

void InsertAfter(BehaviourListNode& head, BehaviourListNode& node)
{
    node.prev = &head;
    node.next = head.next;
    head.next->prev = &node;
    head.next = &node;
}

void InsertBefore(BehaviourListNode& head, BehaviourListNode& node)
{
    node.next = &head;
    node.prev = head.prev;
    head.prev->next = &node;
    head.prev = &node;
}
CurrentCameraView CurrentCameraForGraphics()
{
    const Camera* camera = g_RenderManager != nullptr ? g_RenderManager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return CurrentCameraView{false, false, Rectf(0.0f, 0.0f, 0.0f, 0.0f)};
    return CurrentCameraView{true, camera->GetIsRendering(), camera->GetPixelViewport(0)};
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
} // namespace

void SetRenderObjectFunction(RenderObjectFunction function)
{
    g_RenderObjectFunction = function;
}

RenderObjectFunction GetRenderObjectFunction()
{
    return g_RenderObjectFunction;
}

RenderManager::RenderManager() : m_ScreenCameras(kMemRenderer), m_TextureCameras(kMemRenderer)
{
    m_RenderObjects.prev = &m_RenderObjects;
    m_RenderObjects.next = &m_RenderObjects;
}

RenderManager::~RenderManager()
{
    while (HasRenderObjects())
        BehaviourUpdateManager::RemoveBehaviour(*m_RenderObjects.next);
}

void RenderManager::AddRenderObject(BehaviourListNode& node)
{
    BehaviourUpdateManager::RemoveBehaviour(node);
    InsertAfter(m_RenderObjects, node);
}

void RenderManager::RenderObjects()
{
    const RenderObjectFunction function = g_RenderObjectFunction;
    if (function == nullptr || !HasRenderObjects())
        return;
    // The whole list moves to a waiting list first; each node goes back to the end of the main list
    // just before its call. Nodes the calls add land at the main list's front, nodes they unlink
    // leave whichever list holds them, so neither is visited by this pass.
    BehaviourListNode waiting;
    waiting.next = m_RenderObjects.next;
    waiting.prev = m_RenderObjects.prev;
    waiting.next->prev = &waiting;
    waiting.prev->next = &waiting;
    m_RenderObjects.next = &m_RenderObjects;
    m_RenderObjects.prev = &m_RenderObjects;
    while (waiting.next != &waiting)
    {
        BehaviourListNode& node = *waiting.next;
        BehaviourUpdateManager::RemoveBehaviour(node);
        InsertBefore(m_RenderObjects, node);
        function(*node.owner);
    }
}

Camera* RenderManager::GetCurrentCamera() const
{
    return ResolveCamera(m_CurrentCamera);
}

void RenderManager::SetCurrentCamera(Camera* camera)
{
    m_CurrentCamera = camera != nullptr ? camera->GetInstanceID() : 0;
}

void RenderManager::InsertCamera(Camera& camera)
{
    const int32_t id = camera.GetInstanceID();
    RemoveID(m_ScreenCameras, id);
    RemoveID(m_TextureCameras, id);
    const int32_t target = camera.GetTargetTextureInstanceID();
    const bool hasTexture = target != 0 && Object::FindByInstanceID(target) != nullptr;
    (hasTexture ? m_TextureCameras : m_ScreenCameras).push_back(id);
}

void RenderManager::EraseCamera(Camera& camera)
{
    const int32_t id = camera.GetInstanceID();
    RemoveID(m_ScreenCameras, id);
    RemoveID(m_TextureCameras, id);
    if (m_CurrentCamera == id)
        m_CurrentCamera = m_ScreenCameras.empty() ? 0 : m_ScreenCameras[0];
}

void RenderManager::OnRenderBuffersReleased(const Object* texture, RenderSurfaceBase* surface)
{
    // By index over the ids: a camera's handler changes only its own fields, never the lists.
    for (const dynamic_array<int32_t>* list : {&m_TextureCameras, &m_ScreenCameras})
        for (size_t i = 0; i < list->size(); ++i)
            if (Camera* camera = ResolveCamera((*list)[i]))
                camera->OnRenderSurfaceReleased(surface, texture);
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

RenderManager* GetCameraManager()
{
    return g_RenderManager;
}

void CreateRenderManager()
{
    if (g_RenderManager != nullptr)
        return;
    g_RenderManager = ZANTH_NEW(RenderManager, kMemRenderer);
    // Textures and render targets lie below the manager: they reach it through these.
    SetRenderManagerHooks(RenderManagerHooks{&CurrentCameraForGraphics, &RenderBuffersReleasedForGraphics,
                                             &TargetTextureReleasedForGraphics});
}

void DestroyRenderManager()
{
    if (g_RenderManager == nullptr)
        return;
    SetRenderManagerHooks(RenderManagerHooks{});
    ZANTH_DELETE(g_RenderManager, kMemRenderer);
    g_RenderManager = nullptr;
}
