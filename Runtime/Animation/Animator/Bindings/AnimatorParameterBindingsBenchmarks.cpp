// The Animator's parameter sets from C# on the real runtime, 10^6 calls each, beside their anchors:
//   - SetFloat by id beside a hand-written internal call of the same signature that unwraps the
//     Animator and makes the same native SetFloat by id: within 1.3x;
//   - SetFloat by a name of 16 ASCII characters beside a hand-written call that hashes the same bytes
//     with zlib's crc32 and makes the same native SetFloat: within 1.3x, and with no managed
//     allocation (the runtime's heap size is the same before and after the loop).
// The Animator is driven by one controller playable with the float parameter; the scripts hold the
// name as a literal.
// goal BM_Script_AnimatorSetFloatID1000000 <= 1.3 x BM_Script_HandWrittenSetFloatID1000000
// goal BM_Script_AnimatorSetFloatString1000000 <= 1.3 x BM_Script_HandWrittenSetFloatStringZlibCrc1000000

#include "Runtime/Animation/Animator/Bindings/AnimatorParameterBindings.h"

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Animator/Testing/AnimatorBenchScripting.h"
#include "Runtime/Animation/Runtime/Controller/Testing/ControllerFixtures.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Utilities/Crc32.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>

// What the test support adds for this file's benchmarks: they ask for it here, as the program starts.
const bool g_TestSupportForAnimatorParameterBindingsBenchmarks =
    (ControllerBenchClasses::AddControllerBenchClasses(), true);

namespace AnimatorParameterBindingsBenchmarksDetail
{
constexpr int kCalls = 1000000;
const char kName[] = "LocomotionSpeedX";
static_assert(sizeof(kName) == 17, "a name of 16 characters");

void HandWrittenSetFloatID(ScriptingObject* self, int32_t id, float value)
{
    NativeObjectOrRaise<Animator>(self).SetFloat(uint32_t(id), value);
}

void HandWrittenSetFloatString(ScriptingObject* self, ScriptingObject* name, float value)
{
    const int32_t length = ScriptingStringLength(name);
    const uint16_t* units = ScriptingStringChars(name);
    Bytef bytes[64];
    const int32_t count = length < int32_t(sizeof(bytes)) ? length : int32_t(sizeof(bytes));
    for (int32_t i = 0; i < count; ++i)
        bytes[i] = Bytef(units[i]);
    const uint32_t id = uint32_t(crc32(0L, bytes, uInt(count)));
    NativeObjectOrRaise<Animator>(self).SetFloat(id, value);
}

struct World
{
    bool ready = false;
    Animator* animator = nullptr;
    ScriptingObjectPtr wrapper = nullptr;
    AnimatorControllerPlayable* playable = nullptr;
    ScriptingMethod byID, byIDHandWritten, byName, byNameHandWritten;
    LabelRuntimeAllocator buildAllocator{kMemAnimation};
    ControllerConstantBuilder build{buildAllocator};
};

World* MakeWorld()
{
    World* world = new World;
    ScriptingClassPtr calls = AnimatorBenchScripting::StartWithAnchors(
        "AnimatorParameterBench",
        {{"ZanthTests.AnimatorParameterBench::BenchSetFloatID", reinterpret_cast<const void*>(&HandWrittenSetFloatID)},
         {"ZanthTests.AnimatorParameterBench::BenchSetFloatString",
          reinterpret_cast<const void*>(&HandWrittenSetFloatString)}});
    if (calls == nullptr)
        return world;
    world->byID = ScriptingFindMethod(calls, "SetFloatsByID", 3);
    world->byIDHandWritten = ScriptingFindMethod(calls, "SetFloatsByIDHandWritten", 3);
    world->byName = ScriptingFindMethod(calls, "SetFloatsByName", 2);
    world->byNameHandWritten = ScriptingFindMethod(calls, "SetFloatsByNameHandWritten", 2);

    const uint32_t id = Crc32Finish(Crc32Update(Crc32Init(), kName, 16));
    world->playable = AnimatorBenchScripting::NewFloatControllerPlayable(world->build, id, 0.0f);
    world->animator = static_cast<Animator*>(Object::CreateByFactory(&g_AnimatorClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (world->playable == nullptr || world->animator == nullptr)
        return world;
    world->playable->SetPlayState(kPlayStatePlaying);
    const PlayableRef handle = world->playable->GetRef();
    world->animator->Play(handle.node, handle.version, nullptr);
    world->wrapper = GetManagedWrapper(world->animator);
    world->ready = world->wrapper != nullptr &&
                   world->animator->SetFloat(id, 1.0f) == kParameterSucceeded &&
                   uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(kName), 16)) == id && !world->byID.IsNull() &&
                   !world->byIDHandWritten.IsNull() && !world->byName.IsNull() && !world->byNameHandWritten.IsNull();
    return world;
}

World& GetWorld()
{
    static World* world = MakeWorld();
    return *world;
}

void SetFloats(benchmark::State& state, const ScriptingMethod World::*method, bool byName)
{
    World& world = GetWorld();
    if (!world.ready)
    {
        state.SkipWithError("the scripting runtime or the Animator could not be made");
        return;
    }
    const int32_t id = int32_t(Crc32Finish(Crc32Update(Crc32Init(), kName, 16)));
    const int64_t heapBefore = GetMonoRuntimeFunctions().mono_gc_get_used_size();
    for (auto _ : state)
    {
        ManagedMethodCall call;
        call.Init(world.*method);
        call.arguments.AddObject(world.wrapper);
        if (!byName)
            call.arguments.AddInt(id);
        call.arguments.AddInt(kCalls);
        ScriptingObjectPtr exception = nullptr;
        call.Invoke(exception);
        if (exception != nullptr)
        {
            state.SkipWithError("the script raised");
            return;
        }
    }
    state.counters["managed bytes"] = double(GetMonoRuntimeFunctions().mono_gc_get_used_size() - heapBefore);
    float value = 0.0f;
    world.animator->GetFloat(uint32_t(id), value);
    if (value != float(kCalls - 1))
        state.SkipWithError("the parameter did not take the last value");
}

void BM_Script_AnimatorSetFloatID1000000(benchmark::State& state)
{
    SetFloats(state, &World::byID, false);
}
BENCHMARK(BM_Script_AnimatorSetFloatID1000000)->Unit(benchmark::kMillisecond);

void BM_Script_HandWrittenSetFloatID1000000(benchmark::State& state)
{
    SetFloats(state, &World::byIDHandWritten, false);
}
BENCHMARK(BM_Script_HandWrittenSetFloatID1000000)->Unit(benchmark::kMillisecond);

void BM_Script_AnimatorSetFloatString1000000(benchmark::State& state)
{
    SetFloats(state, &World::byName, true);
}
BENCHMARK(BM_Script_AnimatorSetFloatString1000000)->Unit(benchmark::kMillisecond);

void BM_Script_HandWrittenSetFloatStringZlibCrc1000000(benchmark::State& state)
{
    SetFloats(state, &World::byNameHandWritten, true);
}
BENCHMARK(BM_Script_HandWrittenSetFloatStringZlibCrc1000000)->Unit(benchmark::kMillisecond);
} // namespace AnimatorParameterBindingsBenchmarksDetail
