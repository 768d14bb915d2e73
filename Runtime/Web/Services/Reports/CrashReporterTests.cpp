#include "Runtime/Web/Services/Reports/CrashReporter.h"

#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/SceneManager/Settings/Testing/ProjectSettingsTestFixtures.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Utilities/SpookyHash.h"
#include "Runtime/Web/Services/Connect/ZanthConnectSettings.h"
#include "Runtime/Web/Services/Session/SystemInformation.h"
#include "Runtime/Web/Services/Testing/CloudTestSupport.h"
#include "Runtime/Web/Services/Testing/ConnectTestSupport.h"
#include "Tools/Testing/AnswerWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace ProjectSettingsTestFixtures;

bool CrashReportHandler_Get_Custom_PropEnableCaptureExceptions();
void CrashReportHandler_Set_Custom_PropEnableCaptureExceptions(uint8_t value);

namespace
{
inline const bool g_CrashReportClassForTests =
    ObjectTestFixtures::AddTestClassRegistration(&RegisterCrashReportManagerClass);

class CrashReporterTest : public cloudtest::CloudTest
{
protected:
    void SetUp() override
    {
        cloudtest::CloudTest::SetUp();
        (void)g_CrashReportClassForTests;
    }
    void TearDown() override
    {
        WaitForTransfers();
        cloudtest::CloudTest::TearDown();
    }

    // The log as the logging thread calls its listeners.
    void Log(const char* message, const char* stackTrace, LogType type = kLogTypeException)
    {
        GetEngineCallbackLists().logMessage.Invoke(message, stackTrace, type, true);
    }
    bool WaitForRequests(size_t count)
    {
        testwait::Until([&] { return m_Server.RequestCount() >= count; });
        return m_Server.RequestCount() >= count;
    }
    void WaitForTransfers()
    {
        testwait::Until([&] { return GetWebRequestTransfersInFlight() == 0; });
    }
    std::string Expected(const std::string& message, const std::string& stack, int counter)
    {
        return "{\"project_id\":\"P\",\"message\":\"" + message + "\",\"stack_trace\":\"" + stack +
               "\",\"version\":\"" + GetAppVersionText() + "\",\"os\":\"" + GetOperatingSystemDescriptionText() +
               "\",\"cpu\":\"" + GetProcessorText() + "\",\"gfx\":\"" + GetGraphicsDeviceNameText() +
               "\",\"counter\":" + std::to_string(counter) + "}";
    }

