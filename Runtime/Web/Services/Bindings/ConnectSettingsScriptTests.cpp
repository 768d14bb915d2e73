// The bindings of area 84 under the real scripting runtime: a script reads a delivered remote
// setting, hears Updated on the main thread, and reaches the connect and ads settings.

#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptClasses/Testing/ScriptClassTestSupport.h"
#include "Runtime/SceneManager/BackgroundWorker/BackgroundWorker.h"
#include "Runtime/SceneManager/Settings/Testing/ProjectSettingsTestFixtures.h"
#include "Runtime/Web/Services/Analytics/AnalyticsSessionService.h"
#include "Runtime/Web/Services/Testing/ConnectTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

void InstallConnectSettingsScriptingBindings();

namespace
{
using namespace ProjectSettingsTestFixtures;

// After the script class environment: the scripts' assembly and the binding area (the domain is
// up, so installing registers at once).
class ConnectSettingsScriptEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (ScriptingTestData::IsChildProcess())
            return;
        MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
        const std::string path = ScriptingTestData::DataFolder() + "/ConnectSettings/ConnectSettingsScripts.dll";
        ASSERT_NE(nullptr, runtime.mono_domain_assembly_open(runtime.mono_domain_get(), path.c_str()));
        InstallConnectSettingsScriptingBindings();
    }
};

testing::Environment* const g_ConnectSettingsScriptEnvironment =
    testing::AddGlobalTestEnvironment(new ConnectSettingsScriptEnvironment());

std::string CallText(const char* method)
{
    ManagedMethodCall call;
    call.InitByFullName("ConnectSettingsScripts.dll", "ZanthTests", "ConnectSettingsCalls", method);
    EXPECT_FALSE(call.method.IsNull()) << method;
    if (call.method.IsNull())
        return "<missing>";
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = call.Invoke(exception);
    EXPECT_EQ(nullptr, exception) << method;
    return result != nullptr ? ScriptingStringToUtf8(static_cast<ScriptingStringPtr>(result)) : std::string();
}

TEST(ConnectSettingsScripts, ADeliveredSettingReachesScriptsAndUpdatedRunsOnTheMainThread)
{
    GetBackgroundWorker().RunMainThreadCallbacks();
    CallText("Subscribe");
    EXPECT_EQ("0 0 False", CallText("Report"));
    GetAnalyticsSessionService().GetSectionRegistry()->Dispatch(std::string("{\"prefs\":{\"a\":1}}"));
    // Nothing runs until the main thread's callback pass.
    EXPECT_EQ("1 0 False", CallText("Report"));
    GetBackgroundWorker().RunMainThreadCallbacks();
    EXPECT_EQ("1 1 True", CallText("Report"));
    DestroyAnalyticsSessionService(nullptr);
}

TEST(ConnectSettingsScripts, TheAdsAndConnectSettingsAnswerScripts)
{
    (void)g_ConnectClassesForTests;
    ZanthConnectSettings* settings = NewManager<ZanthConnectSettings>(g_ZanthConnectSettingsClassRecord);
    ASSERT_NE(nullptr, settings);
    SetGlobalManager(kZanthConnectSettingsSlot, settings);
    {
        LogCapture log;
        EXPECT_EQ("Invalid Game Id", CallText("GameIdOfLinux"));
        EXPECT_TRUE(log.Contains("Error: Trying to get gameId on unsupported platform"));
    }
    EXPECT_EQ("http://127.0.0.1/events False", CallText("EventUrlRoundTrip"));
    EXPECT_STREQ("http://127.0.0.1/events", settings->m_TestEventUrl.c_str());
    SetGlobalManager(kZanthConnectSettingsSlot, nullptr);
    DestroyObjectNow(settings);
    // Without connect settings the getter answers the default.
    EXPECT_EQ("Invalid Game Id", CallText("GameIdOfLinux"));
}
} // namespace
