#include "Runtime/Camera/Rendering/RenderingFrameHooks.h"

#include "Runtime/Camera/Rendering/RendererRegistry.h"

bool CamerasWantMotionVectors()
{
    return false;
}

void StorePreviousRendererTransforms()
{
    RendererRegistry* registry = GetRendererRegistry();
    if (registry != nullptr && CamerasWantMotionVectors())
        registry->StorePreviousTransforms();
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
