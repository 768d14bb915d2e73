#include "Runtime/Player/PlayerEntry.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/Animator/AnimationModule.h"
#include "Runtime/Director/Bindings/PlayableBindings.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/Camera/Occlusion/UmbraCullingBackend.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Logging/CommandLine.h"
#include "Runtime/IMGUI/Rendering/IMGUIModule.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/CrashReport.h"
#include "Runtime/Mono/MonoRuntimeLoader.h"
#include "Runtime/Mono/ObjectBindings/JsonUtilityBindings.h"
#include "Runtime/Mono/ObjectBindings/ObjectBindings.h"
#include "Runtime/Mono/ObjectBindings/SceneManagerBindings.h"
#include "Runtime/Mesh/Bindings/MeshBindings.h"
#include "Runtime/Shaders/Bindings/ShaderBindings.h"
#include "Runtime/Camera/Bindings/CameraBindings.h"
#include "Runtime/Graphics/Bindings/TextureBindings.h"
#include "Runtime/Screen/Bindings/ScreenBindings.h"
#include "Runtime/Sprites/Bindings/SpriteBindings.h"
#include "Runtime/ProceduralMaterial/Bindings/ProceduralMaterialBindings.h"
#include "Runtime/Effects/Bindings/EffectsBindings.h"
#include "Runtime/GI/Bindings/GIBindings.h"
#include "Runtime/AssetBundles/Bindings/AssetBundleBindings.h"
#include "Runtime/Web/Bindings/WebBindings.h"
#include "Runtime/Mono/ObjectBindings/ScriptableObjectBindings.h"
#include "Runtime/Mono/ObjectBindings/SystemInfoSettingsBindings.h"
#include "Runtime/Navigation/NavigationModule.h"
#include "Runtime/Networking/Bindings/NetworkBindings.h"
#include "Runtime/Cluster/ClusterModule.h"
#include "Runtime/Cluster/NScreen/NScreenBridge.h"
#include "Runtime/Transport/TransportModule.h"
#include "Runtime/Player/ApplicationServices.h"
#include "Runtime/Platform/Linux/PlayerClock.h"
#include "Runtime/Platform/Linux/PlayerPrefs.h"
#include "Runtime/Platform/Linux/ProcessServices.h"
#include "Runtime/Platform/Linux/UserFolders.h"
#include "Runtime/Player/LoadingThreadScripting.h"
#include "Runtime/Player/NativePlugins.h"
#include "Runtime/Player/PlayerFolders.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/ShutdownWatch.h"
#include "Runtime/Screen/Linux/ScreenManagerLinux.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/Player/SplashScreen.h"
#include "Runtime/SceneManager/BackgroundWorker/BackgroundWorker.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Startup/GlobalCallbacks.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Terrain/TerrainModule.h"
#include "Runtime/TerrainPhysics/TerrainPhysicsModule.h"
#include "Runtime/TextRendering/TextRenderingModule.h"
#include "Runtime/ParticleSystem/Bindings/ParticleSystemModuleRegistration.h"
#include "Runtime/Physics/Bindings/PhysicsModuleRegistration.h"
#include "Runtime/Cloth/ClothModule.h"
#include "Runtime/Vehicles/VehicleModule.h"
#include "Runtime/Physics2D/Physics2DModuleRegistration.h"
#include "Runtime/ParticlesLegacy/LegacyParticleModule.h"
#include "Runtime/Web/Requests/WebRequestModule.h"
#include "Runtime/Web/Services/Analytics/AnalyticsModule.h"
#include "Runtime/Web/Services/Reports/CrashReporter.h"
#include "Runtime/Web/Services/Cloud/CloudEvent.h"
#include "Runtime/Web/Services/Cloud/CloudServiceHandler.h"
#include "Runtime/Web/Services/Cloud/CloudWebServicesManager.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Utilities/PathUtilities.h"
#include "Runtime/Utilities/StringUtilities.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Every text the process entry prints.
const char* const kNoPathFound = "No path found\n";
const char* const kSetCurrentDirectory = "Set current directory to %s\n";
const char* const kFoundPath = "Found path: %s\n";
const char* const kNoDataFolder = "There is no data folder\n";
const char* const kFailedToLoadMono = "Failed to load mono\n";
const char* const kFailedToInitializePlayer = "Failed to initialize player\n";
const char* const kPlayerAlreadyRunning = "Player is already running";
const char* const kFailedToInitializeScreenManager = "Failed to initialize ScreenManager\n";
const char* const kLogFileNotOpened = "Cannot open the log file %s (%s): the log goes to standard output\n";
const char* const kCleanedLogFileNotOpened = "Cannot open the cleaned log file %s (%s): it is left out\n";
const char* const kSizeSwitchWithoutValue = "-%s has no value: the %s stored or the game's default is used\n";
const char* const kSizeSwitchNotANumber = "-%s %s is not a whole number: the %s stored or the game's default is used\n";
const char* const kSizeSwitchBelowMinimum =
    "-%s %s is below the minimum of %d: the %s stored or the game's default is used\n";

