// Hosts reaching each other through the test relay server on 127.0.0.1: one registers its node id,
// another connects to that node through the relay with a relay slot of its own choosing, and
// messages pass both ways with the relay prefix the relay routes by.

#include "Runtime/Transport/Testing/TransportTestSupport.h"
#include "Runtime/Transport/TransportMessages.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/ZnetRelay/ZnetRelay.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace TransportTest;

namespace
{
const uint64_t kNetwork = 11;
const uint16_t kNode = 7;
const uint16_t kChosenSlot = 5;
// A send budget no test's traffic comes near.
const uint32_t kAmpleRate = 1000000;

// The next relay event of the host, or 3 when none came within an answer time.
int NextRelayEvent(TransportHost& host)
{
    int event = kNothingEvent;
    WaitUntil(
        [&] {
            uint8_t error = 0;
            event = host.ReceiveRelayEventFromHost(&error);
            return event != kNothingEvent;
        });
    return event;
}

// A relayed connection sends its connection request one relay resend time-out after the relay's
// reply: a short one keeps the tests quick.
ConnectionConfig RelayConfig()
{
    ConnectionConfig config = MakeConfig({3});
    config.m_RelayResendTimeout = 100;
    return config;
}

struct Relayed : ::testing::Test
{
    GlobalConfig global = MakeGlobalConfig(kSelectReactor, 1);
    HostTopology topology{RelayConfig(), 2};
    ConsoleCapture console;
    ZnetRelay relay;
};

TEST_F(Relayed, AHostRegistersItsNodeAndAPeerReachesItThroughTheRelayKeepingItsSlot)
{
    ASSERT_TRUE(relay.Start());
    TestHost host(global, topology), peer(global, topology);
    ASSERT_TRUE(host.IsReady());
    ASSERT_TRUE(peer.IsReady());
    uint8_t error = 0;
    ASSERT_TRUE(host.Host().ConnectAsNetworkHost("127.0.0.1", relay.Port(), kNetwork, 22, kNode, &error));
    ASSERT_EQ(NextRelayEvent(host.Host()), kConnectEvent);

    const uint16_t id = peer.Host().ConnectToNetworkPeer("127.0.0.1", relay.Port(), 0, kChosenSlot, kNetwork, 33,
                                                         kNode, kAmpleRate, 1.0f, &error);
    ASSERT_NE(id, 0);
    EXPECT_EQ(error, kTransportOk);
    ReceivedEvent connected = NextEvent(peer.Host());
    ReceivedEvent accepted = NextEvent(host.Host());
    ASSERT_EQ(connected.type, kConnectEvent) << console.Output();
    ASSERT_EQ(accepted.type, kConnectEvent);
    // The peer's slots: the node it asked for, then the slot it chose whatever the reply said.
    EXPECT_EQ(peer.Record(id).m_RelayMode, kRelayRelayed);
    EXPECT_EQ(peer.Record(id).m_RelaySlots[0], kNode);
    EXPECT_EQ(peer.Record(id).m_RelaySlots[1], kChosenSlot);
    EXPECT_EQ(host.Record(accepted.connection).m_RelaySlots[0], kChosenSlot);

    char address[64] = {};
    int port = 0;
    uint64_t network = 0;
    uint16_t slot = 0;
    ASSERT_TRUE(peer.Host().GetConnectionInfo(id, address, sizeof(address), &port, &network, &slot, &error));
    EXPECT_EQ(std::string(address), "127.0.0.1");
    EXPECT_EQ(port, relay.Port());
    EXPECT_EQ(network, kNetwork);
    EXPECT_EQ(slot, kChosenSlot);

    const std::vector<uint8_t> there = {'t', 'h', 'e', 'r', 'e'}, back = {'b', 'a', 'c', 'k'};
    ASSERT_TRUE(peer.Host().Send(id, 0, there.data(), static_cast<int>(there.size()), &error));
    ReceivedEvent arrived = NextEvent(host.Host());
    EXPECT_EQ(arrived.type, kDataEvent);
    EXPECT_EQ(arrived.bytes, there);
    ASSERT_TRUE(host.Host().Send(accepted.connection, 0, back.data(), static_cast<int>(back.size()), &error));
    ReceivedEvent answered = NextEvent(peer.Host());
    EXPECT_EQ(answered.type, kDataEvent);
    EXPECT_EQ(answered.bytes, back);
    EXPECT_GE(relay.Forwarded(), 4u);
    EXPECT_EQ(relay.Registrations(), 1u);
}

TEST_F(Relayed, ARegistrationAnsweredWithTwoDifferentSlotsFails)
{
    ASSERT_TRUE(relay.Start(true));
    TestHost host(global, topology);
    ASSERT_TRUE(host.IsReady());
    uint8_t error = 0;
    ASSERT_TRUE(host.Host().ConnectAsNetworkHost("127.0.0.1", relay.Port(), kNetwork, 22, kNode, &error));
    EXPECT_EQ(NextRelayEvent(host.Host()), kDisconnectEvent);
    EXPECT_NE(console.Output().find(TransportMessages::kHostRelayNodeIdMismatch), std::string::npos);
}

TEST_F(Relayed, APeerAskingForAnUnknownNodeIsRefusedByTheRelay)
{
    ASSERT_TRUE(relay.Start());
    TestHost peer(global, topology);
    ASSERT_TRUE(peer.IsReady());
    uint8_t error = 0;
    const uint16_t id = peer.Host().ConnectToNetworkPeer("127.0.0.1", relay.Port(), 0, 0, kNetwork, 33, kNode,
                                                         kAmpleRate, 1.0f, &error);
    ASSERT_NE(id, 0);
    EXPECT_EQ(NextEvent(peer.Host()).type, kDisconnectEvent);
    EXPECT_NE(console.Output().find("relay connection request for connection"), std::string::npos);
}

// The library hands the script's rate and bucket size factor to the connection's send budget: the
// rate as given, a bucket of rate × the factor but never smaller than one second's worth nor than
// the connection's packet size (1500 bytes), full, and refilled from the moment of the call. An
// ordinary connection has no budget.
TEST(RelayedSendBudget, AConnectionToAPeerStartsAFullBucketOfAtLeastOneSecondsRate)
{
    QuietConsole quiet;
    const GlobalConfig global = MakeGlobalConfig(kPollReactor, 0);
    const HostTopology topology{MakeConfig({3}), 12};
    TransportLibrary library(&global);
    const int hostId = library.AddHost(topology, "127.0.0.1", 0);
    ASSERT_EQ(hostId, 0);
    for (int pump = 0; pump < 4; ++pump)
    {
        library.PollReactorStep();
        library.ProcessWorkerNotifications();
    }
    TransportHost& host = *library.GetHost(hostId);

    struct Case
    {
        uint32_t rate;
        float factor;
        uint32_t bucketSize;
    } cases[] = {
        {2000, 0.5f, 2000}, // a factor below 1 counts as 1
        {2000, 0.0f, 2000},
        {2000, 1.0f, 2000},
        {1000, 2.5f, 2500}, // above 1 it widens the bucket
        {1000, 1.5f, 1500},
        {1000, 1.0f, 1500}, // never below a packet
        {1499, 1.0f, 1500},
        {1501, 1.0f, 1501},
        {3, 1.5f, 1500},
        {0, 2.0f, 0},       // no rate: no limit
    };
    for (const Case& c : cases)
    {
        uint8_t error = 0;
        const uint32_t before = GetTimeMs();
        const uint16_t id =
            library.ConnectToNetworkPeer(hostId, "127.0.0.1", 9, 0, 0, kNetwork, 33, kNode, c.rate, c.factor, &error);
        const uint32_t after = GetTimeMs();
        ASSERT_NE(id, 0) << c.rate << " " << c.factor;
        EXPECT_EQ(error, kTransportOk);
        const BandwidthBucket& budget = host.GetConnectionRecord(id)->m_SendBudget;
        EXPECT_EQ(budget.m_Rate, c.rate) << c.factor;
        EXPECT_EQ(budget.m_BucketSize, c.bucketSize) << c.rate << " " << c.factor;
        EXPECT_EQ(budget.m_Tokens, c.bucketSize) << c.rate << " " << c.factor;
        EXPECT_FALSE(TimeIsAfter(before, budget.m_RefillTime)) << c.rate << " " << c.factor;
        EXPECT_FALSE(TimeIsAfter(budget.m_RefillTime, after)) << c.rate << " " << c.factor;
    }

    uint8_t error = 0;
    const uint16_t direct = library.Connect(hostId, "127.0.0.1", 9, 0, &error);
    ASSERT_NE(direct, 0);
    const BandwidthBucket& budget = host.GetConnectionRecord(direct)->m_SendBudget;
    EXPECT_EQ(budget.m_Rate, 0u);
    EXPECT_EQ(budget.m_BucketSize, 0u);
}

// Two messages that together overrun a relayed connection's bucket: the second leaves only once the
// rate has refilled what the first left short, so it cannot arrive sooner than that after the sends
// (a busy machine only makes it later). The same pair on a direct connection is not held back by
// any budget.
TEST_F(Relayed, SendsBeyondTheBucketOfAConnectionToAPeerWaitForTheRateToRefillIt)
{
    const uint32_t kRate = 2500;
    const std::vector<uint8_t> first(1400, 'a'), second(1400, 'b');
    // The bucket holds kRate bytes (a factor below 1 counts as 1): the pair is 300 bytes over it.
    const uint64_t kShortfall = first.size() + second.size() - kRate;
    ASSERT_TRUE(relay.Start());
    TestHost host(global, topology), peer(global, topology);
    ASSERT_TRUE(host.IsReady());
    ASSERT_TRUE(peer.IsReady());
    uint8_t error = 0;
    ASSERT_TRUE(host.Host().ConnectAsNetworkHost("127.0.0.1", relay.Port(), kNetwork, 22, kNode, &error));
    ASSERT_EQ(NextRelayEvent(host.Host()), kConnectEvent);
    const uint16_t id =
        peer.Host().ConnectToNetworkPeer("127.0.0.1", relay.Port(), 0, 0, kNetwork, 33, kNode, kRate, 0.5f, &error);
    ASSERT_NE(id, 0);
    ASSERT_EQ(NextEvent(peer.Host()).type, kConnectEvent) << console.Output();
    ASSERT_EQ(NextEvent(host.Host()).type, kConnectEvent);

    const uint32_t sent = GetTimeMs();
    ASSERT_TRUE(peer.Host().Send(id, 0, first.data(), static_cast<int>(first.size()), &error));
    ASSERT_TRUE(peer.Host().Send(id, 0, second.data(), static_cast<int>(second.size()), &error));
    EXPECT_EQ(NextEvent(host.Host()).bytes, first);
    EXPECT_EQ(NextEvent(host.Host()).bytes, second);
    const uint64_t waited = GetTimeMs() - sent;
    EXPECT_GE(waited * kRate, kShortfall * 1000) << "the second message came after " << waited << " ms";

    TestHost other(global, topology);
    ASSERT_TRUE(other.IsReady());
    const ConnectedPair pair = ConnectHosts(peer, other);
    ASSERT_NE(pair.fromId, 0);
    ASSERT_TRUE(peer.Host().Send(pair.fromId, 0, first.data(), static_cast<int>(first.size()), &error));
    ASSERT_TRUE(peer.Host().Send(pair.fromId, 0, second.data(), static_cast<int>(second.size()), &error));
    EXPECT_EQ(NextEvent(other.Host()).bytes, first);
    EXPECT_EQ(NextEvent(other.Host()).bytes, second);
    EXPECT_EQ(peer.Record(pair.fromId).m_SendBudget.m_BucketSize, 0u);
}

// Messages of 1000 bytes queued at once on a relayed connection whose rate refills, every 10 ms
// send interval, less than (1000, 1650 bytes a second: 10 and 16 bytes) or more than (2500: 25) the
// 16 bytes of its data and relay headers: every one arrives, and none before the rate has refilled
// what the bucket lacked for the messages' lengths (a busy machine only makes them later). At 2500
// bytes a second the bucket sends the first message at once and takes the second's length too,
// which it takes again once the first packet, with no room for the second, has left: from the
// second arrival on, each message waits for the rate alone, 1005 + 16 bytes at 2500 a second, so
// the payload moves at 1000 / 1021 of the rate, no less than nine tenths of it.
TEST_F(Relayed, MessagesThatWaitForTheRateArriveAndMoveAtAboutTheRate)
{
    struct Case
    {
        uint32_t rate;
        // A factor of 1 at 1000 bytes a second would make a bucket smaller than the packet that
        // carries a message of 1000 bytes; the bucket holds a packet all the same.
        float factor;
        uint32_t messages;
        bool measuresTheRate;
    };
    const Case cases[] = {
        {1000, 1.5f, 3, false},
        {1000, 1.0f, 3, false},
        {1650, 1.0f, 3, false},
        {2500, 1.0f, 16, true},
    };
    const uint32_t kPayload = 1000;
    const uint32_t kLength = kPayload + GetQosDescriptor(3).headerSize;
    const auto sendAtRate = [&](const Case& c, uint16_t node) {
        TestHost host(global, topology), peer(global, topology);
        ASSERT_TRUE(host.IsReady());
        ASSERT_TRUE(peer.IsReady());
        uint8_t error = 0;
        ASSERT_TRUE(host.Host().ConnectAsNetworkHost("127.0.0.1", relay.Port(), kNetwork, 22, node, &error));
        ASSERT_EQ(NextRelayEvent(host.Host()), kConnectEvent);
        const uint16_t id = peer.Host().ConnectToNetworkPeer("127.0.0.1", relay.Port(), 0, 0, kNetwork, 33, node,
                                                             c.rate, c.factor, &error);
        ASSERT_NE(id, 0);
        ASSERT_EQ(NextEvent(peer.Host()).type, kConnectEvent) << console.Output();
        ASSERT_EQ(NextEvent(host.Host()).type, kConnectEvent);
        const uint32_t bucket = peer.Record(id).m_SendBudget.m_BucketSize;

        std::vector<std::vector<uint8_t>> messages;
        for (uint32_t i = 0; i < c.messages; ++i)
            messages.emplace_back(kPayload, static_cast<uint8_t>('a' + i));
        const uint32_t sent = GetTimeMs();
        for (const std::vector<uint8_t>& message : messages)
            ASSERT_TRUE(peer.Host().Send(id, 0, message.data(), static_cast<int>(message.size()), &error));
        std::vector<uint32_t> arrivals;
        for (uint32_t i = 0; i < c.messages; ++i)
        {
            const ReceivedEvent arrived = NextEvent(host.Host());
            ASSERT_TRUE(arrived.bytes == messages[i]) << "message " << i << " of " << c.messages << " is not there";
            arrivals.push_back(GetTimeMs() - sent);
        }

        const uint64_t shortfall = uint64_t(c.messages) * kLength - bucket;
        EXPECT_GE(uint64_t(arrivals.back()) * c.rate, shortfall * 1000)
            << "the last message came after " << arrivals.back() << " ms";
        if (c.measuresTheRate)
        {
            const uint64_t payload = uint64_t(c.messages - 2) * kPayload;
            const uint64_t took = arrivals.back() - arrivals[1];
            EXPECT_GE(payload * 1000 * 10, took * c.rate * 9)
                << payload << " bytes after the second message took " << took << " ms";
        }
    };
    ASSERT_TRUE(relay.Start());
    // A node of its own for each case, so that nothing an earlier case left at the relay reaches it.
    uint16_t node = kNode;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        sendAtRate(c, ++node);
    }
}

