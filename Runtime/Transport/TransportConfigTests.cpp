#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Transport/TransportConfig.h"
#include "Runtime/Transport/TransportMessages.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A bitwise CRC-32 written out here, independent of the table the transport uses.
uint32_t ReferenceCrc32(const std::vector<uint8_t>& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t byte : bytes)
    {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

void AppendBig(std::vector<uint8_t>& bytes, uint32_t value, int size)
{
    for (int i = size - 1; i >= 0; --i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

TEST(TransportConfig, AcknowledgementTypeFollowsTheReliableChannels)
{
    ConnectionConfig config;
    EXPECT_EQ(config.m_AcksType, kAcksNone);
    config.AddChannel(3);
    EXPECT_EQ(config.m_AcksType, kAcksShort);
    config.SetIsAcksLong(true);
    EXPECT_EQ(config.m_AcksType, kAcksLong);
    config.SetIsAcksLong(false);
    EXPECT_EQ(config.m_AcksType, kAcksLong);

    ConnectionConfig longFirst;
    longFirst.SetIsAcksLong(true);
    EXPECT_EQ(longFirst.m_AcksType, kAcksNone);
    longFirst.AddChannel(3);
    EXPECT_EQ(longFirst.m_AcksType, kAcksLong);

    ConnectionConfig unreliable;
    for (uint8_t qos : {0, 1, 2, 6})
        unreliable.AddChannel(qos);
    EXPECT_EQ(unreliable.m_AcksType, kAcksNone);
    EXPECT_EQ(unreliable.GetChannelCount(), 4);
}

TEST(TransportConfig, CopyRaisesLongAcknowledgementsAndFixesZeroMinUpdateTimeout)
{
    LogCapture log;
    ConnectionConfig config;
    config.AddChannel(5);
    config.m_IsAcksLong = 1; // set behind the setter's back: the copy still makes it long
    config.m_MinUpdateTimeout = 0;
    ConnectionConfig copy(config);
    EXPECT_EQ(copy.m_AcksType, kAcksLong);
    EXPECT_EQ(copy.m_MinUpdateTimeout, 10u);
    EXPECT_EQ(copy.GetChannel(0), 5);
    EXPECT_EQ(log.Count(TransportMessages::kMinUpdateTimeoutZero), 1);
}

TEST(TransportConfig, PacketSizeChannelsAndQosLookupsRefuseWhatTheyCannotHold)
{
    LogCapture log;
    ConnectionConfig config;
    EXPECT_FALSE(config.SetPacketSize(27));
    EXPECT_EQ(config.m_PacketSize, 1500);
    EXPECT_TRUE(log.Contains("Packet size {27} is too small, min MTU {28}"));
    EXPECT_TRUE(config.SetPacketSize(28));
    EXPECT_EQ(config.m_PacketSize, 28);

    for (int i = 0; i < 254; ++i)
        EXPECT_EQ(config.AddChannel(0), i);
    EXPECT_EQ(config.AddChannel(3), 0);
    EXPECT_EQ(config.GetChannelCount(), 254);
    EXPECT_EQ(config.m_AcksType, kAcksNone);
    EXPECT_TRUE(log.Contains(TransportMessages::kChannelLimitExceeded));

    ConnectionConfig two;
    two.AddChannel(0);
    two.AddChannel(0);
    EXPECT_EQ(two.GetChannel(2), 0);
    EXPECT_TRUE(log.Contains("Channel num out of range max channel {1} requested channel {2}"));

    ConsoleCapture console;
    const QosDescriptor& unknown = GetQosDescriptor(9);
    EXPECT_EQ(unknown.headerSize, 3u);
    EXPECT_EQ(unknown.flags, 0u);
    EXPECT_EQ(console.Output(), "Error: wrong qos type: {9} Unreliable will use instead");
}

TEST(TransportConfig, QosTableGivesHeaderSizesFromTheFlags)
{
    for (uint8_t qos = 0; qos < kQosTypeCount; ++qos)
    {
        const QosDescriptor& descriptor = GetQosDescriptor(qos);
        uint32_t expected = 3 + ((descriptor.flags & kQosReliable) ? 2 : 0) + ((descriptor.flags & kQosFragmented) ? 3 : 0) +
                            ((descriptor.flags & (kQosLatestOnly | kQosOrdered)) ? 1 : 0);
        EXPECT_EQ(descriptor.headerSize, expected) << "QoS " << int(qos);
    }
    const uint32_t headers[] = {3, 6, 4, 5, 8, 6, 4, 6, 5};
    for (uint8_t qos = 0; qos < kQosTypeCount; ++qos)
        EXPECT_EQ(GetQosDescriptor(qos).headerSize, headers[qos]);
}

TEST(TransportConfig, ConfigCrcCoversItsFourGroupsAndIsHeldByteSwapped)
{
    ConnectionConfig config;
    config.AddChannel(3);
    config.AddChannel(0);
    RuntimeConnectionConfig runtime;
    ASSERT_TRUE(runtime.Build(config));

    std::vector<uint8_t> bytes = {3, 0};
    AppendBig(bytes, 1500, 2);
    AppendBig(bytes, 500, 2);
    for (uint32_t timeout : {1200u, 2000u, 2000u, 500u, 100u, 5000u, 5000u, 20u})
        AppendBig(bytes, timeout, 4);
    bytes.push_back(1); // AcksType
    bytes.push_back(0); // IsAcksLong
    bytes.push_back(0); // UsePlatformSpecificProtocols
    EXPECT_EQ(runtime.m_ConfigCrc, __builtin_bswap32(ReferenceCrc32(bytes)));
    EXPECT_EQ(runtime.m_MaxTimeout, 5010u);

    ConnectionConfig otherDelay(config);
    otherDelay.m_AckDelay = 50;
    otherDelay.m_NetworkDropThreshold = 9;
    RuntimeConnectionConfig delayed;
    ASSERT_TRUE(delayed.Build(otherDelay));
    EXPECT_EQ(delayed.m_ConfigCrc, runtime.m_ConfigCrc);

    ConnectionConfig reordered;
    reordered.AddChannel(0);
    reordered.AddChannel(3);
    RuntimeConnectionConfig swapped;
    ASSERT_TRUE(swapped.Build(reordered));
    EXPECT_NE(swapped.m_ConfigCrc, runtime.m_ConfigCrc);

    runtime.Release();
    delayed.Release();
    swapped.Release();
}

TEST(TransportConfig, RuntimeTopologyTotalsCountEveryConfig)
{
    ConnectionConfig defaults;
    for (int i = 0; i < 3; ++i)
        defaults.AddChannel(0);
    HostTopology topology(defaults, 10);
    ConnectionConfig small;
    small.AddChannel(0);
    small.AddChannel(3);
    small.m_PacketSize = 1800;
    small.m_MinUpdateTimeout = 5;
    ConnectionConfig wide;
    for (int i = 0; i < 5; ++i)
        wide.AddChannel(2);
    wide.m_DisconnectTimeout = 9000;
    EXPECT_EQ(topology.AddSpecialConnectionConfig(small), 1);
    EXPECT_EQ(topology.AddSpecialConnectionConfig(wide), 2);

    RuntimeHostTopology runtime;
    ASSERT_TRUE(BuildRuntimeHostTopology(HostTopology(topology), runtime));
    EXPECT_EQ(runtime.m_ConnectionRecordCount, 13u);
    EXPECT_EQ(runtime.m_ChannelRecordCount, 11u * 3 + 7);
    EXPECT_EQ(runtime.m_LargestPacketSize, 1800);
    EXPECT_EQ(runtime.m_SmallestMinUpdateTimeout, 5u);
    EXPECT_EQ(runtime.m_LargestMaxTimeout, 9010u);
    EXPECT_EQ(runtime.GetConfigForConnection(1).m_PacketSize, 1800);
    EXPECT_EQ(runtime.GetConfigForConnection(2).m_ChannelCount, 5);
    EXPECT_EQ(runtime.GetConfigForConnection(3).m_ChannelCount, 3);
    EXPECT_EQ(runtime.GetConfigForConnection(0).m_ChannelCount, 3);
    ReleaseRuntimeHostTopology(runtime);
}

TEST(TransportConfig, SpecialConfigIdsEndWhereTheirSixteenBitsEnd)
{
    LogCapture log;
    HostTopology topology(ConnectionConfig(), 1);
    ConnectionConfig special;
    for (size_t i = 1; i <= kMaxSpecialConnectionConfigs; ++i)
        ASSERT_EQ(topology.AddSpecialConnectionConfig(special), i);
    EXPECT_EQ(topology.AddSpecialConnectionConfig(special), 0);
    EXPECT_EQ(topology.GetSpecialConnectionConfigCount(), 65535);
    EXPECT_TRUE(log.Contains(TransportMessages::kSpecialConfigLimitExceeded));
}
// A run-time topology gives back every block it took: its default configuration's channels and
// each special configuration's, and the table of the special ones, with none, one or three of
// them. The blocks are counted by the allocator of the transport's label, on this thread alone.
TEST(TransportConfig, ARuntimeTopologyGivesBackEveryBlockItTook)
{
#if ZANTH_SYSTEM_ALLOCATOR
    // The leak check at the program's end holds the rule there.
    GTEST_SKIP() << "every label is served by the system allocator in this build";
#endif
    BaseAllocator* allocator = GetMemoryManager().GetAllocatorForLabel(kMemZnet);
    ASSERT_NE(allocator, nullptr);
    for (int specials : {0, 1, 3})
    {
        SCOPED_TRACE(specials);
        HostTopology topology(ConnectionConfig(), 4);
        topology.GetDefaultConfig().AddChannel(0);
        for (int i = 0; i < specials; ++i)
        {
            ConnectionConfig special;
            special.AddChannel(3);
            special.AddChannel(1);
            topology.AddSpecialConnectionConfig(special);
        }
        const HostTopology copy(topology);
        const uint32_t before = allocator->GetNumberOfAllocations();
        RuntimeHostTopology runtime;
        ASSERT_TRUE(BuildRuntimeHostTopology(copy, runtime));
        const uint32_t built = allocator->GetNumberOfAllocations();
        ReleaseRuntimeHostTopology(runtime);
        const uint32_t after = allocator->GetNumberOfAllocations();
        // One block of channels for the default configuration, and for the specials one each and
        // their table.
        EXPECT_EQ(built - before, specials == 0 ? 1u : 1u + static_cast<uint32_t>(specials) + 1u);
        EXPECT_EQ(after, before);
    }
}
} // namespace
