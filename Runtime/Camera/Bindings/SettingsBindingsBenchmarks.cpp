// Settings and culling bindings from C#: 10^6 shadow-distance sets and gets beside as many empty
// internal calls of the same shape (goal: within 1.5 times), and a query of 100,000 culling-group
// spheres from C# beside the same query made from C++ (goal: within 1.2 times).

// goal BM_Script_QualityShadowDistanceSetAndGet <= 1.5 x BM_Script_EmptyFloatSetAndGetCalls
// goal BM_Script_CullingGroupQueryIndices <= 1.2 x BM_Native_CullingGroupQueryIndices

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Culling/CullingGroup.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Camera/Bindings/Testing/CameraBindingsTestSupport.h"
#include "Runtime/Graphics/Bindings/Testing/TextureBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingBench.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"

#include <benchmark/benchmark.h>

#include <vector>

// What the test support adds for this file's benchmarks: they ask for it here, as the program starts.
const bool g_TestSupportForSettingsBindingsBenchmarks =
    (ObjectBindingTestSupport::AddCameraBindingsForTests(),
     ObjectBindingTestSupport::AddMeshBindingsForTests(),
     ObjectBindingTestSupport::AddShaderBindingsForTests(),
     ObjectBindingTestSupport::AddTextureBindingsForTests(), true);

namespace SettingsBench
{
constexpr int kCalls = 1000000;
constexpr int kSpheres = 100000;

float g_AnchorValue = 0.0f;

void AnchorSetFloat(float value)
{
    g_AnchorValue = value;
}

float AnchorGetFloat()
{
    return g_AnchorValue;
}

struct World
{
    bool ready = false;
    MonoClass* quality = nullptr;
    MonoClass* anchor = nullptr;
    MonoClass* cullingBench = nullptr;
    CullingGroup* group = nullptr;
};

// The program's engine with this library's bindings and the test scripts, one quality settings
// manager with the standard levels in its slot, and one culling group of 100,000 spheres made by a
// script.
World& GetWorld()
{
    static World world = []() {
        World made;
        const ObjectBindingBench::BindingBench bench = ObjectBindingBench::StartBindingBench(
            "QualityCalls", "QualityBenchAnchor",
            {{"ZanthTests.QualityBenchAnchor::SetFloat", reinterpret_cast<const void*>(&AnchorSetFloat)},
             {"ZanthTests.QualityBenchAnchor::GetFloat", reinterpret_cast<const void*>(&AnchorGetFloat)}});
        made.quality = bench.calls;
        made.anchor = bench.anchor;
        made.cullingBench = ObjectBindingBench::BenchClass(bench, "CullingGroupBench");
        if (!bench.Ready() || made.cullingBench == nullptr)
            return made;
        QualitySettings* quality = static_cast<QualitySettings*>(ObjectFactory<QualitySettings>(kMemBaseObject, kCreateAndRegister));
        if (quality == nullptr)
            return made;
        quality->ResetToDefaults();
        SetGlobalManager(kQualitySettingsSlot, quality);

        ManagedMethodCall make;
        make.Init(ScriptingFindMethod(made.cullingBench, "Make", 1));
        make.arguments.AddInt(kSpheres);
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr group = make.Invoke(exception);
        if (group == nullptr || exception != nullptr)
            return made;
        ScriptingGCHandleNew(group);
        made.group = static_cast<CullingGroup*>(GetScriptingRecordPointer(group));
        made.ready = made.group != nullptr && made.group->GetSphereCount() == kSpheres;
        return made;
    }();
    return world;
}

void RunShadowDistanceLoop(benchmark::State& state, bool anchor)
{
    World& world = GetWorld();
    if (ObjectBindingBench::RunScriptLoop(state, world.ready, "the runtime or the quality settings could not be made",
                                          anchor ? world.anchor : world.quality, "ShadowDistanceLoop", 1,
                                          [](ManagedArgumentList& arguments) { arguments.AddInt(kCalls); }))
        state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_Script_EmptyFloatSetAndGetCalls(benchmark::State& state)
{
    RunShadowDistanceLoop(state, true);
}
BENCHMARK(BM_Script_EmptyFloatSetAndGetCalls)->Unit(benchmark::kMillisecond);

void BM_Script_QualityShadowDistanceSetAndGet(benchmark::State& state)
{
    RunShadowDistanceLoop(state, false);
}
BENCHMARK(BM_Script_QualityShadowDistanceSetAndGet)->Unit(benchmark::kMillisecond);

void BM_Native_CullingGroupQueryIndices(benchmark::State& state)
{
    World& world = GetWorld();
    if (!world.ready)
    {
        state.SkipWithError("the runtime or the culling group could not be made");
        return;
    }
    std::vector<int32_t> result(kSpheres);
    for (auto _ : state)
        benchmark::DoNotOptimize(world.group->QueryIndices(false, 0, kCullingQueryIgnoreDistance, result.data(), 0, kSpheres));
    state.SetItemsProcessed(state.iterations() * kSpheres);
}
BENCHMARK(BM_Native_CullingGroupQueryIndices)->Unit(benchmark::kMicrosecond);

void BM_Script_CullingGroupQueryIndices(benchmark::State& state)
{
    World& world = GetWorld();
    if (ObjectBindingBench::RunScriptLoop(state, world.ready, "the runtime or the culling group could not be made",
                                          world.cullingBench, "Query", 0, [](ManagedArgumentList&) {}))
        state.SetItemsProcessed(state.iterations() * kSpheres);
}
BENCHMARK(BM_Script_CullingGroupQueryIndices)->Unit(benchmark::kMicrosecond);
} // namespace SettingsBench
