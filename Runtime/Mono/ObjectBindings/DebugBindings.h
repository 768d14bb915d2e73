#pragma once
// The native side of the engine assembly's Debug and DebugLogHandler classes: script log entries
// and exceptions, and the debugging helpers that have no work in the player. The Debug area's
// manifest declares these bodies.
//
// The two logging bodies may run on any thread: off the main thread they log without a context
// object, so no engine object is touched there. The others run on the main thread.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

// The file and line every script log entry carries.
extern const char* const kScriptLogEntryFile;
enum { kScriptLogEntryLine = 31 };

// Log type as scripts pass it: 0 error, 1 assert, 2 warning, 3 log, 4 exception; any other value
// logs as an assert.
void DebugLogHandler_CUSTOM_Internal_Log(int32_t level, ScriptingObject* message, ScriptingObject* context);
void DebugLogHandler_CUSTOM_Internal_LogException(ScriptingObject* exception, ScriptingObject* context);
// The mode flags of a script log entry of the type.
uint32_t ScriptLogModeForType(int32_t level);

void Debug_CUSTOM_INTERNAL_CALL_DrawLine(const void* start, const void* end, const void* color, float duration, uint8_t depthTest);
void Debug_CUSTOM_Break();
void Debug_CUSTOM_DebugBreak();
ScriptingObject* Debug_CUSTOM_GetDiagnosticSwitches();
void Debug_CUSTOM_SetDiagnosticSwitch(ScriptingObject* name, ScriptingObject* value, uint8_t setPersistent);
void Debug_CUSTOM_OpenConsoleFile();
bool Debug_Get_Custom_PropIsDebugBuild();
bool Debug_Get_Custom_PropDeveloperConsoleVisible();
void Debug_Set_Custom_PropDeveloperConsoleVisible(uint8_t value);
void Debug_CUSTOM_ClearDeveloperConsole();
