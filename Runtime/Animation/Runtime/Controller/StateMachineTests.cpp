#include "Runtime/Animation/Runtime/Controller/StateMachine.h"

#include "Runtime/Animation/Runtime/Controller/ControllerMemory.h"
#include "Runtime/Animation/Runtime/Controller/Testing/ControllerFixtures.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
const uint32_t kSpeed = 101;
const uint32_t kJump = 102;
const uint32_t kIdleName = 11, kIdlePath = 12, kIdleFullPath = 13;
const uint32_t kWalkName = 21, kWalkPath = 22, kWalkFullPath = 23;

// Two states, "Idle" (one clip of 1 s) and "Walk" (a 1D tree over "Speed" with thresholds 0 and 2
// over clips of 1 s and 0.5 s), and Idle to Walk when Speed > 0.1 in a fixed 0.5 s without exit time.
struct IdleWalk
{
    RecordingRuntimeAllocator allocator;
    FakePlayableGraph graph;
    ControllerConstantBuilder build{allocator};
    ControllerConstant* constant = nullptr;
    std::vector<Object*> clips;

    explicit IdleWalk(float transitionDuration = 0.5f, bool fixed = true, float idleSpeed = 1.0f)
    {
        clips = {AsObject(&graph.AddClip(1.0f)), AsObject(&graph.AddClip(1.0f)), AsObject(&graph.AddClip(0.5f))};
        ValueArrayConstant* values = build.Values({{kSpeed, kFloatType}, {kJump, kTriggerType}});
        TransitionConstantDescription toWalk;
        toWalk.destination = 1;
        toWalk.transitionDuration = transitionDuration;
        toWalk.hasFixedDuration = fixed;
        toWalk.interruptionSource = kInterruptionSource;
        TransitionConstant* idleToWalk = build.Transition({build.Condition(kConditionGreater, kSpeed, 0.1f)}, toWalk);
        StateConstantDescription idle;
        idle.nameID = kIdleName;
        idle.pathID = kIdlePath;
        idle.fullPathID = kIdleFullPath;
        idle.speed = idleSpeed;
        StateConstantDescription walk;
        walk.nameID = kWalkName;
        walk.pathID = kWalkPath;
        walk.fullPathID = kWalkFullPath;
        walk.loop = true;
        BlendTreeConstant* walkTree = build.Tree({build.Node1d(kSpeed, {1, 2}, {0.0f, 2.0f}), build.Leaf(1), build.Leaf(2)});
        StateConstant* idleState = build.State({idleToWalk}, {build.SingleClipTree(0)}, idle);
        StateConstant* walkState = build.State({}, {walkTree}, walk);
        StateMachineConstant* stateMachine = build.StateMachine({idleState, walkState}, 0);
        constant = build.Controller({build.Layer(0)}, {stateMachine}, values, build.Defaults(*values));
    }
};
}

