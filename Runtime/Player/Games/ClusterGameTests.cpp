// The cluster rendering game (Scripts/ClusterGame.cs) played headless by two players of a build
// with cluster rendering on 127.0.0.1: a master waiting for one slave on a port the system gave the
// test, and slave 3 on a port the system gives it. Each side's time-out bounds how long it waits for
// the other's frame: the master's for the slave's acknowledgement, the slave's for the master's
// data. Both are 30 s, for a loaded machine stretches a frame well past the default second, and a
// master that gives up on a slave drops it for good and never sends it another frame, so that the
// slave, however long it waits, ends disconnected. The master's time-out is its fourth value (a
// master reads no third one). The game's slave makes its second frame slower than the default
// second on purpose.
//
// A slave follows its master: it plays within the master's player slot, and starts only once the
// master's host is open ("ClusterReady" in the master's log), for a slave that came first would
// run out of connection attempts (nine, 2 s apart) before its master could answer.
#include "Runtime/Player/Games/Testing/GameNetwork.h"
#include "Runtime/Player/Games/Testing/GameSuite.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
using gametest::CountSaid;
using gametest::EndedCleanly;

const char kClusterReady[] = "\nClusterReady\n";

bool HasOpenedItsHost(const gametest::DeclaredGame& master)
{
    return ("\n" + master.OutputSoFar()).find(kClusterReady) != std::string::npos;
}

const int kClusterPort = FreeUdpPortForTest();

const gametest::DeclaredGame kClusterMaster(
    gametest::GameSetup("Cluster", "ClusterGame", {"--bare-scene", "--cluster-rendering"})
        .WithPlayerSwitches({"-server", "1", "*:" + std::to_string(kClusterPort), "*:*", "30000"}));
const gametest::DeclaredGame kClusterSlave(
    gametest::GameSetup("Cluster", "ClusterGame", {"--bare-scene", "--cluster-rendering"})
        .WithPlayerSwitches({"-client", "3", "127.0.0.1:" + std::to_string(kClusterPort), "*:*", "30000"})
        .FollowsOnceTrue(kClusterMaster, [] { return HasOpenedItsHost(kClusterMaster); }));

// The same pair, the slave started 35 s after its master opened its host, as nodes started by hand
// may be: longer than the master waits for an acknowledgement. Each player's real clock counts from
// its own start, so that the time state the slave takes from its master every frame reads 35 s
// ahead of the slave's clock.
const int kLateMasterPort = FreeUdpPortForTest();
const int64_t kLateSlaveDelayMs = 35000;

const gametest::DeclaredGame kLateMaster(
    gametest::GameSetup("Cluster", "ClusterGame", {"--bare-scene", "--cluster-rendering"})
        .WithPlayerSwitches({"-server", "1", "*:" + std::to_string(kLateMasterPort), "*:*", "30000"}));

// In the slave's child: its master has had its host open for the delay.
bool LateMasterOpenedLongAgo()
{
    static std::unique_ptr<gametest::PacingClock> sinceOpened;
    if (sinceOpened == nullptr && HasOpenedItsHost(kLateMaster))
        sinceOpened = std::make_unique<gametest::PacingClock>();
    return sinceOpened != nullptr && sinceOpened->ElapsedMs() >= kLateSlaveDelayMs;
}

const gametest::DeclaredGame kLateSlave(
    gametest::GameSetup("Cluster", "ClusterGame", {"--bare-scene", "--cluster-rendering"})
        .WithPlayerSwitches({"-client", "3", "127.0.0.1:" + std::to_string(kLateMasterPort), "*:*", "30000"})
        .FollowsOnceTrue(kLateMaster, LateMasterOpenedLongAgo));

// The same pair beside strays. A third player, a slave of the same build whose master is a socket
// of the test's, gives the test a connect request of the cluster's own configuration (a request of
// another configuration would be refused at once). A thread of the test then plays the strays
// before the real slaves start, each slave waiting for its mark:
//   - to the first master it sends that request from a socket of its own until the master's ping
//     answers it, and never says more;
//   - to the second it sends the request every 50 ms, each time from a fresh socket, until the
//     test is over.
// The request's source, never answered, runs out of connection attempts and ends.
const int kStrayMasterPort = FreeUdpPortForTest();
const int kFloodedMasterPort = FreeUdpPortForTest();
// The request source's own port, which the catcher takes datagrams from.
const int kRequestSourcePort = FreeUdpPortForTest();
const int kStrayIntervalMs = 50;
// Requests the flood sends before its slave may start: its first half second.
const int kFloodBeforeTheSlave = 10;

const gametest::HeldUdpSocket& RequestCatcher()
{
    static const gametest::HeldUdpSocket socket;
    return socket;
}

const gametest::HeldUdpSocket& StraySocket()
{
    static const gametest::HeldUdpSocket socket;
    return socket;
}

// The marks the stray thread leaves for the slaves, in a folder of each run's.
std::string g_StrayMarks;
std::string StrayOnOfferMark()
{
    return g_StrayMarks + "/stray-on-offer";
}
std::string FloodGoingMark()
{
    return g_StrayMarks + "/flood-going";
}

void LeaveMark(const std::string& path)
{
    if (FILE* file = fopen(path.c_str(), "w"))
        fclose(file);
}

