#pragma once
// Joystick numbers for devices that are not Linux joysticks but should look like joysticks to the
// game (controllers of the VR layer). A device registers under its name and gets a number after
// every physical joystick; its owner writes the device's buttons and axes under that number and
// reports each frame whether it is connected. Entries are never removed.
//
// Main thread only.

#include <string>
#include <vector>

class VirtualJoystickRegistry
{
public:
    struct Entry
    {
        std::string name;
        bool connected;
    };

    // The index (joystick number - 1) of the name: its place among the registered devices plus the
    // number of physical joysticks. -1 for a null name, and for an unknown one unless added.
    int GetIndex(const char* name, bool addIfMissing);
    // At most once a second: the physical names as the joystick table lists them now.
    void RefreshPhysicalNames();

    double lastPhysicalRefresh = -2.0;
    std::vector<std::string> physicalNames;
    std::vector<Entry> virtualJoysticks;
};

// The process's registry: made by the runtime initialisation, gone after its clean-up (null then).
VirtualJoystickRegistry* GetVirtualJoystickRegistry();

int FindVirtualJoystick(const char* name);
int FindOrAddVirtualJoystick(const char* name);
// Every entry with exactly that name; an unknown name changes nothing.
void SetVirtualJoystickConnected(const char* name, bool connected);
// One per entry in registration order: its name when connected, else the empty string.
void GetVirtualJoystickNames(std::vector<std::string>& names);

// Seconds for the refresh rule; null puts the player clock back. Tests set their own.
void SetVirtualJoystickClock(double (*clock)());
