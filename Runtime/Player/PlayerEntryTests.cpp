#include "Runtime/Player/PlayerEntry.h"

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Platform/Linux/PrefsStore.h"
#include "Runtime/Startup/GlobalCallbacks.h"

#include "Runtime/Player/Testing/PlayerRuns.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/MonoTestDataFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

TEST(StartupSwitches, QualityNamesInAnyCaseOrNumbers)
{
    struct Case
    {
        const char* text;
        int level;
    };
    const Case cases[] = {
        {"Fantastic", 5}, {"FASTEST", 0}, {"fast", 1}, {"Simple", 2}, {"good", 3}, {"beautiful", 4},
        {"2", 2},         {"-3", -1},     {"17", 17},  {"Ultra", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.level, ParseQualitySwitch(c.text)) << c.text;
}

TEST(StartupSwitches, ScreenSettingsTakePreferencesOverDefaultsAndSwitchesOverBoth)
{
    ScreenSettingsInput base = {};
    base.defaultScreenWidth = 1024;
    base.defaultScreenHeight = 768;
    base.fullscreenSwitch = -1;
    base.widthSwitch = -1;
    base.heightSwitch = -1;
    base.monitorSwitch = -1;

    ScreenSettings defaults = ComputeScreenSettings(base);
    EXPECT_EQ(1024, defaults.width);
    EXPECT_EQ(768, defaults.height);
    EXPECT_FALSE(defaults.fullscreen);
    EXPECT_EQ(-1, defaults.monitor);

    // Stored fullscreen 1, but a switch of 0 forces windowed.
    ScreenSettingsInput windowed = base;
    windowed.hasFullscreen = true;
    windowed.fullscreen = 1;
    windowed.fullscreenSwitch = 0;
    EXPECT_FALSE(ComputeScreenSettings(windowed).fullscreen);

    // Native fullscreen without stored sizes asks for the display's own resolution...
    ScreenSettingsInput native = base;
    native.defaultIsFullScreen = true;
    native.defaultIsNativeResolution = true;
    ScreenSettings nativeResult = ComputeScreenSettings(native);
    EXPECT_EQ(-1, nativeResult.width);
    EXPECT_EQ(-1, nativeResult.height);
    EXPECT_TRUE(nativeResult.fullscreen);
    // ...unless a size switch was given, or both sizes are stored.
    native.widthSwitch = 800;
    nativeResult = ComputeScreenSettings(native);
    EXPECT_EQ(800, nativeResult.width);
    EXPECT_EQ(768, nativeResult.height);
    native.widthSwitch = -1;
    native.hasWidth = native.hasHeight = true;
    native.width = 1280;
    native.height = 720;
    nativeResult = ComputeScreenSettings(native);
    EXPECT_EQ(1280, nativeResult.width);
    EXPECT_EQ(720, nativeResult.height);

    // A stored monitor applies unless the switch picks one.
    ScreenSettingsInput monitor = base;
    monitor.hasMonitor = true;
    monitor.monitor = 2;
    EXPECT_EQ(2, ComputeScreenSettings(monitor).monitor);
    monitor.monitorSwitch = 0;
    EXPECT_EQ(0, ComputeScreenSettings(monitor).monitor);
}

namespace
{
// Runs the player executable with argv[0] naming a file in the folder (the data folder is looked
// for beside it), from the working folder given.
ChildProcessResult RunPlayerProgram(const std::string& argument0, const std::string& workingFolder,
                                    std::vector<std::string> switches)
{
    return RunInChildProcess([&] {
        if (chdir(workingFolder.c_str()) != 0)
            _exit(90);
        // Without a display the input method's line comes first, whatever the developer's DISPLAY.
        unsetenv("DISPLAY");
        std::vector<char*> arguments;
        arguments.push_back(const_cast<char*>(argument0.c_str()));
        for (std::string& s : switches)
            arguments.push_back(s.data());
        arguments.push_back(nullptr);
        execv(ZANTH_PLAYER_PROGRAM_PATH, arguments.data());
        _exit(91);
    });
}

const std::vector<std::string> kHeadless = {"-batchmode", "-nographics", "-logfile", "-"};
const std::string kNoInputMethod = "XOpenIM failed - UTF input will misbehave!\n";

void WriteBytes(const std::string& path, const char* bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    fputs(bytes, file);
    fclose(file);
}

void LinkScriptingRuntime(const std::string& dataFolder)
{
    ASSERT_EQ(0, symlink((MonoTestDataFolder() + "/Managed").c_str(), (dataFolder + "/Managed").c_str()));
    ASSERT_EQ(0, symlink((MonoTestDataFolder() + "/Mono").c_str(), (dataFolder + "/Mono").c_str()));
}
}

TEST(PlayerProcessEntry, AWorkingFolderBeyondTheBufferHasNoPath)
{
    std::string deep = MakeTemporaryFolderForTest();
    ASSERT_FALSE(deep.empty());
    const std::string component(200, 'd');
    while (deep.size() <= 1100)
    {
        deep += "/" + component;
        ASSERT_EQ(0, mkdir(deep.c_str(), 0700));
    }
    ChildProcessResult result = RunPlayerProgram("Game", deep, kHeadless);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(1, result.exitStatus);
    EXPECT_EQ(kNoInputMethod + "No path found\n", result.standardOutput);
}

TEST(PlayerProcessEntry, WithoutADataFolderTheStartStops)
{
    const std::string folder = MakeTemporaryFolderForTest();
    ChildProcessResult result = RunPlayerProgram(folder + "/Game", "/", kHeadless);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(1, result.exitStatus);
    EXPECT_EQ(kNoInputMethod + "Found path: " + folder + "/Game\nThere is no data folder\n", result.standardOutput);
}

TEST(PlayerProcessEntry, ARelativeExecutableIsFoundFromTheWorkingFolder)
{
    const std::string folder = MakeTemporaryFolderForTest();
    ChildProcessResult result = RunPlayerProgram("./Game", folder, kHeadless);
    EXPECT_EQ(1, result.exitStatus);
    EXPECT_EQ(kNoInputMethod + "Set current directory to " + folder + "\nFound path: " + folder + "/Game\nThere is no data folder\n",
              result.standardOutput);
}

TEST(PlayerProcessEntry, WithoutTheScriptingRuntimeTheStartStops)
{
    const std::string folder = MakeTemporaryFolderForTest();
    ASSERT_EQ(0, mkdir((folder + "/Game_Data").c_str(), 0700));
    WriteBytes(folder + "/Game_Data/globalgamemanagers", "");
    ChildProcessResult result = RunPlayerProgram(folder + "/Game", "/", kHeadless);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(1, result.exitStatus);
    const std::string& out = result.standardOutput;
    EXPECT_NE(std::string::npos, out.find("Unable to load mono library from " + folder + "/Game_Data/Mono")) << out;
    EXPECT_EQ("Failed to load mono\n", out.substr(out.size() - strlen("Failed to load mono\n"))) << out;
}

TEST(PlayerProcessEntry, AFailedFirstStageStopsWithItsMessage)
{
    const std::string folder = MakeTemporaryFolderForTest();
    const std::string data = folder + "/Game_Data";
    ASSERT_EQ(0, mkdir(data.c_str(), 0700));
    LinkScriptingRuntime(data);

    // Only a (broken) data archive: the folder qualifies, the managers file is missing.
    WriteBytes(data + "/data.zanth3d", "not an archive");
    ChildProcessResult noManagers = RunPlayerProgram(folder + "/Game", "/", kHeadless);
    ASSERT_TRUE(noManagers.exited);
    EXPECT_EQ(1, noManagers.exitStatus);
    const std::string expectedTail = "Failed to install Player data archive: " + data +
                                     "/data.zanth3d!No GlobalGameManagers file was found, quitting player!\n"
                                     "Failed to initialize player\n";
    const std::string& out = noManagers.standardOutput;
    ASSERT_GE(out.size(), expectedTail.size()) << out;
    EXPECT_EQ(expectedTail, out.substr(out.size() - expectedTail.size())) << out;

    // A managers file without managers.
    unlink((data + "/data.zanth3d").c_str());
    WriteBytes(data + "/globalgamemanagers", "");
    ChildProcessResult badManagers = RunPlayerProgram(folder + "/Game", "/", kHeadless);
    EXPECT_EQ(1, badManagers.exitStatus);
    const std::string settingsTail =
        "PlayerInitEngineNoGraphics settings: Failed to load PlayerSettings (internal index #0).\r\n"
        "Most likely data file is corrupted, or built with mismatching\r\neditor and platform support versions.\n"
        "Failed to initialize player\n";
    const std::string& bad = badManagers.standardOutput;
    ASSERT_GE(bad.size(), settingsTail.size()) << bad;
    EXPECT_EQ(settingsTail, bad.substr(bad.size() - settingsTail.size())) << bad;
}

namespace
{
// The sample game's data folder beside a program named "Game" in a fresh folder, with the
// scripting runtime linked in.
std::string MakeSampleGameFolder()
{
    const std::string folder = MakeTemporaryFolderForTest();
    const std::string data = folder + "/Game_Data";
    ChildProcessResult written = RunInChildProcess([&] {
        execl(ZANTH_SAMPLE_DATA_FOLDER_PROGRAM_PATH, "sample-data-folder", data.c_str(), static_cast<char*>(nullptr));
        _exit(91);
    });
    if (!written.exited || written.exitStatus != 0)
        return std::string();
    LinkScriptingRuntime(data);
    return folder;
}

// Starts the player without waiting for it; its output goes nowhere.
pid_t StartPlayerInBackground(const std::string& argument0, const std::string& configFolder)
{
    const pid_t child = fork();
    if (child == 0)
    {
        setenv("XDG_CONFIG_HOME", configFolder.c_str(), 1);
        int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        execl(ZANTH_PLAYER_PROGRAM_PATH, argument0.c_str(), "-batchmode", "-nographics", "-logfile", "-",
              "-single-instance", static_cast<char*>(nullptr));
        _exit(91);
    }
    return child;
}

bool LockIsHeldByAnotherProcess(const std::string& lockFile)
{
    ChildProcessResult probe = RunInChildProcess([&] {
        int descriptor = open(lockFile.c_str(), O_WRONLY);
        if (descriptor < 0)
            _exit(1);
        _exit(flock(descriptor, LOCK_EX | LOCK_NB) != 0 ? 0 : 1);
    });
    return probe.exited && probe.exitStatus == 0;
}
}

TEST(PlayerProcessEntry, TheHeadlessRoadRunsAndASecondSingleInstanceIsRefused)
{
    const std::string game = MakeSampleGameFolder();
    ASSERT_FALSE(game.empty());
    const std::string config = MakeTemporaryFolderForTest();
    const std::string lockFile = config + "/zanth3d/Zanth Samples/Sample/Lock";

    const pid_t first = StartPlayerInBackground(game + "/Game", config);
    ASSERT_GT(first, 0);
    // The first player takes the lock after its first stage and then runs its loop; wait for it
    // (a player's answer time, not a timing check).
    const bool held = testwait::UntilAPlayerAnswers(
        [&] { return FileExistsForTest(lockFile) && LockIsHeldByAnotherProcess(lockFile); });
    if (!held)
    {
        kill(first, SIGKILL);
        waitpid(first, nullptr, 0);
        FAIL() << "the first player never took the lock";
    }

    ChildProcessResult second = RunInChildProcess([&] {
        // A second player that is wrongly let in would run its loop for good: end it instead.
        alarm(480);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        execl(ZANTH_PLAYER_PROGRAM_PATH, (game + "/Game").c_str(), "-batchmode", "-nographics", "-logfile", "-",
              "-single-instance", static_cast<char*>(nullptr));
        _exit(91);
    });
    EXPECT_TRUE(second.exited);
    EXPECT_EQ(0, second.exitStatus);
    const std::string secondOutput = second.standardOutput + second.standardError;
    EXPECT_NE(std::string::npos, secondOutput.find("Player is already running")) << secondOutput;
    EXPECT_EQ(std::string::npos, second.standardOutput.find("Initialize engine version")) << second.standardOutput;

    // The first is still in its main loop: it has not exited on its own.
    int status = 0;
    EXPECT_EQ(0, waitpid(first, &status, WNOHANG));
    kill(first, SIGKILL);
    waitpid(first, &status, 0);
}

namespace
{
// Runs the player program to its end without a display, with its preferences under the
// configuration folder given; argv[0] names the program, whose data folder lies beside that name.
ChildProcessResult RunPlayerToItsEnd(const std::string& argument0, const std::string& configFolder,
                                     const std::vector<std::string>& switches, bool failsAfterTheEngineStage = false,
                                     unsigned hangSeconds = 480)
{
    return RunInChildProcess([&] {
        // A player that never ends would hold the test for good: the alarm ends it instead.
        alarm(hangSeconds);
        unsetenv("DISPLAY");
        setenv("XDG_CONFIG_HOME", configFolder.c_str(), 1);
        if (failsAfterTheEngineStage)
            SkipLeakCheckAtExitForTest();
        std::vector<char*> arguments;
        arguments.push_back(const_cast<char*>(argument0.c_str()));
        for (const std::string& s : switches)
            arguments.push_back(const_cast<char*>(s.c_str()));
        arguments.push_back(nullptr);
        execv(ZANTH_PLAYER_PROGRAM_PATH, arguments.data());
        _exit(91);
    });
}

// The player as built, with the sample game's data folder beside it (its script quits).
ChildProcessResult RunSamplePlayerToItsEnd(const std::string& configFolder, const std::vector<std::string>& switches)
{
    return RunPlayerToItsEnd(ZANTH_PLAYER_PROGRAM_PATH, configFolder, switches);
}
}

TEST(PlayerProcessEntry, AFailedSecondStageStopsEveryWorkerPoolAndExitsWithOne)
{
    const std::string game = MakeSampleGameFolder();
    ASSERT_FALSE(game.empty());
    // The preload data's file is unreadable: the stage after the graphics device fails, with the
    // job workers and the background workers already running.
    WriteBytes(game + "/Game_Data/globalgamemanagers.assets", "not a serialized file");
    const std::string config = MakeTemporaryFolderForTest();
    const ChildProcessResult run = RunPlayerToItsEnd(game + "/Game", config, kHeadless, true);
    ASSERT_TRUE(run.exited) << run.standardOutput << run.standardError;
    EXPECT_EQ(1, run.exitStatus);
    const std::string tail = "PlayerInitEngineGraphics: PreloadData is missing. It should always be there.\n"
                             "Failed to initialize player\n";
    const std::string& out = run.standardOutput;
    ASSERT_GE(out.size(), tail.size()) << out;
    EXPECT_EQ(tail, out.substr(out.size() - tail.size())) << out << run.standardError;
}

// A start whose engine assembly cannot be loaded ends at the second stage, with the loader's message
// and its own and status 1, rather than play a game no script can run or quit: the sample's loop
// would run for good. The alarm only ends a hang; a start that ends takes no retries or waits on
// its way out.
TEST(PlayerProcessEntry, AStartThatCannotLoadTheEngineAssemblyStopsWithItsMessage)
{
    const std::string game = MakeSampleGameFolder();
    ASSERT_FALSE(game.empty());
    // The runtime's assemblies but the engine's, which is not an assembly.
    const std::string managed = game + "/Game_Data/Managed";
    ASSERT_EQ(0, unlink(managed.c_str()));
    ASSERT_EQ(0, mkdir(managed.c_str(), 0700));
    DIR* folder = opendir((MonoTestDataFolder() + "/Managed").c_str());
    ASSERT_NE(nullptr, folder);
    int linked = 0;
    for (dirent* entry = readdir(folder); entry != nullptr; entry = readdir(folder))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name == "ZanthEngine.dll")
            continue;
        EXPECT_EQ(0, symlink((MonoTestDataFolder() + "/Managed/" + name).c_str(), (managed + "/" + name).c_str())) << name;
        ++linked;
    }
    closedir(folder);
    ASSERT_GT(linked, 0);
    WriteBytes(managed + "/ZanthEngine.dll", "not an assembly");

    const std::string config = MakeTemporaryFolderForTest();
    const ChildProcessResult run = RunPlayerToItsEnd(game + "/Game", config, kHeadless, true, 60);
    ASSERT_TRUE(run.exited) << "no end of its own\n" << run.standardOutput << run.standardError;
    EXPECT_EQ(1, run.exitStatus);
    const std::string& out = run.standardOutput;
    EXPECT_NE(std::string::npos, out.find("Failed loading assembly Managed/ZanthEngine.dll\n")) << out;
    const std::string tail = "PlayerInitEngineGraphics: the engine assembly could not be loaded\nFailed to initialize player\n";
    ASSERT_GE(out.size(), tail.size()) << out;
    EXPECT_EQ(tail, out.substr(out.size() - tail.size())) << out << run.standardError;
}

