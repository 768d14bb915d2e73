#include "Runtime/Player/PlayerStartup.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/EngineClasses/Testing/EngineClassesTestFixtures.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/X11Input.h"
#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Player/EngineInitialization.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Player/PlayerEntry.h"
#include "Runtime/Player/Testing/RecordingGlobalManager.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/SceneManager/Testing/LoadedSceneTeardown.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/VR/VRDeviceInterface.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/Testing/AddressSpaceLimit.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
std::string g_PauseTrace;

void RecordPauseCallback(bool paused)
{
    g_PauseTrace += paused ? "cb:1 " : "cb:0 ";
}
}

class PauseAudio : public AudioInterface
{
public:
    void SetApplicationPause(bool paused) override { g_PauseTrace += paused ? "audio:1 " : "audio:0 "; }
    void StopVideoTextures() override { g_PauseTrace += "quit "; }
};

class VetoingVR : public VRDeviceInterface
{
public:
    void InvalidateEyeTextures() override {}
    bool AllowPauseChange(int newState) override { return newState != vetoed; }
    void SetPaused(bool paused) override { g_PauseTrace += paused ? "vr:1 " : "vr:0 "; }
    int vetoed = -1;
};

class PlayerPauseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_PauseTrace.clear();
        SetPlayerPauseState(kPlayerRunning);
        m_PreviousBuild = GetGlobalManager(kBuildSettingsSlot);
        m_Build = Object::CreateByFactory(&g_BuildSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister);
        ASSERT_NE(nullptr, m_Build);
        SetGlobalManager(kBuildSettingsSlot, m_Build);
        GetEngineCallbackLists().applicationPause.Register(&RecordPauseCallback);
        SetAudioInterface(&m_Audio);
    }
    void TearDown() override
    {
        SetAudioInterface(nullptr);
        SetVRInterface(nullptr);
        GetEngineCallbackLists().applicationPause.Unregister(&RecordPauseCallback);
        SetGlobalManager(kBuildSettingsSlot, m_PreviousBuild);
        DestroyObjectNow(m_Build);
        SetPlayerPauseState(kPlayerRunning);
    }

    PauseAudio m_Audio;
    Object* m_Build = nullptr;
    Object* m_PreviousBuild = nullptr;
};

TEST_F(PlayerPauseTest, PausingTwiceSendsOnceAndARequestSendsNothing)
{
    SetPlayerPause(kPlayerPaused, true);
    SetPlayerPause(kPlayerPaused, true);
    EXPECT_EQ("audio:1 cb:1 ", g_PauseTrace);
    EXPECT_EQ(kPlayerPaused, GetPlayerPauseState());

    // A request while paused is ignored.
    g_PauseTrace.clear();
    SetPlayerPause(kPlayerPauseRequested, true);
    EXPECT_EQ("", g_PauseTrace);
    EXPECT_EQ(kPlayerPaused, GetPlayerPauseState());

    SetPlayerPause(kPlayerRunning, true);
    EXPECT_EQ("audio:0 cb:0 ", g_PauseTrace);

    // A request pauses the audio but sends nothing; its conversion to paused sends.
    g_PauseTrace.clear();
    SetPlayerPause(kPlayerPauseRequested, true);
    EXPECT_EQ("audio:1 ", g_PauseTrace);
    EXPECT_EQ(kPlayerPauseRequested, GetPlayerPauseState());
    SetPlayerPause(kPlayerPaused, true);
    EXPECT_EQ("audio:1 audio:1 cb:1 ", g_PauseTrace);

    // Without the messages flag only the state and the services change.
    g_PauseTrace.clear();
    SetPlayerPause(kPlayerRunning, false);
    EXPECT_EQ("audio:0 ", g_PauseTrace);
}

