// Drawing 1,000 cubes into a 2048 x 2048 24-bit depth texture on the OpenGL device under a private
// X server (the software rasteriser): RenderQueueDepth over render nodes of the sample cube drawn
// with "Sample/LitShadowed"'s shadow-caster pass (the records filled, sorted in a job, drawn as one
// render job: each caster's pass and draw) into the pool's depth texture, bound and cleared as the
// camera clears it, beside raw GL drawing the same cubes into a framebuffer of one 2048 x 2048
// texture of the pool texture's format (depth 24, stencil 8) with one program that only places the
// vertices: a depth and stencil clear (a depth-only clear of packed depth-stencil keeps the stencil
// and is slower on the rasteriser), then per cube its matrix and one indexed draw. Each run is
// waited for with glFinish; wall time, since the rasteriser's threads do the work. Goal: within
// 1.3x of the anchor. Apart, the two runs follow the machine's load more than each other; the
// interleaved run alternates them pass by pass on one device and gives the ratio.
//
// Compiled on its own: Xlib's macros break the other benchmark files.

// goal BM_RenderQueueDepth_ThousandCubes2048_GL <= 1.3 x BM_RawGL_ThousandCubesIntoDepth2048

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Camera/Culling/CameraCulling.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/Rendering/CameraDepthRenderJobs.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/Rendering/Testing/CameraRenderBench.h"
#include "Runtime/GfxDevice/DefaultChannelStreams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <vector>

namespace
{
constexpr int kTargetSide = 2048;
constexpr int kCubes = 1000;
// The pool's 24-bit depth format and its depth colour format, as the camera's depth texture takes.
constexpr int kDepth24 = 2;
constexpr int kColorDepth = 1;
constexpr int kReadWriteLinear = 1;
// Colour, depth and stencil, as the camera clears its depth texture.
constexpr uint32_t kClearAll = 7;
} // namespace

// Xlib's headers last.
#include "Runtime/Camera/Rendering/Testing/GLBenchSurfaces.h"

