// Hosts reaching each other through the test relay server on 127.0.0.1: one registers its node id,
// another connects to that node through the relay with a relay slot of its own choosing, and
// messages pass both ways with the relay prefix the relay routes by.

#include "Runtime/Transport/Testing/TransportTestSupport.h"
#include "Runtime/Transport/TransportMessages.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/ZnetRelay/ZnetRelay.h"

#include <gtest/gtest.h>

#include <string>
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
} // namespace