const char* const kPrefFullscreen = "Screenmanager Is Fullscreen mode";
const char* const kPrefWidth = "Screenmanager Resolution Width";
const char* const kPrefHeight = "Screenmanager Resolution Height";
const char* const kPrefMonitor = "ZanthSelectMonitor";
const char* const kPlayerLogFile = "Player.log";

// getcwd's buffer: a working folder beyond it has no path.
constexpr size_t kWorkingFolderBufferSize = 1024;
constexpr int kMinimumWidthSwitch = 300;
constexpr int kMinimumHeightSwitch = 200;
// The resolution taken when the stored one cannot be applied.
constexpr int kFallbackWidth = 1024;
constexpr int kFallbackHeight = 768;

constinit bool g_CoreServicesInitialized = false;
constinit const PlayerWindowFunctions* g_WindowFunctions = nullptr;
// The single-instance lock, kept until the process ends.
constinit LockFile* g_SingleInstanceLock = nullptr;

struct StartupSwitches
{
    bool batchMode = false;
    bool noGraphics = false;
    bool singleInstance = false;
    bool noLog = false;
    bool popupWindow = false;
    bool logFileGiven = false;
    int fullscreen = -1;
    int width = -1;
    int height = -1;
    int monitor = -1;
    int quality = -1;
};

int IntSwitch(const char* name, int fallback)
{
    const std::string value = GetSwitchValue(name);
    return value.empty() ? fallback : StringToInt(value.c_str());
}

// A window size switch's value, or -1 when it is absent or not taken; a value not taken is said
// on the console, since the window then opens at a size the user did not ask for.
int SizeSwitch(const char* name, const char* dimension, int minimum)
{
    if (!HasARGV(name))
        return -1;
    const std::string value = GetSwitchValue(name);
    if (value.empty())
    {
        ConsolePrintf(kSizeSwitchWithoutValue, name, dimension);
        return -1;
    }
    char* end = nullptr;
    errno = 0;
    const long size = strtol(value.c_str(), &end, 10);
    if (end == value.c_str() || *end != '\0' || errno != 0)
    {
        ConsolePrintf(kSizeSwitchNotANumber, name, value.c_str(), dimension);
        return -1;
    }
    if (size < minimum)
    {
        ConsolePrintf(kSizeSwitchBelowMinimum, name, value.c_str(), minimum, dimension);
        return -1;
    }
    return size > INT_MAX ? INT_MAX : static_cast<int>(size);
}

StartupSwitches ReadStartupSwitches()
{
    StartupSwitches switches;
    switches.batchMode = IsBatchmode();
    switches.fullscreen = IntSwitch("screen-fullscreen", -1);
    const std::string quality = GetSwitchValue("screen-quality");
    switches.quality = quality.empty() ? -1 : ParseQualitySwitch(quality);
    // The switch counts monitors from 1.
    switches.monitor = IntSwitch("monitor", 0) - 1;
    if (HasARGV("nographics"))
    {
        switches.noGraphics = true;
        switches.batchMode = true;
    }
    ParseGfxDeviceSwitches();
    switches.singleInstance = HasARGV("single-instance");
    switches.noLog = HasARGV("nolog");
    switches.popupWindow = HasARGV("popupwindow");
    if (HasARGV("logfile"))
    {
        switches.logFileGiven = true;
        // An empty value or "-" makes standard output the console for good, so that the log does
        // not pick its default file once the player settings are loaded. So does a file that
        // cannot be opened: the user asked for this log, not the default one, and looks for it.
        const std::string logFile = GetSwitchValue("logfile");
        if (!RedirectConsoleToFile(logFile.c_str()))
        {
            const int reason = errno;
            RedirectConsoleToFile("-");
            fprintf(stderr, kLogFileNotOpened, logFile.c_str(), strerror(reason));
        }
    }
    const std::string cleaned = GetSwitchValue("cleanedLogFile");
    if (!cleaned.empty())
    {
        if (FILE* file = fopen(cleaned.c_str(), "w"))
            AddCleanedLogFile(file);
        else
            fprintf(stderr, kCleanedLogFileNotOpened, cleaned.c_str(), strerror(errno));
    }
    // Read after the log's choice, so that what they say goes into the log asked for.
    switches.width = SizeSwitch("screen-width", "width", kMinimumWidthSwitch);
    switches.height = SizeSwitch("screen-height", "height", kMinimumHeightSwitch);
    return switches;
}