    webtest::LocalHttpServer m_Server{[](const webtest::HttpRequestRecord&) { return webtest::Reply(200, "ok"); }};
};

TEST_F(CrashReporterTest, TheFirstOccurrenceGoesAtOnceAndRepeatsAtTheFlush)
{
    CrashReporter reporter(m_Server.Url("/crash"), "P");
    EXPECT_EQ(m_Server.Url("/crash") + "/P", reporter.GetUrl());
    Log("NullReferenceException: boom", "at Game.Update()", kLogTypeError);
    Log("NullReferenceException: boom", "at Game.Update()", kLogTypeLog);
    EXPECT_EQ(0u, reporter.GetReportCount());
    for (int i = 0; i < 3; ++i)
        Log("NullReferenceException: boom", "at Game.Update()");
    ASSERT_TRUE(WaitForRequests(1));
    WaitForTransfers();
    ASSERT_EQ(1u, m_Server.RequestCount());
    const webtest::HttpRequestRecord first = m_Server.Requests()[0];
    EXPECT_EQ("POST", first.method);
    EXPECT_EQ("/crash/P", first.target);
    EXPECT_EQ("application/json", first.Header("Content-Type"));
    EXPECT_EQ(Expected("NullReferenceException: boom", "at Game.Update()", 1), first.body);

    EXPECT_EQ(1, reporter.Flush());
    ASSERT_TRUE(WaitForRequests(2));
    EXPECT_EQ(Expected("NullReferenceException: boom", "at Game.Update()", 2), m_Server.Requests()[1].body);
    // After a flush the next occurrence is new again.
    EXPECT_EQ(0u, reporter.GetReportCount());
    Log("NullReferenceException: boom", "at Game.Update()");
    ASSERT_TRUE(WaitForRequests(3));
    EXPECT_EQ(Expected("NullReferenceException: boom", "at Game.Update()", 1), m_Server.Requests()[2].body);
}

TEST_F(CrashReporterTest, KeysCoverTheHashedPrefixesAndLongTextsAreCutOnCharacters)
{
    const std::string prefix(255, 'm');
    const std::string stack(4096, 's');
    EXPECT_EQ(MakeCrashReportKey((prefix + "one").c_str(), (stack + "a").c_str()),
              MakeCrashReportKey((prefix + "two").c_str(), (stack + "b").c_str()));
    EXPECT_NE(MakeCrashReportKey("a", "s"), MakeCrashReportKey("b", "s"));
    uint64_t first = 0, second = 0;
    SpookyHash128(prefix.data(), prefix.size(), first, second);
    EXPECT_EQ(first, MakeCrashReportKey((prefix + "x").c_str(), "").first);

    // Two-byte characters: 255 of them are 510 bytes, and no character is split.
    std::string accented;
    for (int i = 0; i < 300; ++i)
        accented += "\xC3\xA9";
    EXPECT_EQ(510u, TruncateUtf8Characters(accented.c_str(), 255).size());
    EXPECT_EQ("ab", TruncateUtf8Characters("ab", 255));
    EXPECT_EQ("a\xE2\x82\xAC", TruncateUtf8Characters("a\xE2\x82\xAC" "b", 2));

    CrashReporter reporter(m_Server.Url("/crash"), "P");
    Log(accented.c_str(), std::string(70000, 't').c_str());
    ASSERT_TRUE(WaitForRequests(1));
    const std::string body = m_Server.Requests()[0].body;
    EXPECT_NE(std::string::npos, body.find("\"message\":\"" + accented.substr(0, 510) + "\",\"stack_trace\":\"" +
                                           std::string(65535, 't') + "\","));
}

TEST_F(CrashReporterTest, TheHundredAndFirstDistinctExceptionStopsTheCapture)
{
    CrashReporter reporter(m_Server.Url("/crash"), "P");
    for (int i = 0; i < 100; ++i)
        Log(("Exception " + std::to_string(i)).c_str(), "stack");
    Log("Exception 0", "stack");
    EXPECT_TRUE(reporter.IsActive());
    EXPECT_EQ(100u, reporter.GetReportCount());
    Log("Exception 100", "stack");
    EXPECT_FALSE(reporter.IsActive());
    EXPECT_EQ(0u, reporter.GetReportCount());
    // 101 first reports and the flushed repeat of exception 0.
    ASSERT_TRUE(WaitForRequests(102));
    Log("Exception 200", "stack");
    WaitForTransfers();
    EXPECT_EQ(102u, m_Server.RequestCount());
}

TEST_F(CrashReporterTest, TheManagerFollowsTheSessionAndTheSwitchLivesInTheReporter)
{
    PlayerSettings* player = NewManager<PlayerSettings>(g_PlayerSettingsClassRecord);
    ZanthConnectSettings* connect = NewManager<ZanthConnectSettings>(g_ZanthConnectSettingsClassRecord);
    CrashReportManager* manager = NewManager<CrashReportManager>(g_CrashReportManagerClassRecord);
    ASSERT_TRUE(player != nullptr && connect != nullptr && manager != nullptr);
    player->cloudProjectId = "P";
    connect->m_CrashReportingSettings.m_EventUrl = m_Server.Url("/crash").c_str();
    connect->m_CrashReportingSettings.m_Enabled = true;
    SetGlobalManager(kPlayerSettingsSlot, player);
    SetGlobalManager(kZanthConnectSettingsSlot, connect);
    SetGlobalManager(kCrashReportManagerSlot, manager);
    CallbackList<int, uint64_t, uint64_t, bool, bool>& sessions = GetEngineCallbackLists().analyticsSessionChanged;

    // The services' master switch is off.
    sessions.Invoke(1, 1, 0, false, false);
    EXPECT_EQ(nullptr, manager->GetReporter());
    CrashReportHandler_Set_Custom_PropEnableCaptureExceptions(0);
    EXPECT_FALSE(CrashReportHandler_Get_Custom_PropEnableCaptureExceptions());

    connect->m_Enabled = true;
    sessions.Invoke(1, 1, 0, false, false);
    ASSERT_NE(nullptr, manager->GetReporter());
    EXPECT_EQ(m_Server.Url("/crash") + "/P", manager->GetReporter()->GetUrl());
    EXPECT_TRUE(CrashReportHandler_Get_Custom_PropEnableCaptureExceptions());
    CrashReportHandler_Set_Custom_PropEnableCaptureExceptions(0);
    Log("Exception", "stack");
    EXPECT_EQ(0u, manager->GetReporter()->GetReportCount());
    CrashReportHandler_Set_Custom_PropEnableCaptureExceptions(2);
    Log("Exception", "stack");
    Log("Exception", "stack");
    // A pause flushes and keeps the reporter; the end of the session posts nothing more.
    sessions.Invoke(2, 1, 0, false, false);
    ASSERT_NE(nullptr, manager->GetReporter());
    ASSERT_TRUE(WaitForRequests(2));
    EXPECT_NE(std::string::npos, m_Server.Requests()[1].body.find("\"counter\":1}"));
    sessions.Invoke(3, 1, 0, false, false);
    sessions.Invoke(0, 1, 0, false, false);
    EXPECT_EQ(nullptr, manager->GetReporter());
    Log("Exception", "stack");
    WaitForTransfers();
    EXPECT_EQ(2u, m_Server.RequestCount());

    // Without a project id no reporter is made.
    player->cloudProjectId = "";
    sessions.Invoke(1, 2, 0, false, false);
    EXPECT_EQ(nullptr, manager->GetReporter());

    SetGlobalManager(kCrashReportManagerSlot, nullptr);
    SetGlobalManager(kZanthConnectSettingsSlot, nullptr);
    SetGlobalManager(kPlayerSettingsSlot, nullptr);
    DestroyObjectNow(manager);
    DestroyObjectNow(connect);
    DestroyObjectNow(player);
}
} // namespace
