#pragma once
// Joysticks of the Linux player. The input layer keeps a table of JoystickDevice records and
// decides which device files to open: joystick interface files through OpenJoystickDevice, and
// the event devices of pads that have a game-controller mapping through OpenEventDeviceWithMapping
// (EventDeviceMapping.h). Both kinds drain their pending events into the record's axis and button
// state, which the input layer reads. Diagnostics go to the console and never stop the player.
//
// Main thread only (the input pump of the main loop).

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

enum
{
    kMaxJoystickAxes = 28,
    kMaxJoystickButtons = 20,
};

// One entry of a device's mapping: where an input of the device goes and how its value is scaled.
// Kinds are character codes: 'a' axis, 'b' button, 'h' hat.
struct ControllerMappingRecord
{
    int32_t inputIndex;
    // Hats only: 1 up, 2 right, 4 down, 8 left; else 0.
    int32_t hatMask;
    int32_t inputKind;
    int32_t outputIndex;
    // 'a' writes the axes, 'b' the buttons.
    int32_t outputKind;
    // Scale and offset are valid: mapped = raw * scale + offset.
    bool calibrated;
    float scale;
    float offset;
};

struct JoystickDevice
{
    // The input layer's own fields: the joystick number (from 1) and whether the device is open
    // and read each pass.
    int32_t number = 0;
    bool active = false;

    std::string devicePath;
    // The "device" folder behind the node's sysfs entry with links resolved; the joystick and event
    // nodes of one pad share it. Empty when it cannot be resolved.
    std::string physicalPath;
    // 32 hexadecimal digits (event devices: the GUID field of the mapping line).
    std::string guid;
    // -1 when not open or after a read error.
    int32_t fd = -1;
    std::string name;
    int32_t axisCount = 0;
    int32_t buttonCount = 0;
    // 1 when opened through a game-controller mapping on its event device (standard layout).
    int32_t configured = 0;
    float axes[kMaxJoystickAxes] = {};
    uint8_t buttons[kMaxJoystickButtons] = {};
    // Searched front to back.
    std::vector<ControllerMappingRecord> mappings;
    // Event devices: key code -> button number, absolute-axis code -> axis number.
    std::map<int, int> buttonCodeMap;
    std::map<int, int> axisCodeMap;
};

// Opens a joystick interface file and fills the record: driver version, axis and button counts
// (clamped at 28 and 20), name, zeroed state; the "Microsoft X-Box 360 pad" gets its trigger
// records. Then drains the initial state. False on failure, with the descriptor -1 (a missing file
// prints nothing, other failures print their reason).
bool OpenJoystickDevice(const char* path, JoystickDevice& device);
// Reads every pending event of a joystick interface file into the record; the first value of an
// axis without a mapping becomes its rest position. Returns when no event is pending; a read error
// prints it and loses the device (descriptor -1).
void ReadJoystickEvents(JoystickDevice& device);

// The operating-system calls the joystick code makes. The player uses the system's; tests install
// scripted devices, since the machines that build it have no input devices.
struct InputDeviceFunctions
{
    int (*open)(const char* path, int flags);
    int (*close)(int descriptor);
    int (*ioctl)(int descriptor, unsigned long request, void* argument);
    ssize_t (*read)(int descriptor, void* buffer, size_t count);
};
const InputDeviceFunctions& GetInputDeviceFunctions();
// Null puts the system's calls back.
void SetInputDeviceFunctions(const InputDeviceFunctions* functions);
