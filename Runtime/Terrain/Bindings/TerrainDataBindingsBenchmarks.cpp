// TerrainData.GetHeights of a whole 513 x 513 heightmap called from C# through the scripting
// runtime, beside its anchor: a native loop converting the same samples, in the same order, into a
// new zeroed float buffer of the same size (the binding hands the script a new array each call).
// Goal: the script path within 1.5x of the loop. The engine's block read without the runtime stands
// beside them, to tell the conversion's cost from the binding's.

// goal BM_Script_TerrainDataGetHeights513x513 <= 1.5 x BM_PlainLoop_HeightsToFloats513x513

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/MonoRuntimeLoader.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingEngineAssembly.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"
#include "Runtime/Terrain/Bindings/TerrainDataBindings.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Testing/TerrainBenchmarkSupport.h"
#include "Tools/Testing/MonoTestDataFolder.h"

#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

namespace terrain_binding_benchmarks
{
const int kSide = 513;
const int kReadsPerRun = 8;

struct World
{
    bool ready = false;
    TerrainData* data = nullptr;
    ScriptingObjectPtr wrapper = nullptr;
    ScriptingMethod readHeights;
};

bool QuietStartConsole(int, const char*, va_list)
{
    return false;
}

MonoImage* OpenAssembly(const std::string& path)
{
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    MonoAssembly* assembly = runtime.mono_domain_assembly_open(runtime.mono_domain_get(), path.c_str());
    return assembly != nullptr ? runtime.mono_assembly_get_image(assembly) : nullptr;
}

// The runtime started with the engine assembly bound, the terrain area installed and the tests'
// scripts opened, and one terrain asset of 513 x 513 varied samples with its wrapper.
World MakeWorld()
{
    World made;
    EnsureTerrainClassesForBenchmarks();
    if (!HasFileSystem())
        CreateFileSystem();
    const std::string folder = MonoTestDataFolder();
    const char* arguments[] = {"TerrainBenchmarks"};
    if (!LoadMonoRuntimeLibrary({folder + "/Managed", folder + "/Mono"}, folder + "/Mono/etc", folder + "/Mono", 1,
                                arguments))
        return made;
    MonoImage* engine = OpenAssembly(folder + "/Managed/ZanthEngine.dll");
    if (engine == nullptr || !BindScriptingEngineAssembly(engine))
        return made;
    InstallTerrainScriptingBindings();
    MonoImage* scripts = OpenAssembly(folder + "/Managed/TerrainBindingScripts.dll");
    if (scripts == nullptr)
        return made;
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    MonoClass* calls = runtime.mono_class_from_name(scripts, "ZanthTests", "TerrainBenchCalls");
    MonoClass* terrainData = runtime.mono_class_from_name(engine, "ZanthEngine", "TerrainData");
    if (calls == nullptr || terrainData == nullptr)
        return made;
    made.readHeights = ScriptingFindMethod(calls, "ReadHeights", 3);

    made.data = static_cast<TerrainData*>(
        Object::CreateByFactory(&g_TerrainDataClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    HeightmapSetResolution(made.data->m_Heightmap, kSide);
    uint32_t state = 0x9E3779B9u;
    for (int16_t& sample : made.data->m_Heightmap.m_Heights)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        sample = static_cast<int16_t>(state % 32767u);
    }
    made.wrapper = CreateScriptingWrapperForObject(terrainData, made.data);
    // Kept for the program's life.
    if (made.wrapper != nullptr)
        ScriptingGCHandleNew(made.wrapper);
    made.ready = made.wrapper != nullptr && !made.readHeights.IsNull() && made.data->m_Heightmap.m_Width == kSide &&
                 made.data->m_Heightmap.m_Height == kSide;
    return made;
}

World& GetWorld()
{
    static World world = []() {
        // The runtime's start-up lines would land among the figures.
        const ConsolePrintfOverride previous = GetConsolePrintfOverride();
        SetConsolePrintfOverride(&QuietStartConsole);
        World made = MakeWorld();
        SetConsolePrintfOverride(previous);
        return made;
    }();
    return world;
}

void BM_Script_TerrainDataGetHeights513x513(benchmark::State& state)
{
    World& world = GetWorld();
    if (!world.ready)
    {
        state.SkipWithError("the scripting runtime or the terrain asset could not be made");
        return;
    }
    auto run = [&world]() {
        ManagedMethodCall call;
        call.Init(world.readHeights);
        call.arguments.AddManagedObject(world.wrapper);
        call.arguments.AddInt(kSide);
        call.arguments.AddInt(kReadsPerRun);
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr result = call.Invoke(exception);
        benchmark::DoNotOptimize(result);
        return exception == nullptr;
    };
    // Compiles the script's loop and the binding before the clock starts.
    if (!run())
    {
        state.SkipWithError("the script raised");
        return;
    }
    for (auto _ : state)
        run();
    state.SetItemsProcessed(state.iterations() * kReadsPerRun * int64_t(kSide) * kSide);
}
BENCHMARK(BM_Script_TerrainDataGetHeights513x513)->Unit(benchmark::kMillisecond);

void BM_PlainLoop_HeightsToFloats513x513(benchmark::State& state)
{
    World& world = GetWorld();
    if (!world.ready)
    {
        state.SkipWithError("the scripting runtime or the terrain asset could not be made");
        return;
    }
    const int16_t* samples = world.data->m_Heightmap.m_Heights.data();
    const float toNormalised = 1.0f / 32766.0f;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int read = 0; read < kReadsPerRun; ++read)
        {
            std::vector<float> heights(size_t(kSide) * kSide);
            // Rows of the block are the grid's z, as the script sees them; samples are stored x-major.
            for (int z = 0; z < kSide; ++z)
                for (int x = 0; x < kSide; ++x)
                    heights[size_t(z) * kSide + x] = float(samples[size_t(x) * kSide + z]) * toNormalised;
            benchmark::DoNotOptimize(heights.data());
            sum += heights[size_t(read % kSide) * kSide + kSide - 1];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kReadsPerRun * int64_t(kSide) * kSide);
}
BENCHMARK(BM_PlainLoop_HeightsToFloats513x513)->Unit(benchmark::kMillisecond);

// The engine's own block read into the same new buffers, without the runtime: what the script path
// adds over it is the binding and the managed array.
void BM_Heightmap_GetHeights513x513(benchmark::State& state)
{
    World& world = GetWorld();
    if (!world.ready)
    {
        state.SkipWithError("the scripting runtime or the terrain asset could not be made");
        return;
    }
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int read = 0; read < kReadsPerRun; ++read)
        {
            std::vector<float> heights(size_t(kSide) * kSide);
            HeightmapGetHeights(world.data->m_Heightmap, 0, 0, kSide, kSide, heights.data());
            benchmark::DoNotOptimize(heights.data());
            sum += heights[size_t(read % kSide) * kSide + kSide - 1];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kReadsPerRun * int64_t(kSide) * kSide);
}
BENCHMARK(BM_Heightmap_GetHeights513x513)->Unit(benchmark::kMillisecond);
} // namespace terrain_binding_benchmarks