// A thread of the test's that plays strangers, once a run (Forget starts a run afresh), until it is
// stopped.
class StrangerThread
{
public:
    ~StrangerThread() { Stop(); }

    void Forget()
    {
        Stop();
        m_PlayedThisRun = false;
    }
    void Stop()
    {
        m_Going = false;
        if (m_Thread.joinable())
            m_Thread.join();
    }

protected:
    template<class Body>
    void StartOnce(Body body)
    {
        if (m_Thread.joinable() || m_PlayedThisRun)
            return;
        m_PlayedThisRun = true;
        m_Going = true;
        m_Thread = std::thread(body);
    }
    // Whether the condition came true within a mark's bound, polled while the test goes on.
    bool WaitFor(const std::function<bool()>& condition) { return gametest::PollWhile(m_Going, condition); }

    std::atomic<bool> m_Going{false};

private:
    std::thread m_Thread;
    bool m_PlayedThisRun = false;
};

class Strays : public StrangerThread
{
public:
    // The thread reads the members of this class: it ends before they do.
    ~Strays() { Stop(); }
    void Start(const gametest::DeclaredGame* strayMaster, const gametest::DeclaredGame* floodedMaster)
    {
        StartOnce([this, strayMaster, floodedMaster] {
            m_FloodRequests = 0;
            Play(*strayMaster, *floodedMaster);
        });
    }
    int FloodRequests() const { return m_FloodRequests; }

private:
    // A ZNET connect request is 19 bytes of type 1; the host's ping 27 bytes of type 4.
    void Play(const gametest::DeclaredGame& strayMaster, const gametest::DeclaredGame& floodedMaster)
    {
        std::vector<uint8_t> request;
        WaitFor([&] {
            std::vector<uint8_t> caught = RequestCatcher().ReceiveNowFrom(kRequestSourcePort);
            if (caught.size() == 19 && caught[2] == 1)
                request = caught;
            return !request.empty();
        });
        if (request.empty())
            return;
        // Pings of an earlier run's master are no answer.
        while (!StraySocket().ReceiveNowFrom(kStrayMasterPort).empty())
        {
        }
        if (WaitFor([&] { return HasOpenedItsHost(strayMaster); }) && WaitFor([&] {
                StraySocket().SendTo(kStrayMasterPort, request);
                // The answer to the request of the poll before, which came meanwhile.
                const std::vector<uint8_t> answer = StraySocket().ReceiveNowFrom(kStrayMasterPort);
                return answer.size() == 27 && answer[2] == 4;
            }))
            LeaveMark(StrayOnOfferMark());
        if (!WaitFor([&] { return HasOpenedItsHost(floodedMaster); }))
            return;
        while (m_Going)
        {
            {
                const gametest::HeldUdpSocket fresh;
                fresh.SendTo(kFloodedMasterPort, request);
            }
            if (++m_FloodRequests == kFloodBeforeTheSlave)
                LeaveMark(FloodGoingMark());
            gametest::PacingClock::Pause(kStrayIntervalMs);
        }
    }

    std::atomic<int> m_FloodRequests{0};
};

Strays g_Strays;

const gametest::DeclaredGame kRequestSource(
    gametest::GameSetup("ClusterStray", "ClusterGame", {"--bare-scene", "--cluster-rendering"})
        .WithPlayerSwitches({"-client", "7", "127.0.0.1:" + std::to_string(RequestCatcher().Port()),
                             "*:" + std::to_string(kRequestSourcePort), "30000"}));
const gametest::DeclaredGame kStrayMaster(
    gametest::GameSetup("ClusterStray", "ClusterGame", {"--bare-scene", "--cluster-rendering"})
        .WithPlayerSwitches({"-server", "1", "*:" + std::to_string(kStrayMasterPort), "*:*", "30000"}));
// The marks' folder is each run's, named before the slaves' children are made. The strays' thread
// starts only with the suite's first test, once every game's child is made: a child made while
// another thread of the program held a lock (the allocator's) would wait for it for ever.
const gametest::DeclaredGame kFloodedMaster(
    gametest::GameSetup("ClusterStray", "ClusterGame", {"--bare-scene", "--cluster-rendering"})
        .WithPlayerSwitches({"-server", "1", "*:" + std::to_string(kFloodedMasterPort), "*:*", "30000"})
        .BeforeEachStart([] {
            g_Strays.Forget();
            g_StrayMarks = MakeTemporaryFolderForTest();
        }));

void PlayTheStrays()
{
    g_Strays.Start(&kStrayMaster, &kFloodedMaster);
}
const gametest::DeclaredGame kStraySlave(
    gametest::GameSetup("ClusterStray", "ClusterGame", {"--bare-scene", "--cluster-rendering"})
        .WithPlayerSwitches({"-client", "3", "127.0.0.1:" + std::to_string(kStrayMasterPort), "*:*", "30000"})
        .FollowsOnceTrue(kStrayMaster, [] { return FileExistsForTest(StrayOnOfferMark()); }));
