#pragma once
// The screen manager: the player window's resolution, fullscreen state and back buffer. This is the
// interface the engine reaches it through; the player shell makes the X11 one when it opens its
// window and installs it, so that until then there is none and callers skip the screen.
//
// Main thread only.

// A display mode: pixels and the refresh rate in hertz (0 when unknown).
struct Resolution
{
    int width;
    int height;
    int refreshRate;
};

class ScreenManager
{
public:
    virtual ~ScreenManager() {}

    // Requests the resolution again (width, height, fullscreen and refresh rate, each from the
    // pending request when one is set, else from the current state), which recreates the back
    // buffer with the current quality level's anti-aliasing and vertical sync.
    virtual void ReapplyResolution() = 0;

    // What the player loop asks each frame. A screen without a window keeps these answers.
    virtual Resolution GetCurrentResolution() const { return Resolution{0, 0, 0}; }
    // Applies a resolution requested during the frame; true when one was applied (the frame's
    // present then waits for the next frame's end).
    virtual bool ApplyPendingResolution() { return false; }
    // Makes display i the one the following draws go to.
    virtual void SelectRenderDisplay(int displayIndex) { (void)displayIndex; }
    virtual bool IsStereoscopic() const { return false; }
};

// Null until the player shell installs its screen manager.
ScreenManager* GetScreenManager();
// Not owned; null removes it.
void SetScreenManager(ScreenManager* manager);
