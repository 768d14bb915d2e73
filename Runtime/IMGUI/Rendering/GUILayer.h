#pragma once
// GUILayer (class 92): the component on a camera's game object through which the camera draws the
// registered GUI elements over its picture (every camera with an enabled layer draws from the same
// registry), and through which scripts find the element under a screen point. The class's
// initialisation makes the element registry and installs the camera's GUI layer hook; its clean-up
// removes both.
//
// Main thread only.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>

class GUIElement;
struct ShaderPassContext;

class GUILayer : public Behaviour
{
public:
    GUILayer(MemoryLabel label, ObjectCreationMode mode);
    ~GUILayer() override;
    const ClassRecord* GetClassRecord() const override;
    static void InstallClassHooks();
    static void InitializeClass();
    static void CleanupClass();

    // Applies the registry's queued changes, then draws every element whose game object's layer
    // is in the mask, in ascending local z of its transform, with sRGB writes off.
    static void DrawElementsForCamera(Rectf cameraRect, uint32_t cullingMask, ShaderPassContext& context);
    // The element under the screen position for this layer's camera with the highest local z (the
    // lowest instance id among equals), never one on layer 2; none without a camera or outside its
    // viewport. Queued registry changes are not applied.
    GUIElement* HitTest(const Vector2f& screenPosition);

protected:
    // Found through its camera's game object, not through a manager.
    void AddToManager() override {}
    void RemoveFromManager() override {}
};
