// The legacy networking game (Scripts/NetworkingGame.cs) played headless by two players of the
// sample scene on 127.0.0.1: a server and a client on a port the system gave the test, meeting
// through a folder of the test's. The scene's "Cube" carries a network view that observes its
// transform, synchronised reliably with delta compression. Each client follows its server: it
// plays within the server's player slot, once the server's file says it listens.
#include "Platform/RakNetKit/Testing/RequestFlood.h"
#include "Runtime/Player/Games/Testing/GameNetwork.h"
#include "Runtime/Player/Games/Testing/GameSuite.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <cstdio>
#include <fstream>

namespace
{
using gametest::CountSaid;
using gametest::EndedCleanly;

// One side of the networking game in the suite, on the port and meeting through the folder.
gametest::GameSetup NetworkingSide(const char* suite, int port, const std::string& rendezvous, bool server)
{
    return gametest::GameSetup(suite, "NetworkingGame", {"--disable-audio"})
        .WithPlayerSwitches(gametest::TwoPlayerSwitches(port, rendezvous, server));
}

const int kNetworkingPort = FreeUdpPortForTest();
const std::string kNetworkingRendezvous = MakeTemporaryFolderForTest();

// The server's file of an earlier run (--gtest_repeat) would send the client to a server not yet
// listening, which it would never try again.
void ForgetTheNetworkingRendezvous()
{
    std::remove((kNetworkingRendezvous + "/listening").c_str());
}

const gametest::DeclaredGame kNetworkingServer(
    NetworkingSide("Networking", kNetworkingPort, kNetworkingRendezvous, true)
        .BeforeEachStart(ForgetTheNetworkingRendezvous));
const gametest::DeclaredGame kNetworkingClient(
    NetworkingSide("Networking", kNetworkingPort, kNetworkingRendezvous, false)
        .FollowsOnceTrue(kNetworkingServer, [] { return FileExistsForTest(kNetworkingRendezvous + "/listening"); }));

// The same game with its two sides meeting through two folders: the server's file says it listens,
// and the test hands it on to the client's folder once it has flooded the server. So again beside
// a crowd of new requesters.
const int kFloodedPort = FreeUdpPortForTest();
const std::string kFloodedServerRendezvous = MakeTemporaryFolderForTest();
const std::string kFloodedClientRendezvous = MakeTemporaryFolderForTest();
const int kCrowdedPort = FreeUdpPortForTest();
const std::string kCrowdedServerRendezvous = MakeTemporaryFolderForTest();
const std::string kCrowdedClientRendezvous = MakeTemporaryFolderForTest();
constexpr int kCrowdPerSecond = 100000;

void ForgetTheFloodedRendezvous()
{
    std::remove((kFloodedServerRendezvous + "/listening").c_str());
    std::remove((kFloodedClientRendezvous + "/listening").c_str());
}

void ForgetTheCrowdedRendezvous()
{
    std::remove((kCrowdedServerRendezvous + "/listening").c_str());
    std::remove((kCrowdedClientRendezvous + "/listening").c_str());
}

const gametest::DeclaredGame kFloodedServer(
    NetworkingSide("NetworkingFlood", kFloodedPort, kFloodedServerRendezvous, true)
        .BeforeEachStart(ForgetTheFloodedRendezvous));
const gametest::DeclaredGame kFloodedClient(
    NetworkingSide("NetworkingFlood", kFloodedPort, kFloodedClientRendezvous, false)
        .FollowsOnceTrue(kFloodedServer, [] { return FileExistsForTest(kFloodedServerRendezvous + "/listening"); }));
const gametest::DeclaredGame kCrowdedServer(
    NetworkingSide("NetworkingCrowd", kCrowdedPort, kCrowdedServerRendezvous, true)
        .BeforeEachStart(ForgetTheCrowdedRendezvous));
const gametest::DeclaredGame kCrowdedClient(
    NetworkingSide("NetworkingCrowd", kCrowdedPort, kCrowdedClientRendezvous, false)
        .FollowsOnceTrue(kCrowdedServer, [] { return FileExistsForTest(kCrowdedServerRendezvous + "/listening"); }));

// The same game with the client behind a forwarder on 127.0.0.1: the client knocks at the
// forwarder's front port, whose back socket carries everything on to the server and back. Before
// the client's first request, the back socket sends one of its own under another GUID, as a socket
// that had the port a moment before would have left it waiting at the server: the server answers
// both, the other's first.
const int kReusedPortServerPort = FreeUdpPortForTest();
const std::string kReusedPortServerRendezvous = MakeTemporaryFolderForTest();
const std::string kReusedPortClientRendezvous = MakeTemporaryFolderForTest();

void ForgetTheReusedPortRendezvous()
{
    std::remove((kReusedPortServerRendezvous + "/listening").c_str());
    std::remove((kReusedPortClientRendezvous + "/listening").c_str());
}

class ReusedPortForwarder
{
public:
    static constexpr uint64_t kOtherGuid = 0x07E4E2;

