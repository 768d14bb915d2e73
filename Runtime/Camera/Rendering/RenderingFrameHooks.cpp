#include "Runtime/Camera/Rendering/RenderingFrameHooks.h"

#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"

bool CamerasWantMotionVectors()
{
    const RenderManager* cameras = GetCameraManager();
    return cameras != nullptr && cameras->AnyCameraNeedsMotionVectors();
}

void StorePreviousRendererTransforms()
{
    if (!CamerasWantMotionVectors())
        return;
    if (RendererRegistry* registry = GetRendererRegistry())
        registry->StorePreviousTransforms();
    GetCameraManager()->StorePreviousViewProjections();
}

void EndRendererVisibilityFrame()
{
    if (RendererRegistry* registry = GetRendererRegistry())
        registry->EndFrameVisibility();
}

void ClearGlobalIntermediateRenderers()
{
    if (RendererRegistry* registry = GetRendererRegistry())
        registry->ClearIntermediateRenderers();
}
