// The engine's managed call beside the runtime's bare invoke of the same method, and the engine's
// string conversion beside the runtime's conversion and release.

// goal BM_ManagedMethodCall_Invoke <= 1.5 x BM_MonoRuntimeInvoke
// goal BM_ScriptingStringToUtf8_16Ascii <= 1.5 x BM_MonoStringToUtf8AndGFree_16Ascii

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoRuntimeLoader.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingEngineAssembly.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/Log.h"
#include "Tools/Testing/MonoTestDataFolder.h"

#include <benchmark/benchmark.h>

#include <cstdarg>
#include <string>

namespace
{
const std::string kDataFolder = MonoTestDataFolder();

bool QuietConsole(int, const char*, va_list)
{
    return false;
}

// The runtime and the tests' assembly, loaded by the first benchmark that needs them.
MonoImage* BenchmarkImage()
{
    static MonoImage* image = []() -> MonoImage* {
        if (!HasFileSystem())
            CreateFileSystem();
        ConsolePrintfOverride previous = GetConsolePrintfOverride();
        SetConsolePrintfOverride(&QuietConsole);
        const char* arguments[] = {"ZanthBenchmarks"};
        const bool loaded = LoadMonoRuntimeLibrary({kDataFolder + "/Managed", kDataFolder + "/Mono"},
                                                   kDataFolder + "/Mono/etc", kDataFolder + "/Mono", 1, arguments);
        SetConsolePrintfOverride(previous);
        if (!loaded)
            return nullptr;
        MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
        MonoAssembly* assembly =
            runtime.mono_domain_assembly_open(runtime.mono_domain_get(), (kDataFolder + "/Managed/ScriptingTests.dll").c_str());
        return assembly != nullptr ? runtime.mono_assembly_get_image(assembly) : nullptr;
    }();
    return image;
}

ScriptingMethod EmptyTwoArgumentMethod()
{
    MonoImage* image = BenchmarkImage();
    if (image == nullptr)
        return ScriptingMethod();
    ScriptingClassPtr calls = GetMonoRuntimeFunctions().mono_class_from_name(image, "ZanthTests", "Calls");
    return ScriptingFindMethod(calls, "EmptyTwoArguments", 2);
}

void BM_ManagedMethodCall_Invoke(benchmark::State& state)
{
    ScriptingMethod method = EmptyTwoArgumentMethod();
    if (method.IsNull())
    {
        state.SkipWithError("the runtime did not load");
        return;
    }
    ManagedMethodCall call;
    call.Init(method);
    call.arguments.AddInt(1);
    call.arguments.AddInt(2);
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(exception); // compiles the method
    const size_t before = GetMemoryManager().GetTotalAllocatedMemory();
    for (auto _ : state)
        benchmark::DoNotOptimize(call.Invoke(exception));
    state.counters["engineBytesAllocated"] =
        static_cast<double>(GetMemoryManager().GetTotalAllocatedMemory() - before);
}
BENCHMARK(BM_ManagedMethodCall_Invoke);

void BM_MonoRuntimeInvoke(benchmark::State& state)
{
    ScriptingMethod method = EmptyTwoArgumentMethod();
    if (method.IsNull())
    {
        state.SkipWithError("the runtime did not load");
        return;
    }
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    int32_t first = 1, second = 2;
    void* arguments[] = {&first, &second};
    ScriptingObjectPtr exception = nullptr;
    runtime.mono_runtime_invoke(method.method, nullptr, arguments, &exception);
    for (auto _ : state)
        benchmark::DoNotOptimize(runtime.mono_runtime_invoke(method.method, nullptr, arguments, &exception));
}
BENCHMARK(BM_MonoRuntimeInvoke);

ScriptingStringPtr SixteenAsciiUnits()
{
    return BenchmarkImage() != nullptr ? ScriptingStringNew("PlayerController") : nullptr;
}

void BM_ScriptingStringToUtf8_16Ascii(benchmark::State& state)
{
    ScriptingStringPtr string = SixteenAsciiUnits();
    if (string == nullptr)
    {
        state.SkipWithError("the runtime did not load");
        return;
    }
    ScriptingGCHandle pin = ScriptingGCHandleNew(string);
    for (auto _ : state)
        benchmark::DoNotOptimize(ScriptingStringToUtf8(string));
    ScriptingGCHandleFree(pin);
}
BENCHMARK(BM_ScriptingStringToUtf8_16Ascii);

void BM_MonoStringToUtf8AndGFree_16Ascii(benchmark::State& state)
{
    ScriptingStringPtr string = SixteenAsciiUnits();
    if (string == nullptr)
    {
        state.SkipWithError("the runtime did not load");
        return;
    }
    ScriptingGCHandle pin = ScriptingGCHandleNew(string);
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    for (auto _ : state)
    {
        char* converted = runtime.mono_string_to_utf8(string);
        benchmark::DoNotOptimize(converted);
        runtime.g_free(converted);
    }
    ScriptingGCHandleFree(pin);
}
BENCHMARK(BM_MonoStringToUtf8AndGFree_16Ascii);
} // namespace
