// The mesh's two bulk paths beside their anchors: the copy-on-write copy of 65,536 vertices
// (position, normal, uv0: 32 bytes each) beside memcpy of the same bytes, and their upload to the
// OpenGL device on the software rasteriser beside glBufferData of the same bytes.
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mesh/Asset/Mesh.h"

#include <benchmark/benchmark.h>

// Xlib's macros last.
#include "Runtime/GfxDevice/opengles/Testing/PrivateServerGLDevice.h"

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
        mesh->MarkDataDirty(kChannels, false);
        mesh->UpdateGPUBuffers();
        glFinish();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * mesh->GetVertexData().GetDataSize());
    mesh->ReleaseGPUBuffers();
}
BENCHMARK(BM_MeshUpdateGPUBuffers);
} // namespace