const gametest::DeclaredGame kFloodedSlave(
    gametest::GameSetup("ClusterStray", "ClusterGame", {"--bare-scene", "--cluster-rendering"})
        .WithPlayerSwitches({"-client", "3", "127.0.0.1:" + std::to_string(kFloodedMasterPort), "*:*", "30000"})
        .FollowsOnceTrue(kFloodedMaster, [] { return FileExistsForTest(FloodGoingMark()); }));

// The mark's file within the bound of a game's alarm; the stray thread leaves it, or gives up.
bool MarkLeft(const std::string& mark)
{
    const std::atomic<bool> going{true};
    return gametest::PollWhile(going, [&] { return FileExistsForTest(mark); });
}

// The pair plays as it should: the slave draws the master's numbers, and was never refused.
void ExpectThePairPlayed(const gametest::DeclaredGame& masterGame, const gametest::DeclaredGame& slaveGame)
{
    const gametest::GameRun& master = masterGame.Finished();
    const gametest::GameRun& slave = slaveGame.Finished();
    ASSERT_TRUE(EndedCleanly(master)) << master.output;
    ASSERT_TRUE(EndedCleanly(slave)) << slave.output;
    EXPECT_EQ(1, CountSaid(master, "master drew at update 5 364589 node -1 disconnected 0")) << master.output;
    EXPECT_EQ(1, CountSaid(slave, "slave drew at update 5 364589 node 3 disconnected 0")) << slave.output;
    // The master may fail to publish to the slave that has just left, as in any game's last frames.
    EXPECT_EQ(std::string::npos, slave.output.find("ZNET Error code")) << slave.output;
}
} // namespace

// The strays' thread stops with the suite's tests, on every way out, before a later game's child
// is made.
class ClusterStray : public testing::Test
{
protected:
    static void TearDownTestSuite() { g_Strays.Stop(); }
};

// Seeding with 12345 gives the state x 12345, y 12345 * 1812433253 + 1, z, w likewise (mod 2^32);
// each draw shifts the words and makes w = w ^ (w >> 19) ^ t ^ (t >> 8) with t = x ^ (x << 11),
// and a whole number in [0, 1000000) is that w mod 1000000. The master's fifth draw is
// w = 589364589, so 364589. Each frame the slave takes the master's generator as it stood at the
// frame's start, after the master's earlier draws, so its fifth draw is the master's fifth as well,
// never the 253938 its own seed 999 would give. The master has no node index (-1), the slave the
// 3 its command line gave, and neither is disconnected while they play, not even after the slave's
// slow frame. When the slave is left behind, the master's log says why.
TEST(Cluster, TheSlaveDrawsTheMastersRandomNumbersFrameByFrame)
{
    ASSERT_NE(0, kClusterPort);
    const gametest::GameRun& master = kClusterMaster.Finished();
    const gametest::GameRun& slave = kClusterSlave.Finished();
    ASSERT_TRUE(EndedCleanly(master));
    ASSERT_TRUE(EndedCleanly(slave));
    EXPECT_EQ(1, CountSaid(master, "master drew at update 5 364589 node -1 disconnected 0")) << master.output;
    EXPECT_EQ(1, CountSaid(slave, "slave drew at update 5 364589 node 3 disconnected 0"))
        << slave.output << "\nThe master's log:\n"
        << master.output;
}

// A slave started long after its master plays as one started at once. Its frames go at its own
// pace: the frame limit it reads with its master's time state lies ahead of its own clock by the
// time between the two starts, and waiting until its clock caught up held its first frame after
// the start for those 35 s, past the master's patience; the master dropped it, and the slave ended
// disconnected.
TEST(Cluster, ASlaveStartedLongAfterItsMasterKeepsPaceWithIt)
{
    ASSERT_NE(0, kLateMasterPort);
    ExpectThePairPlayed(kLateMaster, kLateSlave);
}

// A stray request answered by the master's ping takes no slot (only an answer to the ping would),
// so that the real slave, asking after it, is the master's one slave at once. The pair plays as
// without the stray.
TEST_F(ClusterStray, ASlaveStartsItsPairBesideAStrayConnectRequest)
{
    ASSERT_NE(0, kStrayMasterPort);
    ASSERT_NE(0, RequestCatcher().Port());
    PlayTheStrays();
    ASSERT_TRUE(MarkLeft(StrayOnOfferMark())) << kStrayMaster.OutputSoFar() << kRequestSource.OutputSoFar();
    ExpectThePairPlayed(kStrayMaster, kStraySlave);
}

// Strays that never answer, one every 50 ms from a fresh socket, for as long as the slave plays: none
// of them takes the master's one slot, and none pushes the real slave's request out while it waits
// for its answer, so that the slave is answered among them and the pair plays as without them.
// Before, each stray held the slot for 2 s and a stray was always first to take it again: the
// master never drew a frame, and the slave ran out of attempts.
TEST_F(ClusterStray, AMasterBesideAStrayEveryFiftyMillisecondsStartsWithItsSlave)
{
    ASSERT_NE(0, kFloodedMasterPort);
    PlayTheStrays();
    ASSERT_TRUE(MarkLeft(FloodGoingMark())) << kFloodedMaster.OutputSoFar() << kRequestSource.OutputSoFar();
    ExpectThePairPlayed(kFloodedMaster, kFloodedSlave);
    const int sent = g_Strays.FloodRequests();
    g_Strays.Stop();
    // The flood went on while the slave asked, and past it: the slave asks at its first frame,
    // seconds after the mark.
    EXPECT_GT(sent, kFloodBeforeTheSlave);
}

