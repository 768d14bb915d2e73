#include "Runtime/Platform/Linux/X11/Testing/XvfbTestSupport.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLSLProgram.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Testing/GLXTestWindow.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <benchmark/benchmark.h>

#include <GL/glx.h>

#include <cstring>

namespace
{
bool NoGLXExtensionsForPrograms(const char*)
{
    return false;
}

// A two-stage program as the cross-compiler writes one: inputs, matrices as column vectors, a few
// vectors and two samplers.
const char* const kTwoStageSource = R"(#version 330 core
uniform vec4 hlslcc_mtx4x4zanth_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4zanth_MatrixVP[4];
uniform vec4 _MainTex_ST;
uniform vec4 _Color;
uniform float _Cutoff;
#ifdef VERTEX
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
out vec3 vs_NORMAL0;
void main()
{
    vec4 world = hlslcc_mtx4x4zanth_ObjectToWorld[0] * in_POSITION0.xxxx;
    world = hlslcc_mtx4x4zanth_ObjectToWorld[1] * in_POSITION0.yyyy + world;
    world = hlslcc_mtx4x4zanth_ObjectToWorld[2] * in_POSITION0.zzzz + world;
    world = world + hlslcc_mtx4x4zanth_ObjectToWorld[3];
    vec4 clip = hlslcc_mtx4x4zanth_MatrixVP[0] * world.xxxx;
    clip = hlslcc_mtx4x4zanth_MatrixVP[1] * world.yyyy + clip;
    clip = hlslcc_mtx4x4zanth_MatrixVP[2] * world.zzzz + clip;
    gl_Position = hlslcc_mtx4x4zanth_MatrixVP[3] * world.wwww + clip;
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    vs_NORMAL0 = in_NORMAL0;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform sampler2D _BumpMap;
in vec2 vs_TEXCOORD0;
in vec3 vs_NORMAL0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec4 albedo = texture(_MainTex, vs_TEXCOORD0) * _Color;
    vec3 bump = texture(_BumpMap, vs_TEXCOORD0).xyz * 2.0 - 1.0;
    if (albedo.w < _Cutoff) discard;
    SV_Target0 = vec4(albedo.xyz * max(dot(normalize(vs_NORMAL0 + bump), vec3(0.0, 0.0, 1.0)), 0.0), albedo.w);
}
#endif
)";

// A 4.5 core device on a private server's window, for as long as one benchmark run.
class ProgramBenchmarkDevice
{
public:
    ProgramBenchmarkDevice()
    {
        InitializeFastPropertyNames();
        if (!m_Server.Available())
            return;
        m_Display = m_Server.Open();
        if (m_Display == nullptr)
            return;
        if (!m_Surface.Open(m_Display, false) || m_Surface.MakeCoreMaster(4, 5, false) == nullptr)
            return;
        GLDetectionOptions options = {};
        options.hasGLXExtension = &NoGLXExtensionsForPrograms;
        options.drmDeviceFolder = "/nonexistent";
        QuietConsole quiet;
        m_Device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLCore, options));
    }
    ~ProgramBenchmarkDevice()
    {
        if (m_Device != nullptr)
            ZANTH_DELETE(m_Device, kMemGfxDevice);
        if (m_Display == nullptr)
            return;
        m_Surface.Close();
        XCloseDisplay(m_Display);
    }
    GfxDeviceGLES* Device() const { return m_Device; }

private:
    XvfbServer m_Server;
    Display* m_Display = nullptr;
    GLXTestWindow m_Surface;
    GfxDeviceGLES* m_Device = nullptr;
};

// The anchor: the prepared stage sources compiled, bound and linked straight through the driver's
// functions, with the status checks any caller needs.
void BM_RawCompileAndLinkPreparedSources(benchmark::State& state)
{
    ProgramBenchmarkDevice setup;
    if (setup.Device() == nullptr)
    {
        state.SkipWithError("no GL device on a private X server");
        return;
    }
    GLSLStageSources stages;
    SplitStageSources(kTwoStageSource, strlen(kTwoStageSource), stages);
    const char* vertex = stages.vertex.c_str();
    const char* fragment = stages.fragment.c_str();
    const GLEntryPoints& gl = setup.Device()->GetStateCache().gl;
    for (auto _ : state)
    {
        GLuint shaders[2] = {gl.glCreateShader(GL_VERTEX_SHADER), gl.glCreateShader(GL_FRAGMENT_SHADER)};
        gl.glShaderSource(shaders[0], 1, &vertex, nullptr);
        gl.glCompileShader(shaders[0]);
        gl.glShaderSource(shaders[1], 1, &fragment, nullptr);
        gl.glCompileShader(shaders[1]);
        GLint status[3] = {};
        gl.glGetShaderiv(shaders[0], GL_COMPILE_STATUS, &status[0]);
        gl.glGetShaderiv(shaders[1], GL_COMPILE_STATUS, &status[1]);
        const GLuint program = gl.glCreateProgram();
        gl.glAttachShader(program, shaders[0]);
        gl.glAttachShader(program, shaders[1]);
        gl.glBindAttribLocation(program, 0, "in_POSITION0");
        gl.glBindAttribLocation(program, 1, "in_NORMAL0");
        gl.glBindAttribLocation(program, 2, "in_TEXCOORD0");
        gl.glLinkProgram(program);
        gl.glGetProgramiv(program, GL_LINK_STATUS, &status[2]);
        benchmark::DoNotOptimize(status);
        gl.glDeleteShader(shaders[0]);
        gl.glDeleteShader(shaders[1]);
        gl.glDeleteProgram(program);
    }
}
BENCHMARK(BM_RawCompileAndLinkPreparedSources)->Unit(benchmark::kMillisecond);

// The device's program: splitting, preparation, compile, link, reflection, constant buffers and
// the value cache, then its destruction.
void BM_GLSLGpuProgram_CreateTwoStage(benchmark::State& state)
{
    ProgramBenchmarkDevice setup;
    if (setup.Device() == nullptr)
    {
        state.SkipWithError("no GL device on a private X server");
        return;
    }
    GfxDeviceGLES& device = *setup.Device();
    const GLSLProgramContext context = {&device.GetStateCache(), &device.GetGLCaps(), GetGraphicsCaps()->maxTexImageUnits,
                                        GetGraphicsCaps()->hasComputeShaders, nullptr, nullptr, nullptr};
    const size_t length = strlen(kTwoStageSource);
    for (auto _ : state)
    {
        GpuProgramCreateOutput output;
        GLSLGpuProgram* program = NewGLSLGpuProgram(6, kTwoStageSource, length, output, context);
        if (!program->IsSupported())
            state.SkipWithError("the program did not link");
        GpuProgram::Destroy(program);
    }
}
BENCHMARK(BM_GLSLGpuProgram_CreateTwoStage)->Unit(benchmark::kMillisecond);
} // namespace
