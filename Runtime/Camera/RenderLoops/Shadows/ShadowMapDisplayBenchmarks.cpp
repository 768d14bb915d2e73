// Drawing 1,000 caster cubes into a 2048 x 2048 sun shadow map on the OpenGL device under a private
// X server (the software rasteriser): RenderShadowMap over render nodes of the sample cube drawn
// with "Sample/LitShadowed"'s caster pass (the pooled map, its target and clear, the split's
// matrices and scissor, each caster's pass and draw), beside raw GL drawing the same cubes into a
// framebuffer of one 2048 x 2048 24-bit depth texture with one program that only places the
// vertices: a depth clear, then per cube its matrix and one indexed draw. Each run is waited for
// with glFinish; wall time, since the rasteriser's threads do the work. Goal: within 1.3x of the
// anchor.
//
// Compiled on its own: Xlib's macros break the other benchmark files.

// goal BM_RenderShadowMap_ThousandCubes2048_GL <= 1.3 x BM_RawGL_ThousandCubesIntoShadowMap2048

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowMapRules.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowMaps.h"
#include "Runtime/Camera/Culling/ShadowParameters.h"
#include "Runtime/Camera/Culling/Testing/ShadowTestCamera.h"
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
constexpr int kMapSide = 2048;
constexpr int kCasterCubes = 1000;
} // namespace

namespace
{} // namespace

// Xlib's headers last.
#include "Runtime/Camera/Rendering/Testing/GLBenchSurfaces.h"

namespace
{
// Where the resource file holds "Sample/LitShadowed" beside the built-in shaders.
constexpr int64_t kCasterShaderLocalID = 300;

// The cubes stand on a 40 x 25 grid 1.5 units apart in the plane y = 1, under the sun.
Vector3f CubeCentre(int i)
{
    return Vector3f(static_cast<float>(i % 40) * 1.5f - 29.25f, 1.0f, static_cast<float>(i / 40) * 1.5f - 18.0f);
}

// A sun shining straight down.
SharedLightData* MakeSun()
{
    SharedLightData* light = SharedLightData::Create(kMemRenderer);
    light->m_Type = kLightDirectional;
    light->m_Shadows.m_Type = 1;
    Matrix4x4f& m = light->m_LightToWorld;
    m.MakeIdentity();
    m.Get(1, 1) = 0.0f;
    m.Get(2, 1) = 1.0f;
    m.Get(1, 2) = -1.0f;
    m.Get(2, 2) = 0.0f;
    Matrix4x4f::InvertAffine(m, light->m_WorldToLight);
    Light::UpdateDerivedData(*light);
    return light;
}

// Every caster draw, so that the run reports how many cubes each map received.
std::atomic<int> g_CasterDraws{0};

// The nodes' data word points at the shared cube; each draws it with its own world matrix.
void DrawCasterCube(RenderNodeQueue& nodes, int nodeIndex, const uint32_t* channels, int)
{
    g_CasterDraws.fetch_add(1, std::memory_order_relaxed);
    const RenderNode& node = nodes.GetNode(nodeIndex);
    Mesh* cube = reinterpret_cast<Mesh*>(node.kindWords[kRenderNodeDataKindWord]);
    DrawMeshWithWorldMatrix(channels, *cube, node.block.worldMatrix, 0, 0);
}

// The OpenGL device made current for one benchmark run, the sample cube uploaded to it and, for the
// engine's run, "Sample/LitShadowed" loaded on it from a resource file the shader writer writes.
class ShadowMapSurfaces
{
public:
    explicit ShadowMapSurfaces(bool withEngine) : m_Surfaces(true)
    {
        m_Ready = m_Surfaces.HasDevice() && (!withEngine || StartEngine());
    }
    ~ShadowMapSurfaces()
    {
        // The job's queue holds references of the material's shared data.
        if (m_Job != nullptr)
            m_Job->Release();
        if (m_Light != nullptr)
            m_Light->Release();
    }
    bool Ready() const { return m_Ready; }
    GfxDeviceGLES& Device() const { return m_Surfaces.Device(); }
    ShadowMapJob& Job() const { return *m_Job; }
    void Finish() const { m_Surfaces.Finish(); }
    GLBenchSurfaces& Surfaces() { return m_Surfaces; }

private:
    bool StartEngine()
    {
        Material* material = m_Surfaces.StartSampleCubes("/tmp/zanth-shadow-bench-XXXXXX", kCasterShaderLocalID);
        if (material == nullptr)
            return false;
        m_Light = MakeSun();
        // Level with the grid and 75 units along +z from its centre, looking down -z: all of it in
        // view and within the shadow distance.
        m_Job = ShadowMapJob::Create(*m_Light, ShadowTesting::MakeCamera(Vector3f(0, 1, 75), 100.0f));
        m_Job->receiverBounds = MinMaxAABB(Vector3f(-31, -0.01f, -19), Vector3f(31, 0.01f, 19));
        m_Job->mapWidth = m_Job->mapHeight = kMapSide;
        m_Job->nearPlaneOffset = 3.0f;
        if (!ChooseShadowMapFormat(*GetGraphicsCaps(), kGfxRendererOpenGLCore, kLightDirectional, m_Job->format,
                                   m_Job->cube))
            return false;
        const ShadowSplitSettings settings = {false, false, 1, 0.33f, {0.067f, 0.2f, 0.467f}, 0.3f, 100.0f};
        m_Job->splitCount = ComputeShadowSplits(settings, kLightDirectional, m_Job->splitDistances, m_Job->splitFractions);
        m_Surfaces.AddCubeNodes(m_Job->queue, kCasterCubes, *material, &CubeCentre, &DrawCasterCube, true);
        ShadowMapSetupJob(m_Job);
        return m_Job->casters.size() == static_cast<size_t>(kCasterCubes) && m_Job->splits[0].valid;
    }

