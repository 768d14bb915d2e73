#include "Runtime/Animation/Runtime/Controller/Transitions.h"

#include "Runtime/Animation/Runtime/Controller/ControllerMemory.h"
#include "Runtime/Animation/Runtime/Controller/StateMachineWorkspace.h"
#include "Runtime/Animation/Runtime/Controller/Testing/ControllerFixtures.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
const uint32_t kFloat = 301, kInt = 302, kBool = 303, kTrigger = 304, kOtherTrigger = 305;

struct TransitionFixture
{
    RecordingRuntimeAllocator allocator;
    FakePlayableGraph graph;
    ControllerConstantBuilder build{allocator};
    ValueArrayConstant* constant = build.Values(
        {{kFloat, kFloatType}, {kInt, kIntType}, {kBool, kBoolType}, {kTrigger, kTriggerType}, {kOtherTrigger, kTriggerType}});
    ValueArray* values = build.Defaults(*constant);
    uint8_t flagBytes[3] = {0, 0, 0};
    uint8_t* flags = flagBytes;
    StateMachineWorkspace workspace{nullptr, constant, &flags, 0};
    StateMachineMemory memory;
    StateMachineOutput output{};
    GotoStateRequest request{};
    StateMachineInput input{};

    TransitionFixture()
    {
        input.m_Values = values;
        input.m_GotoStateRequest = &request;
        input.m_Dispatcher = AsDispatcher(&graph.dispatcher);
        input.m_LayerIndex = 3;
        output.m_NextMessageCode = kNoStateMessage;
    }
    TransitionTimeWindow Window(float now, float before) const { return TransitionTimeWindow{values, now, before}; }
    TransitionConstant* ExitTimeTransition(float exitTime)
    {
        TransitionConstantDescription description;
        description.hasExitTime = true;
        description.exitTime = exitTime;
        return build.Transition({}, description);
    }
};
}