    explicit ReusedPortForwarder(int serverPort) : m_ServerPort(serverPort) {}
    ~ReusedPortForwarder() { Stop(); }
    ReusedPortForwarder(const ReusedPortForwarder&) = delete;
    ReusedPortForwarder& operator=(const ReusedPortForwarder&) = delete;

    int FrontPort() const { return m_Front.Port(); }
    bool Ready() const { return m_Front.Port() != 0 && m_Back.Port() != 0; }
    // Forwards until stopped; false when it could not start.
    bool Start()
    {
        m_AcceptsEchoing.clear();
        m_Stop = eventfd(0, EFD_CLOEXEC);
        if (m_Stop < 0)
            return false;
        m_Thread = std::thread([this] { Forward(); });
        return true;
    }
    void Stop()
    {
        if (m_Thread.joinable())
        {
            const uint64_t one = 1;
            if (write(m_Stop, &one, sizeof(one)) != sizeof(one))
                ADD_FAILURE() << "the forwarder cannot be stopped";
            m_Thread.join();
        }
        if (m_Stop >= 0)
            close(m_Stop);
        m_Stop = -1;
    }
    // What the server answered to the back socket, in order: the echoed stamp of each accept.
    // Read once the forwarder has stopped.
    const std::vector<uint64_t>& AcceptsEchoing() const { return m_AcceptsEchoing; }

private:
    void Forward()
    {
        sockaddr_in client{};
        bool knocked = false;
        for (;;)
        {
            pollfd ready[3] = {{m_Front.Descriptor(), POLLIN, 0}, {m_Back.Descriptor(), POLLIN, 0}, {m_Stop, POLLIN, 0}};
            if (poll(ready, 3, -1) < 0 || (ready[2].revents & POLLIN) != 0)
                return;
            uint8_t bytes[2048];
            sockaddr_in from{};
            socklen_t fromLength = sizeof(from);
            if ((ready[0].revents & POLLIN) != 0)
            {
                const ssize_t got = recvfrom(m_Front.Descriptor(), bytes, sizeof(bytes), MSG_DONTWAIT,
                                             reinterpret_cast<sockaddr*>(&from), &fromLength);
                if (got > 0)
                {
                    client = from;
                    if (!knocked)
                    {
                        knocked = true;
                        SendToServer(RakNetKitTesting::RequestFlood::Request(kOtherGuid));
                    }
                    SendToServer(std::vector<uint8_t>(bytes, bytes + got));
                }
            }
            fromLength = sizeof(from);
            if ((ready[1].revents & POLLIN) != 0)
            {
                const ssize_t got = recvfrom(m_Back.Descriptor(), bytes, sizeof(bytes), MSG_DONTWAIT,
                                             reinterpret_cast<sockaddr*>(&from), &fromLength);
                if (got > 0 && knocked)
                {
                    if (got >= 3 + 16 && bytes[2] == RakNetKit::KitProtocol::kConnectionAccepted)
                        m_AcceptsEchoing.push_back(RakNetKit::KitProtocol::ReadBigEndian64(bytes + 3 + 8));
                    sendto(m_Front.Descriptor(), bytes, static_cast<size_t>(got), 0, reinterpret_cast<sockaddr*>(&client),
                           sizeof(client));
                }
            }
        }
    }
    void SendToServer(const std::vector<uint8_t>& bytes) const
    {
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        server.sin_port = htons(static_cast<uint16_t>(m_ServerPort));
        sendto(m_Back.Descriptor(), bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&server), sizeof(server));
    }

    const int m_ServerPort;
    gametest::LoopbackSocket m_Front{SOCK_DGRAM};
    gametest::LoopbackSocket m_Back{SOCK_DGRAM};
    int m_Stop = -1;
    std::thread m_Thread;
    std::vector<uint64_t> m_AcceptsEchoing;
};

const gametest::DeclaredGame kReusedPortServer(
    NetworkingSide("NetworkingReusedPort", kReusedPortServerPort, kReusedPortServerRendezvous, true)
        .BeforeEachStart(ForgetTheReusedPortRendezvous));
