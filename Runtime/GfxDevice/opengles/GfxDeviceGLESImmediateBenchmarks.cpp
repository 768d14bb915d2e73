// A frame of 10,000 immediate-mode quads on the OpenGL device (the transient geometry in append
// mode, range-mapped chunks) beside the GL calls a hand-written renderer makes for the same frame:
// one range map of the 88-byte vertices and one of their triangle indices, two copies, one
// glDrawElements (goal: within 1.3 times, and no allocation once warm). Both end the frame with a
// present and glFinish, on the software rasteriser of a private X server; the quads are smaller
// than a pixel, so the rasteriser's share stays small. Both count the red pixels of one frame: the
// same picture.

// goal BM_ImmediateQuads10000PerFrame <= 1.3 x BM_RawMapCopyAndOneDrawOf10000Quads

#include "Runtime/Platform/Linux/X11/Testing/XvfbTestSupport.h"

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ImmediateModeData.h"
#include "Runtime/GfxDevice/opengles/Objects/GLDeviceCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Testing/GLXTestWindow.h"
#include "Runtime/GfxDevice/opengles/Testing/RedTriangleProgram.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/DynamicGeometry.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Testing/PreparedValuesWriter.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <benchmark/benchmark.h>

#include <GL/glx.h>

#include <cstring>
#include <vector>

namespace
{
constexpr int kFrameQuads = 10000;
constexpr int kFrameVertices = 4 * kFrameQuads;
constexpr int kFrameIndices = 6 * kFrameQuads;

bool NoGLXExtensionsForImmediate(const char*)
{
    return false;
}

// The corners of quad q: a square of a third of a pixel on a 100 x 100 grid over the view, so some
// pixels stay clear.
void QuadCorner(int q, int corner, float out[3])
{
    const float x = -1.0f + 0.02f * static_cast<float>(q % 100);
    const float y = -1.0f + 0.02f * static_cast<float>(q / 100);
    const float size = 0.01f;
    out[0] = x + (corner == 1 || corner == 2 ? size : 0.0f);
    out[1] = y + (corner >= 2 ? size : 0.0f);
    out[2] = 0.0f;
}

// How many pixels of the 64 x 64 back buffer are red: both benchmarks must draw the same picture.
int CountRedPixels(const GLEntryPoints& gl)
{
    std::vector<uint8_t> pixels(64 * 64 * 4);
    gl.glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    int red = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        red += pixels[i] == 255 && pixels[i + 1] == 0 ? 1 : 0;
    return red;
}

uint64_t CountLiveAllocations()
{
    MemoryManager& manager = GetMemoryManager();
    uint64_t count = 0;
    for (int i = 0; i < manager.GetAllocatorCount(); ++i)
        if (BaseAllocator* allocator = manager.GetAllocator(i))
            count += allocator->GetNumberOfAllocations();
    return count;
}

// A 4.5 core device on a private server's 64 x 64 window with the red-triangle program bound and
// identity matrices, for as long as one benchmark run.
class ImmediateTarget
{
public:
    ImmediateTarget()
    {
        if (!m_Server.Available())
            return;
        m_Display = m_Server.Open();
        if (m_Display == nullptr)
            return;
        if (!m_Window.Open(m_Display, false) || m_Window.MakeCoreMaster(4, 5, false) == nullptr)
            return;
        InitializeFastPropertyNames();
        CreateTextureIdMap();
        GLDetectionOptions options = {};
        options.hasGLXExtension = &NoGLXExtensionsForImmediate;
        options.drmDeviceFolder = "/nonexistent";
        QuietConsole quiet;
        m_Device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLCore, options));
        if (m_Device == nullptr)
            return;
        m_Program = m_Device->CreateGpuProgram(kRedTriangleProgramType, reinterpret_cast<const uint8_t*>(kRedTriangleSource),
                                               strlen(kRedTriangleSource), m_Output);
        if (m_Program == nullptr || !m_Program->IsSupported())
            return;
        PreparedValuesWriter values;
        values.EndList();
        for (int i = 0; i < m_Output.parameters->GetConstantBufferCount(); ++i)
            values.EndList();
        values.Textures({}).EndBuffers();
        m_Device->BindPassPrograms(m_Program, m_Output.parameters, values.Data(), values.Size());
        GfxRasterState noCulling;
        noCulling.cullMode = 0;
        m_Device->SetRasterState(m_Device->CreateRasterState(noCulling));
        m_Device->SetViewport(GfxRectInt{0, 0, 64, 64});
        m_Device->SetViewMatrix(Matrix4x4f::kIdentity);
        m_Device->SetProjectionMatrix(Matrix4x4f::kIdentity);
        m_Device->SetWorldMatrix(Matrix4x4f::kIdentity);
        m_Ready = m_Device->GetStateCache().GetDeviceCaps()->useMappedDynamicBuffers;
    }
    ~ImmediateTarget()
    {
        if (m_Device != nullptr)
        {
            m_Device->DestroyDynamicGeometry();
            if (m_Program != nullptr)
                m_Device->DestroyGpuProgram(m_Program);
            ZANTH_DELETE(m_Device, kMemGfxDevice);
        }
        DestroyNativeTextureMap();
        if (m_Display == nullptr)
            return;
        m_Window.Close();
        SetCurrentGLContextLevel(kGLContextLevelMaximum);
        XCloseDisplay(m_Display);
    }
    // Null unless the device draws in append mode.
    GfxDeviceGLES* Device() const { return m_Ready ? m_Device : nullptr; }

