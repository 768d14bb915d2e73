#include "Runtime/Networking/Sockets/Testing/SocketTestSupport.h"
#include "Runtime/Transport/Testing/TransportTestSupport.h"
#include "Runtime/Transport/TransportMessages.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace TransportTest;

namespace
{
// Two hosts without worker threads, stepped by the test: channel 0 unreliable, 1 reliable
// fragmented, 2 unreliable latest-only, 3 reliable; two default connections each.
struct HostPair : ::testing::Test
{
    void SetUp() override
    {
        global = MakeGlobalConfig(kPollReactor, 0);
        config = MakeConfig({0, 4, 6, 3});
        config.m_FragmentSize = 10;
    }
    void Start()
    {
        HostTopology topology(config, 2);
        a = std::make_unique<TestHost>(global, topology, true);
        b = std::make_unique<TestHost>(global, topology, true);
        ASSERT_TRUE(a->IsReady());
        ASSERT_TRUE(b->IsReady());
        pair = ConnectHosts(*a, *b);
        ASSERT_NE(pair.fromId, 0);
        ASSERT_NE(pair.toId, 0);
        step = StepAll({a.get(), b.get()});
    }
    ReceivedEvent NextOnB(uint16_t bufferSize = 0xFFFF) { return NextEvent(b->Host(), step, bufferSize); }

    GlobalConfig global;
    ConnectionConfig config;
    std::unique_ptr<TestHost> a, b;
    ConnectedPair pair;
    std::function<void()> step;
};

TEST_F(HostPair, EveryOperationRefusesWithItsErrorByte)
{
    config.m_MaxSentMessageQueueSize = 4;
    Start();
    TransportHost& host = a->Host();
    const uint8_t data[2000] = {1, 2, 3};
    uint8_t error = 0;
    LogCapture log;

    struct Case
    {
        const char* what;
        std::function<bool()> call;
        uint8_t error;
        const char* logged;
    };
    const int id = pair.fromId;
    const int unused = id == 1 ? 2 : 1;
    const Case cases[] = {
        {"connection 0", [&] { return host.Send(0, 0, data, 1, &error); }, 2, nullptr},
        {"connection N", [&] { return host.Send(3, 0, data, 1, &error); }, 2, nullptr},
        {"unconnected", [&] { return host.Send(unused, 0, data, 1, &error); }, 2, nullptr},
        {"channel", [&] { return host.Send(id, 4, data, 1, &error); }, 3,
         "Wrong channelId {4} for connectionId {1}"},
        {"no data", [&] { return host.Send(id, 0, nullptr, 1, &error); }, 8, "Data buffer is not initialized"},
        {"too long", [&] { return host.Send(id, 0, data, 1473, &error); }, 7,
         "Channel {0} for connection {1} does not support fragmented messages; MTU: {1500}, message length: "
         "{1473}, max length {1472} "},
        {"disconnect unconnected", [&] { return host.Disconnect(unused, &error); }, 2, nullptr},
        {"disconnect 0", [&] { return host.Disconnect(0, &error); }, 2, nullptr},
        {"empty address", [&] { return host.Connect("", 1234, 0, &error) != 0; }, 8, "Wrong ip address {} or port {1234}"},
        {"bad address", [&] { return host.Connect("not-an-address", 1234, 0, &error) != 0; }, 8,
         "Wrong ip address {not-an-address} or port {1234}"},
        {"family 1",
         [&] {
             sockaddr_storage address{};
             address.ss_family = 1;
             return host.ConnectEndPoint(&address, sizeof(sockaddr_in), 0, &error) != 0;
         },
         8, "Invalid sockaddr object"},
    };
    ASSERT_EQ(id, 1);
    for (const Case& c : cases)
    {
        log.Clear();
        error = 0;
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        if (c.logged != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.logged)) << c.what;
        }
    }

    // The window: four messages wait when the worker has not run, a fifth finds none.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(host.Send(id, 0, data, 10, &error));
    EXPECT_FALSE(host.Send(id, 0, data, 10, &error));
    EXPECT_EQ(error, 4);

    // Both ordinary slots taken: no free connection.
    uint16_t second = host.Connect("127.0.0.1", b->Port(), 0, &error);
    EXPECT_NE(second, 0);
    log.Clear();
    EXPECT_EQ(host.Connect("127.0.0.1", b->Port(), 0, &error), 0);
    EXPECT_EQ(error, 4);
    EXPECT_TRUE(log.Contains(TransportMessages::kNoFreeConnection));
    EXPECT_EQ(host.ClaimConnectionSlot(1), 0);
    EXPECT_TRUE(log.Contains("connection Id {1} greater then registered amount of connection exceptions"));
}

