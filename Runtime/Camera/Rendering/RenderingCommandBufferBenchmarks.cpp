// Command buffers beside their anchors: recording global vectors beside appending the same bytes to
// a byte vector, and a prepared run of vectors and clears on the null device beside the same sheet
// and device calls made directly.
// goal BM_RenderingCommandBuffer_RecordSetGlobalVector <= 1.5 x BM_StdVector_AppendSetGlobalVectorBytes
// goal BM_RenderingCommandBuffer_PrepareExecuteVectorsAndClears <= 1.5 x BM_Direct_SheetVectorsAndDeviceClears

#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"

#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/Rendering/RenderingCommandBufferExecution.h"
#include "Runtime/Camera/Rendering/Testing/CameraRenderBench.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
constexpr int kVectorCount = 10000;
constexpr int kRunVectors = 1000;
constexpr int kRunClears = 100;
// User property names, so that every write goes to the global sheet.
constexpr int32_t kFirstName = 1;
constexpr int32_t kNameCount = 16;

void BM_RenderingCommandBuffer_RecordSetGlobalVector(benchmark::State& state)
{
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    const Vector4f value(1.0f, 2.0f, 3.0f, 4.0f);
    for (auto _ : state)
    {
        buffer->Clear();
        for (int i = 0; i < kVectorCount; ++i)
            buffer->SetGlobalVector(kFirstName + (i % kNameCount), value);
        benchmark::DoNotOptimize(buffer->GetStreamData());
    }
    state.counters["bytes"] = static_cast<double>(buffer->GetSizeInBytes());
    buffer->Release();
}
BENCHMARK(BM_RenderingCommandBuffer_RecordSetGlobalVector)->Unit(benchmark::kMicrosecond);

// The anchor: the same command number and record bytes appended to a byte vector kept between runs.
void BM_StdVector_AppendSetGlobalVectorBytes(benchmark::State& state)
{
    std::vector<uint8_t> bytes;
    const RenderCommandSetGlobalVector record = {kFirstName, {1.0f, 2.0f, 3.0f, 4.0f}};
    const int32_t number = kRenderCommandSetGlobalVector;
    for (auto _ : state)
    {
        bytes.clear();
        for (int i = 0; i < kVectorCount; ++i)
        {
            RenderCommandSetGlobalVector named = record;
            named.nameID = kFirstName + (i % kNameCount);
            const uint8_t* numberBytes = reinterpret_cast<const uint8_t*>(&number);
            bytes.insert(bytes.end(), numberBytes, numberBytes + sizeof(number));
            const uint8_t* recordBytes = reinterpret_cast<const uint8_t*>(&named);
            bytes.insert(bytes.end(), recordBytes, recordBytes + sizeof(named));
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_StdVector_AppendSetGlobalVectorBytes)->Unit(benchmark::kMicrosecond);

// heapAllocations: the most blocks a run held in the heaps once executed (its execution resources
// alive) beyond those held before, over runs after the first, counted outside the timed runs
// (goal 0: nothing allocated after the first run).
void BM_RenderingCommandBuffer_PrepareExecuteVectorsAndClears(benchmark::State& state)
{
    NullGfxDevice device;
    SetGfxDevice(&device);
    ShaderPassContext context(false);
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    const Vector4f value(1.0f, 2.0f, 3.0f, 4.0f);
    for (int i = 0; i < kRunVectors; ++i)
    {
        buffer->SetGlobalVector(kFirstName + (i % kNameCount), value);
        if (i % (kRunVectors / kRunClears) == 0)
            buffer->ClearRenderTarget(7, ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    }
    RenderNodeQueue queue(kMemTempAlloc);
    for (auto _ : state)
    {
        PrepareCommandBuffer(*buffer, context, queue);
        ExecuteCommandBuffer(*buffer, context, queue);
        buffer->ReleaseExecutionResources();
    }
    const double before = static_cast<double>(CountLiveHeapBlocks());
    double heapAllocations = 0;
    for (int run = 0; run < 8; ++run)
    {
        PrepareCommandBuffer(*buffer, context, queue);
        ExecuteCommandBuffer(*buffer, context, queue);
        heapAllocations = std::max(heapAllocations, static_cast<double>(CountLiveHeapBlocks()) - before);
        buffer->ReleaseExecutionResources();
    }
    state.counters["heapAllocations"] = heapAllocations;
    buffer->Release();
    SetGfxDevice(nullptr);
}
BENCHMARK(BM_RenderingCommandBuffer_PrepareExecuteVectorsAndClears)->Unit(benchmark::kMicrosecond);

// What a run costs whatever it holds: saving and restoring the device's matrices and targets.
void BM_RenderingCommandBuffer_PrepareExecuteOneVector(benchmark::State& state)
{
    NullGfxDevice device;
    SetGfxDevice(&device);
    ShaderPassContext context(false);
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    buffer->SetGlobalVector(kFirstName, Vector4f(1.0f, 2.0f, 3.0f, 4.0f));
    RenderNodeQueue queue(kMemTempAlloc);
    for (auto _ : state)
    {
        PrepareCommandBuffer(*buffer, context, queue);
        ExecuteCommandBuffer(*buffer, context, queue);
        buffer->ReleaseExecutionResources();
    }
    buffer->Release();
    SetGfxDevice(nullptr);
}
BENCHMARK(BM_RenderingCommandBuffer_PrepareExecuteOneVector)->Unit(benchmark::kMicrosecond);

// The anchor: the same sheet writes and device clears, called directly. The clears go through the
// installed device's interface, as every caller of the device makes them: a call on the local
// object's own type is resolved by the compiler and removed, as a clear the engine makes never is.
void BM_Direct_SheetVectorsAndDeviceClears(benchmark::State& state)
{
    NullGfxDevice device;
    SetGfxDevice(&device);
    GfxDevice& installed = *GetGfxDevice();
    ShaderPassContext context(false);
    const float value[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (auto _ : state)
    {
        for (int i = 0; i < kRunVectors; ++i)
        {
            context.globalProperties.SetVector(kFirstName + (i % kNameCount), value);
            if (i % (kRunVectors / kRunClears) == 0)
                installed.Clear(7, black, 1.0f, 0);
        }
        benchmark::ClobberMemory();
    }
    SetGfxDevice(nullptr);
}
BENCHMARK(BM_Direct_SheetVectorsAndDeviceClears)->Unit(benchmark::kMicrosecond);
} // namespace
