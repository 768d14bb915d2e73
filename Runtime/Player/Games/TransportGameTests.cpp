// The ZNET game (Scripts/TransportGame.cs) played headless by two players on 127.0.0.1: a server
// host on a port the system gave the test and a client host on one the system gives the client,
// meeting through a folder of the test's. Channel 0 is reliable, channel 1 reliable and
// fragmented in pieces of 500 bytes.
#include "Runtime/Player/Games/Testing/GameNetwork.h"
#include "Runtime/Player/Games/Testing/GameSuite.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/ZnetRelay/ZnetRelay.h"

#include <atomic>
#include <cstdio>
#include <functional>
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

// The relayed connect request the relay caught made a requester's of its own: the session (offsets
// 5-6, its low bit set), the requester id (7-8), the relay slots towards the host (19-22) and the
// network (23-30).
void MakeStrangersRequest(std::vector<uint8_t>& request, uint32_t requester)
{
    request[5] = static_cast<uint8_t>(requester >> 15);
    request[6] = static_cast<uint8_t>((requester << 1) | 1);
    request[7] = static_cast<uint8_t>(requester >> 8);
    request[8] = static_cast<uint8_t>(requester);
    request[21] = static_cast<uint8_t>(requester >> 16);
    request[22] = static_cast<uint8_t>(requester >> 8);
    request[23] = static_cast<uint8_t>(requester);
}

// The strangers' sockets, one on each address of their own: 127.0.0.2 and on.
using StrangerSockets = std::vector<std::unique_ptr<gametest::HeldUdpSocket>>;
StrangerSockets MakeStrangerSockets(int addresses)
{
    StrangerSockets sockets;
    for (int i = 0; i < addresses; ++i)
        sockets.push_back(std::make_unique<gametest::HeldUdpSocket>(0x7F000002u + static_cast<uint32_t>(i)));
    return sockets;
}

// The test's relay, its port written into the rendezvous folder for the games, and the strangers'
// thread beside it, which plays while Going holds. Its owner declares it last, so that the thread
// has ended before anything else of the owner's goes.
class RelayWithStrangers
{
public:
    explicit RelayWithStrangers(const std::string& rendezvous) : m_Rendezvous(rendezvous) {}
    ~RelayWithStrangers() { Stop(); }
    bool Start(std::function<void()> play)
    {
        if (!m_Relay.Start())
            return false;
        FILE* file = fopen((m_Rendezvous + "/relay").c_str(), "w");
        if (file == nullptr)
            return false;
        fprintf(file, "%d", m_Relay.Port());
        fclose(file);
        m_Going = true;
        m_Thread = std::thread(std::move(play));
        return true;
    }
    void Stop()
    {
        m_Going = false;
        if (m_Thread.joinable())
            m_Thread.join();
        m_Relay.Stop();
    }
    ZnetRelay& Relay() { return m_Relay; }
    const ZnetRelay& Relay() const { return m_Relay; }
    const std::atomic<bool>& Going() const { return m_Going; }

private:
    const std::string m_Rendezvous;
    ZnetRelay m_Relay;
    std::atomic<bool> m_Going{false};
    std::thread m_Thread;
};

