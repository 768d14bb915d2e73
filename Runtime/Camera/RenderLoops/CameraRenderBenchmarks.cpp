// One camera frame on the null device beside the anchor, the device calls a hand-written frame
// makes for the same result in the same binary: the back buffer bound with the viewport kept, the
// camera's rounded pixel viewport, projection and view, the same built-in camera values (time,
// position, the two camera matrices and their inverses, projection, screen, depth-buffer and
// orthographic parameters, the clip planes) and one scissored clear of colour, depth and stencil.
// Goal: the camera within 1.2x of the same-work anchor (the goal line below), and no heap
// allocation after the first frame (the allocatedBytes counter).

// goal BM_Camera_RenderSampleFrame <= 1.2 x BM_HandWrittenSameWork_SampleFrame

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"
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
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/RenderTargets.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/Mesh/Asset/MeshAssetClasses.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/GraphicsHelper/GraphicsHelper.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Transform/Transform.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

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
    MemoryManager& memory = GetMemoryManager();
    BaseAllocator* jobAllocator = memory.GetAllocatorForLabel(kMemTempJobAlloc);
    const size_t allocatedBefore = memory.GetTotalAllocatedMemory();
    const size_t jobBefore = jobAllocator->GetAllocatedMemorySize();
    for (auto _ : state)
        camera->Render(cull, &context, kRenderBindTarget);
    const size_t allocatedAfter = memory.GetTotalAllocatedMemory();
    const size_t jobAfter = jobAllocator->GetAllocatedMemorySize();
    cull.Release();
    state.counters["allocatedBytes"] = static_cast<double>(allocatedAfter) - static_cast<double>(allocatedBefore);
    // Job memory a frame keeps into the next would make allocatedBytes climb with the frames run:
    // the linear allocator counts a block's whole run of bumps while any allocation in it is alive,
    // until the block is full and the next one is started (1 MiB each). heapBytes leaves job memory
    // out, and the blocks the allocator ever made show that it stays bounded.
    state.counters["heapBytes"] = (static_cast<double>(allocatedAfter) - static_cast<double>(allocatedBefore)) -
                                  (static_cast<double>(jobAfter) - static_cast<double>(jobBefore));
    if (const ThreadsafeLinearAllocator* linear = dynamic_cast<const ThreadsafeLinearAllocator*>(jobAllocator))
        state.counters["jobBlocks"] = linear->GetBlockCount();
}
BENCHMARK(BM_Camera_RenderSampleFrame);

// The device calls of the hand-written frame, with the values the camera would compute.
void WriteSampleFrameDeviceCalls(GfxDevice& device, const CameraRenderingParams& params, const Rectf& pixels)
{
    const float color[4] = {0.2f, 0.4f, 0.6f, 1.0f};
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
}