namespace
{
// Where the resource file holds "Sample/LitShadowed" beside the built-in shaders.
constexpr int64_t kCasterShaderLocalID = 300;

// The cubes stand on a 40 x 25 grid 1.5 units apart in the plane z = -5, before a camera at the
// origin looking down -z through an orthographic projection that holds the grid.
Vector3f CubeCentre(int i)
{
    return Vector3f(static_cast<float>(i % 40) * 1.5f - 29.25f, static_cast<float>(i / 40) * 1.5f - 18.0f, -5.0f);
}
Matrix4x4f Projection()
{
    Matrix4x4f projection;
    projection.MakeOrtho(-31.0f, 31.0f, -20.0f, 20.0f, 0.1f, 20.0f);
    return projection;
}

// Every cube draw, so that the run reports how many cubes each pass drew.
std::atomic<int> g_CubeDraws{0};

// The nodes' data word points at the shared cube; each draws it with its own world matrix.
void DrawCube(RenderNodeQueue& nodes, int nodeIndex, const uint32_t* channels, int)
{
    g_CubeDraws.fetch_add(1, std::memory_order_relaxed);
    const RenderNode& node = nodes.GetNode(nodeIndex);
    Mesh* cube = reinterpret_cast<Mesh*>(node.kindWords[kRenderNodeDataKindWord]);
    DrawMeshWithWorldMatrix(channels, *cube, node.block.worldMatrix, 0, 0);
}

// The OpenGL device made current for one benchmark run, the sample cube uploaded to it and, for the
// engine's run, "Sample/LitShadowed" loaded on it from a resource file the shader writer writes and
// a node queue of the cubes.
class DepthPassSurfaces
{
public:
    explicit DepthPassSurfaces(bool withEngine) : m_Surfaces(true)
    {
        m_Ready = m_Surfaces.HasDevice() && (!withEngine || StartEngine());
    }
    ~DepthPassSurfaces()
    {
        // The queue's slots hold references of the material's shared data.
        if (m_Shared != nullptr)
            m_Shared->Release();
    }
    bool Ready() const { return m_Ready; }
    GfxDeviceGLES& Device() const { return m_Surfaces.Device(); }
    SharedRenderData& Shared() const { return *m_Shared; }
    void Finish() const { m_Surfaces.Finish(); }
    GLBenchSurfaces& Surfaces() { return m_Surfaces; }

private:
    bool StartEngine()
    {
        Material* material = m_Surfaces.StartSampleCubes("/tmp/zanth-depth-bench-XXXXXX", kCasterShaderLocalID);
        if (material == nullptr)
            return false;
        void* memory = MallocWithLabel(sizeof(SharedRenderData), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        m_Shared = new (memory) SharedRenderData();
        RenderNodeQueue& queue = m_Shared->queues[0];
        m_Surfaces.AddCubeNodes(queue, kCubes, *material, &CubeCentre, &DrawCube, false);
        return queue.GetRendererNodeCount() == kCubes;
    }

    GLBenchSurfaces m_Surfaces;
    SharedRenderData* m_Shared = nullptr;
    bool m_Ready = false;
};

// One engine pass as the camera draws its depth texture: the pool's texture bound, cleared, the
// camera's matrices, the queue drawn, waited for; the texture's GL name (0 when the pool gave none).
GLuint DrawEnginePass(DepthPassSurfaces& surfaces, ShaderPassContext& context)
{
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    GfxDeviceGLES& device = surfaces.Device();
    const float black[4] = {0, 0, 0, 0};
    RenderTexture* target = pool.Get(kTargetSide, kTargetSide, kDepth24, kColorDepth, 0, kReadWriteLinear, 0, 1);
    if (target == nullptr)
        return 0;
    RenderTexture::ActivateTarget(target, 0, -1, 0, 0);
    device.SetViewport(GfxRectInt{0, 0, kTargetSide, kTargetSide});
    device.Clear(kClearAll, black, 1.0f, 0);
    device.SetViewMatrix(Matrix4x4f::kIdentity);
    device.SetProjectionMatrix(Projection());
    RenderQueueDepth(surfaces.Shared(), ShaderReplacement{nullptr, -1}, false, context);
    surfaces.Finish();
    const GLTextureRecord* record = device.FindTextureRecord(target->GetTextureID());
    pool.Release(target);
    return record != nullptr && record->name != 0 ? record->name : 0;
}

// The anchor's model-view-projection matrix of each cube.
std::vector<Matrix4x4f> CubeMatrices()
{
    const Matrix4x4f projection = Projection();
    std::vector<Matrix4x4f> matrices(kCubes);
    for (int i = 0; i < kCubes; ++i)
    {
        Matrix4x4f world;
        world.MakeTranslation(CubeCentre(i));
        MultiplyMatrices4x4(projection, world, matrices[i]);
    }
    return matrices;
}

void BM_RenderQueueDepth_ThousandCubes2048_GL(benchmark::State& state)
{
    DepthPassSurfaces surfaces(true);
    if (!surfaces.Ready())
    {
        state.SkipWithError("no GL device on a private X server, or the cubes could not be set up");
        return;
    }
    ShaderPassContext context(false);
    GfxDeviceGLES& device = surfaces.Device();
    g_CubeDraws.store(0);
    GLuint lastTarget = 0;
    for (auto _ : state)
    {
        lastTarget = DrawEnginePass(surfaces, context);
        if (lastTarget == 0)
        {
            state.SkipWithError("no depth texture in the pool");
            break;
        }
    }
    RenderTexture::SetActive(nullptr);
    if (lastTarget != 0)
        state.counters["coveredTexels"] = CoveredDepthTexels(device.GetStateCache().gl, lastTarget, kTargetSide);
    device.HandleInvalidState();
    state.counters["cubesPerPass"] =
        state.iterations() > 0 ? static_cast<double>(g_CubeDraws.load()) / static_cast<double>(state.iterations()) : 0.0;
}
BENCHMARK(BM_RenderQueueDepth_ThousandCubes2048_GL)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawGL_ThousandCubesIntoDepth2048(benchmark::State& state)
{
    DepthPassSurfaces surfaces(false);
    if (!surfaces.Ready())
    {
        state.SkipWithError("no GL device on a private X server");
        return;
    }
    // The pool's 24-bit depth texture on this device: depth and stencil packed.
    RawGLDepthCubes anchor(surfaces.Surfaces(), kTargetSide, true);
    if (!anchor.Ready())
    {
        state.SkipWithError("no sample cube");
        return;
    }
    const std::vector<Matrix4x4f> matrices = CubeMatrices();
    for (auto _ : state)
        anchor.DrawPass(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, matrices);
    state.counters["coveredTexels"] = anchor.CoveredTexels();
}
BENCHMARK(BM_RawGL_ThousandCubesIntoDepth2048)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both sides on one device, interleaved: the anchor's pass binds its state again, clears, draws.
void BM_RenderQueueDepthBesideRawGL_ThousandCubes2048(benchmark::State& state)
{
    DepthPassSurfaces surfaces(true);
    if (!surfaces.Ready())
    {
        state.SkipWithError("no GL device on a private X server, or the cubes could not be set up");
        return;
    }
    GfxDeviceGLES& device = surfaces.Device();
    RawGLDepthCubes anchor(surfaces.Surfaces(), kTargetSide, true);
    if (!anchor.Ready())
    {
        state.SkipWithError("no sample cube");
        return;
    }
    // Making the anchor went around the device's state cache too.
    device.HandleInvalidState();
    const std::vector<Matrix4x4f> matrices = CubeMatrices();
    ShaderPassContext context(false);
    GLuint lastTarget = 0;
    RunBesideAnchor(
        state, device, "no depth texture in the pool",
        [&] {
            lastTarget = DrawEnginePass(surfaces, context);
            return lastTarget != 0;
        },
        [&] {
            anchor.Bind();
            anchor.DrawPass(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, matrices);
        });
    RenderTexture::SetActive(nullptr);
    if (lastTarget != 0)
    {
        state.counters["coveredTexels"] = CoveredDepthTexels(device.GetStateCache().gl, lastTarget, kTargetSide);
        state.counters["rawGLCoveredTexels"] = anchor.CoveredTexels();
    }
    device.HandleInvalidState();
}
BENCHMARK(BM_RenderQueueDepthBesideRawGL_ThousandCubes2048)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2.0);
} // namespace
