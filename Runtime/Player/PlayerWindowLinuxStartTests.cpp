// The player's start on a private X server: the real player program starts windowed on the sample
// game, creates the OpenGL device from the game's graphics API list and presents frames; a start
// that fails after the device is up, a display without GLX or a core context, the factory plug-ins
// hear of, a normal run's log, and a stored resolution the window cannot take.

#include "Runtime/Player/Testing/PlayerWindowTestSupport.h"

#include <gtest/gtest.h>

using namespace PlayerWindowTesting;

namespace
{
const std::vector<std::string> kQuitAfterTheSettledFrames = playertest::SampleQuitsAfterFrames(kSampleFramesWithoutPicture);

TEST(PlayerWindowRoad, AWindowedPlayerCreatesTheOpenGLDevicePresentsFramesAndEndsWithZero)
{
    XvfbServer& server = SharedXvfbEnvironment::Server();
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    const std::string game = MakeWindowedSampleGame();
    ASSERT_FALSE(game.empty());

    struct Case
    {
        const char* label;
        const char* threadingSwitch;
        // Ended by the close helper once frames were presented (the game made here); else by the
        // sample script's quit (the player as built, beside the sample game with its script).
        bool closeRequest;
        const char* clientLine;
    };
    const Case cases[] = {
        // As `./build.sh run` starts it: a render thread of its own.
        {"threaded, script quits", nullptr, false, "GfxDevice: creating device client; threaded=1\n"},
        {"direct, close request", "-force-gfx-direct", true, nullptr},
        {"single-threaded client, close request", "-force-gfx-st", true,
         "GfxDevice: creating device client; threaded=0\n"},
    };
    for (const Case& c : cases)
    {
        const std::string config = MakeTemporaryFolderForTest();
        const std::string output = config + "/player-output.txt";
        const std::string swaps = config + "/swaps.txt";
        const pid_t player = fork();
        ASSERT_GE(player, 0);
        if (player == 0)
        {
            // A player that never sees the request must not outlive the test.
            alarm(kPlayerAlarmSeconds);
            setenv("DISPLAY", server.Name().c_str(), 1);
            setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            PreloadSwapCounter(swaps);
            const int file = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(file, STDOUT_FILENO);
            dup2(file, STDERR_FILENO);
            const std::string program = c.closeRequest ? game + "/Game" : std::string(ZANTH_PLAYER_PROGRAM_PATH);
            std::vector<std::string> switches;
            if (c.threadingSwitch != nullptr)
                switches.push_back(c.threadingSwitch);
            if (!c.closeRequest)
                switches.insert(switches.end(), kQuitAfterTheSettledFrames.begin(), kQuitAfterTheSettledFrames.end());
            ExecPlayer(program, switches);
        }

        if (c.closeRequest)
        {
            // Frames first, so that the request ends a player that presents.
            WaitForSwapsIn(swaps, 3);
            // The helper waits (bounded) for the window titled with the product name.
            ChildProcessResult closer = RunInChildProcess([&] {
                setenv("DISPLAY", server.Name().c_str(), 1);
                execl(ZANTH_CLOSE_WINDOW_PROGRAM_PATH, "close-window", "Sample", "100", static_cast<char*>(nullptr));
                _exit(91);
            });
            EXPECT_TRUE(closer.exited) << c.label;
            EXPECT_EQ(0, closer.exitStatus) << c.label << closer.standardError;
        }
        int status = 0;
        ASSERT_EQ(player, waitpid(player, &status, 0));
        const std::string text = ReadWholeFileForTest(output);
        ASSERT_TRUE(WIFEXITED(status)) << c.label << text;
        EXPECT_EQ(0, WEXITSTATUS(status)) << c.label << text;
        // The OpenGL device came from the game's list (no type forced), on the window's master.
        EXPECT_EQ(std::string::npos, text.find("Forcing GfxDevice")) << c.label << text;
        if (c.clientLine != nullptr)
        {
            EXPECT_NE(std::string::npos, text.find(c.clientLine)) << c.label << text;
        }
        const size_t created =
            text.find("OPENGL LOG: Creating OpenGL 4.5 graphics device ; Context level  <OpenGL 4.5> ; Context handle ");
        EXPECT_NE(std::string::npos, created) << c.label << text;
        EXPECT_LT(created, text.find("Default vsync count 0\n")) << c.label << text;
        EXPECT_EQ(std::string::npos, text.find("Failed")) << c.label << text;
        EXPECT_EQ(std::string::npos, text.find("GPU not supported")) << c.label << text;
        // Frames were presented: the sample plays its settled frames before its script quits.
        EXPECT_GE(SwapsSoFar(swaps), c.closeRequest ? 3 : 10) << c.label << text;
        if (!c.closeRequest)
        {
            EXPECT_NE(std::string::npos, text.find("Sample game: OnApplicationQuit")) << c.label << text;
        }
    }
}

// A start that fails after the OpenGL device, the job workers and the background workers are up
// (here the preload data's file is unreadable) ends with status 1 and its two lines, the device on a
// render thread of its own, behind the client without one, or direct.
TEST(PlayerWindowRoad, AStartThatFailsAfterTheOpenGLDeviceIsUpEndsWithOne)
{
    XvfbServer& server = SharedXvfbEnvironment::Server();
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    const std::string game = MakeWindowedSampleGame();
    ASSERT_FALSE(game.empty());
    FILE* assets = fopen((game + "/Game_Data/globalgamemanagers.assets").c_str(), "wb");
    ASSERT_NE(nullptr, assets);
    fputs("not a serialized file", assets);
    fclose(assets);
    const std::string tail = "PlayerInitEngineGraphics: PreloadData is missing. It should always be there.\n"
                             "Failed to initialize player\n";
    const char* const switches[] = {nullptr, "-force-gfx-st", "-force-gfx-direct"};
    for (const char* threadingSwitch : switches)
    {
        SCOPED_TRACE(threadingSwitch != nullptr ? threadingSwitch : "threaded");
        const std::string config = MakeTemporaryFolderForTest();
        const ChildProcessResult run = RunInChildProcess([&] {
            alarm(kPlayerAlarmSeconds);
            setenv("DISPLAY", server.Name().c_str(), 1);
            setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            SkipLeakCheckAtExitForTest();
            execl(ZANTH_PLAYER_PROGRAM_PATH, (game + "/Game").c_str(), "-logfile", "-", threadingSwitch,
                  static_cast<char*>(nullptr));
            _exit(91);
        });
        const std::string& out = run.standardOutput;
        ASSERT_TRUE(run.exited) << out << run.standardError;
        EXPECT_EQ(1, run.exitStatus) << out << run.standardError;
        EXPECT_NE(std::string::npos, out.find("OPENGL LOG: Creating OpenGL 4.5 graphics device")) << out;
        ASSERT_GE(out.size(), tail.size()) << out;
        EXPECT_EQ(tail, out.substr(out.size() - tail.size())) << out << run.standardError;
    }
}

std::vector<int> g_HeardDeviceEvents;

void HearDeviceEvent(int event)
{
    g_HeardDeviceEvents.push_back(event);
}

// What the player installs before device creation: the device layer then makes the OpenGL device
// for type 17 on the window's master, and the native plug-ins' side hears of its start and its end.
TEST(PlayerWindowRoad, TheInstalledFactoryMakesTheOpenGLDeviceAndPlugInsHearOfIt)
{
    XvfbServer& server = SharedXvfbEnvironment::Server();
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    Display* display = server.Open();
    ASSERT_NE(nullptr, display);
    GLXTestWindow window;
    ASSERT_TRUE(window.Open(display, true));
    ASSERT_NE(nullptr, window.MakeCoreMaster(4, 5, true));
    g_HeardDeviceEvents.clear();
    GetEngineCallbackLists().graphicsDeviceEvent.Register(&HearDeviceEvent);

    // Nothing installed: the device layer has no OpenGL device to make.
    SetOpenGLDeviceFactory(nullptr);
    EXPECT_EQ(nullptr, CreateRealGfxDevice(kGfxRendererOpenGLCore));

    InstallLinuxOpenGLDevice();
    GfxDevice* device = nullptr;
    {
        QuietConsole quiet;
        device = CreateRealGfxDevice(kGfxRendererOpenGLCore);
    }
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(kGfxRendererOpenGLCore, device->GetRenderer());
    EXPECT_EQ(device, GetGLESDevice());
    EXPECT_EQ((std::vector<int>{0}), g_HeardDeviceEvents);
    ZANTH_DELETE(device, kMemGfxDevice);
    EXPECT_EQ((std::vector<int>{0, 1}), g_HeardDeviceEvents);

    GetEngineCallbackLists().graphicsDeviceEvent.Unregister(&HearDeviceEvent);
    SetOpenGLDeviceFactory(nullptr);
    SetGLDeviceEventFunction(nullptr);
    window.Close();
    SetCurrentGLContextLevel(kGLContextLevelMaximum);
    XCloseDisplay(display);
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

const std::string kNoValidContext =
    "Failed to create valid graphics context: please ensure you meet the minimum requirements\n"
    "E.g. OpenGL core profile 3.2 or later for OpenGL Core renderer\n";

// A display whose server offers no GLX has no framebuffer configuration for the game window: the
// start ends at the screen manager with -1, through the common clean-up, and nothing crashes on
// the way out.
TEST(PlayerWindowRoad, ADisplayWithoutGLXEndsTheStartAtTheScreenManager)
{
    XvfbServer server("1920x1080x24", XvfbGLX::kWithheld);
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    MakeFirstOutputPrimary(server);
    const std::string config = MakeTemporaryFolderForTest();
    const ChildProcessResult run = RunSamplePlayerWindowed(server.Name(), config, {});
    const std::string& out = run.standardOutput;
    ASSERT_TRUE(run.exited) << out << run.standardError;
    // main's -1 as the process sees it.
    EXPECT_EQ(255, run.exitStatus) << out;
    EXPECT_TRUE(EndsWith(out, "GLX version is <1.3\nFailed to initialize ScreenManager\n")) << out;
    EXPECT_EQ(std::string::npos, out.find(kNoValidContext)) << out;
    EXPECT_EQ(std::string::npos, out.find("Failed to initialize player")) << out;
    EXPECT_FALSE(HasSanitizerReport(run.standardError)) << run.standardError;
}

// GLX is there but the driver grants no core context of OpenGL 3.2 or later (its versions capped
// below that, as an old driver's are): the game window exists, the main context does not, and the
// process ends at once with status 1 after the one message, whatever level the switches ask for.
TEST(PlayerWindowRoad, WithoutACoreContextOfThreePointTwoTheStartEndsAtOnceWithOne)
{
    XvfbServer& server = SharedXvfbEnvironment::Server();
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    struct Case
    {
        const char* label;
        std::vector<std::string> switches;
    };
    const Case cases[] = {
        {"the highest level", {}},
        {"OpenGL 3.2 forced", {"-force-glcore32"}},
        {"the device on the main thread", {"-force-gfx-direct"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const std::string config = MakeTemporaryFolderForTest();
        // Mesa's client side serves Xvfb's screens; this caps the versions it grants.
        const ChildProcessResult run =
            RunSamplePlayerWindowed(server.Name(), config, c.switches, {{"MESA_GL_VERSION_OVERRIDE", "3.1"}});
        const std::string& out = run.standardOutput;
        ASSERT_TRUE(run.exited) << out << run.standardError;
        EXPECT_EQ(1, run.exitStatus) << out;
        EXPECT_TRUE(EndsWith(out, kNoValidContext)) << out;
        EXPECT_EQ(1, CountOccurrences(out, kNoValidContext)) << out;
        // The screen manager had its configuration and window; nothing of the graphics stage ran.
        EXPECT_NE(std::string::npos, out.find("\nSelecting FBConfig\n")) << out;
        EXPECT_EQ(std::string::npos, out.find("Failed to initialize")) << out;
        EXPECT_EQ(std::string::npos, out.find("OPENGL LOG: Creating")) << out;
        EXPECT_EQ(std::string::npos, out.find("Default vsync count")) << out;
        EXPECT_FALSE(HasSanitizerReport(run.standardError)) << run.standardError;
    }
}

// A run's output holds no error: no line names an error, a failure or something unusable or
// invalid, and every log entry (each ends in its "(Filename: ...)" line) is one of the script's
// own Debug.Log lines, so that no engine error, warning or assertion was logged either. The one
// notice a machine without an X server gets at start-up, that text input has no input method, is
// a warning of the process entry and no error.
::testing::AssertionResult HasNoErrorLine(const std::string& output)
{
    const std::string noInputMethod = "XOpenIM failed - UTF input will misbehave!";
    const std::regex reported("\\b(Error|error|ERROR|Failed|failed|Unable|unable|Invalid|invalid|corrupted)\\b");
    const std::string scriptEntry = "(Filename: artifacts/generated/common/runtime/DebugBindings.gen Line: 31)";
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        if (line != noInputMethod && std::regex_search(line, reported))
            return ::testing::AssertionFailure() << "error line: " << line;
        if (line.rfind("(Filename:", 0) == 0 && line != scriptEntry)
            return ::testing::AssertionFailure() << "engine log entry: " << line;
    }
    return ::testing::AssertionSuccess();
}

// The sample as built plays a normal run, headless and in a window, without logging any error: the
// blit copy shaders and every hidden shader a frame asks for are in its built-in resources, and it
// asks for no screen selector, which it does not ship.
TEST(PlayerWindowRoad, ANormalRunOfTheSampleLogsNoError)
{
    XvfbServer& server = SharedXvfbEnvironment::Server();
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    const std::string config = MakeTemporaryFolderForTest();
    const ChildProcessResult headless = RunInChildProcess([&] {
        alarm(kPlayerAlarmSeconds);
        unsetenv("DISPLAY");
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ExecPlayer(ZANTH_PLAYER_PROGRAM_PATH, {"-batchmode", "-nographics"});
    });
    const ChildProcessResult windowed = RunSamplePlayerWindowed(server.Name(), MakeTemporaryFolderForTest(), {});
    for (const ChildProcessResult* run : {&headless, &windowed})
    {
        SCOPED_TRACE(run == &headless ? "headless" : "windowed");
        ASSERT_TRUE(run->exited) << run->standardOutput << run->standardError;
        EXPECT_EQ(0, run->exitStatus) << run->standardOutput;
        EXPECT_NE(std::string::npos, run->standardOutput.find("Sample game: OnApplicationQuit\n")) << run->standardOutput;
        EXPECT_TRUE(HasNoErrorLine(run->standardOutput)) << run->standardOutput;
        EXPECT_TRUE(HasNoErrorLine(run->standardError)) << run->standardError;
        EXPECT_FALSE(HasSanitizerReport(run->standardError)) << run->standardError;
    }
    EXPECT_NE(std::string::npos, windowed.standardOutput.find("Creating OpenGL 4.5 graphics device")) << windowed.standardOutput;
}

TEST(PlayerWindowRoad, AStoredResolutionTheWindowCannotTakeFallsBackTo1024By768Windowed)
{
    XvfbServer& server = SharedXvfbEnvironment::Server();
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    struct Case
    {
        int width, height, fullscreen;
    };
    const Case cases[] = {{0, 768, 0}, {-5, 600, 0}, {1280, 0, 1}};
    for (const Case& c : cases)
    {
        const std::string stored = std::to_string(c.width) + " x " + std::to_string(c.height);
        SCOPED_TRACE(stored + (c.fullscreen != 0 ? " fullscreen" : ""));
        const std::string config = MakeTemporaryFolderForTest();
        // The sample's company and product.
        const std::string prefsFolder = config + "/zanth3d/Zanth Samples/Sample";
        ASSERT_EQ(0, system(("mkdir -p '" + prefsFolder + "'").c_str()));
        {
            PrefsStore prefs;
            prefs.SetInt("Screenmanager Is Fullscreen mode", c.fullscreen);
            prefs.SetInt("Screenmanager Resolution Width", c.width);
            prefs.SetInt("Screenmanager Resolution Height", c.height);
            prefs.WriteFile((prefsFolder + "/prefs").c_str());
        }
        const ChildProcessResult run = RunSamplePlayerWindowed(server.Name(), config, kQuitAfterTheSettledFrames);
        const std::string& out = run.standardOutput;
        ASSERT_TRUE(run.exited) << out << run.standardError;
        EXPECT_EQ(0, run.exitStatus) << out;
        // The stored size is asked for and refused; the fallback follows at once.
        EXPECT_NE(std::string::npos, out.find("requesting resize " + stored + "\nrequesting resize 1024 x 768\n")) << out;
        EXPECT_NE(std::string::npos, out.find("resizing window to 1024 x 768\n")) << out;
        // The script's first look through the scene's camera: the cube's origin at the window's middle.
        EXPECT_NE(std::string::npos, out.find("Sample game: the origin is on screen at 512, 384, 5\n")) << out;
        EXPECT_EQ(std::string::npos, out.find("requesting fullscreen")) << out;
        EXPECT_EQ(std::string::npos, out.find("XError")) << out;
        EXPECT_NE(std::string::npos, out.find("Sample game: OnApplicationQuit")) << out;
        EXPECT_FALSE(HasSanitizerReport(run.standardError)) << run.standardError;
    }
}
} // namespace
