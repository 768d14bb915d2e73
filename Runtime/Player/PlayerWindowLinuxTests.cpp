// The player's window road under a private X server: the real player program starts windowed on
// the sample game, creates the OpenGL device from the game's graphics API list and presents frames
// (the swap counter preloaded into it counts its buffer swaps); it ends with status 0 through the
// close helper's request or the sample script's quit. The texture dump preloaded instead reads back
// what the player uploaded. Once more under a real window manager, on a server of its own:
// fullscreen, downscaled fullscreen and the manager's close. Last in the program's files: the X
// server support brings Xlib's macros.

#include "Runtime/Player/PlayerEntry.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Platform/Linux/PrefsStore.h"
#include "Runtime/Player/PlayerWindowLinux.h"
#include "Runtime/Player/Testing/PlayerRuns.h"
#include "Runtime/Player/Testing/SampleGameFolders.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Tools/SampleDataFolder/SampleDataFolder.h"
#include "Tools/ShaderWriter/SampleShaders.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/FreeUdpPort.h"

#include <gtest/gtest.h>

#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Testing/GLXTestWindow.h"
#include "Runtime/Input/X11Input.h"
#include "Runtime/Screen/Linux/ScreenManagerLinux.h"
#include "Runtime/Platform/Linux/X11/X11WindowServices.h"

#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
// A player that never ends must not outlive the test: an alarm counted from its start ends it. A
// machine several times oversubscribed plays the sample's few seconds, and ends it, in minutes; the
// bound stays well under the test program's own limit. Waits for a player's answer (frames, a line)
// end with it too.
constexpr unsigned kPlayerAlarmSeconds = 480;
constexpr int kPlayerAnswerTenths = kPlayerAlarmSeconds * 10;

// The frames a sample played without a picture swap draws before it quits: enough for a render
// thread's frames behind and the scene to settle. Its three seconds of frames would only draw the
// same picture again.
const int kSampleFramesWithoutPicture = 30;
const std::vector<std::string> kQuitAfterTheSettledFrames = playertest::SampleQuitsAfterFrames(kSampleFramesWithoutPicture);

// The sample game's data folder beside a program named "Game", with the scripting runtime linked in;
// graphicsJobs turns the player settings' graphics jobs on.
std::string MakeWindowedSampleGame(bool graphicsJobs = false)
{
    const std::string folder = MakeTemporaryFolderForTest();
    const std::string data = folder + "/Game_Data";
    ChildProcessResult written = RunInChildProcess([&] {
        execl(ZANTH_SAMPLE_DATA_FOLDER_PROGRAM_PATH, "sample-data-folder", data.c_str(),
              graphicsJobs ? "--graphics-jobs" : static_cast<char*>(nullptr), static_cast<char*>(nullptr));
        _exit(91);
    });
    if (!written.exited || written.exitStatus != 0)
        return std::string();
    if (symlink(ZANTH_MONO_TEST_DATA_FOLDER "/Managed", (data + "/Managed").c_str()) != 0 ||
        symlink(ZANTH_MONO_TEST_DATA_FOLDER "/Mono", (data + "/Mono").c_str()) != 0)
        return std::string();
    return folder;
}

// The sample game with graphics jobs on, running the sample's own scripts (its quit after three
// seconds), those beside the built player; empty when it cannot be made.
std::string MakeGraphicsJobsSampleGame()
{
    const std::string game = MakeWindowedSampleGame(true);
    if (game.empty())
        return game;
    const std::string player = ZANTH_PLAYER_PROGRAM_PATH;
    const std::string builtData = player.substr(0, player.rfind('/')) + "/ZanthPlayer_Data";
    for (const char* scripts : {"/Managed", "/Mono"})
    {
        const std::string link = game + "/Game_Data" + scripts;
        if (unlink(link.c_str()) != 0 || symlink((builtData + scripts).c_str(), link.c_str()) != 0)
            return std::string();
    }
    return game;
}
}

namespace
{
// The swaps the counter wrote so far; 0 before the first.
long SwapsSoFar(const std::string& file)
{
    const std::string text = ReadWholeFileForTest(file);
    return text.empty() ? 0 : atol(text.c_str());
}

// In the player's child process: the swap counter preloaded, counting into the file.
void PreloadSwapCounter(const std::string& swapsFile)
{
    setenv("LD_PRELOAD", ZANTH_SWAP_COUNTER_LIBRARY_PATH, 1);
    setenv("ZANTH_SWAP_COUNT_FILE", swapsFile.c_str(), 1);
    // The sanitizer runtime would refuse to follow the preloaded counter.
    const char* sanitizer = getenv("ASAN_OPTIONS");
    const std::string options = std::string(sanitizer != nullptr ? sanitizer : "") + ":verify_asan_link_order=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
}

// In the player's child process: becomes the player program, named `name` (its data folder is the
// one beside that name), logging to standard output, with the switches given.
[[noreturn]] void ExecPlayer(const std::string& name, const std::vector<std::string>& switches)
{
    std::vector<char*> arguments;
    arguments.push_back(const_cast<char*>(name.c_str()));
    arguments.push_back(const_cast<char*>("-logfile"));
    arguments.push_back(const_cast<char*>("-"));
    for (const std::string& s : switches)
        arguments.push_back(const_cast<char*>(s.c_str()));
    arguments.push_back(nullptr);
    execv(ZANTH_PLAYER_PROGRAM_PATH, arguments.data());
    _exit(91);
}
} // namespace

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
            for (int tenth = 0; tenth < kPlayerAnswerTenths && SwapsSoFar(swaps) < 3; ++tenth)
                usleep(100000);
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

namespace
{
std::vector<int> g_HeardDeviceEvents;
void HearDeviceEvent(int event)
{
    g_HeardDeviceEvents.push_back(event);
}
} // namespace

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

namespace
{
// Runs the player as built, the sample game beside it, windowed on the display given, with its
// preferences under the configuration folder and the extra environment variables given.
ChildProcessResult RunSamplePlayerWindowed(const std::string& display, const std::string& configFolder,
                                           const std::vector<std::string>& switches,
                                           const std::vector<std::pair<std::string, std::string>>& environment = {},
                                           const std::string& name = ZANTH_PLAYER_PROGRAM_PATH)
{
    return RunInChildProcess([&] {
        // A player that never ends would hold the test for good: the alarm ends it instead.
        alarm(kPlayerAlarmSeconds);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("XDG_CONFIG_HOME", configFolder.c_str(), 1);
        for (const auto& variable : environment)
            setenv(variable.first.c_str(), variable.second.c_str(), 1);
        ExecPlayer(name, switches);
    });
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

int CountOccurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// What the sanitizer flavour reports without ending the program (undefined behaviour) or before it
// aborts.
bool HasSanitizerReport(const std::string& errors)
{
    return errors.find("runtime error:") != std::string::npos || errors.find("Sanitizer") != std::string::npos;
}

const std::string kNoValidContext =
    "Failed to create valid graphics context: please ensure you meet the minimum requirements\n"
    "E.g. OpenGL core profile 3.2 or later for OpenGL Core renderer\n";
} // namespace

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

// Stored preferences with a side the window cannot take: the start falls back to 1024 x 768
// windowed, without an X error, and the game plays until its script quits.
namespace
{
// The Linux window services the player installs, and the passes the loop made through them.
const PlayerWindowFunctions* g_LinuxWindow = nullptr;
Display* g_CloseSender = nullptr;
int g_WindowPasses = 0;
int g_Drains = 0;
std::string g_WindowAnswers;

int CountWindowPass()
{
    const int answer = g_LinuxWindow->processWindowEvents();
    g_WindowAnswers += std::to_string(answer);
    // A loop that never hears of the request would run for good.
    if (++g_WindowPasses > 20)
    {
        printf("passes %s: no quit\n", g_WindowAnswers.c_str());
        fflush(stdout);
        _exit(3);
    }
    return answer;
}

// The first drain finds the close request that came after the pass's own check.
void SendCloseThenDrain()
{
    if (g_Drains++ == 0)
    {
        XEvent event;
        memset(&event, 0, sizeof(event));
        event.xclient.type = ClientMessage;
        event.xclient.window = GetScreenManagerLinux()->GetXWindow();
        event.xclient.message_type = XInternAtom(g_CloseSender, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(g_CloseSender, "WM_DELETE_WINDOW", False));
        XSendEvent(g_CloseSender, event.xclient.window, False, NoEventMask, &event);
        XSync(g_CloseSender, False);
        XSync(GetScreenManagerLinux()->GetXDisplay(), False);
    }
    g_LinuxWindow->pumpInput();
}

// The handshake's callbacks run once the loop took the quit; the engine clean-up after them needs
// an engine this process never started, so the report ends the process here.
void ReportQuitHandshake()
{
    printf("quit handshake after passes %s, drains %d\n", g_WindowAnswers.c_str(), g_Drains);
    fflush(stdout);
    _exit(0);
}
} // namespace

// The window pass takes one close request before the input drain runs; the window manager's close
// that arrives between the two is taken by the drain, which hands it on: the next pass answers quit,
// the quit handshake runs and the loop ends, as for a close the pass saw itself.
TEST(PlayerWindowRoad, ACloseRequestTheDrainTakesEndsTheLoopAtTheNextPass)
{
    XvfbServer& server = SharedXvfbEnvironment::Server();
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    const std::string display = server.Name();
    const std::string config = MakeTemporaryFolderForTest();
    const ChildProcessResult result = RunInChildProcess([&] {
        alarm(kPlayerAlarmSeconds);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        g_CloseSender = XOpenDisplay(display.c_str());
        Display* connection = XOpenDisplay(display.c_str());
        if (g_CloseSender == nullptr || connection == nullptr)
            _exit(4);
        {
            QuietConsole quiet;
            InitScreenManager();
            ScreenManagerLinux* screen = GetScreenManagerLinux();
            if (!screen->InitializeOnDisplay(connection, false, 400, 300, false, -1, -1, false) ||
                !screen->SetResolutionImmediate(400, 300, false, 0))
                _exit(5);
            InitLinuxInput();
            InitXInput();
        }
        InstallLinuxPlayerWindow();
        g_LinuxWindow = GetPlayerWindowFunctions();
        PlayerWindowFunctions counted = *g_LinuxWindow;
        counted.processWindowEvents = &CountWindowPass;
        counted.pumpInput = &SendCloseThenDrain;
        SetPlayerWindowFunctions(&counted);
        GetEngineCallbackLists().applicationQuit.Register(&ReportQuitHandshake);
        RunPlayerMainLoop(false);
        printf("the loop ended without the handshake\n");
    });
    ASSERT_TRUE(result.exited) << result.standardOutput << result.standardError;
    EXPECT_EQ(0, result.exitStatus) << result.standardOutput << result.standardError;
    // Pass 1 runs the frame whose drain takes the request; pass 2 answers quit.
    EXPECT_EQ("quit handshake after passes 02, drains 1\n", result.standardOutput) << result.standardError;
}

namespace
{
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
} // namespace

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

namespace
{
// The centre of the checker's white square (4, 4) on the cube's front face, uv (0.5625, 0.5625), in
// the 1024 x 768 window from its lower left: the face, 4.5 units before the camera under a 60 degree
// field of view, spans 147.8 pixels per unit about the window's centre.
const char* const kLitSquareProbe = "521,393";
// Frames the game draws past a picture swap, for a render thread a frame or two behind.
const int kFramesPastPicture = 5;

// The frames a pixel counter wrote, one line each after the frame's number: the five pixels' colours
// (empty for a line without them).
std::vector<std::string> FramesOf(const std::string& pixels)
{
    std::vector<std::string> frames;
    std::istringstream lines(pixels);
    std::string line;
    while (std::getline(lines, line))
    {
        const size_t space = line.find(' ');
        frames.push_back(space == std::string::npos ? std::string() : line.substr(space + 1));
    }
    return frames;
}

// The five pixels of the last frame the counter read (empty before any).
std::string LastFrameOf(const std::string& pixels)
{
    const std::vector<std::string> frames = FramesOf(pixels);
    return frames.empty() ? std::string() : frames.back();
}

std::string LastFrame(const std::string& pixelsFile)
{
    return LastFrameOf(ReadWholeFileForTest(pixelsFile));
}

// A frame line's five pixels: the white square's centre the orange tint (1, 0.5, 0.25) lit by the sun
// at N·L 0.5 and the scene's flat ambient 0.25, (191, 96, 48) within 1, and the four corners the
// background colour.
bool IsSquareFrameOf(const std::string& pixels, const std::string& cleared, unsigned red, unsigned green, unsigned blue)
{
    unsigned r = 0;
    unsigned g = 0;
    unsigned b = 0;
    unsigned a = 0;
    int used = 0;
    if (sscanf(pixels.c_str(), "%u,%u,%u,%u%n", &r, &g, &b, &a, &used) != 4)
        return false;
    const auto near = [](unsigned value, unsigned expected) { return value + 1 >= expected && value <= expected + 1; };
    if (!near(r, red) || !near(g, green) || !near(b, blue))
        return false;
    return pixels.substr(static_cast<size_t>(used)) == " " + cleared + " " + cleared + " " + cleared + " " + cleared;
}

bool IsLitSquareFrame(const std::string& pixels, const std::string& cleared)
{
    return IsSquareFrameOf(pixels, cleared, 191, 96, 48);
}

// The white square (4, 4) of the cube turned -30 degrees about y (its front face edge-on to the
// sun): the face's centre moves to (0.25, 0, -0.433) and the square's centre, (0.304, 0.0625,
// -0.402), lies 4.598 units before the camera, 44 pixels right of the window's centre.
const char* const kTurnedSquareProbe = "556,393";

// Without the sun's share only the ambient 0.25 of the orange tint remains: (64, 32, 16) within 1.
bool IsAmbientOnlySquareFrame(const std::string& pixels, const std::string& cleared)
{
    return IsSquareFrameOf(pixels, cleared, 64, 32, 16);
}

// A private server of a desktop's size with a real window manager (openbox) on it: fullscreen
// requests, size changes and close requests go the way a desktop takes them.
class PlayerUnderAWindowManager : public testing::Test
{
protected:
    // A private server with the window manager on it.
    struct Desktop
    {
        std::unique_ptr<XvfbServer> server;
        std::unique_ptr<WindowManagerProcess> manager;
    };

    // A player started on a desktop, its output, errors and swap count going to files of its own.
    struct Playing
    {
        pid_t pid = -1;
        std::string output;
        std::string errors;
        std::string swaps;
        std::string pixels;
        std::string picture;
        // Each frame's draws, as the swap counter writes them.
        std::string draws;
        // Each swap's time.
        std::string times;
        // The texture dump's file, for a player started with textures to dump.
        std::string textures;
    };

    struct Run
    {
        bool exited = false;
        int status = -1;
        std::string output;
        std::string errors;
        long swaps = 0;
    };

    void SetUp() override
    {
        if (access("/usr/bin/Xvfb", X_OK) != 0)
            GTEST_SKIP() << kXvfbMissingMessage;
        if (access("/usr/bin/openbox", X_OK) != 0)
            GTEST_SKIP() << kWindowManagerMissingMessage;
        ASSERT_TRUE(AddDesktop());
    }

    void TearDown() override { m_Desktops.clear(); }

    // One more desktop; false when its server or manager did not come up.
    bool AddDesktop()
    {
        Desktop desktop;
        desktop.server = std::make_unique<XvfbServer>();
        if (!desktop.server->Available())
            return false;
        MakeFirstOutputPrimary(*desktop.server);
        desktop.manager = std::make_unique<WindowManagerProcess>(*desktop.server);
        if (!desktop.manager->Running())
            return false;
        m_Desktops.push_back(std::move(desktop));
        return true;
    }

    const XvfbServer& Server(size_t desktop = 0) const { return *m_Desktops[desktop].server; }

    // Starts the sample game as built (or the one named, its data folder beside the name) on the
    // desktop, with the switches given; with a picture swap the whole window about to be shown at
    // that swap goes into the playing's picture file, and the game stays open past that swap however
    // slowly a loaded machine draws.
    Playing StartSample(const std::vector<std::string>& givenSwitches, size_t desktop = 0,
                        const std::string& name = ZANTH_PLAYER_PROGRAM_PATH, const char* probe = kLitSquareProbe,
                        int pictureSwap = 0, const char* textureDumpNames = nullptr)
    {
        const std::string config = MakeTemporaryFolderForTest();
        Playing playing;
        if (textureDumpNames != nullptr)
            playing.textures = config + "/textures.txt";
        const std::string preloads = std::string(ZANTH_SWAP_COUNTER_LIBRARY_PATH) + ":" + ZANTH_TEXTURE_DUMP_LIBRARY_PATH;
        playing.output = config + "/player-output.txt";
        playing.errors = config + "/player-errors.txt";
        playing.swaps = config + "/swaps.txt";
        playing.pixels = config + "/pixels.txt";
        playing.picture = config + "/picture.png";
        playing.draws = config + "/draws.txt";
        playing.times = config + "/times.txt";
        const std::string pictureSwapText = std::to_string(pictureSwap);
        std::vector<std::string> switches = givenSwitches;
        const bool framesGiven = std::find(switches.begin(), switches.end(), "-sampleFramesBeforeQuit") != switches.end();
        const int quitFrame = pictureSwap > 0 ? pictureSwap + kFramesPastPicture : framesGiven ? 0 : m_SampleFrames;
        if (quitFrame > 0)
        {
            const std::vector<std::string> quit = playertest::SampleQuitsAfterFrames(quitFrame);
            switches.insert(switches.end(), quit.begin(), quit.end());
        }
        const std::string display = Server(desktop).Name();
        playing.pid = fork();
        if (playing.pid == 0)
        {
            // A player that never ends must not outlive the test.
            alarm(kPlayerAlarmSeconds);
            setenv("DISPLAY", display.c_str(), 1);
            setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            PreloadSwapCounter(playing.swaps);
            if (textureDumpNames != nullptr)
            {
                // Both tools pass every call they stand in front of on to the next library.
                setenv("LD_PRELOAD", preloads.c_str(), 1);
                setenv("ZANTH_TEXTURE_DUMP_FILE", playing.textures.c_str(), 1);
                setenv("ZANTH_TEXTURE_DUMP_NAMES", textureDumpNames, 1);
            }
            setenv("ZANTH_SWAP_PIXELS_FILE", playing.pixels.c_str(), 1);
            setenv("ZANTH_SWAP_CENTRE_PROBE", probe, 1);
            setenv("ZANTH_SWAP_DRAWS_FILE", playing.draws.c_str(), 1);
            setenv("ZANTH_SWAP_TIMES_FILE", playing.times.c_str(), 1);
            if (pictureSwap > 0)
            {
                setenv("ZANTH_SWAP_PNG_FILE", playing.picture.c_str(), 1);
                setenv("ZANTH_SWAP_PNG_SWAP", pictureSwapText.c_str(), 1);
            }
            const int outputFile = open(playing.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int errorFile = open(playing.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(outputFile, STDOUT_FILENO);
            dup2(errorFile, STDERR_FILENO);
            ExecPlayer(name, switches);
        }
        return playing;
    }

    // Each run's game (the built sample or the one named) in its device mode, each on a desktop of its
    // own, and the whole window of its tenth frame; every player must end cleanly with a 1024 x 768
    // picture (failures are fatal to the caller, who checks with ASSERT_NO_FATAL_FAILURE).
    template<class Picture, class Runs>
    void PlayTenthFrames(const Runs& runs, std::vector<Picture>& pictures)
    {
        std::vector<Playing> players;
        for (size_t i = 0; i < std::size(runs); ++i)
        {
            ASSERT_TRUE(i == 0 || AddDesktop());
            players.push_back(StartSample({runs[i].threading}, i, runs[i].name, kLitSquareProbe, 10));
        }
        pictures.assign(players.size(), Picture());
        for (size_t i = 0; i < players.size(); ++i)
        {
            SCOPED_TRACE(std::string(runs[i].threading) + " " + runs[i].name);
            ASSERT_NO_FATAL_FAILURE(FinishWithPicture(players[i], pictures[i]));
        }
    }

    // One player per device mode, each on a desktop of its own (added as needed), the mode switch
    // first and the switches given after it; fewer players than modes when a desktop did not come up.
    template<size_t ModeCount>
    std::vector<Playing> StartInEachMode(const char* const (&modes)[ModeCount], const std::vector<std::string>& switches = {},
                                         const std::string& name = ZANTH_PLAYER_PROGRAM_PATH,
                                         const char* probe = kLitSquareProbe, int pictureSwap = 0)
    {
        std::vector<Playing> players;
        for (const char* mode : modes)
        {
            const size_t desktop = players.size();
            if (desktop >= m_Desktops.size() && !AddDesktop())
                break;
            std::vector<std::string> all = {mode};
            all.insert(all.end(), switches.begin(), switches.end());
            players.push_back(StartSample(all, desktop, name, probe, pictureSwap));
        }
        return players;
    }

    // One player for each mode (its threading switch and its game, `name`), each on a desktop of its
    // own (added as needed), reading the probes given at every swap; fewer players than modes when a
    // desktop did not come up.
    template<class Mode, size_t ModeCount>
    std::vector<Playing> StartEachModeOnItsDesktop(const Mode (&modes)[ModeCount], const std::string& probes)
    {
        std::vector<Playing> players;
        for (size_t i = 0; i < ModeCount; ++i)
        {
            if (i >= m_Desktops.size() && !AddDesktop())
                break;
            players.push_back(StartSample({modes[i].threading}, i, modes[i].name, probes.c_str()));
        }
        return players;
    }

    // Once the player has presented its first frames (at most the players' alarm).
    static void WaitForFrames(const Playing& playing) { WaitForSwaps(playing, 3); }

    // Once the player has presented `count` frames more than it had when asked (at most the players'
    // alarm), so that whole frames have begun after whatever the test just sent the server; false
    // when they never came.
    static bool WaitForMoreFrames(const Playing& playing, long count)
    {
        // The counter rewrites its file after every swap: a read between the file's truncation
        // and the new count sees it empty, so an empty read of a player that has presented is
        // taken again, for as long as a player descheduled between the two may take.
        long swaps = SwapsSoFar(playing.swaps);
        for (int attempt = 0; attempt < kPlayerAnswerTenths * 100 && swaps == 0; ++attempt)
        {
            usleep(1000);
            swaps = SwapsSoFar(playing.swaps);
        }
        return WaitForSwaps(playing, swaps + count);
    }

    // Moves the server's pointer to (x, y) of the screen and waits until a few whole frames have seen
    // it there; false when they never came.
    static bool MovePointerForFrames(Display* display, const Playing& playing, int x, int y)
    {
        XWarpPointer(display, 0, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
        XSync(display, False);
        return WaitForMoreFrames(playing, 3);
    }

    // Whether the counter has said `swaps` (at most the players' alarm); a read that falls on its
    // rewrite reads as too few and is only taken again.
    static bool WaitForSwaps(const Playing& playing, long swaps)
    {
        for (int tenth = 0; tenth < kPlayerAnswerTenths; ++tenth)
        {
            if (SwapsSoFar(playing.swaps) >= swaps)
                return true;
            usleep(100000);
        }
        return false;
    }

    // The sample game with the device direct and on a render thread, each on a desktop of its own,
    // played side by side to the tenth frame's picture; the finished runs in that order. Empty when
    // the second desktop could not be added.
    struct ModeRun
    {
        const char* mode;
        Run run;
        std::string picture;
    };
    std::vector<ModeRun> PlayTheSampleDirectAndOnARenderThread(const std::vector<std::string>& switches = {})
    {
        const char* const modes[] = {"-force-gfx-direct", "-force-gfx-mt"};
        std::vector<Playing> players;
        for (size_t i = 0; i < std::size(modes); ++i)
        {
            if (i > 0 && !AddDesktop())
                return {};
            std::vector<std::string> all = {modes[i]};
            all.insert(all.end(), switches.begin(), switches.end());
            players.push_back(StartSample(all, i, ZANTH_PLAYER_PROGRAM_PATH, kLitSquareProbe, 10));
        }
        std::vector<ModeRun> runs;
        for (size_t i = 0; i < players.size(); ++i)
            runs.push_back({modes[i], Finish(players[i]), players[i].picture});
        return runs;
    }

    // Waits for the end of a player that took a picture and loads it: fatal unless the player ended
    // cleanly and left a picture of the whole 1024 x 768 window. (A template: the picture type is
    // declared after the fixture.)
    template <typename Picture>
    static void FinishWithPicture(const Playing& playing, Picture& picture)
    {
        const Run run = Finish(playing);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        ASSERT_TRUE(picture.Load(playing.picture)) << run.output;
        ASSERT_EQ(1024u, picture.width);
        ASSERT_EQ(768u, picture.height);
    }

    // Waits for the player's end.
    static Run Finish(const Playing& playing)
    {
        Run run;
        int status = 0;
        if (playing.pid <= 0 || waitpid(playing.pid, &status, 0) != playing.pid)
            return run;
        run.exited = WIFEXITED(status);
        run.status = run.exited ? WEXITSTATUS(status) : -1;
        run.output = ReadWholeFileForTest(playing.output);
        run.errors = ReadWholeFileForTest(playing.errors);
        // A player ended from outside leaves no line of its own: say what ended it.
        if (WIFSIGNALED(status))
            run.errors += "\n(the player was ended by signal " + std::to_string(WTERMSIG(status)) + ")\n";
        run.swaps = SwapsSoFar(playing.swaps);
        return run;
    }

    std::vector<Desktop> m_Desktops;
    // The frames a sample played without a picture swap draws before it quits; 0 keeps its three
    // seconds, for a test of what the clock drives.
    int m_SampleFrames = kSampleFramesWithoutPicture;
};

// The lines must all come, in this order.
::testing::AssertionResult HasLinesInOrder(const std::string& output, const std::vector<std::string>& lines)
{
    const std::string text = "\n" + output;
    size_t at = 0;
    for (const std::string& line : lines)
    {
        const size_t found = text.find("\n" + line + "\n", at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "\"" << line << "\" missing or out of order";
        at = found + 1;
    }
    return ::testing::AssertionSuccess();
}

// Fullscreen below the desktop's size: the manager makes the window fill the desktop, the game draws
// into the downscaled viewport and presents it scaled up; its script goes back to windowed, which
// releases the viewport and gives the real back buffer back, and the player ends with 0, the device
// direct, behind the client without a thread and on a render thread of its own.
TEST_F(PlayerUnderAWindowManager, DownscaledFullscreenPresentsGoesWindowedFromTheScriptAndEndsWithZero)
{
    // The three at once, each on a desktop of its own.
    const char* const threadings[] = {"-force-gfx-direct", "-force-gfx-st", "-force-gfx-mt"};
    std::vector<Playing> players;
    for (size_t i = 0; i < std::size(threadings); ++i)
    {
        ASSERT_TRUE(i == 0 || AddDesktop());
        players.push_back(StartSample({"-screen-fullscreen", "1", "-screen-width", "1280", "-screen-height", "720",
                                       "-sampleGoWindowed", threadings[i]},
                                      i));
    }
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(threadings[i]);
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_TRUE(HasLinesInOrder(run.output, {"Desktop is 1920 x 1080 @ 60 Hz", "Changing real window size to 1920 x 1080",
                                                 "Setting up downscaled viewport at 1280 x 720",
                                                 "Sample game: going windowed from fullscreen 1280 x 720",
                                                 "requesting resize 1280 x 720", "resizing window to 1280 x 720",
                                                 "Sample game: OnApplicationQuit"}))
            << run.output;
        EXPECT_GE(run.swaps, 10) << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("XError")) << run.output;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
    }
}

namespace
{
// A picture the swap counter saved: RGBA rows, the lowest first, as GL reads them.
struct WindowPicture
{
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint8_t> rgba;

    bool Load(const std::string& path)
    {
        const std::string bytes = ReadWholeFileForTest(path);
        if (bytes.empty())
            return false;
        PNGDecoder decoder;
        decoder.SetSourceMemory(bytes.data(), static_cast<uint32_t>(bytes.size()));
        if (decoder.IsFailed())
            return false;
        width = decoder.GetWidth();
        height = decoder.GetHeight();
        rgba.resize(static_cast<size_t>(width) * height * 4);
        decoder.Decode(rgba.data(), static_cast<int>(width * 4), true, 4);
        return !decoder.IsFailed();
    }

    std::string At(int x, int y) const
    {
        if (x < 0 || y < 0 || static_cast<unsigned>(x) >= width || static_cast<unsigned>(y) >= height)
            return "outside";
        const uint8_t* pixel = rgba.data() + (static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4;
        return std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) + "," + std::to_string(pixel[2]);
    }
};

// Where two pictures of one size first differ, for a failure's message.
std::string FirstDifference(const WindowPicture& a, const WindowPicture& b)
{
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size())
        return " (sizes differ)";
    size_t count = 0, first = a.rgba.size();
    for (size_t k = 0; k < a.rgba.size(); k += 4)
        if (std::memcmp(&a.rgba[k], &b.rgba[k], 4) != 0)
        {
            first = std::min(first, k);
            ++count;
        }
    if (count == 0)
        return "";
    const size_t pixel = first / 4;
    char text[160];
    std::snprintf(text, sizeof(text), " (%zu pixels, the first at %zu,%zu: %u,%u,%u against %u,%u,%u)", count,
                  pixel % a.width, pixel / a.width, a.rgba[first], a.rgba[first + 1], a.rgba[first + 2], b.rgba[first],
                  b.rgba[first + 1], b.rgba[first + 2]);
    return text;
}

// Whether a pixel text "r,g,b" lies within 2 of the colour.
bool IsNearColour(const std::string& pixel, unsigned red, unsigned green, unsigned blue)
{
    unsigned r = 0;
    unsigned g = 0;
    unsigned b = 0;
    if (sscanf(pixel.c_str(), "%u,%u,%u", &r, &g, &b) != 3)
        return false;
    const auto near = [](unsigned value, unsigned expected) { return value + 2 >= expected && value <= expected + 2; };
    return near(r, red) && near(g, green) && near(b, blue);
}

// Where the centre of the checker's square (column, row) on the cube's front face lands on a real
// window the game's logical picture is scaled onto: the face, 4.5 units before the camera under a 60
// degree vertical field of view, spans (logical height / 2) / tan(30 degrees) / 4.5 logical pixels
// per unit about the logical centre, each square an eighth of a unit (texture columns rightwards,
// rows upwards); the present stretches the picture by real / logical on each axis. Pixels from the
// lower left.
void SquareCentreOnWindow(int column, int row, int logicalWidth, int logicalHeight, int realWidth, int realHeight,
                          int& x, int& y)
{
    const double perUnit = logicalHeight / 2.0 / std::tan(30.0 * 3.14159265358979 / 180.0) / 4.5;
    const double logicalX = logicalWidth / 2.0 + perUnit * ((column + 0.5) / 8.0 - 0.5);
    const double logicalY = logicalHeight / 2.0 + perUnit * ((row + 0.5) / 8.0 - 0.5);
    x = static_cast<int>(std::floor(logicalX * realWidth / logicalWidth));
    y = static_cast<int>(std::floor(logicalY * realHeight / logicalHeight));
}
} // namespace

// Fullscreen below the desktop's size, read in the window's own pixels: the manager makes the
// window fill the 1920 x 1080 desktop and the game's picture, drawn at the smaller logical size,
// covers all of it. The checker's white square (4, 4) lit (191, 96, 48) and its dark neighbours
// (3, 4) and (4, 3), the texel 128 of 255 under the same light (96, 48, 24), sit where the stretch
// puts them, and beside the face and in the four corners the camera's background (51, 102, 153) is
// seen, at 1024 x 640 and at 800 x 600, with the device direct and on a render thread of its own.
TEST_F(PlayerUnderAWindowManager, DownscaledFullscreenScalesTheWholePictureOntoTheWholeWindow)
{
    struct Case
    {
        int width;
        int height;
        const char* threading;
    };
    const Case cases[] = {{1024, 640, "-force-gfx-direct"},
                          {1024, 640, "-force-gfx-mt"},
                          {800, 600, "-force-gfx-direct"},
                          {800, 600, "-force-gfx-mt"}};
    std::vector<Playing> players;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        ASSERT_TRUE(i == 0 || AddDesktop());
        players.push_back(StartSample({"-screen-fullscreen", "1", "-screen-width", std::to_string(cases[i].width),
                                       "-screen-height", std::to_string(cases[i].height), cases[i].threading},
                                      i, ZANTH_PLAYER_PROGRAM_PATH, kLitSquareProbe, 10));
    }
    const int realWidth = 1920;
    const int realHeight = 1080;
    for (size_t i = 0; i < players.size(); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " " + c.threading);
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_TRUE(HasLinesInOrder(run.output, {"Setting up downscaled viewport at " + std::to_string(c.width) + " x " +
                                                 std::to_string(c.height)}))
            << run.output;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        WindowPicture picture;
        ASSERT_TRUE(picture.Load(players[i].picture)) << run.output;
        ASSERT_EQ(static_cast<unsigned>(realWidth), picture.width);
        ASSERT_EQ(static_cast<unsigned>(realHeight), picture.height);
        struct Probe
        {
            const char* what;
            int column;
            int row;
            unsigned red, green, blue;
        };
        const Probe probes[] = {{"white square (4, 4)", 4, 4, 191, 96, 48},
                                {"dark square (3, 4)", 3, 4, 96, 48, 24},
                                {"dark square (4, 3)", 4, 3, 96, 48, 24},
                                {"white square (0, 0)", 0, 0, 191, 96, 48},
                                {"dark square (7, 0)", 7, 0, 96, 48, 24},
                                {"beside the face, right", 11, 4, 51, 102, 153},
                                {"above the face", 4, 11, 51, 102, 153}};
        for (const Probe& probe : probes)
        {
            int x = 0;
            int y = 0;
            SquareCentreOnWindow(probe.column, probe.row, c.width, c.height, realWidth, realHeight, x, y);
            EXPECT_TRUE(IsNearColour(picture.At(x, y), probe.red, probe.green, probe.blue))
                << probe.what << " at " << x << "," << y << ": " << picture.At(x, y);
        }
        for (const auto& corner : {std::pair<int, int>{0, 0}, {realWidth - 1, 0}, {0, realHeight - 1},
                                   {realWidth - 1, realHeight - 1}})
            EXPECT_EQ("51,102,153", picture.At(corner.first, corner.second)) << corner.first << "," << corner.second;
    }
}

// Fullscreen at the desktop's size: no downscaled viewport, frames presented, and the script's quit
// ends the player through its OnApplicationQuit.
TEST_F(PlayerUnderAWindowManager, NativeFullscreenPlaysUntilTheScriptQuits)
{
    const Run run = Finish(StartSample({"-screen-fullscreen", "1", "-screen-width", "1920", "-screen-height", "1080"}));
    ASSERT_TRUE(run.exited) << run.output << run.errors;
    EXPECT_EQ(0, run.status) << run.output << run.errors;
    EXPECT_TRUE(HasLinesInOrder(run.output, {"Desktop is 1920 x 1080 @ 60 Hz", "Sample game: quitting",
                                             "Sample game: OnApplicationQuit"}))
        << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Setting up downscaled viewport")) << run.output;
    EXPECT_GE(run.swaps, 10) << run.output;
    EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
}

// The sample scene's main camera clears the window with its background colour (0.2, 0.4, 0.6, 1) and
// draws the cube's front face lit by the sun at N·L 0.5 and the flat ambient: the centre of the
// checker's white square (4, 4) reads the orange tint at three quarters, the four corners the
// background, from a few frames after the
// scene is loaded to the last, with the device direct, behind the client without a thread, on a
// render thread of its own, and with graphics jobs drawing on the workers; all give the same bytes.
TEST_F(PlayerUnderAWindowManager, TheSampleCameraDrawsTheLitCubeFaceOnItsBackgroundColour)
{
    const std::string jobsGame = MakeGraphicsJobsSampleGame();
    ASSERT_FALSE(jobsGame.empty());
    struct Case
    {
        const char* what;
        const char* threading;
        std::string name;
    };
    const Case cases[] = {
        {"direct", "-force-gfx-direct", ZANTH_PLAYER_PROGRAM_PATH},
        {"client without a thread", "-force-gfx-st", ZANTH_PLAYER_PROGRAM_PATH},
        {"render thread", "-force-gfx-mt", ZANTH_PLAYER_PROGRAM_PATH},
        {"render thread, graphics jobs", "-force-gfx-mt", jobsGame + "/Game"},
    };
    std::vector<Playing> players;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        ASSERT_TRUE(i == 0 || AddDesktop());
        players.push_back(StartSample({cases[i].threading}, i, cases[i].name));
    }
    const std::string cleared = "51,102,153,255";
    std::vector<std::string> lastLines;
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(cases[i].what);
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        std::istringstream lines(ReadWholeFileForTest(players[i].pixels));
        std::string line;
        std::string last;
        int litFrames = 0;
        while (std::getline(lines, line))
        {
            const size_t space = line.find(' ');
            last = space == std::string::npos ? std::string() : line.substr(space + 1);
            litFrames += IsLitSquareFrame(last, cleared) ? 1 : 0;
        }
        EXPECT_GE(litFrames, 3) << ReadWholeFileForTest(players[i].pixels);
        EXPECT_TRUE(IsLitSquareFrame(last, cleared)) << last;
        lastLines.push_back(last);
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
    }
    for (size_t i = 1; i < lastLines.size(); ++i)
        EXPECT_EQ(lastLines[0], lastLines[i]) << cases[i].what;
}

