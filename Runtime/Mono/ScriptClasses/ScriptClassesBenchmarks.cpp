// The method cache beside the search it saves (three classes deep) and beside a standard map keyed
// on (class, string); wrappers for new engine objects beside the runtime's bare object and handle.

// goal BM_MethodCache_Hit <= 1.5 x BM_StdUnorderedMap_ClassAndString_Hit
// goal BM_GetManagedWrapper_NewObjects <= 1.5 x BM_MonoObjectNewAndGCHandle

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/MonoRuntimeLoader.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptClasses/MethodCache.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Mono/ScriptClasses/Testing/ScriptingBenchmarkStartup.h"
#include "Runtime/Mono/ScriptingEngineAssembly.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Tools/Testing/MonoTestDataFolder.h"

#include <benchmark/benchmark.h>

#include <cstdarg>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
const std::string kDataFolder = MonoTestDataFolder();
const char* const kMessageNames[] = {"FixedUpdate", "Update", "OnBecameVisible", "OnTriggerEnter", "Missing"};
constexpr int kMessageNameCount = 5;

// An engine object of a class the engine assembly maps (the managed Behaviour).
class BenchBehaviour : public Object
{
public:
    BenchBehaviour(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_HaloClassRecord; }
};

// The object module, the runtime with the engine assembly and the tests' classes, and the class
// tables: once for the program.
bool StartOnce()
{
    return ScriptingBenchmarkStartup::StartOnce(kDataFolder, std::string(), "ScriptClassTests.dll");
}

// Three classes deep: DerivedWithUpdate, BaseWithUpdate, MonoBehaviour.
ScriptingClassPtr DeepClass()
{
    return StartOnce() ? ScriptingFindClass("ScriptClassTests.dll", "ZanthTests", "DerivedWithUpdate") : nullptr;
}

void BM_MethodCache_Hit(benchmark::State& state)
{
    ScriptingClassPtr klass = DeepClass();
    if (klass == nullptr)
    {
        state.SkipWithError("no runtime");
        return;
    }
    for (int i = 0; i < kMessageNameCount; ++i)
        GetCachedMethodByName(klass, kMessageNames[i]);
    int i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(GetCachedMethodByName(klass, kMessageNames[i]));
        i = i + 1 == kMessageNameCount ? 0 : i + 1;
    }
}
BENCHMARK(BM_MethodCache_Hit);

void BM_FindManagedMethodInHierarchy_Uncached(benchmark::State& state)
{
    ScriptingClassPtr klass = DeepClass();
    if (klass == nullptr)
    {
        state.SkipWithError("no runtime");
        return;
    }
    int i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(FindManagedMethodInHierarchy(klass, kMessageNames[i], kScriptingMethodInstanceOnly));
        i = i + 1 == kMessageNameCount ? 0 : i + 1;
    }
}
BENCHMARK(BM_FindManagedMethodInHierarchy_Uncached);

struct ClassAndName
{
    ScriptingClassPtr klass;
    std::string name;
    bool operator==(const ClassAndName& other) const { return klass == other.klass && name == other.name; }
};
struct ClassAndNameHash
{
    size_t operator()(const ClassAndName& key) const
    {
        return std::hash<const void*>()(key.klass) ^ (std::hash<std::string>()(key.name) * 31u);
    }
};

void BM_StdUnorderedMap_ClassAndString_Hit(benchmark::State& state)
{
    ScriptingClassPtr klass = DeepClass();
    if (klass == nullptr)
    {
        state.SkipWithError("no runtime");
        return;
    }
    std::unordered_map<ClassAndName, ScriptingMethod, ClassAndNameHash> map;
    for (int i = 0; i < kMessageNameCount; ++i)
        map[ClassAndName{klass, kMessageNames[i]}] = FindManagedMethodInHierarchy(klass, kMessageNames[i], kScriptingMethodInstanceOnly);
    int i = 0;
    for (auto _ : state)
    {
        // A caller holds the name as text, as the cache's callers do.
        benchmark::DoNotOptimize(map.find(ClassAndName{klass, kMessageNames[i]}));
        i = i + 1 == kMessageNameCount ? 0 : i + 1;
    }
}
BENCHMARK(BM_StdUnorderedMap_ClassAndString_Hit);

constexpr int kWrappedObjectCount = 10000;

void BM_GetManagedWrapper_NewObjects(benchmark::State& state)
{
    if (!StartOnce())
    {
        state.SkipWithError("no runtime");
        return;
    }
    std::vector<Object*> objects(kWrappedObjectCount);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (Object*& object : objects)
        {
            object = ObjectFactory<BenchBehaviour>(kMemBaseObject, kCreateAndRegister);
            Object::AssignInstanceID(object);
        }
        state.ResumeTiming();
        for (Object* object : objects)
            benchmark::DoNotOptimize(GetManagedWrapper(object));
        state.PauseTiming();
        for (Object* object : objects)
            DestroyObjectNow(object);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kWrappedObjectCount);
}
BENCHMARK(BM_GetManagedWrapper_NewObjects)->Unit(benchmark::kMillisecond);

void BM_MonoObjectNewAndGCHandle(benchmark::State& state)
{
    if (!StartOnce())
    {
        state.SkipWithError("no runtime");
        return;
    }
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    ScriptingClassPtr behaviour = ScriptingFindClass("ZanthEngine.dll", "ZanthEngine", "Behaviour");
    std::vector<uint32_t> handles(kWrappedObjectCount);
    for (auto _ : state)
    {
        for (uint32_t& handle : handles)
            handle = runtime.mono_gchandle_new(runtime.mono_object_new(runtime.mono_domain_get(), behaviour), 1);
        state.PauseTiming();
        for (uint32_t handle : handles)
            runtime.mono_gchandle_free(handle);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kWrappedObjectCount);
}
BENCHMARK(BM_MonoObjectNewAndGCHandle)->Unit(benchmark::kMillisecond);
} // namespace
