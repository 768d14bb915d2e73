#include "Runtime/Web/Services/Reports/HardwareStatistics.h"

#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Platform/Linux/GlobalPreferences.h"
#include "Runtime/Platform/Linux/UserFolders.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/SceneManager/Settings/Testing/ProjectSettingsTestFixtures.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Web/Requests/WebRequestModule.h"
#include "Runtime/Web/Services/Connect/ConnectConfig.h"
#include "Runtime/Web/Services/Session/SystemInformation.h"
#include "Runtime/Web/Services/Testing/CloudTestSupport.h"
#include "Tools/Testing/AnswerWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace ProjectSettingsTestFixtures;

namespace
{
// The program's global preferences live in a folder of its own, never in the user's: the folder
// is looked up once, so the variable is set before anything can ask.
inline const bool g_PrivateConfigFolder = [] {
    char folder[] = "/tmp/zanth-hwstats-XXXXXX";
    if (mkdtemp(folder) != nullptr)
        setenv("XDG_CONFIG_HOME", folder, 1);
    return true;
}();

TEST(UrlEncodeFormValue, EncodesBlanksReservedAndHighBytes)
{
    const struct
    {
        const char* value;
        const char* encoded;
    } cases[] = {
        {"a b&c", "a+b%26c"},
        {"\xC3", "%c3"},
        {"~()", "~()"},
        {"@&;:<>=?\"'/\\!#%+", "%40%26%3b%3a%3c%3e%3d%3f%22%27%2f%5c%21%23%25%2b"},
        {"\x01\x7F", "%01%7f"},
        {"Az09-_.*$", "Az09-_.*$"},
        {"", ""},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(entry.encoded, UrlEncodeFormValue(entry.value)) << entry.value;
}

TEST(HardwareStatisticsHash, IsTheSaltedSha256OfTheFiveTextsAsThirtyTwoHexDigits)
{
    EXPECT_EQ("b491f39fb1bf93ebec3f94f003a5869d",
              ComputeHardwareStatisticsHash("Linux 6.1", "Intel Core", "llvmpipe", "Mesa", "OpenGL 4.5"));
}

// The names of the form's fields in order.
std::vector<std::string> FieldNames(const std::string& form)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (start < form.size())
    {
        size_t end = form.find('&', start);
        if (end == std::string::npos)
            end = form.size();
        const std::string field = form.substr(start, end - start);
        names.push_back(field.substr(0, field.find('=')));
        start = end + 1;
    }
    return names;
}

// Every module registration call of start-up may ask again; the start and end run once each.
TEST(HardwareStatisticsModule, ItsStartAndEndAreRegisteredOnceHoweverOftenAsked)
{
    RegisterHardwareStatisticsModule();
    const int32_t registered = GetRuntimeInitCleanupTable().count;
    RegisterHardwareStatisticsModule();
    EXPECT_EQ(registered, GetRuntimeInitCleanupTable().count);
}

class HardwareStatisticsTest : public cloudtest::CloudTest
{
protected:
    void SetUp() override
    {
        cloudtest::CloudTest::SetUp();
        m_Player = NewManager<PlayerSettings>(g_PlayerSettingsClassRecord);
        ASSERT_NE(nullptr, m_Player);
        m_Player->SetSubmitAnalytics(true);
        SetGlobalManager(kPlayerSettingsSlot, m_Player);
        ServiceEndpoints endpoints = GetServiceEndpoints();
        endpoints.hardwareStatisticsEndPoint = m_Server.Url("/HWStats.cgi");
        SetServiceEndpoints(endpoints);
        ASSERT_NE(std::string::npos, GetUserConfigFolder().find("/tmp/zanth-hwstats-"));
        std::system(("mkdir -p '" + GetUserConfigFolder() + "'").c_str());
        std::remove((GetUserConfigFolder() + "/global.prefs").c_str());
        RegisterHardwareStatistics(nullptr);
    }
    void TearDown() override
    {
        UnregisterHardwareStatistics(nullptr);
        SetBatchmode(false);
        ResetServiceEndpoints();
        SetGlobalManager(kPlayerSettingsSlot, nullptr);
        DestroyObjectNow(m_Player);
        cloudtest::CloudTest::TearDown();
    }
    bool WaitForRequests(size_t count)
    {
        testwait::Until([&] { return m_Server.RequestCount() >= count; });
        return m_Server.RequestCount() >= count;
    }

