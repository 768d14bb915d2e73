#pragma once
// The optional VR module: chooses the VR device from the build's enabled devices and the "vrmode"
// switch, creates it after the graphics device, initialises and activates it before the first
// scene, runs its frame update, and keeps GetVRInterface current (its only writer). Nothing of it
// exists until RegisterVRModule runs, so a player without VR keeps every VR path idle.
//
// Main thread only.

#include <string>
#include <vector>

class VRDevice;

extern const char* const kVRDeviceCreatedMessage;
extern const char* const kVRModeSwitch;

// Creates the module state and installs its callbacks and its player-loop hook at position 5.
// Run once, after the callback lists exist and before the graphics device is created.
void RegisterVRModule();
// Destroys the current device and the module state.
void UnregisterVRModule();

// Requests a search over the names at the next frame; the enable flag is applied after it.
void LoadVRDeviceByName(const std::vector<std::string>& names, bool enable);
void SetVREnabled(bool enable);
// The build's enabled devices with the "vrmode" switch's names in front; ["None"] when the build
// enables none.
std::vector<std::string> BuildVRDeviceCandidates();
void DestroyVRDevice();

// The module's moments, callable on their own (the callbacks call these).
void CreateVRDeviceAfterGraphics();
void LoadVRDevice();
void VRFrameUpdate();

// The current device, the name of the descriptor it was made from ("None" without one), and
// whether it was initialised (or "None" chosen by a search with initialisation).
VRDevice* GetCurrentVRDevice();
std::string GetLoadedVRDeviceName();
bool IsVRDeviceLoaded();
bool IsVRLoadPending();
