#include "Runtime/Web/Services/Analytics/AnalyticsValues.h"
#include "Runtime/Web/Services/Analytics/CommonHeader.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Files/Testing/FileTestSupport.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/SceneManager/Settings/Testing/ProjectSettingsTestFixtures.h"
#include "Runtime/Web/Services/Cloud/CloudServiceHandler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace ProjectSettingsTestFixtures;

namespace
{
TEST(CommonHeader, ADefaultHeaderWritesOnlyTheSixAlwaysMembersInOrder)
{
    std::string text = "old";
    CommonHeader().ToJson(text);
    EXPECT_EQ("{\"appid\":\"\",\"userid\":\"\",\"sessionid\":0,\"platform\":\"\",\"platformid\":0,\"sdk_ver\":\"\"}",
              text);
}

TEST(CommonHeader, OptionalMembersFollowInTheirOrderAndDebugDeviceOnlyWhenSet)
{
    CommonHeader header;
    header.appid = "local.abc";
    header.userid = "u";
    header.sessionid = 0x123456789ABCull;
    header.sdk_ver = "u5.5.2xf1Linux";
    header.platform = "LinuxPlayer";
    header.platformid = 13;
    header.deviceid = "dev";
    header.localprojectid = "abc";
    header.license_hash = "h";
    std::string text;
    header.ToJson(text);
    EXPECT_EQ("{\"appid\":\"local.abc\",\"userid\":\"u\",\"sessionid\":20015998343868,\"platform\":\"LinuxPlayer\","
              "\"platformid\":13,\"sdk_ver\":\"u5.5.2xf1Linux\",\"localprojectid\":\"abc\",\"deviceid\":\"dev\","
              "\"license_hash\":\"h\"}",
              text);
    header.debug_device = true;
    header.ToJson(text);
    EXPECT_NE(std::string::npos, text.find("\"sdk_ver\":\"u5.5.2xf1Linux\",\"debug_device\":true,\"localprojectid\""));
}

TEST(AnalyticsValues, AFreshRecordWritesEveryMemberInOrder)
{
    std::string text;
    AnalyticsSessionValues().ToJsonString(text);
    EXPECT_EQ("{\"config_etag\":\"\",\"app_info_hash\":0,\"app_installed\":false,\"engine_ver\":\"\",\"app_ver\":\"\","
              "\"custom_event_time\":0,\"custom_event_count\":0}",
              text);
}

TEST(AnalyticsValues, ReadingChangesOnlyTheMembersPresentAndRoundTrips)
{
    AnalyticsSessionValues values;
    values.config_etag = "\"e1\"";
    values.engine_ver = "5.5";
    EXPECT_TRUE(values.FromJsonString("{\"app_installed\":true}"));
    EXPECT_TRUE(values.app_installed);
    EXPECT_EQ("\"e1\"", values.config_etag);
    EXPECT_EQ("5.5", values.engine_ver);
    EXPECT_FALSE(values.FromJsonString(""));
    EXPECT_TRUE(values.FromJsonString("{not json"));
    EXPECT_TRUE(values.app_installed);

    values.app_info_hash = 4000000000u;
    values.custom_event_time = 1700000000123ull;
    values.custom_event_count = 12;
    std::string text;
    values.ToJsonString(text);
    AnalyticsSessionValues read;
    ASSERT_TRUE(read.FromJsonString(text));
    EXPECT_EQ(text, (read.ToJsonString(text), text));
    EXPECT_EQ(1700000000123ull, read.custom_event_time);
    EXPECT_EQ(4000000000u, read.app_info_hash);
}

TEST(AnalyticsValues, ResetKeepsTheVersions)
{
    AnalyticsSessionValues values;
    values.config_etag = "e";
    values.engine_ver = "5.5.2xf1Linux";
    values.app_ver = "1.0";
    values.app_info_hash = 3;
    values.app_installed = true;
    values.custom_event_time = 9;
    values.custom_event_count = 2;
    values.Reset();
    EXPECT_TRUE(values.config_etag.empty());
    EXPECT_EQ(0u, values.app_info_hash);
    EXPECT_FALSE(values.app_installed);
    EXPECT_EQ(0u, values.custom_event_time);
    EXPECT_EQ(0u, values.custom_event_count);
    EXPECT_EQ("5.5.2xf1Linux", values.engine_ver);
    EXPECT_EQ("1.0", values.app_ver);
}

std::string& DataFolder()
{
    static std::string* folder = new std::string();
    return *folder;
}

class LegacyUserIdTest : public testing::Test
{
protected:
    void SetUp() override
    {
        DataFolder() = m_Folder.Path();
        SetCloudServiceFolderFunctions(CloudServiceFolderFunctions{[] { return DataFolder(); }, nullptr});
        m_Player = NewManager<PlayerSettings>(g_PlayerSettingsClassRecord);
        ASSERT_NE(nullptr, m_Player);
        m_Player->cloudProjectId = "P";
        SetGlobalManager(kPlayerSettingsSlot, m_Player);
    }
    void TearDown() override
    {
        SetGlobalManager(kPlayerSettingsSlot, nullptr);
        DestroyObjectNow(m_Player);
        SetCloudServiceFolderFunctions(CloudServiceFolderFunctions{nullptr, nullptr});
    }
    void Write(const char* folder, const std::string& text)
    {
        const std::string path = m_Folder.Path() + "/Zanth/P/" + folder;
        ASSERT_EQ(0, system(("mkdir -p " + path).c_str()));
        ASSERT_TRUE(filetest::WriteFileForTest(path + "/values", text));
    }

    filetest::TemporaryFolder m_Folder;
    PlayerSettings* m_Player = nullptr;
};

TEST_F(LegacyUserIdTest, TheValueOfTheQuotedKeyIsTakenAsItStands)
{
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {{"{\"userid\":\"abc\",\"more\":1}", "abc"},
                 {"{\"userid\":\"\"}", ""},
                 {"{\"userid\": \"abc\"}", ""},
                 {"{\"userid\":\"unterminated", ""},
                 {"{\"other\":\"abc\"}", ""},
                 {"", ""}};
    for (const auto& entry : cases)
    {
        Write("Analytics", entry.text);
        EXPECT_EQ(entry.expected, ReadLegacyAnalyticsUserId()) << entry.text;
    }
}

TEST_F(LegacyUserIdTest, TheFirstFolderWinsAndTheSecondServesAlone)
{
    EXPECT_EQ("", ReadLegacyAnalyticsUserId());
    Write("Cloud/Analytics", "{\"userid\":\"second\"}");
    EXPECT_EQ("second", ReadLegacyAnalyticsUserId());
    Write("Analytics", "{\"userid\":\"first\"}");
    EXPECT_EQ("first", ReadLegacyAnalyticsUserId());
}

TEST_F(LegacyUserIdTest, OnlyTheFirstMebibyteOfAFileIsSearched)
{
    Write("Analytics", std::string(1024 * 1024, ' ') + "{\"userid\":\"late\"}");
    EXPECT_EQ("", ReadLegacyAnalyticsUserId());
    Write("Analytics", std::string(1024 * 1024 - 20, ' ') + "{\"userid\":\"early\"}" + std::string(4096, ' '));
    EXPECT_EQ("early", ReadLegacyAnalyticsUserId());
}
} // namespace
