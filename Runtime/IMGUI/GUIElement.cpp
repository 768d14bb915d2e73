#include "Runtime/IMGUI/GUIElement.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"

namespace
{
constinit GUIElementRegistry* g_GUIElementRegistry = nullptr;
} // namespace

GUIElement::GUIElement(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode)
{
}

GUIElement::~GUIElement() = default;

const ClassRecord* GUIElement::GetClassRecord() const
{
    return &g_GUIElementClassRecord;
}

bool GUIElement::HitTest(const Vector2f& point, const Rectf& cameraRect)
{
    const Rectf r = GetScreenRect(cameraRect);
    return point.x >= r.x && point.x < r.x + r.width && point.y >= r.y && point.y < r.y + r.height;
}

void GUIElement::AddToManager()
{
    if (g_GUIElementRegistry != nullptr)
        g_GUIElementRegistry->QueueChange(true, GetInstanceID());
}

void GUIElement::RemoveFromManager()
{
    if (g_GUIElementRegistry != nullptr)
        g_GUIElementRegistry->QueueChange(false, GetInstanceID());
}

GUIElementRegistry::GUIElementRegistry() : m_PendingChanges(kMemDefault)
{
}

void GUIElementRegistry::QueueChange(bool add, int32_t instanceID)
{
    m_PendingChanges.push_back(GUIElementChange{add, instanceID});
}

void GUIElementRegistry::ApplyPendingChanges()
{
    for (const GUIElementChange& change : m_PendingChanges)
    {
        if (change.add)
            m_Elements.insert(change.instanceID);
        else
            m_Elements.erase(change.instanceID);
    }
    m_PendingChanges.clear();
}

void CreateGUIElementRegistry()
{
    if (g_GUIElementRegistry == nullptr)
        g_GUIElementRegistry = ZANTH_NEW(GUIElementRegistry, kMemDefault)();
}

void DestroyGUIElementRegistry()
{
    ZANTH_DELETE(g_GUIElementRegistry, kMemDefault);
    g_GUIElementRegistry = nullptr;
}

GUIElementRegistry* GetGUIElementRegistry()
{
    return g_GUIElementRegistry;
}
