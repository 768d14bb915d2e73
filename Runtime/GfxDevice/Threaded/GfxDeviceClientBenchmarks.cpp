// The device client's paths beside their anchors: small commands through the threaded client
// beside a queue guarded by a mutex and a condition variable; 64 MiB of texture data through the
// ring beside memcpy; the client without thread beside calling the device itself.

// goal BM_ThreadedClient_SmallCommands <= 1.5 x BM_MutexConditionQueue_SmallCommands
// goal BM_ThreadedClient_TextureData64MiB <= 1.5 x BM_Memcpy_TextureData64MiB
// goal BM_DirectClient_SmallCommands <= 1.5 x BM_Device_SmallCommands

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientCreation.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace
{
const int kCommandsPerIteration = 1 << 16;
const uint32_t kTextureBytes = 64u << 20;

// A device that only sums what it is given, so that the benchmarks measure the paths to it.
class SummingDevice : public NullGfxDevice
{
public:
    void SetViewport(const GfxRectInt& rect) override { m_Sum += static_cast<uint64_t>(rect.x + rect.width); }
    void UploadTexture2D(TextureID, int, const uint8_t* data, int size, int, int, int, int, uint32_t, int,
                         int) override
    {
        m_Sum += data != nullptr && size > 0 ? data[size - 1] : 0;
    }
    uint64_t m_Sum = 0;
};

GfxDevice* MakeSummingDevice(int)
{
    void* storage = AllocateOrEndProcess(sizeof(SummingDevice), alignof(SummingDevice), kMemGfxDevice, __FILE__,
                                         __LINE__);
    return new (storage) SummingDevice();
}

GfxDeviceClient* CreateBenchmarkClient(bool threaded)
{
    SetOpenGLDeviceFactory(&MakeSummingDevice);
    InstallGfxDeviceClientFactory();
    return static_cast<GfxDeviceClient*>(
        CreateGfxDeviceClient(kGfxRendererOpenGLCore, threaded ? kGfxCreateThreaded : 0));
}

void DestroyBenchmarkClient(GfxDeviceClient* client)
{
    ZANTH_DELETE(client, kMemGfxDevice);
    SetGfxDeviceClientFactory(nullptr);
    SetOpenGLDeviceFactory(nullptr);
}

struct QueuedViewport
{
    uint32_t command;
    GfxRectInt rect;
};
} // namespace

static void BM_ThreadedClient_SmallCommands(benchmark::State& state)
{
    GfxDeviceClient* client = CreateBenchmarkClient(true);
    int serial = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kCommandsPerIteration; ++i)
        {
            client->SetViewport(GfxRectInt{serial++, 0, i, 1});
            // A scene publishes with its draws; here every 1024 commands.
            if ((i & 1023) == 1023)
                client->GetCurrentStream()->FlushWrite();
        }
    }
    client->FinishRendering();
    state.SetItemsProcessed(state.iterations() * kCommandsPerIteration);
    DestroyBenchmarkClient(client);
}
BENCHMARK(BM_ThreadedClient_SmallCommands)->Iterations(160)->UseRealTime();

static void BM_MutexConditionQueue_SmallCommands(benchmark::State& state)
{
    SummingDevice device;
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<QueuedViewport> queue;
    bool done = false;
    std::thread consumer([&] {
        for (;;)
        {
            std::unique_lock<std::mutex> lock(mutex);
            ready.wait(lock, [&] { return done || !queue.empty(); });
            if (queue.empty())
                return;
            const QueuedViewport command = queue.front();
            queue.pop_front();
            lock.unlock();
            device.SetViewport(command.rect);
        }
    });
    int serial = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kCommandsPerIteration; ++i)
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                queue.push_back(QueuedViewport{10027, GfxRectInt{serial++, 0, i, 1}});
            }
            ready.notify_one();
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    ready.notify_one();
    consumer.join();
    benchmark::DoNotOptimize(device.m_Sum);
    state.SetItemsProcessed(state.iterations() * kCommandsPerIteration);
}
BENCHMARK(BM_MutexConditionQueue_SmallCommands)->Iterations(160)->UseRealTime();

static void BM_ThreadedClient_TextureData64MiB(benchmark::State& state)
{
    GfxDeviceClient* client = CreateBenchmarkClient(true);
    std::vector<uint8_t> pixels(kTextureBytes, 7);
    // One upload first: the ring and the render thread's block are touched once, as the memcpy
    // anchor's destination is.
    client->UploadTexture2D(11, 2, pixels.data(), static_cast<int>(kTextureBytes), 4096, 4096, 4, 1, 0, 0, 0);
    client->FinishRendering();
    for (auto _ : state)
    {
        client->UploadTexture2D(11, 2, pixels.data(), static_cast<int>(kTextureBytes), 4096, 4096, 4, 1, 0, 0, 0);
        client->FinishRendering();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kTextureBytes));
    DestroyBenchmarkClient(client);
}
BENCHMARK(BM_ThreadedClient_TextureData64MiB)->UseRealTime()->Unit(benchmark::kMillisecond);

static void BM_Memcpy_TextureData64MiB(benchmark::State& state)
{
    std::vector<uint8_t> pixels(kTextureBytes, 7);
    std::vector<uint8_t> destination(kTextureBytes, 0);
    for (auto _ : state)
    {
        memcpy(destination.data(), pixels.data(), kTextureBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kTextureBytes));
}
BENCHMARK(BM_Memcpy_TextureData64MiB)->UseRealTime()->Unit(benchmark::kMillisecond);

static void BM_DirectClient_SmallCommands(benchmark::State& state)
{
    GfxDeviceClient* client = CreateBenchmarkClient(false);
    GfxDevice* device = client;
    int serial = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kCommandsPerIteration; ++i)
            device->SetViewport(GfxRectInt{serial++, 0, i, 1});
    }
    state.SetItemsProcessed(state.iterations() * kCommandsPerIteration);
    DestroyBenchmarkClient(client);
}
BENCHMARK(BM_DirectClient_SmallCommands);

static void BM_Device_SmallCommands(benchmark::State& state)
{
    SummingDevice summing;
    GfxDevice* device = &summing;
    benchmark::DoNotOptimize(device);
    int serial = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kCommandsPerIteration; ++i)
            device->SetViewport(GfxRectInt{serial++, 0, i, 1});
    }
    benchmark::DoNotOptimize(summing.m_Sum);
    state.SetItemsProcessed(state.iterations() * kCommandsPerIteration);
}
BENCHMARK(BM_Device_SmallCommands);
