// The ZNET game (Scripts/TransportGame.cs) played headless by two players on 127.0.0.1: a server
// host on a port the system gave the test and a client host on one the system gives the client,
// meeting through a folder of the test's. Channel 0 is reliable, channel 1 reliable and
// fragmented in pieces of 500 bytes.
#include "Runtime/Player/Games/Testing/GameNetwork.h"
#include "Runtime/Player/Games/Testing/GameSuite.h"
#include "Tools/Testing/ZnetRelay/ZnetRelay.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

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

// Events are numbered 0 data, 1 connect, 2 disconnect; connects and disconnects reach the script on
// channel 0 and carry no bytes. Slot 0 of a host is never a connection, so each side's one
// connection has the id 1, and each side hears it come once. The server receives the
// text on channel 0 as its 15 bytes, and the 3000 bytes on channel 1 as one message of 3000 bytes
// (six fragments of 500 joined again), every byte where it was sent; the client hears the 7 bytes
// of "welcome" on channel 0, and the server then hears it go, by its notice or by its silence.
void ExpectTheGamePlayed(const gametest::GameRun& server, const gametest::GameRun& client)
{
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
} // namespace

TEST(Transport, TwoHostsConnectAndDeliverATextAFragmentedMessageAndAnAnswer)
{
    ASSERT_NE(0, kTransportPort);
    const gametest::GameRun& server = kTransportServer.Finished();
    const gametest::GameRun& client = kTransportClient.Finished();
    ASSERT_TRUE(EndedCleanly(server));
    ASSERT_TRUE(EndedCleanly(client));
    ExpectTheGamePlayed(server, client);
}

