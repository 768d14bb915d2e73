// The mesh-collider game (Scripts/MeshCollidersGame.cs) played headless: the writer's terrace and
// plinth, whose stored meshes ask for their collision meshes, with static mesh colliders over them,
// and three half-unit boxes dropped onto them. Gravity is 9.81 down, one fixed step of 0.02 s a frame.
#include "Runtime/Player/Games/Testing/GameSuite.h"

#include <string>

namespace
{
using gametest::CountSaid;
using gametest::EndedCleanly;
using gametest::Within;

const gametest::DeclaredGame kMeshCollidersGame(
    gametest::GameSetup("MeshColliders", "MeshCollidersGame", {"--bare-scene", "--mesh-colliders"}));
} // namespace

TEST(MeshColliders, TheGameEndsByItsOwnQuit)
{
    EXPECT_TRUE(EndedCleanly(kMeshCollidersGame.Finished()));
    EXPECT_EQ(1, CountSaid(kMeshCollidersGame.Finished(), "finished"));
}

// Each box falls 2.75 units (from 3 to a quarter unit above the face under it) in about 0.75 s and
// rests there without bouncing, with its centre its half height of 0.25 above the face: the
// terrace's lower level (local y 0) holds it at 0.25, its upper level at 1.25, the plinth's top at
// 1.25. The terrace's two levels a unit apart show its triangle mesh, not its bounds, and the
// plinth holds its box on its convex mesh; with no collision mesh a box would have fallen through,
// 40 units below by then. Resting, a box sinks in a step by no more than a step's fall under what
// gravity adds, g h^2 = 9.81 x 0.0004 = 0.0039, before the contact pushes it back out; the convex
// mesh's skin of 0.001 lies on top of its faces. A box lands flat on a flat face, so nothing pushes
// it sideways: it stays within a twentieth of a unit of where it fell (its level is two units wide).
TEST(MeshColliders, BoxesRestOnTheTerracesTwoLevelsAndThePlinthsTop)
{
    struct Rest
    {
        const char* box;
        double x;
        double surfaceY;
        double skin;
    };
    // The writer's terrace stands at (40, 0, 0) with its lower level over world x 38 to 40 and its
    // upper one a unit higher over x 40 to 42; the plinth at (46, 0, 0) is a unit high.
    const Rest rests[] = {
        {"Lower Terrace Box", 39.0, 0.0, 0.0},
        {"Upper Terrace Box", 41.0, 1.0, 0.0},
        {"Plinth Box", 46.0, 1.0, 0.001},
    };
    const double sink = 0.0039;
    for (const Rest& rest : rests)
    {
        const std::string key = std::string(rest.box) + " after 150 steps at";
        const double restY = rest.surfaceY + 0.25;
        EXPECT_TRUE(Within(kMeshCollidersGame.Finished(), key, 0, rest.x - 0.05, rest.x + 0.05)) << key;
        EXPECT_TRUE(Within(kMeshCollidersGame.Finished(), key, 1, restY - sink, restY + rest.skin + sink)) << key;
        EXPECT_TRUE(Within(kMeshCollidersGame.Finished(), key, 2, -0.05, 0.05)) << key;
    }
}