TEST(StateMachineScenario, IdleToWalkRunsItsFixedTransitionAndRotatesThePorts)
{
    IdleWalk fixture;
    FakeAnimator animator(*fixture.constant, fixture.graph, fixture.allocator, fixture.clips, 2);
    StateMachineMemory& memory = animator.StateMachineMemoryAt(0);
    const FakeStateMachinePlayables& playables = animator.playables[0];
    FakePlayable* idleMixer = playables.StateMixer(0, 0);
    FakePlayable* walkMixer = playables.StateMixer(0, 1);

    // Speed 0: Idle plays, its clip bound on the first evaluation.
    animator.Evaluate(0.125f);
    EXPECT_EQ(0u, memory.m_CurrentStateIndex);
    EXPECT_FALSE(memory.m_InTransition);
    EXPECT_EQ(fixture.clips[0], idleMixer->InputAt(0)->clip);
    EXPECT_FLOAT_EQ(1.0f, idleMixer->Weight(0));
    EXPECT_FLOAT_EQ(0.125f, memory.m_CurrentStatePreviousTime);

    FloatParameter(*fixture.constant, animator, kSpeed) = 1.0f;
    const size_t requestsBefore = fixture.allocator.Requests().size();
    const float expectedTransitionTime[] = {0.0f, 0.25f, 0.5f, 0.75f};
    for (int frame = 0; frame < 4; ++frame)
    {
        animator.Evaluate(0.125f);
        ASSERT_TRUE(memory.m_InTransition) << frame;
        EXPECT_FLOAT_EQ(expectedTransitionTime[frame], memory.m_TransitionTime) << frame;
        EXPECT_FLOAT_EQ(expectedTransitionTime[frame], playables.MotionSetMixer(0)->Weight(1)) << frame;
        EXPECT_FLOAT_EQ(1.0f - expectedTransitionTime[frame], playables.MotionSetMixer(0)->Weight(0)) << frame;
    }
    EXPECT_EQ(1u, memory.m_NextStateIndex);
    EXPECT_EQ(0, memory.m_TransitionIndex);
    EXPECT_EQ(0, memory.m_TransitionSourceStateIndex);

    // The fourth evaluation after the firing one reaches 1.0 and completes.
    animator.Evaluate(0.125f);
    EXPECT_FALSE(memory.m_InTransition);
    EXPECT_TRUE(memory.m_CleanAfterTransition);
    EXPECT_FLOAT_EQ(1.0f, playables.MotionSetMixer(0)->Weight(1));
    EXPECT_FLOAT_EQ(0.0f, memory.m_TransitionTime);
    EXPECT_EQ(1u, memory.m_CurrentStateIndex);
    EXPECT_EQ(0u, memory.m_ExitStateIndex);
    EXPECT_EQ(kStateExitMessages, animator.OutputAt(0).m_CurrentMessageCode);

    // The Walk mixer's leaves carry the tree's weights for Speed 1 between thresholds 0 and 2.
    EXPECT_FLOAT_EQ(0.5f, walkMixer->Weight(0));
    EXPECT_FLOAT_EQ(0.5f, walkMixer->Weight(1));
    EXPECT_FLOAT_EQ(0.0f, walkMixer->Weight(2));
    EXPECT_EQ(fixture.clips[1], walkMixer->InputAt(0)->clip);
    EXPECT_EQ(fixture.clips[2], walkMixer->InputAt(1)->clip);
    // Walk lasts (1 × 1 + 0.5 × 1) × 0.5 = 0.75 s.
    EXPECT_FLOAT_EQ(0.75f, memory.m_CurrentStateDuration);

    // The next evaluation rotates: Walk's mixer to port 0, Idle's freed on port 1.
    animator.Evaluate(0.125f);
    EXPECT_FALSE(memory.m_CleanAfterTransition);
    EXPECT_EQ(walkMixer, playables.StateMixer(0, 0));
    EXPECT_EQ(idleMixer, playables.StateMixer(0, 1));
    EXPECT_FLOAT_EQ(1.0f, playables.MotionSetMixer(0)->Weight(0));
    EXPECT_FLOAT_EQ(0.0f, playables.MotionSetMixer(0)->Weight(1));
    EXPECT_EQ(nullptr, idleMixer->InputAt(0)->clip);
    EXPECT_FLOAT_EQ(0.0f, idleMixer->Weight(0));
    EXPECT_FLOAT_EQ(0.5f, walkMixer->Weight(0));
    EXPECT_EQ(requestsBefore, fixture.allocator.Requests().size());
}

TEST(StateMachineScenario, GotoDuringTheTransitionParksTheInterruptedMixerOnPort2)
{
    IdleWalk fixture;
    FakeAnimator animator(*fixture.constant, fixture.graph, fixture.allocator, fixture.clips, 2);
    StateMachineMemory& memory = animator.StateMachineMemoryAt(0);
    const FakeStateMachinePlayables& playables = animator.playables[0];
    FakePlayable* idleMixer = playables.StateMixer(0, 0);
    FakePlayable* walkMixer = playables.StateMixer(0, 1);
    FakePlayable* pose = playables.MotionSetMixer(0)->InputAt(2);

    animator.Evaluate(0.125f);
    FloatParameter(*fixture.constant, animator, kSpeed) = 1.0f;
    animator.Evaluate(0.125f);
    ASSERT_TRUE(memory.m_InTransition);
    EXPECT_EQ(0u, animator.OutputAt(0).m_InterruptionStarted);

    animator.PostGotoState(0, kIdleFullPath, 0.0f, 0.25f, 0.0f, false);
    animator.Evaluate(0.125f);
    const StateMachineOutput& output = animator.OutputAt(0);
    EXPECT_EQ(1u, output.m_InterruptionStarted);
    EXPECT_TRUE(memory.m_InInterruptedTransition);
    EXPECT_TRUE(memory.m_InDynamicTransition);
    EXPECT_EQ(0u, memory.m_NextStateIndex);
    EXPECT_EQ(-1, memory.m_TransitionIndex);
    EXPECT_EQ(pose, playables.StateMixer(0, 0));
    EXPECT_EQ(walkMixer, playables.StateMixer(0, 1));
    EXPECT_EQ(idleMixer, playables.StateMixer(0, 2));
    EXPECT_TRUE(pose->captured);
    // Idle is the next state again: its clips are bound to the mixer on port 1.
    EXPECT_EQ(fixture.clips[0], walkMixer->InputAt(0)->clip);
    EXPECT_EQ(nullptr, walkMixer->InputAt(1)->clip);

    // Not fixed: each frame adds 0.125 s over Idle's 1 s, over the cross-fade's 0.25, from the
    // go-to frame on. Then the frozen pose goes back to port 2 and the parked mixer becomes the
    // free one.
    EXPECT_FLOAT_EQ(0.5f, memory.m_TransitionTime);
    animator.Evaluate(0.125f);
    ASSERT_FALSE(memory.m_InTransition);
    EXPECT_EQ(0u, memory.m_CurrentStateIndex);
    animator.Evaluate(0.125f);
    EXPECT_EQ(walkMixer, playables.StateMixer(0, 0));
    EXPECT_EQ(idleMixer, playables.StateMixer(0, 1));
    EXPECT_EQ(pose, playables.StateMixer(0, 2));
    EXPECT_FALSE(memory.m_InInterruptedTransition);
}

