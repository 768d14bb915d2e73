// The ZNET game (Scripts/TransportGame.cs) played headless by two players on 127.0.0.1: a server
// host on a port the system gave the test and a client host on one the system gives the client,
// meeting through a folder of the test's. Channel 0 is reliable, channel 1 reliable and
// fragmented in pieces of 500 bytes.
#include "Runtime/Player/Games/Testing/GameNetwork.h"
#include "Runtime/Player/Games/Testing/GameSuite.h"

#include <cstdio>

namespace
{
using gametest::CountSaid;
using gametest::EndedCleanly;

const int kTransportPort = FreeUdpPortForTest();
const std::string kTransportRendezvous = MakeTemporaryFolderForTest();

// The server's file of an earlier run (--gtest_repeat) would send the client to a host not yet
// listening before this run's server has made its own.
void ForgetTheTransportRendezvous()
{
    std::remove((kTransportRendezvous + "/listening").c_str());
}

const gametest::DeclaredGame kTransportServer(gametest::GameSetup("Transport", "TransportGame", {"--bare-scene"})
                                                  .WithPlayerSwitches(gametest::TwoPlayerSwitches(kTransportPort, kTransportRendezvous, true))
                                                  .BeforeEachStart(ForgetTheTransportRendezvous));
// The client follows its server: it plays within the server's player slot, once the server's file
// says it listens.
const gametest::DeclaredGame kTransportClient(
    gametest::GameSetup("Transport", "TransportGame", {"--bare-scene"})
        .WithPlayerSwitches(gametest::TwoPlayerSwitches(kTransportPort, kTransportRendezvous, false))
        .FollowsOnceTrue(kTransportServer, [] { return FileExistsForTest(kTransportRendezvous + "/listening"); }));
} // namespace

// Events are numbered 0 data, 1 connect, 2 disconnect; connects and disconnects reach the script on
// channel 0 and carry no bytes. Slot 0 of a host is never a connection, so each side's one
// connection has the id 1, and each side hears it come once. The server receives the
// text on channel 0 as its 15 bytes, and the 3000 bytes on channel 1 as one message of 3000 bytes
// (six fragments of 500 joined again), every byte where it was sent; the client hears the 7 bytes
// of "welcome" on channel 0, and the server then hears it go, by its notice or by its silence.
TEST(Transport, TwoHostsConnectAndDeliverATextAFragmentedMessageAndAnAnswer)
{
    ASSERT_NE(0, kTransportPort);
    const gametest::GameRun& server = kTransportServer.Finished();
    const gametest::GameRun& client = kTransportClient.Finished();
    ASSERT_TRUE(EndedCleanly(server));
    ASSERT_TRUE(EndedCleanly(client));

    EXPECT_EQ(1, CountSaid(server, "server host open")) << server.output;
    EXPECT_EQ(1, CountSaid(server, "server event 1 connection 1 channel 0 size 0")) << server.output;
    EXPECT_EQ(1, CountSaid(server, "server event 0 connection 1 channel 0 size 15")) << server.output;
    EXPECT_EQ(1, CountSaid(server, "server text \"hello over znet\"")) << server.output;
    EXPECT_EQ(1, CountSaid(server, "server event 0 connection 1 channel 1 size 3000")) << server.output;
    EXPECT_EQ(1, CountSaid(server, "server pattern 3000 bytes 0 wrong")) << server.output;
    EXPECT_EQ(1, CountSaid(server, "server event 2 connection 1 channel 0 size 0")) << server.output;

    EXPECT_EQ(1, CountSaid(client, "client connecting Ok as connection 1")) << client.output;
    EXPECT_EQ(1, CountSaid(client, "client event 1 connection 1 channel 0 size 0")) << client.output;
    EXPECT_EQ(1, CountSaid(client, "client event 0 connection 1 channel 0 size 7")) << client.output;
    EXPECT_EQ(1, CountSaid(client, "client answer \"welcome\"")) << client.output;
}
