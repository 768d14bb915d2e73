#pragma once
// The joystick table of the Linux player: which pads exist, under which number (from 1), and
// their latest axis and button state. Start-up discovery probes the joystick nodes by name (or
// asks libudev, when it loads); every pass reads the open devices. The input layer copies the
// table into the InputManager after each pass (PollJoysticks, Runtime/Input/X11Input.cpp), so
// this library needs nothing above the device readers.
//
// Main thread only.

#include "Runtime/Platform/Linux/Joysticks/JoystickDevice.h"

#include <map>
#include <string>
#include <vector>

struct JoystickTable
{
    // Numbers run from 1 to the map's size.
    std::map<int, JoystickDevice> joystickDevices;
    // Joystick nodes plugged in that wait for their event node, by physical path.
    std::map<std::string, JoystickDevice> pendingJsDevices;
    // Joystick nodes claimed by a game-controller mapping at start-up without libudev.
    std::vector<std::string> configuredJsNodes;
    // Mapping lines in force: the environment's first, then the built-in table.
    std::vector<std::string> controllerConfigs;
};

// Made on first use; lives until exit.
JoystickTable& GetJoystickTable();
// The record of a number; a missing one is made empty and inactive (fd -1).
JoystickDevice& JoystickAt(int number);

// Start-up discovery; running it again closes every device and rebuilds the table.
void InitJoystickTable();
// Hot-plug (with libudev) and draining every active device into its record.
void PollJoystickDevices();

// Names of joysticks 1 ... size, inactive ones included (the list is emptied first).
void GetJoystickNames(std::vector<std::string>& names);
// Whether the first joystick (by number) named so was opened through a game-controller mapping.
bool IsJoystickPreconfigured(const char* name);
std::string GetJoystickAxisDisplayName(int joystick, int axis);

// Tests point "/dev/input" lookups of the sysfs side ("/sys/class/input/...") at a folder of their
// own; device nodes are still named "/dev/input/..." (the device seam opens them). Empty or null
// puts the real root back.
void SetJoystickSysfsRoot(const char* root);

struct UdevFunctions;
struct udev_device;

// Called for each udev joystick device whose node name begins with the prefix.
typedef void (*UdevJoystickCallback)(udev_device* device, const char* node, int& counter, const std::string& configuration);
// False when libudev is not in use or its context cannot be made (then nothing is enumerated).
bool EnumerateUdevJoysticks(const char* prefix, UdevJoystickCallback callback, int& counter, const std::string& configuration);
// The device's sysfs path with "/device" appended, links resolved; empty when that fails.
std::string GetUdevDevicePath(udev_device* device);
// An empty inactive record named by the node, with the physical path and the GUID of bus 0, the
// device's (or its nearest ancestor's) "idVendor" and "idProduct", version 0.
JoystickDevice MakeUdevJoystickDevice(udev_device* device, const char* node);
// Discovery of a plain joystick node (skipped when an active pad shares its physical device).
void AddUdevJsJoystick(udev_device* device, const char* node, int& counter, const std::string& configuration);
// Opens an event node through the mapping line when the node's GUID is the line's.
void AddConfiguredUdevDevice(udev_device* device, const char* node, int& counter, const std::string& configuration);

enum JoystickUdevSource
{
    kJoystickUdevSystem, // the player: libudev when it loads
    kJoystickUdevNone, // discovery by node names, no hot-plug
    kJoystickUdevGiven, // a stand-in table (tests)
};
// Also forgets the udev context and monitor, so the next discovery starts afresh.
void SetJoystickUdevSource(JoystickUdevSource source, const UdevFunctions* functions = nullptr);
