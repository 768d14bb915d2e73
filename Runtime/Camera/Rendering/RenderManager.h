#pragma once
// The render manager (reached through GetCameraManager), as far as code outside the cameras asks for
// it today: the camera that is being rendered (or was made current last), the enabled cameras in two
// lists (cameras with a target texture, cameras that draw to the screen), the notices render
// textures send when their
// surfaces go, and the behaviours that render objects of their own after the cameras
// (OnRenderObject receivers). Cameras insert and erase themselves as they are enabled and disabled;
// the lists keep insertion order until cameras carry a depth. Cameras are held by instance id, so a
// camera that went is passed over.
//
// Main thread only.

#include "Runtime/BaseClasses/BehaviourUpdateManager.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class Object;
struct RenderSurfaceBase;

// What the render pass does for each listed behaviour; installed by the behaviour classes that join
// the list (script behaviours call OnRenderObject).
using RenderObjectFunction = void (*)(Behaviour& behaviour);
void SetRenderObjectFunction(RenderObjectFunction function);
RenderObjectFunction GetRenderObjectFunction();

class RenderManager
{
public:
    RenderManager();
    // Unlinks every listed node: behaviours outliving the manager keep no pointer into it.
    ~RenderManager();
    RenderManager(const RenderManager&) = delete;
    RenderManager& operator=(const RenderManager&) = delete;

    // The current camera, null when none is current or it went.
    Camera* GetCurrentCamera() const;
    // Null stores none.
    void SetCurrentCamera(Camera* camera);

    // A camera goes into the texture list when its target texture exists, else into the screen
    // list, once; erasing takes it out of both, and the current camera, when it was this one,
    // becomes the first screen camera (or none).
    void InsertCamera(Camera& camera);
    void EraseCamera(Camera& camera);
    const dynamic_array<int32_t>& GetScreenCameras() const { return m_ScreenCameras; }
    const dynamic_array<int32_t>& GetTextureCameras() const { return m_TextureCameras; }

    // Before a render texture destroys one of its surfaces: every camera of the texture list, then
    // of the screen list, drops target buffers that use it.
    void OnRenderBuffersReleased(const Object* texture, RenderSurfaceBase* surface);
    // A render texture is being destroyed: every camera of the texture list whose target it is
    // returns to the back buffer.
    void OnTargetTextureReleased(const Object* texture);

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
    int32_t m_CurrentCamera = 0;
    dynamic_array<int32_t> m_ScreenCameras;
    dynamic_array<int32_t> m_TextureCameras;
};

// Null before CreateRenderManager and after DestroyRenderManager. While the manager exists it answers
// the texture library's hooks (the current camera, the release notices).
RenderManager* GetCameraManager();
void CreateRenderManager();
void DestroyRenderManager();