TEST(PlayerProcessEntry, ScreenSettingsComeFromThePreferencesAndTheSwitchesAndAreStoredBack)
{
    const std::string config = MakeTemporaryFolderForTest();
    // The sample's company and product.
    const std::string prefsFolder = config + "/zanth3d/Zanth Samples/Sample";
    ASSERT_EQ(0, system(("mkdir -p '" + prefsFolder + "'").c_str()));
    const std::string prefsFile = prefsFolder + "/prefs";
    {
        PrefsStore stored;
        stored.SetInt("Screenmanager Is Fullscreen mode", 1);
        stored.SetInt("Screenmanager Resolution Width", 1600);
        stored.SetInt("Screenmanager Resolution Height", 900);
        stored.SetInt("ZanthSelectMonitor", 2);
        stored.SetString("Someone else's", "kept");
        stored.WriteFile(prefsFile.c_str());
    }
    struct Case
    {
        std::vector<std::string> switches;
        int fullscreen, width, height, monitor;
    };
    // Each run starts from what the one before stored. A width switch below 300 and a height
    // below 200 are ignored; the monitor switch counts from 1, and 0 leaves the stored one.
    const Case cases[] = {
        {{"-screen-fullscreen", "0", "-screen-width", "299", "-screen-height", "200", "-monitor", "1"}, 0, 1600, 200, 0},
        {{"-screen-width", "300", "-screen-height", "199", "-monitor", "0"}, 0, 300, 200, 0},
        {{"-screen-fullscreen", "1", "-monitor", "3"}, 1, 300, 200, 2},
    };
    for (const Case& c : cases)
    {
        std::string trace;
        for (const std::string& s : c.switches)
            trace += s + " ";
        SCOPED_TRACE(trace);
        std::vector<std::string> switches = kHeadless;
        switches.insert(switches.end(), c.switches.begin(), c.switches.end());
        // The settings are stored at the player's end, whenever the script quits.
        const std::vector<std::string> frames = playertest::SampleQuitsAfterFrames(30);
        switches.insert(switches.end(), frames.begin(), frames.end());
        const ChildProcessResult run = RunSamplePlayerToItsEnd(config, switches);
        ASSERT_TRUE(run.exited) << run.standardOutput;
        EXPECT_EQ(0, run.exitStatus) << run.standardOutput;
        PrefsStore written;
        ASSERT_TRUE(written.ReadFile(prefsFile.c_str()));
        EXPECT_EQ(c.fullscreen, written.GetInt("Screenmanager Is Fullscreen mode", -5));
        EXPECT_EQ(c.width, written.GetInt("Screenmanager Resolution Width", -5));
        EXPECT_EQ(c.height, written.GetInt("Screenmanager Resolution Height", -5));
        EXPECT_EQ(c.monitor, written.GetInt("ZanthSelectMonitor", -5));
        EXPECT_EQ("kept", written.GetString("Someone else's"));
    }
}

