// The quit's teardown, played by the built player on the sample game headless: a step after the
// orderly ones (the preferences written, the log flushed) that stalls is named on the console and
// the process ends with status 1, with the preferences on disk; a slow orderly step, or a teardown
// step that ends within its limit, ends the player as usual. The stalls come through the watch's
// injection points (Runtime/Player/ShutdownWatch.h).

#include "Runtime/Player/Testing/PlayerRuns.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using playertest::CountWholeLines;
using playertest::PlayGame;
using playertest::PlayerRunOptions;

namespace
{
const char kQuitLine[] = "Sample game: OnApplicationQuit";
const char kStallPrefix[] = "Shutdown step ";

// The preferences file the run wrote under its configuration folder; empty when there is none.
std::string ReadPreferencesUnder(const std::string& folder)
{
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        if (it->is_regular_file() && it->path().filename() == "prefs")
            return ReadWholeFileForTest(it->path().string());
    }
    return std::string();
}

TEST(PlayerShutdown, AStallAfterTheOrderlyStepsEndsThePlayerWithALineNamingItsStep)
{
    struct Case
    {
        const char* stall;
        const char* seconds;
        // Empty: the player ends as usual, with 0 and no stall line.
        const char* namedStep;
    };
    const Case cases[] = {
        // Stalls for good in the teardown, in the engine's and in the process's exit.
        {"CleanupScriptingRuntime", "2", "CleanupScriptingRuntime"},
        {"CleanupEngine", "2", "CleanupEngine"},
        {"exit", "2", "exit"},
        // A teardown step slower than usual but within its limit is waited for.
        {"DestroyMainJobWorkerPool:1", "4", ""},
        // The orderly step has no limit: saving the preferences for longer than the teardown's
        // limit is not cut short.
        {"PlayerPrefs::Sync:3", "1", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stall);
        const std::string config = MakeTemporaryFolderForTest();
        PlayerRunOptions options;
        options.environment = {{"XDG_CONFIG_HOME", config},
                               {"ZANTH_TEST_STALL_SHUTDOWN_STEP", c.stall},
                               {"ZANTH_TEST_SHUTDOWN_STEP_SECONDS", c.seconds}};
        const ChildProcessResult run = PlayGame(ZANTH_PLAYER_PROGRAM_PATH, options);
        ASSERT_TRUE(run.exited) << run.standardOutput << run.standardError;
        // The game quit through the handshake, and its preferences were written before the teardown.
        EXPECT_EQ(1, CountWholeLines(run.standardOutput, kQuitLine)) << run.standardOutput;
        EXPECT_NE(std::string::npos, ReadPreferencesUnder(config).find("Screenmanager Resolution Width"))
            << ReadPreferencesUnder(config);
        const std::string line = std::string(kStallPrefix) + c.namedStep + " has not ended after " + c.seconds +
                                 " seconds: the player ends without it";
        if (c.namedStep[0] != '\0')
        {
            EXPECT_EQ(1, run.exitStatus) << run.standardOutput << run.standardError;
            EXPECT_EQ(1, CountWholeLines(run.standardOutput, line)) << run.standardOutput;
            // After the quit line: the steps before it had run.
            EXPECT_LT(run.standardOutput.find(kQuitLine), run.standardOutput.find(line)) << run.standardOutput;
        }
        else
        {
            EXPECT_EQ(0, run.exitStatus) << run.standardOutput << run.standardError;
            EXPECT_EQ(std::string::npos, run.standardOutput.find(kStallPrefix)) << run.standardOutput;
        }
    }
}
} // namespace
