#pragma once
// What the Application natives do beyond forwarding, reachable without a managed caller.

#include "Runtime/Logging/Core/LogCore.h"

#include <cstdint>
#include <string>

// Opens the URL in the desktop's browser, unless it starts with "-": the opener would take such a
// text as one of its own options. False when refused.
bool OpenURLFromScript(const std::string& url);

// The log-message listener that hands every entry to the managed Application.CallLogCallback. It
// calls nothing while no MonoManager exists or the logging thread has no current domain.
void LogCallbackForwarder(const char* message, const char* stackTrace, LogType type, bool onMainThread);

// The services behind Application's members that the player shell owns (it sits above this
// library): the user's folders of the game, the frame-rate target, running in the background, the
// quit request and the screenshot request. The player installs the table at start-up. Without one,
// or where a member is null, Application answers as a player lacking the service: empty folders,
// no frame-rate target (-1), not running in the background; Quit, CancelQuit and CaptureScreenshot
// do nothing.
struct ApplicationServiceFunctions
{
    // Empty when the folder cannot be made.
    std::string (*getPersistentDataPath)();
    std::string (*getTemporaryCachePath)();
    int (*getTargetFrameRate)();
    // Stored unchanged, without clamping.
    void (*setTargetFrameRate)(int framesPerSecond);
    bool (*getRunInBackground)();
    void (*setRunInBackground)(bool runInBackground);
    // Both quit-request flags set, or both cleared.
    void (*requestQuit)();
    void (*cancelQuit)();
    // The path as the script gave it and the factor unclamped: the service makes both safe.
    void (*requestScreenshot)(const std::string& path, int superSize);
};

// The table stays the caller's; null uninstalls it. Main thread.
void SetApplicationServiceFunctions(const ApplicationServiceFunctions* functions);
const ApplicationServiceFunctions* GetApplicationServiceFunctions();

// What Application.ForceCrash does with each mode: 0 a segmentation fault after its console line,
// 1 a fatal error entry in the log, 2 abort(); any other mode nothing.
enum ForceCrashMode
{
    kForceCrashAccessViolation = 0,
    kForceCrashFatalError = 1,
    kForceCrashAbort = 2,
};
void ForceCrashFromScript(int32_t mode);
