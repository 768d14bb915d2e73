// The sample game the build writes beside the player, played as `./build.sh run` plays it where
// there is no display: the player's own start-up, the sample script's lines, the quit it asks for
// reaching its OnApplicationQuit, and the exit status. With -sampleCancelQuit the script refuses
// the first quit: the loop must go on and the second quit must end the player. A copy of the game
// plays away from the build tree. With -sampleFetch the script fetches from a server of the test.
// The 2D physics fixture drops its cube onto its ground box. The lit scene's animated cube rises
// through its Animator.
#include "Runtime/Player/Testing/PlayerRuns.h"
#include "Runtime/Player/Testing/SampleGameFolders.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// detectLeaks: in the sanitizer flavour, the player's end reports every block still allocated, on
// standard error and without aborting, whatever leak options the test program was given.
// A game that never quits is ended by an alarm after `seconds`.
// The player played headless; `name`, when given, is the name it runs under, whose "_Data" folder it
// plays (as a game copied beside its data would run), the program's own otherwise.
ChildProcessResult PlaySampleGame(const std::vector<std::string>& extraSwitches, bool detectLeaks = false,
                                  const std::string& program = ZANTH_PLAYER_PROGRAM_PATH, unsigned seconds = 480,
                                  const std::string& name = std::string())
{
    const std::string config = MakeTemporaryFolderForTest();
    return RunInChildProcess([&] {
        // A sample that never quits would hold the test for good: the alarm ends it instead.
        alarm(seconds);
        unsetenv("DISPLAY");
        if (detectLeaks)
        {
            setenv("ASAN_OPTIONS", "detect_leaks=1:allocator_may_return_null=1", 1);
            setenv("LSAN_OPTIONS", "suppressions=" ZANTH_LSAN_SUPPRESSIONS_PATH ":print_suppressions=0:intercept_tls_get_addr=0", 1);
        }
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        std::vector<std::string> switches = {"-logfile", "-", "-batchmode", "-nographics"};
        switches.insert(switches.end(), extraSwitches.begin(), extraSwitches.end());
        std::vector<char*> arguments;
        // The data folder is the one beside the name the program runs under.
        arguments.push_back(const_cast<char*>(name.empty() ? program.c_str() : name.c_str()));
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

// A headless player of the game that has not quit, with what it logged, once it has said `line`
// (at most eight minutes) and still runs a second later; it is then ended. `running` is false when it
// ended before that.
struct StillRunning
{
    bool running = false;
    std::string output;
};
StillRunning PlayUntilSaidThenEnd(const std::string& game, const std::string& line)
{
    const std::string config = MakeTemporaryFolderForTest();
    const std::string log = config + "/output.txt";
    const pid_t player = fork();
    if (player == 0)
    {
        alarm(480);
        unsetenv("DISPLAY");
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        const int file = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, STDOUT_FILENO);
        dup2(file, STDERR_FILENO);
        execl(game.c_str(), game.c_str(), "-logfile", "-", "-batchmode", "-nographics", static_cast<char*>(nullptr));
        _exit(91);
    }
    StillRunning result;
    if (player < 0)
        return result;
    const auto ended = [player] {
        int status = 0;
        return waitpid(player, &status, WNOHANG) == player;
    };
    bool gone = false;
    testwait::UntilAPlayerAnswers([&] {
        gone = ended();
        return gone || CountLines("\n" + ReadWholeFileForTest(log), line) != 0;
    });
    if (!gone)
    {
        // Its loop goes on past the line.
        usleep(1000000);
        gone = ended();
    }
    result.running = !gone;
    if (!gone)
    {
        kill(player, SIGKILL);
        waitpid(player, nullptr, 0);
    }
    result.output = "\n" + ReadWholeFileForTest(log);
    return result;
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
         {"Initialize engine version: 0.1.0z1 (Linux player) [main]", "Sample game: started; quitting at frame 60",
          "Sample game: the camera's ray hits the cube at 4.5000, triangle -1",
          // The still burst's sixteen and the script's four, read back the frame after.
          "Sample game: 20 particles", "Sample game: particle at 0, -1, -2", "Sample game: waited half a second",
          "Sample game: quitting", "Sample game: OnApplicationQuit"},
         1},
        {"cancelled once",
         {"-sampleCancelQuit"},
         {"Initialize engine version: 0.1.0z1 (Linux player) [main]", "Sample game: started; quitting at frame 60",
          "Sample game: quitting", "Sample game: OnApplicationQuit, quit cancelled",
          "Sample game: the frames go on after the cancelled quit", "Sample game: OnApplicationQuit"},
         1},
    };
    for (const Case& c : cases)
    {
        // Half a second of game time is 30 frames: the script quits 30 frames after its wait ends.
        std::vector<std::string> switches = c.switches;
        for (const std::string& s : playertest::SampleQuitsAfterFrames(60))
            switches.push_back(s);
        const ChildProcessResult result = PlaySampleGame(switches);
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

TEST(SampleGame, ItsStartLineSaysHowTheRunWillEnd)
{
    struct Case
    {
        std::vector<std::string> switches;
        const char* line;
    };
    // A count below 12 is raised to the script's least; a count it cannot read leaves the seconds.
    const Case cases[] = {
        {{}, "Sample game: started; quitting in 3 seconds"},
        {{"-sampleFramesBeforeQuit", "none"}, "Sample game: started; quitting in 3 seconds"},
        {{"-sampleFramesBeforeQuit", "5"}, "Sample game: started; quitting at frame 12"},
        {{"-sampleFramesBeforeQuit", "40"}, "Sample game: started; quitting at frame 40"},
        {{"-sampleFrameTimes", "3"}, "Sample game: started; quitting after timing 3 frames"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        const ChildProcessResult result = PlaySampleGame(c.switches);
        const std::string output = "\n" + result.standardOutput;
        EXPECT_TRUE(result.exited) << output << result.standardError;
        EXPECT_EQ(0, result.exitStatus) << output << result.standardError;
        EXPECT_EQ(1, CountLines(output, c.line)) << output;
        EXPECT_EQ(1, CountLines(output, "Sample game: OnApplicationQuit")) << output;
    }
}

TEST(SampleGame, ItsScriptFetchesTheURLGivenOnTheCommandLineFromALocalServer)
{
    webtest::LocalHttpServer server([](const webtest::HttpRequestRecord&) { return webtest::Reply(200, "hello"); });
    // The script holds its quit until the fetch is done.
    std::vector<std::string> switches = {"-sampleFetch", server.Url("/hello")};
    for (const std::string& s : playertest::SampleQuitsAfterFrames(30))
        switches.push_back(s);
    const ChildProcessResult result = PlaySampleGame(switches);
    const std::string output = "\n" + result.standardOutput;
    EXPECT_TRUE(result.exited) << output << result.standardError;
    EXPECT_EQ(0, result.exitStatus) << output << result.standardError;
    EXPECT_EQ(1, CountLines(output, "web: 200, 5 characters: hello")) << output;
    EXPECT_EQ(1, CountLines(output, "Sample game: OnApplicationQuit")) << output;
    ASSERT_EQ(1u, server.RequestCount());
    EXPECT_EQ("/hello", server.Requests()[0].target);
}

// The player played headless as PlaySampleGame plays it, by a child of the test's own that waits for
// it and then says its peak resident size on a line "peak N kB" of its own. The peak includes the
// child's own before it became the player: the test holds nothing large while it starts one.
ChildProcessResult PlaySampleGameSayingItsPeak(const std::vector<std::string>& extraSwitches)
{
    const std::string config = MakeTemporaryFolderForTest();
    return RunInChildProcess([&] {
        unsetenv("DISPLAY");
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        std::vector<std::string> switches = {"-logfile", "-", "-batchmode", "-nographics"};
        switches.insert(switches.end(), extraSwitches.begin(), extraSwitches.end());
        std::vector<char*> arguments;
        arguments.push_back(const_cast<char*>(ZANTH_PLAYER_PROGRAM_PATH));
        for (std::string& s : switches)
            arguments.push_back(s.data());
        arguments.push_back(nullptr);
        const pid_t player = fork();
        if (player == 0)
        {
            // A sample that never quits would hold the test for good.
            alarm(480);
            execv(ZANTH_PLAYER_PROGRAM_PATH, arguments.data());
            _exit(91);
        }
        int status = 0;
        rusage usage = {};
        if (player < 0 || wait4(player, &status, 0, &usage) != player)
            _exit(92);
        printf("\npeak %ld kB\n", usage.ru_maxrss);
        fflush(stdout);
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 93);
    });
}

long SaidPeakKilobytes(const std::string& output)
{
    const size_t at = output.rfind("\npeak ");
    long kilobytes = -1;
    return at != std::string::npos && sscanf(output.c_str() + at, "\npeak %ld kB", &kilobytes) == 1 ? kilobytes : -1;
}

// A long fetched text is said by its length and its first 64 characters. The line holds no second
// copy of the text: reading the body as text is the fetch's largest cost, five times the body (its
// bytes, their decoding into two-byte characters and the text made of those), and the peak over a
// fetch of a few bytes stays within that and half the body more for the managed heap's own growth.
// Joined into the line whole, the text costs some nine times the body.
TEST(SampleGame, ItsScriptSaysALongFetchedTextByItsLengthAndHeadAtNoMoreThanTheTextsOwnCost)
{
    const size_t kLongBody = size_t(64) << 20;
    const auto pattern = [](size_t count) {
        std::string text(count, '\0');
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char>('a' + i % 26);
        return text;
    };
    // Made when asked for, by the server's thread: the players start from a test without it.
    webtest::LocalHttpServer server([&](const webtest::HttpRequestRecord& request) {
        return webtest::Reply(200, request.target == "/long" ? pattern(kLongBody) : std::string("hello"));
    });
    ASSERT_TRUE(server.IsListening());
    long peaks[2] = {};
    for (int run = 0; run < 2; ++run)
    {
        const bool isLong = run == 1;
        std::vector<std::string> switches = {"-sampleFetch", server.Url(isLong ? "/long" : "/short")};
        for (const std::string& s : playertest::SampleQuitsAfterFrames(30))
            switches.push_back(s);
        const ChildProcessResult result = PlaySampleGameSayingItsPeak(switches);
        const std::string output = "\n" + result.standardOutput;
        EXPECT_TRUE(result.exited) << output.substr(0, 20000) << result.standardError;
        EXPECT_EQ(0, result.exitStatus) << output.substr(0, 20000) << result.standardError;
        const std::string line = isLong ? "web: 200, 67108864 characters: " + pattern(64) + "..."
                                        : std::string("web: 200, 5 characters: hello");
        EXPECT_EQ(1, CountLines(output, line)) << output.substr(0, 20000);
        EXPECT_LT(output.size(), size_t(1) << 20) << "the text said whole";
        EXPECT_EQ(1, CountLines(output, "Sample game: OnApplicationQuit")) << output.substr(0, 20000);
        peaks[run] = SaidPeakKilobytes(output);
        ASSERT_GT(peaks[run], 0) << output.substr(0, 20000);
    }
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's quarantine keeps freed blocks resident: only the release flavour's peak says
    // what the fetch costs.
#else
    const long bodyKilobytes = static_cast<long>(kLongBody >> 10);
    EXPECT_LE(peaks[1] - peaks[0], 5 * bodyKilobytes + bodyKilobytes / 2)
        << "peaks " << peaks[0] << " kB and " << peaks[1] << " kB";
#endif
}

// The lit scene's Animator plays "SampleController" on "AnimatedRig": the clip's event halfway up
// reaches the rig's listener once, and the cube has risen to the clip's end when the game quits.
TEST(SampleGame, TheAnimatedCubeRisesToTheEndOfItsClipAndSaysHalfwayOnce)
{
    const ChildProcessResult result = PlaySampleGame({});
    const std::string output = "\n" + result.standardOutput;
    EXPECT_TRUE(result.exited) << output << result.standardError;
    EXPECT_EQ(0, result.exitStatus) << output << result.standardError;
    EXPECT_EQ(1, CountLines(output, "Sample game: the animated cube is halfway")) << output;
    EXPECT_EQ(1, CountLines(output, "Sample game: animated cube at y 1.00")) << output;
}

// The script sends the scene's agent across the sample ground through the navigation bindings; it
// stands at the destination, lifted by its base offset onto the ground's height, when the game quits.
TEST(SampleGame, TheSampleAgentSentByTheScriptStandsAtItsDestinationWhenTheGameQuits)
{
    const ChildProcessResult result = PlaySampleGame({"-sampleNavAgent"});
    const std::string output = "\n" + result.standardOutput;
    EXPECT_TRUE(result.exited) << output << result.standardError;
    EXPECT_EQ(0, result.exitStatus) << output << result.standardError;
    EXPECT_EQ(1, CountLines(output, "Sample game: the agent is on its way")) << output;
    const std::string prefix = "\nSample game: agent at (";
    const size_t at = output.find(prefix);
    ASSERT_NE(std::string::npos, at) << output;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    ASSERT_EQ(3, sscanf(output.c_str() + at + prefix.size(), "%f, %f, %f)", &x, &y, &z)) << output;
    EXPECT_NEAR(0.0f, x, 0.05f) << output;
    EXPECT_NEAR(0.0f, y, 0.05f) << output;
    EXPECT_NEAR(-2.0f, z, 0.05f) << output;
    EXPECT_EQ(std::string::npos, output.find("Failed to create agent")) << output;
}

// The script's queries over the sample navigation mesh of four 8 x 8 tiles at y = -0.5: the point
// below its sample, a path across a tile border and a ray that leaves the mesh at x = 8.
TEST(SampleGame, TheScriptsNavigationQueriesAnswerOverTheSampleMesh)
{
    // The queries answer at the script's start.
    std::vector<std::string> switches = {"-sampleNavigation"};
    for (const std::string& s : playertest::SampleQuitsAfterFrames(30))
        switches.push_back(s);
    const ChildProcessResult result = PlaySampleGame(switches);
    const std::string output = "\n" + result.standardOutput;
    EXPECT_TRUE(result.exited) << output << result.standardError;
    EXPECT_EQ(0, result.exitStatus) << output << result.standardError;
    EXPECT_EQ(1, CountLines(output, "Sample game: navmesh sample 0.5, -0.5, 0.5 at 3.5")) << output;
    EXPECT_EQ(1, CountLines(output, "Sample game: navmesh path PathComplete with 2 corners")) << output;
    EXPECT_EQ(1, CountLines(output, "Sample game: navmesh ray blocked at 8 after 14")) << output;
}

// Whatever the engine allocates is freed by the time the player ends; the leaks of libraries the
// engine does not own (the managed runtime, the drivers) are listed in the suppressions.
TEST(SampleGame, EndsWithoutLeakingTheEnginesMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    // Past the script's half-second wait, so that every part of a start has run before the end.
    const ChildProcessResult result = PlaySampleGame(playertest::SampleQuitsAfterFrames(60), true);
    EXPECT_TRUE(result.exited) << result.standardOutput << result.standardError;
    EXPECT_EQ(0, result.exitStatus) << result.standardError;
    EXPECT_EQ(std::string::npos, result.standardError.find("LeakSanitizer")) << result.standardError;
#else
    GTEST_SKIP() << "leaks are looked for in the sanitizer flavour";
#endif
}

// The game copied away from the build (the program as "Game", its data folder as "Game_Data", links
// kept as links) plays there: the data folder holds no link, so nothing in it leads back into the
// build tree or into the system's Mono, and the copy plays on once either is gone (SampleRunLog
// plays one with the system's Mono hidden).
TEST(SampleGame, ACopyOfTheGamePlaysWithNothingLeadingBackIntoTheBuildTree)
{
    namespace fs = std::filesystem;
    const fs::path built = fs::path(ZANTH_PLAYER_PROGRAM_PATH).parent_path() / "ZanthPlayer_Data";
    const fs::path folder = MakeTemporaryFolderForTest();
    ASSERT_EQ(0, system(("cp -a '" + std::string(ZANTH_PLAYER_PROGRAM_PATH) + "' '" + (folder / "Game").string() + "'").c_str()));
    ASSERT_EQ(0, system(("cp -a '" + built.string() + "' '" + (folder / "Game_Data").string() + "'").c_str()));

    int files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder / "Game_Data"))
    {
        EXPECT_FALSE(entry.is_symlink()) << entry.path() << " is a link to " << fs::read_symlink(entry.path());
        files += entry.is_regular_file() ? 1 : 0;
    }
    // The core library among the copies.
    EXPECT_TRUE(fs::is_regular_file(folder / "Game_Data" / "Managed" / "mscorlib.dll"));
    EXPECT_LT(0, files);

    const ChildProcessResult result = PlaySampleGame(playertest::SampleQuitsAfterFrames(30), false, (folder / "Game").string());
    const std::string output = "\n" + result.standardOutput;
    EXPECT_TRUE(result.exited) << output << result.standardError;
    EXPECT_EQ(0, result.exitStatus) << output << result.standardError;
    EXPECT_EQ(1, CountLines(output, "Sample game: OnApplicationQuit")) << output;
}
} // namespace