TEST(StateMachineScenario, ZeroDurationTransitionCompletesInItsFiringFrame)
{
    IdleWalk fixture(0.0f, false);
    FakeAnimator animator(*fixture.constant, fixture.graph, fixture.allocator, fixture.clips, 2);
    StateMachineMemory& memory = animator.StateMachineMemoryAt(0);
    animator.Evaluate(0.125f);
    FloatParameter(*fixture.constant, animator, kSpeed) = 1.0f;
    animator.Evaluate(0.125f);
    EXPECT_FALSE(memory.m_InTransition);
    EXPECT_TRUE(memory.m_CleanAfterTransition);
    EXPECT_EQ(1u, memory.m_CurrentStateIndex);
    FakePlayable* walkMixer = animator.playables[0].StateMixer(0, 1);
    animator.Evaluate(0.125f);
    EXPECT_EQ(walkMixer, animator.playables[0].StateMixer(0, 0));
}

TEST(StateMachineScenario, SpeedZeroMakesTheDurationInfiniteAndAFixedTransitionStillAdvances)
{
    // Idle at speed 0 never advances: its duration is +infinity and its time stays.
    IdleWalk fixture(0.5f, true, 0.0f);
    FakeAnimator animator(*fixture.constant, fixture.graph, fixture.allocator, fixture.clips, 2);
    StateMachineMemory& memory = animator.StateMachineMemoryAt(0);
    animator.Evaluate(0.125f);
    EXPECT_EQ(std::numeric_limits<float>::infinity(), memory.m_CurrentStateDuration);
    EXPECT_FLOAT_EQ(0.0f, memory.m_CurrentStatePreviousTime);
    FloatParameter(*fixture.constant, animator, kSpeed) = 1.0f;
    animator.Evaluate(0.125f);
    ASSERT_TRUE(memory.m_InTransition);
    EXPECT_FLOAT_EQ(0.0f, memory.m_TransitionTime);
    // Fixed: the frame part is the scaled delta over 1 s, not over the infinite duration.
    animator.Evaluate(0.125f);
    EXPECT_FLOAT_EQ(0.25f, memory.m_TransitionTime);
}