// The relay and the stranger, started by the test once every game's child is made: the stranger
// sends from one address of its own (127.0.0.2 and on) or round as many, at a rate.
class RelayedStranger
{
public:
    RelayedStranger(int port, const std::string& rendezvous, int addresses, int perSecond)
        : m_Port(port), m_Addresses(addresses), m_PerSecond(perSecond), m_Beside(rendezvous)
    {
    }
    bool Start() { return m_Beside.Start([this] { Play(); }); }
    void Stop() { m_Beside.Stop(); }
    uint64_t Sent() const { return m_Sent; }
    // The client's requests through the relay: its relay requests, and its connect requests.
    uint32_t RelayRequests() const { return m_Beside.Relay().PeerRequests(); }
    uint32_t ConnectRequests() const { return m_Beside.Relay().ForwardedConnectRequests(); }

private:
    void Play()
    {
        uint8_t caught[ZnetRelay::kConnectRequestSize];
        if (!gametest::PollWhile(m_Beside.Going(), [&] { return m_Beside.Relay().FirstRelayedConnectRequest(caught); }))
            return;
        std::vector<uint8_t> request(caught, caught + sizeof(caught));
        const StrangerSockets sockets = MakeStrangerSockets(m_Addresses);
        const gametest::PacingClock clock;
        uint64_t sent = 0;
        while (m_Beside.Going())
        {
            const uint64_t due = static_cast<uint64_t>(clock.ElapsedMs()) * static_cast<uint64_t>(m_PerSecond) / 1000;
            for (int burst = 0; sent < due && burst < 400; ++burst, ++sent)
            {
                MakeStrangersRequest(request, static_cast<uint32_t>(sent + 1));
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
    const int m_Addresses;
    const int m_PerSecond;
    std::atomic<uint64_t> m_Sent{0};
    RelayWithStrangers m_Beside;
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
// 127.0.0.241) that send the server's host relayed connect requests round the addresses, each as
// the one stranger above does: each address holds at most one entry of a set of the host's book,
// as the relay does. The strangers send as fast as the host answers them, never more than 40 of
// their requests unanswered at once, so that neither the host's socket nor its queue of 50 requests
// a step overflows however the machine is loaded: no datagram of the pair's is lost among theirs,
// and each of their requests is counted as the host answered it. The relay holds the client's
// answer to its offer (and everything after it) until the host has offered a slot to 20,000 of
// the strangers' requests since it offered the client its own: some 39 in each of the book's 512
// sets of 8, so that the client's request stood in the host's book beside that many of theirs
// when its answer came. Both sides' offers and links wait the tree's answer time, so a held answer
// still proves its offer and the client's link outlives the hold, whatever the load.
const int kCrowdedRelayPort = FreeUdpPortForTest();
const std::string kCrowdedRelayRendezvous = MakeTemporaryFolderForTest();
const int kCrowdedRelayAddresses = 240;
const uint64_t kCrowdMostUnanswered = 40;
const uint64_t kCrowdOfferedBeforeTheAnswer = 20000;

void ForgetTheCrowdedRelayRendezvous()
{
    std::remove((kCrowdedRelayRendezvous + "/listening").c_str());
    std::remove((kCrowdedRelayRendezvous + "/relay").c_str());
}

std::vector<std::string> CrowdedRelaySwitches(bool server)
{
    std::vector<std::string> switches =
        gametest::TwoPlayerSwitches(kCrowdedRelayPort, kCrowdedRelayRendezvous, server);
    switches.insert(switches.end(), {"-gameRelay", "-gameLinkPatience", std::to_string(testwait::kAnswerMs)});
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

// The relay, holding what the client sends after its connect request, and the strangers, who start
// once the host has answered that request (its answer passed the relay) and let the relay go on
// once the host has offered a slot to enough of theirs. An answer to a relayed request comes with
// the relay prefix: an offer is a ping (type 4), a refusal a disconnection (type 3).
class HeldAnswerCrowd
{
public:
    HeldAnswerCrowd(int port, const std::string& rendezvous) : m_Port(port), m_Beside(rendezvous) {}
    bool Start()
    {
        m_Beside.Relay().HoldAfterConnectRequest();
        return m_Beside.Start([this] { Play(); });
    }
    void Stop() { m_Beside.Stop(); }
    uint64_t Sent() const { return m_Sent; }
    uint64_t Refused() const { return m_Refused; }
    // The strangers' requests offered a slot when the relay let the client's answer go (0: never).
    uint64_t OfferedWhenReleased() const { return m_OfferedWhenReleased; }
    uint32_t ConnectRequests() const { return m_Beside.Relay().ForwardedConnectRequests(); }
    uint32_t Held() const { return m_Beside.Relay().Held(); }

private:
    static constexpr size_t kPrefixSize = 4;
    static constexpr size_t kOfferSize = kPrefixSize + 27;
    static constexpr size_t kTypeOffset = kPrefixSize + 2;

    void Play()
    {
        uint8_t caught[ZnetRelay::kConnectRequestSize];
        const ZnetRelay& relay = m_Beside.Relay();
        if (!gametest::PollWhile(m_Beside.Going(),
                                 [&] { return relay.FirstRelayedConnectRequest(caught) && relay.ForwardedToPeers() > 0; }))
            return;
        std::vector<uint8_t> request(caught, caught + sizeof(caught));
        const StrangerSockets sockets = MakeStrangerSockets(kCrowdedRelayAddresses);
        std::vector<uint64_t> unanswered(sockets.size(), 0);
        uint64_t sent = 0, waiting = 0, offered = 0, refused = 0;
        while (m_Beside.Going())
        {
            for (; waiting < kCrowdMostUnanswered; ++waiting, ++sent)
            {
                MakeStrangersRequest(request, static_cast<uint32_t>(sent + 1));
                sockets[sent % sockets.size()]->SendTo(m_Port, request);
                ++unanswered[sent % sockets.size()];
            }
            bool heard = false;
            for (size_t i = 0; i < sockets.size(); ++i)
            {
                std::vector<uint8_t> answer;
                while (unanswered[i] > 0 && !(answer = sockets[i]->ReceiveNowFrom(m_Port)).empty())
                {
                    --unanswered[i];
                    --waiting;
                    heard = true;
                    if (answer.size() == kOfferSize && answer[kTypeOffset] == 4)
                        ++offered;
                    else if (answer.size() > kTypeOffset && answer[kTypeOffset] == 3)
                        ++refused;
                }
            }
            m_Sent = sent;
            m_Refused = refused;
            if (m_OfferedWhenReleased == 0 && offered >= kCrowdOfferedBeforeTheAnswer)
            {
                m_OfferedWhenReleased = offered;
                m_Beside.Relay().ReleaseHeld();
            }
            if (!heard)
                gametest::PacingClock::Pause(1);
        }
    }

    const int m_Port;
    std::atomic<uint64_t> m_Sent{0};
    std::atomic<uint64_t> m_Refused{0};
    std::atomic<uint64_t> m_OfferedWhenReleased{0};
    RelayWithStrangers m_Beside;
};
} // namespace

// The relayed pair plays as the direct one does, and the client's first connect request was
// taken: the relay's requests are pushed out by no stranger's, however many addresses they come
// from, and the host offered every stranger's request a slot beside it. Before, with every address
// holding one entry of a set as the relay did, the set's oldest went to each newcomer, and the
// client's entry was gone after 8 newcomers to its set (some 4,000 requests) at every attempt. The
// client answered while the relay held it (what it held is counted), and its answer reached the
// host only after the 20,000 offers.
TEST(TransportRelayedCrowd, TwoHostsMeetThroughARelayBesideRelayedRequestsFromTwoHundredFortyAddresses)
{
    ASSERT_NE(0, kCrowdedRelayPort);
    HeldAnswerCrowd strangers(kCrowdedRelayPort, kCrowdedRelayRendezvous);
    ASSERT_TRUE(strangers.Start());
    const gametest::GameRun& server = kCrowdedRelayServer.Finished();
    const gametest::GameRun& client = kCrowdedRelayClient.Finished();
    strangers.Stop();
    RecordProperty("strangersRequests", static_cast<int>(strangers.Sent()));
    RecordProperty("offeredWhileTheAnswerWasHeld", static_cast<int>(strangers.OfferedWhenReleased()));
    ASSERT_TRUE(EndedCleanly(server));
    ASSERT_TRUE(EndedCleanly(client));
    ExpectTheGamePlayed(server, client);
    EXPECT_EQ(strangers.ConnectRequests(), 1u);
    EXPECT_GE(strangers.OfferedWhenReleased(), kCrowdOfferedBeforeTheAnswer);
    EXPECT_GT(strangers.Held(), 0u) << "the client sent nothing while the relay held its answer";
    EXPECT_EQ(strangers.Refused(), 0u) << "of " << strangers.Sent() << " strangers' requests";
}
