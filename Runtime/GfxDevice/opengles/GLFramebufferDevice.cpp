// The device's render-target side: the framebuffer manager of the current context behind the
// device layer's render-target, clear and bound-surface operations and the back-buffer records; the
// surfaces whose mip chain is built at the next bind go to the device's auto-mip list.

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/opengles/Objects/GLContextDataMap.h"
#include "Runtime/GfxDevice/opengles/Objects/GLFramebufferManager.h"
#include "Runtime/GfxDevice/opengles/Objects/GLTextures.h"

namespace
{
GLTextureRecord* FindTextureHook(void* user, TextureID texture)
{
    return static_cast<GfxDeviceGLES*>(user)->FindTextureRecord(texture);
}

void ClearHook(void* user, uint32_t flags, const float color[4], float depth, int stencil)
{
    static_cast<GfxDeviceGLES*>(user)->ClearBoundTargets(flags, color, depth, stencil);
}

void ClearKeepingStateHook(void* user, uint32_t flags, const float color[4], float depth, int stencil)
{
    static_cast<GfxDeviceGLES*>(user)->ClearBoundTargetsKeepingState(flags, color, depth, stencil);
}

// The manager's pending-mip questions go to the device's one auto-mip list.
void GeneratePendingMipsHook(void* user)
{
    static_cast<GfxDeviceGLES*>(user)->ProcessAutoMipSurfaces();
}

void AddPendingMipHook(void* user, GLRenderSurface* surface)
{
    static_cast<GfxDeviceGLES*>(user)->AddAutoMipSurface(surface);
}

void DropPendingMipHook(void* user, GLRenderSurface* surface)
{
    static_cast<GfxDeviceGLES*>(user)->RemoveAutoMipSurface(surface);
}

// Load actions made pending are applied by the next draw's prepare.
void LoadActionsPendingHook(void* user)
{
    static_cast<GfxDeviceGLES*>(user)->ForgetDrawPrepare();
}

bool ScreenSizeHook(void*, int* width, int* height)
{
    const GLScreenSizeFunction function = GetGLScreenSizeFunction();
    return function != nullptr && function(width, height);
}

constinit GLScreenSizeFunction g_ScreenSizeFunction = nullptr;
} // namespace

void SetGLScreenSizeFunction(GLScreenSizeFunction function)
{
    g_ScreenSizeFunction = function;
}

GLScreenSizeFunction GetGLScreenSizeFunction()
{
    return g_ScreenSizeFunction;
}

GLFramebufferHooks GfxDeviceGLES::MakeFramebufferHooks()
{
    GLFramebufferHooks hooks = {};
    hooks.user = this;
    hooks.findTexture = &FindTextureHook;
    hooks.clear = &ClearHook;
    hooks.clearKeepingState = &ClearKeepingStateHook;
    hooks.generatePendingMips = &GeneratePendingMipsHook;
    hooks.addPendingMip = &AddPendingMipHook;
    hooks.dropPendingMip = &DropPendingMipHook;
    hooks.getScreenSize = &ScreenSizeHook;
    hooks.loadActionsPending = &LoadActionsPendingHook;
    return hooks;
}

GLFramebufferManager* GfxDeviceGLES::GetFramebufferManager() const
{
    return m_ContextDataMap != nullptr ? m_ContextDataMap->GetCurrentManager() : nullptr;
}

void GfxDeviceGLES::ActivateContextTargets()
{
    ProcessAutoMipSurfaces();
    GLFramebufferManager* manager = GetFramebufferManager();
    // The state objects ask the current context's manager about targets and hand it the rectangles.
    SetRenderTargetQueries(manager);
    if (manager == nullptr)
        return;
    GLRenderSurface* color = nullptr;
    GLRenderSurface* depth = nullptr;
    manager->OnContextActivated(&color, &depth);
    m_BackBufferColor = color;
    m_BackBufferDepth = depth;
    ApplyTargetColorSpace();
}

void GfxDeviceGLES::ApplyTargetColorSpace()
{
    const GLFramebufferManager* manager = GetFramebufferManager();
    if (manager == nullptr || !m_StateObjects.IsAttached())
        return;
    m_StateObjects.SetLinearTarget(manager->IsCurrentTargetLinear() ? 1 : 0);
    m_StateObjects.ApplySRGBWrite();
}

void GfxDeviceGLES::ReleaseContextTargets()
{
    DetachContextTargets();
    m_AutoMipSurfaces.clear();
}

