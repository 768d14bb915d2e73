#pragma once
// The render manager (reached through GetCameraManager): the one registry of the cameras that take
// part in rendering and the driver that culls and renders them each frame. Enabled cameras sit in
// two lists in ascending depth (cameras whose target texture exists, cameras that draw to a
// display); equal depths keep their insertion order, and a depth that is not a number is never
// greater than another, so such a camera stays behind every camera already listed and no later one
// goes in front of it. Cameras are held by instance id: one that went is passed over by every walk.
//
// Culling and rendering a camera runs script callbacks that may enable, disable, create or destroy
// cameras; while a camera loop walks a list those changes wait in two pending lists and are applied
// when the loop ends, removals before additions, so the walked list never changes under the walk.
//
// The manager also keeps the projectors by render queue and the behaviours that render objects of
// their own after each camera (OnRenderObject receivers), and answers the texture library's hooks
// (the current camera, the render-texture release notices) while it exists.
//
// Main thread only.

#include "Runtime/BaseClasses/BehaviourUpdateManager.h"
#include "Runtime/Camera/RenderQueue/ProjectorNodes.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Camera;
class Object;
class Projector;
struct RenderSurfaceBase;

// What the render pass does for each listed behaviour; installed by the behaviour classes that join
// the list (script behaviours call OnRenderObject).
using RenderObjectFunction = void (*)(Behaviour& behaviour);
void SetRenderObjectFunction(RenderObjectFunction function);
RenderObjectFunction GetRenderObjectFunction();

// Whether a display index renders this frame; installed by the display manager's owner. Without one
// only display 0 is active.
using DisplayActiveFunction = bool (*)(int display);
void SetDisplayActiveFunction(DisplayActiveFunction function);
bool IsRenderDisplayActive(int display);

// The key a projector registers under, from its material's render queue: the geometry queue 2000
// shares the key of 2501.
inline int32_t GetProjectorQueueKey(int32_t renderQueue)
{
    return renderQueue == 2000 ? 2501 : renderQueue;
}

class RenderManager
{
public:
    RenderManager();
    // Unlinks every listed render-object node: behaviours outliving the manager keep no pointer into it.
    ~RenderManager();
    RenderManager(const RenderManager&) = delete;
    RenderManager& operator=(const RenderManager&) = delete;

    // The current camera, null when none is current or it went.
    Camera* GetCurrentCamera() const;
    int32_t GetCurrentCameraInstanceID() const { return m_CurrentCamera; }
    // Null stores none.
    void SetCurrentCamera(Camera* camera);

    // Inside a camera loop the change waits for the loop's end. Otherwise the camera leaves every
    // list and goes into the texture list when its target texture exists, else into the screen list,
    // in front of the first camera of greater depth. Erasing takes it out of both, and the current
    // camera, when it was this one, becomes the first screen camera (or none).
    void InsertCamera(Camera& camera);
    void EraseCamera(Camera& camera);
    const dynamic_array<int32_t>& GetScreenCameras() const { return m_ScreenCameras; }
    // Before a script-driven or cubemap render, outside the frame's own preparation: renderers
    // queued for an update join the scene (the deferred queue included). No global-illumination
    // module or light probe proxy volumes exist yet to take part.
    void PrepareOnDemandRender();
    const dynamic_array<int32_t>& GetTextureCameras() const { return m_TextureCameras; }
    bool IsInsideCameraLoop() const { return m_InsideCameraLoop; }

    // The render step's loops: every texture camera, then (per active display) the screen cameras
    // of that display; each enabled camera is made current, culled, and, still enabled, rendered;
    // every listed camera then drops its one-frame renderers.
    void RenderTextureCameras();
    void RenderScreenCameras(int display);
    // Batch mode, in place of the render step: nothing renders, but one-frame renderers never
    // accumulate.
    void EndFrameWithoutRendering();

    bool AnyCameraNeedsMotionVectors() const;
    void StorePreviousViewProjections();
    bool HasEnabledCameraOnDisplay(int display) const;
    void RecomputeScreenCameraAspects();

    // Before a render texture destroys one of its surfaces: every camera of the texture list, then
    // of the screen list, then every other live camera (disabled ones too) drops target buffers
    // that use it.
    void OnRenderBuffersReleased(const Object* texture, RenderSurfaceBase* surface);
    // A render texture is being destroyed: every camera of the texture list whose target it is
    // returns to the back buffer.
    void OnTargetTextureReleased(const Object* texture);

    // Equal keys keep their registration order; removal erases every entry of the projector.
    void AddProjector(Projector* projector, int32_t key);
    void RemoveProjector(Projector* projector);
    const dynamic_array<ProjectorEntry>& GetProjectors() const { return m_ProjectorsByQueue; }

    // Links the node at the front of the render-object list; a node linked anywhere is unlinked
    // first (BehaviourUpdateManager::RemoveBehaviour takes it out again).
    void AddRenderObject(BehaviourListNode& node);
    bool HasRenderObjects() const { return m_RenderObjects.next != &m_RenderObjects; }
    // Calls the installed function once for every listed behaviour, the earliest registered first;
    // nothing without a function. A node added during the walk is first called in the next one, a
    // node unlinked before its turn is not called, and the list keeps its order across the walk.
    void InvokeOnRenderObject();

private:
    void InsertCameraID(int32_t id, const Camera& camera);
    void EraseCameraID(int32_t id);
    void FlushDeferredCameraChanges();
    // One camera of a loop: refresh the scene, make it current, cull and render it while enabled.
    void CullAndRenderCamera(Camera& camera);

    int32_t m_CurrentCamera = 0;
    dynamic_array<int32_t> m_ScreenCameras;
    dynamic_array<int32_t> m_TextureCameras;
    dynamic_array<int32_t> m_CamerasToAdd;
    dynamic_array<int32_t> m_CamerasToRemove;
    bool m_InsideCameraLoop = false;
    // Sorted by key.
    dynamic_array<ProjectorEntry> m_ProjectorsByQueue;
    // Circular list with this sentinel head (no owner); empty when it points to itself.
    BehaviourListNode m_RenderObjects;
};

// Null before CreateRenderManager and after DestroyRenderManager.
RenderManager* GetCameraManager();
void CreateRenderManager();
void DestroyRenderManager();

// Player-loop position 74, and before a script-driven camera render: pending scene memberships of
// renderers are applied (the deferred list merged).
void PrepareSceneForRendering();