TEST_F(HostPair, LongestUnfragmentedMessageLeavesAsOnePacketAndOneMoreByteIsRefused)
{
    config.m_FragmentSize = 100;
    Start();
    std::vector<uint8_t> message(1500 - 28);
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = static_cast<uint8_t>(i * 7);
    uint8_t error = 0;
    a->Seam().SetMode(SeamMode::Pass);
    size_t sentBefore = a->Seam().Sent().size();
    ASSERT_TRUE(a->Host().Send(pair.fromId, 0, message.data(), static_cast<int>(message.size()), &error));
    ReceivedEvent received = NextOnB();
    ASSERT_EQ(received.type, kDataEvent);
    EXPECT_EQ(received.bytes, message);
    std::vector<std::vector<uint8_t>> sent = a->Seam().Sent();
    sent.erase(sent.begin(), sent.begin() + static_cast<long>(sentBefore));
    std::vector<std::vector<uint8_t>> packets = DataPackets(sent, 12);
    ASSERT_EQ(packets.size(), 1u);
    // Short acknowledgements (a reliable channel exists): 12 header bytes, then the one message.
    EXPECT_EQ(packets[0].size(), 12 + 3 + message.size());
    EXPECT_EQ(ReadBigEndian16(packets[0].data() + 13), 3 + message.size());

    std::vector<uint8_t> tooLong(1500 - 27);
    EXPECT_FALSE(a->Host().Send(pair.fromId, 0, tooLong.data(), static_cast<int>(tooLong.size()), &error));
    EXPECT_EQ(error, 7);
    // On the fragmented channel both lengths are split, into 15 fragments of at most 100 bytes.
    for (size_t length : {message.size(), tooLong.size()})
    {
        EXPECT_TRUE(a->Host().Send(pair.fromId, 1, tooLong.data(), static_cast<int>(length), &error));
        EXPECT_EQ(a->Host().GetSlot(pair.fromId)->m_OutgoingQueue->GetCount(), 15u);
        received = NextOnB();
        ASSERT_EQ(received.type, kDataEvent);
        EXPECT_EQ(received.channel, 1);
        EXPECT_EQ(received.bytes.size(), length);
    }
}

// A message is copied into one buffer of the library's pool: where the connection's packets are
// larger than the pool's buffers (a configuration the library's host table refuses, which a host
// made by hand may have), the longest message is a buffer's data room less the message header (3
// bytes on channel 0), and one byte more is refused as too long, the warning naming that length.
TEST_F(HostPair, AMessageOneByteOverABuffersDataRoomIsRefused)
{
    global.m_MaxPacketSize = 600;
    config.m_PacketSize = 1400;
    Start();
    const MessageBus& pool = a->Library().GetBuses().m_SentMessages;
    const int room = static_cast<int>(pool.GetElementSize() - sizeof(PacketBuffer));
    ASSERT_GE(room, 600);
    ASSERT_LT(room, 1400 - 28);
    const std::vector<uint8_t> message(static_cast<size_t>(room - 2), 9);
    LogCapture log;
    uint8_t error = 0;
    EXPECT_TRUE(a->Host().Send(pair.fromId, 0, message.data(), room - 3, &error));
    EXPECT_EQ(error, kTransportOk);
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_FALSE(a->Host().Send(pair.fromId, 0, message.data(), room - 2, &error));
    EXPECT_EQ(error, kTransportMessageTooLong);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_NE(log.Entries()[0].message.find("message length: {" + std::to_string(room - 2) + "}, max length {" +
                                            std::to_string(room - 3) + "}"),
              std::string::npos)
        << log.Entries()[0].message;
}

