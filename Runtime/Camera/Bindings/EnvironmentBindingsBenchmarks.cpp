// Environment bindings from C#: 10^5 ambient-probe reads and writes back through RenderSettings
// beside as many calls of the same shapes to empty internal calls that take the 108-byte probe by
// pointer (goal: within 1.5 times). The write back is within the tolerance, so it stores nothing.

// goal BM_Script_RenderSettingsAmbientProbeGetAndSet <= 1.5 x BM_Script_EmptyProbeByPointerCalls

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Camera/Bindings/Testing/CameraBindingsTestSupport.h"
#include "Runtime/Graphics/Bindings/Testing/TextureBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingBench.h"

#include <benchmark/benchmark.h>

// What the test support adds for this file's benchmarks: they ask for it here, as the program starts.
const bool g_TestSupportForEnvironmentBindingsBenchmarks =
    (ObjectBindingTestSupport::AddCameraBindingsForTests(),
     ObjectBindingTestSupport::AddMeshBindingsForTests(),
     ObjectBindingTestSupport::AddShaderBindingsForTests(),
     ObjectBindingTestSupport::AddTextureBindingsForTests(), true);

namespace EnvironmentBench
{
constexpr int kPairs = 100000;

void AnchorGetProbe(SphericalHarmonicsL2*)
{
}

void AnchorSetProbe(const SphericalHarmonicsL2*)
{
}

struct World
{
    bool ready = false;
    MonoClass* bench = nullptr;
    MonoClass* anchor = nullptr;
};

// The program's engine with this library's bindings and the test scripts, and one reset
// RenderSettings in its slot with a probe of distinct coefficients.
World& GetWorld()
{
    static World world = []() {
        World made;
        const ObjectBindingBench::BindingBench bench = ObjectBindingBench::StartBindingBench(
            "EnvironmentBench", "EnvironmentBenchAnchor",
            {{"ZanthTests.EnvironmentBenchAnchor::GetProbe", reinterpret_cast<const void*>(&AnchorGetProbe)},
             {"ZanthTests.EnvironmentBenchAnchor::SetProbe", reinterpret_cast<const void*>(&AnchorSetProbe)}});
        if (!bench.Ready())
            return made;
        made.bench = bench.calls;
        made.anchor = bench.anchor;
        RenderSettings* settings =
            static_cast<RenderSettings*>(ObjectFactory<RenderSettings>(kMemBaseObject, kCreateAndRegister));
        if (settings == nullptr)
            return made;
        settings->ResetToDefaults();
        for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
            settings->m_AmbientProbe.sh[i] = 0.01f * static_cast<float>(i);
        SetGlobalManager(kRenderSettingsSlot, settings);
        made.ready = true;
        return made;
    }();
    return world;
}

void RunProbeLoop(benchmark::State& state, bool anchor)
{
    World& world = GetWorld();
    if (ObjectBindingBench::RunScriptLoop(state, world.ready, "the runtime or the render settings could not be made",
                                          anchor ? world.anchor : world.bench, "ProbeLoop", 1,
                                          [](ManagedArgumentList& arguments) { arguments.AddInt(kPairs); }))
        state.SetItemsProcessed(state.iterations() * kPairs);
}

void BM_Script_EmptyProbeByPointerCalls(benchmark::State& state)
{
    RunProbeLoop(state, true);
}
BENCHMARK(BM_Script_EmptyProbeByPointerCalls)->Unit(benchmark::kMillisecond);

void BM_Script_RenderSettingsAmbientProbeGetAndSet(benchmark::State& state)
{
    RunProbeLoop(state, false);
}
BENCHMARK(BM_Script_RenderSettingsAmbientProbeGetAndSet)->Unit(benchmark::kMillisecond);
} // namespace EnvironmentBench
