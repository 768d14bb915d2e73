#include "Runtime/Player/PlayerStartup.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/X11Input.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/ScriptingRuntimeHost.h"
#include "Runtime/Player/EngineInitialization.h"
#include "Runtime/Player/ShutdownWatch.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Platform/Linux/PlayerPrefs.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/Serialize/Persistent/GameManagerLoading.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/GraphicsHelper/GraphicsHelper.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/PathUtilities.h"
#include "Runtime/Utilities/StringUtilities.h"
#include "Runtime/VR/Module/VRModule.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <iterator>
#include <stdlib.h>
#include <unistd.h>

namespace
{
// Every text the start-up stages print.
const char* const kInitializeEngineFailed = "PlayerInitEngineNoGraphics: InitializeEngine failed\n";
const char* const kDataArchiveFailed = "Failed to install Player data archive: %s!";
const char* const kNoGlobalGameManagers = "No GlobalGameManagers file was found, quitting player!\n";
const char* const kStage1SettingsFailed = "PlayerInitEngineNoGraphics settings: %s\n";
const char* const kInitializeGraphicsFailed = "PlayerInitEngineGraphics: InitializeEngineGraphics failed\n";
const char* const kGpuNotSupported = "PlayerInitEngineGraphics: GPU not supported; %s\n";
const char* const kStage2Failed = "PlayerInitEngineGraphics: %s\n";
const char* const kEngineAssemblyFailed = "the engine assembly could not be loaded";
const char* const kNoFirstSceneFormat = "The first scene could not be loaded from '%s': the player goes on without a scene.";
const char* const kFirstSceneMissingFormat = "The first scene's file '%s' does not exist.";
const char* const kStartWithoutThreadFormat = "The player cannot start without the thread '%s': quitting.";
const char* const kStartAfterRuntimeErrorFormat = "The player cannot start after the scripting runtime's error (%s): quitting.";

const char* const kGlobalGameManagersFile = "globalgamemanagers";
const char* const kGlobalGameManagersAssetsFile = "globalgamemanagers.assets";
const char* const kDataArchiveFile = "data.zanth3d";
const char* const kFirstLevelFile = "level0";
const char* const kFirstSharedAssetsFile = "sharedassets0.assets";
const char* const kDefaultResourcesName = "library/zanth default resources";
const char* const kDefaultResourcesFile = "Resources/zanth default resources";
const char* const kBuiltinExtraFile = "Resources/zanth_builtin_extra";
const char* const kPrefFullscreenMode = "Screenmanager Is Fullscreen mode";
const char* const kPrefResolutionWidth = "Screenmanager Resolution Width";
const char* const kPrefResolutionHeight = "Screenmanager Resolution Height";
const char* const kDebuggerAttachVariable = "ZANTH_GIVE_CHANCE_TO_ATTACH_DEBUGGER";

// The managers of the optional modules whose callers take them as given (audio, 3D and 2D physics,
// networking and its master server, navigation): a game folder may lack one, and the module then
// runs as if the folder held it at its reset values. Cluster input, ads and the connected services
// read a missing manager as switched off, which their reset values are too.
constexpr int kOptionalModuleManagerSlots[] = {kAudioManagerSlot,          kPhysicsManagerSlot,
                                               kNetworkManagerSlot,        kMasterServerInterfaceSlot,
                                               kNavMeshProjectSettingsSlot, kPhysics2DSettingsSlot};

constinit int g_PauseState = kPlayerRunning;
constinit bool g_DebuggerAttachRequested = false;

void BroadcastBool(MessageDescriptor& message, bool value)
{
    MessageData data = MessageData::FromBool(value);
    BroadcastMessageToAllGameObjects(message, data);
}

std::string LowerCaseAsciiLetters(const char* text)
{
    std::string lowered = text;
    for (char& c : lowered)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

// The process ends from the thread that met the refusal, others still running: exit's clean-up
// could wait on what they hold, and the log has written each line already.
[[noreturn]] void EndStartForGood(const std::string& line)
{
    EmitLogMessage(line.c_str(), 0, "", 0, kLogModeError, 0, 0, 0);
    _exit(kPlayerStartFailedExitCode);
}

void EndStartWithoutThread(const char* threadName, int)
{
    EndStartForGood(FormatString(kStartWithoutThreadFormat, threadName));
}

void EndStartAfterRuntimeError(const char* message)
{
    EndStartForGood(FormatString(kStartAfterRuntimeErrorFormat, message));
}

// Steps 2 onwards of a pause change, shared with SetRunInBackground's resume.
void ApplyPauseChange(int state, bool sendMessages)
{
    if (VRDeviceInterface* vr = GetVRInterface())
    {
        if (!vr->AllowPauseChange(state))
            return;
    }
    if (AudioInterface* audio = GetAudioInterface())
    {
        bool paused = state != kPlayerRunning;
        if (!paused)
        {
            if (ReservedInterface* reserved = GetReservedInterface())
                paused = reserved->AudioStaysPausedOnResume();
        }
        audio->SetApplicationPause(paused);
    }
    if (TimeManager* time = GetTimeManager())
        time->NotifyPauseChanged(state == kPlayerPaused);
    if (state == kPlayerPaused)
    {
        // A paused player lets the pointer go: the cursor counts as outside and is unlocked.
        if (ScreenManager* screen = GetScreenManagerIfAny())
        {
            screen->SetCursorInsideWindow(false);
            screen->SetAllowCursorLock(false);
        }
    }
    else if (state == kPlayerRunning && GetInputManagerOrNull() != nullptr)
    {
        // What was held when the pause began is not held on the way back.
        InitXInput();
    }
    g_PauseState = state;
    if (sendMessages && state != kPlayerPauseRequested)
    {
        GetEngineCallbackLists().applicationPause.Invoke(state == kPlayerPaused);
        BroadcastBool(kOnApplicationPause, state == kPlayerPaused);
    }
    if (state != kPlayerPauseRequested)
    {
        if (VRDeviceInterface* vr = GetVRInterface())
            vr->SetPaused(state == kPlayerPaused);
    }
}
}

void RegisterDefaultResourcePaths(const std::string& resourceBaseFolder)
{
    PersistentObjectManager* persistent = GetPersistentObjectManager();
    if (persistent == nullptr)
        return;
    persistent->Lock();
    persistent->SetPathRemap(kDefaultResourcesName, JoinPath(resourceBaseFolder, kDefaultResourcesFile));
    // Left relative: it resolves against the data folder, the current folder from stage 1 on.
    persistent->SetPathRemap(LowerCaseAsciiLetters(kBuiltinExtraFile), kBuiltinExtraFile);
    persistent->Unlock();
}

bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& resourceBaseFolder)
{
    ReadDebuggerAttachSwitch();
    ChangeCurrentDirectory(dataFolder);
    CreatePersistentObjectManager();
    RegisterDefaultResourcePaths(resourceBaseFolder);
    if (!InitializeEngine())
    {
        ConsolePrintf("%s", kInitializeEngineFailed);
        return false;
    }

    const std::string archive = JoinPath(dataFolder, kDataArchiveFile);
    if (FileExists(archive) && GetFileSystem() != nullptr)
    {
        if (!GetFileSystem()->MountDataArchive(dataFolder.c_str(), archive.c_str()))
            ConsolePrintf(kDataArchiveFailed, archive.c_str());
    }

    const std::string managers = JoinPath(dataFolder, kGlobalGameManagersFile);
    if (!FileExists(managers))
    {
        ConsolePrintf("%s", kNoGlobalGameManagers);
        return false;
    }
    // By the name stage 2 uses too: the persistent manager knows a file by its path as given, and
    // under a second name the managers would be loaded a second time.
    const std::string error = LoadGlobalGameManagers(kGlobalGameManagersFile);
    if (!error.empty())
    {
        ConsolePrintf(kStage1SettingsFailed, error.c_str());
        return false;
    }
    GetEngineCallbackLists().initializedEngineNoGraphics.Invoke();
    return true;
}