// Two sample players on 127.0.0.1: the server serves the cube's network view (scene id 1, observing
// its transform) and moves the cube 10 units along +x two seconds in; the client sees it arrive
// there and its picture's centre, where the cube stood, then shows the background as the corners do.
TEST_F(PlayerUnderAWindowManager, TheNetworkedSampleCubeMovesOnTheClientWhenTheServerMovesIt)
{
    const std::string port = std::to_string(FreeUdpPortForTest());
    ASSERT_TRUE(AddDesktop());
    const Playing server = StartSample({"-sampleNetServer", port}, 0);
    const Playing client = StartSample({"-sampleNetClient", port}, 1, ZANTH_PLAYER_PROGRAM_PATH, "512,384");
    const Run clientRun = Finish(client);
    const Run serverRun = Finish(server);
    ASSERT_TRUE(clientRun.exited) << clientRun.output << clientRun.errors;
    ASSERT_TRUE(serverRun.exited) << serverRun.output << serverRun.errors;
    EXPECT_EQ(0, clientRun.status) << clientRun.output;
    EXPECT_EQ(0, serverRun.status) << serverRun.output;
    EXPECT_NE(std::string::npos, serverRun.output.find("Sample game: moved the networked cube to 10\n")) << serverRun.output;
    EXPECT_NE(std::string::npos, serverRun.output.find("Sample game: player 1 joined\n")) << serverRun.output;
    EXPECT_NE(std::string::npos, clientRun.output.find("Sample game: connected to the server\n")) << clientRun.output;
    EXPECT_NE(std::string::npos, clientRun.output.find("Sample game: networked cube at 10\n")) << clientRun.output;
    const std::string cleared = "51,102,153,255";
    EXPECT_EQ(cleared + " " + cleared + " " + cleared + " " + cleared + " " + cleared, LastFrame(client.pixels));
    EXPECT_FALSE(HasSanitizerReport(clientRun.errors)) << clientRun.errors;
    EXPECT_FALSE(HasSanitizerReport(serverRun.errors)) << serverRun.errors;
}

// With -sampleScriptDrawnCube the game's script switches the cube's renderer off and queues its mesh
// and material with Graphics.DrawMesh in every Update: the frame is the sample frame, the white
// square lit (191, 96, 48) within 1 on the background, directly and on a render thread of its own.
TEST_F(PlayerUnderAWindowManager, ACubeDrawnFromTheScriptsUpdateGivesTheSampleFrame)
{
    const char* const threadings[] = {"-force-gfx-direct", "-force-gfx-mt"};
    const std::vector<Playing> players = StartInEachMode(threadings, {"-sampleScriptDrawnCube"});
    ASSERT_EQ(std::size(threadings), players.size());
    const std::string cleared = "51,102,153,255";
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(threadings[i]);
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_NE(std::string::npos, run.output.find("Sample game: the script draws the cube")) << run.output;
        std::istringstream lines(ReadWholeFileForTest(players[i].pixels));
        std::string line;
        std::string last;
        int litFrames = 0;
        while (std::getline(lines, line))
        {
            const size_t space = line.find(' ');
            last = space == std::string::npos ? std::string() : line.substr(space + 1);
            litFrames += IsLitSquareFrame(last, cleared) ? 1 : 0;
        }
        EXPECT_GE(litFrames, 3) << ReadWholeFileForTest(players[i].pixels);
        EXPECT_TRUE(IsLitSquareFrame(last, cleared)) << last;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
    }
}

// "AnimatedRig"'s Animator lifts "AnimatedCube" from (-1.75, -1, 0) to (-1.75, 1, 0) over its first
// two seconds. Its front face's centre at the end, (-1.75, 1, -0.25), lies 4.75 units before the
// camera (60 degrees of view, 1024 x 768: 384 / tan 30 / 4.75 = 140.0 pixels per unit), at (267, 524)
// from the bottom left. The first frame shows the background there, the cube still at the bottom;
// the last frame the cube's lit face, the orange tint (red over green over blue), with the device
// direct and on a render thread of its own.
TEST_F(PlayerUnderAWindowManager, TheAnimatedCubeRisesFromTheBackgroundIntoItsEndPlace)
{
    // What is read here is driven by the clock: the sample plays its three seconds.
    m_SampleFrames = 0;
    const double perUnit = 384.0 / std::tan(30.0 * 3.14159265358979 / 180.0) / 4.75;
    const long x = std::lround(512.0 + kAnimatedCubeEnd[0] * perUnit);
    const long y = std::lround(384.0 + kAnimatedCubeEnd[1] * perUnit);
    ASSERT_EQ(267, x);
    ASSERT_EQ(524, y);
    const std::string probe = std::to_string(x) + "," + std::to_string(y);
    const char* const threadings[] = {"-force-gfx-direct", "-force-gfx-mt"};
    const std::vector<Playing> players = StartInEachMode(threadings, {}, ZANTH_PLAYER_PROGRAM_PATH, probe.c_str());
    ASSERT_EQ(std::size(threadings), players.size());
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(threadings[i]);
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        const std::vector<std::string> frames = FramesOf(ReadWholeFileForTest(players[i].pixels));
        ASSERT_GE(frames.size(), 2u);
        EXPECT_EQ(0u, frames.front().rfind("51,102,153,255", 0)) << frames.front();
        unsigned r = 0, g = 0, b = 0;
        ASSERT_EQ(3, sscanf(frames.back().c_str(), "%u,%u,%u", &r, &g, &b)) << frames.back();
        EXPECT_TRUE(r > g && g > b && r >= 64) << frames.back();
        EXPECT_NE(std::string::npos, run.output.find("Sample game: animated cube at y 1.00")) << run.output;
    }
}

// A loaded machine's first frames can each take longer than the game clock's longest step (a third of
// a second), so game time falls behind real time: with its first four swaps held 1.5 s (6 s of real
// time, 1.3 s of game time), the sample still quits only once its three seconds of game time have
// passed, with the animated cube at the end of its two-second rise.
TEST_F(PlayerUnderAWindowManager, TheAnimatedCubeEndsItsRiseWhenTheFirstFramesComeSlowly)
{
    // What is read here is driven by the clock: the sample plays its three seconds.
    m_SampleFrames = 0;
    setenv("ZANTH_SWAP_DELAY_MS", "1500", 1);
    setenv("ZANTH_SWAP_DELAYED_SWAPS", "4", 1);
    Playing player = StartSample({"-force-gfx-direct"});
    unsetenv("ZANTH_SWAP_DELAY_MS");
    unsetenv("ZANTH_SWAP_DELAYED_SWAPS");
    const Run run = Finish(player);
    ASSERT_TRUE(run.exited) << run.output << run.errors;
    EXPECT_EQ(0, run.status) << run.output << run.errors;
    EXPECT_NE(std::string::npos, run.output.find("Sample game: animated cube at y 1.00")) << run.output;
}

// A loaded machine can spend the sample's three seconds before it shows a frame. With its first
// picture held 3 s (the swap counter's wait before passing the first swap on), the three seconds
// count from that picture: the frames show the scene (the lit square) from the first on, and the
// last comes at least 2.9 s after the first, the swaps' own times. Counted from the script's start
// they would all but be spent by the first picture, and the game clock, which takes at most a third
// of a second from a slow frame, would hold the quit only 2.7 s more. With the device direct and on
// a render thread of its own.
TEST_F(PlayerUnderAWindowManager, TheSamplesThreeSecondsCountFromItsFirstFrameShown)
{
    // What is read here is driven by the clock: the sample plays its three seconds.
    m_SampleFrames = 0;
    setenv("ZANTH_SWAP_FIRST_PICTURE_DELAY_MS", "3000", 1);
    const char* const threadings[] = {"-force-gfx-direct", "-force-gfx-mt"};
    const std::vector<Playing> players = StartInEachMode(threadings);
    unsetenv("ZANTH_SWAP_FIRST_PICTURE_DELAY_MS");
    ASSERT_EQ(std::size(threadings), players.size());
    const std::string cleared = "51,102,153,255";
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(threadings[i]);
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_NE(std::string::npos, run.output.find("Sample game: quitting")) << run.output;
        const std::vector<std::string> frames = FramesOf(ReadWholeFileForTest(players[i].pixels));
        ASSERT_FALSE(frames.empty());
        EXPECT_TRUE(IsLitSquareFrame(frames.front(), cleared)) << frames.front();
        std::map<long, double> times;
        std::istringstream lines(ReadWholeFileForTest(players[i].times));
        long swap = 0;
        double seconds = 0.0;
        while (lines >> swap >> seconds)
            times[swap] = seconds;
        ASSERT_EQ(1u, times.count(1)) << ReadWholeFileForTest(players[i].times);
        ASSERT_EQ(frames.size(), times.size());
        EXPECT_GE(times.rbegin()->second - times.begin()->second, 2.9)
            << times.size() << " frames from " << times.begin()->second << " s to " << times.rbegin()->second << " s";
    }
}

// sample-data-folder --clip-playable stores "AnimatedRig" without its controller; the game's script
// plays "SampleRise" on it through a clip playable at speed 2, stepping 1/60 s a frame, so that 30
// frames take the clip to its first second and "AnimatedCube" from local y -1 to 0. Its front face's
// centre, (-1.75, 0, -0.25), lies 4.75 units before the camera at 140.0 pixels a unit: (267, 384)
// from the bottom left, where the first frame shows the background (the cube a unit lower) and the
// thirtieth the cube's lit face, half a unit high (70 pixels): 0.5 units above and below it the
// picture shows no face. With the device direct and on a render thread of its own.
TEST_F(PlayerUnderAWindowManager, AClipPlayableFromTheScriptRaisesTheAnimatedCubeHalfwayInHalfTheTime)
{
    const std::string game = MakeSampleGameWith({"--clip-playable"});
    ASSERT_FALSE(game.empty());
    const double perUnit = 384.0 / std::tan(30.0 * 3.14159265358979 / 180.0) / 4.75;
    const long x = std::lround(512.0 + kAnimatedCubeStart[0] * perUnit);
    const long y = 384;
    const long halfUnit = std::lround(0.5 * perUnit);
    ASSERT_EQ(267, x);
    ASSERT_EQ(70, halfUnit);
    const std::string probe = std::to_string(x) + "," + std::to_string(y);
    const int frames = 30;
    const char* const threadings[] = {"-force-gfx-direct", "-force-gfx-mt"};
    const std::vector<Playing> players = StartInEachMode(threadings, {}, game, probe.c_str(), frames);
    ASSERT_EQ(std::size(threadings), players.size());
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(threadings[i]);
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        EXPECT_NE(std::string::npos,
                  run.output.find("Sample game: the rig plays SampleRise through a clip playable at speed 2"))
            << run.output;
        const std::string said = "Sample game: after 30 frames of the clip playable the animated cube is at local y ";
        const size_t at = run.output.find(said);
        ASSERT_NE(std::string::npos, at) << run.output;
        const float localY = std::strtof(run.output.c_str() + at + said.size(), nullptr);
        EXPECT_NEAR(0.0f, localY, 0.02f) << run.output.substr(at, 120);
        const std::vector<std::string> pixels = FramesOf(ReadWholeFileForTest(players[i].pixels));
        ASSERT_GE(pixels.size(), 2u);
        EXPECT_EQ(0u, pixels.front().rfind("51,102,153,255", 0)) << pixels.front();
        WindowPicture picture;
        ASSERT_TRUE(picture.Load(players[i].picture)) << run.output;
        unsigned r = 0, g = 0, b = 0;
        const std::string centre = picture.At(x, y);
        ASSERT_EQ(3, sscanf(centre.c_str(), "%u,%u,%u", &r, &g, &b)) << centre;
        EXPECT_TRUE(r > g && g > b && r >= 64) << centre;
        EXPECT_EQ("51,102,153", picture.At(x, y + halfUnit));
        EXPECT_EQ("51,102,153", picture.At(x, y - halfUnit));
    }
}

// sample-data-folder --animator-play: at the rig's start SampleAnimatorPlay sets the controller's
// float "Speed" by name, says what it reads by its hash, plays "Rise" on layer 0 from half its
// two seconds and says whether the current state's short name hash is that of "Rise", so that the first frame already shows "AnimatedCube" at local y 0 (within that
// frame's motion) where without the request it stands a unit lower. Its front face's centre is then
// at (267, 384) from the bottom left, the probe the clip playable test reads; half a unit above and
// below it the picture shows no face. With the device direct and on a render thread of its own.
TEST_F(PlayerUnderAWindowManager, AStateRequestFromTheScriptShowsTheAnimatedCubeHalfwayUpOnTheFirstFrame)
{
    const std::string game = MakeSampleGameWith({"--animator-play"});
    ASSERT_FALSE(game.empty());
    const double perUnit = 384.0 / std::tan(30.0 * 3.14159265358979 / 180.0) / 4.75;
    const long x = std::lround(512.0 + kAnimatedCubeStart[0] * perUnit);
    const long y = 384;
    const long halfUnit = std::lround(0.5 * perUnit);
    ASSERT_EQ(267, x);
    const std::string probe = std::to_string(x) + "," + std::to_string(y);
    const char* const threadings[] = {"-force-gfx-direct", "-force-gfx-mt"};
    const std::vector<Playing> players = StartInEachMode(threadings, {}, game, probe.c_str(), 1);
    ASSERT_EQ(std::size(threadings), players.size());
    char speedLine[96];
    snprintf(speedLine, sizeof(speedLine), "Sample game: the rig's Speed reads %.2f by its hash", kAnimatorPlaySpeed);
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(threadings[i]);
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        EXPECT_NE(std::string::npos, run.output.find(speedLine)) << run.output;
        EXPECT_NE(std::string::npos, run.output.find("Sample game: the rig's current state is Rise: True")) << run.output;
        const std::vector<std::string> pixels = FramesOf(ReadWholeFileForTest(players[i].pixels));
        ASSERT_GE(pixels.size(), 1u);
        unsigned r = 0, g = 0, b = 0;
        ASSERT_EQ(3, sscanf(pixels.front().c_str(), "%u,%u,%u", &r, &g, &b)) << pixels.front();
        EXPECT_TRUE(r > g && g > b && r >= 64) << "the first frame: " << pixels.front();
        WindowPicture picture;
        ASSERT_TRUE(picture.Load(players[i].picture)) << run.output;
        EXPECT_EQ(std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b), picture.At(x, y));
        EXPECT_EQ("51,102,153", picture.At(x, y + halfUnit));
        EXPECT_EQ("51,102,153", picture.At(x, y - halfUnit));
    }
}

// The sun's share leaves the white square in two ways: the cube turned so that its front face stands
// edge-on to the sun (N·L 0), and the sun's game object switched off. Either way the square reads
// the ambient quarter of the tint, (64, 32, 16), in every device mode, graphics jobs included.
TEST_F(PlayerUnderAWindowManager, AFaceEdgeOnToTheSunAndACubeWithoutItShowOnlyTheAmbient)
{
    const std::string jobsGame = MakeGraphicsJobsSampleGame();
    ASSERT_FALSE(jobsGame.empty());
    struct Mode
    {
        const char* what;
        const char* threading;
        std::string name;
    };
    const Mode modes[] = {
        {"direct", "-force-gfx-direct", ZANTH_PLAYER_PROGRAM_PATH},
        {"client without a thread", "-force-gfx-st", ZANTH_PLAYER_PROGRAM_PATH},
        {"render thread", "-force-gfx-mt", ZANTH_PLAYER_PROGRAM_PATH},
        {"render thread, graphics jobs", "-force-gfx-mt", jobsGame + "/Game"},
    };
    struct Scene
    {
        const char* what;
        const char* sampleSwitch;
        const char* probe;
        const char* logged;
    };
    const Scene scenes[] = {
        {"turned cube", "-sampleTurnCube", kTurnedSquareProbe, "Sample game: the cube is turned edge-on to the sun"},
        {"sun off", "-sampleLightOff", kLitSquareProbe, "Sample game: the sun is off"},
    };
    const std::string cleared = "51,102,153,255";
    for (const Scene& scene : scenes)
    {
        SCOPED_TRACE(scene.what);
        std::vector<Playing> players;
        for (size_t i = 0; i < std::size(modes); ++i)
        {
            ASSERT_TRUE(i < m_Desktops.size() || AddDesktop());
            players.push_back(StartSample({modes[i].threading, scene.sampleSwitch}, i, modes[i].name, scene.probe));
        }
        for (size_t i = 0; i < players.size(); ++i)
        {
            SCOPED_TRACE(modes[i].what);
            const Run run = Finish(players[i]);
            ASSERT_TRUE(run.exited) << run.output << run.errors;
            EXPECT_EQ(0, run.status) << run.output << run.errors;
            EXPECT_NE(std::string::npos, run.output.find(scene.logged)) << run.output;
            const std::string pixels = ReadWholeFileForTest(players[i].pixels);
            std::istringstream lines(pixels);
            std::string line;
            std::string last;
            int ambientFrames = 0;
            while (std::getline(lines, line))
            {
                const size_t space = line.find(' ');
                last = space == std::string::npos ? std::string() : line.substr(space + 1);
                ambientFrames += IsAmbientOnlySquareFrame(last, cleared) ? 1 : 0;
            }
            EXPECT_GE(ambientFrames, 3) << pixels;
            EXPECT_TRUE(IsAmbientOnlySquareFrame(last, cleared)) << last;
            EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        }
    }
}

namespace
{
// The shadow scene's game (sample-data-folder --shadow-scene with the switches given).
std::string MakeShadowSceneGame(const std::vector<std::string>& switches)
{
    std::vector<std::string> arguments = {"--shadow-scene"};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    return MakeSampleGameWith(arguments);
}

// The shadow scene seen from (0, 4, -4), 45 degrees down, in the 1024 x 768 window from its lower
// left: the ground point (0.8, -0.5, 0.3) lies 0.3 beyond the cube's +x face, and the ray from it
// back along the sun, (-0.5, 0.866, 0), enters that face at height 0.02, so it is in the cube's
// shadow; the ground point (-1.5, -0.5, 0.3) on the cube's other side sees the sun.
const char* const kShadowedGroundProbe = "598,369";
const char* const kLitGroundProbe = "352,369";
// Lit ground a few pixels on, where taps compared against the receiver's centre depth alone would
// shadow the ground in stripes.
const char* const kSoftTapsLitGroundProbe = "356,369";
// Beside the hard shadow's far edge (the top edge's shadow, x 1.077 less the map's fitting), still
// lit with hard shadows, inside the soft shadows' fall-off.
const char* const kShadowEdgeProbe = "626,369";
// The lit ground: a white square of the checker, the orange tint (1, 0.5, 0.25) at N.L 0.866 and no
// ambient.
const unsigned kLitGround[3] = {221, 110, 55};

// The probe's pixel of a frame line ("r,g,b,a" first of five); false when the line has none.
bool ProbePixel(const std::string& pixels, unsigned rgb[3])
{
    unsigned alpha = 0;
    return sscanf(pixels.c_str(), "%u,%u,%u,%u", &rgb[0], &rgb[1], &rgb[2], &alpha) == 4;
}

// The probes as the swap counter takes them: the first in the centre's place, the others after the
// four corners.
std::string ProbeList(const std::vector<const char*>& probes)
{
    std::string list;
    for (const char* probe : probes)
        list += (list.empty() ? "" : " ") + std::string(probe);
    return list;
}

// The colour of the probe with that index in a frame line read with ProbeList's probes; false when
// the line has no such pixel.
bool ProbePixelAt(const std::string& pixels, size_t probe, unsigned rgb[3])
{
    std::istringstream line(pixels);
    std::string pixel;
    const size_t position = probe == 0 ? 0 : probe + 4;
    for (size_t i = 0; i <= position; ++i)
        if (!(line >> pixel))
            return false;
    return ProbePixel(pixel, rgb);
}

::testing::AssertionResult PixelWithin(const unsigned rgb[3], const unsigned expected[3], unsigned tolerance)
{
    for (int i = 0; i < 3; ++i)
        if (rgb[i] + tolerance < expected[i] || rgb[i] > expected[i] + tolerance)
            return ::testing::AssertionFailure()
                   << rgb[0] << "," << rgb[1] << "," << rgb[2] << " is not within " << tolerance << " of "
                   << expected[0] << "," << expected[1] << "," << expected[2];
    return ::testing::AssertionSuccess();
}

// The screen-space collection's refusal without its shader.
const char* const kScreenSpaceShadowsDisabledText = "Screenspace cascaded shadow map support is disabled";

::testing::AssertionResult PixelNear(const unsigned rgb[3], const unsigned expected[3])
{
    for (int i = 0; i < 3; ++i)
        if (rgb[i] + 1 < expected[i] || rgb[i] > expected[i] + 1)
            return ::testing::AssertionFailure()
                   << rgb[0] << "," << rgb[1] << "," << rgb[2] << " is not within 1 of " << expected[0] << ","
                   << expected[1] << "," << expected[2];
    return ::testing::AssertionSuccess();
}
} // namespace

// "Legacy Sparks" at (-1, -1, -2), 3 units before the camera (60 degrees of view, 1024 x 768): one
// white particle half a unit wide, from a one-shot emitter, drawn facing the camera with
// "Sample/Particle". After 30 frames the pixel where (-1, -1, -2) projects, (290, 162) counted from
// the bottom, reads (255, 255, 255) within 1, and where (-1.5, -1, -2) projects, (179, 162), the
// background, with the device direct and on a render thread of its own.
TEST_F(PlayerUnderAWindowManager, TheSampleLegacyParticleDrawsOneWhiteQuadAtItsEmitter)
{
    const char* const threadings[] = {"-force-gfx-direct", "-force-gfx-mt"};
    const std::vector<Playing> players = StartInEachMode(threadings, {}, ZANTH_PLAYER_PROGRAM_PATH, kLitSquareProbe, 30);
    ASSERT_EQ(std::size(threadings), players.size());
    const auto within1 = [](const std::string& pixel, unsigned red, unsigned green, unsigned blue) {
        unsigned rgb[3] = {};
        const unsigned expected[3] = {red, green, blue};
        return sscanf(pixel.c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2]) == 3 && PixelWithin(rgb, expected, 1);
    };
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(threadings[i]);
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        WindowPicture picture;
        ASSERT_TRUE(picture.Load(players[i].picture)) << run.output;
        ASSERT_EQ(1024u, picture.width);
        ASSERT_EQ(768u, picture.height);
        EXPECT_TRUE(within1(picture.At(290, 162), 255, 255, 255)) << picture.At(290, 162);
        EXPECT_TRUE(within1(picture.At(179, 162), 51, 102, 153)) << picture.At(179, 162);
    }
}

// "Sample Particles" at (-1.65, 0, 3), 8 units before the camera: one red particle a unit wide (83.1
// pixels) drawn as a camera-aligned billboard by the particle geometry jobs. At the tenth frame the
// pixel where its centre projects, 512 - 665.1 * 1.65 / 8 = (375, 384), reads (255, 0, 0) within 1
// and where (-1.05, 0, 3) projects, (425, 384), just right of its quad and left of the cube, the
// background; "Particles" (0, -1, -2) shows white at (512, 162) and
// the cube's lit square keeps its colour, with the device direct, behind the client without a thread
// and on a render thread of its own; graphics jobs on the render thread give the particles' pixels
// the same bytes.
TEST_F(PlayerUnderAWindowManager, TheSampleParticleSystemDrawsItsRedBillboardWhereItsCentreProjects)
{
    const std::string jobsGame = MakeGraphicsJobsSampleGame();
    ASSERT_FALSE(jobsGame.empty());
    const struct
    {
        const char* threading;
        std::string name;
    } cases[] = {{"-force-gfx-direct", ZANTH_PLAYER_PROGRAM_PATH},
                 {"-force-gfx-st", ZANTH_PLAYER_PROGRAM_PATH},
                 {"-force-gfx-mt", ZANTH_PLAYER_PROGRAM_PATH},
                 {"-force-gfx-mt", jobsGame + "/Game"}};
    std::vector<WindowPicture> pictures;
    ASSERT_NO_FATAL_FAILURE(PlayTenthFrames(cases, pictures));
    const auto within1 = [](const std::string& pixel, unsigned red, unsigned green, unsigned blue) {
        unsigned rgb[3] = {};
        const unsigned expected[3] = {red, green, blue};
        return sscanf(pixel.c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2]) == 3 && PixelWithin(rgb, expected, 1);
    };
    for (size_t i = 0; i < pictures.size(); ++i)
    {
        SCOPED_TRACE(std::string(cases[i].threading) + " " + cases[i].name);
        const WindowPicture& picture = pictures[i];
        EXPECT_TRUE(within1(picture.At(375, 384), 255, 0, 0)) << picture.At(375, 384);
        EXPECT_TRUE(within1(picture.At(425, 384), 51, 102, 153)) << picture.At(425, 384);
        EXPECT_TRUE(within1(picture.At(512, 162), 255, 255, 255)) << picture.At(512, 162);
        EXPECT_TRUE(within1(picture.At(521, 393), 191, 96, 48)) << picture.At(521, 393);
        EXPECT_EQ("51,102,153", picture.At(0, 0));
    }
    // Graphics jobs give the particles' pixels the same bytes (the rest of the frame holds movers
    // that have gone as far as the time each run took to reach the tenth frame).
    const int regions[][4] = {{330, 340, 420, 430}, {440, 95, 590, 205}};
    for (const auto& region : regions)
        for (int y = region[1]; y < region[3]; ++y)
            for (int x = region[0]; x < region[2]; ++x)
                if (pictures[2].At(x, y) != pictures[3].At(x, y))
                {
                    ADD_FAILURE() << "graphics jobs change " << x << "," << y << ": " << pictures[2].At(x, y)
                                  << " against " << pictures[3].At(x, y);
                    x = region[2], y = region[3];
                }
}

