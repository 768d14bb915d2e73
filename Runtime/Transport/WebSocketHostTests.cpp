#include "Runtime/Transport/TransportLibrary.h"

#include "Runtime/Transport/Testing/TransportTestSupport.h"
#include "Runtime/Transport/Testing/WebSocketTestClient.h"
#include "Runtime/Transport/TransportMessages.h"
#include "Runtime/Transport/WebSocketHost.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

using namespace TransportTest;
using namespace WebSocketTest;

namespace
{
struct ReceivedWsEvent
{
    int type = kNothingEvent;
    int host = -1;
    uint16_t connection = 0;
    uint8_t channel = 0;
    uint8_t error = 0;
    std::string data;
};

struct WebSocketHostFixture : ::testing::Test
{
    explicit WebSocketHostFixture(uint8_t reactorModel = kSelectReactor, uint16_t maxConnections = 4)
        : global(MakeGlobalConfig(reactorModel, 1)), config(MakeConfig({0})), topology(config, maxConnections)
    {
    }

    // The library's event now, or type 3.
    ReceivedWsEvent EventNow()
    {
        ReceivedWsEvent event;
        char buffer[256];
        uint16_t size = 0;
        event.type = library->Receive(&event.host, &event.connection, &event.channel, buffer, sizeof(buffer), &size,
                                      &event.error);
        if (event.type == kDataEvent)
            event.data.assign(buffer, size);
        return event;
    }
    // The library's next event, servicing the clients (and, under the poll reactor, the library).
    ReceivedWsEvent NextEvent()
    {
        ReceivedWsEvent event;
        WaitUntil(
            [&] {
                event = EventNow();
                return event.type != kNothingEvent;
            },
            [&] { Step(); });
        return event;
    }
    // The server listens from the worker's first update on.
    bool AddHost(const char* address)
    {
        return library->AddWebSocketHost(topology, address, port) == kWebSocketHostId &&
               WaitUntil([&] { return Accepts(port); }, [&] { Step(); });
    }
    void Step()
    {
        clients.Service();
        if (global.m_ReactorModel == kPollReactor)
            library->PollReactorStep();
        else
            SleepMs(1);
    }

