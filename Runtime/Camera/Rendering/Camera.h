#pragma once
// Camera (class 20), as far as other subsystems reach it today: its image filters, its render
// target, and the two facts render-target activation asks of the camera being rendered (whether it
// is rendering now, and its pixel viewport).
//
// A filter is an object with the handler the camera calls after rendering, with the texture it
// rendered into and the texture the filter writes to; script behaviours with OnRenderImage add
// themselves as filters of the camera on their game object. The camera keeps its filters in the
// order they were added and holds each (object, handler) pair at most once.
//
// The target is a render texture (by instance id, 0 for the screen) or explicit colour and depth
// buffers; a render texture that destroys a surface or goes away tells every camera through the
// render manager, and a camera whose buffers went falls back to the screen. Rendering itself, the
// stored camera settings and the viewport computed from them come with the cameras' own subsystem;
// until then the pixel viewport and the rendering flag are set in code, and the camera takes its
// place in the render manager's lists while it is enabled.
//
// Main thread only.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/dynamic_array.h"

class RenderTexture;
struct RenderSurfaceBase;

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
    dynamic_array<ImageFilter> m_ImageFilters;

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
