// goal BM_Material_AcquireAndReleaseSharedData <= 1.5 x BM_StdSharedPtr_CopyAndReset
// goal BM_SharedMaterialData_ApplyPassCacheHit <= 1.5 x BM_PlainReplay_RecordedPassBytes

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
#include <unordered_map>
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

// The same work written plainly, over the very bytes the client recorded: the pass's entry found
// in a hash map, then each command read in turn and handed to a device through a virtual call, a
// client state record exchanged for the device's own state on the way, until the list's end.
// The layout read here is the recording's: a 32-bit id, then the shaders' six programs and six
// tables with a size word and a 4-aligned block for each table; or a state record's address (the
// stencil's with its 32-bit reference).
struct PlainReplayDevice
{
    virtual ~PlainReplayDevice() = default;
    virtual void SetShaders(const void* const programs[6], const void* const tables[6], const uint8_t* const values[6]) = 0;
    virtual void SetBlendState(const void* state) = 0;
    virtual void SetDepthState(const void* state) = 0;
    virtual void SetRasterState(const void* state) = 0;
    virtual void SetStencilState(const void* state, int32_t reference) = 0;
};

struct PlainNullReplayDevice final : PlainReplayDevice
{
    void SetShaders(const void* const programs[6], const void* const[6], const uint8_t* const[6]) override
    {
        benchmark::DoNotOptimize(programs[0]);
    }
    void SetBlendState(const void* state) override { benchmark::DoNotOptimize(state); }
    void SetDepthState(const void* state) override { benchmark::DoNotOptimize(state); }
    void SetRasterState(const void* state) override { benchmark::DoNotOptimize(state); }
    void SetStencilState(const void* state, int32_t reference) override
    {
        benchmark::DoNotOptimize(state);
        benchmark::DoNotOptimize(reference);
    }
};

// A client state record begins with the address of the device's state.
const void* PlainDeviceState(const uint8_t* at)
{
    const void* const* record;
    memcpy(&record, at, sizeof(record));
    return record != nullptr ? *record : nullptr;
}

// Commands run; 0 when the bytes hold one the plain replay does not know.
int PlainReplay(const uint8_t* bytes, size_t size, PlainReplayDevice& device)
{
    enum : uint32_t
    {
        kBlend = 10013,
        kDepth = 10014,
        kStencil = 10015,
        kRaster = 10016,
        kShaders = 10036,
        kEnd = 10120
    };
    int commands = 0;
    size_t at = 0;
    while (at + 4 <= size)
    {
        uint32_t id;
        memcpy(&id, bytes + at, 4);
        at += 4;
        ++commands;
        switch (id)
        {
        case kShaders:
        {
            const void* programs[6];
            const void* tables[6];
            const uint8_t* values[6];
            memcpy(programs, bytes + at, sizeof(programs));
            memcpy(tables, bytes + at + sizeof(programs), sizeof(tables));
            at += sizeof(programs) + sizeof(tables);
            for (int stage = 0; stage < 6; ++stage)
            {
                values[stage] = nullptr;
                if (programs[stage] == nullptr)
                    continue;
                uint32_t valueSize;
                memcpy(&valueSize, bytes + at, 4);
                values[stage] = tables[stage] != nullptr ? bytes + at + 4 : nullptr;
                at += 4 + ((valueSize + 3u) & ~3u);
            }
            device.SetShaders(programs, tables, values);
            break;
        }
        case kBlend:
            device.SetBlendState(PlainDeviceState(bytes + at));
            at += sizeof(void*);
            break;
        case kDepth:
            device.SetDepthState(PlainDeviceState(bytes + at));
            at += sizeof(void*);
            break;
        case kRaster:
            device.SetRasterState(PlainDeviceState(bytes + at));
            at += sizeof(void*);
            break;
        case kStencil:
        {
            int32_t reference;
            memcpy(&reference, bytes + at + sizeof(void*), 4);
            device.SetStencilState(PlainDeviceState(bytes + at), reference);
            at += sizeof(void*) + 4;
            break;
        }
        case kEnd:
            return at == size ? commands : 0;
        default:
            return 0;
        }
    }
    return 0;
}

void BM_PlainReplay_RecordedPassBytes(benchmark::State& state)
{
    CachedPassScene cached;
    if (cached.recording == nullptr)
    {
        state.SkipWithError("the client made no recording");
        return;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(cached.recording->GetCommands());
    const size_t size = cached.recording->GetCommandSize();
    PlainNullReplayDevice concrete;
    PlainReplayDevice* device = &concrete;
    benchmark::DoNotOptimize(device);
    std::unordered_map<const void*, const uint8_t*> recordings{{cached.scene.pass, bytes}};
    const void* pass = cached.scene.pass;
    int commands = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(pass);
        commands = PlainReplay(recordings.find(pass)->second, size, *device);
        benchmark::DoNotOptimize(commands);
    }
    if (commands == 0)
        state.SkipWithError("the plain replay did not read the recording to its end");
    state.counters["commands"] = commands;
    state.counters["recordedBytes"] = static_cast<double>(size);
}
BENCHMARK(BM_PlainReplay_RecordedPassBytes);
} // namespace
