// The bindings of areas 84 and 82 under the real scripting runtime: a script reads a delivered
// remote setting, hears Updated on the main thread, reaches the connect and ads settings, and sends
// analytics through a handler.

#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptClasses/Testing/ScriptClassTestSupport.h"
#include "Runtime/SceneManager/BackgroundWorker/BackgroundWorker.h"
#include "Runtime/SceneManager/Settings/Testing/ProjectSettingsTestFixtures.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Web/Services/Analytics/AnalyticsService.h"
#include "Runtime/Web/Services/Analytics/AnalyticsSessionService.h"
#include "Runtime/Web/Services/Reports/CrashReporter.h"
#include "Runtime/Web/Services/Testing/CloudTestSupport.h"
#include "Runtime/Web/Services/Testing/ConnectTestSupport.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/LogCapture.h"
#include "Tools/Testing/TestEnvironments.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

void InstallConnectSettingsScriptingBindings();
void InstallAnalyticsScriptingBindings();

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
        InstallAnalyticsScriptingBindings();
    }
};

ZANTH_TEST_ENVIRONMENT(ConnectSettingsScriptEnvironment);

std::string CallText(const char* method, const char* className = "ConnectSettingsCalls")
{
    ManagedMethodCall call;
    call.InitByFullName("ConnectSettingsScripts.dll", "ZanthTests", className, method);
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
    EXPECT_EQ("True False", CallText("BoolDefaults"));
    DestroyAnalyticsSessionService(nullptr);
}

TEST(ConnectSettingsScripts, TheAdsAndConnectSettingsAnswerScripts)
{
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
inline const bool g_AnalyticsManagerClassForScripts =
    ObjectTestFixtures::AddTestClassRegistration(&RegisterZanthAnalyticsManagerClass);

TEST(AnalyticsScripts, ACustomEventFromAScriptIsQueuedWithItsParameters)
{
    (void)g_AnalyticsManagerClassForScripts;
    DestroyAnalyticsSessionService(nullptr);
    ZanthAnalyticsManager* manager = NewManager<ZanthAnalyticsManager>(g_ZanthAnalyticsManagerClassRecord);
    ASSERT_NE(nullptr, manager);
    SetGlobalManager(kZanthAnalyticsManagerSlot, manager);
    EXPECT_EQ("0 False", CallText("SendScore", "AnalyticsCalls"));
    CloudSessionService& core = GetAnalyticsSessionService();
    ASSERT_EQ(1u, core.GetPendingRecordCount());
    EXPECT_NE(std::string::npos,
              core.GetPendingRecordText(0).find("\"name\":\"score\",\"custom_params\":{\"x\":1,\"hello\":\"abc\"}"))
        << core.GetPendingRecordText(0);

    EXPECT_EQ("0", CallText("WidenedValues", "AnalyticsCalls"));
    ASSERT_EQ(2u, core.GetPendingRecordCount());
    EXPECT_NE(std::string::npos,
              core.GetPendingRecordText(1).find("{\"sb\":-1,\"b\":255,\"c\":65,\"s\":-2,\"us\":65535,"
                                                "\"l\":18446744073709551615,\"ul\":18446744073709551615,"
                                                "\"t\":true,\"d\":0.25}"))
        << core.GetPendingRecordText(1);

    EXPECT_EQ("0 0", CallText("Transactions", "AnalyticsCalls"));
    ASSERT_EQ(4u, core.GetPendingRecordCount());
    EXPECT_NE(std::string::npos, core.GetPendingRecordText(2).find("\"iap_service\":true")) << core.GetPendingRecordText(2);
    EXPECT_NE(std::string::npos, core.GetPendingRecordText(3).find("\"iap_service\":false")) << core.GetPendingRecordText(3);

    // A bound handler: the argument checks, an empty currency, a queued name and no dispatcher yet.
    EXPECT_EQ("userId is null|customEventName is null|productId is null|currency is null|none|"
              "UserCustomEvent is null|UserCustomEvent is null|UserCustomEvent has already been destroyed|6|0|1",
              CallText("NullChecks", "AnalyticsCalls"));
    // The handlers released their references; the manager's keeps the service.
    ASSERT_NE(nullptr, manager->GetServiceIfCreated());
    EXPECT_EQ(1, manager->GetServiceIfCreated()->GetReferenceCount());
    SetGlobalManager(kZanthAnalyticsManagerSlot, nullptr);
    DestroyObjectNow(manager);

    // Without a manager the handler stays unbound: the checks still raise, the senders answer 1.
    EXPECT_EQ("userId is null|customEventName is null|productId is null|currency is null|none|"
              "UserCustomEvent is null|UserCustomEvent is null|UserCustomEvent has already been destroyed|1|1|1",
              CallText("NullChecks", "AnalyticsCalls"));
    DestroyAnalyticsSessionService(nullptr);
}
TEST(CrashReportScripts, AScriptThrowingTheSameExceptionThricePostsCounterOneThenTwoAtQuit)
{
    webtest::LocalHttpServer server([](const webtest::HttpRequestRecord&) { return webtest::Reply(200, "ok"); });
    ASSERT_TRUE(server.IsListening());
    CrashReporter reporter(server.Url("/reports"), "P");
    for (int i = 0; i < 3; ++i)
    {
        ManagedMethodCall call;
        call.InitByFullName("ConnectSettingsScripts.dll", "ZanthTests", "AnalyticsCalls", "ThrowTheSameFailure");
        ASSERT_FALSE(call.method.IsNull());
        ScriptingObjectPtr exception = nullptr;
        call.Invoke(exception);
        EXPECT_NE(nullptr, exception);
    }
    auto waitFor = [&server](size_t count) {
        testwait::Until([&] { return server.RequestCount() >= count; });
        return server.RequestCount() >= count;
    };
    ASSERT_TRUE(waitFor(1));
    const std::string first = server.Requests()[0].body;
    EXPECT_NE(std::string::npos, first.find("\"message\":\"InvalidOperationException: the same failure\"")) << first;
    EXPECT_NE(std::string::npos, first.find("\"counter\":1}"));
    // The quit flushes the repeats.
    GetEngineCallbackLists().applicationQuit.Invoke();
    ASSERT_TRUE(waitFor(2));
    EXPECT_NE(std::string::npos, server.Requests()[1].body.find("\"counter\":2}")) << server.Requests()[1].body;
    reporter.Stop();
    testwait::Until([&] { return GetWebRequestTransfersInFlight() == 0; });
    EXPECT_EQ(2u, server.RequestCount());
}
} // namespace
