// Resource lookups beside their anchors: a path lookup among 100,000 entries (the query lowered
// inside the engine's lookup) beside std::multimap::equal_range on a key lowered beforehand, and the
// built-in resource of a (name, class) pair that is in memory beside a std::map keyed by both.

// goal BM_ResourceManager_GetPathRange <= 1.5 x BM_StdMultimap_EqualRange
// goal BM_BuiltinResourceManager_GetResource <= 1.5 x BM_StdMap_FindByNameAndClass

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/SceneManager/Resources/BuiltinResources.h"
#include "Runtime/SceneManager/Resources/ResourceManager.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
const int kPathEntryCount = 100000;
const int kQueryCount = 4096;

ClassRecord g_BenchTextureClassRecord = {};

// A built-in texture in memory: only its class matters.
class BenchTexture : public NamedObject
{
public:
    BenchTexture(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_BenchTextureClassRecord; }
};

void EnsureResourceBenchmarkModule()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    ExecuteRuntimeInitializations();
    CreatePersistentObjectManager();
    ResourceManager::InstallClassHooks();
    RegisterCoreClasses();
    RegisterClass(*GetTypeRegistry(),
                  ClassRegistration{&g_Texture2DClassRecord, &ObjectFactory<BenchTexture>, "BenchTexture", "", 90801, 32,
                                    kClassRecordUnnumbered, 0, false, false, false, false, false,
                                    &g_BenchTextureClassRecord, nullptr, nullptr, nullptr});
    GetTypeRegistry()->InitializeAllTypes();
}

// The stored container and rows, for filling a manager through its read.
struct BenchStoredContainer
{
    dynamic_array<ResourceManagerEntry>& entries;
    static const char* GetTypeName() { return "map"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(entries);
    }
};

struct BenchStoredResourceManager
{
    dynamic_array<ResourceManagerEntry> container{kMemDefault};
    dynamic_array<ResourceManager_Dependency> rows{kMemDefault};
    static const char* GetTypeName() { return "ResourceManager"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        BenchStoredContainer stored = {container};
        transfer.Transfer(stored, "m_Container");
        transfer.Transfer(rows, "m_DependentAssets");
    }
};

std::string EntryPath(int i)
{
    char text[96];
    snprintf(text, sizeof(text), "assets/resources/characters/folder%03d/asset%06d", i % 500, i);
    return text;
}

// What scripts ask for: the stored paths with capitals, in a scattered order.
std::vector<std::string> QueriesForEntries()
{
    std::vector<std::string> queries;
    for (int q = 0; q < kQueryCount; ++q)
    {
        std::string path = EntryPath(static_cast<int>((static_cast<int64_t>(q) * 7919) % kPathEntryCount));
        path[0] = 'A';
        path[7] = 'R';
        queries.push_back(path);
    }
    return queries;
}

ResourceManager* MakeFilledResourceManager()
{
    EnsureResourceBenchmarkModule();
    BenchStoredResourceManager stored;
    for (int i = 0; i < kPathEntryCount; ++i)
    {
        ResourceManagerEntry entry;
        entry.path = EntryPath(i).c_str();
        entry.object.instanceID = 2 * (i + 1);
        stored.container.push_back(entry);
    }
    dynamic_array<uint8_t> bytes(kMemDefault);
    WriteValueToVector(stored, bytes, 0);
    ResourceManager* manager = static_cast<ResourceManager*>(
        Object::CreateByFactory(&g_ResourceManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ReadSerializedDataFromVector(
        manager, [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); },
        bytes, 0, kMemDefault);
    return manager;
}
}

static void BM_ResourceManager_GetPathRange(benchmark::State& state)
{
    ResourceManager* manager = MakeFilledResourceManager();
    const std::vector<std::string> queries = QueriesForEntries();
    size_t q = 0;
    int64_t found = 0;
    for (auto _ : state)
    {
        ResourceManager::range range = manager->GetPathRange(queries[q]);
        found += range.second - range.first;
        benchmark::DoNotOptimize(range);
        q = (q + 1) % queries.size();
    }
    if (found != static_cast<int64_t>(state.iterations()))
        state.SkipWithError("a query found no entry");
    DestroyObjectNow(manager);
}
BENCHMARK(BM_ResourceManager_GetPathRange);

