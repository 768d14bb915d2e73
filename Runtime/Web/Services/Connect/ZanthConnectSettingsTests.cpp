#include "Runtime/Web/Services/Connect/ZanthConnectSettings.h"

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Platform/Linux/PlayerPrefs.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/SceneManager/Settings/Testing/ProjectSettingsTestFixtures.h"
#include "Runtime/Files/Testing/FileTestSupport.h"
#include "Runtime/Web/Services/Cloud/CloudServiceHandler.h"
#include "Tools/Testing/LogCapture.h"

#include "Runtime/Web/Services/Testing/ConnectTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace ProjectSettingsTestFixtures;

namespace
{
std::string& TestDataFolder()
{
    static std::string* folder = new std::string();
    return *folder;
}
std::string TestDataFolderQuery()
{
    return TestDataFolder();
}
std::string NoFolder()
{
    return std::string();
}

// The stored bytes as the layout table spells them, built field by field.
class StoredBytes
{
public:
    StoredBytes& Bool(bool value)
    {
        bytes.push_back(value ? 1 : 0);
        return *this;
    }
    StoredBytes& Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
    StoredBytes& UInt(uint32_t value)
    {
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), raw, raw + 4);
        return *this;
    }
    StoredBytes& Text(const char* text)
    {
        UInt(static_cast<uint32_t>(strlen(text)));
        bytes.insert(bytes.end(), text, text + strlen(text));
        return Align();
    }
    std::vector<uint8_t> bytes;
};

class ZanthConnectSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Settings = NewManager<ZanthConnectSettings>(g_ZanthConnectSettingsClassRecord);
        ASSERT_NE(nullptr, m_Settings);
        PlayerPrefs::DeleteAll();
        TestDataFolder() = m_Folder.Path();
        SetCloudServiceFolderFunctions(CloudServiceFolderFunctions{&TestDataFolderQuery, &NoFolder});
    }
    void TearDown() override
    {
        DestroyObjectNow(m_Settings);
        SetPreferencesFolderQuery(nullptr);
        SetCloudServiceFolderFunctions(CloudServiceFolderFunctions{nullptr, nullptr});
        PlayerPrefs::DeleteAll();
    }

    ZanthConnectSettings* m_Settings = nullptr;
    filetest::TemporaryFolder m_Folder;
};

TEST_F(ZanthConnectSettingsTest, ANewObjectHoldsTheDefaultsAndOwnsItsFourRecordsInOrder)
{
    EXPECT_FALSE(m_Settings->m_Enabled);
    EXPECT_FALSE(m_Settings->m_TestMode);
    EXPECT_TRUE(m_Settings->m_ZanthAnalyticsSettings.m_InitializeOnStartup);
    EXPECT_TRUE(m_Settings->m_ZanthAdsSettings.m_InitializeOnStartup);
    EXPECT_EQ(0xFFFFFFFFu, m_Settings->m_ZanthAdsSettings.m_EnabledPlatforms);
    EXPECT_TRUE(m_Settings->m_TestEventUrl.empty() && m_Settings->m_TestConfigUrl.empty());
    EXPECT_TRUE(m_Settings->m_CrashReportingSettings.m_EventUrl.empty());
    ASSERT_EQ(4, m_Settings->m_ServiceSettingsCount);
    const ConnectServiceSettings* expected[] = {&m_Settings->m_CrashReportingSettings,
                                                &m_Settings->m_ZanthPurchasingSettings,
                                                &m_Settings->m_ZanthAnalyticsSettings, &m_Settings->m_ZanthAdsSettings};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expected[i], m_Settings->m_ServiceSettings[i]) << i;
        EXPECT_EQ(m_Settings, m_Settings->m_ServiceSettings[i]->m_Owner) << i;
    }
}

