#include "Runtime/Audio/Core/Sound/SoundMessages.h"

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <string>

namespace
{
// The log entry of a failed kit call carries this line, whatever the call's own.
constexpr int kKitCheckEntryLine = 16;
} // namespace

SoundKit::Result LogSoundKitFailure(SoundKit::Result result, const char* path, int line, const char* call)
{
    if (result == SoundKit::kOK)
        return result;
    const std::string message =
        FormatString(SoundMessages::kErrorExecuting, path, line, call, SoundKit::ErrorString(result));
    EmitLogMessage(message.c_str(), 0, "", kKitCheckEntryLine, kLogModeError, 0, 0, 0);
    return result;
}

void LogSoundError(const char* message, int32_t contextInstanceID)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, contextInstanceID, 0, 0);
}

void LogSoundWarning(const char* message, int32_t contextInstanceID)
{
    EmitLogMessage(message, 0, "", 0, kLogModeWarning, contextInstanceID, 0, 0);
}
