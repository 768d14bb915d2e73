#include "Runtime/Web/Services/Session/PlayerSessionTracker.h"

#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Platform/Linux/PlayerPrefs.h"
#include "Runtime/Platform/Linux/SystemInfo.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/SceneManager/Settings/Testing/ProjectSettingsTestFixtures.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Web/Services/Connect/ConnectConfig.h"
#include "Runtime/Web/Services/Connect/ZanthConnectSettings.h"
#include "Runtime/Web/Services/Session/SystemInformation.h"
#include "Runtime/Web/Services/Testing/CloudTestSupport.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include "Runtime/Web/Services/Testing/ConnectTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

using namespace ProjectSettingsTestFixtures;

namespace
{
// The test's wall clock in microseconds since the epoch.
std::atomic<uint64_t> g_ClockMicroseconds{0};
bool TestWallClock(uint64_t& seconds, uint32_t& microseconds)
{
    const uint64_t now = g_ClockMicroseconds.load();
    seconds = now / 1000000;
    microseconds = static_cast<uint32_t>(now % 1000000);
    return true;
}

struct Notification
{
    int state;
    uint64_t id;
    uint64_t elapsed;
    bool changed;
    bool paused;
};

void RecordNotification(void* list, int state, uint64_t id, uint64_t elapsed, bool changed, bool paused)
{
    static_cast<std::vector<Notification>*>(list)->push_back(Notification{state, id, elapsed, changed, paused});
}

class PlayerSessionTrackerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        PlayerPrefs::DeleteAll();
        SetMs(1700000000000ull);
        SetSessionWallClock(&TestWallClock);
        GetEngineCallbackLists().analyticsSessionChanged.Register(&RecordNotification, &m_Notifications);
        m_Player = NewManager<PlayerSettings>(g_PlayerSettingsClassRecord);
        ASSERT_NE(nullptr, m_Player);
        SetGlobalManager(kPlayerSettingsSlot, m_Player);
    }
    void TearDown() override
    {
        GetEngineCallbackLists().analyticsSessionChanged.Unregister(&RecordNotification, &m_Notifications);
        SetSessionWallClock(nullptr);
        SetGlobalManager(kPlayerSettingsSlot, nullptr);
        SetGlobalManager(kZanthConnectSettingsSlot, nullptr);
        DestroyObjectNow(m_Player);
        if (m_Connect != nullptr)
            DestroyObjectNow(m_Connect);
        ResetServiceEndpoints();
        SetBatchmode(false);
        PlayerPrefs::DeleteAll();
    }
    static void SetMs(uint64_t milliseconds) { g_ClockMicroseconds = milliseconds * 1000; }
    static void AdvanceMs(uint64_t milliseconds) { g_ClockMicroseconds += milliseconds * 1000; }
    static uint64_t NowMs() { return g_ClockMicroseconds.load() / 1000; }

    std::vector<Notification> m_Notifications;
    PlayerSettings* m_Player = nullptr;
    ZanthConnectSettings* m_Connect = nullptr;
};

TEST_F(PlayerSessionTrackerTest, TheFirstRunStartsANewSessionStoredWithNoElapsedTime)
{
    PlayerSessionTracker tracker;
    tracker.SetState(kPlayerSessionStarted);
    ASSERT_EQ(1u, m_Notifications.size());
    const Notification& started = m_Notifications[0];
    EXPECT_EQ(kPlayerSessionStarted, started.state);
    EXPECT_NE(0u, started.id);
    EXPECT_EQ(0u, started.elapsed);
    EXPECT_TRUE(started.changed);
    EXPECT_FALSE(started.paused);
    EXPECT_EQ(started.id, GetPrefUInt64(kPlayerSessionIdKey, 1));
    EXPECT_EQ(std::to_string(started.id), PlayerPrefs::GetString(kPlayerSessionIdKey));
    EXPECT_EQ("0", PlayerPrefs::GetString(kPlayerSessionElapsedTimeKey));
    EXPECT_EQ(started.id, GenerateSessionId());
}