TEST(StateMachineScenario, TriggerConsumedByTheFirstStateMachineStaysTrueForTheSecond)
{
    RecordingRuntimeAllocator allocator;
    FakePlayableGraph graph;
    ControllerConstantBuilder build(allocator);
    std::vector<Object*> clips = {AsObject(&graph.AddClip(1.0f))};
    ValueArrayConstant* values = build.Values({{kSpeed, kFloatType}, {kJump, kTriggerType}});
    StateMachineConstant* machines[2];
    for (StateMachineConstant*& machine : machines)
    {
        TransitionConstantDescription jump;
        jump.destination = 1;
        jump.transitionDuration = 0.25f;
        TransitionConstant* toB = build.Transition({build.Condition(kConditionIf, kJump)}, jump);
        StateConstant* a = build.State({toB}, {build.SingleClipTree(0)}, StateConstantDescription{});
        StateConstant* b = build.State({}, {build.SingleClipTree(0)}, StateConstantDescription{});
        machine = build.StateMachine({a, b}, 0);
    }
    ControllerConstant* constant =
        build.Controller({build.Layer(0), build.Layer(1)}, {machines[0], machines[1]}, values, build.Defaults(*values));
    FakeAnimator animator(*constant, graph, allocator, clips, 1);
    animator.Evaluate(0.1f);

    BoolParameter(*constant, animator, kJump) = 1;
    std::vector<int> seenAfter;
    animator.Evaluate(0.1f, [&](uint32_t stateMachine) {
        seenAfter.push_back(BoolParameter(*constant, animator, kJump));
        if (stateMachine == 0)
        {
            EXPECT_EQ(1, animator.workspace->m_ConsumedTriggerFlags[0]);
        }
    });
    EXPECT_EQ((std::vector<int>{1, 1}), seenAfter);
    EXPECT_TRUE(animator.StateMachineMemoryAt(0).m_InTransition);
    EXPECT_TRUE(animator.StateMachineMemoryAt(1).m_InTransition);
    EXPECT_EQ(0, BoolParameter(*constant, animator, kJump));
}

namespace
{
// One state machine evaluated on its own over fake playables, for the edge cases of the step.
struct SingleMachine
{
    RecordingRuntimeAllocator allocator;
    FakePlayableGraph graph;
    ControllerConstantBuilder build{allocator};
    std::vector<Object*> clips;
};
}

TEST(StateMachineEvaluation, StateMachineWithoutStatesOnlyZeroesItsAutomaticWeights)
{
    SingleMachine fixture;
    ValueArrayConstant* values = fixture.build.Values({{kSpeed, kFloatType}});
    StateMachineConstant* empty = fixture.build.StateMachine({}, 0, {}, {}, 2);
    ControllerConstant* constant =
        fixture.build.Controller({fixture.build.Layer(0)}, {empty}, values, fixture.build.Defaults(*values));
    FakeAnimator animator(*constant, fixture.graph, fixture.allocator, {}, 1);
    StateMachineMemory& memory = animator.StateMachineMemoryAt(0);
    memory.m_MotionSetAutoWeightArray[0] = 0.5f;
    memory.m_MotionSetAutoWeightArray[1] = 0.75f;
    animator.OutputAt(0).m_CurrentMessageCode = 7;
    animator.Evaluate(0.1f);
    EXPECT_EQ(0.0f, memory.m_MotionSetAutoWeightArray[0]);
    EXPECT_EQ(0.0f, memory.m_MotionSetAutoWeightArray[1]);
    EXPECT_EQ(7, animator.OutputAt(0).m_CurrentMessageCode);
}

TEST(StateMachineEvaluation, AStateMachineWithoutStatesZeroesOnlyTheWeightsItsConstantAndMemoryShare)
{
    // A memory record may come from a controller of another motion set count than the constant
    // it meets: only the weights both know are zeroed, on either side.
    struct Case
    {
        uint32_t constantSets;
        uint32_t memorySets;
    };
    const Case cases[] = {{2, 2}, {1, 2}, {2, 1}};
    for (const Case& c : cases)
    {
        SingleMachine fixture;
        ValueArrayConstant* values = fixture.build.Values({{kSpeed, kFloatType}});
        StateMachineConstant* empty = fixture.build.StateMachine({}, 0, {}, {}, 2);
        ControllerConstant* constant =
            fixture.build.Controller({fixture.build.Layer(0)}, {empty}, values, fixture.build.Defaults(*values));
        FakeAnimator animator(*constant, fixture.graph, fixture.allocator, {}, 1);
        StateMachineMemory& memory = animator.StateMachineMemoryAt(0);
        memory.m_MotionSetAutoWeightArray[0] = 0.5f;
        memory.m_MotionSetAutoWeightArray[1] = 0.75f;
        empty->m_MotionSetCount = c.constantSets;
        memory.m_MotionSetCount = c.memorySets;
        animator.Evaluate(0.1f);
        empty->m_MotionSetCount = 2;
        memory.m_MotionSetCount = 2;
        const uint32_t shared = std::min(c.constantSets, c.memorySets);
        EXPECT_EQ(0.0f, memory.m_MotionSetAutoWeightArray[0]) << c.constantSets << " " << c.memorySets;
        EXPECT_EQ(shared > 1 ? 0.0f : 0.75f, memory.m_MotionSetAutoWeightArray[1]) << c.constantSets << " " << c.memorySets;
    }
}

