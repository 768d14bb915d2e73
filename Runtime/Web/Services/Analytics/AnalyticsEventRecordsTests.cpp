#include "Runtime/Web/Services/Analytics/AnalyticsEventRecords.h"

#include "Runtime/Web/Services/Cloud/QueuedEventList.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The record's members after "ts" (version 0, no prefix, a fixed time stamp).
std::string MembersOf(CloudEvent& event)
{
    event.SetTimestamp(42);
    QueuedCloudEvent* record = QueuedCloudEvent::Create(std::string(), 0);
    event.SerializeInto(*record, 0, nullptr);
    std::string text = record->text;
    record->Release();
    const std::string head = "{\"type\":\"" + event.GetName() + "\",\"ts\":42";
    EXPECT_EQ(0u, text.find(head)) << text;
    return text.substr(head.size(), text.size() - head.size() - 1);
}

TEST(UserCustomEventRecord, ParametersKeepInsertionOrderTypesAndCountedSize)
{
    UserCustomEvent event("score");
    EXPECT_EQ(",\"name\":\"score\"", MembersOf(event));
    EXPECT_TRUE(event.AddInt32("b", -5));
    EXPECT_TRUE(event.AddUInt32("a", 2147483648u));
    EXPECT_TRUE(event.AddInteger64("c", -1));
    EXPECT_TRUE(event.AddBool("t", true));
    EXPECT_TRUE(event.AddDouble("d", 0.5));
    EXPECT_TRUE(event.AddString("s", "x\"y"));
    EXPECT_FALSE(event.AddString("b", "again"));
    EXPECT_EQ(6u, event.GetItemCount());
    EXPECT_EQ((1 + 4) + (1 + 4) + (1 + 8) + (1 + 1) + (1 + 8) + (1 + 3), static_cast<int>(event.GetTotalSize()));
    EXPECT_EQ(",\"name\":\"score\",\"custom_params\":{\"b\":-5,\"a\":2147483648,\"c\":18446744073709551615,"
              "\"t\":true,\"d\":0.5,\"s\":\"x\\\"y\"}",
              MembersOf(event));
    EXPECT_EQ(0, UserCustomEvent::kKind);
}

TEST(UserCustomEventRecord, ARefusedSecondAddKeepsTheFirstCounts)
{
    UserCustomEvent event("e");
    EXPECT_TRUE(event.AddInt32("x", 1));
    EXPECT_TRUE(event.AddString("hello", "abc"));
    EXPECT_EQ(2u, event.GetItemCount());
    EXPECT_EQ(13u, event.GetTotalSize());
    EXPECT_TRUE(event.HasParam("x"));
    EXPECT_FALSE(event.HasParam("xx"));
    EXPECT_FALSE(event.AddInt32("hello", 3));
    EXPECT_EQ(2u, event.GetItemCount());
    EXPECT_EQ(13u, event.GetTotalSize());
}

TEST(TransactionEventRecord, TheReceiptObjectHoldsOnlyWhatIsSet)
{
    const struct
    {
        const char* data;
        const char* signature;
        const char* receipt;
    } cases[] = {
        {"", "", ""},
        {"r", "", ",\"receipt\":{\"data\":\"r\"}"},
        {"", "s", ",\"receipt\":{\"signature\":\"s\"}"},
        {"r", "s", ",\"receipt\":{\"data\":\"r\",\"signature\":\"s\"}"},
    };
    for (const auto& entry : cases)
    {
        TransactionEvent event("sword", 1.5, "EUR", entry.data, entry.signature, 77, true);
        EXPECT_EQ(std::string(",\"productid\":\"sword\",\"amount\":1.5,\"currency\":\"EUR\",\"transactionid\":77,"
                              "\"iap_service\":true") +
                      entry.receipt,
                  MembersOf(event));
    }
    EXPECT_EQ(1, TransactionEvent::kKind);
}

TEST(UserInfoAndSceneTimeRecords, WriteOnlyTheSetMembers)
{
    UserInfoEvent sex;
    sex.sex = "U";
    EXPECT_EQ(",\"sex\":\"U\"", MembersOf(sex));
    UserInfoEvent year;
    year.birth_year = -1;
    EXPECT_EQ(",\"birth_year\":4294967295", MembersOf(year));
    UserInfoEvent id;
    id.custom_userid = "u1";
    EXPECT_EQ(",\"custom_userid\":\"u1\"", MembersOf(id));
    EXPECT_EQ(2, UserInfoEvent::kKind);

    SceneLoadingTimeEvent times;
    EXPECT_EQ(",\"scene_name\":\"\",\"background_time\":0,\"integrate_time\":0,\"ts_integrate_time\":0,\"total_time\":0",
              MembersOf(times));
    times.Fill("Level", 1, 2, 3, 18446744073709551615ull);
    EXPECT_EQ(",\"scene_name\":\"Level\",\"background_time\":1,\"integrate_time\":2,\"ts_integrate_time\":3,"
              "\"total_time\":18446744073709551615",
              MembersOf(times));
}
} // namespace
