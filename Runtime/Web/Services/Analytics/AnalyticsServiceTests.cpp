#include "Runtime/Web/Services/Analytics/AnalyticsService.h"

#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/SceneManager/SceneLoadOperation.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/SceneManager/Settings/Testing/ProjectSettingsTestFixtures.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Web/Services/Analytics/AnalyticsEventRecords.h"
#include "Runtime/Web/Services/Analytics/AnalyticsSessionService.h"
#include "Runtime/Web/Services/Session/PlayerSessionTracker.h"
#include "Runtime/Web/Services/Testing/ConnectTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

using namespace ProjectSettingsTestFixtures;

namespace
{
inline const bool g_AnalyticsManagerClassForTests =
    ObjectTestFixtures::AddTestClassRegistration(&RegisterZanthAnalyticsManagerClass);

std::atomic<uint64_t> g_NowMs{1700000000000ull};
bool AnalyticsTestClock(uint64_t& seconds, uint32_t& microseconds)
{
    seconds = g_NowMs / 1000;
    microseconds = static_cast<uint32_t>(g_NowMs % 1000) * 1000;
    return true;
}

// A service over a fresh session service that is not running, so every event waits in its
// pending list where the test reads it.
class AnalyticsFrontEndTest : public testing::Test
{
protected:
    void SetUp() override
    {
        (void)g_AnalyticsManagerClassForTests;
        g_NowMs = 1700000000000ull;
        SetSessionWallClock(&AnalyticsTestClock);
        DestroyAnalyticsSessionService(nullptr);
        CreateAnalyticsSessionService(nullptr);
        m_Service = ZANTH_NEW(AnalyticsService, kMemCloudService)();
        m_Service->Start();
    }
    void TearDown() override
    {
        if (m_Service != nullptr)
            m_Service->Release();
        DestroyAnalyticsSessionService(nullptr);
        SetSessionWallClock(nullptr);
    }
    CloudSessionService& Core() { return GetAnalyticsSessionService(); }
    size_t Pending() { return Core().GetPendingRecordCount(); }
    std::string Last() { return Core().GetPendingRecordText(Pending() - 1); }
    void Configure(const std::string& text) { Core().GetSectionRegistry()->Dispatch(text); }

