// The natives of the managed classes Application and WeakListenerBindings: facts this player
// answers with fixed values, the command line, the stack-trace settings of the log, opening URLs,
// forwarding log entries to managed code and invoking the persistent listeners of a managed event.
//
// Main thread, like every script, except LogCallbackForwarder, which runs on whichever thread logs.

#include "Runtime/Mono/ObjectBindings/ApplicationBindings.h"
#include "Runtime/Mono/ObjectBindings/SceneManagerBindings.h"

#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Authorization/UserAuthorization.h"
#include "Runtime/Platform/Linux/ProcessServices.h"
#include "Runtime/Platform/Linux/UserFolders.h"
#include "Runtime/Platform/Linux/SystemLanguage.h"
#include "Runtime/SceneManager/BackgroundWorker/AdvertisingIdentifierRequest.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/Serialize/SerializedFileFormat.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Utilities/PlatformIdentity.h"

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The log types scripts name (Error, Assert, Warning, Log, Exception) and the stack-trace kinds
// (none, script only, full); the log keeps a sixth setting no script type maps to.
const int kScriptLogTypeCount = 5;
const int kStackTraceLogTypeCount = 3;

const int kInternetReachableViaLocalAreaNetwork = 2;

const char* const kForceCrashAccessViolationMessage = "Forcing a crash -- Intentionally Dereferencing NULL pointer\n";
const char* const kForceCrashFatalErrorMessage = "Intentionally caused fatal error";
// An error entry that carries the fatal bit.
const uint32_t kLogModeFatalError = 0x8011;
// No frame-rate target: the swap interval or the default pacing decides.
const int kNoTargetFrameRate = -1;

constinit const ApplicationServiceFunctions* g_ApplicationServices = nullptr;

template<class Member>
Member ServiceOrNull(Member ApplicationServiceFunctions::*member)
{
    return g_ApplicationServices != nullptr ? g_ApplicationServices->*member : nullptr;
}

void LogWarning(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeWarning, 0, 0, 0);
}

bool IsScriptLogType(int32_t logType)
{
    return logType >= 0 && logType < kScriptLogTypeCount;
}

void SetStackTraceSetting(int32_t logType, int32_t stackTraceType)
{
    if (!IsScriptLogType(logType) || stackTraceType < 0 || stackTraceType >= kStackTraceLogTypeCount)
    {
        std::string message = "Application.SetStackTraceLogType: log type " + std::to_string(logType) +
                              " or stack trace type " + std::to_string(stackTraceType) + " is out of range.";
        LogWarning(message.c_str());
        return;
    }
    SetStackTraceLogType(logType, stackTraceType);
}

ScriptingObject* EmptyString()
{
    return ScriptingStringNew("");
}

ScriptingObject* NewString(const std::string& text)
{
    return ScriptingStringNewLength(text.data(), text.size());
}

// Before the settings are loaded every string of theirs reads as empty and every flag as false.
ScriptingObject* PlayerSettingsString(InlineString PlayerSettings::*field)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return EmptyString();
    const InlineString& text = settings->*field;
    return ScriptingStringNewLength(text.data(), text.size());
}
} // namespace

void SetApplicationServiceFunctions(const ApplicationServiceFunctions* functions)
{
    g_ApplicationServices = functions;
}

const ApplicationServiceFunctions* GetApplicationServiceFunctions()
{
    return g_ApplicationServices;
}

void ForceCrashFromScript(int32_t mode)
{
    switch (mode)
    {
    case kForceCrashAccessViolation:
        ConsolePrintf("%s", kForceCrashAccessViolationMessage);
        // The crash handler reports the process as if it had touched address zero.
        raise(SIGSEGV);
        break;
    case kForceCrashFatalError:
        EmitLogMessage(kForceCrashFatalErrorMessage, 0, "", 0, kLogModeFatalError, 0, 0, 0);
        break;
    case kForceCrashAbort:
        abort();
    default:
        break;
    }
}

bool OpenURLFromScript(const std::string& url)
{
    if (!url.empty() && url[0] == '-')
    {
        std::string message = "Application.OpenURL: a URL may not start with \"-\": " + url;
        LogWarning(message.c_str());
        return false;
    }
    OpenURL(url);
    return true;
}

