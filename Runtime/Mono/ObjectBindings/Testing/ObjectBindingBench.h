#pragma once
// What the binding benchmarks of this library share on top of the program's one start of the
// engine (BehaviourBenchEngine): this library's bindings installed, each file's anchor internal
// calls registered, the test assembly opened with the file's bench and anchor classes, and the
// loop that invokes one of their methods under the clock. Called from each file's lazily made
// world, so the figures do not depend on which benchmark runs first.

#include "Runtime/Mono/Behaviour/Testing/BehaviourBenchEngine.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoRuntimeLoader.h"
#include "Runtime/Mono/ObjectBindings/Testing/BindingInstallersForTests.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>
#include <string>

namespace ObjectBindingBench
{
// An anchor's native, registered under the managed name of its internal call.
struct InternalCall
{
    const char* name;
    const void* function;
};

struct BindingBench
{
    MonoImage* image = nullptr;
    // The class whose loops call the engine's bindings, and the anchor whose loops call empty
    // internal calls of the same shapes.
    MonoClass* calls = nullptr;
    MonoClass* anchor = nullptr;
    bool Ready() const { return calls != nullptr && anchor != nullptr; }
};

// The engine started (once per program) with this library's bindings and the internal calls, and
// the two classes of the "ZanthTests" namespace found in the test assembly; not Ready() when the
// runtime, the assembly or a class is missing.
inline BindingBench StartBindingBench(const char* callsClass, const char* anchorClass,
                                      std::initializer_list<InternalCall> internalCalls)
{
    BindingBench bench;
    const BehaviourBenchEngine::Engine& engine = BehaviourBenchEngine::StartBehaviourBenchEngine();
    if (!engine.ready)
        return bench;
    ObjectBindingTestSupport::InstallBindingsForTests();
    for (const InternalCall& call : internalCalls)
        RegisterInternalCall(call.name, call.function);
    bench.image = BehaviourBenchEngine::OpenBenchAssembly(engine, "ObjectBindings/Managed/ObjectBindingTests.dll");
    if (bench.image == nullptr)
        return bench;
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    bench.calls = runtime.mono_class_from_name(bench.image, "ZanthTests", callsClass);
    bench.anchor = runtime.mono_class_from_name(bench.image, "ZanthTests", anchorClass);
    return bench;
}

// Another class of the test assembly's "ZanthTests" namespace, or null.
inline MonoClass* BenchClass(const BindingBench& bench, const char* name)
{
    return bench.image != nullptr ? GetMonoRuntimeFunctions().mono_class_from_name(bench.image, "ZanthTests", name)
                                  : nullptr;
}

// A class of the engine assembly's "ZanthEngine" namespace, or null.
inline MonoClass* EngineClass(const char* name)
{
    const BehaviourBenchEngine::Engine& engine = BehaviourBenchEngine::StartBehaviourBenchEngine();
    return engine.engineImage != nullptr
               ? GetMonoRuntimeFunctions().mono_class_from_name(engine.engineImage, "ZanthEngine", name)
               : nullptr;
}

// The managed wrapper of an object the benchmark made directly, as the engine class of that name;
// null when the engine assembly has no such class.
inline ScriptingObjectPtr WrapEngineObject(const char* engineClass, Object* object)
{
    MonoClass* klass = EngineClass(engineClass);
    return klass != nullptr ? CreateScriptingWrapperForObject(klass, object) : nullptr;
}

// method of klass invoked once with the parameters that add sets; false when the method is missing
// or raised. A file's world calls it for each of its loops, in one fixed order, before any row
// runs: the runtime compiles a method (and the wrappers of the internal calls it makes) at its first
// call and lays the code out one method after another, so without it a loop's code address, and
// with it the loop's speed, would depend on which row of the program happened to run first.
template<class AddArguments>
bool InvokeOnce(MonoClass* klass, const char* method, int parameters, AddArguments add)
{
    ScriptingMethod found = ScriptingFindMethod(klass, method, parameters);
    if (found.IsNull())
        return false;
    ManagedMethodCall call;
    call.Init(found);
    add(call.arguments);
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(exception);
    return exception == nullptr;
}

struct LoopOptions
{
    // One call before the clock starts, so that the loop and what it calls are compiled.
    bool warmUp = false;
    // The collector's used bytes after the timed calls minus before, as "managed_bytes".
    bool managedBytes = false;
};

// method of klass, with the parameters that add sets, invoked once per iteration; false (and the
// run skipped with notReady or the method's name) when the world is not ready, the method is
// missing or a call raised. The caller reports the items processed.
template<class AddArguments>
bool RunScriptLoop(benchmark::State& state, bool ready, const char* notReady, MonoClass* klass, const char* method,
                   int parameters, AddArguments add, LoopOptions options = {})
{
    if (!ready)
    {
        state.SkipWithError(notReady);
        return false;
    }
    ScriptingMethod found = ScriptingFindMethod(klass, method, parameters);
    if (found.IsNull())
    {
        state.SkipWithError(method);
        return false;
    }
    // Counted rather than tested in the loop, so that the loop times the calls alone.
    int64_t raised = 0;
    auto run = [&]() {
        ManagedMethodCall call;
        call.Init(found);
        add(call.arguments);
        ScriptingObjectPtr exception = nullptr;
        benchmark::DoNotOptimize(call.Invoke(exception));
        raised += exception != nullptr ? 1 : 0;
    };
    if (options.warmUp)
        run();
    const int64_t before = options.managedBytes ? ScriptingGCGetUsedSize() : 0;
    for (auto _ : state)
        run();
    if (options.managedBytes)
    {
        const int64_t after = ScriptingGCGetUsedSize();
        state.counters["managed_bytes"] = static_cast<double>(after > before ? after - before : 0);
    }
    // A call that raised stopped where it raised: the row timed less than its loop.
    if (raised != 0)
    {
        const std::string message = std::string(method) + " raised an exception";
        state.SkipWithError(message.c_str());
        return false;
    }
    return true;
}
} // namespace ObjectBindingBench
