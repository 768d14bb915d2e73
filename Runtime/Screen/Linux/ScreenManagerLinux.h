#pragma once
// The Linux player's one screen manager: it owns the X11 connection and the game window, chooses
// the GLX framebuffer configuration and multisample count, turns a requested resolution into a real
// window (windowed, fullscreen at the desktop size, or fullscreen at a smaller logical size drawn
// into an offscreen "downscaled viewport"), keeps the player preferences for size and fullscreen,
// offers the resolution list, and shows, hides, locks and confines the cursor with X11.
//
// Main thread only. GLX and device work is bracketed by the device's thread hand-over.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/Objects/GLRenderSurface.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Screen/ScreenManager.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

struct GLContext;
struct QualitySetting;

class ScreenManagerLinux : public ScreenManager
{
public:
    ScreenManagerLinux();
    ~ScreenManagerLinux() override;

    // Opens the display, chooses the configuration, creates the window (hidden in batch mode) and
    // builds the resolution list. -1 x -1 fullscreen is the desktop size; quality -1 the current
    // level; a negative monitor no monitor. False (logged) without a display or a visual.
    bool Initialize(bool batchmode, int width, int height, bool fullscreen, int qualityLevel, int monitorIndex,
                    bool popupWindow);
    // The same on a connection already open, which the screen manager owns from now on.
    bool InitializeOnDisplay(Display* display, bool batchmode, int width, int height, bool fullscreen,
                             int qualityLevel, int monitorIndex, bool popupWindow);
    // 640 x 480, no window: batch mode and "nographics".
    bool InitializeWithoutGraphics();

    bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate) override;
    ResolutionList GetResolutions(int, int) const override;
    // The desktop mode.
    Resolution GetCurrentResolution() const override;
    bool GetShowCursor() const override;
    void SetShowCursor(bool visible) override;
    int GetLockCursor() const override;
    void SetLockCursor(int mode) override;
    int GetWidth() const override;
    int GetHeight() const override;
    bool IsStereoscopic() const override;
    bool IsDisplayActivated() const override;
    virtual void ReleaseDownscaleResources();

    // From the window's configure events; calls with a serial older than the last accepted one are
    // ignored.
    void WindowSizeChanged(int width, int height, unsigned long serial);
    // The OpenGL device's present calls it before the swap, on the device's thread: while the
    // downscaled viewport exists, its whole image is scaled onto the whole window (through the
    // resolve target when multisampled) and then cleared to black, depth 0 and stencil 0.
    void PresentDownscaledViewport();
    // Fullscreen at display 0's size, once.
    bool ActivateMainDisplay();

    // Window position <-> logical position.
    Vector2f WindowToScreenPoint(Vector2f point) const;
    Vector2f ScreenToWindowPoint(Vector2f point) const;
    void WarpCursorToCenter();
    Display* GetXDisplay() const;
    Window GetXWindow() const;
    void SetXDisplay(Display* display);
    void SetXWindow(Window window);
    void SetSwapInterval(GLContext* context, int count);

    // The offered sizes for a desktop of maxWidth x maxHeight (from the fixed table, filtered by the
    // project's aspect ratios when player settings exist).
    static ResolutionList BuildResolutionList(int maxWidth, int maxHeight);
    const Resolution& GetDesktopMode() const { return m_DesktopMode; }
    int GetRealWidth() const { return m_RealWidth; }
    int GetRealHeight() const { return m_RealHeight; }
    bool IsUsingNativeDesktopSize() const { return m_UsingNativeDesktopSize; }
    bool HasDownscaledViewport() const { return m_OffscreenColor != nullptr; }
    bool IsCursorShown() const { return m_CursorShown; }
    bool GetCursorApplied() const { return m_CursorApplied; }
    unsigned long GetLastSizeSerial() const { return m_LastSizeSerial; }
    // Kept for completeness; nothing in the player calls them.
    bool SetFullscreenMode();
    bool SnapToListedResolution(int& width, int& height, int a, int b);
    void SetWindowFullscreenState(bool fullscreen);
    void SetPointerGrab(bool grab);
    bool GetPointerGrab() const { return m_PointerGrabbed; }
    void RecreateWindow(int width, int height, int samples, bool fullscreen, bool singleSample);

