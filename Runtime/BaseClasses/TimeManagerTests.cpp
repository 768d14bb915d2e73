#include "Runtime/BaseClasses/TimeManager.h"

#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Shaders/GraphicsHelper/GraphicsHelper.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace ObjectTestFixtures;

namespace
{
// The clock the tests move by hand.
double g_TestClockNow = 0.0;
double ReadTestClock()
{
    return g_TestClockNow;
}
// A clock that moves a millisecond every time it is read.
double ReadTickingClock()
{
    g_TestClockNow += 0.001;
    return g_TestClockNow;
}

// The manager's cluster state, as a frame's sync block carries it.
dynamic_array<uint8_t> WrittenClusterState(const TimeManager& time)
{
    dynamic_array<uint8_t> state(kMemTest);
    MemoryCacheWriter cache(state);
    CachedWriter writer;
    writer.InitWrite(cache);
    time.WriteClusterState(writer);
    writer.CompleteWriting();
    return state;
}

// Whether the manager took the cluster state.
bool ReadClusterStateInto(TimeManager& time, const dynamic_array<uint8_t>& state)
{
    MemoryCacheReader cache(state);
    CachedReader reader;
    reader.InitRead(cache, 0, static_cast<uint32_t>(state.size()));
    const bool read = time.ReadClusterState(reader);
    reader.End();
    return read;
}

// Reads the four stored settings into the manager, in their stored order.
::testing::AssertionResult ReadStoredSettings(TimeManager& time, const float (&fields)[4])
{
    dynamic_array<uint8_t> stored(kMemTest);
    stored.resize_uninitialized(sizeof(fields));
    memcpy(stored.data(), fields, sizeof(fields));
    if (!ReadSerializedDataFromVector(
            &time, [](StreamedBinaryReader& reader, void* object) { static_cast<TimeManager*>(object)->SerializeRead(reader); },
            stored, 0, kMemTest))
        return ::testing::AssertionFailure() << "the stored settings were not read";
    return ::testing::AssertionSuccess();
}

constexpr const char* kTimeScaleMessage = "Time.timeScale is out of range. Needs to be between 0 and 100.";

class TimeManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Time = static_cast<TimeManager*>(
            Object::CreateByFactory(&g_TimeManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Time);
        m_Time->Reset();
        m_Time->AfterLoad(kAfterLoadCreatedByCode);
        g_TestClockNow = 100.0;
        m_Time->SetRealClock(&ReadTestClock);
        m_Time->ResetTime(true);
    }
    void TearDown() override { DestroyObjectNow(m_Time); }

    // The two frames after a reset: the skipped one and the fixed 0.02 × scale one.
    void RunFramesAfterReset()
    {
        g_TestClockNow += 0.5;
        m_Time->Update();
        g_TestClockNow += 0.5;
        m_Time->Update();
    }

    TimeManager* m_Time = nullptr;
};

TEST_F(TimeManagerTest, FirstFrameAfterResetOnlyCountsTheSecondStepsFixedThenRealTimeIsUsed)
{
    g_TestClockNow = 100.7;
    m_Time->Update();
    EXPECT_EQ(1, m_Time->GetFrameCount());
    EXPECT_EQ(0.0, m_Time->GetCurTime());
    EXPECT_EQ(0.02f, m_Time->GetDeltaTime());
    EXPECT_NEAR(0.7, m_Time->GetUnscaledTime(), 1e-12);

    g_TestClockNow = 103.0;
    m_Time->Update();
    EXPECT_EQ(2, m_Time->GetFrameCount());
    EXPECT_EQ(static_cast<double>(0.02f), m_Time->GetCurTime());
    EXPECT_EQ(0.02f, m_Time->GetDeltaTime());
    // The first smoothed delta after a restart equals the delta.
    EXPECT_FLOAT_EQ(0.02f, m_Time->GetSmoothDeltaTime());

    g_TestClockNow = 103.1;
    m_Time->Update();
    EXPECT_NEAR(static_cast<double>(0.02f) + 0.1, m_Time->GetCurTime(), 1e-9);
    EXPECT_NEAR(0.1f, m_Time->GetDeltaTime(), 1e-6f);
    EXPECT_NEAR(3.1, m_Time->GetUnscaledTime(), 1e-9);
    EXPECT_NEAR(0.1, m_Time->GetUnscaledDeltaTime(), 1e-9);
    // The fixed step restarted the smoothing: the first real frame's smoothed delta is its delta,
    // the next weighs its own by 0.2 / 0.36 and the one before by the rest.
    EXPECT_FLOAT_EQ(m_Time->GetDeltaTime(), m_Time->GetSmoothDeltaTime());
    g_TestClockNow = 103.4;
    m_Time->Update();
    EXPECT_NEAR(0.3f * (5.0f / 9.0f) + 0.1f * (4.0f / 9.0f), m_Time->GetSmoothDeltaTime(), 1e-6f);
    EXPECT_EQ(4, m_Time->GetRenderedFrameCount());
}

