#pragma once
// The screen manager: the player window's resolution, fullscreen state and back buffer. This is the
// interface the engine reaches it through; the player shell makes the X11 one when it opens its
// window and installs it, so that until then there is none and callers skip the screen.
//
// Main thread only.

class ScreenManager
{
public:
    virtual ~ScreenManager() {}

    // Requests the resolution again (width, height, fullscreen and refresh rate, each from the
    // pending request when one is set, else from the current state), which recreates the back
    // buffer with the current quality level's anti-aliasing and vertical sync.
    virtual void ReapplyResolution() = 0;
};

// Null until the player shell installs its screen manager.
ScreenManager* GetScreenManager();
// Not owned; null removes it.
void SetScreenManager(ScreenManager* manager);
