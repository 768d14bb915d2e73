#include "Runtime/Web/Services/Connect/ConnectConfig.h"

#include "Runtime/Web/Services/Connect/ConfigSectionRegistry.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The record after one answer whose "connect" object is the text given.
ConfigValue ReadConnect(const std::string& connect, ConfigValue start = ConfigValue())
{
    const std::string text = "{\"connect\":" + connect + "}";
    ConfigSectionRegistry* registry = ConfigSectionRegistry::Create();
    ConnectConfigListener listener;
    listener.m_Config = start;
    listener.Register(*registry);
    registry->Dispatch(text);
    listener.Unregister(*registry);
    registry->Release();
    return listener.m_Config;
}

ConfigValue ReadSession(const std::string& session, ConfigValue start = ConfigValue())
{
    return ReadConnect("{\"session\":" + session + "}", start);
}

TEST(ConnectConfig, EnabledIsTrueOnlyForTrueNonZeroNumbersAndTheTextTrueInAnyCase)
{
    const struct
    {
        const char* value;
        bool expected;
    } cases[] = {{"\"TRUE\"", true}, {"\"yes\"", false}, {"2", true}, {"0", false}, {"null", false},
                 {"true", true},     {"false", false},   {"{}", false}, {"[1]", false}, {"0.5", true}};
    for (const auto& entry : cases)
        EXPECT_EQ(entry.expected, ReadConnect(std::string("{\"enabled\":") + entry.value + "}").enabled) << entry.value;
}

TEST(ConnectConfig, EndpointsTakeTextFromEveryKindOfValue)
{
    const struct
    {
        const char* value;
        const char* expected;
    } cases[] = {{"null", ""},           {"42", "42"},        {"1.5", "1.500000"},
                 {"false", "false"},     {"\"http://x\"", "http://x"}, {"-7", "-7"},
                 {"4294967295", "4294967295"}, {"-4294967296", "-4294967296"}, {"[\"a\"]", ""}};
    for (const auto& entry : cases)
    {
        const ConfigValue read = ReadConnect(std::string("{\"events_end_point\":") + entry.value + "}");
        EXPECT_EQ(entry.expected, read.events_end_point) << entry.value;
        EXPECT_EQ(GetServiceEndpoints().eventsNewEndPoint, read.events_new_end_point);
    }
    EXPECT_EQ("n", ReadConnect("{\"events_new_end_point\":\"n\"}").events_new_end_point);
}

TEST(ConnectConfig, NumbersFollowTheirThirtyTwoBitRules)
{
    EXPECT_EQ(3, ReadConnect("{\"protocol_version\":\"3\"}").protocol_version);
    EXPECT_EQ(0, ReadConnect("{\"protocol_version\":null}").protocol_version);
    EXPECT_EQ(0, ReadConnect("{\"protocol_version\":true}").protocol_version);
    EXPECT_EQ(-1, ReadConnect("{}").protocol_version);
    EXPECT_EQ(-12, ReadConnect("{\"protocol_version\":\"  -12x\"}").protocol_version);
    EXPECT_EQ(2, ReadConnect("{\"protocol_version\":2.9}").protocol_version);
    EXPECT_EQ(static_cast<int32_t>(3000000000u), ReadConnect("{\"protocol_version\":3000000000}").protocol_version);
    EXPECT_EQ(4294967295u, ReadConnect("{\"app_running_event_timeout_in_sec\":-1}").app_running_event_timeout_in_sec);
    EXPECT_EQ(0u, ReadConnect("{\"app_running_event_timeout_in_sec\":\"abc\"}").app_running_event_timeout_in_sec);
    EXPECT_EQ(3600u, ReadConnect("{}").app_running_event_timeout_in_sec);
}

TEST(ConnectConfig, AnswersChangeOnlyWhatTheyHold)
{
    ConfigValue start;
    start.protocol_version = 4;
    start.events_end_point = "kept";
    const ConfigValue read = ReadConnect("{\"enabled\":false}", start);
    EXPECT_FALSE(read.enabled);
    EXPECT_EQ(4, read.protocol_version);
    EXPECT_EQ("kept", read.events_end_point);
    EXPECT_EQ(GetServiceEndpoints().configEndPoint, read.config_end_point);
    // Neither a "connect" that is no object nor the configuration endpoint key changes anything.
    EXPECT_EQ(4, ReadConnect("[1]", start).protocol_version);
    EXPECT_EQ(start.config_end_point, ReadConnect("{\"config_end_point\":\"x\"}", start).config_end_point);
}

