#include "Runtime/Transport/Testing/TransportTestSupport.h"
#include "Runtime/Transport/TransportMessages.h"
#include "Runtime/Transport/TransportUtilities.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace TransportTest;

namespace
{
std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> bytes;
    for (int value : values)
        bytes.push_back(static_cast<uint8_t>(value));
    return bytes;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t count)
{
    return std::vector<uint8_t>(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + count));
}

// A polled host with a raw peer, made with the given channels and acknowledgement kind.
struct RawWire : ::testing::Test
{
    void Start(std::initializer_list<uint8_t> channels, bool longAcks = false, uint16_t combineSize = 100,
               uint16_t connections = 4)
    {
        config = MakeConfig(channels);
        config.SetIsAcksLong(longAcks);
        config.m_MaxCombinedReliableMessageSize = combineSize;
        HostTopology topology(config, connections);
        host = std::make_unique<TestHost>(MakeGlobalConfig(kPollReactor, 0), topology);
        ASSERT_TRUE(host->IsReady());
        peer.TalkTo(host->Port());
    }
    void Accept() { ASSERT_TRUE(AcceptRawConnection(*host, peer, connection)); }
    std::function<void()> Step() { return [this] { host->Step(); }; }
    static bool IsAt(const std::vector<uint8_t>& bytes, uint16_t connectionId)
    {
        return bytes.size() >= 2 && ReadBigEndian16(bytes.data()) == connectionId;
    }
    // The next datagram at the raw peer whose first two bytes are `connectionId`.
    std::vector<uint8_t> NextAt(uint16_t connectionId)
    {
        std::vector<uint8_t> bytes;
        WaitUntil(
            [&] {
                bytes = peer.ReceiveNow();
                return IsAt(bytes, connectionId);
            },
            Step());
        return IsAt(bytes, connectionId) ? bytes : std::vector<uint8_t>{};
    }
    // Whether the host's steps at its clock's present time sent the raw peer nothing more for
    // `connectionId`.
    bool NothingMoreAt(uint16_t connectionId)
    {
        RunSteps(Step());
        for (std::vector<uint8_t> bytes = peer.ReceiveNow(); !bytes.empty(); bytes = peer.ReceiveNow())
        {
            if (IsAt(bytes, connectionId))
                return false;
        }
        return true;
    }
    void Drain() { peer.Drain(); }

    ConnectionConfig config;
    std::unique_ptr<TestHost> host;
    RawPeer peer;
    RawConnection connection;
};

TEST_F(RawWire, ConnectionRequestHoldsVersionAndCrcLeastSignificantByteFirst)
{
    DrivenClock clock;
    Start({3, 0});
    uint8_t error = 0;
    uint16_t id = host->Host().Connect("127.0.0.1", peer.Port(), 0, &error);
    ASSERT_EQ(id, 1);
    std::vector<uint8_t> request = NextAt(0);
    ASSERT_EQ(request.size(), 19u);
    const ConnectionRecord& record = host->Record(id);
    EXPECT_EQ(Slice(request, 0, 3), Bytes({0, 0, 1}));
    EXPECT_EQ(ReadBigEndian16(request.data() + 3), record.m_PacketIdCounter);
    EXPECT_EQ(request[5], record.m_OwnSession[0]);
    EXPECT_EQ(request[6], record.m_OwnSession[1]);
    EXPECT_EQ(request[6] & 1, 1);
    EXPECT_EQ(Slice(request, 7, 4), Bytes({0, 1, 0, 0}));
    EXPECT_EQ(Slice(request, 11, 4), Bytes({0, 1, 0, 1}));
    uint32_t crc = ComputeConfigCrc(config, config.GetChannels(), config.GetChannelCount());
    EXPECT_EQ(Slice(request, 15, 4), Bytes({int(crc & 0xFF), int((crc >> 8) & 0xFF), int((crc >> 16) & 0xFF), int(crc >> 24)}));
    // The record waits in the wheel: no second request before its time-out, a millisecond short of
    // which the host's clock stands; the request goes again once it is over.
    clock.Advance(record.m_Config->m_ConnectTimeout - 1);
    EXPECT_TRUE(NothingMoreAt(0));
    clock.Advance(record.m_Config->m_MinUpdateTimeout + 1);
    EXPECT_EQ(NextAt(0).size(), 19u);
}

