#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/Testing/DeliveredLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;

namespace
{
double g_TimeBindingClock = 0.0;
double ReadTimeBindingClock()
{
    return g_TimeBindingClock;
}
// Moves a millisecond at every read.
double ReadTickingTimeBindingClock()
{
    g_TimeBindingClock += 0.001;
    return g_TimeBindingClock;
}

// The scripts read a TimeManager of the test's own, on a clock the test moves.
class TimeBindingsTest : public ObjectBindingTest
{
protected:
    void SetUp() override
    {
        ObjectBindingTest::SetUp();
        m_Previous = GetGlobalManager(kTimeManagerSlot);
        m_Time = static_cast<TimeManager*>(
            Object::CreateByFactory(&g_TimeManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Time);
        m_Time->Reset();
        m_Time->AfterLoad(kAfterLoadCreatedByCode);
        g_TimeBindingClock = 100.0;
        m_Time->SetRealClock(&ReadTimeBindingClock);
        m_Time->ResetTime(true);
        SetGlobalManager(kTimeManagerSlot, m_Time);
    }
    void TearDown() override
    {
        SetGlobalManager(kTimeManagerSlot, m_Previous);
        if (m_Time != nullptr)
            DestroyObjectNow(m_Time);
        ObjectBindingTest::TearDown();
    }

    // What a self-checking script threw, "" when it passed.
    static std::string RunCheck(const char* method)
    {
        ScriptingObjectPtr exception = nullptr;
        CallTestStatic("TimeBindingChecks", method, 0, [](ManagedArgumentList&) {}, &exception);
        if (exception == nullptr)
            return "";
        ManagedExceptionInfo info;
        ExtractExceptionInfo(exception, info);
        return info.message.empty() ? std::string("an exception without a message") : info.message;
    }

    // The fifteen quantities of TimeBindingChecks.ReadClock.
    static std::vector<float> ReadClockFromScript()
    {
        ScriptingObjectPtr array = CallTestStatic("TimeBindingChecks", "ReadClock", 0, [](ManagedArgumentList&) {});
        std::vector<float> values(GetScriptingArraySize(array));
        for (size_t i = 0; i < values.size(); ++i)
            std::memcpy(&values[i], GetScriptingArrayElementPtr(array, i, sizeof(float)), sizeof(float));
        return values;
    }

    std::vector<float> ReadClockFromManager() const
    {
        const TimeManager& t = *m_Time;
        return {float(t.GetCurTime()), float(t.GetTimeSinceLevelLoad()), t.GetDeltaTime(), t.GetSmoothDeltaTime(),
                float(t.GetFixedTime()), t.GetFixedDeltaTime(), t.GetMaximumDeltaTime(),
                t.GetMaximumParticleDeltaTime(), t.GetTimeScale(), float(t.GetUnscaledTime()),
                float(t.GetUnscaledDeltaTime()), float(t.GetRealtime()), float(t.GetFrameCount()),
                float(t.GetRenderedFrameCount()), float(t.GetCaptureFramerate())};
    }

    Object* m_Previous = nullptr;
    TimeManager* m_Time = nullptr;
};

const char* const kQuantityNames[] = {"time", "timeSinceLevelLoad", "deltaTime", "smoothDeltaTime", "fixedTime",
                                      "fixedDeltaTime", "maximumDeltaTime", "maximumParticleDeltaTime", "timeScale",
                                      "unscaledTime", "unscaledDeltaTime", "realtimeSinceStartup", "frameCount",
                                      "renderedFrameCount", "captureFramerate"};

TEST_F(TimeBindingsTest, SettersKeepTheManagersLimitsWithoutLogging)
{
    for (const char* method : {"FixedDeltaTimeIsClampedAndRaisesTheMaximumDeltaTime",
                               "MaximumDeltaTimesBelowTheFixedDeltaTimeStoreIt", "CaptureFramerateIsStoredUnchecked"})
    {
        DeliveredLogCapture log;
        EXPECT_EQ("", RunCheck(method)) << method;
        EXPECT_TRUE(DeliveredLogCapture::Entries().empty()) << method;
    }
}

TEST_F(TimeBindingsTest, TimeScaleOutsideZeroToHundredIsRefusedWithItsError)
{
    DeliveredLogCapture log;
    EXPECT_EQ("", RunCheck("TimeScaleOutsideZeroToHundredIsRefused"));
    const std::string message = "Time.timeScale is out of range. Needs to be between 0 and 100.";
    const std::vector<DeliveredLogEntry>& entries = DeliveredLogCapture::Entries();
    ASSERT_EQ(2u, entries.size());
    for (const DeliveredLogEntry& entry : entries)
    {
        EXPECT_EQ(message, entry.messageAndStackTrace.substr(0, message.size()));
        EXPECT_EQ(kLogModeError, entry.mode & 0xFFu);
    }
}

TEST_F(TimeBindingsTest, EveryGetterReadsItsOwnQuantityInFramesAndFixedSteps)
{
    // Frames of different lengths at half speed, a scene load, and settings that differ from each
    // other, so that a getter reading a neighbour's quantity shows.
    m_Time->SetTimeScale(0.5f);
    m_Time->SetMaximumParticleTimestep(0.07f);
    m_Time->SetCaptureFramerate(0);
    for (double step : {0.5, 0.3, 0.1, 0.2})
    {
        g_TimeBindingClock += step;
        m_Time->Update();
    }
    m_Time->DidLoadLevel();
    g_TimeBindingClock += 0.15;
    m_Time->Update();
    g_TimeBindingClock += 0.05;

    const std::vector<float> expected = ReadClockFromManager();
    const std::vector<float> frame = ReadClockFromScript();
    ASSERT_EQ(15u, frame.size());
    for (size_t i = 0; i < frame.size(); ++i)
        EXPECT_EQ(expected[i], frame[i]) << kQuantityNames[i];
    // The values the rows above tell apart, written out.
    EXPECT_EQ(0.5f, frame[8]);
    EXPECT_EQ(0.07f, frame[7]);
    EXPECT_EQ(0.02f, frame[5]);
    EXPECT_EQ(5.0f, frame[12]);
    EXPECT_EQ(float(100.0 + 0.5 + 0.3 + 0.1 + 0.2 + 0.15 + 0.05 - 100.0), frame[11]);
    EXPECT_NE(frame[0], frame[1]);
    EXPECT_NE(frame[0], frame[9]);
    EXPECT_NE(frame[0], frame[4]);

    // While a fixed step runs the active clock is the fixed one.
    ASSERT_TRUE(m_Time->StepFixedTime());
    const std::vector<float> fixedStep = ReadClockFromScript();
    ASSERT_EQ(15u, fixedStep.size());
    EXPECT_EQ(float(m_Time->GetFixedTimeHolder().currentTime), fixedStep[0]);
    EXPECT_EQ(0.02f, fixedStep[2]);
    EXPECT_EQ(fixedStep[4], fixedStep[0]);
    EXPECT_NE(frame[0], fixedStep[0]);
    while (m_Time->StepFixedTime())
    {
    }
    EXPECT_EQ(frame[0], ReadClockFromScript()[0]);
}

TEST_F(TimeBindingsTest, UnscaledTimeHoldsWithinAFrameWhileRealTimeIsSampledAtEachRead)
{
    m_Time->SetRealClock(&ReadTickingTimeBindingClock);
    m_Time->Update();
    m_Time->Update();
    EXPECT_EQ("", RunCheck("UnscaledTimeHoldsWithinAFrameWhileRealTimeAdvances"));
}

TEST_F(TimeBindingsTest, AngleSpringsWithoutADeltaTimeStepByTheFrames)
{
    for (int frame = 0; frame < 2; ++frame)
    {
        g_TimeBindingClock += 0.1;
        m_Time->Update();
    }
    ASSERT_GT(m_Time->GetDeltaTime(), 0.0f);
    EXPECT_EQ("", RunCheck("SmoothDampAngleStepsByTheFramesDeltaTime"));
}

TEST_F(TimeBindingsTest, WithoutATimeManagerGettersAnswerZeroAndSettersChangeNothing)
{
    SetGlobalManager(kTimeManagerSlot, nullptr);
    const std::vector<float> values = ReadClockFromScript();
    ASSERT_EQ(15u, values.size());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(0.0f, values[i]) << kQuantityNames[i];
    EXPECT_EQ("", RunCheck("SettersWithoutAClockDoNothing"));
    SetGlobalManager(kTimeManagerSlot, m_Time);
    EXPECT_EQ(0.02f, m_Time->GetFixedDeltaTime());
    EXPECT_EQ(1.0f, m_Time->GetTimeScale());
    EXPECT_EQ(0, m_Time->GetCaptureFramerate());
}
} // namespace