TEST(TransitionTests, ExitTimeWindows)
{
    TransitionFixture fixture;
    struct Case
    {
        float exitTime, before, now;
        bool fires;
        float overshoot;
    } cases[] = {
        {0.75f, 0.7f, 0.8f, true, 0.05f},
        // The first window (integer part 1) misses; the second (integer part 2) fires.
        {0.02f, 1.95f, 2.05f, true, 0.03f},
        {0.97f, 0.95f, 1.05f, true, 0.08f},
        {1.5f, 1.4f, 1.6f, true, 0.1f},
        {1.5f, 2.4f, 2.6f, false, 0.0f},
        // The lower bound is exclusive, the upper inclusive.
        {0.5f, 0.5f, 0.6f, false, 0.0f},
        {0.5f, 0.4f, 0.5f, true, 0.0f},
        {0.5f, 3.4f, 3.6f, true, 0.1f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, 5.0f, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        TransitionResult result{true, 9.0f};
        TestTransition(*fixture.ExitTimeTransition(c.exitTime), fixture.Window(c.now, c.before), result, fixture.constant);
        EXPECT_EQ(c.fires, result.m_Fired) << c.exitTime << " " << c.before << " " << c.now;
        if (c.fires)
        {
            EXPECT_NEAR(c.overshoot, result.m_Overshoot, 1e-5f) << c.exitTime << " " << c.before << " " << c.now;
        }
    }

    // Neither conditions nor exit time: never.
    TransitionResult result{true, 0.0f};
    TestTransition(*fixture.build.Transition({}, TransitionConstantDescription{}), fixture.Window(5.0f, 0.0f), result,
                   fixture.constant);
    EXPECT_FALSE(result.m_Fired);
}

TEST(TransitionTests, ConditionsByModeAndParameterKind)
{
    TransitionFixture fixture;
    fixture.values->m_FloatValues[0] = 0.5f;
    fixture.values->m_IntValues[0] = 3;
    fixture.values->m_BoolValues[0] = 1;
    fixture.values->m_BoolValues[1] = 0;
    struct Case
    {
        uint32_t mode, parameter;
        float threshold;
        bool passes;
    } cases[] = {
        {kConditionIf, kBool, 0, true},          {kConditionIf, kTrigger, 0, false},
        {kConditionIfNot, kTrigger, 0, true},    {kConditionIfNot, kBool, 0, false},
        {kConditionIf, kFloat, 0, false},        {kConditionGreater, kFloat, 0.25f, true},
        {kConditionGreater, kFloat, 0.5f, false}, {kConditionLess, kFloat, 0.75f, true},
        {kConditionGreater, kInt, 2.5f, true},   {kConditionLess, kInt, 3.0f, false},
        {kConditionGreater, kBool, -1.0f, false}, {kConditionEquals, kInt, 3.0f, true},
        {kConditionEquals, kFloat, 0.5f, false}, {kConditionNotEqual, kInt, 3.0f, false},
        {kConditionNotEqual, kInt, 4.0f, true},  {kConditionNotEqual, kInt, std::numeric_limits<float>::quiet_NaN(), true},
        {5, kInt, 3.0f, false},                  {0, kBool, 0, false},
        {8, kBool, 0, false},                    {kConditionIf, 999, 0, false},
    };
    for (const Case& c : cases)
    {
        ConditionConstant condition{c.mode, c.parameter, c.threshold, 0.0f};
        EXPECT_EQ(c.passes, TestCondition(condition, fixture.constant, *fixture.values))
            << "mode " << c.mode << " parameter " << c.parameter << " threshold " << c.threshold;
    }
}

TEST(TransitionTests, InterruptionPassTables)
{
    EXPECT_EQ(0, GetInterruptionPassCount(kInterruptionNone));
    EXPECT_EQ(2, GetInterruptionPassCount(kInterruptionSource));
    EXPECT_EQ(2, GetInterruptionPassCount(kInterruptionDestination));
    EXPECT_EQ(3, GetInterruptionPassCount(kInterruptionSourceThenDestination));
    EXPECT_EQ(3, GetInterruptionPassCount(kInterruptionDestinationThenSource));
    EXPECT_EQ(0, GetInterruptionPassCount(7));

    const TransitionListKind any = kAnyStateTransitions, current = kCurrentStateTransitions, next = kNextStateTransitions;
    const TransitionListKind kinds[5][3] = {
        {any, any, any}, {any, current, current}, {any, next, next}, {any, current, next}, {any, next, current}};
    for (int32_t source = 0; source < 5; ++source)
    {
        for (int32_t pass = 0; pass < 3; ++pass)
            EXPECT_EQ(kinds[source][pass], GetInterruptionPassKind(source, pass)) << source << " " << pass;
    }

    const int32_t limits[5][3] = {{-1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}, {-1, 1, 2}, {-1, 2, 1}};
    for (int32_t source = 0; source < 5; ++source)
    {
        for (int32_t kind = 0; kind < 3; ++kind)
            EXPECT_EQ(limits[source][kind], GetInterruptionOrderLimit(source, kind)) << source << " " << kind;
    }
}

TEST(TransitionTests, FiringTransitionConsumesOnlyItsOwnIfTriggers)
{
    TransitionFixture fixture;
    fixture.values->m_BoolValues[1] = 1;
    fixture.values->m_BoolValues[2] = 1;
    TransitionConstantDescription toOne;
    toOne.destination = 1;
    toOne.transitionDuration = 0.3f;
    toOne.transitionOffset = 0.2f;
    toOne.hasFixedDuration = true;
    // Fails on its second condition: consumes nothing. Then one that tests the other trigger with
    // mode 2 (false: it is set) and fails. Then the one that fires, testing the first trigger with
    // mode 1 and the second with mode 2 is not in it.
    TransitionConstant* failing = fixture.build.Transition(
        {fixture.build.Condition(kConditionIf, kTrigger), fixture.build.Condition(kConditionGreater, kFloat, 1.0f)}, toOne);
    TransitionConstant* notTest = fixture.build.Transition({fixture.build.Condition(kConditionIfNot, kOtherTrigger)}, toOne);
    TransitionConstant* firing = fixture.build.Transition(
        {fixture.build.Condition(kConditionIf, kTrigger), fixture.build.Condition(kConditionIf, kBool)}, toOne);
    StateMachineConstant* machine = fixture.build.StateMachine(
        {fixture.build.State({failing, notTest, firing}, {}, StateConstantDescription{}),
         fixture.build.State({}, {}, StateConstantDescription{})},
        0);
    const StateConstant& state = *GetLinkedRecord(machine->m_StateConstantArray, 0);
    fixture.values->m_BoolValues[0] = 1;
    fixture.memory.m_CurrentStateDuration = 2.0f;

    TransitionResult result{false, 0.0f};
    ASSERT_TRUE(TestTransitionList(state.m_TransitionConstantArray.Get(), state.m_TransitionConstantCount,
                                   fixture.Window(0.6f, 0.5f), result, fixture.constant, *machine, fixture.input,
                                   fixture.output, fixture.memory, fixture.workspace, 0));
    // Bools by index: the bool, then the two triggers.
    EXPECT_EQ(0, fixture.flagBytes[0]);
    EXPECT_EQ(1, fixture.flagBytes[1]);
    EXPECT_EQ(0, fixture.flagBytes[2]);
    EXPECT_EQ(2, fixture.memory.m_TransitionIndex);
    EXPECT_EQ(0, fixture.memory.m_TransitionSourceStateIndex);
    EXPECT_EQ(1u, fixture.memory.m_NextStateIndex);
    EXPECT_TRUE(fixture.memory.m_InTransition);
    EXPECT_TRUE(fixture.memory.m_ActiveGotoState);
    EXPECT_TRUE(fixture.memory.m_FixedTransition);
    EXPECT_FLOAT_EQ(0.3f, fixture.memory.m_TransitionDuration);
    EXPECT_FLOAT_EQ(0.2f, fixture.memory.m_TransitionOffset);
    EXPECT_FLOAT_EQ(0.6f, fixture.memory.m_TransitionStartTime);
    EXPECT_EQ(0u, fixture.request.m_StateID);
    EXPECT_FLOAT_EQ(0.2f, fixture.request.m_NormalizedTimeOffset);
    EXPECT_EQ(kStateEnterMessages, fixture.output.m_NextMessageCode);
}

TEST(TransitionTests, ExitTimeHandOverCarriesTheOvershootInSeconds)
{
    TransitionFixture fixture;
    TransitionConstantDescription description;
    description.destination = 1;
    description.hasExitTime = true;
    description.exitTime = 0.75f;
    TransitionConstant* transition = fixture.build.Transition({}, description);
    StateMachineConstant* machine =
        fixture.build.StateMachine({fixture.build.State({transition}, {}, StateConstantDescription{}),
                                    fixture.build.State({}, {}, StateConstantDescription{})},
                                   0);
    const StateConstant& state = *GetLinkedRecord(machine->m_StateConstantArray, 0);
    for (float duration : {2.0f, std::numeric_limits<float>::infinity()})
    {
        fixture.memory = StateMachineMemory();
        fixture.memory.m_CurrentStateDuration = duration;
        TransitionResult result{false, 0.0f};
        ASSERT_TRUE(TestTransitionList(state.m_TransitionConstantArray.Get(), 1, fixture.Window(0.8f, 0.7f), result,
                                       fixture.constant, *machine, fixture.input, fixture.output, fixture.memory,
                                       fixture.workspace, 0));
        EXPECT_FLOAT_EQ(0.75f, fixture.memory.m_TransitionStartTime);
        EXPECT_NEAR(duration == 2.0f ? 0.1f : 0.0f, fixture.request.m_FixedTimeOffset, 1e-5f);
    }
}

TEST(TransitionTests, TransitionToTheCurrentStateNeedsLeaveUnlessOneRuns)
{
    TransitionFixture fixture;
    fixture.values->m_BoolValues[0] = 1;
    TransitionConstantDescription toSelf;
    toSelf.destination = 0;
    TransitionConstant* self = fixture.build.Transition({fixture.build.Condition(kConditionIf, kBool)}, toSelf);
    StateMachineConstant* machine = fixture.build.StateMachine({fixture.build.State({self}, {}, StateConstantDescription{})}, 0);
    const StateConstant& state = *GetLinkedRecord(machine->m_StateConstantArray, 0);
    TransitionResult result{false, 0.0f};
    EXPECT_FALSE(TestTransitionList(state.m_TransitionConstantArray.Get(), 1, fixture.Window(0.5f, 0.4f), result,
                                    fixture.constant, *machine, fixture.input, fixture.output, fixture.memory,
                                    fixture.workspace, 0));
    fixture.memory.m_InTransition = true;
    EXPECT_TRUE(TestTransitionList(state.m_TransitionConstantArray.Get(), 1, fixture.Window(0.5f, 0.4f), result,
                                   fixture.constant, *machine, fixture.input, fixture.output, fixture.memory,
                                   fixture.workspace, 0));
}

TEST(TransitionTests, SelectorsResolveWithTheirMessagesAndCyclesEndAtStateZero)
{
    TransitionFixture fixture;
    fixture.values->m_BoolValues[1] = 1;
    // Entry selector 0 goes to exit selector 1 on the trigger, which goes to state 2; selectors 2
    // and 3 lead to each other; selector 4 has no passing transition.
    SelectorStateConstant* entry = fixture.build.Selector(
        {fixture.build.SelectorTransition({fixture.build.Condition(kConditionIf, kTrigger)}, kSelectorStateBase + 1)}, 7001,
        true);
    SelectorStateConstant* exit = fixture.build.Selector({fixture.build.SelectorTransition({}, 2)}, 7002, false);
    SelectorStateConstant* loopA = fixture.build.Selector({fixture.build.SelectorTransition({}, kSelectorStateBase + 3)}, 7003, true);
    SelectorStateConstant* loopB = fixture.build.Selector({fixture.build.SelectorTransition({}, kSelectorStateBase + 2)}, 7004, true);
    SelectorStateConstant* closed = fixture.build.Selector(
        {fixture.build.SelectorTransition({fixture.build.Condition(kConditionIf, kOtherTrigger)}, 1)}, 7005, false);
    StateConstantDescription plain;
    StateMachineConstant* machine = fixture.build.StateMachine(
        {fixture.build.State({}, {}, plain), fixture.build.State({}, {}, plain), fixture.build.State({}, {}, plain)}, 0, {},
        {entry, exit, loopA, loopB, closed});

    fixture.memory.m_TransitionType = 1;
    EXPECT_EQ(2u, ResolveTransitionDestination(*machine, fixture.constant, *fixture.values, kSelectorStateBase, fixture.input,
                                               fixture.memory, fixture.workspace));
    EXPECT_EQ(7u, fixture.memory.m_TransitionType);
    EXPECT_EQ(1, fixture.flagBytes[1]);
    ASSERT_EQ(2u, fixture.graph.dispatcher.messages.size());
    EXPECT_EQ(7001u, fixture.graph.dispatcher.messages[0].fullPathID);
    EXPECT_EQ(3, fixture.graph.dispatcher.messages[0].layerIndex);
    EXPECT_EQ(kOnStateMachineEnter, fixture.graph.dispatcher.messages[0].messageID);
    EXPECT_EQ(kOnStateMachineExit, fixture.graph.dispatcher.messages[1].messageID);

    struct Case
    {
        uint32_t destination;
        uint32_t expected;
    } cases[] = {{kNoDestination, 0}, {1, 1}, {kSelectorStateBase + 2, 0}, {kSelectorStateBase + 4, 0}, {kSelectorStateBase + 9, 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, ResolveTransitionDestination(*machine, fixture.constant, *fixture.values, c.destination,
                                                           fixture.input, fixture.memory, fixture.workspace))
            << c.destination;
    }

    // A dispatcher that a behaviour invalidates on the message ends the resolution.
    fixture.graph.dispatcher.messages.clear();
    fixture.graph.dispatcher.invalidAfterMessages = 1;
    EXPECT_EQ(0u, ResolveTransitionDestination(*machine, fixture.constant, *fixture.values, kSelectorStateBase + 1,
                                               fixture.input, fixture.memory, fixture.workspace));
}

namespace
{
// State 0 has four transitions to state 1, index k passing when the int is k; state 1 has one back
// to state 0 passing when the int is 9, and at an exit time when one is given. The transition at
// index 2 of state 0 runs.
struct InterruptionFixture : TransitionFixture
{
    StateMachineConstant* machine = nullptr;

    InterruptionFixture(int32_t source, bool ordered, float backExitTime = -1.0f)
    {
        TransitionConstantDescription toOne;
        toOne.destination = 1;
        toOne.transitionDuration = 0.5f;
        toOne.interruptionSource = source;
        toOne.orderedInterruption = ordered;
        TransitionConstantDescription toZero = toOne;
        toZero.destination = 0;
        toZero.hasExitTime = backExitTime >= 0.0f;
        toZero.exitTime = backExitTime;
        std::vector<TransitionConstant*> fromZero;
        for (int k = 0; k < 4; ++k)
            fromZero.push_back(build.Transition({build.Condition(kConditionEquals, kInt, float(k))}, toOne));
        TransitionConstant* fromOne = build.Transition({build.Condition(kConditionEquals, kInt, 9.0f)}, toZero);
        machine = build.StateMachine({build.State(fromZero, {}, StateConstantDescription{}),
                                      build.State({fromOne}, {}, StateConstantDescription{})},
                                     0);
        memory.m_InTransition = true;
        memory.m_CurrentStateIndex = 0;
        memory.m_NextStateIndex = 1;
        memory.m_TransitionIndex = 2;
        memory.m_TransitionSourceStateIndex = 0;
        memory.m_NextStateDuration = 1.0f;
        memory.m_CurrentStatePreviousTime = 0.5f;
        memory.m_NextStatePreviousTime = 0.2f;
    }
    bool Run(int32_t value, float scaledDelta = 0.1f)
    {
        values->m_IntValues[0] = value;
        float overshoot = 0.0f;
        bool stopped = false;
        return RunTransitionPasses(*machine, input, output, memory, workspace, 0.4f, scaledDelta, true, overshoot, stopped);
    }
};
}

TEST(TransitionTests, InterruptionFollowsItsSourceAndOrder)
{
    struct Case
    {
        const char* what;
        int32_t source;
        bool ordered;
        int32_t value;
        bool fires;
        int32_t transitionIndex, sourceState;
        int32_t running = 2;
    } cases[] = {
        {"an earlier transition of the running list", kInterruptionSource, true, 1, true, 1, 0},
        {"a later one may not", kInterruptionSource, true, 3, false, 2, 0},
        {"without order any may", kInterruptionSource, false, 3, true, 3, 0},
        {"source none interrupts nothing", kInterruptionNone, false, 1, false, 2, 0},
        {"after the running list's pass the next list is closed", kInterruptionSourceThenDestination, true, 9, false, 2, 0},
        {"source then destination reaches the next list", kInterruptionSourceThenDestination, false, 9, true, 0, 1},
        {"destination never limits the current list's transition", kInterruptionDestination, true, 9, true, 0, 1},
        {"the first transition may interrupt the second", kInterruptionSource, true, 0, true, 0, 0, 1},
        {"nothing comes before the first", kInterruptionSource, true, 0, false, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        InterruptionFixture fixture(c.source, c.ordered);
        fixture.memory.m_TransitionIndex = c.running;
        EXPECT_EQ(c.fires, fixture.Run(c.value)) << c.what;
        EXPECT_EQ(c.transitionIndex, fixture.memory.m_TransitionIndex) << c.what;
        EXPECT_EQ(c.sourceState, fixture.memory.m_TransitionSourceStateIndex) << c.what;
        EXPECT_EQ(c.fires ? 1u : 0u, fixture.output.m_InterruptionStarted) << c.what;
    }
}

TEST(TransitionTests, TheNextStatesListTestsExitTimesOverItsOwnWindow)
{
    // Now 0.5 of a 2 s next state after a scaled delta of 0.25 s: the window is (0.375, 0.5].
    struct Case
    {
        float exitTime;
        bool fires;
    } cases[] = {{0.3125f, false}, {0.375f, false}, {0.4375f, true}, {0.5f, true}};
    for (const Case& c : cases)
    {
        InterruptionFixture fixture(kInterruptionDestination, false, c.exitTime);
        fixture.memory.m_NextStatePreviousTime = 0.5f;
        fixture.memory.m_NextStateDuration = 2.0f;
        EXPECT_EQ(c.fires, fixture.Run(9, 0.25f)) << c.exitTime;
        EXPECT_EQ(c.fires ? 1 : 0, fixture.memory.m_TransitionSourceStateIndex) << c.exitTime;
    }
}
