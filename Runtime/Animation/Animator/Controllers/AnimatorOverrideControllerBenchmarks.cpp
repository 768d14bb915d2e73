// The effective clip list of an override controller: GetClipReferences over a controller of 200
// clips with 50 pairs (every fourth clip replaced), beside a plain loop that finds each clip in a
// std::unordered_map of the same pairs and resolves the override by instance id as the engine does,
// into a list sized once per call. The engine path must stay within 2 times its anchor.
// goal BM_OverrideController_GetAnimationClips <= 2 x BM_StdUnorderedMap_EffectiveClips

#include "Runtime/Animation/Animator/Controllers/AnimatorOverrideController.h"

#include "Runtime/Animation/AnimationClasses.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/Controllers/AnimatorController.h"
#include "Runtime/Animation/Animator/ClipBindings/Testing/AnimatorBenchStartup.h"
#include "Runtime/Animation/Animator/Controllers/Testing/ControllerBenchClasses.h"
#include "Runtime/BaseClasses/Testing/BenchObjectModule.h"

#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

// What the test support adds for this file's benchmarks: they ask for it here, as the program starts.
const bool g_TestSupportForAnimatorOverrideControllerBenchmarks =
    (ControllerBenchClasses::AddControllerBenchClasses(), true);

namespace AnimatorOverrideControllerBenchmarksDetail
{
constexpr int kControllerClips = 200;
constexpr int kPairs = 50;

template<class T>
T* Make(const ClassRecord& record)
{
    return static_cast<T*>(Object::CreateByFactory(&record, 0, kMemBaseObject, kCreateAndRegister));
}

struct OverrideFixture
{
    OverrideFixture()
    {
        AnimatorBenchStartup::StartObjectModuleOnce();
        controller = Make<AnimatorController>(g_AnimatorControllerClassRecord);
        overrides = Make<AnimatorOverrideController>(g_AnimatorOverrideControllerClassRecord);
        for (int i = 0; i < kControllerClips; ++i)
            controller->GetAnimationClips().push_back(Make<AnimationClip>(g_AnimationClipClassRecord)->GetInstanceID());
        overrides->SetController(controller->GetInstanceID());
        for (int i = 0; i < kPairs; ++i)
        {
            const AnimationClipOverride pair{controller->GetAnimationClips()[size_t(i) * 4],
                                             Make<AnimationClip>(g_AnimationClipClassRecord)->GetInstanceID()};
            overrides->GetClips().push_back(pair);
            pairs.emplace(pair.m_OriginalClip, pair.m_OverrideClip);
        }
    }

    AnimatorController* controller;
    AnimatorOverrideController* overrides;
    std::unordered_map<int32_t, int32_t> pairs;
};

OverrideFixture& Fixture()
{
    static OverrideFixture* const fixture = new OverrideFixture();
    return *fixture;
}

void BM_OverrideController_GetAnimationClips(benchmark::State& state)
{
    AnimatorOverrideController& overrides = *Fixture().overrides;
    for (auto _ : state)
    {
        const dynamic_array<int32_t>& clips = overrides.GetClipReferences();
        benchmark::DoNotOptimize(clips.data());
    }
    if (overrides.GetClipReferences().size() != size_t(kControllerClips))
        state.SkipWithError("wrong effective list");
}
BENCHMARK(BM_OverrideController_GetAnimationClips);

void BM_StdUnorderedMap_EffectiveClips(benchmark::State& state)
{
    OverrideFixture& fixture = Fixture();
    dynamic_array<int32_t> effective(kMemDynamicArray);
    for (auto _ : state)
    {
        const dynamic_array<int32_t>& original =
            static_cast<const RuntimeAnimatorController*>(fixture.controller)->GetClipReferences();
        effective.free_memory();
        effective.reserve(original.size());
        for (int32_t id : original)
        {
            const auto found = fixture.pairs.find(id);
            if (found == fixture.pairs.end())
                effective.push_back(id);
            else
                effective.push_back(found->second != 0 && Object::FindByInstanceID(found->second) != nullptr
                                        ? found->second
                                        : id);
        }
        benchmark::DoNotOptimize(effective.data());
    }
}
BENCHMARK(BM_StdUnorderedMap_EffectiveClips);
} // namespace AnimatorOverrideControllerBenchmarksDetail