// The sample script asks for a screenshot of its tenth frame; once the player has ended (the writer
// thread is waited for at clean-up) the file is an RGB PNG of the window, 1024 x 768, its corners
// the background and the checker's white square (4, 4) lit, with the device direct and on a render
// thread; super-sized by 2 it is 2048 x 1536 with the same colours at doubled positions.
TEST_F(PlayerUnderAWindowManager, TheSampleScriptsScreenshotIsAnRGBPictureOfTheWindow)
{
    const struct
    {
        const char* threading;
        int superSize;
    } cases[] = {{"-force-gfx-direct", 0}, {"-force-gfx-mt", 0}, {"-force-gfx-direct", 2}};
    const std::string folder = MakeTemporaryFolderForTest();
    std::vector<Playing> players;
    std::vector<std::string> shots;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        ASSERT_TRUE(i == 0 || AddDesktop());
        shots.push_back(folder + "/shot" + std::to_string(i) + ".png");
        players.push_back(StartSample({cases[i].threading, "-sampleScreenshot", shots[i], "-sampleScreenshotSuperSize",
                                       std::to_string(cases[i].superSize)},
                                      i));
    }
    const auto within1 = [](const std::string& pixel, unsigned red, unsigned green, unsigned blue) {
        unsigned rgb[3] = {};
        const unsigned expected[3] = {red, green, blue};
        return sscanf(pixel.c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2]) == 3 && PixelWithin(rgb, expected, 1);
    };
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(std::string(cases[i].threading) + " super-size " + std::to_string(cases[i].superSize));
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_NE(std::string::npos, run.output.find("Sample game: screenshot asked for")) << run.output;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        const std::string bytes = ReadWholeFileForTest(shots[i]);
        ASSERT_GT(bytes.size(), 25u) << run.output;
        EXPECT_EQ(2, bytes[25]) << "the PNG's colour type: RGB";
        WindowPicture picture;
        ASSERT_TRUE(picture.Load(shots[i]));
        const int scale = cases[i].superSize < 2 ? 1 : cases[i].superSize;
        const int width = 1024 * scale;
        const int height = 768 * scale;
        ASSERT_EQ(static_cast<unsigned>(width), picture.width);
        ASSERT_EQ(static_cast<unsigned>(height), picture.height);
        for (const auto& [x, y] : {std::pair{0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}})
            EXPECT_TRUE(within1(picture.At(x, y), 51, 102, 153)) << x << "," << y << ": " << picture.At(x, y);
        EXPECT_TRUE(within1(picture.At(521 * scale, 393 * scale), 191, 96, 48)) << picture.At(521 * scale, 393 * scale);
    }
}

// The sample script makes one of each primitive kind through GameObject.CreatePrimitive (and asks for
// the kinds -1 and 6, which make none): each has its built-in mesh, the collider its kind takes,
// fitted as the kind asks (capsules 2 high, mesh colliders on the object's own mesh), and one
// material, the same for all: the "Standard" material, white and lit by the scene's sun (N.L 0.5 on
// a face that looks at the camera, white) over its ambient quarter grey. Each is drawn where the
// script says its centre shows: the flat kinds' faces there read 0.75 x 255, the round kinds a
// lit grey, brighter than the ambient alone; the cube's bottom face, turned from the sun, reads the
// ambient alone, 0.25 x 255. It spans 1.75 units under the camera from 4.75 to 5.25 units away,
// rows 606 to 629, about the cube's column 578.
TEST_F(PlayerUnderAWindowManager, EveryPrimitiveKindAScriptCreatesHasItsPartsAndIsDrawn)
{
    const std::string shot = MakeTemporaryFolderForTest() + "/primitives.png";
    const Run run = Finish(StartSample({"-samplePrimitives", "-sampleScreenshot", shot}));
    ASSERT_TRUE(run.exited) << run.output << run.errors;
    EXPECT_EQ(0, run.status) << run.output << run.errors;
    const struct
    {
        const char* name;
        const char* parts;
        bool flat;
    } kinds[] = {
        {"Sphere", "mesh Sphere 325, SphereCollider radius 0.50", false},
        {"Capsule", "mesh Capsule 350, CapsuleCollider height 2.00 radius 0.50", false},
        {"Cylinder", "mesh Cylinder 102, CapsuleCollider height 2.00 radius 0.50", false},
        {"Cube", "mesh SampleCube 24, BoxCollider size 1.00 1.00 1.00", true},
        {"Plane", "mesh Plane 121, MeshCollider mesh Plane", true},
        {"Quad", "mesh Quad 4, MeshCollider mesh Quad", true},
    };
    for (const char* none : {"-1", "6"})
        EXPECT_NE(std::string::npos, run.output.find(std::string("Sample game: primitive ") + none + " is none\n"))
            << none << run.output;
    WindowPicture picture;
    ASSERT_TRUE(picture.Load(shot)) << run.output;
    const unsigned lit = 191;
    const unsigned ambientOnly = 64;
    EXPECT_TRUE(IsNearColour(picture.At(578, 617), ambientOnly, ambientOnly, ambientOnly)) << picture.At(578, 617);
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE(kind.name);
        // The transform, the filter, the collider and the renderer; one shared material.
        const std::string prefix = std::string("Sample game: primitive ") + kind.name + " " + kind.parts +
                                   ", materials 1 shared, components 4, at ";
        const size_t at = run.output.find(prefix);
        ASSERT_NE(std::string::npos, at) << run.output;
        int x = -1, y = -1;
        ASSERT_EQ(2, sscanf(run.output.c_str() + at + prefix.size(), "%d %d", &x, &y)) << run.output;
        const std::string colour = picture.At(x, y);
        if (kind.flat)
        {
            EXPECT_TRUE(IsNearColour(colour, lit, lit, lit)) << colour << " at " << x << "," << y;
            continue;
        }
        unsigned rgb[3] = {};
        ASSERT_EQ(3, sscanf(colour.c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2])) << colour;
        EXPECT_TRUE(rgb[0] == rgb[1] && rgb[1] == rgb[2]) << "white lit by white: " << colour << " at " << x << "," << y;
        EXPECT_GT(rgb[0], ambientOnly + 2) << "the sun lights it: " << colour << " at " << x << "," << y;
    }
}

// The sample script's reads of the tooltip, the copy buffer, the style lookups of the loading thread
// and the texture coordinates of ray hits: a tooltip set inside OnGUI reads back as both tooltips and
// clears with null; the copy buffer holds what the script put there (the window owns the selection);
// the loading thread's lookups find the style's own background and font; a ray a quarter right and
// a tenth up of a quad's centre lands at uv (0.75, 0.6) of its only channel, and a sphere has none.
TEST_F(PlayerUnderAWindowManager, TheSampleScriptReadsTooltipCopyBufferStyleObjectsAndHitTextureCoordinates)
{
    const Run run = Finish(StartSample({"-sampleBindingRows"}));
    ASSERT_TRUE(run.exited) << run.output << run.errors;
    EXPECT_EQ(0, run.status) << run.output << run.errors;
    for (const char* line : {
             "Sample game: tooltip [] then [tip \u00e9] mouse [tip \u00e9]",
             "Sample game: tooltip cleared []",
             "Sample game: copy buffer [copied \u00e9]",
             "Sample game: loading-thread background same SampleBackground, font same Arial.ttf",
             "Sample game: quad hit uv 0.75 0.60, second 0.75 0.60",
             "Sample game: sphere hit uv 0.00 0.00",
         })
        EXPECT_NE(std::string::npos, run.output.find(std::string(line) + "\n")) << line << run.output;
}

namespace
{
// Whether the frame's probe pixel and its lower-left corner lie within 1 of the colours.
bool IsFrameOf(const std::string& frame, const unsigned probe[3], const unsigned corner[3])
{
    unsigned pixels[2][4] = {};
    if (sscanf(frame.c_str(), "%u,%u,%u,%u %u,%u,%u,%u", &pixels[0][0], &pixels[0][1], &pixels[0][2], &pixels[0][3],
               &pixels[1][0], &pixels[1][1], &pixels[1][2], &pixels[1][3]) != 8)
        return false;
    return PixelWithin(pixels[0], probe, 1) && PixelWithin(pixels[1], corner, 1);
}

// How far a splash frame's centre has faded from the background towards the logo, 0 to 1, when the
// corner reads the background and the centre lies on the line between the two colours (each channel
// within a level and a half); -1 for any other frame.
double LogoFadeOf(const std::string& frame, const unsigned logo[3], const unsigned background[3])
{
    unsigned pixels[2][4] = {};
    if (sscanf(frame.c_str(), "%u,%u,%u,%u %u,%u,%u,%u", &pixels[0][0], &pixels[0][1], &pixels[0][2], &pixels[0][3],
               &pixels[1][0], &pixels[1][1], &pixels[1][2], &pixels[1][3]) != 8 ||
        !PixelWithin(pixels[1], background, 1))
        return -1.0;
    // The fade that best explains all three channels (least squares along the line), which each
    // must then follow.
    double along = 0.0;
    double length = 0.0;
    for (int c = 0; c < 3; ++c)
    {
        const double step = static_cast<double>(logo[c]) - background[c];
        along += (static_cast<double>(pixels[0][c]) - background[c]) * step;
        length += step * step;
    }
    const double fade = along / length;
    if (fade < -0.02 || fade > 1.02)
        return -1.0;
    for (int c = 0; c < 3; ++c)
    {
        const double expected = background[c] + fade * (static_cast<double>(logo[c]) - background[c]);
        if (std::abs(expected - pixels[0][c]) > 1.5)
            return -1.0;
    }
    return std::clamp(fade, 0.0, 1.0);
}
} // namespace

// The splash screen's game (sample-data-folder --splash-screen): the engine logo alone, opaque
// white drawn in the dark style, over the background (0.4, 0.2, 0.6). While the logo shows, the
// corner reads the background (102, 51, 153) and the logo's centre, where the cube's white square
// will be, fades from the background to the dark logo colour (34, 44, 54) and back over the logo's
// two seconds; once they are over the main loop starts the first scene and the square reads lit on
// the camera's background, with the device direct and on a render thread of its own. The frames
// come when the machine draws them: how far the logo has faded in any one of them is the player's
// clock's business, so the frames are checked for showing the logo at the fade they show, fading
// in once and out once, before the first scene.
TEST_F(PlayerUnderAWindowManager, TheSplashScreenShowsTheEngineLogoThenTheFirstScene)
{
    const std::string game = MakeSampleGameWith({"--splash-screen"});
    ASSERT_FALSE(game.empty());
    const char* const threadings[] = {"-force-gfx-direct", "-force-gfx-mt"};
    const std::vector<Playing> players = StartInEachMode(threadings, {}, game);
    ASSERT_EQ(std::size(threadings), players.size());
    const unsigned logo[3] = {34, 44, 54};
    const unsigned splashBackground[3] = {102, 51, 153};
    const unsigned litSquare[3] = {191, 96, 48};
    const unsigned cameraBackground[3] = {51, 102, 153};
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(threadings[i]);
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        const std::string pixels = ReadWholeFileForTest(players[i].pixels);
        const std::vector<std::string> frames = FramesOf(pixels);
        size_t firstScene = frames.size();
        for (size_t f = 0; f < frames.size() && firstScene == frames.size(); ++f)
        {
            if (IsFrameOf(frames[f], litSquare, cameraBackground))
                firstScene = f;
        }
        ASSERT_LT(firstScene, frames.size()) << pixels;
        ASSERT_GT(firstScene, 0u) << pixels;
        // Every frame before the scene is the splash: the logo at some fade over its background,
        // its fade rising to its most and then falling, never rising again.
        double brightest = 0.0;
        bool falling = false;
        double previous = 0.0;
        for (size_t f = 0; f < firstScene; ++f)
        {
            const double fade = LogoFadeOf(frames[f], logo, splashBackground);
            ASSERT_GE(fade, 0.0) << "frame " << f << " is no splash frame:\n" << pixels;
            EXPECT_FALSE(falling && fade > previous + 0.02) << "frame " << f << " fades in again:\n" << pixels;
            falling = falling || fade < previous - 0.02;
            brightest = std::max(brightest, fade);
            previous = fade;
        }
        // The logo was drawn: its centre moved off the background by more than a level of red.
        EXPECT_GT(brightest * (splashBackground[0] - logo[0]), 1.0) << pixels;
        EXPECT_TRUE(IsFrameOf(frames.back(), litSquare, cameraBackground)) << frames.back();
    }
}

// The sample script's red texture cursor, (255, 0, 0, 128) with hotspot (4, 6), under the pointer
// moved into the game window: in mode 0 it is the window's X cursor, premultiplied as XFixes reads
// it (red 128, alpha 128) with its hotspot; in mode 1 the window's cursor is a blank one and the
// frame draws the texture hanging from the hotspot: 10 pixels right of and below the pointer the
// background shows through the half-transparent red, (154, 51, 76) within 3, while 10 pixels left
// of and above it the background is untouched.
TEST_F(PlayerUnderAWindowManager, TheScriptsTextureCursorIsTheWindowsXCursorOrIsDrawnAtThePointer)
{
    // The pointer moves over the game and the screen is read while it plays: it keeps its three
    // seconds, since a quit after its first frames could come before the reading.
    m_SampleFrames = 0;
    for (int mode : {0, 1})
    {
        SCOPED_TRACE(mode);
        const Playing playing = StartSample({"-force-gfx-direct", "-sampleCursor", std::to_string(mode)});
        WaitForFrames(playing);
        Display* display = XOpenDisplay(Server().Name().c_str());
        ASSERT_NE(nullptr, display);
        // Right of the cube, where the window shows the background.
        const int pointerX = 850;
        const int pointerY = 300;
        EXPECT_TRUE(MovePointerForFrames(display, playing, pointerX, pointerY));
        XFixesCursorImage* shown = XFixesGetCursorImage(display);
        ASSERT_NE(nullptr, shown);
        const unsigned width = shown->width;
        const unsigned xhot = shown->xhot;
        const unsigned yhot = shown->yhot;
        const unsigned long middle = width == 32 && shown->height == 32 ? shown->pixels[16 * 32 + 16] & 0xFFFFFFFFul : 0;
        XFree(shown);
        float below[4] = {};
        float above[4] = {};
        const bool readBelow = ReadScreenPixels(display, pointerX + 10, pointerY + 10, 1, 1, below);
        const bool readAbove = ReadScreenPixels(display, pointerX - 10, pointerY - 10, 1, 1, above);
        XCloseDisplay(display);
        const Run run = Finish(playing);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_NE(std::string::npos, run.output.find("Sample game: the cursor is red, in mode " + std::to_string(mode)))
            << run.output;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        const auto near = [](const float* rgba, int red, int green, int blue) {
            const auto channel = [](float value) { return static_cast<int>(std::lround(value * 255.0f)); };
            return std::abs(channel(rgba[0]) - red) <= 3 && std::abs(channel(rgba[1]) - green) <= 3 &&
                   std::abs(channel(rgba[2]) - blue) <= 3;
        };
        if (mode == 0)
        {
            EXPECT_EQ(32u, width);
            EXPECT_EQ(4u, xhot);
            EXPECT_EQ(6u, yhot);
            EXPECT_EQ(0x80800000ul, middle);
        }
        else
        {
            EXPECT_NE(32u, width) << "the window hides its X cursor";
            ASSERT_TRUE(readBelow && readAbove);
            EXPECT_TRUE(near(below, 154, 51, 76)) << below[0] * 255 << "," << below[1] * 255 << "," << below[2] * 255;
            EXPECT_TRUE(near(above, 51, 102, 153)) << above[0] * 255 << "," << above[1] * 255 << "," << above[2] * 255;
        }
    }
}

// A game that hides the cursor, in a window: once the pointer is over the window the X cursor there is
// the blank one, 1 x 1 and fully transparent, as XFixes reads it. The same game that leaves the
// cursor alone shows a cursor with visible pixels there.
TEST_F(PlayerUnderAWindowManager, AHiddenCursorIsTheBlankXCursorOverTheWindow)
{
    // The pointer moves over the game while it plays: it keeps its three seconds, one game after
    // the other, since a quit after its first frames could come before the reading.
    m_SampleFrames = 0;
    for (const bool hides : {true, false})
    {
        SCOPED_TRACE(hides ? "hidden" : "shown");
        std::vector<std::string> switches = {"-force-gfx-direct"};
        if (hides)
            switches.push_back("-sampleHideCursor");
        const Playing playing = StartSample(switches);
        WaitForFrames(playing);
        Display* display = XOpenDisplay(Server().Name().c_str());
        ASSERT_NE(nullptr, display);
        // Right of the cube, inside the window.
        EXPECT_TRUE(MovePointerForFrames(display, playing, 850, 300));
        XFixesCursorImage* shown = XFixesGetCursorImage(display);
        ASSERT_NE(nullptr, shown);
        const unsigned width = shown->width;
        const unsigned height = shown->height;
        bool anyVisiblePixel = false;
        for (unsigned p = 0; p < width * height; ++p)
            anyVisiblePixel = anyVisiblePixel || (shown->pixels[p] & 0xFF000000ul) != 0;
        XFree(shown);
        XCloseDisplay(display);
        const Run run = Finish(playing);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        EXPECT_EQ(hides, run.output.find("Sample game: the cursor is hidden True") != std::string::npos) << run.output;
        if (hides)
        {
            EXPECT_EQ(1u, width);
            EXPECT_EQ(1u, height);
            EXPECT_FALSE(anyVisiblePixel);
        }
        else
        {
            EXPECT_TRUE(anyVisiblePixel) << width << " x " << height;
        }
    }
}

// "Sample Sprite" in front of the cube's upper-right corner, 4 units before the camera: its opaque
// yellow square, 48 of the texture's 64 pixels a side at 64 per unit, reads (255, 255, 0) within 1 at
// its centre and where it covers the cube's corner; its transparent margin shows what lies behind:
// the background beside the cube, and over the cube the pixel a frame without the sprite has there.
// The window's centre and corners keep the frame without the sprite's, with the device direct and on
// a render thread of its own.
TEST_F(PlayerUnderAWindowManager, TheSampleSpriteDrawsItsYellowOverTheCubesCornerAndItsMarginClear)
{
    const std::string spriteless = MakeSampleGameWith({"--without-sprite"});
    ASSERT_FALSE(spriteless.empty());
    const struct
    {
        const char* threading;
        std::string name;
    } cases[] = {{"-force-gfx-direct", ZANTH_PLAYER_PROGRAM_PATH},
                 {"-force-gfx-mt", ZANTH_PLAYER_PROGRAM_PATH},
                 {"-force-gfx-direct", spriteless},
                 {"-force-gfx-mt", spriteless}};
    std::vector<WindowPicture> pictures;
    ASSERT_NO_FATAL_FAILURE(PlayTenthFrames(cases, pictures));
    const auto within1 = [](const std::string& pixel, unsigned red, unsigned green, unsigned blue) {
        unsigned rgb[3] = {};
        const unsigned expected[3] = {red, green, blue};
        return sscanf(pixel.c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2]) == 3 && PixelWithin(rgb, expected, 1);
    };
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(cases[i].threading);
        const WindowPicture& sprite = pictures[i];
        const WindowPicture& without = pictures[i + 2];
        EXPECT_TRUE(within1(sprite.At(637, 509), 255, 255, 0)) << sprite.At(637, 509);
        EXPECT_TRUE(within1(sprite.At(580, 452), 255, 255, 0)) << sprite.At(580, 452);
        EXPECT_FALSE(within1(without.At(580, 452), 51, 102, 153)) << "the cube lies under the sprite's corner";
        EXPECT_TRUE(within1(sprite.At(560, 509), 51, 102, 153)) << sprite.At(560, 509);
        EXPECT_FALSE(within1(without.At(570, 450), 51, 102, 153)) << "the cube lies under the margin";
        EXPECT_EQ(without.At(570, 450), sprite.At(570, 450));
        for (const auto& point : {std::pair<int, int>{512, 384}, {521, 393}, {0, 0}, {1023, 0}, {0, 767}, {1023, 767}})
            EXPECT_EQ(without.At(point.first, point.second), sprite.At(point.first, point.second))
                << point.first << "," << point.second;
        EXPECT_EQ("51,102,153", sprite.At(0, 0));
    }
}

// The default sample at game times 0.3 s and 1.8 s (swaps 18 and 108, game time stepped 1/60 s a
// frame), seen from "Main Camera" five units back: 665.1 pixels at a unit's distance (384 / tan 30),
// positions from the window's lower left. Each part shows its own colour where the scene puts it:
// - the cube's lit white square at (521, 393), (191, 96, 48) within 1, at both;
// - "Dropped Box" (half size, from (0, 2, 0)) after 15 fixed steps of 0.02 s has fallen
//   9.81 * 0.02^2 * 15 * 16 / 2 = 0.471 to y 1.529, its front face 4.75 units away (140.0 a unit):
//   row 598 at x 512, where it rests at y 0.75 (row 489) shows the background; at 1.8 s it rests
//   there and row 598 is clear;
// - the animated cube (x -1.75, face 4.75 away) rises a unit a second from y -1: y -0.7 (row 286)
//   at 0.3 s, y 0.8 (row 496) at 1.8 s, in column 267, each row clear at the other moment;
// - "Agent" walks, square to the camera, from (-2, 0, -2) towards (-3.2, 0, 1.5) (3.7 units) at 1.2
//   a second after its acceleration of 8 (s = 1.2 t - 0.09): at 0.3 s its centre is at (-2.088, 0,
//   -1.745), at 1.8 s (-2.671, 0, -0.042); its half-unit square's corners at eye height project to
//   columns -5 (the window's edge, 0) to 163 and 99 to 203 of row 384;
// - "Sample Fountain"'s particles leave (-1.68, -1.57, -2), column 139.5, row 35.9, at 1.6 up under
//   1.962 down, drifting -0.25: the arc's top, 0.652 up and 0.204 left at age 0.8155, lies at
//   (94, 181), where at 0.3 s no particle has climbed yet (the oldest at most 0.392 up, row 123) and
//   at 1.8 s the particles about the top overlap; every cyan pixel lies within the arc's box
//   (columns 45 to 151 at most, rows 25 to 192, the particles' half width 11 pixels beyond it);
// - "Circling Trail" about (-0.92, 1.62, 0), 133.0 pixels a unit, (389.6, 599.5) with a radius of
//   59.9 pixels, its head at 180 t degrees, its points living 0.4 s (72 degrees): white at 20 and
//   40 degrees behind the head, the background at 90 and 180 degrees ahead of it;
// - the sprite's yellow at (637, 509), the line's middle (128, 0, 128) within 2 at (512, 224), the
//   red particle (-1.65, 0, 3) at (375, 384), the legacy spark white at (290, 162), the still burst
//   white at (512, 162), the generated quad (2.6, -2, 0) at (858, 118) not the background, and white
//   glyphs in "Sample Text"'s rectangle (51, 700, 95, 30) and in the GUI label's (804, 20, 200, 40
//   from the top left, rows 708 to 748).
TEST_F(PlayerUnderAWindowManager, TheDefaultSampleShowsEachPartInAPlaceOfItsOwnAndMovesItsMoversAsPredicted)
{
    const int swaps[] = {18, 108};
    std::vector<Playing> players;
    for (size_t i = 0; i < std::size(swaps); ++i)
    {
        ASSERT_TRUE(i == 0 || AddDesktop());
        players.push_back(StartSample({"-force-gfx-direct"}, i, ZANTH_PLAYER_PROGRAM_PATH, kLitSquareProbe, swaps[i]));
    }
    WindowPicture pictures[2];
    for (size_t i = 0; i < players.size(); ++i)
    {
        ASSERT_NO_FATAL_FAILURE(FinishWithPicture(players[i], pictures[i]));
    }
    const auto rgbOf = [](const WindowPicture& picture, int x, int y, unsigned rgb[3]) {
        return sscanf(picture.At(x, y).c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2]) == 3;
    };
    const auto near = [&](const WindowPicture& picture, int x, int y, unsigned r, unsigned g, unsigned b, unsigned within) {
        unsigned rgb[3] = {};
        const unsigned expected[3] = {r, g, b};
        return rgbOf(picture, x, y, rgb) && PixelWithin(rgb, expected, within);
    };
    const auto background = [&](const WindowPicture& picture, int x, int y) { return near(picture, x, y, 51, 102, 153, 1); };
    // The checkered sample material, lit or in the ambient alone: red over green over blue.
    const auto orange = [&](const WindowPicture& picture, int x, int y) {
        unsigned rgb[3] = {};
        return rgbOf(picture, x, y, rgb) && rgb[0] > rgb[1] && rgb[1] > rgb[2] && rgb[0] >= 20;
    };
    const auto white = [&](const WindowPicture& picture, int x, int y) {
        unsigned rgb[3] = {};
        return rgbOf(picture, x, y, rgb) && rgb[0] >= 200 && rgb[1] >= 200 && rgb[2] >= 200;
    };
    const auto cyan = [&](const WindowPicture& picture, int x, int y) {
        unsigned rgb[3] = {};
        return rgbOf(picture, x, y, rgb) && rgb[0] < 40 && rgb[1] >= 200 && rgb[2] >= 200;
    };
    const auto anyIn = [](const WindowPicture& picture, int left, int bottom, int right, int top, const auto& is) {
        for (int y = bottom; y <= top; ++y)
            for (int x = left; x <= right; ++x)
                if (is(picture, x, y))
                    return true;
        return false;
    };
    const double trailCentre[2] = {389.6, 599.5};
    const double trailRadius = 59.9;
    const auto onTheCircle = [&](double degrees, int axis) {
        const double radians = degrees * 3.14159265358979 / 180.0;
        return static_cast<int>(std::lround(trailCentre[axis] + trailRadius * (axis == 0 ? std::cos(radians) : std::sin(radians))));
    };
    const struct
    {
        const char* when;
        double trailHeadDegrees;
        int boxRow, clearBoxRow;
        int riseRow, clearRiseRow;
        int agentLeft, agentRight;
        bool fountainTopFilled;
    } moments[] = {{"0.3 s", 54.0, 598, 489, 286, 496, 0, 163, false}, {"1.8 s", 324.0, 489, 598, 496, 286, 99, 203, true}};
    for (size_t i = 0; i < std::size(moments); ++i)
    {
        const auto& moment = moments[i];
        const WindowPicture& picture = pictures[i];
        SCOPED_TRACE(moment.when);
        EXPECT_TRUE(near(picture, 521, 393, 191, 96, 48, 1)) << "the lit cube: " << picture.At(521, 393);
        EXPECT_TRUE(orange(picture, 512, moment.boxRow)) << "the dropped box: " << picture.At(512, moment.boxRow);
        EXPECT_TRUE(background(picture, 512, moment.clearBoxRow)) << picture.At(512, moment.clearBoxRow);
        EXPECT_TRUE(orange(picture, 267, moment.riseRow)) << "the animated cube: " << picture.At(267, moment.riseRow);
        EXPECT_TRUE(background(picture, 267, moment.clearRiseRow)) << picture.At(267, moment.clearRiseRow);
        int agentLeft = -1, agentRight = -1;
        for (int x = 0; x < 228; ++x)
            if (orange(picture, x, 384))
            {
                agentLeft = agentLeft < 0 ? x : agentLeft;
                agentRight = x;
            }
        EXPECT_NEAR(moment.agentLeft, agentLeft, 5) << "the agent's left edge";
        EXPECT_NEAR(moment.agentRight, agentRight, 5) << "the agent's right edge";
        EXPECT_EQ(moment.fountainTopFilled, cyan(picture, 94, 181)) << "the fountain's top: " << picture.At(94, 181);
        EXPECT_TRUE(anyIn(picture, 110, 20, 160, 140, cyan)) << "the fountain's rising particles";
        bool cyanElsewhere = false;
        for (int y = 0; y < 768 && !cyanElsewhere; ++y)
            for (int x = 0; x < 1024 && !cyanElsewhere; ++x)
                if ((x < 45 || x > 151 || y < 25 || y > 192) && cyan(picture, x, y))
                {
                    cyanElsewhere = true;
                    ADD_FAILURE() << "a fountain particle outside its arc at " << x << "," << y;
                }
        for (const double behind : {20.0, 40.0})
        {
            const double at = moment.trailHeadDegrees - behind;
            EXPECT_TRUE(white(picture, onTheCircle(at, 0), onTheCircle(at, 1)))
                << "the trail " << behind << " degrees behind its head: " << picture.At(onTheCircle(at, 0), onTheCircle(at, 1));
        }
        for (const double ahead : {90.0, 180.0})
        {
            const double at = moment.trailHeadDegrees + ahead;
            EXPECT_TRUE(background(picture, onTheCircle(at, 0), onTheCircle(at, 1)))
                << "the circle " << ahead << " degrees ahead of the trail's head: "
                << picture.At(onTheCircle(at, 0), onTheCircle(at, 1));
        }
        EXPECT_TRUE(near(picture, 637, 509, 255, 255, 0, 1)) << "the sprite: " << picture.At(637, 509);
        EXPECT_TRUE(near(picture, 512, 224, 128, 0, 128, 2)) << "the line: " << picture.At(512, 224);
        EXPECT_TRUE(near(picture, 375, 384, 255, 0, 0, 1)) << "the red particle: " << picture.At(375, 384);
        EXPECT_TRUE(near(picture, 290, 162, 255, 255, 255, 1)) << "the legacy spark: " << picture.At(290, 162);
        EXPECT_TRUE(near(picture, 512, 162, 255, 255, 255, 1)) << "the still burst: " << picture.At(512, 162);
        EXPECT_FALSE(background(picture, 858, 118)) << "the generated quad: " << picture.At(858, 118);
        EXPECT_TRUE(anyIn(picture, 51, 700, 146, 730, white)) << "the sample text";
        EXPECT_TRUE(anyIn(picture, 804, 708, 1004, 748, white)) << "the GUI label";
        for (const auto& corner : {std::pair<int, int>{0, 0}, {1023, 0}, {0, 767}, {1023, 767}})
            EXPECT_TRUE(background(picture, corner.first, corner.second)) << corner.first << "," << corner.second;
    }
}

// The effect renderers' sample pictures: each game with its device switch on a desktop of its own,
// the whole window at the given swap.
class EffectRenderersUnderAWindowManager : public PlayerUnderAWindowManager
{
protected:
    struct SampleRun
    {
        const char* threading;
        std::string name;
    };
    void PlayForPictures(const std::vector<SampleRun>& runs, int swap, std::vector<WindowPicture>& pictures)
    {
        std::vector<Playing> players;
        for (size_t i = 0; i < runs.size(); ++i)
        {
            ASSERT_TRUE(i == 0 || AddDesktop());
            players.push_back(StartSample({runs[i].threading}, i, runs[i].name, kLitSquareProbe, swap));
        }
        pictures.assign(players.size(), WindowPicture());
        for (size_t i = 0; i < players.size(); ++i)
        {
            SCOPED_TRACE(std::string(runs[i].threading) + " " + runs[i].name);
            ASSERT_NO_FATAL_FAILURE(FinishWithPicture(players[i], pictures[i]));
        }
    }
};

// "Trail" (sample-data-folder --particle-trail) leaves (-1.5, -1.5, -2), 3 units before the camera
// (221.7 pixels a unit), row 51.5, and drifts right a unit a second: at swap 60 (1/60 s a frame) its
// particle, 0.2 wide, stands about x -0.5 (column 401) and its trail, as wide, reaches back to the
// start (column 179.5). The trail draws with the renderer's second material, the particle's own,
// white like the particle: column 290 of it is white from row 40 to 63, within the trail's 44 rows,
// and clear 12 rows past each edge; no pixel of the picture is the error shader's magenta. With the
// device direct and on a render thread of its own.
TEST_F(EffectRenderersUnderAWindowManager, TheParticleTrailDrawsWithItsMaterialAndNoMagenta)
{
    const std::string game = MakeSampleGameWith({"--particle-trail"});
    ASSERT_FALSE(game.empty());
    std::vector<WindowPicture> pictures;
    PlayForPictures({{"-force-gfx-direct", game}, {"-force-gfx-mt", game}}, 60, pictures);
    ASSERT_FALSE(HasFatalFailure());
    for (size_t i = 0; i < pictures.size(); ++i)
    {
        SCOPED_TRACE(i == 0 ? "direct" : "render thread");
        const WindowPicture& picture = pictures[i];
        for (int row = 40; row <= 63; ++row)
            EXPECT_EQ("255,255,255", picture.At(290, row)) << "the trail at row " << row;
        EXPECT_EQ("255,255,255", picture.At(401, 51)) << "the particle";
        for (const int row : {18, 85})
            EXPECT_EQ("51,102,153", picture.At(290, row)) << "beside the trail at row " << row;
        int magenta = 0;
        int firstX = -1, firstY = -1;
        for (unsigned y = 0; y < picture.height; ++y)
            for (unsigned x = 0; x < picture.width; ++x)
            {
                const uint8_t* pixel = &picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4];
                if (pixel[0] >= 200 && pixel[1] <= 60 && pixel[2] >= 200 && magenta++ == 0)
                {
                    firstX = static_cast<int>(x);
                    firstY = static_cast<int>(y);
                }
            }
        EXPECT_EQ(0, magenta) << "the first at " << firstX << "," << firstY;
    }
}

