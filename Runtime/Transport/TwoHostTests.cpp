// Two hosts on 127.0.0.1 in one process, each served by the worker thread "ZNET" of its own
// library, exchanging real datagrams; seams over their sends drop, capture or hold datagrams.

#include "Runtime/Transport/Testing/TransportTestSupport.h"
#include "Runtime/Transport/TransportMessages.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/TestWatchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>

using namespace TransportTest;

namespace
{
std::string Loopback(uint16_t port)
{
    return "127.0.0.1:" + std::to_string(port);
}

struct ThreadedPair : ::testing::Test
{
    void Start(const ConnectionConfig& config, uint16_t connections = 1, const ConnectionConfig* otherConfig = nullptr)
    {
        HostTopology topology(config, connections);
        HostTopology otherTopology(otherConfig != nullptr ? *otherConfig : config, connections);
        a = std::make_unique<TestHost>(global, topology, true);
        b = std::make_unique<TestHost>(global, otherTopology, true);
        ASSERT_TRUE(a->IsReady());
        ASSERT_TRUE(b->IsReady());
        ASSERT_TRUE(a->Library().GetWorker()->IsThreadRunning());
    }
    void Connect()
    {
        pair = ConnectHosts(*a, *b);
        ASSERT_NE(pair.fromId, 0);
        ASSERT_NE(pair.toId, 0);
    }
    bool SendFromB(uint8_t channel, const std::vector<uint8_t>& message)
    {
        uint8_t error = 0;
        return b->Host().Send(pair.toId, channel, message.data(), static_cast<int>(message.size()), &error);
    }
    // The first of the datagrams that holds a data packet with a message of the channel whose
    // payload starts with `first`, or an empty one.
    std::vector<uint8_t> PacketWith(const std::vector<std::vector<uint8_t>>& datagrams, uint8_t channel, uint8_t first)
    {
        const uint32_t header = b->Record(pair.toId).m_HeaderSize;
        const uint32_t qosHeader = b->Host().GetChannelSlot(pair.toId, channel)->m_Qos->headerSize;
        for (const std::vector<uint8_t>& packet : DataPackets(datagrams, header))
        {
            for (size_t at = header; at + qosHeader < packet.size();)
            {
                uint16_t length = ReadBigEndian16(packet.data() + at + 1) & kMessageLengthMask;
                if (packet[at] == channel && packet[at + qosHeader] == first)
                    return packet;
                if (length == 0)
                    break;
                at += length;
            }
        }
        return {};
    }
    // The first data packet B's seam captured that holds a message of the channel whose payload
    // starts with `first`; waits for it.
    std::vector<uint8_t> CapturedWith(uint8_t channel, uint8_t first)
    {
        std::vector<uint8_t> found;
        WaitUntil([&] { return !(found = PacketWith(b->Seam().Captured(), channel, first)).empty(); });
        return found;
    }

