#include "Runtime/Web/Services/Analytics/AnalyticsSessionService.h"

#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Platform/Linux/PlayerPrefs.h"
#include "Runtime/SceneManager/BackgroundWorker/BackgroundWorker.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/SceneManager/Settings/Testing/ProjectSettingsTestFixtures.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Web/Services/Cloud/CloudEvent.h"
#include "Runtime/Web/Services/Cloud/CloudWebServicesManager.h"
#include "Runtime/Web/Services/Cloud/QueuedEventList.h"
#include "Runtime/Web/Services/Session/SystemInformation.h"
#include "Runtime/Web/Services/Testing/CloudTestSupport.h"
#include "Runtime/Web/Services/Testing/ConnectTestSupport.h"
#include "Tools/Testing/AnswerWait.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace ProjectSettingsTestFixtures;

namespace
{
// Class 301 is registered for the program by the manager's own tests.

// A service without a handler: the transitions and the pending records on their own.
class HandlerlessService : public CloudSessionService
{
public:
    HandlerlessService() : CloudSessionService("analytics") { m_Values = &values; }
    CloudServiceHandler* CreateServiceHandler() override { return nullptr; }
    AnalyticsSessionValues values;
};

// One service at a time, and its end takes its session notice away: a second end finds nothing.
TEST(AnalyticsSessionServiceLife, MadeOnceAndEndedWithItsSessionNotice)
{
    DestroyAnalyticsSessionService(nullptr);
    const uint32_t before = GetEngineCallbackLists().analyticsSessionChanged.GetCount();
    CreateAnalyticsSessionService(nullptr);
    CreateAnalyticsSessionService(nullptr);
    EXPECT_EQ(before + 1, GetEngineCallbackLists().analyticsSessionChanged.GetCount());
    DestroyAnalyticsSessionService(nullptr);
    EXPECT_EQ(before, GetEngineCallbackLists().analyticsSessionChanged.GetCount());
    DestroyAnalyticsSessionService(nullptr);
    EXPECT_EQ(before, GetEngineCallbackLists().analyticsSessionChanged.GetCount());
}

TEST(CloudSessionServiceStates, TheRuleTableResolvesEveryRequest)
{
    const SessionServiceState N = kSessionServiceNotStarted, S = kSessionServiceStarting,
                              A = kSessionServiceAwaitingConfig, R = kSessionServiceRunning,
                              U = kSessionServiceSuspended, X = kSessionServiceStopped;
    const struct
    {
        SessionServiceState from;
        SessionServiceState requested;
        bool enabled;
        bool configReceived;
        bool sessionChanged;
        bool taken;
        SessionServiceState entered;
    } cases[] = {
        {N, S, true, false, false, true, S},  {N, R, true, false, false, false, N},
        {X, S, true, false, false, true, S},  {X, U, true, false, false, false, X},
        {S, R, true, false, false, true, A},  {S, U, true, false, false, false, S},
        {S, X, true, false, false, true, X},  {A, R, true, false, false, true, R},
        {A, R, false, false, false, true, U}, {A, U, true, false, false, true, U},
        {R, U, true, false, false, true, U},  {R, R, true, false, false, false, R},
        {U, R, true, true, false, true, R},   {U, R, true, true, true, true, A},
        {U, R, true, false, false, true, A},  {U, X, true, false, false, true, X},
    };
    for (const auto& entry : cases)
    {
        HandlerlessService service;
        service.m_State = entry.from;
        service.m_AnalyticsEnabled = entry.enabled;
        service.m_ConfigReceived = entry.configReceived;
        service.m_SessionChanged = entry.sessionChanged;
        EXPECT_EQ(entry.taken, service.RequestState(entry.requested)) << entry.from << "->" << entry.requested;
        EXPECT_EQ(entry.entered, service.GetState()) << entry.from << "->" << entry.requested;
    }
}

TEST(CloudSessionServiceStates, PendingRecordsWaitAreDroppedWhenDisabledAndStayBounded)
{
    HandlerlessService service;
    service.m_State = kSessionServiceAwaitingConfig;
    for (int i = 0; i < 1005; ++i)
        EXPECT_TRUE(service.QueueRecord(QueuedCloudEvent::Create("event " + std::to_string(i), 0), false));
    EXPECT_EQ(CloudSessionService::kMaxPendingRecords, service.GetPendingRecordCount());
    service.m_ConnectConfig.m_Config.enabled = false;
    service.OnConfigurationReady();
    EXPECT_EQ(0u, service.GetPendingRecordCount());
    EXPECT_EQ(kSessionServiceSuspended, service.GetState());
    EXPECT_TRUE(service.m_ConfigReceived);
    // Later events keep collecting while the service is not running.
    service.QueueRecord(QueuedCloudEvent::Create("later", 0), false);
    EXPECT_EQ(1u, service.GetPendingRecordCount());
}

TEST(CloudSessionServiceStates, AProtocolVersionOfMinusOneKeepsTheOneInForce)
{
    HandlerlessService service;
    service.m_State = kSessionServiceAwaitingConfig;
    service.OnConfigurationReady();
    EXPECT_EQ(0, service.m_ProtocolVersion);
    EXPECT_EQ(kSessionServiceRunning, service.GetState());
    service.m_ConnectConfig.m_Config.protocol_version = 3;
    service.OnConfigurationReady();
    EXPECT_EQ(3, service.m_ProtocolVersion);
}

// The whole service against a configuration server on 127.0.0.1.
class AnalyticsServiceTest : public cloudtest::CloudTest
{
protected:
    void SetUp() override
    {
        cloudtest::CloudTest::SetUp();
        // The handler's clock (the queue's time-out, the dispatcher's retries and pauses, the blocks'
        // ages) stands still unless a case moves it: no wait of the service's runs out on its own.
        SetClock(kClockStart);
        PlayerPrefs::DeleteAll();
        PlayerPrefs::SetString("zanth.cloud_userid", "user-1");
        m_Manager = NewManager<CloudWebServicesManager>(g_CloudWebServicesManagerClassRecord);
        m_Player = NewManager<PlayerSettings>(g_PlayerSettingsClassRecord);
        m_Connect = NewManager<ZanthConnectSettings>(g_ZanthConnectSettingsClassRecord);
        ASSERT_TRUE(m_Manager != nullptr && m_Player != nullptr && m_Connect != nullptr);
        m_Player->cloudProjectId = "P";
        m_Connect->m_Enabled = true;
        m_Connect->m_TestMode = true;
        m_Connect->SetTestConfigUrl(m_Server.Url(""));
        SetGlobalManager(kCloudWebServicesManagerSlot, m_Manager);
        SetGlobalManager(kPlayerSettingsSlot, m_Player);
        SetGlobalManager(kZanthConnectSettingsSlot, m_Connect);
    }
    void TearDown() override
    {
        m_Service.reset();
        GetBackgroundWorker().RunMainThreadCallbacks();
        SetGlobalManager(kZanthConnectSettingsSlot, nullptr);
        SetGlobalManager(kPlayerSettingsSlot, nullptr);
        SetGlobalManager(kBuildSettingsSlot, nullptr);
        SetGlobalManager(kCloudWebServicesManagerSlot, nullptr);
        DestroyObjectNow(m_Connect);
        DestroyObjectNow(m_Player);
        DestroyObjectNow(m_Manager);
        if (m_Build != nullptr)
            DestroyObjectNow(m_Build);
        PlayerPrefs::DeleteAll();
        cloudtest::CloudTest::TearDown();
    }

