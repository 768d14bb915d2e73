// Animator.GetBehaviours answering 600 wrappers (every behaviour of the controller's one state, of
// the asked class), beside the anchor: a plain loop over the same 600 behaviours that tests each
// one's class, takes its wrapper and builds the array with CreateScriptingArrayFromObjects (goal:
// within 1.5 times).

// goal BM_Animator_GetBehaviours600 <= 1.5 x BM_PlainBehaviourLoopIntoArray600

#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/Bindings/AnimatorBehaviourBindings.h"
#include "Runtime/Animation/Animator/Controllers/AnimatorController.h"
#include "Runtime/Animation/Animator/Playables/AnimatorPlayableHooks.h"
#include "Runtime/Animation/Animator/Testing/AnimatorBenchScripting.h"
#include "Runtime/Animation/Animator/ClipBindings/Testing/AnimatorBenchStartup.h"
#include "Runtime/Animation/Animator/Testing/AnimatorRigSupport.h"
#include "Runtime/Animation/Runtime/Clips/Clip.h"
#include "Runtime/Animation/Runtime/Clips/ClipMuscleConstant.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Crc32.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

// What the test support adds for this file's benchmarks: they ask for it here, as the program starts.
const bool g_TestSupportForAnimatorBehaviourBindingsBenchmarks =
    (ControllerBenchClasses::AddControllerBenchClasses(), true);

namespace AnimatorBehaviourBindingsBench
{
constexpr int kBehaviourCount = 600;

struct Scene
{
    bool ready = false;
    Animator* animator = nullptr;
    ScriptingObjectPtr animatorWrapper = nullptr;
    ScriptingClassPtr behaviourClass = nullptr;
    ScriptingObjectPtr behaviourType = nullptr;
    std::vector<MonoBehaviour*> behaviours;
};

// A clip without curves: the controller binds, and nothing is sampled.
AnimationClip* NewStillClip()
{
    AnimationClip* clip = static_cast<AnimationClip*>(
        Object::CreateByFactory(&g_AnimationClipClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    RuntimeAllocator& allocator = clip->GetClipAllocator();
    clip->SetRuntimeClip(CreateClipMuscleConstant(AllocClip(allocator), allocator), 64);
    return clip;
}

// The runtime with the tests' scripts (the program's shared start) and one bound Animator whose
// controller's state carries 600 shared behaviours of the asked class; kept for the program's life.
Scene& GetScene()
{
    static Scene scene = []() {
        Scene made;
        AnimatorBenchStartup::StartObjectModuleOnce();
        if (!AnimatorBenchScripting::Start())
            return made;
        CreatePlayableGraphData();
        InstallAnimatorPlayableHooks();
        if (GetAnimationBindingRegistry() == nullptr)
            CreateAnimationBindingRegistry(nullptr);
        made.behaviourClass = ScriptingFindClass("AnimatorScripts.dll", "ZanthTests", "LookupBase");
        if (made.behaviourClass == nullptr)
            return made;
        made.behaviourType = ScriptingClassGetTypeObject(made.behaviourClass);

        AnimationClip* clip = NewStillClip();
        AnimatorController* controller = AnimatorRigSupport::NewSingleStateController(*clip);
        dynamic_array<int32_t>& list = controller->GetStateMachineBehaviours();
        StateMachineBehaviourVectorDescription& description = controller->GetStateMachineBehaviourVectorDescription();
        for (int i = 0; i < kBehaviourCount; ++i)
        {
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
                Object::CreateByFactory(&g_MonoBehaviourClassRecord, 0, kMemBaseObject, kCreateAndRegister));
            if (behaviour == nullptr)
                return made;
            behaviour->RebuildInstance(made.behaviourClass, nullptr, nullptr);
            if (behaviour->GetInstance() == nullptr)
                return made;
            made.behaviours.push_back(behaviour);
            description.m_StateMachineBehaviourIndices.push_back(uint32_t(i));
            list.push_back(behaviour->GetInstanceID());
        }
        const uint32_t state = Crc32Finish(Crc32Update(Crc32Init(), "Base Layer.Rise", 15));
        description.m_StateMachineBehaviourRanges[StateKey{state, 0}] = StateRange{0, uint32_t(kBehaviourCount)};

        GameObject* gameObject = static_cast<GameObject*>(
            Object::CreateByFactory(&g_GameObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        gameObject->ResetToDefaults();
        std::string error;
        if (AddComponent(*gameObject, 4, nullptr, &error) == nullptr)
            return made;
        made.animator = static_cast<Animator*>(AddComponent(*gameObject, 95, nullptr, &error));
        if (made.animator == nullptr)
            return made;
        gameObject->SetActive(true);
        made.animator->SetRuntimeAnimatorController(controller);
        made.animatorWrapper = GetManagedWrapper(made.animator);
        made.ready = made.animator->EnsureInitialized() && made.animatorWrapper != nullptr &&
                     made.animator->GetBehaviours(made.behaviourClass).size() == size_t(kBehaviourCount);
        return made;
    }();
    return scene;
}

void BM_Animator_GetBehaviours600(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!scene.ready)
    {
        state.SkipWithError("the runtime, the behaviours or the Animator could not be made");
        return;
    }
    for (auto _ : state)
    {
        ScriptingArrayPtr found = Animator_CUSTOM_GetBehaviours(scene.animatorWrapper, scene.behaviourType);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}
BENCHMARK(BM_Animator_GetBehaviours600)->Unit(benchmark::kMicrosecond);

void BM_PlainBehaviourLoopIntoArray600(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!scene.ready)
    {
        state.SkipWithError("the runtime, the behaviours or the Animator could not be made");
        return;
    }
    for (auto _ : state)
    {
        // On the stack, which the collector scans: the wrappers stay put until the array holds them.
        ScriptingObjectPtr references[kBehaviourCount];
        size_t count = 0;
        for (MonoBehaviour* behaviour : scene.behaviours)
        {
            if (ScriptingClassIsSubclassOf(behaviour->GetScriptClass(), scene.behaviourClass))
                references[count++] = GetManagedWrapper(behaviour);
        }
        ScriptingArrayPtr found = CreateScriptingArrayFromObjects(references, count, scene.behaviourClass);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}
BENCHMARK(BM_PlainBehaviourLoopIntoArray600)->Unit(benchmark::kMicrosecond);
} // namespace AnimatorBehaviourBindingsBench