// "Sample Line" 5 units before the camera at y -1.2, where the view (60 degrees over 768 rows) shows
// 133 pixels a unit: its 0.2-unit ribbon crosses row 224 from the lower left, from x 246 to 778. Its
// middle blends red into blue, (128, 0, 128) within 2; its start is red; 24 rows above it the
// background shows and 24 below what the frame without it shows there; away from the line the frame
// is the one without it. With the device direct
// and on a render thread of its own.
TEST_F(EffectRenderersUnderAWindowManager, TheSampleLineDrawsARedToBlueRibbonAcrossTheLowerView)
{
    const std::string lineless = MakeSampleGameWith({"--without-line"});
    ASSERT_FALSE(lineless.empty());
    std::vector<WindowPicture> pictures;
    PlayForPictures({{"-force-gfx-direct", ZANTH_PLAYER_PROGRAM_PATH},
                     {"-force-gfx-mt", ZANTH_PLAYER_PROGRAM_PATH},
                     {"-force-gfx-direct", lineless}},
                    10, pictures);
    ASSERT_FALSE(HasFatalFailure());
    const auto read = [](const std::string& pixel, unsigned rgb[3]) {
        return sscanf(pixel.c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2]) == 3;
    };
    const WindowPicture& without = pictures[2];
    EXPECT_EQ("51,102,153", without.At(512, 224)) << "nothing else lies under the line";
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i == 0 ? "direct" : "render thread");
        const WindowPicture& line = pictures[i];
        unsigned middle[3] = {};
        ASSERT_TRUE(read(line.At(512, 224), middle));
        const unsigned purple[3] = {128, 0, 128};
        EXPECT_TRUE(PixelWithin(middle, purple, 2)) << line.At(512, 224);
        // Below the ribbon the particle system's burst shows, as in the frame without the line.
        EXPECT_EQ(without.At(512, 200), line.At(512, 200));
        EXPECT_EQ("51,102,153", line.At(512, 250));
        unsigned start[3] = {};
        ASSERT_TRUE(read(line.At(250, 224), start));
        EXPECT_GE(start[0], 245u) << line.At(250, 224);
        EXPECT_LE(start[2], 10u) << line.At(250, 224);
        for (const auto& point : {std::pair<int, int>{512, 384}, {521, 393}, {240, 224}, {784, 224}, {0, 0}, {1023, 767}})
            EXPECT_EQ(without.At(point.first, point.second), line.At(point.first, point.second))
                << point.first << "," << point.second;
    }
}

// "Sample Trail" (sample-data-folder --trail-scene) starts at (-2, 1.5, 0), 5 units before the
// camera, where 133 pixels make a unit: row 584 from the lower left. The game's script moves it
// 0.05 units a frame along +x, so by the sixtieth frame it has left a white ribbon from x 246 past
// x 379 (one unit along) towards 645, and nothing yet at x 778 (two units beyond the centre). With
// the device direct and on a render thread of its own.
TEST_F(EffectRenderersUnderAWindowManager, TheSampleTrailLeavesAWhiteRibbonBehindItsPath)
{
    const std::string trailScene = MakeSampleGameWith({"--trail-scene"});
    ASSERT_FALSE(trailScene.empty());
    std::vector<WindowPicture> pictures;
    PlayForPictures({{"-force-gfx-direct", trailScene}, {"-force-gfx-mt", trailScene}}, 60, pictures);
    ASSERT_FALSE(HasFatalFailure());
    for (const WindowPicture& picture : pictures)
    {
        EXPECT_EQ("255,255,255", picture.At(379, 584));
        EXPECT_EQ("51,102,153", picture.At(778, 584));
        EXPECT_EQ("51,102,153", picture.At(379, 610)) << "the ribbon is 0.2 units wide";
    }
}

// "Sample Projector" (sample-data-folder --projector-scene) looks along +z from 2.5 units before the
// cube's front face, orthographic with half a unit a side: its green square lands on the face at
// the window's centre, about 37 pixels to each side of it, and (571, 384) keeps the frame without
// the projector. With the device direct and on a render thread of its own.
TEST_F(EffectRenderersUnderAWindowManager, TheSampleProjectorThrowsAGreenSquareOntoTheCube)
{
    const std::string projected = MakeSampleGameWith({"--projector-scene"});
    const std::string plain = MakeSampleGameWith({});
    ASSERT_FALSE(projected.empty());
    ASSERT_FALSE(plain.empty());
    std::vector<WindowPicture> pictures;
    PlayForPictures({{"-force-gfx-direct", projected}, {"-force-gfx-mt", projected}, {"-force-gfx-direct", plain}}, 10,
                    pictures);
    ASSERT_FALSE(HasFatalFailure());
    const WindowPicture& without = pictures[2];
    EXPECT_NE("0,255,0", without.At(512, 384));
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i == 0 ? "direct" : "render thread");
        EXPECT_EQ("0,255,0", pictures[i].At(512, 384));
        EXPECT_EQ("0,255,0", pictures[i].At(530, 400));
        EXPECT_EQ(without.At(571, 384), pictures[i].At(571, 384));
        EXPECT_EQ(without.At(512, 440), pictures[i].At(512, 440));
    }
}

// "Sample Particles" carrying particle lights (sample-data-folder --particle-light-scene): its one
// particle, a unit before the cube's front face and drawn by nothing, carries a red point light of
// range 3 and intensity 1 copied from a disabled prefab, which reddens the face's white square (4, 4)
// beside the particle by at least 40 over the scene with the module off and leaves green and blue.
// A directional prefab's lights never reach a camera's spot or point pass: nothing changes.
TEST_F(EffectRenderersUnderAWindowManager, ParticleLightsReddenTheCubeFaceBesideTheParticle)
{
    const std::string off = MakeSampleGameWith({"--particle-light-scene-off"});
    const std::string point = MakeSampleGameWith({"--particle-light-scene"});
    const std::string directional = MakeSampleGameWith({"--particle-light-scene-directional"});
    ASSERT_FALSE(off.empty());
    ASSERT_FALSE(point.empty());
    ASSERT_FALSE(directional.empty());
    std::vector<WindowPicture> pictures;
    PlayForPictures({{"-force-gfx-direct", off}, {"-force-gfx-direct", point}, {"-force-gfx-direct", directional}}, 10,
                    pictures);
    ASSERT_FALSE(HasFatalFailure());
    int x = 0;
    int y = 0;
    SquareCentreOnWindow(4, 4, 1024, 768, 1024, 768, x, y);
    int without[3], lit[3];
    ASSERT_EQ(3, sscanf(pictures[0].At(x, y).c_str(), "%d,%d,%d", &without[0], &without[1], &without[2]));
    ASSERT_EQ(3, sscanf(pictures[1].At(x, y).c_str(), "%d,%d,%d", &lit[0], &lit[1], &lit[2]));
    EXPECT_GE(lit[0] - without[0], 40) << pictures[0].At(x, y) << " -> " << pictures[1].At(x, y);
    EXPECT_NEAR(without[1], lit[1], 1);
    EXPECT_NEAR(without[2], lit[2], 1);
    EXPECT_EQ(pictures[0].At(x, y), pictures[2].At(x, y)) << "a directional prefab lights nothing";
}

// "Sample Particles" in the other render modes (sample-data-folder --particle-mesh, -horizontal,
// -vertical, -stretched), 3 units before the camera at about 222 pixels a unit with its centre at
// (375, 384), 8 units before the camera at 83.1 pixels a unit: "SampleCube" at size 0.5 covers the
// centre in red; a horizontal quad at the camera's height is seen edge-on and leaves the background
// there, a vertical one faces the camera in red; a stretched quad, its particle held where it was
// born with a speed of one unit per second along +x, runs twice its size back: 0.75 units behind the
// centre (x -2.4, column 312) reads red and 0.6 ahead (x -1.05, column 425, left of the cube) the
// background, on the centre's row. The device direct and on a render thread of its own give the same
// bytes there.
TEST_F(EffectRenderersUnderAWindowManager, TheSampleParticleTakesTheShapeOfEachRenderMode)
{
    const std::string mesh = MakeSampleGameWith({"--particle-mesh"});
    const std::string horizontal = MakeSampleGameWith({"--particle-horizontal"});
    const std::string vertical = MakeSampleGameWith({"--particle-vertical"});
    const std::string stretched = MakeSampleGameWith({"--particle-stretched"});
    for (const std::string* game : {&mesh, &horizontal, &vertical, &stretched})
        ASSERT_FALSE(game->empty());
    std::vector<WindowPicture> pictures;
    PlayForPictures({{"-force-gfx-direct", mesh},
                     {"-force-gfx-direct", horizontal},
                     {"-force-gfx-direct", vertical},
                     {"-force-gfx-direct", stretched},
                     {"-force-gfx-mt", mesh},
                     {"-force-gfx-mt", stretched}},
                    10, pictures);
    ASSERT_FALSE(HasFatalFailure());
    const auto within1 = [](const std::string& pixel, unsigned red, unsigned green, unsigned blue) {
        unsigned rgb[3] = {};
        const unsigned expected[3] = {red, green, blue};
        return sscanf(pixel.c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2]) == 3 && PixelWithin(rgb, expected, 1);
    };
    EXPECT_TRUE(within1(pictures[0].At(375, 384), 255, 0, 0)) << "mesh: " << pictures[0].At(375, 384);
    EXPECT_TRUE(within1(pictures[1].At(375, 384), 51, 102, 153)) << "horizontal: " << pictures[1].At(375, 384);
    EXPECT_TRUE(within1(pictures[2].At(375, 384), 255, 0, 0)) << "vertical: " << pictures[2].At(375, 384);
    EXPECT_TRUE(within1(pictures[3].At(312, 384), 255, 0, 0)) << "stretched, behind: " << pictures[3].At(312, 384);
    EXPECT_TRUE(within1(pictures[3].At(425, 384), 51, 102, 153)) << "stretched, ahead: " << pictures[3].At(425, 384);
    const struct
    {
        size_t direct, threaded;
    } pairs[] = {{0, 4}, {3, 5}};
    for (const auto& pair : pairs)
        for (int y = 260; y < 510; y += 7)
            for (int x = 20; x < 420; x += 7)
                ASSERT_EQ(pictures[pair.direct].At(x, y), pictures[pair.threaded].At(x, y)) << x << ", " << y;
}

// The effect scene (sample-data-folder --effect-scene) at its sixtieth frame, when the flare has
// faded in: "Sample Flare" 1.8 units right of and 0.3 below the cube's centre, 5 units before the
// camera at 133 pixels a unit, draws its white quad (half a unit a side) centred on (751, 344) from
// the lower left, which keeps the background without the camera's flare layer; "Sample Halo"
// whitens (312, 517) over its radial falloff and leaves (179, 517), a unit to its left, at the
// background; "Sample Billboard" covers (312, 317) in cyan, also turned 45 degrees about x. With the
// device direct and on a render thread of its own.
TEST_F(EffectRenderersUnderAWindowManager, TheEffectSceneShowsItsFlareHaloAndBillboard)
{
    const std::string effects = MakeSampleGameWith({"--effect-scene"});
    const std::string withoutLayer = MakeSampleGameWith({"--effect-scene-without-flare-layer"});
    const std::string turned = MakeSampleGameWith({"--effect-scene-turned-billboard"});
    ASSERT_FALSE(effects.empty());
    ASSERT_FALSE(withoutLayer.empty());
    ASSERT_FALSE(turned.empty());
    std::vector<WindowPicture> pictures;
    PlayForPictures({{"-force-gfx-direct", effects},
                     {"-force-gfx-mt", effects},
                     {"-force-gfx-direct", withoutLayer},
                     {"-force-gfx-direct", turned}},
                    60, pictures);
    ASSERT_FALSE(HasFatalFailure());
    const std::string background = "51,102,153";
    EXPECT_EQ(background, pictures[2].At(751, 344)) << "no flare layer: no flare";
    EXPECT_EQ("255,255,255", pictures[2].At(312, 517)) << "halos draw for every camera";
    EXPECT_EQ("0,255,255", pictures[3].At(312, 317)) << "a billboard never tilts";
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i == 0 ? "direct" : "render thread");
        EXPECT_EQ("255,255,255", pictures[i].At(751, 344));
        EXPECT_EQ("255,255,255", pictures[i].At(312, 517));
        EXPECT_EQ(background, pictures[i].At(179, 517));
        EXPECT_EQ("0,255,255", pictures[i].At(312, 317));
    }
}

// "Sample Text Mesh" (sample-data-folder --text-mesh): "ZANTH" in the built-in font, centred 3 units
// before the camera at y -0.35, where the view (60 degrees over 768 rows) shows 221.7 pixels a unit:
// its centre lands at (512, 306) from the lower left. Against the same frame without it, every
// changed pixel lies within the text's box (at most 0.7 by 0.3 units around that centre), white
// glyph pixels (255, 255, 255 within 1; the 16-pixel glyphs are magnified about twice, so most of a
// stroke is filtered lighter) are among them, and the cube's checker stays where the glyphs leave
// it, with the device direct and on a render thread of its own.
TEST_F(PlayerUnderAWindowManager, TheSampleTextMeshDrawsWhiteGlyphsWithinItsBoxAndNothingElsewhere)
{
    const std::string textMesh = MakeSampleGameWith({"--text-mesh"});
    ASSERT_FALSE(textMesh.empty());
    const struct
    {
        const char* threading;
        std::string name;
    } cases[] = {{"-force-gfx-direct", textMesh},
                 {"-force-gfx-mt", textMesh},
                 {"-force-gfx-direct", ZANTH_PLAYER_PROGRAM_PATH},
                 {"-force-gfx-mt", ZANTH_PLAYER_PROGRAM_PATH}};
    std::vector<WindowPicture> pictures;
    ASSERT_NO_FATAL_FAILURE(PlayTenthFrames(cases, pictures));
    const float pixelsPerUnit = 768.0f / (2.0f * 3.0f * std::tan(30.0f * 3.14159265f / 180.0f));
    const int left = static_cast<int>(512.0f - 0.35f * pixelsPerUnit);
    const int right = static_cast<int>(512.0f + 0.35f * pixelsPerUnit);
    const int bottom = static_cast<int>(384.0f - (0.35f + 0.15f) * pixelsPerUnit);
    const int top = static_cast<int>(384.0f - (0.35f - 0.15f) * pixelsPerUnit);
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(cases[i].threading);
        const WindowPicture& text = pictures[i];
        const WindowPicture& without = pictures[i + 2];
        int changedOutside = 0;
        int white = 0;
        int nearWhite = 0;
        int changed = 0;
        int keptCube = 0;
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x)
            {
                const std::string pixel = text.At(x, y);
                const std::string plain = without.At(x, y);
                const bool inside = x >= left && x <= right && y >= bottom && y <= top;
                if (pixel != plain)
                {
                    ++changed;
                    if (!inside)
                        ++changedOutside;
                    else
                    {
                        unsigned rgb[3] = {};
                        const unsigned full[3] = {255, 255, 255};
                        const unsigned light[3] = {250, 250, 250};
                        if (sscanf(pixel.c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2]) == 3)
                        {
                            white += PixelWithin(rgb, full, 1) ? 1 : 0;
                            nearWhite += rgb[0] >= light[0] && rgb[1] >= light[1] && rgb[2] >= light[2] ? 1 : 0;
                        }
                    }
                }
                else if (inside && plain != "51,102,153")
                    ++keptCube;
            }
        EXPECT_EQ(0, changedOutside) << changed << " changed";
        EXPECT_GT(white, 0) << changed << " changed";
        EXPECT_GE(nearWhite, 5) << changed << " changed";
        EXPECT_GT(changed, 1000);
        EXPECT_GT(keptCube, 100);
        // The cube's probes at the centre are clear of the text.
        EXPECT_EQ(without.At(512, 384), text.At(512, 384));
        EXPECT_EQ(without.At(521, 393), text.At(521, 393));
    }
}

// "Sample GUI Texture" (sample-data-folder --gui-texture): the main camera's GUI layer draws the
// checker's 64 x 64 texels one to one into (96, 640)-(160, 704) from the window's lower-left corner,
// its 8-pixel border cells where the grid puts them: texel (x, y) at pixel (96 + x, 640 + y). The
// middle 2 x 2 pixels of each 8-texel square read white where the square's column and row add up to
// an even number, else mid grey (the quality level's filtering softens the squares' edges by a
// pixel, so those are left out; so are its top rows, under the scene's "Sample Text"). Against the
// same frame without it nothing outside changes, with the device direct and on a render thread.
TEST_F(PlayerUnderAWindowManager, TheSampleGUITextureDrawsTheCheckerTexelForPixel)
{
    const std::string guiTexture = MakeSampleGameWith({"--gui-texture"});
    ASSERT_FALSE(guiTexture.empty());
    const struct
    {
        const char* threading;
        std::string name;
    } cases[] = {{"-force-gfx-direct", guiTexture},
                 {"-force-gfx-mt", guiTexture},
                 {"-force-gfx-direct", ZANTH_PLAYER_PROGRAM_PATH}};
    std::vector<WindowPicture> pictures;
    ASSERT_NO_FATAL_FAILURE(PlayTenthFrames(cases, pictures));
    const WindowPicture& without = pictures[2];
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(cases[i].threading);
        const WindowPicture& picture = pictures[i];
        int wrongTexels = 0;
        int changedOutside = 0;
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x)
            {
                const bool inside = x >= 96 && x < 160 && y >= 640 && y < 704;
                if (!inside)
                {
                    changedOutside += picture.At(x, y) != without.At(x, y) ? 1 : 0;
                    continue;
                }
                const int tx = x - 96;
                const int ty = y - 640;
                // The sample scene's text covers the checker's top rows.
                if (y >= 698)
                    continue;
                if (tx % 8 != 3 && tx % 8 != 4)
                    continue;
                if (ty % 8 != 3 && ty % 8 != 4)
                    continue;
                const bool white = (tx / 8 + ty / 8) % 2 == 0;
                const unsigned grey = white ? 255 : 128;
                wrongTexels += IsNearColour(picture.At(x, y), grey, grey, grey) ? 0 : 1;
            }
        EXPECT_EQ(0, wrongTexels) << "corner square " << picture.At(99, 643) << ", border square " << picture.At(107, 643)
                                  << ", middle square " << picture.At(131, 675);
        EXPECT_EQ(0, changedOutside);
        EXPECT_NE(picture.At(99, 643), without.At(99, 643)) << "drawn over the background";
    }
}

// A late picture of the sample scene stands where the frame count puts it, however slowly the frames
// come: the built sample's tenth frame, played as fast as it draws and with every swap held a quarter
// of a second (as a loaded machine draws: ten frames then take over two seconds of real time), is the
// same picture to the last byte. Its generated checker, whose script turns "color1" green after a
// second, still shows the centre square's default (191, 191, 191) within 2 at (858, 118) from the
// lower left (the quad 2.6 right of and 2 below the centre, 5 units before the camera at 133 pixels a
// unit): a picture run steps game time by 1/60 s a frame, so the tenth frame is 0.15 s into the game.
TEST_F(PlayerUnderAWindowManager, ALatePictureOfTheSampleIsTheSameWhenItsFramesComeSlowly)
{
    ASSERT_TRUE(AddDesktop());
    const char* const swapDelays[] = {nullptr, "250"};
    std::vector<Playing> players;
    for (size_t i = 0; i < std::size(swapDelays); ++i)
    {
        // The child takes the swap counter's setting with the environment it forks with.
        if (swapDelays[i] != nullptr)
            setenv("ZANTH_SWAP_DELAY_MS", swapDelays[i], 1);
        players.push_back(StartSample({"-force-gfx-direct"}, i, ZANTH_PLAYER_PROGRAM_PATH, kLitSquareProbe, 10));
        unsetenv("ZANTH_SWAP_DELAY_MS");
    }
    WindowPicture pictures[std::size(swapDelays)];
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(swapDelays[i] == nullptr ? "unheld swaps" : "swaps held");
        ASSERT_NO_FATAL_FAILURE(FinishWithPicture(players[i], pictures[i]));
        EXPECT_TRUE(IsNearColour(pictures[i].At(858, 118), 191, 191, 191)) << pictures[i].At(858, 118);
    }
    EXPECT_EQ("", FirstDifference(pictures[0], pictures[1]));
}

// "Sample Text" of the sample scene: "Zanth" in the shared assets' "SampleFont" (DejaVu Sans at 32
// pixels), white, its upper left placed at (0.05, 0.95) of the 1024 x 768 window, which the game's
// script logs as the text's screen rectangle from the lower left: x 51 and the top at 730. The
// quality level's filtering softens every texel by a pixel, so the stems' middles read every channel
// 240 or more rather than 255, and the glyphs' lower edges reach 2 pixels under the baseline, where
// the rectangle ends. At least 100 such pixels lie inside it; from 2 to 24 pixels around it, and at
// the window's corners, the background stays, with the device direct and on a render thread.
TEST_F(PlayerUnderAWindowManager, TheSampleTextDrawsWhiteGlyphsInTheRectangleItsScriptLogs)
{
    const std::vector<ModeRun> runs = PlayTheSampleDirectAndOnARenderThread();
    ASSERT_EQ(2u, runs.size()) << "a second desktop";
    for (const ModeRun& played : runs)
    {
        SCOPED_TRACE(played.mode);
        const Run& run = played.run;
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        WindowPicture picture;
        ASSERT_TRUE(picture.Load(played.picture)) << run.output;
        const std::string marker = "Sample game: the sample text's rectangle is ";
        const size_t at = run.output.find(marker);
        ASSERT_NE(std::string::npos, at) << run.output;
        float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
        ASSERT_EQ(4, sscanf(run.output.c_str() + at + marker.size(), "%f, %f, %f, %f", &x, &y, &width, &height));
        EXPECT_EQ(51.0f, x);
        EXPECT_EQ(730.0f, y + height);
        ASSERT_GT(width, 40.0f) << "five glyphs of 32 pixels";
        ASSERT_GT(height, 20.0f);
        int white = 0;
        int changedAround = 0;
        const auto within = [&](int px, int py, float margin) {
            return px >= x - margin && px < x + width + margin && py >= y - margin && py < y + height + margin;
        };
        for (int py = static_cast<int>(y) - 24; py < static_cast<int>(y + height) + 24; ++py)
            for (int px = static_cast<int>(x) - 24; px < static_cast<int>(x + width) + 24; ++px)
            {
                const std::string pixel = picture.At(px, py);
                if (within(px, py, 0.0f))
                {
                    unsigned rgb[3] = {};
                    const bool read = sscanf(pixel.c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2]) == 3;
                    white += read && rgb[0] >= 240 && rgb[1] >= 240 && rgb[2] >= 240 ? 1 : 0;
                }
                else if (!within(px, py, 2.0f))
                    changedAround += pixel != "51,102,153" ? 1 : 0;
            }
        EXPECT_LE(100, white);
        EXPECT_EQ(0, changedAround);
        for (const auto& corner : {std::pair<int, int>{0, 0}, {1023, 0}, {0, 767}, {1023, 767}})
            EXPECT_EQ("51,102,153", picture.At(corner.first, corner.second)) << corner.first << "," << corner.second;
    }
}

// The sample game's OnGUI label: "GUI label" in the built-in skin's label style, white and 24
// pixels high, in (804, 20, 200, 40) from the window's top left, that is rows 708 to 747 from its
// lower left. At least 50 of its pixels read every channel 200 or more, the built-in skin is the one
// the GUI found, and the corners keep the background, with the device direct and on a render thread.
TEST_F(PlayerUnderAWindowManager, TheSampleGamesGUILabelDrawsWhiteTextInItsRectangle)
{
    const std::vector<ModeRun> runs = PlayTheSampleDirectAndOnARenderThread();
    ASSERT_EQ(2u, runs.size()) << "a second desktop";
    for (const ModeRun& played : runs)
    {
        SCOPED_TRACE(played.mode);
        const Run& run = played.run;
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_NE(std::string::npos, run.output.find("Sample game: the GUI skin is GameSkin")) << run.output;
        WindowPicture picture;
        ASSERT_TRUE(picture.Load(played.picture)) << run.output;
        int white = 0;
        for (int py = 768 - 60; py < 768 - 20; ++py)
            for (int px = 804; px < 1004; ++px)
            {
                unsigned rgb[3] = {};
                const bool read = sscanf(picture.At(px, py).c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2]) == 3;
                white += read && rgb[0] >= 200 && rgb[1] >= 200 && rgb[2] >= 200 ? 1 : 0;
            }
        EXPECT_LE(50, white);
        for (const auto& corner : {std::pair<int, int>{0, 0}, {1023, 0}, {0, 767}, {1023, 767}})
            EXPECT_EQ("51,102,153", picture.At(corner.first, corner.second)) << corner.first << "," << corner.second;
    }
}

// With -sampleGUIWindow the game's OnGUI also shows "Sample window" at (804, 140, 200, 120) from the
// top left, drawn from the built-in skin's window style: its one-texel rim (90, 90, 90) on all four
// edges, its fill (35, 35, 35) at alpha 230 over the background, the title in the top border and the
// window function's white label in the client area, with the device direct and on a render thread.
TEST_F(PlayerUnderAWindowManager, TheSampleGamesGUIWindowDrawsTheSkinsWindowStyleWithItsTitleAndContent)
{
    const std::vector<ModeRun> runs = PlayTheSampleDirectAndOnARenderThread({"-sampleGUIWindow"});
    ASSERT_EQ(2u, runs.size()) << "a second desktop";
    // The picture's rows count from the bottom.
    const auto at = [](const WindowPicture& picture, int x, int top) { return picture.At(x, 767 - top); };
    const auto brightIn = [&](const WindowPicture& picture, int x0, int x1, int top0, int top1) {
        int bright = 0;
        for (int top = top0; top < top1; ++top)
            for (int x = x0; x < x1; ++x)
            {
                unsigned rgb[3] = {};
                const bool read = sscanf(at(picture, x, top).c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2]) == 3;
                bright += read && rgb[0] >= 200 && rgb[1] >= 200 && rgb[2] >= 200 ? 1 : 0;
            }
        return bright;
    };
    for (const ModeRun& played : runs)
    {
        SCOPED_TRACE(played.mode);
        const Run& run = played.run;
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        WindowPicture picture;
        ASSERT_TRUE(picture.Load(played.picture)) << run.output;
        for (const auto& rim : {std::pair<int, int>{804, 200}, {1003, 200}, {900, 140}, {900, 259}})
            EXPECT_EQ("90,90,90", at(picture, rim.first, rim.second)) << rim.first << "," << rim.second;
        const unsigned background[3] = {51, 102, 153};
        for (const auto& fill : {std::pair<int, int>{820, 245}, {990, 240}, {812, 170}})
        {
            unsigned rgb[3] = {};
            ASSERT_EQ(3, sscanf(at(picture, fill.first, fill.second).c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2]));
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR((35.0 * 230.0 + background[c] * 25.0) / 255.0, rgb[c], 2.0)
                    << fill.first << "," << fill.second << " channel " << c;
        }
        EXPECT_LE(20, brightIn(picture, 812, 996, 140, 158)) << "the title";
        EXPECT_LE(50, brightIn(picture, 814, 994, 180, 220)) << "the window function's label";
        EXPECT_EQ(0, brightIn(picture, 814, 994, 225, 252)) << "under the label, the fill alone";
    }
}

// With -sampleGUIButton the game stays open under its "Quit" button at (804, 80, 160, 40) from the
// top left: a click beside it, at (300, 100), changes nothing; a click on it, at (884, 100), says
// "Sample game: button clicked" and the player ends.
TEST_F(PlayerUnderAWindowManager, TheSampleGamesGUIButtonQuitsOnAClickOnItAndOnlyThere)
{
    const Playing playing = StartSample({"-force-gfx-direct", "-sampleGUIButton"});
    WaitForFrames(playing);
    Display* display = XOpenDisplay(Server().Name().c_str());
    ASSERT_NE(nullptr, display);
    // Each event waits for two more frames: the second of them began after the event was queued
    // for the player, so a frame has seen it.
    const auto click = [display, &playing](int x, int y) {
        XTestFakeMotionEvent(display, -1, x, y, 0);
        XSync(display, False);
        // A frame sees the pointer over the spot before it presses.
        EXPECT_TRUE(WaitForMoreFrames(playing, 2));
        XTestFakeButtonEvent(display, 1, True, 0);
        XSync(display, False);
        EXPECT_TRUE(WaitForMoreFrames(playing, 2));
        XTestFakeButtonEvent(display, 1, False, 0);
        XSync(display, False);
    };
    click(300, 100);
    // Many frames see both events.
    EXPECT_TRUE(WaitForMoreFrames(playing, 10));
    int status = 0;
    EXPECT_EQ(0, waitpid(playing.pid, &status, WNOHANG)) << "a click beside the button ended the game";
    EXPECT_EQ(std::string::npos, ReadWholeFileForTest(playing.output).find("button clicked"));
    click(884, 100);
    XCloseDisplay(display);
    const Run run = Finish(playing);
    ASSERT_TRUE(run.exited) << run.output << run.errors;
    EXPECT_EQ(0, run.status) << run.output << run.errors;
    EXPECT_NE(std::string::npos, run.output.find("Sample game: button clicked")) << run.output;
}

namespace
{
// The draws the swap counter saw before the swap given: each one's index or vertex count.
std::vector<int> DrawsBeforeSwap(const std::string& draws, long swap)
{
    std::istringstream lines(draws);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        long number = 0;
        if (!(fields >> number) || number != swap)
            continue;
        std::vector<int> counts;
        int count = 0;
        while (fields >> count)
            counts.push_back(count);
        return counts;
    }
    return {};
}
} // namespace

// The sprite grid (sample-data-folder --sprite-grid): a hundred renderers of the sample sprite in
// one material make one batch, drawn as one draw of 100 quads' 600 indices, one draw more than the
// frame without sprites has; every sprite's centre, at 166.3 pixels per unit 4 units before the
// camera, reads yellow, with the device direct and on a render thread.
TEST_F(PlayerUnderAWindowManager, AGridOfAHundredSpritesDrawsAsOneBatchWithEveryCentreYellow)
{
    const std::string grid = MakeSampleGameWith({"--sprite-grid"});
    const std::string spriteless = MakeSampleGameWith({"--without-sprite"});
    ASSERT_FALSE(grid.empty());
    ASSERT_FALSE(spriteless.empty());
    const struct
    {
        const char* threading;
        std::string name;
    } cases[] = {{"-force-gfx-direct", grid},
                 {"-force-gfx-mt", grid},
                 {"-force-gfx-direct", spriteless},
                 {"-force-gfx-mt", spriteless}};
    const long pictureSwap = 10;
    std::vector<Playing> players;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        ASSERT_TRUE(i == 0 || AddDesktop());
        players.push_back(StartSample({cases[i].threading}, i, cases[i].name, kLitSquareProbe, pictureSwap));
    }
    std::vector<WindowPicture> pictures(players.size());
    std::vector<std::vector<int>> draws(players.size());
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(std::string(cases[i].threading) + " " + cases[i].name);
        ASSERT_NO_FATAL_FAILURE(FinishWithPicture(players[i], pictures[i]));
        draws[i] = DrawsBeforeSwap(ReadWholeFileForTest(players[i].draws), pictureSwap);
        ASSERT_FALSE(draws[i].empty()) << ReadWholeFileForTest(players[i].draws);
    }
    const float pixelsPerUnit = 147.8f * 4.5f / 4.0f;
    const float first = -0.5f * 0.4f * 9.0f;
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(cases[i].threading);
        const std::vector<int>& gridDraws = draws[i];
        const std::vector<int>& plainDraws = draws[i + 2];
        EXPECT_EQ(1, std::count(gridDraws.begin(), gridDraws.end(), 600)) << testing::PrintToString(gridDraws);
        // The scene's other quads (the legacy particle's, the generated texture's) draw in both frames.
        EXPECT_EQ(std::count(plainDraws.begin(), plainDraws.end(), 6), std::count(gridDraws.begin(), gridDraws.end(), 6))
            << "no sprite drawn alone";
        EXPECT_EQ(plainDraws.size() + 1, gridDraws.size())
            << testing::PrintToString(gridDraws) << " beside " << testing::PrintToString(plainDraws);
        for (int n = 0; n < 100; ++n)
        {
            const int x = static_cast<int>(512.0f + (first + 0.4f * static_cast<float>(n % 10)) * pixelsPerUnit);
            const int y = static_cast<int>(384.0f + (first + 0.4f * static_cast<float>(n / 10)) * pixelsPerUnit);
            unsigned rgb[3] = {};
            const unsigned yellow[3] = {255, 255, 0};
            const std::string pixel = pictures[i].At(x, y);
            // The white legacy particle stands nearer the camera than the grid: sprites behind it
            // show it, as the frame without sprites does (the red particle billboard stands behind
            // the grid).
            const std::string without = pictures[i + 2].At(x, y);
            if (without == "255,255,255")
            {
                EXPECT_EQ(without, pixel) << "sprite " << n << " behind a particle";
                continue;
            }
            EXPECT_TRUE(sscanf(pixel.c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2]) == 3 && PixelWithin(rgb, yellow, 1))
                << "sprite " << n << " at " << x << "," << y << ": " << pixel;
        }
        EXPECT_EQ("51,102,153", pictures[i].At(0, 0));
    }
}

