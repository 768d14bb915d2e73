// The cluster rendering game (Scripts/ClusterGame.cs) played headless by two players of a build
// with cluster rendering on 127.0.0.1: a master waiting for one slave on a port the system gave the
// test, and slave 3 on a port the system gives it. Each side's time-out bounds how long it waits for
// the other's frame: the master's for the slave's acknowledgement, the slave's for the master's
// data. Both are 30 s, for a loaded machine stretches a frame well past the default second, and a
// master that gives up on a slave drops it for good and never sends it another frame, so that the
// slave, however long it waits, ends disconnected. The master's time-out is its fourth value (a
// master reads no third one). The game's slave makes its second frame slower than the default
// second on purpose.
#include "Runtime/Player/Games/Testing/GameNetwork.h"
#include "Runtime/Player/Games/Testing/GameSuite.h"

#include <chrono>

namespace
{
using gametest::CountSaid;
using gametest::EndedCleanly;

const int kClusterPort = gametest::FreeUdpPort();

const gametest::DeclaredGame kClusterMaster(
    gametest::GameSetup("Cluster", "ClusterGame", {"--bare-scene", "--cluster-rendering"})
        .WithPlayerSwitches({"-server", "1", "*:" + std::to_string(kClusterPort), "*:*", "30000"}));
const gametest::DeclaredGame kClusterSlave(
    gametest::GameSetup("Cluster", "ClusterGame", {"--bare-scene", "--cluster-rendering"})
        .WithPlayerSwitches({"-client", "3", "127.0.0.1:" + std::to_string(kClusterPort), "*:*", "30000"}));

// The same pair beside a stray connect request. A third player, a slave of the same build whose
// master is a socket of the test's, gives the test a connect request of the cluster's own
// configuration (a request of another configuration would be refused at once). Before the real
// slave starts, the test sends that request to the master from a socket of its own until the
// master's ping answers it, and never says more: the stray holds the master's only slave slot.
const int kStrayMasterPort = gametest::FreeUdpPort();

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

bool g_StrayHoldsTheSlot = false;

// A ZNET connect request is 19 bytes of type 1; the host's ping 27 bytes of type 4.
void PutAStrayRequestBeforeTheMaster()
{
    g_StrayHoldsTheSlot = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(400);
    std::vector<uint8_t> request;
    while (request.empty() && std::chrono::steady_clock::now() < deadline)
    {
        std::vector<uint8_t> caught = RequestCatcher().Receive(100);
        if (caught.size() == 19 && caught[2] == 1)
            request = caught;
    }
    // Pings of an earlier run's master are no answer.
    while (!StraySocket().Receive(0).empty())
    {
    }
    while (!request.empty() && !g_StrayHoldsTheSlot && std::chrono::steady_clock::now() < deadline)
    {
        StraySocket().SendTo(kStrayMasterPort, request);
        const std::vector<uint8_t> answer = StraySocket().Receive(100);
        g_StrayHoldsTheSlot = answer.size() == 27 && answer[2] == 4;
    }
}

const gametest::DeclaredGame kRequestSource(
    gametest::GameSetup("ClusterStray", "ClusterGame", {"--bare-scene", "--cluster-rendering"})
        .WithPlayerSwitches({"-client", "7", "127.0.0.1:" + std::to_string(RequestCatcher().Port()), "*:*", "30000"}));
const gametest::DeclaredGame kStrayMaster(
    gametest::GameSetup("ClusterStray", "ClusterGame", {"--bare-scene", "--cluster-rendering"})
        .WithPlayerSwitches({"-server", "1", "*:" + std::to_string(kStrayMasterPort), "*:*", "30000"}));
const gametest::DeclaredGame kStraySlave(
    gametest::GameSetup("ClusterStray", "ClusterGame", {"--bare-scene", "--cluster-rendering"})
        .WithPlayerSwitches({"-client", "3", "127.0.0.1:" + std::to_string(kStrayMasterPort), "*:*", "30000"})
        .BeforeEachStart(PutAStrayRequestBeforeTheMaster));
} // namespace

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

// The stray's slot is held for the connect time-out, 2 s, not for the cluster's 100 s of silence,
// and the master's wait for its slave goes on when the stray leaves; the real slave, neither taken
// nor refused while the stray holds the slot, asks again after its own connect time-out and is the
// master's one slave. The pair plays as without the stray: the slave draws the master's numbers.
// (The request's source waits for ever for its master, the test's socket; the run's end stops it.)
TEST(ClusterStray, ASlaveStartsItsPairBesideAStrayConnectRequest)
{
    ASSERT_NE(0, kStrayMasterPort);
    ASSERT_NE(0, RequestCatcher().Port());
    ASSERT_TRUE(g_StrayHoldsTheSlot) << kStrayMaster.OutputSoFar() << kRequestSource.OutputSoFar();
    const gametest::GameRun& master = kStrayMaster.Finished();
    const gametest::GameRun& slave = kStraySlave.Finished();
    ASSERT_TRUE(EndedCleanly(master)) << master.output;
    ASSERT_TRUE(EndedCleanly(slave)) << slave.output;
    EXPECT_EQ(1, CountSaid(master, "master drew at update 5 364589 node -1 disconnected 0")) << master.output;
    EXPECT_EQ(1, CountSaid(slave, "slave drew at update 5 364589 node 3 disconnected 0")) << slave.output;
    // The slave was never refused (error 4). The master may fail to publish to the slave that has
    // just left, as in any game's last frames.
    EXPECT_EQ(std::string::npos, slave.output.find("ZNET Error code")) << slave.output;
}
