// The avatar scripting calls from C# on the real runtime, beside their anchors:
//   - 1,000 HumanPoseHandler.GetHumanPose + SetHumanPose on a humanoid rig, beside the native
//     handler's same calls without bindings: within 1.2x;
//   - 1,000 reads of HumanTrait.MuscleName, beside a native loop making the same 92 managed
//     strings from the table's texts into a new array: within 2x.
// goal BM_Script_HumanPoseGetAndSet <= 1.2 x BM_Native_HumanPoseGetAndSet
// goal BM_Script_MuscleNames <= 2 x BM_Native_MuscleNameStrings

#include "Runtime/Animation/Animator/Avatar/AvatarBuilder.h"

#include "Runtime/Animation/Animator/Avatar/Avatar.h"
#include "Runtime/Animation/Animator/Avatar/HumanPoseHandler.h"
#include "Runtime/Animation/Animator/Avatar/HumanTrait.h"
#include "Runtime/Animation/Animator/Testing/AnimatorBenchScripting.h"
#include "Runtime/Animation/Animator/ClipBindings/Testing/AnimatorBenchStartup.h"
#include "Runtime/Animation/Animator/Avatar/Testing/AnimatorTestSupport.h"
#include "Runtime/BaseClasses/Testing/BenchObjectModule.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Crc32.h"

#include <benchmark/benchmark.h>

// What the test support adds for this file's benchmarks: they ask for it here, as the program starts.
const bool g_TestSupportForAvatarBindingsBenchmarks = (ControllerBenchClasses::AddControllerBenchClasses(), true);

namespace AvatarBindingsBenchmarksDetail
{
constexpr int kRepeats = 1000;

const bool g_AvatarBenchClasses = (BenchObjectModule::AddBenchClassRegistration(&RegisterAvatarClass), true);

struct World
{
    bool ready = false;
    Transform* root = nullptr;
    Avatar* avatar = nullptr;
    HumanPoseHandler* native = nullptr;
    ScriptingObjectPtr handler = nullptr;
    ScriptingMethod getAndSet, muscleNames;
};

World* MakeWorld()
{
    World* world = new World;
    (void)g_AvatarBenchClasses;
    AnimatorBenchStartup::StartObjectModuleOnce();
    BuildCrcTable();
    HumanTrait::InitializeNameLists();
    if (!AnimatorBenchScripting::Start())
        return world;
    ScriptingClassPtr calls = ScriptingFindClass("AnimatorScripts.dll", "ZanthTests", "AvatarBench");
    if (calls == nullptr)
        return world;
    world->getAndSet = ScriptingFindMethod(calls, "GetAndSetPoses", 2);
    world->muscleNames = ScriptingFindMethod(calls, "MuscleNames", 1);

    HumanDescription description;
    world->root = AnimatorTestSupport::NewHumanRig(description, false);
    world->avatar = static_cast<Avatar*>(Object::CreateByFactory(&g_AvatarClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    const std::string error = AvatarBuilder::BuildAvatar(*world->avatar, *world->root->GetGameObject(), description,
                                                         AvatarBuilder::kHuman, 0x100);
    if (!error.empty() || !HumanPoseHandler::CanHandle(*world->avatar))
        return world;
    world->native = new HumanPoseHandler(*world->avatar, *world->root);

    ManagedMethodCall make;
    make.Init(ScriptingFindMethod(calls, "NewHandler", 2));
    make.arguments.AddObject(GetManagedWrapper(world->avatar));
    make.arguments.AddObject(GetManagedWrapper(world->root));
    ScriptingObjectPtr exception = nullptr;
    world->handler = make.Invoke(exception);
    // Kept for the program's life.
    if (world->handler != nullptr)
        ScriptingGCHandleNew(world->handler);
    world->ready = exception == nullptr && world->handler != nullptr && !world->getAndSet.IsNull() &&
                   !world->muscleNames.IsNull();
    return world;
}

World& GetWorld()
{
    static World* world = MakeWorld();
    return *world;
}

void Invoke(benchmark::State& state, const ScriptingMethod& method, ScriptingObjectPtr handler)
{
    ManagedMethodCall call;
    call.Init(method);
    if (handler != nullptr)
        call.arguments.AddManagedObject(handler);
    call.arguments.AddInt(kRepeats);
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(exception);
    if (exception != nullptr)
        state.SkipWithError("the script raised");
}

void BM_Script_HumanPoseGetAndSet(benchmark::State& state)
{
    World& world = GetWorld();
    if (!world.ready)
    {
        state.SkipWithError("the scripting runtime or the rig could not be made");
        return;
    }
    for (auto _ : state)
        Invoke(state, world.getAndSet, world.handler);
}
BENCHMARK(BM_Script_HumanPoseGetAndSet)->Unit(benchmark::kMillisecond);

void BM_Native_HumanPoseGetAndSet(benchmark::State& state)
{
    World& world = GetWorld();
    if (!world.ready)
    {
        state.SkipWithError("the scripting runtime or the rig could not be made");
        return;
    }
    float muscles[HumanPoseHandler::kMuscleCount];
    float4 position, rotation;
    for (auto _ : state)
        for (int i = 0; i < kRepeats; ++i)
        {
            world.native->GetHumanPose(position, rotation, muscles, HumanPoseHandler::kMuscleCount);
            world.native->SetHumanPose(position, rotation, muscles, HumanPoseHandler::kMuscleCount);
            benchmark::DoNotOptimize(muscles);
        }
}
BENCHMARK(BM_Native_HumanPoseGetAndSet)->Unit(benchmark::kMillisecond);

void BM_Script_MuscleNames(benchmark::State& state)
{
    World& world = GetWorld();
    if (!world.ready)
    {
        state.SkipWithError("the scripting runtime or the rig could not be made");
        return;
    }
    for (auto _ : state)
        Invoke(state, world.muscleNames, nullptr);
}
BENCHMARK(BM_Script_MuscleNames)->Unit(benchmark::kMillisecond);

void BM_Native_MuscleNameStrings(benchmark::State& state)
{
    World& world = GetWorld();
    if (!world.ready)
    {
        state.SkipWithError("the scripting runtime or the rig could not be made");
        return;
    }
    MonoClass* stringClass = GetMonoRuntimeFunctions().mono_get_string_class();
    for (auto _ : state)
        for (int r = 0; r < kRepeats; ++r)
        {
            ScriptingArrayPtr array = CreateScriptingArray(stringClass, int32_t(sizeof(void*)), HumanTrait::kMuscleCount);
            for (int32_t i = 0; i < int32_t(HumanTrait::kMuscleCount); ++i)
            {
                const std::string_view name = HumanTrait::GetMuscleNameListEntry(i);
                SetScriptingArrayElementRef(array, i, ScriptingStringNewLength(name.data(), name.size()));
            }
            benchmark::DoNotOptimize(array);
        }
}
BENCHMARK(BM_Native_MuscleNameStrings)->Unit(benchmark::kMillisecond);
} // namespace AvatarBindingsBenchmarksDetail