TEST_F(PlayerPauseTest, TheHeadsetMayVetoAndIsToldTheResult)
{
    VetoingVR vr;
    vr.vetoed = kPlayerPaused;
    SetVRInterface(&vr);
    SetPlayerPause(kPlayerPaused, true);
    EXPECT_EQ("", g_PauseTrace);
    EXPECT_EQ(kPlayerRunning, GetPlayerPauseState());

    vr.vetoed = -1;
    SetPlayerPause(kPlayerPaused, true);
    EXPECT_EQ("audio:1 cb:1 vr:1 ", g_PauseTrace);

    // The headset hears every pause and resume that took effect, with or without the messages, and
    // never a request.
    struct Step
    {
        int state;
        bool sendMessages;
        const char* trace;
    };
    const Step steps[] = {
        {kPlayerRunning, true, "audio:0 cb:0 vr:0 "},
        {kPlayerPauseRequested, true, "audio:1 "},
        {kPlayerPaused, false, "audio:1 vr:1 "},
        {kPlayerRunning, false, "audio:0 vr:0 "},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(testing::Message() << "state " << step.state << ", messages " << step.sendMessages);
        g_PauseTrace.clear();
        SetPlayerPause(step.state, step.sendMessages);
        EXPECT_EQ(step.trace, g_PauseTrace);
        EXPECT_EQ(step.state, GetPlayerPauseState());
    }
}

// Reads the display as the input layer's re-initialisation does; counts how often it did.
class CountingInputScreen : public X11InputScreen
{
public:
    Display* GetXDisplay() const override
    {
        ++reads;
        return nullptr;
    }
    Window GetXWindow() const override { return 0; }
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
    int GetLockCursor() const override { return 0; }
    Vector2f WindowToScreenPoint(Vector2f point) const override { return point; }
    void WarpCursorToCenter() override {}
    void WindowSizeChanged(int, int, unsigned long) override {}
    mutable int reads = 0;
};

class PlainScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
};

