// The scene roots game (Scripts/SceneRootsGame.cs), played headless over the writer's additive
// scenes (--additive-scenes): two additive loads begun in one frame, and a held load forced by a
// synchronous one, each leave the root of a scene in that scene, from its own Awake on, so that
// unloading one scene leaves the other's objects.
#include "Runtime/Player/Games/Testing/GameSuite.h"

namespace
{
using gametest::CountSaid;
using gametest::EndedCleanly;

const gametest::DeclaredGame kSceneRootsGame(gametest::GameSetup(
    "SceneRootsGame", "SceneRootsGame", {"--bare-scene", "--additive-scenes", "SceneRootsRoot"}));
const gametest::DeclaredGame kQuitWhileLoadingGame(gametest::GameSetup(
    "QuitWhileLoadingGame", "QuitWhileLoadingGame", {"--bare-scene", "--additive-scenes", "QuitWhileLoadingRoot"}));
} // namespace

TEST(SceneRootsGame, TwoAdditiveLoadsBegunInOneFrameKeepEachRootInItsOwnScene)
{
    const gametest::GameRun& run = kSceneRootsGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    for (const char* line : {"root Meadow awake in Meadow", "together Meadow roots 1 Meadow",
                             "together Harbour roots 1 Harbour", "unloading Harbour True",
                             "after Harbour's unload Meadow objects 2 Harbour objects 0"})
        EXPECT_EQ(1, CountSaid(run, line)) << line << "\n" << run.output;
}

TEST(SceneRootsGame, AHeldLoadForcedByASynchronousOneKeepsItsRoot)
{
    const gametest::GameRun& run = kSceneRootsGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    for (const char* line : {"held False", "root Quarry awake in Quarry", "forced Harbour roots 1 Harbour",
                             "forced Quarry roots 1 Quarry", "unloading Quarry True",
                             "after Quarry's unload Harbour objects 2 Quarry objects 0 Meadow objects 2", "finished"})
        EXPECT_EQ(1, CountSaid(run, line)) << line << "\n" << run.output;
    // Harbour's root woke twice, in its first load and in the held one, each time in Harbour.
    EXPECT_EQ(2, CountSaid(run, "root Harbour awake in Harbour")) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("gave up")) << run.output;
    // No root woke anywhere else: four wakes, each counted above.
    int wakes = 0;
    const std::string wake = "game: root ";
    for (size_t at = run.output.find(wake); at != std::string::npos; at = run.output.find(wake, at + 1))
        ++wakes;
    EXPECT_EQ(4, wakes) << run.output;
}

// A quit while one additive load waits for its activation and another is queued as the scripts hear
// of the quit: the quit completes the waiting load (its root wakes in its scene) and unloads it (the
// root goes); the queued one, whether the loading thread took it before it stopped or not, leaves
// nothing behind: a root that woke is destroyed, and a scene never taken is dropped with the loading
// list's reference (the sanitizer flavour's leak check reads that). The player ends cleanly.
TEST(QuitWhileLoadingGame, TheQuitEndsBothLoadsAndUnloadsTheirScenes)
{
    const gametest::GameRun& run = kQuitWhileLoadingGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    for (const char* line : {"held False", "finished", "quitting with Meadow loaded False", "queued True False",
                             "root Meadow awake in Meadow", "root Meadow destroyed"})
        EXPECT_EQ(1, CountSaid(run, line)) << line << "\n" << run.output;
    EXPECT_LT(run.output.find("game: queued True False"), run.output.find("game: root Meadow awake in Meadow"))
        << run.output;
    EXPECT_LT(run.output.find("game: root Meadow awake in Meadow"), run.output.find("game: root Meadow destroyed"))
        << run.output;
    const int harbourWoke = CountSaid(run, "root Harbour awake in Harbour");
    EXPECT_GE(1, harbourWoke) << run.output;
    EXPECT_EQ(harbourWoke, CountSaid(run, "root Harbour destroyed")) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("gave up")) << run.output;
}
