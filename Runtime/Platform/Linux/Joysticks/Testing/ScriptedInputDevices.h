#pragma once
// Scripted input devices for the joystick tests: each device answers the joystick and event
// device queries from its fields and hands out its scripted reads in order (EAGAIN once they run
// out). Installing the scripted calls replaces the system's; the destructor puts them back.

#include "Runtime/Platform/Linux/Joysticks/JoystickDevice.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <linux/input.h>
#include <linux/joystick.h>
#include <map>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <vector>

struct ScriptedRead
{
    std::vector<unsigned char> bytes;
    // Not 0: the read fails with this error.
    int error = 0;
};

struct ScriptedInputDevice
{
    std::string path;
    int openError = 0;

    // The joystick interface.
    int versionError = 0;
    int version = 0x020100;
    int axesError = 0;
    int axes = 2;
    int buttonsError = 0;
    int buttons = 2;
    int nameError = 0;
    std::string name = "Scripted Pad";

    // The event device.
    std::vector<int> keyCodes;
    bool keyBitsFail = false;
    bool absoluteBitsFail = false;
    std::map<int, input_absinfo> absoluteAxes;
    bool identityFails = false;
    input_id identity = {3, 0x045e, 0x028e, 0x0114};

    std::deque<ScriptedRead> reads;

    // What the code under test did.
    int closes = 0;
    int readCalls = 0;
    std::vector<int> absoluteQueries;

    void AddJoystickEvents(const std::vector<js_event>& events)
    {
        ScriptedRead read;
        read.bytes.resize(events.size() * sizeof(js_event));
        if (!events.empty())
            memcpy(read.bytes.data(), events.data(), read.bytes.size());
        reads.push_back(read);
    }

    void AddInputEvents(const std::vector<input_event>& events)
    {
        ScriptedRead read;
        read.bytes.resize(events.size() * sizeof(input_event));
        if (!events.empty())
            memcpy(read.bytes.data(), events.data(), read.bytes.size());
        reads.push_back(read);
    }

    void AddReadError(int error)
    {
        ScriptedRead read;
        read.error = error;
        reads.push_back(read);
    }
};

inline js_event JoystickEvent(uint8_t type, uint8_t number, int16_t value)
{
    js_event event;
    event.time = 0;
    event.value = value;
    event.type = type;
    event.number = number;
    return event;
}

inline input_event KernelInputEvent(uint16_t type, uint16_t code, int32_t value)
{
    input_event event;
    memset(&event, 0, sizeof(event));
    event.type = type;
    event.code = code;
    event.value = value;
    return event;
}

inline input_absinfo AbsoluteAxis(int value, int minimum, int maximum)
{
    input_absinfo info;
    memset(&info, 0, sizeof(info));
    info.value = value;
    info.minimum = minimum;
    info.maximum = maximum;
    return info;
}

// The scripted devices by path; descriptors are 100 + the device's place.
class ScriptedInputDevices
{
public:
    inline ScriptedInputDevices();
    inline ~ScriptedInputDevices();
    ScriptedInputDevices(const ScriptedInputDevices&) = delete;
    ScriptedInputDevices& operator=(const ScriptedInputDevices&) = delete;

    // The new device; references stay valid while the set lives.
    inline ScriptedInputDevice& Add(const std::string& path);

    std::deque<ScriptedInputDevice> devices;
};

