#pragma once
// What the tests of the player's window share: the real player program started in a child on a
// private X server (with a window manager for the fixture's desktops), the swap counter and the
// texture dump preloaded into it, the frames, pixels and pictures they write read back, and the
// sample games those tests play. It brings Xlib's macros: a test file includes it after the
// engine's headers.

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
#include "Tools/Testing/MonoTestDataFolder.h"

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

namespace PlayerWindowTesting
{
// A player that never ends must not outlive the test: an alarm counted from its start ends it. A
// machine several times oversubscribed plays the sample's few seconds, and ends it, in minutes; the
// bound stays well under the test program's own limit. Waits for a player's answer (frames, a line)
// end with it too.
inline constexpr unsigned kPlayerAlarmSeconds = 480;

inline constexpr int kPlayerAnswerTenths = kPlayerAlarmSeconds * 10;

// The frames a sample played without a picture swap draws before it quits: enough for a render
// thread's frames behind and the scene to settle. Its three seconds of frames would only draw the
// same picture again.
inline const int kSampleFramesWithoutPicture = 30;

// The sample game's data folder beside a program named "Game", with the scripting runtime linked in;
// graphicsJobs turns the player settings' graphics jobs on.
inline std::string MakeWindowedSampleGame(bool graphicsJobs = false)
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
    if (symlink((MonoTestDataFolder() + "/Managed").c_str(), (data + "/Managed").c_str()) != 0 ||
        symlink((MonoTestDataFolder() + "/Mono").c_str(), (data + "/Mono").c_str()) != 0)
        return std::string();
    return folder;
}

// The sample game with graphics jobs on, running the sample's own scripts (its quit after three
// seconds), those beside the built player; empty when it cannot be made.
inline std::string MakeGraphicsJobsSampleGame()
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

// The swaps the counter wrote so far; 0 before the first.
inline long SwapsSoFar(const std::string& file)
{
    const std::string text = ReadWholeFileForTest(file);
    return text.empty() ? 0 : atol(text.c_str());
}

// Whether the counter writing into the file has said `swaps` (at most the players' alarm); a read
// that falls on its rewrite reads as too few and is only taken again.
inline bool WaitForSwapsIn(const std::string& file, long swaps)
{
    for (int tenth = 0; tenth < kPlayerAnswerTenths; ++tenth)
    {
        if (SwapsSoFar(file) >= swaps)
            return true;
        usleep(100000);
    }
    return false;
}

// The clock the texture dump and the swap counter stamp their swaps on.
inline double MonotonicSeconds()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// In the player's child process: the swap counter preloaded, counting into the file.
inline void PreloadSwapCounter(const std::string& swapsFile)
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
[[noreturn]] inline void ExecPlayer(const std::string& name, const std::vector<std::string>& switches)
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