TEST_F(ZanthConnectSettingsTest, ResetKeepsEveryUrlButEmptiesTheGameIds)
{
    m_Settings->m_Enabled = true;
    m_Settings->m_TestMode = true;
    m_Settings->SetTestEventUrl("http://events");
    m_Settings->SetTestConfigUrl("http://config");
    m_Settings->m_CrashReportingSettings.m_EventUrl = "http://crash";
    m_Settings->m_CrashReportingSettings.m_Enabled = true;
    m_Settings->m_ZanthPurchasingSettings.m_TestMode = true;
    ZanthAnalyticsSettings& analytics = m_Settings->m_ZanthAnalyticsSettings;
    analytics.m_Enabled = true;
    analytics.m_InitializeOnStartup = false;
    analytics.m_TestEventUrl = "http://a-events";
    analytics.m_TestConfigUrl = "http://a-config";
    ZanthAdsSettings& ads = m_Settings->m_ZanthAdsSettings;
    ads.m_EnabledPlatforms = 5;
    ads.m_TestMode = true;
    ads.SetGameId(8, "ios");
    ads.SetGameId(11, "android");

    m_Settings->ResetToDefaults();

    EXPECT_FALSE(m_Settings->m_Enabled || m_Settings->m_TestMode);
    EXPECT_STREQ("http://events", m_Settings->m_TestEventUrl.c_str());
    EXPECT_STREQ("http://config", m_Settings->m_TestConfigUrl.c_str());
    EXPECT_STREQ("http://crash", m_Settings->m_CrashReportingSettings.m_EventUrl.c_str());
    EXPECT_FALSE(m_Settings->m_CrashReportingSettings.m_Enabled);
    EXPECT_FALSE(m_Settings->m_ZanthPurchasingSettings.m_TestMode);
    EXPECT_FALSE(analytics.m_Enabled);
    EXPECT_TRUE(analytics.m_InitializeOnStartup);
    EXPECT_STREQ("http://a-events", analytics.m_TestEventUrl.c_str());
    EXPECT_STREQ("http://a-config", analytics.m_TestConfigUrl.c_str());
    EXPECT_EQ(0xFFFFFFFFu, ads.m_EnabledPlatforms);
    EXPECT_FALSE(ads.m_TestMode);
    EXPECT_TRUE(ads.m_IosGameId.empty() && ads.m_AndroidGameId.empty());
}

TEST_F(ZanthConnectSettingsTest, StreamedDataFollowsTheStoredLayout)
{
    m_Settings->m_Enabled = true;
    m_Settings->SetTestEventUrl("ev");
    m_Settings->SetTestConfigUrl("cfg12");
    m_Settings->m_CrashReportingSettings.m_EventUrl = "crash";
    m_Settings->m_CrashReportingSettings.m_Enabled = true;
    m_Settings->m_ZanthPurchasingSettings.m_TestMode = true;
    m_Settings->m_ZanthAnalyticsSettings.m_TestConfigUrl = "ac";
    m_Settings->m_ZanthAdsSettings.m_TestMode = true;
    m_Settings->m_ZanthAdsSettings.m_EnabledPlatforms = 0x900;
    m_Settings->m_ZanthAdsSettings.SetGameId(11, "game");

    StoredBytes expected;
    expected.Bool(true).Bool(false).Align().Text("ev").Text("cfg12");
    // Crash reporting: the URL before the flag.
    expected.Text("crash").Bool(true).Align();
    expected.Bool(false).Bool(true).Align();
    expected.Bool(false).Bool(true).Bool(false).Align().Text("").Text("ac");
    // Ads: the three flags before the platform bits.
    expected.Bool(false).Bool(true).Bool(true).Align().UInt(0x900).Text("").Text("game");

    const dynamic_array<uint8_t> written = WrittenBytesOf(*m_Settings);
    EXPECT_EQ(expected.bytes, std::vector<uint8_t>(written.begin(), written.end()));
}

TEST_F(ZanthConnectSettingsTest, EveryFieldRoundTripsThroughBothByteOrders)
{
    m_Settings->m_TestMode = true;
    m_Settings->SetTestEventUrl("http://127.0.0.1/events");
    m_Settings->m_ZanthAnalyticsSettings.m_TestEventUrl = "x";
    m_Settings->m_ZanthAdsSettings.m_EnabledPlatforms = 0x12345678;
    m_Settings->m_ZanthAdsSettings.SetGameId(8, "ios-id");
    for (bool swapped : {false, true})
    {
        ZanthConnectSettings* read = NewManager<ZanthConnectSettings>(g_ZanthConnectSettingsClassRecord);
        ASSERT_TRUE(RoundTripThroughMemory(*m_Settings, *read, swapped)) << swapped;
        EXPECT_TRUE(read->m_TestMode);
        EXPECT_STREQ("http://127.0.0.1/events", read->m_TestEventUrl.c_str());
        EXPECT_STREQ("x", read->m_ZanthAnalyticsSettings.m_TestEventUrl.c_str());
        EXPECT_EQ(0x12345678u, read->m_ZanthAdsSettings.m_EnabledPlatforms);
        EXPECT_STREQ("ios-id", read->m_ZanthAdsSettings.m_IosGameId.c_str());
        DestroyObjectNow(read);
    }
}

