#include "Runtime/IMGUI/Rendering/GUILayer.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/IMGUI/GUIElement.h"
#include "Runtime/IMGUI/Rendering/Bindings/GUIElementBindings.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <algorithm>
#include <limits>

namespace
{
// Elements on this layer are drawn but never hit.
const uint32_t kIgnoreRaycastLayerBit = 1u << 2;

GUIElement* ResolveElement(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_GUIElementClassRecord) ? static_cast<GUIElement*>(object) : nullptr;
}

float LocalZ(const GUIElement& element)
{
    const GameObject* gameObject = element.GetGameObject();
    const Component* transform = gameObject != nullptr ? gameObject->GetTransformComponent() : nullptr;
    return transform != nullptr ? static_cast<const Transform*>(transform)->GetLocalPosition().z : 0.0f;
}

bool InMask(const GUIElement& element, uint32_t mask)
{
    const GameObject* gameObject = element.GetGameObject();
    return gameObject != nullptr && (mask & (1u << (gameObject->GetLayer() & 31))) != 0;
}

void DrawLayerOfCamera(Behaviour&, const Rectf& pixelViewport, uint32_t cullingMask, ShaderPassContext& context)
{
    GUILayer::DrawElementsForCamera(pixelViewport, cullingMask, context);
}
} // namespace

GUILayer::GUILayer(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode)
{
}

GUILayer::~GUILayer() = default;

const ClassRecord* GUILayer::GetClassRecord() const
{
    return &g_GUILayerClassRecord;
}

void GUILayer::InstallClassHooks()
{
    // Registered with the classes, before any script runs.
    InstallGUIElementBindingFunctions();
    InstallCoreClassHooks(g_GUILayerClassRecord,
                          CoreClassHooks{&ObjectFactory<GUILayer>, &GUILayer::InitializeClass, nullptr, &GUILayer::CleanupClass});
}

void GUILayer::InitializeClass()
{
    CreateGUIElementRegistry();
    SetGUILayerRenderFunction(&DrawLayerOfCamera);
}

void GUILayer::CleanupClass()
{
    SetGUILayerRenderFunction(nullptr);
    DestroyGUIElementRegistry();
}

void GUILayer::DrawElementsForCamera(Rectf cameraRect, uint32_t cullingMask, ShaderPassContext& context)
{
    GUIElementRegistry* registry = GetGUIElementRegistry();
    if (registry == nullptr)
        return;
    registry->ApplyPendingChanges();
    if (registry->GetElements().empty())
        return;
    // Each element's depth is read once: the sort compares the keys, not the transforms.
    struct DepthEntry
    {
        float z;
        GUIElement* element;
    };
    dynamic_array<DepthEntry> elements(kMemTempAlloc);
    elements.reserve(registry->GetElements().size());
    for (int32_t instanceID : registry->GetElements())
        if (GUIElement* element = ResolveElement(instanceID))
            elements.push_back(DepthEntry{LocalZ(*element), element});
    // Stable, so that equal depths keep the ascending id order.
    std::stable_sort(elements.begin(), elements.end(), [](const DepthEntry& a, const DepthEntry& b) { return a.z < b.z; });
    GfxDevice* device = GetGfxDevice();
    const bool srgbWrite = device != nullptr && device->GetSRGBWrite();
    if (device != nullptr)
        device->SetSRGBWrite(false);
    for (const DepthEntry& entry : elements)
        if (InMask(*entry.element, cullingMask))
            entry.element->DrawElement(cameraRect, context);
    if (device != nullptr)
        device->SetSRGBWrite(srgbWrite);
}

GUIElement* GUILayer::HitTest(const Vector2f& screenPosition)
{
    GameObject* gameObject = GetGameObject();
    Component* component = gameObject != nullptr ? gameObject->FindComponentOfType(g_CameraClassRecord) : nullptr;
    GUIElementRegistry* registry = GetGUIElementRegistry();
    if (component == nullptr || registry == nullptr)
        return nullptr;
    const Camera& camera = *static_cast<Camera*>(component);
    const Vector3f viewport = camera.ScreenToViewportPoint(Vector3f(screenPosition.x, screenPosition.y, camera.GetNear()));
    if (!(viewport.x >= 0.0f && viewport.x < 1.0f && viewport.y >= 0.0f && viewport.y < 1.0f))
        return nullptr;
    const Rectf cameraRect = camera.GetPixelViewport();
    const ScreenManager* screen = GetScreenManagerIfAny();
    const float width = screen != nullptr ? static_cast<float>(screen->GetWidth()) : 0.0f;
    const float height = screen != nullptr ? static_cast<float>(screen->GetHeight()) : 0.0f;
    const Vector2f point(viewport.x * width, viewport.y * height);
    const uint32_t mask = camera.GetCullingMask() & ~kIgnoreRaycastLayerBit;
    GUIElement* best = nullptr;
    float bestZ = -std::numeric_limits<float>::infinity();
    for (int32_t instanceID : registry->GetElements())
    {
        GUIElement* element = ResolveElement(instanceID);
        if (element == nullptr || !InMask(*element, mask) || !element->HitTest(point, cameraRect))
            continue;
        const float z = LocalZ(*element);
        if (z > bestZ)
        {
            best = element;
            bestZ = z;
        }
    }
    return best;
}