// The request's source, a slave whose master (the test's socket) never answers, runs out of its
// nine connection attempts, 2 s apart, and ends: the line says the connection timed out (error 6),
// the node is disconnected, and the game quits at its fifth frame as a slave does. Before, it
// waited for a start that could no longer come until its alarm.
TEST_F(ClusterStray, ASlaveWhoseMasterNeverAnswersEndsWithItsLine)
{
    const gametest::GameRun& source = kRequestSource.Finished();
    ASSERT_TRUE(EndedCleanly(source)) << source.output;
    EXPECT_EQ(1, gametest::CountInLog(source, "Failed to listen to start. ZNET Error code: 6\n")) << source.output;
    EXPECT_EQ(1, CountSaid(source, "slave drew at update 5 253938 node 7 disconnected 1")) << source.output;
}

namespace
{
// The same pair beside strangers that forge no answer and need none: the test's sockets on the
// loopback addresses 127.0.0.2 to 127.0.0.254, each a requester of its own that never answers the
// master's ping, sending a request of the cluster's own configuration (caught from a slave whose
// master is a socket of the test's, as above) for as long as the suite runs:
//   - to the first master, 256 requesters, each asking again every 1.5 to 1.9 s (its own period);
//   - to the second, about 4,000 new requesters a second (each request from one of 253 sockets
//     under an id and session no request before had).
// Either used to keep the master's every half-open entry taken, for good: the master drew no frame
// and its slave ran out of attempts. Each slave starts once its strangers are going: every one of
// the 256 has asked twice, or 4,000 of the new ones have asked.
const int kCrowdedMasterPort = FreeUdpPortForTest();
const int kThousandsMasterPort = FreeUdpPortForTest();
const int kCrowdRequestSourcePort = FreeUdpPortForTest();
const int kCrowdSize = 256;
const int kThousandsPerSecond = 4000;

const gametest::HeldUdpSocket& CrowdRequestCatcher()
{
    static const gametest::HeldUdpSocket socket;
    return socket;
}

std::string g_CrowdMarks;
std::string CrowdGoingMark()
{
    return g_CrowdMarks + "/crowd-going";
}
std::string ThousandsGoingMark()
{
    return g_CrowdMarks + "/thousands-going";
}

// One socket on each of 127.0.0.2 to 127.0.0.254, then round again, up to the count.
std::vector<std::unique_ptr<gametest::HeldUdpSocket>> SendersOnManyAddresses(int count)
{
    std::vector<std::unique_ptr<gametest::HeldUdpSocket>> senders;
    for (int i = 0; i < count; ++i)
    {
        senders.push_back(std::make_unique<gametest::HeldUdpSocket>(0x7F000002u + static_cast<uint32_t>(i % 253)));
        if (senders.back()->Port() == 0)
            return {};
    }
    return senders;
}

class Crowds : public StrangerThread
{
public:
    ~Crowds() { Stop(); }
    void Start(const gametest::DeclaredGame* crowded, const gametest::DeclaredGame* thousands)
    {
        StartOnce([this, crowded, thousands] {
            m_ThousandsSent = 0;
            Play(*crowded, *thousands);
        });
    }
    int ThousandsSent() const { return m_ThousandsSent; }

private:
    void Play(const gametest::DeclaredGame& crowded, const gametest::DeclaredGame& thousands)
    {
        std::vector<uint8_t> request;
        WaitFor([&] {
            std::vector<uint8_t> caught = CrowdRequestCatcher().ReceiveNowFrom(kCrowdRequestSourcePort);
            if (caught.size() == 19 && caught[2] == 1)
                request = caught;
            return !request.empty();
        });
        if (request.empty())
            return;
        std::thread crowd([&] {
            if (WaitFor([&] { return HasOpenedItsHost(crowded); }))
                PlayCrowd(request);
        });
        if (WaitFor([&] { return HasOpenedItsHost(thousands); }))
            PlayThousands(request);
        crowd.join();
    }

    // Each of the 256 asks at its own period of 1.5 to 1.9 s, the first requests 5 ms apart.
    void PlayCrowd(const std::vector<uint8_t>& request)
    {
        const std::vector<std::unique_ptr<gametest::HeldUdpSocket>> senders = SendersOnManyAddresses(kCrowdSize);
        if (senders.empty())
            return;
        const gametest::PacingClock clock;
        std::vector<int64_t> next(senders.size());
        std::vector<int> asked(senders.size(), 0);
        for (size_t i = 0; i < senders.size(); ++i)
            next[i] = static_cast<int64_t>(5 * i);
        bool marked = false;
        while (m_Going)
        {
            const int64_t now = clock.ElapsedMs();
            int fewest = asked[0];
            for (size_t i = 0; i < senders.size(); ++i)
            {
                if (now >= next[i])
                {
                    senders[i]->SendTo(kCrowdedMasterPort, request);
                    ++asked[i];
                    next[i] = now + static_cast<int64_t>(1500 + (i * 397) % 401);
                }
                fewest = std::min(fewest, asked[i]);
            }
            if (!marked && fewest >= 2)
            {
                marked = true;
                LeaveMark(CrowdGoingMark());
            }
            gametest::PacingClock::Pause(5);
        }
    }

