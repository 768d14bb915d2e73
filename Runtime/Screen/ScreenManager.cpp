#include "Runtime/Screen/ScreenManager.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <climits>
#include <cstdlib>

namespace
{
constinit ScreenManager* g_ScreenManager = nullptr;

// Settings orientations 0 to 3 as allowed-orientation bits and as script orientations.
constexpr uint32_t kSettingsOrientationBits[4] = {kAutorotatePortrait, kAutorotatePortraitUpsideDown,
                                                  kAutorotateLandscapeRight, kAutorotateLandscapeLeft};
constexpr int kSettingsOrientationValues[4] = {1, 2, 4, 3};
} // namespace

ScreenManager::ScreenManager() = default;

void ScreenManager::RequestResolution(int width, int height, bool fullscreen, int preferredRefreshRate)
{
    m_PendingWidth = width;
    m_PendingHeight = height;
    m_PendingFullscreen = fullscreen ? 1 : 0;
    m_PendingRefreshRate = preferredRefreshRate;
}

bool ScreenManager::ApplyPendingResolution()
{
    if (m_PendingWidth == -1 && m_PendingHeight == -1 && m_PendingFullscreen == -1 && m_PendingRefreshRate == -1)
        return false;
    int width, height, refreshRate;
    bool fullscreen;
    FillRequestFromCurrentState(width, height, fullscreen, refreshRate);
    SetResolutionImmediate(width, height, fullscreen, refreshRate);
    m_PendingWidth = m_PendingHeight = m_PendingFullscreen = m_PendingRefreshRate = -1;
    return true;
}

bool ScreenManager::SetResolutionImmediate(int, int, bool, int)
{
    return false;
}

void ScreenManager::SelectRenderDisplay(int) {}

ResolutionList ScreenManager::GetResolutions(int, int) const
{
    return ResolutionList();
}

Resolution ScreenManager::GetResolutionOfDisplay() const
{
    return GetCurrentResolution();
}

Resolution ScreenManager::GetCurrentResolution() const
{
    return Resolution{GetWidth(), GetHeight(), 0};
}

bool ScreenManager::GetShowCursor() const
{
    return true;
}

void ScreenManager::SetShowCursor(bool) {}

int ScreenManager::GetLockCursor() const
{
    return kCursorLockNone;
}

void ScreenManager::SetLockCursor(int) {}

bool ScreenManager::GetUnusedFlag() const
{
    return true;
}

void ScreenManager::SetUnusedFlag(bool) {}

int ScreenManager::GetSleepTimeout() const
{
    return -1;
}

void ScreenManager::SetSleepTimeout(int) {}

bool ScreenManager::GetHasFocus() const
{
    return true;
}

void ScreenManager::SetHasFocus(bool) {}

bool ScreenManager::GetCursorInsideWindow() const
{
    return m_CursorInsideWindow;
}

void ScreenManager::SetCursorInsideWindow(bool inside)
{
    m_CursorInsideWindow = inside;
    // Re-applying the wish may rewrite it (a locked cursor is hidden); the game's wish stays.
    const bool wish = m_CursorVisible;
    SetShowCursor(GetShowCursor() && GetLockCursor() != kCursorLockLocked);
    m_CursorVisible = wish;
}

void ScreenManager::ReapplyResolution()
{
    int width, height, refreshRate;
    bool fullscreen;
    FillRequestFromCurrentState(width, height, fullscreen, refreshRate);
    RequestResolution(width, height, fullscreen, refreshRate);
}

float ScreenManager::GetDPI() const
{
    return 0.0f;
}

bool ScreenManager::IsFullscreen() const
{
    return m_IsFullscreen;
}

bool ScreenManager::IsStereoscopic() const
{
    return false;
}

bool ScreenManager::IsDisplayActivated() const
{
    return false;
}

void ScreenManager::RequestOrientation(int orientation)
{
    m_RequestedOrientation = orientation;
}

int ScreenManager::GetScreenOrientation() const
{
    return m_CurrentOrientation;
}

void ScreenManager::SetScreenOrientation(int orientation)
{
    m_CurrentOrientation = orientation;
}

void ScreenManager::SetAllowedOrientation(uint32_t bits, bool allow)
{
    if (allow)
        m_AllowedOrientations |= bits;
    else
        m_AllowedOrientations &= ~bits;
}

void ScreenManager::UnusedSlot32() {}

void ScreenManager::SetRequestedFullscreen(bool fullscreen)
{
    m_PendingFullscreen = fullscreen ? 1 : 0;
}

bool ScreenManager::IsFullscreenRequested() const
{
    return m_PendingFullscreen == 1;
}