void LogCallbackForwarder(const char* message, const char* stackTrace, LogType type, bool onMainThread)
{
    // A thread the runtime does not know (a worker that logs) has no domain; calling managed code
    // there would attach it behind the runtime's back.
    if (GetMonoManagerIfExists() == nullptr || GetMonoRuntimeFunctions().mono_domain_get == nullptr ||
        GetMonoRuntimeFunctions().mono_domain_get() == nullptr || !HasCoreManagedClasses())
        return;
    const ScriptingMethod& method = GetCoreManagedClasses().application_CallLogCallback;
    ManagedMethodCall call;
    call.Init(method);
    call.arguments.AddString(message != nullptr ? message : "");
    call.arguments.AddString(stackTrace != nullptr ? stackTrace : "");
    call.arguments.AddInt(static_cast<int32_t>(type));
    call.arguments.AddBoolean(onMainThread);
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(exception);
}

// --- WeakListenerBindings ------------------------------------------------------------------------

void WeakListenerBindings_CUSTOM_InvokeCallbacks(ScriptingObject* inst, void* methodsHandle, ScriptingObject* parameters)
{
    if (inst == nullptr)
        return;
    const ScriptingGCHandle handle = static_cast<ScriptingGCHandle>(reinterpret_cast<uintptr_t>(methodsHandle));
    ScriptingObjectPtr methods = ScriptingGCHandleGetTarget(handle);
    if (methods == nullptr)
        return;
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    // The elements are the runtime's method pointers, one pointer wide each.
    const uintptr_t count = GetScriptingArraySize(methods);
    for (uintptr_t i = 0; i < count; ++i)
    {
        MonoMethod* method = nullptr;
        std::memcpy(&method, GetScriptingArrayElementPtr(methods, i, sizeof(void*)), sizeof(void*));
        if (method == nullptr)
            continue;
        ScriptingObjectPtr exception = nullptr;
        runtime.mono_runtime_invoke_array(method, inst, parameters, &exception);
        if (exception != nullptr)
            LogManagedException(exception, 0, "Error Invoking ZanthEvent");
    }
}

// --- Application: facts --------------------------------------------------------------------------

ScriptingObject* Application_Get_Custom_PropDataPath()
{
    return NewString(GetDataFolder());
}

ScriptingObject* Application_Get_Custom_PropStreamingAssetsPath()
{
    return NewString(GetStreamingAssetsPath());
}

ScriptingObject* Application_Get_Custom_PropCompanyName()
{
    return PlayerSettingsString(&PlayerSettings::companyName);
}

ScriptingObject* Application_Get_Custom_PropProductName()
{
    return PlayerSettingsString(&PlayerSettings::productName);
}

ScriptingObject* Application_Get_Custom_PropCloudProjectId()
{
    return PlayerSettingsString(&PlayerSettings::cloudProjectId);
}

ScriptingObject* Application_Get_Custom_PropAbsoluteURL()
{
    return PlayerSettingsString(&PlayerSettings::absoluteURL);
}

ScriptingObject* Application_Get_Custom_PropSrcValue()
{
    return PlayerSettingsString(&PlayerSettings::srcValue);
}

// The installation facts of this player are its settings' bundle identifier and version.
ScriptingObject* Application_Get_Custom_PropBundleIdentifier()
{
    return PlayerSettingsString(&PlayerSettings::bundleIdentifier);
}

ScriptingObject* Application_Get_Custom_PropVersion()
{
    return PlayerSettingsString(&PlayerSettings::bundleVersion);
}

// The engine's own version, the one its data files carry.
ScriptingObject* Application_Get_Custom_PropZanthVersion()
{
    return ScriptingStringNew(kSerializedFileExpectedEngineVersion);
}

bool Application_Get_Custom_PropIsPlaying()
{
    return GetPlayingFlag();
}

bool Application_Get_Custom_PropSubmitAnalytics()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->GetSubmitAnalytics();
}

int32_t Application_Get_Custom_PropPlatform()
{
    return GetPlatformId();
}

bool Application_Get_Custom_PropIsWebPlayer()
{
    const int platform = GetPlatformId();
    return platform == 3 || platform == 5;
}

bool Application_Get_Custom_PropIsEditor()
{
    return false;
}

bool Application_Get_Custom_PropWebSecurityEnabled()
{
    return false;
}

ScriptingObject* Application_Get_Custom_PropWebSecurityHostUrl()
{
    return EmptyString();
}

int32_t Application_Get_Custom_PropStreamedBytes()
{
    return 0;
}

