// One unused-asset pass over a graph of run-time assets: N objects, each referencing up to two
// others, of which 80 % hang off one kept root (a binary tree in creation order) and 20 % are
// garbage (a chain of their own that nothing reaches), made again before every pass. Beside it, the
// anchor: the same pass written plainly over the same objects (a std::unordered_map for the mapping,
// destruction one object at a time). Run at 10,000, 30,000 and 100,000 objects to show how the pass
// grows.

// goal BM_UnusedAssets_UnloadUnusedAssets/10000 <= 1.5 x BM_UnusedAssets_PlainPassAnchor/10000
// goal BM_UnusedAssets_UnloadUnusedAssets/30000 <= 1.5 x BM_UnusedAssets_PlainPassAnchor/30000
// goal BM_UnusedAssets_UnloadUnusedAssets/100000 <= 1.5 x BM_UnusedAssets_PlainPassAnchor/100000

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/SceneManager/LiveObjectMarking.h"
#include "Runtime/SceneManager/Testing/SceneBenchEngine.h"
#include "Runtime/SceneManager/UnusedAssets.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace
{
enum : int32_t
{
    kUnusedBenchAssetClassID = 30601,
    // One object in five is garbage.
    kUnusedBenchGarbageShare = 5,
};

ClassRecord g_UnusedBenchAssetClassRecord = {};

// An asset whose stored data are two references, visited by its remapping walk as a class's transfer
// routine would.
class UnusedBenchAsset : public NamedObject
{
public:
    UnusedBenchAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_UnusedBenchAssetClassRecord; }
    void SerializeRemap(PPtrRemapper& transfer) override
    {
        transfer.TransferReference(m_First);
        transfer.TransferReference(m_Second);
    }

    int32_t m_First = 0;
    int32_t m_Second = 0;
};

void RegisterUnusedBenchAssetClass()
{
    RegisterClass(*GetTypeRegistry(),
                  ClassRegistration{&g_NamedObjectClassRecord, &ObjectFactory<UnusedBenchAsset>, "UnusedBenchAsset", "",
                                    kUnusedBenchAssetClassID, 40, kClassRecordUnnumbered, 0, false, false, false, false,
                                    false, &g_UnusedBenchAssetClassRecord, nullptr, nullptr, nullptr});
}

const bool g_UnusedBenchAssetClassAdded = SceneBenchEngine::AddBenchClassRegistration(&RegisterUnusedBenchAssetClass);

// The phases of the last pass, read from its timing line (milliseconds), summed over the timed
// passes and reported per pass.
struct PassPhases
{
    double total = 0;
    double findLiveObjects = 0;
    double createObjectMapping = 0;
    double markObjects = 0;
    double deleteObjects = 0;
};
PassPhases g_PhaseSums;
bool g_CollectPhases = false;

bool SwallowConsole(int, const char* format, va_list arguments)
{
    if (g_CollectPhases && format == kUnloadUnusedAssetsTimingFormat)
    {
        va_list copy;
        va_copy(copy, arguments);
        g_PhaseSums.total += va_arg(copy, double);
        g_PhaseSums.findLiveObjects += va_arg(copy, double);
        g_PhaseSums.createObjectMapping += va_arg(copy, double);
        g_PhaseSums.markObjects += va_arg(copy, double);
        g_PhaseSums.deleteObjects += va_arg(copy, double);
        va_end(copy);
    }
    return false;
}

UnusedBenchAsset* NewBenchAsset()
{
    return static_cast<UnusedBenchAsset*>(
        Object::CreateByFactory(&g_UnusedBenchAssetClassRecord, 0, kMemBaseObject, kCreateAndRegister));
}

// Node i of the live tree references 2i + 1 and 2i + 2; garbage node j references j + 1.
struct BenchGraph
{
    std::vector<UnusedBenchAsset*> live;
    std::vector<int32_t> liveIDs;
};

BenchGraph MakeLiveTree(int32_t count)
{
    BenchGraph graph;
    for (int32_t i = 0; i < count; ++i)
    {
        graph.live.push_back(NewBenchAsset());
        graph.liveIDs.push_back(graph.live.back()->GetInstanceID());
    }
    for (int32_t i = 0; i < count; ++i)
    {
        if (2 * i + 1 < count)
            graph.live[i]->m_First = graph.liveIDs[2 * i + 1];
        if (2 * i + 2 < count)
            graph.live[i]->m_Second = graph.liveIDs[2 * i + 2];
    }
    graph.live[0]->SetHideFlags(32);
    return graph;
}

void MakeGarbageChain(int32_t count)
{
    UnusedBenchAsset* previous = nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        UnusedBenchAsset* asset = NewBenchAsset();
        if (previous != nullptr)
            previous->m_First = asset->GetInstanceID();
        previous = asset;
    }
}

