// An Animator's state requests, speed, culling and recorder as scripts drive them on the real
// managed runtime: the reordered arguments of the requests, layer -1's search past a synchronized
// layer, the warnings of a refused request in order, minus infinity on the state that plays, the
// last request of a frame winning, HasState's layer check, the recorder's modes and times, and the
// refusal of a null or destroyed Animator by every row.
#include "Runtime/Animation/Animator/Bindings/AnimatorPlaybackBindings.h"

#include "Runtime/Animation/Animator/Testing/AnimatorScriptRig.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace AnimatorPlaybackBindingsTestsDetail
{
using AnimatorScriptRig::Crc;

class AnimatorPlaybackScriptTest : public AnimatorScriptRig::AnimatorScriptRigTest
{
protected:
    std::string Request(const char* how, uint32_t state, int32_t layer, float time, float duration = 0.0f)
    {
        return Call("Request", 6, [&](ManagedArgumentList& a) {
            a.AddString(how);
            a.AddInt(int32_t(state));
            a.AddInt(layer);
            a.AddFloat(time);
            a.AddFloat(duration);
        });
    }
    const GotoStateRequest& Queued(int32_t layer) const { return Owned().GetRequests()->m_GotoStateRequests[layer]; }
    std::string Record(const char* command, float value = 0.0f)
    {
        return Call("Record", 3, [&](ManagedArgumentList& a) {
            a.AddString(command);
            a.AddFloat(value);
        });
    }
    std::string Recorder() { return Call("Recorder", 1, [](ManagedArgumentList&) {}); }
};

TEST_F(AnimatorPlaybackScriptTest, RequestsReachTheControllerInItsOwnOrderAndLayerMinusOneSkipsTheSynchronizedLayer)
{
    Start();
    LogCapture log;
    // Idle is in the body's state machine, which the synchronized layer 1 plays too: layer 2 takes it.
    EXPECT_EQ("-", Request("Play", kIdle, -1, 0.25f));
    EXPECT_EQ(0u, Queued(1).m_StateID);
    EXPECT_EQ(kIdle, Queued(2).m_StateID);
    EXPECT_FLOAT_EQ(0.25f, Queued(2).m_NormalizedTimeOffset);
    EXPECT_FALSE(Queued(2).m_UseFixedTime);
    EXPECT_EQ(0.0f, Queued(2).m_TransitionDuration);

    EXPECT_EQ("-", Request("CrossFade", kPoint, 0, 0.5f, 0.75f));
    EXPECT_EQ(kPoint, Queued(0).m_StateID);
    EXPECT_FLOAT_EQ(0.5f, Queued(0).m_NormalizedTimeOffset);
    EXPECT_FLOAT_EQ(0.75f, Queued(0).m_TransitionDuration);
    EXPECT_EQ(0.0f, Queued(0).m_TransitionTime);

    EXPECT_EQ("-", Request("CrossFadeInFixedTime", kRun, -1, 0.4f, 0.3f));
    EXPECT_EQ(kRun, Queued(2).m_StateID);
    EXPECT_TRUE(Queued(2).m_UseFixedTime);
    EXPECT_FLOAT_EQ(0.4f, Queued(2).m_FixedTimeOffset);
    EXPECT_EQ(0.0f, Queued(2).m_NormalizedTimeOffset);
    EXPECT_FLOAT_EQ(0.3f, Queued(2).m_TransitionDuration);

    EXPECT_EQ("-", Request("PlayInFixedTime", kWave, 0, 1.5f));
    EXPECT_EQ(kWave, Queued(0).m_StateID);
    EXPECT_TRUE(Queued(0).m_UseFixedTime);
    EXPECT_FLOAT_EQ(1.5f, Queued(0).m_FixedTimeOffset);
    EXPECT_EQ(0.0f, Queued(0).m_TransitionDuration);

    // Hash 0 on layer -1 is layer 0's; an explicit layer takes a state it does not hold.
    EXPECT_EQ("-", Request("Play", 0, -1, 0.125f));
    EXPECT_EQ(0u, Queued(0).m_StateID);
    EXPECT_FLOAT_EQ(0.125f, Queued(0).m_NormalizedTimeOffset);
    EXPECT_EQ("-", Request("Play", kWave, 2, 0.0f));
    EXPECT_EQ(kWave, Queued(2).m_StateID);
    EXPECT_TRUE(log.Entries().empty());
}

// A name is hashed as the controller's ids are (Crc), found in any layer unless one is given, and a
// request without a time leaves the state that already plays alone and starts another at 0.
TEST_F(AnimatorPlaybackScriptTest, RequestsByNameHashTheNameAndDefaultToAnyLayerAndNoTime)
{
    Start();
    m_Animator->UpdateNow(0.1f);
    auto byName = [&](const char* how, const char* name, float duration = 0.0f) {
        return Call("RequestByName", 4, [&](ManagedArgumentList& a) {
            a.AddString(how);
            a.AddString(name);
            a.AddFloat(duration);
        });
    };
    LogCapture log;
    EXPECT_EQ("-", byName("Play", "Idle"));
    EXPECT_EQ(0u, Queued(2).m_StateID) << "Idle already plays";
    EXPECT_EQ("-", byName("Play", "Run"));
    EXPECT_EQ(kRun, Queued(2).m_StateID);
    EXPECT_EQ(0.0f, Queued(2).m_NormalizedTimeOffset);
    EXPECT_EQ(0.0f, Queued(2).m_TransitionDuration);
    EXPECT_EQ("-", byName("Play at", "Base Layer.Idle"));
    EXPECT_EQ(kIdleFullPath, Queued(2).m_StateID);
    EXPECT_FLOAT_EQ(0.5f, Queued(2).m_NormalizedTimeOffset);
    EXPECT_EQ("-", byName("CrossFade", "Run", 0.3f));
    EXPECT_EQ(kRun, Queued(2).m_StateID);
    EXPECT_FLOAT_EQ(0.3f, Queued(2).m_TransitionDuration);
    EXPECT_FALSE(Queued(2).m_UseFixedTime);
    EXPECT_EQ("-", byName("CrossFadeInFixedTime", "Run", 0.2f));
    EXPECT_TRUE(Queued(2).m_UseFixedTime);
    EXPECT_EQ(0.0f, Queued(2).m_FixedTimeOffset);
    EXPECT_FLOAT_EQ(0.2f, Queued(2).m_TransitionDuration);
    EXPECT_EQ("-", byName("Play on layer 0", "Wave"));
    EXPECT_EQ(0u, Queued(0).m_StateID) << "Wave already plays on layer 0";
    EXPECT_EQ("-", byName("Play on layer 0", "Point"));
    EXPECT_EQ(kPoint, Queued(0).m_StateID);
    EXPECT_EQ(0.0f, Queued(0).m_NormalizedTimeOffset);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(AnimatorPlaybackScriptTest, ARefusedRequestWarnsInOrderAndQueuesNothing)
{
    Start();
    struct Case
    {
        uint32_t state;
        int32_t layer;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {Crc("Nowhere"), -1, {"Animator.GotoState: State could not be found", "Invalid Layer Index '-1'"}},
        {kIdle, 3, {"Invalid Layer Index '3'"}},
        {kIdle, 1, {"Calling Animator.GotoState on Synchronize layer"}},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_EQ("-", Request("CrossFade", c.state, c.layer, 0.0f, 0.2f));
        EXPECT_EQ(c.warnings, Messages(log)) << c.layer;
        for (int32_t layer = 0; layer < 3; ++layer)
            EXPECT_EQ(0u, Queued(layer).m_StateID) << c.layer;
    }
}

TEST_F(AnimatorPlaybackScriptTest, MinusInfinityKeepsThePlayingStateAndStartsAnotherAtZero)
{
    Start();
    m_Animator->UpdateNow(0.1f);
    const float minusInfinity = -std::numeric_limits<float>::infinity();
    for (uint32_t playing : {kIdle, kIdlePath, kIdleFullPath})
    {
        EXPECT_EQ("-", Request("Play", playing, 2, minusInfinity));
        EXPECT_EQ(0u, Queued(2).m_StateID) << playing;
    }
    EXPECT_EQ("-", Request("Play", kRun, 2, minusInfinity));
    EXPECT_EQ(kRun, Queued(2).m_StateID);
    EXPECT_EQ(0.0f, Queued(2).m_NormalizedTimeOffset);
}

TEST_F(AnimatorPlaybackScriptTest, TheLastRequestOfAFrameWins)
{
    Start();
    EXPECT_EQ("-", Request("Play", kRun, 2, 0.5f));
    EXPECT_EQ("-", Request("CrossFade", kIdle, 2, 0.0f, 0.5f));
    m_Animator->UpdateNow(0.1f);
    AnimatorStateInfo current{}, next{};
    ASSERT_TRUE(m_Animator->GetAnimatorStateInfo(2, kCurrentAnimatorState, current));
    EXPECT_EQ(kIdle, current.m_NameID) << "the play of Run never happened";
    EXPECT_TRUE(m_Animator->IsInTransition(2));
    ASSERT_TRUE(m_Animator->GetAnimatorStateInfo(2, kNextAnimatorState, next));
    EXPECT_EQ(kIdle, next.m_NameID);
}

TEST_F(AnimatorPlaybackScriptTest, HasStateAsksTheFirstControllerAndTakesMinusOneForABadLayer)
{
    Start();
    LogCapture log;
    auto has = [&](int32_t layer, uint32_t state) {
        return Call("HasState", 3, [&](ManagedArgumentList& a) {
            a.AddInt(layer);
            a.AddInt(int32_t(state));
        });
    };
    EXPECT_EQ("True", has(2, kIdle));
    EXPECT_EQ("True", has(2, kIdlePath));
    EXPECT_EQ("True", has(2, kIdleFullPath));
    EXPECT_EQ("True", has(1, kRun));
    EXPECT_EQ("False", has(0, kIdle));
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ("False", has(-1, kIdle));
    EXPECT_EQ(std::vector<std::string>{"Invalid Layer Index '-1'"}, Messages(log));
}

TEST_F(AnimatorPlaybackScriptTest, SpeedAndCullingModeReadBackWhatTheAnimatorStored)
{
    auto speed = [&](float value) { return Call("Speed", 2, [&](ManagedArgumentList& a) { a.AddFloat(value); }); };
    auto culling = [&](int32_t mode) { return Call("Culling", 2, [&](ManagedArgumentList& a) { a.AddInt(mode); }); };
    EXPECT_EQ("0.5", speed(0.5f));
    EXPECT_EQ("0", speed(-1.0f)) << "not recording: a negative speed stops the Animator";
    EXPECT_EQ("2", culling(2));
    EXPECT_EQ("7", culling(7)) << "any mode is stored";
    EXPECT_EQ(7, m_Animator->m_CullingMode);
    Start();
    EXPECT_EQ("2", Record("StartRecording", 0).substr(0, 1));
    EXPECT_EQ("-1", speed(-1.0f)) << "while recording a negative speed plays the recording back";
    EXPECT_TRUE(m_Animator->IsInRecorderPlayback());
}

TEST_F(AnimatorPlaybackScriptTest, TheRecorderMovesBetweenItsModesAsScriptsCommand)
{
    // Mode, playback time, start time, stop time.
    EXPECT_EQ("0 -1 -1 -1", Record("StartRecording", 0.0f)) << "refused before binding";
    Start();
    EXPECT_EQ("2 -1 -1 -1", Record("StartRecording", 0.0f));
    for (int frame = 0; frame < 3; ++frame)
        m_Animator->UpdateNow(0.1f);
    EXPECT_EQ("2 -1 0 0.2", Recorder());
    EXPECT_EQ(3u, m_Animator->GetRecorder().GetFrames().size());
    EXPECT_EQ("2 -1 0 0.2", Record("recorderTimes", 5.0f)) << "the time setters keep nothing";
    EXPECT_EQ("2 -1 0 0.2", Record("StartPlayback")) << "ignored while recording";
    EXPECT_EQ("2 -1 0 0.2", Record("playbackTime", 0.1f)) << "ignored unless playing back";
    EXPECT_EQ("2 -1 -1 -1", Record("StartRecording", 5.0f)) << "a new recording drops the frames";
    m_Animator->UpdateNow(0.1f);
    EXPECT_EQ("0 -1 0 0", Record("StopRecording"));
    EXPECT_EQ("1 0 0 0", Record("StartPlayback"));
    EXPECT_EQ("1 0.05 0 0", Record("playbackTime", 0.05f));
    EXPECT_EQ("1 0.05 0 0", Record("StartRecording", 3.0f)) << "playing back keeps its frames";
    EXPECT_EQ("0 -1 0 0", Record("StopPlayback"));
    EXPECT_EQ("2 -1 -1 -1", Record("StartRecording", -5.0f));
    EXPECT_EQ("0 -1 -1 -1", Record("StopPlayback")) << "also ends a recording";
    EXPECT_EQ("1 0.05 -1 -1", Record("StartPlayback")) << "the last playback time until a new one";
    EXPECT_EQ("1 0 -1 -1", Record("playbackTime", 0.5f)) << "no frame: the playback time is 0";
    EXPECT_EQ("0 -1 -1 -1", Record("StopPlayback"));
}

TEST_F(AnimatorPlaybackScriptTest, ARecordingOfMoreThanTenThousandFramesWarnsAndKeepsTenThousand)
{
    Start();
    LogCapture log;
    EXPECT_EQ("2 -1 -1 -1", Record("StartRecording", 20000.0f));
    EXPECT_EQ(std::vector<std::string>{"Could not allocate requested frameCount for Animator Recording. 10000 frames where allocated."},
              Messages(log));
    EXPECT_EQ(10000u, m_Animator->GetRecorder().GetFrames().size());
    log.Clear();
    for (float frames : {10000.0f, 0.0f, -5.0f})
    {
        EXPECT_EQ("2 -1 -1 -1", Record("StartRecording", frames));
        EXPECT_TRUE(log.Entries().empty()) << frames;
    }
    for (int frame = 0; frame < 3; ++frame)
        m_Animator->UpdateNow(0.1f);
    EXPECT_EQ(3u, m_Animator->GetRecorder().GetFrames().size()) << "no bound: one frame per update";
}

// A null reference never reaches a row (the runtime refuses the instance call first); a wrapper
// whose Animator is gone does, and each row refuses it.
TEST_F(AnimatorPlaybackScriptTest, ADestroyedAnimatorIsRefusedByEveryRow)
{
    std::string expected;
    for (int i = 0; i < 39; ++i)
        expected += std::string(i > 0 ? "\n" : "") + "NullReferenceException: ";
    ScriptingObjectPtr wrapper = Wrapper();
    DestroyObjectWithRules(m_Rig->GetGameObject(), false);
    m_Rig = nullptr;
    EXPECT_EQ(expected, AnimatorScriptTestSupport::CallScript("AnimatorPlayCalls", "EveryCall", 1,
                                                              [&](ManagedArgumentList& a) { a.AddObject(wrapper); }));
    // The recorder's time setters never look at the Animator.
    EXPECT_EQ("-", AnimatorScriptTestSupport::CallScript("AnimatorPlayCalls", "TimeSetters", 1,
                                                         [&](ManagedArgumentList& a) { a.AddObject(wrapper); }));
}

TEST_F(AnimatorPlaybackScriptTest, WithoutAControllerEveryRowAnswersItsNeutralValueSilently)
{
    LogCapture log;
    const std::string neutral = "-\n-\n0\n0\n-\n-\nFalse\nFalse\n-\n-\n0\n0\n-\n-\n-\n-\nFalse\nFalse\n-\n-\n\n1\n-\n-\n-\n-\n-\n"
                                "AlwaysAnimate\n-\n-\n-\n-1\n-\n-\n-\n-1\n-1\nOffline\nFalse";
    EXPECT_EQ(neutral, AnimatorScriptTestSupport::CallScript("AnimatorPlayCalls", "EveryCall", 1,
                                                             [&](ManagedArgumentList& a) { a.AddObject(Wrapper()); }));
    EXPECT_TRUE(log.Entries().empty());
}
} // namespace AnimatorPlaybackBindingsTestsDetail
