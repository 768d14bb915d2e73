#include "Runtime/Web/Services/Connect/ConfigSectionRegistry.h"

#include "Runtime/SceneManager/BackgroundWorker/BackgroundWorker.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct Recorder
{
    std::string calls;
};

void RecordCall(void* recorder, const char* sectionName, const JsonValue& root)
{
    EXPECT_TRUE(root.IsObject());
    static_cast<Recorder*>(recorder)->calls += std::string(sectionName) + ";";
}

void RecordSecond(void* recorder, const char* sectionName, const JsonValue&)
{
    static_cast<Recorder*>(recorder)->calls += std::string("2:") + sectionName + ";";
}

class ScopedRegistry
{
public:
    ScopedRegistry() : registry(ConfigSectionRegistry::Create()) {}
    ~ScopedRegistry() { registry->Release(); }
    ConfigSectionRegistry* registry;
};

TEST(ConfigSectionRegistry, SectionsRunInByteOrderAndHandlersInRegistrationOrder)
{
    ScopedRegistry scoped;
    Recorder recorder;
    for (const char* name : {"prefs", "connect", "b", "analytics", "ab", "missing"})
        scoped.registry->GetList(name).Register(&RecordCall, &recorder);
    scoped.registry->GetList("connect").Register(&RecordSecond, &recorder);
    scoped.registry->GetList("empty");
    scoped.registry->Dispatch(std::string(
        "{\"prefs\":{},\"b\":1,\"connect\":null,\"ab\":[],\"analytics\":{},\"empty\":{},\"other\":2}"));
    EXPECT_EQ("ab;analytics;b;connect;2:connect;prefs;", recorder.calls);
}

TEST(ConfigSectionRegistry, TextsThatAreNoObjectCallNothing)
{
    ScopedRegistry scoped;
    Recorder recorder;
    scoped.registry->GetList("a").Register(&RecordCall, &recorder);
    for (const char* text : {"", "[{\"a\":1}]", "{\"a\":", "\"a\"", "null"})
        scoped.registry->Dispatch(std::string(text));
    EXPECT_EQ("", recorder.calls);
}

TEST(ConfigSectionRegistry, TheLastReleaseFreesTheRegistry)
{
    ConfigSectionRegistry* registry = ConfigSectionRegistry::Create();
    EXPECT_EQ(1, registry->GetReferenceCount());
    registry->Retain();
    registry->Release();
    EXPECT_EQ(1, registry->GetReferenceCount());
    registry->Release();
}

class RemoteSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Store.Register(m_Scoped.registry);
        m_QueuedBefore = GetBackgroundWorker().GetQueuedMainThreadCallbackCount();
    }
    void TearDown() override { m_Store.Unregister(m_Scoped.registry); }
    size_t QueuedUpdates() { return GetBackgroundWorker().GetQueuedMainThreadCallbackCount() - m_QueuedBefore; }

    ScopedRegistry m_Scoped;
    RemoteSettingsStore m_Store;
    size_t m_QueuedBefore = 0;
};

TEST_F(RemoteSettingsTest, PrefsValuesAnswerTheirOwnGetterAndDefaultsOtherwise)
{
    m_Scoped.registry->Dispatch(std::string(
        "{\"prefs\":{\"a\":1,\"b\":2.5,\"c\":true,\"d\":\"x\",\"e\":null,\"f\":5000000000,\"a\":9}}"));
    EXPECT_EQ(1, m_Store.GetInt("a", 0));
    EXPECT_FLOAT_EQ(2.5f, m_Store.GetFloat("b", 0.0f));
    EXPECT_TRUE(m_Store.GetBool("c", false));
    EXPECT_EQ("x", m_Store.GetString("d", ""));
    EXPECT_EQ(7, m_Store.GetInt("b", 7));
    EXPECT_EQ("dflt", m_Store.GetString("a", "dflt"));
    // Keys without a usable value type exist but answer no getter.
    EXPECT_TRUE(m_Store.HasKey("e") && m_Store.HasKey("f"));
    EXPECT_EQ(3, m_Store.GetInt("f", 3));
    EXPECT_FALSE(m_Store.HasKey("zz"));
    EXPECT_EQ(1u, QueuedUpdates());
}

TEST_F(RemoteSettingsTest, AnAnswerWithoutPrefsKeepsTheValuesAndAnEmptyOneEmptiesThem)
{
    m_Scoped.registry->Dispatch(std::string("{\"prefs\":{\"a\":1}}"));
    m_Scoped.registry->Dispatch(std::string("{\"connect\":{}}"));
    m_Store.Update(JsonValue(5));
    EXPECT_EQ(1, m_Store.GetInt("a", 0));
    EXPECT_EQ(1u, QueuedUpdates());
    JsonDocument notAnObject;
    notAnObject.Parse<kJsonParseFlags>("{\"prefs\":[1]}");
    m_Store.Update(notAnObject);
    EXPECT_EQ(1, m_Store.GetInt("a", 0));
    EXPECT_EQ(1u, QueuedUpdates());
    m_Scoped.registry->Dispatch(std::string("{\"prefs\":{}}"));
    EXPECT_FALSE(m_Store.HasKey("a"));
    EXPECT_EQ(2u, QueuedUpdates());
}

TEST_F(RemoteSettingsTest, RegisteringTwiceAddsOneHandlerAndUnregisteringRemovesIt)
{
    m_Store.Register(m_Scoped.registry);
    m_Store.Register(nullptr);
    EXPECT_EQ(1u, m_Scoped.registry->GetList("prefs").GetCount());
    m_Store.Unregister(m_Scoped.registry);
    EXPECT_FALSE(m_Store.IsRegistered());
    EXPECT_EQ(0u, m_Scoped.registry->GetList("prefs").GetCount());
    m_Scoped.registry->Dispatch(std::string("{\"prefs\":{\"a\":1}}"));
    EXPECT_FALSE(m_Store.HasKey("a"));
}
} // namespace
