#include "Runtime/Player/Screenshots.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/FileUtilities.h"

#include <algorithm>

namespace
{
// Null while nothing is pending.
constinit std::string* g_ScreenshotPath = nullptr;
constinit int g_ScreenshotSuperSize = 0;
}

void RequestScreenshot(const std::string& path, int superSize)
{
    ClearScreenshotRequest();
    g_ScreenshotPath = ZANTH_NEW(std::string, kMemUtility)(ResolveAbsolutePath(path));
    g_ScreenshotSuperSize = std::clamp(superSize, 0, kMaxScreenshotSuperSize);
}

bool IsScreenshotRequested()
{
    return g_ScreenshotPath != nullptr;
}

std::string GetRequestedScreenshotPath()
{
    return g_ScreenshotPath != nullptr ? *g_ScreenshotPath : std::string();
}

int GetRequestedScreenshotSuperSize()
{
    return g_ScreenshotSuperSize;
}

void ClearScreenshotRequest()
{
    if (g_ScreenshotPath != nullptr)
        ZANTH_DELETE(g_ScreenshotPath, kMemUtility);
    g_ScreenshotPath = nullptr;
    g_ScreenshotSuperSize = 0;
}