    GlobalConfig global;
    ConnectionConfig config;
    HostTopology topology;
    QuietConsole quiet;
    std::unique_ptr<TransportLibrary> library = std::make_unique<TransportLibrary>(&global);
    // Before the context, which still calls back into them while it closes their connections.
    WsClient peers[5];
    WsClientContext clients;
    uint16_t port = FreeTcpPort();
};

struct PolledWebSocketHost : WebSocketHostFixture
{
    PolledWebSocketHost() : WebSocketHostFixture(kPollReactor, 4) {}
};

// The worker thread serves a library whose only host is the web socket host.
TEST_F(WebSocketHostFixture, ClientConnectsExchangesMessagesBothWaysAndDisconnects)
{
    ASSERT_TRUE(AddHost("127.0.0.1"));
    WsClient& client = peers[0];
    clients.Connect(client, port);
    ASSERT_FALSE(client.failed);

    ReceivedWsEvent connect = NextEvent();
    ASSERT_EQ(connect.type, kConnectEvent);
    EXPECT_EQ(connect.host, kWebSocketHostId);
    EXPECT_EQ(connect.connection, 1);
    EXPECT_TRUE(WaitUntil([&] { return client.established; }, [&] { Step(); }));

    // The first byte of a frame is the channel id; a frame without it is dropped.
    client.Send({});
    client.Send({3, 'a', 'b'});
    ReceivedWsEvent data = NextEvent();
    ASSERT_EQ(data.type, kDataEvent);
    EXPECT_EQ(data.connection, 1);
    EXPECT_EQ(data.channel, 3);
    EXPECT_EQ(data.data, "ab");
    client.Send({5});
    data = NextEvent();
    ASSERT_EQ(data.type, kDataEvent);
    EXPECT_EQ(data.channel, 5);
    EXPECT_EQ(data.data, "");

    uint8_t error = 0;
    ASSERT_TRUE(library->Send(kWebSocketHostId, 1, 2, "hello", 5, &error));
    EXPECT_EQ(error, 0);
    ASSERT_TRUE(WaitUntil([&] { return !client.received.empty(); }, [&] { Step(); }));
    EXPECT_EQ(client.received[0], (std::vector<uint8_t>{2, 'h', 'e', 'l', 'l', 'o'}));

    ASSERT_TRUE(library->Disconnect(kWebSocketHostId, 1, &error));
    ReceivedWsEvent disconnect = NextEvent();
    EXPECT_EQ(disconnect.type, kDisconnectEvent);
    EXPECT_EQ(disconnect.connection, 1);
    EXPECT_EQ(disconnect.error, 0);
    EXPECT_TRUE(WaitUntil([&] { return client.closed; }, [&] { Step(); }));
    // The slot is free again: a second disconnect is refused.
    EXPECT_FALSE(library->Disconnect(kWebSocketHostId, 1, &error));
    EXPECT_EQ(error, kTransportWrongOperation);

    EXPECT_TRUE(library->RemoveHost(kWebSocketHostId));
    EXPECT_FALSE(library->Send(kWebSocketHostId, 1, 0, "x", 1, &error));
    EXPECT_EQ(error, 1);
}

TEST_F(PolledWebSocketHost, AClientClosingIsReportedAndAtMostMaxMinusOneAreServed)
{
    ASSERT_TRUE(AddHost(nullptr));
    WsClient& first = peers[0];
    WsClient& second = peers[1];
    WsClient& third = peers[2];
    WsClient& fourth = peers[3];
    for (WsClient* client : {&first, &second, &third})
    {
        clients.Connect(*client, port);
        EXPECT_EQ(NextEvent().type, kConnectEvent);
    }
    clients.Connect(fourth, port);
    EXPECT_TRUE(WaitUntil([&] { return fourth.failed || fourth.closed; }, [&] { Step(); }));
    RunSteps([&] { Step(); });
    EXPECT_EQ(EventNow().type, kNothingEvent);

    second.Close();
    ReceivedWsEvent disconnect = NextEvent();
    EXPECT_EQ(disconnect.type, kDisconnectEvent);
    EXPECT_EQ(disconnect.connection, 2);
    EXPECT_EQ(disconnect.error, 0);

    // The freed id goes to the back of the ring: the next client takes the id that stayed behind.
    WsClient& fifth = peers[4];
    clients.Connect(fifth, port);
    ReceivedWsEvent connect = NextEvent();
    EXPECT_EQ(connect.type, kConnectEvent);
    EXPECT_EQ(connect.connection, 4);
    EXPECT_TRUE(WaitUntil([&] { return fifth.established; }, [&] { Step(); }));
}

TEST_F(PolledWebSocketHost, RefusalsOfTheWebSocketHost)
{
    uint8_t error = 0;
    // Packet sizes above the global limit are refused, not shrunk: peers compare them.
    {
        LogCapture log;
        const int limit = global.m_MaxPacketSize;
        topology.GetDefaultConfig().m_PacketSize = static_cast<uint16_t>(limit + 1);
        EXPECT_EQ(library->AddWebSocketHost(topology, "127.0.0.1", port), -1);
        EXPECT_TRUE(log.Contains("Topology default config PacketSize {" + std::to_string(limit + 1) +
                                 "} is greater than global config MaxPacketSize {" + std::to_string(limit) +
                                 "} and will be decreased to {" + std::to_string(limit) + "}"));
        topology.GetDefaultConfig().m_PacketSize = static_cast<uint16_t>(limit);
        for (int i = 0; i < 50; ++i)
            Step();
        EXPECT_FALSE(Accepts(port));
    }
    {
        LogCapture log;
        ASSERT_EQ(library->AddWebSocketHost(topology, "127.0.0.1", port), kWebSocketHostId);
        EXPECT_EQ(library->AddWebSocketHost(topology, "127.0.0.1", port), -1);
        EXPECT_TRUE(log.Contains(TransportMessages::kWebSocketHostExists));
    }
    {
        LogCapture log;
        EXPECT_EQ(library->Connect(kWebSocketHostId, "127.0.0.1", 9000, 0, &error), 0);
        EXPECT_EQ(error, 1);
        EXPECT_TRUE(log.Contains(TransportMessages::kNotSupportedForWebSockets));
    }
    struct Case
    {
        int connection;
        uint8_t error;
    } cases[] = {{0, kTransportWrongConnection}, {5, kTransportWrongConnection}, {1, kTransportWrongOperation}};
    for (const Case& c : cases)
    {
        EXPECT_FALSE(library->Disconnect(kWebSocketHostId, c.connection, &error)) << c.connection;
        EXPECT_EQ(error, c.error) << c.connection;
    }
    EXPECT_FALSE(library->Send(kWebSocketHostId, 0, 0, "x", 1, &error));
    EXPECT_EQ(error, kTransportWrongConnection);
    EXPECT_TRUE(library->RemoveHost(kWebSocketHostId));

    // A port another server holds cannot be served.
    TransportLibrary other(&global);
    ASSERT_TRUE(AddHost("127.0.0.1"));
    LogCapture log;
    EXPECT_EQ(other.AddWebSocketHost(topology, "127.0.0.1", port), -1);
    EXPECT_TRUE(log.Contains(TransportMessages::kCannotInitializeWebSocketServer));
}

// Sends wait on the sent event bus until the worker's update forwards them: beyond the bus's
// capacity they are refused with error 4, and once forwarded the bus takes sends again.
TEST_F(PolledWebSocketHost, SendsBeyondTheSentEventBusAreRefusedUntilTheUpdateForwardsThem)
{
    topology.m_SentMessagePoolSize = 2;
    ASSERT_TRUE(AddHost("127.0.0.1"));
    WsClient& client = peers[0];
    clients.Connect(client, port);
    ASSERT_EQ(NextEvent().type, kConnectEvent);
    uint8_t error = 0;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(library->Send(kWebSocketHostId, 1, 1, "abc", 3, &error)) << i;
        EXPECT_EQ(error, 0) << i;
    }
    EXPECT_FALSE(library->Send(kWebSocketHostId, 1, 1, "abc", 3, &error));
    EXPECT_EQ(error, kTransportNoResources);
    ASSERT_TRUE(WaitUntil([&] { return client.received.size() == 3; }, [&] { Step(); }));
    EXPECT_TRUE(library->Send(kWebSocketHostId, 1, 1, "abc", 3, &error));
    EXPECT_EQ(error, 0);
}

