// The device's frame boundary, its GL context's hand-over between threads, its validity, the
// displays beyond the main window and the read-backs of the current target.

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/opengles/Objects/GLBuffers.h"
#include "Runtime/GfxDevice/opengles/Objects/GLContextDataMap.h"
#include "Runtime/GfxDevice/opengles/Objects/GLFramebufferManager.h"
#include "Runtime/Graphics/Image/ImageReference.h"

#include <GL/glx.h>

namespace
{
// Threading mode of the device client: 1 is a render thread of its own.
constexpr int kThreadedRendering = 1;

bool IsRenderingThreaded()
{
    return GetGfxThreadingMode() == kThreadedRendering;
}

// Without the display manager's functions a display's context is simply destroyed.
void CloseDisplayWindowRecord(GLDisplayWindow& window)
{
    if (window.context == nullptr && window.window == 0)
        return;
    const GLDisplayFunctions* functions = GetGLDisplayFunctions();
    if (functions != nullptr && functions->closeDisplay != nullptr)
        functions->closeDisplay(window);
    else if (window.context != nullptr)
        DestroyGraphicsContext(window.context);
    window = GLDisplayWindow{};
}
} // namespace

void GfxDeviceGLES::PresentFrame()
{
    const GLDisplayFunctions* functions = GetGLDisplayFunctions();
    bool swappedDisplay = false;
    if (functions != nullptr && functions->presentDisplay != nullptr)
    {
        for (GLDisplayWindow& window : m_Displays)
        {
            if (window.window == 0)
                continue;
            functions->presentDisplay(window);
            swappedDisplay = true;
        }
    }
    // A display's swap made its own context current.
    if (swappedDisplay)
        ActivateMasterGraphicsContext();
    SwapGraphicsContextBuffers(GetCurrentGraphicsContext());
    m_StateCache.NoteSwap();
}

void GfxDeviceGLES::SetStereoTarget(bool rightEye)
{
    GLFramebufferManager* manager = GetFramebufferManager();
    if (manager == nullptr)
        return;
    // The draw buffer belongs to the framebuffer bound when it is set: the back buffer's is set
    // with the back buffer bound, and the bound target comes back.
    const GLFramebufferHandle bound = m_StateCache.GetFramebufferBinding(kGLFramebufferSlotDraw);
    m_StateCache.BindFramebuffer(kGLFramebufferSlotDraw, manager->GetBackBufferHandle());
    const GLenum buffer = rightEye ? GL_BACK_RIGHT : GL_BACK_LEFT;
    m_StateCache.SetDrawBuffers(1, &buffer);
    m_StateCache.BindFramebuffer(kGLFramebufferSlotDraw, bound);
}

bool GfxDeviceGLES::IsValidState()
{
    return HasMasterGraphicsContext();
}

bool GfxDeviceGLES::HandleInvalidState()
{
    InvalidateState();
    if (GLFramebufferManager* manager = GetFramebufferManager())
        manager->UpdateBackBufferSize();
    return true;
}

void GfxDeviceGLES::RecreateDeviceObjects()
{
    if (!m_Initialized)
        return;
    if (BufferPoolGLES* pool = GetBufferPool())
        pool->DeleteAll();
    DestroyDynamicGeometry();
    ReloadResources(kReloadTextures | kReloadShaders | kReloadRenderTextures);
    if (m_ContextDataMap != nullptr)
        m_ContextDataMap->ResetAll(m_StateCache);
    // The reset left no record current: the context the device draws with is selected again, so
    // that the render-target operations find its manager.
    SetActiveContext(m_ActiveContext != nullptr ? m_ActiveContext : GetMasterGraphicsContext());
    InvalidateState();
}

void GfxDeviceGLES::AcquireThreadOwnership()
{
    if (!IsRenderingThreaded())
        return;
    GLContext* context = m_ActiveContext != nullptr ? m_ActiveContext : GetMasterGraphicsContext();
    if (context == nullptr || context->display == nullptr)
        return;
    context->Activate();
}

void GfxDeviceGLES::ReleaseThreadOwnership()
{
    if (m_Initialized)
        m_StateCache.Submit(0);
    if (!IsRenderingThreaded())
        return;
    GLContext* context = m_ActiveContext != nullptr ? m_ActiveContext : GetMasterGraphicsContext();
    if (context == nullptr || context->display == nullptr)
        return;
    glXMakeCurrent(context->display, None, nullptr);
}

void GfxDeviceGLES::ActivateGraphicsContext(int)
{
    GLContext* context = m_ActiveContext != nullptr ? m_ActiveContext : GetMasterGraphicsContext();
    if (context == nullptr || context->display == nullptr)
        return;
    if (reinterpret_cast<uintptr_t>(context->context) != GetCurrentGLXContextHandle())
        context->Activate();
}

void GfxDeviceGLES::ReleaseContextData(GLContext* context)
{
    if (context == nullptr)
        return;
    if (m_ContextDataMap != nullptr)
    {
        const GLFramebufferManager* before = GetFramebufferManager();
        m_ContextDataMap->Release(reinterpret_cast<uintptr_t>(context->context));
        // The record that went was the current one: nothing may keep pointing into its manager.
        if (before != nullptr && GetFramebufferManager() != before)
            DetachContextTargets();
    }
    if (m_ActiveContext == context)
        m_ActiveContext = GetMasterGraphicsContext();
}

bool GfxDeviceGLES::ActivateDisplay(int display)
{
    const GLDisplayFunctions* functions = GetGLDisplayFunctions();
    if (functions == nullptr || functions->openDisplay == nullptr || display < 0 ||
        display >= static_cast<int>(m_Displays.size()))
        return false;
    return functions->openDisplay(m_Displays[display], display);
}

void GfxDeviceGLES::SetActiveDisplay(int display)
{
    if (display < 0 || display >= static_cast<int>(m_Displays.size()))
        return;
    GLDisplayWindow& window = m_Displays[display];
    if (window.context == nullptr)
        return;
    SetActiveContext(window.context);
    SetViewport(GfxRectInt{0, 0, window.width, window.height});
}

void GfxDeviceGLES::ResizeDisplayWindows(int count)
{
    const size_t wanted = count > 0 ? static_cast<size_t>(count) : 0;
    for (size_t i = wanted; i < m_Displays.size(); ++i)
        CloseDisplayWindowRecord(m_Displays[i]);
    m_Displays.resize(wanted);
}

void GfxDeviceGLES::ReleaseDisplayWindows()
{
    ResizeDisplayWindows(0);
}

bool GfxDeviceGLES::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    GLFramebufferManager* manager = GetFramebufferManager();
    if (manager == nullptr || rgba32 == nullptr || width <= 0 || height <= 0)
        return false;
    manager->ApplyPendingLoadActions();
    m_StateCache.BindFramebuffer(kGLFramebufferSlotRead, manager->GetBoundHandle());
    m_StateCache.gl.glReadPixels(left, bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba32);
    return true;
}

bool GfxDeviceGLES::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                                  int destY)
{
    GLFramebufferManager* manager = GetFramebufferManager();
    if (manager == nullptr)
        return false;
    manager->ApplyPendingLoadActions();
    return ReadPixelsToImage(image, left, bottom, width, height, destX, destY);
}
