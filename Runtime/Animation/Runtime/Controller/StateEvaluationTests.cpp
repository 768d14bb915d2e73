#include "Runtime/Animation/Runtime/Controller/StateEvaluation.h"

#include "Runtime/Animation/Runtime/Controller/ControllerMemory.h"
#include "Runtime/Animation/Runtime/Controller/StateMachineWorkspace.h"
#include "Runtime/Animation/Runtime/Controller/Testing/ControllerFixtures.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"

#include <gtest/gtest.h>

namespace
{
const uint32_t kSpeedParam = 401, kMirrorParam = 402, kCycleParam = 403, kWeight = 404;

// One state evaluated on its own: clips of 2 s and 4 s, state mixers of two clip playables and a
// keep-values input per motion set, a delta of 0.5 s.
struct StateFixture
{
    RecordingRuntimeAllocator allocator;
    FakePlayableGraph graph;
    ControllerConstantBuilder build{allocator};
    ValueArrayConstant* constant = build.Values(
        {{kSpeedParam, kFloatType}, {kMirrorParam, kBoolType}, {kCycleParam, kFloatType}, {kWeight, kFloatType}});
    ValueArray* values = build.Defaults(*constant);
    std::vector<Object*> clips = {AsObject(&graph.AddClip(2.0f)), AsObject(&graph.AddClip(4.0f))};
    FakeStateMachinePlayables playables;
    MotionSetWorkspaces* motionSets = nullptr;
    StateMachineMemory memory;
    StateMachineOutput output{};
    GotoStateRequest request{};
    StateMachineInput input{};
    float motionSetWeights[2] = {1.0f, 0.25f};

    explicit StateFixture(uint32_t motionSetCount = 1)
    {
        playables = graph.BuildStateMachine(motionSetCount, 2);
        motionSets = AllocMotionSetWorkspaces(motionSetCount, 4, 4, allocator);
        output.m_PlayableSet = playables.PlayableSet();
        output.m_CurrentMessageCode = kNoStateMessage;
        output.m_NextMessageCode = kNoStateMessage;
        memory.m_MotionSetCount = motionSetCount;
        input.m_DeltaTime = 0.5f;
        input.m_Speed = 1.0f;
        input.m_Values = values;
        input.m_ClipTable = clips.data();
        input.m_MotionSetWeights = motionSetWeights;
        input.m_GotoStateRequest = &request;
        // Float values by index: the speed, the cycle offset, the weight.
        values->m_FloatValues[2] = 1.0f;
    }
    ~StateFixture() { FreeMotionSetWorkspaces(motionSets, allocator); }

    void Evaluate(const StateConstant& state, bool isCurrent = true, bool timeReset = false)
    {
        EvaluateState(constant, state, input, output, memory, isCurrent ? output.m_CurrentMessageCode : output.m_NextMessageCode,
                      *motionSets, isCurrent, timeReset);
    }
    FakePlayable* Mixer(uint32_t motionSet = 0, int32_t port = 0) { return playables.StateMixer(motionSet, port); }
    FakePlayable* Clip(uint32_t motionSet, int32_t leaf, int32_t port = 0) { return Mixer(motionSet, port)->InputAt(leaf); }
};
}

