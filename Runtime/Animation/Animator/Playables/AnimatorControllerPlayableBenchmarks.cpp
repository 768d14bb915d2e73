// The controller playable's hot paths beside their anchors over the same memory:
//   - a frame of 1,000 playables (2 layers, 4 states each, transitions driven by a float) stepped and
//     evaluated on 4 workers, beside the animation runtime's state machine steps and the layer
//     mixers' evaluations called directly: within 1.3 times;
//   - SetFloat by id on a 64-parameter controller, beside a plain linear search of the same table
//     writing the same slot: within 1.2 times.
// goal BM_ControllerPlayable_StepAndEvaluate <= 1.3 x BM_RuntimeSteps_AndMixerEvaluations
// goal BM_ControllerPlayable_SetFloatByID <= 1.2 x BM_LinearSearch_SetFloat

#include "Runtime/Animation/Animator/Playables/AnimatorControllerPlayable.h"

#include "Runtime/Animation/Animator/Controllers/AnimatorController.h"
#include "Runtime/Animation/Animator/Controllers/Testing/ControllerBenchClasses.h"
#include "Runtime/Animation/Animator/Playables/AnimationMixerPlayables.h"
#include "Runtime/Animation/Animator/Playables/AnimatorPlayableHooks.h"
#include "Runtime/Animation/Animator/ClipBindings/Testing/AnimatorBenchStartup.h"
#include "Runtime/Animation/Runtime/Controller/Testing/ControllerFixtures.h"
#include "Runtime/BaseClasses/Testing/BenchObjectModule.h"
#include "Runtime/Director/DirectorPlayback.h"

#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

// What the test support adds for this file's benchmarks: they ask for it here, as the program starts.
const bool g_TestSupportForAnimatorControllerPlayableBenchmarks =
    (ControllerBenchClasses::AddControllerBenchClasses(), true);

