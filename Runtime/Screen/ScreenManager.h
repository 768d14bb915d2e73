#pragma once
// The screen manager: the one object through which the engine and the scripting bindings see the
// game's screen: its logical size, fullscreen state, offered resolutions, cursor visibility and
// lock, orientation flags, and a deferred resolution request that the player loop applies once per
// frame. This base holds the platform-neutral state and defaults; the Linux player makes exactly
// one subclass instance (the X11 one) and installs it here, so that until then there is none and
// callers skip the screen.
//
// Main thread only; the screen manager takes no lock.

#include <cstdint>
#include <vector>

// Pixels and Hz; the managed Resolution values scripts receive carry the same three fields.
struct Resolution
{
    int32_t width;
    int32_t height;
    int32_t refreshRate;
};
static_assert(sizeof(Resolution) == 12, "resolution records are three 32-bit words");

typedef std::vector<Resolution> ResolutionList;

// Cursor lock states (GetLockCursor / SetLockCursor).
enum CursorLockMode
{
    kCursorLockNone = 0,
    kCursorLockLocked = 1,
    kCursorLockConfined = 2,
};

// Bits of the allowed-orientation set.
enum
{
    kAutorotatePortrait = 1,
    kAutorotatePortraitUpsideDown = 2,
    kAutorotateLandscapeLeft = 4,
    kAutorotateLandscapeRight = 8,
};

class ScreenManager
{
public:
    ScreenManager();
    virtual ~ScreenManager() {}

    // --- Platform slots, in slot order; the base gives the defaults ---

    // Stores the request; nothing else happens until ApplyPendingResolution runs.
    virtual void RequestResolution(int width, int height, bool fullscreen, int preferredRefreshRate);
    // Applies a pending request (each missing value taken from the current state) through
    // SetResolutionImmediate, empties it and answers true; false when nothing was pending.
    virtual bool ApplyPendingResolution();
    // False: the base has no window to resize.
    virtual bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate);
    // The render hook calls it with each active display index before drawing that display.
    virtual void SelectRenderDisplay(int displayIndex);
    // The two arguments are not used (the binding passes 0).
    virtual ResolutionList GetResolutions(int, int) const;
    virtual Resolution GetResolutionOfDisplay() const;
    // {GetWidth, GetHeight, 0}.
    virtual Resolution GetCurrentResolution() const;
    virtual bool GetShowCursor() const;
    virtual void SetShowCursor(bool show);
    virtual int GetLockCursor() const;
    virtual void SetLockCursor(int mode);
    virtual bool GetUnusedFlag() const;
    virtual void SetUnusedFlag(bool value);
    // -1: never.
    virtual int GetSleepTimeout() const;
    virtual void SetSleepTimeout(int timeout);
    virtual bool GetHasFocus() const;
    virtual void SetHasFocus(bool focus);
    virtual bool GetCursorInsideWindow() const;
    // Stores the flag and re-applies the cursor wish: a locked cursor is hidden while inside.
    virtual void SetCursorInsideWindow(bool inside);
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // Requests the current resolution again (pending values kept), so that the next frame
    // rebuilds the back buffer with the current quality level's anti-aliasing and vertical sync.
    virtual void ReapplyResolution();
    virtual float GetDPI() const;
    virtual bool IsFullscreen() const;
    virtual bool IsStereoscopic() const;
    virtual bool IsDisplayActivated() const;
    virtual void RequestOrientation(int orientation);
    virtual int GetScreenOrientation() const;
    virtual void SetScreenOrientation(int orientation);
    // allow: adds the bits to the allowed set; else removes them.
    virtual void SetAllowedOrientation(uint32_t bits, bool allow);
    virtual void UnusedSlot32();

    // --- Services of the base ---

    void SetRequestedFullscreen(bool fullscreen);
    bool IsFullscreenRequested() const;
    // Nothing when already in that state, else SetResolutionImmediate at the current size.
    void SetFullscreenImmediate(bool fullscreen);
    // Run after every resolution change has been handed to the graphics device.
    void SetResolutionChangedCallback(void (*callback)());
    // false also shows the cursor.
    void SetAllowCursorHide(bool allow);
    // false also unlocks the cursor.
    void SetAllowCursorLock(bool allow);
    bool GetAllowCursorHide() const { return m_AllowCursorHide; }
    bool GetAllowCursorLock() const { return m_AllowCursorLock; }
    // The player settings' auto-rotation answers for settings orientations 0 to 3 (portrait,
    // upside down, landscape right, landscape left, as the settings number them).
    void ApplyAllowedOrientationsFromSettings(const bool autorotation[4]);
    // Settings values 0 to 3 (others ignored) as orientations.
    void SetOrientationFromSettingsValue(int value);
    void RequestOrientationFromSettingsValue(int value);
    uint32_t GetAllowedOrientations() const { return m_AllowedOrientations; }
    int GetRequestedOrientation() const { return m_RequestedOrientation; }

    // What ZanthEngine.Screen::set_fullScreen does: compares with the pending wish when one is set,
    // else with the current state, and only a difference becomes the pending fullscreen value.
    void SetFullScreenFromScript(bool fullscreen);

    // The deferred request; -1 for each value not requested.
    int GetPendingWidth() const { return m_PendingWidth; }
    int GetPendingHeight() const { return m_PendingHeight; }
    int GetPendingFullscreen() const { return m_PendingFullscreen; }
    int GetPendingRefreshRate() const { return m_PendingRefreshRate; }

    // Index of the entry nearest (sum of width and height differences; ties keep the earlier) to
    // width x height, its size in the outputs; -1 and 0 x 0 for an empty list.
    static int FindClosestResolution(const ResolutionList& list, int width, int height, int& outWidth,
                                     int& outHeight);

protected:
    void RunResolutionChangedCallback();
    // Width, height, fullscreen and refresh rate of the pending request, each filled from the
    // current state where it is not set.
    void FillRequestFromCurrentState(int& width, int& height, bool& fullscreen, int& refreshRate) const;

    // The deferred request (-1 = not requested; fullscreen 0/1).
    int32_t m_PendingWidth = -1;
    int32_t m_PendingHeight = -1;
    int32_t m_PendingFullscreen = -1;
    int32_t m_PendingRefreshRate = -1;
    void (*m_ResolutionChangedCallback)() = nullptr;

    // Cursor: the wish copy that SetCursorInsideWindow keeps unchanged, and the two permissions.
    bool m_CursorVisible = true;
    bool m_AllowCursorHide = true;
    bool m_AllowCursorLock = true;
    bool m_CursorInsideWindow = false;

    bool m_IsFullscreen = false;

    // Orientation, as scripts see it.
    uint32_t m_AllowedOrientations = 0;
    int32_t m_CurrentOrientation = 1;
    int32_t m_RequestedOrientation = 0;
};

// The samples a back buffer of width x height may use within the video memory budget, halving the
// requested count until it fits; 0 without multisampled back buffers, with an active VR device,
// or when the answer would be 1.
int GetAntiAliasingSamplesForMemory(int width, int height, int colorBytes, int resolveBytes, int depthBytes,
                                    int requestedSamples);
// The same over a given video memory size (MB) and multisample permission.
int GetAntiAliasingSamplesForMemory(float videoMemoryMB, bool multisampleAllowed, int width, int height, int colorBytes,
                                    int resolveBytes, int depthBytes, int requestedSamples);

// Null until the player shell installs its screen manager.
ScreenManager* GetScreenManager();
// The same pointer, for callers that may run before it exists.
ScreenManager* GetScreenManagerIfAny();
// Not owned; null removes it.
void SetScreenManager(ScreenManager* manager);