private:
    void CreatePlayerWindow(bool hidden, int width, int height, bool fullscreen);
    void QueryDesktopMode();
    void FinishResolutionChange(GLContext* context);
    GLContext* RecreateContextForWindow(Window oldWindow);
    void ApplyResolutionToDevice(int width, int height, bool fullscreen, GLContext* context);
    void RestoreBackBuffer();
    void SetupDownscaledViewport(int width, int height);
    // Deletes the resolve renderbuffer with its framebuffers and zeroes the record.
    void ReleaseResolveTarget();
    void ApplyCursorShown(bool shown);
    void ChooseConfig(int samples);
    const QualitySetting* StoredQualityLevel() const;

    // The game window and its connection.
    struct WindowRecord
    {
        Window window;
        Display* display;
    };
    WindowRecord* m_WindowRecord;

    // Cursor: the game's wish, the lock, and what the X window shows.
    bool m_CursorVisibleWish = true;
    int32_t m_LockMode = kCursorLockNone;
    bool m_CursorShown = true;
    Cursor m_SavedXCursor = 0;
    // A software cursor's texture (by instance id) and hotspot, made the window's when shown again.
    int32_t m_SavedCursorTexture = 0;
    Vector2f m_SavedCursorHotspot = Vector2f(0.0f, 0.0f);
    bool m_CursorApplied = true;
    bool m_PointerGrabbed = false;

    Resolution m_DesktopMode = {0, 0, 0};
    ResolutionList m_Resolutions;
    // The size the game sees and the size of the X window.
    int32_t m_LogicalWidth = 0;
    int32_t m_LogicalHeight = 0;
    int32_t m_RealWidth = 0;
    int32_t m_RealHeight = 0;
    int32_t m_WindowX = 0;
    int32_t m_WindowY = 0;
    bool m_PopupWindow = false;
    bool m_UsingNativeDesktopSize = false;
    // The quality level record the antialiasing and vertical sync counts come from.
    int32_t m_QualityLevel = -1;
    XVisualInfo* m_Visual = nullptr;

    // The downscaled viewport's targets and the real back buffer they stand in for.
    RenderSurfaceHandle m_OffscreenColor = nullptr;
    RenderSurfaceHandle m_OffscreenDepth = nullptr;
    RenderSurfaceBase* m_SavedBackBufferColor = nullptr;
    RenderSurfaceBase* m_SavedBackBufferDepth = nullptr;
    // The single-sample copy a multisampled offscreen image resolves into before it is scaled up
    // (renderbuffer 0 while there is none), its reference count and its format row.
    GLRenderSurface m_ResolveTarget = {};
    int32_t m_ResolveCount = 0;
    GLFormatIndex m_ResolveFormat = 0;

    bool m_Stereo = false;
    bool m_DisplayActivated = false;
    unsigned long m_LastSizeSerial = 0;
};

// The player settings' auto-rotation flags as the screen's allowed orientations (nothing without
// player settings).
void ApplyAllowedOrientationsFromPlayerSettings(ScreenManager& screen);

// Creates the process's screen manager (a ScreenManagerLinux) and installs it; engine start-up.
void InitScreenManager();
// Destroys and uninstalls it; engine clean-up.
void ReleaseScreenManager();
// The installed Linux screen manager, null before InitScreenManager.
ScreenManagerLinux* GetScreenManagerLinux();

// The input layer re-selects its events on the window after every resolution change; it installs
// the function (null: nothing).
void SetXInputReinitializer(void (*reinitialize)());
// Whether the input manager exists and lets the screen manager close its window at destruction
// (null query: it does not exist, and the display stays open).
void SetInputManagerWindowQuery(bool (*inputManagerAllowsWindowClose)());
