#include "Runtime/Mono/ObjectBindings/DebugBindings.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <string>

// Script log entries name the generated binding file rather than the native source, as console
// lines and log readers expect.
const char* const kScriptLogEntryFile = "artifacts/generated/common/runtime/DebugBindings.gen";

namespace
{
enum : uint32_t
{
    kScriptLogModeError = 0x100,
    kScriptLogModeWarning = 0x200,
    kScriptLogModeLog = 0x400,
    kScriptLogModeException = 0x20000,
    kScriptLogModeAssert = 0x200000,
    // Added to every script entry.
    kScriptLogModeFromScript = 0x4000,
};

// The context's instance id only on the main thread: elsewhere the object may change under us.
int32_t ContextInstanceID(ScriptingObjectPtr context)
{
    if (context == nullptr || CurrentThreadID() != MainThreadID())
        return 0;
    Object* native = GetScriptingObjectNativePointer(context);
    return native != nullptr ? native->GetInstanceID() : 0;
}
} // namespace

uint32_t ScriptLogModeForType(int32_t level)
{
    uint32_t mode = kScriptLogModeAssert;
    switch (level)
    {
    case 0:
        mode = kScriptLogModeError;
        break;
    case 2:
        mode = kScriptLogModeWarning;
        break;
    case 3:
        mode = kScriptLogModeLog;
        break;
    case 4:
        mode = kScriptLogModeException;
        break;
    default:
        break;
    }
    return mode | kScriptLogModeFromScript;
}

void DebugLogHandler_CUSTOM_Internal_Log(int32_t level, ScriptingObject* message, ScriptingObject* context)
{
    const std::string text = ScriptingStringToUtf8(message);
    EmitLogMessage(text.c_str(), 0, kScriptLogEntryFile, kScriptLogEntryLine, ScriptLogModeForType(level),
                   ContextInstanceID(context), 0, 0);
}

void DebugLogHandler_CUSTOM_Internal_LogException(ScriptingObject* exception, ScriptingObject* context)
{
    LogManagedException(exception, ContextInstanceID(context), nullptr);
}

void Debug_CUSTOM_INTERNAL_CALL_DrawLine(const void* start, const void* end, const void* color, float duration, uint8_t depthTest)
{
    // Lines are drawn only in the editor's views.
    (void)start;
    (void)end;
    (void)color;
    (void)duration;
    (void)depthTest;
}

void Debug_CUSTOM_Break()
{
}

void Debug_CUSTOM_DebugBreak()
{
}

ScriptingObject* Debug_CUSTOM_GetDiagnosticSwitches()
{
    // The player has no diagnostic switches.
    return nullptr;
}

void Debug_CUSTOM_SetDiagnosticSwitch(ScriptingObject* name, ScriptingObject* value, uint8_t setPersistent)
{
    (void)name;
    (void)value;
    (void)setPersistent;
}

void Debug_CUSTOM_OpenConsoleFile()
{
    OpenConsoleFile();
}

bool Debug_Get_Custom_PropIsDebugBuild()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr && settings->isDebugBuild;
}

// The GUI module's developer console has no work in the player: it never shows and clearing it
// does nothing, with or without the module.
bool Debug_Get_Custom_PropDeveloperConsoleVisible()
{
    return false;
}

void Debug_Set_Custom_PropDeveloperConsoleVisible(uint8_t value)
{
    (void)value;
}

void Debug_CUSTOM_ClearDeveloperConsole()
{
}