TEST_F(PlayerSessionTrackerTest, AResumeWithinThirtyMinutesContinuesAndOneMillisecondLaterStartsAgain)
{
    for (const uint64_t away : {uint64_t(1800000), uint64_t(1800001)})
    {
        PlayerPrefs::DeleteAll();
        m_Notifications.clear();
        PlayerSessionTracker tracker;
        tracker.SetState(kPlayerSessionStarted);
        const uint64_t id = tracker.m_SessionId;
        AdvanceMs(5000);
        tracker.SetState(kPlayerSessionPaused);
        EXPECT_EQ(5000u, tracker.m_SessionElapsedMs);
        EXPECT_EQ("5000", PlayerPrefs::GetString(kPlayerSessionElapsedTimeKey));
        EXPECT_EQ(std::to_string(NowMs()), PlayerPrefs::GetString(kPlayerSessionBackgroundTimeKey));
        AdvanceMs(away);
        // A different clock reading gives a different id when a new session starts.
        g_ClockMicroseconds += 123;
        tracker.SetState(kPlayerSessionResumed);
        ASSERT_EQ(3u, m_Notifications.size());
        const Notification& resumed = m_Notifications[2];
        EXPECT_EQ(kPlayerSessionResumed, resumed.state);
        EXPECT_TRUE(m_Notifications[1].paused);
        if (away == 1800000)
        {
            EXPECT_EQ(id, resumed.id);
            EXPECT_EQ(5000u, resumed.elapsed);
            EXPECT_FALSE(resumed.changed);
        }
        else
        {
            EXPECT_NE(id, resumed.id);
            EXPECT_EQ(0u, resumed.elapsed);
            EXPECT_TRUE(resumed.changed);
        }
    }
}

TEST_F(PlayerSessionTrackerTest, ASessionWithoutElapsedTimeIsNeverContinued)
{
    PlayerSessionTracker tracker;
    tracker.SetState(kPlayerSessionStarted);
    const uint64_t id = tracker.m_SessionId;
    tracker.SetState(kPlayerSessionPaused);
    AdvanceMs(10);
    g_ClockMicroseconds += 7;
    tracker.SetState(kPlayerSessionResumed);
    EXPECT_NE(id, tracker.m_SessionId);
}

TEST_F(PlayerSessionTrackerTest, AStoredSessionContinuesAcrossARestartUnlessItsPreferencesAreNoNumbers)
{
    PlayerPrefs::SetString(kPlayerSessionIdKey, "18446744073709551615");
    PlayerPrefs::SetString(kPlayerSessionElapsedTimeKey, "60000");
    PlayerPrefs::SetString(kPlayerSessionBackgroundTimeKey, std::to_string(NowMs() - 1000));
    {
        PlayerSessionTracker tracker;
        tracker.SetState(kPlayerSessionStarted);
        EXPECT_EQ(18446744073709551615ull, tracker.m_SessionId);
        EXPECT_EQ(60000u, tracker.m_SessionElapsedMs);
    }
    PlayerPrefs::SetString(kPlayerSessionElapsedTimeKey, "x60000");
    PlayerSessionTracker tracker;
    tracker.SetState(kPlayerSessionStarted);
    EXPECT_NE(18446744073709551615ull, tracker.m_SessionId);
    EXPECT_EQ(0u, tracker.m_SessionElapsedMs);
}