// The engine starts a connecting slot's handshake as soon as it sees the state, and reads the relay
// fields to choose a relay request over a direct one: a watcher in its place never finds a
// connection to a peer behind a relay published without them.
TEST(RelayedPublication, AConnectionToAPeerIsPublishedOnlyWithItsRelayFields)
{
    // A port where nothing answers: the relay requests go unanswered while the test runs.
    const int silent = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(0, bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    ASSERT_EQ(0, getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length));
    const uint16_t port = ntohs(address.sin_port);

    ConsoleCapture console;
    const GlobalConfig global = MakeGlobalConfig(kSelectReactor, 1);
    const HostTopology topology{MakeConfig({3}), 64};
    for (int round = 0; round < 4; ++round)
    {
        TestHost peer(global, topology);
        ASSERT_TRUE(peer.IsReady());
        const uint32_t slots = peer.Host().GetConnectionCount();
        std::atomic<bool> stop{false};
        std::atomic<int> seen{0};
        std::atomic<int> withoutFields{0};
        std::atomic<int> passes{0};
        std::thread watcher([&] {
            for (; !stop.load(); passes.fetch_add(1))
            {
                for (uint32_t id = 1; id < slots; ++id)
                {
                    if (peer.State(id) != kConnectionConnecting)
                        continue;
                    seen.fetch_add(1);
                    if (peer.Record(id).m_RelayMode != kRelayRequested)
                        withoutFields.fetch_add(1);
                }
            }
        });
        while (passes.load() == 0)
            std::this_thread::yield();
        // Every ordinary slot, until none is left; the watcher goes on until it has seen them.
        uint32_t made = 0;
        uint8_t error = 0;
        while (peer.Host().ConnectToNetworkPeer("127.0.0.1", port, 0, 0, kNetwork, 33, kNode, kAmpleRate, 1.0f,
                                                 &error) != 0)
            ++made;
        const int passesAfter = passes.load();
        while (passes.load() < passesAfter + 2)
            std::this_thread::yield();
        stop.store(true);
        watcher.join();
        EXPECT_EQ(64u, made) << "round " << round;
        EXPECT_EQ(0, withoutFields.load()) << "round " << round;
        EXPECT_GT(seen.load(), 0) << "round " << round;
    }
    close(silent);
}