namespace
{
// The same game through the test's relay server, beside a stranger on 127.0.0.2 that sends the
// server's host relayed connect requests, 20,000 a second, each under a requester id, session,
// relay slots and network no request before had and with the configuration's CRC, so that each
// is offered one of the host's 2 slots and its relay fields are kept. The stranger's requests
// start when the client's own request passes the relay (the relay catches it, CRC and all) and
// go on until the test is over. The client answers the host's offer a second after it: the
// stranger's 20,000 requests of that second, some 39 in each of the 512 sets of the host's book of
// relayed requests, pushed the client's entry out of its set of 8 before, for every attempt.
const int kRelayedTransportPort = FreeUdpPortForTest();
const std::string kRelayedRendezvous = MakeTemporaryFolderForTest();
const int kRelayedStrangerPerSecond = 20000;

void ForgetTheRelayedRendezvous()
{
    std::remove((kRelayedRendezvous + "/listening").c_str());
    std::remove((kRelayedRendezvous + "/relay").c_str());
}

std::vector<std::string> RelayedSwitches(bool server)
{
    std::vector<std::string> switches = gametest::TwoPlayerSwitches(kRelayedTransportPort, kRelayedRendezvous, server);
    switches.push_back("-gameRelay");
    return switches;
}

const gametest::DeclaredGame kRelayedServer(gametest::GameSetup("TransportRelayed", "TransportGame", {"--bare-scene"})
                                                .WithPlayerSwitches(RelayedSwitches(true))
                                                .BeforeEachStart(ForgetTheRelayedRendezvous));
const gametest::DeclaredGame kRelayedClient(
    gametest::GameSetup("TransportRelayed", "TransportGame", {"--bare-scene"})
        .WithPlayerSwitches(RelayedSwitches(false))
        .FollowsOnceTrue(kRelayedServer, [] { return FileExistsForTest(kRelayedRendezvous + "/listening"); }));

// The relay and the stranger, started by the test once every game's child is made: the stranger
// sends from one address of its own (127.0.0.2 and on) or round as many, at a rate.
class RelayedStranger
{
public:
    RelayedStranger(int port, const std::string& rendezvous, int addresses, int perSecond)
        : m_Port(port), m_Rendezvous(rendezvous), m_Addresses(addresses), m_PerSecond(perSecond)
    {
    }
    ~RelayedStranger() { Stop(); }
    bool Start()
    {
        if (!m_Relay.Start())
            return false;
        FILE* file = fopen((m_Rendezvous + "/relay").c_str(), "w");
        if (file == nullptr)
            return false;
        fprintf(file, "%d", m_Relay.Port());
        fclose(file);
        m_Going = true;
        m_Thread = std::thread([this] { Play(); });
        return true;
    }
    void Stop()
    {
        m_Going = false;
        if (m_Thread.joinable())
            m_Thread.join();
        m_Relay.Stop();
    }
    uint64_t Sent() const { return m_Sent; }
    // The client's requests through the relay: its relay requests, and its connect requests.
    uint32_t RelayRequests() const { return m_Relay.PeerRequests(); }
    uint32_t ConnectRequests() const { return m_Relay.ForwardedConnectRequests(); }

private:
    void Play()
    {
        uint8_t caught[ZnetRelay::kConnectRequestSize];
        if (!gametest::PollWhile(m_Going, [&] { return m_Relay.FirstRelayedConnectRequest(caught); }))
            return;
        std::vector<uint8_t> request(caught, caught + sizeof(caught));
        std::vector<std::unique_ptr<gametest::HeldUdpSocket>> sockets;
        for (int i = 0; i < m_Addresses; ++i)
            sockets.push_back(std::make_unique<gametest::HeldUdpSocket>(0x7F000002u + static_cast<uint32_t>(i)));
        const gametest::PacingClock clock;
        uint64_t sent = 0;
        while (m_Going)
        {
            const uint64_t due = static_cast<uint64_t>(clock.ElapsedMs()) * static_cast<uint64_t>(m_PerSecond) / 1000;
            for (int burst = 0; sent < due && burst < 400; ++burst, ++sent)
            {
                // Session (offsets 5-6, its low bit set), requester id (7-8), the relay slots
                // towards the host (19-22) and the network (23-30) of a requester of its own.
                const uint32_t requester = static_cast<uint32_t>(sent + 1);
                request[5] = static_cast<uint8_t>(requester >> 15);
                request[6] = static_cast<uint8_t>((requester << 1) | 1);
                request[7] = static_cast<uint8_t>(requester >> 8);
                request[8] = static_cast<uint8_t>(requester);
                request[21] = static_cast<uint8_t>(requester >> 16);
                request[22] = static_cast<uint8_t>(requester >> 8);
                request[23] = static_cast<uint8_t>(requester);
                sockets[sent % sockets.size()]->SendTo(m_Port, request);
            }
            m_Sent = sent;
            // The host's offers to the stranger are read and dropped.
            for (const std::unique_ptr<gametest::HeldUdpSocket>& socket : sockets)
            {
                while (!socket->ReceiveNowFrom(m_Port).empty())
                {
                }
            }
            gametest::PacingClock::Pause(1);
        }
    }

    const int m_Port;
    const std::string m_Rendezvous;
    const int m_Addresses;
    const int m_PerSecond;
    ZnetRelay m_Relay;
    std::atomic<bool> m_Going{false};
    std::atomic<uint64_t> m_Sent{0};
    std::thread m_Thread;
};
} // namespace

// The relayed pair plays as the direct one does; the server registered at the relay, and the
// client asked through it once (one relay request, one connect request): its first attempt was
// taken. The stranger went on while the client waited for its answer and past it: more than a
// second's worth of requests.
TEST(TransportRelayed, TwoHostsMeetThroughARelayBesideAStrangersRelayedRequestsUnderNewKeys)
{
    ASSERT_NE(0, kRelayedTransportPort);
    RelayedStranger stranger(kRelayedTransportPort, kRelayedRendezvous, 1, kRelayedStrangerPerSecond);
    ASSERT_TRUE(stranger.Start());
    const gametest::GameRun& server = kRelayedServer.Finished();
    const gametest::GameRun& client = kRelayedClient.Finished();
    const uint64_t sent = stranger.Sent();
    const uint32_t relayRequests = stranger.RelayRequests();
    const uint32_t connectRequests = stranger.ConnectRequests();
    stranger.Stop();
    ASSERT_TRUE(EndedCleanly(server));
    ASSERT_TRUE(EndedCleanly(client));

    ExpectTheGamePlayed(server, client);
    EXPECT_EQ(1, CountSaid(server, "server registering Ok")) << server.output;
    EXPECT_EQ(1, CountSaid(server, "server registered True")) << server.output;
    EXPECT_EQ(relayRequests, 1u);
    EXPECT_EQ(connectRequests, 1u);
    EXPECT_GT(sent, static_cast<uint64_t>(kRelayedStrangerPerSecond));
}