TEST_F(PlayerSessionTrackerTest, TheEngineCallbacksDriveTheTrackerAndIgnoreWhatDoesNotApply)
{
    PlayerSessionTracker tracker;
    EngineCallbackLists& lists = GetEngineCallbackLists();
    lists.applicationPause.Invoke(false);
    lists.sceneLoaded.Invoke(0, nullptr, 1);
    EXPECT_TRUE(m_Notifications.empty());
    lists.sceneLoaded.Invoke(0, nullptr, 2);
    EXPECT_EQ(kPlayerSessionStarted, tracker.m_State);
    lists.sceneLoaded.Invoke(0, nullptr, 4);
    lists.applicationPause.Invoke(true);
    lists.applicationPause.Invoke(true);
    EXPECT_EQ(kPlayerSessionPaused, tracker.m_State);
    lists.scriptAssembliesLoaded.Invoke();
    EXPECT_EQ(kPlayerSessionStopped, tracker.m_State);
    lists.applicationQuit.Invoke();
    lists.sceneLoaded.Invoke(0, nullptr, 4);
    lists.applicationQuit.Invoke();
    ASSERT_EQ(5u, m_Notifications.size());
    const int expected[] = {1, 2, 0, 1, 0};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], m_Notifications[i].state) << i;
}

TEST_F(PlayerSessionTrackerTest, DestroyingTheTrackerRemovesItsFiveCallbacks)
{
    EngineCallbackLists& lists = GetEngineCallbackLists();
    const uint32_t before[] = {lists.applicationPause.GetCount(), lists.applicationQuit.GetCount(),
                               lists.registrationOnly31.GetCount(), lists.scriptAssembliesLoaded.GetCount(),
                               lists.sceneLoaded.GetCount()};
    {
        PlayerSessionTracker tracker;
        EXPECT_EQ(before[0] + 1, lists.applicationPause.GetCount());
        EXPECT_EQ(before[4] + 1, lists.sceneLoaded.GetCount());
    }
    const uint32_t after[] = {lists.applicationPause.GetCount(), lists.applicationQuit.GetCount(),
                              lists.registrationOnly31.GetCount(), lists.scriptAssembliesLoaded.GetCount(),
                              lists.sceneLoaded.GetCount()};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(before[i], after[i]) << i;
}

TEST(SessionIds, TheIdIsTheFirstXorshiftStepOfTheNanosecondSeed)
{
    // Worked out by hand from the generator's definition.
    EXPECT_EQ(0x7A1E8DC5FA1E8DC5ull, SessionIdFromSeed(0xDEADBEEFu));
    EXPECT_EQ(6629287290696889770ull, SessionIdFromSeed(1));
    SetSessionWallClock(&TestWallClock);
    g_ClockMicroseconds = 1700000000ull * 1000000 + 250000;
    EXPECT_EQ(261188944289328630ull, GenerateSessionId());
    EXPECT_EQ(1700000000250ull, GetCurrentTimeMs());
    SetSessionWallClock(nullptr);
    for (uint32_t seed = 0; seed < 5000; seed += 7)
        EXPECT_EQ(0u, SessionIdFromSeed(seed * 2654435761u) >> 63);
}

TEST(SessionTime, WithoutATestClockTheTimeIsTheSystemsWallClock)
{
    SetSessionWallClock(nullptr);
    const auto millisecondsNow = [] {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count());
    };
    const uint64_t before = millisecondsNow();
    const uint64_t now = GetCurrentTimeMs();
    const uint64_t after = millisecondsNow();
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

TEST(SessionTime, TheLocalOffsetIsNegativeEastOfGreenwich)
{
    ChildProcessResult child = RunInChildProcess([] {
        setenv("TZ", "XXX-2", 1);
        tzset();
        printf("%d", GetLocalTimeOffsetMs());
    });
    EXPECT_EQ("-7200000", child.standardOutput);
}

class UsagePingTest : public PlayerSessionTrackerTest
{
protected:
    void SetUp() override
    {
        PlayerSessionTrackerTest::SetUp();
        m_Player->SetSubmitAnalytics(true);
        m_Player->cloudProjectId = "project-7";
        ServiceEndpoints endpoints = GetServiceEndpoints();
        endpoints.usagePingEndPoint = m_Server.Url("/HWStatsUpdate.cgi");
        SetServiceEndpoints(endpoints);
        m_Connect = NewManager<ZanthConnectSettings>(g_ZanthConnectSettingsClassRecord);
        ASSERT_NE(nullptr, m_Connect);
        SetGlobalManager(kZanthConnectSettingsSlot, m_Connect);
        PlayerPrefs::SetString("zanth.cloud_userid", "cloud-user");
    }