// The executable path: argv[0], a symbolic link replaced by its target. Empty without one.
std::string ResolveExecutablePath(const char* argument0)
{
    std::string path = argument0 != nullptr ? argument0 : "";
    struct stat info;
    if (!path.empty() && lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
    {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved) != nullptr)
            path = resolved;
    }
    return path;
}

// The file system's current folder from the executable path, and the path made absolute; false
// when the working folder has no path.
bool SetCurrentFolderFromExecutable(std::string& path)
{
    if (!path.empty() && path[0] == '/')
    {
        ChangeCurrentDirectory(GetParentPath(path));
    }
    else
    {
        char workingFolder[kWorkingFolderBufferSize];
        if (getcwd(workingFolder, sizeof(workingFolder)) == nullptr)
            return false;
        ChangeCurrentDirectory(workingFolder);
        ConsolePrintf(kSetCurrentDirectory, workingFolder);
        if (path.size() > 2 && path.compare(0, 2, "./") == 0)
            path.erase(0, 2);
        path = ResolveAbsolutePath(path);
    }
    ConsolePrintf(kFoundPath, path.c_str());
    RegisterApplicationPath(path);
    SetPlayerExecutablePath(path);
    return true;
}

} // namespace

void AddPlayerModuleRegistrations()
{
    AddModuleRegistration(&RegisterAnimationModule);
    AddModuleRegistration(&RegisterAudioModule);
    AddModuleRegistration(&RegisterGIModule);
    AddModuleRegistration(&RegisterIMGUIModule);
    AddModuleRegistration(&RegisterJsonUtilityCallbacks);
    AddModuleRegistration(&RegisterOcclusionModule);
    AddModuleRegistration(&RegisterParticleSystemModule);
    AddModuleRegistration(&RegisterPhysicsModuleClasses);
    AddModuleRegistration(&RegisterPhysics2DModule);
    AddModuleRegistration(&RegisterVehicleModule);
    AddModuleRegistration(&RegisterClothModule);
    AddModuleRegistration(&RegisterNavigationModule);
    AddModuleRegistration(&RegisterTerrainModule);
    AddModuleRegistration(&RegisterTerrainPhysicsModule);
    AddModuleRegistration(&RegisterTextRenderingModule);
    AddModuleRegistration(&RegisterWebRequestModule);
    AddModuleRegistration(&RegisterClusterInputModule);
    AddModuleRegistration(&RegisterClusterNetworkModule);
    AddModuleRegistration(&RegisterNScreenBridgeModule);
    AddModuleRegistration(&RegisterZNETTransportModule);
    AddModuleRegistration(&RegisterLegacyParticleModule);
    AddModuleRegistration(&RegisterCloudWebServicesModule);
    AddModuleRegistration(&RegisterCloudEventModule);
    AddModuleRegistration(&RegisterAnalyticsModule);
    AddModuleRegistration(&RegisterCrashReportModule);
    // The cloud services keep their folders under the game's persistent data path.
    SetCloudServiceFolderFunctions(CloudServiceFolderFunctions{&GetPersistentDataPath, &GetTemporaryCachePath});
}

