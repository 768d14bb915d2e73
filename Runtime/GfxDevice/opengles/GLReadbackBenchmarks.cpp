// goal BM_ReadPixelsToImage1024RGBA32 <= 1.5 x BM_RawReadPixels1024RGBA32

#include "Runtime/Platform/Linux/X11/Testing/XvfbTestSupport.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Testing/GLXTestWindow.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <benchmark/benchmark.h>

#include <GL/glx.h>

#include <vector>

namespace
{
bool NoGLXExtensionsForReadback(const char*)
{
    return false;
}

constexpr int kReadbackSide = 1024;

// A 4.5 core device on a private server's window with a cleared 1024 x 1024 RGBA8 render target
// bound, for as long as one benchmark run.
class ReadbackTarget
{
public:
    ReadbackTarget()
    {
        if (!m_Server.Available())
            return;
        m_Display = m_Server.Open();
        if (m_Display == nullptr)
            return;
        if (!m_Window.Open(m_Display, false) || m_Window.MakeCoreMaster(4, 5, false) == nullptr)
            return;
        CreateTextureIdMap();
        GLDetectionOptions options = {};
        options.hasGLXExtension = &NoGLXExtensionsForReadback;
        options.drmDeviceFolder = "/nonexistent";
        QuietConsole quiet;
        m_Device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLCore, options));
        if (m_Device == nullptr)
            return;
        m_Surface = m_Device->CreateRenderColorSurface(0x7D00, kReadbackSide, kReadbackSide, 1, 1, kTexDim2D, 0, 0);
        m_Device->SetRenderTargetSetup(BuildRenderTargetSetup(1, &m_Surface, nullptr, 0, -1, 0, false));
        const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        m_Device->Clear(1, color, 1.0f, 0);
    }
    ~ReadbackTarget()
    {
        if (m_Device != nullptr)
        {
            // Back on the window's buffers first: destroying the bound target logs an error.
            RenderSurfaceHandle backColor = m_Device->GetBackBufferColorSurface();
            m_Device->SetRenderTargetSetup(
                BuildRenderTargetSetup(1, &backColor, m_Device->GetBackBufferDepthSurface(), 0, -1, 0, false));
            m_Device->DestroyRenderSurface(m_Surface);
            ZANTH_DELETE(m_Device, kMemGfxDevice);
        }
        DestroyNativeTextureMap();
        if (m_Display == nullptr)
            return;
        m_Window.Close();
        XCloseDisplay(m_Display);
    }
    GfxDeviceGLES* Device() const { return m_Device; }

private:
    XvfbServer m_Server;
    Display* m_Display = nullptr;
    GLXTestWindow m_Window;
    GfxDeviceGLES* m_Device = nullptr;
    RenderSurfaceHandle m_Surface = nullptr;
};

// The anchor: one glReadPixels of the bound target straight from the driver.
void BM_RawReadPixels1024RGBA32(benchmark::State& state)
{
    ReadbackTarget target;
    if (target.Device() == nullptr)
    {
        state.SkipWithError("no GL device on a private X server");
        return;
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(kReadbackSide) * kReadbackSide * 4);
    const GLEntryPoints& gl = target.Device()->GetStateCache().gl;
    // Read from the target as the device does: its framebuffer on the read binding too.
    GLint draw = 0;
    gl.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(draw));
    for (auto _ : state)
    {
        gl.glReadPixels(0, 0, kReadbackSide, kReadbackSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pixels.size()));
}
BENCHMARK(BM_RawReadPixels1024RGBA32)->Unit(benchmark::kMillisecond);

// The device's read into an RGBA32 image: format decisions, bindings and the same direct read.
void BM_ReadPixelsToImage1024RGBA32(benchmark::State& state)
{
    ReadbackTarget target;
    if (target.Device() == nullptr)
    {
        state.SkipWithError("no GL device on a private X server");
        return;
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(kReadbackSide) * kReadbackSide * 4);
    const ImageView image(kReadbackSide, kReadbackSide, kReadbackSide * 4, 4, pixels.data());
    for (auto _ : state)
    {
        target.Device()->ReadPixelsToImage(image, 0, 0, kReadbackSide, kReadbackSide, 0, 0);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pixels.size()));
}
BENCHMARK(BM_ReadPixelsToImage1024RGBA32)->Unit(benchmark::kMillisecond);
} // namespace