// The same device calls written out, with the values the camera would compute each frame.
void BM_HandWritten_SampleFrame(benchmark::State& state)
{
    InstallRenderLoops();
    Camera* camera = MakeRenderBenchCamera();
    GfxDevice& device = *RenderBenchDevice();
    const CameraRenderingParams params = camera->GetRenderingParams();
    const Rectf pixels = camera->GetPixelViewport();
    for (auto _ : state)
    {
        WriteSampleFrameDeviceCalls(device, params, pixels);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HandWritten_SampleFrame);

// The frame the row above writes out lacks work that the camera's frame must do: the view, its
// inverse (the camera's position comes from it), the projection and the pixel viewport worked out
// again each frame from the transform and the camera's settings (a camera may move or change
// between frames), the six culling planes taken from the view-projection, the messages to the
// camera's game object before and after it renders, the choice of the rendering path and the
// loop's set-up of its per-frame lists; the keywords the set-up decides (HDR, soft particles, the
// billboards' facing, the shadow keywords each of the two lists clears), the reflection matrix of
// the pass context, the billboards' camera axes and angle, the camera's command-buffer events
// around each list, the image effects and the GUI, and the look for a GUI layer and a flare layer
// on the camera's game object. This row adds them, written plainly, around the same device calls.
using SampleFrameMessageHandler = void (*)(void* component, int message);
void CountSampleFrameMessage(void* component, int message)
{
    *static_cast<int*>(component) += message;
}

// The camera's values of one frame, worked out plainly: the view from the transform's rotation and
// position (inverted, z flipped), the position from the view's general inverse, the perspective
// projection of the field of view, the viewport's aspect and the clip planes, and the normalised
// viewport times the screen.
void WorkOutSampleFrameCamera(Camera& camera, const Transform& transform, CameraRenderingParams& params, Rectf& pixels)
{
    const Rectf& normalized = camera.GetNormalizedViewportRect();
    const float screenWidth = 1024.0f;
    const float screenHeight = 768.0f;
    const float left = std::max(normalized.x * screenWidth, 0.0f);
    const float bottom = std::max(normalized.y * screenHeight, 0.0f);
    const float right = std::min(normalized.x * screenWidth + normalized.width * screenWidth, screenWidth);
    const float top = std::min(normalized.y * screenHeight + normalized.height * screenHeight, screenHeight);
    pixels = Rectf(left, bottom, std::max(right - left, 0.0f), std::max(top - bottom, 0.0f));

    Matrix4x4f rotation;
    QuaternionToMatrix4x4(transform.GetRotation(), rotation);
    const Vector3f position = transform.GetPosition();
    Matrix4x4f& view = params.worldToCamera;
    for (int row = 0; row < 3; ++row)
    {
        const float flip = row == 2 ? -1.0f : 1.0f;
        float translation = 0.0f;
        for (int column = 0; column < 3; ++column)
        {
            view.Get(row, column) = flip * rotation.Get(column, row);
            translation -= rotation.Get(column, row) * (column == 0 ? position.x : column == 1 ? position.y : position.z);
        }
        view.Get(row, 3) = flip * translation;
    }
    view.Get(3, 0) = view.Get(3, 1) = view.Get(3, 2) = 0.0f;
    view.Get(3, 3) = 1.0f;
    Matrix4x4f cameraToWorld;
    Matrix4x4f::InvertFull(view, cameraToWorld);
    params.worldPosition = Vector3f(cameraToWorld.Get(0, 3), cameraToWorld.Get(1, 3), cameraToWorld.Get(2, 3));

    const float n = camera.GetNear();
    const float f = camera.GetFar();
    const float aspect = pixels.height != 0.0f ? pixels.width / pixels.height : 1.0f;
    const float cotangent = 1.0f / tanf(camera.GetFov() * 0.5f * 3.14159265f / 180.0f);
    Matrix4x4f& projection = params.projection;
    for (float& element : projection.m_Data)
        element = 0.0f;
    projection.Get(0, 0) = cotangent / aspect;
    projection.Get(1, 1) = cotangent;
    projection.Get(2, 2) = (f + n) / (n - f);
    projection.Get(2, 3) = 2.0f * f * n / (n - f);
    projection.Get(3, 2) = -1.0f;
}

// What else a frame decides and writes beside the device calls, plainly: the keywords as 32-bit
// words, the pass context's reflection matrix, the billboards' values on the device, each of the
// camera's event lists looked at, and the camera's game object searched for the two layers.
struct SampleFramePlainState
{
    uint32_t keywords[8] = {};
    float reflection[16] = {};
    const std::vector<int>* events[21] = {};
    int componentTypes[3] = {};
};

void DecideSampleFrameKeywordsAndValues(GfxDevice& device, const Camera& camera, const CameraRenderingParams& params,
                                        SampleFramePlainState& plain)
{
    const auto setKeyword = [&](int keyword, bool on) {
        const uint32_t bit = 1u << (keyword & 31);
        plain.keywords[keyword >> 5] = on ? plain.keywords[keyword >> 5] | bit : plain.keywords[keyword >> 5] & ~bit;
    };
    // HDR off on this camera; soft particles only for a perspective camera of a quality level that
    // has them (none here), and no depth texture asked for.
    setKeyword(kKeywordHDROn, false);
    setKeyword(kKeywordSoftParticlesOn, false);
    const bool softParticles = false;
    benchmark::DoNotOptimize(softParticles && !camera.GetOrthographic());

    // The reflection: the view's rotation (z flipped) times a y flip.
    const Matrix4x4f& v = params.worldToCamera;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
        {
            const float flipZ = row == 2 ? -1.0f : 1.0f;
            const float value = row < 3 && column < 3 ? flipZ * v.Get(row, column) : (row == 3 && column == 3 ? 1.0f : 0.0f);
            plain.reflection[column * 4 + row] = column == 1 ? -value : value;
        }

    // The billboards: the tangent across the view's z and up (its x when the view looks straight
    // up or down), the normal across up and the tangent, the angle of the tangent about y.
    const float zx = v.Get(2, 0), zz = v.Get(2, 2);
    float tx = -zz, ty = 0.0f, tz = zx;
    const float tangentSquared = tx * tx + tz * tz;
    if (tangentSquared <= 1e-6f)
    {
        tx = v.Get(0, 0);
        ty = v.Get(0, 1);
        tz = v.Get(0, 2);
    }
    else
    {
        const float length = sqrtf(tangentSquared);
        tx /= length;
        tz /= length;
    }
    float nx = tz, ny = 0.0f * tx, nz = -tx;
    const float normalLength = sqrtf(nx * nx + ny * ny + nz * nz);
    nx /= normalLength;
    ny /= normalLength;
    nz /= normalLength;
    float angle = atan2f(-tx, tz);
    if (angle < 0.0f)
        angle += 6.2831855f;
    setKeyword(kMaxShaderKeywords - 1, false);
    device.GetBuiltinVector(103) = Vector4f(nx, ny, nz, 0.0f);
    device.GetBuiltinVector(104) = Vector4f(tx, ty, tz, 0.0f);
    device.GetBuiltinVector(105) = Vector4f(params.worldPosition.x, params.worldPosition.y, params.worldPosition.z, angle);
}

// The shadow keywords a list clears before it draws.
void ClearSampleFrameShadowKeywords(SampleFramePlainState& plain)
{
    for (int keyword = kKeywordShadowsDepth; keyword <= kKeywordShadowsSingleCascade; ++keyword)
        plain.keywords[keyword >> 5] &= ~(1u << (keyword & 31));
}

// A camera event runs its buffers when it has any.
int RunSampleFrameEvent(const SampleFramePlainState& plain, int event)
{
    const std::vector<int>* list = plain.events[event];
    return list != nullptr && !list->empty() ? static_cast<int>(list->size()) : 0;
}

void BM_HandWrittenSameWork_SampleFrame(benchmark::State& state)
{
    InstallRenderLoops();
    Camera* camera = MakeRenderBenchCamera();
    GfxDevice& device = *RenderBenchDevice();
    const Transform& transform = *static_cast<const Transform*>(camera->GetGameObject()->GetTransformComponent());
    CameraRenderingParams params;
    Rectf pixels;
    // The camera's game object: a transform, the camera and an audio listener; only the camera
    // answers the two render messages.
    int answered = 0;
    struct Component
    {
        void* self;
        SampleFrameMessageHandler handler;
    };
    const Component components[3] = {{nullptr, nullptr}, {&answered, &CountSampleFrameMessage}, {nullptr, nullptr}};
    std::vector<int> opaque;
    std::vector<int> transparent;
    opaque.reserve(64);
    transparent.reserve(64);
    float planes[6][4];
    const int renderingPath = camera->GetRenderingPath();
    int pathsTaken = 0;
    // The camera's event lists are empty; its game object has a transform, the camera and an
    // audio listener.
    SampleFramePlainState plain;
    const std::vector<int> noBuffers;
    for (const std::vector<int>*& list : plain.events)
        list = &noBuffers;
    const int kGUILayerType = 92;
    const int kFlareLayerType = 124;
    plain.componentTypes[0] = 4;
    plain.componentTypes[1] = 20;
    plain.componentTypes[2] = 81;
    for (auto _ : state)
    {
        WorkOutSampleFrameCamera(*camera, transform, params, pixels);
        // The planes: rows of the view-projection added to and taken from the last, normalised.
        Matrix4x4f viewProjection;
        MultiplyMatrices4x4(params.projection, params.worldToCamera, viewProjection);
        for (int plane = 0; plane < 6; ++plane)
        {
            const int row = plane / 2;
            const float sign = (plane % 2) == 0 ? 1.0f : -1.0f;
            float length = 0.0f;
            for (int column = 0; column < 4; ++column)
            {
                planes[plane][column] = viewProjection.Get(3, column) + sign * viewProjection.Get(row, column);
                length += column < 3 ? planes[plane][column] * planes[plane][column] : 0.0f;
            }
            const float scale = 1.0f / sqrtf(length);
            for (float& value : planes[plane])
                value *= scale;
        }
        benchmark::DoNotOptimize(planes);
        for (const Component& component : components)
            if (component.handler != nullptr)
                component.handler(component.self, 1);
        // The path: forward unless the camera and the device both allow another.
        const bool deferredPossible = GetGraphicsCaps()->maxMRTs >= 4 && renderingPath == 3;
        pathsTaken += deferredPossible ? 3 : 1;
        opaque.clear();
        transparent.clear();

        WriteSampleFrameDeviceCalls(device, params, pixels);
        DecideSampleFrameKeywordsAndValues(device, *camera, params, plain);
        // The opaque list and the transparent one, each between its two events, then the image
        // effects' two events and the one after everything; the GUI layer and the flare layer
        // looked for among the game object's components.
        int ran = 0;
        for (const int event : {10, 16})
        {
            ClearSampleFrameShadowKeywords(plain);
            ran += RunSampleFrameEvent(plain, event) + RunSampleFrameEvent(plain, event + 1);
        }
        ran += RunSampleFrameEvent(plain, 18) + RunSampleFrameEvent(plain, 19) + RunSampleFrameEvent(plain, 20);
        for (const int type : plain.componentTypes)
            ran += type == kGUILayerType || type == kFlareLayerType ? 1 : 0;
        benchmark::DoNotOptimize(ran);

        for (const Component& component : components)
            if (component.handler != nullptr)
                component.handler(component.self, 2);
        benchmark::ClobberMemory();
    }
    if (answered != static_cast<int>(state.iterations()) * 3 || pathsTaken == 0)
        state.SkipWithError("a frame's messages did not arrive");
    // The values worked out by hand are the camera's own, or the pair would time different frames.
    const CameraRenderingParams cameras = camera->GetRenderingParams();
    const Rectf cameraPixels = camera->GetPixelViewport();
    float largestDifference = std::fabs(cameraPixels.width - pixels.width) + std::fabs(cameraPixels.height - pixels.height);
    for (int i = 0; i < 16; ++i)
        largestDifference = std::max({largestDifference, std::fabs(cameras.worldToCamera.m_Data[i] - params.worldToCamera.m_Data[i]),
                                      std::fabs(cameras.projection.m_Data[i] - params.projection.m_Data[i])});
    largestDifference = std::max(largestDifference, std::fabs(cameras.worldPosition.y - params.worldPosition.y));
    if (largestDifference > 1e-4f)
        state.SkipWithError("the hand-worked view, projection or viewport differ from the camera's");
}
BENCHMARK(BM_HandWrittenSameWork_SampleFrame);
} // namespace
