// A compute shader's dispatch and a compute buffer's upload and read-back on the OpenGL device of a
// private X server's software rasteriser, each beside the same work done straight on the driver.

// goal BM_ComputeShaderDispatchOneGroup <= 1.5 x BM_RawDispatchOneGroup
// goal BM_ComputeBufferSetDataAndGetData4MiB <= 1.5 x BM_RawBufferSubDataAndGetBufferSubData4MiB

#include "Runtime/Platform/Linux/X11/Testing/XvfbTestSupport.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLCompute.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Testing/GLXTestWindow.h"
#include "Runtime/Player/Testing/PlayerBenchEngine.h"
#include "Runtime/Shaders/Asset/ComputeBuffer.h"
#include "Runtime/Shaders/Asset/ComputeShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Tools/ShaderWriter/StoredComputeShader.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <benchmark/benchmark.h>

#include <GL/glx.h>

#include <vector>

namespace
{
const char kOneGroupKernel[] = "#version 430\n"
                               "layout(local_size_x = 1) in;\n"
                               "layout(std430, binding = 0) buffer Result { uint values[]; };\n"
                               "void main() { values[0] += 1u; }\n";

constexpr size_t kTransferBytes = 4u << 20;

bool NoGLXExtensionsForCompute(const char*)
{
    return false;
}

FastPropertyName PropertyName(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

// A 4.5 core device on a private server's window, current for the calling thread, with the one-group
// kernel loaded and bound to a buffer of 1 Mi uints, for as long as one benchmark run.
class ComputeBench
{
public:
    ComputeBench()
    {
        // The program's shared engine start: a start of its own would register every class again
        // (each one logged as a conflict) and rerun the runtime initialisations under the other rows.
        PlayerBenchEngine::StartPlayerBenchEngine();
        if (!m_Server.Available())
            return;
        m_Display = m_Server.Open();
        if (m_Display == nullptr)
            return;
        if (!m_Window.Open(m_Display, false) || m_Window.MakeCoreMaster(4, 5, false) == nullptr)
            return;
        CreateTextureIdMap();
        GLDetectionOptions options = {};
        options.hasGLXExtension = &NoGLXExtensionsForCompute;
        options.drmDeviceFolder = "/nonexistent";
        QuietConsole quiet;
        m_Device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLCore, options));
        if (m_Device == nullptr || !m_Device->GetComputeState().HasCompute())
            return;
        SetGfxDevice(m_Device);
        m_HadCompute = GetGraphicsCaps()->hasComputeShaders;
        GetGraphicsCaps()->hasComputeShaders = true;

        m_Shader = static_cast<ComputeShader*>(
            Object::CreateByFactory(&g_ComputeShaderClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ComputeShaderVariant& variant = m_Shader->GetVariants().emplace_back();
        variant = MakeGLSLComputeVariant(m_Device->GetContextLevel(), "CSMain", kOneGroupKernel);
        m_Shader->AfterLoad(0);
        m_Buffer = new ComputeBuffer(static_cast<int32_t>(kTransferBytes / 4), 4, 0);
        m_Shader->SetBuffer(0, PropertyName("Result"), m_Buffer->GetBufferHandle());
        m_Ready = m_Shader->GetKernelState(0) != nullptr && m_Shader->GetKernelState(0)->program.IsValid();
    }
    ~ComputeBench()
    {
        delete m_Buffer;
        if (m_Shader != nullptr)
            DestroyObjectNow(m_Shader);
        if (m_Device != nullptr)
        {
            GetGraphicsCaps()->hasComputeShaders = m_HadCompute;
            SetGfxDevice(nullptr);
            ZANTH_DELETE(m_Device, kMemGfxDevice);
        }
        DestroyNativeTextureMap();
        if (m_Display == nullptr)
            return;
        m_Window.Close();
        XCloseDisplay(m_Display);
    }

    bool Ready() const { return m_Ready; }
    GfxDeviceGLES& Device() const { return *m_Device; }
    ComputeShader& Shader() const { return *m_Shader; }
    ComputeBuffer& Buffer() const { return *m_Buffer; }
    uint32_t ProgramName() const
    {
        return static_cast<const GLComputeProgram*>(m_Shader->GetKernelState(0)->program.object)->program;
    }

private:
    XvfbServer m_Server;
    Display* m_Display = nullptr;
    GLXTestWindow m_Window;
    GfxDeviceGLES* m_Device = nullptr;
    ComputeShader* m_Shader = nullptr;
    ComputeBuffer* m_Buffer = nullptr;
    bool m_HadCompute = false;
    bool m_Ready = false;
};

// The anchor: the kernel's program used, one group dispatched and a storage barrier, on the driver.
void BM_RawDispatchOneGroup(benchmark::State& state)
{
    ComputeBench bench;
    if (!bench.Ready())
    {
        state.SkipWithError("no GL compute device on a private X server");
        return;
    }
    const GLEntryPoints& gl = bench.Device().GetStateCache().gl;
    // The buffer the engine bound at the kernel's binding stays bound.
    bench.Shader().Dispatch(0, 1, 1, 1);
    const GLuint program = bench.ProgramName();
    for (auto _ : state)
    {
        gl.glUseProgram(program);
        gl.glDispatchCompute(1, 1, 1);
        gl.glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);
    }
    gl.glFinish();
}
BENCHMARK(BM_RawDispatchOneGroup);

// The shader's dispatch: index check, program, constant buffers, resource sections, dispatch.
void BM_ComputeShaderDispatchOneGroup(benchmark::State& state)
{
    ComputeBench bench;
    if (!bench.Ready())
    {
        state.SkipWithError("no GL compute device on a private X server");
        return;
    }
    for (auto _ : state)
        bench.Shader().Dispatch(0, 1, 1, 1);
    bench.Device().GetStateCache().gl.glFinish();
}
BENCHMARK(BM_ComputeShaderDispatchOneGroup);

// The anchor: 4 MiB stored into a storage buffer and read back with the driver's own calls.
void BM_RawBufferSubDataAndGetBufferSubData4MiB(benchmark::State& state)
{
    ComputeBench bench;
    if (!bench.Ready())
    {
        state.SkipWithError("no GL compute device on a private X server");
        return;
    }
    const GLEntryPoints& gl = bench.Device().GetStateCache().gl;
    const auto getBufferSubData = reinterpret_cast<PFNGLGETBUFFERSUBDATAPROC>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glGetBufferSubData")));
    std::vector<uint8_t> source(kTransferBytes, 3);
    std::vector<uint8_t> destination(kTransferBytes);
    GLuint buffer = 0;
    gl.glGenBuffers(1, &buffer);
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    gl.glBufferData(GL_SHADER_STORAGE_BUFFER, static_cast<GLsizeiptr>(kTransferBytes), nullptr, GL_DYNAMIC_DRAW);
    for (auto _ : state)
    {
        gl.glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, static_cast<GLsizeiptr>(kTransferBytes), source.data());
        getBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, static_cast<GLsizeiptr>(kTransferBytes), destination.data());
        benchmark::DoNotOptimize(destination.data());
    }
    gl.glDeleteBuffers(1, &buffer);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kTransferBytes) * 2);
}
BENCHMARK(BM_RawBufferSubDataAndGetBufferSubData4MiB)->Unit(benchmark::kMillisecond);

// The buffer's upload and read-back through the device.
void BM_ComputeBufferSetDataAndGetData4MiB(benchmark::State& state)
{
    ComputeBench bench;
    if (!bench.Ready())
    {
        state.SkipWithError("no GL compute device on a private X server");
        return;
    }
    std::vector<uint8_t> source(kTransferBytes, 3);
    std::vector<uint8_t> destination(kTransferBytes);
    for (auto _ : state)
    {
        bench.Buffer().SetData(source.data(), kTransferBytes);
        bench.Buffer().GetData(destination.data(), kTransferBytes);
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kTransferBytes) * 2);
}
BENCHMARK(BM_ComputeBufferSetDataAndGetData4MiB)->Unit(benchmark::kMillisecond);
} // namespace
