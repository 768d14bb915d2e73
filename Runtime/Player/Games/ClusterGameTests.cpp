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