    bool WaitForRequests(size_t count)
    {
        testwait::Until([&] { return m_Server.RequestCount() >= count; });
        return m_Server.RequestCount() >= count;
    }

    // Pauses, comes back after the seconds given, and pauses again so the download is let go.
    void PauseAndResumeAfter(PlayerSessionTracker& tracker, uint64_t seconds)
    {
        tracker.SetState(kPlayerSessionPaused);
        AdvanceMs(seconds * 1000);
        tracker.SetState(kPlayerSessionResumed);
    }

    webtest::LocalHttpServer m_Server{[](const webtest::HttpRequestRecord&) { return webtest::HttpReply(); }};
};

TEST_F(UsagePingTest, AResumeAfterMoreThanHalfAnHourPostsTheUsageForm)
{
    ASSERT_TRUE(m_Server.IsListening());
    PlayerSessionTracker tracker;
    tracker.SetState(kPlayerSessionStarted);
    AdvanceMs(1000);
    PauseAndResumeAfter(tracker, 1800);
    EXPECT_EQ(nullptr, tracker.m_UsagePingRequest);
    AdvanceMs(1000);
    PauseAndResumeAfter(tracker, 1801);
    ASSERT_NE(nullptr, tracker.m_UsagePingRequest);
    EXPECT_EQ(0u, tracker.m_LastUsagePingTime);
    ASSERT_TRUE(WaitForRequests(1));
    const webtest::HttpRequestRecord request = m_Server.Requests()[0];
    EXPECT_EQ("POST", request.method);
    EXPECT_EQ("/HWStatsUpdate.cgi", request.target);
    EXPECT_EQ("application/x-www-form-urlencoded", request.Header("Content-Type"));
    const std::string expected = "&zanthId=cloud-user&zanth=5.5.2xf1Linux&os=" + GetOperatingSystemText() +
                                 "&uuid=" + GetMachineId() + "&projectId=project-7";
    EXPECT_EQ(expected, request.body);
    EXPECT_EQ(1u, m_Server.RequestCount());
}

TEST_F(UsagePingTest, TheAdvertisingIdReplacesTheDeviceIdAndNoSettingsLeaveTheirFieldsOut)
{
    PlayerSessionTracker tracker;
    tracker.OnAdvertisingIdentifier("ad-1", true, "ignored");
    SetGlobalManager(kZanthConnectSettingsSlot, nullptr);
    m_Player->cloudProjectId = "";
    EXPECT_EQ("&zanth=5.5.2xf1Linux&os=" + GetOperatingSystemText() + "&idfa=ad-1",
              BuildPlayerUsagePingBody(tracker));
}

TEST_F(UsagePingTest, NoPingGoesInBatchModeOrWithoutSubmission)
{
    for (bool batch : {true, false})
    {
        SetBatchmode(batch);
        m_Player->SetSubmitAnalytics(batch);
        PlayerSessionTracker tracker;
        tracker.SetState(kPlayerSessionStarted);
        PauseAndResumeAfter(tracker, 4000);
        EXPECT_EQ(nullptr, tracker.m_UsagePingRequest) << batch;
    }
    EXPECT_EQ(0u, m_Server.RequestCount());
}

TEST_F(UsagePingTest, TheFirstResumeOfARunSendsAndAClearedTimeSendsAgain)
{
    PlayerSessionTracker tracker;
    tracker.m_State = kPlayerSessionPaused;
    tracker.SetState(kPlayerSessionResumed);
    ASSERT_NE(nullptr, tracker.m_UsagePingRequest);
    tracker.CheckUsagePing(false);
    EXPECT_NE(nullptr, tracker.m_UsagePingRequest);
    tracker.CheckUsagePing(true);
    EXPECT_EQ(static_cast<uint32_t>(NowMs() / 1000), tracker.m_LastUsagePingTime);
    ASSERT_TRUE(WaitForRequests(2));
}
} // namespace
