// The controller playable over a real AnimatorController: the sub-graph it builds, the frame step
// with layer weights and triggers, the parameter calls and their warnings, go-to requests, state
// queries and the snapshot block.
#include "Runtime/Animation/Animator/Playables/AnimatorControllerPlayable.h"

#include "Runtime/Animation/Animator/Controllers/AnimatorController.h"
#include "Runtime/Animation/Animator/Controllers/AnimatorControllerParameter.h"
#include "Runtime/Animation/Animator/ClipBindings/ClipSet.h"
#include "Runtime/Animation/Animator/ClipBindings/ClipSetBindings.h"
#include "Runtime/Animation/Animator/Controllers/Testing/ControllerTestClasses.h"
#include "Runtime/Animation/Animator/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Animator/Playables/AnimationMixerPlayables.h"
#include "Runtime/Animation/Animator/Playables/AnimationPoseOffsetPlayables.h"
#include "Runtime/Animation/Animator/Playables/AnimatorPlayableHooks.h"
#include "Runtime/Animation/Runtime/Controller/AnimationPlayableHooks.h"
#include "Runtime/Animation/Runtime/Controller/Testing/ControllerFixtures.h"
#include "Runtime/Animation/Testing/AnimationClipTestSupport.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Director/DirectorPlayback.h"
#include "Runtime/Director/FrameInfo.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

namespace
{
constexpr uint32_t kSpeed = 100, kCount = 101, kFlag = 102, kJump = 103;
constexpr uint32_t kIdle = 10, kRun = 11, kAim = 20, kFire = 21;
constexpr int32_t kSubGraphLock = 7;

class AnimatorControllerPlayableTest : public AnimationClipTestSupport::ClipTest
{
protected:
    void SetUp() override
    {
        ClipTest::SetUp();
        CreatePlayableGraphData();
        InstallAnimatorPlayableHooks();
    }
    void TearDown() override
    {
        for (AnimatorControllerPlayable* playable : m_Playables)
        {
            playable->SetAnimatorController(nullptr);
            DestroyPlayable(playable);
        }
        RunPlayableDeletionPass();
        for (AnimatorController* controller : m_Controllers)
            DestroyObjectNow(controller);
        DestroyPlayableGraphData();
        SetAnimationPlayableHooks(nullptr);
        ClipTest::TearDown();
    }