TEST_F(RawWire, PingAndRefusalLayouts)
{
    Start({0});
    RawConnection raw;
    const uint32_t crc = host->Host().GetTopology().m_DefaultConfig.m_ConfigCrc;
    peer.SendTo(host->Port(), ConnectRequest(40, raw.session, 7, kTransportProtocolVersion, crc));
    std::vector<uint8_t> ping = NextAt(0);
    ASSERT_EQ(ping.size(), 27u);
    EXPECT_EQ(ping[2], 4);
    EXPECT_EQ(ReadBigEndian16(ping.data() + 7), 1);
    EXPECT_EQ(ReadBigEndian16(ping.data() + 9), 7);
    // An offer's send time is its proof, which the requester echoes: never 0, the echo of nothing.
    EXPECT_NE(ReadBigEndian32(ping.data() + 11), 0u);
    EXPECT_EQ(ReadBigEndian32(ping.data() + 15), 0u);
    EXPECT_EQ(ping[23], 0);
    EXPECT_EQ(ping[24], 0);
    // The requester's session 12 35 comes back as 35 12.
    EXPECT_EQ(Slice(ping, 25, 2), Bytes({0x35, 0x12}));

    // The first connection's ping goes out again while nobody answers it: a slow run may read a
    // resent one before the answer it waits for.
    const auto nextAnswer = [&] {
        std::vector<uint8_t> packet = NextAt(0);
        while (packet.size() == ping.size() && packet[2] == 4 && ReadBigEndian16(packet.data() + 9) == 7)
            packet = NextAt(0);
        return packet;
    };
    // A request with a bad version and a bad CRC is refused with reason 10; session 0, own id 0 and
    // the requester's id as receiver.
    Drain();
    peer.SendTo(host->Port(), ConnectRequest(41, raw.session, 9, 0x00020002, crc + 1));
    std::vector<uint8_t> refusal = nextAnswer();
    ASSERT_EQ(refusal.size(), 16u);
    EXPECT_EQ(refusal, Bytes({0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 9, 1, 0, 1, 0, 10}));
    peer.SendTo(host->Port(), ConnectRequest(42, raw.session, 9, 0x00020002, crc));
    const std::vector<uint8_t> secondRefusal = nextAnswer();
    ASSERT_EQ(secondRefusal.size(), 16u);
    EXPECT_EQ(secondRefusal[15], 9);
    // The CRC may come in either byte order.
    peer.SendTo(host->Port(), ConnectRequest(43, raw.session, 12, __builtin_bswap32(kTransportProtocolVersion),
                                             __builtin_bswap32(crc)));
    std::vector<uint8_t> accepted = nextAnswer();
    ASSERT_EQ(accepted.size(), 27u);
    EXPECT_EQ(ReadBigEndian16(accepted.data() + 9), 12);
}

TEST_F(RawWire, AcknowledgementOnlyPacketsFollowTheAcknowledgementKind)
{
    struct Case
    {
        bool longAcks;
        size_t size;
    };
    for (Case c : {Case{false, 12}, Case{true, 16}})
    {
        Start({3}, c.longAcks);
        Accept();
        Drain();
        std::vector<uint8_t> reliable = Message(0, {0, 1}, {5});
        peer.SendTo(host->Port(), DataPacket(connection.hostId, connection.nextPacketId++, connection.session,
                                             Concat({std::vector<uint8_t>(c.size - 6, 0), reliable})));
        ReceivedEvent data = NextEvent(host->Host(), Step());
        ASSERT_EQ(data.type, kDataEvent);
        for (int i = 0; i < 3; ++i)
        {
            std::vector<uint8_t> ack = NextAt(connection.peerId);
            ASSERT_EQ(ack.size(), c.size) << i;
            EXPECT_EQ(Slice(ack, 4, 2), Bytes({connection.hostSession[0], connection.hostSession[1]}));
            EXPECT_EQ(ReadBigEndian16(ack.data() + 6), 1);
            uint64_t mask = c.longAcks ? ReadLittleEndian64(ack.data() + 8) : ReadBigEndian32(ack.data() + 8);
            EXPECT_EQ(mask & 1u, 1u);
            if (c.longAcks)
            {
                EXPECT_EQ(mask, ~static_cast<uint64_t>(0));
            }
        }
        EXPECT_TRUE(NothingMoreAt(connection.peerId));
        host.reset();
        connection = RawConnection();
    }

    // Without reliable channels nothing is acknowledged and an idle connection sends no data packet.
    Start({0});
    Accept();
    Drain();
    peer.SendTo(host->Port(), DataPacket(connection.hostId, connection.nextPacketId++, connection.session,
                                         Message(0, {}, {1})));
    EXPECT_EQ(NextEvent(host->Host(), Step()).type, kDataEvent);
    EXPECT_TRUE(NothingMoreAt(connection.peerId));
}

