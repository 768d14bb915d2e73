#pragma once
// The log: every message the engine reports goes through `EmitLogMessage`, from any thread. The
// mode bits of an entry decide its type; the console line is printed through `ConsolePrintf`.
// Plain diagnostic text that is no log entry goes straight to `ConsolePrintf`.

#include <cstdarg>
#include <cstdint>

enum LogType
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4,
};

// The mode words callers pass.
enum : uint32_t
{
    kLogModeError = 0x1,
    kLogModeAssert = 0x2,
    kLogModeLog = 0x4,
    kLogModeScriptingError = 0x100,
    kLogModeWarning = 0x200,
    kLogModeDontExtractStacktrace = 0x40000,
};

LogType LogTypeForMode(uint32_t mode);

void EmitLogMessage(const char* message, int errorNumber, const char* file, int line, uint32_t mode,
                    int instanceID, int identifier, int extra);
void EmitAssertMessage(const char* message, const char* file, int line);

// The console output core: standard output until a log file is chosen.
void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsoleVPrintf(int channel, const char* format, va_list arguments);

// Called after the console line of every entry with the message, the stack trace and the entry's
// values; the editor-less player has one such hook, tests install their own.
typedef void (*LogEntryHook)(const char* messageAndStackTrace, int errorNumber, const char* file, int line,
                             uint32_t mode, int instanceID, int identifier, int extra);
void SetLogEntryHook(LogEntryHook hook);
// Clears the hook only when the installed one is the given one.
void ClearLogEntryHook(LogEntryHook hook);

// Replaces console output; a false result suppresses the output of that call.
typedef bool (*ConsolePrintfOverride)(int channel, const char* format, va_list arguments);
void SetConsolePrintfOverride(ConsolePrintfOverride override);
ConsolePrintfOverride GetConsolePrintfOverride();
