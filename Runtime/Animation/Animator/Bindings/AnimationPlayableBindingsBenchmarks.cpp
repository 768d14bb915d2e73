// The animation playables' scripting calls from C# on the real runtime, beside their anchors:
//   - 10,000 clip playables made by AnimationClipPlayable.Create and destroyed, beside the same
//     native loop (make, bind the clip and its reference, destroy) without bindings: within 1.5x;
//   - 10^6 AnimatorControllerPlayable.GetFloat(id) calls, beside a hand-written internal call that
//     takes the handle by reference and the id, makes the same handle check and the native
//     GetFloat by id: within 1.3x.
// Each side ends its batch with one deletion pass. The script side makes a managed wrapper for each
// playable, and the runtime's collector, on the benchmark's thread and its own worker, runs in some
// passes and not in others (one pass read 2.09 ms where others read 1.57-1.72): the clip pair is
// timed by the wall clock, which the benchmark command repeats, taking the median.
// goal BM_Script_CreateAndDestroy10000ClipPlayables <= 1.5 x BM_Native_CreateAndDestroy10000ClipPlayables
// goal BM_Script_ControllerGetFloatID1000000 <= 1.3 x BM_Script_HandWrittenGetFloatID1000000

#include "Runtime/Animation/Animator/Bindings/AnimationPlayableBindings.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Animator/Testing/AnimatorBenchScripting.h"
#include "Runtime/Animation/Runtime/Controller/Testing/ControllerFixtures.h"
#include "Runtime/Animation/Testing/AnimationClipTestSupport.h"
#include "Runtime/Director/Bindings/PlayableBindings.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"

#include <benchmark/benchmark.h>

// What the test support adds for this file's benchmarks: they ask for it here, as the program starts.
const bool g_TestSupportForAnimationPlayableBindingsBenchmarks =
    (ControllerBenchClasses::AddControllerBenchClasses(), true);


