#pragma once
// The stages the process entry runs in order: the engine start-up without graphics (stage 1) and
// with graphics (stage 2), the first scene and its pause and focus messages; and the player-wide
// state that scripts, the window and the VR module reach: the three-valued pause state, focus,
// run-in-background and the quit handshake with the shutdown order. Main thread.

#include <string>

class AsyncOperation;

enum PlayerPauseState
{
    kPlayerRunning = 0,
    kPlayerPauseRequested = 1,
    kPlayerPaused = 2,
};

// Stage 1: the data folder becomes the file system's current folder, the persistent manager and
// the default resource paths are made, the engine starts, the data archive is mounted, the first
// global managers are loaded and the engineStarted callbacks run. False (after its message) when
// the engine or the managers fail.
bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& resourceBaseFolder);
// Stage 2: the graphics device, the minimum requirements, the remaining managers and the preload
// data, then the playerGraphicsStarted callbacks.
bool PlayerInitEngineGraphics(bool batchMode);
// The two name-to-file remappings of the built-in resources.
void RegisterDefaultResourcePaths(const std::string& resourceBaseFolder);

// An empty active scene, the beforeFirstScene callbacks, then scene 0, loaded when it returns;
// unless the VR device shows its splash, which then loads the scene itself.
void StartFirstScene();
// Scene 0 of the build ("level0" with "sharedassets0.assets"): synchronously when async is false
// (null result), else queued in the background, the operation returned with one reference for the
// caller. Null, loading nothing, without scenes.
AsyncOperation* LoadFirstScene(bool async);
void SendStartupPauseAndFocus();
// The stored resolution (the player settings' defaults without one; the desktop size for a native
// fullscreen start without stored sizes) to the screen manager, then the cursor shown; the
// screen manager's answer (false without one).
bool ApplyScreenPreferences();

int GetPlayerPauseState();
// Stores the state without any side effect.
void SetPlayerPauseState(int state);
// Pause transitions with the audio, time, cursor, callbacks and OnApplicationPause.
void SetPlayerPause(int state, bool sendMessages);
// OnApplicationFocus; false while BuildSettings is not loaded.
bool SetPlayerFocus(bool focused);
bool GetRunInBackground();
void SetRunInBackground(bool runInBackground);

// OnApplicationQuit to every game object; false when a script cancelled (unless forced), else
// the services that must stop first are stopped and every scene unloaded.
bool PrepareQuit(bool force);
// The handshake, then the shutdown in order; false (pause state back to running) when cancelled.
bool PlayerCleanup(bool force);

// The InputManager's quit request that Application.Quit sets and Application.CancelQuit clears
// (both flags); nothing without an InputManager.
bool IsQuitRequested();
void RequestQuit();
void CancelQuit();

// While the start is watched, a thread the platform refuses to create, or a fatal error of the
// scripting runtime, ends the process with exit status kPlayerStartFailedExitCode after the line
// that names it: a start that cannot have the memory or the threads it asks for would otherwise
// wait for them for good, or crash further on. Past the start a refused thread is only logged, and
// a fatal runtime error aborts with the crash report. Begin before the runtime loads; ending is
// idempotent.
constexpr int kPlayerStartFailedExitCode = 1;
void BeginPlayerStartWatch();
void EndPlayerStartWatch();

// 0.01 s; the loading thread's waits.
void SleepBriefly();
// Set once when the environment variable "ZANTH_GIVE_CHANCE_TO_ATTACH_DEBUGGER" exists.
void ReadDebuggerAttachSwitch();