TEST_F(TimeManagerTest, LongFrameIsClampedAndShortFrameStillAdvances)
{
    RunFramesAfterReset();
    const double before = m_Time->GetCurTime();
    g_TestClockNow += 2.0;
    m_Time->Update();
    EXPECT_EQ(0.33333334f, m_Time->GetDeltaTime());
    EXPECT_EQ(before + static_cast<double>(0.33333334f), m_Time->GetCurTime());

    // Game time fell behind the real clock for good: a normal frame now advances by its own length.
    g_TestClockNow += 0.05;
    m_Time->Update();
    EXPECT_NEAR(0.05f, m_Time->GetDeltaTime(), 1e-6f);

    m_Time->SetTimeScale(0.5f);
    const double start = m_Time->GetCurTime();
    m_Time->Update();
    EXPECT_EQ(start + static_cast<double>(0.00001f * 0.5f), m_Time->GetCurTime());
}

TEST_F(TimeManagerTest, ScaleOneFollowsTheRealClockExactlyAndHalfScaleHalvesEachDelta)
{
    RunFramesAfterReset();
    // After the fixed step the reference is the clock minus 0.02 as a float.
    const double zero = g_TestClockNow - static_cast<double>(0.02f);
    for (int frame = 0; frame < 50; ++frame)
    {
        g_TestClockNow += 0.0137;
        m_Time->Update();
    }
    EXPECT_EQ(g_TestClockNow - zero, m_Time->GetCurTime());

    m_Time->SetTimeScale(0.5f);
    g_TestClockNow += 0.1;
    m_Time->Update();
    EXPECT_NEAR(0.05f, m_Time->GetDeltaTime(), 1e-6f);
}

TEST_F(TimeManagerTest, CaptureFramerateAdvancesByItsPeriodWhateverRealTimePasses)
{
    m_Time->SetCaptureFramerate(25);
    const double clock[] = {100.0, 107.0, 107.001, 250.0};
    double expected = 0.0;
    for (double now : clock)
    {
        g_TestClockNow = now;
        m_Time->Update();
        expected += static_cast<double>(1.0f / 25.0f);
        EXPECT_NEAR(expected, m_Time->GetCurTime(), 1e-12);
        EXPECT_FLOAT_EQ(0.04f, m_Time->GetDeltaTime());
    }

    // The lowest rate there is still captures: one second a frame.
    m_Time->SetCaptureFramerate(1);
    g_TestClockNow += 0.25;
    m_Time->Update();
    EXPECT_NEAR(expected + 1.0, m_Time->GetCurTime(), 1e-12);
    EXPECT_FLOAT_EQ(1.0f, m_Time->GetDeltaTime());
}

TEST_F(TimeManagerTest, FixedStepsRunWhileTheyFitIntoTheFrameClock)
{
    // Capture rates give exact frame steps: 0.05, then 0.04 more.
    m_Time->SetCaptureFramerate(20);
    m_Time->Update();
    int steps = 0;
    while (m_Time->StepFixedTime())
        ++steps;
    // The first step after a reset runs at fixed time 0, then 0.02 and 0.04.
    EXPECT_EQ(3, steps);
    EXPECT_NEAR(0.04, m_Time->GetFixedTime(), 1e-7);
    EXPECT_FALSE(m_Time->IsInFixedStep());
    EXPECT_EQ(m_Time->GetDynamicTimeHolder().currentTime, m_Time->GetCurTime());

    m_Time->SetCaptureFramerate(25);
    m_Time->Update();
    ASSERT_NEAR(0.09, m_Time->GetDynamicTimeHolder().currentTime, 1e-7);
    EXPECT_TRUE(m_Time->IsFixedStepDue());
    EXPECT_TRUE(m_Time->StepFixedTime());
    EXPECT_NEAR(0.06, m_Time->GetFixedTime(), 1e-7);
    // During a step scripts see the fixed clock.
    EXPECT_EQ(m_Time->GetFixedTime(), m_Time->GetCurTime());
    EXPECT_EQ(0.02f, m_Time->GetDeltaTime());
    EXPECT_TRUE(m_Time->IsInFixedStep());
    EXPECT_TRUE(m_Time->StepFixedTime());
    EXPECT_NEAR(0.08, m_Time->GetFixedTime(), 1e-7);
    EXPECT_FALSE(m_Time->IsFixedStepDue());
    EXPECT_FALSE(m_Time->StepFixedTime());
    EXPECT_NEAR(0.09, m_Time->GetCurTime(), 1e-7);
    EXPECT_NEAR(0.04f, m_Time->GetDeltaTime(), 1e-6f);
}