TEST(PlayerProcessEntry, WithoutADisplayTheWindowedRoadStopsAtTheScreenManager)
{
    const std::string config = MakeTemporaryFolderForTest();
    const ChildProcessResult run = RunSamplePlayerToItsEnd(config, {"-logfile", "-"});
    ASSERT_TRUE(run.exited);
    const std::string& out = run.standardOutput;
    // Without DISPLAY the display manager looks through the server folder; the X servers of the
    // display tests running beside this one answer there, and one may end while it is asked.
    if (out.find("client :") != std::string::npos)
        GTEST_SKIP() << "another test's X server answered in /tmp/.X11-unix";
    // main's -1 as the process sees it.
    EXPECT_EQ(255, run.exitStatus);
    // Without an input method the start goes on, to the screen manager.
    EXPECT_EQ(0u, out.find(kNoInputMethod)) << out;
    const std::string tail = "Failed to initialize ScreenManager\n";
    ASSERT_GE(out.size(), tail.size()) << out;
    EXPECT_EQ(tail, out.substr(out.size() - tail.size())) << out;
    EXPECT_EQ(std::string::npos, out.find("Failed to initialize player")) << out;
}

TEST(PlayerModules, TheEngineModulesRegisterWithTheModuleStart)
{
    ChildProcessResult child = RunInChildProcess([] {
        GlobalCallbacks& callbacks = GetGlobalCallbacks();
        // The forked child inherits the environment's module start; the player's modules are added
        // before any, as at the player's start, so that the walk below registers each once.
        callbacks.modulesInitialized = 0;
        const unsigned before[3] = {callbacks.moduleInitialize.GetCount(), callbacks.moduleRegisterBindings.GetCount(),
                                    callbacks.moduleCleanup.GetCount()};
        const bool guiBefore = GetGUIInterface() != nullptr;
        const bool fontBefore = FindClassByID(128) != nullptr;
        AddPlayerModuleRegistrations();
        AddPlayerModuleRegistrations();
        RegisterAllModules();
        // The GUI adds one function to each list and publishes its interface only when the engine
        // initialises; the audio module, JsonUtility, the occlusion module, the particle
        // module, the web request module, the ZNET transport, the physics module (its fixed-step hook
        // in and out, its bindings; and its interface object made and freed, one more to each of the
        // two lists) and the legacy particles (their update installer, bindings and
        // cleanup) add one function to each list, physics registers the PhysicsManager class and the
        // legacy particles their emitter; the 2D physics module (its manager made and destroyed, its
        // bindings) adds one to each list and registers Physics2DSettings; the terrain module adds
        // its bindings, initialisation and cleanup and registers TerrainData and Terrain; the text
        // module adds its bindings, initialisation and cleanup and registers Font and TextMesh; the animation
        // module adds one to each list and registers the Animation component; the cloud event
        // module adds one to each list and the cloud web services module registers its manager; the
        // navigation module adds one to each list and registers its project settings, NavMeshAgent,
        // its scene settings, OffMeshLink and NavMeshObstacle; the analytics module adds one to each
        // list and registers the connect settings, the ads manager and the analytics manager; the
        // crash report module adds one to each list and registers its manager; the GI module adds its
        // manager's making and freeing; the vehicle module adds one to each list (its interface object
        // published and withdrawn, its bindings) and registers WheelCollider; the cloth module adds one
        // to each list (its interface object made and freed, its bindings) and registers Cloth; the
        // cluster input and cluster network modules and the NScreen bridge add one to each list; the
        // terrain physics module adds one to each list (its bindings, its physics interface made and freed).
        printf("%d %d %u %u %u %d %d %d %d %d %d %d %d %d %d", guiBefore ? 1 : 0, GetGUIInterface() != nullptr ? 1 : 0,
               callbacks.moduleInitialize.GetCount() - before[0], callbacks.moduleRegisterBindings.GetCount() - before[1],
               callbacks.moduleCleanup.GetCount() - before[2], fontBefore ? 1 : 0,
               FindClassByID(128) != nullptr && FindClassByID(102) != nullptr ? 1 : 0, FindClassByID(55) != nullptr && FindClassByID(146) != nullptr && FindClassByID(183) != nullptr ? 1 : 0, FindClassByID(88) != nullptr ? 1 : 0,
               FindClassByID(156) != nullptr && FindClassByID(218) != nullptr ? 1 : 0,
               FindClassByID(19) != nullptr ? 1 : 0, FindClassByID(111) != nullptr ? 1 : 0,
               FindClassByID(301) != nullptr ? 1 : 0,
               FindClassByID(126) != nullptr && FindClassByID(195) != nullptr && FindClassByID(196) != nullptr &&
                       FindClassByID(191) != nullptr && FindClassByID(208) != nullptr
                   ? 1
                   : 0,
               FindClassByID(310) != nullptr && FindClassByID(292) != nullptr && FindClassByID(303) != nullptr &&
                       FindClassByID(304) != nullptr
                   ? 1
                   : 0);
    });
    EXPECT_EQ("0 0 25 23 25 0 1 1 1 1 1 1 1 1 1", child.standardOutput);
}

