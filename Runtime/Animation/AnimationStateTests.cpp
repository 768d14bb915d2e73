// Legacy animation states: the wrap of a time under each mode (ranges of no length included), the
// state's set-up and its speed, stop-time and fade rules, stopping at the end with the extra final
// sample, the clips' change hook, mixing transforms over a real hierarchy, and event firing through
// real script behaviours (across a loop's wrap, both ways of a ping-pong, a handler that stops and
// then reverses the state).
#include "Runtime/Animation/AnimationMessages.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/Testing/AnimationClipTestSupport.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Mono/Behaviour/Testing/BehaviourTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
using AnimationClipTestSupport::CurveWithKeys;
using AnimationClipTestSupport::NewClip;

const bool g_AnimationStateGame = (BehaviourTestSupport::Game().folder = "Animation",
                                   BehaviourTestSupport::Game().extraAssemblies = {"AnimationEventScripts.dll"}, true);

constexpr float kStateInfinity = std::numeric_limits<float>::infinity();

TEST(AnimationStateWrapTime, EachModeMapsTimesIntoTheRange)
{
    struct Case
    {
        float x, start, end;
        int32_t mode;
        float expected;
    };
    const Case cases[] = {
        // The range end itself.
        {2.0f, 0.5f, 2.0f, kWrapModeLoop, 0.5f},
        {2.0f, 0.5f, 2.0f, kWrapModeOnce, 2.0f},
        {2.0f, 0.5f, 2.0f, kWrapModeClampForever, 2.0f},
        {2.0f, 0.5f, 2.0f, kWrapModePingPong, 2.0f},
        {2.0f, 0.5f, 2.0f, kWrapModeDefault, 2.0f},
        // Inside the range every mode keeps the time.
        {1.25f, 0.5f, 2.0f, kWrapModeLoop, 1.25f},
        {1.25f, 0.5f, 2.0f, kWrapModeOnce, 1.25f},
        {1.25f, 0.5f, 2.0f, kWrapModePingPong, 1.25f},
        {1.25f, 0.5f, 2.0f, 3, 1.25f},
        // Past either end.
        {2.25f, 0.0f, 1.0f, kWrapModeLoop, 0.25f},
        {-0.25f, 0.0f, 1.0f, kWrapModeLoop, 0.75f},
        {1.25f, 0.0f, 1.0f, kWrapModePingPong, 0.75f},
        {2.25f, 0.0f, 1.0f, kWrapModePingPong, 0.25f},
        {-0.25f, 0.0f, 1.0f, kWrapModePingPong, 0.25f},
        {5.0f, 0.0f, 1.0f, kWrapModeOnce, 1.0f},
        {-5.0f, 0.0f, 1.0f, kWrapModeClampForever, 0.0f},
        {5.0f, 0.0f, 1.0f, kWrapModeDefault, 5.0f},
        {5.0f, 0.0f, 1.0f, 3, 5.0f},
        // A range of no length (a one-key clip) rests at its start.
        {0.5f, 0.0f, 0.0f, kWrapModeLoop, 0.0f},
        {0.5f, 0.0f, 0.0f, kWrapModePingPong, 0.0f},
        {-0.5f, 0.25f, 0.25f, kWrapModeLoop, 0.25f},
        {0.5f, 0.0f, 0.0f, kWrapModeOnce, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.expected, WrapTime(c.x, c.start, c.end, c.mode), 1e-6f)
            << c.x << " in [" << c.start << ", " << c.end << "] mode " << c.mode;
}

class AnimationStateTest : public BehaviourTestSupport::BehaviourTest
{
protected:
    void SetUp() override
    {
        BehaviourTest::SetUp();
        BuildCrcTable();
        BuildMuscleCurveNameTable();
        SetAnimationStateClipChangedFunction(&AnimationState::ClipChanged);
        m_GameObject = MakeGameObject("Animated");
        m_Owner = AddEventBehaviour(*m_GameObject, "EventReceiver");
        ASSERT_NE(nullptr, m_Owner);
    }
    void TearDown() override
    {
        for (AnimationState* state : m_States)
            delete state;
        m_States.clear();
        while (!AnimationClipTestSupport::LiveClips().empty())
            AnimationClipTestSupport::DestroyClip(AnimationClipTestSupport::LiveClips().back());
        SetAnimationStateClipChangedFunction(nullptr);
        BehaviourTest::TearDown();
    }
    // A legacy clip whose range is [start, end], with the given events.
    AnimationClip* ClipOver(float start, float end, std::vector<AnimationEvent> events = {})
    {
        AnimationClip* clip = NewClip();
        clip->SetLegacy(true);
        if (start == end)
            clip->AddFloatCurve(CurveWithKeys({{start, 0.0f}}), "", 23, "m_Value");
        else
            clip->AddFloatCurve(CurveWithKeys({{start, 0.0f}, {end, 1.0f}}), "", 23, "m_Value");
        if (!events.empty())
            clip->SetEvents(events.data(), events.size());
        return clip;
    }
    // An enabled state of the clip; the updates count game time from the moment it was enabled.
    AnimationState& Play(AnimationClip* clip, int32_t mode, float weight = 1.0f)
    {
        AnimationState* state = new AnimationState();
        m_States.push_back(state);
        m_Base = GetTimeManager() != nullptr ? GetTimeManager()->GetCurTime() : 0.0;
        state->Init("Walk", clip, m_Base - 100.0, mode, false);
        state->SetEnabled(true);
        state->SetWeight(weight);
        return *state;
    }
    bool Update(AnimationState& state, double time) { return state.UpdateAnimationState(m_Base + time, *m_Owner); }

    GameObject* m_GameObject = nullptr;
    MonoBehaviour* m_Owner = nullptr;
    std::vector<AnimationState*> m_States;
    double m_Base = 0.0;
};

AnimationEvent StateEventAt(float time, const char* name, int32_t value)
{
    AnimationEvent event;
    event.time = time;
    event.functionName.assign(name);
    event.intParameter = value;
    return event;
}

TEST_F(AnimationStateTest, InitTakesTheClipsRangeAndEnablingTakesTheGameClock)
{
    AnimationClip* clip = ClipOver(0.5f, 2.0f, {StateEventAt(1.0f, "TakesInt", 1)});
    AnimationState& once = Play(clip, kWrapModeOnce);
    EXPECT_EQ(0.5f, once.GetRange().first);
    EXPECT_EQ(2.0f, once.GetRange().second);
    EXPECT_EQ(2.0f, once.GetStopTime());
    EXPECT_EQ(0.5f, once.GetWrappedTime()); // 0 clamped into the range
    EXPECT_EQ(3, once.GetDirtyMask());
    EXPECT_TRUE(once.ClipHasEvents());
    EXPECT_EQ(kEventCursorResync, once.GetEventCursor());
    EXPECT_EQ(-1, once.GetEventIndex());
    EXPECT_EQ(clip->m_StateList.next, clip->m_StateList.previous);
    // Enabled at m_Base although initialised 100 s earlier: the first update does not jump.
    Update(once, 0.25);
    EXPECT_DOUBLE_EQ(0.25, once.GetTime());
    EXPECT_FLOAT_EQ(0.5f, once.GetWrappedTime());

    AnimationState& loop = Play(clip, kWrapModeLoop);
    EXPECT_EQ(kStateInfinity, loop.GetStopTime());
    EXPECT_EQ(2.0f, loop.GetLength());
}

TEST_F(AnimationStateTest, SpeedMovesTheStopTimeAndNormalizedSpeedDoesNot)
{
    AnimationState& once = Play(ClipOver(0.5f, 2.0f), kWrapModeOnce);
    once.SetSpeed(-1.0f);
    EXPECT_EQ(0.5f, once.GetStopTime());
    once.SetSpeed(0.0f);
    EXPECT_EQ(2.0f, once.GetStopTime());
    once.SetNormalizedSpeed(-1.0f);
    EXPECT_EQ(2.0f, once.GetStopTime());
    EXPECT_EQ(-2.0f, once.GetSpeed());
    EXPECT_EQ(-2.0f, once.GetPlaybackSpeed());
    EXPECT_EQ(-1.0f, once.GetNormalizedSpeed());

    AnimationState& loop = Play(ClipOver(0.5f, 2.0f), kWrapModeLoop);
    loop.SetSpeed(-1.0f);
    EXPECT_EQ(-kStateInfinity, loop.GetStopTime());
    // A new wrap mode maps the time again and takes its stop rule.
    loop.SetTime(2.5f);
    EXPECT_FLOAT_EQ(1.0f, loop.GetWrappedTime());
    loop.SetWrapMode(kWrapModeOnce);
    EXPECT_FLOAT_EQ(2.0f, loop.GetWrappedTime());
    EXPECT_EQ(0.5f, loop.GetStopTime());
}

TEST_F(AnimationStateTest, FadesKeepTheFasterSpeedAndShortFadesEndInOneUpdate)
{
    AnimationState& state = Play(ClipOver(0.0f, 1.0f), kWrapModeLoop, 0.0f);
    state.SetupFade(1.0f, 0.0f, false);
    EXPECT_FLOAT_EQ(100000.0f, state.GetFadeSpeed());
    state.SetupFade(1.0f, 0.001f, false);
    EXPECT_FLOAT_EQ(100000.0f, state.GetFadeSpeed());
    Update(state, 0.016);
    EXPECT_EQ(1.0f, state.GetWeight());
    EXPECT_FALSE(state.IsFading());

    // Asking again for the same target with a longer length keeps the faster fade, both ways round.
    state.SetupFade(0.0f, 0.5f, false);
    EXPECT_FLOAT_EQ(-2.0f, state.GetFadeSpeed());
    state.SetupFade(0.0f, 2.0f, false);
    EXPECT_FLOAT_EQ(-2.0f, state.GetFadeSpeed());
    state.SetupFade(0.5f, 2.0f, false);
    EXPECT_FLOAT_EQ(-0.25f, state.GetFadeSpeed());
    Update(state, 0.416);
    EXPECT_FLOAT_EQ(0.9f, state.GetWeight());
    EXPECT_TRUE(state.IsFading());

    // A fade toward the weight it already has would never end: it moves at the floor speed.
    state.SetWeightImmediate(0.5f, false);
    state.SetupFade(0.5f, 1.0f, false);
    EXPECT_FLOAT_EQ(100000.0f, state.GetFadeSpeed());
    EXPECT_FALSE(Update(state, 0.5));
    EXPECT_EQ(0.5f, state.GetWeight());
    EXPECT_FALSE(state.IsFading());
}

TEST_F(AnimationStateTest, AOnceStateStopsWhenItPassesTheEndAndIsSampledThereOnceMore)
{
    AnimationState& state = Play(ClipOver(0.0f, 1.0f), kWrapModeOnce);
    EXPECT_FALSE(Update(state, 0.9));
    EXPECT_TRUE(state.IsEnabled());
    EXPECT_TRUE(Update(state, 1.2));
    EXPECT_FALSE(state.IsEnabled());
    EXPECT_EQ(0.0, state.GetTime());
    EXPECT_EQ(0.0f, state.GetWrappedTime());
    EXPECT_EQ(0.0f, state.GetWeight());

    state.EnableForFinalSample();
    EXPECT_TRUE(state.IsEnabled());
    EXPECT_EQ(1.0f, state.GetWrappedTime());
    EXPECT_EQ(kFinalSampleWeight, state.GetWeight());
    EXPECT_GT(state.GetWeight(), 0.0001f);
    state.RestoreAfterFinalSample();
    EXPECT_FALSE(state.IsEnabled());
    EXPECT_EQ(0.0f, state.GetWrappedTime());
    EXPECT_EQ(0.0f, state.GetWeight());
}

TEST_F(AnimationStateTest, AFadeOutLengthFadesTheLastSecondsAndThenStops)
{
    AnimationState& state = Play(ClipOver(0.0f, 1.0f), kWrapModeDefault);
    state.SetFadeOutLength(0.5f);
    EXPECT_FALSE(Update(state, 0.4));
    EXPECT_FALSE(state.IsFading());
    // 0.1 s past the fade's start, then this update's 0.2 s, at -2 per second.
    EXPECT_FALSE(Update(state, 0.6));
    EXPECT_TRUE(state.IsAutomaticFadeOut());
    EXPECT_TRUE(state.GetStopWhenFaded());
    EXPECT_NEAR(0.4f, state.GetWeight(), 1e-6f);
    EXPECT_FALSE(Update(state, 0.7));
    EXPECT_NEAR(0.2f, state.GetWeight(), 1e-6f);
    EXPECT_TRUE(Update(state, 0.9));
    EXPECT_FALSE(state.IsEnabled());
    EXPECT_EQ(0.0f, state.GetWeight());
}

TEST_F(AnimationStateTest, AReversedStateFadesOutItsLastSecondsBeforeTheRangesStart)
{
    // Playing backwards from the end, the state stops at the range's start, 0: the fade of 0.5 s
    // begins at time 0.5, as the forward fade begins 0.5 s before the end.
    AnimationState& state = Play(ClipOver(0.0f, 1.0f), kWrapModeDefault);
    state.SetSpeed(-1.0f);
    state.SetTime(1.0f);
    state.SetFadeOutLength(0.5f);
    EXPECT_FALSE(Update(state, 0.4));
    EXPECT_FALSE(state.IsFading());
    EXPECT_EQ(1.0f, state.GetWeight());
    EXPECT_FALSE(Update(state, 0.6));
    EXPECT_TRUE(state.IsAutomaticFadeOut());
    EXPECT_NEAR(0.4f, state.GetWeight(), 1e-6f);
    EXPECT_FALSE(Update(state, 0.7));
    EXPECT_NEAR(0.2f, state.GetWeight(), 1e-6f);
    EXPECT_TRUE(Update(state, 0.9));
    EXPECT_FALSE(state.IsEnabled());
}

TEST_F(AnimationStateTest, ClampForeverHoldsTheEndAndAReversedLoopGoesOnFromTheEnd)
{
    AnimationState& clamp = Play(ClipOver(0.0f, 1.0f), kWrapModeClampForever);
    for (double time : {0.5, 1.5, 30.0})
        EXPECT_FALSE(Update(clamp, time));
    EXPECT_EQ(1.0f, clamp.GetWrappedTime());
    EXPECT_TRUE(clamp.IsEnabled());

    AnimationState& loop = Play(ClipOver(0.0f, 1.0f), kWrapModeLoop);
    loop.SetSpeed(-1.0f);
    EXPECT_FALSE(Update(loop, 0.25));
    EXPECT_FLOAT_EQ(0.75f, loop.GetWrappedTime());
    EXPECT_DOUBLE_EQ(-0.25, loop.GetTime());
    EXPECT_FALSE(Update(loop, 1.0));
    EXPECT_NEAR(0.0f, loop.GetWrappedTime(), 1e-6f);

    AnimationState& pingPong = Play(ClipOver(0.0f, 1.0f), kWrapModePingPong);
    Update(pingPong, 1.25);
    EXPECT_FLOAT_EQ(0.75f, pingPong.GetWrappedTime());
    Update(pingPong, 2.25);
    EXPECT_FLOAT_EQ(0.25f, pingPong.GetWrappedTime());
}

TEST_F(AnimationStateTest, ARangeOfNoLengthRestsAtItsStartAndFiresItsEventOnce)
{
    for (int32_t mode : {kWrapModeLoop, kWrapModePingPong})
    {
        AnimationState& state = Play(ClipOver(0.0f, 0.0f, {StateEventAt(0.0f, "TakesInt", 7)}), mode);
        for (double time : {0.5, 1.0, 1.5})
        {
            Update(state, time);
            EXPECT_EQ(0.0f, state.GetWrappedTime()) << mode << " at " << time;
        }
        EXPECT_EQ(std::vector<std::string>{"int 7"}, TakeJournal()) << mode;
        EXPECT_EQ(0.0f, state.GetNormalizedTime());
        state.SetSpeed(2.0f);
        EXPECT_EQ(0.0f, state.GetNormalizedSpeed());
    }
}

TEST_F(AnimationStateTest, AnUnknownWrapModeLogsInEveryUpdateThatAdvances)
{
    AnimationState& state = Play(ClipOver(0.0f, 1.0f), 3);
    LogCapture log;
    Update(state, 1.5);
    Update(state, 1.5);
    Update(state, 2.5);
    EXPECT_EQ(2, log.Count(AnimationMessages::kUnknownWrapMode));
    EXPECT_FLOAT_EQ(2.5f, state.GetWrappedTime());
}

TEST_F(AnimationStateTest, TheClipsHookRefreshesItsStatesAndADestroyedClipLeavesThemWithout)
{
    AnimationClip* clip = ClipOver(0.0f, 1.0f);
    AnimationState& first = Play(clip, kWrapModeLoop);
    AnimationState& second = Play(clip, kWrapModeOnce);
    first.ClearDirtyMask();
    second.ClearDirtyMask();
    const AnimationEvent late = StateEventAt(3.0f, "TakesInt", 1);
    clip->SetEvents(&late, 1);
    for (AnimationState* state : {&first, &second})
    {
        EXPECT_EQ(3.0f, state->GetRange().second);
        EXPECT_TRUE(state->ClipHasEvents());
        EXPECT_EQ(AnimationState::kDirtyClipOrMixing, state->GetDirtyMask());
    }
    first.ClearDirtyMask();
    AnimationClipTestSupport::DestroyClip(clip);
    for (AnimationState* state : {&first, &second})
    {
        EXPECT_EQ(nullptr, state->GetClip());
        EXPECT_FALSE(state->ClipHasEvents());
        EXPECT_EQ(AnimationState::kDirtyClipOrMixing, state->GetDirtyMask() & AnimationState::kDirtyClipOrMixing);
    }
    // Without a clip the states still update, and their clean-up touches no list.
    Update(first, 0.5);
    first.Cleanup();
    second.Init("Run", ClipOver(0.0f, 2.0f), 0.0, kWrapModeLoop, false);
    EXPECT_EQ(2.0f, second.GetRange().second);
}

TEST_F(AnimationStateTest, MixingTransformsKeepTheirFirstFlagAndCoverChildrenWhenRecursive)
{
    auto addTransform = [](GameObject& gameObject) {
        std::string error;
        Component* component = AddComponent(gameObject, 4, nullptr, &error);
        EXPECT_TRUE(error.empty()) << error;
        return static_cast<Transform*>(component);
    };
    Transform* root = addTransform(*MakeGameObject("Root"));
    Transform* arm = addTransform(*MakeGameObject("Arm"));
    Transform* hand = addTransform(*MakeGameObject("Hand"));
    Transform* leg = addTransform(*MakeGameObject("Leg"));
    ASSERT_TRUE(arm->SetParent(root, static_cast<SetParentMode>(0)));
    ASSERT_TRUE(hand->SetParent(arm, static_cast<SetParentMode>(0)));
    ASSERT_TRUE(leg->SetParent(root, static_cast<SetParentMode>(0)));

    AnimationState& state = Play(ClipOver(0.0f, 1.0f), kWrapModeLoop);
    for (Transform* transform : {root, arm, hand, leg})
        EXPECT_TRUE(state.ShouldMixTransform(*transform));

    state.ClearDirtyMask();
    state.AddMixingTransform(arm, true);
    state.AddMixingTransform(arm, false);
    EXPECT_EQ(AnimationState::kDirtyClipOrMixing, state.GetDirtyMask());
    EXPECT_TRUE(state.GetMixingTransforms().at(arm->GetInstanceID()));
    EXPECT_TRUE(state.ShouldMixTransform(*arm));
    EXPECT_TRUE(state.ShouldMixTransform(*hand));
    EXPECT_FALSE(state.ShouldMixTransform(*root));
    EXPECT_FALSE(state.ShouldMixTransform(*leg));

    state.AddMixingTransform(leg, false);
    EXPECT_TRUE(state.ShouldMixTransform(*leg));
    state.RemoveMixingTransform(*arm);
    EXPECT_FALSE(state.ShouldMixTransform(*hand));

    LogCapture log;
    state.ClearDirtyMask();
    state.RemoveMixingTransform(*hand);
    EXPECT_EQ(1, log.Count("RemoveMixingTransform couldn't find transform 'Hand' in a list of mixing transforms. You "
                           "can only remove transforms that have been added through AddMixingTransform"));
    EXPECT_EQ(AnimationState::kDirtyClipOrMixing, state.GetDirtyMask());
    EXPECT_EQ(1u, state.GetMixingTransforms().size());
}

// Events

TEST_F(AnimationStateTest, ALoopFiresToTheEndThenFromTheStartWithinOneUpdate)
{
    AnimationState& state = Play(ClipOver(0.0f, 1.0f, {StateEventAt(0.2f, "TakesInt", 1), StateEventAt(0.8f, "TakesInt", 2)}),
                                 kWrapModeLoop);
    Update(state, 0.5);
    EXPECT_EQ(std::vector<std::string>{"int 1"}, TakeJournal());
    Update(state, 1.3);
    EXPECT_EQ((std::vector<std::string>{"int 2", "int 1"}), TakeJournal());
    EXPECT_NEAR(0.3f, state.GetWrappedTime(), 1e-5f);
    // Backwards across the start: the first event, then the last from the end.
    state.SetSpeed(-1.0f);
    Update(state, 1.8);
    EXPECT_EQ((std::vector<std::string>{"int 1", "int 2"}), TakeJournal());
    EXPECT_NEAR(0.8f, state.GetWrappedTime(), 1e-5f);
}

TEST_F(AnimationStateTest, APingPongFiresEachEventOnBothWays)
{
    AnimationState& state = Play(ClipOver(0.0f, 1.0f, {StateEventAt(0.5f, "TakesInt", 1), StateEventAt(0.9f, "TakesInt", 2)}),
                                 kWrapModePingPong);
    Update(state, 0.6);
    EXPECT_EQ(std::vector<std::string>{"int 1"}, TakeJournal());
    Update(state, 1.3); // up to the end and back to 0.7
    EXPECT_EQ((std::vector<std::string>{"int 2", "int 2"}), TakeJournal());
    EXPECT_NEAR(0.7f, state.GetWrappedTime(), 1e-5f);
    Update(state, 2.2); // down to the start and up to 0.2
    EXPECT_EQ(std::vector<std::string>{"int 1"}, TakeJournal());
    EXPECT_NEAR(0.2f, state.GetWrappedTime(), 1e-5f);
}

TEST_F(AnimationStateTest, AHandlerThatStopsTheStateHoldsItOnTheEventAndAReverseResumesBeforeIt)
{
    AnimationState& state =
        Play(ClipOver(0.0f, 1.0f,
                      {StateEventAt(0.2f, "SignalsInt", 1), StateEventAt(0.5f, "SignalsInt", 2), StateEventAt(0.8f, "SignalsInt", 3)}),
             kWrapModeClampForever);
    BehaviourTestSupport::SignalHandler() = [&state](const std::string& signal) {
        if (signal == "int 2")
            state.SetSpeed(0.0f);
    };
    Update(state, 0.7);
    EXPECT_EQ((std::vector<std::string>{"int 1", "int 2"}), TakeJournal());
    EXPECT_EQ(kEventCursorStoppedByReversal, state.GetEventCursor());
    EXPECT_EQ(1, state.GetEventIndex());
    EXPECT_EQ(0.5f, state.GetWrappedTime());
    EXPECT_DOUBLE_EQ(0.5, state.GetTime());
    Update(state, 0.9);
    EXPECT_EQ(0.5f, state.GetWrappedTime());

    BehaviourTestSupport::SignalHandler() = nullptr;
    state.SetSpeed(-1.0f);
    EXPECT_EQ(kEventCursorValid, state.GetEventCursor());
    EXPECT_EQ(0, state.GetEventIndex());
    Update(state, 1.2);
    EXPECT_EQ(std::vector<std::string>{"int 1"}, TakeJournal());
    EXPECT_NEAR(0.2f, state.GetWrappedTime(), 1e-6f);
}

TEST_F(AnimationStateTest, CleanupCutsTheScriptWrapperLoose)
{
    AnimationState& state = Play(ClipOver(0.0f, 1.0f, {StateEventAt(0.1f, "TakesLegacyEvent", 0)}), kWrapModeLoop);
    Update(state, 0.5);
    EXPECT_EQ(std::vector<std::string>{"legacy True state new"}, TakeJournal());
    ASSERT_NE(0u, state.handle);
    ScriptingObjectPtr wrapper = ScriptingGCHandleGetTarget(state.handle);
    ASSERT_NE(nullptr, wrapper);
    const size_t offset = GetScriptingObjectNativePointerOffset();
    ASSERT_NE(0u, offset);
    void* pointer = nullptr;
    memcpy(&pointer, reinterpret_cast<unsigned char*>(wrapper) + offset, sizeof(pointer));
    EXPECT_EQ(static_cast<void*>(&state), pointer);
    state.Cleanup();
    memcpy(&pointer, reinterpret_cast<unsigned char*>(wrapper) + offset, sizeof(pointer));
    EXPECT_EQ(nullptr, pointer);
    EXPECT_EQ(0u, state.handle);
}
} // namespace