TEST(StateEvaluationTests, NegativeSpeedPlaysItsClipsBackwards)
{
    StateFixture fixture;
    StateConstantDescription description;
    description.speed = -1.0f;
    StateConstant* state = fixture.build.State({}, {fixture.build.SingleClipTree(0)}, description);
    BindStateClips(*fixture.build.StateMachine({state}, 0), fixture.input, fixture.output, fixture.memory, true);
    fixture.memory.m_CurrentStatePreviousTime = 1.0f;
    fixture.Evaluate(*state);
    // The state's time runs by the speed's magnitude (1, over a 2 s clip: a quarter per 0.5 s) and
    // its duration stays positive; the clip plays at -1.
    EXPECT_FLOAT_EQ(2.0f, fixture.memory.m_CurrentStateDuration);
    EXPECT_FLOAT_EQ(1.25f, fixture.memory.m_CurrentStatePreviousTime);
    EXPECT_FLOAT_EQ(1.0f, fixture.memory.m_CurrentStateSpeedModifier);
    EXPECT_FLOAT_EQ(-1.0f, fixture.Clip(0, 0)->stateParameters.playbackSpeed);
    EXPECT_FLOAT_EQ(-1.0f, fixture.Clip(0, 0)->timeParameters.stateSpeed);

    // A negative speed parameter does run the state's time backwards.
    StateConstantDescription negative;
    negative.speedParamID = kSpeedParam;
    StateConstant* reversed = fixture.build.State({}, {fixture.build.SingleClipTree(0)}, negative);
    fixture.values->m_FloatValues[0] = -1.0f;
    fixture.memory.m_CurrentStatePreviousTime = 1.0f;
    fixture.Evaluate(*reversed);
    EXPECT_FLOAT_EQ(2.0f, fixture.memory.m_CurrentStateDuration);
    EXPECT_FLOAT_EQ(0.75f, fixture.memory.m_CurrentStatePreviousTime);

    // The speed parameter multiplies: factor 2 halves the duration.
    StateConstantDescription withParameter;
    withParameter.speedParamID = kSpeedParam;
    StateConstant* fast = fixture.build.State({}, {fixture.build.SingleClipTree(0)}, withParameter);
    fixture.values->m_FloatValues[0] = 2.0f;
    fixture.memory.m_CurrentStatePreviousTime = 0.0f;
    fixture.Evaluate(*fast);
    EXPECT_FLOAT_EQ(1.0f, fixture.memory.m_CurrentStateDuration);
    EXPECT_FLOAT_EQ(0.5f, fixture.memory.m_CurrentStatePreviousTime);
    EXPECT_FLOAT_EQ(2.0f, fixture.memory.m_CurrentStateSpeedModifier);
}

TEST(StateEvaluationTests, ASpeedParameterOfAnyNonZeroIdScalesTheStateAndIdZeroNamesNone)
{
    // Ids are name hashes, so 1 is an id like any other; 0 is the state's "no parameter", even
    // when the controller has a float of that id.
    StateFixture fixture;
    fixture.constant = fixture.build.Values({{0, kFloatType}, {1, kFloatType}});
    fixture.values = fixture.build.Defaults(*fixture.constant);
    fixture.values->m_FloatValues[fixture.constant->m_ValueArray[0].m_Index] = 4.0f;
    fixture.values->m_FloatValues[fixture.constant->m_ValueArray[1].m_Index] = 2.0f;
    fixture.input.m_Values = fixture.values;
    struct Case
    {
        uint32_t speedParamID;
        float speedModifier;
        float duration;
        float time;
    };
    // A 2 s clip, 0.5 s a frame.
    const Case cases[] = {{1, 2.0f, 1.0f, 0.5f}, {0, 1.0f, 2.0f, 0.25f}};
    StateConstantDescription first;
    first.speedParamID = cases[0].speedParamID;
    StateConstant* bound = fixture.build.State({}, {fixture.build.SingleClipTree(0)}, first);
    BindStateClips(*fixture.build.StateMachine({bound}, 0), fixture.input, fixture.output, fixture.memory, true);
    for (const Case& c : cases)
    {
        StateConstantDescription description;
        description.speedParamID = c.speedParamID;
        StateConstant* state = fixture.build.State({}, {fixture.build.SingleClipTree(0)}, description);
        fixture.memory.m_CurrentStatePreviousTime = 0.0f;
        fixture.Evaluate(*state);
        EXPECT_FLOAT_EQ(c.speedModifier, fixture.memory.m_CurrentStateSpeedModifier) << c.speedParamID;
        EXPECT_FLOAT_EQ(c.duration, fixture.memory.m_CurrentStateDuration) << c.speedParamID;
        EXPECT_FLOAT_EQ(c.time, fixture.memory.m_CurrentStatePreviousTime) << c.speedParamID;
    }
}