namespace
{
bool LoadScriptingRuntime(const std::string& dataFolder, int argc, char** argv)
{
    InstallPlayerScriptingHostFunctions();
    // The bindings whose natives need the object model register with the engine's own areas.
    InstallObjectScriptingBindings();
    InstallMeshScriptingBindings();
    InstallShaderScriptingBindings();
    InstallCameraScriptingBindings();
    InstallTextureScriptingBindings();
    InstallScreenScriptingBindings();
    InstallSpriteScriptingBindings();
    InstallProceduralMaterialScriptingBindings();
    InstallEffectsScriptingBindings();
    InstallGIScriptingBindings();
    InstallAssetBundleScriptingBindings();
    InstallWebScriptingBindings();
    InstallDirectorScriptingBindings();
    InstallNetworkingScriptingBindings();
    InstallScriptableObjectBindingFunctions();
    InstallSceneManagedCallbacks();
    InstallSystemInfoSettingsFunctions();
    InstallApplicationServices();
    InstallLoadingThreadScriptingHooks();
    AddPlayerModuleRegistrations();
    const std::vector<std::string> assemblyFolders = {JoinPath(dataFolder, "Managed"), JoinPath(dataFolder, "Mono")};
    return LoadMonoRuntimeLibrary(assemblyFolders, JoinPath(dataFolder, "Mono/etc"), JoinPath(dataFolder, "Mono"), argc,
                                  const_cast<const char**>(argv));
}

ScreenSettings ReadScreenSettings(const StartupSwitches& switches)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    ScreenSettingsInput input = {};
    input.hasFullscreen = PlayerPrefs::HasKey(kPrefFullscreen);
    input.fullscreen = PlayerPrefs::GetInt(kPrefFullscreen, 0);
    input.hasWidth = PlayerPrefs::HasKey(kPrefWidth);
    input.width = PlayerPrefs::GetInt(kPrefWidth, 0);
    input.hasHeight = PlayerPrefs::HasKey(kPrefHeight);
    input.height = PlayerPrefs::GetInt(kPrefHeight, 0);
    input.hasMonitor = PlayerPrefs::HasKey(kPrefMonitor);
    input.monitor = PlayerPrefs::GetInt(kPrefMonitor, -1);
    if (settings != nullptr)
    {
        input.defaultIsFullScreen = settings->defaultIsFullScreen;
        input.defaultIsNativeResolution = settings->defaultIsNativeResolution;
        input.defaultScreenWidth = settings->defaultScreenWidth;
        input.defaultScreenHeight = settings->defaultScreenHeight;
    }
    input.fullscreenSwitch = switches.fullscreen;
    input.widthSwitch = switches.width;
    input.heightSwitch = switches.height;
    input.monitorSwitch = switches.monitor;
    return ComputeScreenSettings(input);
}

void StopEngineWorkersAfterFailedStart()
{
    // Stage 2 may have started the job workers, and the background workers with them: they stop
    // before the core services go away, the background workers first, as the engine's cleanup
    // stops them: their pool hands its job nodes back to the lists the main pool frees.
    if (!HasJobWorkerPool())
        return;
    GetBackgroundWorker().Stop();
    DestroyMainJobWorkerPool();
}
}

namespace
{
// While set, each pass of the main loop draws a splash frame instead of the player loop.
constinit bool g_SplashShowing = false;
}

int RunPlayerMainLoop(bool batchMode)
{
    const PlayerWindowFunctions* window = g_WindowFunctions;
    if (window != nullptr && window->beginMainLoop != nullptr)
        window->beginMainLoop();
    bool quitting = false;
    for (;;)
    {
        const int windowPass = window != nullptr && window->processWindowEvents != nullptr
                                   ? window->processWindowEvents()
                                   : kPlayerWindowRunFrame;
        if (windowPass == kPlayerWindowNextPass)
            continue;
        if (windowPass == kPlayerWindowQuit)
        {
            if (PlayerCleanup(false))
                break;
            continue;
        }
        if (!quitting)
        {
            if (IsQuitRequested())
            {
                // Set between two passes: the loop ends without the handshake.
                quitting = true;
            }
            else if (g_SplashShowing)
            {
                DrawSplashScreen(true);
                if (HasSplashLogosEnded())
                {
                    g_SplashShowing = false;
                    StartFirstScene();
                    SendStartupPauseAndFocus();
                    EndPlayerStartWatch();
                }
            }
            else if (GetPlayerPauseState() == kPlayerPaused)
            {
                GetEngineCallbackLists().playerPaused.Invoke();
            }
            else
            {
                if (GetPlayerPauseState() == kPlayerPauseRequested)
                {
                    SetPlayerPause(kPlayerPaused, true);
                    if (window != nullptr && window->activateScreenSaver != nullptr)
                        window->activateScreenSaver();
                }
                if (window != nullptr && window->pumpInput != nullptr)
                    window->pumpInput();
                // A module a library loaded on its own (a driver, a plug-in the scripts called) is
                // named in a crash report from the next frame on; the loader's counts say whether
                // there is one.
                RefreshCrashReportModules();
                SetBatchmode(batchMode);
                PlayerLoop();
            }
        }
        if (!IsQuitRequested())
            continue;
        if (quitting)
            break;
        if (PlayerCleanup(false))
            break;
    }
    EnterShutdownStep(kShutdownStepSavePreferences, kShutdownStepOrderly);
    PlayerPrefs::Sync();
    EnterShutdownStep(kShutdownStepEndMainLoop, kShutdownStepTeardown);
    if (window != nullptr && window->endMainLoop != nullptr)
        window->endMainLoop();
    return 0;
}