int32_t Application_Get_Custom_PropInternetReachability()
{
    // No network test is made.
    return kInternetReachableViaLocalAreaNetwork;
}

ScriptingObject* Application_Get_Custom_PropInstallerName()
{
    return EmptyString();
}

int32_t Application_Get_Custom_PropSandboxType()
{
    return 0;
}

int32_t Application_Get_Custom_PropInstallMode()
{
    return 0;
}

int32_t Application_Get_Custom_PropSystemLanguage()
{
    return static_cast<int32_t>(GetSystemLanguage());
}

bool Application_Get_Custom_PropIsBatchmode()
{
    return IsBatchmode();
}

bool Application_Get_Custom_PropIsTestRun()
{
    return IsTestRun();
}

bool Application_Get_Custom_PropIsHumanControllingUs()
{
    return IsHumanControllingUs();
}

// --- Application: the command line ---------------------------------------------------------------

bool Application_CUSTOM_HasARGV(ScriptingObject* name)
{
    return HasARGV(ScriptingStringToUtf8(name).c_str());
}

ScriptingObject* Application_CUSTOM_GetValueForARGV(ScriptingObject* name)
{
    const std::string text = ScriptingStringToUtf8(name);
    if (!HasARGV(text.c_str()))
        return EmptyString();
    const std::vector<std::string> values = GetValuesForARGV(text.c_str());
    if (values.empty())
        return EmptyString();
    return ScriptingStringNewLength(values[0].data(), values[0].size());
}

// --- Application: behaviour ----------------------------------------------------------------------

void Application_CUSTOM_OpenURL(ScriptingObject* url)
{
    OpenURLFromScript(ScriptingStringToUtf8(url));
}

void Application_CUSTOM_Internal_ExternalCall(ScriptingObject* script)
{
    // Nothing is executed: the player has no page to run script in.
    const std::string message = "External Call: " + ScriptingStringToUtf8(script);
    EmitLogMessage(message.c_str(), 0, "", 0, kLogModeLog, 0, 0, 0);
}

void Application_CUSTOM_Unload()
{
    LogWarning("Application.Unload is only supported on iOS, Android and Windows Store apps.");
}

void Application_CUSTOM_SetStackTraceLogType(int32_t logType, int32_t stackTraceType)
{
    SetStackTraceSetting(logType, stackTraceType);
}

void Application_Set_Custom_PropStackTraceLogType(int32_t value)
{
    SetStackTraceSetting(kLogTypeLog, value);
}

int32_t Application_CUSTOM_GetStackTraceLogType(int32_t logType)
{
    return IsScriptLogType(logType) ? GetStackTraceLogType(logType) : 0;
}

int32_t Application_Get_Custom_PropStackTraceLogType()
{
    return GetStackTraceLogType(kLogTypeLog);
}

void Application_CUSTOM_SetLogCallbackDefined(uint8_t defined)
{
    auto& list = GetEngineCallbackLists().logMessage;
    if (defined != 0)
    {
        // A full list reports itself and adds nothing.
        if (!list.IsRegistered(&LogCallbackForwarder))
            list.Register(&LogCallbackForwarder);
    }
    else
    {
        list.Unregister(&LogCallbackForwarder);
    }
}

// --- Application: loading ------------------------------------------------------------------------

void Application_Set_Custom_PropBackgroundLoadingPriority(int32_t value)
{
    GetPreloadManager().SetLoadingPriority(value);
}

int32_t Application_Get_Custom_PropBackgroundLoadingPriority()
{
    return GetPreloadManager().GetLoadingPriority();
}

bool Application_Get_Custom_PropIsLoadingLevel()
{
    PreloadManager* manager = GetPreloadManagerIfExists();
    return manager != nullptr && manager->IsLoadingAnything();
}

// Every scene of the build is in the data folder: a scene of the build is always fully streamed.
bool Application_CUSTOM_CanStreamedLevelBeLoaded(int32_t levelIndex)
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr && levelIndex >= 0 && levelIndex < settings->GetSceneCount();
}

float Application_CUSTOM_GetStreamProgressForLevel(int32_t levelIndex)
{
    return Application_CUSTOM_CanStreamedLevelBeLoaded(levelIndex) ? 1.0f : 0.0f;
}

float Application_CUSTOM_GetStreamProgressForLevelByName(ScriptingObject*)
{
    return 1.0f;
}

// --- Application: the player's services ----------------------------------------------------------