TEST_F(HostPair, FragmentCountsAndIdsKeepToTheirLimits)
{
    Start();
    uint8_t error = 0;
    std::vector<uint8_t> message(1281);
    EXPECT_FALSE(a->Host().Send(pair.fromId, 1, message.data(), 1281, &error));
    EXPECT_EQ(error, 4);
    ASSERT_TRUE(a->Host().Send(pair.fromId, 1, message.data(), 1280, &error));
    EXPECT_EQ(a->Host().GetSlot(pair.fromId)->m_OutgoingQueue->GetCount(), 128u);
    ReceivedEvent received = NextOnB();
    ASSERT_EQ(received.type, kDataEvent);
    EXPECT_EQ(received.bytes.size(), 1280u);

    ASSERT_TRUE(a->Host().Send(pair.fromId, 1, message.data(), 1, &error));
    received = NextOnB();
    ASSERT_EQ(received.type, kDataEvent);
    EXPECT_EQ(received.bytes.size(), 1u);

    // The outgoing fragmented-message id never takes the value 0.
    FragmentAssembly* assembly = a->Host().GetChannelSlot(pair.fromId, 1)->m_Fragments;
    assembly->m_OutgoingMessageId = 254;
    for (uint8_t expected : {255, 1, 2})
    {
        ASSERT_TRUE(a->Host().Send(pair.fromId, 1, message.data(), 1, &error));
        EXPECT_EQ(assembly->m_OutgoingMessageId, expected);
    }
}

TEST_F(HostPair, FragmentSizeThatCannotCarryAFragmentIsRefused)
{
    for (uint16_t fragmentSize : {0, 1500})
    {
        config.m_FragmentSize = fragmentSize;
        Start();
        LogCapture log;
        uint8_t error = 0;
        uint8_t byte = 1;
        EXPECT_FALSE(a->Host().Send(pair.fromId, 1, &byte, 1, &error));
        EXPECT_EQ(error, 7);
        EXPECT_TRUE(log.Contains("Fragment size {" + std::to_string(fragmentSize) +
                                 "} of connection {1} does not fit a fragment into a packet of {1500} bytes"));
        a.reset();
        b.reset();
    }
}

TEST_F(HostPair, ReceiveIntoASmallBufferGivesTheSizeAndKeepsTheMessage)
{
    Start();
    uint8_t error = 0;
    std::vector<uint8_t> message(100, 0x5A);
    ASSERT_TRUE(a->Host().Send(pair.fromId, 3, message.data(), 100, &error));
    ReceivedEvent small = NextOnB(10);
    EXPECT_EQ(small.type, kDataEvent);
    EXPECT_EQ(small.error, 7);
    uint8_t buffer[200];
    uint16_t connection = 0, size = 0;
    uint8_t channel = 0;
    error = 0;
    EXPECT_EQ(b->Host().Receive(&connection, &channel, buffer, 10, &size, &error), kDataEvent);
    EXPECT_EQ(error, 7);
    EXPECT_EQ(size, 100);

    LogCapture log;
    error = 3;
    EXPECT_EQ(b->Host().Receive(&connection, &channel, buffer, sizeof(buffer), &size, &error), kDataEvent);
    EXPECT_TRUE(log.Contains(TransportMessages::kReceiveErrorNotClear));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(size, 100);
    EXPECT_EQ(connection, pair.toId);
    EXPECT_EQ(channel, 3);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 100), message);
}