// A capture rate of 50 moves the frame clock by the fixed timestep exactly, so the second fixed step
// ends where the frame clock stands: it is due, and the third, past it, is not.
TEST_F(TimeManagerTest, AFixedStepEndingExactlyAtTheFrameClockRuns)
{
    m_Time->SetCaptureFramerate(50);
    for (int frame = 1; frame <= 2; ++frame)
    {
        m_Time->Update();
        ASSERT_EQ(m_Time->GetFixedTime() + static_cast<double>(0.02f), m_Time->GetDynamicTimeHolder().currentTime);
        EXPECT_TRUE(m_Time->IsFixedStepDue()) << frame;
        int steps = 0;
        while (m_Time->StepFixedTime())
            ++steps;
        // The first frame also runs the step at fixed time 0.
        EXPECT_EQ(frame == 1 ? 2 : 1, steps);
        EXPECT_EQ(m_Time->GetDynamicTimeHolder().currentTime, m_Time->GetFixedTime());
        EXPECT_FALSE(m_Time->IsFixedStepDue());
    }
}

// The capture path neither tests nor clears the skip of a frame after a reset: once capture stops,
// that frame is skipped. The capture frame took the reset's fixed step, so real time counts after it.
TEST_F(TimeManagerTest, CaptureFramesLeaveTheSkippedFrameForWhenCaptureStops)
{
    m_Time->SetCaptureFramerate(25);
    g_TestClockNow = 100.0;
    m_Time->Update();
    ASSERT_EQ(static_cast<double>(0.04f), m_Time->GetCurTime());
    m_Time->SetCaptureFramerate(0);
    g_TestClockNow = 100.05;
    m_Time->Update();
    EXPECT_EQ(static_cast<double>(0.04f), m_Time->GetCurTime());
    g_TestClockNow = 100.15;
    m_Time->Update();
    EXPECT_NEAR(0.15 + static_cast<double>(0.04f), m_Time->GetCurTime(), 1e-9);
}

TEST_F(TimeManagerTest, AClockThatIsNotANumberRunsNoFixedStepInsteadOfEndlessOnes)
{
    m_Time->SetCaptureFramerate(20);
    m_Time->Update();
    while (m_Time->StepFixedTime())
    {
    }
    // A stored time scale is taken as it is; NaN makes the frame clock NaN.
    const float fields[] = {0.02f, 0.33333334f, std::numeric_limits<float>::quiet_NaN(), 0.03f};
    ASSERT_TRUE(ReadStoredSettings(*m_Time, fields));
    m_Time->Update();
    ASSERT_TRUE(std::isnan(m_Time->GetDynamicTimeHolder().currentTime));
    EXPECT_FALSE(m_Time->IsFixedStepDue());
    EXPECT_FALSE(m_Time->StepFixedTime());
}

TEST_F(TimeManagerTest, SettersClampTheirValues)
{
    m_Time->SetFixedTimestep(0.0f);
    EXPECT_EQ(0.0001f, m_Time->GetFixedDeltaTime());
    EXPECT_EQ(0.0001f, m_Time->GetFixedTimeHolder().smoothDeltaTime);
    EXPECT_EQ(1.0f / 0.0001f, m_Time->GetFixedTimeHolder().inverseDeltaTime);
    EXPECT_EQ(0.33333334f, m_Time->GetMaximumDeltaTime());

    m_Time->SetFixedTimestep(20.0f);
    EXPECT_EQ(10.0f, m_Time->GetFixedDeltaTime());
    EXPECT_EQ(10.0f, m_Time->GetMaximumDeltaTime());
    // The particle maximum is left alone by the fixed timestep.
    EXPECT_EQ(0.03f, m_Time->GetMaximumParticleDeltaTime());

    m_Time->SetFixedTimestep(0.02f);
    m_Time->SetMaximumTimestep(0.001f);
    EXPECT_EQ(0.02f, m_Time->GetMaximumDeltaTime());
    m_Time->SetMaximumTimestep(0.5f);
    EXPECT_EQ(0.5f, m_Time->GetMaximumDeltaTime());
    m_Time->SetMaximumParticleTimestep(0.5f);
    EXPECT_EQ(0.5f, m_Time->GetMaximumParticleDeltaTime());
    m_Time->SetMaximumParticleTimestep(0.0f);
    EXPECT_EQ(0.02f, m_Time->GetMaximumParticleDeltaTime());
    // A smaller fixed timestep leaves both maxima where they are.
    m_Time->SetFixedTimestep(0.01f);
    EXPECT_EQ(0.5f, m_Time->GetMaximumDeltaTime());
    EXPECT_EQ(0.02f, m_Time->GetMaximumParticleDeltaTime());
}