TEST_F(ZanthConnectSettingsTest, TheGeneratedTypeTreeIsTheStoredForm)
{
    ExpectedTree expected;
    expected.Row(0, "Base", "ZanthConnectSettings", -1, 0x8000);
    expected.Row(1, "m_Enabled", "bool", 1).Row(1, "m_TestMode", "bool", 1, 0x4000);
    expected.String(1, "m_TestEventUrl").String(1, "m_TestConfigUrl", 0x4000);
    expected.Row(1, "CrashReportingSettings", "CrashReportingSettings", -1, 0x8000)
        .String(2, "m_EventUrl")
        .Row(2, "m_Enabled", "bool", 1, 0x4000);
    expected.Row(1, "ZanthPurchasingSettings", "ZanthPurchasingSettings", 2, 0x8000)
        .Row(2, "m_Enabled", "bool", 1)
        .Row(2, "m_TestMode", "bool", 1, 0x4000);
    expected.Row(1, "ZanthAnalyticsSettings", "ZanthAnalyticsSettings", -1, 0x8000)
        .Row(2, "m_Enabled", "bool", 1)
        .Row(2, "m_InitializeOnStartup", "bool", 1)
        .Row(2, "m_TestMode", "bool", 1, 0x4000)
        .String(2, "m_TestEventUrl")
        .String(2, "m_TestConfigUrl", 0x4000);
    expected.Row(1, "ZanthAdsSettings", "ZanthAdsSettings", -1, 0x8000)
        .Row(2, "m_Enabled", "bool", 1)
        .Row(2, "m_InitializeOnStartup", "bool", 1)
        .Row(2, "m_TestMode", "bool", 1, 0x4000)
        .Row(2, "m_EnabledPlatforms", "unsigned int", 4)
        .String(2, "m_IosGameId")
        .String(2, "m_AndroidGameId");
    EXPECT_EQ(expected.rows, GeneratedRowsOf(*m_Settings));
}

TEST_F(ZanthConnectSettingsTest, AdsPlatformsAreBitsAndOnlyTwoPlatformsHaveGameIds)
{
    ZanthAdsSettings& ads = m_Settings->m_ZanthAdsSettings;
    ads.SetPlatformEnabled(11, false);
    EXPECT_FALSE(ads.IsPlatformEnabled(11));
    EXPECT_FALSE(ads.IsPlatformEnabled(43));
    EXPECT_TRUE(ads.IsPlatformEnabled(12));
    EXPECT_EQ(0xFFFFF7FFu, ads.m_EnabledPlatforms);
    ads.SetGameId(8, "i");
    ads.SetGameId(11, "a");
    EXPECT_EQ("i", ads.GetGameId(8));
    EXPECT_EQ("a", ads.GetGameId(11));
    LogCapture log;
    EXPECT_EQ("Invalid Game Id", ads.GetGameId(13));
    ads.SetGameId(13, "linux");
    EXPECT_EQ("i", ads.GetGameId(8));
    EXPECT_EQ("a", ads.GetGameId(11));
    EXPECT_EQ(1, log.Count("Error: Trying to get gameId on unsupported platform"));
    EXPECT_EQ(1, log.Count("Error: Trying to set gameId on unsupported platform"));
}

TEST_F(ZanthConnectSettingsTest, AnAllZeroCloudUserIdIsReplacedStoredAndWrittenOnce)
{
    filetest::TemporaryFolder prefsFolder;
    static std::string* prefsPath = new std::string();
    *prefsPath = prefsFolder.Path();
    SetPreferencesFolderQuery([] { return *prefsPath; });
    PlayerPrefs::SetString("zanth.cloud_userid", "00000000000000000000000000000000");

    const std::string id = m_Settings->GetCloudUserId();
    ASSERT_EQ(32u, id.size());
    EXPECT_EQ(std::string::npos, id.find_first_not_of("0123456789abcdef"));
    EXPECT_NE("00000000000000000000000000000000", id);
    EXPECT_EQ(id, PlayerPrefs::GetString("zanth.cloud_userid"));
    struct stat written;
    ASSERT_EQ(0, stat((*prefsPath + "/prefs").c_str(), &written));

    // Resolved once: a changed preference is not read again.
    PlayerPrefs::SetString("zanth.cloud_userid", "other");
    EXPECT_EQ(id, m_Settings->GetCloudUserId());
}

TEST_F(ZanthConnectSettingsTest, AnyOtherStoredIdIsTakenAsItStands)
{
    PlayerPrefs::SetString("zanth.cloud_userid", "not a guid");
    EXPECT_EQ("not a guid", m_Settings->GetCloudUserId());
}

TEST_F(ZanthConnectSettingsTest, WithoutAStoredIdAnEarlierVersionsIdIsTakenAndStored)
{
    PlayerSettings* player = NewManager<PlayerSettings>(g_PlayerSettingsClassRecord);
    ASSERT_NE(nullptr, player);
    player->cloudProjectId = "P";
    SetGlobalManager(kPlayerSettingsSlot, player);
    ASSERT_EQ(0, system(("mkdir -p " + m_Folder.Path() + "/Zanth/P/Cloud/Analytics").c_str()));
    ASSERT_TRUE(filetest::WriteFileForTest(m_Folder.Path() + "/Zanth/P/Cloud/Analytics/values",
                                           "{\"userid\":\"legacy-id\",\"x\":1}"));

    EXPECT_EQ("legacy-id", m_Settings->GetCloudUserId());
    EXPECT_EQ("legacy-id", PlayerPrefs::GetString("zanth.cloud_userid"));
    SetGlobalManager(kPlayerSettingsSlot, nullptr);
    DestroyObjectNow(player);
}
} // namespace