TEST(StateMachineEvaluation, MessageCodesFollowFirstEvaluationAndTransitions)
{
    IdleWalk fixture;
    FakeAnimator animator(*fixture.constant, fixture.graph, fixture.allocator, fixture.clips, 2);
    FakePlayable* idleClip = animator.playables[0].StateMixer(0, 0)->InputAt(0);
    animator.memory->m_FirstEval = 1;
    animator.Evaluate(0.125f);
    EXPECT_EQ(kStateEnterMessages, animator.OutputAt(0).m_CurrentMessageCode);
    EXPECT_EQ(kStateEnterMessages, idleClip->messageCode);
    animator.memory->m_FirstEval = 0;
    animator.Evaluate(0.125f);
    EXPECT_EQ(kStateUpdateMessages, animator.OutputAt(0).m_CurrentMessageCode);
    EXPECT_EQ(kStateUpdateMessages, idleClip->messageCode);
    FloatParameter(*fixture.constant, animator, kSpeed) = 1.0f;
    animator.Evaluate(0.125f);
    EXPECT_EQ(kStateEnterMessages, animator.OutputAt(0).m_NextMessageCode);
    EXPECT_EQ(kStateEnterMessages, animator.playables[0].StateMixer(0, 1)->InputAt(0)->messageCode);
}

TEST(StateMachineEvaluation, WithoutDispatcherNoTransitionIsTested)
{
    IdleWalk fixture;
    FakeAnimator animator(*fixture.constant, fixture.graph, fixture.allocator, fixture.clips, 2);
    animator.dispatcher = nullptr;
    FloatParameter(*fixture.constant, animator, kSpeed) = 1.0f;
    animator.Evaluate(0.125f);
    animator.Evaluate(0.125f);
    EXPECT_FALSE(animator.StateMachineMemoryAt(0).m_InTransition);
}

// An animator whose motion-set playables are not built hands the state machine an empty set (no
// count, no mixers): its states and transitions still step, with nothing to bind or weigh.
TEST(StateMachineEvaluation, WithoutMotionSetPlayablesTheStatesStillStepAndTransition)
{
    IdleWalk fixture;
    FakeAnimator animator(*fixture.constant, fixture.graph, fixture.allocator, fixture.clips, 2);
    // The mixers built for the machine stay aside, where nothing may reach them.
    std::vector<AnimationPlayable*> aside;
    aside.swap(animator.playables[0].motionSetMixers);
    FakePlayable* idleMixer = AsFake(aside[0])->InputAt(0);
    StateMachineMemory& memory = animator.StateMachineMemoryAt(0);
    animator.Evaluate(0.125f);
    EXPECT_EQ(nullptr, idleMixer->InputAt(0)->clip);
    EXPECT_EQ(0u, memory.m_CurrentStateIndex);
    EXPECT_FALSE(memory.m_InTransition);
    FloatParameter(*fixture.constant, animator, kSpeed) = 1.0f;
    const float expectedTransitionTime[] = {0.0f, 0.25f, 0.5f, 0.75f};
    for (int frame = 0; frame < 4; ++frame)
    {
        animator.Evaluate(0.125f);
        ASSERT_TRUE(memory.m_InTransition) << frame;
        EXPECT_FLOAT_EQ(expectedTransitionTime[frame], memory.m_TransitionTime) << frame;
    }
    animator.Evaluate(0.125f);
    EXPECT_FALSE(memory.m_InTransition);
    EXPECT_EQ(1u, memory.m_CurrentStateIndex);
    animator.Evaluate(0.125f);
    EXPECT_FALSE(memory.m_CleanAfterTransition);
    EXPECT_EQ(1u, memory.m_CurrentStateIndex);
    aside.swap(animator.playables[0].motionSetMixers);
}