TEST_F(TimeManagerTest, TimeScaleOutsideZeroToHundredIsRefusedWithTheError)
{
    struct Case
    {
        float scale;
        bool accepted;
    };
    const Case cases[] = {{100.0f, true}, {0.0f, true}, {2.5f, true}, {100.5f, false}, {-0.1f, false},
                          {std::numeric_limits<float>::quiet_NaN(), false}, {std::numeric_limits<float>::infinity(), false}};
    for (const Case& c : cases)
    {
        m_Time->SetTimeScale(7.0f);
        SilencedConsole silenced;
        LogCapture log;
        m_Time->SetTimeScale(c.scale);
        if (c.accepted)
        {
            EXPECT_EQ(c.scale, m_Time->GetTimeScale());
            EXPECT_TRUE(log.Entries().empty());
        }
        else
        {
            EXPECT_EQ(7.0f, m_Time->GetTimeScale()) << c.scale;
            ASSERT_EQ(1u, log.Entries().size());
            EXPECT_EQ(kTimeScaleMessage, log.Entries()[0].message);
            EXPECT_EQ(kLogModeError, log.Entries()[0].mode);
        }
    }
}

TEST_F(TimeManagerTest, StoredSettingsAreReadInOrderAndMadeConsistent)
{
    // "Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale", "Maximum Particle Timestep".
    const float fields[] = {50.0f, 0.25f, 0.75f, 0.125f};
    ASSERT_TRUE(ReadStoredSettings(*m_Time, fields));
    EXPECT_EQ(0.75f, m_Time->GetTimeScale());
    m_Time->CheckConsistency();
    m_Time->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_EQ(10.0f, m_Time->GetFixedDeltaTime());
    EXPECT_EQ(10.0f, m_Time->GetMaximumDeltaTime());
    EXPECT_EQ(10.0f, m_Time->GetMaximumParticleDeltaTime());
    EXPECT_EQ(10.0f, m_Time->GetFixedTimeHolder().smoothDeltaTime);
    EXPECT_EQ(0.1f, m_Time->GetFixedTimeHolder().inverseDeltaTime);

    // Written back, the same four values come out in the same order.
    dynamic_array<uint8_t> written(kMemTest);
    ASSERT_TRUE(WriteSerializedDataToVector(
        m_Time, [](StreamedBinaryWriter& writer, void* object) { static_cast<TimeManager*>(object)->SerializeWrite(writer); },
        written, 0));
    const float expected[] = {10.0f, 10.0f, 0.75f, 10.0f};
    ASSERT_EQ(sizeof(expected), written.size());
    EXPECT_EQ(0, memcmp(expected, written.data(), sizeof(expected)));
}

