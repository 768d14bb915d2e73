#pragma once
// Camera (class 20), as far as the render manager and other subsystems reach it today: its image
// filters, its render target, the settings the manager sorts and filters by (depth, target texture,
// target display, depth-texture mode), the culling mask, its one-frame renderers, the cull that
// tests the renderer scene against the planes of its world-to-clip matrix, and a render that draws
// nothing yet but brackets the rendering flag with the camera's notifications.
//
// A filter is an object with the handler the camera calls after rendering, with the texture it
// rendered into and the texture the filter writes to; script behaviours with OnRenderImage add
// themselves as filters of the camera on their game object. The camera keeps its filters in the
// order they were added and holds each (object, handler) pair at most once.
//
// The target is a render texture (by instance id, 0 for the screen) or explicit colour and depth
// buffers; a render texture that destroys a surface or goes away tells every camera through the
// render manager, and a camera whose buffers went falls back to the screen. The camera takes its
// place in the render manager's lists while it is enabled; a change of depth or target moves it.
// The stored camera settings, its matrices and the viewport computed from them come with the
// cameras' own subsystem: until then the world-to-clip matrix, the pixel viewport and the rendering
// flag are set in code.
//
// Main thread only.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Camera/Rendering/CommandBufferEventLists.h"
#include "Runtime/Camera/Rendering/RendererRegistry.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class RenderTexture;
struct ShaderPassContext;
struct CameraCullData;
struct RenderSurfaceBase;

// Bits of the depth-texture mode.
enum DepthTextureMode : int32_t
{
    kDepthTextureDepth = 1,
    kDepthTextureDepthNormals = 2,
    kDepthTextureMotionVectors = 4,
};

// Frees the visible lists a cull allocated; the record is empty afterwards.
void ReleaseCameraCullData(CameraCullData& data);
// Whether the object of the id is still in memory (never loads): a camera's notifications may
// destroy it, and its caller asks this before touching it again.
bool IsCameraInMemory(int32_t instanceID);

// Called by the camera after rendering: the filter's object, the source and destination textures.
using ImageFilterFunction = void (*)(Object* filterObject, Object* source, Object* destination);

struct ImageFilter
{
    Object* object;
    ImageFilterFunction function;
    // The filter turns a high-dynamic-range image into a displayable one.
    bool transformsToLDR;
    // The filter runs after the opaque geometry, before the transparent.
    bool opaque;
};

class Camera : public Behaviour
{
public:
    Camera(MemoryLabel label, ObjectCreationMode mode);
    ~Camera() override;
    const ClassRecord* GetClassRecord() const override;

    // The factory of class 20.
    static void InstallClassHooks();

    // False (and nothing added) when a filter of the same object and handler is already there.
    bool AddImageFilter(const ImageFilter& filter);
    // Removes the filter of the same object and handler, whatever its flags; nothing when absent.
    void RemoveImageFilter(const ImageFilter& filter);
    const dynamic_array<ImageFilter>& GetImageFilters() const { return m_ImageFilters; }
    // Calls the handlers of the filters whose opaque flag matches, in the order they were added. A
    // filter removed by an earlier handler of the same pass is not called.
    void ApplyImageFilters(bool opaque, Object* source, Object* destination);

    // --- Target ---
    enum { kMaxTargetBuffers = 8 };
    // Stores a target: the texture (null for explicit buffers or the screen; only its instance id is
    // kept), count colour surfaces (1-8) with the render texture owning each (null for the screen's),
    // and the depth surface; unused entries become null. Nothing changes when the texture is the
    // stored one, nor, without a texture, when the buffers equal the stored ones. A camera in the
    // manager's lists is erased and inserted again, so that it lands in the list its target selects.
    void SetTarget(const Object* texture, int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                   RenderTexture* const* textures);
    int32_t GetTargetTextureInstanceID() const { return m_TargetTexture; }
    int GetTargetColorBufferCount() const { return m_TargetColorBufferCount; }
    RenderSurfaceBase* GetTargetColorBuffer(int index) const { return m_TargetColorBuffers[index]; }
    RenderSurfaceBase* GetTargetDepthBuffer() const { return m_TargetDepthBuffer; }
    RenderTexture* GetTargetColorTexture(int index) const { return m_TargetColorTextures[index]; }
    // A render texture destroys one of its surfaces: a camera whose target texture it is, or whose
    // buffers hold the surface, drops its buffers to the screen's; explicit buffers that held it
    // log "Releasing render texture whose render buffer is set as Camera's target buffer with
    // Camera.SetTargetBuffers!" (the camera as context).
    void OnRenderSurfaceReleased(RenderSurfaceBase* surface, const Object* texture);
    // A render texture is being destroyed: when it is the target texture the camera returns to the
    // back buffer and logs "Releasing render texture that is set as Camera.targetTexture!".
    void OnTargetTextureReleased(const Object* texture);