TEST(StateEvaluationTests, WeightedClipsGetTheStateTimesAndParameters)
{
    StateFixture fixture;
    StateConstantDescription description;
    description.nameID = 1;
    description.pathID = 2;
    description.fullPathID = 3;
    description.tagID = 4;
    description.loop = true;
    description.ikOnFeet = false;
    description.speed = 2.0f;
    BlendTreeConstant* tree = fixture.build.Tree({fixture.build.NodeDirect({1, 2}, {kWeight, kWeight}, true),
                                                  fixture.build.Leaf(0, 2.0f, true, 0.1f), fixture.build.Leaf(1)});
    StateConstant* state = fixture.build.State({}, {tree}, description);
    BindStateClips(*fixture.build.StateMachine({state}, 0), fixture.input, fixture.output, fixture.memory, true);
    fixture.memory.m_CurrentStatePreviousTime = 0.25f;
    fixture.Evaluate(*state);

    // Both leaves at 0.5: (2 × 2 + 4 × 1) × 0.5 = 4 s at speed 1, 2 s at speed 2; 0.5 s is a quarter.
    EXPECT_FLOAT_EQ(2.0f, fixture.memory.m_CurrentStateDuration);
    EXPECT_FLOAT_EQ(0.5f, fixture.memory.m_CurrentStatePreviousTime);
    FakePlayable* first = fixture.Clip(0, 0);
    EXPECT_FLOAT_EQ(0.5f, fixture.Mixer()->Weight(0));
    EXPECT_FLOAT_EQ(0.5f, fixture.Mixer()->Weight(1));
    EXPECT_FLOAT_EQ(1.0f, first->stateParameters.playbackSpeed);
    EXPECT_TRUE(first->stateParameters.mirror);
    EXPECT_FLOAT_EQ(0.1f, first->stateParameters.cycleOffset);
    EXPECT_EQ(3u, first->stateParameters.fullPathID);
    EXPECT_EQ(4u, first->stateParameters.tagID);
    EXPECT_TRUE(first->stateParameters.loop);
    EXPECT_FLOAT_EQ(1.0f, first->timeParameters.time);
    EXPECT_FLOAT_EQ(0.5f, first->timeParameters.previousTime);
    EXPECT_FLOAT_EQ(0.5f, first->timeParameters.normalizedTime);
    EXPECT_FLOAT_EQ(2.0f, first->timeParameters.stateDuration);
    EXPECT_FLOAT_EQ(2.0f, first->timeParameters.stateSpeed);
    EXPECT_FALSE(first->timeParameters.ikOnFeet);
    EXPECT_EQ(&fixture.memory, first->timeParameters.stateMachineMemory);
    EXPECT_FLOAT_EQ(2.0f, fixture.Clip(0, 1)->timeParameters.time);
    EXPECT_EQ(kStateUpdateMessages, first->messageCode);
    EXPECT_EQ(kStateUpdateMessages, fixture.output.m_CurrentMessageCode);
}

TEST(StateEvaluationTests, MirrorAndCycleOffsetParameters)
{
    StateFixture fixture;
    StateConstantDescription description;
    description.mirrorParamID = kMirrorParam;
    description.cycleOffsetParamID = kCycleParam;
    description.cycleOffset = 0.4f;
    BlendTreeConstant* tree = fixture.build.Tree({fixture.build.NodeDirect({1, 2}, {kWeight, kWeight}, false),
                                                  fixture.build.Leaf(0, 1.0f, true, 0.1f), fixture.build.Leaf(1)});
    StateConstant* state = fixture.build.State({}, {tree}, description);
    struct Case
    {
        bool mirror;
        float cycle;
        float expectedFirst, expectedSecond;
    } cases[] = {{false, 1.7f, 1.1f, 1.0f}, {false, -0.2f, 0.1f, 0.0f}, {true, 0.25f, 0.85f, 0.75f}};
    for (const Case& c : cases)
    {
        fixture.values->m_BoolValues[0] = c.mirror ? 1 : 0;
        fixture.values->m_FloatValues[1] = c.cycle;
        fixture.Evaluate(*state);
        EXPECT_FLOAT_EQ(c.expectedFirst, fixture.Clip(0, 0)->stateParameters.cycleOffset) << c.cycle;
        EXPECT_FLOAT_EQ(c.expectedSecond, fixture.Clip(0, 1)->stateParameters.cycleOffset) << c.cycle;
        // A mirrored state inverts the leaves' own mirror flags.
        EXPECT_EQ(!c.mirror, fixture.Clip(0, 0)->stateParameters.mirror) << c.cycle;
        EXPECT_EQ(c.mirror, fixture.Clip(0, 1)->stateParameters.mirror) << c.cycle;
    }
}

