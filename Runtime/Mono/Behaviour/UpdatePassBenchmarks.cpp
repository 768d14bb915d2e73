// One Update pass over 10,000 script behaviours whose Update is empty, beside the anchor of 10,000
// bare runtime invokes of the same method on the same instances. Goal: within 1.25 times the anchor,
// and no allocation in a pass (the memory the passes left allocated is reported as a counter).

// goal BM_MonoBehaviour_UpdatePass <= 1.25 x BM_MonoRuntimeInvoke_EmptyUpdate

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BehaviourUpdateManager.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/Behaviour/Testing/BehaviourBenchEngine.h"
#include "Runtime/Mono/MonoRuntimeLoader.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace UpdateBench
{
constexpr int kBehaviourCount = 10000;

struct World
{
    bool ready = false;
    std::vector<MonoBehaviour*> behaviours;
    MonoMethod* update = nullptr;
};

// The program's engine, then 10,000 enabled behaviours on active game objects.
World& GetWorld()
{
    static World world = []() {
        World made;
        const BehaviourBenchEngine::Engine& engine = BehaviourBenchEngine::StartBehaviourBenchEngine();
        MonoImage* scripts = BehaviourBenchEngine::OpenBenchAssembly(engine, "Behaviours/Managed/Behaviours.dll");
        MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
        MonoClass* klass = scripts != nullptr ? runtime.mono_class_from_name(scripts, "ZanthTests", "EmptyUpdate") : nullptr;
        if (klass == nullptr)
            return made;
        made.update = runtime.mono_class_get_method_from_name(klass, "Update", 0);
        made.ready = BehaviourBenchEngine::MakeActiveBehaviours(klass, kBehaviourCount, made.behaviours) && made.update != nullptr;
        return made;
    }();
    return world;
}

void BM_MonoBehaviour_UpdatePass(benchmark::State& state)
{
    World& world = GetWorld();
    if (!world.ready)
    {
        state.SkipWithError("the behaviours could not be made");
        return;
    }
    BehaviourUpdateManager* manager = GetUpdateBehaviourManager();
    // The first pass moves the new behaviours from their pending list.
    manager->UpdateBehaviours();
    const size_t before = GetMemoryManager().GetTotalAllocatedMemory();
    for (auto _ : state)
        manager->UpdateBehaviours();
    const size_t after = GetMemoryManager().GetTotalAllocatedMemory();
    state.counters["bytes_left_allocated"] = static_cast<double>(after > before ? after - before : 0);
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}
BENCHMARK(BM_MonoBehaviour_UpdatePass)->Unit(benchmark::kMillisecond);

void BM_MonoRuntimeInvoke_EmptyUpdate(benchmark::State& state)
{
    World& world = GetWorld();
    if (!world.ready)
    {
        state.SkipWithError("the behaviours could not be made");
        return;
    }
    for (auto _ : state)
        BehaviourBenchEngine::InvokeOnEachBare(world.update, world.behaviours);
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}
BENCHMARK(BM_MonoRuntimeInvoke_EmptyUpdate)->Unit(benchmark::kMillisecond);
} // namespace UpdateBench