TEST_F(RawWire, ReliableMessagesAreFramedAndSmallOnesCombined)
{
    for (uint16_t combineSize : {100, 300})
    {
        Start({3}, false, combineSize);
        Accept();
        Drain();
        uint8_t error = 0;
        std::vector<uint8_t> ten(10, 0x11);
        ASSERT_TRUE(host->Host().Send(connection.hostId, 0, ten.data(), 10, &error));
        std::vector<uint8_t> single = NextAt(connection.peerId);
        ASSERT_EQ(single.size(), 12 + 15u);
        EXPECT_EQ(Slice(single, 12, 5), Bytes({0, 0, 15, 0, 1}));

        std::vector<uint8_t> a(20, 0xA1), b(20, 0xB2), c(20, 0xC3);
        for (const std::vector<uint8_t>* message : {&a, &b, &c})
            ASSERT_TRUE(host->Host().Send(connection.hostId, 0, message->data(), 20, &error));
        std::vector<uint8_t> combined;
        do
            combined = NextAt(connection.peerId);
        while (!combined.empty() && combined.size() == 12);
        const size_t prefix = combineSize < 256 ? 1 : 2;
        const size_t length = 5 + 3 * (prefix + 20);
        ASSERT_EQ(combined.size(), 12 + length) << combineSize;
        EXPECT_EQ(ReadBigEndian16(combined.data() + 13), 0x8000 | length);
        EXPECT_EQ(ReadBigEndian16(combined.data() + 15), 2);
        std::vector<uint8_t> expected;
        for (const std::vector<uint8_t>* message : {&a, &b, &c})
        {
            if (prefix == 2)
                expected.push_back(0);
            expected.push_back(20);
            expected.insert(expected.end(), message->begin(), message->end());
        }
        EXPECT_EQ(Slice(combined, 17, expected.size()), expected);

        // The peer gets all three back out of the one message.
        std::vector<uint8_t> echoed = DataPacket(connection.hostId, connection.nextPacketId++, connection.session,
                                                 Concat({std::vector<uint8_t>(6, 0), Slice(combined, 12, length)}));
        peer.SendTo(host->Port(), echoed);
        for (const std::vector<uint8_t>* message : {&a, &b, &c})
        {
            ReceivedEvent event = NextEvent(host->Host(), Step());
            ASSERT_EQ(event.type, kDataEvent);
            EXPECT_EQ(event.bytes, *message);
        }
        host.reset();
        connection = RawConnection();
    }

    // A message above the combination size is never combined.
    Start({3});
    Accept();
    Drain();
    uint8_t error = 0;
    std::vector<uint8_t> big(101, 1), small(20, 2);
    ASSERT_TRUE(host->Host().Send(connection.hostId, 0, big.data(), 101, &error));
    ASSERT_TRUE(host->Host().Send(connection.hostId, 0, small.data(), 20, &error));
    std::vector<uint8_t> packet = NextAt(connection.peerId);
    ASSERT_EQ(packet.size(), 12 + 106 + 25u);
    EXPECT_EQ(ReadBigEndian16(packet.data() + 13), 106);
    EXPECT_EQ(ReadBigEndian16(packet.data() + 12 + 106 + 1), 25);
}

