// One camera frame on the null device beside the anchor, the device calls a hand-written frame
// makes for the same result in the same binary: the back buffer bound with the viewport kept, the
// camera's rounded pixel viewport, projection and view, the same built-in camera values (time,
// position, the two camera matrices and their inverses, projection, screen, depth-buffer and
// orthographic parameters, the clip planes) and one scissored clear of colour, depth and stencil.
// Goal: the camera within 2x of the anchor, and no heap allocation after the first frame (the
// allocatedBytes counter).

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/RenderLoops/RenderPaths.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Culling/CameraCullData.h"
#include "Runtime/Camera/Rendering/CameraRenderFlags.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Rendering/Testing/CameraRenderBench.h"
#include "Runtime/GfxDevice/DrawingRoutines.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/RenderTargets.h"
#include "Runtime/Mesh/Asset/MeshAssetClasses.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Player/Screen/ScreenManager.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/GraphicsHelper/GraphicsHelper.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Transform/Transform.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
void BM_Camera_RenderSampleFrame(benchmark::State& state)
{
    InstallRenderLoops();
    Camera* camera = MakeRenderBenchCamera();
    ShaderPassContext context(false);
    CameraCullData cull = {};
    cull.Init();
    cull.culled = true;
    camera->Render(cull, &context, kRenderBindTarget);
    const size_t allocatedBefore = GetMemoryManager().GetTotalAllocatedMemory();
    for (auto _ : state)
        camera->Render(cull, &context, kRenderBindTarget);
    const size_t allocatedAfter = GetMemoryManager().GetTotalAllocatedMemory();
    cull.Release();
    state.counters["allocatedBytes"] = static_cast<double>(allocatedAfter) - static_cast<double>(allocatedBefore);
}
BENCHMARK(BM_Camera_RenderSampleFrame);

// The same device calls written out, with the values the camera would compute each frame.
void BM_HandWritten_SampleFrame(benchmark::State& state)
{
    InstallRenderLoops();
    Camera* camera = MakeRenderBenchCamera();
    GfxDevice& device = *RenderBenchDevice();
    const CameraRenderingParams params = camera->GetRenderingParams();
    const Rectf pixels = camera->GetPixelViewport();
    const float color[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    for (auto _ : state)
    {
        RenderSurfaceBase* back = device.GetBackBufferColorSurface();
        RenderTexture* none = nullptr;
        SetRenderTargets(1, &back, device.GetBackBufferDepthSurface(), none, 0, -1, 0, kRenderTargetKeepViewport);
        const GfxRectInt viewport = RectToIntRect(pixels);
        device.SetViewport(viewport);
        device.SetProjectionMatrix(params.projection);
        device.SetViewMatrix(params.worldToCamera);
        SetShaderTimeParameters(device, -1.0f);
        device.GetBuiltinVector(36) = Vector4f(params.worldPosition.x, params.worldPosition.y, params.worldPosition.z, 0);
        Matrix4x4f worldToCamera;
        worldToCamera.MakeScale(Vector3f(1.0f, 1.0f, -1.0f));
        worldToCamera.MultiplyInPlace(params.worldToCamera);
        Matrix4x4f::InvertAffine(worldToCamera, device.GetBuiltinMatrix(5));
        device.GetBuiltinMatrix(4) = worldToCamera;
        UpdateCameraWorldClipPlanes(device);
        const float n = 0.3f;
        const float f = 1000.0f;
        device.GetBuiltinVector(38) = Vector4f(1.0f, n, f, 1.0f / f);
        device.GetBuiltinVector(39) = Vector4f(pixels.width, pixels.height, 1.0f + 1.0f / pixels.width, 1.0f + 1.0f / pixels.height);
        const float q = f / n;
        device.GetBuiltinVector(40) = Vector4f(1.0f - q, q, (1.0f - q) / f, q / f);
        device.GetBuiltinVector(41) = Vector4f(5.0f * 1024.0f / 768.0f, 5.0f, 0.0f, 0.0f);
        device.GetBuiltinMatrix(16) = params.projection;
        Matrix4x4f::InvertFull(params.projection, device.GetBuiltinMatrix(17));
        device.SetScissorRect(viewport);
        device.Clear(7, color, 1.0f, 0);
        device.DisableScissor();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HandWritten_SampleFrame);
} // namespace