// --- What the player says of what it cannot take ---------------------------------------------------

TEST(PlayerProcessEntry, ALogFileThatCannotBeOpenedIsNamedAndTheLogStaysOnStandardOutput)
{
    const std::string config = MakeTemporaryFolderForTest();
    const std::string folder = MakeTemporaryFolderForTest();
    const std::string unopenable = folder + "/missing/player.log";
    const std::string openable = folder + "/player.log";
    const std::vector<std::string> frames = playertest::SampleQuitsAfterFrames(12);
    for (const std::string& logFile : {unopenable, openable})
    {
        SCOPED_TRACE(logFile);
        std::vector<std::string> switches = {"-batchmode", "-nographics", "-logfile", logFile};
        switches.insert(switches.end(), frames.begin(), frames.end());
        const ChildProcessResult run = RunSamplePlayerToItsEnd(config, switches);
        ASSERT_TRUE(run.exited) << run.standardOutput << run.standardError;
        EXPECT_EQ(0, run.exitStatus) << run.standardOutput << run.standardError;
        const std::string notice =
            "Cannot open the log file " + logFile + " (" + strerror(ENOENT) + "): the log goes to standard output";
        if (logFile == unopenable)
        {
            EXPECT_EQ(1, playertest::CountWholeLines(run.standardError, notice)) << run.standardError;
            EXPECT_EQ(1, playertest::CountWholeLines(run.standardOutput, "Sample game: OnApplicationQuit"))
                << run.standardOutput;
            EXPECT_FALSE(FileExistsForTest(folder + "/missing"));
        }
        else
        {
            EXPECT_EQ(std::string::npos, run.standardError.find("Cannot open the log file")) << run.standardError;
            EXPECT_EQ(std::string::npos, run.standardOutput.find("Sample game:")) << run.standardOutput;
            EXPECT_EQ(1, playertest::CountWholeLines(ReadWholeFileForTest(openable), "Sample game: OnApplicationQuit"));
        }
    }
}