namespace AnimatorControllerPlayableBenchmarksDetail
{
constexpr int kPlayableCount = 1000;
constexpr int kFrames = 100;
constexpr int kWorkers = 4;
constexpr int kParameterCount = 64;
constexpr uint32_t kSpeed = 7;
constexpr float kDeltaTime = 1.0f / 30.0f;

AnimatorController* NewController(ControllerConstant* constant)
{
    AnimatorController* controller = static_cast<AnimatorController*>(
        Object::CreateByFactory(&g_AnimatorControllerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    controller->SetControllerConstant(constant, 4096);
    controller->GetAnimationClips().push_back(0);
    return controller;
}

// Each state machine cycles through four states, each moving on while the speed is above 0.5.
ControllerConstant* BuildCyclingController(ControllerConstantBuilder& build)
{
    ValueArrayConstant* values = build.Values({{kSpeed, kFloatType}});
    ValueArray* defaults = build.Defaults(*values);
    defaults->m_FloatValues[0] = 1.0f;
    auto cycle = [&]() {
        std::vector<StateConstant*> states;
        for (uint32_t s = 0; s < 4; ++s)
        {
            TransitionConstantDescription next;
            next.destination = (s + 1) % 4;
            next.transitionDuration = 0.2f;
            next.hasFixedDuration = true;
            StateConstantDescription state;
            state.nameID = state.pathID = state.fullPathID = 100 + s;
            state.loop = true;
            states.push_back(build.State({build.Transition({build.Condition(kConditionGreater, kSpeed, 0.5f)}, next)},
                                         {build.SingleClipTree(0)}, state));
        }
        return build.StateMachine(states, 0);
    };
    return build.Controller({build.Layer(0), build.Layer(1, 0, 0.5f)}, {cycle(), cycle()}, values, defaults);
}

struct FrameFixture
{
    FrameFixture()
    {
        AnimatorBenchStartup::StartObjectModuleOnce();
        CreatePlayableGraphData();
        InstallAnimatorPlayableHooks();
        controller = NewController(BuildCyclingController(build));
        floats = CreateUniformValueArrayConstant(kFloatType, 16, allocator);
        defaults = AllocValueArray(*floats, allocator);
        constant.valueConstant = floats;
        constant.defaultValues = defaults;
        for (int i = 0; i < kPlayableCount; ++i)
        {
            AnimatorControllerPlayable* playable = CreateAnimatorControllerPlayable(controller);
            TraversePlayableGraph(playable, constant);
            playables.push_back(playable);
        }
        for (int w = 0; w < kWorkers; ++w)
            outputs.push_back(CreateEvaluationMemory(*floats, false, false, true, allocator));
    }
    ~FrameFixture()
    {
        for (AnimatorControllerPlayable* playable : playables)
        {
            playable->SetAnimatorController(nullptr);
            DestroyPlayable(playable);
        }
        RunPlayableDeletionPass();
        for (EvaluationMemory* output : outputs)
            DestroyEvaluationMemory(output, allocator);
        DeallocateIfNotNull(defaults, allocator);
        FreeValueArrayConstant(floats, allocator);
        DestroyObjectNow(controller);
        DestroyPlayableGraphData();
    }

    // Every worker takes its share of the playables for every frame.
    template<class StepOne>
    void RunFrames(StepOne stepOne)
    {
        std::vector<std::thread> workers;
        for (int w = 0; w < kWorkers; ++w)
            workers.emplace_back([&, w] {
                EvaluationOutput output;
                output.memory = outputs[size_t(w)];
                for (int frame = 0; frame < kFrames; ++frame)
                    for (int i = w; i < kPlayableCount; i += kWorkers)
                        stepOne(*playables[size_t(i)], output);
            });
        for (std::thread& worker : workers)
            worker.join();
    }

    LabelRuntimeAllocator allocator{kMemAnimation};
    LabelRuntimeAllocator buildAllocator{kMemAnimation};
    ControllerConstantBuilder build{buildAllocator};
    AnimatorController* controller = nullptr;
    ValueArrayConstant* floats = nullptr;
    ValueArray* defaults = nullptr;
    EvaluationConstant constant;
    AnimatorFrameInput frame;
    std::vector<AnimatorControllerPlayable*> playables;
    std::vector<EvaluationMemory*> outputs;
};

void BM_ControllerPlayable_StepAndEvaluate(benchmark::State& state)
{
    FrameFixture fixture;
    EvaluationInput input;
    input.frame = &fixture.frame;
    for (auto _ : state)
        fixture.RunFrames([&](AnimatorControllerPlayable& playable, EvaluationOutput& output) {
            playable.StepStateMachines(kDeltaTime);
            playable.Evaluate(fixture.constant, input, output);
        });
}
BENCHMARK(BM_ControllerPlayable_StepAndEvaluate)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frame as the runtime and the mixers see it: each state machine stepped over the
// playable's own records, then its layer mixer evaluated.
void BM_RuntimeSteps_AndMixerEvaluations(benchmark::State& state)
{
    FrameFixture fixture;
    EvaluationInput input;
    input.frame = &fixture.frame;
    for (auto _ : state)
        fixture.RunFrames([&](AnimatorControllerPlayable& playable, EvaluationOutput& output) {
            const ControllerConstant& constant = *playable.GetControllerConstant();
            ControllerEvalMemory& memory = *const_cast<ControllerEvalMemory*>(playable.GetInstanceState());
            ControllerEvalWorkspace& workspace = *playable.GetScratch();
            for (uint32_t s = 0; s < constant.m_StateMachineCount; ++s)
            {
                const float weight = 1.0f;
                StateMachineInput stateInput{};
                stateInput.m_DeltaTime = kDeltaTime;
                stateInput.m_Speed = playable.GetRequests()->m_Speed;
                stateInput.m_Values = memory.m_Values.Get();
                stateInput.m_MotionSetWeights = &weight;
                stateInput.m_GotoStateRequest = &playable.GetRequests()->m_GotoStateRequests[s];
                stateInput.m_FirstEval = memory.m_FirstEval;
                stateInput.m_Dispatcher = reinterpret_cast<StateMachineBehaviourDispatcher*>(&playable.GetMessageSender());
                stateInput.m_LayerIndex = int32_t(s);
                StateMachineWorkspace& stateWorkspace = *workspace.m_StateMachineWorkspaces[s];
                stateWorkspace.m_ValueConstant = constant.m_Values.Get();
                stateWorkspace.m_ConsumedTriggerFlags = &workspace.m_ConsumedTriggerFlags;
                AnimationPlayable* mixer = playable.GetMotionSetPlayable(s, 0);
                const StateMachinePlayableSet set{1, &mixer};
                StateMachineOutput& stateOutput = *workspace.m_StateMachineOutputs[s];
                stateOutput.m_PlayableSet = &set;
                EvaluateStateMachine(*GetLinkedRecord(constant.m_StateMachineArray, s), stateInput, stateOutput,
                                     *GetStateMachineMemory(memory, s), stateWorkspace);
                stateOutput.m_PlayableSet = nullptr;
            }
            GetResolvedInput(&playable, 0)->Evaluate(fixture.constant, input, output);
        });
}
BENCHMARK(BM_RuntimeSteps_AndMixerEvaluations)->Unit(benchmark::kMillisecond)->UseRealTime();

struct ParameterFixture
{
    ParameterFixture()
    {
        AnimatorBenchStartup::StartObjectModuleOnce();
        CreatePlayableGraphData();
        std::vector<FixtureValue> values;
        for (uint32_t p = 0; p < kParameterCount; ++p)
            values.push_back({1000 + p * 7, kFloatType});
        ValueArrayConstant* table = build.Values(values);
        StateConstantDescription idle;
        StateMachineConstant* stateMachine = build.StateMachine({build.State({}, {build.SingleClipTree(0)}, idle)}, 0);
        controller = NewController(build.Controller({build.Layer(0)}, {stateMachine}, table, build.Defaults(*table)));
        playable = CreateAnimatorControllerPlayable(controller);
    }
    ~ParameterFixture()
    {
        playable->SetAnimatorController(nullptr);
        DestroyPlayable(playable);
        RunPlayableDeletionPass();
        DestroyObjectNow(controller);
        DestroyPlayableGraphData();
    }

    LabelRuntimeAllocator buildAllocator{kMemAnimation};
    ControllerConstantBuilder build{buildAllocator};
    AnimatorController* controller = nullptr;
    AnimatorControllerPlayable* playable = nullptr;
};

void BM_ControllerPlayable_SetFloatByID(benchmark::State& state)
{
    ParameterFixture fixture;
    float value = 0.0f;
    for (auto _ : state)
        for (uint32_t p = 0; p < kParameterCount; ++p)
        {
            value += 1.0f;
            benchmark::DoNotOptimize(fixture.playable->SetFloat(1000 + p * 7, value));
        }
}
BENCHMARK(BM_ControllerPlayable_SetFloatByID);

void BM_LinearSearch_SetFloat(benchmark::State& state)
{
    ParameterFixture fixture;
    const ValueArrayConstant& table = *fixture.playable->GetControllerConstant()->m_Values;
    ValueArray& values = *const_cast<ControllerEvalMemory*>(fixture.playable->GetInstanceState())->m_Values;
    float value = 0.0f;
    for (auto _ : state)
        for (uint32_t p = 0; p < kParameterCount; ++p)
        {
            value += 1.0f;
            const uint32_t id = 1000 + p * 7;
            for (uint32_t i = 0; i < table.m_Count; ++i)
                if (table.m_ValueArray[i].m_ID == id)
                {
                    values.m_FloatValues[table.m_ValueArray[i].m_Index] = value;
                    break;
                }
            benchmark::DoNotOptimize(values.m_FloatValues.Get());
        }
}
BENCHMARK(BM_LinearSearch_SetFloat);
} // namespace AnimatorControllerPlayableBenchmarksDetail