    GLBenchSurfaces m_Surfaces;
    SharedLightData* m_Light = nullptr;
    ShadowMapJob* m_Job = nullptr;
    bool m_Ready = false;
};

void BM_RenderShadowMap_ThousandCubes2048_GL(benchmark::State& state)
{
    ShadowMapSurfaces surfaces(true);
    if (!surfaces.Ready())
    {
        state.SkipWithError("no GL device on a private X server, or the casters could not be set up");
        return;
    }
    ShaderPassContext context(false);
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    g_CasterDraws.store(0);
    GLuint lastMap = 0;
    for (auto _ : state)
    {
        RenderTexture* map = RenderShadowMap(surfaces.Job(), context);
        surfaces.Finish();
        if (map == nullptr)
        {
            state.SkipWithError("no shadow map");
            break;
        }
        const GLTextureRecord* record = surfaces.Device().FindTextureRecord(map->GetTextureID());
        lastMap = record != nullptr ? record->name : 0;
        pool.Release(map);
    }
    RenderTexture::SetActive(nullptr);
    if (lastMap != 0)
        state.counters["coveredTexels"] = CoveredDepthTexels(surfaces.Device().GetStateCache().gl, lastMap, kMapSide);
    surfaces.Device().HandleInvalidState();
    state.counters["cubesPerMap"] =
        state.iterations() > 0 ? static_cast<double>(g_CasterDraws.load()) / static_cast<double>(state.iterations()) : 0.0;
}
BENCHMARK(BM_RenderShadowMap_ThousandCubes2048_GL)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawGL_ThousandCubesIntoShadowMap2048(benchmark::State& state)
{
    // The engine's set-up too, for the split's matrix: both runs draw the cubes where the fitted map
    // puts them.
    ShadowMapSurfaces surfaces(true);
    if (!surfaces.Ready())
    {
        state.SkipWithError("no GL device on a private X server, or the casters could not be set up");
        return;
    }
    RawGLDepthCubes anchor(surfaces.Surfaces(), kMapSide, false);
    if (!anchor.Ready())
    {
        state.SkipWithError("no sample cube");
        return;
    }
    const Matrix4x4f viewProjection = surfaces.Job().splits[0].lightViewProjection;
    std::vector<Matrix4x4f> matrices(kCasterCubes);
    for (int i = 0; i < kCasterCubes; ++i)
    {
        Matrix4x4f world;
        world.MakeTranslation(CubeCentre(i));
        MultiplyMatrices4x4(viewProjection, world, matrices[i]);
    }
    for (auto _ : state)
        anchor.DrawPass(GL_DEPTH_BUFFER_BIT, matrices);
    state.counters["coveredTexels"] = anchor.CoveredTexels();
}
BENCHMARK(BM_RawGL_ThousandCubesIntoShadowMap2048)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
