// The bundle reload game (Scripts/AssetBundleReloadGame.cs), played headless on the writer's
// "reload.bundle" and "greeting.bundle" (--reload-bundle). The first load of "reload.bundle" by name
// reaches "Lone" (whose transform it does not list) and "Kept"; "Lone" is destroyed, "Kept" kept;
// the second load takes up the same bundle object, gives "Kept" as the very object kept, nothing for
// "Lone" (gone with its id) and "Lister" read for the first time, whose transform, 3 read anew, went
// back to the game object it links to.
// Then the game leaves and enters a level nine times, loading "greeting.bundle" from its file or its
// bytes and unloading it with or without its assets: every load reads "hello bundle" back. An
// unload with the assets takes the greeting along and leaves nothing for the next load to take up;
// one without them leaves the greeting readable, and the next load, from either source, takes up the
// same bundle object and gives the very greeting held.
#include "Runtime/Player/Games/Testing/GameSuite.h"

#include <string>
#include <vector>

namespace
{
using gametest::CountSaid;
using gametest::EndedCleanly;

const gametest::DeclaredGame kReloadGame(
    gametest::GameSetup("AssetBundleReload", "AssetBundleReloadGame", {"--bare-scene", "--reload-bundle"}));

int CountLines(const std::string& output, const std::string& line)
{
    const std::string text = "\n" + output;
    int count = 0;
    for (size_t at = text.find("\n" + line + "\n"); at != std::string::npos; at = text.find("\n" + line + "\n", at + 1))
        ++count;
    return count;
}
} // namespace

TEST(AssetBundleReload, TheSecondLoadGivesTheKeptObjectsAndLinksThatAgree)
{
    const gametest::GameRun& run = kReloadGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    for (const char* line : {"first load assets/hero.prefab gave Lone", "first load assets/kept.prefab gave Kept",
                             "the second load takes up the same bundle True", "Lister's transform is its own True",
                             "Kept's transform is its own True", "second load gave Lister Kept",
                             "the kept prefab is the object kept True", "finished"})
        EXPECT_EQ(1, CountSaid(run, line)) << line << "\n" << run.output;
    // Each load reads the transform that "Lone" does not list once, and hands it back.
    EXPECT_EQ(2, CountLines(run.output, "CheckConsistency: GameObject does not reference component Transform. Fixing."))
        << run.output;
    EXPECT_EQ(1, CountLines(run.output, "Failed to load component (Transform)! Removing it!")) << run.output;
}

TEST(AssetBundleReload, EveryLoadAfterAnUnloadReadsTheGreetingBackFromFileAndMemory)
{
    const gametest::GameRun& run = kReloadGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    struct Visit
    {
        bool fromMemory;
        bool unloadAssets;
    };
    // The script's visits, in order.
    const Visit visits[] = {{false, true}, {false, false}, {false, true}, {true, true}, {true, false},
                            {true, false}, {false, false}, {true, true},  {false, true}};
    for (size_t i = 0; i < sizeof(visits) / sizeof(visits[0]); ++i)
    {
        const std::string visit = "visit " + std::to_string(i) + " from " + (visits[i].fromMemory ? "memory" : "file");
        const bool assetsKeptBefore = i > 0 && !visits[i - 1].unloadAssets;
        std::vector<std::string> lines = {visit + " names assets/game/greeting.txt",
                                          visit + " typed hello bundle untyped hello bundle"};
        if (i > 0)
            lines.push_back(visit + " took up the bundle before " + (assetsKeptBefore ? "True" : "False"));
        if (assetsKeptBefore)
            lines.push_back(visit + " gave the greeting held True");
        lines.push_back(visit + (visits[i].unloadAssets ? " unloaded with its assets: the greeting is gone True"
                                                        : " unloaded without its assets: the greeting reads hello bundle"));
        for (const std::string& line : lines)
            EXPECT_EQ(1, CountSaid(run, line)) << line << "\n" << run.output;
    }
    EXPECT_EQ(0, gametest::CountInLog(run, "gave no bundle")) << run.output;
}