TEST(StateEvaluationTests, UnweightedStateWithoutWriteDefaultsKeepsValues)
{
    StateFixture fixture;
    StateConstantDescription description;
    description.writeDefaultValues = false;
    BlendTreeConstant* tree =
        fixture.build.Tree({fixture.build.NodeDirect({1, 2}, {kWeight, kWeight}, false), fixture.build.Leaf(0), fixture.build.Leaf(1)});
    StateConstant* state = fixture.build.State({}, {tree}, description);
    fixture.values->m_FloatValues[2] = 0.0f;
    fixture.Evaluate(*state);
    FakePlayable* keep = fixture.Mixer()->InputAt(2);
    EXPECT_FLOAT_EQ(1.0f, fixture.Mixer()->Weight(2));
    EXPECT_TRUE(keep->captured);
    EXPECT_EQ(1u, fixture.output.m_KeepValuesInputUsed);

    fixture.values->m_FloatValues[2] = 1.0f;
    fixture.Evaluate(*state);
    EXPECT_FLOAT_EQ(0.0f, fixture.Mixer()->Weight(2));
    EXPECT_EQ(0u, fixture.output.m_KeepValuesInputUsed);
}

TEST(StateEvaluationTests, AMotionSetWithoutATreeKeepsValuesWhateverItsMixerStillWeighs)
{
    StateFixture fixture;
    // What a state with a tree left in the shared mixer.
    fixture.Mixer()->inputs[0].weight = 0.5f;
    fixture.Clip(0, 0)->clip = fixture.clips[0];
    StateConstantDescription description;
    description.writeDefaultValues = false;
    StateConstant* state = fixture.build.State({}, {nullptr}, description);
    fixture.Evaluate(*state);
    EXPECT_FLOAT_EQ(1.0f, fixture.Mixer()->Weight(2));
    EXPECT_TRUE(fixture.Mixer()->InputAt(2)->captured);
    EXPECT_EQ(1u, fixture.output.m_KeepValuesInputUsed);
    EXPECT_EQ(0, fixture.Clip(0, 0)->timeParameterWrites);
}

TEST(StateEvaluationTests, LaterMotionSetsTakeTheirShareOfTheTiming)
{
    StateFixture fixture(2);
    StateConstant* state = fixture.build.State({}, {fixture.build.SingleClipTree(0), fixture.build.SingleClipTree(1)},
                                               StateConstantDescription{});
    // 2 × 1 × (1 - 0.25) + 4 × 0.25 × 1 = 2.5 s.
    EXPECT_FLOAT_EQ(2.5f, EvaluateStateBlendTrees(*state, fixture.output, *fixture.motionSets, fixture.constant,
                                                  fixture.input, true));
    StateConstant* sparse =
        fixture.build.State({}, {fixture.build.SingleClipTree(0), nullptr}, StateConstantDescription{});
    EXPECT_FLOAT_EQ(2.0f, EvaluateStateBlendTrees(*sparse, fixture.output, *fixture.motionSets, fixture.constant,
                                                  fixture.input, true));
}

