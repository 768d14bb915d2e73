#include "Runtime/Platform/Linux/Joysticks/JoystickDevice.h"

#include "Runtime/Logging/Core/LogCore.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <linux/joystick.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace
{
// The console texts of the joystick interface. "JSIOGVERSION" is printed as it always was: tools
// match the line.
const char kOpenFailed[] = "%s: open: %s\n";
const char kVersionFailed[] = "%s: JSIOGVERSION: %s. Pre-version 1.0 driver?\n";
const char kDriverVersion[] = "%s: driver version: %d.%d.%d (%x)\n";
const char kAxesFailed[] = "%s: JSIOCGAXES: %s\n";
const char kTooManyAxes[] = "%s: Too many axes; using axes 0 - %d and ignoring axes %d - %d\n";
const char kButtonsFailed[] = "%s: JSIOCGBUTTONS: %s\n";
const char kTooManyButtons[] = "%s: Too many buttons; using buttons 0 - %d and ignoring buttons %d - %d\n";
const char kNameFailed[] = "%s: JSIOCGNAME: %s\n";
const char kDeviceOpened[] = "%s: fd %d, buttons %d, axes %d, name %s\n";
const char kXBox360Mappings[] = "%s: using XBox 360 Controller mappings\n";
const char kJoystickReadFailed[] = "%s: read: %s\n";
const char kAxisCalibrated[] = "%s: axis %2d: raw %6d, mapped %8.6f\n";
const char kUnknownEvent[] = "%s: unknown event %d, %d\n";

const char kXBox360PadName[] = "Microsoft X-Box 360 pad";
// Its triggers rest at -1; the records map them to 0 ... 1.
const ControllerMappingRecord kXBox360TriggerRecords[] = {
    {2, 0, 'a', 2, 'a', true, 0.5f, 0.5f},
    {5, 0, 'a', 5, 'a', true, 0.5f, 0.5f},
};

enum
{
    kJoystickNameBytes = 256,
    kJoystickEventsPerRead = 64,
    // A device that never stops delivering must not hold the main loop: what is left is read at
    // the next pump.
    kJoystickMaxReadsPerDrain = 1024,
};

int SystemOpen(const char* path, int flags)
{
    return open(path, flags);
}

int SystemIoctl(int descriptor, unsigned long request, void* argument)
{
    return ioctl(descriptor, request, argument);
}

const InputDeviceFunctions kSystemFunctions = {&SystemOpen, &close, &SystemIoctl, &read};
constinit const InputDeviceFunctions* g_Functions = &kSystemFunctions;

void HandleAxisEvent(JoystickDevice& device, int number, int16_t value)
{
    if (number < 0 || number >= kMaxJoystickAxes)
        return;
    const float v = static_cast<float>(value) / 32768.0f;
    for (const ControllerMappingRecord& record : device.mappings)
    {
        // Kinds are not compared: the joystick interface has only axes here.
        if (record.inputIndex != number)
            continue;
        if (record.outputIndex >= 0 && record.outputIndex < kMaxJoystickAxes)
            device.axes[record.outputIndex] = v * record.scale + record.offset;
        return;
    }
    // The first value an axis reports is its rest position from now on.
    const float scale = static_cast<float>(65536 - abs(static_cast<int>(value))) / 65536.0f;
    device.mappings.push_back(ControllerMappingRecord{number, 0, 'a', number, 'a', true, scale, -v * scale});
    device.axes[number] = 0.0f;
    ConsolePrintf(kAxisCalibrated, device.devicePath.c_str(), number, static_cast<int>(value), 0.0);
}

void HandleJoystickEvent(JoystickDevice& device, const js_event& event)
{
    switch (event.type & ~JS_EVENT_INIT)
    {
        case JS_EVENT_BUTTON:
            if (event.number < kMaxJoystickButtons)
                device.buttons[event.number] = event.value != 0 ? 1 : 0;
            break;
        case JS_EVENT_AXIS:
            HandleAxisEvent(device, event.number, event.value);
            break;
        default:
            ConsolePrintf(kUnknownEvent, device.devicePath.c_str(), static_cast<int>(event.number), static_cast<int>(event.value));
            break;
    }
}

bool FailOpen(JoystickDevice& device, int descriptor)
{
    g_Functions->close(descriptor);
    device.fd = -1;
    return false;
}
} // namespace