    GlobalConfig global = MakeGlobalConfig(kSelectReactor, 10);
    std::unique_ptr<TestHost> a, b;
    ConnectedPair pair;
};

// Ten attempts send nine requests, each one connect time-out after the last by the host's clock,
// which the test drives a millisecond at a time, stepping the host after each: the timer wheel
// turns in slots of the update time-out (10 ms), so a request leaves within a slot after its time,
// between 60 and 70 ms after the one before; the tenth attempt gives up.
TEST(UnansweredRequests, ComeConnectTimeoutApartUntilTheAttemptsRunOut)
{
    DrivenClock clock;
    ConnectionConfig config = MakeConfig({0});
    config.m_ConnectTimeout = 60;
    TestHost host(MakeGlobalConfig(kPollReactor, 0), HostTopology(config, 1));
    ASSERT_TRUE(host.IsReady());
    RawPeer silent;
    silent.TalkTo(host.Port());
    ConsoleCapture console;
    uint8_t error = 0;
    uint16_t id = host.Host().Connect("127.0.0.1", silent.Port(), 0, &error);
    ASSERT_NE(id, 0);
    std::vector<uint32_t> arrivals;
    ReceivedEvent failed;
    // Far more time than ten attempts take: the loop ends on the failure.
    for (uint32_t waited = 0; waited < 10 * 1000 && failed.type == kNothingEvent; ++waited)
    {
        host.Step();
        for (std::vector<uint8_t> request = silent.ReceiveNow(); !request.empty(); request = silent.ReceiveNow())
        {
            EXPECT_EQ(request.size(), kConnectRequestSize);
            arrivals.push_back(clock.Time());
        }
        failed = EventNow(host.Host());
        clock.Advance(1);
    }
    ASSERT_EQ(arrivals.size(), 9u);
    for (size_t i = 1; i < arrivals.size(); ++i)
    {
        EXPECT_GE(arrivals[i] - arrivals[i - 1], 60u) << i;
        EXPECT_LE(arrivals[i] - arrivals[i - 1], 70u) << i;
    }
    EXPECT_EQ(failed.type, kDisconnectEvent);
    EXPECT_EQ(failed.connection, id);
    EXPECT_EQ(failed.error, kTransportTimeout);
    EXPECT_NE(console.Output().find("Log: cannot connect after 10 attempt address {" + Loopback(silent.Port()) + "}\n"),
              std::string::npos);
}

TEST_F(ThreadedPair, RefusedConnectionsCloseWithTheRefusersReason)
{
    TestWatchdog watchdog("refused connections", std::chrono::minutes(5));
    ConnectionConfig config = MakeConfig({0, 3});
    Start(config, 1);
    Connect();

    // B's one slot is taken: a second host is refused for lack of resources.
    HostTopology topology(config, 1);
    TestHost third(global, topology);
    ASSERT_TRUE(third.IsReady());
    {
        ConsoleCapture console;
        uint8_t error = 0;
        ASSERT_NE(third.Host().Connect("127.0.0.1", b->Port(), 0, &error), 0);
        ReceivedEvent refused = NextEvent(third.Host());
        EXPECT_EQ(refused.type, kDisconnectEvent);
        EXPECT_EQ(refused.error, kTransportNoResources);
        std::string output = console.Output();
        EXPECT_NE(output.find("Warning: no free slot for incoming connection\n"), std::string::npos);
        EXPECT_NE(output.find("Log: Connected peer has not got free resources\n"), std::string::npos);
    }

    // Another channel configuration: refused for the CRC.
    ConnectionConfig other = config;
    other.m_PacketSize = 1400;
    TestHost mismatched(global, HostTopology(other, 1));
    ASSERT_TRUE(mismatched.IsReady());
    uint8_t error = 0;
    uint8_t freeing = 0;
    ASSERT_TRUE(a->Host().Disconnect(pair.fromId, &freeing));
    ASSERT_EQ(NextEvent(b->Host()).type, kDisconnectEvent);
    {
        ConsoleCapture console;
        ASSERT_NE(mismatched.Host().Connect("127.0.0.1", b->Port(), 0, &error), 0);
        ReceivedEvent refused = NextEvent(mismatched.Host());
        EXPECT_EQ(refused.type, kDisconnectEvent);
        EXPECT_EQ(refused.error, kTransportCRCMismatch);
        EXPECT_NE(console.Output().find("Log: Channel configuration mismatch\n"), std::string::npos);
    }

    // A peer of another version refuses with 9.
    RawPeer oldPeer;
    oldPeer.TalkTo(third.Port());
    {
        ConsoleCapture console;
        uint16_t id = third.Host().Connect("127.0.0.1", oldPeer.Port(), 0, &error);
        ASSERT_NE(id, 0);
        std::vector<uint8_t> request = oldPeer.Receive();
        ASSERT_EQ(request.size(), kConnectRequestSize);
        std::vector<uint8_t> refusal = SystemPacket(kDisconnectPacket, 0, nullptr, 0,
                                                    ReadBigEndian16(request.data() + kSystemSenderIdOffset), kDisconnectSize);
        refusal[kDisconnectReasonOffset] = kTransportVersionMismatch;
        oldPeer.SendTo(third.Port(), refusal);
        ReceivedEvent refused = NextEvent(third.Host());
        EXPECT_EQ(refused.type, kDisconnectEvent);
        EXPECT_EQ(refused.connection, id);
        EXPECT_EQ(refused.error, kTransportVersionMismatch);
        EXPECT_NE(console.Output().find("Log: Library version mismatch\n"), std::string::npos);
    }
}

TEST_F(ThreadedPair, OrderedUnreliableOrderedAndLatestOnlyChannelsDeliverAsTheirQosSays)
{
    TestWatchdog watchdog("QoS deliveries", std::chrono::minutes(5));
    Start(MakeConfig({5, 2, 6}));
    Connect();
    b->Seam().SetMode(SeamMode::Capture);

    // Reliable ordered: sequences 1, 3, 2 on the wire deliver 1, 2, 3.
    std::vector<std::vector<uint8_t>> packets;
    for (uint8_t i = 1; i <= 3; ++i)
    {
        ASSERT_TRUE(SendFromB(0, {i}));
        packets.push_back(CapturedWith(0, i));
        ASSERT_FALSE(packets.back().empty());
    }
    for (int index : {0, 2, 1})
        b->Seam().Forward(packets[index], a->Port());
    for (uint8_t expected = 1; expected <= 3; ++expected)
    {
        ReceivedEvent event = NextEvent(a->Host());
        ASSERT_EQ(event.type, kDataEvent);
        EXPECT_EQ(event.channel, 0);
        EXPECT_EQ(event.bytes, std::vector<uint8_t>{expected});
    }

    // Unreliable ordered: sequences 5, 4, 6 deliver 5 and 6.
    packets.clear();
    for (uint8_t i = 1; i <= 6; ++i)
    {
        ASSERT_TRUE(SendFromB(1, {i}));
        packets.push_back(CapturedWith(1, i));
        ASSERT_FALSE(packets.back().empty());
    }
    for (int sequence : {5, 4, 6})
        b->Seam().Forward(packets[static_cast<size_t>(sequence) - 1], a->Port());
    // A's worker reads the three in the order they were forwarded (two of them may be one packet,
    // forwarded twice): what it delivers of 4 would come before 6, which comes.
    std::vector<uint8_t> delivered;
    ASSERT_TRUE(WaitUntil([&] {
        const ReceivedEvent event = EventNow(a->Host());
        if (event.type == kDataEvent && event.channel == 1)
            delivered.push_back(event.bytes[0]);
        return !delivered.empty() && delivered.back() == 6;
    }));
    EXPECT_EQ(delivered, (std::vector<uint8_t>{5, 6}));

    // Latest-only: two states before the user reads give one notice and the newer state.
    packets.clear();
    for (uint8_t state : {10, 20})
    {
        ASSERT_TRUE(SendFromB(2, {state}));
        packets.push_back(CapturedWith(2, state));
        ASSERT_FALSE(packets.back().empty());
    }
    const uint32_t incoming = a->Library().GetCurrentIncomingMessageAmount();
    b->Seam().Forward(packets[0], a->Port());
    b->Seam().Forward(packets[1], a->Port());
    ASSERT_TRUE(WaitUntil([&] { return a->Library().GetCurrentIncomingMessageAmount() >= incoming + 2; }));
    EXPECT_EQ(a->Host().GetReceivedEvents().GetCount(), 1u);
    ReceivedEvent latest = NextEvent(a->Host());
    ASSERT_EQ(latest.type, kDataEvent);
    EXPECT_EQ(latest.channel, 2);
    EXPECT_EQ(latest.bytes, std::vector<uint8_t>{20});
    EXPECT_EQ(EventNow(a->Host()).type, kNothingEvent);
    b->Seam().SetMode(SeamMode::Pass);
}

TEST_F(ThreadedPair, ReliableChannelDeliversEveryMessageWhileAFifthOfTheDatagramsIsLost)
{
    TestWatchdog watchdog("reliable delivery under loss", std::chrono::minutes(5));
    global = MakeGlobalConfig(kSelectReactor, 1);
    ConnectionConfig config = MakeConfig({3});
    config.SetIsAcksLong(true);
    config.m_MinUpdateTimeout = 1;
    // A sustained loss above the threshold slows the sender down ping by ping until the link is
    // given up; here only the resends are under test.
    config.m_NetworkDropThreshold = 100;
    // Resends come after about 1.5 acknowledgement delays on a link this fast.
    config.m_AckDelay = 5;
    Start(config);
    Connect();
    a->Seam().SetDropRate(0.2);
    b->Seam().SetDropRate(0.2);

    const uint32_t total = 10000;
    std::vector<int> seen(total, 0);
    uint32_t sent = 0, received = 0;
    // Above the combination size, so that every message is a reliable message of its own.
    const size_t messageSize = 120;
    auto drain = [&] {
        uint8_t buffer[256];
        uint16_t connection = 0, size = 0;
        uint8_t channel = 0, error = 0;
        while (a->Host().Receive(&connection, &channel, buffer, sizeof(buffer), &size, &error) == kDataEvent)
        {
            uint32_t index = ReadBigEndian32(buffer);
            if (size == messageSize && index < total)
            {
                ++seen[index];
                ++received;
            }
        }
    };
    auto sendWhatFits = [&] {
        // While the message pool is full a send would only be refused (and logged).
        while (sent < total && b->Library().GetBuses().m_SentMessages.GetFreeCount() > 0)
        {
            std::vector<uint8_t> message(messageSize, 0);
            WriteBigEndian32(message.data(), sent);
            if (!SendFromB(0, message))
                break;
            ++sent;
        }
        drain();
    };
    WaitUntil([&] { return sent == total && received >= total; }, sendWhatFits);
    EXPECT_EQ(sent, total);
    EXPECT_EQ(received, total);
    int missing = 0, repeated = 0;
    for (int count : seen)
    {
        missing += count == 0;
        repeated += count > 1;
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(repeated, 0);
    // About a fifth of what both hosts sent was lost on the way.
    for (TestHost* host : {a.get(), b.get()})
    {
        double dropped = host->Seam().Dropped();
        double rate = dropped / (dropped + static_cast<double>(host->Seam().Sent().size()));
        EXPECT_GT(rate, 0.1);
        EXPECT_LT(rate, 0.3);
    }
    a->Seam().SetDropRate(0);
    b->Seam().SetDropRate(0);
}

TEST_F(ThreadedPair, ReliableFragmentedChannelRebuildsALongMessage)
{
    TestWatchdog watchdog("fragmented delivery", std::chrono::minutes(5));
    Start(MakeConfig({4}));
    Connect();
    std::vector<uint8_t> message(60000);
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = static_cast<uint8_t>(i * 31 + (i >> 8));
    ASSERT_TRUE(SendFromB(0, message));
    ReceivedEvent event = NextEvent(a->Host());
    ASSERT_EQ(event.type, kDataEvent);
    EXPECT_EQ(event.bytes, message);

    // The message travelled as 120 fragments of one id.
    std::set<int> indices;
    uint32_t header = b->Record(pair.toId).m_HeaderSize;
    for (const std::vector<uint8_t>& packet : DataPackets(b->Seam().Sent(), header))
    {
        for (size_t at = header; at + 8 <= packet.size();)
        {
            uint16_t length = ReadBigEndian16(packet.data() + at + 1) & kMessageLengthMask;
            EXPECT_EQ(packet[at + 7], 120);
            indices.insert(packet[at + 6]);
            if (length == 0)
                break;
            at += length;
        }
    }
    EXPECT_EQ(indices.size(), 120u);
    EXPECT_EQ(*indices.rbegin(), 119);
}

TEST_F(ThreadedPair, ThirtyThirdUnacknowledgedReliableMessageWaits)
{
    TestWatchdog watchdog("reliable window", std::chrono::minutes(5));
    Start(MakeConfig({3}));
    Connect();
    // A's acknowledgements never reach B.
    a->Seam().SetMode(SeamMode::Drop);
    for (uint32_t i = 0; i < 33; ++i)
    {
        std::vector<uint8_t> message(200, static_cast<uint8_t>(i));
        ASSERT_TRUE(SendFromB(0, message));
    }
    std::set<int> got;
    auto receiveUntil = [&](const std::function<bool()>& done) {
        return WaitUntil(
            [&] {
                ReceivedEvent event = EventNow(a->Host());
                if (event.type == kDataEvent)
                    got.insert(event.bytes[0]);
                return done();
            });
    };
    ASSERT_TRUE(receiveUntil([&] { return got.size() >= 32; }));
    // The window stays shut however long the machine takes: B resends what A never acknowledged,
    // and every one of those datagrams was a chance to send the thirty-third message.
    const size_t sentBefore = b->Seam().Sent().size();
    EXPECT_TRUE(receiveUntil([&] { return b->Seam().Sent().size() >= sentBefore + 4; }));
    EXPECT_TRUE(PacketWith(b->Seam().Sent(), 0, 32).empty());
    EXPECT_EQ(got.size(), 32u);
    EXPECT_EQ(got.count(32), 0u);
    a->Seam().SetMode(SeamMode::Pass);
    EXPECT_TRUE(receiveUntil([&] { return got.size() >= 33; }));
    EXPECT_EQ(got.size(), 33u);
}

TEST_F(ThreadedPair, SilenceLongerThanTheDisconnectTimeoutEndsTheConnection)
{
    TestWatchdog watchdog("time-out", std::chrono::minutes(5));
    Start(MakeConfig({0}));
    Connect();
    ConsoleCapture console;
    b->Seam().SetMode(SeamMode::Drop);
    // Measured on the transport's clock, which decides the time-out: the silence begins at most a
    // reduced ping interval (100 ms) and a worker step after B was last heard from.
    const uint32_t silenceStart = GetTimeMs();
    ReceivedEvent event = NextEvent(a->Host());
    const uint32_t waited = GetTimeMs() - silenceStart;
    EXPECT_EQ(event.type, kDisconnectEvent);
    EXPECT_EQ(event.connection, pair.fromId);
    EXPECT_EQ(event.error, kTransportTimeout);
    EXPECT_GE(waited, 1800u);
    EXPECT_NE(console.Output().find("Log: connection {" + std::to_string(pair.fromId) +
                                    "} has been disconnected by timeout; address {" + Loopback(b->Port()) + "}\n"),
              std::string::npos);
}
} // namespace
