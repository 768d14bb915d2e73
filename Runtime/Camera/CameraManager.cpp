#include "Runtime/Camera/CameraManager.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <cmath>

namespace
{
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

CameraManager::CameraManager()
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

CameraPixelRect CameraManager::GetCurrentCameraPixelRect() const
{
    return CameraPixelRect{static_cast<int>(lroundf(m_PixelRect[0])), static_cast<int>(lroundf(m_PixelRect[1])),
                           static_cast<int>(lroundf(m_PixelRect[2])), static_cast<int>(lroundf(m_PixelRect[3]))};
}

void CameraManager::SetCurrentCamera(float x, float y, float width, float height)
{
    m_PixelRect[0] = x;
    m_PixelRect[1] = y;
    m_PixelRect[2] = width;
    m_PixelRect[3] = height;
    m_HasCurrentCamera = true;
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
