#include "Runtime/Graphics/RenderManagerHooks.h"

namespace
{
constinit RenderManagerHooks g_RenderManagerHooks = {};
}

void SetRenderManagerHooks(const RenderManagerHooks& hooks)
{
    g_RenderManagerHooks = hooks;
}

CurrentCameraView GetCurrentCameraView()
{
    if (g_RenderManagerHooks.currentCamera == nullptr)
        return CurrentCameraView{false, false, Rectf(0.0f, 0.0f, 0.0f, 0.0f), false};
    return g_RenderManagerHooks.currentCamera();
}

void NotifyRenderBuffersReleased(const Object* texture, RenderSurfaceBase* surface)
{
    if (g_RenderManagerHooks.renderBuffersReleased != nullptr)
        g_RenderManagerHooks.renderBuffersReleased(texture, surface);
}

void NotifyTargetTextureReleased(const Object* texture)
{
    if (g_RenderManagerHooks.targetTextureReleased != nullptr)
        g_RenderManagerHooks.targetTextureReleased(texture);
}