    // --- What the render manager sorts and filters by ---
    float GetDepth() const { return m_Depth; }
    // On a camera the manager holds, the camera leaves and enters the manager again.
    void SetDepth(float depth);
    int32_t GetTargetDisplay() const { return m_TargetDisplay; }
    void SetTargetDisplay(int32_t display) { m_TargetDisplay = display; }
    int32_t GetDepthTextureMode() const { return m_DepthTextureMode; }
    void SetDepthTextureMode(int32_t mode) { m_DepthTextureMode = mode; }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    // No stereo rendering yet.
    bool GetStereoEnabled() const { return false; }

    // --- One-frame renderers ---
    IntermediateRendererList& GetIntermediateRenderers() { return m_IntermediateRenderers; }
    // Deletes the camera's one-frame renderers from the index on (all by default).
    void ClearIntermediateRenderers(size_t first = 0) { m_IntermediateRenderers.Clear(first); }

    // --- Command buffers, one list per camera event ---
    CommandBufferEventLists& GetCommandBuffers() { return m_CommandBuffers; }

    // --- Culling and rendering ---
    // Until the camera computes its own, the matrix the cull takes its planes from.
    const Matrix4x4f& GetWorldToClipMatrix() const { return m_WorldToClipMatrix; }
    void SetWorldToClipMatrix(const Matrix4x4f& matrix) { m_WorldToClipMatrix = matrix; }
    // Culls the renderer scene for the camera into the record (its visible lists allocated here;
    // ReleaseCameraCullData frees them). A camera already culling logs "Recursive culling with the
    // same camera is not possible." and culls nothing.
    void Cull(CameraCullData& data, uint32_t cullFlags);
    bool GetCulled() const { return m_Culled; }
    // Draws nothing yet: "OnPreRender", the rendering flag set, "OnPostRender", the behaviours that
    // render objects, the flag cleared. A camera its notifications destroy stops there.
    void Render(CameraCullData& data, ShaderPassContext* passContext, uint32_t renderFlags);
    // Velocity = (position - last position) x the inverse frame time; the position is kept.
    void UpdateVelocity();
    const Vector3f& GetVelocity() const { return m_Velocity; }
    // The world-to-clip matrix kept as the previous one, for motion vectors.
    void StorePreviousViewProjection() { m_PreviousViewProjection = m_WorldToClipMatrix; }
    const Matrix4x4f& GetPreviousViewProjection() const { return m_PreviousViewProjection; }
    // With an implicit aspect, the pixel width over the height (1 when the height is 0).
    void UpdateImplicitAspect();
    float GetAspect() const { return m_Aspect; }

    // --- What target activation asks of the camera being rendered ---
    bool GetIsRendering() const { return m_IsRendering; }
    // Set and cleared around the camera's render; until rendering lands, by the code that stands in.
    void SetIsRendering(bool rendering) { m_IsRendering = rendering; }
    // The viewport in pixels of the target; the eye is not read yet.
    Rectf GetPixelViewport(int eye = 0) const;
    void SetPixelRect(const Rectf& rect) { m_PixelRect = rect; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    // The culling steps, in order: "OnPreCull", the parameters from the planes and the mask, the
    // renderers' pending updates and dirty bounds, the scene lists, the culling jobs, the visibility
    // notices. False when "OnPreCull" destroyed the camera.
    bool CustomCull(CameraCullData& data);
    Vector3f GetPosition() const;

    dynamic_array<ImageFilter> m_ImageFilters;
    IntermediateRendererList m_IntermediateRenderers;
    CommandBufferEventLists m_CommandBuffers;

    float m_Depth = 0.0f;
    int32_t m_TargetDisplay = 0;
    int32_t m_DepthTextureMode = 0;
    uint32_t m_CullingMask = 0xFFFFFFFFu;
    Matrix4x4f m_WorldToClipMatrix = Matrix4x4f::kIdentity;
    Matrix4x4f m_PreviousViewProjection = Matrix4x4f::kIdentity;
    Vector3f m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_LastPosition = Vector3f(0.0f, 0.0f, 0.0f);
    float m_Aspect = 1.0f;
    bool m_ImplicitAspect = true;
    bool m_IsCulling = false;
    bool m_Culled = false;

    // The target: a render texture by instance id (0 none), else explicit buffers; null entries
    // stand for the screen's surfaces.
    int32_t m_TargetTexture = 0;
    RenderSurfaceBase* m_TargetColorBuffers[kMaxTargetBuffers] = {};
    int32_t m_TargetColorBufferCount = 1;
    RenderSurfaceBase* m_TargetDepthBuffer = nullptr;
    // Not owned: the render texture of each colour buffer, null for a screen buffer.
    RenderTexture* m_TargetColorTextures[kMaxTargetBuffers] = {};

    bool m_IsRendering = false;
    Rectf m_PixelRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
};
