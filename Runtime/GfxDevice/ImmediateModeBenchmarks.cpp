// goal BM_ImmediateVertex <= 1.5 x BM_Memcpy88ByteVertex

#include "Runtime/GfxDevice/NullGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
// The base immediate mode over the chunked dynamic geometry; draws go nowhere.
class ImmediateBenchmarkDevice : public NullGfxDevice
{
public:
    void ImmediateVertex(float x, float y, float z) override { GfxDevice::ImmediateVertex(x, y, z); }
    void ImmediateBegin(int type, const void* channels) override { GfxDevice::ImmediateBegin(type, channels); }
    void ImmediateEnd() override { GfxDevice::ImmediateEnd(); }
};

void BM_ImmediateVertex(benchmark::State& state)
{
    ImmediateBenchmarkDevice device;
    device.ImmediateBegin(kPrimitiveTriangles, nullptr);
    float x = 0.0f;
    for (auto _ : state)
    {
        device.ImmediateVertex(x, 1.0f, 2.0f);
        x += 1.0f;
    }
    device.ImmediateEnd();
    state.SetItemsProcessed(state.iterations());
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
