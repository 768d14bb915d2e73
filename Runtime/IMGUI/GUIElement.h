#pragma once
// GUIElement (class 133): the abstract base of the screen overlays (GUITexture, GUIText), which a
// camera's GUI layer draws over its picture. An element that becomes active and enabled only queues
// its entry into the one process-wide registry, and one that stops being so its removal; the next
// GUI layer pass applies the queue in order. A derived element draws itself and reports its
// rectangle for a camera; hit testing, the draw order and the culling by layer are the layer's.
//
// Rectangles and points are in pixels with y growing upwards from the bottom of the camera's
// viewport. Main thread only: enabling, destruction, camera rendering and the bindings.

#include "Runtime/Allocator/Pools/MemoryPoolAllocator.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <functional>
#include <set>

struct ShaderPassContext;

class GUIElement : public Behaviour
{
public:
    GUIElement(MemoryLabel label, ObjectCreationMode mode);
    ~GUIElement() override;
    const ClassRecord* GetClassRecord() const override;

    // Draws the element for one camera: cameraRect is its pixel viewport, context the pass context
    // its rendering hands on.
    virtual void DrawElement(const Rectf& cameraRect, ShaderPassContext& context) = 0;
    // The element's rectangle in pixels for a camera rectangle.
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;
    // Left and bottom edges inside, right and top edges outside; NaN never hits.
    bool HitTest(const Vector2f& point, const Rectf& cameraRect);

protected:
    // Queue the registry change; nothing else happens until the next GUI layer pass.
    void AddToManager() override;
    void RemoveFromManager() override;
};

struct GUIElementChange
{
    bool add;
    int32_t instanceID;
};

class GUIElementRegistry
{
public:
    typedef std::set<int32_t, std::less<int32_t>, MemoryPoolAllocator<int32_t>> ElementSet;

    GUIElementRegistry();
    void QueueChange(bool add, int32_t instanceID);
    // Applies the queued changes in order (a second add or an absent remove changes nothing) and
    // empties the queue.
    void ApplyPendingChanges();
    // Registered elements' instance ids, ascending.
    const ElementSet& GetElements() const { return m_Elements; }
    size_t GetPendingChangeCount() const { return m_PendingChanges.size(); }

private:
    ElementSet m_Elements;
    dynamic_array<GUIElementChange> m_PendingChanges;
};

// The GUI layer class makes the registry at its initialisation and frees it at its clean-up; null
// outside, when element changes are not kept.
void CreateGUIElementRegistry();
void DestroyGUIElementRegistry();
GUIElementRegistry* GetGUIElementRegistry();
