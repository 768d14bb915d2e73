#include "Runtime/BaseClasses/DelayedCallManager.h"

#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace ObjectTestFixtures;

namespace
{
double g_DelayedCallClock = 0.0;
double ReadDelayedCallClock()
{
    return g_DelayedCallClock;
}

// What the callbacks of one test did, in order: "run:<tag>" and "cleanup:<tag>".
std::vector<std::string> g_CallEvents;

// The user data of a test call.
struct CallTag
{
    const char* name;
    // What the callback returns.
    int result = 1;
    // Run by the callback, when set.
    void (*action)(CallTag& tag, Object* object) = nullptr;
    void* context = nullptr;
};

int RecordingCallback(Object* object, void* userData)
{
    CallTag& tag = *static_cast<CallTag*>(userData);
    g_CallEvents.push_back(std::string("run:") + tag.name);
    if (tag.action != nullptr)
        tag.action(tag, object);
    return tag.result;
}

int OtherCallback(Object*, void* userData)
{
    g_CallEvents.push_back(std::string("other:") + static_cast<CallTag*>(userData)->name);
    return 1;
}

int RecordingCleanup(void* userData)
{
    g_CallEvents.push_back(std::string("cleanup:") + static_cast<CallTag*>(userData)->name);
    return 0;
}

bool TagNameIs(void* userData, void* data)
{
    return std::string(static_cast<CallTag*>(userData)->name) == static_cast<const char*>(data);
}

class DelayedCallManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_CallEvents.clear();
        g_DelayedCallClock = 50.0;
        m_PreviousTime = GetGlobalManager(kTimeManagerSlot);
        m_PreviousCalls = GetGlobalManager(kDelayedCallManagerSlot);
        m_Time = static_cast<TimeManager*>(
            Object::CreateByFactory(&g_TimeManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Calls = static_cast<DelayedCallManager*>(
            Object::CreateByFactory(&g_DelayedCallManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Time);
        ASSERT_NE(nullptr, m_Calls);
        m_Time->Reset();
        m_Time->SetRealClock(&ReadDelayedCallClock);
        m_Time->ResetTime(true);
        SetGlobalManager(kTimeManagerSlot, m_Time);
        SetGlobalManager(kDelayedCallManagerSlot, m_Calls);
        m_Target = NewTestObject();
        ASSERT_NE(nullptr, m_Target);
    }

    // Tests leave no call behind: the user data of a call lives on the test's stack.
    void TearDown() override
    {
        EXPECT_EQ(0u, m_Calls->GetCallCount());
        if (m_Target != nullptr)
            DestroyObjectNow(m_Target);
        DestroyObjectNow(m_Calls);
        DestroyObjectNow(m_Time);
        SetGlobalManager(kTimeManagerSlot, m_PreviousTime);
        SetGlobalManager(kDelayedCallManagerSlot, m_PreviousCalls);
    }

    // Next frame: the frame count goes up by one, the clocks by 0.1.
    void NextFrame()
    {
        m_Time->SetCaptureFramerate(10);
        m_Time->Update();
    }

    bool Schedule(CallTag& tag, float delay, int mode, float repeatRate = 0.0f)
    {
        return m_Calls->ScheduleCall(&RecordingCallback, m_Target->GetInstanceID(), delay, &tag, repeatRate,
                                     &RecordingCleanup, mode);
    }

    typedef std::vector<std::string> Events;

    Object* m_PreviousTime = nullptr;
    Object* m_PreviousCalls = nullptr;
    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Calls = nullptr;
    TestObject* m_Target = nullptr;
};

TEST_F(DelayedCallManagerTest, CallsWithEqualDueTimesRunInTheOrderTheyWereScheduled)
{
    CallTag a{"a"}, b{"b"}, c{"c"};
    Schedule(a, 0.0f, DelayedCallFramePass);
    Schedule(b, 0.0f, DelayedCallFramePass);
    Schedule(c, -1.0f, DelayedCallFramePass);
    m_Calls->Update(DelayedCallFramePass);
    EXPECT_EQ((Events{"run:c", "cleanup:c", "run:a", "cleanup:a", "run:b", "cleanup:b"}), g_CallEvents);
    EXPECT_EQ(0u, m_Calls->GetCallCount());
}

TEST_F(DelayedCallManagerTest, ACallScheduledDuringAPassWaitsForTheNextMatchingPass)
{
    CallTag later{"later"};
    CallTag first{"first"};
    first.context = &later;
    first.action = [](CallTag& tag, Object* object) {
        GetDelayedCallManager()->ScheduleCall(&RecordingCallback, object->GetInstanceID(), 0.0f, tag.context, 0.0f,
                                              &RecordingCleanup, DelayedCallFramePass);
    };
    Schedule(first, 0.0f, DelayedCallFramePass);
    m_Calls->Update(DelayedCallFramePass);
    EXPECT_EQ((Events{"run:first", "cleanup:first"}), g_CallEvents);
    m_Calls->Update(DelayedCallEarlyPass);
    EXPECT_EQ(2u, g_CallEvents.size());
    m_Calls->Update(DelayedCallFramePass);
    EXPECT_EQ((Events{"run:first", "cleanup:first", "run:later", "cleanup:later"}), g_CallEvents);
}

TEST_F(DelayedCallManagerTest, ANextFrameCallDoesNotRunInTheFrameItWasScheduledIn)
{
    CallTag tag{"next"};
    Schedule(tag, 0.0f, DelayedCallFramePass | DelayedCallNextFrameOnly);
    m_Calls->Update(DelayedCallFramePass);
    m_Calls->Update(DelayedCallFramePass);
    EXPECT_TRUE(g_CallEvents.empty());
    NextFrame();
    m_Calls->Update(DelayedCallFramePass);
    EXPECT_EQ((Events{"run:next", "cleanup:next"}), g_CallEvents);
}

TEST_F(DelayedCallManagerTest, ALateRepeatingCallRunsOncePerPassAndKeepsItsCopy)
{
    CallTag tag{"repeat"};
    Schedule(tag, -0.5f, DelayedCallFixedStepPass | DelayedCallFramePass, 0.1f);
    m_Calls->Update(DelayedCallFramePass);
    EXPECT_EQ((Events{"run:repeat"}), g_CallEvents);
    EXPECT_EQ(1u, m_Calls->GetCallCount());
    m_Calls->Update(DelayedCallFixedStepPass);
    EXPECT_EQ((Events{"run:repeat", "run:repeat"}), g_CallEvents);
    EXPECT_TRUE(m_Calls->HasDelayedCall(m_Target->GetInstanceID(), &RecordingCallback, nullptr, nullptr));

    m_Calls->CancelCall(m_Target->GetInstanceID(), &RecordingCallback, nullptr, nullptr);
    EXPECT_EQ((Events{"run:repeat", "run:repeat", "cleanup:repeat"}), g_CallEvents);
    EXPECT_EQ(0u, m_Calls->GetCallCount());
}

TEST_F(DelayedCallManagerTest, APollingCallRunsOncePerFrameUntilCancelled)
{
    CallTag tag{"poll"};
    Schedule(tag, 0.0f, DelayedCallFramePass | DelayedCallNextFrameOnly, -1.0f);
    for (int frame = 0; frame < 3; ++frame)
    {
        NextFrame();
        m_Calls->Update(DelayedCallFramePass);
        m_Calls->Update(DelayedCallFramePass);
    }
    EXPECT_EQ((Events{"run:poll", "run:poll", "run:poll"}), g_CallEvents);
    m_Calls->CancelAllCalls(m_Target->GetInstanceID());
    EXPECT_EQ("cleanup:poll", g_CallEvents.back());
}

TEST_F(DelayedCallManagerTest, ACallbackThatCancelsTheNextRecordMakesThePassSkipIt)
{
    CallTag a{"a"}, b{"b"}, c{"c"};
    a.action = [](CallTag&, Object* object) {
        GetDelayedCallManager()->CancelCall(object->GetInstanceID(), &RecordingCallback, &TagNameIs,
                                            const_cast<char*>("b"));
    };
    Schedule(a, 0.0f, DelayedCallFramePass);
    Schedule(b, 0.0f, DelayedCallFramePass);
    Schedule(c, 0.0f, DelayedCallFramePass);
    m_Calls->Update(DelayedCallFramePass);
    EXPECT_EQ((Events{"run:a", "cleanup:b", "cleanup:a", "run:c", "cleanup:c"}), g_CallEvents);
}

TEST_F(DelayedCallManagerTest, AOneShotCleanupRunsOnlyWhenTheCallbackReturnsOne)
{
    CallTag keeps{"keeps"};
    keeps.result = 0;
    CallTag done{"done"};
    Schedule(keeps, 0.0f, DelayedCallEarlyPass);
    Schedule(done, 0.0f, DelayedCallEarlyPass);
    m_Calls->Update(DelayedCallEarlyPass);
    EXPECT_EQ((Events{"run:keeps", "run:done", "cleanup:done"}), g_CallEvents);
}

TEST_F(DelayedCallManagerTest, ACallOfADestroyedObjectOnlyCleansUpWhenAMatchingPassComes)
{
    CallTag tag{"gone"};
    Schedule(tag, 0.0f, DelayedCallSceneLoadedPass);
    DestroyObjectNow(m_Target);
    m_Target = nullptr;
    m_Calls->Update(DelayedCallFramePass);
    EXPECT_TRUE(g_CallEvents.empty());
    m_Calls->Update(DelayedCallSceneLoadedPass);
    EXPECT_EQ((Events{"cleanup:gone"}), g_CallEvents);
    EXPECT_EQ(0u, m_Calls->GetCallCount());
}

TEST_F(DelayedCallManagerTest, ClearAllRunsTheCallsThatAskForItThenEveryCleanup)
{
    CallTag destroy{"destroy"}, plain{"plain"}, scheduled{"scheduled"};
    destroy.context = &scheduled;
    destroy.action = [](CallTag& tag, Object* object) {
        GetDelayedCallManager()->ScheduleCall(&RecordingCallback, object->GetInstanceID(), 0.0f, tag.context, 0.0f,
                                              &RecordingCleanup, DelayedCallFramePass);
    };
    Schedule(destroy, 5.0f, DelayedCallFixedStepPass | DelayedCallFramePass | DelayedCallRunWhenCleared);
    Schedule(plain, 1.0f, DelayedCallFramePass);
    m_Calls->ClearAll();
    EXPECT_EQ((Events{"cleanup:plain", "run:destroy", "cleanup:destroy"}), g_CallEvents);
    // What a callback schedules while the manager is cleared stays.
    EXPECT_EQ(1u, m_Calls->GetCallCount());
    m_Calls->ClearAll();
}

TEST_F(DelayedCallManagerTest, ACallbackThatClearsTheManagerEndsThePass)
{
    CallTag clears{"clears"}, after{"after"};
    clears.action = [](CallTag&, Object*) { GetDelayedCallManager()->ClearAll(); };
    Schedule(clears, 0.0f, DelayedCallFramePass);
    Schedule(after, 0.0f, DelayedCallFramePass);
    m_Calls->Update(DelayedCallFramePass);
    EXPECT_EQ((Events{"run:clears", "cleanup:after", "cleanup:clears"}), g_CallEvents);
    EXPECT_EQ(0u, m_Calls->GetCallCount());
}

TEST_F(DelayedCallManagerTest, ANotANumberDelayOrRateIsRefusedSoLaterCallsStillRun)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    CallTag badDelay{"badDelay"}, badRate{"badRate"}, good{"good"};
    SilencedConsole silenced;
    LogCapture log;
    EXPECT_FALSE(Schedule(badDelay, nan, DelayedCallFramePass));
    EXPECT_FALSE(Schedule(badRate, 0.0f, DelayedCallFramePass, nan));
    EXPECT_EQ(2u, log.Entries().size());
    EXPECT_EQ((Events{"cleanup:badDelay", "cleanup:badRate"}), g_CallEvents);
    EXPECT_EQ(0u, m_Calls->GetCallCount());

    EXPECT_TRUE(Schedule(good, 0.0f, DelayedCallFramePass));
    m_Calls->Update(DelayedCallFramePass);
    EXPECT_EQ("cleanup:good", g_CallEvents.back());
}

TEST_F(DelayedCallManagerTest, ARepeatingCallWhoseNextDueTimeIsNotANumberRunsOnceMoreAndIsDropped)
{
    // Due at minus infinity, every infinite step later: the next due time is -inf + inf, not a number.
    const float infinity = std::numeric_limits<float>::infinity();
    CallTag endless{"endless"}, later{"later"};
    ASSERT_TRUE(Schedule(endless, -infinity, DelayedCallFramePass, infinity));
    m_Calls->Update(DelayedCallFramePass);
    EXPECT_EQ((Events{"run:endless", "cleanup:endless"}), g_CallEvents);
    EXPECT_EQ(0u, m_Calls->GetCallCount());

    // A record left behind would compare equal to every due time and stop the passes before this one.
    ASSERT_TRUE(Schedule(later, 0.0f, DelayedCallFramePass));
    m_Calls->Update(DelayedCallFramePass);
    EXPECT_EQ((Events{"run:endless", "cleanup:endless", "run:later", "cleanup:later"}), g_CallEvents);
    // Whatever a failure left behind goes while its tags still exist.
    m_Calls->CancelAllCalls(m_Target->GetInstanceID());
}

TEST_F(DelayedCallManagerTest, DueTimesCountFromTheClockTheModeNames)
{
    // Frame clock at 0.5, fixed clock at 0: a fixed-step call of delay 0.3 is due, a frame call is not.
    for (int frame = 0; frame < 5; ++frame)
        NextFrame();
    ASSERT_NEAR(0.5, m_Time->GetCurTime(), 1e-6);
    CallTag fixed{"fixed"}, frame{"frame"}, both{"both"}, plain{"plain"};
    Schedule(fixed, 0.3f, DelayedCallFixedStepPass | DelayedCallEarlyPass);
    Schedule(frame, 0.3f, DelayedCallFramePass | DelayedCallEarlyPass);
    Schedule(both, 0.3f, DelayedCallFixedStepPass | DelayedCallFramePass | DelayedCallEarlyPass);
    Schedule(plain, -0.1f, DelayedCallEarlyPass);
    m_Calls->Update(DelayedCallEarlyPass);
    EXPECT_EQ((Events{"run:fixed", "cleanup:fixed", "run:both", "cleanup:both", "run:plain", "cleanup:plain"}),
              g_CallEvents);
    EXPECT_TRUE(m_Calls->HasDelayedCall(m_Target->GetInstanceID(), &RecordingCallback, &TagNameIs,
                                        const_cast<char*>("frame")));
    EXPECT_FALSE(m_Calls->HasDelayedCall(m_Target->GetInstanceID(), &RecordingCallback, &TagNameIs,
                                         const_cast<char*>("fixed")));
    m_Calls->ClearAll();
}

TEST_F(DelayedCallManagerTest, CancelCallEitherRemovesBothCallbacksOfTheObjectOnly)
{
    TestObject* other = NewTestObject();
    ASSERT_NE(nullptr, other);
    CallTag a{"a"}, b{"b"}, c{"c"};
    m_Calls->ScheduleCall(&RecordingCallback, m_Target->GetInstanceID(), 1.0f, &a, 0.0f, &RecordingCleanup, 2);
    m_Calls->ScheduleCall(&OtherCallback, m_Target->GetInstanceID(), 1.0f, &b, 0.0f, &RecordingCleanup, 2);
    m_Calls->ScheduleCall(&RecordingCallback, other->GetInstanceID(), 1.0f, &c, 0.0f, &RecordingCleanup, 2);
    m_Calls->CancelCallEither(m_Target->GetInstanceID(), &RecordingCallback, &OtherCallback);
    EXPECT_EQ((Events{"cleanup:a", "cleanup:b"}), g_CallEvents);
    EXPECT_EQ(1u, m_Calls->GetCallCount());
    DestroyObjectNow(other);
    m_Calls->ClearAll();
}

void RecordPrologue()
{
    g_CallEvents.push_back("prologue");
}

// Every pass runs the prologue first, whatever its mask selects, also when no call is due.
TEST_F(DelayedCallManagerTest, EveryPassRunsThePrologueBeforeItsCalls)
{
    SetDelayedCallPassPrologue(&RecordPrologue);
    CallTag due{"due"};
    Schedule(due, 0.0f, DelayedCallFramePass);
    m_Calls->Update(DelayedCallFramePass);
    m_Calls->Update(DelayedCallEndOfFramePass);
    SetDelayedCallPassPrologue(nullptr);
    m_Calls->Update(DelayedCallFramePass);
    EXPECT_EQ((Events{"prologue", "run:due", "cleanup:due", "prologue"}), g_CallEvents);
}

TEST_F(DelayedCallManagerTest, DestroyingTheManagerClearsItAndItsSlot)
{
    CallTag tag{"pending"};
    Schedule(tag, 10.0f, DelayedCallFramePass);
    DestroyObjectNow(m_Calls);
    EXPECT_EQ((Events{"cleanup:pending"}), g_CallEvents);
    EXPECT_EQ(nullptr, GetDelayedCallManager());
    m_Calls = static_cast<DelayedCallManager*>(
        Object::CreateByFactory(&g_DelayedCallManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, m_Calls);
}
}