void ScreenManager::SetFullscreenImmediate(bool fullscreen)
{
    if (IsFullscreen() == fullscreen)
        return;
    SetResolutionImmediate(GetWidth(), GetHeight(), fullscreen, GetCurrentResolution().refreshRate);
}

void ScreenManager::SetResolutionChangedCallback(void (*callback)())
{
    m_ResolutionChangedCallback = callback;
}

void ScreenManager::SetAllowCursorHide(bool allow)
{
    m_AllowCursorHide = allow;
    if (!allow)
        SetShowCursor(true);
}

void ScreenManager::SetAllowCursorLock(bool allow)
{
    m_AllowCursorLock = allow;
    if (!allow)
        SetLockCursor(kCursorLockNone);
}

void ScreenManager::ApplyAllowedOrientationsFromSettings(const bool autorotation[4])
{
    for (int orientation = 0; orientation < 4; ++orientation)
        SetAllowedOrientation(kSettingsOrientationBits[orientation], autorotation[orientation]);
}

void ScreenManager::SetOrientationFromSettingsValue(int value)
{
    if (value >= 0 && value < 4)
        SetScreenOrientation(kSettingsOrientationValues[value]);
}

void ScreenManager::RequestOrientationFromSettingsValue(int value)
{
    if (value >= 0 && value < 4)
        RequestOrientation(kSettingsOrientationValues[value]);
}

void ScreenManager::SetFullScreenFromScript(bool fullscreen)
{
    const bool current = m_PendingFullscreen == -1 ? IsFullscreen() : m_PendingFullscreen == 1;
    if (current != fullscreen)
        SetRequestedFullscreen(fullscreen);
}

int ScreenManager::FindClosestResolution(const ResolutionList& list, int width, int height, int& outWidth,
                                         int& outHeight)
{
    outWidth = 0;
    outHeight = 0;
    if (list.empty())
        return -1;
    int best = -1;
    int bestDistance = INT_MAX;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const int distance = abs(width - list[i].width) + abs(height - list[i].height);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    if (best < 0)
        return -1;
    outWidth = list[best].width;
    outHeight = list[best].height;
    return best;
}

void ScreenManager::RunResolutionChangedCallback()
{
    if (m_ResolutionChangedCallback != nullptr)
        m_ResolutionChangedCallback();
}

void ScreenManager::FillRequestFromCurrentState(int& width, int& height, bool& fullscreen, int& refreshRate) const
{
    refreshRate = m_PendingRefreshRate != -1 ? m_PendingRefreshRate : GetCurrentResolution().refreshRate;
    fullscreen = m_PendingFullscreen != -1 ? m_PendingFullscreen == 1 : IsFullscreen();
    height = m_PendingHeight != -1 ? m_PendingHeight : GetHeight();
    width = m_PendingWidth != -1 ? m_PendingWidth : GetWidth();
}

int GetAntiAliasingSamplesForMemory(int width, int height, int colorBytes, int resolveBytes, int depthBytes,
                                    int requestedSamples)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (caps == nullptr)
        return 0;
    VRDeviceInterface* vr = GetVRInterface();
    if (vr != nullptr && vr->IsDeviceActive())
        return 0;
    return GetAntiAliasingSamplesForMemory(caps->videoMemoryMB, caps->hasMultiSample, width, height, colorBytes,
                                           resolveBytes, depthBytes, requestedSamples);
}

int GetAntiAliasingSamplesForMemory(float videoMemoryMB, bool multisampleAllowed, int width, int height, int colorBytes,
                                    int resolveBytes, int depthBytes, int requestedSamples)
{
    if (!multisampleAllowed)
        return 0;
    const int64_t memoryKB = static_cast<int64_t>(1024.0 * static_cast<double>(videoMemoryMB));
    int64_t budget = memoryKB - 16384;
    if (budget > 262144)
        budget = 262144;
    const int64_t half = static_cast<int64_t>(static_cast<double>(memoryKB) * 0.5);
    if (half < budget)
        budget = half;

    // 64-bit products: a large window times many samples exceeds 32 bits.
    int samples = requestedSamples;
    for (;;)
    {
        const int64_t perPixel = resolveBytes + static_cast<int64_t>(colorBytes + depthBytes) * (samples > 1 ? samples : 1);
        const int64_t need = static_cast<int64_t>(width) * height * perPixel / 1024;
        if (need < budget)
            break;
        samples /= 2;
        if (samples <= 1)
            break;
    }
    return samples == 1 ? 0 : samples;
}

ScreenManager* GetScreenManager()
{
    return g_ScreenManager;
}

ScreenManager* GetScreenManagerIfAny()
{
    return g_ScreenManager;
}

void SetScreenManager(ScreenManager* manager)
{
    g_ScreenManager = manager;
}