// The client's port is the forwarder's, which the test binds while the game is declared.
ReusedPortForwarder g_ReusedPortForwarder(kReusedPortServerPort);
const gametest::DeclaredGame kReusedPortClient(
    NetworkingSide("NetworkingReusedPort", g_ReusedPortForwarder.FrontPort(), kReusedPortClientRendezvous, false)
        .FollowsOnceTrue(kReusedPortServer, [] { return FileExistsForTest(kReusedPortServerRendezvous + "/listening"); }));

// What the client hears of the server's calls, whatever else comes: the greeting, each value kind
// with the info after it naming the server, player 0, and the seventy rotations.
void ExpectTheClientHeardEveryCall(const gametest::GameRun& client)
{
    EXPECT_EQ(1, CountSaid(client, "greeted with 42 0.2500 \"hello client\" from player 0")) << client.output;
    const char* const kinds[] = {
        "heard flag True from player 0",
        "heard number -7 from player 0",
        "heard fraction 0.3750 from player 0",
        "heard player 1 from player 0",
        "heard the cube's view id from player 0",
        "heard place 3.5000 -1.2500 0.7500 from player 0",
        "heard turn 0.0000 0.6000 0.0000 0.8000 from player 0",
    };
    for (const char* kind : kinds)
        EXPECT_EQ(1, CountSaid(client, kind)) << kind << "\n" << client.output;
    EXPECT_EQ(1, CountSaid(client, "turned 70 of 70 as sent")) << client.output;
}

// The client connects at once, joins as player 1 and plays the game through, and nobody else
// joins the server.
void ExpectTheClientToPlayAsTheOnePlayer(const gametest::GameRun& client, const gametest::GameRun& server)
{
    EXPECT_EQ(1, CountSaid(client, "client connecting NoError")) << client.output;
    EXPECT_EQ(std::string::npos, client.output.find("failed to connect")) << client.output;
    EXPECT_EQ(1, CountSaid(client, "connected as player 1")) << client.output;
    ExpectTheClientHeardEveryCall(client);
    EXPECT_EQ(1, CountSaid(client, "cube synchronised at 3.5000 -1.2500 0.7500")) << client.output;
    EXPECT_EQ(1, CountSaid(server, "player joined 1")) << server.output;
    EXPECT_EQ(0, CountSaid(server, "player joined 2")) << server.output;
    EXPECT_EQ(1, CountSaid(server, "player left 1")) << server.output;
}
} // namespace

// The server is player 0 and hands out ids from 1, so the one client joins as player 1. The RPC
// "Greet" carries its int and float in 32 bits each and its string compressed; all three arrive as
// sent, and the info of a call says the peer it came from: the server, 0. So does the info after
// each value kind (a flag, a number, a fraction, the player 1, the cube's own view id, the cube's
// place, a rotation of (0, 0.6, 0, 0.8), each in its 32-bit floats where it has them), and the
// seventy rotations arrive all as sent. The client's "Answer" reaches the server from player 1.
// The cube's position travels as three 32-bit floats, so the client sees exactly
// (3.5, -1.25, 0.75) once the server's state has come; and the server hears its client leave.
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
    ExpectTheClientHeardEveryCall(client);
    EXPECT_EQ(1, CountSaid(client, "cube synchronised at 3.5000 -1.2500 0.7500")) << client.output;
}

// The server takes two players and has four connection slots. Before the client knocks, from
// fresh ports of 127.0.0.2, eight connection requests that never confirm (each of them once took a
// slot for the ten seconds of the time-out, and the client was refused at once) and eight that
// confirm blindly, without reading the accept (two of them once took both players' places and the
// client was refused); while the client joins, some 10,000 requests a second and two blind pairs
// a millisecond (such a flood once pushed the client's accepted request out of the table where it
// waited for its confirmation, and the client never got in). The server accepts every request as
// it would a player's, yet the client joins as player 1 and plays the game through, and nobody
// else ever joins.
TEST(NetworkingFlood, AClientJoinsAServerThatAFloodOfRequestsAndBlindConfirmationsKeepsComingTo)
{
    ASSERT_NE(0, kFloodedPort);
    ASSERT_TRUE(kFloodedServer.WaitUntilSaid("server listening")) << kFloodedServer.OutputSoFar();

    RakNetKitTesting::RequestFlood flood(static_cast<uint16_t>(kFloodedPort));
    EXPECT_EQ(8, flood.Burst(8)) << "every request is accepted, as a player's would be";
    EXPECT_EQ(8, flood.Burst(8, true)) << "blind ones too: they take nobody's place";
    flood.StartTrickle({10, 2, 1, 120000});
    std::ofstream(kFloodedClientRendezvous + "/listening") << kFloodedPort;
    EXPECT_TRUE(kFloodedClient.WaitUntilSaid("connected as player 1")) << kFloodedClient.OutputSoFar();
    const gametest::GameRun& client = kFloodedClient.Finished();
    EXPECT_GT(flood.TrickleSent(), 0);
    flood.StopTrickle();
    const gametest::GameRun& server = kFloodedServer.Finished();
    ASSERT_TRUE(EndedCleanly(server));
    ASSERT_TRUE(EndedCleanly(client));

    EXPECT_EQ(1, CountSaid(client, "client connecting NoError")) << client.output;
    EXPECT_EQ(0, CountSaid(client, "failed to connect TooManyConnectedPlayers")) << client.output;
    EXPECT_EQ(1, CountSaid(client, "connected as player 1")) << client.output;
    EXPECT_EQ(1, CountSaid(client, "cube synchronised at 3.5000 -1.2500 0.7500")) << client.output;
    EXPECT_EQ(1, CountSaid(server, "player joined 1")) << server.output;
    EXPECT_EQ(0, CountSaid(server, "player joined 2")) << server.output;
    EXPECT_EQ(1, CountSaid(server, "player left 1")) << server.output;
    EXPECT_EQ(std::string::npos, server.output.find("not in the connected player list")) << server.output;
}

