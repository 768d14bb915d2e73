// A convolved filtering of a 128-pixel cubemap on the null device, beside the same face binds,
// sheet applications and quads issued directly.
// goal BM_FilterCubemap_Convolve128 <= 1.5 x BM_HandWritten_FaceDraws128

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Rendering/CubemapFiltering.h"
#include "Runtime/Camera/Rendering/CubemapFaceQuad.h"
#include "Runtime/Camera/Rendering/Testing/CameraRenderBench.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/Testing/TwoStageShader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
constexpr int kCubeSize = 128;

struct CubeBench
{
    NullGfxDevice* device;
    RenderTexture* cube;
    RenderTexture* scratch;
    // Whether the device took every one of the filter's shaders.
    bool shadersSupported;
};

RenderTexture* MakeBenchCube()
{
    RenderTexture* texture = static_cast<RenderTexture*>(
        Object::CreateByFactory(&g_RenderTextureClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    texture->SetWidth(kCubeSize);
    texture->SetHeight(kCubeSize);
    texture->SetDimension(4);
    texture->SetMipMap(true);
    texture->SetAutoGenerateMips(false);
    texture->EnsureCreated();
    return texture;
}

const CubeBench& GetCubeBench()
{
    static const CubeBench bench = [] {
        // The program's shared engine start: a start of its own would register every class again
        // (each one logged as a conflict) and rerun the runtime initialisations under the other rows.
        RenderBenchDevice();
        for (TextureDeviceCaps* caps : {&GetTextureDeviceCaps()})
        {
            caps->maxRenderTextureSize = 4096;
            caps->maxCubeMapSize = 4096;
            caps->hasRenderToMipmaps = true;
        }
        GetGraphicsCaps()->maxRenderTextureSize = 4096;
        GetGraphicsCaps()->maxCubeMapSize = 4096;
        GetGraphicsCaps()->hasRenderToMipmaps = true;
        NullGfxDevice* device = new NullGfxDevice();
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        device->BeginFrame();
        ScriptMapper* mapper =
            static_cast<ScriptMapper*>(Object::CreateByFactory(&g_ScriptMapperClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        SetGlobalManager(kScriptMapperSlot, mapper);
        bool shadersSupported = true;
        for (const char* name : {"Hidden/CubeBlend", "Hidden/CubeCopy", "Hidden/CubeBlur"})
        {
            // A vertex and a fragment program in GLSL, which the null device takes: a pass without
            // them is unsupported, and the filter would draw with the default shader instead.
            Shader* shader = NewOnePassShader(*mapper, name, {});
            shadersSupported = shadersSupported && shader->IsSupported();
        }
        return CubeBench{device, MakeBenchCube(), MakeBenchCube(), shadersSupported};
    }();
    return bench;
}

// Another benchmark of the program may have made its own device current since the bench was set
// up; the cube's work goes to the null device again.
void UseBenchDevice(const CubeBench& bench)
{
    SetGfxDevice(bench.device);
    SetRealGfxDevice(bench.device);
}

void BM_FilterCubemap_Convolve128(benchmark::State& state)
{
    const CubeBench& bench = GetCubeBench();
    UseBenchDevice(bench);
    if (!bench.shadersSupported)
    {
        state.SkipWithError("a filter shader was not supported: the filter would draw with the default shader");
        return;
    }
    // Every run must end with the cube fully filtered: a filter that gave up at once (no shader, no
    // cube) would otherwise read as the fastest of rows.
    if (FilterCubemap(bench.cube, bench.scratch, true, 63, 1, 0xFFFFFFFFu, true) != 1)
    {
        state.SkipWithError("the cube was not filtered");
        return;
    }
    const size_t allocatedBefore = GetMemoryManager().GetTotalAllocatedMemory();
    int filtered = 0;
    for (auto _ : state)
        filtered += FilterCubemap(bench.cube, bench.scratch, true, 63, 1, 0xFFFFFFFFu, true) == 1 ? 1 : 0;
    if (filtered != static_cast<int>(state.iterations()))
        state.SkipWithError("a run left the cube unfiltered");
    state.counters["allocatedBytes"] =
        static_cast<double>(GetMemoryManager().GetTotalAllocatedMemory()) - static_cast<double>(allocatedBefore);
}
BENCHMARK(BM_FilterCubemap_Convolve128);

// The same 108 face draws issued directly: bind the face, apply a sheet holding the level, the
// quad; the pass is applied once per material change as the filter does.
void BM_HandWritten_FaceDraws128(benchmark::State& state)
{
    const CubeBench& bench = GetCubeBench();
    UseBenchDevice(bench);
    GfxDevice& device = *bench.device;
    FastPropertyName level;
    level.Init("_Level");
    FastPropertyName mainTex;
    mainTex.Init("_MainTex");
    ShaderPropertySheet sheet(kMemTempAlloc);
    const int levels = 8;
    for (auto _ : state)
    {
        float z = kCubemapQuadDepth;
        // The blur chain (levels 1-7), completing the scratch (0, 2, 4, 6), the convolution (1-7).
        for (int step = 0; step < (levels - 1) + 4 + (levels - 1); ++step)
        {
            RenderTexture* target = (step & 1) != 0 ? bench.cube : bench.scratch;
            for (int face = 0; face < 6; ++face)
            {
                sheet.SetFloat(level.index, static_cast<float>(step));
                sheet.SetTextureWithDimension(mainTex.index, bench.scratch->GetTextureID(), 4, 0);
                DrawCubemapFaceQuad(device, CubemapFaceQuadPass{nullptr, &sheet}, target, z, step % levels, face);
                z -= kCubemapQuadDepthStep;
            }
        }
        RenderTexture::ActivateTarget(nullptr, 0, -1, 0, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HandWritten_FaceDraws128);
} // namespace
