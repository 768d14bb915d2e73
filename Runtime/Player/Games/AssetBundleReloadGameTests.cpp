// The bundle reload game (Scripts/AssetBundleReloadGame.cs), played headless on the writer's
// "reload.bundle" (--reload-bundle): the first load by name reaches "Lone" (whose transform it does
// not list) and "Kept"; "Lone" is destroyed, "Kept" kept; the second load takes up the same bundle
// object, gives "Kept" as the very object kept, nothing for "Lone" (gone with its id) and "Lister"
// read for the first time, whose transform, 3 read anew, went back to the game object it links to.
#include "Runtime/Player/Games/Testing/GameSuite.h"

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