TEST_F(HostPair, LatestOnlyChannelDeliversOnlyTheLastOfTwoSends)
{
    Start();
    uint8_t error = 0;
    uint8_t first[4] = {1, 1, 1, 1}, second[4] = {2, 2, 2, 2};
    ASSERT_TRUE(a->Host().Send(pair.fromId, 2, first, 4, &error));
    ASSERT_TRUE(a->Host().Send(pair.fromId, 2, second, 4, &error));
    ReceivedEvent received = NextOnB();
    ASSERT_EQ(received.type, kDataEvent);
    EXPECT_EQ(received.bytes, std::vector<uint8_t>(second, second + 4));
    EXPECT_EQ(EventAfterSteps(b->Host(), step).type, kNothingEvent);
}

TEST_F(HostPair, DisconnectReportsChannelZeroAndFreesTheId)
{
    Start();
    uint8_t error = 0;
    ASSERT_TRUE(a->Host().Disconnect(pair.fromId, &error));
    ReceivedEvent local = NextEvent(a->Host(), step);
    ReceivedEvent remote = NextOnB();
    EXPECT_EQ(local.type, kDisconnectEvent);
    EXPECT_EQ(local.connection, pair.fromId);
    EXPECT_EQ(local.channel, 0);
    EXPECT_EQ(local.error, 0);
    EXPECT_EQ(remote.type, kDisconnectEvent);
    EXPECT_EQ(remote.connection, pair.toId);
    EXPECT_EQ(remote.error, 0);
    EXPECT_EQ(a->State(pair.fromId), kConnectionFree);
    ConnectedPair again = ConnectHosts(*a, *b);
    EXPECT_EQ(again.fromId, pair.fromId);
}
} // namespace