// A stranger's relayed connection requests, at a rate of the transport's clock, each under an id,
// session, relay slots and network of its own: half from a socket of its own, half through the
// relay (its prefix names the host's node and a slot of the stranger's) as one of the relay's
// other peers would; or, with `addresses`, all of them straight to the host, round sockets on that
// many addresses of their own (127.0.0.2 and on). A stall of the machine is not made up all at
// once. Until it is told to stop.
class RelayedRequestFlood
{
public:
    RelayedRequestFlood(uint16_t hostPort, uint16_t relayPort, uint32_t crc, uint32_t perSecond, uint32_t addresses = 0)
    {
        m_Thread = std::thread([=, this] {
            RawPeer behindRelay;
            std::vector<std::unique_ptr<RawPeer>> direct;
            if (addresses == 0)
                direct.push_back(std::make_unique<RawPeer>());
            for (uint32_t i = 0; i < addresses; ++i)
                direct.push_back(std::make_unique<RawPeer>(0x7F000002u + i));
            const uint32_t start = GetTimeMs();
            uint32_t sent = 0;
            while (m_Going)
            {
                const uint32_t due = (GetTimeMs() - start) * perSecond / 1000;
                for (uint32_t burst = 0; sent < due && burst < kMostAtOnce; ++sent, ++burst)
                {
                    const uint16_t id = static_cast<uint16_t>(1 + sent % 60000);
                    const uint8_t session[2] = {static_cast<uint8_t>(sent >> 8), static_cast<uint8_t>(sent | 1)};
                    const uint16_t slots[2] = {kNode, static_cast<uint16_t>(30000 + sent % 20000)};
                    const std::vector<uint8_t> request = RelayedConnectRequest(1, session, id, crc, slots, sent);
                    if (addresses != 0)
                    {
                        direct[sent % addresses]->SendTo(hostPort, request);
                    }
                    else if (sent % 2 == 0)
                    {
                        direct.front()->SendTo(hostPort, request);
                    }
                    else
                    {
                        std::vector<uint8_t> prefixed(kRelayPrefixSize);
                        WriteBigEndian16(prefixed.data(), kNode);
                        WriteBigEndian16(prefixed.data() + 2, static_cast<uint16_t>(30000 + sent % 20000));
                        prefixed.insert(prefixed.end(), request.begin(), request.end());
                        behindRelay.SendTo(relayPort, prefixed);
                    }
                }
                m_Sent = sent;
                if (sent >= due)
                    SleepMs(1);
            }
        });
    }
    ~RelayedRequestFlood() { Stop(); }
    void Stop()
    {
        m_Going = false;
        if (m_Thread.joinable())
            m_Thread.join();
    }
    uint32_t Sent() const { return m_Sent; }

private:
    static const uint32_t kMostAtOnce = 400;

