#include "Runtime/Transport/TransportLogging.h"

#include "Runtime/Logging/Core/LogCore.h"

#include <cstdarg>
#include <cstdio>

namespace
{
void EmitTransportEntry(uint32_t mode, const char* format, va_list arguments)
{
    // The longest entry holds a host address text (at most 1024 bytes) and a few numbers.
    char message[1280];
    vsnprintf(message, sizeof(message), format, arguments);
    EmitLogMessage(message, 0, "", 0, mode, 0, 0, 0);
}
} // namespace

void LogTransportError(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    EmitTransportEntry(kLogModeError, format, arguments);
    va_end(arguments);
}

void LogTransportWarning(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    EmitTransportEntry(kLogModeWarning, format, arguments);
    va_end(arguments);
}

void LogTransportMessage(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    EmitTransportEntry(kLogModeLog, format, arguments);
    va_end(arguments);
}