    // As many new requesters as the time since the start at 4,000 a second asks for, each request
    // under an id and session of its own.
    void PlayThousands(std::vector<uint8_t> request)
    {
        const std::vector<std::unique_ptr<gametest::HeldUdpSocket>> senders = SendersOnManyAddresses(253);
        if (senders.empty())
            return;
        const gametest::PacingClock clock;
        uint32_t sent = 0;
        bool marked = false;
        while (m_Going)
        {
            const uint64_t due = static_cast<uint64_t>(clock.ElapsedMs()) * kThousandsPerSecond / 1000;
            // A stall of the machine is not made up all at once.
            for (int burst = 0; sent < due && burst < 400; ++burst, ++sent)
            {
                const uint32_t requester = sent + 1;
                request[5] = static_cast<uint8_t>(requester >> 15);
                request[6] = static_cast<uint8_t>((requester << 1) | 1);
                request[7] = static_cast<uint8_t>(requester >> 8);
                request[8] = static_cast<uint8_t>(requester);
                senders[sent % senders.size()]->SendTo(kThousandsMasterPort, request);
            }
            m_ThousandsSent = static_cast<int>(sent);
            if (!marked && sent >= static_cast<uint32_t>(kThousandsPerSecond))
            {
                marked = true;
                LeaveMark(ThousandsGoingMark());
            }
            gametest::PacingClock::Pause(1);
        }
    }

    std::atomic<int> m_ThousandsSent{0};
};

Crowds g_Crowds;

const gametest::DeclaredGame kCrowdRequestSource(
    gametest::GameSetup("ClusterCrowd", "ClusterGame", {"--bare-scene", "--cluster-rendering"})
        .WithPlayerSwitches(
            {"-client", "7", "127.0.0.1:" + std::to_string(CrowdRequestCatcher().Port()),
             "*:" + std::to_string(kCrowdRequestSourcePort), "30000"}));
const gametest::DeclaredGame kCrowdedMaster(
    gametest::GameSetup("ClusterCrowd", "ClusterGame", {"--bare-scene", "--cluster-rendering"})
        .WithPlayerSwitches({"-server", "1", "*:" + std::to_string(kCrowdedMasterPort), "*:*", "30000"})
        .BeforeEachStart([] {
            g_Crowds.Forget();
            g_CrowdMarks = MakeTemporaryFolderForTest();
        }));
const gametest::DeclaredGame kThousandsMaster(
    gametest::GameSetup("ClusterCrowd", "ClusterGame", {"--bare-scene", "--cluster-rendering"})
        .WithPlayerSwitches({"-server", "1", "*:" + std::to_string(kThousandsMasterPort), "*:*", "30000"}));
const gametest::DeclaredGame kCrowdedSlave(
    gametest::GameSetup("ClusterCrowd", "ClusterGame", {"--bare-scene", "--cluster-rendering"})
        .WithPlayerSwitches({"-client", "3", "127.0.0.1:" + std::to_string(kCrowdedMasterPort), "*:*", "30000"})
        .FollowsOnceTrue(kCrowdedMaster, [] { return FileExistsForTest(CrowdGoingMark()); }));
const gametest::DeclaredGame kThousandsSlave(
    gametest::GameSetup("ClusterCrowd", "ClusterGame", {"--bare-scene", "--cluster-rendering"})
        .WithPlayerSwitches({"-client", "3", "127.0.0.1:" + std::to_string(kThousandsMasterPort), "*:*", "30000"})
        .FollowsOnceTrue(kThousandsMaster, [] { return FileExistsForTest(ThousandsGoingMark()); }));

void PlayTheCrowds()
{
    g_Crowds.Start(&kCrowdedMaster, &kThousandsMaster);
}

// The master's log tells, at most once a second, how many of its offers no requester took up.
constexpr char kUnansweredOffersLine[] = "connection requests were offered a slot and did not take it up";
} // namespace

// The strangers go on until the suite's tests are over, on every way out.
class ClusterCrowd : public testing::Test
{
protected:
    static void TearDownTestSuite() { g_Crowds.Stop(); }
};

// 256 strangers asking again every 1.5 to 1.9 s take none of the master's memory or slots: the
// slave, asking among them, is answered at once and the pair plays as without them; the master's
// log counts the offers the strangers never took up.
TEST_F(ClusterCrowd, AMasterBesideTwoHundredFiftySixRepeatingStrangersStartsWithItsSlave)
{
    ASSERT_NE(0, kCrowdedMasterPort);
    ASSERT_NE(0, CrowdRequestCatcher().Port());
    PlayTheCrowds();
    ASSERT_TRUE(MarkLeft(CrowdGoingMark())) << kCrowdedMaster.OutputSoFar() << kCrowdRequestSource.OutputSoFar();
    ExpectThePairPlayed(kCrowdedMaster, kCrowdedSlave);
    EXPECT_GE(gametest::CountInLog(kCrowdedMaster.Finished(), kUnansweredOffersLine), 1)
        << kCrowdedMaster.Finished().output;
}

