#pragma once
// The entry points of the log. Every library reports through them, also those the log itself is
// built on (the memory manager, the start-up tables, the containers, the platform services), so
// they sit beneath everything and know nothing of the log: the log connects itself to them at
// start-up (`InstallLog`, Log.h). Until then an entry prints its message as one line on standard
// output and console text goes to standard output unchanged, so nothing reported before start-up is
// lost.
//
// Callable from any thread. The entry points are set on the main thread during start-up and
// shutdown, while no other thread reports.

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

// The mode words callers pass, and the bits that change what the log does.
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

// Delivers one entry. Null texts count as empty.
void EmitLogMessage(const char* message, int errorNumber, const char* file, int line, uint32_t mode,
                    int instanceID, int identifier, int extra);
// An assert entry (mode 2) with no error number, object or identifier.
void EmitAssertMessage(const char* message, const char* file, int line);

// Console output. ConsolePrintf prints on channel 5; the four fixed-channel forms are the ones the
// console line of an entry uses (0 errors, 1 asserts, 2 warnings, 3 logs).
void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsoleVPrintf(int channel, const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));
void ConsoleErrorPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsoleAssertPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsoleWarningPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsoleLogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsoleLogVPrintf(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));

typedef void (*LogEmitFunction)(const char* message, int errorNumber, const char* file, int line, uint32_t mode,
                                int instanceID, int identifier, int extra);
typedef void (*ConsoleWriteFunction)(int channel, const char* format, va_list arguments);

// What the entry points call; a null member stands for the plain standard-output form.
struct LogEntryPoints
{
    LogEmitFunction emit;
    ConsoleWriteFunction console;
};

// Installs both and answers the pair they replace, so that a caller can put it back.
LogEntryPoints SetLogEntryPoints(const LogEntryPoints& entryPoints);
LogEntryPoints GetLogEntryPoints();
