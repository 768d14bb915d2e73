// The recorder's frame store: refusal before a start, unbounded and ring modes, the times, the frame
// chosen for a playback time, and a chosen frame installed into a controller playable.
#include "Runtime/Animation/Animator/AnimatorRecorder.h"

#include "Runtime/Animation/Runtime/Constants/AvatarEvalMemory.h"
#include "Runtime/Animation/Runtime/Controller/ControllerMemory.h"
#include "Runtime/Animation/Runtime/Controller/Testing/ControllerFixtures.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr uint32_t kSpeed = 100;

class AnimatorRecorderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ValueArrayConstant* values = m_Build.Values({{kSpeed, kFloatType}});
        StateConstantDescription idle;
        StateMachineConstant* stateMachine =
            m_Build.StateMachine({m_Build.State({}, {m_Build.SingleClipTree(0)}, idle)}, 0);
        m_Constant = m_Build.Controller({m_Build.Layer(0)}, {stateMachine}, values, m_Build.Defaults(*values));
        m_State = CreateControllerEvalMemory(*m_Constant, m_Records);
    }
    void TearDown() override { DestroyControllerEvalMemory(m_State, m_Records); }

    // Frame n's avatar pivot weight and speed parameter are n.
    void RecordFrame(AnimatorRecorder& recorder, float n, float deltaTime)
    {
        m_Avatar.m_PivotWeight = n;
        m_State->m_Values->m_FloatValues[0] = n;
        recorder.Record(deltaTime, m_Avatar, m_State);
    }

    RecordingRuntimeAllocator m_BuildAllocator;
    ControllerConstantBuilder m_Build{m_BuildAllocator};
    RecordingRuntimeAllocator m_Records;
    ControllerConstant* m_Constant = nullptr;
    ControllerEvalMemory* m_State = nullptr;
    AvatarEvalMemory m_Avatar{};
};

TEST_F(AnimatorRecorderTest, RecordingBeforeAnyStartWarnsAndKeepsNothing)
{
    AnimatorRecorder recorder(kMemAnimation);
    LogCapture log;
    RecordFrame(recorder, 1.0f, 0.1f);
    EXPECT_TRUE(log.Contains("Could not record Animator. Frame allocation has failed."));
    EXPECT_TRUE(recorder.GetFrames().empty());
    EXPECT_EQ(recorder.GetCurrentTime(), -1.0f);
    EXPECT_EQ(recorder.GetStartTime(), -1.0f);
    EXPECT_EQ(recorder.GetStopTime(), -1.0f);
    AvatarEvalMemory* avatar = &m_Avatar;
    ControllerEvalMemory* state = m_State;
    EXPECT_EQ(recorder.ChooseFrameForTime(5.0f, avatar, state), 0.0f);
    EXPECT_EQ(avatar, &m_Avatar);
    EXPECT_EQ(state, m_State);
}

TEST_F(AnimatorRecorderTest, ARingKeepsTheNewestFramesAndTheirAccumulatedTimes)
{
    AnimatorRecorder recorder(kMemAnimation);
    recorder.Start(4);
    for (int n = 1; n <= 6; ++n)
        RecordFrame(recorder, float(n), 0.5f);
    // Frame 1 has time 0 whatever its delta; frames 3 to 6 remain.
    EXPECT_FLOAT_EQ(recorder.GetStartTime(), 1.0f);
    EXPECT_FLOAT_EQ(recorder.GetStopTime(), 2.5f);
    EXPECT_FLOAT_EQ(recorder.GetCurrentTime(), 2.5f);
    std::vector<float> kept;
    for (int32_t i = recorder.GetStart();; i = recorder.NextIndex(i))
    {
        kept.push_back(recorder.GetFrames()[size_t(i)].avatarSnapshot->m_PivotWeight);
        if (i == recorder.GetStop())
            break;
    }
    EXPECT_EQ(kept, (std::vector<float>{3, 4, 5, 6}));

    struct Case
    {
        float time;
        float chosenTime;
        float frame;
    };
    for (const Case& c : {Case{-1.0f, 1.0f, 3}, Case{1.7f, 1.5f, 4}, Case{2.0f, 2.0f, 5}, Case{9.0f, 2.5f, 6}})
    {
        AvatarEvalMemory* avatar = nullptr;
        ControllerEvalMemory* state = nullptr;
        EXPECT_FLOAT_EQ(recorder.ChooseFrameForTime(c.time, avatar, state), c.chosenTime) << c.time;
        ASSERT_NE(avatar, nullptr);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(avatar->m_PivotWeight, c.frame);
        EXPECT_EQ(state->m_Values->m_FloatValues[0], c.frame);
        EXPECT_TRUE(GetStateMachineMemory(*state, 0)->m_ResetPlayableGraph);
        EXPECT_FLOAT_EQ(recorder.GetCurrentTime(), c.chosenTime);
    }
}

