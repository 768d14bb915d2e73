#pragma once
// The camera manager, as far as code outside the cameras asks for it today: the camera that is
// rendering now, through its pixel rectangle rounded to whole pixels, and the behaviours that render
// objects of their own after the cameras (OnRenderObject receivers). The camera classes set and
// clear the current camera around their rendering; before any camera renders there is none.
//
// Main thread only.

#include "Runtime/BaseClasses/BehaviourUpdateManager.h"

struct CameraPixelRect
{
    int x;
    int y;
    int width;
    int height;
};

// What the render pass does for each listed behaviour; installed by the behaviour classes that join
// the list (script behaviours call OnRenderObject).
using RenderObjectFunction = void (*)(Behaviour& behaviour);
void SetRenderObjectFunction(RenderObjectFunction function);
RenderObjectFunction GetRenderObjectFunction();

class CameraManager
{
public:
    CameraManager();
    // Unlinks every listed node: behaviours outliving the manager keep no pointer into it.
    ~CameraManager();
    CameraManager(const CameraManager&) = delete;
    CameraManager& operator=(const CameraManager&) = delete;

    bool HasCurrentCamera() const { return m_HasCurrentCamera; }
    // The current camera's pixel rectangle, each value rounded to the nearest integer.
    CameraPixelRect GetCurrentCameraPixelRect() const;
    void SetCurrentCamera(float x, float y, float width, float height);
    void ClearCurrentCamera() { m_HasCurrentCamera = false; }

    // Inserts the node at the front of the render-object list; a node linked anywhere is unlinked
    // first (BehaviourUpdateManager::RemoveBehaviour takes it out again).
    void AddRenderObject(BehaviourListNode& node);
    bool HasRenderObjects() const { return m_RenderObjects.next != &m_RenderObjects; }
    // Calls the installed function once for every listed behaviour, front to back; nothing without a
    // function. A node added during the pass is first called in the next one, a node unlinked before
    // its turn is not called, and one unlinked during its own call stays out.
    void RenderObjects();

private:
    // Circular list with this sentinel head (no owner); empty when it points to itself.
    BehaviourListNode m_RenderObjects;
    bool m_HasCurrentCamera = false;
    float m_PixelRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// Null before CreateCameraManager and after DestroyCameraManager.
CameraManager* GetCameraManager();
void CreateCameraManager();
void DestroyCameraManager();
