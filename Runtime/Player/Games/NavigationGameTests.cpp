// The navigation game (Scripts/NavigationGame.cs) played headless on the bare scene with the
// writer's navigation: flat baked ground at y -0.5, an agent sent two units off its axes, and a
// carving box (x 2.5 to 3.5, z 1.5 to 4.5) across a path the script asks for. Game time steps 0.02 s
// a frame.
#include "Runtime/Player/Games/Testing/GameSuite.h"

namespace
{
using gametest::Within;

const gametest::DeclaredGame kNavigationGame(gametest::GameSetup("Navigation", "NavigationGame", {"--bare-navigation"}));
} // namespace

TEST(Navigation, TheGameEndsByItsOwnQuit)
{
    EXPECT_TRUE(gametest::EndedCleanly(kNavigationGame.Finished()));
    EXPECT_TRUE(Within(kNavigationGame.Finished(), "agent sent", 0, 1, 1));
}

// From (-2, -0.5, -2) to (-0.8, -0.5, -0.4) on open ground the path is its two ends, 2 units long
// along (0.6, 0, 0.8), a heading with an x and a z part. The path is there in the first frame's
// crowd update, which steps the agent (speed 3.5, acceleration 8, radius 0.5 x its scale 0.5 =
// 0.25) by 0.02 s: the position moves by the velocity the update starts with, then the velocity
// turns 8 x 0.02 = 0.16 towards the wanted one, so it reaches 3.5 in the 22nd update. Within
// K = 2 x 0.25 of the end, once K N > 3.5 L (N the speed, L the distance), the wanted speed drops
// to N - N^2 x 0.02 / (2 L) and the speed follows it at once; the agent arrives when a step
// N x 0.02 (+ 1e-4) passes L. Worked through update by update: 0.19105 to go at frame 39, then
// 0.14637, 0.10692, 0.07278, 0.04410, 0.02106 (a step of 0.01702 short of it) and, at frame 45,
// 0.00405 with a step of 0.01014: it arrives in frame 45, where the arrival puts it on the path's
// end and stops it. (Turning the velocity by 0.16 over the squared difference, not its length,
// arrives in frame 60.) It stands with its base point on the ground, its transform its base offset
// of 1 times its scale of 0.5 above: (-0.8, 0, -0.4), to the log's rounding.
TEST(Navigation, AnAgentReachesItsDestination)
{
    const gametest::GameRun& run = kNavigationGame.Finished();
    EXPECT_TRUE(Within(run, "agent path at frame", 0, 1, 1));
    EXPECT_TRUE(Within(run, "agent path at frame", 1, 2, 2));
    EXPECT_TRUE(Within(run, "agent path at frame", 2, 1.999, 2.001));
    EXPECT_TRUE(Within(run, "agent arrived at frame", 0, 45, 45));
    const double arrival[3] = {-0.8, 0.0, -0.4};
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_TRUE(Within(run, "agent arrived at frame", 1 + axis, arrival[axis] - 2e-4, arrival[axis] + 2e-4)) << axis;
}

// Before the box carves (the first frame), the path from (1.5, -0.5, 3) to (4.5, -0.5, 3) runs
// straight: two corners, 3 units. Once it has carved, the hole is the box's outline grown by the
// bake's agent radius 0.25 (x 2.25 to 3.75, z 1.25 to 4.75) and the path bends around one of its
// sides through two corners of it: four corners, 1.75 off the line z = 3 and 0.75 either side of
// x = 3, and 2 x sqrt(0.75^2 + 1.75^2) + 1.5 = 2 x 1.903943 + 1.5 = 5.307887 long.
TEST(Navigation, ACarvingObstacleChangesAPathAcrossIt)
{
    const gametest::GameRun& run = kNavigationGame.Finished();
    const double before[5] = {1, 2, 3.0, 0.0, 0.0};
    const double after[5] = {1, 4, 5.307887, 1.75, 0.75};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_TRUE(Within(run, "path before carving", i, before[i] - 1e-3, before[i] + 1e-3)) << i;
        EXPECT_TRUE(Within(run, "path after carving", i, after[i] - 1e-3, after[i] + 1e-3)) << i;
    }
}
