// The sample game the build writes beside the player, played as `./build.sh run` plays it where
// there is no display: the player's own start-up, the sample script's lines, the quit it asks for
// reaching its OnApplicationQuit, and the exit status. With -sampleCancelQuit the script refuses
// the first quit: the loop must go on and the second quit must end the player. A copy of the game
// plays away from the build tree.
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// detectLeaks: in the sanitizer flavour, the player's end reports every block still allocated (the
// test programs run with leak detection off).
ChildProcessResult PlaySampleGame(const std::vector<std::string>& extraSwitches, bool detectLeaks = false,
                                  const std::string& program = ZANTH_PLAYER_PROGRAM_PATH)
{
    const std::string config = MakeTemporaryFolderForTest();
    return RunInChildProcess([&] {
        // A sample that never quits would hold the test for good: the alarm ends it instead.
        alarm(120);
        unsetenv("DISPLAY");
        if (detectLeaks)
        {
            setenv("ASAN_OPTIONS", "detect_leaks=1:allocator_may_return_null=1", 1);
            setenv("LSAN_OPTIONS", "suppressions=" ZANTH_LSAN_SUPPRESSIONS_PATH ":print_suppressions=0", 1);
        }
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        std::vector<std::string> switches = {"-logfile", "-", "-batchmode", "-nographics"};
        switches.insert(switches.end(), extraSwitches.begin(), extraSwitches.end());
        std::vector<char*> arguments;
        // The data folder is the one beside the program.
        arguments.push_back(const_cast<char*>(program.c_str()));
        for (std::string& s : switches)
            arguments.push_back(s.data());
        arguments.push_back(nullptr);
        execv(program.c_str(), arguments.data());
        _exit(91);
    });
}

// How often the whole line occurs in the output.
int CountLines(const std::string& output, const std::string& line)
{
    int count = 0;
    const std::string whole = "\n" + line + "\n";
    for (size_t at = output.find(whole); at != std::string::npos; at = output.find(whole, at + 1))
        ++count;
    return count;
}

TEST(SampleGame, PlaysHeadlessUntilItsScriptQuitsAndACancelledQuitKeepsTheLoop)
{
    struct Case
    {
        const char* label;
        std::vector<std::string> switches;
        // The lines in the order they must come, and how often the plain quit notice comes.
        std::vector<std::string> lines;
        int quitNotices;
    };
    const Case cases[] = {
        {"plain",
         {},
         {"Initialize engine version: 0.1.0z1 (Linux player) [main]", "Sample game: started; quitting in 3 seconds",
          "Sample game: quitting", "Sample game: OnApplicationQuit"},
         1},
        {"cancelled once",
         {"-sampleCancelQuit"},
         {"Initialize engine version: 0.1.0z1 (Linux player) [main]", "Sample game: started; quitting in 3 seconds",
          "Sample game: quitting", "Sample game: OnApplicationQuit, quit cancelled",
          "Sample game: the frames go on after the cancelled quit", "Sample game: OnApplicationQuit"},
         1},
    };
    for (const Case& c : cases)
    {
        const ChildProcessResult result = PlaySampleGame(c.switches);
        const std::string output = "\n" + result.standardOutput;
        EXPECT_TRUE(result.exited) << c.label << output << result.standardError;
        EXPECT_EQ(0, result.exitStatus) << c.label << output << result.standardError;
        size_t at = 0;
        for (const std::string& line : c.lines)
        {
            const size_t found = output.find("\n" + line + "\n", at);
            ASSERT_NE(std::string::npos, found) << c.label << ": \"" << line << "\" missing or out of order in" << output;
            at = found + 1;
        }
        EXPECT_EQ(c.quitNotices, CountLines(output, "Sample game: OnApplicationQuit")) << c.label << output;
    }
}

// Whatever the engine allocates is freed by the time the player ends; the leaks of libraries the
// engine does not own (the managed runtime, the drivers) are listed in the suppressions.
TEST(SampleGame, EndsWithoutLeakingTheEnginesMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    const ChildProcessResult result = PlaySampleGame({}, true);
    EXPECT_TRUE(result.exited) << result.standardOutput << result.standardError;
    EXPECT_EQ(0, result.exitStatus) << result.standardError;
    EXPECT_EQ(std::string::npos, result.standardError.find("LeakSanitizer")) << result.standardError;
#else
    GTEST_SKIP() << "leaks are looked for in the sanitizer flavour";
#endif
}

// The game copied away from the build (the program as "Game", its data folder as "Game_Data", links
// kept as links) plays there: nothing in the data folder leads back into the build tree, so the
// copy plays on once the build tree is gone.
TEST(SampleGame, ACopyOfTheGamePlaysWithNothingLeadingBackIntoTheBuildTree)
{
    namespace fs = std::filesystem;
    const fs::path built = fs::path(ZANTH_PLAYER_PROGRAM_PATH).parent_path() / "ZanthPlayer_Data";
    const fs::path folder = MakeTemporaryFolderForTest();
    ASSERT_EQ(0, system(("cp -a '" + std::string(ZANTH_PLAYER_PROGRAM_PATH) + "' '" + (folder / "Game").string() + "'").c_str()));
    ASSERT_EQ(0, system(("cp -a '" + built.string() + "' '" + (folder / "Game_Data").string() + "'").c_str()));

    const std::string buildTree = fs::canonical(ZANTH_BUILD_FOLDER).string() + "/";
    int links = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder / "Game_Data"))
    {
        if (!entry.is_symlink())
            continue;
        ++links;
        std::error_code error;
        const fs::path target = fs::canonical(entry.path(), error);
        EXPECT_FALSE(error) << entry.path() << " leads nowhere";
        EXPECT_NE(0u, target.string().rfind(buildTree, 0)) << entry.path() << " leads into the build tree: " << target;
    }
    // The core library stays a link to the system's own.
    EXPECT_GE(links, 1);

    const ChildProcessResult result = PlaySampleGame({}, false, (folder / "Game").string());
    const std::string output = "\n" + result.standardOutput;
    EXPECT_TRUE(result.exited) << output << result.standardError;
    EXPECT_EQ(0, result.exitStatus) << output << result.standardError;
    EXPECT_EQ(1, CountLines(output, "Sample game: OnApplicationQuit")) << output;
}
} // namespace