    std::atomic<bool> m_Going{true};
    std::atomic<uint32_t> m_Sent{0};
    std::thread m_Thread;
};

// A stranger's relayed requests, 1,000 a second, keep no relayed peer out, whether the host has two
// free slots or eight: each request is offered a slot and the one offered longest ago is offered
// again, so that at this rate every free slot is offered anew every few milliseconds, well within
// the peer's one ping interval (100 ms) between its request and the answer that echoes the offer.
// The peer asks once (two attempts send one request), and the host takes it in: its answer is
// proved against its own request, whatever the strangers asked meanwhile, and it is connected
// through the slots of that request, both ways.
TEST_F(Relayed, ARelayedPeerConnectsAtItsFirstAttemptBesideAThousandRelayedRequestsASecond)
{
    ASSERT_TRUE(relay.Start());
    for (uint16_t slots : {2, 8})
    {
        SCOPED_TRACE(slots);
        ConnectionConfig config = RelayConfig();
        config.m_MaxConnectionAttempt = 2;
        const HostTopology few(config, slots);
        TestHost host(global, few), peer(global, few);
        ASSERT_TRUE(host.IsReady());
        ASSERT_TRUE(peer.IsReady());
        uint8_t error = 0;
        const uint16_t node = static_cast<uint16_t>(kNode + slots);
        ASSERT_TRUE(host.Host().ConnectAsNetworkHost("127.0.0.1", relay.Port(), kNetwork, 22, node, &error));
        ASSERT_EQ(NextRelayEvent(host.Host()), kConnectEvent);
        RelayedRequestFlood flood(host.Port(), relay.Port(), host.Host().GetTopology().m_DefaultConfig.m_ConfigCrc, 1000);
        // The flood is going before the peer asks.
        ASSERT_TRUE(WaitUntil([&] { return flood.Sent() >= 200; }));
        const uint32_t before = flood.Sent();
        const uint16_t id = peer.Host().ConnectToNetworkPeer("127.0.0.1", relay.Port(), 0, kChosenSlot, kNetwork, 33,
                                                             node, kAmpleRate, 1.0f, &error);
        ASSERT_NE(id, 0);
        ASSERT_EQ(NextEvent(peer.Host()).type, kConnectEvent);
        const ReceivedEvent accepted = NextEvent(host.Host());
        const uint32_t during = flood.Sent() - before;
        flood.Stop();
        ASSERT_EQ(accepted.type, kConnectEvent) << "after " << during << " of the stranger's requests";
        EXPECT_GT(during, 0u);
        const ConnectionRecord& record = host.Record(accepted.connection);
        EXPECT_TRUE(record.IsRelayed());
        EXPECT_EQ(record.m_RelaySlots[0], kChosenSlot);
        EXPECT_EQ(record.m_RelaySlots[1], node);
        EXPECT_EQ(record.m_NetworkId, kNetwork);

        const std::vector<uint8_t> there = {'t', 'h', 'e', 'r', 'e'}, back = {'b', 'a', 'c', 'k'};
        ASSERT_TRUE(peer.Host().Send(id, 0, there.data(), static_cast<int>(there.size()), &error));
        EXPECT_EQ(NextEvent(host.Host()).bytes, there);
        ASSERT_TRUE(host.Host().Send(accepted.connection, 0, back.data(), static_cast<int>(back.size()), &error));
        EXPECT_EQ(NextEvent(peer.Host()).bytes, back);
    }
}

