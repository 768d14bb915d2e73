// The host's secondary operations: multicast of one message copied once and shared by the queues of
// two connections, and the per-connection statistics.

#include "Runtime/Transport/Testing/TransportTestSupport.h"
#include "Runtime/Transport/TransportMessages.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace TransportTest;

namespace
{
// Host A has one special connection and two ordinary ones, connected to B and C; all polled.
struct Multicast : ::testing::Test
{
    void SetUp() override
    {
        config = MakeConfig({0, 4});
        config.m_FragmentSize = 100;
        HostTopology topology(config, 3);
        topology.AddSpecialConnectionConfig(config);
        HostTopology peerTopology(config, 2);
        a = std::make_unique<TestHost>(global, topology);
        b = std::make_unique<TestHost>(global, peerTopology);
        c = std::make_unique<TestHost>(global, peerTopology);
        ASSERT_TRUE(a->IsReady() && b->IsReady() && c->IsReady());
        toB = ConnectHosts(*a, *b);
        toC = ConnectHosts(*a, *c);
        ASSERT_GT(toB.fromId, 1);
        ASSERT_GT(toC.fromId, 1);
        step = StepAll({a.get(), b.get(), c.get()});
    }

    GlobalConfig global = MakeGlobalConfig(kPollReactor, 0);
    ConnectionConfig config;
    QuietConsole quiet;
    std::unique_ptr<TestHost> a, b, c;
    ConnectedPair toB, toC;
    std::function<void()> step;
};

TEST_F(Multicast, TwoConnectionsShareOneBufferAndBothPeersGetTheMessage)
{
    TransportHost& host = a->Host();
    uint8_t error = 0;
    ASSERT_TRUE(host.StartSendMulticast(0, "hello", 5, &error));
    const PacketBuffer* shared = host.GetMulticastBuffer(0);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(host.GetMulticastBuffer(1), nullptr);
    ASSERT_TRUE(host.SendMulticast(toB.fromId, &error));
    ASSERT_TRUE(host.SendMulticast(toC.fromId, &error));
    // The host's own reference and one per queued event; the worker has not run yet.
    EXPECT_EQ(shared->m_RefCount.load(), 3);
    ASSERT_TRUE(host.FinishSendMulticast(&error));
    EXPECT_EQ(host.GetMulticastBuffer(0), nullptr);
    for (TestHost* peer : {b.get(), c.get()})
    {
        ReceivedEvent event = NextEvent(peer->Host(), step);
        ASSERT_EQ(event.type, kDataEvent);
        EXPECT_EQ(event.channel, 0);
        EXPECT_EQ(std::string(event.bytes.begin(), event.bytes.end()), "hello");
    }
}

TEST_F(Multicast, AFragmentedMessageArrivesWholeAtBothPeers)
{
    TransportHost& host = a->Host();
    std::vector<uint8_t> message(config.m_PacketSize - kMinPacketSize);
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = static_cast<uint8_t>(i * 7);
    uint8_t error = 0;
    ASSERT_TRUE(host.StartSendMulticast(1, message.data(), static_cast<int>(message.size()), &error));
    EXPECT_NE(host.GetMulticastBuffer(14), nullptr);
    ASSERT_TRUE(host.SendMulticast(toB.fromId, &error));
    ASSERT_TRUE(host.SendMulticast(toC.fromId, &error));
    ASSERT_TRUE(host.FinishSendMulticast(&error));
    for (TestHost* peer : {b.get(), c.get()})
    {
        ReceivedEvent event = NextEvent(peer->Host(), step);
        ASSERT_EQ(event.type, kDataEvent);
        EXPECT_EQ(event.bytes, message);
    }
}

TEST_F(Multicast, RefusalsWhilePreparedAndWithout)
{
    TransportHost& host = a->Host();
    uint8_t error = 0;
    LogCapture log;
    EXPECT_FALSE(host.FinishSendMulticast(&error));
    EXPECT_EQ(error, kTransportWrongOperation);
    EXPECT_FALSE(host.SendMulticast(toB.fromId, &error));
    EXPECT_EQ(error, kTransportWrongOperation);
    EXPECT_FALSE(host.StartSendMulticast(2, "x", 1, &error));
    EXPECT_EQ(error, kTransportWrongChannel);
    EXPECT_FALSE(host.StartSendMulticast(0, "x", config.m_PacketSize - kMinPacketSize + 1, &error));
    EXPECT_EQ(error, kTransportMessageTooLong);
    EXPECT_TRUE(log.Contains("Multicast message is too long, maximum message length should be less then {1472}"));

    ASSERT_TRUE(host.StartSendMulticast(0, "x", 1, &error));
    EXPECT_FALSE(host.StartSendMulticast(0, "x", 1, &error));
    EXPECT_EQ(error, kTransportWrongOperation);
    EXPECT_FALSE(host.Send(toB.fromId, 0, "x", 1, &error));
    EXPECT_EQ(error, kTransportWrongOperation);
    uint16_t connection = 0, size = 0;
    uint8_t channel = 0, buffer[8];
    error = 0;
    EXPECT_EQ(host.Receive(&connection, &channel, buffer, sizeof(buffer), &size, &error), kNothingEvent);
    EXPECT_EQ(error, kTransportWrongOperation);
    EXPECT_FALSE(host.SendMulticast(1, &error));
    EXPECT_EQ(error, kTransportWrongConnection);
    EXPECT_TRUE(log.Contains(TransportMessages::kMulticastOnlyDefault));
    EXPECT_FALSE(host.SendMulticast(4, &error));
    EXPECT_EQ(error, kTransportWrongConnection);
    EXPECT_TRUE(host.FinishSendMulticast(&error));
    EXPECT_TRUE(host.Send(toB.fromId, 0, "x", 1, &error));
}

TEST_F(Multicast, MoreFragmentsThanTheTableHoldsAreRefused)
{
    a.reset();
    config.m_FragmentSize = 40;
    HostTopology topology(config, 2);
    a = std::make_unique<TestHost>(global, topology);
    ASSERT_TRUE(a->IsReady());
    std::vector<uint8_t> message(33 * 40);
    uint8_t error = 0;
    LogCapture log;
    EXPECT_FALSE(a->Host().StartSendMulticast(1, message.data(), static_cast<int>(message.size()), &error));
    EXPECT_EQ(error, kTransportNoResources);
    EXPECT_TRUE(log.Contains(TransportMessages::kNoMemoryForLongMessage));
    message.resize(32 * 40);
    EXPECT_TRUE(a->Host().StartSendMulticast(1, message.data(), static_cast<int>(message.size()), &error));
    EXPECT_TRUE(a->Host().FinishSendMulticast(&error));
}
struct HostStatistics : Multicast
{
};

TEST_F(HostStatistics, ConnectedConnectionsOnlyAndNoDelayForFutureStamps)
{
    TransportHost& host = a->Host();
    uint8_t error = 0;
    // Ping answers give the peer's clock; whole worker steps run the engines' timers. The hosts share
    // one millisecond clock, driven from here on from where it stands: stepped back to back, a ping
    // and its answer would take no measurable time, which reads as no answer yet, so each step moves
    // the clock on by 2 ms.
    DrivenClock clock(GetTimeMs());
    auto workers = [&] {
        for (TestHost* each : {a.get(), b.get(), c.get()})
        {
            each->Library().PollReactorStep();
            clock.Advance(2);
        }
    };
    ASSERT_TRUE(WaitUntil(
        [&] {
            const ConnectionRecord* record = host.GetConnectionRecord(toB.fromId);
            return record->m_MinRoundTripTime != 0 || record->m_ClockOffset != 0;
        },
        workers));
    EXPECT_GE(host.GetCurrentRtt(toB.fromId, &error), 0);
    EXPECT_EQ(error, kTransportOk);
    const uint32_t peerNow = GetTimeMs() - host.GetConnectionRecord(toB.fromId)->m_ClockOffset;
    EXPECT_EQ(host.GetRemoteDelayTimeMS(toB.fromId, peerNow + 5000, &error), 0);
    EXPECT_EQ(error, kTransportOk);
    EXPECT_GE(host.GetRemoteDelayTimeMS(toB.fromId, peerNow - 300, &error), 300);

    struct Case
    {
        const char* what;
        std::function<int32_t(uint8_t*)> call;
    } cases[] = {
        {"rtt", [&](uint8_t* e) { return host.GetCurrentRtt(4, e); }},
        {"lost", [&](uint8_t* e) { return host.GetNetworkLostPacketNum(1, e); }},
        {"sent rate", [&](uint8_t* e) { return host.GetPacketSentRate(0, e); }},
        {"received rate", [&](uint8_t* e) { return host.GetPacketReceivedRate(1, e); }},
        {"remote rate", [&](uint8_t* e) { return host.GetRemotePacketReceivedRate(9, e); }},
        {"delay", [&](uint8_t* e) { return host.GetRemoteDelayTimeMS(1, 0, e); }},
    };
    for (const Case& c : cases)
    {
        error = 0;
        EXPECT_EQ(c.call(&error), 0) << c.what;
        EXPECT_EQ(error, kTransportWrongConnection) << c.what;
    }
}
TEST(HostRelayRegistration, RegisteringSendsAtOnceAndTheRecordMovesThroughItsStates)
{
    const GlobalConfig global = MakeGlobalConfig(kSelectReactor, 1);
    HostTopology topology(MakeConfig({0}), 1);
    TestHost host(global, topology);
    ASSERT_TRUE(host.IsReady());
    RawPeer relay;
    relay.TalkTo(host.Port());
    QuietConsole quiet;
    LogCapture log;
    uint8_t error = 0;
    TransportHost& user = host.Host();
    EXPECT_FALSE(user.ConnectAsNetworkHost("no such host.invalid", relay.Port(), 1, 2, 7, &error));
    EXPECT_EQ(error, kTransportWrongOperation);
    ASSERT_TRUE(user.ConnectAsNetworkHost("127.0.0.1", relay.Port(), 11, 22, 7, &error));
    const std::vector<uint8_t> request = relay.Receive();
    ASSERT_EQ(request.size(), kRelayRequestSize);
    // 0 0, type 5, the constant bytes 00 01 01 00, the network and source ids least significant
    // byte first, the node id, and connection id 0 for the host's own registration.
    const std::vector<uint8_t> expected = {0, 0, 5, 0x00, 0x01, 0x01, 0x00, 11, 0, 0, 0, 0, 0, 0, 0,
                                           22, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0};
    EXPECT_EQ(request, expected);
    EXPECT_EQ(request[kSystemTypeOffset], kRelayRequestPacket);
    EXPECT_EQ(user.GetRelayHostRecord()->m_State.load(), kRelayHostRegistering);

    EXPECT_FALSE(user.ConnectAsNetworkHost("127.0.0.1", relay.Port(), 11, 22, 7, &error));
    EXPECT_EQ(error, kTransportNoResources);
    EXPECT_TRUE(log.Contains("Network host has been already existed state={4}"));
    EXPECT_EQ(user.ReceiveRelayEventFromHost(&error), kNothingEvent);

    // Not registered yet: the disconnect is still recorded, with error 8.
    EXPECT_FALSE(user.DisconnectNetworkHost(&error));
    EXPECT_EQ(error, kTransportWrongOperation);
    EXPECT_TRUE(log.Contains("Host in the wrong state {4}"));
    ASSERT_TRUE(WaitUntil([&] { return user.GetRelayHostRecord()->m_State.load() == kRelayHostClosed; }));
    EXPECT_EQ(user.ReceiveRelayEventFromHost(&error), kDisconnectEvent);
    EXPECT_EQ(user.GetRelayHostRecord()->m_State.load(), kRelayHostIdle);
    EXPECT_TRUE(user.ConnectAsNetworkHost("127.0.0.1", relay.Port(), 11, 22, 7, &error));
}
} // namespace