TEST(SessionConfig, ResumeTimeoutKeepsItsValueForZeroAndForNonNumbers)
{
    EXPECT_EQ(1800, ReadSession("{}").session.resume_timeout_in_sec);
    EXPECT_EQ(1800, ReadSession("{\"resume_timeout_in_sec\":0}").session.resume_timeout_in_sec);
    EXPECT_EQ(900, ReadSession("{\"resume_timeout_in_sec\":\"900\"}").session.resume_timeout_in_sec);
    EXPECT_EQ(1, ReadSession("{\"resume_timeout_in_sec\":1.9}").session.resume_timeout_in_sec);
    ConfigValue start;
    start.session.resume_timeout_in_sec = 77;
    EXPECT_EQ(77, ReadSession("{\"resume_timeout_in_sec\":true}", start).session.resume_timeout_in_sec);
}

TEST(SessionConfig, RetryScheduleKeepsTwentyNonZeroEntriesAndOtherwiseStays)
{
    const std::vector<int32_t> defaults = {1, 2, 30, 60, 120, 300};
    std::string twentyFive = "[";
    std::vector<int32_t> firstTwenty;
    for (int i = 1; i <= 25; ++i)
    {
        twentyFive += (i > 1 ? "," : "") + std::to_string(i);
        if (i <= 20)
            firstTwenty.push_back(i);
    }
    twentyFive += "]";
    std::string zerosThenSeven = "[";
    for (int i = 0; i < 20; ++i)
        zerosThenSeven += "0,";
    zerosThenSeven += "7]";
    const struct
    {
        std::string value;
        std::vector<int32_t> expected;
    } cases[] = {{"[5,0,10]", {5, 10}},         {"[0,0]", defaults},      {"[]", defaults},
                 {twentyFive, firstTwenty},     {zerosThenSeven, defaults}, {"[\"15\",true,4]", {15, 4}},
                 {"null", defaults}};
    for (const auto& entry : cases)
    {
        EXPECT_EQ(entry.expected, ReadSession("{\"dispatch_retry_in_sec\":" + entry.value + "}").session.dispatch_retry_in_sec)
            << entry.value;
    }
}

TEST(SessionConfig, ARetryValueThatIsNoArrayLogsAndKeepsTheSchedule)
{
    LogCapture log;
    const ConfigValue read = ReadSession("{\"dispatch_retry_in_sec\":\"5\"}");
    EXPECT_EQ((std::vector<int32_t>{1, 2, 30, 60, 120, 300}), read.session.dispatch_retry_in_sec);
    EXPECT_TRUE(log.Contains("Unexpected node type."));
}

TEST(SessionConfig, GroupingMembersBecomeZeroForNullAndAGroupingThatIsNoObjectChangesNothing)
{
    const GroupingConfig read = ReadSession("{\"grouping\":{\"max_num_in_queue\":null}}").session.grouping;
    EXPECT_EQ(0u, read.max_num_in_queue);
    EXPECT_EQ(30u, read.max_num_in_group);
    EXPECT_EQ(1u, read.min_wait_num_in_group);
    EXPECT_EQ(300u, read.max_timeout_in_sec);
    EXPECT_EQ(2592000u, read.archived_session_expiry_time_in_sec);
    EXPECT_EQ(20u, read.max_continuous_request);
    EXPECT_EQ(60u, read.max_continuous_request_timeout_in_sec);
    EXPECT_EQ(300u, ReadSession("{\"grouping\":5}").session.grouping.max_num_in_queue);
    EXPECT_EQ(4294967295u, ReadSession("{\"grouping\":{\"max_continuous_request\":-1}}").session.grouping.max_continuous_request);
}

TEST(SessionConfig, ASecondAnswerStartsFromTheFirstAnswersValues)
{
    const ConfigValue first = ReadSession("{\"grouping\":{\"max_num_in_group\":7},\"dispatch_retry_in_sec\":[9]}");
    const ConfigValue second = ReadSession("{\"grouping\":{\"max_timeout_in_sec\":8}}", first);
    EXPECT_EQ(7u, second.session.grouping.max_num_in_group);
    EXPECT_EQ(8u, second.session.grouping.max_timeout_in_sec);
    EXPECT_EQ(std::vector<int32_t>{9}, second.session.dispatch_retry_in_sec);
}

TEST(ConnectConfigListener, RegistersOnceAndUnregisteringMovesTheNextListenerUp)
{
    ConfigSectionRegistry* registry = ConfigSectionRegistry::Create();
    ConnectConfigListener first;
    ConnectConfigListener second;
    first.Register(*registry);
    first.Register(*registry);
    EXPECT_EQ(1u, registry->GetList("connect").GetCount());
    second.Register(*registry);
    ConnectConfigListener never;
    never.Unregister(*registry);
    EXPECT_EQ(2u, registry->GetList("connect").GetCount());
    first.Unregister(*registry);
    EXPECT_FALSE(first.IsRegistered());
    ASSERT_EQ(1u, registry->GetList("connect").GetCount());
    registry->Dispatch(std::string("{\"connect\":{\"protocol_version\":6}}"));
    EXPECT_EQ(-1, first.m_Config.protocol_version);
    EXPECT_EQ(6, second.m_Config.protocol_version);
    second.Unregister(*registry);
    registry->Release();
}
} // namespace