TEST_F(PolledWebSocketHost, APingTimeOutBeyondTheWheelIsLoggedAndLeavesTheConnectionUnpinged)
{
    DrivenClock clock;
    // Buckets of 500 ms, one of them (400 / 500 + 1): the ping 1000 ahead does not fit.
    topology.GetDefaultConfig().m_PingTimeout = 1000;
    topology.GetDefaultConfig().m_DisconnectTimeout = 400;
    ASSERT_TRUE(AddHost("127.0.0.1"));
    LogCapture log;
    const int peer = SilentPeer(port);
    ASSERT_GE(peer, 0);
    EXPECT_EQ(NextEvent().type, kConnectEvent);
    EXPECT_TRUE(log.Contains("Requested timeout for ping is to big: {1000}"));
    // Never filed, the silent peer is never looked at again: not within twice its disconnect
    // time-out of the host's clock.
    for (int waited = 0; waited < 800; waited += 10)
    {
        clock.Advance(10);
        Step();
    }
    EXPECT_EQ(EventNow().type, kNothingEvent);
    close(peer);
}

TEST_F(PolledWebSocketHost, APeerSilentForTheDisconnectTimeoutIsDropped)
{
    topology.GetDefaultConfig().m_PingTimeout = 20;
    topology.GetDefaultConfig().m_DisconnectTimeout = 100;
    ASSERT_TRUE(AddHost("127.0.0.1"));
    const int peer = SilentPeer(port);
    ASSERT_GE(peer, 0);
    ReceivedWsEvent connect = NextEvent();
    ASSERT_EQ(connect.type, kConnectEvent);
    ReceivedWsEvent disconnect = NextEvent();
    EXPECT_EQ(disconnect.type, kDisconnectEvent);
    EXPECT_EQ(disconnect.connection, connect.connection);
    EXPECT_EQ(disconnect.error, 0);
    close(peer);
}

// A library ended while its web socket host still serves a client takes the host with it: the
// client is closed, the port takes no more connections, and the next library listens there again
// with a host of its own whose first client gets id 1 once more.
TEST_F(PolledWebSocketHost, ALibraryEndedWithItsWebSocketHostFreesThePortForTheNext)
{
    ASSERT_TRUE(AddHost("127.0.0.1"));
    WsClient& first = peers[0];
    clients.Connect(first, port);
    ASSERT_EQ(NextEvent().type, kConnectEvent);
    ASSERT_TRUE(WaitUntil([&] { return first.established; }, [&] { Step(); }));

    library.reset();
    EXPECT_TRUE(WaitUntil([&] { return first.closed; }, [&] { clients.Service(); }))
        << "the client of an ended library is still connected";
    EXPECT_FALSE(Accepts(port));

    library = std::make_unique<TransportLibrary>(&global);
    ASSERT_TRUE(AddHost("127.0.0.1"));
    WsClient& second = peers[1];
    clients.Connect(second, port);
    ReceivedWsEvent connect = NextEvent();
    ASSERT_EQ(connect.type, kConnectEvent);
    EXPECT_EQ(connect.connection, 1);
    ASSERT_TRUE(WaitUntil([&] { return second.established; }, [&] { Step(); }));
    second.Send({4, 'o', 'k'});
    ReceivedWsEvent data = NextEvent();
    ASSERT_EQ(data.type, kDataEvent);
    EXPECT_EQ(data.channel, 4);
    EXPECT_EQ(data.data, "ok");
}

} // namespace