// About 100,000 new requesters a second, from sockets held on 253 loopback addresses of their own,
// each request under a GUID of its own, from a second before the client knocks until it has played
// the game through. The server answers every one with an accept as it would a player's, and none
// takes a place: the client joins as player 1 and plays the game as without
// the crowd, and nobody else joins. Before, a client beside such a crowd now and then failed to
// connect (ConnectionFailed) within half a second of its start.
TEST(NetworkingCrowd, AClientJoinsBesideAHundredThousandNewRequestersASecond)
{
    ASSERT_NE(0, kCrowdedPort);
    ASSERT_TRUE(kCrowdedServer.WaitUntilSaid("server listening")) << kCrowdedServer.OutputSoFar();
    RakNetKitTesting::NewRequesterFlood crowd(static_cast<uint16_t>(kCrowdedPort), kCrowdPerSecond);
    ASSERT_TRUE(crowd.Start());
    ASSERT_TRUE(crowd.WaitUntilSent(kCrowdPerSecond)) << "a second's crowd";
    std::ofstream(kCrowdedClientRendezvous + "/listening") << kCrowdedPort;
    const gametest::GameRun& client = kCrowdedClient.Finished();
    const uint64_t sentWhileTheClientPlayed = crowd.Sent();
    crowd.Stop();
    const gametest::GameRun& server = kCrowdedServer.Finished();
    ASSERT_TRUE(EndedCleanly(server));
    ASSERT_TRUE(EndedCleanly(client));
    EXPECT_GT(sentWhileTheClientPlayed, static_cast<uint64_t>(kCrowdPerSecond)) << "the crowd went on";

    ExpectTheClientToPlayAsTheOnePlayer(client, server);
}

// A client whose port towards the server another requester had a moment before: the server answers
// that one's request first, with an accept whose token is of the other's GUID and which echoes the
// other's stamp (0), and then the client's own. The client passes over the other's accept and joins
// with its own as player 1, plays the game through, and nobody else joins. Before, it confirmed the
// other's accept, the server refused that confirmation, and the client failed to connect
// (ConnectionFailed) within a few frames, as one real client in twenty did beside a crowd of
// requesters from fresh ports of its address.
TEST(NetworkingReusedPort, AClientPassesOverTheAcceptOfAnotherRequestFromItsPortAndJoins)
{
    ASSERT_TRUE(g_ReusedPortForwarder.Ready());
    ASSERT_TRUE(kReusedPortServer.WaitUntilSaid("server listening")) << kReusedPortServer.OutputSoFar();
    ASSERT_TRUE(g_ReusedPortForwarder.Start());
    std::ofstream(kReusedPortClientRendezvous + "/listening") << g_ReusedPortForwarder.FrontPort();
    const gametest::GameRun& client = kReusedPortClient.Finished();
    const gametest::GameRun& server = kReusedPortServer.Finished();
    g_ReusedPortForwarder.Stop();
    ASSERT_TRUE(EndedCleanly(server));
    ASSERT_TRUE(EndedCleanly(client));
    const std::vector<uint64_t>& accepts = g_ReusedPortForwarder.AcceptsEchoing();
    ASSERT_GE(accepts.size(), 2u) << "the other's accept and the client's";
    EXPECT_EQ(accepts[0], 0u) << "the other's came first";

    ExpectTheClientToPlayAsTheOnePlayer(client, server);
}