// About 4,000 new strangers a second, for as long as the pair plays: the slave is answered among
// them and the pair plays as without them.
TEST_F(ClusterCrowd, AMasterBesideFourThousandNewStrangersASecondStartsWithItsSlave)
{
    ASSERT_NE(0, kThousandsMasterPort);
    ASSERT_NE(0, CrowdRequestCatcher().Port());
    PlayTheCrowds();
    ASSERT_TRUE(MarkLeft(ThousandsGoingMark())) << kThousandsMaster.OutputSoFar() << kCrowdRequestSource.OutputSoFar();
    ExpectThePairPlayed(kThousandsMaster, kThousandsSlave);
    // The flood went on past the mark while the slave asked and played.
    EXPECT_GT(g_Crowds.ThousandsSent(), kThousandsPerSecond);
    EXPECT_GE(gametest::CountInLog(kThousandsMaster.Finished(), kUnansweredOffersLine), 1);
}

// The request's source of this suite ends as the other suite's does: its master never answers.
TEST_F(ClusterCrowd, TheCrowdsRequestSourceEndsWithItsLine)
{
    const gametest::GameRun& source = kCrowdRequestSource.Finished();
    ASSERT_TRUE(EndedCleanly(source)) << source.output;
    EXPECT_EQ(1, gametest::CountInLog(source, "Failed to listen to start. ZNET Error code: 6\n")) << source.output;
}

namespace
{
// The pair beside a stranger that sends the master 20,000 datagrams a second, for as long as the
// suite runs, of every kind a stranger can send it without an answer to hear: each of the twelve
// that write a line of the transport's (too short for a header; for a connection past the
// records; a system packet too short for its header; relay packets of the wrong length; of an
// unknown type; a ping for a connection past the records; a ping and data for the slave's slot in
// a session not the slave's; a connect request, which finds no slot free once the slave is in; a
// broadcast of other credentials; a relay reply for a connection past the records) and three that
// write none (relay replies for the slave's slot and the master's registration, a relay's host
// disconnect). The slave starts once the stranger has sent its first second.
const int kEveryKindMasterPort = FreeUdpPortForTest();
const int kEveryKindPerSecond = 20000;

// The stranger's datagrams, round after round: in the layouts of the transport's wire format.
std::vector<std::vector<uint8_t>> EveryKindOfStrangerDatagram()
{
    std::vector<uint8_t> broadcast(53, 0);
    broadcast[2] = 9;
    broadcast[8] = 1;
    return {
        {0, 1, 0, 0, 0},
        {0xFF, 0xFF, 0, 1, 0x44, 0x45},
        {0, 0, 4, 0, 1, 0x44, 0x45, 0, 7, 0},
        {0, 0, 5, 0, 1, 0x44, 0x45, 0, 7, 0, 0},
        {0, 0, 6, 0, 1, 0x44, 0x45, 0, 7, 0},
        {0, 0, 8, 0, 1, 0x44, 0x45, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 4, 0, 1, 0x44, 0x45, 0, 7, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 4, 0, 1, 0x44, 0x45, 0, 7, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 1, 1, 0xF4, 0x44, 0x45},
        {0, 0, 1, 0, 1, 0x44, 0x45, 0, 9, 0, 0, 0, 1, 0, 1, 0x5A, 0x5A, 0x5A, 0x5A},
        broadcast,
        {0, 0, 5, 0, 0xFF, 0xFF, 0, 7, 0, 7},
        {0, 0, 5, 3, 0, 1, 0, 7, 0, 7},
        {0, 0, 5, 0, 0, 0, 0, 7, 0, 7},
        {0, 0, 6, 1, 2, 3, 4, 5, 6, 7, 8},
    };
}

// The lines the stranger's datagrams may write, each once and then as a count once a second.
const char* const kStrangerLineTexts[] = {
    "Warning: Received packet has size less than Packet header, possible hack attack\n",
    "Warning: wrong connectionId in received user packet\n",
    "Warning: received system packet has size less than system message header, possible hack attack\n",
    "Log: malformed connection packet from relay come in\n",
    "Log: malformed disconnection packet from relay come in\n",
    "Warning: received unknown type of system request\n",
    "Warning: received system packet has wrong connection id\n",
    "Warning: received system packet belongs to wrong session\n",
    "Warning: received user packet belongs to wrong session\n",
    "Warning: no free slot for incoming connection\n",
    "incoming broadcast packet has wrong credentials\n",
    "Log: malformed connection packet from relay come in, connection id is not in the allowed range\n",
};

std::string g_EveryKindMarks;
std::string EveryKindGoingMark()
{
    return g_EveryKindMarks + "/every-kind-going";
}

// A stranger that sends a master datagrams at a rate, round a list of them, from the master's
// "ClusterReady" on and until it is stopped, and leaves its mark once it has sent its first second.
class FloodingStranger : public StrangerThread
{
public:
    FloodingStranger(int port, int perSecond, std::vector<std::vector<uint8_t>> (*datagrams)(),
                     std::string (*mark)())
        : m_Port(port), m_PerSecond(perSecond), m_Datagrams(datagrams), m_Mark(mark)
    {
    }
    ~FloodingStranger() { Stop(); }
    void Start(const gametest::DeclaredGame* master, const gametest::DeclaredGame* slave)
    {
        StartOnce([this, master, slave] { Play(*master, *slave); });
    }
    // The milliseconds of the stranger's own clock it went on for, once stopped.
    int64_t SentForMs() const { return m_SentForMs; }
    // From the slave's "ClusterReady" to the first refusal that says no slot is free (the master's
    // one slot was taken), for a stranger whose datagrams hold a connect request; -1 when either
    // was not seen.
    int64_t JoinMs() const { return m_JoinMs; }

private:
    void Play(const gametest::DeclaredGame& master, const gametest::DeclaredGame& slave)
    {
        if (!WaitFor([&] { return HasOpenedItsHost(master); }))
            return;
        const std::vector<std::vector<uint8_t>> kinds = m_Datagrams();
        const gametest::HeldUdpSocket socket;
        const gametest::PacingClock clock;
        uint64_t sent = 0;
        bool marked = false;
        int64_t ready = -1;
        while (m_Going)
        {
            const uint64_t due = static_cast<uint64_t>(clock.ElapsedMs()) * static_cast<uint64_t>(m_PerSecond) / 1000;
            // A stall of the machine is not made up all at once.
            for (int burst = 0; sent < due && burst < 400; ++burst, ++sent)
                socket.SendTo(m_Port, kinds[sent % kinds.size()]);
            for (std::vector<uint8_t> answer = socket.ReceiveNowFrom(m_Port); !answer.empty();
                 answer = socket.ReceiveNowFrom(m_Port))
            {
                // A refusal (16 bytes of type 3) for want of a free slot: reason 4.
                if (m_JoinMs < 0 && ready >= 0 && answer.size() == 16 && answer[2] == 3 && answer[15] == 4)
                    m_JoinMs = clock.ElapsedMs() - ready;
            }
            if (!marked && sent >= static_cast<uint64_t>(m_PerSecond))
            {
                marked = true;
                LeaveMark(m_Mark());
            }
            if (marked && ready < 0 && ("\n" + slave.OutputSoFar()).find(kClusterReady) != std::string::npos)
                ready = clock.ElapsedMs();
            gametest::PacingClock::Pause(1);
        }
        m_SentForMs = clock.ElapsedMs();
    }

