// Rigidbody.velocity from C#: 10^6 reads of a moving body's velocity through the engine's binding,
// beside as many calls of a test internal call of the same shape that resolves the wrapper and
// copies the same kit body's velocity itself (goal: within 1.5 times).

// goal BM_Script_RigidbodyVelocityReads <= 1.5 x BM_Script_KitVelocityCopyCalls

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/MonoRuntimeLoader.h"
#include "Runtime/Mono/ScriptingEngineAssembly.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Physics/Testing/PhysicsBenchmarkWorld.h"
#include "Tools/Testing/MonoTestDataFolder.h"

#include <benchmark/benchmark.h>

#include <string>

void InstallPhysicsScriptingBindings();

namespace RigidbodyBench
{
constexpr int kVelocityReads = 1000000;

void CopyKitVelocityCall(ScriptingObject* self, Vector3f* value)
{
    Rigidbody& body = NativeObjectOrRaise<Rigidbody>(self);
    *value = body.GetActor()->getLinearVelocity();
}

// The runtime with the engine assembly, over the physics world's object module: the image of the
// test assembly, or null when either could not be had.
MonoImage* StartScripting(MonoImage*& engineImage)
{
    const std::string data = MonoTestDataFolder();
    const std::string managed = data + "/Managed";
    const char* arguments[] = {"PhysicsBenchmarks"};
    if (!LoadMonoRuntimeLibrary({managed, data + "/Mono"}, data + "/Mono/etc", data + "/Mono", 1, arguments))
        return nullptr;
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    MonoAssembly* engine = runtime.mono_domain_assembly_open(runtime.mono_domain_get(), (managed + "/ZanthEngine.dll").c_str());
    engineImage = engine != nullptr ? runtime.mono_assembly_get_image(engine) : nullptr;
    if (engineImage == nullptr || !BindScriptingEngineAssembly(engineImage))
        return nullptr;
    MonoAssembly* tests = runtime.mono_domain_assembly_open(
        runtime.mono_domain_get(), (data + "/Physics/CharacterControllerScripts.dll").c_str());
    return tests != nullptr ? runtime.mono_assembly_get_image(tests) : nullptr;
}

struct World
{
    bool ready = false;
    ScriptingObjectPtr body = nullptr;
    MonoClass* calls = nullptr;
    MonoClass* anchor = nullptr;
};

// The physics world, then the scripting runtime over it with this library's bindings, the test
// assembly and one body moving at (1, 2, 3) without gravity.
World& GetWorld()
{
    static World world = []() {
        World made;
        StartPhysicsBenchmarkWorldOnce();
        MonoImage* engineImage = nullptr;
        MonoImage* image = StartScripting(engineImage);
        if (image == nullptr)
            return made;
        InstallPhysicsScriptingBindings();
        RegisterInternalCall("ZanthTests.RigidbodyBenchAnchor::CopyKitVelocity",
                             reinterpret_cast<const void*>(&CopyKitVelocityCall));
        MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
        made.calls = runtime.mono_class_from_name(image, "ZanthTests", "RigidbodyBenchCalls");
        made.anchor = runtime.mono_class_from_name(image, "ZanthTests", "RigidbodyBenchAnchor");
        GameObject* moving = CreateGameObjectWithComponents("Moving", "Transform", "Rigidbody", "BoxCollider", nullptr);
        Rigidbody* body = moving != nullptr ? static_cast<Rigidbody*>(moving->FindComponentOfType(g_RigidbodyClassRecord))
                                            : nullptr;
        if (body == nullptr || body->GetActor() == nullptr)
            return made;
        body->SetUseGravity(false);
        body->SetVelocity(Vector3f(1.0f, 2.0f, 3.0f));
        // The bench engine keeps no native-to-managed class table: the wrapper is made as the
        // engine assembly's Rigidbody.
        MonoClass* rigidbodyClass = runtime.mono_class_from_name(engineImage, "ZanthEngine", "Rigidbody");
        made.body = rigidbodyClass != nullptr ? CreateScriptingWrapperForObject(rigidbodyClass, body) : nullptr;
        made.ready = made.calls != nullptr && made.anchor != nullptr && made.body != nullptr;
        return made;
    }();
    return world;
}

void RunVelocityLoop(benchmark::State& state, bool anchor)
{
    World& world = GetWorld();
    if (!world.ready)
    {
        state.SkipWithError("the runtime, the test assembly or the body could not be made");
        return;
    }
    const ScriptingMethod method = ScriptingFindMethod(anchor ? world.anchor : world.calls, "Velocities", 2);
    if (method.IsNull())
    {
        state.SkipWithError("the loop method is missing");
        return;
    }
    ManagedMethodCall call;
    call.Init(method);
    call.arguments.AddObject(world.body);
    call.arguments.AddInt(kVelocityReads);
    // One pass outside the clock compiles the loop.
    ScriptingObjectPtr warmUpException = nullptr;
    benchmark::DoNotOptimize(call.Invoke(warmUpException));
    for (auto _ : state)
    {
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr result = call.Invoke(exception);
        if (exception != nullptr || result == nullptr)
        {
            state.SkipWithError("the loop raised");
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * kVelocityReads);
}

void BM_Script_KitVelocityCopyCalls(benchmark::State& state)
{
    RunVelocityLoop(state, true);
}
BENCHMARK(BM_Script_KitVelocityCopyCalls)->Unit(benchmark::kMillisecond);

void BM_Script_RigidbodyVelocityReads(benchmark::State& state)
{
    RunVelocityLoop(state, false);
}
BENCHMARK(BM_Script_RigidbodyVelocityReads)->Unit(benchmark::kMillisecond);
} // namespace RigidbodyBench