TEST(PlayerProcessEntry, ACleanedLogFileThatCannotBeOpenedIsNamedAndLeftOut)
{
    const std::string folder = MakeTemporaryFolderForTest();
    const std::string unopenable = folder + "/missing/cleaned.log";
    const std::string openable = folder + "/cleaned.log";
    for (const std::string& cleanedLogFile : {unopenable, openable})
    {
        SCOPED_TRACE(cleanedLogFile);
        playertest::PlayerRunOptions options;
        options.switches = {"-cleanedLogFile", cleanedLogFile};
        const std::vector<std::string> frames = playertest::SampleQuitsAfterFrames(12);
        options.switches.insert(options.switches.end(), frames.begin(), frames.end());
        const ChildProcessResult run = playertest::PlayGame(ZANTH_PLAYER_PROGRAM_PATH, options);
        ASSERT_TRUE(run.exited) << run.standardOutput << run.standardError;
        EXPECT_EQ(0, run.exitStatus) << run.standardOutput;
        const std::string notice =
            "Cannot open the cleaned log file " + cleanedLogFile + " (" + strerror(ENOENT) + "): it is left out";
        EXPECT_EQ(cleanedLogFile == unopenable ? 1 : 0, playertest::CountWholeLines(run.standardError, notice))
            << run.standardError;
        if (cleanedLogFile == openable)
        {
            EXPECT_NE(std::string::npos, ReadWholeFileForTest(openable).find("Sample game: OnApplicationQuit"));
        }
    }
}