bool PlayerInitEngineGraphics(bool batchMode)
{
    // Only builds that enable VR devices get the VR module; its callbacks must be in place before
    // the graphics device is created.
    const BuildSettings* build = GetBuildSettingsPtr();
    if (build != nullptr && !build->enabledVRDevices.empty())
        RegisterVRModule();
    if (!InitializeEngineGraphics(batchMode))
    {
        ConsolePrintf("%s", kInitializeGraphicsFailed);
        return false;
    }
    if (const GraphicsCaps* caps = GetGraphicsCaps())
    {
        const std::string unsupported = CheckGraphicsRequirements(*caps);
        if (!unsupported.empty())
        {
            ConsolePrintf(kGpuNotSupported, unsupported.c_str());
            return false;
        }
    }
    const std::string error = LoadRemainingGlobalGameManagers(kGlobalGameManagersFile, kGlobalGameManagersAssetsFile, ~0u);
    if (!error.empty())
    {
        ConsolePrintf(kStage2Failed, error.c_str());
        return false;
    }
    // Without the engine assembly no script runs, so the game could neither play nor quit; the
    // loader has said why.
    if (const MonoManager* mono = GetMonoManagerIfExists(); mono != nullptr && mono->EngineAssemblyFailedToLoad())
    {
        ConsolePrintf(kStage2Failed, kEngineAssemblyFailed);
        return false;
    }
    ProduceAbsentGlobalManagers(kOptionalModuleManagerSlots, static_cast<int>(std::size(kOptionalModuleManagerSlots)));
    // Without the time manager's clock every shader would see a time of 0 and a clamped delta.
    InstallTimeManagerShaderClock();
    SetShaderTimeParameters(-1.0f);
    GetEngineCallbackLists().initializedPlayerGraphics.Invoke();
    return true;
}

