#include "Runtime/Networking/NetworkLog.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Utilities/LabelledString.h"

#include <cstdarg>
#include <cstdio>

namespace
{
// Most lines fit on the stack; a longer one (a ping program's output) takes a temporary string.
constexpr int kStackLineLength = 1024;

void EmitFormatted(uint32_t mode, const Object* context, const char* format, va_list arguments)
{
    char stackLine[kStackLineLength];
    va_list measure;
    va_copy(measure, arguments);
    const int length = vsnprintf(stackLine, sizeof(stackLine), format, measure);
    va_end(measure);
    if (length < 0)
        return;
    const int instanceID = context != nullptr ? context->GetInstanceID() : 0;
    if (length < kStackLineLength)
    {
        EmitLogMessage(stackLine, 0, "", 0, mode, instanceID, 0, 0);
        return;
    }
    TempLabelledString longLine(static_cast<size_t>(length) + 1, '\0');
    vsnprintf(longLine.data(), longLine.size(), format, arguments);
    longLine.resize(static_cast<size_t>(length));
    EmitLogMessage(longLine.c_str(), 0, "", 0, mode, instanceID, 0, 0);
}
} // namespace

int GetNetworkDebugLevel()
{
    const NetworkManager* manager = GetNetworkManagerIfExists();
    return manager != nullptr ? manager->GetDebugLevel() : 0;
}

void NetworkError(const Object* context, const char* format, ...)
{
    if (GetNetworkDebugLevel() < 0)
        return;
    va_list arguments;
    va_start(arguments, format);
    EmitFormatted(kLogModeError, context, format, arguments);
    va_end(arguments);
}

void NetworkInfo(const Object* context, const char* format, ...)
{
    if (!IsNetworkInfoLogged())
        return;
    va_list arguments;
    va_start(arguments, format);
    EmitFormatted(kLogModeLog, context, format, arguments);
    va_end(arguments);
}

void NetworkLogFull(const Object* context, const char* format, ...)
{
    if (!IsNetworkFullLogged())
        return;
    va_list arguments;
    va_start(arguments, format);
    EmitFormatted(kLogModeLog, context, format, arguments);
    va_end(arguments);
}

void LogNetworkErrorAlways(const Object* context, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    EmitFormatted(kLogModeError, context, format, arguments);
    va_end(arguments);
}

void LogNetworkMessageAlways(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    EmitFormatted(kLogModeLog, nullptr, format, arguments);
    va_end(arguments);
}
