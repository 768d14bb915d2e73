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

// The relay event of the host within the time, or 3.
int NextRelayEvent(TransportHost& host, int timeoutMs)
{
    int event = kNothingEvent;
    WaitUntil(
        [&] {
            uint8_t error = 0;
            event = host.ReceiveRelayEventFromHost(&error);
            return event != kNothingEvent;
        },
        timeoutMs);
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
    ASSERT_EQ(NextRelayEvent(host.Host(), 3000), kConnectEvent);

    const uint16_t id = peer.Host().ConnectToNetworkPeer("127.0.0.1", relay.Port(), 0, kChosenSlot, kNetwork, 33,
                                                         kNode, &error);
    ASSERT_NE(id, 0);
    EXPECT_EQ(error, kTransportOk);
    ReceivedEvent connected = NextEvent(peer.Host(), 5000);
    ReceivedEvent accepted = NextEvent(host.Host(), 5000);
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
    ReceivedEvent arrived = NextEvent(host.Host(), 3000);
    EXPECT_EQ(arrived.type, kDataEvent);
    EXPECT_EQ(arrived.bytes, there);
    ASSERT_TRUE(host.Host().Send(accepted.connection, 0, back.data(), static_cast<int>(back.size()), &error));
    ReceivedEvent answered = NextEvent(peer.Host(), 3000);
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
    EXPECT_EQ(NextRelayEvent(host.Host(), 3000), kDisconnectEvent);
    EXPECT_NE(console.Output().find(TransportMessages::kHostRelayNodeIdMismatch), std::string::npos);
}

TEST_F(Relayed, APeerAskingForAnUnknownNodeIsRefusedByTheRelay)
{
    ASSERT_TRUE(relay.Start());
    TestHost peer(global, topology);
    ASSERT_TRUE(peer.IsReady());
    uint8_t error = 0;
    const uint16_t id = peer.Host().ConnectToNetworkPeer("127.0.0.1", relay.Port(), 0, 0, kNetwork, 33, kNode, &error);
    ASSERT_NE(id, 0);
    EXPECT_EQ(NextEvent(peer.Host(), 3000).type, kDisconnectEvent);
    EXPECT_NE(console.Output().find("relay connection request for connection"), std::string::npos);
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
        while (peer.Host().ConnectToNetworkPeer("127.0.0.1", port, 0, 0, kNetwork, 33, kNode, &error) != 0)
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
    ASSERT_EQ(NextRelayEvent(host.Host(), 3000), kConnectEvent);
    const uint16_t id = peer.Host().ConnectToNetworkPeer("127.0.0.1", relay.Port(), 0, 0, kNetwork, 33, kNode, &error);
    ASSERT_NE(id, 0);
    ASSERT_EQ(NextEvent(peer.Host(), 5000).type, kConnectEvent) << console.Output();
    const ReceivedEvent accepted = NextEvent(host.Host(), 5000);
    ASSERT_EQ(accepted.type, kConnectEvent);
    ASSERT_GE(host.Record(accepted.connection).m_RelaySlots[0], 256) << "the peer's slot must fill the first byte";

    // Messages and pings to the peer and keep-alives to the relay take turns in the buffers.
    const std::vector<uint8_t> back = {'b', 'a', 'c', 'k'};
    for (int round = 0; round < 20; ++round)
    {
        ASSERT_TRUE(host.Host().Send(accepted.connection, 0, back.data(), static_cast<int>(back.size()), &error));
        ASSERT_EQ(NextEvent(peer.Host(), 3000).bytes, back) << round;
    }
    ASSERT_TRUE(WaitUntil(
        [&] { return ShortRelayPackets(host.Seam().Sent(), kRelayKeepAlivePacket).size() >= 40; }, 20000));
    ASSERT_TRUE(host.Host().DisconnectNetworkHost(&error));
    ASSERT_TRUE(WaitUntil([&] { return relay.Deregistrations() == 1; }, 10000));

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
    EXPECT_TRUE(WaitUntil([&] { return relay.KeepAlives() >= keepAlives.size(); }, 10000))
        << relay.KeepAlives() << " of " << keepAlives.size() << " keep-alives counted by the relay";
}

} // namespace