TEST(StateEvaluationTests, StartingTransitionHandsItsOffsetAndOvershootToTheNextState)
{
    StateFixture fixture;
    StateConstant* next = fixture.build.State({}, {fixture.build.SingleClipTree(1)}, StateConstantDescription{});
    // Offset 0.2 and an overshoot of 0.05 of a 2 s current state: 0.1 s into a 4 s state.
    fixture.memory.m_ActiveGotoState = true;
    fixture.request.m_StateID = 0;
    fixture.request.m_NormalizedTimeOffset = 0.2f;
    fixture.request.m_FixedTimeOffset = 0.05f * 2.0f;
    fixture.memory.m_NextStatePreviousTime = 9.0f;
    fixture.Clip(0, 0, 1)->clip = fixture.clips[1];
    fixture.Evaluate(*next, false);
    EXPECT_FLOAT_EQ(0.225f, fixture.memory.m_NextStatePreviousTime);
    EXPECT_FALSE(fixture.memory.m_ActiveGotoState);
    EXPECT_FLOAT_EQ(0.0f, fixture.request.m_FixedTimeOffset);
    FakePlayable* clip = fixture.Clip(0, 0, 1);
    EXPECT_FLOAT_EQ(0.225f * 4.0f, clip->timeParameters.time);
    EXPECT_FLOAT_EQ((0.225f - 0.125f) * 4.0f, clip->timeParameters.previousTime);

    // A go-to in seconds starts from the time the go-to set plus its seconds over the duration.
    fixture.memory.m_NextStatePreviousTime = 0.5f;
    fixture.request.m_StateID = 77;
    fixture.request.m_FixedTimeOffset = 1.0f;
    fixture.memory.m_ActiveGotoState = true;
    fixture.Evaluate(*next, false, true);
    EXPECT_FLOAT_EQ(0.75f, fixture.memory.m_NextStatePreviousTime);
    EXPECT_TRUE(fixture.memory.m_ActiveGotoState);
}

TEST(StateEvaluationTests, BindingTakesOverridesAndClearsTheInputsPastTheLeaves)
{
    StateFixture fixture;
    FakeClip& replacement = fixture.graph.AddClip(3.0f, 555);
    FakeClip* original = AsFakeClip(fixture.clips[0]);
    fixture.input.m_ClipOverrides = nullptr;
    std::vector<ClipOverridePair> overrides = {{12345, 555}, {original->instanceID, 555}, {original->instanceID, 0}};
    fixture.input.m_ClipOverrides = overrides.data();
    fixture.input.m_ClipOverrideCount = uint32_t(overrides.size());
    StateConstant* single = fixture.build.State({}, {fixture.build.SingleClipTree(0)}, StateConstantDescription{});
    StateMachineConstant* machine = fixture.build.StateMachine({single}, 0);
    fixture.Clip(0, 1)->clip = fixture.clips[1];
    BindStateClips(*machine, fixture.input, fixture.output, fixture.memory, true);
    EXPECT_EQ(AsObject(&replacement), fixture.Clip(0, 0)->clip);
    EXPECT_EQ(nullptr, fixture.Clip(0, 1)->clip);
    EXPECT_EQ(1u, fixture.output.m_ClipsBound);

    // An override id that resolves to nothing, or 0, binds the clip itself.
    overrides[1].m_OverrideID = 999;
    BindStateClips(*machine, fixture.input, fixture.output, fixture.memory, true);
    EXPECT_EQ(fixture.clips[0], fixture.Clip(0, 0)->clip);

    // A list of one pair overrides as a longer one does; a count of none reads no pair.
    const ClipOverridePair only[] = {{original->instanceID, 555}};
    fixture.input.m_ClipOverrides = only;
    struct Case
    {
        uint32_t count;
        Object* bound;
    };
    const Case cases[] = {{1, AsObject(&replacement)}, {0, fixture.clips[0]}};
    for (const Case& c : cases)
    {
        fixture.input.m_ClipOverrideCount = c.count;
        BindStateClips(*machine, fixture.input, fixture.output, fixture.memory, true);
        EXPECT_EQ(c.bound, fixture.Clip(0, 0)->clip) << c.count;
    }
}