// Strangers on 240 addresses of their own send relayed requests straight to the host, 100,000 a
// second of the transport's clock (as fast as the machine lets their thread go), each under an id,
// session, relay slots and network of its own: each address holds at most one entry of a set of
// the book, as the relay does. The peer asks through the relay the host is registered at and hears
// the host's offer; then its pings are lost until the strangers have sent 20,000 more requests,
// some 39 for each of the book's 512 sets of 8 entries (a link that takes longer than the set's
// turnover to answer, as a relay across the world may). The peer is admitted all the same, whether
// the host has two free slots or eight: the relay's requests are pushed out by no stranger's.
// Before, the peer's entry was pushed out after some 4,000 of the strangers' requests (8 in its
// set), 40 ms of them, and its answer proved nothing. The offer lives at least one period of the
// connect time-out, 5 s; the peer's link outlives the silence.
TEST_F(Relayed, ARelayedPeerWhoseAnswerComesLateIsAdmittedBesideRelayedRequestsFromManyAddresses)
{
    ASSERT_TRUE(relay.Start());
    for (uint16_t slots : {2, 8})
    {
        SCOPED_TRACE(slots);
        ConnectionConfig config = RelayConfig();
        config.m_ConnectTimeout = 5000;
        config.m_DisconnectTimeout = 60000;
        const HostTopology few(config, slots);
        TestHost host(global, few), peer(global, few, true);
        ASSERT_TRUE(host.IsReady());
        ASSERT_TRUE(peer.IsReady());
        uint8_t error = 0;
        const uint16_t node = static_cast<uint16_t>(kNode + 20 + slots);
        ASSERT_TRUE(host.Host().ConnectAsNetworkHost("127.0.0.1", relay.Port(), kNetwork, 22, node, &error));
        ASSERT_EQ(NextRelayEvent(host.Host()), kConnectEvent);
        RelayedRequestFlood flood(host.Port(), relay.Port(), host.Host().GetTopology().m_DefaultConfig.m_ConfigCrc,
                                  100000, 240);
        // The flood is going before the peer asks.
        ASSERT_TRUE(WaitUntil([&] { return flood.Sent() >= 20000; }));
        const uint16_t id = peer.Host().ConnectToNetworkPeer("127.0.0.1", relay.Port(), 0, kChosenSlot, kNetwork, 33,
                                                             node, kAmpleRate, 1.0f, &error);
        ASSERT_NE(id, 0);
        ASSERT_EQ(NextEvent(peer.Host()).type, kConnectEvent);
        peer.Seam().SetMode(SeamMode::Drop);
        const uint32_t heard = flood.Sent();
        ASSERT_TRUE(WaitUntil([&] { return flood.Sent() >= heard + 20000; }));
        peer.Seam().SetMode(SeamMode::Pass);
        EXPECT_GT(peer.Seam().Dropped(), 0) << "the peer answered while its pings were lost";
        const ReceivedEvent accepted = NextEvent(host.Host());
        flood.Stop();
        ASSERT_EQ(accepted.type, kConnectEvent) << "after " << flood.Sent() - heard << " of the strangers' requests";
        const ConnectionRecord& record = host.Record(accepted.connection);
        EXPECT_TRUE(record.IsRelayed());
        EXPECT_EQ(record.m_RelaySlots[0], kChosenSlot);
        EXPECT_EQ(record.m_RelaySlots[1], node);
        EXPECT_EQ(record.m_NetworkId, kNetwork);
    }
}