TEST_F(TimeManagerTest, ConsistencyClampsTheFixedTimestepAndRaisesOnlyTheMaximaBelowIt)
{
    struct Case
    {
        const char* name;
        float stored[3]; // fixed timestep, maximum, particle maximum
        float expected[3];
    };
    const Case cases[] = {
        {"a fixed timestep of 0 goes up to the floor", {0.0f, 0.25f, 0.125f}, {0.0001f, 0.25f, 0.125f}},
        {"a fixed timestep of 50 comes down to 10", {50.0f, 0.25f, 0.125f}, {10.0f, 10.0f, 10.0f}},
        {"only the maximum below it is raised", {0.5f, 0.25f, 1.0f}, {0.5f, 0.5f, 1.0f}},
        {"only the particle maximum below it is raised", {0.5f, 1.0f, 0.25f}, {0.5f, 1.0f, 0.5f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const float fields[] = {c.stored[0], c.stored[1], 1.0f, c.stored[2]};
        ASSERT_TRUE(ReadStoredSettings(*m_Time, fields));
        m_Time->CheckConsistency();
        EXPECT_EQ(c.expected[0], m_Time->GetFixedDeltaTime());
        EXPECT_EQ(c.expected[1], m_Time->GetMaximumDeltaTime());
        EXPECT_EQ(c.expected[2], m_Time->GetMaximumParticleDeltaTime());
    }
}

TEST_F(TimeManagerTest, ResetToDefaultsUndoesEverySetting)
{
    m_Time->SetFixedTimestep(0.5f);
    m_Time->SetMaximumTimestep(2.0f);
    m_Time->SetMaximumParticleTimestep(1.5f);
    m_Time->SetTimeScale(3.0f);
    m_Time->Reset();
    EXPECT_EQ(0.02f, m_Time->GetFixedDeltaTime());
    EXPECT_EQ(0.33333334f, m_Time->GetMaximumDeltaTime());
    EXPECT_EQ(1.0f, m_Time->GetTimeScale());
    EXPECT_EQ(0.03f, m_Time->GetMaximumParticleDeltaTime());
}

// A reset in the middle of a run: after capture frames, fixed steps and a scene load every clock and
// counter starts over, and the two frames after it behave as after the first reset.
TEST_F(TimeManagerTest, ResetTimeInTheMiddleOfARunStartsEveryClockOver)
{
    RunFramesAfterReset();
    g_TestClockNow += 0.1;
    m_Time->Update();
    m_Time->DidLoadLevel();
    // The skipped frame after the load, so that no flag of the reset is still set from before it.
    g_TestClockNow += 0.1;
    m_Time->Update();
    m_Time->SetCaptureFramerate(25);
    for (int frame = 0; frame < 3; ++frame)
    {
        g_TestClockNow += 0.1;
        m_Time->Update();
        while (m_Time->StepFixedTime())
        {
        }
    }
    ASSERT_GT(m_Time->GetFixedTime(), 0.0);
    ASSERT_NE(0.0, m_Time->GetTimeSinceLevelLoad());

    g_TestClockNow = 200.0;
    m_Time->ResetTime(true);
    EXPECT_EQ(0, m_Time->GetFrameCount());
    EXPECT_EQ(0, m_Time->GetRenderedFrameCount());
    EXPECT_EQ(0, m_Time->GetCaptureFramerate());
    EXPECT_EQ(0.0, m_Time->GetCurTime());
    EXPECT_EQ(0.0, m_Time->GetFixedTime());
    EXPECT_EQ(0.0, m_Time->GetTimeSinceLevelLoad());
    EXPECT_EQ(0.0, m_Time->GetUnscaledTime());
    EXPECT_EQ(0.0, m_Time->GetUnscaledDeltaTime());
    EXPECT_EQ(0.02f, m_Time->GetDeltaTime());
    EXPECT_EQ(50.0f, m_Time->GetActiveTimeHolder().inverseDeltaTime);
    EXPECT_EQ(0.0f, m_Time->GetSmoothDeltaTime());
    EXPECT_EQ(0.0, m_Time->GetRealtime());
    // The first fixed step is due again, at fixed time 0.
    EXPECT_TRUE(m_Time->IsFixedStepDue());

    g_TestClockNow = 200.25;
    EXPECT_EQ(0.25, m_Time->GetRealtime());
    m_Time->Update();
    EXPECT_EQ(0.0, m_Time->GetCurTime());
    EXPECT_EQ(1, m_Time->GetRenderedFrameCount());
    EXPECT_TRUE(m_Time->StepFixedTime());
    EXPECT_EQ(0.0, m_Time->GetFixedTime());
    EXPECT_FALSE(m_Time->StepFixedTime());
    g_TestClockNow = 201.0;
    m_Time->Update();
    EXPECT_EQ(static_cast<double>(0.02f), m_Time->GetCurTime());

    // Not playing, the frame clock starts without a delta.
    m_Time->ResetTime(false);
    EXPECT_EQ(0.0f, m_Time->GetDeltaTime());
    EXPECT_EQ(0.0f, m_Time->GetActiveTimeHolder().inverseDeltaTime);
    EXPECT_EQ(1.0f / 0.02f, m_Time->GetFixedTimeHolder().inverseDeltaTime);
}

TEST_F(TimeManagerTest, ClusterStateRoundTripsThroughAnotherManager)
{
    m_Time->SetCaptureFramerate(30);
    m_Time->SetTimeScale(1.5f);
    for (int frame = 0; frame < 4; ++frame)
    {
        g_TestClockNow += 0.03;
        m_Time->Update();
        while (m_Time->StepFixedTime())
        {
        }
    }
    const dynamic_array<uint8_t> state = WrittenClusterState(*m_Time);
    ASSERT_EQ(177u, state.size());
    int32_t frameCount;
    memcpy(&frameCount, state.data() + 3, sizeof(frameCount));
    EXPECT_EQ(4, frameCount);
    float timeScale;
    memcpy(&timeScale, state.data() + 61, sizeof(timeScale));
    EXPECT_EQ(1.5f, timeScale);
    double dynamicTime;
    memcpy(&dynamicTime, state.data() + 81, sizeof(dynamicTime));
    EXPECT_EQ(m_Time->GetDynamicTimeHolder().currentTime, dynamicTime);

    TimeManager* other = static_cast<TimeManager*>(
        Object::CreateByFactory(&g_TimeManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, other);
    EXPECT_TRUE(ReadClusterStateInto(*other, state));
    const dynamic_array<uint8_t> copied = WrittenClusterState(*other);
    ASSERT_EQ(state.size(), copied.size());
    EXPECT_EQ(0, memcmp(state.data(), copied.data(), state.size()));
    EXPECT_EQ(m_Time->GetCurTime(), other->GetCurTime());
    EXPECT_EQ(m_Time->GetFixedTime(), other->GetFixedTime());
    DestroyObjectNow(other);
}

TEST_F(TimeManagerTest, ClusterStateSetsPauseAndAShortStreamChangesNothing)
{
    dynamic_array<uint8_t> state = WrittenClusterState(*m_Time);
    state[59] = 1;
    ASSERT_TRUE(ReadClusterStateInto(*m_Time, state));
    EXPECT_TRUE(m_Time->IsPaused());
    g_TestClockNow += 5.0;
    m_Time->Update();
    m_Time->Update();
    // A paused manager only counts frames.
    EXPECT_EQ(2, m_Time->GetFrameCount());
    EXPECT_EQ(0.0, m_Time->GetCurTime());
    EXPECT_EQ(0.0, m_Time->GetUnscaledTime());

    dynamic_array<uint8_t> shortState(state.begin(), state.begin() + 100, kMemTest);
    TimeManager* other = static_cast<TimeManager*>(
        Object::CreateByFactory(&g_TimeManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, other);
    {
        SilencedConsole quiet;
        MemoryCacheReader cache(shortState);
        CachedReader reader;
        reader.InitRead(cache, 0, static_cast<uint32_t>(shortState.size()));
        EXPECT_FALSE(other->ReadClusterState(reader));
        reader.End();
    }
    EXPECT_FALSE(other->IsPaused());
    EXPECT_EQ(0, other->GetFrameCount());
    DestroyObjectNow(other);
}

TEST_F(TimeManagerTest, LevelLoadAndPauseChangeRestartTheFrameSteps)
{
    RunFramesAfterReset();
    g_TestClockNow += 0.1;
    m_Time->Update();
    const double loadedAt = m_Time->GetCurTime();
    m_Time->DidLoadLevel();
    EXPECT_NEAR(0.0, m_Time->GetTimeSinceLevelLoad(), 1e-12);
    g_TestClockNow += 3.0;
    m_Time->Update();
    EXPECT_EQ(loadedAt, m_Time->GetCurTime());
    g_TestClockNow += 3.0;
    m_Time->Update();
    EXPECT_EQ(loadedAt + static_cast<double>(0.02f), m_Time->GetCurTime());

    m_Time->SetTimeScale(2.0f);
    m_Time->NotifyPauseChanged(true);
    const double paused = m_Time->GetCurTime();
    g_TestClockNow += 60.0;
    m_Time->Update();
    EXPECT_EQ(paused + static_cast<double>(0.02f * 2.0f), m_Time->GetCurTime());
}

// The shader clock reads the manager in slot 7 through the time parameters, frame after frame of
// one run: the time since the scene was loaded (not the current time once a scene has loaded), and
// each delta on both sides of the [0.005, 0.2] clamp and inside it, the delta and the smoothed one
// on different sides of it at once.
class TimeManagerShaderClockTest : public TimeManagerTest
{
protected:
    void SetUp() override
    {
        TimeManagerTest::SetUp();
        m_PreviousInSlot = GetGlobalManager(kTimeManagerSlot);
        SetGlobalManager(kTimeManagerSlot, m_Time);
        InstallTimeManagerShaderClock();
    }
    void TearDown() override
    {
        SetShaderTimeSource(nullptr);
        SetGlobalManager(kTimeManagerSlot, m_PreviousInSlot);
        TimeManagerTest::TearDown();
    }

    Object* m_PreviousInSlot = nullptr;
};

enum DeltaSide
{
    kBelow,
    kInside,
    kAbove
};

// The clamped value the parameters must hold for a raw delta on that side of the clamp.
::testing::AssertionResult ClampedOnItsSide(const char* what, float raw, DeltaSide side, float written)
{
    const float expected = side == kBelow ? 0.005f : side == kAbove ? 0.2f : raw;
    const bool onItsSide = side == kBelow ? raw < 0.005f : side == kAbove ? raw > 0.2f : raw >= 0.005f && raw <= 0.2f;
    if (!onItsSide)
        return ::testing::AssertionFailure() << what << " " << raw << " is not on the case's side of the clamp";
    if (written != expected)
        return ::testing::AssertionFailure() << what << " " << raw << " was written as " << written << ", not "
                                             << expected;
    return ::testing::AssertionSuccess();
}

TEST_F(TimeManagerShaderClockTest, TimeParametersFollowTheTimeSinceTheSceneLoadedWithClampedDeltas)
{
    RunFramesAfterReset();
    g_TestClockNow += 0.1;
    m_Time->Update();
    const double loadedAt = m_Time->GetCurTime();
    ASSERT_GT(loadedAt, 0.1);
    m_Time->DidLoadLevel();
    // The frame after the load is skipped and the next steps by 0.02; from there real time counts.
    g_TestClockNow += 1.0;
    m_Time->Update();
    g_TestClockNow += 1.0;
    m_Time->Update();

    struct Frame
    {
        const char* name;
        double realSeconds;
        int repeats;
        DeltaSide delta;
        DeltaSide smoothed;
    };
    // A long frame steps by the maximum 1/3 and a frame of a microsecond by 0.00001; the smoothed
    // delta lags behind: a fifth of each new delta at most, all of the first after the load.
    const Frame frames[] = {
        {"a 0.1 s frame", 0.1, 1, kInside, kInside},
        {"four 2 s frames", 2.0, 4, kAbove, kAbove},
        {"a 0.1 s frame after them", 0.1, 1, kInside, kAbove},
        {"a microsecond frame", 0.000001, 1, kBelow, kInside},
        {"forty more microsecond frames", 0.000001, 40, kBelow, kBelow},
        {"a 0.01 s frame after them", 0.01, 1, kInside, kBelow},
        {"a 2 s frame", 2.0, 1, kAbove, kInside},
    };
    NullGfxDevice device;
    for (const Frame& frame : frames)
    {
        SCOPED_TRACE(frame.name);
        for (int i = 0; i < frame.repeats; ++i)
        {
            g_TestClockNow += frame.realSeconds;
            m_Time->Update();
        }
        SetShaderTimeParameters(device, -1.0f);
        const float t = static_cast<float>(m_Time->GetCurTime() - loadedAt);
        ASSERT_GT(t, 0.1f);
        EXPECT_FLOAT_EQ(static_cast<float>(m_Time->GetTimeSinceLevelLoad()), t);
        const Vector4f& time = device.GetBuiltinVector(70);
        EXPECT_FLOAT_EQ(t / 20.0f, time.x);
        EXPECT_FLOAT_EQ(t, time.y);
        EXPECT_FLOAT_EQ(2.0f * t, time.z);
        EXPECT_FLOAT_EQ(3.0f * t, time.w);
        const Vector4f& sine = device.GetBuiltinVector(71);
        const Vector4f& cosine = device.GetBuiltinVector(72);
        const float angles[4] = {t / 8.0f, t / 4.0f, t / 2.0f, t};
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(std::sin(angles[k]), (&sine.x)[k], 1e-6f) << "sin of component " << k;
            EXPECT_NEAR(std::cos(angles[k]), (&cosine.x)[k], 1e-6f) << "cos of component " << k;
        }
        const Vector4f& delta = device.GetBuiltinVector(74);
        EXPECT_TRUE(ClampedOnItsSide("the delta", m_Time->GetDeltaTime(), frame.delta, delta.x));
        EXPECT_FLOAT_EQ(1.0f / delta.x, delta.y);
        EXPECT_TRUE(ClampedOnItsSide("the smoothed delta", m_Time->GetSmoothDeltaTime(), frame.smoothed, delta.z));
        EXPECT_FLOAT_EQ(1.0f / delta.z, delta.w);
    }

    // An empty slot reads as a clock at 0 that has not moved.
    SetGlobalManager(kTimeManagerSlot, nullptr);
    SetShaderTimeParameters(device, -1.0f);
    EXPECT_EQ(0.0f, device.GetBuiltinVector(70).y);
    EXPECT_EQ(0.005f, device.GetBuiltinVector(74).x);
    EXPECT_EQ(0.005f, device.GetBuiltinVector(74).z);
}

TEST_F(TimeManagerTest, FrameLimiterAdvancesByOnePeriodAndEndsOnAStoppedClock)
{
    m_Time->SetRealClock(&ReadTickingClock);
    g_TestClockNow = 10.0;
    m_Time->LimitFrameRate(0.0f);
    const double last = m_Time->GetLastFrameLimitTime();
    EXPECT_NEAR(10.001, last, 1e-9);

    m_Time->LimitFrameRate(100.0f);
    EXPECT_EQ(last + (1.0 / 100.0f - 0.0001), m_Time->GetLastFrameLimitTime());

    // A clock that no longer moves: the spin gives up after its unchanged readings.
    m_Time->SetRealClock(&ReadTestClock);
    g_TestClockNow = m_Time->GetLastFrameLimitTime() + 0.001;
    m_Time->LimitFrameRate(100.0f);
    EXPECT_EQ(g_TestClockNow, m_Time->GetLastFrameLimitTime());

    // A frame that already took longer than the period only records the clock.
    g_TestClockNow += 1.0;
    m_Time->LimitFrameRate(100.0f);
    EXPECT_EQ(g_TestClockNow, m_Time->GetLastFrameLimitTime());
}

// A limit that equals the clock (a frame limited before anything else ran) is taken as the clock
// with a human at the controls; a batch run waits the period from it like any other limit.
TEST_F(TimeManagerTest, AFrameLimitEqualToTheClockWaitsOnlyInABatchRun)
{
    const bool previousBatchmode = IsBatchmode();
    const double period = 1.0 / 100.0f - 0.0001;
    struct Case
    {
        bool batchmode;
        double expected;
    };
    // The ticking clock's reading after the limit of 10.001 is 10.002.
    const Case cases[] = {{false, 10.002}, {true, 10.001 + period}};
    m_Time->SetRealClock(&ReadTickingClock);
    for (const Case& c : cases)
    {
        SetBatchmode(c.batchmode);
        g_TestClockNow = 10.0;
        m_Time->LimitFrameRate(0.0f);
        EXPECT_EQ(10.001, m_Time->GetLastFrameLimitTime());
        // The limiter's first reading is the limit itself.
        g_TestClockNow = 10.0;
        m_Time->LimitFrameRate(100.0f);
        EXPECT_NEAR(c.expected, m_Time->GetLastFrameLimitTime(), 1e-9) << "batch mode " << c.batchmode;
    }
    SetBatchmode(previousBatchmode);
}

// A cluster slave reads its master's whole time state every frame, the last frame limit among it,
// a reading of the master's clock. Read by a manager whose clock started 30 s later, the limit lies
// 30 s ahead of that clock: the next limited frame waits one period from the clock's own now, not
// until it has caught up (last + period would be 40.001 + period). A limit behind the clock still
// advances by one period from itself.
TEST_F(TimeManagerTest, AFrameLimitAheadOfTheClockWaitsOnePeriodFromNow)
{
    TimeManager* master = static_cast<TimeManager*>(
        Object::CreateByFactory(&g_TimeManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, master);
    master->SetRealClock(&ReadTestClock);
    g_TestClockNow = 40.0;
    master->LimitFrameRate(0.0f);
    const dynamic_array<uint8_t> state = WrittenClusterState(*master);
    DestroyObjectNow(master);

    m_Time->SetRealClock(&ReadTickingClock);
    g_TestClockNow = 10.0;
    ASSERT_TRUE(ReadClusterStateInto(*m_Time, state));
    ASSERT_EQ(40.0, m_Time->GetLastFrameLimitTime());
    const double period = 1.0 / 100.0f - 0.0001;
    // The limiter's first reading of the ticking clock is its now.
    m_Time->LimitFrameRate(100.0f);
    EXPECT_NEAR(10.001 + period, m_Time->GetLastFrameLimitTime(), 1e-9);
    const double behind = m_Time->GetLastFrameLimitTime();
    m_Time->LimitFrameRate(100.0f);
    EXPECT_NEAR(behind + period, m_Time->GetLastFrameLimitTime(), 1e-9);
}

TEST(TimeManagerHelpersTest, SafeInverseGivesOneForTinyValues)
{
    EXPECT_EQ(0.5f, SafeInverse(2.0f));
    EXPECT_EQ(1.0f, SafeInverse(0.00001f));
    EXPECT_EQ(1.0f, SafeInverse(-3.0f));
    EXPECT_EQ(1.0f / 0.0001f, SafeInverse(0.0001f));
}
}

namespace
{
TEST_F(TimeManagerTest, TheStoredFieldsAreTheFourSettingsAsFloats)
{
    TypeTree tree(kMemTypeTree);
    tree.Reset();
    {
        TypeTreeGenerator generator(tree, 0, m_Time, sizeof(TimeManager));
        m_Time->SerializeTypeTree(generator);
    }
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("Base", root.Name());
    EXPECT_STREQ("TimeManager", root.Type());
    const char* const names[] = {"Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale", "Maximum Particle Timestep"};
    TypeTreeIterator field = root.FirstChild();
    for (const char* name : names)
    {
        ASSERT_FALSE(field.IsNull()) << name;
        EXPECT_STREQ(name, field.Name());
        EXPECT_STREQ("float", field.Type());
        EXPECT_EQ(4, field.GetNode().m_ByteSize);
        field = field.NextSibling();
    }
    EXPECT_TRUE(field.IsNull());
}
}