void GfxDeviceGLES::DetachContextTargets()
{
    // The base's pointers and the state objects' queries must not outlive the managers.
    SetRenderTargetQueries(nullptr);
    ForgetDrawPrepare();
    m_BackBufferColor = &m_OwnBackBufferColor;
    m_BackBufferDepth = &m_OwnBackBufferDepth;
}

void GfxDeviceGLES::ClearBoundTargets(uint32_t flags, const float color[4], float depth, int stencil)
{
    // The state objects open the write masks the clear needs (a blend state that writes no colour,
    // a depth state without depth writes, a partial stencil mask) before the clear.
    if (m_StateObjects.IsAttached())
    {
        m_StateObjects.PrepareClearState((flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0, color, depth, stencil);
        return;
    }
    GLbitfield mask = 0;
    if ((flags & 1) != 0)
        mask |= GL_COLOR_BUFFER_BIT;
    if ((flags & 2) != 0)
        mask |= GL_DEPTH_BUFFER_BIT;
    if ((flags & 4) != 0)
        mask |= GL_STENCIL_BUFFER_BIT;
    m_StateCache.Clear(mask, color, false, depth, stencil);
}

void GfxDeviceGLES::ClearBoundTargetsKeepingState(uint32_t flags, const float color[4], float depth, int stencil)
{
    if (m_StateObjects.IsAttached())
    {
        m_StateObjects.ClearKeepingState((flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0, color, depth, stencil);
        return;
    }
    // Without the state objects no write mask is changed for the clear.
    ClearBoundTargets(flags, color, depth, stencil);
}

void GfxDeviceGLES::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    GLFramebufferManager* manager = GetFramebufferManager();
    if (manager != nullptr)
        manager->Clear(clearFlags, color, depth, stencil);
}

void GfxDeviceGLES::SetRenderTargetsPlatform(const RenderTargetSetup& setup)
{
    BindRenderTargets(setup);
}

void GfxDeviceGLES::BindRenderTargets(const RenderTargetSetup& setup)
{
    GLFramebufferManager* manager = GetFramebufferManager();
    if (manager == nullptr)
        return;
    const bool force = (setup.flags & kRenderTargetApplyLoadActionsNow) != 0;
    if (!force && manager->IsCurrentValid() &&
        MakeFramebufferKey(setup) == MakeFramebufferKey(manager->GetCurrent()))
        return;
    if (m_Stats.timingActive != 0)
        m_Stats.counters[kGfxStatsRenderTargetChanges] += 1;
    manager->SetRenderTargets(setup);
    ApplyTargetColorSpace();
    if (force)
        manager->ApplyPendingLoadActions();
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderColorSurface(int index) const
{
    const GLFramebufferManager* manager = GetFramebufferManager();
    if (manager == nullptr || index < 0 || index >= kMaxSupportedRenderTargets)
        return nullptr;
    return manager->GetCurrent().color[index];
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderDepthSurface() const
{
    const GLFramebufferManager* manager = GetFramebufferManager();
    return manager != nullptr ? manager->GetCurrent().depth : nullptr;
}

int GfxDeviceGLES::GetActiveRenderTargetCount() const
{
    const GLFramebufferManager* manager = GetFramebufferManager();
    return manager != nullptr ? manager->GetCurrent().colorCount : 0;
}

void GfxDeviceGLES::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GLFramebufferManager* manager = GetFramebufferManager();
    if (manager != nullptr && color != nullptr && depth != nullptr)
        manager->SetBackBufferSurfaces(AsGLSurface(color), AsGLSurface(depth));
    if (color != nullptr && color != m_BackBufferColor)
        CopyRenderSurfaceDesc(m_BackBufferColor, color);
    if (depth != nullptr && depth != m_BackBufferDepth)
        CopyRenderSurfaceDesc(m_BackBufferDepth, depth);
    m_BackBufferColor->backBuffer = 1;
    m_BackBufferDepth->backBuffer = 1;
}

void GfxDeviceGLES::BeginFrame()
{
    m_InsideFrame = true;
    GLFramebufferManager* manager = GetFramebufferManager();
    if (manager == nullptr)
        return;
    manager->GetBackBufferColor()->loadAction = kLoadActionDontCare;
    manager->GetBackBufferDepth()->loadAction = kLoadActionDontCare;
    manager->SetRenderTargetsDontCare(GLFramebufferManager::kBackBufferDescription, true);
    ApplyTargetColorSpace();
}

void GfxDeviceGLES::EndFrame()
{
    if (GLFramebufferManager* manager = GetFramebufferManager())
        manager->DiscardBackBufferDepth();
    m_InsideFrame = false;
}