// The datagrams of a capture with the length of a relay's short packets, by their type byte.
std::vector<std::vector<uint8_t>> ShortRelayPackets(const std::vector<std::vector<uint8_t>>& sent, uint8_t type)
{
    std::vector<std::vector<uint8_t>> packets;
    for (const std::vector<uint8_t>& datagram : sent)
    {
        if (datagram.size() == kRelayShortPacketSize && datagram[2] == type)
            packets.push_back(datagram);
    }
    return packets;
}

// A registered host keeps its registration alive while a relayed peer's traffic goes through the
// same send buffers: every keep-alive, and the deregistration at the end, is a system packet (its
// first two bytes 0) whatever a relayed packet (the peer's slot, 1000 and up, first) left in its
// buffer before, and the relay counts each one.
TEST_F(Relayed, KeepAlivesAndTheDeregistrationAmidRelayedTrafficAreSystemPackets)
{
    topology.GetDefaultConfig().m_RelayKeepAliveTimeout = 5;
    ASSERT_TRUE(relay.Start());
    TestHost host(global, topology, true), peer(global, topology);
    ASSERT_TRUE(host.IsReady());
    ASSERT_TRUE(peer.IsReady());
    uint8_t error = 0;
    ASSERT_TRUE(host.Host().ConnectAsNetworkHost("127.0.0.1", relay.Port(), kNetwork, 22, kNode, &error));
    ASSERT_EQ(NextRelayEvent(host.Host()), kConnectEvent);
    const uint16_t id = peer.Host().ConnectToNetworkPeer("127.0.0.1", relay.Port(), 0, 0, kNetwork, 33, kNode,
                                                         kAmpleRate, 1.0f, &error);
    ASSERT_NE(id, 0);
    ASSERT_EQ(NextEvent(peer.Host()).type, kConnectEvent) << console.Output();
    const ReceivedEvent accepted = NextEvent(host.Host());
    ASSERT_EQ(accepted.type, kConnectEvent);
    ASSERT_GE(host.Record(accepted.connection).m_RelaySlots[0], 256) << "the peer's slot must fill the first byte";

    // Messages and pings to the peer and keep-alives to the relay take turns in the buffers.
    const std::vector<uint8_t> back = {'b', 'a', 'c', 'k'};
    for (int round = 0; round < 20; ++round)
    {
        ASSERT_TRUE(host.Host().Send(accepted.connection, 0, back.data(), static_cast<int>(back.size()), &error));
        ASSERT_EQ(NextEvent(peer.Host()).bytes, back) << round;
    }
    ASSERT_TRUE(WaitUntil(
        [&] { return ShortRelayPackets(host.Seam().Sent(), kRelayKeepAlivePacket).size() >= 40; }));
    ASSERT_TRUE(host.Host().DisconnectNetworkHost(&error));
    ASSERT_TRUE(WaitUntil([&] { return relay.Deregistrations() == 1; }));

    const std::vector<std::vector<uint8_t>> sent = host.Seam().Sent();
    const std::vector<std::vector<uint8_t>> keepAlives = ShortRelayPackets(sent, kRelayKeepAlivePacket);
    const std::vector<std::vector<uint8_t>> deregistrations = ShortRelayPackets(sent, kRelayDeregisterPacket);
    ASSERT_EQ(deregistrations.size(), 1u);
    for (const std::vector<uint8_t>* packet : {&deregistrations[0], &keepAlives[0], &keepAlives.back()})
        EXPECT_EQ(ReadBigEndian16(packet->data() + 3), kNode);
    int dirty = 0;
    for (const std::vector<uint8_t>& packet : keepAlives)
        dirty += packet[0] != 0 || packet[1] != 0;
    EXPECT_EQ(dirty, 0) << "of " << keepAlives.size() << " keep-alives";
    EXPECT_EQ(deregistrations[0][0], 0);
    EXPECT_EQ(deregistrations[0][1], 0);
    EXPECT_TRUE(WaitUntil([&] { return relay.KeepAlives() >= keepAlives.size(); }))
        << relay.KeepAlives() << " of " << keepAlives.size() << " keep-alives counted by the relay";
}

