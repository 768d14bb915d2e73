// The autorotation game (Scripts/AutorotationGame.cs), played headless on player settings that
// store two of the four autorotation flags (--autorotation), once with each half: what the screen
// allows a script is what the settings store, each flag seen both allowed and not.
#include "Runtime/Player/Games/Testing/GameSuite.h"

namespace
{
using gametest::CountSaid;
using gametest::EndedCleanly;

// Portrait and landscape right, then portrait upside down and landscape left: a mix-up of the two
// landscape sides shows in both.
const gametest::DeclaredGame kPortraitAndRightGame(
    gametest::GameSetup("Autorotation", "AutorotationGame", {"--bare-scene", "--autorotation", "1010"}));
const gametest::DeclaredGame kUpsideDownAndLeftGame(
    gametest::GameSetup("Autorotation", "AutorotationGame", {"--bare-scene", "--autorotation", "0101"}));
} // namespace

TEST(Autorotation, AScriptReadsTheRotationsThePlayerSettingsAllow)
{
    const struct
    {
        const gametest::DeclaredGame& game;
        const char* said;
    } cases[] = {{kPortraitAndRightGame, "autorotation 1010"}, {kUpsideDownAndLeftGame, "autorotation 0101"}};
    for (const auto& entry : cases)
    {
        const gametest::GameRun& run = entry.game.Finished();
        EXPECT_TRUE(EndedCleanly(run));
        EXPECT_EQ(1, CountSaid(run, entry.said)) << entry.said << "\n" << run.output;
    }
}
