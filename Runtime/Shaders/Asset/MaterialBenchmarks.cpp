#include "Runtime/Shaders/Asset/Material.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <thread>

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
