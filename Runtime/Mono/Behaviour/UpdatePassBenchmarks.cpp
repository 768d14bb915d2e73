// One Update pass over 10,000 script behaviours whose Update is empty, beside the anchor of 10,000
// bare runtime invokes of the same method on the same instances. Goal: within 1.25 times the anchor,
// and no allocation in a pass (the memory the passes left allocated is reported as a counter).

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BehaviourUpdateManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/MonoRuntimeLoader.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Mono/ScriptingEngineAssembly.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <benchmark/benchmark.h>

#include <cstdarg>
#include <string>
#include <vector>

namespace UpdateBench
{
constexpr int kBehaviourCount = 10000;

bool QuietConsole(int, const char*, va_list)
{
    return false;
}

class UpdateBenchRegistry : public ScriptClassRegistry
{
public:
    UpdateBenchRegistry(MemoryLabel label, ObjectCreationMode mode) : ScriptClassRegistry(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_MonoManagerClassRecord; }
};

struct World
{
    bool ready = false;
    std::vector<MonoBehaviour*> behaviours;
    MonoMethod* update = nullptr;
};

bool RuntimeIsRunning()
{
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    return runtime.mono_domain_get != nullptr && runtime.mono_domain_get() != nullptr;
}

// The object module, the runtime and the class tables start here unless another benchmark of the
// program started them first (the runtime starts once per process; this file's benchmarks run after
// those of the files before it); then 10,000 enabled behaviours on active game objects.
World& GetWorld()
{
    static World world = []() {
        World made;
        const std::string data = ZANTH_MONO_TEST_DATA_FOLDER;
        ConsolePrintfOverride previous = GetConsolePrintfOverride();
        SetConsolePrintfOverride(&QuietConsole);
        if (!HasFileSystem())
            CreateFileSystem();
        if (GetTypeRegistry() == nullptr || FindClassByID(g_MonoBehaviourClassRecord.classID) == nullptr)
        {
            ExecuteRuntimeInitializations();
            MonoBehaviour::InstallClassHooks();
            RegisterCoreClasses();
            GetTypeRegistry()->InitializeAllTypes();
        }
        MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
        bool loaded = RuntimeIsRunning();
        if (!loaded)
        {
            const char* arguments[] = {"ZanthBenchmarks"};
            loaded = LoadMonoRuntimeLibrary({data + "/Managed", data + "/Mono"}, data + "/Mono/etc", data + "/Mono", 1, arguments);
            MonoAssembly* engine =
                loaded ? runtime.mono_domain_assembly_open(runtime.mono_domain_get(), (data + "/Managed/ZanthEngine.dll").c_str()) : nullptr;
            loaded = engine != nullptr && BindScriptingEngineAssembly(runtime.mono_assembly_get_image(engine));
        }
        MonoAssembly* scripts =
            loaded ? runtime.mono_domain_assembly_open(runtime.mono_domain_get(), (data + "/Behaviours/Managed/Behaviours.dll").c_str())
                   : nullptr;
        MonoClass* klass = scripts != nullptr ? runtime.mono_class_from_name(runtime.mono_assembly_get_image(scripts), "ZanthTests", "EmptyUpdate")
                                              : nullptr;
        if (klass != nullptr)
        {
            if (GetScriptClassRegistry() == nullptr)
            {
                Object* registry = ObjectFactory<UpdateBenchRegistry>(kMemBaseObject, kCreateAndRegister);
                Object::AssignInstanceID(registry);
                SetupCommonScriptingClasses(static_cast<ScriptClassRegistry*>(registry)->m_CommonClasses);
            }
            if (GetActiveGameObjectLists() == nullptr)
                GameObject::InitializeClass();
            if (GetUpdateBehaviourManager() == nullptr)
                InitializeBehaviourClass();
            made.update = runtime.mono_class_get_method_from_name(klass, "Update", 0);
            for (int i = 0; i < kBehaviourCount; ++i)
            {
                GameObject* gameObject = static_cast<GameObject*>(
                    Object::CreateByFactory(&g_GameObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister));
                MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
                    Object::CreateByFactory(&g_MonoBehaviourClassRecord, 0, kMemBaseObject, kCreateAndRegister));
                gameObject->ResetToDefaults();
                gameObject->AddComponentInternal(*behaviour);
                behaviour->RebuildInstance(klass, nullptr, nullptr);
                gameObject->Activate();
                if (behaviour->IsAddedToManager() && behaviour->GetInstance() != nullptr)
                    made.behaviours.push_back(behaviour);
            }
            made.ready = made.update != nullptr && made.behaviours.size() == static_cast<size_t>(kBehaviourCount);
        }
        SetConsolePrintfOverride(previous);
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
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    for (auto _ : state)
    {
        for (MonoBehaviour* behaviour : world.behaviours)
        {
            ScriptingObjectPtr exception = nullptr;
            benchmark::DoNotOptimize(runtime.mono_runtime_invoke(world.update, behaviour->GetInstance(), nullptr, &exception));
        }
    }
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}
BENCHMARK(BM_MonoRuntimeInvoke_EmptyUpdate)->Unit(benchmark::kMillisecond);
} // namespace UpdateBench