TEST(PlayerProcessEntry, WindowSizeSwitchesItCannotTakeAreNamedWithWhatIsUsedInstead)
{
    const char* const kWidthInstead = "the width stored or the game's default is used";
    const char* const kHeightInstead = "the height stored or the game's default is used";
    struct Case
    {
        std::vector<std::string> switches;
        std::vector<std::string> lines;
    };
    // A value below the minimum is not clamped: the switch is passed over, as one that is no number
    // or has no value (the next word is a switch of its own).
    const Case cases[] = {
        {{"-screen-width", "299", "-screen-height", "abc"},
         {std::string("-screen-width 299 is below the minimum of 300: ") + kWidthInstead,
          std::string("-screen-height abc is not a whole number: ") + kHeightInstead}},
        {{"-screen-height", "199", "-screen-width", "800x"},
         {std::string("-screen-height 199 is below the minimum of 200: ") + kHeightInstead,
          std::string("-screen-width 800x is not a whole number: ") + kWidthInstead}},
        {{"-screen-width", "-screen-height"},
         {std::string("-screen-width has no value: ") + kWidthInstead,
          std::string("-screen-height has no value: ") + kHeightInstead}},
        {{"-screen-width", "300", "-screen-height", "200"}, {}},
    };
    for (const Case& c : cases)
    {
        std::string trace;
        for (const std::string& s : c.switches)
            trace += s + " ";
        SCOPED_TRACE(trace);
        playertest::PlayerRunOptions options;
        options.switches = c.switches;
        const std::vector<std::string> frames = playertest::SampleQuitsAfterFrames(12);
        options.switches.insert(options.switches.end(), frames.begin(), frames.end());
        const ChildProcessResult run = playertest::PlayGame(ZANTH_PLAYER_PROGRAM_PATH, options);
        ASSERT_TRUE(run.exited) << run.standardOutput << run.standardError;
        EXPECT_EQ(0, run.exitStatus) << run.standardOutput;
        for (const std::string& line : c.lines)
            EXPECT_EQ(1, playertest::CountWholeLines(run.standardOutput, line)) << line << "\n" << run.standardOutput;
        EXPECT_EQ(static_cast<int>(c.lines.size()),
                  playertest::CountOccurrences(run.standardOutput, "stored or the game's default is used"))
            << run.standardOutput;
    }
}

