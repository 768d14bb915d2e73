// goal BM_DeviceUploadTexture2DChain <= 1.5 x BM_RawChainWithStorageParameters

#include <benchmark/benchmark.h>

#include "Runtime/GfxDevice/opengles/Testing/PrivateServerGLDevice.h"

#include <GL/glx.h>
#include <GL/glxext.h>

#include <memory>
#include <vector>

namespace
{
constexpr int kUploadSide = 2048;
constexpr int kUploadLevels = 12;

std::vector<uint8_t> UploadChain()
{
    size_t bytes = 0;
    for (int level = 0; level < kUploadLevels; ++level)
    {
        const size_t side = static_cast<size_t>(kUploadSide >> level);
        bytes += side * side * 4;
    }
    return std::vector<uint8_t>(bytes, 0x5A);
}

// Immutable storage and one sub-image per level straight to the driver; with the parameters the
// device sets before storage (filters, base and maximum level) when asked.
void RunRawChain(benchmark::State& state, bool storageParameters)
{
    PrivateServerGLDevice setup;
    if (setup.Device() == nullptr)
    {
        state.SkipWithError("no GL device on a private X server");
        return;
    }
    const std::vector<uint8_t> chain = UploadChain();
    // The driver's functions themselves, as the device looked them up.
    const GLEntryPoints& gl = setup.Device()->GetStateCache().gl;
    for (auto _ : state)
    {
        GLuint name = 0;
        gl.glGenTextures(1, &name);
        gl.glBindTexture(GL_TEXTURE_2D, name);
        if (storageParameters)
        {
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, kUploadLevels - 1);
        }
        gl.glTexStorage2D(GL_TEXTURE_2D, kUploadLevels, GL_RGBA8, kUploadSide, kUploadSide);
        const uint8_t* pixels = chain.data();
        for (int level = 0; level < kUploadLevels; ++level)
        {
            const int side = kUploadSide >> level;
            gl.glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
            pixels += static_cast<size_t>(side) * side * 4;
        }
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        gl.glDeleteTextures(1, &name);
        gl.glFinish();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(chain.size()));
}

// The anchor.
void BM_RawTexStorageAndSubImageChain(benchmark::State& state)
{
    RunRawChain(state, false);
}
BENCHMARK(BM_RawTexStorageAndSubImageChain)->Unit(benchmark::kMillisecond);

// The anchor with the device's storage parameters: what the driver charges for them.
void BM_RawChainWithStorageParameters(benchmark::State& state)
{
    RunRawChain(state, true);
}
BENCHMARK(BM_RawChainWithStorageParameters)->Unit(benchmark::kMillisecond);

// The device's slot: record, storage, swizzle and format decisions, the same GL calls.
void BM_DeviceUploadTexture2DChain(benchmark::State& state)
{
    PrivateServerGLDevice setup;
    if (setup.Device() == nullptr)
    {
        state.SkipWithError("no GL device on a private X server");
        return;
    }
    GfxDeviceGLES& device = *setup.Device();
    const std::vector<uint8_t> chain = UploadChain();
    for (auto _ : state)
    {
        device.UploadTexture2D(900, 2, chain.data(), static_cast<int>(chain.size()), kUploadSide, kUploadSide, 4,
                               kUploadLevels, 1, 0, 0);
        device.DeleteTexture(900);
        device.GetStateCache().gl.glFinish();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(chain.size()));
}
BENCHMARK(BM_DeviceUploadTexture2DChain)->Unit(benchmark::kMillisecond);
} // namespace