ScriptingObject* Application_Get_Custom_PropPersistentDataPath()
{
    auto query = ServiceOrNull(&ApplicationServiceFunctions::getPersistentDataPath);
    return query != nullptr ? NewString(query()) : EmptyString();
}

ScriptingObject* Application_Get_Custom_PropTemporaryCachePath()
{
    auto query = ServiceOrNull(&ApplicationServiceFunctions::getTemporaryCachePath);
    return query != nullptr ? NewString(query()) : EmptyString();
}

void Application_Set_Custom_PropTargetFrameRate(int32_t value)
{
    if (auto store = ServiceOrNull(&ApplicationServiceFunctions::setTargetFrameRate))
        store(value);
}

int32_t Application_Get_Custom_PropTargetFrameRate()
{
    auto query = ServiceOrNull(&ApplicationServiceFunctions::getTargetFrameRate);
    return query != nullptr ? query() : kNoTargetFrameRate;
}

void Application_Set_Custom_PropRunInBackground(uint8_t value)
{
    if (auto store = ServiceOrNull(&ApplicationServiceFunctions::setRunInBackground))
        store(value != 0);
}

bool Application_Get_Custom_PropRunInBackground()
{
    auto query = ServiceOrNull(&ApplicationServiceFunctions::getRunInBackground);
    return query != nullptr && query();
}

void Application_CUSTOM_Quit()
{
    if (auto request = ServiceOrNull(&ApplicationServiceFunctions::requestQuit))
        request();
}

void Application_CUSTOM_CancelQuit()
{
    if (auto cancel = ServiceOrNull(&ApplicationServiceFunctions::cancelQuit))
        cancel();
}

void Application_CUSTOM_CaptureScreenshot(ScriptingObject* filename, int32_t superSize)
{
    const std::string path = ScriptingStringToUtf8(filename);
    if (auto request = ServiceOrNull(&ApplicationServiceFunctions::requestScreenshot))
        request(path, superSize);
}

// --- Application: scenes, crashes, advertising and authorization ---------------------------------

// A scene of the build by name or path, else a scene of a loaded bundle whose file is open.
bool Application_CUSTOM_CanStreamedLevelBeLoadedByName(ScriptingObject* levelName)
{
    const std::string name = ScriptingStringToUtf8(levelName);
    const BuildSettings* settings = GetBuildSettingsPtr();
    if (settings != nullptr && settings->FindSceneIndex(name.c_str()) >= 0)
        return true;
    return RuntimeSceneManager::CanLoadSceneFromBundle(name.c_str());
}

// A missing object is no error here; the scene manager warns about objects that are not roots.
void Application_CUSTOM_DontDestroyOnLoad(ScriptingObject* target)
{
    Object* object = target != nullptr ? GetScriptingObjectNativePointer(target) : nullptr;
    RuntimeSceneManager* scenes = GetRuntimeSceneManager();
    if (object == nullptr || scenes == nullptr)
        return;
    scenes->DontDestroyOnLoad(*object);
}

void Application_CUSTOM_ForceCrash(int32_t mode)
{
    ForceCrashFromScript(mode);
}

bool Application_CUSTOM_RequestAdvertisingIdentifierAsync(ScriptingObject* delegateMethod)
{
    AdvertisingIdentifierRequest* request = GetAdvertisingIdentifierRequest();
    return request != nullptr && request->RequestForScript(delegateMethod);
}

bool Application_CUSTOM_HasUserAuthorization(int32_t mode)
{
    return HasUserAuthorization(static_cast<uint32_t>(mode));
}

int32_t Application_CUSTOM_GetUserAuthorizationRequestMode_Internal()
{
    return static_cast<int32_t>(GetUserAuthorizationRequestMode_Internal());
}

// The second argument (remember the answer) means nothing on this platform.
void Application_CUSTOM_ReplyToUserAuthorizationRequest(uint8_t reply, uint8_t remember)
{
    ReplyToUserAuthorizationRequest(reply != 0, remember != 0);
}

// The managed operation takes the request's reference; a request refused because another is
// pending still answers an operation, one that is done already.
ScriptingObject* Application_CUSTOM_RequestUserAuthorization(int32_t mode)
{
    AsyncOperation* operation = RequestUserAuthorization(static_cast<uint32_t>(mode));
    return NewManagedAsyncOperation(operation, GetCoreManagedClasses().asyncOperation);
}
