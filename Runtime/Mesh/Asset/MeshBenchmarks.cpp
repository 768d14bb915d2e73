// The mesh's two bulk paths beside their anchors: the copy-on-write copy of 65,536 vertices
// (position, normal, uv0: 32 bytes each) beside memcpy of the same bytes, and their upload to the
// OpenGL device on the software rasteriser beside glBufferData of the same bytes.
#include "Runtime/Player/Linux/X11/Testing/XvfbTestSupport.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Testing/GLXTestWindow.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <benchmark/benchmark.h>

#include <GL/glx.h>

#include <cstring>
#include <vector>

namespace
{
const uint32_t kVertices = 65536;
const uint32_t kChannels = (1u << kVertexChannelVertex) | (1u << kVertexChannelNormal) | (1u << kVertexChannelTexCoord0);

// A mesh (not registered) whose vertex bytes are filled with a pattern.
class BenchmarkMesh
{
public:
    BenchmarkMesh() : m_Mesh(ZANTH_NEW(Mesh, kMemBaseObject)(kMemBaseObject, kCreateUnregistered))
    {
        m_Mesh->ResizeVertices(kVertices, kChannels);
        uint8_t* bytes = const_cast<uint8_t*>(m_Mesh->GetVertexData().GetData());
        for (uint32_t i = 0; i < m_Mesh->GetVertexData().GetDataSize(); ++i)
            bytes[i] = static_cast<uint8_t>(i * 31u);
    }
    ~BenchmarkMesh()
    {
        m_Mesh->PrepareForDestruction();
        ZANTH_DELETE(m_Mesh, kMemBaseObject);
    }
    Mesh& operator*() const { return *m_Mesh; }
    Mesh* operator->() const { return m_Mesh; }

private:
    Mesh* m_Mesh;
};

void BM_MeshUnshareData(benchmark::State& state)
{
    BenchmarkMesh mesh;
    for (auto _ : state)
    {
        // A holder (draw data) keeps the record, so the mesh makes its own copy.
        SharedMeshData* held = mesh->AcquireSharedData();
        mesh->UnshareData();
        held->Release();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * mesh->GetVertexData().GetDataSize());
}
BENCHMARK(BM_MeshUnshareData);

void BM_Memcpy_MeshVertexBytes(benchmark::State& state)
{
    BenchmarkMesh mesh;
    const uint32_t size = mesh->GetVertexData().GetDataSize();
    std::vector<uint8_t> destination(size);
    for (auto _ : state)
    {
        memcpy(destination.data(), mesh->GetVertexData().GetData(), size);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_Memcpy_MeshVertexBytes);

bool NoGLXExtensions(const char*)
{
    return false;
}

// A 4.5 core device on a private server's window, the main device for as long as one run.
class UploadBenchmarkDevice
{
public:
    UploadBenchmarkDevice()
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
        options.hasGLXExtension = &NoGLXExtensions;
        options.drmDeviceFolder = "/nonexistent";
        QuietConsole quiet;
        m_Device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLCore, options));
        SetGfxDevice(m_Device);
    }
    ~UploadBenchmarkDevice()
    {
        SetGfxDevice(nullptr);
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

// The anchor: the same bytes into one GL buffer straight through the driver.
void BM_RawGLBufferData_MeshVertexBytes(benchmark::State& state)
{
    UploadBenchmarkDevice setup;
    if (setup.Device() == nullptr)
    {
        state.SkipWithError("no GL device on a private X server");
        return;
    }
    BenchmarkMesh mesh;
    const GLEntryPoints& gl = setup.Device()->GetStateCache().gl;
    GLuint buffer = 0;
    gl.glGenBuffers(1, &buffer);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const uint32_t size = mesh->GetVertexData().GetDataSize();
    for (auto _ : state)
    {
        gl.glBufferData(GL_ARRAY_BUFFER, size, mesh->GetVertexData().GetData(), GL_STATIC_DRAW);
        glFinish();
    }
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glDeleteBuffers(1, &buffer);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_RawGLBufferData_MeshVertexBytes);

void BM_MeshUpdateGPUBuffers(benchmark::State& state)
{
    UploadBenchmarkDevice setup;
    if (setup.Device() == nullptr)
    {
        state.SkipWithError("no GL device on a private X server");
        return;
    }
    BenchmarkMesh mesh;
    mesh->UpdateGPUBuffers();
    for (auto _ : state)
    {
        mesh->MarkDataDirty(kChannels, false);
        mesh->UpdateGPUBuffers();
        glFinish();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * mesh->GetVertexData().GetDataSize());
    mesh->ReleaseGPUBuffers();
}
BENCHMARK(BM_MeshUpdateGPUBuffers);
} // namespace
