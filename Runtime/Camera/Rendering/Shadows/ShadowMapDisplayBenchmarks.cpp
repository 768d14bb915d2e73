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

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Camera/Rendering/Lighting/Light.h"
#include "Runtime/Camera/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Camera/Rendering/MeshDrawing.h"
#include "Runtime/Camera/Rendering/RenderLoops/RenderNodeQueue.h"
#include "Runtime/Camera/Rendering/Shadows/ShadowMapRules.h"
#include "Runtime/Camera/Rendering/Shadows/ShadowMaps.h"
#include "Runtime/Camera/Rendering/Shadows/ShadowParameters.h"
#include "Runtime/Camera/Rendering/Shadows/Testing/ShadowTestCamera.h"
#include "Runtime/Camera/Rendering/Testing/CameraRenderBench.h"
#include "Runtime/GfxDevice/DefaultChannelStreams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/ShaderWriter/SampleShaders.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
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

// How many texels of a depth texture something was drawn into (depth below the cleared 1), so
// that both runs show they cover the same part of the map.
double CoveredTexels(const GLEntryPoints& gl, GLuint texture)
{
    std::vector<float> depths(static_cast<size_t>(kMapSide) * kMapSide, 1.0f);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    size_t covered = 0;
    for (float depth : depths)
        covered += depth < 1.0f ? 1 : 0;
    return static_cast<double>(covered);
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

private:
    bool StartEngine()
    {
        Shader* shader = m_Surfaces.LoadBuiltinResources("/tmp/zanth-shadow-bench-XXXXXX",
                                                         [](SerializedFileWriter& writer) {
                                                             AddSampleLitShadowedShader(writer, kCasterShaderLocalID);
                                                         })
                             ? m_Surfaces.BuiltinResourceShader(kCasterShaderLocalID)
                             : nullptr;
        Mesh* cube = m_Surfaces.UploadSampleCube();
        if (shader == nullptr || cube == nullptr)
            return false;
        Material* material = m_Surfaces.MakeMaterial(shader);
        m_Surfaces.Pool();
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
        state.counters["coveredTexels"] = CoveredTexels(surfaces.Device().GetStateCache().gl, lastMap);
    surfaces.Device().HandleInvalidState();
    state.counters["cubesPerMap"] =
        state.iterations() > 0 ? static_cast<double>(g_CasterDraws.load()) / static_cast<double>(state.iterations()) : 0.0;
}
BENCHMARK(BM_RenderShadowMap_ThousandCubes2048_GL)->Unit(benchmark::kMillisecond)->UseRealTime();

const char* const kDepthOnlyVertexShader = R"(#version 330 core
uniform mat4 mvp;
in vec4 position;
void main()
{
    gl_Position = mvp * position;
}
)";
const char* const kDepthOnlyFragmentShader = R"(#version 330 core
layout(location = 0) out vec4 color;
void main()
{
    color = vec4(0.0);
}
)";

GLuint CompileStage(const GLEntryPoints& gl, GLenum stage, const char* source)
{
    const GLuint shader = gl.glCreateShader(stage);
    gl.glShaderSource(shader, 1, &source, nullptr);
    gl.glCompileShader(shader);
    return shader;
}

void BM_RawGL_ThousandCubesIntoDepth2048(benchmark::State& state)
{
    // The engine's set-up too, for the split's matrix: both runs draw the cubes where the fitted map
    // puts them.
    ShadowMapSurfaces surfaces(true);
    if (!surfaces.Ready())
    {
        state.SkipWithError("no GL device on a private X server, or the casters could not be set up");
        return;
    }
    const GLEntryPoints& gl = surfaces.Device().GetStateCache().gl;
    Mesh* cube = NewSampleCube();
    if (cube == nullptr)
    {
        state.SkipWithError("no sample cube");
        return;
    }
    // The cube's positions and indices as the engine's mesh holds them.
    std::vector<Vector3f> vertices(cube->GetVertexCount());
    cube->GetVertices(vertices.data());
    std::vector<float> positions;
    for (const Vector3f& p : vertices)
        positions.insert(positions.end(), {p.x, p.y, p.z, 1.0f});
    dynamic_array<uint32_t> cubeIndices(kMemTempAlloc);
    cube->GetIndices(cubeIndices, 0);
    std::vector<uint16_t> indices;
    for (uint32_t index : cubeIndices)
        indices.push_back(static_cast<uint16_t>(index));
    DestroyObjectNow(cube);

    GLuint depth = 0, framebuffer = 0, vertexArray = 0, buffers[2] = {};
    gl.glGenTextures(1, &depth);
    gl.glBindTexture(GL_TEXTURE_2D, depth);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kMapSide, kMapSide, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                    nullptr);
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
    gl.glDrawBuffer(GL_NONE);
    const GLuint program = gl.glCreateProgram();
    const GLuint vertexShader = CompileStage(gl, GL_VERTEX_SHADER, kDepthOnlyVertexShader);
    const GLuint fragmentShader = CompileStage(gl, GL_FRAGMENT_SHADER, kDepthOnlyFragmentShader);
    gl.glAttachShader(program, vertexShader);
    gl.glAttachShader(program, fragmentShader);
    gl.glBindAttribLocation(program, 0, "position");
    gl.glLinkProgram(program);
    gl.glUseProgram(program);
    const GLint mvpLocation = gl.glGetUniformLocation(program, "mvp");
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glBindVertexArray(vertexArray);
    gl.glGenBuffers(2, buffers);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(positions.size() * sizeof(float)), positions.data(),
                    GL_STATIC_DRAW);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)),
                    indices.data(), GL_STATIC_DRAW);
    gl.glEnableVertexAttribArray(0);
    gl.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.glViewport(0, 0, kMapSide, kMapSide);
    gl.glEnable(GL_DEPTH_TEST);
    gl.glDepthFunc(GL_LEQUAL);
    gl.glDepthMask(GL_TRUE);
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glEnable(GL_CULL_FACE);
    gl.glCullFace(GL_BACK);

    const Matrix4x4f viewProjection = surfaces.Job().splits[0].lightViewProjection;
    std::vector<Matrix4x4f> matrices(kCasterCubes);
    for (int i = 0; i < kCasterCubes; ++i)
    {
        Matrix4x4f world;
        world.MakeTranslation(CubeCentre(i));
        MultiplyMatrices4x4(viewProjection, world, matrices[i]);
    }
    const GLsizei indexCount = static_cast<GLsizei>(indices.size());
    for (auto _ : state)
    {
        gl.glClear(GL_DEPTH_BUFFER_BIT);
        for (const Matrix4x4f& mvp : matrices)
        {
            gl.glUniformMatrix4fv(mvpLocation, 1, GL_FALSE, mvp.GetPtr());
            gl.glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, nullptr);
        }
        surfaces.Finish();
    }
    state.counters["coveredTexels"] = CoveredTexels(gl, depth);

    gl.glBindVertexArray(0);
    gl.glDeleteVertexArrays(1, &vertexArray);
    gl.glDeleteBuffers(2, buffers);
    gl.glUseProgram(0);
    gl.glDeleteProgram(program);
    gl.glDeleteShader(vertexShader);
    gl.glDeleteShader(fragmentShader);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(1, &framebuffer);
    gl.glDeleteTextures(1, &depth);
    // The raw calls went around the device's state cache.
    surfaces.Device().HandleInvalidState();
}
BENCHMARK(BM_RawGL_ThousandCubesIntoDepth2048)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
