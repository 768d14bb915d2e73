#include "Runtime/Camera/Rendering/RenderLoops/RenderLoop.h"

#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/CameraCulling.h"
#include "Runtime/Shaders/Asset/GrabPass.h"

void RenderLoop::Prepare(Camera&, SharedRenderData* shared)
{
    if (shared != nullptr)
        shared->AddRef();
    if (m_Shared != nullptr)
        m_Shared->Release();
    m_Shared = shared;
}

void RenderLoop::Run(Camera& camera, CameraCullData& cullData)
{
    BeginFrame(camera);
    Render(camera, cullData);
    EndFrame(camera);
}

void RenderLoop::BeginFrame(Camera&)
{
}

void RenderLoop::Render(Camera& camera, CameraCullData&)
{
    for (RenderTexture*& target : m_BuiltinTargets)
        target = nullptr;
    // Every path clears its target first; the deferred paths would clear colour only.
    camera.Clear(false);
    camera.RenderSkybox();
    RenderImageFilters(camera, camera.ResolveTargetTexture(), true);
}

void RenderLoop::EndFrame(Camera&)
{
    // Named grabs are shared by the passes of one camera only.
    ReleaseGrabTextures();
}

void RenderLoop::RenderImageFilters(Camera& camera, RenderTexture* target, bool opaque)
{
    camera.RenderImageEffects(target, opaque);
}

void RenderLoop::ReleaseTemporaries()
{
    for (RenderTexture*& target : m_BuiltinTargets)
        target = nullptr;
    if (m_Shared != nullptr)
    {
        m_Shared->Release();
        m_Shared = nullptr;
    }
}

RenderTexture* RenderLoop::GetBuiltinTarget(int index) const
{
    return index >= 0 && index < kRenderLoopBuiltinTargetCount ? m_BuiltinTargets[index] : nullptr;
}