void StartFirstScene()
{
    if (RuntimeSceneManager* scenes = GetRuntimeSceneManager())
        scenes->CreateAndActivateScene();
    GetEngineCallbackLists().firstSceneStarted.Invoke();
    VRDeviceInterface* vr = GetVRInterface();
    if (vr != nullptr && vr->ShouldShowSplash())
    {
        vr->CreateSplash();
        return;
    }
    LoadFirstScene(false);
}

AsyncOperation* LoadFirstScene(bool async)
{
    RuntimeSceneManager* scenes = GetRuntimeSceneManager();
    BuildSettings* build = GetBuildSettingsPtr();
    if (scenes == nullptr || build == nullptr || build->GetSceneCount() == 0)
        return nullptr;
    if (TimeManager* time = GetTimeManager())
        time->ResetTime(true);
    SceneFiles files;
    files.path = InlineString(build->scenes[0].c_str(), build->scenes[0].size(), kMemSerialization);
    files.levelFile = InlineString(kFirstLevelFile, strlen(kFirstLevelFile), kMemSerialization);
    files.sharedAssetsPath = InlineString(kFirstSharedAssetsFile, strlen(kFirstSharedAssetsFile), kMemSerialization);
    files.buildIndex = 0;
    if (async)
        return scenes->CreateSceneAndQueueLoad(files, kSceneLoadFirstScene, false, nullptr);
    scenes->LoadFirstSceneSync(files, kSceneLoadFirstScene);
    // The load has logged why a file it found could not be read; a file it did not find it passes
    // over without a word (its error text is empty), so that is told here, with the path it was
    // looked for at. That the game now has no scene at all, and stays open without one, is told
    // once after either.
    PersistentObjectManager* persistent = GetPersistentObjectManager();
    if (persistent == nullptr)
        return nullptr;
    bool noScene = !persistent->GetLoadErrorMessage(kFirstLevelFile).empty();
    if (!noScene)
    {
        const std::string path = ResolveAbsolutePath(kFirstLevelFile);
        noScene = !FileExists(path);
        if (noScene)
            EmitLogMessage(FormatString(kFirstSceneMissingFormat, path.c_str()).c_str(), 0, "", 0, kLogModeError, 0, 0, 0);
    }
    if (noScene)
        EmitLogMessage(FormatString(kNoFirstSceneFormat, kFirstLevelFile).c_str(), 0, "", 0, kLogModeError, 0, 0, 0);
    return nullptr;
}

void SendStartupPauseAndFocus()
{
    BroadcastBool(kOnApplicationPause, g_PauseState == kPlayerPaused);
    // Without a window the player counts as focused.
    if (GetBuildSettingsPtr() != nullptr)
        BroadcastBool(kOnApplicationFocus, true);
}

bool ApplyScreenPreferences()
{
    ScreenManager* screen = GetScreenManager();
    if (screen == nullptr)
        return false;
    if (QualitySettings* quality = GetQualitySettingsOrNull())
        quality->AfterLoad(0);
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const int defaultWidth = settings != nullptr ? settings->defaultScreenWidth : 0;
    const int defaultHeight = settings != nullptr ? settings->defaultScreenHeight : 0;
    const int defaultFullscreen = settings != nullptr && settings->defaultIsFullScreen ? 1 : 0;
    int width = PlayerPrefs::GetInt(kPrefResolutionWidth, defaultWidth);
    int height = PlayerPrefs::GetInt(kPrefResolutionHeight, defaultHeight);
    const bool fullscreen = PlayerPrefs::GetInt(kPrefFullscreenMode, defaultFullscreen) != 0;
    if (fullscreen && settings != nullptr && settings->defaultIsNativeResolution &&
        (!PlayerPrefs::HasKey(kPrefResolutionWidth) || !PlayerPrefs::HasKey(kPrefResolutionHeight)))
    {
        const Resolution current = screen->GetCurrentResolution();
        width = current.width;
        height = current.height;
    }
    const bool applied = screen->SetResolutionImmediate(width, height, fullscreen, 0);
    screen->SetShowCursor(true);
    return applied;
}

int GetPlayerPauseState()
{
    return g_PauseState;
}