namespace
{
int RunPlayer(int argc, char** argv)
{
    BeginPlayerStartWatch();
    InitializeCoreServices();
    TimeSinceFirstCall();
    if (g_WindowFunctions != nullptr && g_WindowFunctions->initializeInputMethod != nullptr)
        g_WindowFunctions->initializeInputMethod();

    ParseCommandLine(argc, argv);
    const StartupSwitches switches = ReadStartupSwitches();

    std::string executable = ResolveExecutablePath(argc > 0 ? argv[0] : nullptr);
    if (executable.empty() || !SetCurrentFolderFromExecutable(executable))
    {
        ConsolePrintf("%s", kNoPathFound);
        return 1;
    }

    const std::string dataFolder = GetDataFolder();
    if (switches.noGraphics)
        SetForcedGfxDeviceType(4);
    if (dataFolder.empty())
    {
        ConsolePrintf("%s", kNoDataFolder);
        return 1;
    }

    if (!LoadScriptingRuntime(dataFolder, argc, argv))
    {
        ConsolePrintf("%s", kFailedToLoadMono);
        return 1;
    }

    if (!PlayerInitEngineNoGraphics(dataFolder, dataFolder))
    {
        ConsolePrintf("%s", kFailedToInitializePlayer);
        return 1;
    }

    SetPreferencesFolderQuery(&GetPreferencesFolder);
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (switches.singleInstance || (settings != nullptr && settings->forceSingleInstance))
    {
        if (g_SingleInstanceLock == nullptr)
            g_SingleInstanceLock = ZANTH_NEW(LockFile, kMemUtility)(GetPreferencesFolder());
        if (g_SingleInstanceLock->IsHeldElsewhere())
        {
            EmitLogMessage(kPlayerAlreadyRunning, 0, "", 0, kLogModeError, 0, 0, 0);
            return 0;
        }
    }

    PlayerPrefs::Sync();
    if (switches.fullscreen >= 0)
        PlayerPrefs::SetInt(kPrefFullscreen, switches.fullscreen);

    if (!switches.noLog && !switches.logFileGiven)
        RedirectConsoleToFile(JoinPath(GetPreferencesFolder(), kPlayerLogFile).c_str());

    if (!switches.batchMode && g_WindowFunctions != nullptr && g_WindowFunctions->showScreenSelector != nullptr)
        g_WindowFunctions->showScreenSelector();

    const ScreenSettings screen = ReadScreenSettings(switches);
    PlayerPrefs::SetInt(kPrefWidth, screen.width);
    PlayerPrefs::SetInt(kPrefHeight, screen.height);
    PlayerPrefs::SetInt(kPrefFullscreen, screen.fullscreen ? 1 : 0);
    PlayerPrefs::SetInt(kPrefMonitor, screen.monitor);
    // The rotations a script reads come from the settings, in every mode, before the first frame.
    if (ScreenManager* screenManager = GetScreenManager())
        ApplyAllowedOrientationsFromPlayerSettings(*screenManager);

    if (!switches.noGraphics)
    {
        if (g_WindowFunctions == nullptr || g_WindowFunctions->initializeScreen == nullptr ||
            !g_WindowFunctions->initializeScreen(switches.batchMode, screen, switches.quality, switches.popupWindow))
        {
            ConsolePrintf("%s", kFailedToInitializeScreenManager);
            return -1;
        }
    }

    if (!PlayerInitEngineGraphics(switches.batchMode))
    {
        ConsolePrintf("%s", kFailedToInitializePlayer);
        StopEngineWorkersAfterFailedStart();
        return 1;
    }
    // The graphics and sound libraries are in by now.
    RefreshCrashReportModules();
    if (g_WindowFunctions != nullptr && g_WindowFunctions->finishScreenAfterGraphics != nullptr)
        g_WindowFunctions->finishScreenAfterGraphics(switches.batchMode);
    if (!switches.batchMode)
    {
        if (!ApplyScreenPreferences())
        {
            if (ScreenManager* screenManager = GetScreenManager())
                screenManager->SetResolutionImmediate(kFallbackWidth, kFallbackHeight, false, 0);
        }
        if (switches.quality >= 0)
        {
            if (QualitySettings* quality = GetQualitySettingsOrNull())
                quality->SetCurrentIndex(switches.quality, true);
        }
    }

    // A headset that shows its own splash would hold the logo sequence for ever (it draws nothing
    // and never advances): the first scene starts at once and the device's splash takes over.
    VRDeviceInterface* vr = GetVRInterface();
    const bool headsetSplash = vr != nullptr && vr->IsDeviceActive() && vr->ShouldShowSplash();
    if (!switches.batchMode && IsSplashScreenEnabled() && !headsetSplash)
    {
        // The main loop draws the logos and starts the first scene once they have ended.
        g_SplashShowing = true;
        BeginSplashScreen();
        if (ScreenManager* screenManager = GetScreenManager())
            screenManager->SetAllowCursorLock(true);
    }
    else
    {
        StartFirstScene();
        SendStartupPauseAndFocus();
        EndPlayerStartWatch();
    }
    const int loopExitCode = RunPlayerMainLoop(switches.batchMode);
    // A game that could not do what its run was asked for says so as a managed program would, through
    // System.Environment.ExitCode; the process ends with it.
    return loopExitCode != 0 ? loopExitCode : GetScriptingExitCode();
}
}