TEST(StateMachineEvaluation, QueriesFindStatesAndTheRunningTransition)
{
    IdleWalk fixture;
    const StateMachineConstant& machine = *GetLinkedRecord(fixture.constant->m_StateMachineArray, 0);
    EXPECT_EQ(0, FindStateIndex(machine, kIdleFullPath));
    EXPECT_EQ(1, FindStateIndex(machine, kWalkPath));
    EXPECT_EQ(1, FindStateIndex(machine, kWalkName));
    EXPECT_EQ(-1, FindStateIndex(machine, 999));

    FakeAnimator animator(*fixture.constant, fixture.graph, fixture.allocator, fixture.clips, 2);
    StateMachineMemory& memory = animator.StateMachineMemoryAt(0);
    EXPECT_EQ(nullptr, GetActiveTransitionConstant(machine, memory));
    animator.Evaluate(0.125f);
    FloatParameter(*fixture.constant, animator, kSpeed) = 1.0f;
    animator.Evaluate(0.125f);
    const StateConstant& idle = *GetLinkedRecord(machine.m_StateConstantArray, 0);
    EXPECT_EQ(GetLinkedRecord(idle.m_TransitionConstantArray, 0), GetActiveTransitionConstant(machine, memory));
    EXPECT_FALSE(IsAnyStateTransitionActive(memory));
    EXPECT_EQ(1u, CountActiveMixerInputs(animator.OutputAt(0), memory, 0, true));
    EXPECT_EQ(2u, CountActiveMixerInputs(animator.OutputAt(0), memory, 0, false));

    animator.dispatcher->valid = false;
    StateMachineInput input{};
    input.m_Dispatcher = AsDispatcher(animator.dispatcher);
    EXPECT_TRUE(IsStateMachineEvaluationStopped(input));
    input.m_Dispatcher = nullptr;
    EXPECT_FALSE(IsStateMachineEvaluationStopped(input));
}

TEST(StateMachineEvaluation, UnweightedCurrentMixerGetsItsClipsBoundEveryFrame)
{
    SingleMachine fixture;
    fixture.clips = {AsObject(&fixture.graph.AddClip(1.0f))};
    ValueArrayConstant* values = fixture.build.Values({{kSpeed, kFloatType}});
    // A direct tree whose only child reads Speed: weight 0 while Speed is 0.
    BlendTreeConstant* tree = fixture.build.Tree({fixture.build.NodeDirect({1}, {kSpeed}, false), fixture.build.Leaf(0)});
    StateConstant* state = fixture.build.State({}, {tree}, StateConstantDescription{});
    ControllerConstant* constant = fixture.build.Controller({fixture.build.Layer(0)}, {fixture.build.StateMachine({state}, 0)},
                                                            values, fixture.build.Defaults(*values));
    FakeAnimator animator(*constant, fixture.graph, fixture.allocator, fixture.clips, 1);
    FakePlayable* clip = animator.playables[0].StateMixer(0, 0)->InputAt(0);
    for (int frame = 1; frame <= 3; ++frame)
    {
        animator.Evaluate(0.1f);
        EXPECT_EQ(frame, clip->setClipCalls);
    }
    FloatParameter(*constant, animator, kSpeed) = 1.0f;
    animator.Evaluate(0.1f);
    animator.Evaluate(0.1f);
    EXPECT_EQ(4, clip->setClipCalls);
}

TEST(StateMachineEvaluation, GotoOfAnUnknownStateStaysPending)
{
    IdleWalk fixture;
    FakeAnimator animator(*fixture.constant, fixture.graph, fixture.allocator, fixture.clips, 2);
    StateMachineMemory& memory = animator.StateMachineMemoryAt(0);
    animator.Evaluate(0.125f);
    animator.PostGotoState(0, 4242, 0.0f, 0.25f, 0.0f, false);
    animator.Evaluate(0.125f);
    animator.Evaluate(0.125f);
    EXPECT_TRUE(memory.m_ActiveGotoState);
    EXPECT_FALSE(memory.m_InTransition);
    // Replaced by a request for a state that exists, it starts a cross-fade in seconds.
    animator.PostGotoState(0, kWalkName, 0.25f, 0.5f, 0.0f, true);
    animator.Evaluate(0.125f);
    EXPECT_FALSE(memory.m_ActiveGotoState);
    EXPECT_TRUE(memory.m_InDynamicTransition);
    EXPECT_TRUE(memory.m_FixedTransition);
    EXPECT_EQ(1u, memory.m_NextStateIndex);
    // Walk at Speed 0 plays its 1 s clip alone: the fixed offset of 0.25 s starts it a quarter in.
    EXPECT_FLOAT_EQ(0.25f, memory.m_NextStatePreviousTime);
    EXPECT_FLOAT_EQ(1.0f, memory.m_NextStateDuration);
    EXPECT_FLOAT_EQ(0.125f / 0.5f, memory.m_TransitionTime);
}