// The 2D physics fixture (sample-data-folder --physics2d-scene) under a window: the orthographic
// camera of size 5 shows 76.8 pixels a unit, and one fixed step is taken a frame. At swap 206, after
// the 200 steps, the cube rests with its centre at y -0.985 (the ground's top at -1.5, both skins
// of 0.01 between): its white checker square (4, 4), 0.0625 units up and right of the face's centre,
// reads the lit orange (191, 96, 48), and where the cube started, 3 units above the axis, the
// background shows.
TEST_F(PlayerUnderAWindowManager, TheFallingCubeOfThe2DFixtureIsDrawnWhereItCameToRest)
{
    const std::string game = MakeSampleGameWith({"--physics2d-scene"});
    ASSERT_FALSE(game.empty());
    const long pictureSwap = 206;
    const Playing playing = StartSample({"-force-gfx-direct"}, 0, game, kLitSquareProbe, pictureSwap);
    const Run run = Finish(playing);
    ASSERT_TRUE(run.exited) << run.output << run.errors;
    EXPECT_EQ(0, run.status) << run.output << run.errors;
    EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
    EXPECT_NE(std::string::npos, run.output.find("Sample game: the Falling Cube after 200 fixed steps at ")) << run.output;
    WindowPicture picture;
    ASSERT_TRUE(picture.Load(playing.picture)) << run.output;
    ASSERT_EQ(1024u, picture.width);
    ASSERT_EQ(768u, picture.height);
    const float pixelsPerUnit = 768.0f / (2.0f * 5.0f);
    const int restSquareX = static_cast<int>(512.0f + 0.0625f * pixelsPerUnit);
    const int restSquareY = static_cast<int>(384.0f + (-0.985f + 0.0625f) * pixelsPerUnit);
    unsigned rgb[3] = {};
    const unsigned litOrange[3] = {191, 96, 48};
    const std::string rest = picture.At(restSquareX, restSquareY);
    EXPECT_TRUE(sscanf(rest.c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2]) == 3 && PixelWithin(rgb, litOrange, 2))
        << rest << " at " << restSquareX << "," << restSquareY;
    EXPECT_EQ("51,102,153", picture.At(512, static_cast<int>(384.0f + 3.0f * pixelsPerUnit)));
    EXPECT_EQ("51,102,153", picture.At(0, 0));
}

// The lit scene with "Character" (sample-data-folder --character: a character controller of height
// 2, radius 0.3 and skin 0.08 at (0, 3, 0)): the script's simple moves of no speed land it on the
// cube, whose top is at y 0.5, so its centre stands at 0.5 + 1 + 0.08; the first thing it touches
// is the cube.
TEST_F(PlayerUnderAWindowManager, TheCharacterFallsOntoTheCubeAndStandsOnItsSkin)
{
    // What is read here is driven by the clock: the sample plays its three seconds.
    m_SampleFrames = 0;
    const std::string game = MakeSampleGameWith({"--character"});
    ASSERT_FALSE(game.empty());
    const Run run = Finish(StartSample({"-force-gfx-direct"}, 0, game));
    ASSERT_TRUE(run.exited) << run.output << run.errors;
    EXPECT_EQ(0, run.status) << run.output << run.errors;
    EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
    const std::string touched = "Sample game: the character touched Cube";
    const size_t first = run.output.find(touched);
    ASSERT_NE(std::string::npos, first) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find(touched, first + touched.size())) << run.output;
    const std::string prefix = "Sample game: the character stands at y ";
    const size_t at = run.output.find(prefix);
    ASSERT_NE(std::string::npos, at) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find(prefix, at + prefix.size())) << run.output;
    float y = 0.0f;
    ASSERT_EQ(1, sscanf(run.output.c_str() + at + prefix.size(), "%f", &y)) << run.output;
    EXPECT_NEAR(1.58f, y, 0.01f);
    EXPECT_EQ(std::string::npos, run.output.find("Falling Box")) << run.output;
}

// The switches that put a body in the lit scene show it. "HumanoidRig" (sample-data-folder
// --humanoid) stands at (2.5, 0, 0), its left upper arm's box (0.28 long, 0.08 thick) hanging from
// the shoulder at (2.33, 1.45), about 5.1 units before the camera (130 pixels a unit): within 0.4
// units of the shoulder it lies in columns 760 to 850 and rows 520 to 640, where the default
// scene draws nothing. Seen side-on the box covers about 36 x 10 pixels; the clip turns the arm up
// by 30 degrees between its plateaus (swaps 10 and 90 at 1/60 s a frame), which moves the box's
// outer half (from 10 / sin 30 = 20 pixels out) clear of where it was, about 2 x 16 x 10 pixels.
// At least a third of each must show. The rig is drawn as a figure: the game says where the camera
// projects the centre of each of its fourteen boxes (its trunk's five, its head, both arms' upper
// and lower and both legs' upper and lower) at a frame of each plateau, and each picture shows the
// figure's checker there, where the default scene shows the background. The arm's turn lifts its
// upper box's centre, half its 0.28 bone out from the shoulder, by 0.14 times the rise of the
// arm's direction the game says (0.5 of a unit: 0.07 units, 9.2 pixels), off the place it held:
// each plateau's picture shows the background at the other's. The legs hang from the hips: each
// upper leg's box centre at least 0.15 units (20 pixels) below the hips' box centre, each lower
// leg's as far below its upper leg's (the bones are 0.42 and 0.45 long; the knees bend by less
// than a right angle at their muscles' zero). "Character Body" (--character), 0.6 x 2 x 0.6 on the
// character, starts with its bottom at y 2 and comes to rest with it on the cube's top, its front
// face (4.7 units away, 141.5 pixels a unit) over the probe at (517, 620), y 1.67: its checker
// square (4, 4), white, lit (191, 96, 48); the default scene shows the background there once its
// dropped box has come to rest on the cube (it falls for under half a second).
TEST_F(PlayerUnderAWindowManager, TheHumanoidAndCharacterSwitchesShowTheirBodiesMoving)
{
    m_SampleFrames = 0;
    const std::string humanoid = MakeSampleGameWith({"--humanoid"});
    ASSERT_FALSE(humanoid.empty());
    const std::string character = MakeSampleGameWith({"--character"});
    ASSERT_FALSE(character.empty());
    const char* const kCharacterBodyProbe = "517,620";
    const struct
    {
        const std::string game;
        const char* what;
        int pictureSwap;
    } runs[] = {
        {ZANTH_PLAYER_PROGRAM_PATH, "the default scene", 90},
        {humanoid, "the humanoid's first plateau", 10},
        {humanoid, "the humanoid's second plateau", 90},
        {character, "the character", 0},
    };
    std::vector<Playing> players;
    for (size_t i = 0; i < std::size(runs); ++i)
    {
        ASSERT_TRUE(i < m_Desktops.size() || AddDesktop());
        players.push_back(StartSample({}, i, runs[i].game, kCharacterBodyProbe, runs[i].pictureSwap));
    }
    WindowPicture pictures[3];
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(runs[i].what);
        ASSERT_NO_FATAL_FAILURE(FinishWithPicture(players[i], pictures[i]));
    }
    const Run characterRun = Finish(players[3]);
    ASSERT_TRUE(characterRun.exited) << characterRun.output << characterRun.errors;
    EXPECT_EQ(0, characterRun.status) << characterRun.output << characterRun.errors;
    EXPECT_NE(std::string::npos, characterRun.output.find("Sample game: the character stands at y 1.58"))
        << characterRun.output;

    const auto count = [](const auto& drawn) {
        int pixels = 0;
        for (int y = 520; y < 640; ++y)
            for (int x = 760; x < 850; ++x)
                pixels += drawn(x, y) ? 1 : 0;
        return pixels;
    };
    const std::string background = "51,102,153";
    EXPECT_EQ(0, count([&](int x, int y) { return pictures[0].At(x, y) != background; })) << "the default scene";
    EXPECT_LE(120, count([&](int x, int y) { return pictures[1].At(x, y) != background; })) << "the arm's box";
    EXPECT_LE(100, count([&](int x, int y) { return pictures[1].At(x, y) != pictures[2].At(x, y); }))
        << "the arm's rise";

    // The scene is drawn once the four corners show the camera's background.
    const std::string cornerBackground = background + ",255";
    const std::vector<std::string> frames = FramesOf(ReadWholeFileForTest(players[3].pixels));
    std::string firstDrawn;
    for (const std::string& frame : frames)
    {
        const size_t corners = frame.find(' ');
        if (corners != std::string::npos && frame.substr(corners + 1) == cornerBackground + " " + cornerBackground + " " +
                                                                            cornerBackground + " " + cornerBackground)
        {
            firstDrawn = frame;
            break;
        }
    }
    ASSERT_FALSE(firstDrawn.empty()) << ReadWholeFileForTest(players[3].pixels);
    unsigned rgb[3] = {};
    ASSERT_TRUE(ProbePixel(firstDrawn, rgb)) << firstDrawn;
    const unsigned cleared[3] = {51, 102, 153};
    EXPECT_TRUE(PixelWithin(rgb, cleared, 0)) << "the body starts above the probe";
    ASSERT_TRUE(ProbePixel(frames.back(), rgb)) << frames.back();
    const unsigned lit[3] = {191, 96, 48};
    EXPECT_TRUE(PixelWithin(rgb, lit, 3)) << "the body at rest";
    // The default scene's dropped box, which passes the probe as it falls, rests below it.
    const std::string defaultLast = LastFrameOf(ReadWholeFileForTest(players[0].pixels));
    ASSERT_TRUE(ProbePixel(defaultLast, rgb)) << defaultLast;
    EXPECT_TRUE(PixelWithin(rgb, cleared, 0)) << "the default scene";

    // The figure, box by box, on each plateau's picture.
    const char* const parts[] = {"Hips", "Spine", "Chest", "Upper Chest", "Neck", "Head", "Upper Arm", "Lower Arm",
                                 "Right Upper Arm", "Right Lower Arm", "Left Upper Leg", "Left Lower Leg",
                                 "Right Upper Leg", "Right Lower Leg"};
    const auto checker = [](const std::string& pixel) {
        unsigned r = 0, g = 0, b = 0;
        return sscanf(pixel.c_str(), "%u,%u,%u", &r, &g, &b) == 3 && r > g && g > b && r >= 20;
    };
    const struct
    {
        int picture;
        const char* frame;
    } plateaus[] = {{1, "15"}, {2, "75"}};
    float upperArm[2][2] = {};
    float armRise[2] = {};
    std::map<std::string, float> rows;
    for (size_t p = 0; p < std::size(plateaus); ++p)
    {
        const std::string output = ReadWholeFileForTest(players[plateaus[p].picture].output);
        const WindowPicture& picture = pictures[plateaus[p].picture];
        SCOPED_TRACE(std::string("frame ") + plateaus[p].frame);
        const std::string placeSaid = std::string(" at frame ") + plateaus[p].frame + " on screen at ";
        EXPECT_EQ(static_cast<int>(std::size(parts)), playertest::CountOccurrences(output, placeSaid))
            << "one box for each part, no other";
        for (const char* part : parts)
        {
            const std::string said = std::string("Sample game: humanoid box Humanoid ") + part + " at frame " +
                                     plateaus[p].frame + " on screen at ";
            const size_t at = output.find("\n" + said);
            float x = 0.0f, y = 0.0f;
            ASSERT_NE(std::string::npos, at) << said << "\n" << output;
            ASSERT_EQ(2, sscanf(output.c_str() + at + 1 + said.size(), "%f %f", &x, &y)) << said;
            const int column = static_cast<int>(std::lround(x));
            const int row = static_cast<int>(std::lround(y));
            EXPECT_TRUE(checker(picture.At(column, row))) << part << " at " << column << "," << row << ": "
                                                          << picture.At(column, row);
            EXPECT_EQ(background, pictures[0].At(column, row)) << part << ": the default scene there";
            if (std::string(part) == "Upper Arm")
            {
                upperArm[p][0] = x;
                upperArm[p][1] = y;
            }
            rows[part] = y;
        }
        for (const char* side : {"Left", "Right"})
        {
            EXPECT_LT(rows[side + std::string(" Upper Leg")], rows["Hips"] - 20.0f) << side;
            EXPECT_LT(rows[side + std::string(" Lower Leg")], rows[side + std::string(" Upper Leg")] - 20.0f) << side;
        }
        const size_t arm = output.find(std::string("Sample game: humanoid frame ") + plateaus[p].frame + " ");
        ASSERT_NE(std::string::npos, arm) << output;
        float direction[3] = {};
        const size_t left = output.find(" left arm (", arm);
        ASSERT_NE(std::string::npos, left) << output;
        ASSERT_EQ(3, sscanf(output.c_str() + left, " left arm (%f, %f, %f)", &direction[0], &direction[1],
                            &direction[2]));
        armRise[p] = direction[1];
    }
    // Half the upper arm's bone times the rise of its direction, at 130 pixels a unit.
    const float expectedRise = 0.14f * (armRise[1] - armRise[0]) * 130.0f;
    EXPECT_NEAR(9.2f, expectedRise, 0.5f) << "the arm's direction rises by half a unit";
    EXPECT_NEAR(expectedRise, upperArm[1][1] - upperArm[0][1], 1.0f) << "the upper arm's box rises with it";
    for (int p = 0; p < 2; ++p)
    {
        const int column = static_cast<int>(std::lround(upperArm[1 - p][0]));
        const int row = static_cast<int>(std::lround(upperArm[1 - p][1]));
        EXPECT_EQ(background, pictures[1 + p].At(column, row))
            << "plateau " << p << " at the other plateau's upper arm place " << column << "," << row;
    }
}

namespace
{
// The three numbers the sample game said after the prefix; false when it never said them.
bool ReadReportedPlace(const std::string& output, const std::string& prefix, float& x, float& y, float& z)
{
    const size_t at = output.find(prefix);
    return at != std::string::npos && sscanf(output.c_str() + at + prefix.size(), "%f %f %f", &x, &y, &z) == 3;
}
} // namespace

// The lit scene with "Falling Box" (sample-data-folder --falling-box: half the cube's size, from
// (0, 2, 0)): one fixed step a frame, and after 150 the script says where the box stands: at rest on the cube, its
// centre at y 0.75. The probe sits on its front face's white checker square (4, 4), 0.03125 units up
// and right of the face's centre at 4.75 units before the camera (140 pixels a unit): the
// background shows there in the first frame the scene is drawn, the lit box in the last.
const char* const kRestingBoxSquareProbe = "516,493";
TEST_F(PlayerUnderAWindowManager, TheFallingBoxComesToRestOnTheCubeAndIsDrawnThere)
{
    const std::string game = MakeSampleGameWith({"--falling-box"});
    ASSERT_FALSE(game.empty());
    const Playing playing = StartSample({"-force-gfx-direct"}, 0, game, kRestingBoxSquareProbe);
    const Run run = Finish(playing);
    ASSERT_TRUE(run.exited) << run.output << run.errors;
    EXPECT_EQ(0, run.status) << run.output << run.errors;
    EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    ASSERT_TRUE(ReadReportedPlace(run.output, "Sample game: the Falling Box after 150 fixed steps at ", x, y, z))
        << run.output;
    EXPECT_NEAR(0.0f, x, 0.01f);
    EXPECT_NEAR(0.75f, y, 0.02f);
    EXPECT_NEAR(0.0f, z, 0.01f);
    // The box's script hears its landing once, with the managed collision the physics module made.
    const std::string landed = "Sample game: the box hit Cube with ";
    const size_t hit = run.output.find(landed);
    ASSERT_NE(std::string::npos, hit) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find(landed, hit + landed.size())) << run.output;
    int contacts = 0;
    ASSERT_EQ(1, sscanf(run.output.c_str() + hit + landed.size(), "%d contacts", &contacts)) << run.output;
    EXPECT_GE(contacts, 1);
    EXPECT_LE(contacts, 4);

    const std::string background = "51,102,153,255";
    std::istringstream lines(ReadWholeFileForTest(playing.pixels));
    std::string line;
    std::string firstDrawn;
    std::string last;
    while (std::getline(lines, line))
    {
        const size_t space = line.find(' ');
        last = space == std::string::npos ? std::string() : line.substr(space + 1);
        // The scene is drawn once the corners show the camera's background.
        const size_t corners = last.find(' ');
        if (firstDrawn.empty() && corners != std::string::npos &&
            last.substr(corners + 1) == background + " " + background + " " + background + " " + background)
            firstDrawn = last;
    }
    ASSERT_FALSE(firstDrawn.empty()) << ReadWholeFileForTest(playing.pixels);
    EXPECT_EQ(background, firstDrawn.substr(0, firstDrawn.find(' '))) << firstDrawn;
    unsigned rgb[3] = {};
    ASSERT_TRUE(ProbePixel(last, rgb)) << last;
    const unsigned lit[3] = {191, 96, 48};
    EXPECT_TRUE(PixelWithin(rgb, lit, 3)) << last;
}

// "Pinned Box" (sample-data-folder --pinned-box: half the cube's size at (1.5, 1.5, 0), a fixed joint
// to the world): one fixed step a frame; after 150 the script says where the box stands, and at the
// start where its centre shows. The probe sits on its front face's white checker square as the
// falling box's does, 1.5 units (210 pixels at the face) right of and above the window's centre. Pinned, the
// lit box shows there to the end; with -sampleBreakPin its joint breaks at the box's weight in the
// first step and the box falls out of the picture, leaving the background there.
const char* const kPinnedBoxSquareProbe = "726,598";
TEST_F(PlayerUnderAWindowManager, ThePinnedBoxStaysWhereItsJointHoldsItUntilThePinBreaks)
{
    const std::string game = MakeSampleGameWith({"--pinned-box"});
    ASSERT_FALSE(game.empty());
    for (bool breakPin : {false, true})
    {
        SCOPED_TRACE(breakPin ? "pin broken" : "pinned");
        std::vector<std::string> switches = {"-force-gfx-direct"};
        if (breakPin)
            switches.push_back("-sampleBreakPin");
        const Playing playing = StartSample(switches, 0, game, kPinnedBoxSquareProbe);
        const Run run = Finish(playing);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        const std::string centre = "Sample game: the Pinned Box's centre shows at ";
        const size_t centreAt = run.output.find(centre);
        ASSERT_NE(std::string::npos, centreAt) << run.output;
        float screenX = 0.0f;
        float screenY = 0.0f;
        ASSERT_EQ(2, sscanf(run.output.c_str() + centreAt + centre.size(), "%f %f", &screenX, &screenY));
        // The box's centre, 5 units before the camera (133 pixels a unit); the probe lies on its front
        // face, a quarter unit nearer, beside the face's centre.
        EXPECT_NEAR(711.5f, screenX, 1.0f);
        EXPECT_NEAR(583.5f, screenY, 1.0f);

        const std::string prefix = "Sample game: the Pinned Box after 150 fixed steps at ";
        const size_t at = run.output.find(prefix);
        ASSERT_NE(std::string::npos, at) << run.output;
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
        ASSERT_EQ(3, sscanf(run.output.c_str() + at + prefix.size(), "%f %f %f", &x, &y, &z)) << run.output;
        const bool broke = run.output.find("Sample game: the pin broke at 9.8") != std::string::npos;
        EXPECT_EQ(breakPin, broke) << run.output;
        if (!breakPin)
        {
            EXPECT_NEAR(1.5f, x, 0.001f);
            EXPECT_NEAR(1.5f, y, 0.001f);
        }
        else
        {
            EXPECT_LT(y, -10.0f);
        }

        std::istringstream lines(ReadWholeFileForTest(playing.pixels));
        std::string line;
        std::string last;
        while (std::getline(lines, line))
        {
            const size_t space = line.find(' ');
            if (space != std::string::npos)
                last = line.substr(space + 1);
        }
        unsigned rgb[3] = {};
        ASSERT_TRUE(ProbePixel(last, rgb)) << last;
        const unsigned lit[3] = {191, 96, 48};
        const unsigned background[3] = {51, 102, 153};
        EXPECT_TRUE(PixelWithin(rgb, breakPin ? background : lit, 3)) << last;
    }
}

// The terrain fixture (sample-data-folder --terrain): "Terrain", 10 x 10 flat at (-5, -1.5, -2), red
// on its left half and green on its right, drawn with the built-in diffuse terrain shaders. The sun
// lies in the terrain's plane, so N.L is 0 and only the ambient 0.25 lights it: the pixels a quarter
// and three quarters across, an eighth up, read a quarter of each layer. The corners still show the
// background (the terrain's front edge lies above the lower corners' rays) and the centre the cube's
// lit square. With --terrain-base-map every patch draws the pre-blended base map and reads the same
// bytes there; direct and on a render thread alike.
TEST_F(PlayerUnderAWindowManager, TheSampleTerrainShowsItsTwoLayersUnderTheAmbientLight)
{
    const std::string layers = MakeSampleGameWith({"--terrain"});
    const std::string baseMap = MakeSampleGameWith({"--terrain-base-map"});
    ASSERT_FALSE(layers.empty());
    ASSERT_FALSE(baseMap.empty());
    const struct
    {
        const char* threading;
        std::string name;
    } cases[] = {{"-force-gfx-direct", layers},
                 {"-force-gfx-mt", layers},
                 {"-force-gfx-direct", baseMap},
                 {"-force-gfx-mt", baseMap}};
    std::vector<Playing> players;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        ASSERT_TRUE(i < m_Desktops.size() || AddDesktop());
        players.push_back(StartSample({cases[i].threading}, i, cases[i].name, kLitSquareProbe, 10));
    }
    std::vector<WindowPicture> pictures(players.size());
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(std::string(cases[i].threading) + " " + cases[i].name);
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        EXPECT_EQ(std::string::npos, run.output.find("Unable to find shaders used for the terrain engine")) << run.output;
        ASSERT_TRUE(pictures[i].Load(players[i].picture)) << run.output;
        ASSERT_EQ(1024u, pictures[i].width);
        ASSERT_EQ(768u, pictures[i].height);
        const WindowPicture& picture = pictures[i];
        EXPECT_TRUE(IsNearColour(picture.At(256, 96), 64, 0, 0)) << picture.At(256, 96);
        EXPECT_TRUE(IsNearColour(picture.At(768, 96), 0, 64, 0)) << picture.At(768, 96);
        for (const auto& corner : {std::pair{0, 0}, std::pair{1023, 0}, std::pair{0, 767}, std::pair{1023, 767}})
            EXPECT_EQ("51,102,153", picture.At(corner.first, corner.second)) << corner.first << "," << corner.second;
        EXPECT_TRUE(IsNearColour(picture.At(521, 393), 191, 96, 48)) << picture.At(521, 393);
    }
    for (size_t i = 1; i < pictures.size(); ++i)
        for (const auto& point : {std::pair{256, 96}, std::pair{768, 96}})
            EXPECT_EQ(pictures[0].At(point.first, point.second), pictures[i].At(point.first, point.second))
                << cases[i].threading << " " << cases[i].name << " at " << point.first << "," << point.second;
}

// The tree fixture (sample-data-folder --terrain-trees): the terrain's box tree 5 units from the
// camera is a mesh, its front face (normal -z) lit by the sun along (0.866, 0, 0.5) at N.L 0.5 plus
// the ambient 0.25, green 0.75; the tree 12.4 units away lies beyond the fade end (6 + 5) and is a
// billboard cut from the imposter atlas, green and no longer the background; direct and on a render
// thread alike, with no missing-shader message.
TEST_F(PlayerUnderAWindowManager, TheSampleTreesDrawAsAMeshNearAndABillboardFar)
{
    const std::string game = MakeSampleGameWith({"--terrain-trees"});
    ASSERT_FALSE(game.empty());
    const char* const threadings[] = {"-force-gfx-direct", "-force-gfx-mt"};
    std::vector<Playing> players;
    for (size_t i = 0; i < std::size(threadings); ++i)
    {
        ASSERT_TRUE(i < m_Desktops.size() || AddDesktop());
        players.push_back(StartSample({threadings[i]}, i, game, kLitSquareProbe, 10));
    }
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(threadings[i]);
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        EXPECT_EQ(std::string::npos, run.output.find("Unable to find shaders used for the terrain engine")) << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("Shader compilation failed")) << run.output;
        WindowPicture picture;
        ASSERT_TRUE(picture.Load(players[i].picture)) << run.output;
        EXPECT_TRUE(IsNearColour(picture.At(18, 197), 0, 191, 0)) << picture.At(18, 197);
        unsigned rgb[3] = {};
        const std::string far = picture.At(678, 317);
        ASSERT_EQ(3, sscanf(far.c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2])) << far;
        EXPECT_TRUE(rgb[1] > 2 * rgb[0] && rgb[1] > 2 * rgb[2]) << far;
    }
}

// The terrain collider fixture (sample-data-folder --terrain-box): one fixed step a frame, and
// after 150 the script says where "Terrain Box" stands: dropped from kTerrainBoxStart onto the flat
// terrain, it rests on the terrain's collider with its centre a quarter unit above the ground.
TEST_F(PlayerUnderAWindowManager, TheTerrainBoxComesToRestOnTheTerrainsCollider)
{
    const std::string game = MakeSampleGameWith({"--terrain-box"});
    ASSERT_FALSE(game.empty());
    const Playing playing = StartSample({"-force-gfx-direct"}, 0, game, kLitSquareProbe);
    const Run run = Finish(playing);
    ASSERT_TRUE(run.exited) << run.output << run.errors;
    EXPECT_EQ(0, run.status) << run.output << run.errors;
    EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    ASSERT_TRUE(ReadReportedPlace(run.output, "Sample game: the Terrain Box after 150 fixed steps at ", x, y, z))
        << run.output;
    // Landing on the field's triangles nudges it sideways by a little, never off its spot.
    EXPECT_NEAR(kTerrainBoxStart[0], x, 0.2f);
    EXPECT_NEAR(kTerrainBoxRestY, y, 0.02f);
    EXPECT_NEAR(kTerrainBoxStart[2], z, 0.2f);
}

// The wind fixture (sample-data-folder --wind-tree, --wind-tree-turned): a directional zone along
// +z of main 1 and turbulence 1 without pulse, and a box tree with a Tree and no wind asset. Before
// each render the Tree writes the zone's force into the renderer's block in the tree's own space,
// which the game reads on its tenth frame: (0, 0, 1, 1), and (-1, 0, 0, 1) with the tree turned
// 90 degrees about y.
TEST_F(PlayerUnderAWindowManager, TheSampleWindTreeSeesTheZonesForceInItsOwnSpace)
{
    const struct
    {
        const char* fixture;
        const char* wind;
    } cases[] = {{"--wind-tree", "0, 0, 1, 1"}, {"--wind-tree-turned", "-1, 0, 0, 1"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fixture);
        const std::string game = MakeSampleGameWith({c.fixture});
        ASSERT_FALSE(game.empty());
        const Run run = Finish(StartSample({}, 0, game));
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_NE(std::string::npos, run.output.find(std::string("Sample game: the wind tree's _Wind is ") + c.wind))
            << run.output;
    }
}

// The terrain fixture drawn with the standard and the specular shader sets (sample-data-folder
// --terrain-standard, --terrain-specular; the latter also from its own base-map shader): with the
// sun in the terrain's plane neither highlight shows, the layers have no metal, and the halves read
// what the diffuse set gives, with no missing-shader message.
TEST_F(PlayerUnderAWindowManager, TheSampleTerrainReadsTheSameThroughTheStandardAndSpecularShaders)
{
    const struct
    {
        const char* threading;
        std::vector<std::string> fixture;
    } cases[] = {{"-force-gfx-direct", {"--terrain-standard"}},
                 {"-force-gfx-mt", {"--terrain-specular"}},
                 {"-force-gfx-direct", {"--terrain-specular", "--terrain-base-map"}}};
    std::vector<Playing> players;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const std::string game = MakeSampleGameWith(cases[i].fixture);
        ASSERT_FALSE(game.empty());
        ASSERT_TRUE(i < m_Desktops.size() || AddDesktop());
        players.push_back(StartSample({cases[i].threading}, i, game, kLitSquareProbe, 10));
    }
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(std::string(cases[i].threading) + " " + cases[i].fixture.back());
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        EXPECT_EQ(std::string::npos, run.output.find("Unable to find shaders used for the terrain engine")) << run.output;
        WindowPicture picture;
        ASSERT_TRUE(picture.Load(players[i].picture)) << run.output;
        EXPECT_TRUE(IsNearColour(picture.At(256, 96), 64, 0, 0)) << picture.At(256, 96);
        EXPECT_TRUE(IsNearColour(picture.At(768, 96), 0, 64, 0)) << picture.At(768, 96);
        EXPECT_EQ("51,102,153", picture.At(0, 767));
        EXPECT_TRUE(IsNearColour(picture.At(521, 393), 191, 96, 48)) << picture.At(521, 393);
    }
}

// "-sampleNavAgent": the script gives "Agent" a green block and sends it along the sample ground to
// (0, -0.5, -2), between the camera and the cube: the lit square's probe turns from the cube's face
// to green (green above twice red and twice blue) once the agent stands there, and stays green.
TEST_F(PlayerUnderAWindowManager, TheSampleAgentSentBeforeTheCubeHidesItsFaceInGreen)
{
    const int pictureSwap = 150;
    const Playing playing = StartSample({"-force-gfx-direct", "-sampleNavAgent"}, 0, ZANTH_PLAYER_PROGRAM_PATH,
                                        kLitSquareProbe, pictureSwap);
    const Run run = Finish(playing);
    ASSERT_TRUE(run.exited) << run.output << run.errors;
    EXPECT_EQ(0, run.status) << run.output << run.errors;
    const std::vector<std::string> frames = FramesOf(ReadWholeFileForTest(playing.pixels));
    ASSERT_GT(frames.size(), static_cast<size_t>(pictureSwap));
    const auto isGreen = [](const std::string& frame) {
        unsigned r = 0, g = 0, b = 0;
        return sscanf(frame.c_str(), "%u,%u,%u", &r, &g, &b) == 3 && g > 2 * r && g > 2 * b;
    };
    EXPECT_FALSE(isGreen(frames.front())) << frames.front();
    const auto firstGreen = std::find_if(frames.begin(), frames.end(), isGreen);
    ASSERT_NE(frames.end(), firstGreen) << frames.back();
    EXPECT_TRUE(std::all_of(firstGreen, frames.end(), isGreen)) << "the agent left the centre again";
    const size_t said = run.output.find("Sample game: agent at (");
    ASSERT_NE(std::string::npos, said) << run.output;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    ASSERT_EQ(3, sscanf(run.output.c_str() + said, "Sample game: agent at (%f, %f, %f)", &x, &y, &z)) << run.output;
    EXPECT_NEAR(0.0f, x, 0.05f);
    EXPECT_NEAR(0.0f, y, 0.05f);
    EXPECT_NEAR(-2.0f, z, 0.05f);
}