// Two messages of 200 bytes combine with a length prefix of one byte while the combination size is
// below 256, and of two bytes from 256 on (200 fits either); the host reads both back whole out
// of the combined message.
TEST_F(RawWire, ACombinationSizeOf256TakesTwoBytePrefixesAndTwoHundredByteMessagesArriveWhole)
{
    for (uint16_t combineSize : {255, 256})
    {
        SCOPED_TRACE(combineSize);
        Start({3}, false, combineSize);
        Accept();
        Drain();
        uint8_t error = 0;
        const std::vector<uint8_t> a(200, 0xA1), b(200, 0xB2);
        ASSERT_TRUE(host->Host().Send(connection.hostId, 0, a.data(), 200, &error));
        ASSERT_TRUE(host->Host().Send(connection.hostId, 0, b.data(), 200, &error));
        std::vector<uint8_t> combined;
        do
            combined = NextAt(connection.peerId);
        while (!combined.empty() && combined.size() == 12);
        const size_t prefix = combineSize == 256 ? 2 : 1;
        const size_t length = 5 + 2 * (prefix + 200);
        ASSERT_EQ(combined.size(), 12 + length);
        EXPECT_EQ(ReadBigEndian16(combined.data() + 13), 0x8000 | length);
        EXPECT_EQ(Slice(combined, 17, prefix), prefix == 2 ? Bytes({0, 200}) : Bytes({200}));
        EXPECT_EQ(Slice(combined, 17 + prefix + 200, prefix), prefix == 2 ? Bytes({0, 200}) : Bytes({200}));

        peer.SendTo(host->Port(), DataPacket(connection.hostId, connection.nextPacketId++, connection.session,
                                             Concat({std::vector<uint8_t>(6, 0), Slice(combined, 12, length)})));
        for (const std::vector<uint8_t>* message : {&a, &b})
        {
            const ReceivedEvent event = NextEvent(host->Host(), Step());
            ASSERT_EQ(event.type, kDataEvent);
            EXPECT_EQ(event.bytes, *message);
        }
        host.reset();
        connection = RawConnection();
    }
}

TEST_F(RawWire, OnlyMessagesWithinTheCombinationSizeJoinACombinedMessage)
{
    // 1-byte prefixes: a 300-byte message after a small one stays a message of its own.
    Start({3});
    Accept();
    Drain();
    uint8_t error = 0;
    std::vector<uint8_t> small(20, 4), large(300, 5);
    ASSERT_TRUE(host->Host().Send(connection.hostId, 0, small.data(), 20, &error));
    ASSERT_TRUE(host->Host().Send(connection.hostId, 0, large.data(), 300, &error));
    std::vector<uint8_t> packet = NextAt(connection.peerId);
    ASSERT_EQ(packet.size(), 12 + 25 + 305u);
    EXPECT_EQ(ReadBigEndian16(packet.data() + 13), 25);
    EXPECT_EQ(ReadBigEndian16(packet.data() + 12 + 25 + 1), 305);
}

TEST_F(RawWire, ACombinedMessageTakesAsManyMoreMessagesAsTheCountAllows)
{
    // Five small reliable messages queued at once: the first of each combined message takes up to
    // `count` more, so they go in groups of count + 1; a last group of one is a plain message.
    for (uint16_t count : {1, 2})
    {
        config = MakeConfig({3});
        config.m_MaxCombinedReliableMessageCount = count;
        host = std::make_unique<TestHost>(MakeGlobalConfig(kPollReactor, 0), HostTopology(config, 1));
        ASSERT_TRUE(host->IsReady());
        Accept();
        Drain();
        uint8_t error = 0;
        for (uint8_t i = 1; i <= 5; ++i)
        {
            std::vector<uint8_t> message(20, i);
            ASSERT_TRUE(host->Host().Send(connection.hostId, 0, message.data(), 20, &error));
        }
        std::vector<uint8_t> packet;
        do
            packet = NextAt(connection.peerId);
        while (!packet.empty() && packet.size() == 12);
        std::vector<uint32_t> expected;
        for (uint32_t left = 5; left > 0;)
        {
            const uint32_t group = std::min<uint32_t>(left, count + 1u);
            expected.push_back(group == 1 ? 25u : 0x8000u | (5u + group * 21u));
            left -= group;
        }
        std::vector<uint32_t> words;
        for (size_t at = 12; at + 3 <= packet.size(); at += ReadBigEndian16(packet.data() + at + 1) & 0x7FFF)
            words.push_back(ReadBigEndian16(packet.data() + at + 1));
        EXPECT_EQ(words, expected) << "count " << count;
        host.reset();
        connection = RawConnection();
    }
}

