#include "Platform/RakNetKit/RakNetTypes.h"
#include "Platform/RakNetKit/Testing/GuidText.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <string>

using namespace RakNetKit;

namespace
{
TEST(SystemAddress, TextFormsAndEqualityIgnoreTheIndex)
{
    SystemAddress address = UNASSIGNED_SYSTEM_ADDRESS;
    ASSERT_TRUE(address.FromString("192.168.1.20:7777"));
    EXPECT_EQ(address.address, inet_addr("192.168.1.20"));
    EXPECT_EQ(address.port, 7777);
    char text[32];
    address.ToString(true, text, sizeof(text));
    EXPECT_STREQ(text, "192.168.1.20:7777");
    address.ToString(false, text, sizeof(text));
    EXPECT_STREQ(text, "192.168.1.20");

    SystemAddress same = address;
    same.systemIndex = 9;
    EXPECT_EQ(same, address);
    ASSERT_TRUE(same.FromString("192.168.1.20"));
    EXPECT_EQ(same.port, 7777) << "text without a port keeps the port";
    ASSERT_TRUE(same.FromStringAndPort("192.168.1.20", 8000));
    EXPECT_NE(same, address);
    ASSERT_TRUE(same.FromString("localhost:8000"));
    EXPECT_EQ(same.address, inet_addr("127.0.0.1"));

    const SystemAddress before = address;
    for (const char* bad : {"", ":", "192.168.1.20:99999", "192.168.1.20:port", "1.2.3.4:12x"})
    {
        EXPECT_FALSE(address.FromString(bad)) << bad;
        EXPECT_EQ(address, before) << bad;
    }
    EXPECT_FALSE(address.FromString(nullptr));
    UNASSIGNED_SYSTEM_ADDRESS.ToString(true, text, sizeof(text));
    EXPECT_STREQ(text, "UNASSIGNED_SYSTEM_ADDRESS") << "the unassigned address has a text of its own";
}

// A buffer shorter than the whole text gets as much as fits and its terminating zero; one of no
// bytes is left alone.
TEST(SystemAddress, TextIsCutToItsBuffer)
{
    SystemAddress address = UNASSIGNED_SYSTEM_ADDRESS;
    ASSERT_TRUE(address.FromString("192.168.1.20:7777"));
    const RakNetGUID guid{18446744073709551614ull, 0};
    struct Case
    {
        const char* what;
        size_t size;
        const char* expected; // null: the buffer is not touched
    };
    const Case cases[] = {
        {"no bytes", 0, nullptr},
        {"one byte", 1, ""},
        {"part of the address", 6, "192.1"},
        {"all but the last byte", 17, "192.168.1.20:777"},
        {"exactly the text", 18, "192.168.1.20:7777"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        char text[32];
        memset(text, 'X', sizeof(text));
        address.ToString(true, text, c.size);
        const std::string untouched(sizeof(text), 'X');
        // Read within the buffer: a text without its zero must fail the case, not run past it.
        const auto written = [&text] { return std::string(text, strnlen(text, sizeof(text))); };
        if (c.expected == nullptr)
            EXPECT_EQ(std::string(text, sizeof(text)), untouched);
        else
            EXPECT_EQ(written(), c.expected);
        EXPECT_EQ(text[c.size], 'X') << "nothing past the buffer";

        memset(text, 'X', sizeof(text));
        guid.ToString(text, c.size);
        const std::string digits = std::string("18446744073709551614").substr(0, c.size > 0 ? c.size - 1 : 0);
        if (c.expected == nullptr)
            EXPECT_EQ(std::string(text, sizeof(text)), untouched);
        else
            EXPECT_EQ(written(), digits);
        EXPECT_EQ(text[c.size], 'X') << "nothing past the buffer";
    }
}

TEST(RakNetGUID, DecimalTextRoundTrips)
{
    RakNetGUID guid = UNASSIGNED_RAKNET_GUID;
    ASSERT_TRUE(RakNetKitTesting::RakNetGUIDFromString(guid, "12345"));
    EXPECT_EQ(guid.value, 12345u);
    char text[32];
    guid.value = 18446744073709551614ull;
    guid.ToString(text, sizeof(text));
    EXPECT_STREQ(text, "18446744073709551614");
    for (const char* bad : {"", "-1", "12a", "99999999999999999999999", " 1"})
        EXPECT_FALSE(RakNetKitTesting::RakNetGUIDFromString(guid, bad)) << bad;
    EXPECT_EQ(guid.value, 18446744073709551614ull);
}

TEST(Clock, CountsMillisecondsFromItsFirstUse)
{
    const uint64_t first = GetTimeMS();
    SleepMilliseconds(20);
    const uint64_t second = GetTimeMS();
    EXPECT_GE(second - first, 20u);
    EXPECT_LT(first, 60u * 60u * 1000u) << "counted from the first use, not from the system's start";
    // The shortest sleep sleeps too, where one of 0 only yields: twenty of 1 ms take 20 ms at least.
    for (int i = 0; i < 20; ++i)
        SleepMilliseconds(1);
    EXPECT_GE(GetTimeMS() - second, 20u);
    char ip[16];
    ASSERT_TRUE(ResolveHostToIPv4("127.0.0.1", ip, sizeof(ip)));
    EXPECT_STREQ(ip, "127.0.0.1");
    EXPECT_FALSE(ResolveHostToIPv4("", ip, sizeof(ip)));
}
} // namespace