namespace
{
// The relayed pair again, beside strangers on 240 addresses of their own (127.0.0.2 to
// 127.0.0.241) that send the server's host relayed connect requests round the addresses, 100,000
// a second, each as the one stranger above does: each address holds at most one entry of a set of
// the host's book, as the relay does. The client's answer, a second after the offer, follows some
// 100,000 requests, 195 in each set of 8.
const int kCrowdedRelayPort = FreeUdpPortForTest();
const std::string kCrowdedRelayRendezvous = MakeTemporaryFolderForTest();
const int kCrowdedRelayAddresses = 240;
const int kCrowdedRelayPerSecond = 100000;

void ForgetTheCrowdedRelayRendezvous()
{
    std::remove((kCrowdedRelayRendezvous + "/listening").c_str());
    std::remove((kCrowdedRelayRendezvous + "/relay").c_str());
}

std::vector<std::string> CrowdedRelaySwitches(bool server)
{
    std::vector<std::string> switches =
        gametest::TwoPlayerSwitches(kCrowdedRelayPort, kCrowdedRelayRendezvous, server);
    switches.push_back("-gameRelay");
    return switches;
}

const gametest::DeclaredGame kCrowdedRelayServer(
    gametest::GameSetup("TransportRelayedCrowd", "TransportGame", {"--bare-scene"})
        .WithPlayerSwitches(CrowdedRelaySwitches(true))
        .BeforeEachStart(ForgetTheCrowdedRelayRendezvous));
const gametest::DeclaredGame kCrowdedRelayClient(
    gametest::GameSetup("TransportRelayedCrowd", "TransportGame", {"--bare-scene"})
        .WithPlayerSwitches(CrowdedRelaySwitches(false))
        .FollowsOnceTrue(kCrowdedRelayServer,
                         [] { return FileExistsForTest(kCrowdedRelayRendezvous + "/listening"); }));
} // namespace

// The relayed pair plays as the direct one does, and the client's first connect request was
// taken: the relay's requests are pushed out by no stranger's, however many addresses they come
// from. Before, with every address holding one entry of a set as the relay did, the set's oldest
// went to each newcomer, and the client's entry was gone after 8 newcomers to its set (some 4,000
// requests, 40 ms of them) at every attempt. While the client waited and played the strangers sent
// more than 20,000 requests (39 a set; as fast as the machine let their thread, 100,000 a second
// at most, how many is recorded).
TEST(TransportRelayedCrowd, TwoHostsMeetThroughARelayBesideRelayedRequestsFromTwoHundredFortyAddresses)
{
    ASSERT_NE(0, kCrowdedRelayPort);
    RelayedStranger strangers(kCrowdedRelayPort, kCrowdedRelayRendezvous, kCrowdedRelayAddresses,
                              kCrowdedRelayPerSecond);
    ASSERT_TRUE(strangers.Start());
    const gametest::GameRun& server = kCrowdedRelayServer.Finished();
    const gametest::GameRun& client = kCrowdedRelayClient.Finished();
    const uint64_t sent = strangers.Sent();
    const uint32_t connectRequests = strangers.ConnectRequests();
    strangers.Stop();
    RecordProperty("strangersRequests", static_cast<int>(sent));
    ASSERT_TRUE(EndedCleanly(server));
    ASSERT_TRUE(EndedCleanly(client));
    ExpectTheGamePlayed(server, client);
    EXPECT_EQ(connectRequests, 1u);
    EXPECT_GT(sent, 20000u);
}
