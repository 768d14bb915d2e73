#pragma once
// The log: every message the engine reports goes through `EmitLogMessage`, from any thread. The
// mode bits of an entry decide its type; the type's stack-trace setting decides whether a stack
// trace is attached. The log tells the listeners of the engine's `logMessage` callback list, writes
// a cleaned copy to the output callbacks, prints the console line and calls the entry hook.
// Plain diagnostic text that is no log entry goes straight to `ConsolePrintf`.
//
// The console is standard output until a log file is chosen; then it is that file, and standard
// output and standard error are redirected into it so that text printed by anything else in the
// process lands there too.
//
// The log takes no lock: a thread that logs while it is already logging (from a listener, a
// callback, a hook or anything they call) loses that nested message. Hooks, callbacks and settings
// are changed on the main thread at start-up and shutdown and read from any thread.

#include "Runtime/Logging/Core/LogCore.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Connects the log to the entry points every library reports through (Runtime/Logging/Core): the
// first thing start-up does once the main thread's allocators exist. Before it, entries and console
// text reach standard output as plain lines.
void InstallLog();

enum StackTraceLogType
{
    kStackTraceLogNone = 0,
    kStackTraceLogScriptOnly = 1,
    kStackTraceLogFull = 2,
};

// Six settings, indexed by LogType; index 5 can be set and read but no mode maps to it.
enum { kStackTraceLogTypeSettingCount = 6 };

// Prints a long text line by line, cutting lines longer than `maxPieceLength` (-1: 1023) into
// pieces; empty lines are not printed.
void ConsolePrintLongText(const char* text, int maxPieceLength = -1);

// The stack-trace settings (StackTraceLogType values). An index outside 0-5 is ignored, and reads
// as None.
void SetStackTraceLogType(int logType, int stackTraceLogType);
int GetStackTraceLogType(int logType);
void SetAllStackTraceLogTypes(int stackTraceLogType);

// Makes a file the console stream, standard output and standard error included. A missing or empty
// path, or "-", keeps standard output. When the file cannot be opened the console stays unset and
// the default log file is tried on the next output; the answer is then false, with errno from the
// open.
bool RedirectConsoleToFile(const char* path);
// Puts back the standard output the process was started with.
void RestoreConsoleOutput();
// Writes to the standard output the process was started with, even while it is redirected.
void WriteToSavedStdout(const char* bytes, size_t length);

// Output callbacks receive every entry's cleaned text: "%s\n\n" with the message, or
// "%s (Error: %d)\n\n" with the message and its error number.
typedef bool (*LogOutputCallback)(LogType type, const char* format, va_list arguments);
void AddLogOutputCallback(LogOutputCallback callback);
// Removes every registration of the callback.
void RemoveLogOutputCallback(LogOutputCallback callback);
// Takes an open stream as the cleaned log file and adds `WriteCleanedLogLine`; the stream is the
// caller's to close after `CleanupLogOutputs`.
void AddCleanedLogFile(FILE* file);
bool WriteCleanedLogLine(LogType type, const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));
// Frees the output callbacks and the stored console file path; once, at shutdown.
void CleanupLogOutputs();

// Replaces console output; a false result suppresses the output of that call.
typedef bool (*ConsolePrintfOverride)(int channel, const char* format, va_list arguments);
void SetConsolePrintfOverride(ConsolePrintfOverride override);
ConsolePrintfOverride GetConsolePrintfOverride();

// Called after the console line of every entry with the message and the stack trace joined by a
// line break, and the entry's values.
typedef void (*LogEntryHook)(const char* messageAndStackTrace, int errorNumber, const char* file, int line,
                             uint32_t mode, int instanceID, int identifier, int extra);
void SetLogEntryHook(LogEntryHook hook);
// Clears the hook only when the installed one is the given one.
void ClearLogEntryHook(LogEntryHook hook);

// Entries reported under an identifier can be withdrawn once their condition has cleared; the
// removal goes to the installed hook and does nothing without one.
typedef void (*RemoveLogEntriesHook)(int identifier);
void SetRemoveLogEntriesHook(RemoveLogEntriesHook hook);
void RemoveLogEntriesWithIdentifier(int identifier);
// An identifier announced before work whose entries it will mark (a script reload announces the
// scripting manager's instance id); goes to the installed hook and does nothing without one.
typedef void (*LogIdentifierHook)(int identifier);
void SetLogIdentifierHook(LogIdentifierHook hook);
void NotifyLogIdentifierHook(int identifier);

typedef void (*LogNotifyHook)();
void SetLogNotifyHook(LogNotifyHook hook);
void CallLogNotifyHook();

// The path of the file the console writes to; empty when none is stored.
const char* GetConsoleFilePath();
void SetConsoleFilePath(const char* path);
void ClearConsoleFilePath();
bool HasConsoleFilePath();

// The variable's value; empty when unset or empty. The text is the environment's own.
const char* GetEnvironmentText(const char* name);
const char* GetLogFileEnvironmentText();        // "ZANTH_LOG_FILE"
const char* GetCleanedLogFileEnvironmentText(); // "ZANTH_CLEANED_LOG_FILE"

bool IsBreakOnErrorEnabled();
void OpenConsoleFile();

// Whether the project settings ask for the player log file. Installed by the project settings
// once they exist; without a query the settings count as not loaded, and the console stays
// standard output without being fixed, so the question is asked again on the next output.
enum PlayerLogSetting
{
    kPlayerLogSettingsNotLoaded = 0,
    kPlayerLogEnabled = 1,
    kPlayerLogDisabled = 2,
};
typedef PlayerLogSetting (*PlayerLogSettingQuery)();
void SetPlayerLogSettingQuery(PlayerLogSettingQuery query);

// Creates a folder and its parents; true when it exists afterwards. Installed by the file layer;
// until then the log makes folders itself.
typedef bool (*LogDirectoryMaker)(const char* path);
void SetLogDirectoryMaker(LogDirectoryMaker maker);
