// A mesh's upload of 65,536 vertices (position, normal, uv0: 32 bytes each) to the OpenGL device on
// the software rasteriser beside glBufferData of the same bytes. Xlib's macros come last.
// goal BM_MeshUpdateGPUBuffers <= 1.5 x BM_RawGLBufferData_MeshVertexBytes

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mesh/Asset/Testing/BenchmarkMesh.h"

#include <benchmark/benchmark.h>

#include "Runtime/GfxDevice/opengles/Testing/PrivateServerGLDevice.h"

#include <GL/glx.h>

#include <cstring>
#include <vector>

namespace
{
// The anchor: the same bytes into one GL buffer straight through the driver.
void BM_RawGLBufferData_MeshVertexBytes(benchmark::State& state)
{
    PrivateServerGLDevice setup(true);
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
    PrivateServerGLDevice setup(true);
    if (setup.Device() == nullptr)
    {
        state.SkipWithError("no GL device on a private X server");
        return;
    }
    BenchmarkMesh mesh;
    mesh->UpdateGPUBuffers();
    for (auto _ : state)
    {
        mesh->MarkDataDirty(kBenchmarkMeshChannels, false);
        mesh->UpdateGPUBuffers();
        glFinish();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * mesh->GetVertexData().GetDataSize());
    mesh->ReleaseGPUBuffers();
}
BENCHMARK(BM_MeshUpdateGPUBuffers);
} // namespace
