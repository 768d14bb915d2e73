// The level return game (Scripts/LevelReturnGame.cs), headless over the writer's additive scenes: a
// game that keeps itself and a satchel of state across single loads finds them, whole and alone,
// after a level is left and loaded again, and after a level added beside it is unloaded and added
// again; each load starts the level afresh, with nothing of its earlier visit left.
#include "Runtime/Player/Games/Testing/GameSuite.h"

#include <string>

namespace
{
using gametest::CountSaid;
using gametest::EndedCleanly;

const gametest::DeclaredGame kLevelReturnGame(gametest::GameSetup(
    "LevelReturn", "LevelReturnGame", {"--bare-scene", "--additive-scenes", "QuitWhileLoadingRoot"}));

const char kKept[] = "kept Sample@none,Satchel@none";

// The log between the game's line that begins with `from` and the next one that begins with `to`
// ("game: " left out of both); empty when either is missing.
std::string SaidBetween(const gametest::GameRun& run, const std::string& from, const std::string& to)
{
    const size_t begin = run.output.find("game: " + from);
    const size_t end = begin == std::string::npos ? begin : run.output.find("game: " + to, begin);
    return end == std::string::npos ? std::string() : run.output.substr(begin, end - begin);
}

int CountIn(const std::string& text, const std::string& line)
{
    int count = 0;
    const std::string whole = "game: " + line + "\n";
    for (size_t at = text.find(whole); at != std::string::npos; at = text.find(whole, at + 1))
        ++count;
    return count;
}

} // namespace

// Each single load leaves the kept roots alone in their own scene and the level's root beside
// them; the satchel's log, its count of loads heard and its texture (referred to from the kept
// script alone, so the loads' clean-up must not take it) come through every load. Meadow's root,
// which the satchel refers to as Harbour replaces Meadow, comes through that load too, with its
// child, in no scene; once let go of, it goes with the next load.
TEST(LevelReturn, KeptObjectsCarryTheirStateThroughALevelLoadedAgain)
{
    const gametest::GameRun& run = kLevelReturnGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    struct Step
    {
        const char* scene;
        const char* step;
        const char* roots;
        const char* satchel;
    };
    const Step steps[] = {
        {"Sample", "start", "Directional Light,Main Camera", "level roots 0 coin kept satchel loads 1 keepsake 64,128,191"},
        {"Meadow", "Meadow", "Meadow", "level roots 1 coin kept satchel Meadow loads 2 keepsake 64,128,191"},
        {"Harbour", "Harbour", "Harbour", "level roots 2 coin kept satchel Meadow Harbour loads 3 keepsake 64,128,191"},
        {"Meadow", "Meadow again", "Meadow",
         "level roots 1 coin kept satchel Meadow Harbour Meadow loads 4 keepsake 64,128,191"},
        {"Meadow", "Harbour unloaded", "Meadow",
         "level roots 1 coin kept satchel Meadow Harbour Meadow Harbour loads 5 keepsake 64,128,191"},
        {"Meadow", "Harbour again", "Meadow",
         "level roots 2 coin kept satchel Meadow Harbour Meadow Harbour Harbour loads 6 keepsake 64,128,191"},
    };
    for (const Step& step : steps)
    {
        EXPECT_EQ(1, CountSaid(run, std::string("after ") + step.step + ": active " + step.scene + " roots " +
                                        step.roots + " " + kKept))
            << step.step << "\n" << run.output;
        EXPECT_EQ(1, CountSaid(run, std::string("after ") + step.step + ": " + step.satchel))
            << step.step << "\n" << run.output;
    }
    EXPECT_EQ(1, CountSaid(run, "after Meadow: souvenir Meadow@Meadow child Meadow Child")) << run.output;
    EXPECT_EQ(1, CountSaid(run, "after Harbour: souvenir Meadow@none child Meadow Child")) << run.output;
    EXPECT_EQ(2, gametest::CountInLog(run, ": souvenir ")) << run.output;
    EXPECT_EQ(1, CountSaid(run, "unload Harbour True")) << run.output;
    EXPECT_EQ(1, CountSaid(run, "Harbour roots Harbour")) << run.output;
    // The satchel's child may not be kept on its own; it goes with its root.
    EXPECT_EQ(1, gametest::CountInLog(run, "DontDestroyOnLoad only work for root GameObjects or components on root "
                                           "GameObjects."))
        << run.output;
}

// Every visit wakes the level's root afresh, and every leaving ends it, but the leaving of Meadow
// while the satchel holds its root: that root ends with the next load, when Meadow is visited again.
TEST(LevelReturn, EachVisitWakesTheLevelAfreshAndEachLeavingEndsIt)
{
    const gametest::GameRun& run = kLevelReturnGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    struct Phase
    {
        const char* from;
        const char* to;
        int meadowAwake, meadowDestroyed, harbourAwake, harbourDestroyed;
    };
    const Phase phases[] = {
        {"after start:", "after Meadow:", 1, 0, 0, 0},
        {"after Meadow:", "after Harbour:", 0, 0, 1, 0},
        {"after Harbour:", "after Meadow again:", 1, 1, 0, 1},
        {"after Meadow again:", "after Harbour unloaded:", 0, 0, 1, 1},
        {"after Harbour unloaded:", "after Harbour again:", 0, 0, 1, 0},
        // The quit ends the two still loaded.
        {"after Harbour again:", "finished", 0, 0, 0, 0},
    };
    for (const Phase& phase : phases)
    {
        const std::string said = SaidBetween(run, phase.from, phase.to);
        ASSERT_FALSE(said.empty()) << phase.from << "\n" << run.output;
        EXPECT_EQ(phase.meadowAwake, CountIn(said, "root Meadow awake in Meadow")) << phase.from << "\n" << said;
        EXPECT_EQ(phase.meadowDestroyed, CountIn(said, "root Meadow destroyed")) << phase.from << "\n" << said;
        EXPECT_EQ(phase.harbourAwake, CountIn(said, "root Harbour awake in Harbour")) << phase.from << "\n" << said;
        EXPECT_EQ(phase.harbourDestroyed, CountIn(said, "root Harbour destroyed")) << phase.from << "\n" << said;
    }
    EXPECT_EQ(0, CountSaid(run, "root Quarry awake in Quarry")) << run.output;
}