// The game's script moves the terrain 40 units aside in frame 10 and back three frames later
// (-sampleMoveTerrain): each move releases the terrain's renderers and builds them anew at the new
// place, so the probe on its red half shows the background while it is away, and once back the
// whole picture is the one of a terrain that never moved; direct and on a render thread, where the
// frame of each move still draws the patches queued before it.
TEST_F(PlayerUnderAWindowManager, TheSampleTerrainMovedAwayAndBackLeavesTheFrameAsItWas)
{
    const std::string game = MakeSampleGameWith({"--terrain"});
    ASSERT_FALSE(game.empty());
    const char* const redHalfProbe = "256,96";
    const int pictureSwap = 40;
    // The still run draws its frames slowly, at 12 a second, so that frame 40 comes after the
    // sample's two-second particle bursts would have ended on the clock: the pictures must still
    // agree, game time following the frame count in picture runs.
    const struct
    {
        const char* threading;
        bool moved;
    } cases[] = {{"-force-gfx-direct", false}, {"-force-gfx-direct", true}, {"-force-gfx-mt", true}};
    std::vector<Playing> players;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        ASSERT_TRUE(i < m_Desktops.size() || AddDesktop());
        std::vector<std::string> switches{cases[i].threading};
        if (cases[i].moved)
            switches.push_back("-sampleMoveTerrain");
        else
            switches.insert(switches.end(), {"-sampleTargetFrameRate", "12"});
        players.push_back(StartSample(switches, i, game, redHalfProbe, pictureSwap));
    }
    std::vector<WindowPicture> pictures(players.size());
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(std::string(cases[i].threading) + (cases[i].moved ? " moved" : " still"));
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        ASSERT_TRUE(pictures[i].Load(players[i].picture)) << run.output;
        const std::vector<std::string> frames = FramesOf(ReadWholeFileForTest(players[i].pixels));
        ASSERT_GT(frames.size(), static_cast<size_t>(pictureSwap));
        // Each frame's probe: red, then (when moved) the background, then red again to the end.
        std::vector<int> phases;
        for (const std::string& frame : frames)
        {
            const std::string probe = frame.substr(0, frame.find(' '));
            const int phase = IsNearColour(probe, 64, 0, 0) ? 0 : probe.rfind("51,102,153", 0) == 0 ? 1 : -1;
            if (phase >= 0 && (phases.empty() || phases.back() != phase))
                phases.push_back(phase);
        }
        EXPECT_EQ(cases[i].moved ? (std::vector<int>{0, 1, 0}) : std::vector<int>{0}, phases) << frames.front();
        EXPECT_TRUE(IsNearColour(frames.back(), 64, 0, 0)) << frames.back();
        EXPECT_EQ(cases[i].moved, run.output.find("Sample game: the terrain is back at frame 13") != std::string::npos)
            << run.output;
    }
    for (size_t i = 1; i < pictures.size(); ++i)
        EXPECT_TRUE(pictures[0].rgba == pictures[i].rgba)
            << cases[i].threading << ": the frame after the move back differs" << FirstDifference(pictures[0], pictures[i]);
}

// The detail fixture (sample-data-folder --terrain-details): white grass quads half a unit tall,
// healthy (1, 0.5, 0.25) and dry (0.25, 0.5, 1) with a noise spread of 0, over the terrain's left
// half, drawn out to 6 units. Every object then samples the noise at the origin, so each quad top
// reads the one colour the blend rule gives, times the ambient 0.25, within 3, where the plain
// terrain read its red; the right half keeps its green; past the detail distance the left half
// shows the terrain's own red again. Direct and on a render thread alike.
TEST_F(PlayerUnderAWindowManager, TheSampleTerrainsGrassShowsNearTheCameraOnly)
{
    const std::string game = MakeSampleGameWith({"--terrain-details"});
    ASSERT_FALSE(game.empty());
    // The blend of the detail objects' colour rule: t from the noise, each channel healthy x t +
    // dry x (1 - t) as a byte, lit by the ambient alone.
    const float t = (PerlinNoise2D(0.0f, 0.0f) + 0.69f) / 1.483f;
    const float healthy[3] = {1.0f, 0.5f, 0.25f}, dry[3] = {0.25f, 0.5f, 1.0f};
    unsigned grass[3];
    for (int k = 0; k < 3; ++k)
    {
        const int byte = static_cast<int>(std::min(1.0f, healthy[k] * t + dry[k] * (1.0f - t)) * 255.0f + 0.5f);
        grass[k] = static_cast<unsigned>(std::lround(byte * 0.25f));
    }
    ASSERT_NE(grass[0], grass[2]) << "the healthy and dry colours must differ for the picture to show the rule";
    const char* const threadings[] = {"-force-gfx-direct", "-force-gfx-mt"};
    std::vector<Playing> players;
    for (size_t i = 0; i < std::size(threadings); ++i)
    {
        ASSERT_TRUE(i < m_Desktops.size() || AddDesktop());
        players.push_back(StartSample({threadings[i]}, i, game, kLitSquareProbe, 10));
    }
    std::vector<WindowPicture> pictures(players.size());
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(threadings[i]);
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        EXPECT_EQ(std::string::npos, run.output.find("Unable to find shaders used for the terrain engine")) << run.output;
        ASSERT_TRUE(pictures[i].Load(players[i].picture)) << run.output;
        const WindowPicture& picture = pictures[i];
        int grassTops = 0;
        int terrainRed = 0;
        for (int y = 40; y < 160; ++y)
            for (int x = 100; x < 400; ++x)
            {
                grassTops += IsNearColour(picture.At(x, y), grass[0], grass[1], grass[2]) ? 1 : 0;
                terrainRed += IsNearColour(picture.At(x, y), 64, 0, 0) ? 1 : 0;
            }
        EXPECT_GT(grassTops, 50) << "quad tops near the camera";
        EXPECT_LT(terrainRed, grassTops) << "the grass covers most of the near left half";
        EXPECT_TRUE(IsNearColour(picture.At(768, 96), 0, 64, 0)) << picture.At(768, 96);
        EXPECT_TRUE(IsNearColour(picture.At(256, 280), 64, 0, 0)) << "past the detail distance " << picture.At(256, 280);
    }
    EXPECT_TRUE(pictures[0].rgba == pictures[1].rgba);
}

// The legacy animation fixture (sample-data-folder --turning-cube): the cube's Animation turns it
// 60 degrees about y in its first second and holds it there. The first frame shows the unturned
// cube's lit white square; once turned, the front face's normal (-0.866, 0, -0.5) meets the sun
// head-on (N.L 1), and its white square (4, 4), now at (-0.402, 0.0625, -0.304), lies 57 pixels
// left of the window's centre: the orange tint at 1 + 0.25 ambient, (255, 159, 80). Direct and on a
// render thread, the turned frames read the same bytes.
const char* const kSixtyDegreesSquareProbe = "455,393";

TEST_F(PlayerUnderAWindowManager, TheTurningCubeFixtureTurnsTheCubeSixtyDegreesInItsFirstSecond)
{
    // The first second of game time is 60 frames at 1/60 s a frame: the sample quits 30 frames
    // after the turn ends, past a render thread's frames behind.
    m_SampleFrames = 90;
    const std::string game = MakeSampleGameWith({"--turning-cube"});
    ASSERT_FALSE(game.empty());
    const char* const threadings[] = {"-force-gfx-direct", "-force-gfx-mt"};
    std::vector<Playing> unturned;
    std::vector<Playing> turned;
    for (size_t i = 0; i < std::size(threadings); ++i)
    {
        ASSERT_TRUE(2 * i < m_Desktops.size() || AddDesktop());
        unturned.push_back(StartSample({threadings[i]}, 2 * i, game, kLitSquareProbe));
        ASSERT_TRUE(2 * i + 1 < m_Desktops.size() || AddDesktop());
        turned.push_back(StartSample({threadings[i]}, 2 * i + 1, game, kSixtyDegreesSquareProbe));
    }
    const std::string cleared = "51,102,153,255";
    std::vector<std::string> lastTurned;
    for (size_t i = 0; i < std::size(threadings); ++i)
    {
        SCOPED_TRACE(threadings[i]);
        for (const Playing* playing : {&unturned[i], &turned[i]})
        {
            const Run run = Finish(*playing);
            ASSERT_TRUE(run.exited) << run.output << run.errors;
            EXPECT_EQ(0, run.status) << run.output << run.errors;
            EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        }
        const std::vector<std::string> first = FramesOf(ReadWholeFileForTest(unturned[i].pixels));
        ASSERT_FALSE(first.empty());
        EXPECT_TRUE(IsLitSquareFrame(first[0], cleared)) << first[0];
        const std::vector<std::string> frames = FramesOf(ReadWholeFileForTest(turned[i].pixels));
        ASSERT_FALSE(frames.empty());
        EXPECT_FALSE(IsSquareFrameOf(frames[0], cleared, 255, 159, 80)) << frames[0];
        EXPECT_TRUE(IsSquareFrameOf(frames.back(), cleared, 255, 159, 80)) << frames.back();
        lastTurned.push_back(frames.back());
    }
    EXPECT_EQ(lastTurned[0], lastTurned[1]);
}

// With sample-data-folder --inverting-image-filter the game's script gives the main camera an image
// filter that blits its picture through "Sample/InvertColors": the corners read the background's
// complement (204, 153, 102) and the white square the lit tint's, (64, 159, 207) within 1, from a
// few frames after the scene is loaded to the last, with the device direct, behind the client
// without a thread and on a render thread of its own. The filter chain hands the camera's depth
// back with the window's colour, which the direct device once bound as a framebuffer object without
// colour: its picture came out white.
TEST_F(PlayerUnderAWindowManager, AnInvertingImageFilterOnTheSampleCameraShowsTheComplementOfItsPicture)
{
    const std::string game = MakeSampleGameWith({"--inverting-image-filter"});
    ASSERT_FALSE(game.empty());
    const char* const threadings[] = {"-force-gfx-direct", "-force-gfx-st", "-force-gfx-mt"};
    const std::vector<Playing> players = StartInEachMode(threadings, {}, game);
    ASSERT_EQ(std::size(threadings), players.size());
    const std::string inverted = "204,153,102,255";
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(threadings[i]);
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_NE(std::string::npos, run.output.find("Sample game: the camera's picture is inverted")) << run.output;
        std::istringstream lines(ReadWholeFileForTest(players[i].pixels));
        std::string line;
        std::string last;
        int invertedFrames = 0;
        while (std::getline(lines, line))
        {
            const size_t space = line.find(' ');
            last = space == std::string::npos ? std::string() : line.substr(space + 1);
            invertedFrames += IsSquareFrameOf(last, inverted, 64, 159, 207) ? 1 : 0;
        }
        EXPECT_GE(invertedFrames, 3) << ReadWholeFileForTest(players[i].pixels);
        EXPECT_TRUE(IsSquareFrameOf(last, inverted, 64, 159, 207)) << last;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
    }
}

// The sun's hard shadow of strength 1 without ambient: the ground in the cube's shadow along the sun
// reads black, the ground beside the cube reads lit, from a few frames after the scene loads to the
// last, with the device direct, on a render thread of its own, and with graphics jobs drawing the
// map and the scene on the workers; all give the same bytes.
TEST_F(PlayerUnderAWindowManager, TheGroundUnderTheCubeAlongTheSunIsBlackAndTheGroundBesideItLit)
{
    const std::string game = MakeShadowSceneGame({});
    const std::string jobsGame = MakeShadowSceneGame({"--graphics-jobs"});
    ASSERT_FALSE(game.empty());
    ASSERT_FALSE(jobsGame.empty());
    struct Mode
    {
        const char* what;
        const char* threading;
        std::string name;
    };
    const Mode modes[] = {
        {"direct", "-force-gfx-direct", game},
        {"render thread", "-force-gfx-mt", game},
        {"render thread, graphics jobs", "-force-gfx-mt", jobsGame},
    };
    const unsigned black[3] = {0, 0, 0};
    const struct
    {
        const char* what;
        const char* probe;
        const unsigned* expected;
    } probes[] = {{"shadowed ground", kShadowedGroundProbe, black}, {"lit ground", kLitGroundProbe, kLitGround}};
    // Every player reads both probes in one run.
    const std::vector<Playing> players = StartEachModeOnItsDesktop(modes, ProbeList({kShadowedGroundProbe, kLitGroundProbe}));
    ASSERT_EQ(std::size(modes), players.size()) << "a desktop did not come up";
    std::vector<std::string> lastLines;
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(modes[i].what);
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_EQ(std::string::npos, run.output.find("Invalid DepthBufferFormat!")) << run.output;
        const std::string pixels = ReadWholeFileForTest(players[i].pixels);
        const std::vector<std::string> frames = FramesOf(pixels);
        ASSERT_FALSE(frames.empty()) << pixels;
        for (size_t p = 0; p < std::size(probes); ++p)
        {
            SCOPED_TRACE(probes[p].what);
            int matching = 0;
            for (const std::string& frame : frames)
            {
                unsigned rgb[3];
                matching += ProbePixelAt(frame, p, rgb) && PixelNear(rgb, probes[p].expected) ? 1 : 0;
            }
            EXPECT_GE(matching, 3) << pixels;
            unsigned rgb[3] = {};
            ASSERT_TRUE(ProbePixelAt(frames.back(), p, rgb)) << pixels;
            EXPECT_TRUE(PixelNear(rgb, probes[p].expected));
        }
        lastLines.push_back(frames.back());
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
    }
    for (size_t i = 1; i < lastLines.size(); ++i)
        EXPECT_EQ(lastLines[0], lastLines[i]) << modes[i].what;
}

// Soft shadows filter the map over four taps half a texel apart: beside the hard shadow's edge,
// where hard shadows leave the ground lit, the soft edge reads between black and lit. Quality
// levels that allow hard shadows only draw the soft-shadowed sun as hard: the same bytes as the hard
// scene at the edge and in the shadow.
TEST_F(PlayerUnderAWindowManager, SoftShadowsSoftenTheEdgeAndHardOnlyQualityDrawsThemHard)
{
    const std::string hard = MakeShadowSceneGame({});
    const std::string soft = MakeShadowSceneGame({"--soft-shadows"});
    const std::string softUnderHardOnly = MakeShadowSceneGame({"--soft-shadows", "--hard-shadows-only"});
    ASSERT_FALSE(hard.empty());
    ASSERT_FALSE(soft.empty());
    ASSERT_FALSE(softUnderHardOnly.empty());
    const std::string scenes[] = {hard, soft, softUnderHardOnly};
    // Every player reads the three probes in one run.
    const std::vector<const char*> probes = {kShadowEdgeProbe, kShadowedGroundProbe, kSoftTapsLitGroundProbe};
    const std::string probeList = ProbeList(probes);
    std::vector<Playing> players;
    for (size_t i = 0; i < std::size(scenes); ++i)
    {
        ASSERT_TRUE(i < m_Desktops.size() || AddDesktop());
        players.push_back(StartSample({"-force-gfx-direct"}, i, scenes[i], probeList.c_str()));
    }
    std::string last[3];
    for (size_t i = 0; i < players.size(); ++i)
    {
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        last[i] = LastFrame(players[i].pixels);
    }
    for (size_t p = 0; p < probes.size(); ++p)
    {
        const std::string probe = probes[p];
        SCOPED_TRACE(probe);
        unsigned hardPixel[3] = {};
        unsigned softPixel[3] = {};
        ASSERT_TRUE(ProbePixelAt(last[0], p, hardPixel)) << last[0];
        ASSERT_TRUE(ProbePixelAt(last[1], p, softPixel)) << last[1];
        if (probe == kShadowEdgeProbe)
        {
            EXPECT_TRUE(PixelNear(hardPixel, kLitGround));
            for (int c = 0; c < 3; ++c)
            {
                EXPECT_GT(softPixel[c], 0u) << last[1];
                EXPECT_LT(softPixel[c] + 1, kLitGround[c]) << last[1];
            }
        }
        // Far from any shadow the soft taps must not shadow the ground itself.
        if (probe == kSoftTapsLitGroundProbe)
        {
            EXPECT_TRUE(PixelNear(softPixel, kLitGround)) << last[1];
        }
    }
    EXPECT_EQ(last[0], last[2]) << "hard-only quality";
}

namespace
{
// The shadow scene under its spot or point light (both to the cube's -x side, above the ground): the
// ground point (1, -0.5, 0) beyond the cube's +x face, whose ray back to either light enters the
// cube, and the ground point (-1.2, -0.5, 0) under the lights with nothing between.
const char* const kLocalLightShadowedGroundProbe = "623,345";
const char* const kLocalLightLitGroundProbe = "379,345";
// Lit ground seen from the point light (-1.5, 1, 0) through the other faces of its cube map: along
// -x (-3.5, -0.5, 0), +z (-1.5, -0.5, 1.8), -z (-1.5, -0.5, -1.8) and straight down.
const char* const kPointLightOtherFaceProbes[] = {"125,345", "375,468", "301,156", "346,345"};
} // namespace

// A scene that a parameterised display test plays, and the pixels it probes in one run of each
// player: its name in the test's name, what the failure trace says, the sample writer's switches and
// the probed pixels.
struct SceneProbes
{
    const char* name;
    const char* what;
    std::vector<std::string> switches;
    std::vector<const char*> probes;
};

void PrintTo(const SceneProbes& scene, std::ostream* out)
{
    *out << scene.what << " at";
    for (const char* probe : scene.probes)
        *out << " " << probe;
}

// A parameterised display test's name: its case's name.
template<class Case>
std::string CaseName(const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

class PlayerLocalLightShadows : public PlayerUnderAWindowManager, public testing::WithParamInterface<SceneProbes>
{
};

// A spot light's depth map and a point light's cube of distances shadow the ground beyond the cube
// black (strength 1, no ambient, no sun), while the ground under the light reads lit, and so does
// the ground the point light sees through its cube's other faces; with the device direct, on a
// render thread, and with graphics jobs drawing the maps on the workers, all with the same bytes.
// Each player reads every probe of its scene.
TEST_P(PlayerLocalLightShadows, ShadowTheGroundBeyondTheCubeAndLightTheGroundUnderThem)
{
    const SceneProbes& scene = GetParam();
    const unsigned black[3] = {0, 0, 0};
    std::vector<std::string> jobsSwitches = scene.switches;
    jobsSwitches.push_back("--graphics-jobs");
    const std::string game = MakeShadowSceneGame(scene.switches);
    const std::string jobsGame = MakeShadowSceneGame(jobsSwitches);
    ASSERT_FALSE(game.empty());
    ASSERT_FALSE(jobsGame.empty());
    struct Mode
    {
        const char* what;
        const char* threading;
        std::string name;
    };
    const Mode modes[] = {
        {"direct", "-force-gfx-direct", game},
        {"render thread", "-force-gfx-mt", game},
        {"render thread, graphics jobs", "-force-gfx-mt", jobsGame},
    };
    const std::vector<Playing> players = StartEachModeOnItsDesktop(modes, ProbeList(scene.probes));
    ASSERT_EQ(std::size(modes), players.size()) << "a desktop did not come up";
    std::vector<std::string> lastLines;
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(modes[i].what);
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        const std::string last = LastFrame(players[i].pixels);
        for (size_t p = 0; p < scene.probes.size(); ++p)
        {
            SCOPED_TRACE(scene.probes[p]);
            unsigned rgb[3] = {};
            ASSERT_TRUE(ProbePixelAt(last, p, rgb)) << last;
            if (std::string(scene.probes[p]) == kLocalLightShadowedGroundProbe)
                EXPECT_TRUE(PixelNear(rgb, black));
            else
            {
                // The orange tint lit: red well above black, green about half of it, blue a quarter.
                EXPECT_GT(rgb[0], 40u) << last;
                EXPECT_GT(rgb[1], 15u) << last;
                EXPECT_GT(rgb[0], rgb[2]) << last;
            }
        }
        lastLines.push_back(last);
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
    }
    for (size_t i = 1; i < lastLines.size(); ++i)
        EXPECT_EQ(lastLines[0], lastLines[i]) << modes[i].what;
}

INSTANTIATE_TEST_SUITE_P(
    EachLight, PlayerLocalLightShadows,
    testing::Values(
        SceneProbes{"Spot", "spot light: ground beyond the cube, ground under it", {"--spot-light-shadows"},
                    {kLocalLightShadowedGroundProbe, kLocalLightLitGroundProbe}},
        SceneProbes{"Point", "point light: ground beyond the cube, under it, along -x, +z, -z and straight down",
                    {"--point-light-shadows"},
                    {kLocalLightShadowedGroundProbe, kLocalLightLitGroundProbe, kPointLightOtherFaceProbes[0],
                     kPointLightOtherFaceProbes[1], kPointLightOtherFaceProbes[2], kPointLightOtherFaceProbes[3]}}),
    CaseName<SceneProbes>);

// The six-sided sky in place of the solid clear: the cube's white square reads lit as in the plain
// sample, and the window's four corners, which look through the inside of the sky cube's front (+z)
// face, read its colour (90, 150, 230), directly and on a render thread.
TEST_F(PlayerUnderAWindowManager, TheSixSidedSkyShowsItsFrontFaceBehindTheLitCube)
{
    const std::string game = MakeSampleGameWith({"--six-sided-sky"});
    ASSERT_FALSE(game.empty());
    const char* const modes[] = {"-force-gfx-direct", "-force-gfx-mt"};
    std::vector<Playing> players;
    for (size_t i = 0; i < std::size(modes); ++i)
    {
        ASSERT_TRUE(i < m_Desktops.size() || AddDesktop());
        players.push_back(StartSample({modes[i]}, i, game));
    }
    const std::string sky = "90,150,230,255";
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(modes[i]);
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        const std::string pixels = ReadWholeFileForTest(players[i].pixels);
        std::istringstream lines(pixels);
        std::string line;
        std::string last;
        int skyFrames = 0;
        while (std::getline(lines, line))
        {
            const size_t space = line.find(' ');
            last = space == std::string::npos ? std::string() : line.substr(space + 1);
            skyFrames += IsLitSquareFrame(last, sky) ? 1 : 0;
        }
        EXPECT_GE(skyFrames, 3) << pixels;
        EXPECT_TRUE(IsLitSquareFrame(last, sky)) << last;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
    }
}

// Two cascades collected in screen space: the camera draws its depth texture first, the sun's
// cascades are resolved against it into a screen-sized shadow term, and the ground reads it at the
// pixel. The ground in the cube's shadow and beside it reads as the single map read directly does
// (within 2), direct and on a render thread.
TEST_F(PlayerUnderAWindowManager, TwoCascadesCollectedInScreenSpaceShadowTheGroundAsTheDirectMapDoes)
{
    const std::string game = MakeShadowSceneGame({"--two-cascades"});
    ASSERT_FALSE(game.empty());
    const struct
    {
        const char* what;
        const char* threading;
    } modes[] = {{"direct", "-force-gfx-direct"}, {"render thread", "-force-gfx-mt"}};
    const unsigned black[3] = {0, 0, 0};
    const struct
    {
        const char* what;
        const char* probe;
        const unsigned* expected;
    } probes[] = {{"shadowed ground", kShadowedGroundProbe, black}, {"lit ground", kLitGroundProbe, kLitGround}};
    for (const auto& probe : probes)
    {
        SCOPED_TRACE(probe.what);
        std::vector<Playing> players;
        for (size_t i = 0; i < std::size(modes); ++i)
        {
            ASSERT_TRUE(i < m_Desktops.size() || AddDesktop());
            players.push_back(StartSample({modes[i].threading}, i, game, probe.probe));
        }
        for (size_t i = 0; i < players.size(); ++i)
        {
            SCOPED_TRACE(modes[i].what);
            const Run run = Finish(players[i]);
            ASSERT_TRUE(run.exited) << run.output << run.errors;
            EXPECT_EQ(0, run.status) << run.output << run.errors;
            EXPECT_EQ(std::string::npos, run.output.find(kScreenSpaceShadowsDisabledText)) << run.output;
            const std::string pixels = ReadWholeFileForTest(players[i].pixels);
            std::istringstream lines(pixels);
            std::string line;
            std::string last;
            int matching = 0;
            while (std::getline(lines, line))
            {
                const size_t space = line.find(' ');
                last = space == std::string::npos ? std::string() : line.substr(space + 1);
                unsigned rgb[3];
                matching += ProbePixel(last, rgb) && PixelWithin(rgb, probe.expected, 2) ? 1 : 0;
            }
            EXPECT_GE(matching, 3) << pixels;
            unsigned rgb[3] = {};
            ASSERT_TRUE(ProbePixel(last, rgb)) << pixels;
            EXPECT_TRUE(PixelWithin(rgb, probe.expected, 2));
            EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        }
    }
}

namespace
{
// The white square (4, 4) of "Forward Cube" at (2, 0, 0): the front face's square centre 2.0625
// units right of the view's axis, 4.5 units before the camera.
const char* const kForwardCubeSquareProbe = "817,393";
// Its green tint (0.25, 1, 0.5) lit as the orange cube's square is, three quarters of full.
const unsigned kForwardCubeSquare[3] = {48, 191, 96};


// Each of the frame's pixels (the five and any further probes) within the tolerance of the reference
// frame's; alpha aside, which the forward path's additive passes leave at 0 where the deferred final
// pass writes 1.
::testing::AssertionResult FrameColoursWithin(const std::string& frame, const std::string& reference, unsigned tolerance)
{
    std::istringstream a(frame);
    std::istringstream b(reference);
    int pixel = 0;
    for (;; ++pixel)
    {
        std::string left;
        std::string right;
        const bool moreLeft = static_cast<bool>(a >> left);
        const bool moreRight = static_cast<bool>(b >> right);
        if (!moreLeft && !moreRight)
            break;
        unsigned x[4] = {};
        unsigned y[4] = {};
        if (!moreLeft || !moreRight || sscanf(left.c_str(), "%u,%u,%u,%u", &x[0], &x[1], &x[2], &x[3]) != 4 ||
            sscanf(right.c_str(), "%u,%u,%u,%u", &y[0], &y[1], &y[2], &y[3]) != 4)
            return ::testing::AssertionFailure() << "not the same pixels in \"" << frame << "\" and \"" << reference << "\"";
        for (int channel = 0; channel < 3; ++channel)
            if (x[channel] + tolerance < y[channel] || x[channel] > y[channel] + tolerance)
                return ::testing::AssertionFailure() << "pixel " << pixel << ": " << left << " is not within " << tolerance
                                                     << " of " << right;
    }
    if (pixel < 5)
        return ::testing::AssertionFailure() << "no five pixels in \"" << frame << "\" or \"" << reference << "\"";
    return ::testing::AssertionSuccess();
}
} // namespace

// Without the deferred shading setting's shader a deferred camera draws no opaque object (nor the
// clear, which the deferred passes make): no lit square, which a path 3 drawn forward would still
// show.
TEST_F(PlayerUnderAWindowManager, WithoutTheDeferredShaderADeferredCameraDrawsNoLitSquare)
{
    const std::string unshaded = MakeSampleGameWith({"--deferred-shading", "--without-deferred-shader"});
    ASSERT_FALSE(unshaded.empty());
    const Playing playing = StartSample({"-force-gfx-direct"}, 0, unshaded);
    const Run run = Finish(playing);
    ASSERT_TRUE(run.exited) << run.output << run.errors;
    EXPECT_EQ(0, run.status) << run.output << run.errors;
    const std::string last = LastFrame(playing.pixels);
    unsigned rgb[3] = {};
    ASSERT_TRUE(ProbePixel(last, rgb)) << last;
    const unsigned lit[3] = {191, 96, 48};
    EXPECT_FALSE(PixelWithin(rgb, lit, 3)) << last;
}

class PlayerDeferredShading : public PlayerUnderAWindowManager, public testing::WithParamInterface<SceneProbes>
{
};

// Deferred shading (sample-data-folder --deferred-shading: the main camera on path 3, the cube's
// material "Sample/LitDeferred") against the same scene drawn forward, at each scene's probes: the
// lit cube's square and the four corners' clear colour; the cube only a forward pass draws, left
// over by the G-buffer; the sun's shadow from the screen-space collection, black, beside lit ground;
// the spot light; the point light whose volume holds the camera (drawn with front faces culled and
// the greater depth test), the one that ends before the camera (its sphere volume) and the one that
// reaches past the far plane (a quad). Every pixel's colour within 3 of the forward frame's, with the
// device direct and on a render thread of its own, graphics jobs off and on, all four giving the
// same bytes. Each player reads every probe of its scene.
TEST_P(PlayerDeferredShading, DrawsTheSceneAsTheForwardPathDoes)
{
    const SceneProbes& scene = GetParam();
    const std::string cleared = "51,102,153,255";
    std::vector<std::string> deferredSwitches = scene.switches;
    deferredSwitches.push_back("--deferred-shading");
    std::vector<std::string> jobsSwitches = deferredSwitches;
    jobsSwitches.push_back("--graphics-jobs");
    const std::string forward = MakeSampleGameWith(scene.switches);
    const std::string deferred = MakeSampleGameWith(deferredSwitches);
    const std::string deferredJobs = MakeSampleGameWith(jobsSwitches);
    ASSERT_FALSE(forward.empty());
    ASSERT_FALSE(deferred.empty());
    ASSERT_FALSE(deferredJobs.empty());
    struct Mode
    {
        const char* what;
        const char* threading;
        std::string name;
    };
    const Mode modes[] = {
        {"forward", "-force-gfx-direct", forward},
        {"deferred, direct", "-force-gfx-direct", deferred},
        {"deferred, render thread", "-force-gfx-mt", deferred},
        {"deferred, direct, graphics jobs", "-force-gfx-direct", deferredJobs},
        {"deferred, render thread, graphics jobs", "-force-gfx-mt", deferredJobs},
    };
    const std::vector<Playing> players = StartEachModeOnItsDesktop(modes, ProbeList(scene.probes));
    ASSERT_EQ(std::size(modes), players.size()) << "a desktop did not come up";
    std::vector<std::string> lastLines;
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(modes[i].what);
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_EQ(std::string::npos, run.output.find("at least 2 passes")) << run.output;
        lastLines.push_back(LastFrame(players[i].pixels));
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
    }
    for (size_t i = 1; i < lastLines.size(); ++i)
    {
        EXPECT_TRUE(FrameColoursWithin(lastLines[i], lastLines[0], 3)) << modes[i].what;
        EXPECT_EQ(lastLines[1], lastLines[i]) << modes[i].what;
    }
    const unsigned black[3] = {0, 0, 0};
    if (scene.switches.empty())
    {
        EXPECT_TRUE(IsSquareFrameOf(lastLines[1], cleared, 191, 96, 48)) << lastLines[1];
    }
    for (size_t p = 0; p < scene.probes.size(); ++p)
    {
        const char* const probe = scene.probes[p];
        SCOPED_TRACE(probe);
        unsigned rgb[3] = {};
        ASSERT_TRUE(ProbePixelAt(lastLines[1], p, rgb)) << lastLines[1];
        if (probe == kForwardCubeSquareProbe)
        {
            EXPECT_TRUE(PixelWithin(rgb, kForwardCubeSquare, 3)) << "the leftover is drawn forward";
        }
        if (probe == kShadowedGroundProbe)
        {
            EXPECT_TRUE(PixelNear(rgb, black));
        }
        if (probe == kLitGroundProbe)
        {
            EXPECT_TRUE(PixelWithin(rgb, kLitGround, 3));
        }
        if (probe == kLocalLightLitGroundProbe)
        {
            EXPECT_GT(rgb[0], 40u) << "the light reaches the ground under it";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachScene, PlayerDeferredShading,
    testing::Values(
        SceneProbes{"LitCube", "lit cube", {}, {kLitSquareProbe}},
        SceneProbes{"ForwardOnlyCube", "forward-only cube", {"--forward-only-cube"}, {kForwardCubeSquareProbe}},
        SceneProbes{"SunShadow", "sun's shadow: shadowed ground, lit ground", {"--shadow-scene"},
                    {kShadowedGroundProbe, kLitGroundProbe}},
        SceneProbes{"SpotLight", "spot light: shadowed ground, lit ground", {"--shadow-scene", "--spot-light-shadows"},
                    {kLocalLightShadowedGroundProbe, kLocalLightLitGroundProbe}},
        SceneProbes{"PointHoldingTheCamera", "point light holding the camera: shadowed ground, lit ground",
                    {"--shadow-scene", "--point-light-shadows"}, {kLocalLightShadowedGroundProbe, kLocalLightLitGroundProbe}},
        SceneProbes{"PointSphere", "point light's sphere: shadowed ground, lit ground",
                    {"--shadow-scene", "--point-light-shadows", "--short-light-range"},
                    {kLocalLightShadowedGroundProbe, kLocalLightLitGroundProbe}},
        SceneProbes{"PointPastTheFarPlane", "point light past the far plane: shadowed ground, lit ground",
                    {"--shadow-scene", "--point-light-shadows", "--light-range-beyond-far-plane"},
                    {kLocalLightShadowedGroundProbe, kLocalLightLitGroundProbe}}),
    CaseName<SceneProbes>);

// The sample script gives the cube a property block whose _Color (0, 1, 0, 1) stands in for the
// material's tint: the white square reads the green lit the same way, 0.75 of full green, over the
// same background; once the script takes the block away the frames read the plain orange again.
// Directly and on a render thread, which carries the block's values across to the device; and with
// every swap held 700 ms, as on a loaded machine, where the block's time alone would span two frames.
TEST_F(PlayerUnderAWindowManager, ThePropertyBlocksColourReplacesTheCubesTintUntilTheScriptClearsIt)
{
    // What is read here is driven by the clock: the sample plays its three seconds.
    m_SampleFrames = 0;
    struct Case
    {
        const char* what;
        const char* threading;
        const char* swapDelay;
    };
    const Case cases[] = {{"direct", "-force-gfx-direct", nullptr},
                          {"render thread", "-force-gfx-mt", nullptr},
                          {"direct, slow frames", "-force-gfx-direct", "700"}};
    std::vector<Playing> players;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        ASSERT_TRUE(i == 0 || AddDesktop());
        if (cases[i].swapDelay != nullptr)
            setenv("ZANTH_SWAP_DELAY_MS", cases[i].swapDelay, 1);
        players.push_back(StartSample({cases[i].threading, "-sampleGreenBlock"}, i));
        unsetenv("ZANTH_SWAP_DELAY_MS");
    }
    const std::string cleared = "51,102,153,255";
    const std::string corners = " " + cleared + " " + cleared + " " + cleared + " " + cleared;
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(cases[i].what);
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_TRUE(HasLinesInOrder(run.output, {"Sample game: the cube's block is green",
                                                 "Sample game: the cube's block is cleared"}))
            << run.output;
        const std::string pixels = ReadWholeFileForTest(players[i].pixels);
        std::istringstream lines(pixels);
        std::string line;
        int greenFrames = 0;
        int plainFrames = 0;
        int lastGreen = -1;
        int firstPlain = -1;
        for (int frame = 0; std::getline(lines, line); ++frame)
        {
            const size_t space = line.find(' ');
            const std::string frameLine = space == std::string::npos ? std::string() : line.substr(space + 1);
            unsigned r = 0;
            unsigned g = 0;
            unsigned b = 0;
            unsigned a = 0;
            int used = 0;
            const bool read = sscanf(frameLine.c_str(), "%u,%u,%u,%u%n", &r, &g, &b, &a, &used) == 4;
            const bool background = read && frameLine.substr(static_cast<size_t>(used)) == corners;
            if (background && r <= 1 && g >= 190 && g <= 192 && b <= 1)
            {
                ++greenFrames;
                lastGreen = frame;
            }
            else if (IsLitSquareFrame(frameLine, cleared))
            {
                ++plainFrames;
                if (firstPlain < 0)
                    firstPlain = frame;
            }
        }
        EXPECT_GE(greenFrames, 3) << pixels;
        EXPECT_GE(plainFrames, 3) << pixels;
        // No plain frame before the block, and none green after it went.
        EXPECT_LT(lastGreen, firstPlain) << pixels;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
    }
}

