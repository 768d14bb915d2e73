#include "Runtime/Camera/CameraManager.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Camera/Camera.h"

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

constinit CameraManager* g_CameraManager = nullptr;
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
} // namespace

void SetRenderObjectFunction(RenderObjectFunction function)
{
    g_RenderObjectFunction = function;
}

RenderObjectFunction GetRenderObjectFunction()
{
    return g_RenderObjectFunction;
}

CameraManager::CameraManager() : m_ScreenCameras(kMemRenderer), m_TextureCameras(kMemRenderer)
{
    m_RenderObjects.prev = &m_RenderObjects;
    m_RenderObjects.next = &m_RenderObjects;
}

CameraManager::~CameraManager()
{
    while (HasRenderObjects())
        BehaviourUpdateManager::RemoveBehaviour(*m_RenderObjects.next);
}

void CameraManager::AddRenderObject(BehaviourListNode& node)
{
    BehaviourUpdateManager::RemoveBehaviour(node);
    InsertAfter(m_RenderObjects, node);
}

void CameraManager::RenderObjects()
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

Camera* CameraManager::GetCurrentCamera() const
{
    return ResolveCamera(m_CurrentCamera);
}

void CameraManager::SetCurrentCamera(Camera* camera)
{
    m_CurrentCamera = camera != nullptr ? camera->GetInstanceID() : 0;
}

void CameraManager::InsertCamera(Camera& camera)
{
    const int32_t id = camera.GetInstanceID();
    RemoveID(m_ScreenCameras, id);
    RemoveID(m_TextureCameras, id);
    const int32_t target = camera.GetTargetTextureInstanceID();
    const bool hasTexture = target != 0 && Object::FindByInstanceID(target) != nullptr;
    (hasTexture ? m_TextureCameras : m_ScreenCameras).push_back(id);
}

void CameraManager::EraseCamera(Camera& camera)
{
    const int32_t id = camera.GetInstanceID();
    RemoveID(m_ScreenCameras, id);
    RemoveID(m_TextureCameras, id);
    if (m_CurrentCamera == id)
        m_CurrentCamera = m_ScreenCameras.empty() ? 0 : m_ScreenCameras[0];
}

void CameraManager::OnRenderBuffersReleased(const Object* texture, RenderSurfaceBase* surface)
{
    // By index over the ids: a camera's handler changes only its own fields, never the lists.
    for (const dynamic_array<int32_t>* list : {&m_TextureCameras, &m_ScreenCameras})
        for (size_t i = 0; i < list->size(); ++i)
            if (Camera* camera = ResolveCamera((*list)[i]))
                camera->OnRenderSurfaceReleased(surface, texture);
}

void CameraManager::OnTargetTextureReleased(const Object* texture)
{
    // The handler re-inserts the camera, which moves it to the screen list: the texture cameras
    // are walked over a copy.
    dynamic_array<int32_t> cameras(m_TextureCameras, kMemTempAlloc);
    for (const int32_t id : cameras)
        if (Camera* camera = ResolveCamera(id))
            camera->OnTargetTextureReleased(texture);
}

CameraManager* GetCameraManager()
{
    return g_CameraManager;
}

void CreateCameraManager()
{
    if (g_CameraManager == nullptr)
        g_CameraManager = ZANTH_NEW(CameraManager, kMemRenderer);
}

void DestroyCameraManager()
{
    ZANTH_DELETE(g_CameraManager, kMemRenderer);
    g_CameraManager = nullptr;
}
