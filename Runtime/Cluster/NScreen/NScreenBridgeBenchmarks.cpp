// The bridge's frame exchange for a 1280 x 720 screen (the segment's lock, the header reads, the
// read-back of the bound target into the shared pixels and their alpha) beside one glReadPixels of
// the same rectangle into private memory: alone, with the alpha pass the bridge must make written
// plainly, and after the device itself makes the target's alpha opaque (a clear of alpha alone under
// a colour mask), which would leave the bridge no pass over the bytes. The read with the plain pass
// is the bridge's measure, since the bridge owes every alpha 255 too. All on a 4.5 core device on a
// private X server.
// goal BM_NScreenBridgeFrame1280x720 <= 1.5 x BM_RawReadPixelsOpaque1280x720

#include "Runtime/Cluster/NScreen/NScreenBridge.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/GfxDevice/opengles/Testing/PrivateServerGLDevice.h"

#include <benchmark/benchmark.h>

#include <GL/glx.h>

#include <unistd.h>
#include <vector>

namespace
{
constexpr int kBridgeWidth = 1280;
constexpr int kBridgeHeight = 720;

class FixedScreen : public ScreenManager
{
public:
    int GetWidth() const override { return kBridgeWidth; }
    int GetHeight() const override { return kBridgeHeight; }
    void RequestResolution(int, int, bool, int) override {}
};

// The device, installed as the engine's, with a cleared 1280 x 720 RGBA8 target bound, for as long
// as one benchmark run.
class BridgeTarget
{
public:
    BridgeTarget() : m_GL(true)
    {
        GfxDeviceGLES* device = m_GL.Device();
        if (device == nullptr)
            return;
        m_Surface = device->CreateRenderColorSurface(0x7D01, kBridgeWidth, kBridgeHeight, 1, 1, kTexDim2D, 0, 0);
        device->SetRenderTargetSetup(BuildRenderTargetSetup(1, &m_Surface, nullptr, 0, -1, 0, false));
        const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        device->Clear(1, color, 1.0f, 0);
    }
    ~BridgeTarget()
    {
        GfxDeviceGLES* device = m_GL.Device();
        if (device == nullptr)
            return;
        // Back on the window's buffers first: destroying the bound target logs an error.
        RenderSurfaceHandle backColor = device->GetBackBufferColorSurface();
        device->SetRenderTargetSetup(BuildRenderTargetSetup(1, &backColor, device->GetBackBufferDepthSurface(), 0, -1, 0, false));
        device->DestroyRenderSurface(m_Surface);
    }
    GfxDeviceGLES* Device() const { return m_GL.Device(); }

private:
    PrivateServerGLDevice m_GL;
    RenderSurfaceHandle m_Surface = nullptr;
};

enum class AlphaWork
{
    kNone,
    kPlainPass,
    kMaskedClear,
};

// The read alone, followed by alpha 255 in every pixel, or after the target's alpha is cleared to 1.
void RawReadPixels(benchmark::State& state, AlphaWork alpha)
{
    BridgeTarget target;
    if (target.Device() == nullptr)
    {
        state.SkipWithError("no GL device on a private X server");
        return;
    }
    // Whole pixels, so that the plain alpha pass below can set each alpha with one OR.
    std::vector<uint32_t> pixels(static_cast<size_t>(kBridgeWidth) * kBridgeHeight);
    const GLEntryPoints& gl = target.Device()->GetStateCache().gl;
    GLint draw = 0;
    gl.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(draw));
    for (auto _ : state)
    {
        if (alpha == AlphaWork::kMaskedClear)
        {
            gl.glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
            gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            gl.glClear(GL_COLOR_BUFFER_BIT);
            gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        }
        gl.glReadPixels(0, 0, kBridgeWidth, kBridgeHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        if (alpha == AlphaWork::kPlainPass)
        {
            for (uint32_t& pixel : pixels)
                pixel |= 0xFF000000u;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pixels.size() * sizeof(uint32_t)));
}

void BM_RawReadPixels1280x720(benchmark::State& state)
{
    RawReadPixels(state, AlphaWork::kNone);
}
BENCHMARK(BM_RawReadPixels1280x720)->Unit(benchmark::kMillisecond);

void BM_RawReadPixelsOpaque1280x720(benchmark::State& state)
{
    RawReadPixels(state, AlphaWork::kPlainPass);
}
BENCHMARK(BM_RawReadPixelsOpaque1280x720)->Unit(benchmark::kMillisecond);

// Mesa's software rasteriser clears under a partial colour mask by drawing a quad over the whole
// target: several times the read itself, so the bridge keeps its pass on the processor.
void BM_RawReadPixelsAfterAlphaClear1280x720(benchmark::State& state)
{
    RawReadPixels(state, AlphaWork::kMaskedClear);
}
BENCHMARK(BM_RawReadPixelsAfterAlphaClear1280x720)->Unit(benchmark::kMillisecond);

void BM_NScreenBridgeFrame1280x720(benchmark::State& state)
{
    BridgeTarget target;
    if (target.Device() == nullptr)
    {
        state.SkipWithError("no GL device on a private X server");
        return;
    }
    const int screenId = 198500 + static_cast<int>(getpid() % 1000);
    NScreenSharedMem host(screenId, true);
    if (!host.Open())
    {
        state.SkipWithError("no shared-memory segment");
        return;
    }
    host.WriteField(NScreenLayout::kWidth, kBridgeWidth);
    host.WriteField(NScreenLayout::kHeight, kBridgeHeight);
    FixedScreen screen;
    ScreenManager* previousScreen = GetScreenManagerIfAny();
    SetScreenManager(&screen);
    NScreenBridge* bridge = static_cast<NScreenBridge*>(NScreenBridge::Produce(kMemBaseObject, kCreateUnregistered));
    bridge->Open(screenId);
    if (bridge->GetScreenId() != screenId)
        state.SkipWithError("the bridge did not open the segment");
    else
    {
        for (auto _ : state)
        {
            bridge->Update();
            benchmark::DoNotOptimize(host.GetPixels());
        }
        // A frame that was never copied would leave the segment's first pixel at zero.
        if (host.GetPixels()[0] != 64 || host.GetPixels()[3] != 255)
            state.SkipWithError("the bridge did not copy the frame");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBridgeWidth) * kBridgeHeight * 4);
    ZANTH_DELETE(bridge, kMemBaseObject);
    SetScreenManager(previousScreen);
}
BENCHMARK(BM_NScreenBridgeFrame1280x720)->Unit(benchmark::kMillisecond);
} // namespace