static void BM_StdMultimap_EqualRange(benchmark::State& state)
{
    std::multimap<std::string, int32_t> container;
    for (int i = 0; i < kPathEntryCount; ++i)
        container.emplace(EntryPath(i), 2 * (i + 1));
    // The anchor's keys are lowered before the loop.
    std::vector<std::string> queries = QueriesForEntries();
    for (std::string& query : queries)
        for (char& c : query)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    size_t q = 0;
    int64_t found = 0;
    for (auto _ : state)
    {
        auto range = container.equal_range(queries[q]);
        found += std::distance(range.first, range.second);
        benchmark::DoNotOptimize(range);
        q = (q + 1) % queries.size();
    }
    if (found != static_cast<int64_t>(state.iterations()))
        state.SkipWithError("a query found no entry");
}
BENCHMARK(BM_StdMultimap_EqualRange);

namespace
{
// The built-in textures, each with an object in memory under its row's id.
std::vector<std::pair<const char*, const ClassRecord*>> LoadedBuiltinTextures()
{
    EnsureResourceBenchmarkModule();
    BuiltinResourceManager* manager = GetBuiltinResourceManager();
    if (manager->GetResources().empty())
    {
        manager->InitializeResources();
        for (const BuiltinResource& row : manager->GetResources())
        {
            if (row.type == &g_Texture2DClassRecord)
                Object::CreateByFactory(&g_BenchTextureClassRecord, row.instanceID, kMemBaseObject, kCreateAndRegister);
        }
    }
    std::vector<std::pair<const char*, const ClassRecord*>> keys;
    for (const BuiltinResource& row : manager->GetResources())
        if (row.type == &g_Texture2DClassRecord)
            keys.emplace_back(row.name, row.type);
    return keys;
}
}

static void BM_BuiltinResourceManager_GetResource(benchmark::State& state)
{
    const std::vector<std::pair<const char*, const ClassRecord*>> keys = LoadedBuiltinTextures();
    BuiltinResourceManager* manager = GetBuiltinResourceManager();
    size_t k = 0;
    int64_t found = 0;
    for (auto _ : state)
    {
        Object* object = manager->GetResource(keys[k].second, keys[k].first);
        found += object != nullptr;
        benchmark::DoNotOptimize(object);
        k = (k + 1) % keys.size();
    }
    if (found != static_cast<int64_t>(state.iterations()))
        state.SkipWithError("a built-in resource was not found");
}
BENCHMARK(BM_BuiltinResourceManager_GetResource);

static void BM_StdMap_FindByNameAndClass(benchmark::State& state)
{
    const std::vector<std::pair<const char*, const ClassRecord*>> keys = LoadedBuiltinTextures();
    // The same table: every row keyed by (name, class id), the object as the value.
    std::map<std::pair<std::string, int32_t>, Object*> table;
    for (const BuiltinResource& row : GetBuiltinResourceManager()->GetResources())
        table[std::make_pair(std::string(row.name), row.type != nullptr ? row.type->classID : -1)] =
            GetInstanceIDMap()->Find(row.instanceID);
    std::vector<std::pair<std::string, int32_t>> queries;
    for (const auto& key : keys)
        queries.emplace_back(key.first, key.second->classID);
    size_t k = 0;
    int64_t found = 0;
    for (auto _ : state)
    {
        auto it = table.find(queries[k]);
        found += it != table.end() && it->second != nullptr;
        benchmark::DoNotOptimize(it);
        k = (k + 1) % queries.size();
    }
    if (found != static_cast<int64_t>(state.iterations()))
        state.SkipWithError("a built-in resource was not found");
}
BENCHMARK(BM_StdMap_FindByNameAndClass);
