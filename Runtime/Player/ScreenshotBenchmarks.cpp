// The main thread's share of a screenshot of 1024 x 768 (the read-back and the hand-over to the
// writer thread) beside glReadPixels of the same rectangle into a buffer, on the software
// rasteriser. The writer's encoding is waited for outside the timing: it runs on its own thread.
// Xlib's macros come last.
// goal BM_CaptureRequestedScreenshot_1024x768 <= 1.5 x BM_RawGLReadPixels_1024x768

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/Testing/FileTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/Player/Screenshots.h"

#include <benchmark/benchmark.h>

#include "Runtime/GfxDevice/opengles/Testing/PrivateServerGLDevice.h"

#include <GL/glx.h>

#include <vector>

namespace
{
const int kShotWidth = 1024;
const int kShotHeight = 768;

class ShotSizedScreen : public ScreenManager
{
public:
    int GetWidth() const override { return kShotWidth; }
    int GetHeight() const override { return kShotHeight; }
};

void BM_RawGLReadPixels_1024x768(benchmark::State& state)
{
    PrivateServerGLDevice setup(true, kShotWidth, kShotHeight);
    if (setup.Device() == nullptr)
    {
        state.SkipWithError("no GL device on a private X server");
        return;
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(kShotWidth) * kShotHeight * 4);
    uint64_t checksum = 0;
    for (auto _ : state)
    {
        glReadPixels(0, 0, kShotWidth, kShotHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        checksum += pixels[pixels.size() / 2];
    }
    state.counters["checksum"] = static_cast<double>(checksum);
}
BENCHMARK(BM_RawGLReadPixels_1024x768)->Unit(benchmark::kMillisecond);

void BM_CaptureRequestedScreenshot_1024x768(benchmark::State& state)
{
    PrivateServerGLDevice setup(true, kShotWidth, kShotHeight);
    if (setup.Device() == nullptr)
    {
        state.SkipWithError("no GL device on a private X server");
        return;
    }
    if (!HasFileSystem())
        CreateFileSystem();
    ShotSizedScreen screen;
    SetScreenManager(&screen);
    filetest::TemporaryFolder folder;
    const std::string path = folder / "shot.png";
    for (auto _ : state)
    {
        RequestScreenshot(path, 1);
        CaptureRequestedScreenshot();
        state.PauseTiming();
        StopScreenshotWriter();
        state.ResumeTiming();
    }
    SetScreenManager(nullptr);
}
BENCHMARK(BM_CaptureRequestedScreenshot_1024x768)->Unit(benchmark::kMillisecond);
} // namespace