// The engine with its start-up objects already judged once, the live tree of the benchmark's size,
// then pass after pass over fresh garbage, each checked to take exactly the garbage; the tree goes
// afterwards. The console is quiet throughout.
void RunPassesOverFreshGarbage(benchmark::State& state, void (*pass)())
{
    SceneBenchEngine::StartSceneBenchEngine();
    const int32_t objects = static_cast<int32_t>(state.range(0));
    const int32_t garbage = objects / kUnusedBenchGarbageShare;
    // Whatever the engine made at start-up stays: the first pass takes what it does not keep.
    ConsolePrintfOverride previous = GetConsolePrintfOverride();
    SetConsolePrintfOverride(&SwallowConsole);
    UnloadUnusedAssets(false);
    BenchGraph graph = MakeLiveTree(objects - garbage);
    // Only the timed passes' phases count.
    g_PhaseSums = PassPhases();
    for (auto _ : state)
    {
        state.PauseTiming();
        MakeGarbageChain(garbage);
        const uint32_t before = GetInstanceIDMap()->size();
        state.ResumeTiming();

        pass();

        state.PauseTiming();
        const uint32_t after = GetInstanceIDMap()->size();
        state.ResumeTiming();
        if (before - after != static_cast<uint32_t>(garbage))
        {
            state.SkipWithError("the pass did not unload exactly the garbage");
            break;
        }
    }
    SetConsolePrintfOverride(previous);
    graph.live[0]->SetHideFlags(0);
    for (UnusedBenchAsset* asset : graph.live)
        DestroyObjectNow(asset);
    state.counters["objects"] = objects;
}

void UnloadUnusedAssetsWithoutScripts()
{
    UnloadUnusedAssets(false);
}

void BM_UnusedAssets_UnloadUnusedAssets(benchmark::State& state)
{
    g_CollectPhases = true;
    RunPassesOverFreshGarbage(state, &UnloadUnusedAssetsWithoutScripts);
    g_CollectPhases = false;
    const double passes = state.iterations() > 0 ? static_cast<double>(state.iterations()) : 1.0;
    state.counters["findMs"] = g_PhaseSums.findLiveObjects / passes;
    state.counters["mappingMs"] = g_PhaseSums.createObjectMapping / passes;
    state.counters["markMs"] = g_PhaseSums.markObjects / passes;
    state.counters["deleteMs"] = g_PhaseSums.deleteObjects / passes;
}
BENCHMARK(BM_UnusedAssets_UnloadUnusedAssets)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The anchor: the same pass written plainly. Every object of the object table is looked up and
// judged (hide flag 32, a component or a global manager keeps it and what it reaches); a
// std::unordered_map maps every other object's instance id to its place; the marking walks each
// reached object's references with the remapping transfer and looks each one up in the mapping; the
// objects left unreached are looked up again and destroyed one by one.
class PlainReferenceList : public RemapFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
    {
        if (instanceID != 0)
            references.push_back(instanceID);
        return instanceID;
    }
    std::vector<int32_t> references;
};

constexpr int kPlainGlobalManagerSlots = 24;

void PlainUnusedAssetPass()
{
    struct Entry
    {
        Object* object;
        int32_t instanceID;
        bool marked;
    };
    std::vector<Entry> entries;
    GetInstanceIDMap()->ForEach([&](int32_t instanceID, Object* object) {
        if (object != nullptr)
            entries.push_back(Entry{object, instanceID, false});
    });
    Object* managers[kPlainGlobalManagerSlots];
    for (int slot = 0; slot < kPlainGlobalManagerSlots; ++slot)
        managers[slot] = GetGlobalManagerOrNull(slot);

    std::unordered_map<int32_t, size_t> mapping;
    mapping.reserve(entries.size());
    std::vector<size_t> stack;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        Object& object = *entries[i].object;
        const bool root = (object.GetHideFlags() & 32u) != 0 ||
                          g_ComponentClassRecord.ContainsTypeIndex(object.GetRuntimeTypeIndex()) ||
                          std::find(managers, managers + kPlainGlobalManagerSlots, &object) != managers + kPlainGlobalManagerSlots;
        if (root)
        {
            entries[i].marked = true;
            stack.push_back(i);
        }
        else
            mapping.emplace(entries[i].instanceID, i);
    }

    PlainReferenceList found;
    PPtrRemapper visitor(kLiveObjectVisitorTransferFlags, false);
    visitor.SetGenerateIDFunctor(&found);
    while (!stack.empty())
    {
        const size_t index = stack.back();
        stack.pop_back();
        found.references.clear();
        entries[index].object->SerializeRemap(visitor);
        for (int32_t instanceID : found.references)
        {
            const auto target = mapping.find(instanceID);
            if (target == mapping.end() || entries[target->second].marked)
                continue;
            entries[target->second].marked = true;
            stack.push_back(target->second);
        }
    }

    for (const Entry& entry : entries)
    {
        if (!entry.marked)
            DestroyObjectByInstanceID(entry.instanceID);
    }
}

void BM_UnusedAssets_PlainPassAnchor(benchmark::State& state)
{
    RunPassesOverFreshGarbage(state, &PlainUnusedAssetPass);
}
BENCHMARK(BM_UnusedAssets_PlainPassAnchor)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
} // namespace