    AnalyticsSessionService& Service()
    {
        if (!m_Service)
            m_Service = std::make_unique<AnalyticsSessionService>();
        return *m_Service;
    }

    // A frame of the player: main-thread callbacks, main-thread jobs and the handlers' steps.
    void Step()
    {
        GetBackgroundWorker().RunMainThreadCallbacks();
        while (RunOneMainThreadJobGroup())
        {
        }
        m_Manager->Update();
    }
    // Frames until the condition holds, up to the tree's answer time (false then).
    bool StepUntil(const std::function<bool()>& condition)
    {
        return testwait::Until([&] {
            Step();
            return condition();
        });
    }
    // Frames of the player, then every job the handler's worker was given by them, then the frame
    // that takes what those jobs handed back: a request for the configuration is queued on the main
    // thread, from a session notice or a callback of the worker's read.
    void StepFrames()
    {
        for (int frame = 0; frame < kFramesForNothing; ++frame)
            Step();
        if (Service().m_Handler != nullptr)
            cloudtest::WaitForWorker(Service().m_Handler->GetScheduler());
        Step();
    }
    static constexpr int kFramesForNothing = 3;
    static constexpr uint32_t kClockStart = 1700000000;
    // The handler stays with the manager when the service lets it go.
    CloudServiceHandler& Handler() { return *m_Manager->GetServiceHandler(kCloudServiceAnalytics); }
    // Frames until the handler has sent all it will: its dispatcher idle and no download left once its
    // worker has run every job it was given. A block that closes, a walk of the archive and the next
    // piece of a block all start their request on the worker, and the dispatcher is busy from then
    // until a frame takes the answer in. With the clock fixed no time-out, retry or pause runs out
    // later, so what the server has then is everything sent.
    bool StepUntilAllSent()
    {
        return StepUntil([this] {
            cloudtest::WaitForWorker(Handler().GetScheduler());
            return Handler().GetDispatcher().IsIdle() && Handler().GetDownloadCount() == 0;
        });
    }
    // A stopped service's dispatcher takes no answer in, and starts no request once its worker has
    // run what the stop gave it: the request it had in flight, if any, ends with the server's answer.
    bool StepUntilTheStoppedRequestIsAnswered()
    {
        cloudtest::WaitForWorker(Handler().GetScheduler());
        return StepUntil([this] { return !Handler().GetRequest().HasDownload() || Handler().GetRequest().IsDone(); });
    }

