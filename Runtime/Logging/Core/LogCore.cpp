#include "Runtime/Logging/Core/LogCore.h"

#include <atomic>
#include <cstdio>

namespace
{
// Channels of the console line.
enum
{
    kConsoleChannelError = 0,
    kConsoleChannelAssert = 1,
    kConsoleChannelWarning = 2,
    kConsoleChannelLog = 3,
    kConsoleChannelPlain = 5,
};

std::atomic<LogEmitFunction> g_Emit{nullptr};
std::atomic<ConsoleWriteFunction> g_Console{nullptr};

void EmitPlainLine(const char* message)
{
    fprintf(stdout, "%s\n", message != nullptr ? message : "");
    fflush(stdout);
}
} // namespace

LogType LogTypeForMode(uint32_t mode)
{
    if (mode & 0x20000)
        return kLogTypeException;
    if (mode & 0x102951)
        return kLogTypeError;
    if (mode & 0x200002)
        return kLogTypeAssert;
    if (mode & 0x1280)
        return kLogTypeWarning;
    return kLogTypeLog;
}

void EmitLogMessage(const char* message, int errorNumber, const char* file, int line, uint32_t mode,
                    int instanceID, int identifier, int extra)
{
    LogEmitFunction emit = g_Emit.load(std::memory_order_acquire);
    if (emit != nullptr)
        emit(message, errorNumber, file, line, mode, instanceID, identifier, extra);
    else
        EmitPlainLine(message);
}

void EmitAssertMessage(const char* message, const char* file, int line)
{
    EmitLogMessage(message, 0, file, line, kLogModeAssert, 0, 0, 0);
}

void ConsoleVPrintf(int channel, const char* format, va_list arguments)
{
    ConsoleWriteFunction console = g_Console.load(std::memory_order_acquire);
    if (console != nullptr)
    {
        console(channel, format, arguments);
        return;
    }
    vfprintf(stdout, format, arguments);
    fflush(stdout);
}

void ConsolePrintf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ConsoleVPrintf(kConsoleChannelPlain, format, arguments);
    va_end(arguments);
}

void ConsoleErrorPrintf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ConsoleVPrintf(kConsoleChannelError, format, arguments);
    va_end(arguments);
}

void ConsoleAssertPrintf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ConsoleVPrintf(kConsoleChannelAssert, format, arguments);
    va_end(arguments);
}

void ConsoleWarningPrintf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ConsoleVPrintf(kConsoleChannelWarning, format, arguments);
    va_end(arguments);
}

void ConsoleLogPrintf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ConsoleVPrintf(kConsoleChannelLog, format, arguments);
    va_end(arguments);
}

void ConsoleLogVPrintf(const char* format, va_list arguments)
{
    ConsoleVPrintf(kConsoleChannelLog, format, arguments);
}

LogEntryPoints SetLogEntryPoints(const LogEntryPoints& entryPoints)
{
    LogEntryPoints replaced = GetLogEntryPoints();
    g_Emit.store(entryPoints.emit, std::memory_order_release);
    g_Console.store(entryPoints.console, std::memory_order_release);
    return replaced;
}

LogEntryPoints GetLogEntryPoints()
{
    return {g_Emit.load(std::memory_order_acquire), g_Console.load(std::memory_order_acquire)};
}
