#include "Runtime/Graphics/Image/ImageMessages.h"

#include "Runtime/Logging/Core/LogCore.h"

void LogImageError(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

void LogImageWarning(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeWarning, 0, 0, 0);
}
