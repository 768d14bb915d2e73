// The legacy networking game (Scripts/NetworkingGame.cs) played headless by two players of the
// sample scene on 127.0.0.1: a server and a client on a port the system gave the test, meeting
// through a folder of the test's. The scene's "Cube" carries a network view that observes its
// transform, synchronised reliably with delta compression.
#include "Runtime/Player/Games/Testing/GameNetwork.h"
#include "Runtime/Player/Games/Testing/GameSuite.h"

namespace
{
using gametest::CountSaid;
using gametest::EndedCleanly;

const int kNetworkingPort = gametest::FreeUdpPort();
const std::string kNetworkingRendezvous = MakeTemporaryFolderForTest();

const gametest::DeclaredGame kNetworkingServer(
    gametest::GameSetup("Networking", "NetworkingGame", {"--disable-audio"})
        .WithPlayerSwitches(gametest::TwoPlayerSwitches(kNetworkingPort, kNetworkingRendezvous, true)));
const gametest::DeclaredGame kNetworkingClient(
    gametest::GameSetup("Networking", "NetworkingGame", {"--disable-audio"})
        .WithPlayerSwitches(gametest::TwoPlayerSwitches(kNetworkingPort, kNetworkingRendezvous, false)));
} // namespace

// The server is player 0 and hands out ids from 1, so the one client joins as player 1. The RPC
// "Greet" carries its int and float in 32 bits each and its string compressed; all three arrive as
// sent, and the info of a call says the peer it came from: the server, 0. The client's "Answer"
// reaches the server from player 1. The cube's position travels as three 32-bit floats, so the
// client sees exactly (3.5, -1.25, 0.75) once the server's state has come; and the server hears
// its client leave.
TEST(Networking, AClientJoinsHearsTheServersRPCAnswersAndSeesTheCubeWhereTheServerPutIt)
{
    ASSERT_NE(0, kNetworkingPort);
    const gametest::GameRun& server = kNetworkingServer.Finished();
    const gametest::GameRun& client = kNetworkingClient.Finished();
    ASSERT_TRUE(EndedCleanly(server));
    ASSERT_TRUE(EndedCleanly(client));

    EXPECT_EQ(1, CountSaid(server, "server started NoError")) << server.output;
    EXPECT_EQ(1, CountSaid(server, "player joined 1")) << server.output;
    EXPECT_EQ(1, CountSaid(server, "answered with 43 by player 1")) << server.output;
    EXPECT_EQ(1, CountSaid(server, "player left 1")) << server.output;

    EXPECT_EQ(1, CountSaid(client, "client connecting NoError")) << client.output;
    EXPECT_EQ(1, CountSaid(client, "connected as player 1")) << client.output;
    EXPECT_EQ(1, CountSaid(client, "greeted with 42 0.2500 \"hello client\" from player 0")) << client.output;
    EXPECT_EQ(1, CountSaid(client, "cube synchronised at 3.5000 -1.2500 0.7500")) << client.output;
}
