#include "Platform/RakNetKit/BitStream.h"
#include "Runtime/Networking/NetworkViewID.h"
#include "Tools/Testing/LogCapture.h"

#include "Runtime/Networking/Testing/NetworkTestValues.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
TEST(NetworkViewID, CompactFormIsWrittenBitForBitAndReadsBackEqual)
{
    struct Case
    {
        NetworkViewID id;
        uint32_t bits;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {TestAllocatedID(300), 16, {0x4B, 0x01}},
        {TestSceneID(5, 2), 16, {0x08, 0x14}},
        {TestAllocatedID(70000), 32, {0xAE, 0x02, 0x20, 0x20}},
        {TestSceneID(2000, 20), 32, {0x82, 0x80, 0x34, 0x07}},
        {TestSceneID(1023, 15), 16, {0x3F, 0xFF}},
        {TestSceneID(1024, 0), 32, {0x80, 0x00, 0x00, 0x04}},
        {TestSceneID(5, 16), 32, {0x82, 0x00, 0x01, 0x40}},
        {TestAllocatedID(16383), 16, {0x7F, 0xFF}},
        {TestAllocatedID((1u << 29) - 1), 32, {0xBF, 0xFF, 0xFF, 0xFF}},
        {NetworkViewID(), 16, {0x40, 0x00}},
    };
    for (const Case& c : cases)
    {
        RakNetKit::BitStream stream;
        c.id.Write(stream);
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), c.bits) << c.id.ToString();
        EXPECT_EQ(WrittenBytes(stream), c.bytes) << c.id.ToString();
        NetworkViewID read = TestAllocatedID(99);
        ASSERT_TRUE(read.Read(stream)) << c.id.ToString();
        EXPECT_EQ(read, c.id) << c.id.ToString();
        EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
    }
}

TEST(NetworkViewID, ShortStreamsAndTheUnwrittenPrefixReadNoId)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t bits;
    };
    const Case cases[] = {
        {"15 bits", {0x4B, 0x00}, 15},
        {"1, 0 and 29 more bits", {0xA0, 0x00, 0x00, 0x00}, 31},
        {"the prefix 1, 1", {0xC0, 0x00, 0x00, 0x00}, 32},
        {"nothing", {}, 0},
    };
    for (const Case& c : cases)
    {
        RakNetKit::BitStream stream;
        stream.WriteBits(c.bytes.data(), c.bits, false);
        NetworkViewID read = TestSceneID(7, 3);
        EXPECT_FALSE(read.Read(stream)) << c.what;
        EXPECT_EQ(read, NetworkViewID()) << c.what;
    }
}

TEST(NetworkViewID, IdsOutsideTheCompactRangesGoAsTheUnassignedIdWithAnError)
{
    LogCapture log;
    const NetworkViewID cases[] = {TestSceneID(16384, 0), TestSceneID(1, 32768), TestAllocatedID(1u << 29)};
    for (const NetworkViewID& id : cases)
    {
        log.Clear();
        EXPECT_FALSE(id.IsInCompactRange());
        RakNetKit::BitStream stream;
        id.Write(stream);
        stream.Write(static_cast<uint8_t>(0xAB));
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].mode, kLogModeError);
        EXPECT_NE(log.Entries()[0].message.find(id.ToString().c_str()), std::string::npos);
        // The reader stays in step: the unassigned id, then the next field.
        NetworkViewID read = TestAllocatedID(5);
        uint8_t next = 0;
        ASSERT_TRUE(read.Read(stream));
        EXPECT_EQ(read, NetworkViewID());
        ASSERT_TRUE(stream.Read(next));
        EXPECT_EQ(next, 0xAB);
    }
}

TEST(NetworkViewID, TextAndEquality)
{
    EXPECT_EQ(TestSceneID(12, 3).ToString(), "SceneID: 12 Level Prefix: 3");
    EXPECT_EQ(TestAllocatedID(4000).ToString(), "AllocatedID: 4000");
    EXPECT_EQ(NetworkViewID().ToString(), "AllocatedID: 0");
    EXPECT_EQ(TestSceneID(12, 3), TestSceneID(12, 3));
    EXPECT_NE(TestSceneID(12, 3), TestSceneID(12, 4));
    EXPECT_NE(TestSceneID(12, 0), TestAllocatedID(12));
    EXPECT_EQ(NetworkViewID::GetUnassigned(), NetworkViewID());
}

TEST(NetworkViewID, SettingAnIdDropsTheLevelPrefixItHad)
{
    NetworkViewID id = TestSceneID(12, 3);
    id.SetSceneID(40);
    EXPECT_EQ(id, TestSceneID(40, 0));
    id.SetLevelPrefix(7);
    id.SetAllocatedID(40);
    EXPECT_EQ(id, TestAllocatedID(40));
    EXPECT_EQ(id.m_LevelPrefix, 0u);
}
} // namespace