namespace AnimationPlayableBindingsBenchmarksDetail
{
constexpr int kClipPlayables = 10000;
constexpr int kParameterReads = 1000000;
constexpr uint32_t kSpeedID = 1007;

void DestroyClipPlayable(const PlayableRef* handle)
{
    Playables_CUSTOM_INTERNAL_CALL_InternalDestroy(handle);
}

float HandWrittenGetFloatID(const PlayableRef* handle, int32_t id)
{
    CheckPlayableValidOrRaise(*handle);
    auto* playable = dynamic_cast<AnimatorControllerPlayable*>(handle->node->owner);
    float value = 0.0f;
    if (playable != nullptr)
        playable->GetFloat(uint32_t(id), value);
    return value;
}

// The runtime with the engine assembly bound, areas 49 and 73, the benchmark's two calls, the
// scripts, a clip of 1 s and a controller playable with a float parameter.
struct World
{
    bool ready = false;
    AnimationClip* clip = nullptr;
    ScriptingObjectPtr clipWrapper = nullptr;
    AnimatorControllerPlayable* controllerPlayable = nullptr;
    PlayableRef controllerHandle;
    ScriptingMethod createAndDestroy, getFloats, getFloatsHandWritten;
    LabelRuntimeAllocator buildAllocator{kMemAnimation};
    ControllerConstantBuilder build{buildAllocator};
};

World* MakeWorld()
{
    World* world = new World;
    ScriptingClassPtr calls = AnimatorBenchScripting::StartWithAnchors(
        "AnimationPlayableBench",
        {{"ZanthTests.AnimationPlayableBench::BenchDestroy", reinterpret_cast<const void*>(&DestroyClipPlayable)},
         {"ZanthTests.AnimationPlayableBench::BenchGetFloatID", reinterpret_cast<const void*>(&HandWrittenGetFloatID)}});
    if (calls == nullptr)
        return world;
    world->createAndDestroy = ScriptingFindMethod(calls, "CreateAndDestroyClips", 2);
    world->getFloats = ScriptingFindMethod(calls, "GetFloats", 3);
    world->getFloatsHandWritten = ScriptingFindMethod(calls, "GetFloatsHandWritten", 3);

    BuildMuscleCurveNameTable();
    world->controllerPlayable = AnimatorBenchScripting::NewFloatControllerPlayable(world->build, kSpeedID, 0.5f);
    world->clip = AnimationClipTestSupport::NewClip();
    AnimationClipTestSupport::InstallMuscleClip(*world->clip, 0.0f, 1.0f, true);
    world->clipWrapper = GetManagedWrapper(world->clip);
    if (world->controllerPlayable != nullptr)
        world->controllerHandle = world->controllerPlayable->GetRef();
    world->ready = world->clipWrapper != nullptr && world->controllerPlayable != nullptr &&
                   !world->createAndDestroy.IsNull() && !world->getFloats.IsNull() &&
                   !world->getFloatsHandWritten.IsNull();
    return world;
}

// Made once for the program.
World& GetWorld()
{
    static World* world = MakeWorld();
    return *world;
}

bool InvokeOrSkip(benchmark::State& state, ManagedMethodCall& call)
{
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(exception);
    if (exception == nullptr)
        return true;
    state.SkipWithError("the script raised");
    return false;
}

void BM_Script_CreateAndDestroy10000ClipPlayables(benchmark::State& state)
{
    World& world = GetWorld();
    if (!world.ready)
    {
        state.SkipWithError("the scripting runtime or the playables could not be made");
        return;
    }
    for (auto _ : state)
    {
        ManagedMethodCall call;
        call.Init(world.createAndDestroy);
        call.arguments.AddObject(world.clipWrapper);
        call.arguments.AddInt(kClipPlayables);
        if (!InvokeOrSkip(state, call))
            break;
        RunPlayableDeletionPass();
    }
}
BENCHMARK(BM_Script_CreateAndDestroy10000ClipPlayables)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Native_CreateAndDestroy10000ClipPlayables(benchmark::State& state)
{
    World& world = GetWorld();
    if (!world.ready)
    {
        state.SkipWithError("the scripting runtime or the playables could not be made");
        return;
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kClipPlayables; ++i)
        {
            AnimationClipPlayable* playable = NewPlayable<AnimationClipPlayable>();
            PlayableRef handle = playable->GetRef();
            playable->SetAnimationClip(world.clip);
            playable->SetSourceReference(world.clip);
            benchmark::DoNotOptimize(handle);
            DestroyPlayable(playable);
            ++handle.node->version;
        }
        RunPlayableDeletionPass();
    }
}
BENCHMARK(BM_Native_CreateAndDestroy10000ClipPlayables)->Unit(benchmark::kMillisecond)->UseRealTime();

void GetFloats(benchmark::State& state, bool handWritten)
{
    World& world = GetWorld();
    if (!world.ready)
    {
        state.SkipWithError("the scripting runtime or the playables could not be made");
        return;
    }
    for (auto _ : state)
    {
        ManagedMethodCall call;
        call.Init(handWritten ? world.getFloatsHandWritten : world.getFloats);
        call.arguments.AddPointer(&world.controllerHandle);
        call.arguments.AddInt(int32_t(kSpeedID));
        call.arguments.AddInt(kParameterReads);
        if (!InvokeOrSkip(state, call))
            break;
    }
}

void BM_Script_ControllerGetFloatID1000000(benchmark::State& state)
{
    GetFloats(state, false);
}
BENCHMARK(BM_Script_ControllerGetFloatID1000000)->Unit(benchmark::kMillisecond);

void BM_Script_HandWrittenGetFloatID1000000(benchmark::State& state)
{
    GetFloats(state, true);
}
BENCHMARK(BM_Script_HandWrittenGetFloatID1000000)->Unit(benchmark::kMillisecond);
} // namespace AnimationPlayableBindingsBenchmarksDetail
