// Destroying a long list of ids at once, as the unused-asset pass does with what it found unused:
// 20,000 run-time assets destroyed through DestroyObjectsByInstanceID while 80,000 others stay
// alive, the ids in the object table's storage order (the order in which a walk of the table finds
// them, i.e. scattered over the table's memory and over the objects' memory). Beside it, the
// anchor: the same count of erasures from a std::unordered_map of id -> plain heap object, each
// followed by the object's delete, in the same order.
//
// The argument "cold" evicts the caches between making the garbage and destroying it, as the
// unused-asset pass does when it walks every object and its own tables in between; without it the
// garbage is as warm as its creation left it.


// goal BM_DestroyObjectsByInstanceID/cold:0 <= 1.5 x BM_StdUnorderedMap_EraseAndDelete/cold:0
// goal BM_DestroyObjectsByInstanceID/cold:1 <= 1.5 x BM_StdUnorderedMap_EraseAndDelete/cold:1

#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/Testing/BenchObjectModule.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace
{
constexpr int32_t kDestroyBenchAssetClassID = 90401;
constexpr int32_t kDestroyBenchAliveCount = 80000;
constexpr int32_t kDestroyBenchGarbageCount = 20000;

ClassRecord g_DestroyBenchAssetClassRecord = {};

// A small asset: a name and two references, like the unused-asset pass's benchmark asset.
class DestroyBenchAsset : public NamedObject
{
public:
    DestroyBenchAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_DestroyBenchAssetClassRecord; }

    int32_t m_First = 0;
    int32_t m_Second = 0;
};

void RegisterDestroyBenchAssetClass(TypeRegistry& registry)
{
    RegisterClass(registry, ClassRegistration{&g_NamedObjectClassRecord, &ObjectFactory<DestroyBenchAsset>,
                                              "DestroyBenchAsset", "", kDestroyBenchAssetClassID, 40,
                                              kClassRecordUnnumbered, 0, false, false, false, false, false,
                                              &g_DestroyBenchAssetClassRecord, nullptr, nullptr, nullptr});
}

const bool g_DestroyBenchAssetClassAdded =
    BenchObjectModule::AddBenchClassRegistration(&RegisterDestroyBenchAssetClass);

// The anchor's object: the asset's size, nothing virtual.
struct PlainBenchObject
{
    int32_t id;
    char body[sizeof(DestroyBenchAsset) - sizeof(int32_t)];
};

// Reads twice the machine's effective last-level cache, so that what the benchmark made before
// must come from memory again.
void EvictCaches()
{
    static std::vector<uint64_t> sweep(4u * 1024u * 1024u);
    uint64_t sum = 0;
    for (size_t i = 0; i < sweep.size(); i += 8)
        sum += sweep[i];
    benchmark::DoNotOptimize(sum);
}

DestroyBenchAsset* NewDestroyBenchAsset()
{
    return static_cast<DestroyBenchAsset*>(
        Object::CreateByFactory(&g_DestroyBenchAssetClassRecord, 0, kMemBaseObject, kCreateAndRegister));
}

// Run-time ids count down: every id made after `first` was handed out is at most `first`, every
// other object's id is above it.
void CollectInStorageOrder(const InstanceIDMap& map, int32_t first, std::vector<int32_t>& ids)
{
    ids.clear();
    map.ForEach([&](int32_t id, Object*) {
        if (id <= first)
            ids.push_back(id);
    });
}

void SetPerObjectCounter(benchmark::State& state)
{
    const double objects = static_cast<double>(state.iterations()) * kDestroyBenchGarbageCount;
    state.SetItemsProcessed(static_cast<int64_t>(objects));
    state.counters["perObject"] = benchmark::Counter(objects, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DestroyObjectsByInstanceID(benchmark::State& state)
{
    BenchObjectModule::StartObjectModuleOnce();
    const bool cold = state.range(0) != 0;
    InstanceIDMap& map = *GetInstanceIDMap();
    std::vector<int32_t> alive;
    for (int32_t i = 0; i < kDestroyBenchAliveCount; ++i)
        alive.push_back(NewDestroyBenchAsset()->GetInstanceID());
    const uint32_t aliveInTable = map.size();
    std::vector<int32_t> garbage;
    garbage.reserve(kDestroyBenchGarbageCount);
    for (auto _ : state)
    {
        state.PauseTiming();
        const int32_t first = NewDestroyBenchAsset()->GetInstanceID();
        for (int32_t i = 1; i < kDestroyBenchGarbageCount; ++i)
            NewDestroyBenchAsset();
        CollectInStorageOrder(map, first, garbage);
        if (cold)
            EvictCaches();
        state.ResumeTiming();

        DestroyObjectsByInstanceID(garbage.data(), garbage.size());
    }
    if (garbage.size() != static_cast<size_t>(kDestroyBenchGarbageCount) || map.size() != aliveInTable)
        state.SkipWithError("the list did not destroy exactly the garbage");
    // One by one, so that a profile of the list's destruction sees only the timed lists.
    for (int32_t id : alive)
        DestroyObjectNow(map.Find(id));
    SetPerObjectCounter(state);
}
BENCHMARK(BM_DestroyObjectsByInstanceID)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The anchor keeps a table of the engine's kind beside the std::unordered_map only to learn the
// storage order of the same ids inserted in the same sequence; it is never timed.
void BM_StdUnorderedMap_EraseAndDelete(benchmark::State& state)
{
    const bool cold = state.range(0) != 0;
    int32_t nextID = -12;
    std::unordered_map<int32_t, PlainBenchObject*> objects;
    objects.reserve(kDestroyBenchAliveCount + kDestroyBenchGarbageCount);
    InstanceIDMap order;
    auto make = [&]() {
        PlainBenchObject* object = new PlainBenchObject();
        object->id = nextID;
        nextID -= 2;
        objects.emplace(object->id, object);
        order.Insert(object->id, reinterpret_cast<Object*>(object));
        return object->id;
    };
    for (int32_t i = 0; i < kDestroyBenchAliveCount; ++i)
        make();
    std::vector<int32_t> garbage;
    garbage.reserve(kDestroyBenchGarbageCount);
    for (auto _ : state)
    {
        state.PauseTiming();
        const int32_t first = make();
        for (int32_t i = 1; i < kDestroyBenchGarbageCount; ++i)
            make();
        CollectInStorageOrder(order, first, garbage);
        for (int32_t id : garbage)
            order.Erase(id);
        if (cold)
            EvictCaches();
        state.ResumeTiming();

        for (int32_t id : garbage)
        {
            auto found = objects.find(id);
            if (found == objects.end())
                continue;
            delete found->second;
            objects.erase(found);
        }
    }
    if (garbage.size() != static_cast<size_t>(kDestroyBenchGarbageCount) ||
        objects.size() != static_cast<size_t>(kDestroyBenchAliveCount))
        state.SkipWithError("the erasures did not remove exactly the garbage");
    for (auto& entry : objects)
        delete entry.second;
    SetPerObjectCounter(state);
}
BENCHMARK(BM_StdUnorderedMap_EraseAndDelete)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace
