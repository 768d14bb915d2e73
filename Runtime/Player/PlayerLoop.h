#pragma once
// PlayerLoop runs one frame of the game by calling the hook table's positions in their fixed order
// (Runtime/Modules/Hooks/PlayerLoopHooks.h): positions 1-31, 32, the fixed-step block 33-43 for as
// many fixed steps as the time manager says are due, then 44-98. It knows no module; the engine's
// default hooks are stored by RegisterDefaultPlayerLoopHooks at the end of engine initialisation.
//
// Main thread only.

// One frame. A call from inside a hook logs the recursion error and returns at once.
void PlayerLoop();

// Stores the engine's default hooks into their words (a module registering later for the same
// word replaces the default).
void RegisterDefaultPlayerLoopHooks();

// Position 48's call of the engine assembly's SendMouseEvents.DoSendMouseEvents with its one int (1:
// leave the cameras that render into textures out). An injection point: tests count the calls with a
// stand-in; null puts the managed call back.
void SetSendMouseEventsCall(void (*call)(int skipTextureCameras));

// The engine's playing flag as copied at the start of the current frame.
bool IsWorldPlayingThisFrame();
// Always true in the player; render-side hooks consult it.
bool IsRenderingEnabled();

// The present protocol: a frame rendered into the back buffer and not presented yet, and a
// present asked for at the end of the previous frame.
bool IsFrameBegun();
bool IsPresentPending();
// Both false again (tests: no frame runs after the engine's shutdown).
void ResetPresentState();

// Application.targetFrameRate: -1 (no target) until set.
int GetTargetFrameRate();
void SetTargetFrameRate(int framesPerSecond);

// The frame rate frame start paces to, or 0 when the swap interval paces the frame: vSyncCount
// non-zero within the device's maximum leaves it to the swap interval; a positive vSyncCount divides
// the refresh rate (60 when not positive); otherwise the target frame rate; anything not positive or
// above 1000 becomes 1000.
float ComputeFramePacingRate(int vSyncCount, int maxVSyncCount, float refreshRate, int targetFrameRate);
// The same over the current quality level, the device's capabilities, the screen and the target.
float GetFramePacingRate();