    AnalyticsService* m_Service = nullptr;
};

TEST_F(AnalyticsFrontEndTest, TheAnalyticsSectionConvertsEveryValueAndKeepsWhatItLacks)
{
    const AnalyticsConfigValue& config = m_Service->m_Listener.config;
    Configure("{\"analytics\":{\"enabled\":false}}");
    EXPECT_FALSE(config.enabled);
    EXPECT_EQ(kAnalyticsResultAnalyticsDisabled, m_Service->SendCustomEventName("e"));
    EXPECT_EQ(kAnalyticsResultAnalyticsDisabled, m_Service->SetUserId("u"));
    EXPECT_EQ(kAnalyticsResultAnalyticsDisabled, m_Service->SendTransaction("p", 1.0, "EUR"));
    EXPECT_EQ(0u, Pending());
    Configure("{\"analytics\":{\"enabled\":\"TRUE\",\"events\":{\"custom_event\":{\"max_num_of_items\":\"3\"}}}}");
    EXPECT_TRUE(config.enabled);
    EXPECT_EQ(3u, config.max_num_of_items);
    EXPECT_EQ(100u, config.max_name_size);
    EXPECT_EQ(100u, config.max_event_per_hour);
    EXPECT_EQ(500u, config.max_total_items_size);
    Configure("{\"analytics\":{\"events\":{\"custom_event\":{\"max_name_size\":12.9,\"max_event_per_hour\":-1,"
              "\"max_total_items_size\":true}}}}");
    EXPECT_EQ(12u, config.max_name_size);
    EXPECT_EQ(4294967295u, config.max_event_per_hour);
    EXPECT_EQ(0u, config.max_total_items_size);
    // Neither a missing section nor one of the wrong kind changes anything.
    Configure("{\"other\":{\"analytics\":{\"enabled\":false}}}");
    Configure("{\"analytics\":[1]}");
    EXPECT_TRUE(config.enabled);
    EXPECT_EQ(3u, config.max_num_of_items);
    const struct
    {
        const char* value;
        bool enabled;
    } enabledCases[] = {{"true", true}, {"0", false}, {"2", true}, {"\"yes\"", false}, {"null", false}, {"{}", false}};
    for (const auto& entry : enabledCases)
    {
        Configure(std::string("{\"analytics\":{\"enabled\":") + entry.value + "}}");
        EXPECT_EQ(entry.enabled, config.enabled) << entry.value;
    }
}

TEST_F(AnalyticsFrontEndTest, CustomEventLimitsRefuseOnlyWhatExceedsThem)
{
    EXPECT_EQ(kAnalyticsResultOk, m_Service->SendCustomEventName(std::string(100, 'n')));
    EXPECT_EQ(kAnalyticsResultSizeLimitReached, m_Service->SendCustomEventName(std::string(101, 'n')));

    UserCustomEvent ten("ten");
    for (int i = 0; i < 10; ++i)
        ten.AddString(("k" + std::to_string(i)).c_str(), std::string(48, 'v'));
    ASSERT_EQ(500u, ten.GetTotalSize());
    EXPECT_EQ(kAnalyticsResultOk, m_Service->SendCustomEvent(ten));
    UserCustomEvent over("over");
    for (int i = 0; i < 10; ++i)
        over.AddString(("k" + std::to_string(i)).c_str(), std::string(i == 9 ? 49 : 48, 'v'));
    ASSERT_EQ(501u, over.GetTotalSize());
    EXPECT_EQ(kAnalyticsResultSizeLimitReached, m_Service->SendCustomEvent(over));
    UserCustomEvent eleven("eleven");
    for (int i = 0; i < 11; ++i)
        eleven.AddBool(("b" + std::to_string(i)).c_str(), true);
    EXPECT_EQ(kAnalyticsResultTooManyItems, m_Service->SendCustomEvent(eleven));
    // A refused event is not queued; the record stays the caller's and can be sent again.
    EXPECT_EQ(2u, Pending());
    EXPECT_EQ(kAnalyticsResultOk, m_Service->SendCustomEvent(ten));
    EXPECT_EQ(3u, Pending());
}

TEST_F(AnalyticsFrontEndTest, TheHourlyQuotaIsAFixedWindowThatRefusedEventsDoNotCount)
{
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(kAnalyticsResultOk, m_Service->SendCustomEventName("e")) << i;
    EXPECT_EQ(kAnalyticsResultTooManyRequests, m_Service->SendCustomEventName("e"));
    EXPECT_EQ(100u, Core().m_Values->custom_event_count);
    g_NowMs += AnalyticsService::kCustomEventWindowMs - 1;
    EXPECT_EQ(kAnalyticsResultTooManyRequests, m_Service->SendCustomEventName("e"));
    g_NowMs += 1;
    EXPECT_EQ(kAnalyticsResultOk, m_Service->SendCustomEventName("e"));
    EXPECT_EQ(1u, Core().m_Values->custom_event_count);
    EXPECT_EQ(g_NowMs.load(), Core().m_Values->custom_event_time);

    // With a quota of 0 the first event of each window still goes.
    Configure("{\"analytics\":{\"events\":{\"custom_event\":{\"max_event_per_hour\":0}}}}");
    g_NowMs += AnalyticsService::kCustomEventWindowMs;
    EXPECT_EQ(kAnalyticsResultOk, m_Service->SendCustomEventName("e"));
    EXPECT_EQ(kAnalyticsResultTooManyRequests, m_Service->SendCustomEventName("e"));
    // A clock that went back opens a new window.
    g_NowMs -= 5000;
    EXPECT_EQ(kAnalyticsResultOk, m_Service->SendCustomEventName("e"));
}

TEST_F(AnalyticsFrontEndTest, SendersFillTheirRecordsAndRefuseMissingTransactionTexts)
{
    for (int gender : {2, -1, 7})
    {
        EXPECT_EQ(kAnalyticsResultOk, m_Service->SetUserGender(gender));
        EXPECT_NE(std::string::npos, Last().find("\"sex\":\"U\"")) << gender;
    }
    m_Service->SetUserGender(1);
    EXPECT_NE(std::string::npos, Last().find("\"sex\":\"F\""));
    EXPECT_EQ(kAnalyticsResultOk, m_Service->SetUserId(""));
    EXPECT_EQ(std::string::npos, Last().find("custom_userid"));
    EXPECT_NE(std::string::npos, Last().find("\"type\":\"userInfo\""));
    const size_t before = Pending();
    EXPECT_EQ(kAnalyticsResultInvalidData, m_Service->SendTransaction("sword", 2.0, ""));
    EXPECT_EQ(kAnalyticsResultInvalidData, m_Service->SendTransaction("", 2.0, "EUR"));
    EXPECT_EQ(before, Pending());
    EXPECT_EQ(kAnalyticsResultOk, m_Service->SendTransactionWithReceipt("sword", 2.0, "EUR", "r", "", true));
    EXPECT_NE(std::string::npos, Last().find("\"iap_service\":true,\"receipt\":{\"data\":\"r\"}"));
    // The queued kind is the session service's, not the record's: userInfo joins no group of its own.
    int32_t kind = -1;
    Core().GetPendingRecordText(0, &kind);
    EXPECT_EQ(0, kind);
    EXPECT_GE(NewRandomId64(), 0);
}

TEST_F(AnalyticsFrontEndTest, SceneLoadsOfTheBuildListAndTheirDurationsAreReported)
{
    BuildSettings* build = NewManager<BuildSettings>(g_BuildSettingsClassRecord);
    ASSERT_NE(nullptr, build);
    for (int i = 0; i < 5; ++i)
        build->scenes.push_back(InlineString("Assets/S.zanth", 14, kMemSerialization));
    SetGlobalManager(kBuildSettingsSlot, build);
    RuntimeSceneManager scenes;
    SetRuntimeSceneManager(&scenes);
    RuntimeScene* scene = scenes.CreateScene();
    scene->name = InlineString("Level3", 6, kMemSerialization);
    scene->buildIndex = 3;
    GetEngineCallbackLists().sceneLoaded.Invoke(scene->handle, nullptr, 0);
    ASSERT_EQ(1u, Pending());
    EXPECT_NE(std::string::npos, Last().find("\"name\":\"zanth.sceneLoad\",\"custom_params\":{\"level_name\":\"Level3\","
                                             "\"level_num\":3,\"total_levels\":5}"))
        << Last();
    scene->buildIndex = -1;
    GetEngineCallbackLists().sceneLoaded.Invoke(scene->handle, nullptr, 0);
    GetEngineCallbackLists().sceneLoaded.Invoke(scene->handle + 1000, nullptr, 0);
    EXPECT_EQ(1u, Pending());

    GetSceneLoadTimingCallbacks().Invoke(1.5f, 0.0f, 2.25f, 3.75f, "LoadSceneAsync");
    ASSERT_EQ(2u, Pending());
    EXPECT_NE(std::string::npos, Last().find("\"scene_name\":\"LoadSceneAsync\",\"background_time\":1500000,"
                                             "\"integrate_time\":0,\"ts_integrate_time\":2250000,"
                                             "\"total_time\":3750000"))
        << Last();
    // A disabled service reports no scene.
    Configure("{\"analytics\":{\"enabled\":0}}");
    scene->buildIndex = 3;
    GetEngineCallbackLists().sceneLoaded.Invoke(scene->handle, nullptr, 0);
    GetSceneLoadTimingCallbacks().Invoke(1.0f, 1.0f, 1.0f, 1.0f, "x");
    EXPECT_EQ(2u, Pending());
    // Releasing the service takes its hooks out.
    m_Service->Release();
    m_Service = nullptr;
    Configure("{\"analytics\":{\"enabled\":1}}");
    GetEngineCallbackLists().sceneLoaded.Invoke(scene->handle, nullptr, 0);
    EXPECT_EQ(2u, Pending());
    // The scene records go with their manager, as at the player's clean-up.
    for (RuntimeScene* loaded : scenes.GetLoadedScenes())
    {
        scenes.DestroySceneManagers(*loaded);
        loaded->Release();
    }
    scenes.GetLoadedScenes().clear();
    SetRuntimeSceneManager(nullptr);
    SetGlobalManager(kBuildSettingsSlot, nullptr);
    DestroyObjectNow(build);
}

TEST_F(AnalyticsFrontEndTest, TheManagerMakesOneServiceAtTheFirstSessionStartAndItOutlivesTheManager)
{
    ZanthAnalyticsManager* manager = NewManager<ZanthAnalyticsManager>(g_ZanthAnalyticsManagerClassRecord);
    ASSERT_NE(nullptr, manager);
    CallbackList<int, uint64_t, uint64_t, bool, bool>& sessions = GetEngineCallbackLists().analyticsSessionChanged;
    for (int state : {kPlayerSessionPaused, kPlayerSessionResumed, kPlayerSessionStopped})
        sessions.Invoke(state, 1, 0, false, false);
    EXPECT_EQ(nullptr, manager->GetServiceIfCreated());
    sessions.Invoke(kPlayerSessionStarted, 1, 0, false, false);
    AnalyticsService* service = manager->GetServiceIfCreated();
    ASSERT_NE(nullptr, service);
    sessions.Invoke(kPlayerSessionStarted, 2, 0, false, false);
    EXPECT_EQ(service, manager->GetServiceIfCreated());
    EXPECT_TRUE(service->IsStarted());
    service->AddRef();
    DestroyObjectNow(manager);
    EXPECT_FALSE(GetEngineCallbackLists().analyticsSessionChanged.IsRegistered(&ZanthAnalyticsManager::OnSessionStateChanged,
                                                                              manager));
    EXPECT_EQ(1, service->GetReferenceCount());
    EXPECT_TRUE(service->IsStarted());
    service->Release();
}
} // namespace