    // Two state machines: the first (idle, run; two motion sets) under layers 0 and 2 (2 synchronized
    // to it), the second (aim, fire) under layer 1, additive. The trigger moves both to their second
    // state with a cross-fade of half a second.
    AnimatorController* NewThreeLayerController(int32_t clipID = 0)
    {
        StateMachineConstant* body = TwoStates(kIdle, kRun, 2);
        StateMachineConstant* arms = TwoStates(kAim, kFire, 1);
        LayerConstant* base = m_Build.Layer(0, 0, 1.0f);
        LayerConstant* additive = m_Build.Layer(1, 0, 1.0f);
        additive->m_LayerBlendingMode = 1;
        LayerConstant* synchronized = m_Build.Layer(0, 1, 1.0f);
        ValueArrayConstant* values = Values();
        return NewController(m_Build.Controller({base, additive, synchronized}, {body, arms}, values, m_Defaults), clipID);
    }
    // The four parameters, the float's default 2.5.
    ValueArrayConstant* Values()
    {
        ValueArrayConstant* values = m_Build.Values({{kSpeed, kFloatType}, {kCount, kIntType}, {kFlag, kBoolType}, {kJump, kTriggerType}});
        m_Defaults = m_Build.Defaults(*values);
        m_Defaults->m_FloatValues[0] = 2.5f;
        return values;
    }
    // Two looping states, the first moving to the second on the trigger with a fixed half-second fade.
    StateMachineConstant* TwoStates(uint32_t first, uint32_t second, uint32_t motionSets)
    {
        TransitionConstantDescription toSecond;
        toSecond.destination = 1;
        toSecond.transitionDuration = 0.5f;
        toSecond.hasFixedDuration = true;
        TransitionConstant* transition = m_Build.Transition({m_Build.Condition(kConditionIf, kJump)}, toSecond);
        std::vector<BlendTreeConstant*> trees(motionSets, m_Build.SingleClipTree(0));
        StateConstantDescription a, b;
        a.nameID = a.pathID = a.fullPathID = first;
        b.nameID = b.pathID = b.fullPathID = second;
        a.loop = b.loop = true;
        return m_Build.StateMachine({m_Build.State({transition}, trees, a), m_Build.State({}, trees, b)}, 0, {}, {},
                                    motionSets);
    }
    AnimatorController* NewController(ControllerConstant* constant, int32_t clipID = 0)
    {
        AnimatorController* controller = static_cast<AnimatorController*>(
            Object::CreateByFactory(&g_AnimatorControllerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        controller->SetName("Body");
        controller->SetControllerConstant(constant, 4096);
        controller->GetAnimationClips().push_back(clipID);
        controller->BuildRuntimeData();
        m_Controllers.push_back(controller);
        return controller;
    }
    AnimatorControllerPlayable* NewControllerPlayable(RuntimeAnimatorController* controller)
    {
        AnimatorControllerPlayable* playable = CreateAnimatorControllerPlayable(controller);
        playable->SetPlayState(kPlayStatePlaying);
        m_Playables.push_back(playable);
        return playable;
    }
    static void Step(AnimatorControllerPlayable& playable, double from, double to)
    {
        FrameInfo info;
        info.lastTime = from;
        info.time = to;
        playable.PrepareFrame(info);
    }
    static AnimationLayerMixerPlayable* LayerMixer(const AnimatorControllerPlayable& playable)
    {
        return dynamic_cast<AnimationLayerMixerPlayable*>(playable.GetInput(0));
    }

    RecordingRuntimeAllocator m_BuildAllocator;
    ControllerConstantBuilder m_Build{m_BuildAllocator};
    ValueArray* m_Defaults = nullptr;
    std::vector<AnimatorController*> m_Controllers;
    std::vector<AnimatorControllerPlayable*> m_Playables;
};

TEST_F(AnimatorControllerPlayableTest, ThreeLayersWithASynchronizedOneBuildTheFixedLockedSubGraph)
{
    AnimatorControllerPlayable& playable = *NewControllerPlayable(NewThreeLayerController());
    ASSERT_TRUE(playable.IsInitialized());
    EXPECT_EQ(playable.GetLockFlags(), 3);
    ASSERT_EQ(playable.GetInputCount(), 1);
    AnimationLayerMixerPlayable* layerMixer = LayerMixer(playable);
    ASSERT_NE(layerMixer, nullptr);
    EXPECT_EQ(layerMixer->GetLockFlags(), kSubGraphLock);
    ASSERT_EQ(layerMixer->GetInputCount(), 3);

    const uint32_t motionSetOfLayer[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (int32_t l = 0; l < 3; ++l)
    {
        SCOPED_TRACE(l);
        Playable* motionSet = layerMixer->GetInput(l);
        ASSERT_NE(dynamic_cast<AnimationMixerPlayable*>(motionSet), nullptr);
        EXPECT_EQ(motionSet, playable.GetMotionSetPlayable(motionSetOfLayer[l][0], motionSetOfLayer[l][1]));
        EXPECT_EQ(motionSet->GetLockFlags(), kSubGraphLock);
        ASSERT_EQ(motionSet->GetInputCount(), 3);
        EXPECT_FLOAT_EQ(PlayableGetInputWeight(motionSet, 0), 1.0f);
        EXPECT_FLOAT_EQ(PlayableGetInputWeight(motionSet, 1), 0.0f);
        EXPECT_FLOAT_EQ(PlayableGetInputWeight(motionSet, 2), 0.0f);
        EXPECT_NE(dynamic_cast<AnimationPosePlayable*>(motionSet->GetInput(2)), nullptr);
        EXPECT_EQ(motionSet->GetInput(2)->GetLockFlags(), kSubGraphLock);
        for (int32_t side = 0; side < 2; ++side)
        {
            Playable* stateMixer = motionSet->GetInput(side);
            ASSERT_NE(dynamic_cast<AnimationMixerPlayable*>(stateMixer), nullptr);
            EXPECT_EQ(stateMixer->GetLockFlags(), kSubGraphLock);
            const int32_t inputs = stateMixer->GetInputCount();
            ASSERT_GE(inputs, 2);
            for (int32_t k = 0; k < inputs; ++k)
            {
                Playable* input = stateMixer->GetInput(k);
                EXPECT_EQ(input->GetLockFlags(), kSubGraphLock);
                EXPECT_FLOAT_EQ(PlayableGetInputWeight(stateMixer, k), 0.0f) << k;
                if (k + 1 < inputs)
                {
                    ASSERT_NE(dynamic_cast<AnimationClipPlayable*>(input), nullptr);
                    EXPECT_EQ(input->GetPlayState(), kPlayStatePaused);
                }
                else
                    EXPECT_NE(dynamic_cast<AnimationPosePlayable*>(input), nullptr);
            }
        }
    }
    EXPECT_EQ(playable.GetMotionSetPlayable(1, 1), nullptr);
    EXPECT_EQ(playable.GetMotionSetPlayable(2, 0), nullptr);
}

TEST_F(AnimatorControllerPlayableTest, BindingFollowsTheControllerAndNullRemovesEverything)
{
    ValueArrayConstant* values = m_Build.Values({});
    AnimatorController* empty =
        NewController(m_Build.Controller({}, {}, values, m_Build.Defaults(*values)));
    AnimatorControllerPlayable& playable = *NewControllerPlayable(empty);
    ASSERT_EQ(playable.GetInputCount(), 1);
    ASSERT_NE(LayerMixer(playable), nullptr);
    EXPECT_EQ(LayerMixer(playable)->GetInputCount(), 0);
    EXPECT_EQ(playable.GetLayerCount(), 0);

    AnimatorController* body = NewThreeLayerController();
    playable.SetAnimatorController(body);
    AnimationLayerMixerPlayable* layerMixer = LayerMixer(playable);
    EXPECT_EQ(layerMixer->GetInputCount(), 3);
    const ControllerEvalMemory* state = playable.GetInstanceState();
    playable.SetAnimatorController(body);
    EXPECT_EQ(LayerMixer(playable), layerMixer);
    EXPECT_EQ(playable.GetInstanceState(), state);

    playable.SetAnimatorController(nullptr);
    EXPECT_FALSE(playable.IsInitialized());
    EXPECT_EQ(playable.GetInput(0), nullptr);
    EXPECT_FALSE(playable.CanRunOnWorkerThread());

    LogCapture log;
    AnimatorController* broken = NewController(nullptr);
    playable.SetAnimatorController(broken);
    EXPECT_FALSE(playable.IsInitialized());
    EXPECT_TRUE(log.Contains("The Animator Controller (Body) you have used is not valid. Animations will not play"));
}

TEST_F(AnimatorControllerPlayableTest, TheStepWeighsLayersIntoTheMixerWithLayerZeroAlwaysWhole)
{
    AnimatorControllerPlayable& playable = *NewControllerPlayable(NewThreeLayerController());
    playable.SetLayerWeight(0, 0.2f);
    playable.SetLayerWeight(1, 0.25f);
    Step(playable, 0.0, 0.1);
    AnimationLayerMixerPlayable* layerMixer = LayerMixer(playable);
    EXPECT_FLOAT_EQ(PlayableGetInputWeight(layerMixer, 0), 1.0f);
    EXPECT_FLOAT_EQ(PlayableGetInputWeight(layerMixer, 1), 0.25f);
    EXPECT_FALSE(layerMixer->GetLayer(0).additive);
    EXPECT_TRUE(layerMixer->GetLayer(1).additive);
    EXPECT_FALSE(layerMixer->GetLayer(2).additive);
    EXPECT_EQ(playable.GetInstanceState()->m_FirstEval, 1);
    playable.AfterUpdate();
    EXPECT_EQ(playable.GetInstanceState()->m_FirstEval, 2);

    // A paused playable is not stepped.
    playable.SetLayerWeight(1, 0.75f);
    playable.SetPlayState(kPlayStatePaused);
    Step(playable, 0.1, 0.2);
    EXPECT_FLOAT_EQ(PlayableGetInputWeight(layerMixer, 1), 0.25f);
    playable.SetPlayState(kPlayStatePlaying);
    Step(playable, 0.2, 0.3);
    EXPECT_FLOAT_EQ(PlayableGetInputWeight(layerMixer, 1), 0.75f);
}

TEST_F(AnimatorControllerPlayableTest, ATriggerFiresEveryStateMachineThatTestsItAndIsConsumedAfterTheStep)
{
    AnimatorControllerPlayable& playable = *NewControllerPlayable(NewThreeLayerController());
    Step(playable, 0.0, 0.1);
    EXPECT_EQ(playable.SetTrigger(kJump), kParameterSucceeded);
    EXPECT_EQ(playable.SetBool(kFlag, 1), kParameterSucceeded);
    Step(playable, 0.1, 0.2);
    EXPECT_TRUE(playable.IsInTransition(0));
    EXPECT_TRUE(playable.IsInTransition(1));
    uint8_t jump = 9, flag = 0;
    EXPECT_EQ(playable.GetBool(kJump, jump), kParameterSucceeded);
    EXPECT_EQ(jump, 0);
    // No transition reads the bool: it stays set.
    EXPECT_EQ(playable.GetBool(kFlag, flag), kParameterSucceeded);
    EXPECT_EQ(flag, 1);

    AnimatorStateInfo next{};
    ASSERT_TRUE(playable.GetAnimatorStateInfo(1, kNextAnimatorState, next));
    EXPECT_EQ(next.m_FullPathID, kFire);
    EXPECT_EQ(next.m_Loop, 1);
}

// Stands for a listening behaviour whose "OnStateMachineEnter" does what the test gives it.
std::function<void()> g_OnStateMachineEnter;
std::vector<uint32_t> g_DispatchedPaths;

bool ListeningDispatcher(StateMachineBehaviourDispatcher*)
{
    return true;
}

void ActingDispatch(StateMachineBehaviourDispatcher*, uint32_t fullPathID, int32_t, int32_t messageID)
{
    g_DispatchedPaths.push_back(fullPathID);
    if (messageID == kOnStateMachineEnter && g_OnStateMachineEnter)
        g_OnStateMachineEnter();
}

class StateMachineBehaviourStepTest : public AnimatorControllerPlayableTest
{
protected:
    static constexpr uint32_t kNestedEntry = 900;

    // The first state machine enters a nested state machine (its entry kNestedEntry) on the trigger;
    // the second, stepped after it, cross-fades from aim to fire on the same trigger.
    AnimatorController* NewNestedEntryController()
    {
        ValueArrayConstant* values = m_Build.Values({{kJump, kTriggerType}});
        TransitionConstantDescription toNested;
        toNested.destination = kSelectorStateBase;
        StateConstantDescription idle, run;
        idle.fullPathID = kIdle;
        run.fullPathID = kRun;
        StateConstant* from = m_Build.State({m_Build.Transition({m_Build.Condition(kConditionIf, kJump)}, toNested)},
                                            {m_Build.SingleClipTree(0)}, idle);
        StateConstant* to = m_Build.State({}, {m_Build.SingleClipTree(0)}, run);
        SelectorStateConstant* entry = m_Build.Selector({m_Build.SelectorTransition({}, 1)}, kNestedEntry, true);
        StateMachineConstant* nested = m_Build.StateMachine({from, to}, 0, {}, {entry});
        TransitionConstantDescription toFire;
        toFire.destination = 1;
        toFire.transitionDuration = 0.5f;
        toFire.hasFixedDuration = true;
        StateConstantDescription aim, fire;
        StateMachineConstant* arms = m_Build.StateMachine(
            {m_Build.State({m_Build.Transition({m_Build.Condition(kConditionIf, kJump)}, toFire)}, {m_Build.SingleClipTree(0)}, aim),
             m_Build.State({}, {m_Build.SingleClipTree(0)}, fire)},
            0);
        return NewController(
            m_Build.Controller({m_Build.Layer(0), m_Build.Layer(1)}, {nested, arms}, values, m_Build.Defaults(*values)));
    }

    // A first step, then the trigger and a second step during which the entry's behaviour runs
    // `onEnter`.
    static void StepIntoTheNestedEntry(AnimatorControllerPlayable& playable, std::function<void()> onEnter)
    {
        AnimationPlayableHooks hooks = GetAnimatorPlayableHooks();
        hooks.IsDispatcherListening = &ListeningDispatcher;
        hooks.DispatchStateMachineMessage = &ActingDispatch;
        SetAnimationPlayableHooks(&hooks);
        g_DispatchedPaths.clear();
        g_OnStateMachineEnter = std::move(onEnter);
        Step(playable, 0.0, 0.1);
        ASSERT_EQ(playable.SetTrigger(kJump), kParameterSucceeded);
        Step(playable, 0.1, 0.2);
        g_OnStateMachineEnter = nullptr;
        InstallAnimatorPlayableHooks();
    }
};

TEST_F(StateMachineBehaviourStepTest, ABehaviourThatUnbindsTheControllerStopsTheStep)
{
    AnimatorControllerPlayable& playable = *NewControllerPlayable(NewNestedEntryController());
    StepIntoTheNestedEntry(playable, [&playable] { playable.SetAnimatorController(nullptr); });

    EXPECT_EQ(g_DispatchedPaths, std::vector<uint32_t>{kNestedEntry});
    EXPECT_FALSE(playable.IsInitialized());
    EXPECT_EQ(playable.GetInput(0), nullptr);
    Step(playable, 0.2, 0.3);
    EXPECT_FALSE(playable.IsInitialized());
}

// A playable made by a script is not among its controller's users: destroying the controller
// leaves the records in place until the next step lets go of them, and only the dispatcher's
// validity check tells the step that the state machines after this one must not run. With a
// behaviour that leaves the controller alone, the second state machine moves on the trigger.
TEST_F(StateMachineBehaviourStepTest, ABehaviourThatDestroysTheControllerStopsTheStepBeforeTheNextStateMachine)
{
    for (const bool destroy : {false, true})
    {
        SCOPED_TRACE(destroy);
        AnimatorController* controller = NewNestedEntryController();
        AnimatorControllerPlayable& playable = *NewControllerPlayable(controller);
        float armsTimeBefore = -1.0f;
        StepIntoTheNestedEntry(playable, [&] {
            armsTimeBefore = GetStateMachineMemory(*playable.GetInstanceState(), 1)->m_CurrentStatePreviousTime;
            if (!destroy)
                return;
            m_Controllers.erase(std::find(m_Controllers.begin(), m_Controllers.end(), controller));
            DestroyObjectNow(controller);
        });

        EXPECT_EQ(g_DispatchedPaths, std::vector<uint32_t>{kNestedEntry});
        ASSERT_NE(playable.GetInstanceState(), nullptr);
        const StateMachineMemory& arms = *GetStateMachineMemory(*playable.GetInstanceState(), 1);
        EXPECT_EQ(arms.m_InTransition, !destroy) << "the second state machine cross-fades on the trigger only when it runs";
        if (destroy)
            EXPECT_FLOAT_EQ(arms.m_CurrentStatePreviousTime, armsTimeBefore);
        else
            EXPECT_GT(arms.m_CurrentStatePreviousTime, armsTimeBefore);
        EXPECT_EQ(playable.IsInitialized(), !destroy);
        Step(playable, 0.2, 0.3);
        EXPECT_EQ(playable.IsInitialized(), !destroy);
        EXPECT_EQ(playable.GetAnimatorController(), destroy ? nullptr : controller);
    }
}

TEST_F(AnimatorControllerPlayableTest, ParameterCallsAnswerTheirCodesInTheLookupOrder)
{
    AnimatorController* controller = NewThreeLayerController();
    AnimatorControllerPlayable& playable = *NewControllerPlayable(controller);
    float speed = -1.0f;
    int32_t count = -1;
    uint8_t flag = 9;
    EXPECT_EQ(playable.GetFloat(kSpeed, speed), kParameterSucceeded);
    EXPECT_FLOAT_EQ(speed, 2.5f);
    EXPECT_EQ(playable.SetInteger(kSpeed, 3), kParameterTypeMismatch);
    EXPECT_EQ(playable.GetInteger(kSpeed, count), kParameterTypeMismatch);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(playable.SetFloat(kSpeed, 4.0f), kParameterSucceeded);
    EXPECT_EQ(playable.SetFloat(5, 1.0f), kParameterDoesNotExist);
    EXPECT_EQ(playable.SetBool(kJump, 1), kParameterSucceeded);
    EXPECT_EQ(playable.GetBool(kJump, flag), kParameterSucceeded);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(playable.SetTrigger(kFlag), kParameterSucceeded);
    EXPECT_EQ(playable.ResetTrigger(kCount), kParameterTypeMismatch);
    EXPECT_EQ(playable.IsParameterControlledByCurve(kSpeed), kParameterSucceeded);

    // A curve drives the float: setters refuse it before looking at the type.
    ClipSet* clipSet = controller->GetAnimationSet()->m_ClipSet;
    ASSERT_GE(clipSet->m_ParameterCount, 1u);
    clipSet->m_ParameterMap[0] = 0;
    EXPECT_EQ(playable.SetInteger(kSpeed, 3), kParameterIsControlledByCurve);
    EXPECT_EQ(playable.SetFloat(kSpeed, 3.0f), kParameterIsControlledByCurve);
    EXPECT_EQ(playable.GetFloat(kSpeed, speed), kParameterSucceeded);
    EXPECT_EQ(playable.IsParameterControlledByCurve(kSpeed), kParameterIsControlledByCurve);
    clipSet->m_ParameterMap[0] = -1;

    // The list shows the defaults of the constant, a trigger as false whatever it holds now.
    ASSERT_EQ(playable.SetTrigger(kJump), kParameterSucceeded);
    const std::vector<AnimatorControllerParameter> parameters = playable.GetParameters();
    ASSERT_EQ(parameters.size(), 4u);
    EXPECT_EQ(parameters[0].GetType(), int32_t(kFloatType));
    EXPECT_FLOAT_EQ(parameters[0].GetDefaultFloat(), 2.5f);
    EXPECT_EQ(parameters[3].GetType(), int32_t(kTriggerType));
    EXPECT_FALSE(parameters[3].GetDefaultBool());

    playable.SetAnimatorController(nullptr);
    EXPECT_TRUE(playable.GetParameters().empty());
    EXPECT_EQ(playable.GetFloat(kSpeed, speed), kParameterNotInitialized);
    EXPECT_EQ(speed, 0.0f);
    EXPECT_EQ(playable.IsParameterControlledByCurve(kSpeed), kParameterNotInitialized);
}

TEST_F(AnimatorControllerPlayableTest, ParameterWarningsNameTheParameterOrItsSignedHash)
{
    struct Case
    {
        int32_t result;
        const char* name;
        uint32_t id;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {kParameterTypeMismatch, "Speed", 0, {"Parameter type 'Speed' does not match."}},
        {kParameterDoesNotExist, nullptr, 5, {"Parameter 'Hash 5' does not exist."}},
        {kParameterDoesNotExist, nullptr, 0xFFFFFFFFu, {"Parameter 'Hash -1' does not exist."}},
        {kParameterNotInitialized, "Speed", 0, {"Animator has not been initialized."}},
        {kParameterIsControlledByCurve | kParameterTypeMismatch, "Speed", 0,
         {"Parameter type 'Speed' does not match.", "Parameter 'Speed' is controlled by a curve."}},
        {kParameterSucceeded, "Speed", 0, {}},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        if (c.name != nullptr)
            ReportParameterError(c.result, c.name, nullptr);
        else
            ReportParameterHashError(c.result, c.id, nullptr);
        const std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(entries.size(), c.messages.size()) << c.result;
        for (size_t i = 0; i < entries.size(); ++i)
        {
            EXPECT_EQ(entries[i].message, c.messages[i]);
            EXPECT_EQ(entries[i].mode & kLogModeWarning, uint32_t(kLogModeWarning));
        }
    }
}

TEST_F(AnimatorControllerPlayableTest, LayerQueriesCheckTheIndexAndAnswerNeutralValues)
{
    AnimatorControllerPlayable& playable = *NewControllerPlayable(NewThreeLayerController());
    LogCapture log;
    EXPECT_EQ(playable.GetLayerCount(), 3);
    EXPECT_FLOAT_EQ(playable.GetLayerWeight(-1), 0.0f);
    EXPECT_FLOAT_EQ(playable.GetLayerWeight(3), 0.0f);
    EXPECT_EQ(log.Count("Invalid Layer Index '-1'"), 1);
    EXPECT_EQ(log.Count("Invalid Layer Index '3'"), 1);
    EXPECT_FALSE(playable.IsInTransition(7));
    EXPECT_TRUE(playable.HasState(0, kIdle)) << "the first state";
    EXPECT_TRUE(playable.HasState(0, kRun));
    EXPECT_FALSE(playable.HasState(0, kFire));
    EXPECT_EQ(playable.GetLayerIndex("nothing"), -1);

    AnimatorStateInfo untouched{};
    untouched.m_NameID = 77;
    EXPECT_FALSE(playable.GetAnimatorStateInfo(0, kNextAnimatorState, untouched));
    EXPECT_EQ(untouched.m_NameID, 77u);
    AnimatorStateInfo current{};
    ASSERT_TRUE(playable.GetAnimatorStateInfo(0, kCurrentAnimatorState, current));
    EXPECT_EQ(current.m_NameID, kIdle);

    AnimatorControllerPlayable& unbound = *NewControllerPlayable(nullptr);
    log.Clear();
    EXPECT_FALSE(unbound.ValidateLayerIndex(0));
    EXPECT_FLOAT_EQ(unbound.GetLayerWeight(0), 1.0f);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(AnimatorControllerPlayableTest, GotoStateResolvesItsLayerAndPostsOneRequest)
{
    AnimatorControllerPlayable& playable = *NewControllerPlayable(NewThreeLayerController());
    {
        LogCapture log;
        EXPECT_FALSE(playable.GotoState(-1, 999, 0.0f, 0.0f, 0.0f, false));
        const std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].message, "Animator.GotoState: State could not be found");
        EXPECT_EQ(entries[1].message, "Invalid Layer Index '-1'");
    }
    {
        LogCapture log;
        EXPECT_FALSE(playable.Play(kRun, 2, 0.0f));
        EXPECT_TRUE(log.Contains("Calling Animator.GotoState on Synchronize layer"));
    }

    // The fire state is found in layer 1's state machine.
    ASSERT_TRUE(playable.CrossFadeInFixedTime(kFire, 0.25f, -1, 0.5f));
    const GotoStateRequest& request = playable.GetRequests()->m_GotoStateRequests[1];
    EXPECT_EQ(request.m_StateID, kFire);
    EXPECT_TRUE(request.m_UseFixedTime);
    EXPECT_FLOAT_EQ(request.m_FixedTimeOffset, 0.5f);
    EXPECT_FLOAT_EQ(request.m_NormalizedTimeOffset, 0.0f);
    EXPECT_FLOAT_EQ(request.m_TransitionDuration, 0.25f);
    Step(playable, 0.0, 0.1);
    EXPECT_TRUE(playable.IsInTransition(1));

    // Playing the state that already plays from minus infinity changes nothing.
    Step(playable, 0.1, 0.2);
    AnimatorStateInfo before{};
    ASSERT_TRUE(playable.GetAnimatorStateInfo(0, kCurrentAnimatorState, before));
    const float minusInfinity = -std::numeric_limits<float>::infinity();
    ASSERT_TRUE(playable.Play(kIdle, 0, minusInfinity));
    EXPECT_EQ(playable.GetRequests()->m_GotoStateRequests[0].m_StateID, 0u);
    ASSERT_TRUE(playable.Play(kRun, 0, minusInfinity));
    EXPECT_EQ(playable.GetRequests()->m_GotoStateRequests[0].m_StateID, kRun);
    EXPECT_FLOAT_EQ(playable.GetRequests()->m_GotoStateRequests[0].m_NormalizedTimeOffset, 0.0f);
}

TEST_F(AnimatorControllerPlayableTest, AStateMachineTakesGoToRequestsFromItsOwnLayerWhereverItsSynchronizedLayerStands)
{
    // The arms' synchronized layer comes before the arms' own layer.
    StateMachineConstant* body = TwoStates(kIdle, kRun, 1);
    StateMachineConstant* arms = TwoStates(kAim, kFire, 2);
    ValueArrayConstant* values = Values();
    ControllerConstant* constant = m_Build.Controller({m_Build.Layer(0, 0, 1.0f), m_Build.Layer(1, 1, 1.0f), m_Build.Layer(1, 0, 1.0f)},
                                                      {body, arms}, values, m_Defaults);
    AnimatorControllerPlayable& playable = *NewControllerPlayable(NewController(constant));
    Step(playable, 0.0, 0.1);
    ASSERT_TRUE(playable.Play(kFire, 2, 0.0f));
    Step(playable, 0.1, 0.2);
    AnimatorStateInfo current{};
    ASSERT_TRUE(playable.GetAnimatorStateInfo(2, kCurrentAnimatorState, current));
    EXPECT_EQ(current.m_FullPathID, kFire);
    ASSERT_TRUE(playable.GetAnimatorStateInfo(0, kCurrentAnimatorState, current));
    EXPECT_EQ(current.m_FullPathID, kIdle);
}

TEST_F(AnimatorControllerPlayableTest, APlayableLetsGoOfItsControllerOnlyWhenThatOneIsDestroyed)
{
    AnimatorController* kept = NewThreeLayerController();
    AnimatorController* doomed = NewThreeLayerController();
    AnimatorControllerPlayable& keeping = *NewControllerPlayable(kept);
    AnimatorControllerPlayable& losing = *NewControllerPlayable(doomed);
    m_Controllers.erase(std::find(m_Controllers.begin(), m_Controllers.end(), doomed));
    DestroyObjectNow(doomed);
    Step(keeping, 0.0, 0.1);
    Step(losing, 0.0, 0.1);
    EXPECT_EQ(keeping.GetAnimatorController(), kept);
    EXPECT_TRUE(keeping.IsInitialized());
    EXPECT_EQ(losing.GetAnimatorController(), nullptr);
    EXPECT_FALSE(losing.IsInitialized());
}

TEST_F(AnimatorControllerPlayableTest, HalfWayThroughACrossFadeBothStatesPlayTheirClipAtHalfWeight)
{
    AnimationClip* clip = AnimationClipTestSupport::NewClip();
    AnimationClipTestSupport::InstallMuscleClip(*clip, 0.0f, 1.0f, true);
    AnimatorControllerPlayable& playable = *NewControllerPlayable(NewThreeLayerController(clip->GetInstanceID()));
    Step(playable, 0.0, 0.1);
    AnimatorTransitionInfo transition{};
    EXPECT_FALSE(playable.GetAnimatorTransitionInfo(0, transition));
    EXPECT_EQ(playable.GetAnimatorClipInfoCount(0, true), 1);
    EXPECT_EQ(playable.GetAnimatorClipInfoCount(0, false), 0);

    ASSERT_TRUE(playable.CrossFadeInFixedTime(kRun, 1.0f, 0, 0.0f));
    Step(playable, 0.1, 0.1);
    Step(playable, 0.1, 0.6);
    ASSERT_TRUE(playable.GetAnimatorTransitionInfo(0, transition));
    EXPECT_FLOAT_EQ(transition.m_NormalizedTime, 0.5f);
    EXPECT_EQ(transition.m_AnyState, 1);

    for (bool current : {true, false})
    {
        SCOPED_TRACE(current);
        dynamic_array<AnimatorClipInfo> clips(kMemTest);
        ASSERT_TRUE(playable.GetAnimatorClipInfo(0, current, clips));
        ASSERT_EQ(clips.size(), 1u);
        EXPECT_EQ(clips[0].m_ClipInstanceID, clip->GetInstanceID());
        EXPECT_FLOAT_EQ(clips[0].m_Weight, 0.5f);
    }
}

TEST_F(AnimatorControllerPlayableTest, AnInstalledStateFitsTheCurrentBlockAndIsNotStepped)
{
    AnimatorControllerPlayable& playable = *NewControllerPlayable(NewThreeLayerController());
    AnimatorControllerPlayable& recorded = *NewControllerPlayable(m_Controllers.back());
    ASSERT_TRUE(recorded.SetFloat(kSpeed, 7.0f) == kParameterSucceeded);
    Step(recorded, 0.0, 0.1);

    RecordingRuntimeAllocator blocks;
    ASSERT_TRUE(playable.CopyInstanceStateToBlock(blocks));
    EXPECT_FALSE(playable.CopyInstanceStateToBlock(blocks));
    const ControllerEvalMemory* block = playable.GetInstanceState();
    ASSERT_NE(playable.GetInstanceStateBlockSize(), 0u);

    ASSERT_TRUE(playable.InstallInstanceState(*recorded.GetInstanceState(), blocks));
    EXPECT_EQ(playable.GetInstanceState(), block);
    EXPECT_TRUE(playable.GetInstanceState()->m_InPlayback);
    float speed = 0.0f;
    EXPECT_EQ(playable.GetFloat(kSpeed, speed), kParameterSucceeded);
    EXPECT_FLOAT_EQ(speed, 7.0f);

    const float time = GetStateMachineMemory(*playable.GetInstanceState(), 0)->m_CurrentStatePreviousTime;
    Step(playable, 0.1, 0.6);
    EXPECT_FLOAT_EQ(GetStateMachineMemory(*playable.GetInstanceState(), 0)->m_CurrentStatePreviousTime, time);

    // A rebind drops the installed block for fresh defaults.
    playable.Rebind();
    EXPECT_EQ(playable.GetInstanceStateBlockSize(), 0u);
    EXPECT_EQ(playable.GetFloat(kSpeed, speed), kParameterSucceeded);
    EXPECT_FLOAT_EQ(speed, 2.5f);
}
} // namespace