namespace ScriptedInputDeviceCalls
{
inline ScriptedInputDevices* g_Devices = nullptr;

inline ScriptedInputDevice* DeviceOf(int descriptor)
{
    const int index = descriptor - 100;
    if (g_Devices == nullptr || index < 0 || index >= static_cast<int>(g_Devices->devices.size()))
        return nullptr;
    return &g_Devices->devices[index];
}

inline int ScriptedOpen(const char* path, int)
{
    for (size_t i = 0; i < g_Devices->devices.size(); ++i)
    {
        ScriptedInputDevice& device = g_Devices->devices[i];
        if (device.path != path)
            continue;
        if (device.openError != 0)
        {
            errno = device.openError;
            return -1;
        }
        return 100 + static_cast<int>(i);
    }
    errno = ENOENT;
    return -1;
}

inline int ScriptedClose(int descriptor)
{
    ScriptedInputDevice* device = DeviceOf(descriptor);
    if (device == nullptr)
        return -1;
    ++device->closes;
    return 0;
}

inline int Fail(int error)
{
    errno = error;
    return -1;
}

inline int ScriptedIoctl(int descriptor, unsigned long request, void* argument)
{
    ScriptedInputDevice* device = DeviceOf(descriptor);
    if (device == nullptr)
        return Fail(EBADF);
    if (request == JSIOCGVERSION)
    {
        if (device->versionError != 0)
            return Fail(device->versionError);
        *static_cast<int*>(argument) = device->version;
        return 0;
    }
    if (request == JSIOCGAXES || request == JSIOCGBUTTONS)
    {
        const bool axes = request == JSIOCGAXES;
        const int error = axes ? device->axesError : device->buttonsError;
        if (error != 0)
            return Fail(error);
        *static_cast<unsigned char*>(argument) = static_cast<unsigned char>(axes ? device->axes : device->buttons);
        return 0;
    }
    if (request == JSIOCGNAME(256) || request == EVIOCGNAME(256))
    {
        if (device->nameError != 0)
            return Fail(device->nameError);
        // A name that fills the buffer comes back without its terminator, as the kernel cuts it.
        char* out = static_cast<char*>(argument);
        memset(out, 0, 256);
        memcpy(out, device->name.data(), std::min<size_t>(device->name.size(), 256));
        return static_cast<int>(std::min<size_t>(device->name.size() + 1, 256));
    }
    if (request == EVIOCGID)
    {
        if (device->identityFails)
            return Fail(EINVAL);
        memcpy(argument, &device->identity, sizeof(device->identity));
        return 0;
    }
    if (request == EVIOCGBIT(EV_KEY, 96))
    {
        if (device->keyBitsFail)
            return Fail(EINVAL);
        unsigned char* bits = static_cast<unsigned char*>(argument);
        memset(bits, 0, 96);
        for (int code : device->keyCodes)
            bits[code / 8] |= static_cast<unsigned char>(1u << (code % 8));
        return 96;
    }
    if (request == EVIOCGBIT(EV_ABS, 8))
    {
        if (device->absoluteBitsFail)
            return Fail(EINVAL);
        unsigned char* bits = static_cast<unsigned char*>(argument);
        memset(bits, 0, 8);
        for (const auto& axis : device->absoluteAxes)
            if (axis.first < 64)
                bits[axis.first / 8] |= static_cast<unsigned char>(1u << (axis.first % 8));
        return 8;
    }
    for (int code = 0; code < 64; ++code)
    {
        if (request != EVIOCGABS(code))
            continue;
        device->absoluteQueries.push_back(code);
        auto found = device->absoluteAxes.find(code);
        if (found == device->absoluteAxes.end())
            return Fail(EINVAL);
        memcpy(argument, &found->second, sizeof(found->second));
        return 0;
    }
    return Fail(ENOTTY);
}

inline ssize_t ScriptedReadCall(int descriptor, void* buffer, size_t count)
{
    ScriptedInputDevice* device = DeviceOf(descriptor);
    if (device == nullptr)
        return Fail(EBADF);
    ++device->readCalls;
    if (device->reads.empty())
        return Fail(EAGAIN);
    ScriptedRead read = device->reads.front();
    device->reads.pop_front();
    if (read.error != 0)
        return Fail(read.error);
    const size_t size = std::min(count, read.bytes.size());
    if (size > 0)
        memcpy(buffer, read.bytes.data(), size);
    return static_cast<ssize_t>(size);
}

inline const InputDeviceFunctions kScriptedFunctions = {&ScriptedOpen, &ScriptedClose, &ScriptedIoctl, &ScriptedReadCall};
} // namespace ScriptedInputDeviceCalls

ScriptedInputDevices::ScriptedInputDevices()
{
    ScriptedInputDeviceCalls::g_Devices = this;
    SetInputDeviceFunctions(&ScriptedInputDeviceCalls::kScriptedFunctions);
}

ScriptedInputDevices::~ScriptedInputDevices()
{
    SetInputDeviceFunctions(nullptr);
    ScriptedInputDeviceCalls::g_Devices = nullptr;
}

ScriptedInputDevice& ScriptedInputDevices::Add(const std::string& path)
{
    devices.emplace_back();
    devices.back().path = path;
    return devices.back();
}
