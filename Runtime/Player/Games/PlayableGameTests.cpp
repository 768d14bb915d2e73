// The playable game (Scripts/PlayableGame.cs) played headless on the bare scene with the writer's
// animated rig stored without a controller: the script's graph of one clip playable at speed 2 drives
// the rig's Animator. Game time steps 0.02 s a frame.
#include "Runtime/Player/Games/Testing/GameSuite.h"

namespace
{
using gametest::Within;

const gametest::DeclaredGame kPlayableGame(
    gametest::GameSetup("Playable", "PlayableGame", {"--bare-animated-rig", "--clip-playable"}));
} // namespace

TEST(Playable, TheGameEndsByItsOwnQuit)
{
    EXPECT_TRUE(gametest::EndedCleanly(kPlayableGame.Finished()));
    EXPECT_TRUE(Within(kPlayableGame.Finished(), "playing SampleRise at speed", 2, 0, 0)) << "no controller";
}

// At speed 2 the clip plays 0.04 s a frame, the first frame included: 0.4 s after 10 frames and 0.8 s
// after 20, where the straight rise from -1 (a unit a second) has the cube at -0.6 and -0.2. The
// clip ends at 2 s, after 50 frames, and holds its last key, 1.
TEST(Playable, AClipPlayablesGraphPosesTheRigAtItsOwnSpeed)
{
    const gametest::GameRun& run = kPlayableGame.Finished();
    EXPECT_TRUE(Within(run, "playing SampleRise at speed", 0, 2.0, 2.0));
    EXPECT_TRUE(Within(run, "playing SampleRise at speed", 1, 1.9999, 2.0001)) << "the clip's length";
    EXPECT_TRUE(Within(run, "cube at frame 10", 0, -0.6001, -0.5999));
    EXPECT_TRUE(Within(run, "cube at frame 20", 0, -0.2001, -0.1999));
    EXPECT_TRUE(Within(run, "cube at frame 60", 0, 0.9999, 1.0001));
}