// A host whose registration was never answered has no node to give back: asked to leave while it
// still registers, it closes its registration without a deregistration, and the relay (a socket of
// the test that answers nothing) hears only its registration requests. The other side, a host that
// was assigned its node, is the test above: it deregisters that node once.
TEST_F(Relayed, AHostThatWasAssignedNoNodeLeavesWithoutADeregistration)
{
    RawPeer silentRelay;
    TestHost host(global, topology);
    ASSERT_TRUE(host.IsReady());
    silentRelay.TalkTo(host.Port());
    uint8_t error = 0;
    ASSERT_TRUE(host.Host().ConnectAsNetworkHost("127.0.0.1", silentRelay.Port(), kNetwork, 22, kNode, &error));
    std::vector<uint8_t> registration;
    ASSERT_TRUE(WaitUntil([&] { return !(registration = silentRelay.ReceiveNow()).empty(); }));
    EXPECT_EQ(registration[2], kRelayRequestPacket);
    host.Host().DisconnectNetworkHost(&error);
    RelayHostRecord& relayRecord = *host.Host().GetRelayHostRecord();
    ASSERT_TRUE(WaitUntil([&] { return relayRecord.m_State.load() == kRelayHostClosed; }));
    std::vector<uint8_t> datagram;
    while (!(datagram = silentRelay.ReceiveNow()).empty())
        EXPECT_EQ(datagram[2], kRelayRequestPacket) << "a datagram other than a registration request";
}