// "Sample Procedural Quad" in front of the cube at the window's centre (sample-data-folder
// --procedural-quad-at-centre): its texture is generated while the scene loads, so the script's
// start finds the material done and the very first frame shows the checker's centre square in
// "color1"'s default, white lit by the sun at N·L 0.5 and the ambient 0.25, (191, 191, 191) within 1;
// after the script's green "color1" and immediate rebuild it shows (0, 191, 0) within 1. No frame
// shows anything else there, and the device direct and on a render thread give the same bytes.
TEST_F(PlayerUnderAWindowManager, TheGeneratedCheckerShowsItsDefaultColourFirstAndGreenAfterTheScriptsRebuild)
{
    // The script turns the checker green one second of game time in, at about the 61st frame at
    // 1/60 s a frame: the sample quits 29 frames after that, past a render thread's frames behind.
    m_SampleFrames = 90;
    const std::string game = MakeSampleGameWith({"--procedural-quad-at-centre"});
    ASSERT_FALSE(game.empty());
    const char* const threadings[] = {"-force-gfx-direct", "-force-gfx-mt"};
    const std::vector<Playing> players = StartInEachMode(threadings, {}, game, "512,384");
    ASSERT_EQ(std::size(threadings), players.size());
    const std::string cleared = "51,102,153,255";
    std::vector<std::string> lastFrames;
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(threadings[i]);
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_TRUE(HasLinesInOrder(run.output, {"Sample game: the generated checker is processing: False",
                                                 "Sample game: the generated checker is green, processing: False"}))
            << run.output;
        const std::vector<std::string> frames = FramesOf(ReadWholeFileForTest(players[i].pixels));
        ASSERT_GE(frames.size(), 3u);
        int firstGreen = -1;
        int whiteFrames = 0;
        for (size_t frame = 0; frame < frames.size(); ++frame)
        {
            const bool white = IsSquareFrameOf(frames[frame], cleared, 191, 191, 191);
            const bool green = IsSquareFrameOf(frames[frame], cleared, 0, 191, 0);
            EXPECT_TRUE(white || green) << frame << ": " << frames[frame];
            EXPECT_FALSE(white && firstGreen >= 0) << frame << ": white after green";
            whiteFrames += white ? 1 : 0;
            if (green && firstGreen < 0)
                firstGreen = int(frame);
        }
        EXPECT_TRUE(IsSquareFrameOf(frames.front(), cleared, 191, 191, 191)) << frames.front();
        EXPECT_GE(whiteFrames, 3);
        EXPECT_GT(firstGreen, 0);
        lastFrames.push_back(frames.back());
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
    }
    ASSERT_EQ(2u, lastFrames.size());
    EXPECT_EQ(lastFrames[0], lastFrames[1]);
}

// The sample's script watches a sphere on the cube through a culling group the main camera culls:
// it comes into view with the first culled frame, goes out of it once the script has moved it behind
// the camera, and the frames after that bring no change; the group is disposed at the quit, so no
// undisposed group is reported.
TEST_F(PlayerUnderAWindowManager, TheMainCamerasCullingReportsTheCubesSphereComingAndGoing)
{
    const Run run = Finish(StartSample({"-sampleCullingGroup"}));
    ASSERT_TRUE(run.exited) << run.output << run.errors;
    EXPECT_EQ(0, run.status) << run.output << run.errors;
    EXPECT_TRUE(HasLinesInOrder(run.output, {"Sample game: watching the cube", "Sample game: culling changes: 0 visible",
                                             "Sample game: culling changes: 0 invisible", "Sample game: culling changes: none",
                                             "Sample game: OnApplicationQuit"}))
        << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Culling group was not disposed")) << run.output;
    EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
}

// The manager's close (as a task bar asks it) reaches the window as its close request: the player
// ends with 0 through the script's OnApplicationQuit, the script never having asked to quit.
TEST_F(PlayerUnderAWindowManager, TheWindowManagersCloseEndsThePlayerThroughOnApplicationQuit)
{
    const Playing playing = StartSample({"-sampleStayOpen"});
    WaitForFrames(playing);
    const ChildProcessResult closer = RunInChildProcess([&] {
        setenv("DISPLAY", Server().Name().c_str(), 1);
        execl(ZANTH_CLOSE_WINDOW_PROGRAM_PATH, "close-window", "--through-window-manager", "Sample", "100",
              static_cast<char*>(nullptr));
        _exit(91);
    });
    const Run run = Finish(playing);
    EXPECT_TRUE(closer.exited);
    EXPECT_EQ(0, closer.exitStatus) << closer.standardError;
    ASSERT_TRUE(run.exited) << run.output << run.errors;
    EXPECT_EQ(0, run.status) << run.output << run.errors;
    EXPECT_TRUE(HasLinesInOrder(run.output, {"Sample game: started; staying open", "Sample game: OnApplicationQuit"}))
        << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Sample game: quitting")) << run.output;
    EXPECT_GE(run.swaps, 3) << run.output;
    EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
}

// What the light pre-pass pictures are held to: the forward picture's probe pixel within 3 (the
// light buffer holds 8 bits of exp2(-light)).
constexpr unsigned kLightPrePassTolerance = 3;

// A light pre-pass case: the scene's switches, those only the pre-pass game takes, the probe.
struct PrePassCase
{
    const char* name;
    const char* what;
    std::vector<std::string> switches;
    std::vector<std::string> prePassOnly;
    // Every player reads them all in one run.
    std::vector<const char*> probes;
};

void PrintTo(const PrePassCase& c, std::ostream* out)
{
    *out << c.what << " at";
    for (const char* probe : c.probes)
        *out << " " << probe;
}

class PlayerLightPrePass : public PlayerUnderAWindowManager, public testing::WithParamInterface<PrePassCase>
{
};

// The sample's camera rendering with the light pre-pass (path 2): the cube drawn with
// "Sample/LitPrePass" is lit through the light buffer within 3 of its forward picture, without HDR
// and with it, in the lit cube's scene under the sun, in the shadow scene with the sun's hard shadow
// (screen-space, through the light pass) and under the point light, whose volume lies between the
// clip planes and so first tags its pixels in the stencil. A cube whose shader has only forward
// passes is left to the forward loop and drawn as it is forward. With the device direct and on a
// render thread of its own the probe's bytes are equal.
TEST_P(PlayerLightPrePass, DrawsTheForwardPictureWithinThreeLevels)
{
    const PrePassCase& c = GetParam();
    const std::string forward = MakeSampleGameWith(c.switches);
    std::vector<std::string> prePassSwitches = c.switches;
    prePassSwitches.push_back("--light-pre-pass-camera");
    prePassSwitches.insert(prePassSwitches.end(), c.prePassOnly.begin(), c.prePassOnly.end());
    const std::string prePass = MakeSampleGameWith(prePassSwitches);
    ASSERT_FALSE(forward.empty());
    ASSERT_FALSE(prePass.empty());
    const struct
    {
        const char* what;
        const char* threading;
        const std::string& game;
    } modes[] = {{"forward", "-force-gfx-direct", forward},
                 {"pre-pass, direct", "-force-gfx-direct", prePass},
                 {"pre-pass, render thread", "-force-gfx-mt", prePass}};
    const std::string probes = ProbeList(c.probes);
    std::vector<Playing> players;
    for (size_t i = 0; i < std::size(modes); ++i)
    {
        ASSERT_TRUE(i < m_Desktops.size() || AddDesktop());
        players.push_back(StartSample({modes[i].threading}, i, modes[i].game, probes.c_str()));
    }
    std::vector<std::string> lastLines;
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(modes[i].what);
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        const std::vector<std::string> frames = FramesOf(ReadWholeFileForTest(players[i].pixels));
        ASSERT_GE(frames.size(), 3u) << run.output;
        lastLines.push_back(frames.back());
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
    }
    for (size_t p = 0; p < c.probes.size(); ++p)
    {
        SCOPED_TRACE(c.probes[p]);
        unsigned expected[3] = {};
        ASSERT_TRUE(ProbePixelAt(lastLines[0], p, expected)) << lastLines[0];
        for (size_t i = 1; i < lastLines.size(); ++i)
        {
            SCOPED_TRACE(modes[i].what);
            unsigned rgb[3] = {};
            ASSERT_TRUE(ProbePixelAt(lastLines[i], p, rgb)) << lastLines[i];
            EXPECT_TRUE(PixelWithin(rgb, expected, kLightPrePassTolerance));
        }
    }
    EXPECT_EQ(lastLines[1], lastLines[2]);
}

INSTANTIATE_TEST_SUITE_P(
    EachScene, PlayerLightPrePass,
    testing::Values(PrePassCase{"SunOnTheCube", "sun on the cube", {}, {}, {kLitSquareProbe}},
                    PrePassCase{"SunOnTheCubeHDR", "sun on the cube, HDR", {}, {"--hdr-camera"}, {kLitSquareProbe}},
                    PrePassCase{"ForwardOnlyCube", "forward-only cube", {"--forward-only-cube"}, {}, {kForwardCubeSquareProbe}},
                    PrePassCase{"SunsShadowAndTheSunOnTheGround", "sun's shadow, sun on the ground", {"--shadow-scene"}, {},
                                {kShadowedGroundProbe, kLitGroundProbe}},
                    PrePassCase{"PointLightOnTheGround", "point light on the ground", {"--shadow-scene", "--point-light-shadows"}, {},
                                {kLitGroundProbe}}),
    CaseName<PrePassCase>);

} // namespace

namespace
{
// One texture of the dump the preloaded texture-dump tool writes: sides and level 0 as RGBA bytes.
struct DumpedTexture
{
    int width = 0;
    int height = 0;
    int depth = 0;
    std::vector<uint8_t> bytes;

    const uint8_t* Pixel(int x, int y, int z) const
    {
        return bytes.data() + ((static_cast<size_t>(z) * height + static_cast<size_t>(y)) * width + static_cast<size_t>(x)) * 4;
    }
};

// One line of the dump; false for any other line. Labels may hold spaces: the four fields after a
// label are the line's last four.
bool ParseDumpedTexture(const std::string& line, std::string& label, DumpedTexture& texture)
{
    size_t fieldsStart = line.size();
    for (int field = 0; field < 4 && fieldsStart != std::string::npos && fieldsStart > 0; ++field)
        fieldsStart = line.rfind(' ', fieldsStart - 1);
    if (fieldsStart == std::string::npos || fieldsStart == 0)
        return false;
    std::string hex;
    std::istringstream fields(line.substr(fieldsStart));
    if (!(fields >> texture.width >> texture.height >> texture.depth >> hex))
        return false;
    for (size_t at = 0; at + 1 < hex.size(); at += 2)
        texture.bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(at, 2), nullptr, 16)));
    label = line.substr(0, fieldsStart);
    return true;
}

// Every texture of the dump in its order, labels repeated where textures share one.
std::vector<std::pair<std::string, DumpedTexture>> ReadEveryDumpedTexture(const std::string& path)
{
    std::vector<std::pair<std::string, DumpedTexture>> textures;
    std::istringstream lines(ReadWholeFileForTest(path));
    std::string line;
    while (std::getline(lines, line))
    {
        std::string label;
        DumpedTexture texture;
        if (ParseDumpedTexture(line, label, texture))
            textures.emplace_back(label, texture);
    }
    return textures;
}

// The dump by label (the last texture of a shared label).
std::map<std::string, DumpedTexture> ReadTextureDump(const std::string& path)
{
    std::map<std::string, DumpedTexture> textures;
    for (const auto& labelled : ReadEveryDumpedTexture(path))
        textures[labelled.first] = labelled.second;
    return textures;
}

// The sample played as `./build.sh run` starts it (or the game named), with the texture dump
// preloaded for the named textures; the dump's file goes into `dump`. With `everySwap` the dump
// holds the named textures after every swap, each group behind its "@ SECONDS" line. The sample
// quits at its `sampleFrames`th frame; 0 keeps its three seconds, for a test of what the clock drives.
ChildProcessResult RunSampleWithTextureDump(XvfbServer& server, const char* names, std::string& dump,
                                            const std::string& name = ZANTH_PLAYER_PROGRAM_PATH, bool everySwap = false,
                                            int sampleFrames = kSampleFramesWithoutPicture)
{
    const std::string config = MakeTemporaryFolderForTest();
    dump = config + "/textures.txt";
    // The sanitizer runtime would refuse to follow the preloaded tool.
    const char* sanitizer = getenv("ASAN_OPTIONS");
    const std::string options = std::string(sanitizer != nullptr ? sanitizer : "") + ":verify_asan_link_order=0";
    std::vector<std::pair<std::string, std::string>> environment = {{"LD_PRELOAD", ZANTH_TEXTURE_DUMP_LIBRARY_PATH},
                                                                    {"ZANTH_TEXTURE_DUMP_FILE", dump},
                                                                    {"ZANTH_TEXTURE_DUMP_NAMES", names},
                                                                    {"ASAN_OPTIONS", options}};
    if (everySwap)
        environment.push_back({"ZANTH_TEXTURE_DUMP_EVERY_SWAP", "1"});
    std::vector<std::string> switches;
    if (sampleFrames > 0)
        switches = playertest::SampleQuitsAfterFrames(sampleFrames);
    return RunSamplePlayerWindowed(server.Name(), config, switches, environment, name);
}

// The dumps of one label in swap order, each with the seconds of its "@" line.
std::vector<std::pair<double, DumpedTexture>> ReadTextureDumpHistory(const std::string& path, const std::string& label)
{
    std::vector<std::pair<double, DumpedTexture>> history;
    double seconds = 0.0;
    std::istringstream lines(ReadWholeFileForTest(path));
    std::string line;
    while (std::getline(lines, line))
    {
        std::string found;
        DumpedTexture texture;
        if (line.rfind("@ ", 0) == 0)
            seconds = std::stod(line.substr(2));
        else if (ParseDumpedTexture(line, found, texture) && found == label)
            history.emplace_back(seconds, texture);
    }
    return history;
}
} // namespace

namespace
{
// A picture's pixel (from its lower left) as three bytes.
bool ReadPicturePixel(const WindowPicture& picture, int x, int y, unsigned rgb[3])
{
    return sscanf(picture.At(x, y).c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2]) == 3;
}

// Where the far tree's billboard shows: the box of pixels of the search window that are neither the
// background nor the terrain under the tree (which the window's lowest row shows), or an empty box.
struct PictureBox
{
    int left = 0, bottom = 0, right = -1, top = -1;
    bool Empty() const { return right < left || top < bottom; }
};

PictureBox FindBillboardBox(const WindowPicture& picture, int left, int bottom, int right, int top)
{
    const unsigned background[3] = {51, 102, 153};
    unsigned ground[3] = {};
    PictureBox box;
    if (!ReadPicturePixel(picture, left, bottom, ground))
        return box;
    box = {right, top, left, bottom};
    for (int y = bottom; y <= top; ++y)
        for (int x = left; x <= right; ++x)
        {
            unsigned rgb[3] = {};
            if (!ReadPicturePixel(picture, x, y, rgb) || PixelWithin(rgb, background, 8) || PixelWithin(rgb, ground, 8))
                continue;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.bottom = std::min(box.bottom, y);
            box.top = std::max(box.top, y);
        }
    return box;
}

// The far-tree fixture (sample-data-folder --terrain-trees-far, and --terrain-trees-far-fading with
// the near tree in the fade band), with the texture dump preloaded, direct and on a render thread.
// The near tree 5 units away is a mesh, its front face lit by the sun at N.L 0.7071 plus the ambient
// 0.25: green 0.957. The tree 80 units away lies beyond the billboard distance of 50 and shows as a
// quad of its cell's billboard mesh (about 8 pixels wide at (612, 373), its lower half below the
// horizon), whose middle reads the atlas texel at the middle of the tree's opaque span halfway up
// "Tree Imposter Texture" (the billboard's vertex colour is white). Without a cross-fade the near
// tree casts its shadow onto "Ground" behind and right of it: there the ground keeps only the ambient
// 0.25 of its 0.75 (a third); in the fade band it casts none and the ground there is fully lit.
TEST_F(PlayerUnderAWindowManager, TheFarTreeShowsItsAtlasTexelAndOnlyAWholeMeshTreeCastsItsShadow)
{
    const std::string noFade = MakeSampleGameWith({"--terrain-trees-far"});
    const std::string fading = MakeSampleGameWith({"--terrain-trees-far-fading"});
    ASSERT_FALSE(noFade.empty());
    ASSERT_FALSE(fading.empty());
    const struct
    {
        const char* threading;
        const std::string& game;
        bool fades;
    } cases[] = {{"-force-gfx-direct", noFade, false},
                 {"-force-gfx-mt", noFade, false},
                 {"-force-gfx-direct", fading, true},
                 {"-force-gfx-mt", fading, true}};
    std::vector<Playing> players;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        ASSERT_TRUE(i < m_Desktops.size() || AddDesktop());
        players.push_back(StartSample({cases[i].threading}, i, cases[i].game, kLitSquareProbe, 10, "Tree Imposter Texture"));
    }
    // The ground behind and right of the near tree, inside its shadow when it casts one.
    const int shadowProbe[2] = {190, 184};
    unsigned shadowed[2][3] = {};
    unsigned lit[2][3] = {};
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(std::string(cases[i].threading) + (cases[i].fades ? " in the fade band" : " without a cross-fade"));
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        EXPECT_EQ(std::string::npos, run.output.find("Unable to find shaders used for the terrain engine")) << run.output;
        WindowPicture picture;
        ASSERT_TRUE(picture.Load(players[i].picture)) << run.output;
        ASSERT_EQ(1024u, picture.width);
        ASSERT_EQ(768u, picture.height);
        EXPECT_TRUE(IsNearColour(picture.At(18, 197), 0, 244, 0)) << picture.At(18, 197);

        const std::map<std::string, DumpedTexture> dump = ReadTextureDump(players[i].textures);
        const auto atlas = dump.find("Tree Imposter Texture");
        ASSERT_NE(dump.end(), atlas) << ReadWholeFileForTest(players[i].textures).substr(0, 200);
        const DumpedTexture& texture = atlas->second;
        ASSERT_GT(texture.width, 0);
        ASSERT_EQ(256, texture.height);
        const int row = texture.height / 2;
        int first = -1;
        int last = -1;
        for (int x = 0; x < texture.width; ++x)
            if (texture.Pixel(x, row, 0)[3] > 0)
            {
                first = first < 0 ? x : first;
                last = x;
            }
        ASSERT_GE(first, 0) << "the atlas holds no tree";
        const uint8_t* texel = texture.Pixel((first + last) / 2, row, 0);
        const unsigned expected[3] = {texel[0], texel[1], texel[2]};

        const PictureBox box = FindBillboardBox(picture, 590, 360, 640, 395);
        ASSERT_FALSE(box.Empty()) << "no billboard near " << picture.At(612, 373);
        EXPECT_GE(box.right - box.left, 5);
        EXPECT_GE(box.top - box.bottom, 2);
        EXPECT_NEAR(612, (box.left + box.right) / 2, 4);
        unsigned centre[3] = {};
        ASSERT_TRUE(ReadPicturePixel(picture, (box.left + box.right) / 2, (box.bottom + box.top) / 2, centre));
        EXPECT_TRUE(PixelWithin(centre, expected, 4))
            << centre[0] << "," << centre[1] << "," << centre[2] << " against the atlas's " << expected[0] << ","
            << expected[1] << "," << expected[2];

        unsigned* ground = cases[i].fades ? lit[i % 2] : shadowed[i % 2];
        ASSERT_TRUE(ReadPicturePixel(picture, shadowProbe[0], shadowProbe[1], ground));
    }
    for (size_t mode = 0; mode < 2; ++mode)
    {
        SCOPED_TRACE(cases[mode].threading);
        EXPECT_GT(lit[mode][0], 90u) << "the ground beside the tree in the fade band is not lit";
        const unsigned third[3] = {(lit[mode][0] + 1) / 3, (lit[mode][1] + 1) / 3, (lit[mode][2] + 1) / 3};
        EXPECT_TRUE(PixelWithin(shadowed[mode], third, 2))
            << shadowed[mode][0] << "," << shadowed[mode][1] << "," << shadowed[mode][2] << " where the lit ground reads "
            << lit[mode][0] << "," << lit[mode][1] << "," << lit[mode][2];
    }
}
} // namespace

namespace
{
// The sample camera through the built-in "split" device: each eye renders into an eye texture of
// half the window (512 x 768) with the camera's 60 degree field of view, so the cube's front face,
// 4.5 units before the camera, spans the same 147.8 pixels per unit as in the plain window; the
// left eye's view moves by half the camera's stereo separation (0.022) to the right and the right
// eye's to the left.
const float kSplitPixelsPerUnit = 768.0f / (2.0f * std::tan(30.0f * 3.14159265f / 180.0f) * 4.5f);
const float kSplitEyeShiftPixels = 0.5f * 0.022f * kSplitPixelsPerUnit;
// The lit square's probe, 9 pixels right of and above the view's centre.
const int kSplitSquareOffset = 9;

// The first column of the row from the given one on whose pixel is no longer the background (the
// texture's top right corner, clear in the sample).
int FirstColumnOffBackground(const DumpedTexture& texture, int row, int from)
{
    const uint8_t* background = texture.Pixel(texture.width - 1, texture.height - 1, 0);
    for (int x = from; x < texture.width; ++x)
    {
        const uint8_t* pixel = texture.Pixel(x, row, 0);
        for (int channel = 0; channel < 3; ++channel)
            if (std::abs(static_cast<int>(pixel[channel]) - static_cast<int>(background[channel])) > 8)
                return x;
    }
    return -1;
}
} // namespace

namespace
{
// A build that enables "split": the camera (target eye 3) draws each eye into its eye texture and
// the device mirrors both onto the window, the left eye's picture on the left half.
TEST_F(PlayerUnderAWindowManager, TheSplitDeviceShowsTheLitCubeOnceInEachHalfOfTheWindow)
{
    const std::string game = MakeSampleGameWith({"--vr-device", "split"});
    ASSERT_FALSE(game.empty());
    const Playing playing = StartSample({"-force-gfx-direct"}, 0, game, kLitSquareProbe, 10);
    const Run run = Finish(playing);
    ASSERT_TRUE(run.exited) << run.output << run.errors;
    EXPECT_EQ(0, run.status) << run.output << run.errors;
    EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
    WindowPicture picture;
    ASSERT_TRUE(picture.Load(playing.picture)) << run.output;
    ASSERT_EQ(1024u, picture.width);
    ASSERT_EQ(768u, picture.height);
    const unsigned litOrange[3] = {191, 96, 48};
    const int y = 384 + kSplitSquareOffset;
    for (const float centre : {256.0f + kSplitEyeShiftPixels, 768.0f - kSplitEyeShiftPixels})
    {
        const int x = static_cast<int>(centre) + kSplitSquareOffset;
        unsigned rgb[3] = {};
        const std::string pixel = picture.At(x, y);
        EXPECT_TRUE(sscanf(pixel.c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2]) == 3 && PixelWithin(rgb, litOrange, 2))
            << pixel << " at " << x << "," << y << "\n" << run.output;
    }
    // The window's centre column, the left eye's right edge, shows the background below and above
    // the scene's ribbon.
    for (const int row : {100, 384, 600})
        EXPECT_EQ("51,102,153", picture.At(511, row)) << row;
    EXPECT_EQ("51,102,153", picture.At(0, 0));
    EXPECT_EQ("51,102,153", picture.At(1023, 767));
}
} // namespace

// The same build with the eye textures dumped: both are half the window, and the face's left edge
// in the left eye lies the eye separation's pixels right of where it lies in the right eye.
TEST(PlayerWindowRoad, TheSplitEyeTexturesHoldTheFaceShiftedByTheEyeSeparation)
{
    XvfbServer& server = SharedXvfbEnvironment::Server();
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    const std::string game = MakeSampleGameWith({"--vr-device", "split"});
    ASSERT_FALSE(game.empty());
    std::string dump;
    const ChildProcessResult run = RunSampleWithTextureDump(server, "RTEyeTextureLeft0,RTEyeTextureRight0", dump, game);
    const std::string& out = run.standardOutput;
    ASSERT_TRUE(run.exited) << out << run.standardError;
    EXPECT_EQ(0, run.exitStatus) << out << run.standardError;
    const std::map<std::string, DumpedTexture> textures = ReadTextureDump(dump);
    ASSERT_EQ(1u, textures.count("RTEyeTextureLeft0")) << out;
    ASSERT_EQ(1u, textures.count("RTEyeTextureRight0")) << out;
    const DumpedTexture& left = textures.at("RTEyeTextureLeft0");
    const DumpedTexture& right = textures.at("RTEyeTextureRight0");
    for (const DumpedTexture* eye : {&left, &right})
    {
        EXPECT_EQ(512, eye->width);
        EXPECT_EQ(768, eye->height);
    }
    ASSERT_EQ(left.bytes.size(), right.bytes.size());
    // Right of the red quad, whose right edge (-1.15, 0, 3) lies 665.1 * 1.15 / 8 = 95.6 pixels left of
    // the eye's centre, at column 160 (162 with the eye's shift); the face's edge lies near 182.
    const int leftEdge = FirstColumnOffBackground(left, 384, 168);
    const int rightEdge = FirstColumnOffBackground(right, 384, 168);
    ASSERT_GT(leftEdge, 168);
    ASSERT_GT(rightEdge, 168);
    // The edge sits about half a cube (74 pixels) left of the eye's centre.
    EXPECT_NEAR(256.0f - 0.5f * kSplitPixelsPerUnit, static_cast<float>(rightEdge + leftEdge) * 0.5f, 3.0f);
    EXPECT_NEAR(2.0f * kSplitEyeShiftPixels, static_cast<float>(leftEdge - rightEdge), 1.0f)
        << leftEdge << " " << rightEdge;
    EXPECT_FALSE(HasSanitizerReport(run.standardError)) << run.standardError;
}

// The test plug-in preloaded from the game's Plugins folder and its "testhmd" enabled, with the
// build asking for single-pass stereo: the OpenGL device draws that into double-wide targets and
// the headset takes separate eyes only, so the camera's two eyes go into the 256 x 128 render set
// "RTEyeTextureDoubleWide0" and the frame's end copies its halves into the ring's first set, whose
// 128 x 128 eyes then hold exactly the render set's left and right halves. Each eye shows the
// cube's face square at its centre, and the two halves differ, each eye seeing from its own place.
TEST(PlayerWindowRoad, TheTestHeadsetsRingEyesHoldTheHalvesOfTheDoubleWideSetTheCameraDrewInto)
{
    XvfbServer& server = SharedXvfbEnvironment::Server();
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    const std::string game =
        MakeSampleGameWith({"--vr-device", "testhmd", "--preloaded-plugin", "VRTestPlugin", "--single-pass-stereo"});
    ASSERT_FALSE(game.empty());
    const std::string plugins = game + "_Data/Plugins";
    ASSERT_EQ(0, mkdir(plugins.c_str(), 0755));
    ASSERT_EQ(0, symlink(ZANTH_VR_TEST_PLUGIN_PATH, (plugins + "/libVRTestPlugin.so").c_str()));
    std::string dump;
    const ChildProcessResult run =
        RunSampleWithTextureDump(server, "RTEyeTextureDoubleWide0,RTEyeTextureLeft0,RTEyeTextureRight0", dump, game);
    const std::string& out = run.standardOutput;
    ASSERT_TRUE(run.exited) << out << run.standardError;
    EXPECT_EQ(0, run.exitStatus) << out << run.standardError;
    const std::map<std::string, DumpedTexture> textures = ReadTextureDump(dump);
    for (const char* name : {"RTEyeTextureDoubleWide0", "RTEyeTextureLeft0", "RTEyeTextureRight0"})
        ASSERT_EQ(1u, textures.count(name)) << name << "\n" << out;
    const DumpedTexture& wide = textures.at("RTEyeTextureDoubleWide0");
    ASSERT_EQ(256, wide.width);
    ASSERT_EQ(128, wide.height);
    const DumpedTexture* eyes[2] = {&textures.at("RTEyeTextureLeft0"), &textures.at("RTEyeTextureRight0")};
    for (int eye = 0; eye < 2; ++eye)
    {
        SCOPED_TRACE(eye == 0 ? "left eye" : "right eye");
        ASSERT_EQ(128, eyes[eye]->width);
        ASSERT_EQ(128, eyes[eye]->height);
        int differing = 0;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                differing += std::memcmp(eyes[eye]->Pixel(x, y, 0), wide.Pixel(x + 128 * eye, y, 0), 3) != 0 ? 1 : 0;
        EXPECT_EQ(0, differing) << "texels that differ from the render set's half";
        // The cube stands at the view's centre, the background in the corner, and its face is as
        // wide as it is high: each eye's projection takes the aspect of its own half.
        const DumpedTexture& picture = *eyes[eye];
        const uint8_t* background = picture.Pixel(127, 127, 0);
        const auto onFace = [&](int x, int y) {
            for (int channel = 0; channel < 3; ++channel)
                if (std::abs(static_cast<int>(picture.Pixel(x, y, 0)[channel]) - static_cast<int>(background[channel])) > 8)
                    return true;
            return false;
        };
        ASSERT_TRUE(onFace(64, 64));
        int left = 64, right = 64, bottom = 64, top = 64;
        while (left > 0 && onFace(left - 1, 64))
            --left;
        while (right < 127 && onFace(right + 1, 64))
            ++right;
        while (bottom > 0 && onFace(64, bottom - 1))
            --bottom;
        while (top < 127 && onFace(64, top + 1))
            ++top;
        EXPECT_GE(top - bottom, 8);
        EXPECT_NEAR(right - left, top - bottom, 2) << left << ".." << right << " by " << bottom << ".." << top;
    }
    int halvesDiffer = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            halvesDiffer += std::memcmp(wide.Pixel(x, y, 0), wide.Pixel(x + 128, y, 0), 3) != 0 ? 1 : 0;
    EXPECT_GT(halvesDiffer, 0) << "the two eyes see the cube from their own places";
    EXPECT_FALSE(HasSanitizerReport(run.standardError)) << run.standardError;
}