    bool Running() { return Service().GetState() == kSessionServiceRunning; }

    std::vector<webtest::HttpRequestRecord> ConfigRequests()
    {
        std::vector<webtest::HttpRequestRecord> requests;
        for (const auto& request : m_Server.Requests())
        {
            if (request.method == "GET")
                requests.push_back(request);
        }
        return requests;
    }

    std::string PostedBodies()
    {
        std::string bodies;
        for (const auto& request : m_Server.Requests())
        {
            if (request.method == "POST")
                bodies += request.body;
        }
        return bodies;
    }

    // The positions of the application events' type names in everything posted, in the order given;
    // false when one is missing or out of order.
    bool PostedInOrder(const std::vector<std::string>& names)
    {
        const std::string bodies = PostedBodies();
        size_t at = 0;
        for (const std::string& name : names)
        {
            at = bodies.find("\"type\":\"" + name + "\"", at);
            if (at == std::string::npos)
                return false;
        }
        return true;
    }

    size_t CountPosted(const std::string& name)
    {
        const std::string bodies = PostedBodies();
        const std::string needle = "\"type\":\"" + name + "\"";
        size_t count = 0;
        for (size_t at = bodies.find(needle); at != std::string::npos; at = bodies.find(needle, at + 1))
            ++count;
        return count;
    }