TEST_F(RawWire, AMessageThatDoesNotFitTheRestOfAPacketWaitsForTheNext)
{
    config = MakeConfig({3});
    ASSERT_TRUE(config.SetPacketSize(80));
    host = std::make_unique<TestHost>(MakeGlobalConfig(kPollReactor, 0), HostTopology(config, 1));
    ASSERT_TRUE(host->IsReady());
    Accept();
    Drain();
    uint8_t error = 0;
    for (uint8_t i = 1; i <= 3; ++i)
    {
        std::vector<uint8_t> message(30, i);
        ASSERT_TRUE(host->Host().Send(connection.hostId, 0, message.data(), 30, &error));
    }
    std::set<uint8_t> payloads;
    WaitUntil(
        [&] {
            std::vector<uint8_t> packet = peer.ReceiveNow();
            if (packet.size() > 12 && ReadBigEndian16(packet.data()) == connection.peerId)
            {
                for (size_t at = 12; at + 5 < packet.size(); at += ReadBigEndian16(packet.data() + at + 1) & 0x7FFF)
                    payloads.insert(packet[at + 5]);
            }
            return payloads.size() == 3;
        }, Step());
    EXPECT_EQ(payloads, (std::set<uint8_t>{1, 2, 3}));
}

TEST_F(RawWire, ASupersededReliableStateIsStillRecordedAsReceived)
{
    Start({7});
    Accept();
    const std::vector<uint8_t> acks(6, 0);
    peer.SendTo(host->Port(), DataPacket(connection.hostId, connection.nextPacketId++, connection.session,
                                         Concat({acks, Message(0, {0, 1, 2}, {20})})));
    peer.SendTo(host->Port(), DataPacket(connection.hostId, connection.nextPacketId++, connection.session,
                                         Concat({acks, Message(0, {0, 2, 1}, {10})})));
    ReceivedEvent latest = NextEvent(host->Host(), Step());
    ASSERT_EQ(latest.type, kDataEvent);
    EXPECT_EQ(latest.bytes, std::vector<uint8_t>{20});
    ConnectionRecord& record = host->Record(connection.hostId);
    EXPECT_EQ(record.m_NewestReliableIdReceived, 2);
    EXPECT_EQ(record.m_ReceiveMask & 3u, 3u);
}

TEST_F(RawWire, ResendTimeIsFiledFromRoundTripAckDelayAndInterval)
{
    Start({3, 8});
    Accept();
    ConnectionRecord& record = host->Record(connection.hostId);
    record.m_RoundTripTime = 100;
    record.m_SendInterval = 10;
    EXPECT_EQ(host->Engine().ComputeResendTime(&record, &record.m_Channels[0]), 183u);
    EXPECT_EQ(host->Engine().ComputeResendTime(&record, &record.m_Channels[1]), 20u);
    record.m_RoundTripTime = 5000;
    EXPECT_EQ(host->Engine().ComputeResendTime(&record, &record.m_Channels[0]), 1200u);
    record.m_RoundTripTime = 100;

    uint8_t error = 0;
    std::vector<uint8_t> message(200, 3);
    ASSERT_TRUE(host->Host().Send(connection.hostId, 0, message.data(), 200, &error));
    ASSERT_TRUE(WaitUntil([&] { return record.m_InFlight == 1; }, Step()));
    TimerWheel& wheel = host->Engine().GetTimerWheel();
    TransportEvent* written = record.m_Window[record.m_WindowHead];
    int slot = wheel.FindSlotOf(&written->m_Links);
    ASSERT_GE(slot, 0);
    EXPECT_EQ((static_cast<uint32_t>(slot) + wheel.GetSlotCount() - wheel.GetCurrent()) % wheel.GetSlotCount(), 18u);
}