    webtest::LocalHttpServer m_Server{[](const webtest::HttpRequestRecord&) { return webtest::Reply(200, "ok"); }};
    PlayerSettings* m_Player = nullptr;
};

TEST_F(HardwareStatisticsTest, TheFormListsItsFieldsInOrder)
{
    m_Player->cloudProjectId = "";
    const std::vector<std::string> expected = {
        "os", "cpu", "gfxname", "gfxvendor", "gfxversion", "gfxdriver", "gfxshader", "gfxtex", "gfxrt",
        "gfxflags", "cpucount", "cpufreq", "ram", "vram", "screen", "dpi", "platform", "lang", "sensors",
        "flags", "hash", "appId", "debug", "zanth", "build", "localProjectId", "vrDeviceName", "vrDeviceModel"};
    // No graphics device: no "gfxapi"; no cloud project and no connect settings: neither id.
    const std::string form = BuildHardwareStatisticsForm();
    EXPECT_EQ(expected, FieldNames(form)) << form;
    EXPECT_NE(std::string::npos, form.find("&platform=13&"));
    EXPECT_NE(std::string::npos, form.find("&os=" + UrlEncodeFormValue(GetOperatingSystemDescriptionText()) + "&") ||
                                     form.rfind("os=" + UrlEncodeFormValue(GetOperatingSystemDescriptionText()) + "&", 0) == 0);

    m_Player->cloudProjectId = "project-9";
    const std::vector<std::string> withProject = FieldNames(BuildHardwareStatisticsForm());
    ASSERT_EQ(expected.size() + 1, withProject.size());
    EXPECT_EQ("projectId", withProject[25]);
}

TEST_F(HardwareStatisticsTest, OneReportIsPostedAndTheFlagStopsTheNext)
{
    ASSERT_TRUE(GetEngineCallbackLists().initializedPlayerGraphics.IsRegistered(&SendHardwareStatistics));
    GetEngineCallbackLists().initializedPlayerGraphics.Invoke();
    ASSERT_TRUE(WaitForRequests(1));
    EXPECT_EQ("yes", ReadGlobalPref("StandaloneStatsDone"));
    const webtest::HttpRequestRecord request = m_Server.Requests()[0];
    EXPECT_EQ("POST", request.method);
    EXPECT_EQ("/HWStats.cgi", request.target);
    EXPECT_EQ("application/x-www-form-urlencoded", request.Header("Content-Type"));
    EXPECT_EQ(BuildHardwareStatisticsForm(), request.body);
    const size_t hash = request.body.find("&hash=");
    ASSERT_NE(std::string::npos, hash);
    const std::string digits = request.body.substr(hash + 6, request.body.find('&', hash + 1) - hash - 6);
    EXPECT_EQ(32u, digits.size());
    EXPECT_EQ(std::string::npos, digits.find_first_not_of("0123456789abcdef"));
    ASSERT_NE(nullptr, GetHardwareStatisticsHolder());
    EXPECT_NE(nullptr, GetHardwareStatisticsHolder()->request);

    // The next start finds the flag.
    SendHardwareStatistics();
    // Whatever the start sent has arrived once no transfer is in flight.
    testwait::Until([] { return GetWebRequestTransfersInFlight() == 0; });
    EXPECT_EQ(1u, m_Server.RequestCount());
}

TEST_F(HardwareStatisticsTest, TheGateSendsNothingAndKeepsTheFlag)
{
    SetBatchmode(true);
    SendHardwareStatistics();
    SetBatchmode(false);
    m_Player->SetSubmitAnalytics(false);
    SendHardwareStatistics();
    EXPECT_EQ("", ReadGlobalPref("StandaloneStatsDone"));
    m_Player->SetSubmitAnalytics(true);
    WriteGlobalPref("StandaloneStatsDone", "yes");
    SendHardwareStatistics();
    // Whatever the start sent has arrived once no transfer is in flight.
    testwait::Until([] { return GetWebRequestTransfersInFlight() == 0; });
    EXPECT_EQ(0u, m_Server.RequestCount());
    EXPECT_EQ(nullptr, GetHardwareStatisticsHolder()->request);
    // Any other text counts as not done.
    WriteGlobalPref("StandaloneStatsDone", "maybe");
    SendHardwareStatistics();
    EXPECT_TRUE(WaitForRequests(1));
}

TEST_F(HardwareStatisticsTest, TheCleanUpTakesTheSenderOutOfTheGraphicsList)
{
    UnregisterHardwareStatistics(nullptr);
    EXPECT_FALSE(GetEngineCallbackLists().initializedPlayerGraphics.IsRegistered(&SendHardwareStatistics));
    EXPECT_EQ(nullptr, GetHardwareStatisticsHolder());
    RegisterHardwareStatistics(nullptr);
}
} // namespace