namespace
{
// The clock the texture dump and the swap counter stamp their swaps on.
double MonotonicSeconds()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
} // namespace

// The test plug-in's headset with the splash screen on: its left eye texture of the ring's first
// set, read after every swap, shows the splash (the white quad of the built-in image at its centre
// on the splash camera's grey 77) for at least 4.5 s while level0 loads, then level0's scene on the
// sample camera's background. The headset mirrors nothing to the window, so the eye is read.
TEST(PlayerWindowRoad, TheTestHeadsetShowsItsSplashForFourAndAHalfSecondsThenTheFirstScene)
{
    XvfbServer& server = SharedXvfbEnvironment::Server();
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    const std::string game =
        MakeSampleGameWith({"--vr-device", "testhmd", "--preloaded-plugin", "VRTestPlugin", "--splash-screen"});
    ASSERT_FALSE(game.empty());
    const std::string plugins = game + "_Data/Plugins";
    ASSERT_EQ(0, mkdir(plugins.c_str(), 0755));
    ASSERT_EQ(0, symlink(ZANTH_VR_TEST_PLUGIN_PATH, (plugins + "/libVRTestPlugin.so").c_str()));
    std::string dump;
    // The dump stamps its swaps on the monotonic clock, and the splash's clock cannot start before
    // the player does.
    const double launchedSeconds = MonotonicSeconds();
    // The splash's seconds come before the sample's script starts, which plays its three seconds
    // after them: its frame count starts at the player's launch, not at the first scene.
    const ChildProcessResult run = RunSampleWithTextureDump(server, "RTEyeTextureLeft0", dump, game, true, 0);
    const std::string& out = run.standardOutput;
    ASSERT_TRUE(run.exited) << out << run.standardError;
    EXPECT_EQ(0, run.exitStatus) << out << run.standardError;
    const auto history = ReadTextureDumpHistory(dump, "RTEyeTextureLeft0");
    ASSERT_FALSE(history.empty()) << out;
    const auto is = [](const DumpedTexture& eye, int x, int y, const std::array<int, 3>& rgb) {
        for (int channel = 0; channel < 3; ++channel)
            if (std::abs(static_cast<int>(eye.Pixel(x, y, 0)[channel]) - rgb[channel]) > 2)
                return false;
        return true;
    };
    const std::array<int, 3> white = {255, 255, 255};
    const std::array<int, 3> splashGrey = {77, 77, 77};
    const std::array<int, 3> cameraBackground = {51, 102, 153};
    double firstSplash = -1.0, lastSplash = -1.0, firstScene = -1.0;
    for (const auto& [seconds, eye] : history)
    {
        if (is(eye, 64, 64, white) && is(eye, 2, 2, splashGrey))
        {
            if (firstSplash < 0.0)
                firstSplash = seconds;
            lastSplash = seconds;
        }
        if (firstScene < 0.0 && is(eye, 2, 2, cameraBackground))
            firstScene = seconds;
    }
    ASSERT_GE(firstSplash, 0.0) << out;
    ASSERT_GE(firstScene, 0.0) << out;
    EXPECT_LT(lastSplash, firstScene);
    // As in the split device's splash test: the splash's clock starts before its first frame is
    // read, by as long as a loaded machine takes over that frame, so the 4.5 seconds are held from
    // the player's launch.
    EXPECT_GE(firstScene - launchedSeconds, 4.5) << out;
    EXPECT_GT(firstScene - firstSplash, 0.0);
    EXPECT_LT(firstScene - firstSplash, 30.0);
    EXPECT_FALSE(HasSanitizerReport(run.standardError)) << run.standardError;
}

// The sample with the splash screen on and "split" enabled: the headset's splash replaces the logos.
// Its camera clears to grey 77 and shows the built-in splash image (opaque white) on a quad 2 units
// before the eyes, 1 unit a side, for 4.5 s while level0 loads behind it; then level0's cube takes
// over in both halves of the window.
namespace
{
TEST_F(PlayerUnderAWindowManager, TheSplitDeviceShowsItsSplashForFourAndAHalfSecondsThenTheFirstScene)
{
    // What is read here is driven by the clock: the sample plays its three seconds.
    m_SampleFrames = 0;
    const std::string game = MakeSampleGameWith({"--vr-device", "split", "--splash-screen"});
    ASSERT_FALSE(game.empty());
    // The left eye's lit square, which the quad covers while the splash lasts.
    const int probeX = static_cast<int>(256.0f + kSplitEyeShiftPixels) + kSplitSquareOffset;
    const std::string probe = std::to_string(probeX) + "," + std::to_string(384 + kSplitSquareOffset);
    // The swap counter stamps its swaps on the monotonic clock, and the splash's clock cannot start
    // before the player does.
    const double launchedSeconds = MonotonicSeconds();
    const Playing playing = StartSample({"-force-gfx-direct"}, 0, game, probe.c_str());
    const Run run = Finish(playing);
    ASSERT_TRUE(run.exited) << run.output << run.errors;
    EXPECT_EQ(0, run.status) << run.output << run.errors;
    EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
    const std::vector<std::string> frames = FramesOf(ReadWholeFileForTest(playing.pixels));
    std::map<long, double> times;
    {
        std::istringstream lines(ReadWholeFileForTest(playing.times));
        long swap = 0;
        double seconds = 0.0;
        while (lines >> swap >> seconds)
            times[swap] = seconds;
    }
    const unsigned white[3] = {255, 255, 255};
    const unsigned splashGrey[3] = {77, 77, 77};
    const unsigned litSquare[3] = {191, 96, 48};
    const unsigned cameraBackground[3] = {51, 102, 153};
    size_t firstSplash = frames.size();
    size_t lastSplash = frames.size();
    size_t firstScene = frames.size();
    for (size_t f = 0; f < frames.size(); ++f)
    {
        if (IsFrameOf(frames[f], white, splashGrey))
        {
            if (firstSplash == frames.size())
                firstSplash = f;
            lastSplash = f;
        }
        if (firstScene == frames.size() && IsFrameOf(frames[f], litSquare, cameraBackground))
            firstScene = f;
    }
    const std::string pixels = ReadWholeFileForTest(playing.pixels);
    ASSERT_LT(firstSplash, frames.size()) << pixels << run.output;
    ASSERT_LT(firstScene, frames.size()) << pixels << run.output;
    EXPECT_LT(lastSplash, firstScene) << pixels;
    EXPECT_TRUE(IsFrameOf(frames.back(), litSquare, cameraBackground)) << frames.back();
    // Frame f is swap f + 1.
    ASSERT_EQ(1u, times.count(static_cast<long>(firstSplash) + 1)) << ReadWholeFileForTest(playing.times);
    ASSERT_EQ(1u, times.count(static_cast<long>(firstScene) + 1)) << ReadWholeFileForTest(playing.times);
    const double sceneShown = times[static_cast<long>(firstScene) + 1];
    const double shown = sceneShown - times[static_cast<long>(firstSplash) + 1];
    // The splash's clock starts before its first frame reaches the screen, by as long as a loaded
    // machine takes over that first frame, so the 4.5 seconds are held from the player's launch,
    // which comes before the clock's start. The splash's own tests hold them exactly on a clock
    // of their own.
    EXPECT_GE(sceneShown - launchedSeconds, 4.5) << pixels;
    EXPECT_GT(shown, 0.0) << pixels;
    EXPECT_LT(shown, 30.0) << pixels;
}
} // namespace

namespace
{
// The GI kit's RGBM byte encoding of one grey level in gamma colour space, written out from the
// real-time lightmap decode (rgb * 5 * a^(1/2.2) gives the gamma value): the multiplier is the
// smallest alpha step that holds the value.
void EncodeGammaRGBMForTest(float linear, uint8_t out[4])
{
    const float gammaValue = std::pow(linear, 1.0f / 2.2f);
    const int alpha = static_cast<int>(std::ceil(std::pow(gammaValue / 5.0f, 2.2f) * 255.0f));
    const float multiplier = std::pow(static_cast<float>(alpha) / 255.0f, 1.0f / 2.2f) * 5.0f;
    const uint8_t grey = static_cast<uint8_t>(gammaValue / multiplier * 255.0f + 0.5f);
    out[0] = out[1] = out[2] = grey;
    out[3] = static_cast<uint8_t>(alpha);
}
} // namespace

// The real-time GI scene (sample-data-folder --realtime-gi-scene) with the texture dump preloaded:
// the runtime uploads the ground's light into "Zanth GI SystemTex RGBM", one 16 x 16 atlas (its
// directional output goes under the same name), and the irradiance texels at the atlas's four
// corners, clear of the cube's shadow, hold the sun's N.L on the ground (sin 60, white light of
// intensity 1, no sky) as the kit encodes it, within one step.
TEST(PlayerWindowRoad, TheRealtimeGIAtlasReachesTheDeviceWithTheSunsLightOnTheGround)
{
    XvfbServer& server = SharedXvfbEnvironment::Server();
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    const std::string game = MakeSampleGameWith({"--realtime-gi-scene"});
    ASSERT_FALSE(game.empty());
    std::string dump;
    const ChildProcessResult run = RunSampleWithTextureDump(server, kRealtimeGIAtlasTextureName, dump, game);
    const std::string& out = run.standardOutput;
    ASSERT_TRUE(run.exited) << out << run.standardError;
    EXPECT_EQ(0, run.exitStatus) << out << run.standardError;
    for (const char* failure : {"Failed opening GI file", "Failed loading Enlighten", "Error adding Enlighten", "is missing"})
        EXPECT_EQ(std::string::npos, out.find(failure)) << out;
    std::vector<DumpedTexture> atlases;
    for (const auto& labelled : ReadEveryDumpedTexture(dump))
        if (labelled.first == kRealtimeGIAtlasTextureName)
            atlases.push_back(labelled.second);
    ASSERT_EQ(2u, atlases.size()) << out;
    uint8_t expected[4];
    EncodeGammaRGBMForTest(std::sin(kRealtimeGILightPitchDegrees * 3.14159265f / 180.0f), expected);
    const int last = kRealtimeGIOutputSize - 1;
    const auto holdsTheSunsLight = [&](const DumpedTexture& atlas) {
        if (atlas.width != kRealtimeGIOutputSize || atlas.height != kRealtimeGIOutputSize)
            return false;
        for (const std::pair<int, int>& texel : {std::pair<int, int>{0, 0}, {last, 0}, {0, last}, {last, last}})
        {
            const uint8_t* got = atlas.Pixel(texel.first, texel.second, 0);
            if (got[3] != expected[3])
                return false;
            for (int channel = 0; channel < 3; ++channel)
                if (std::abs(static_cast<int>(got[channel]) - static_cast<int>(expected[channel])) > 1)
                    return false;
        }
        return true;
    };
    EXPECT_EQ(1, std::count_if(atlases.begin(), atlases.end(), holdsTheSunsLight))
        << "expected " << int(expected[0]) << "," << int(expected[3]) << " at the corners; got "
        << int(atlases[0].Pixel(0, 0, 0)[0]) << "," << int(atlases[0].Pixel(0, 0, 0)[3]) << " and "
        << int(atlases[1].Pixel(0, 0, 0)[0]) << "," << int(atlases[1].Pixel(0, 0, 0)[3]);
    EXPECT_FALSE(HasSanitizerReport(run.standardError)) << run.standardError;
}

// The player as `./build.sh run` starts it, its device on a render thread of its own, with the
// texture dump preloaded: what the driver holds of the built-in textures made at the engine's
// graphics start and of the sample scene's checker texture is what they were made of.
TEST(PlayerWindowRoad, TheBuiltinTexturesAndTheScenesCheckerReachTheOpenGLDevice)
{
    XvfbServer& server = SharedXvfbEnvironment::Server();
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    std::string dump;
    const ChildProcessResult run =
        RunSampleWithTextureDump(server, "ZanthWhite,ZanthNormalMap,ZanthDefaultCube,ZanthDitherMask3D,SampleChecker", dump);
    const std::string& out = run.standardOutput;
    ASSERT_TRUE(run.exited) << out << run.standardError;
    EXPECT_EQ(0, run.exitStatus) << out << run.standardError;
    const std::map<std::string, DumpedTexture> textures = ReadTextureDump(dump);

    ASSERT_EQ(1u, textures.count("ZanthWhite")) << out;
    const DumpedTexture& white = textures.at("ZanthWhite");
    EXPECT_EQ(4, white.width);
    EXPECT_EQ(std::vector<uint8_t>(64, 255), white.bytes);

    ASSERT_EQ(1u, textures.count("ZanthNormalMap")) << out;
    const DumpedTexture& normal = textures.at("ZanthNormalMap");
    ASSERT_EQ(64u, normal.bytes.size());
    const uint8_t flat[4] = {127, 127, 255, 127};
    for (int pixel = 0; pixel < 16; ++pixel)
        EXPECT_EQ(0, memcmp(flat, normal.bytes.data() + pixel * 4, 4)) << pixel;

    ASSERT_EQ(1u, textures.count("ZanthDefaultCube")) << out;
    const DumpedTexture& cube = textures.at("ZanthDefaultCube");
    ASSERT_EQ(6, cube.depth);
    const uint8_t grey[4] = {128, 128, 128, 128};
    EXPECT_EQ(0, memcmp(grey, cube.Pixel(0, 0, 5), 4));

    // Alpha 8 lives in GL's red channel. Slice 8 is pattern 8: 0101 1011 0101 1010.
    ASSERT_EQ(1u, textures.count("ZanthDitherMask3D")) << out;
    const DumpedTexture& dither = textures.at("ZanthDitherMask3D");
    ASSERT_EQ(16, dither.depth);
    const char* const pattern8 = "0101101101011010";
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(pattern8[i] == '1' ? 255 : 0, dither.Pixel(i % 4, i / 4, 8)[0]) << i;

    ASSERT_EQ(1u, textures.count("SampleChecker")) << out;
    const DumpedTexture& checker = textures.at("SampleChecker");
    ASSERT_EQ(64, checker.width);
    ASSERT_EQ(64, checker.height);
    const uint8_t whiteTexel[4] = {255, 255, 255, 255};
    const uint8_t greyTexel[4] = {128, 128, 128, 255};
    EXPECT_EQ(0, memcmp(whiteTexel, checker.Pixel(0, 0, 0), 4));
    EXPECT_EQ(0, memcmp(greyTexel, checker.Pixel(8, 0, 0), 4));
    EXPECT_EQ(0, memcmp(greyTexel, checker.Pixel(0, 8, 0), 4));
    EXPECT_EQ(0, memcmp(whiteTexel, checker.Pixel(8, 8, 0), 4));
    EXPECT_FALSE(HasSanitizerReport(run.standardError)) << run.standardError;
}

// The player as `./build.sh run` starts it, with the texture dump preloaded: the generated
// checker reaches the device as the sample's graph makes it, 32 texels a side in three squares a
// side, its "color1" squares green after the script's rebuild (the last upload the dump saw) and its
// "color2" squares (0.25, 0.25, 0.75).
TEST(PlayerWindowRoad, TheGeneratedCheckerReachesTheOpenGLDeviceInItsTwoColours)
{
    XvfbServer& server = SharedXvfbEnvironment::Server();
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    std::string dump;
    // The script turns the checker green one second of game time in, at about the 61st frame at
    // 1/60 s a frame: the sample quits 29 frames after that, past a render thread's frames behind.
    const ChildProcessResult run = RunSampleWithTextureDump(server, "SampleProceduralDiffuse", dump, ZANTH_PLAYER_PROGRAM_PATH, false, 90);
    const std::string& out = run.standardOutput;
    ASSERT_TRUE(run.exited) << out << run.standardError;
    EXPECT_EQ(0, run.exitStatus) << out << run.standardError;
    EXPECT_NE(std::string::npos, out.find("Sample game: the generated checker is green, processing: False\n")) << out;
    const std::map<std::string, DumpedTexture> textures = ReadTextureDump(dump);
    ASSERT_EQ(1u, textures.count("SampleProceduralDiffuse")) << out;
    const DumpedTexture& checker = textures.at("SampleProceduralDiffuse");
    ASSERT_EQ(32, checker.width);
    ASSERT_EQ(32, checker.height);
    // Square (x * 3 / 32, y * 3 / 32): "color1" where the two add up to an even number.
    const uint8_t green[3] = {0, 255, 0};
    const uint8_t dark[3] = {64, 64, 191};
    for (const auto& texel : {std::pair<int, int>{0, 0}, {16, 16}, {31, 31}, {31, 0}, {11, 0}, {0, 11}, {21, 16}})
    {
        const bool first = (texel.first * 3 / 32 + texel.second * 3 / 32) % 2 == 0;
        EXPECT_EQ(0, memcmp(first ? green : dark, checker.Pixel(texel.first, texel.second, 0), 3))
            << texel.first << "," << texel.second;
    }
    EXPECT_FALSE(HasSanitizerReport(run.standardError)) << run.standardError;
}

// The player as `./build.sh run` starts it, with the texture dump following "SampleMovie" swap by
// swap: the movie starts from the black of a new video texture, shows its red frames for its first
// second and its blue ones after it, looping. Its clock never runs ahead of the real one, so the
// blue cannot come early, however slowly a loaded machine plays; the level is read as red or blue
// within 4 per channel.
TEST(PlayerWindowRoad, TheSampleMovieReachesTheOpenGLDeviceRedForASecondThenBlue)
{
    XvfbServer& server = SharedXvfbEnvironment::Server();
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    std::string dump;
    const ChildProcessResult run =
        RunSampleWithTextureDump(server, "SampleMovie", dump, ZANTH_PLAYER_PROGRAM_PATH, true, 0);
    const std::string& out = run.standardOutput;
    ASSERT_TRUE(run.exited) << out << run.standardError;
    EXPECT_EQ(0, run.exitStatus) << out << run.standardError;
    EXPECT_NE(std::string::npos, out.find("Sample game: SampleMovie playing True, loop True, duration 2.0\n")) << out;
    const std::vector<std::pair<double, DumpedTexture>> history = ReadTextureDumpHistory(dump, "SampleMovie");
    ASSERT_FALSE(history.empty()) << out;
    // Every texel of the level within 4 of one colour.
    const auto isAll = [](const DumpedTexture& level, const uint8_t (&colour)[3]) {
        for (size_t at = 0; at + 3 < level.bytes.size(); at += 4)
            for (int channel = 0; channel < 3; ++channel)
                if (std::abs(static_cast<int>(level.bytes[at + channel]) - colour[channel]) > 4)
                    return false;
        return !level.bytes.empty();
    };
    const uint8_t black[3] = {0, 0, 0};
    const uint8_t red[3] = {255, 0, 0};
    const uint8_t blue[3] = {0, 0, 255};
    double firstRed = -1.0;
    double firstBlue = -1.0;
    for (const auto& [seconds, level] : history)
    {
        ASSERT_EQ(64, level.width);
        ASSERT_EQ(64, level.height);
        if (firstRed < 0.0 && isAll(level, red))
            firstRed = seconds;
        if (firstRed >= 0.0 && firstBlue < 0.0 && isAll(level, blue))
            firstBlue = seconds;
        // Before the first frame only the start image, then red until the first blue, then the
        // loop's red and blue.
        if (firstRed < 0.0)
            EXPECT_TRUE(isAll(level, black)) << seconds;
        else if (firstBlue < 0.0)
            EXPECT_TRUE(isAll(level, red)) << seconds;
        else
            EXPECT_TRUE(isAll(level, red) || isAll(level, blue)) << seconds;
    }
    ASSERT_GE(firstRed, 0.0) << out;
    ASSERT_GE(firstBlue, 0.0) << out;
    // The first red may show a little into the movie's first second, never the blue before its end.
    EXPECT_GE(firstBlue - firstRed, 0.5) << firstRed << " " << firstBlue;
    EXPECT_FALSE(HasSanitizerReport(run.standardError)) << run.standardError;
}

namespace
{
// Deferred shading with a reflection probe around the cube (sample-data-folder --deferred-shading
// --reflection-probe): the cube's white square reads its lit colour (191, 96, 48) plus the probe's
// one colour (32, 64, 96), which the white specular colour takes whole, within 3 (the light target
// multiplies the encoded reflection in, which adds it to the decoded light); a background pixel
// inside the probe box's outline but off the cube keeps the clear colour, and so do the window's
// corners. An HDR camera (--hdr-camera), whose light target is the camera's own and takes the
// reflections added, shows the same colour, and so does the cube drawn by graphics jobs. The device
// direct and on a render thread of its own. The probe rendered in real time every frame
// (--realtime-reflection-probe), clearing to that one colour and seeing nothing else from inside
// the cube, shows it only once the player renders the probe after its cameras.
TEST_F(PlayerUnderAWindowManager, AReflectionProbeLightsOnlyThePixelsTheGBufferCovered)
{
    const std::string game = MakeSampleGameWith({"--deferred-shading", "--reflection-probe"});
    ASSERT_FALSE(game.empty());
    const std::string realtimeGame = MakeSampleGameWith({"--deferred-shading", "--realtime-reflection-probe"});
    ASSERT_FALSE(realtimeGame.empty());
    const std::string hdrGame = MakeSampleGameWith({"--deferred-shading", "--reflection-probe", "--hdr-camera"});
    ASSERT_FALSE(hdrGame.empty());
    const std::string jobsGame = MakeSampleGameWith({"--deferred-shading", "--reflection-probe", "--graphics-jobs"});
    ASSERT_FALSE(jobsGame.empty());
    // 110 pixels right of the window's centre: off the cube (74 pixels half wide at its front face),
    // inside the box's far face (153 pixels half wide 6.5 units away).
    const char* const kBackgroundInBoxProbe = "622,384";
    const unsigned reflected[3] = {223, 160, 144};
    const unsigned background[3] = {51, 102, 153};
    // The plain game's players read both probes in one run, the others the lit square alone.
    const std::vector<const char*> bothProbes = {kLitSquareProbe, kBackgroundInBoxProbe};
    const std::vector<const unsigned*> bothExpected = {reflected, background};
    const struct
    {
        const char* threading;
        const std::string* game;
        const char* what;
        std::vector<const char*> probes;
        std::vector<const unsigned*> expected;
    } cases[] = {
        {"-force-gfx-direct", &game, "", bothProbes, bothExpected},
        {"-force-gfx-mt", &game, "", bothProbes, bothExpected},
        {"-force-gfx-direct", &hdrGame, " in HDR", {kLitSquareProbe}, {reflected}},
        {"-force-gfx-mt", &hdrGame, " in HDR", {kLitSquareProbe}, {reflected}},
        {"-force-gfx-mt", &jobsGame, " with graphics jobs", {kLitSquareProbe}, {reflected}},
        {"-force-gfx-mt", &realtimeGame, " rendered in real time", bothProbes, bothExpected},
    };
    std::vector<Playing> players;
    std::vector<std::string> probeLists;
    for (size_t i = 0; i < std::size(cases); ++i)
        probeLists.push_back(ProbeList(cases[i].probes));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        ASSERT_TRUE(i < m_Desktops.size() || AddDesktop());
        players.push_back(StartSample({cases[i].threading}, i, *cases[i].game, probeLists[i].c_str()));
    }
    const std::string cleared = "51,102,153,255";
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(std::string(cases[i].threading) + cases[i].what + " at " + probeLists[i]);
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        const std::string pixels = ReadWholeFileForTest(players[i].pixels);
        const std::string last = LastFrameOf(pixels);
        for (size_t p = 0; p < cases[i].probes.size(); ++p)
        {
            unsigned rgb[3] = {};
            ASSERT_TRUE(ProbePixelAt(last, p, rgb)) << pixels;
            EXPECT_TRUE(PixelWithin(rgb, cases[i].expected[p], 3)) << cases[i].probes[p] << ": " << last;
        }
        // The four corners follow the first probe.
        std::istringstream line(last);
        std::string pixel;
        line >> pixel;
        for (int corner = 0; corner < 4; ++corner)
        {
            ASSERT_TRUE(static_cast<bool>(line >> pixel)) << last;
            EXPECT_EQ(cleared, pixel) << "corner " << corner << ": " << last;
        }
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
    }
}

// The 27 coefficients the sample script logs with -sampleGIProbe ("the cube's probe lighting ..."),
// false when the line is missing or short.
bool ReadCubeProbeLighting(const std::string& output, float sh[27])
{
    const std::string marker = "Sample game: the cube's probe lighting ";
    const size_t at = output.find(marker);
    if (at == std::string::npos)
        return false;
    std::istringstream values(output.substr(at + marker.size(), output.find('\n', at) - at - marker.size()));
    for (int k = 0; k < 27; ++k)
        if (!(values >> sh[k]))
            return false;
    return true;
}

// The probe lighting at the cube's front face (normal -z) as the probe shader evaluates it, from
// the seven harmonics vectors the renderer makes of the coefficients.
void EvaluateFrontFaceProbeLighting(const float sh[27], float rgb[3])
{
    float vectors[7][4];
    for (int c = 0; c < 3; ++c)
    {
        const float* k = sh + c * 9;
        const float a[4] = {k[3], k[1], k[2], k[0] - k[6]};
        const float b[4] = {k[4], k[5], 3.0f * k[6], k[7]};
        std::memcpy(vectors[c], a, sizeof(a));
        std::memcpy(vectors[3 + c], b, sizeof(b));
        vectors[6][c] = k[8];
    }
    vectors[6][3] = 1.0f;
    const float front[3] = {0.0f, 0.0f, -1.0f};
    EvaluateSampleSH(vectors, front, rgb);
}

// The real-time GI scene, once as written and once with the GI settings' indirect scale 0: the
// cube's white square (checker white, orange tint) takes the sun at N.L cos 60 = 0.5 in both, and
// with GI on also the probes' light at its front face, which the lit ground below bounces up. The
// picture's difference is the tint times that probe lighting, which the test evaluates from the
// coefficients the script logs (within 2 levels); without GI the probes give nothing. The white
// ground before the cube takes the sun at sin 60 in both and with GI on its real-time lightmap's
// as much again, which saturates it.
TEST_F(PlayerUnderAWindowManager, TheRealtimeGIProbesLightTheCubesFrontFaceByTheirHarmonics)
{
    // What is read here is driven by the clock: the sample plays its three seconds.
    m_SampleFrames = 0;
    const std::string lit = MakeSampleGameWith({"--realtime-gi-scene"});
    ASSERT_FALSE(lit.empty());
    const std::string unlit = MakeSampleGameWith({"--realtime-gi-scene", "--realtime-gi-indirect-scale", "0"});
    ASSERT_FALSE(unlit.empty());
    // Right of the cube on the ground's near half, in the 1024 x 768 window from its lower left.
    const char* const kGroundProbe = "800,298";
    while (m_Desktops.size() < 4)
        ASSERT_TRUE(AddDesktop());
    const std::vector<std::string> switches = {"-force-gfx-direct", "-sampleGIProbe"};
    const Playing players[4] = {StartSample(switches, 0, lit), StartSample(switches, 1, unlit),
                                StartSample(switches, 2, lit, kGroundProbe), StartSample(switches, 3, unlit, kGroundProbe)};
    unsigned square[2][3] = {};
    unsigned ground[2][3] = {};
    float probe[2][3] = {};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(std::string(i % 2 == 0 ? "GI on" : "indirect scale 0") + (i < 2 ? " on the cube" : " on the ground"));
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        float sh[27];
        ASSERT_TRUE(ReadCubeProbeLighting(run.output, sh)) << run.output;
        EvaluateFrontFaceProbeLighting(sh, probe[i % 2]);
        const std::string last = LastFrame(players[i].pixels);
        ASSERT_TRUE(ProbePixel(last, i < 2 ? square[i] : ground[i - 2])) << last;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
    }
    const unsigned white[3] = {255, 255, 255};
    const unsigned sunOnly[3] = {221, 221, 221};
    EXPECT_TRUE(PixelWithin(ground[0], white, 0));
    EXPECT_TRUE(PixelWithin(ground[1], sunOnly, 2));
    const float tint[3] = {1.0f, 0.5f, 0.25f};
    for (int c = 0; c < 3; ++c)
    {
        SCOPED_TRACE(c);
        EXPECT_EQ(0.0f, probe[1][c]);
        EXPECT_NEAR(255.0f * tint[c] * 0.5f, static_cast<float>(square[1][c]), 1.0f);
        EXPECT_GT(probe[0][c], 0.0f);
        EXPECT_NEAR(255.0f * tint[c] * probe[0][c], static_cast<float>(square[0][c]) - static_cast<float>(square[1][c]),
                    2.0f);
    }
    EXPECT_GT(square[0][0], square[1][0] + 10);
}

// The rig's OnAnimatorMove sets its root to (1, 0, 0) and applies the built-in root motion: the rig
// stands there, its cube one unit right of where the clip starts it; with a kinematic body taking
// the motion the rig stays at the origin. Read at the 60th swap, the cube halfway up its rise, with
// the device direct and on a render thread.
TEST_F(PlayerUnderAWindowManager, TheBuiltinRootMotionAScriptAppliesMovesTheRigUnlessABodyTakesIt)
{
    const std::string game = MakeSampleGameWith({"--root-motion"});
    ASSERT_FALSE(game.empty());
    const double perUnit = 384.0 / std::tan(30.0 * 3.14159265358979 / 180.0) / 4.75;
    const long home = std::lround(512.0 + kAnimatedCubeStart[0] * perUnit);
    const long moved = std::lround(512.0 + (kAnimatedCubeStart[0] + 1.0) * perUnit);
    const long y = 384;
    ASSERT_EQ(267, home);
    ASSERT_EQ(407, moved);
    const std::string probe = std::to_string(moved) + "," + std::to_string(y);
    const int frames = 60;
    struct Case
    {
        std::string what;
        std::vector<std::string> switches;
        const char* position;
        long cube;
        long background;
    };
    std::vector<Case> cases;
    for (const char* threading : {"-force-gfx-direct", "-force-gfx-mt"})
    {
        cases.push_back({std::string("applied ") + threading, {threading}, "(1.00, 0.00, 0.00)", moved, home});
        cases.push_back({std::string("taken by a body ") + threading, {threading, "-sampleRootMotionTaken"},
                         "(0.00, 0.00, 0.00)", home, moved});
    }
    std::vector<Playing> players;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        ASSERT_TRUE(i == 0 || AddDesktop());
        players.push_back(StartSample(cases[i].switches, i, game, probe.c_str(), frames));
    }
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(cases[i].what);
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        EXPECT_NE(std::string::npos, run.output.find("Sample game: the rig moves from OnAnimatorMove")) << run.output;
        const std::string said = "Sample game: after 60 frames of root motion the animated rig is at ";
        const size_t at = run.output.find(said);
        ASSERT_NE(std::string::npos, at) << run.output;
        EXPECT_EQ(cases[i].position, run.output.substr(at + said.size(), strlen(cases[i].position)));
        WindowPicture picture;
        ASSERT_TRUE(picture.Load(players[i].picture)) << run.output;
        unsigned r = 0, g = 0, b = 0;
        const std::string centre = picture.At(cases[i].cube, y);
        ASSERT_EQ(3, sscanf(centre.c_str(), "%u,%u,%u", &r, &g, &b)) << centre;
        EXPECT_TRUE(r > g && g > b && r >= 64) << centre;
        EXPECT_EQ("51,102,153", picture.At(cases[i].background, y));
    }
}
} // namespace
