// Texture3D::Apply of a 128 x 128 x 128 RGBA32 volume (8 MiB) on the OpenGL device of a private X
// server (llvmpipe), beside the driver's glTexImage3D of the same bytes into a texture of its own:
// the texture class and the device together should stay within a tenth of the raw upload. Both
// delete their texture and finish the driver's work every iteration. It lives with the player, the
// library that holds both the texture classes and the OpenGL device. Last in the program's files:
// the X server support brings Xlib's macros.

// goal BM_Texture3D_Apply128 <= 1.5 x BM_RawTexImage3D128

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Texture3D.h"

#include <benchmark/benchmark.h>

#include "Runtime/GfxDevice/opengles/Testing/PrivateServerGLDevice.h"

#include <GL/glx.h>

#include <new>
#include <vector>

namespace volume_texture_upload_benchmarks
{
constexpr int kVolumeSide = 128;
constexpr size_t kVolumeBytes = size_t(kVolumeSide) * kVolumeSide * kVolumeSide * 4;

// The anchor: the driver's own calls, as a program without the engine would make them.
void BM_RawTexImage3D128(benchmark::State& state)
{
    PrivateServerGLDevice setup;
    if (setup.Device() == nullptr)
    {
        state.SkipWithError("no GL device on a private X server");
        return;
    }
    const std::vector<uint8_t> volume(kVolumeBytes, 0x5A);
    const GLEntryPoints& gl = setup.Device()->GetStateCache().gl;
    for (auto _ : state)
    {
        GLuint name = 0;
        gl.glGenTextures(1, &name);
        gl.glBindTexture(GL_TEXTURE_3D, name);
        gl.glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, kVolumeSide, kVolumeSide, kVolumeSide, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                        volume.data());
        gl.glBindTexture(GL_TEXTURE_3D, 0);
        gl.glDeleteTextures(1, &name);
        gl.glFinish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kVolumeBytes));
}
BENCHMARK(BM_RawTexImage3D128)->Unit(benchmark::kMillisecond);

// The texture's upload: the device call through the texture device bridge, the id map, the sampler
// state and the debug name, then the device's record, storage and sub-image upload.
void BM_Texture3D_Apply128(benchmark::State& state)
{
    PrivateServerGLDevice setup(true);
    if (setup.Device() == nullptr)
    {
        state.SkipWithError("no GL device on a private X server");
        return;
    }
    TextureDeviceCaps& caps = GetTextureDeviceCaps();
    const TextureDeviceCaps saved = caps;
    caps.has3DTextures = true;
    void* storage = NewWithLabel(sizeof(Texture3D), kMemTexture, 16, __FILE__, __LINE__);
    Texture3D* texture = new (storage) Texture3D(kMemTexture, kCreateUnregistered);
    if (!texture->InitTexture(kVolumeSide, kVolumeSide, kVolumeSide, kTexFormatRGBA32, false))
        state.SkipWithError("no storage for the volume");
    const GLEntryPoints& gl = setup.Device()->GetStateCache().gl;
    for (auto _ : state)
    {
        texture->Apply(false);
        texture->UnloadFromGfxDevice(true);
        gl.glFinish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kVolumeBytes));
    DeleteUnregisteredObject(texture);
    caps = saved;
}
BENCHMARK(BM_Texture3D_Apply128)->Unit(benchmark::kMillisecond);
} // namespace volume_texture_upload_benchmarks