TEST(PlayerProcessEntry, SoundAndScreenshotFilesItCannotWriteAreNamedWithTheReason)
{
    const std::string folder = MakeTemporaryFolderForTest();
    const std::string reason = strerror(ENOENT);
    const std::vector<std::string> frames = playertest::SampleQuitsAfterFrames(20);
    struct Case
    {
        const char* label;
        std::string soundOutput;
        std::string screenshot;
        // Where each line goes: the sound kit's on standard error, the log's on standard output.
        std::vector<std::string> errorLines;
        std::vector<std::string> outputLines;
    };
    const std::string kitsNullOutput =
        "FMOD failed to initialize the output device, attempting to initialize the null output.";
    const Case cases[] = {
        {"unwritable",
         "wav:" + folder + "/missing/sound.wav",
         folder + "/missing/shot.png",
         {"SoundKit: cannot open the WAV file " + folder + "/missing/sound.wav (" + reason + ")"},
         {kitsNullOutput, "Failed to store screen shot",
          "Could not write the screen shot " + folder + "/missing/shot.png: " + reason}},
        {"writable", "wav:" + folder + "/sound.wav", folder + "/shot.png", {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        playertest::PlayerRunOptions options;
        options.switches = {"-sampleScreenshot", c.screenshot};
        options.switches.insert(options.switches.end(), frames.begin(), frames.end());
        options.environment = {{"ZANTH_SOUNDKIT_OUTPUT", c.soundOutput}};
        const ChildProcessResult run = playertest::PlayGame(ZANTH_PLAYER_PROGRAM_PATH, options);
        ASSERT_TRUE(run.exited) << run.standardOutput << run.standardError;
        EXPECT_EQ(0, run.exitStatus) << run.standardOutput;
        for (const std::string& line : c.errorLines)
            EXPECT_EQ(1, playertest::CountWholeLines(run.standardError, line)) << line << "\n" << run.standardError;
        for (const std::string& line : c.outputLines)
            EXPECT_EQ(1, playertest::CountWholeLines(run.standardOutput, line)) << line << "\n" << run.standardOutput;
        if (c.errorLines.empty())
        {
            EXPECT_EQ(std::string::npos, run.standardError.find("SoundKit:")) << run.standardError;
            EXPECT_EQ(std::string::npos, run.standardOutput.find("screen shot")) << run.standardOutput;
            EXPECT_TRUE(FileExistsForTest(folder + "/sound.wav"));
            EXPECT_TRUE(FileExistsForTest(folder + "/shot.png"));
        }
    }
}

TEST(PlayerProcessEntry, AnUnknownSoundOutputChoiceIsNamedOnceWithTheOutputChosenInstead)
{
    const std::string prefix =
        "SoundKit: ZANTH_SOUNDKIT_OUTPUT=bogus is none of pulse, alsa, nosound or wav:PATH: choosing by itself, ";
    for (const char* choice : {"bogus", "nosound"})
    {
        SCOPED_TRACE(choice);
        playertest::PlayerRunOptions options;
        options.switches = playertest::SampleQuitsAfterFrames(12);
        options.environment = {{"ZANTH_SOUNDKIT_OUTPUT", choice}};
        const ChildProcessResult run = playertest::PlayGame(ZANTH_PLAYER_PROGRAM_PATH, options);
        ASSERT_TRUE(run.exited) << run.standardOutput << run.standardError;
        EXPECT_EQ(0, run.exitStatus) << run.standardOutput;
        const bool unknown = strcmp(choice, "bogus") == 0;
        EXPECT_EQ(unknown ? 1 : 0, playertest::CountOccurrences(run.standardError, "SoundKit: ")) << run.standardError;
        if (!unknown)
            continue;
        // The output named is the one the audio manager then says it uses.
        const size_t at = run.standardError.find(prefix);
        ASSERT_NE(std::string::npos, at) << run.standardError;
        const size_t end = run.standardError.find('\n', at);
        const std::string chosen = run.standardError.substr(at + prefix.size(), end - at - prefix.size());
        const char* const used = chosen == "pulse" ? "AudioManager: Using PulseAudio: "
                                 : chosen == "alsa" ? "AudioManager: Using ALSA: "
                                                    : "AudioManager: Using Unknown: SoundKit no sound";
        EXPECT_EQ(1, playertest::CountOccurrences(run.standardOutput, used)) << chosen << "\n" << run.standardOutput;
    }
}