    std::string m_Answer = "{\"connect\":{\"protocol_version\":-1,\"session\":{\"grouping\":{\"max_num_in_group\":9}}},"
                           "\"prefs\":{\"a\":1}}";
    webtest::LocalHttpServer m_Server{[this](const webtest::HttpRequestRecord& request) {
        if (request.method != "GET")
            return webtest::Reply(200);
        return webtest::Reply(200, m_Answer, {{"ETag", "\"etag-1\""}});
    }};
    std::unique_ptr<AnalyticsSessionService> m_Service;
    CloudWebServicesManager* m_Manager = nullptr;
    PlayerSettings* m_Player = nullptr;
    ZanthConnectSettings* m_Connect = nullptr;
    BuildSettings* m_Build = nullptr;
};

TEST_F(AnalyticsServiceTest, TheConfigurationRequestCarriesTheIdentityAndTheAnswerIsApplied)
{
    ASSERT_TRUE(m_Server.IsListening());
    ASSERT_TRUE(Service().OnSessionStateChanged(kPlayerSessionStarted, 1234567890123ull, 0));
    ASSERT_TRUE(StepUntil([this] { return Running(); })) << Service().GetState() << " " << m_Server.RequestCount();
    const std::vector<webtest::HttpRequestRecord> requests = ConfigRequests();
    ASSERT_EQ(1u, requests.size());
    const webtest::HttpRequestRecord& request = requests[0];
    EXPECT_EQ("/P.json", request.target);
    EXPECT_EQ("P", request.Header("appid"));
    EXPECT_EQ("LinuxPlayer", request.Header("platform"));
    EXPECT_EQ("13", request.Header("platformid"));
    EXPECT_EQ("u5.5.2xf1Linux", request.Header("sdk_ver"));
    EXPECT_EQ("1234567890123", request.Header("sessionid"));
    EXPECT_EQ(GetDeviceUniqueIdText(), request.Header("deviceid"));
    EXPECT_EQ(GetLocalProjectIdText(), request.Header("localprojectid"));
    EXPECT_EQ(0, request.CountHeaders("If-None-Match"));
    // The header map's order: names in byte order.
    std::vector<std::string> ours;
    for (const auto& header : request.headers)
    {
        for (const char* name : {"appid", "deviceid", "localprojectid", "platform", "platformid", "sdk_ver", "sessionid"})
        {
            if (header.first == name)
                ours.push_back(name);
        }
    }
    EXPECT_EQ((std::vector<std::string>{"appid", "deviceid", "localprojectid", "platform", "platformid", "sdk_ver",
                                        "sessionid"}),
              ours);

    // The sections reached their handlers; "protocol_version" -1 keeps mode 1.
    EXPECT_EQ(1, Service().GetRemoteSettings().GetInt("a", 0));
    EXPECT_EQ(9u, Service().m_ConnectConfig.m_Config.session.grouping.max_num_in_group);
    ASSERT_NE(nullptr, Service().m_Handler);
    EXPECT_EQ(1, Service().m_Handler->GetConfig().bodyFormat);
    EXPECT_EQ(9, Service().m_Handler->GetConfig().maxEventsPerRequest);
    EXPECT_EQ("\"etag-1\"", Service().m_SessionValues.config_etag);
    EXPECT_EQ("user-1", Service().m_Header.userid);
    EXPECT_EQ(1234567890123ull, Service().m_Header.sessionid);
    EXPECT_FALSE(Service().m_Header.debug_device);

    // A new session goes through the configuration again, now with the answer's ETag.
    ASSERT_TRUE(Service().OnSessionStateChanged(kPlayerSessionPaused, 1234567890123ull, 10));
    EXPECT_EQ(kSessionServiceSuspended, Service().GetState());
    ASSERT_TRUE(Service().OnSessionStateChanged(kPlayerSessionResumed, 99, 0));
    ASSERT_TRUE(StepUntil([this] { return ConfigRequests().size() == 2 && Running(); }));
    EXPECT_EQ("\"etag-1\"", ConfigRequests()[1].Header("If-None-Match"));
    EXPECT_EQ(99u, Service().m_Header.sessionid);
}

TEST_F(AnalyticsServiceTest, TheSameSessionResumesWithoutAskingAgainAndEventsWaitForRunning)
{
    ASSERT_TRUE(Service().OnSessionStateChanged(kPlayerSessionStarted, 5, 0));
    CloudEvent waiting("custom", 0);
    EXPECT_TRUE(Service().QueueEvent(waiting, "analytics", 0, false));
    EXPECT_EQ(1u, Service().GetPendingRecordCount());
    ASSERT_TRUE(StepUntil([this] { return Running(); }));
    EXPECT_EQ(0u, Service().GetPendingRecordCount());
    Service().OnSessionStateChanged(kPlayerSessionPaused, 5, 100);
    ASSERT_TRUE(Service().OnSessionStateChanged(kPlayerSessionResumed, 5, 100));
    EXPECT_TRUE(Running());
    // A request asked for would be queued on the handler until its answer came, and counted by the
    // server before it answered.
    StepFrames();
    EXPECT_EQ(0u, Service().m_Handler->GetDownloadCount());
    EXPECT_EQ(1u, ConfigRequests().size());
}

TEST_F(AnalyticsServiceTest, AProjectWithoutCloudIdAsksForTheLocalProjectFile)
{
    m_Player->cloudProjectId = "";
    ASSERT_TRUE(Service().OnSessionStateChanged(kPlayerSessionStarted, 5, 0));
    ASSERT_TRUE(StepUntil([this] { return Running(); }));
    ASSERT_EQ(1u, ConfigRequests().size());
    EXPECT_EQ("/localproject.json", ConfigRequests()[0].target);
    EXPECT_EQ("local." + GetLocalProjectIdText(), ConfigRequests()[0].Header("appid"));
    EXPECT_EQ(38u, ConfigRequests()[0].Header("appid").size());
}

TEST_F(AnalyticsServiceTest, WithTheMasterSwitchOffTheServerHearsNothing)
{
    m_Connect->m_Enabled = false;
    EXPECT_FALSE(Service().OnSessionStateChanged(kPlayerSessionStarted, 5, 0));
    // No handler was taken, so nothing of the service's is stepped that could send.
    StepFrames();
    EXPECT_EQ(nullptr, Service().m_Handler);
    EXPECT_EQ(0u, m_Server.RequestCount());
    EXPECT_EQ(kSessionServiceNotStarted, Service().GetState());
}

TEST_F(AnalyticsServiceTest, TestModeStartsInBatchModeAndADevelopmentBuildMarksTheHeader)
{
    m_Build = NewManager<BuildSettings>(g_BuildSettingsClassRecord);
    ASSERT_NE(nullptr, m_Build);
    m_Build->isDebugBuild = true;
    SetGlobalManager(kBuildSettingsSlot, m_Build);
    SetBatchmode(true);
    ASSERT_TRUE(Service().OnSessionStateChanged(kPlayerSessionStarted, 5, 0));
    const bool running = StepUntil([this] { return Running(); });
    SetBatchmode(false);
    ASSERT_TRUE(running);
    EXPECT_TRUE(Service().m_Header.debug_device);

    m_Connect->m_TestMode = false;
    SetBatchmode(true);
    AnalyticsSessionService other;
    EXPECT_FALSE(other.StartFromConnectSettings());
    SetBatchmode(false);
}

TEST_F(AnalyticsServiceTest, StoppingShutsTheServiceDownAndKeepsTheValues)
{
    ASSERT_TRUE(Service().OnSessionStateChanged(kPlayerSessionStarted, 5, 0));
    ASSERT_TRUE(StepUntil([this] { return Running(); }));
    ASSERT_TRUE(Service().OnSessionStateChanged(kPlayerSessionStopped, 5, 100));
    EXPECT_EQ(kSessionServiceStopped, Service().GetState());
    EXPECT_EQ(nullptr, Service().m_Handler);
    CloudServiceHandler* handler = m_Manager->GetServiceHandler(kCloudServiceAnalytics);
    std::string values;
    ASSERT_EQ(1, handler->ReadFile("values", values));
    EXPECT_NE(std::string::npos, values.find("\"config_etag\":\"\\\"etag-1\\\"\""));
    // A later start begins again from the stored configuration.
    ASSERT_TRUE(Service().OnSessionStateChanged(kPlayerSessionStarted, 6, 0));
    ASSERT_TRUE(StepUntil([this] { return Running(); }));
    EXPECT_EQ(2u, ConfigRequests().size());
}
TEST_F(AnalyticsServiceTest, AFirstRunReportsInstallAndDeviceAndALaterRunOnlyItsStart)
{
    m_Connect->SetTestEventUrl(m_Server.Url("/events"));
    ASSERT_TRUE(Service().OnSessionStateChanged(kPlayerSessionStarted, 5, 0));
    ASSERT_TRUE(StepUntil([this] { return Running(); }));
    EXPECT_TRUE(Service().m_SessionValues.app_installed);
    EXPECT_EQ(GetAppVersionText(), Service().m_SessionValues.app_ver);
    EXPECT_EQ(GetEngineVersionText(), Service().m_SessionValues.engine_ver);
    EXPECT_EQ(DeviceInfoEvent().deviceInfoHash, Service().m_SessionValues.app_info_hash);
    // Three seconds of session, then the quit. The install event's block closes while the start's
    // request is in flight and waits in the archive beside the device event's block, which the
    // queue is still filling: it must still go out before the device event. What is left goes out
    // with the next run.
    ASSERT_TRUE(Service().OnSessionStateChanged(kPlayerSessionStopped, 5, 3400));
    ASSERT_TRUE(StepUntilTheStoppedRequestIsAnswered());

    // The second run of the same installation: the stored values say installed and unchanged.
    m_Service.reset();
    ASSERT_TRUE(Service().OnSessionStateChanged(kPlayerSessionStarted, 6, 0));
    ASSERT_TRUE(StepUntil([this] { return Running(); }));
    ASSERT_TRUE(StepUntil([this] {
        return PostedInOrder({"appStart", "appInstall", "deviceInfo", "appRunning", "appStop"}) &&
               CountPosted("appStart") == 2;
    })) << PostedBodies();
    const std::string bodies = PostedBodies();
    EXPECT_NE(std::string::npos, bodies.find("\"type\":\"appRunning\",\"ts\":"));
    EXPECT_NE(std::string::npos, bodies.find(",\"duration\":3,"));
    // Nothing more goes out, not even once the queue's time-out has closed a block left open: a
    // device event queued again would wait there. The frame before the clock moves sees the block.
    ASSERT_TRUE(StepUntilAllSent());
    Step();
    AdvanceClock(Service().m_ConnectConfig.m_Config.session.grouping.max_timeout_in_sec);
    ASSERT_TRUE(StepUntilAllSent());
    EXPECT_EQ(1u, CountPosted("appInstall"));
    EXPECT_EQ(1u, CountPosted("deviceInfo"));
    EXPECT_EQ(0u, CountPosted("appUpdate"));
}

TEST_F(AnalyticsServiceTest, AChangedApplicationVersionReportsOnlyThatFieldAndTheDevice)
{
    m_Connect->SetTestEventUrl(m_Server.Url("/events"));
    m_Player->bundleVersion = "2.0";
    Service().m_SessionValues.app_installed = true;
    Service().m_SessionValues.engine_ver = GetEngineVersionText();
    Service().m_SessionValues.app_ver = "0.9-old";
    Service().m_SessionValues.app_info_hash = 1;
    // A stored text that differs is just reported again.
    ASSERT_TRUE(Service().OnSessionStateChanged(kPlayerSessionStarted, 5, 0));
    ASSERT_TRUE(StepUntil([this] { return Running(); }));
    EXPECT_EQ(GetAppVersionText(), Service().m_SessionValues.app_ver);
    EXPECT_EQ(DeviceInfoEvent().deviceInfoHash, Service().m_SessionValues.app_info_hash);
    ASSERT_TRUE(Service().OnSessionStateChanged(kPlayerSessionStopped, 5, 0));
    ASSERT_TRUE(StepUntilTheStoppedRequestIsAnswered());
    m_Service.reset();
    ASSERT_TRUE(Service().OnSessionStateChanged(kPlayerSessionStarted, 6, 0));
    ASSERT_TRUE(StepUntil([this] {
        return PostedInOrder({"appStart", "appUpdate", "deviceInfo", "appStop"}) && CountPosted("appStart") == 2;
    })) << PostedBodies();
    // The second run found the versions it stored: the first run's update is the only one.
    EXPECT_EQ(1u, CountPosted("appUpdate"));
    EXPECT_EQ(0u, CountPosted("appInstall"));
    const std::string bodies = PostedBodies();
    const size_t update = bodies.find("\"type\":\"appUpdate\"");
    const std::string updateText = bodies.substr(update, bodies.find('}', update) - update);
    EXPECT_EQ(std::string::npos, updateText.find("zanth_ver")) << updateText;
    EXPECT_NE(std::string::npos, updateText.find("\"app_ver\":\"2.0\"")) << updateText;
}

TEST_F(AnalyticsServiceTest, AdvertisingAnswersWithAnErrorOrNoIdentifierSendNothing)
{
    AnalyticsSessionService& service = Service();
    service.m_State = kSessionServiceAwaitingConfig;
    service.OnAdvertisingIdentifier("", true, "");
    service.OnAdvertisingIdentifier("ad", true, "failed");
    EXPECT_EQ(0u, service.GetPendingRecordCount());
    service.OnAdvertisingIdentifier("ad", false, "");
    EXPECT_EQ(1u, service.GetPendingRecordCount());
}

TEST(CloudSessionServiceStates, LessThanASecondOfSessionSendsNoRunningEvent)
{
    HandlerlessService service;
    service.m_State = kSessionServiceSuspended;
    service.m_SessionElapsedMs = 999;
    service.SendAppRunning();
    EXPECT_EQ(0u, service.GetPendingRecordCount());
    service.m_SessionElapsedMs = 1000;
    service.SendAppRunning();
    EXPECT_EQ(1u, service.GetPendingRecordCount());
}
} // namespace