    const int m_Port;
    const int m_PerSecond;
    std::vector<std::vector<uint8_t>> (*const m_Datagrams)();
    std::string (*const m_Mark)();
    std::atomic<int64_t> m_SentForMs{0};
    std::atomic<int64_t> m_JoinMs{-1};
};

FloodingStranger g_EveryKind(kEveryKindMasterPort, kEveryKindPerSecond, EveryKindOfStrangerDatagram,
                             EveryKindGoingMark);

const gametest::DeclaredGame kEveryKindMaster(
    gametest::GameSetup("ClusterStrangers", "ClusterGame", {"--bare-scene", "--cluster-rendering"})
        .WithPlayerSwitches({"-server", "1", "*:" + std::to_string(kEveryKindMasterPort), "*:*", "30000"})
        .BeforeEachStart([] {
            g_EveryKind.Forget();
            g_EveryKindMarks = MakeTemporaryFolderForTest();
        }));
const gametest::DeclaredGame kEveryKindSlave(
    gametest::GameSetup("ClusterStrangers", "ClusterGame", {"--bare-scene", "--cluster-rendering"})
        .WithPlayerSwitches({"-client", "3", "127.0.0.1:" + std::to_string(kEveryKindMasterPort), "*:*", "30000"})
        .FollowsOnceTrue(kEveryKindMaster,
                         [] { return FileExistsForTest(EveryKindGoingMark()); }));

// How many lines of the master's log are exactly the text, and how many are its count lines.
int CountWholeLines(const std::string& log, const std::string& text)
{
    int count = 0;
    const std::string whole = "\n" + log;
    for (size_t at = whole.find("\n" + text); at != std::string::npos; at = whole.find("\n" + text, at + 1))
        ++count;
    return count;
}
} // namespace

// The stranger goes on until the suite's tests are over, on every way out.
class ClusterStrangers : public testing::Test
{
protected:
    static void TearDownTestSuite() { g_EveryKind.Stop(); }
};