namespace
{
// Where one object of the sample's files lies, as the sample data folder's writer placed it.
struct Placement
{
    std::string file;
    int64_t localID = 0;
    int classID = 0;
    uint32_t position = 0;
    uint32_t size = 0;
};

std::vector<Placement> ReadPlacements(const std::string& layoutFile)
{
    std::vector<Placement> placements;
    std::istringstream lines(ReadWholeFileForTest(layoutFile));
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        Placement placement;
        if (std::getline(fields, placement.file, '\t') &&
            fields >> placement.localID >> placement.classID >> placement.position >> placement.size)
            placements.push_back(placement);
    }
    return placements;
}
} // namespace

// A data folder damaged as a cut download or a failing disk leaves it: a file cut short cannot be
// opened, and the log says so once, with the load error that names the file, however many of its
// objects the game asks for. The game goes on: with the shared assets cut (inside the checker
// texture, the material, the cube's mesh or its shader) the scene plays without them and its
// script quits as usual; with the first scene cut (in its header, its camera or its light) there is
// no scene, which the log says once more, and the player keeps running without one until it is
// ended (here by an alarm).
TEST(SampleGame, AFileCutShortIsNamedOnceWithWhyItCouldNotBeRead)
{
    namespace fs = std::filesystem;
    const fs::path written = MakeTemporaryFolderForTest();
    const std::string layout = (written / "layout.txt").string();
    const fs::path data = written / "Game_Data";
    const ChildProcessResult made = RunInChildProcess([&] {
        execl(ZANTH_SAMPLE_DATA_FOLDER_PROGRAM_PATH, "sample-data-folder", data.c_str(), "--layout", layout.c_str(),
              static_cast<char*>(nullptr));
        _exit(91);
    });
    ASSERT_TRUE(made.exited && made.exitStatus == 0) << made.standardError;
    const fs::path built = fs::path(ZANTH_PLAYER_PROGRAM_PATH).parent_path() / "ZanthPlayer_Data";
    for (const char* scripts : {"Managed", "Mono"})
        fs::create_directory_symlink(built / scripts, data / scripts);
    const std::vector<Placement> placements = ReadPlacements(layout);

    struct Case
    {
        const char* what;
        const char* file;
        // The object whose data the cut falls in (its middle); 0: the cut leaves 10 bytes, inside
        // the file's header.
        int64_t object;
    };
    const Case cases[] = {
        {"shared assets cut inside the checker texture", "sharedassets0.assets", 2},
        {"shared assets cut inside the material", "sharedassets0.assets", 3},
        {"shared assets cut inside the cube's mesh", "sharedassets0.assets", 4},
        {"shared assets cut inside the shader", "sharedassets0.assets", 10},
        {"first scene cut inside its header", "level0", 0},
        {"first scene cut inside the camera", "level0", 12},
        {"first scene cut inside the light", "level0", 22},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        uint32_t cut = 10;
        if (c.object != 0)
        {
            const auto found = std::find_if(placements.begin(), placements.end(), [&](const Placement& p) {
                return p.file == c.file && p.localID == c.object;
            });
            ASSERT_NE(placements.end(), found) << ReadWholeFileForTest(layout);
            cut = found->position + found->size / 2;
        }
        const fs::path game = MakeTemporaryFolderForTest();
        fs::copy_file(ZANTH_PLAYER_PROGRAM_PATH, game / "Game");
        fs::permissions(game / "Game", fs::perms::owner_all);
        fs::copy(data, game / "Game_Data", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        fs::resize_file(game / "Game_Data" / c.file, cut);

        const std::string loadError = "Unknown error occurred while loading '" + std::string(c.file) + "'.";
        if (std::string(c.file) == "level0")
        {
            // Without a scene the player never quits: it says it goes on, and still runs after.
            const std::string goesOn =
                "The first scene could not be loaded from 'level0': the player goes on without a scene.";
            const StillRunning run = PlayUntilSaidThenEnd((game / "Game").string(), goesOn);
            const std::string& output = run.output;
            EXPECT_TRUE(run.running) << output;
            EXPECT_EQ(1, CountLines(output, loadError)) << output;
            EXPECT_EQ(1, CountLines(output, goesOn)) << output;
            EXPECT_EQ(std::string::npos, output.find("Sample game: started")) << output;
        }
        else
        {
            // The cut file is read at the start: the game need not play its three seconds.
            const ChildProcessResult run =
                PlaySampleGame(playertest::SampleQuitsAfterFrames(30), false, (game / "Game").string());
            const std::string output = "\n" + run.standardOutput;
            EXPECT_EQ(1, CountLines(output, loadError)) << output;
            EXPECT_TRUE(run.exited) << output << run.standardError;
            EXPECT_EQ(0, run.exitStatus) << output << run.standardError;
            EXPECT_EQ(1, CountLines(output, "Sample game: OnApplicationQuit")) << output;
            EXPECT_EQ(std::string::npos, output.find("without a scene")) << output;
        }
    }
}

// The 2D physics fixture (sample-data-folder --physics2d-scene) played headless as "<folder>/Game":
// one fixed step of 0.02 seconds a frame, and after 200 of them the cube dropped from y 3 rests on
// the ground box with its centre at y -1, neither moved along x or z nor turned; its breakable hinge
// and the pendulum beside it are heard from through the managed runtime.
TEST(SampleGame, TheFallingCubeOfThe2DFixtureComesToRestOnItsGroundBox)
{
    const std::string game = MakeSampleGameWith({"--physics2d-scene"});
    ASSERT_FALSE(game.empty());
    // The script holds its quit until the falling cube has been reported.
    const ChildProcessResult result =
        PlaySampleGame(playertest::SampleQuitsAfterFrames(30), false, ZANTH_PLAYER_PROGRAM_PATH, 120, game);
    const std::string output = "\n" + result.standardOutput;
    EXPECT_TRUE(result.exited) << output << result.standardError;
    EXPECT_EQ(0, result.exitStatus) << output << result.standardError;
    EXPECT_EQ(1, CountLines(output, "Sample game: watching the Falling Cube")) << output;
    const std::string prefix = "\nSample game: the Falling Cube after 200 fixed steps at ";
    const size_t at = output.find(prefix);
    ASSERT_NE(std::string::npos, at) << output;
    float p[3] = {};
    float q[4] = {};
    ASSERT_EQ(7, sscanf(output.c_str() + at + prefix.size(), "%f %f %f turned %f %f %f %f", &p[0], &p[1], &p[2], &q[0],
                        &q[1], &q[2], &q[3]))
        << output;
    EXPECT_NEAR(-1.0f, p[1], 0.03f);
    EXPECT_NEAR(0.0f, p[0], 1e-4f);
    EXPECT_EQ(0.0f, p[2]);
    EXPECT_EQ(0.0f, q[0]);
    EXPECT_EQ(0.0f, q[1]);
    EXPECT_NEAR(0.0f, q[2], 1e-4f);
    EXPECT_NEAR(1.0f, q[3], 1e-4f);
    EXPECT_GT(output.find("Sample game: OnApplicationQuit"), at) << output;
    // The resting cube through the 2D queries: above the ground along the ray, alone at the ground's
    // centre, and what the camera picks at its centre.
    EXPECT_EQ(1, CountLines(output, "Sample game: the 2D ray from (0, 5) down meets Falling Cube, Ground; the "
                                    "ground's centre holds 1 collider; the main camera picks Falling Cube"))
        << output;

    // The script listening on the cube hears one Enter from the ground, both corners touching and
    // the normal up, then a Stay in every fixed step until the cube sleeps, and never an Exit.
    const std::string touch = "\nSample game: the Falling Cube touches ";
    const size_t touchAt = output.find(touch);
    ASSERT_NE(std::string::npos, touchAt) << output;
    EXPECT_EQ(std::string::npos, output.find(touch, touchAt + 1)) << output;
    int enterStep = 0, points = 0;
    float normal[2] = {};
    ASSERT_EQ(4, sscanf(output.c_str() + touchAt + touch.size(), "Ground in fixed step %d at %d points, normal %f %f",
                        &enterStep, &points, &normal[0], &normal[1]))
        << output;
    EXPECT_EQ(2, points);
    EXPECT_NEAR(0.0f, normal[0], 1e-5f);
    EXPECT_NEAR(1.0f, normal[1], 1e-5f);
    const std::string heard = "\nSample game: the Falling Cube heard ";
    const size_t heardAt = output.find(heard);
    ASSERT_NE(std::string::npos, heardAt) << output;
    int stays = 0, lastStay = 0;
    ASSERT_EQ(2, sscanf(output.c_str() + heardAt + heard.size(), "%d stays, the last in fixed step %d", &stays, &lastStay))
        << output;
    EXPECT_GT(enterStep, 1);
    EXPECT_GT(stays, 0);
    EXPECT_EQ(lastStay - enterStep, stays) << output;
    EXPECT_LT(lastStay, 200) << output;
    EXPECT_EQ(std::string::npos, output.find("Sample game: the Falling Cube leaves")) << output;

    // The cube's hinge to the ground cannot hold its weight with a break force of 1: it breaks in
    // the first step, the listener hears it once and destroys the joint itself, the joint is gone
    // by the next step (destroyed once, without complaint), and the cube falls as above.
    EXPECT_EQ(1, CountLines(output, "Sample game: the Falling Cube's hinge broke in fixed step 1")) << output;
    const std::string broke = "\nSample game: the Falling Cube's hinge broke";
    EXPECT_EQ(output.find(broke), output.rfind(broke)) << "heard once " << output;
    EXPECT_EQ(1, CountLines(output, "Sample game: the Falling Cube's hinge is gone in fixed step 2")) << output;
    EXPECT_EQ(std::string::npos, output.find("Destroying object")) << output;

    // The pendulum swings down from its level start, and its hinge's joint angle (the ground's
    // turn less the bar's) mirrors the bar's turn.
    const std::string pendulum = "\nSample game: the Pendulum after 100 fixed steps turned ";
    const size_t pendulumAt = output.find(pendulum);
    ASSERT_NE(std::string::npos, pendulumAt) << output;
    float turned = 0.0f, jointAngle = 0.0f;
    ASSERT_EQ(2, sscanf(output.c_str() + pendulumAt + pendulum.size(), "%f degrees, joint angle %f", &turned, &jointAngle))
        << output;
    EXPECT_LT(turned, 0.0f);
    EXPECT_NEAR(-turned, jointAngle, 1e-4f);
}

// The 2D water scene (sample-data-folder --physics2d-water) played the same way: the cube dropped
// from y 3 into the buoyancy effector's water of density 2 (surface at y -1) floats half submerged
// after 300 fixed steps, its centre near the surface.
TEST(SampleGame, TheFallingCubeOfThe2DWaterSceneFloatsHalfSubmerged)
{
    const std::string game = MakeSampleGameWith({"--physics2d-water"});
    ASSERT_FALSE(game.empty());
    // The script holds its quit until the falling cube has been reported.
    const ChildProcessResult result =
        PlaySampleGame(playertest::SampleQuitsAfterFrames(30), false, ZANTH_PLAYER_PROGRAM_PATH, 120, game);
    const std::string output = "\n" + result.standardOutput;
    EXPECT_TRUE(result.exited) << output << result.standardError;
    EXPECT_EQ(0, result.exitStatus) << output << result.standardError;
    const std::string prefix = "\nSample game: the Falling Cube after 300 fixed steps at ";
    const size_t at = output.find(prefix);
    ASSERT_NE(std::string::npos, at) << output;
    float p[3] = {};
    ASSERT_EQ(3, sscanf(output.c_str() + at + prefix.size(), "%f %f %f", &p[0], &p[1], &p[2])) << output;
    EXPECT_NEAR(-1.0f, p[1], 0.1f) << output;
    EXPECT_NEAR(0.0f, p[0], 0.1f) << output;
    // The water is a trigger: the cube never collides with it.
    EXPECT_EQ(std::string::npos, output.find("Sample game: the Falling Cube touches")) << output;
}

// The 2D physics fixture played with -sampleKinematicMidFall: its script turns the falling cube
// kinematic in fixed step 20 and stops it, high above the ground; gravity no longer acts on it, so its
// body stands at the same height 50 steps later.
TEST(SampleGame, TheFallingCubeTurnedKinematicMidFallStaysWhereItStopped)
{
    const std::string game = MakeSampleGameWith({"--physics2d-scene"});
    ASSERT_FALSE(game.empty());
    const ChildProcessResult result =
        PlaySampleGame({"-sampleKinematicMidFall", "-sampleFramesBeforeQuit", "30"}, false, ZANTH_PLAYER_PROGRAM_PATH, 120, game);
    const std::string output = "\n" + result.standardOutput;
    EXPECT_TRUE(result.exited) << output << result.standardError;
    EXPECT_EQ(0, result.exitStatus) << output << result.standardError;
    const std::string turned = "\nSample game: the Falling Cube turned Kinematic in fixed step 20 at y ";
    const std::string later = "\nSample game: the Falling Cube 50 fixed steps later at y ";
    const size_t turnedAt = output.find(turned);
    const size_t laterAt = output.find(later);
    ASSERT_NE(std::string::npos, turnedAt) << output;
    ASSERT_NE(std::string::npos, laterAt) << output;
    float switchY = 0.0f, laterY = 0.0f;
    ASSERT_EQ(1, sscanf(output.c_str() + turnedAt + turned.size(), "%f", &switchY)) << output;
    ASSERT_EQ(1, sscanf(output.c_str() + laterAt + later.size(), "%f", &laterY)) << output;
    // Mid-fall: below its start at y 3, well above its resting place at y -1.
    EXPECT_LT(switchY, 3.0f);
    EXPECT_GT(switchY, 0.0f);
    EXPECT_EQ(switchY, laterY) << output;
    EXPECT_EQ(std::string::npos, output.find("Sample game: the Falling Cube touches")) << output;
}

namespace
{
// Runs the program as a child with these arguments (the first is its argv[0]).
ChildProcessResult RunProgram(const char* path, std::vector<std::string> arguments)
{
    return RunInChildProcess([&] {
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(path, argv.data());
        _exit(91);
    });
}
} // namespace

// The cube grid scene (sample-data-folder --cube-grid COUNT) holds its cubes, each a game object of
// its own under the local ids from 100001, and none of the lit scene's drawn objects; played with
// -sampleFrameTimes N the script times N frames, says each time, their median, the CPU they took
// and when the first frame came, and quits after them. --cube-grid-box XxYxZ lays out a box of
// those sides instead; --falling-boxes COUNT writes boxes with bodies above a ground, --particles
// COUNT one particle system alone, --animated-rigs COUNT that many animated rigs. Values the writer cannot use are refused with its usage.
TEST(SampleGame, TheCubeGridSceneHoldsItsCubesAndReportsItsTimedFrames)
{
    namespace fs = std::filesystem;
    const int kMeshRendererClass = 23;
    const int kGameObjectClass = 1;
    const fs::path written = MakeTemporaryFolderForTest();
    const std::string layout = (written / "layout.txt").string();
    const fs::path data = written / "Game_Data";
    const ChildProcessResult made =
        RunProgram(ZANTH_SAMPLE_DATA_FOLDER_PROGRAM_PATH, {"sample-data-folder", data.string(), "--cube-grid", "30",
                                                            "--vsync-off", "--anisotropic-filtering", "0", "--layout", layout});
    ASSERT_TRUE(made.exited && made.exitStatus == 0) << made.standardError;
    std::vector<int64_t> renderers;
    int gameObjects = 0;
    for (const Placement& placement : ReadPlacements(layout))
    {
        if (placement.file != "level0")
            continue;
        if (placement.classID == kMeshRendererClass)
            renderers.push_back(placement.localID);
        gameObjects += placement.classID == kGameObjectClass ? 1 : 0;
    }
    ASSERT_EQ(30u, renderers.size());
    std::sort(renderers.begin(), renderers.end());
    for (size_t n = 0; n < renderers.size(); ++n)
        EXPECT_EQ(100001 + 4 * static_cast<int64_t>(n) + 3, renderers[n]) << "renderer of cube " << n;
    // The cubes, the camera, the light and the game's script object.
    EXPECT_EQ(33, gameObjects);

    const fs::path built = fs::path(ZANTH_PLAYER_PROGRAM_PATH).parent_path() / "ZanthPlayer_Data";
    for (const char* scripts : {"Managed", "Mono"})
        fs::create_directory_symlink(built / scripts, data / scripts);
    const std::string game = (written / "Game").string();
    const ChildProcessResult result =
        PlaySampleGame({"-sampleFrameTimes", "20"}, false, ZANTH_PLAYER_PROGRAM_PATH, 120, game);
    const std::string output = "\n" + result.standardOutput;
    EXPECT_TRUE(result.exited && result.exitStatus == 0) << output << result.standardError;
    EXPECT_EQ(1, CountLines(output, "Sample game: quitting")) << output;
    const std::string timesPrefix = "\nSample game: frame times (ms):";
    const size_t times = output.find(timesPrefix);
    ASSERT_NE(std::string::npos, times) << output;
    std::istringstream timeFields(output.substr(times + timesPrefix.size(), output.find('\n', times + 1) - times));
    int timed = 0;
    for (float time = 0; timeFields >> time; ++timed)
        EXPECT_GT(time, 0.0f);
    EXPECT_EQ(20, timed);
    float median = 0, percentile = 0;
    const size_t summary = output.find("\nSample game: 20 frames, median ");
    ASSERT_NE(std::string::npos, summary) << output;
    ASSERT_EQ(2, sscanf(output.c_str() + summary, "\nSample game: 20 frames, median %f ms, 95th percentile %f ms", &median,
                        &percentile));
    EXPECT_GT(median, 0.0f);
    EXPECT_GE(percentile, median);
    EXPECT_NE(std::string::npos, output.find("\nSample game: CPU per timed frame ")) << output;
    EXPECT_NE(std::string::npos, output.find(" ms after the process started\n")) << output;

    // A box of 2 x 3 x 4 cubes: 24 of them, under the same ids as a cube grid's.
    const std::string boxLayout = (written / "box-layout.txt").string();
    const ChildProcessResult box =
        RunProgram(ZANTH_SAMPLE_DATA_FOLDER_PROGRAM_PATH, {"sample-data-folder", (written / "Box_Data").string(),
                                                           "--cube-grid-box", "2x3x4", "--layout", boxLayout});
    ASSERT_TRUE(box.exited && box.exitStatus == 0) << box.standardError;
    std::vector<int64_t> boxRenderers;
    for (const Placement& placement : ReadPlacements(boxLayout))
        if (placement.file == "level0" && placement.classID == kMeshRendererClass)
            boxRenderers.push_back(placement.localID);
    std::sort(boxRenderers.begin(), boxRenderers.end());
    ASSERT_EQ(24u, boxRenderers.size());
    EXPECT_EQ(100001 + 4 * 23 + 3, boxRenderers.back());

    // 25 falling boxes, each a game object with a renderer, a box collider and a body under the ids
    // from 100001, 6 apiece; the ground has the 26th renderer and collider.
    const int kBoxColliderClass = 65;
    const int kRigidbodyClass = 54;
    const std::string boxesLayout = (written / "boxes-layout.txt").string();
    const ChildProcessResult boxes =
        RunProgram(ZANTH_SAMPLE_DATA_FOLDER_PROGRAM_PATH, {"sample-data-folder", (written / "Boxes_Data").string(),
                                                           "--falling-boxes", "25", "--layout", boxesLayout});
    ASSERT_TRUE(boxes.exited && boxes.exitStatus == 0) << boxes.standardError;
    std::vector<int64_t> bodies;
    int boxRendererCount = 0, colliders = 0;
    for (const Placement& placement : ReadPlacements(boxesLayout))
    {
        if (placement.file != "level0")
            continue;
        boxRendererCount += placement.classID == kMeshRendererClass ? 1 : 0;
        colliders += placement.classID == kBoxColliderClass ? 1 : 0;
        if (placement.classID == kRigidbodyClass)
            bodies.push_back(placement.localID);
    }
    EXPECT_EQ(26, boxRendererCount);
    EXPECT_EQ(26, colliders);
    ASSERT_EQ(25u, bodies.size());
    std::sort(bodies.begin(), bodies.end());
    for (size_t n = 0; n < bodies.size(); ++n)
        EXPECT_EQ(100001 + 6 * static_cast<int64_t>(n) + 5, bodies[n]) << "body of box " << n;

    // The particle scene: one system and its renderer ("Particle Fountain"), and no mesh renderer.
    const int kParticleSystemClass = 198;
    const int kParticleSystemRendererClass = 199;
    const std::string particlesLayout = (written / "particles-layout.txt").string();
    const ChildProcessResult particles =
        RunProgram(ZANTH_SAMPLE_DATA_FOLDER_PROGRAM_PATH, {"sample-data-folder", (written / "Particles_Data").string(),
                                                           "--particles", "10000", "--layout", particlesLayout});
    ASSERT_TRUE(particles.exited && particles.exitStatus == 0) << particles.standardError;
    int systems = 0, particleRenderers = 0, meshRenderers = 0;
    for (const Placement& placement : ReadPlacements(particlesLayout))
    {
        if (placement.file != "level0")
            continue;
        systems += placement.classID == kParticleSystemClass ? 1 : 0;
        particleRenderers += placement.classID == kParticleSystemRendererClass ? 1 : 0;
        meshRenderers += placement.classID == kMeshRendererClass ? 1 : 0;
    }
    EXPECT_EQ(1, systems);
    EXPECT_EQ(1, particleRenderers);
    EXPECT_EQ(0, meshRenderers);

    // Four rigs: each an Animator on its rig (ids from 100001, 7 apiece, the Animator third) and a
    // cube's renderer.
    const int kAnimatorClass = 95;
    const std::string rigsLayout = (written / "rigs-layout.txt").string();
    const ChildProcessResult rigs =
        RunProgram(ZANTH_SAMPLE_DATA_FOLDER_PROGRAM_PATH, {"sample-data-folder", (written / "Rigs_Data").string(),
                                                           "--animated-rigs", "4", "--layout", rigsLayout});
    ASSERT_TRUE(rigs.exited && rigs.exitStatus == 0) << rigs.standardError;
    std::vector<int64_t> animators;
    int rigRenderers = 0;
    for (const Placement& placement : ReadPlacements(rigsLayout))
    {
        if (placement.file != "level0")
            continue;
        rigRenderers += placement.classID == kMeshRendererClass ? 1 : 0;
        if (placement.classID == kAnimatorClass)
            animators.push_back(placement.localID);
    }
    EXPECT_EQ(4, rigRenderers);
    std::sort(animators.begin(), animators.end());
    EXPECT_EQ((std::vector<int64_t>{100003, 100010, 100017, 100024}), animators);

    // 100 x 100 x 11 is 110,000 cubes, over the limit of 100,000.
    const std::vector<std::vector<std::string>> refused = {
        {"--cube-grid", "0"},          {"--cube-grid", "100001"},           {"--cube-grid", "12x"},
        {"--cube-grid", "-5"},         {"--cube-grid"},                     {"--anisotropic-filtering", "3"},
        {"--cube-grid-box", "10x10"},  {"--cube-grid-box", "10x0x10"},      {"--cube-grid-box", "100x100x11"},
        {"--cube-grid-box", "2x2x2x"}, {"--cube-grid-box", "2x-2x2"},       {"--cube-grid-box"},
        {"--falling-boxes", "0"},      {"--falling-boxes", "20001"},        {"--falling-boxes", "1e3"},
        {"--particles", "0"},          {"--particles", "1000001"},          {"--animated-rigs", "0"},
        {"--animated-rigs", "10001"},
    };
    for (const std::vector<std::string>& switches : refused)
    {
        std::vector<std::string> arguments = {"sample-data-folder", (written / "Refused_Data").string()};
        arguments.insert(arguments.end(), switches.begin(), switches.end());
        const ChildProcessResult run = RunProgram(ZANTH_SAMPLE_DATA_FOLDER_PROGRAM_PATH, arguments);
        EXPECT_TRUE(run.exited && run.exitStatus == 2) << switches[0] << " " << (switches.size() > 1 ? switches[1] : "");
        EXPECT_NE(std::string::npos, run.standardError.find("usage: sample-data-folder")) << switches[0];
    }
}
