#include "Runtime/Logging/Log.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
LogEntryHook g_LogEntryHook = nullptr;
ConsolePrintfOverride g_ConsolePrintfOverride = nullptr;

// A thread that logs from inside the log (a hook that logs, an allocation that fails while the
// log formats) loses that nested message instead of recursing.
thread_local bool t_InsideLog = false;

void ConsolePrintfChannel(int channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ConsolePrintfChannel(int channel, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ConsoleVPrintf(channel, format, arguments);
    va_end(arguments);
}

int ConsoleChannelForMode(uint32_t mode)
{
    if (mode & 0x404)
        return 3;
    if (mode & 0x280)
        return 2;
    if (mode & 0x200002)
        return 1;
    return 0;
}
}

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
    if (t_InsideLog)
        return;
    t_InsideLog = true;

    if (message == nullptr)
        message = "";
    if (file == nullptr)
        file = "";

    // Until the stack-trace settings exist every type but Log prints the long form.
    LogType type = LogTypeForMode(mode);
    bool longForm = type != kLogTypeLog || (mode & (0x100 | 0x200)) != 0;
    int channel = ConsoleChannelForMode(mode);
    if (longForm)
    {
        char errorText[128] = "";
        if (errorNumber != 0)
            snprintf(errorText, sizeof(errorText), "Error: %i ", errorNumber);
        ConsolePrintfChannel(channel, "%s\n \n(%sFilename: %s Line: %i)\n\n", message, errorText, file, line);
    }
    else
    {
        ConsolePrintfChannel(channel, "%s\n", message);
    }

    if (g_LogEntryHook != nullptr)
    {
        std::string text(message);
        text += "\n";
        g_LogEntryHook(text.c_str(), errorNumber, file, line, mode, instanceID, identifier, extra);
    }

    t_InsideLog = false;
}

void EmitAssertMessage(const char* message, const char* file, int line)
{
    EmitLogMessage(message, 0, file, line, kLogModeAssert, 0, 0, 0);
}

void ConsolePrintf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ConsoleVPrintf(5, format, arguments);
    va_end(arguments);
}

void ConsoleVPrintf(int channel, const char* format, va_list arguments)
{
    if (g_ConsolePrintfOverride != nullptr)
    {
        va_list copy;
        va_copy(copy, arguments);
        bool carryOn = g_ConsolePrintfOverride(channel, format, copy);
        va_end(copy);
        if (!carryOn)
            return;
    }
    vfprintf(stdout, format, arguments);
    fflush(stdout);
}

void SetLogEntryHook(LogEntryHook hook)
{
    g_LogEntryHook = hook;
}

void ClearLogEntryHook(LogEntryHook hook)
{
    if (g_LogEntryHook == hook)
        g_LogEntryHook = nullptr;
}

void SetConsolePrintfOverride(ConsolePrintfOverride override)
{
    g_ConsolePrintfOverride = override;
}

ConsolePrintfOverride GetConsolePrintfOverride()
{
    return g_ConsolePrintfOverride;
}