TEST_F(RawWire, ConnectionsAreVisitedRoundRobinFromAfterTheCursor)
{
    Start({0});
    sockaddr_in address = RawPeer::Address(peer.Port());
    for (uint16_t id = 1; id <= 4; ++id)
    {
        ConnectionRecord& record = host->Record(id);
        memcpy(&record.m_PeerAddress, &address, sizeof(address));
        record.m_PeerAddressLength = sizeof(address);
        StoreConnectionState(&host->Host().GetSlot(id)->m_State, kConnectionDisconnectRequested);
    }
    host->Engine().SetCursor(2);
    host->Engine().UpdateConnections();
    std::vector<uint16_t> order;
    for (int i = 0; i < 4; ++i)
    {
        std::vector<uint8_t> disconnect = peer.Receive();
        ASSERT_EQ(disconnect.size(), 16u);
        order.push_back(ReadBigEndian16(disconnect.data() + 7));
    }
    EXPECT_EQ(order, (std::vector<uint16_t>{3, 4, 1, 2}));
    EXPECT_EQ(host->Engine().GetCursor(), 2);
    host->Engine().SetCursor(4);
    host->Engine().UpdateConnections();
    EXPECT_EQ(host->Engine().GetCursor(), 4);
}

TEST_F(RawWire, ClosingGivesEveryUnacknowledgedMessageBack)
{
    Start({3});
    Accept();
    TransportBuses& buses = host->Library().GetBuses();
    const int32_t messagesBefore = buses.m_SentMessages.GetInUse();
    const int32_t eventsBefore = host->Host().GetSentEventPool().GetInUse();
    uint8_t error = 0;
    std::vector<uint8_t> message(200, 9);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(host->Host().Send(connection.hostId, 0, message.data(), 200, &error));
    ConnectionRecord& record = host->Record(connection.hostId);
    ASSERT_TRUE(WaitUntil([&] { return record.m_InFlight == 3; }, Step()));
    EXPECT_EQ(buses.m_SentMessages.GetInUse(), messagesBefore + 3);
    EXPECT_EQ(host->Host().GetSentEventPool().GetInUse(), eventsBefore + 3);
    ASSERT_TRUE(host->Host().Disconnect(connection.hostId, &error));
    ReceivedEvent closed = NextEvent(host->Host(), Step());
    EXPECT_EQ(closed.type, kDisconnectEvent);
    EXPECT_EQ(record.m_InFlight, 0);
    EXPECT_EQ(buses.m_SentMessages.GetInUse(), messagesBefore);
    EXPECT_EQ(host->Host().GetSentEventPool().GetInUse(), eventsBefore);
}

TEST_F(RawWire, OneConnectionAttemptFailsWithoutARequest)
{
    config = MakeConfig({0});
    config.m_MaxConnectionAttempt = 1;
    {
        // No attempt at all fails the same way instead of counting down past zero.
        ConnectionConfig none = config;
        none.m_MaxConnectionAttempt = 0;
        TestHost zero(MakeGlobalConfig(kPollReactor, 0), HostTopology(none, 1));
        ASSERT_TRUE(zero.IsReady());
        uint8_t error = 0;
        peer.TalkTo(zero.Port());
        ASSERT_NE(zero.Host().Connect("127.0.0.1", peer.Port(), 0, &error), 0);
        ReceivedEvent failed = NextEvent(zero.Host(), [&] { zero.Step(); });
        EXPECT_EQ(failed.type, kDisconnectEvent);
        EXPECT_TRUE(peer.ReceiveNow().empty());
    }
    HostTopology topology(config, 1);
    host = std::make_unique<TestHost>(MakeGlobalConfig(kPollReactor, 0), topology);
    ASSERT_TRUE(host->IsReady());
    peer.TalkTo(host->Port());
    ConsoleCapture console;
    uint8_t error = 0;
    ASSERT_NE(host->Host().Connect("127.0.0.1", peer.Port(), 0, &error), 0);
    ReceivedEvent failed = NextEvent(host->Host(), Step());
    EXPECT_EQ(failed.type, kDisconnectEvent);
    EXPECT_EQ(failed.error, kTransportTimeout);
    EXPECT_TRUE(peer.ReceiveNow().empty());
    EXPECT_NE(console.Output().find("Log: cannot connect after 1 attempt address {127.0.0.1:" + std::to_string(peer.Port()) +
                                    "}\n"),
              std::string::npos);
}
} // namespace