// Beside the stranger the pair plays as without it, and the master's log holds each kind's line
// once, when it first came, and then at most one count line a second: so over the D seconds the
// stranger sent (its own clock) and the second after, at most 2 (D + 2) lines of a kind, a line
// and a count for each second the kind came after a second without it at the most. Each of the
// twelve is there: the three that need the master's one slot taken came after the slave joined.
// The master's whole log is what it writes without the stranger (some 2 KB; 8 KB leaves room)
// and those lines, none longer than 256 bytes with a log entry's file and line: no line of a
// datagram's own. Before, each datagram wrote its line: some 2 MB a second.
TEST_F(ClusterStrangers, AMasterBesideTwentyThousandStrangerDatagramsASecondWritesEachKindOnceAndACountASecond)
{
    ASSERT_NE(0, kEveryKindMasterPort);
    g_EveryKind.Start(&kEveryKindMaster, &kEveryKindSlave);
    ASSERT_TRUE(MarkLeft(EveryKindGoingMark())) << kEveryKindMaster.OutputSoFar();
    ExpectThePairPlayed(kEveryKindMaster, kEveryKindSlave);
    g_EveryKind.Stop();
    const std::string& log = kEveryKindMaster.Finished().output;
    const int64_t seconds = (g_EveryKind.SentForMs() + 999) / 1000;
    RecordProperty("strangerSeconds", static_cast<int>(seconds));
    RecordProperty("slaveJoinMs", static_cast<int>(g_EveryKind.JoinMs()));
    RecordProperty("masterLogBytes", static_cast<int>(log.size()));
    const int most = static_cast<int>(2 * (seconds + 2));
    const size_t kinds = sizeof(kStrangerLineTexts) / sizeof(kStrangerLineTexts[0]);
    for (const char* text : kStrangerLineTexts)
    {
        SCOPED_TRACE(text);
        const int told = CountWholeLines(log, text);
        const int counts = gametest::CountInLog(kEveryKindMaster.Finished(),
                                                std::string(" more times in the last second: ") + text);
        EXPECT_GE(told, 1);
        EXPECT_LE(told + counts, most) << seconds << " s";
    }
    EXPECT_LE(log.size(), 8192 + kinds * static_cast<size_t>(most) * 256) << seconds << " s";
}

namespace
{
// The pair beside a stranger that sends the master 20,000 broadcasts a second of zero credentials,
// the credentials of a host that never set its own (the master's), for as long as the suite runs,
// and one connect request in a thousand, which finds no slot free once the slave is in: by its
// refusal the stranger sees when the slave joined. The slave starts once the stranger has sent its
// first second.
const int kBroadcastsMasterPort = FreeUdpPortForTest();
const int kBroadcastsPerSecond = 20000;

std::vector<std::vector<uint8_t>> ZeroCredentialBroadcasts()
{
    std::vector<uint8_t> broadcast(53, 0);
    broadcast[2] = 9;
    std::vector<std::vector<uint8_t>> datagrams(999, broadcast);
    datagrams.push_back({0, 0, 1, 0, 1, 0x44, 0x45, 0, 9, 0, 0, 0, 1, 0, 1, 0x5A, 0x5A, 0x5A, 0x5A});
    return datagrams;
}

std::string g_BroadcastMarks;
std::string BroadcastsGoingMark()
{
    return g_BroadcastMarks + "/broadcasts-going";
}

FloodingStranger g_Broadcasts(kBroadcastsMasterPort, kBroadcastsPerSecond, ZeroCredentialBroadcasts,
                              BroadcastsGoingMark);

const gametest::DeclaredGame kBroadcastsMaster(
    gametest::GameSetup("ClusterBroadcasts", "ClusterGame", {"--bare-scene", "--cluster-rendering"})
        .WithPlayerSwitches({"-server", "1", "*:" + std::to_string(kBroadcastsMasterPort), "*:*", "30000"})
        .BeforeEachStart([] {
            g_Broadcasts.Forget();
            g_BroadcastMarks = MakeTemporaryFolderForTest();
        }));
const gametest::DeclaredGame kBroadcastsSlave(
    gametest::GameSetup("ClusterBroadcasts", "ClusterGame", {"--bare-scene", "--cluster-rendering"})
        .WithPlayerSwitches({"-client", "3", "127.0.0.1:" + std::to_string(kBroadcastsMasterPort), "*:*", "30000"})
        .FollowsOnceTrue(kBroadcastsMaster, [] { return FileExistsForTest(BroadcastsGoingMark()); }));
} // namespace

// The stranger goes on until the suite's tests are over, on every way out.
class ClusterBroadcasts : public testing::Test
{
protected:
    static void TearDownTestSuite() { g_Broadcasts.Stop(); }
};

// The master never set broadcast credentials, so that it hears none of the stranger's broadcasts:
// each is refused (its line once, then a count a second) and none holds a receive buffer or an
// event. The pair plays as without the stranger, and the master's buffers never run out. Before,
// every broadcast of zero credentials became an event of the master's that held its buffer, and
// the master read one event a millisecond: its 1,024 buffers were held within some 50 ms (the log
// said its buffers were exhausted), every datagram after that, the slave's too, was dropped, and
// the slave joined seconds late and the pair fell to a frame or two a second. How long the slave
// took to join, by the stranger's clock, is recorded.
TEST_F(ClusterBroadcasts, APairBesideTwentyThousandZeroCredentialBroadcastsASecondPlaysAsWithoutThem)
{
    ASSERT_NE(0, kBroadcastsMasterPort);
    g_Broadcasts.Start(&kBroadcastsMaster, &kBroadcastsSlave);
    ASSERT_TRUE(MarkLeft(BroadcastsGoingMark())) << kBroadcastsMaster.OutputSoFar();
    ExpectThePairPlayed(kBroadcastsMaster, kBroadcastsSlave);
    g_Broadcasts.Stop();
    const gametest::GameRun& master = kBroadcastsMaster.Finished();
    EXPECT_EQ(0, gametest::CountInLog(master, "Error: insufficient buffers number for received messages"))
        << master.output;
    EXPECT_GE(gametest::CountInLog(master, "incoming broadcast packet has wrong credentials\n"), 1) << master.output;
    RecordProperty("slaveJoinMs", static_cast<int>(g_Broadcasts.JoinMs()));
}