TEST_F(PlayerPauseTest, APauseLetsThePointerGoAndAResumeStartsTheInputAfresh)
{
    PlainScreen screen;
    SetScreenManager(&screen);
    CountingInputScreen inputScreen;
    SetX11InputScreen(&inputScreen);
    Object* previousInput = GetGlobalManagerOrNull(kInputManagerSlot);
    Object* input = Object::CreateByFactory(&g_InputManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    ASSERT_NE(nullptr, input);
    SetGlobalManager(kInputManagerSlot, input);

    screen.SetCursorInsideWindow(true);
    screen.SetAllowCursorLock(true);
    // A request changes neither.
    SetPlayerPause(kPlayerPauseRequested, true);
    EXPECT_TRUE(screen.GetCursorInsideWindow());
    EXPECT_TRUE(screen.GetAllowCursorLock());
    EXPECT_EQ(0, inputScreen.reads);

    SetPlayerPause(kPlayerPaused, true);
    EXPECT_FALSE(screen.GetCursorInsideWindow());
    EXPECT_FALSE(screen.GetAllowCursorLock());
    EXPECT_EQ(0, inputScreen.reads);

    SetPlayerPause(kPlayerRunning, false);
    EXPECT_EQ(1, inputScreen.reads);

    SetGlobalManager(kInputManagerSlot, previousInput);
    DestroyObjectNow(input);
    SetX11InputScreen(nullptr);
    SetScreenManager(nullptr);
}

TEST_F(PlayerPauseTest, NothingChangesBeforeTheBuildSettingsAreLoaded)
{
    SetGlobalManager(kBuildSettingsSlot, nullptr);
    SetPlayerPause(kPlayerPaused, true);
    EXPECT_EQ("", g_PauseTrace);
    EXPECT_EQ(kPlayerRunning, GetPlayerPauseState());
    EXPECT_FALSE(SetPlayerFocus(true));
}

TEST(BatchedDestruction, SixHundredObjectsTakeTheObjectMutexThreeTimes)
{
    std::vector<int32_t> ids;
    for (int i = 0; i < 600; ++i)
    {
        ObjectTestFixtures::TestObject* object = ObjectTestFixtures::NewTestObject();
        ASSERT_NE(nullptr, object);
        ids.push_back(object->GetInstanceID());
    }
    // A destroyed id in the middle is skipped.
    DestroyObjectNow(Object::FindByInstanceID(ids[300]));

    const int before = GetBatchedDestructionLockCount();
    DestroyObjectsBatched(ids.data(), static_cast<int>(ids.size()));
    EXPECT_EQ(3, GetBatchedDestructionLockCount() - before);
    for (int32_t id : ids)
        EXPECT_EQ(nullptr, Object::FindByInstanceID(id)) << id;

    DestroyObjectsBatched(ids.data(), 0);
    EXPECT_EQ(3, GetBatchedDestructionLockCount() - before);
}

namespace
{
int g_LoopPasses = 0;
int g_LoopFrames = 0;
int g_PausedPasses = 0;
int g_QuitAtPass = 0;

int CountPassAndQuitWhenDue()
{
    ++g_LoopPasses;
    // As a script's OnApplicationFocus handler would during the window-event step.
    if (g_LoopPasses == g_QuitAtPass)
        RequestQuit();
    return kPlayerWindowRunFrame;
}

void CountFrame()
{
    ++g_LoopFrames;
}

void CountPausedPass()
{
    ++g_PausedPasses;
}

int g_QuitCallbacks = 0;
void CountQuitCallback()
{
    ++g_QuitCallbacks;
}
}

TEST_F(PlayerPauseTest, TheMainLoopConvertsAPauseRequestAndEndsOnAQuitSetBetweenPasses)
{
    Object* previousInput = GetGlobalManager(kInputManagerSlot);
    Object* input = Object::CreateByFactory(&g_InputManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    ASSERT_NE(nullptr, input);
    SetGlobalManager(kInputManagerSlot, input);
    ClearPlayerLoopHooks();
    SetPlayerLoopHook(5, CountFrame);
    GetEngineCallbackLists().playerPaused.Register(&CountPausedPass);
    GetEngineCallbackLists().applicationQuit.Register(&CountQuitCallback);
    g_QuitCallbacks = 0;
    PlayerWindowFunctions window = {};
    window.processWindowEvents = &CountPassAndQuitWhenDue;
    SetPlayerWindowFunctions(&window);
    g_LoopPasses = g_LoopFrames = g_PausedPasses = 0;

    // Pass 1 runs a frame; a pause request before pass 2 turns into a pause that still runs that
    // pass's frame; pass 3 only runs the paused callbacks; the quit set at pass 4's window step
    // ends the loop at once, without the handshake (whose playerQuit callbacks would run).
    g_QuitAtPass = 4;
    SetPlayerLoopHook(6, [] {
        if (g_LoopFrames == 1)
            SetPlayerPauseState(kPlayerPauseRequested);
    });
    // The loop sets the process's batch mode for every frame; the tests after this one render.
    const bool previousBatchmode = IsBatchmode();
    EXPECT_EQ(0, RunPlayerMainLoop(true));
    SetBatchmode(previousBatchmode);
    EXPECT_EQ(4, g_LoopPasses);
    EXPECT_EQ(2, g_LoopFrames);
    EXPECT_EQ(1, g_PausedPasses);
    EXPECT_EQ(kPlayerPaused, GetPlayerPauseState());
    EXPECT_EQ("cb:1 ", g_PauseTrace.substr(g_PauseTrace.find("cb:")));
    EXPECT_TRUE(IsQuitRequested());
    EXPECT_EQ(0, g_QuitCallbacks);
    GetEngineCallbackLists().applicationQuit.Unregister(&CountQuitCallback);

    SetPlayerWindowFunctions(nullptr);
    GetEngineCallbackLists().playerPaused.Unregister(&CountPausedPass);
    ClearPlayerLoopHooks();
    SetGlobalManager(kInputManagerSlot, previousInput);
    DestroyObjectNow(input);
}

TEST_F(PlayerPauseTest, TheQuitResetsTheNetworkManagersAfterTheAudio)
{
    Object* previousSettings = GetGlobalManager(kPlayerSettingsSlot);
    Object* settings = Object::CreateByFactory(&g_PlayerSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    ASSERT_NE(nullptr, settings);
    SetGlobalManager(kPlayerSettingsSlot, settings);
    RecordingGlobalManager* network = RecordingGlobalManager::Create("network", g_PauseTrace);
    RecordingGlobalManager* master = RecordingGlobalManager::Create("master", g_PauseTrace);
    SetGlobalManager(kNetworkManagerSlot, network);
    SetGlobalManager(kMasterServerInterfaceSlot, master);

    EXPECT_TRUE(PrepareQuit(true));
    EXPECT_EQ("quit network:quit master:quit ", g_PauseTrace);

    SetGlobalManager(kNetworkManagerSlot, nullptr);
    SetGlobalManager(kMasterServerInterfaceSlot, nullptr);
    DestroyObjectNow(network);
    DestroyObjectNow(master);
    SetGlobalManager(kPlayerSettingsSlot, previousSettings);
    DestroyObjectNow(settings);
}

// The first scene's load from a data folder (the current folder, as the start makes it) whose
// "level0" is there and whole, missing, or cut short.
class FirstSceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_PreviousBuild = GetGlobalManagerOrNull(kBuildSettingsSlot);
        m_Build = static_cast<BuildSettings*>(
            Object::CreateByFactory(&g_BuildSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Build);
        m_Build->scenes.push_back(InlineString("Assets/First.zanth"));
        m_Build->RebuildSceneFileNames();
        SetGlobalManager(kBuildSettingsSlot, m_Build);
        m_PreviousScenes = GetRuntimeSceneManager();
        m_Scenes = ZANTH_NEW(RuntimeSceneManager, kMemTest)();
        SetRuntimeSceneManager(m_Scenes);
        m_Scenes->CreateAndActivateScene();
        m_PreviousFolder = GetCurrentDirectoryPath();
        m_Folder = MakeTemporaryFolderForTest();
        ChangeCurrentDirectory(m_Folder);
    }

    void TearDown() override
    {
        ForgetFirstLevel();
        ChangeCurrentDirectory(m_PreviousFolder);
        DestroyLoadedScenes(*m_Scenes);
        SetRuntimeSceneManager(m_PreviousScenes);
        ZANTH_DELETE(m_Scenes, kMemTest);
        SetGlobalManager(kBuildSettingsSlot, m_PreviousBuild);
        DestroyObjectNow(m_Build);
    }

    // The manager keeps what became of a path's last open; each case starts as a fresh start would.
    void ForgetFirstLevel()
    {
        unlink((m_Folder + "/level0").c_str());
        PersistentObjectManager* persistent = GetPersistentObjectManager();
        persistent->CloseAllFiles();
        persistent->RemoveInstanceIDsOfPath("level0");
        if (SerializedFileEntry* entry = persistent->GetFileEntryByPath("level0"))
        {
            entry->openResult = 0;
            entry->openFailureReported = false;
        }
    }

    BuildSettings* m_Build = nullptr;
    Object* m_PreviousBuild = nullptr;
    RuntimeSceneManager* m_Scenes = nullptr;
    RuntimeSceneManager* m_PreviousScenes = nullptr;
    std::string m_PreviousFolder;
    std::string m_Folder;
};

std::vector<std::string> ErrorMessages(const LogCapture& log)
{
    std::vector<std::string> messages;
    for (const CapturedLogEntry& entry : log.Entries())
    {
        if ((entry.mode & kLogModeError) != 0)
            messages.push_back(entry.message);
    }
    return messages;
}

// A file it finds but cannot read the load names itself; a missing one it passes over without a
// word, so the start names it, with the path it looked at. Either way the start then goes on
// without a scene, and says so once. A whole first scene is loaded without a word.
TEST_F(FirstSceneTest, AMissingOrDamagedFirstSceneIsNamedAndThePlayerGoesOnWithoutIt)
{
    const std::string goesOn = "The first scene could not be loaded from 'level0': the player goes on without a scene.";
    enum Contents
    {
        kWhole,
        kMissing,
        kCutInItsHeader,
    };
    struct Case
    {
        const char* what;
        Contents contents;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"missing", kMissing, {"The first scene's file '" + m_Folder + "/level0' does not exist.", goesOn}},
        {"cut inside its header", kCutInItsHeader, {"Unknown error occurred while loading 'level0'.", goesOn}},
        {"whole and empty", kWhole, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ForgetFirstLevel();
        const std::string level = m_Folder + "/level0";
        if (c.contents == kWhole)
        {
            SerializedFileWriter writer;
            ASSERT_TRUE(writer.WriteToPath(level.c_str()));
        }
        else if (c.contents == kCutInItsHeader)
        {
            FILE* file = fopen(level.c_str(), "wb");
            ASSERT_NE(nullptr, file);
            ASSERT_EQ(10u, fwrite("0123456789", 1, 10, file));
            fclose(file);
        }
        LogCapture log;
        EXPECT_EQ(nullptr, LoadFirstScene(false));
        EXPECT_EQ(c.errors, ErrorMessages(log));
        // The start goes on: the scene it made before the load is still the active one.
        EXPECT_NE(nullptr, m_Scenes->GetActiveScene());
    }
}

// The sample played headless under an address-space cap of `bytes`; a start that hangs is ended by
// the alarm, which the result then shows as an exit that is not one.
// The player named `name` plays the data folder beside that name ("NAME_Data").
ChildProcessResult PlayUnderAddressSpaceCap(rlim_t bytes, const std::string& name = ZANTH_PLAYER_PROGRAM_PATH)
{
    const std::string config = MakeTemporaryFolderForTest();
    return RunInChildProcess([&] {
        alarm(480);
        unsetenv("DISPLAY");
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        const rlimit cap = {bytes, bytes};
        if (setrlimit(RLIMIT_AS, &cap) != 0)
            _exit(92);
        execl(ZANTH_PLAYER_PROGRAM_PATH, name.c_str(), "-logfile", "-", "-batchmode", "-nographics",
              static_cast<char*>(nullptr));
        _exit(91);
    });
}

ChildProcessResult PlaySampleUnderAddressSpaceCap(rlim_t bytes)
{
    return PlayUnderAddressSpaceCap(bytes);
}

// The player reserves about what it uses: its C heap arenas are bounded and its threads' stacks
// are 1 MiB, so that the sample, whose start maps some 320 MB at its peak, plays its three
// seconds and quits under a cap of 2.5 GB, where a reservation of 4.2 GB (one 64 MiB arena per
// thread of 57, and 8 MiB stacks) left a loading thread spinning in the scripting runtime's
// allocator for good.
TEST(PlayerStartMemory, TheSamplePlaysAndQuitsUnderAnAddressSpaceCapOf2500MB)
{
    if (!AddressSpaceCanBeLimitedForTest())
        GTEST_SKIP() << "the sanitizer's shadow memory is address space of its own";
    const ChildProcessResult run = PlaySampleUnderAddressSpaceCap(2500000000);
    EXPECT_TRUE(run.exited) << run.standardOutput << run.standardError;
    EXPECT_EQ(0, run.exitStatus) << run.standardOutput << run.standardError;
    EXPECT_NE(std::string::npos, run.standardOutput.find("\nSample game: OnApplicationQuit\n")) << run.standardOutput;
    EXPECT_EQ(std::string::npos, run.standardOutput.find("Failed to create thread")) << run.standardOutput;
}

// A start that cannot have what it asks for ends with a line that says what it lacked and exit
// status 1, at once. The start maps about 140 MB before its first engine thread (the program, its
// libraries and the scripting runtime's first heaps); then the job and background workers ask for
// 2 x processors - 1 stacks of 1 MiB, and the runtime's heaps grow as the engine assembly and the
// first scene load, which takes the sample past 200 MB. A cap of 170 MB lies between the two: a
// worker thread or the runtime's next heap is refused.
TEST(PlayerStartMemory, AStartThatCannotHaveItsMemoryEndsWithWhatItLackedAndStatus1)
{
    if (!AddressSpaceCanBeLimitedForTest())
        GTEST_SKIP() << "the sanitizer's shadow memory is address space of its own";
    const ChildProcessResult run = PlaySampleUnderAddressSpaceCap(170000000);
    const std::string output = "\n" + run.standardOutput;
    EXPECT_TRUE(run.exited) << output << run.standardError;
    EXPECT_EQ(kPlayerStartFailedExitCode, run.exitStatus) << output << run.standardError;
    const size_t line = output.find("\nThe player cannot start ");
    ASSERT_NE(std::string::npos, line) << output;
    const std::string said = output.substr(line + 1, output.find('\n', line + 1) - line - 1);
    const std::string threadPrefix = "The player cannot start without the thread '";
    const bool thread = said.rfind(threadPrefix, 0) == 0;
    const bool runtime = said.rfind("The player cannot start after the scripting runtime's error (", 0) == 0;
    EXPECT_TRUE(thread || runtime) << said;
    EXPECT_EQ(": quitting.", said.substr(said.size() < 11 ? 0 : said.size() - 11)) << said;
    // What was refused is named before: the thread's own line, or the runtime's.
    if (thread)
    {
        const size_t start = threadPrefix.size();
        const std::string name = said.substr(start, said.find('\'', start) - start);
        EXPECT_NE(std::string::npos, output.find("\nFailed to create thread '" + name + "' (")) << output;
    }
    EXPECT_EQ(std::string::npos, output.find("Sample game: started")) << output;
    EXPECT_EQ(std::string::npos, output.find("Receiving unhandled NULL exception")) << output;
}

// Links every entry of `from` into `to` but the one named `except`.
void LinkFolderEntries(const std::string& from, const std::string& to, const char* except)
{
    DIR* folder = opendir(from.c_str());
    ASSERT_NE(nullptr, folder) << from;
    while (dirent* entry = readdir(folder))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name == except)
            continue;
        EXPECT_EQ(0, symlink((from + "/" + name).c_str(), (to + "/" + name).c_str())) << name;
    }
    closedir(folder);
}

