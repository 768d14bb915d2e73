#include "Runtime/Shaders/Asset/Material.h"

#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientCreation.h"
#include "Runtime/GfxDevice/Threaded/GfxDisplayList.h"
#include "Runtime/Shaders/Asset/Testing/TwoStagePass.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// A material whose record is built, as renderers find it once the first draw built it. The shader
// is only recorded, never resolved, so the object table is not needed.
struct BuiltMaterial
{
    Shader shader{kMemBaseObject, kCreateUnregistered};
    Material material{kMemBaseObject, kCreateUnregistered};

    BuiltMaterial()
    {
        material.GetShaderKeywordSet();
        SharedMaterialData* data = material.GetSharedMaterialData();
        data->shader = &shader;
        data->SetPropertiesBuilt(true);
        data->SetStateHashesDirty(false);
    }
};

// Renderers take a reference for each draw and drop it when the draw is done: an atomic increment
// and decrement, with no allocation.
void BM_Material_AcquireAndReleaseSharedData(benchmark::State& state)
{
    BuiltMaterial built;
    for (auto _ : state)
    {
        SharedMaterialData* data = built.material.AcquireSharedMaterialData();
        benchmark::DoNotOptimize(data);
        data->Release();
    }
}
BENCHMARK(BM_Material_AcquireAndReleaseSharedData);

// The anchor: a copy and a reset of a shared pointer. The player always runs other threads, and
// the standard library counts without atomics while a process has only one: a thread has run
// first, so that the anchor pays what it pays in the player.
void BM_StdSharedPtr_CopyAndReset(benchmark::State& state)
{
    std::thread([] {}).join();
    std::shared_ptr<int> owner = std::make_shared<int>(1);
    for (auto _ : state)
    {
        std::shared_ptr<int> copy = owner;
        benchmark::DoNotOptimize(copy);
        copy.reset();
    }
}
BENCHMARK(BM_StdSharedPtr_CopyAndReset);
} // namespace

namespace
{
// A pass applied once through a record's cache on a device client without thread, whose worker
// plays lists on the calling thread in front of its own null device, as the player's client does:
// what it recorded is what each hit replays. The state objects are made through the client, under
// a key of the record's own, so that the recorded commands carry the client's records.
struct CachedPassScene
{
    CachedPassScene() : data(SharedMaterialData::Create())
    {
        InstallGfxDeviceClientFactory();
        client = dynamic_cast<GfxDeviceClient*>(CreateGfxDeviceClient(kGfxRendererNull, 0));
        if (client == nullptr || client->GetWorker() == nullptr)
            return;
        SetGfxDevice(client);
        data->stateHash = kClientStateKey;
        scene.pass->state.PrepareStateObjects(kClientStateKey, nullptr, nullptr);
        data->ApplyPass(scene.context, nullptr, *scene.pass, 0, true, nullptr, nullptr);
        PassCacheRecord& record = data->GetPassCache().FindOrAddRecord(scene.pass);
        if ((record.order[0] & PassCacheRecord::kValidSlot) != 0)
            recording = record.slots[record.order[0] & 0x7F].captured;
    }
    ~CachedPassScene()
    {
        data->Release();
        SetGfxDevice(&scene.device);
        if (client != nullptr)
            ZANTH_DELETE(client, kMemGfxDevice);
        SetRealGfxDevice(&scene.device);
        SetGfxDeviceClientFactory(nullptr);
    }

    static constexpr uint32_t kClientStateKey = 1;
    PassBenchmarkScenes::TwoStagePass scene;
    GfxDeviceClient* client = nullptr;
    SharedMaterialData* data;
    GfxDisplayList* recording = nullptr;
};

// A hit: the record found, its recording played with the current global values.
void BM_SharedMaterialData_ApplyPassCacheHit(benchmark::State& state)
{
    CachedPassScene cached;
    if (cached.recording == nullptr)
    {
        state.SkipWithError("the client made no recording");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(
            cached.data->ApplyPass(cached.scene.context, nullptr, *cached.scene.pass, 0, true, nullptr, nullptr));
    state.counters["recordedBytes"] = cached.recording->GetCommandSize();
}
BENCHMARK(BM_SharedMaterialData_ApplyPassCacheHit);

// The anchor: a copy of the recorded bytes.
void BM_Memcpy_RecordedPassBytes(benchmark::State& state)
{
    CachedPassScene cached;
    if (cached.recording == nullptr)
    {
        state.SkipWithError("the client made no recording");
        return;
    }
    std::vector<uint8_t> copy(cached.recording->GetCommandSize());
    for (auto _ : state)
    {
        memcpy(copy.data(), cached.recording->GetCommands(), copy.size());
        benchmark::ClobberMemory();
    }
    state.counters["recordedBytes"] = static_cast<double>(copy.size());
}
BENCHMARK(BM_Memcpy_RecordedPassBytes);
} // namespace
