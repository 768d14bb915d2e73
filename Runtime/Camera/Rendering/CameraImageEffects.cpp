// The camera's side of its image-effect chain: choosing the intermediate it renders into while
// filters exist, and running one pass of the chain from the render loop.
#include "Runtime/Camera/Rendering/Blit.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/CameraRenderFlags.h"
#include "Runtime/GfxDevice/DrawingRoutines.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
// The back buffer's pixels under the camera go into the chain's source: a camera that draws
// straight into the back buffer has no intermediate holding them.
bool GrabImageEffectSource(Camera& camera, RenderTexture* source)
{
    if (source == nullptr || camera.GetCurrentTargetTexture() != nullptr)
        return false;
    if (GfxDevice* device = GetGfxDevice())
        device->Flush();
    const GfxRectInt rect = RectToIntRect(camera.GetPixelViewport());
    source->GrabPixels(rect.x, rect.y, rect.width, rect.height);
    source->SetFlipState(false);
    return true;
}
} // namespace

void Camera::SetupIntermediateTarget(ShaderPassContext& context, bool needsIntermediate, uint32_t flags)
{
    if ((flags & kRenderIntoLastEffectTarget) != 0)
        m_CurrentTargetTexture = m_ImageFilters.GetLastTarget();
    else
    {
        m_CurrentTargetTexture = m_ImageFilters.GetFirstTemporary();
        const GraphicsCaps* caps = GetGraphicsCaps();
        if (needsIntermediate && m_CurrentTargetTexture != nullptr && caps != nullptr &&
            caps->hasMultisampledIntermediates && m_ImageFilters.IsEmpty())
            HintMultisampledTarget(m_CurrentTargetTexture);
    }
    RenderTexture* target = ResolveTargetTexture();
    if (m_CurrentTargetTexture != nullptr && target != nullptr &&
        (m_State.m_ClearFlags == 3 || m_State.m_ClearFlags == 4) && (flags & kRenderNoTargetCopy) == 0)
        Graphics::Blit(context, target, m_CurrentTargetTexture);
    if (m_CurrentTargetTexture == nullptr)
        m_CurrentTargetTexture = target;
}

void Camera::RenderImageEffects(RenderTexture* target, bool afterOpaque)
{
    // The events belong to the step, so they run whether or not any filter is attached.
    RunCommandBufferEvent(afterOpaque ? kCameraEventBeforeImageEffectsOpaque : kCameraEventBeforeImageEffects);
    RunImageFilterChain(target, afterOpaque);
    RunCommandBufferEvent(afterOpaque ? kCameraEventAfterImageEffectsOpaque : kCameraEventAfterImageEffects);
}

void Camera::RunImageFilterChain(RenderTexture* target, bool afterOpaque)
{
    ShaderPassContext* context = GetDefaultShaderPassContext();
    // Temporaries prepared for filters that a script removed since must still go back to the pool.
    if (context == nullptr || (m_ImageFilters.IsEmpty() && m_ImageFilters.GetFirstTemporary() == nullptr &&
                               m_ImageFilters.GetSecondTemporary() == nullptr))
        return;
    const bool usesIntermediate = CalculateNeedsIntermediateTarget();
    const dynamic_array<ImageFilter>& list =
        afterOpaque ? m_ImageFilters.GetAfterOpaqueFilters() : m_ImageFilters.GetFinalFilters();
    bool grabbed = false;
    if (!list.empty())
    {
        RenderTexture* source =
            afterOpaque ? m_ImageFilters.GetFirstTemporary() : m_ImageFilters.GetTargetAfterOpaque(usesIntermediate, true);
        grabbed = GrabImageEffectSource(*this, source);
    }
    m_ImageFilters.RenderFilterPass(*context, target, usesIntermediate, afterOpaque, grabbed, m_UsingHDR);
    // Only a pass that ran filters moves the camera into its output: without them a camera drawing
    // straight into the back buffer stays there, so that the final pass grabs the whole picture.
    if (afterOpaque && !grabbed && !list.empty())
        m_CurrentTargetTexture = m_ImageFilters.GetTargetAfterOpaque(usesIntermediate, false);
}
