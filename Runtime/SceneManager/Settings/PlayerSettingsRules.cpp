#include "Runtime/SceneManager/Settings/PlayerSettings.h"

#include "Runtime/Logging/Log.h"

#include <cmath>

const char* const kOrientationOutOfRangeMessage = "orientation out of range";
const char* const kOrientationOutOfRangeIgnoringMessage = "orientation out of range, ignoring";
const char* const kAllOrientationsDisabledMessage = "all orientations are disabled for auto-rotation. Enabling Portrait";
const char* const kMacCaptureDisplayDeprecatedMessage =
    "MacFullscreenMode.CaptureDisplay is deprecated and no longer supported. Will use "
    "MacFullscreenMode.FullscreenWindow instead.";

namespace
{
// A ratio matches a target when it lies strictly within this distance.
constexpr float kAspectRatioTolerance = 0.05f;

void LogPlayerSettingsMessage(const char* message, uint32_t mode)
{
    EmitLogMessage(message, 0, "", 0, mode, 0, 0, 0);
}

bool MatchesAspect(float ratio, float target)
{
    return std::fabs(ratio - target) < kAspectRatioTolerance;
}
}

bool PlayerSettings::GetAutorotation(int32_t orientation) const
{
    switch (orientation)
    {
    case kOrientationPortrait:
        return allowedAutorotateToPortrait;
    case kOrientationPortraitUpsideDown:
        return allowedAutorotateToPortraitUpsideDown;
    case kOrientationLandscapeRight:
        return allowedAutorotateToLandscapeRight;
    case kOrientationLandscapeLeft:
        return allowedAutorotateToLandscapeLeft;
    default:
        LogPlayerSettingsMessage(kOrientationOutOfRangeMessage, kLogModeError);
        return false;
    }
}

void PlayerSettings::SetAutorotation(int32_t orientation, bool allowed)
{
    switch (orientation)
    {
    case kOrientationPortrait:
        allowedAutorotateToPortrait = allowed;
        break;
    case kOrientationPortraitUpsideDown:
        allowedAutorotateToPortraitUpsideDown = allowed;
        break;
    case kOrientationLandscapeRight:
        allowedAutorotateToLandscapeRight = allowed;
        break;
    case kOrientationLandscapeLeft:
        allowedAutorotateToLandscapeLeft = allowed;
        break;
    default:
        LogPlayerSettingsMessage(kOrientationOutOfRangeIgnoringMessage, kLogModeError);
        break;
    }
    // Auto-rotation needs one orientation to rotate to.
    const bool noneAllowed = !allowedAutorotateToPortrait && !allowedAutorotateToPortraitUpsideDown &&
                             !allowedAutorotateToLandscapeRight && !allowedAutorotateToLandscapeLeft;
    if (noneAllowed && defaultScreenOrientation == kOrientationAutoRotation)
    {
        LogPlayerSettingsMessage(kAllOrientationsDisabledMessage, kLogModeError);
        allowedAutorotateToPortrait = true;
    }
}

bool PlayerSettings::IsAspectRatioSupported(int32_t width, int32_t height) const
{
    if (width == 0 || height == 0)
        return m_SupportedAspectRatios.others;
    const float ratio = static_cast<float>(width) / static_cast<float>(height);
    struct Target
    {
        float ratio;
        bool allowed;
    };
    const Target targets[] = {
        {4.0f / 3.0f, m_SupportedAspectRatios.ratio4x3},
        {1.25f, m_SupportedAspectRatios.ratio5x4},
        {1.6f, m_SupportedAspectRatios.ratio16x10},
        {16.0f / 9.0f, m_SupportedAspectRatios.ratio16x9},
    };
    bool matchedAny = false;
    for (const Target& target : targets)
    {
        if (!MatchesAspect(ratio, target.ratio))
            continue;
        if (target.allowed)
            return true;
        matchedAny = true;
    }
    return matchedAny ? false : m_SupportedAspectRatios.others;
}

int32_t PlayerSettings::GetStackTraceType(int32_t logType) const
{
    if (logType < 0 || logType >= kStackTraceTypeCount || static_cast<size_t>(logType) >= m_StackTraceTypes.size())
        return 0;
    return m_StackTraceTypes[logType];
}

void PlayerSettings::SetStackTraceType(int32_t logType, int32_t stackTraceType)
{
    if (logType < 0 || logType >= kStackTraceTypeCount)
        return;
    SetStackTraceLogType(logType, stackTraceType);
    RepairStackTraceTypes();
    m_StackTraceTypes[logType] = stackTraceType;
}

void PlayerSettings::SetMacFullscreenMode(int32_t mode)
{
    if (mode == 0)
    {
        LogPlayerSettingsMessage(kMacCaptureDisplayDeprecatedMessage, kLogModeWarning);
        macFullscreenMode = 1;
        return;
    }
    macFullscreenMode = mode;
}