TEST_F(AnimatorRecorderTest, TheSmallestRingsWrapOntoTheirFirstSlot)
{
    struct Case
    {
        int32_t frameCount;
        int32_t start, stop;
        float startTime;
        std::vector<float> kept;
    };
    // Six frames half a second apart: the newest ones stay, the sixth at 2.5 s.
    const Case cases[] = {
        {1, 0, 0, 2.5f, {6}},
        {2, 0, 1, 2.0f, {5, 6}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "a ring of " << c.frameCount);
        AnimatorRecorder recorder(kMemAnimation);
        recorder.Start(c.frameCount);
        for (int n = 1; n <= 6; ++n)
            RecordFrame(recorder, float(n), 0.5f);
        ASSERT_EQ(recorder.GetFrames().size(), size_t(c.frameCount));
        ASSERT_EQ(recorder.GetStart(), c.start);
        ASSERT_EQ(recorder.GetStop(), c.stop);
        EXPECT_FLOAT_EQ(recorder.GetStartTime(), c.startTime);
        EXPECT_FLOAT_EQ(recorder.GetStopTime(), 2.5f);
        std::vector<float> kept;
        for (int32_t i = recorder.GetStart();; i = recorder.NextIndex(i))
        {
            kept.push_back(recorder.GetFrames()[size_t(i)].avatarSnapshot->m_PivotWeight);
            if (i == recorder.GetStop() || kept.size() > c.kept.size())
                break;
        }
        EXPECT_EQ(kept, c.kept);
    }
}

TEST_F(AnimatorRecorderTest, StartPicksTheModeAndCapsTheRing)
{
    AnimatorRecorder recorder(kMemAnimation);
    recorder.Start(0);
    for (int n = 1; n <= 12; ++n)
        RecordFrame(recorder, float(n), 0.25f);
    EXPECT_EQ(recorder.GetFrames().size(), 12u);
    EXPECT_FLOAT_EQ(recorder.GetStopTime(), 2.75f);

    LogCapture log;
    recorder.Start(20000);
    EXPECT_TRUE(log.Contains(
        "Could not allocate requested frameCount for Animator Recording. 10000 frames where allocated."));
    EXPECT_EQ(recorder.GetFrameCount(), AnimatorRecorder::kMaxFrameCount);
    EXPECT_EQ(recorder.GetFrames().size(), size_t(AnimatorRecorder::kMaxFrameCount));
    EXPECT_EQ(recorder.GetCurrentTime(), -1.0f);

    // Without a controller state a frame keeps only the avatar's.
    recorder.Record(0.1f, m_Avatar, nullptr);
    EXPECT_EQ(recorder.GetFrames()[0].controllerSnapshot, nullptr);
    EXPECT_NE(recorder.GetFrames()[0].avatarSnapshot, nullptr);
}

TEST_F(AnimatorRecorderTest, ClearedFramesReadAsEmptyAndARingRecordsOnAfterwards)
{
    AnimatorRecorder recorder(kMemAnimation);
    recorder.Start(3);
    RecordFrame(recorder, 1.0f, 0.5f);
    RecordFrame(recorder, 2.0f, 0.5f);
    recorder.ClearFrames();
    EXPECT_EQ(recorder.GetCurrentTime(), -1.0f);
    EXPECT_EQ(recorder.GetFrameCount(), 3);
    RecordFrame(recorder, 3.0f, 0.5f);
    EXPECT_FLOAT_EQ(recorder.GetCurrentTime(), 0.0f);
    EXPECT_EQ(recorder.GetFrames()[size_t(recorder.GetStart())].avatarSnapshot->m_PivotWeight, 3.0f);
}
} // namespace
