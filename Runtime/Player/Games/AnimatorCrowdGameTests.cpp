// The Animator crowd game (Scripts/AnimatorCrowdGame.cs) played headless on the bare scene with the
// writer's animated rig, cloned until 150 rigs play the rise clip: a batch large enough that the
// evaluation hands its jobs to the workers before it chooses its Animators. Game time steps 0.02 s
// a frame.
#include "Runtime/Player/Games/Testing/GameSuite.h"

namespace
{
using gametest::Within;

const gametest::DeclaredGame kAnimatorCrowdGame(
    gametest::GameSetup("AnimatorCrowd", "AnimatorCrowdGame", {"--bare-animated-rig"}));
} // namespace

TEST(AnimatorCrowd, TheGameEndsByItsOwnQuit)
{
    EXPECT_TRUE(gametest::EndedCleanly(kAnimatorCrowdGame.Finished()));
    EXPECT_TRUE(Within(kAnimatorCrowdGame.Finished(), "rigs", 0, 150, 150));
    EXPECT_TRUE(Within(kAnimatorCrowdGame.Finished(), "rigs", 1, 150, 150)) << "each clone's cube";
}

// After n frames the straight rise from -1 (a unit a second) has every cube at -1 + 0.02 n: -0.8
// after 10 frames, -0.6 after 20; the lowest and the highest cube stand there too.
TEST(AnimatorCrowd, EveryRigOfTheBatchIsPosedWhereTheClipHasIt)
{
    const gametest::GameRun& run = kAnimatorCrowdGame.Finished();
    for (const auto& [key, y] : {std::pair{"cubes posed at frame 10", -0.8}, std::pair{"cubes posed at frame 20", -0.6}})
    {
        EXPECT_TRUE(Within(run, key, 0, 150, 150)) << key;
        EXPECT_TRUE(Within(run, key, 1, y - 1e-4, y + 1e-4)) << key << ": lowest";
        EXPECT_TRUE(Within(run, key, 2, y - 1e-4, y + 1e-4)) << key << ": highest";
    }
}
