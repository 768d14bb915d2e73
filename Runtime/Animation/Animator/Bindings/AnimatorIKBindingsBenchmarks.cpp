// 10^6 Animator.SetIKPosition calls from C# on a bound humanoid rig (the left hand's goal, through
// the area's generated entry), beside the anchor of 10^6 calls of a test internal call that takes
// the same arguments and does nothing (goal: within 1.3 times).

// goal BM_Script_AnimatorSetIKPosition <= 1.3 x BM_Script_EmptyInternalCallWithAnimatorGoalAndPosition

#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/Avatar/AvatarBuilder.h"
#include "Runtime/Animation/Animator/Avatar/HumanTrait.h"
#include "Runtime/Animation/Animator/Playables/AnimatorPlayableHooks.h"
#include "Runtime/Animation/Animator/Testing/AnimatorBenchScripting.h"
#include "Runtime/Animation/Animator/ClipBindings/Testing/AnimatorBenchStartup.h"
#include "Runtime/Animation/Animator/Testing/AnimatorRigSupport.h"
#include "Runtime/Animation/Animator/Avatar/Testing/AnimatorTestSupport.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Testing/BenchObjectModule.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Crc32.h"

#include <benchmark/benchmark.h>

#include <string>

// What the test support adds for this file's benchmarks: they ask for it here, as the program starts.
const bool g_TestSupportForAnimatorIKBindingsBenchmarks = (ControllerBenchClasses::AddControllerBenchClasses(), true);

namespace AnimatorIKBindingsBench
{
constexpr int kCallsPerRun = 1000000;

const bool g_IKBenchClasses = (BenchObjectModule::AddBenchClassRegistration(&RegisterAvatarClass),
                               BenchObjectModule::AddBenchClassRegistration(&RegisterAnimatorClass), true);

void EmptySetIKPosition(ScriptingObject* self, int32_t goal, const Vector3f* goalPosition)
{
    (void)self;
    (void)goal;
    (void)goalPosition;
}

struct Rig
{
    bool ready = false;
    Animator* animator = nullptr;
    ScriptingObjectPtr wrapper = nullptr;
    ScriptingClassPtr loops = nullptr;
};

// The program's one scripting runtime, and a humanoid rig bound with a one-state controller, kept
// for the program's life.
Rig& GetRig()
{
    static Rig rig = []() {
        Rig made;
        (void)g_IKBenchClasses;
        AnimatorBenchStartup::StartObjectModuleOnce();
        BuildCrcTable();
        HumanTrait::InitializeNameLists();
        if (!AnimatorBenchScripting::Start())
            return made;
        RegisterInternalCall("ZanthTests.AnimatorIKBench::EmptySetIKPosition", reinterpret_cast<const void*>(&EmptySetIKPosition));
        made.loops = ScriptingFindClass("AnimatorScripts.dll", "ZanthTests", "AnimatorIKBench");
        if (made.loops == nullptr)
            return made;
        if (GetJobWorkerPool() == nullptr)
            CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", 2);
        CreatePlayableGraphData();
        InstallAnimatorPlayableHooks();
        if (GetAnimationBindingRegistry() == nullptr)
            CreateAnimationBindingRegistry(nullptr);

        HumanDescription description;
        Transform* root = AnimatorTestSupport::NewHumanRig(description, false);
        Avatar* avatar = static_cast<Avatar*>(Object::CreateByFactory(&g_AvatarClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        if (!AvatarBuilder::BuildAvatar(*avatar, *root->GetGameObject(), description, AvatarBuilder::kHuman, 0).empty())
            return made;
        std::string error;
        made.animator = static_cast<Animator*>(AddComponent(*root->GetGameObject(), 95, nullptr, &error));
        if (made.animator == nullptr)
            return made;
        AnimationClip* clip = AnimatorRigSupport::NewRiseClip("Hips", 0.0f, 1.0f, 1.1f, 2.0f);
        AnimatorController* controller = AnimatorRigSupport::NewSingleStateController(*clip);
        root->GetGameObject()->SetActive(true);
        made.animator->SetAvatar(avatar);
        made.animator->SetRuntimeAnimatorController(controller);
        if (!made.animator->EnsureInitialized())
            return made;
        made.wrapper = GetManagedWrapper(made.animator);
        if (made.wrapper != nullptr)
            ScriptingGCHandleNew(made.wrapper);
        made.ready = made.wrapper != nullptr;
        return made;
    }();
    return rig;
}

void RunLoop(benchmark::State& state, const char* loop)
{
    Rig& rig = GetRig();
    ScriptingMethod method = rig.ready ? ScriptingFindMethod(rig.loops, loop, 2) : ScriptingMethod();
    if (method.IsNull())
    {
        state.SkipWithError("the runtime, the rig or the script loop could not be made");
        return;
    }
    auto run = [&]() {
        ManagedMethodCall call;
        call.Init(method);
        call.arguments.AddObject(rig.wrapper);
        call.arguments.AddInt(kCallsPerRun);
        ScriptingObjectPtr exception = nullptr;
        benchmark::DoNotOptimize(call.Invoke(exception));
        if (exception != nullptr)
            state.SkipWithError("the script raised");
    };
    // Compiles the loop and what it calls before the clock starts.
    run();
    for (auto _ : state)
        run();
    state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}

void BM_Script_AnimatorSetIKPosition(benchmark::State& state)
{
    RunLoop(state, "SetIKPositionLoop");
    // The loop's last write reached the pose: the calls were not dropped on the way.
    Rig& rig = GetRig();
    if (rig.ready && rig.animator->GetGoalPosition(2).x != float(kCallsPerRun - 1))
        state.SkipWithError("the goal position never reached the pose");
}
BENCHMARK(BM_Script_AnimatorSetIKPosition)->Unit(benchmark::kMillisecond);

void BM_Script_EmptyInternalCallWithAnimatorGoalAndPosition(benchmark::State& state) { RunLoop(state, "EmptyLoop"); }
BENCHMARK(BM_Script_EmptyInternalCallWithAnimatorGoalAndPosition)->Unit(benchmark::kMillisecond);
} // namespace AnimatorIKBindingsBench
