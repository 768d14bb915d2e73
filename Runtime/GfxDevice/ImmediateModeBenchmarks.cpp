// One immediate-mode vertex beside the copy of one 88-byte vertex into a 768-vertex buffer. The
// row fails unless every vertex it gave was drawn: a vertex the immediate mode dropped costs nothing.

// goal BM_ImmediateVertex <= 1.5 x BM_Memcpy88ByteVertex

#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/Testing/WritableBuffersDevice.h"
#include "Runtime/Mesh/DrawBuffersRange.h"
#include "Runtime/Mesh/DynamicGeometry.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The base immediate mode over the chunked dynamic geometry, in buffers of memory (the null
// device's take no writes, and the immediate mode drops the vertices of a chunk it cannot open);
// draws go nowhere but are counted.
class ImmediateBenchmarkDevice : public WritableBuffersDeviceOf<NullGfxDevice>
{
public:
    void ImmediateVertex(float x, float y, float z) override { GfxDevice::ImmediateVertex(x, y, z); }
    void ImmediateBegin(int type, const void* channels) override { GfxDevice::ImmediateBegin(type, channels); }
    void ImmediateEnd() override { GfxDevice::ImmediateEnd(); }
    void DrawBuffers(GfxBuffer*, const VertexStream*, int, const DrawBuffersRange* ranges, int rangeCount,
                     VertexDeclaration*, const void*) override
    {
        for (int i = 0; i < rangeCount; ++i)
            drawnVertices += ranges[i].vertexCount;
    }
    int64_t drawnVertices = 0;
};

// The immediate mode's chunk, in vertices.
constexpr int64_t kImmediateChunkVertices = 768;
// Vertices of one primitive before its frame ends, as a frame's drawing would (100 whole chunks):
// within one frame every chunk is a buffer of its own, and the row's millions of vertices would
// never give theirs back.
constexpr int64_t kVerticesPerFrame = 100 * kImmediateChunkVertices;

void BM_ImmediateVertex(benchmark::State& state)
{
    ImmediateBenchmarkDevice device;
    device.ImmediateBegin(kPrimitiveTriangles, nullptr);
    float x = 0.0f;
    int64_t inFrame = 0;
    for (auto _ : state)
    {
        device.ImmediateVertex(x, 1.0f, 2.0f);
        x += 1.0f;
        if (++inFrame == kVerticesPerFrame)
        {
            device.ImmediateEnd();
            device.EndDynamicGeometryFrame(static_cast<int>(AdvanceMainThreadGeometryFrame()));
            device.ImmediateBegin(kPrimitiveTriangles, nullptr);
            inFrame = 0;
        }
    }
    device.ImmediateEnd();
    state.SetItemsProcessed(state.iterations());
    // Every chunk is drawn but a last one too short for a triangle (the frames fill whole chunks).
    const int64_t given = static_cast<int64_t>(state.iterations());
    const int64_t tail = given % kVerticesPerFrame % kImmediateChunkVertices;
    const int64_t drawable = tail < 3 ? given - tail : given;
    if (device.drawnVertices != drawable)
    {
        const std::string message = "the immediate mode drew " + std::to_string(device.drawnVertices) + " of the " +
                                    std::to_string(drawable) + " vertices it was given";
        state.SkipWithError(message.c_str());
    }
}
BENCHMARK(BM_ImmediateVertex);

// The anchor: copying one 88-byte vertex into a 768-vertex buffer, wrapping at its end.
void BM_Memcpy88ByteVertex(benchmark::State& state)
{
    std::vector<unsigned char> chunk(768 * 88);
    unsigned char vertex[88] = {};
    size_t offset = 0;
    float x = 0.0f;
    for (auto _ : state)
    {
        memcpy(vertex, &x, sizeof(x));
        memcpy(chunk.data() + offset, vertex, sizeof(vertex));
        benchmark::ClobberMemory();
        offset = offset + 88 == chunk.size() ? 0 : offset + 88;
        x += 1.0f;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Memcpy88ByteVertex);
} // namespace