namespace
{
TEST(TransportHostStart, PortInUseIsLoggedAndTheHostHasNoSocket)
{
    RawPeer occupant;
    LogCapture log;
    GlobalConfig global = MakeGlobalConfig(kPollReactor, 0);
    TransportLibrary library(&global);
    HostTopology topology(MakeConfig({0}), 1);
    TransportHost* host = ZANTH_NEW(TransportHost, kMemZnet)(&library, topology, &library.GetBuses());
    EXPECT_FALSE(host->Init("127.0.0.1", occupant.Port()));
    EXPECT_EQ(log.Count("Cannot open socket on ip {127.0.0.1} and port {" + std::to_string(occupant.Port()) +
                        "}; check please your network, most probably port has been already occupied"),
              1);
    EXPECT_EQ(host->GetProtocolEngine()->GetSocketFamily(), 0);
    uint16_t budget = 10;
    host->GetProtocolEngine()->UpdateReceive(&budget);
    EXPECT_EQ(budget, 10);
    ZANTH_DELETE(host, kMemZnet);
}

TEST(TransportHostStart, SpecialSlotsAreClaimedOnlyOnceAndEndPointsConnectAsAddresses)
{
    GlobalConfig global = MakeGlobalConfig(kPollReactor, 0);
    ConnectionConfig config = MakeConfig({0});
    HostTopology topology(config, 2);
    ConnectionConfig special = config;
    special.m_PingTimeout = 700;
    ASSERT_EQ(topology.AddSpecialConnectionConfig(special), 1);
    TestHost a(global, topology), b(global, HostTopology(config, 2));
    ASSERT_TRUE(a.IsReady());
    ASSERT_TRUE(b.IsReady());
    EXPECT_EQ(a.Host().GetSlot(1)->m_Config->m_PingTimeout, 700u);
    EXPECT_EQ(a.Host().GetSlot(2)->m_Config->m_PingTimeout, 500u);

    LogCapture log;
    uint8_t error = 0;
    EXPECT_EQ(a.Host().Connect("127.0.0.1", b.Port(), 1, &error), 1);
    EXPECT_EQ(a.Host().Connect("127.0.0.1", b.Port(), 1, &error), 0);
    EXPECT_EQ(error, 4);
    EXPECT_TRUE(log.Contains(" Connection {1} has been already in use"));
    EXPECT_EQ(a.Host().Connect("127.0.0.1", b.Port(), 2, &error), 0);
    EXPECT_TRUE(log.Contains("connection Id {2} greater then registered amount of connection exceptions"));

    // An ordinary slot from a ready socket address; the peer's refusal of the special slot's
    // configuration comes meanwhile.
    sockaddr_in address = RawPeer::Address(b.Port());
    uint16_t id = a.Host().ConnectEndPoint(&address, sizeof(address), 0, &error);
    EXPECT_EQ(id, 2);
    std::function<void()> step = StepAll({&a, &b});
    bool connected = false, refused = false;
    WaitUntil(
        [&] {
            ReceivedEvent event = EventNow(a.Host());
            connected |= event.type == kConnectEvent && event.connection == id;
            refused |= event.type == kDisconnectEvent && event.connection == 1 && event.error == kTransportCRCMismatch;
            return connected && refused;
        }, step);
    EXPECT_TRUE(connected);
    EXPECT_TRUE(refused);
}

// A player started without a standard input gets descriptor 0 for its first socket: a host bound
// on it serves its peers as on any other.
TEST(TransportHostStart, AHostWhoseSocketIsDescriptorZeroServesItsPeers)
{
    RawPeer peer;
    QuietConsole quiet;
    SocketTestSupport::WithoutStandardInput noInput;
    TestHost host(MakeGlobalConfig(kPollReactor, 0), HostTopology(MakeConfig({0}), 1));
    ASSERT_TRUE(host.IsReady());
    ASSERT_EQ(host.Engine().GetSocket()->GetDescriptor(), 0);
    RawConnection connection;
    ASSERT_TRUE(AcceptRawConnection(host, peer, connection));
    peer.SendTo(host.Port(), DataPacket(connection.hostId, connection.nextPacketId++, connection.session,
                                        Message(0, {}, {42})));
    const ReceivedEvent data = NextEvent(host.Host(), [&] { host.Step(); });
    ASSERT_EQ(data.type, kDataEvent);
    EXPECT_EQ(data.bytes, std::vector<uint8_t>{42});
}

// Fails the allocation of the channel table of a configuration of eleven channels: the special
// configuration's in the test below.
bool RefuseElevenChannelTable(size_t size, MemoryLabel label)
{
    return label == kMemZnet && size == 12;
}

// A host whose topology cannot be built for want of memory does not start, and ends without giving
// back a second time what its failed build gave back already; time after time, and the next host
// of that topology starts and connects.
TEST(TransportHostStart, AHostWhoseTopologyCannotBeBuiltEndsCleanlyAndTheNextStarts)
{
    QuietConsole quiet;
    LogCapture log;
    const GlobalConfig global = MakeGlobalConfig(kPollReactor, 0);
    HostTopology topology(MakeConfig({0, 3}), 2);
    ASSERT_EQ(topology.AddSpecialConnectionConfig(MakeConfig({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})), 1);
    TransportLibrary library(&global);
    for (int round = 0; round < 3; ++round)
    {
        SetAllocationFailureInjection(&RefuseElevenChannelTable);
        TransportHost* host = ZANTH_NEW(TransportHost, kMemZnet)(&library, topology, &library.GetBuses());
        SetAllocationFailureInjection(nullptr);
        ASSERT_NE(host, nullptr);
        EXPECT_FALSE(host->Init("127.0.0.1", 0)) << round;
        ZANTH_DELETE(host, kMemZnet);
    }
    TestHost a(global, topology), b(global, topology);
    ASSERT_TRUE(a.IsReady());
    ASSERT_TRUE(b.IsReady());
    EXPECT_NE(ConnectHosts(a, b).toId, 0);
}

} // namespace
