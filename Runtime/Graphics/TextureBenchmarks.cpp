// A readable 1024 x 1024 texture uploaded to a device that takes the bytes as they are, beside a
// memcpy of its pixels: the upload hands the device the texture's own record, so the goal is at
// most a tenth of the copy's time.

// goal BM_Texture2D_UploadReadable1024 <= 0.1 x BM_Memcpy_Pixels1024
// goal BM_TempRenderTexturePool_GetRelease <= 1.5 x BM_MallocFree_RenderTextureSize

#include "Runtime/Graphics/Texture2D.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <new>
#include <vector>

namespace
{
const int kUploadSide = 1024;

// Takes every call and keeps nothing, as a device that reads the bytes later would.
class CountingTextureDevice final : public TextureDevice
{
public:
    void SetTextureParams(TextureID, int, int, int, int, float, bool, int, int) override {}
    void UploadTexture2D(TextureID, int, const uint8_t* data, size_t, int, int, TextureFormat, int, uint32_t, int, int) override
    {
        lastData = data;
        ++uploads;
    }
    void UploadTextureCubeArray(TextureID, const uint8_t*, size_t, int, int, TextureFormat, int, uint32_t, int) override {}
    void UploadTextureCube(TextureID, const uint8_t*, size_t, size_t, int, TextureFormat, int, uint32_t, int) override {}
    void DeleteTexture(TextureID) override {}

    const uint8_t* lastData = nullptr;
    int64_t uploads = 0;
};

void BM_Texture2D_UploadReadable1024(benchmark::State& state)
{
    CountingTextureDevice device;
    SetTextureDevice(&device);
    GetTextureDeviceCaps().npotSupport = 2;
    GetTextureDeviceCaps().maxTextureSize = 16384;
    void* storage = NewWithLabel(sizeof(Texture2D), kMemTexture, 16, __FILE__, __LINE__);
    Texture2D* texture = new (storage) Texture2D(kMemTexture, kCreateUnregistered);
    texture->InitTexture(kUploadSide, kUploadSide, kTexFormatRGBA32, 0, 1, -1, 0);
    for (auto _ : state)
    {
        texture->UploadTexture();
        benchmark::DoNotOptimize(device.lastData);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kUploadSide * kUploadSide * 4);
    state.counters["uploadsPerIteration"] = double(device.uploads) / double(state.iterations());
    if (device.lastData != texture->GetTexData()->GetData())
        state.SkipWithError("the upload copied the pixels");
    else if (device.uploads != int64_t(state.iterations()))
        state.SkipWithError("the device was not handed one upload per iteration");
    DeleteUnregisteredObject(texture);
    SetTextureDevice(nullptr);
}
BENCHMARK(BM_Texture2D_UploadReadable1024);

void BM_Memcpy_Pixels1024(benchmark::State& state)
{
    std::vector<uint8_t> source(size_t(kUploadSide) * kUploadSide * 4, 0x5A);
    std::vector<uint8_t> destination(source.size());
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), source.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
BENCHMARK(BM_Memcpy_Pixels1024);
}

// A steady Get/Release pair of the temporary render-texture pool beside malloc/free of a block
// the size of a render texture object (goal: no slower, and no heap use by the pool).
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <cstdlib>

namespace
{
void StartObjectModuleOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    ExecuteRuntimeInitializations();
    InstallTextureClassHooks();
    RegisterCoreClasses();
    GetTypeRegistry()->InitializeAllTypes();
    GetTypeRegistry()->CallInitializeClassCallbacks();
}

void BM_TempRenderTexturePool_GetRelease(benchmark::State& state)
{
    StartObjectModuleOnce();
    CountingTextureDevice device;
    SetTextureDevice(&device);
    // The pool's first Get creates the texture's surfaces, which takes a device that makes them.
    NullGfxDevice gfxDevice;
    SetGfxDevice(&gfxDevice);
    CreateTempRenderTexturePool();
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    RenderTexture* first = pool.Get(256, 256, 2, 0, 0, 0, 0, 1);
    const bool created = first != nullptr && first->IsCreated();
    pool.Release(first);
    for (auto _ : state)
    {
        RenderTexture* texture = pool.Get(256, 256, 2, 0, 0, 0, 0, 1);
        benchmark::DoNotOptimize(texture);
        pool.Release(texture);
    }
    if (!created)
        state.SkipWithError("the pool's texture was not created");
    else if (pool.GetCreatedCount() != 1)
        state.SkipWithError("the pool made a second texture");
    pool.DestroyAll();
    DestroyTempRenderTexturePool();
    SetGfxDevice(nullptr);
    SetTextureDevice(nullptr);
}
BENCHMARK(BM_TempRenderTexturePool_GetRelease);

void BM_MallocFree_RenderTextureSize(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* block = malloc(sizeof(RenderTexture));
        benchmark::DoNotOptimize(block);
        free(block);
    }
}
BENCHMARK(BM_MallocFree_RenderTextureSize);
}
