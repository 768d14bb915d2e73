#pragma once
// The splash screen shown before the first scene: a timed sequence of the project's logos (and the
// engine's) over a background colour or image, as the player settings describe it, drawn straight
// through the graphics device and presented by itself. The main loop begins it at start-up, draws a
// frame per pass while the logos run and starts the first scene once they have ended; scripts draw
// the last fade-out over the scene through the SplashScreen bindings.
//
// States: 0 not started, 1 showing logos, 2 fading out, 3 finished. Every time is the player's
// clock in seconds. Main thread only.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

class Sprite;
class Texture2D;

enum SplashScreenState
{
    kSplashNotStarted = 0,
    kSplashShowingLogos = 1,
    kSplashFadingOut = 2,
    kSplashFinished = 3,
};

bool IsSplashScreenEnabled();
void BeginSplashScreen();
// Draws and presents one splash frame, clearing to the background colour first when asked.
void DrawSplashScreen(bool clearBackground);
// The logos are over (fading out or finished); the state is not advanced.
bool HasSplashLogosEnded();
bool IsSplashScreenFinished();
void FadeOutSplashScreen();
void SetSplashScreenPaused(bool pause);

// The background's tint: white over an image; else the background colour, pushed away from the
// logo's colour by the overlay opacity (towards opaque black under the white logo style 1,
// towards opaque white under the others).
ColorRGBA GetSplashBackgroundColor();
// The background image for the screen (the portrait one on a screen taller than wide, when it
// resolves) and its texture rectangle, before the zoom.
Texture2D* GetSplashBackgroundTexture(const Rectf& screen);
Rectf GetSplashBackgroundUVs(const Rectf& screen);

// What a frame of the sequence shows, for the drawing and its tests.
struct SplashScreenStatus
{
    int state;
    double phaseDuration;
    float totalDuration;
    bool engineLogoBelow;
    int logoIndex;
    // The current logo's texture (null for a blank phase or none).
    const void* currentTexture;
};
SplashScreenStatus GetSplashScreenStatus();
// Back to not started, the settings not yet read.
void ResetSplashScreen();

// The clock and the engine logo's lookup (by default the player's clock and the built-in sprite
// "ZanthSplash-cube.png"); null restores the default.
void SetSplashScreenClock(double (*clock)());
void SetSplashEngineLogoLookup(Sprite* (*lookup)());