bool OpenJoystickDevice(const char* path, JoystickDevice& device)
{
    const InputDeviceFunctions& functions = *g_Functions;
    device.fd = -1;
    const int descriptor = functions.open(path, O_RDONLY | O_NONBLOCK);
    if (descriptor < 0)
    {
        if (errno != ENOENT)
            ConsolePrintf(kOpenFailed, path, strerror(errno));
        return false;
    }

    int version = 0;
    if (functions.ioctl(descriptor, JSIOCGVERSION, &version) < 0)
    {
        ConsolePrintf(kVersionFailed, path, strerror(errno));
        return FailOpen(device, descriptor);
    }
    ConsolePrintf(kDriverVersion, path, version >> 16, (version >> 8) & 0xff, version & 0xff, version);

    unsigned char axes = 0;
    if (functions.ioctl(descriptor, JSIOCGAXES, &axes) < 0)
    {
        ConsolePrintf(kAxesFailed, path, strerror(errno));
        return FailOpen(device, descriptor);
    }
    int axisCount = axes;
    if (axisCount > kMaxJoystickAxes)
    {
        ConsolePrintf(kTooManyAxes, path, kMaxJoystickAxes - 1, kMaxJoystickAxes, axisCount - 1);
        axisCount = kMaxJoystickAxes;
    }
    device.axisCount = axisCount;

    unsigned char buttons = 0;
    if (functions.ioctl(descriptor, JSIOCGBUTTONS, &buttons) < 0)
    {
        ConsolePrintf(kButtonsFailed, path, strerror(errno));
        return FailOpen(device, descriptor);
    }
    int buttonCount = buttons;
    if (buttonCount > kMaxJoystickButtons)
    {
        ConsolePrintf(kTooManyButtons, path, kMaxJoystickButtons - 1, kMaxJoystickButtons, buttonCount - 1);
        buttonCount = kMaxJoystickButtons;
    }
    device.buttonCount = buttonCount;

    device.devicePath = path;
    device.name = path;
    device.configured = 0;
    char name[kJoystickNameBytes] = {};
    if (functions.ioctl(descriptor, JSIOCGNAME(kJoystickNameBytes), name) < 0)
        ConsolePrintf(kNameFailed, path, strerror(errno));
    else
    {
        name[kJoystickNameBytes - 1] = '\0';
        device.name = name;
    }

    device.fd = descriptor;
    ConsolePrintf(kDeviceOpened, path, descriptor, device.buttonCount, device.axisCount, device.name.c_str());
    memset(device.axes, 0, sizeof(device.axes));
    memset(device.buttons, 0, sizeof(device.buttons));
    device.mappings.clear();

    if (device.name == kXBox360PadName)
    {
        ConsolePrintf(kXBox360Mappings, path);
        device.mappings.assign(std::begin(kXBox360TriggerRecords), std::end(kXBox360TriggerRecords));
    }
    // The driver first delivers the initial state of every axis and button.
    ReadJoystickEvents(device);
    return true;
}

void ReadJoystickEvents(JoystickDevice& device)
{
    const InputDeviceFunctions& functions = *g_Functions;
    for (int reads = 0; reads < kJoystickMaxReadsPerDrain; ++reads)
    {
        if (device.fd < 0)
            return;
        js_event events[kJoystickEventsPerRead];
        const ssize_t count = functions.read(device.fd, events, sizeof(events));
        if (count == 0)
            return;
        if (count < 0)
        {
            if (errno == EAGAIN)
                return;
            ConsolePrintf(kJoystickReadFailed, device.devicePath.c_str(), strerror(errno));
            functions.close(device.fd);
            device.fd = -1;
            return;
        }
        // A partial event at the end is dropped.
        const size_t whole = static_cast<size_t>(count) / sizeof(js_event);
        for (size_t i = 0; i < whole; ++i)
            HandleJoystickEvent(device, events[i]);
    }
}

const InputDeviceFunctions& GetInputDeviceFunctions()
{
    return *g_Functions;
}

void SetInputDeviceFunctions(const InputDeviceFunctions* functions)
{
    g_Functions = functions != nullptr ? functions : &kSystemFunctions;
}