// A registered host sends a keep-alive only once more than RelayKeepAliveTimeout has passed since
// its last send to the relay, the first after its last registration request: n keep-alives take
// at least n x 201 milliseconds of the engine's clock, which the test drives a millisecond at a
// time, so after T ms of it there are at most T / 201. They keep coming all the same.
TEST_F(Relayed, KeepAlivesLeaveOnlyOnceTheKeepAliveTimeOutHasPassedSinceTheLastSend)
{
    DrivenClock clock;
    const uint32_t start = clock.Time();
    const uint32_t keepAliveTimeout = 200;
    topology.GetDefaultConfig().m_RelayKeepAliveTimeout = keepAliveTimeout;
    ASSERT_TRUE(relay.Start());
    TestHost host(global, topology, true);
    ASSERT_TRUE(host.IsReady());
    const auto tick = [&] {
        clock.Advance(1);
        SleepMs(1);
    };
    uint8_t error = 0;
    ASSERT_TRUE(host.Host().ConnectAsNetworkHost("127.0.0.1", relay.Port(), kNetwork, 22, kNode, &error));
    int event = kNothingEvent;
    ASSERT_TRUE(WaitUntil([&] { return (event = host.Host().ReceiveRelayEventFromHost(&error)) != kNothingEvent; }, tick));
    ASSERT_EQ(event, kConnectEvent);
    size_t keepAlives = 0;
    EXPECT_TRUE(WaitUntil(
        [&] { return (keepAlives = ShortRelayPackets(host.Seam().Sent(), kRelayKeepAlivePacket).size()) >= 3; }, tick));
    const uint32_t elapsed = clock.Time() - start;
    EXPECT_LE(keepAlives * (keepAliveTimeout + 1), elapsed) << elapsed << " ms";
}

} // namespace