// The sample's folder whose game assembly is a sparse file of 384 MiB: the engine reads it whole,
// and the scripting runtime, which copies an assembly's bytes before it reads them, is refused the
// copy under a cap of 850 MB (the start maps 140-320 MB by then: 384 MiB more fit, 768 do not).
// The start then ends as it does for the runtime's other refused allocations, naming the assembly
// and the memory, where the game would otherwise play on without its scripts.
TEST(PlayerStartMemory, AGameAssemblyTheRuntimeCannotCopyEndsTheStartWithStatus1NamingMemory)
{
    if (!AddressSpaceCanBeLimitedForTest())
        GTEST_SKIP() << "the sanitizer's shadow memory is address space of its own";
    const std::string folder = MakeTemporaryFolderForTest();
    const std::string sample = std::string(ZANTH_PLAYER_PROGRAM_PATH) + "_Data";
    const std::string data = folder + "/Game_Data";
    ASSERT_EQ(0, mkdir(data.c_str(), 0755));
    ASSERT_EQ(0, mkdir((data + "/Managed").c_str(), 0755));
    LinkFolderEntries(sample, data, "Managed");
    LinkFolderEntries(sample + "/Managed", data + "/Managed", "SampleGame.dll");
    FILE* game = fopen((data + "/Managed/SampleGame.dll").c_str(), "wb");
    ASSERT_NE(nullptr, game);
    ASSERT_EQ(0, ftruncate(fileno(game), off_t(384) << 20));
    fclose(game);

    const ChildProcessResult run = PlayUnderAddressSpaceCap(850000000, folder + "/Game");
    const std::string output = "\n" + run.standardOutput;
    EXPECT_TRUE(run.exited) << output << run.standardError;
    EXPECT_EQ(kPlayerStartFailedExitCode, run.exitStatus) << output << run.standardError;
    EXPECT_NE(std::string::npos, output.find("\nFailed loading assembly Managed/SampleGame.dll\n"
                                             "The scripting runtime's reason: Cannot allocate memory\n"))
        << output;
    EXPECT_NE(std::string::npos,
              output.find("\nThe player cannot start after the scripting runtime's error (Failed loading assembly "
                          "Managed/SampleGame.dll: Cannot allocate memory): quitting.\n"))
        << output;
    EXPECT_EQ(std::string::npos, output.find("The referenced script on this Behaviour is missing!")) << output;
    EXPECT_EQ(std::string::npos, output.find("Sample game: started")) << output;
}
