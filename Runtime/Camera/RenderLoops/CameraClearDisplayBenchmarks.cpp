// Clearing a 1024 x 768 back buffer on the OpenGL device under a private X server (the software
// rasteriser): one camera render (target, viewport, matrices, built-in values, the scissored clear
// of colour, depth and stencil) beside glClear of the same framebuffer with the same values, each
// waited for with glFinish; wall time, since the rasteriser's threads do the work. The camera's
// run reports the colour it left at a corner and the centre (0x336699 = 3368601). Goal: the camera
// within 1.1x of the anchor.
//
// Compiled on its own: Xlib's macros break the other benchmark files.

// goal BM_Camera_ClearBackBuffer1024x768_GL <= 1.1 x BM_RawGLClear1024x768

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/RenderLoops/RenderPaths.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Culling/CameraCullData.h"
#include "Runtime/Camera/Rendering/CameraRenderFlags.h"
#include "Runtime/Camera/Rendering/Testing/CameraRenderBench.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Platform/Linux/X11/Testing/XvfbTestSupport.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <benchmark/benchmark.h>

// Xlib's headers last.
#include "Runtime/GfxDevice/opengles/Testing/GLXTestWindow.h"

namespace
{
constexpr int kClearWidth = 1024;
constexpr int kClearHeight = 768;

bool NoGLXExtensionsForClear(const char*)
{
    return false;
}

bool ClearWindowSize(int* width, int* height)
{
    *width = kClearWidth;
    *height = kClearHeight;
    return true;
}

// A 4.5 core device on a 1024 x 768 window of a private server, current instead of the null
// device for as long as one benchmark run.
class ClearWindow
{
public:
    ClearWindow()
    {
        RenderBenchDevice();
        if (!m_Server.Available())
            return;
        m_Display = m_Server.Open();
        if (m_Display == nullptr || !m_Window.Open(m_Display, true))
            return;
        XResizeWindow(m_Display, m_Window.window, kClearWidth, kClearHeight);
        XSync(m_Display, False);
        if (m_Window.MakeCoreMaster(4, 5, false) == nullptr)
            return;
        CreateTextureIdMap();
        SetGLScreenSizeFunction(&ClearWindowSize);
        GLDetectionOptions options = {};
        options.hasGLXExtension = &NoGLXExtensionsForClear;
        options.drmDeviceFolder = "/nonexistent";
        QuietConsole quiet;
        m_Device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLCore, options));
        if (m_Device == nullptr)
            return;
        m_Device->HandleInvalidState();
        SetGfxDevice(m_Device);
        m_Device->BeginFrame();
    }
    ~ClearWindow()
    {
        if (m_Device != nullptr)
        {
            m_Device->EndFrame();
            SetGfxDevice(RenderBenchDevice());
            ZANTH_DELETE(m_Device, kMemGfxDevice);
        }
        SetGLScreenSizeFunction(nullptr);
        DestroyNativeTextureMap();
        if (m_Display == nullptr)
            return;
        m_Window.Close();
        XCloseDisplay(m_Display);
    }
    GfxDeviceGLES* Device() const { return m_Device; }
    void Finish() const { m_Device->GetStateCache().gl.glFinish(); }

private:
    XvfbServer m_Server{"1280x1024x24"};
    Display* m_Display = nullptr;
    GLXTestWindow m_Window;
    GfxDeviceGLES* m_Device = nullptr;
};

void BM_Camera_ClearBackBuffer1024x768_GL(benchmark::State& state)
{
    ClearWindow window;
    if (window.Device() == nullptr)
    {
        state.SkipWithError("no GL device on a private X server");
        return;
    }
    InstallRenderLoops();
    Camera* camera = MakeRenderBenchCamera();
    ShaderPassContext context(false);
    CameraCullData cull = {};
    cull.Init();
    cull.culled = true;
    camera->Render(cull, &context, kRenderBindTarget);
    window.Finish();
    for (auto _ : state)
    {
        camera->Render(cull, &context, kRenderBindTarget);
        window.Finish();
    }
    cull.Release();
    // What the frame left at the window's corner and centre: the background colour as bytes.
    const GLEntryPoints& gl = window.Device()->GetStateCache().gl;
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    uint8_t corner[4] = {};
    uint8_t centre[4] = {};
    gl.glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
    gl.glReadPixels(kClearWidth / 2, kClearHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
    state.counters["cornerRGB"] = corner[0] * 65536 + corner[1] * 256 + corner[2];
    state.counters["centreRGB"] = centre[0] * 65536 + centre[1] * 256 + centre[2];
}
BENCHMARK(BM_Camera_ClearBackBuffer1024x768_GL)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The anchor: the same clear straight to the driver on the window's framebuffer.
void BM_RawGLClear1024x768(benchmark::State& state)
{
    ClearWindow window;
    if (window.Device() == nullptr)
    {
        state.SkipWithError("no GL device on a private X server");
        return;
    }
    const GLEntryPoints& gl = window.Device()->GetStateCache().gl;
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl.glViewport(0, 0, kClearWidth, kClearHeight);
    gl.glEnable(GL_SCISSOR_TEST);
    gl.glScissor(0, 0, kClearWidth, kClearHeight);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glDepthMask(GL_TRUE);
    gl.glStencilMask(0xFF);
    gl.glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    gl.glClearDepth(1.0);
    gl.glClearStencil(0);
    gl.glFinish();
    for (auto _ : state)
    {
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        gl.glFinish();
    }
    gl.glDisable(GL_SCISSOR_TEST);
}
BENCHMARK(BM_RawGLClear1024x768)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