// Runs the player as built, the sample game beside it, windowed on the display given, with its
// preferences under the configuration folder and the extra environment variables given.
inline ChildProcessResult RunSamplePlayerWindowed(const std::string& display, const std::string& configFolder,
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

inline int CountOccurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// What the sanitizer flavour reports without ending the program (undefined behaviour) or before it
// aborts.
inline bool HasSanitizerReport(const std::string& errors)
{
    return errors.find("runtime error:") != std::string::npos || errors.find("Sanitizer") != std::string::npos;
}

// The centre of the checker's white square (4, 4) on the cube's front face, uv (0.5625, 0.5625), in
// the 1024 x 768 window from its lower left: the face, 4.5 units before the camera under a 60 degree
// field of view, spans 147.8 pixels per unit about the window's centre.
inline const char* const kLitSquareProbe = "521,393";

// Frames the game draws past a picture swap, for a render thread a frame or two behind.
inline const int kFramesPastPicture = 5;

// The frames a pixel counter wrote, one line each after the frame's number: the five pixels' colours
// (empty for a line without them).
inline std::vector<std::string> FramesOf(const std::string& pixels)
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

// How many frames of a pixel counter's file the test takes, with the last frame (empty before any).
template <class Taken>
int CountFrames(const std::string& pixels, Taken taken, std::string& last)
{
    const std::vector<std::string> frames = FramesOf(pixels);
    last = frames.empty() ? std::string() : frames.back();
    return static_cast<int>(std::count_if(frames.begin(), frames.end(), taken));
}

// The five pixels of the last frame the counter read (empty before any).
inline std::string LastFrameOf(const std::string& pixels)
{
    const std::vector<std::string> frames = FramesOf(pixels);
    return frames.empty() ? std::string() : frames.back();
}

inline std::string LastFrame(const std::string& pixelsFile)
{
    return LastFrameOf(ReadWholeFileForTest(pixelsFile));
}

// A frame line's five pixels: the white square's centre the orange tint (1, 0.5, 0.25) lit by the sun
// at N·L 0.5 and the scene's flat ambient 0.25, (191, 96, 48) within 1, and the four corners the
// background colour.
inline bool IsSquareFrameOf(const std::string& pixels, const std::string& cleared, unsigned red, unsigned green, unsigned blue)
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

inline bool IsLitSquareFrame(const std::string& pixels, const std::string& cleared)
{
    return IsSquareFrameOf(pixels, cleared, 191, 96, 48);
}

// One way of playing a game in a test that plays it once per way: what the failure trace says, the
// device's threading switch and the game (the built sample, or the program beside a data folder).
struct ModeToPlay
{
    const char* what;
    const char* threading;
    std::string name;
};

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
        // For a player whose picture waits for the test: the file whose making asks for it.
        std::string pictureCue;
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
    // Held, the desktop's manager answers nothing until it is resumed.
    const WindowManagerProcess& Manager(size_t desktop = 0) const { return *m_Desktops[desktop].manager; }

    // Starts the sample game as built (or the one named, its data folder beside the name) on the
    // desktop, with the switches given; with a picture swap the whole window about to be shown at
    // that swap goes into the playing's picture file, and the game stays open past that swap however
    // slowly a loaded machine draws. With pictureOnCue the picture is instead of the first swap after
    // AskForPicture, and the game stays open until its window is closed (CloseSampleWindow).
    Playing StartSample(const std::vector<std::string>& givenSwitches, size_t desktop = 0,
                        const std::string& name = ZANTH_PLAYER_PROGRAM_PATH, const char* probe = kLitSquareProbe,
                        int pictureSwap = 0, const char* textureDumpNames = nullptr, bool pictureOnCue = false)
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
        if (pictureOnCue)
            playing.pictureCue = config + "/take-the-picture";
        const std::string pictureSwapText = std::to_string(pictureSwap);
        std::vector<std::string> switches = givenSwitches;
        if (pictureOnCue)
            switches.push_back("-sampleStayOpen");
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
            if (pictureOnCue)
            {
                setenv("ZANTH_SWAP_PNG_FILE", playing.picture.c_str(), 1);
                setenv("ZANTH_SWAP_PNG_CUE", playing.pictureCue.c_str(), 1);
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

    // One player on each desktop, the first `count` (added as needed), as `start` starts the i-th;
    // fatal when a desktop did not come up (the caller checks with ASSERT_NO_FATAL_FAILURE).
    template <class Start>
    void StartOnEachDesktop(size_t count, std::vector<Playing>& players, Start start)
    {
        for (size_t i = 0; i < count; ++i)
        {
            ASSERT_TRUE(i < m_Desktops.size() || AddDesktop());
            players.push_back(start(i));
        }
    }

    // Waits for each player's end in turn, under the trace `trace` gives the i-th: each must have
    // ended with status 0, `check` reads the rest of its run, and its errors hold no sanitizer
    // report. A fatal failure ends the walk (the caller checks with ASSERT_NO_FATAL_FAILURE).
    template <class Trace, class Check>
    static void CheckEachCleanEnd(const std::vector<Playing>& players, Trace trace, Check check)
    {
        for (size_t i = 0; i < players.size(); ++i)
        {
            SCOPED_TRACE(trace(i));
            const Run run = Finish(players[i]);
            ASSERT_TRUE(run.exited) << run.output << run.errors;
            EXPECT_EQ(0, run.status) << run.output << run.errors;
            check(i, run);
            if (testing::Test::HasFatalFailure())
                return;
            EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        }
    }

    // Once the player has presented its first frames (at most the players' alarm).
    static void WaitForFrames(const Playing& playing) { WaitForSwaps(playing, 3); }

    // Whether `condition` came to hold while the player ran (at most the players' alarm); once the
    // player has ended, whether it holds then. The end is only looked at, not taken: Finish still
    // reads it.
    template <class Condition>
    static bool WaitWhilePlaying(const Playing& playing, Condition condition)
    {
        for (int tenth = 0; tenth < kPlayerAnswerTenths; ++tenth)
        {
            if (condition())
                return true;
            siginfo_t ended = {};
            if (playing.pid <= 0 ||
                (waitid(P_PID, static_cast<id_t>(playing.pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                 ended.si_pid == playing.pid))
                return condition();
            usleep(100000);
        }
        return false;
    }

    // Whether the player's output holds the whole line.
    static bool SaidLine(const Playing& playing, const std::string& line)
    {
        return ("\n" + ReadWholeFileForTest(playing.output)).find("\n" + line + "\n") != std::string::npos;
    }

    // The swaps the player has asked for so far, read from the swap times, which the counter only
    // appends to (the count file is rewritten at every swap and may read empty).
    static long SwapsTimed(const Playing& playing)
    {
        const std::string times = ReadWholeFileForTest(playing.times);
        return static_cast<long>(std::count(times.begin(), times.end(), '\n'));
    }

    // Once the player has said the line and presented `frames` more frames after it, so that frames
    // drawn after what the line reports have been shown (at most the players' alarm); false when the
    // player ended first.
    static bool WaitForLineThenFrames(const Playing& playing, const std::string& line, long frames)
    {
        if (!WaitWhilePlaying(playing, [&] { return SaidLine(playing, line); }))
            return false;
        const long seen = SwapsTimed(playing);
        return WaitWhilePlaying(playing, [&] { return SwapsTimed(playing) >= seen + frames; });
    }

    // Makes the (empty) file a player or its swap counter waits for.
    static bool MakeCueFile(const std::string& path)
    {
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        return file >= 0 && close(file) == 0;
    }

    // For a player started with pictureOnCue: asks for the picture of its next swap and waits until
    // the counter has written it (at most the players' alarm); false when the player ended first.
    static bool AskForPicture(const Playing& playing)
    {
        return MakeCueFile(playing.pictureCue) &&
               WaitWhilePlaying(playing, [&] { return access(playing.picture.c_str(), F_OK) == 0; });
    }

    // Closes the window of the sample on the desktop as a window manager's close button does, so
    // that a game that stays open ends; false when the request could not be sent.
    bool CloseSampleWindow(size_t desktop) const
    {
        const std::string display = Server(desktop).Name();
        const ChildProcessResult closer = RunInChildProcess([&] {
            setenv("DISPLAY", display.c_str(), 1);
            execl(ZANTH_CLOSE_WINDOW_PROGRAM_PATH, "close-window", "Sample", "100", static_cast<char*>(nullptr));
            _exit(91);
        });
        return closer.exited && closer.exitStatus == 0;
    }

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
    static bool WaitForSwaps(const Playing& playing, long swaps) { return WaitForSwapsIn(playing.swaps, swaps); }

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
inline ::testing::AssertionResult HasLinesInOrder(const std::string& output, const std::vector<std::string>& lines)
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
inline std::string FirstDifference(const WindowPicture& a, const WindowPicture& b)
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
inline bool IsNearColour(const std::string& pixel, unsigned red, unsigned green, unsigned blue)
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
inline void SquareCentreOnWindow(int column, int row, int logicalWidth, int logicalHeight, int realWidth, int realHeight,
                          int& x, int& y)
{
    const double perUnit = logicalHeight / 2.0 / std::tan(30.0 * 3.14159265358979 / 180.0) / 4.5;
    const double logicalX = logicalWidth / 2.0 + perUnit * ((column + 0.5) / 8.0 - 0.5);
    const double logicalY = logicalHeight / 2.0 + perUnit * ((row + 0.5) / 8.0 - 0.5);
    x = static_cast<int>(std::floor(logicalX * realWidth / logicalWidth));
    y = static_cast<int>(std::floor(logicalY * realHeight / logicalHeight));
}

// The probe's pixel of a frame line ("r,g,b,a" first of five); false when the line has none.
inline bool ProbePixel(const std::string& pixels, unsigned rgb[3])
{
    unsigned alpha = 0;
    return sscanf(pixels.c_str(), "%u,%u,%u,%u", &rgb[0], &rgb[1], &rgb[2], &alpha) == 4;
}

inline ::testing::AssertionResult PixelWithin(const unsigned rgb[3], const unsigned expected[3], unsigned tolerance)
{
    for (int i = 0; i < 3; ++i)
        if (rgb[i] + tolerance < expected[i] || rgb[i] > expected[i] + tolerance)
            return ::testing::AssertionFailure()
                   << rgb[0] << "," << rgb[1] << "," << rgb[2] << " is not within " << tolerance << " of "
                   << expected[0] << "," << expected[1] << "," << expected[2];
    return ::testing::AssertionSuccess();
}

// Whether the frame's probe pixel and its lower-left corner lie within 1 of the colours.
inline bool IsFrameOf(const std::string& frame, const unsigned probe[3], const unsigned corner[3])
{
    unsigned pixels[2][4] = {};
    if (sscanf(frame.c_str(), "%u,%u,%u,%u %u,%u,%u,%u", &pixels[0][0], &pixels[0][1], &pixels[0][2], &pixels[0][3],
               &pixels[1][0], &pixels[1][1], &pixels[1][2], &pixels[1][3]) != 8)
        return false;
    return PixelWithin(pixels[0], probe, 1) && PixelWithin(pixels[1], corner, 1);
}

// The three numbers the sample game said after the prefix; false when it never said them.
inline bool ReadReportedPlace(const std::string& output, const std::string& prefix, float& x, float& y, float& z)
{
    const size_t at = output.find(prefix);
    return at != std::string::npos && sscanf(output.c_str() + at + prefix.size(), "%f %f %f", &x, &y, &z) == 3;
}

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
inline bool ParseDumpedTexture(const std::string& line, std::string& label, DumpedTexture& texture)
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
inline std::vector<std::pair<std::string, DumpedTexture>> ReadEveryDumpedTexture(const std::string& path)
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
inline std::map<std::string, DumpedTexture> ReadTextureDump(const std::string& path)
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
inline ChildProcessResult RunSampleWithTextureDump(XvfbServer& server, const char* names, std::string& dump,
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
inline std::vector<std::pair<double, DumpedTexture>> ReadTextureDumpHistory(const std::string& path, const std::string& label)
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
} // namespace PlayerWindowTesting
