// The manager in its global slot: one handler per known type, the update list stepped from its
// player-loop position, reference counting across the map and the services; and the event base's
// JSON texts.

#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Serialize/JsonWriter.h"
#include "Runtime/Web/Services/Cloud/CloudEvent.h"
#include "Runtime/Web/Services/Cloud/CloudWebServicesManager.h"
#include "Runtime/Web/Services/Testing/CloudTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace cloudtest;

const bool g_CloudManagerClassRegistered = ObjectTestFixtures::AddTestClassRegistration(&RegisterCloudWebServicesClasses);

class CloudWebServicesManagerTest : public CloudTest
{
protected:
    void SetUp() override
    {
        CloudTest::SetUp();
        SetPlayerLoopHook(CloudWebServicesManager::kUpdatePosition, nullptr);
        m_Manager = static_cast<CloudWebServicesManager*>(
            Object::CreateByFactory(&g_CloudWebServicesManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Manager);
        SetGlobalManager(kCloudWebServicesManagerSlot, m_Manager);
    }
    void TearDown() override
    {
        DestroyManager();
        SetPlayerLoopHook(CloudWebServicesManager::kUpdatePosition, nullptr);
        CloudTest::TearDown();
    }
    void DestroyManager()
    {
        if (m_Manager == nullptr)
            return;
        DestroyObjectNow(m_Manager);
        SetGlobalManager(kCloudWebServicesManagerSlot, nullptr);
        m_Manager = nullptr;
    }
    CloudWebServicesManager* m_Manager = nullptr;
};

TEST_F(CloudWebServicesManagerTest, TheManagerIsClass301InSlot20AndStepsFromPosition9)
{
    EXPECT_EQ(301, m_Manager->GetClassRecord()->classID);
    EXPECT_STREQ("CloudWebServicesManager", m_Manager->GetClassRecord()->className);
    EXPECT_EQ(m_Manager, GetCloudWebServicesManager());
    EXPECT_NE(nullptr, GetPlayerLoopHook(9));
}

TEST_F(CloudWebServicesManagerTest, OneHandlerPerKnownType)
{
    CloudServiceHandler* analytics = m_Manager->GetServiceHandler(kCloudServiceAnalytics);
    ASSERT_NE(nullptr, analytics);
    EXPECT_EQ(analytics, m_Manager->GetServiceHandler(kCloudServiceAnalytics));
    EXPECT_EQ("Analytics", analytics->GetTypeName());
    CloudServiceHandler* editor = m_Manager->GetServiceHandler(kCloudServiceEditor);
    ASSERT_NE(nullptr, editor);
    EXPECT_EQ("Editor", editor->GetTypeName());
    for (int32_t type : {0, 3, 4, -1, 1000})
        EXPECT_EQ(nullptr, m_Manager->GetServiceHandler(type)) << type;
    EXPECT_EQ(2u, m_Manager->GetHandlerCount());
}

TEST_F(CloudWebServicesManagerTest, StartedHandlersAreSteppedAndTheEditorLeavesAfterOneFrame)
{
    CloudServiceHandler* analytics = m_Manager->GetServiceHandler(kCloudServiceAnalytics);
    CloudServiceHandler* editor = m_Manager->GetServiceHandler(kCloudServiceEditor);
    ASSERT_EQ(1, analytics->Start("p", 0));
    ASSERT_EQ(1, editor->Start("p", 0));
    EXPECT_EQ(2u, m_Manager->GetUpdateListSize());
    GetPlayerLoopHook(9)();
    EXPECT_EQ(1u, m_Manager->GetUpdateListSize());
    GetPlayerLoopHook(9)();
    EXPECT_EQ(1u, m_Manager->GetUpdateListSize());
    analytics->Stop();
    EXPECT_EQ(0u, m_Manager->GetUpdateListSize());
}

TEST_F(CloudWebServicesManagerTest, AServiceReferenceOutlivesTheMapAndTheManager)
{
    CloudServiceHandler* analytics = m_Manager->GetServiceHandler(kCloudServiceAnalytics);
    analytics->AddRef();
    ASSERT_EQ(1, analytics->Start("p", 0));
    analytics->Release();
    EXPECT_EQ(analytics, m_Manager->GetServiceHandler(kCloudServiceAnalytics));
    EXPECT_EQ(1, analytics->GetRefCount());

    analytics->AddRef();
    DestroyManager();
    // The map's reference went with the manager; the service's keeps the handler running.
    EXPECT_EQ(1, analytics->GetRefCount());
    EXPECT_TRUE(analytics->IsStarted());
    EXPECT_EQ(1, analytics->WriteFile("values", "still here"));
    analytics->Release();
    EXPECT_EQ("still here", filetest::ReadFileForTest(m_Folder / "Zanth/p/Analytics/values"));
}

TEST_F(CloudWebServicesManagerTest, TheLastReleaseTakesTheHandlerOutOfTheMap)
{
    CloudServiceHandler* analytics = m_Manager->GetServiceHandler(kCloudServiceAnalytics);
    ASSERT_EQ(1, analytics->Start("p", 0));
    analytics->Release();
    EXPECT_EQ(0u, m_Manager->GetHandlerCount());
    EXPECT_EQ(0u, m_Manager->GetUpdateListSize());
    CloudServiceHandler* fresh = m_Manager->GetServiceHandler(kCloudServiceAnalytics);
    ASSERT_NE(nullptr, fresh);
    EXPECT_FALSE(fresh->IsStarted());
}

class AppStartEvent : public CloudEvent
{
public:
    AppStartEvent() : CloudEvent("appStart", 1) {}
    void SerializeFields(JsonWriter& writer) override
    {
        CloudEvent::SerializeFields(writer);
        writer.TransferValue(std::string("x\"y\nz"), "note");
        writer.TransferValue(static_cast<int32_t>(-3), "count");
    }
};

TEST(CloudEventTest, TypeNamesCarryThePrefixAndVersionAndFieldsFollowTs)
{
    struct Case
    {
        uint32_t version;
        const char* prefix;
        uint64_t timestamp;
        const char* text;
    };
    const Case cases[] = {
        {1, "analytics", 1700000000123ull, "{\"type\":\"analytics.appStop.v1\",\"msg\":{\"ts\":1700000000123}}"},
        {12, nullptr, 0, "{\"type\":\"appStop.v12\",\"msg\":{\"ts\":0}}"},
        {0, "analytics", 18446744073709551615ull, "{\"type\":\"appStop\",\"ts\":18446744073709551615}"},
        {1, "a", 9007199254740993ull, "{\"type\":\"a.appStop.v1\",\"msg\":{\"ts\":9007199254740993}}"},
    };
    for (const Case& c : cases)
    {
        CloudEvent event("appStop", 1);
        event.SetTimestamp(c.timestamp);
        QueuedCloudEvent* queued = QueuedCloudEvent::Create("old", 0);
        event.SerializeInto(*queued, c.version, c.prefix);
        EXPECT_EQ(c.text, queued->text);
        queued->Release();
    }
    AppStartEvent derived;
    derived.SetTimestamp(5);
    QueuedCloudEvent* queued = QueuedCloudEvent::Create("", 0);
    derived.SerializeInto(*queued, 1, "analytics");
    EXPECT_EQ("{\"type\":\"analytics.appStart.v1\",\"msg\":{\"ts\":5,\"note\":\"x\\\"y\\nz\",\"count\":-3}}",
              queued->text);
    EXPECT_EQ(std::string::npos, queued->text.find('\n'));
    queued->Release();
}
} // namespace