void SetPlayerPauseState(int state)
{
    g_PauseState = state;
}

void SetPlayerPause(int state, bool sendMessages)
{
    if (state == g_PauseState)
        return;
    if (g_PauseState == kPlayerPaused && state == kPlayerPauseRequested)
        return;
    if (GetBuildSettingsPtr() == nullptr)
        return;
    ApplyPauseChange(state, sendMessages);
}

bool SetPlayerFocus(bool focused)
{
    if (GetBuildSettingsPtr() == nullptr)
        return false;
    BroadcastBool(kOnApplicationFocus, focused);
    return true;
}

bool GetRunInBackground()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->runInBackground;
}

void SetRunInBackground(bool runInBackground)
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr || settings->runInBackground == runInBackground)
        return;
    if (VRDeviceInterface* vr = GetVRInterface())
    {
        if (vr->ControlsRunInBackground())
            return;
    }
    settings->runInBackground = runInBackground;
    if (runInBackground && g_PauseState != kPlayerRunning)
        ApplyPauseChange(kPlayerRunning, true);
}

bool PrepareQuit(bool force)
{
    if (GetPlayerSettingsPtr() == nullptr)
        return true;
    RequestQuit();
    MessageData none;
    BroadcastMessageToAllGameObjects(kOnApplicationQuit, none);
    const InputManager* input = GetInputManagerOrNull();
    const bool cancelled = input != nullptr && !input->QuitRequested() && !input->QuitCompanionRequested();
    if (!force && cancelled)
        return false;
    if (AudioInterface* audio = GetAudioInterface())
        audio->StopVideoTextures();
    // The network manager disconnects, then the master server interface resets.
    for (int slot : {kNetworkManagerSlot, kMasterServerInterfaceSlot})
    {
        if (GameManager* manager = static_cast<GameManager*>(GetGlobalManagerOrNull(slot)))
            manager->ApplicationQuit();
    }
    ShutdownLoadingThread();
    if (RuntimeSceneManager* scenes = GetRuntimeSceneManager())
    {
        // A load the stopped thread never took leaves its scene loading, with the reference the
        // loading list holds: it goes first, and with it that reference.
        scenes->UnloadAllLoadingScenes();
        dynamic_array<RuntimeScene*> loaded(scenes->GetLoadedScenes());
        for (RuntimeScene* scene : loaded)
            scenes->UnloadSceneInternal(*scene);
    }
    return true;
}

bool PlayerCleanup(bool force)
{
    SetPlayerPauseState(kPlayerPaused);
    if (!PrepareQuit(force))
    {
        SetPlayerPauseState(kPlayerRunning);
        return false;
    }
    GetEngineCallbackLists().applicationQuit.Invoke();
    // The VR device goes while the graphics device it renders through still exists.
    UnregisterVRModule();
    DestroyPreloadManager();
    EnterShutdownStep(kShutdownStepSavePreferences, kShutdownStepOrderly);
    PlayerPrefs::Sync();
    // What is left gives back memory, threads and devices only, which the process's end gives back
    // too: a step that stalls no longer keeps the process from ending.
    EnterShutdownStep(kShutdownStepCleanupEngine, kShutdownStepTeardown);
    CleanupEngine();
    EnterShutdownStep(kShutdownStepCleanupScriptingRuntime, kShutdownStepTeardown);
    CleanupScriptingRuntime();
    EnterShutdownStep(kShutdownStepStopJobWorkers, kShutdownStepTeardown);
    if (HasJobWorkerPool())
        DestroyMainJobWorkerPool();
    EnterShutdownStep(kShutdownStepDestroyPersistentManager, kShutdownStepTeardown);
    DestroyPersistentObjectManager();
    return true;
}

bool IsQuitRequested()
{
    const InputManager* input = GetInputManagerOrNull();
    return input != nullptr && input->QuitRequested();
}

void RequestQuit()
{
    if (InputManager* input = GetInputManagerOrNull())
        input->RequestQuit();
}

void CancelQuit()
{
    if (InputManager* input = GetInputManagerOrNull())
        input->CancelQuit();
}

void BeginPlayerStartWatch()
{
    SetThreadCreationRefusedHandler(&EndStartWithoutThread);
    SetScriptingRuntimeFatalErrorHandler(&EndStartAfterRuntimeError);
}

void EndPlayerStartWatch()
{
    SetThreadCreationRefusedHandler(nullptr);
    SetScriptingRuntimeFatalErrorHandler(nullptr);
}

void SleepBriefly()
{
    ThreadSleep(0.01);
}

void ReadDebuggerAttachSwitch()
{
    if (getenv(kDebuggerAttachVariable) != nullptr)
        g_DebuggerAttachRequested = true;
}