int PlayerMain(int argc, char** argv)
{
    const int exitCode = RunPlayer(argc, argv);
    EndPlayerStartWatch();
    EnterShutdownStep(kShutdownStepShutdownCoreServices, kShutdownStepTeardown);
    StopEngineWorkersAfterFailedStart();
    ShutdownCoreServices();
    return exitCode;
}

void InitializeCoreServices()
{
    if (g_CoreServicesInitialized)
        return;
    g_CoreServicesInitialized = true;
    SetMainThreadID();
    if (!HasFileSystem())
        CreateFileSystem();
    ExecuteRuntimeInitializations();
}

void ShutdownCoreServices()
{
    if (!g_CoreServicesInitialized)
        return;
    ExecuteRuntimeCleanups();
    DestroyFileSystem();
    ResetCurrentDirectory();
    GetMemoryManager().FrameMaintenance(true);
    CleanupLogOutputs();
    g_CoreServicesInitialized = false;
}

int ParseQualitySwitch(const std::string& text)
{
    static const char* const kQualityNames[] = {"fastest", "fast", "simple", "good", "beautiful", "fantastic"};
    std::string lowered = text;
    for (char& c : lowered)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    for (int level = 0; level < 6; ++level)
    {
        if (lowered == kQualityNames[level])
            return level;
    }
    const int level = StringToInt(text.c_str());
    return level >= 0 ? level : -1;
}

ScreenSettings ComputeScreenSettings(const ScreenSettingsInput& input)
{
    const bool full = (input.hasFullscreen ? input.fullscreen : (input.defaultIsFullScreen ? 1 : 0)) != 0;
    const bool native = full && input.defaultIsNativeResolution;
    ScreenSettings result;
    result.width = input.hasWidth ? input.width : input.defaultScreenWidth;
    result.height = input.hasHeight ? input.height : input.defaultScreenHeight;
    result.monitor = input.hasMonitor ? input.monitor : -1;
    result.fullscreen = input.fullscreenSwitch >= 0 ? input.fullscreenSwitch != 0 : full;
    if (input.widthSwitch > 0)
        result.width = input.widthSwitch;
    if (input.heightSwitch > 0)
        result.height = input.heightSwitch;
    if (input.monitorSwitch >= 0)
        result.monitor = input.monitorSwitch;
    if (native && !(input.hasWidth && input.hasHeight) && input.widthSwitch <= 0 && input.heightSwitch <= 0)
    {
        result.width = -1;
        result.height = -1;
        result.fullscreen = true;
    }
    return result;
}

void SetPlayerWindowFunctions(const PlayerWindowFunctions* functions)
{
    g_WindowFunctions = functions;
}

const PlayerWindowFunctions* GetPlayerWindowFunctions()
{
    return g_WindowFunctions;
}
