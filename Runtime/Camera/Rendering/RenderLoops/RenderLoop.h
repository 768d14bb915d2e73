#pragma once
// A camera's render loop: what one render of the camera draws, in order, from the culling results
// shared by the loops of that render. The forward loop is the only one so far, and it draws no
// renderer yet: it clears the camera's target by its clear flags and runs the skybox step.
//
// Main thread.

#include <cstdint>

class Camera;
class RenderTexture;
struct CameraCullData;
struct SharedRenderData;

enum
{
    kRenderLoopBuiltinTargetCount = 16,
};

class RenderLoop
{
public:
    RenderLoop() = default;
    ~RenderLoop() { ReleaseTemporaries(); }
    RenderLoop(const RenderLoop&) = delete;
    RenderLoop& operator=(const RenderLoop&) = delete;

    // Takes a reference on the shared render data for this render (a previous one is dropped).
    void Prepare(Camera& camera, SharedRenderData* shared);
    // The frame of the loop: begin, render, end.
    void Run(Camera& camera, CameraCullData& cullData);
    // The final (or after-opaque) image-filter step into the target.
    void RenderImageFilters(Camera& camera, RenderTexture* target, bool opaque);
    // Drops the shared render data and forgets the built-in targets of the render.
    void ReleaseTemporaries();

    // The render's built-in targets (depth, G-buffer and the like); null where none is made.
    RenderTexture* GetBuiltinTarget(int index) const;
    SharedRenderData* GetSharedRenderData() const { return m_Shared; }

private:
    void BeginFrame(Camera& camera);
    void Render(Camera& camera, CameraCullData& cullData);
    void EndFrame(Camera& camera);

    SharedRenderData* m_Shared = nullptr;
    RenderTexture* m_BuiltinTargets[kRenderLoopBuiltinTargetCount] = {};
};
