// The navigation game (Scripts/NavigationGame.cs) played headless on the bare scene with the
// writer's navigation: flat baked ground at y -0.5, an agent sent two units along +x, and a carving
// box (x 2.5 to 3.5, z 1.5 to 4.5) across a path the script asks for. Game time steps 0.02 s a frame.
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

// From (-2, -0.5, -2) to (0, -0.5, -2) on open ground the path is its two ends, 2 units long. The
// agent (speed 3.5, acceleration 8) needs 3.5 / 8 = 0.4375 s and 0.765625 units to reach its speed
// and 1.234375 / 3.5 = 0.352679 s for the rest: at least 0.790 s, 39.5 frames, so it cannot stand
// at its destination before frame 40; braking no harder than it speeds up would take 1.01 s (frame
// 51), and half a second more is allowed for the slowing into the stop. It stands with its base
// point on the ground, its transform its base offset of 1 times its scale of 0.5 above: (0, 0, -2).
TEST(Navigation, AnAgentReachesItsDestination)
{
    const gametest::GameRun& run = kNavigationGame.Finished();
    EXPECT_TRUE(Within(run, "agent path at frame", 1, 2, 2));
    EXPECT_TRUE(Within(run, "agent path at frame", 2, 1.999, 2.001));
    EXPECT_TRUE(Within(run, "agent arrived at frame", 0, 40, 75));
    const double arrival[3] = {0.0, 0.0, -2.0};
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_TRUE(Within(run, "agent arrived at frame", 1 + axis, arrival[axis] - 0.05, arrival[axis] + 0.05)) << axis;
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