private:
    XvfbServer m_Server;
    Display* m_Display = nullptr;
    GLXTestWindow m_Window;
    GfxDeviceGLES* m_Device = nullptr;
    GpuProgramCreateOutput m_Output;
    GpuProgram* m_Program = nullptr;
    bool m_Ready = false;
};

void DrawImmediateQuads(GfxDeviceGLES& device)
{
    device.ImmediateBegin(kPrimitiveQuads, nullptr);
    for (int q = 0; q < kFrameQuads; ++q)
    {
        for (int corner = 0; corner < 4; ++corner)
        {
            float position[3];
            QuadCorner(q, corner, position);
            device.ImmediateVertex(position[0], position[1], position[2]);
        }
    }
    device.ImmediateEnd();
}

void ImmediateFrame(GfxDeviceGLES& device)
{
    DrawImmediateQuads(device);
    device.EndDynamicGeometryFrame(static_cast<int>(AdvanceMainThreadGeometryFrame()));
    // The frame ends as a player's does: presenting lets the buffer pool know which buffers the
    // GPU is done with.
    device.PresentFrame();
    device.GetStateCache().gl.glFinish();
}

void BM_ImmediateQuads10000PerFrame(benchmark::State& state)
{
    ImmediateTarget target;
    GfxDeviceGLES* device = target.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no GL device mapping buffer ranges on a private X server");
        return;
    }
    // Warm: the chunks grow to what a frame needs.
    for (int i = 0; i < 4; ++i)
        ImmediateFrame(*device);
    DrawImmediateQuads(*device);
    state.counters["redPixels"] = CountRedPixels(device->GetStateCache().gl);
    ImmediateFrame(*device);
    const uint64_t before = CountLiveAllocations();
    for (auto _ : state)
        ImmediateFrame(*device);
    state.counters["allocations"] = static_cast<double>(CountLiveAllocations() - before);
    state.SetItemsProcessed(state.iterations() * kFrameQuads);
}
BENCHMARK(BM_ImmediateQuads10000PerFrame)->Unit(benchmark::kMillisecond);

// The anchor: the same 88-byte vertices and their triangle indices, each copied into a range of
// its own buffer mapped unsynchronised (the buffers are orphaned at the start of each frame), one
// vertex array bound once, one draw.
void BM_RawMapCopyAndOneDrawOf10000Quads(benchmark::State& state)
{
    ImmediateTarget target;
    GfxDeviceGLES* device = target.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no GL device mapping buffer ranges on a private X server");
        return;
    }
    // One device frame first: the program's matrix then holds the identity the anchor draws with.
    ImmediateFrame(*device);
    const GLEntryPoints& gl = device->GetStateCache().gl;
    std::vector<ImmediateVertexData> vertices(kFrameVertices);
    for (int q = 0; q < kFrameQuads; ++q)
    {
        for (int corner = 0; corner < 4; ++corner)
        {
            ImmediateVertexData& vertex = vertices[4 * q + corner];
            memset(&vertex, 0, sizeof(vertex));
            QuadCorner(q, corner, vertex.position);
        }
    }
    std::vector<uint16_t> indices(kFrameIndices);
    for (int q = 0; q < kFrameQuads; ++q)
    {
        const uint16_t first = static_cast<uint16_t>(4 * q);
        const uint16_t quad[6] = {first, static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 2),
                                  first, static_cast<uint16_t>(first + 2), static_cast<uint16_t>(first + 3)};
        memcpy(&indices[6 * q], quad, sizeof(quad));
    }
    const GLsizeiptr vertexBytes = static_cast<GLsizeiptr>(vertices.size() * sizeof(ImmediateVertexData));
    const GLsizeiptr indexBytes = static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t));
    GLuint arrays = 0;
    GLuint buffers[2] = {};
    gl.glGenVertexArrays(1, &arrays);
    gl.glBindVertexArray(arrays);
    gl.glGenBuffers(2, buffers);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.glBufferData(GL_ARRAY_BUFFER, vertexBytes, nullptr, GL_STREAM_DRAW);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, indexBytes, nullptr, GL_STREAM_DRAW);
    gl.glEnableVertexAttribArray(0);
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ImmediateVertexData), nullptr);
    const GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
    auto frame = [&]() {
        void* vertexMemory = gl.glMapBufferRange(GL_ARRAY_BUFFER, 0, vertexBytes, access);
        memcpy(vertexMemory, vertices.data(), static_cast<size_t>(vertexBytes));
        gl.glUnmapBuffer(GL_ARRAY_BUFFER);
        void* indexMemory = gl.glMapBufferRange(GL_ELEMENT_ARRAY_BUFFER, 0, indexBytes, access);
        memcpy(indexMemory, indices.data(), static_cast<size_t>(indexBytes));
        gl.glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER);
        gl.glDrawElements(GL_TRIANGLES, kFrameIndices, GL_UNSIGNED_SHORT, nullptr);
        device->PresentFrame();
        gl.glFinish();
    };
    for (int i = 0; i < 4; ++i)
        frame();
    gl.glDrawElements(GL_TRIANGLES, kFrameIndices, GL_UNSIGNED_SHORT, nullptr);
    state.counters["redPixels"] = CountRedPixels(gl);
    const uint64_t before = CountLiveAllocations();
    for (auto _ : state)
        frame();
    state.counters["allocations"] = static_cast<double>(CountLiveAllocations() - before);
    state.SetItemsProcessed(state.iterations() * kFrameQuads);
    gl.glBindVertexArray(0);
    gl.glDeleteBuffers(2, buffers);
    gl.glDeleteVertexArrays(1, &arrays);
}
BENCHMARK(BM_RawMapCopyAndOneDrawOf10000Quads)->Unit(benchmark::kMillisecond);
} // namespace
