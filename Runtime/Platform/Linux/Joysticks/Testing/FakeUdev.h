#pragma once
// A stand-in for libudev in the joystick tests: devices described by their sysfs path, node,
// properties and attributes; an enumeration lists the joystick devices in the order they were
// added; the monitor's descriptor is a pipe that gets one byte per queued event, so the code
// under test polls it like the real one. Counts what was made and released.

#include "Runtime/Platform/Linux/Joysticks/JoystickTable.h"
#include "Runtime/Platform/Linux/ProcessServices.h"

#include <deque>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

struct udev
{
    int unused;
};
struct udev_enumerate
{
    std::vector<std::string> names;
};
struct udev_list_entry
{
    int index;
};
struct udev_monitor
{
    int unused;
};

struct FakeUdevDeviceData
{
    std::string syspath;
    std::string devnode;
    std::string action;
    std::map<std::string, std::string> properties;
    std::map<std::string, std::string> attributes;
    // Index of the parent in FakeUdev::devices, -1 for none.
    int parent = -1;
};

struct udev_device
{
    FakeUdevDeviceData data;
    udev_device* parent = nullptr;
};

class FakeUdev
{
public:
    inline FakeUdev();
    inline ~FakeUdev();
    FakeUdev(const FakeUdev&) = delete;
    FakeUdev& operator=(const FakeUdev&) = delete;

    // A joystick device (ID_INPUT_JOYSTICK "1") listed by enumerations.
    inline FakeUdevDeviceData& AddJoystick(const std::string& syspath, const std::string& node);
    // Queues a monitor event for the data (action set from the argument).
    inline void Queue(FakeUdevDeviceData data, const std::string& action);

    std::deque<FakeUdevDeviceData> devices;
    std::deque<FakeUdevDeviceData> events;
    int pipe[2] = {-1, -1};
    // Devices made and not yet released (parents included).
    int live = 0;
    int released = 0;
    bool contextFails = false;
    bool monitorFails = false;
    int monitorsMade = 0;
};

namespace FakeUdevCalls
{
inline FakeUdev* g_Fake = nullptr;
inline udev g_Context;
inline udev_monitor g_Monitor;
inline std::vector<udev_list_entry> g_Entries;

inline udev_device* MakeDevice(const FakeUdevDeviceData& data)
{
    udev_device* device = new udev_device;
    device->data = data;
    if (data.parent >= 0)
        device->parent = MakeDevice(g_Fake->devices[data.parent]);
    ++g_Fake->live;
    return device;
}
inline void FreeDevice(udev_device* device)
{
    if (device->parent != nullptr)
        FreeDevice(device->parent);
    --g_Fake->live;
    delete device;
}

inline udev* New() { return g_Fake->contextFails ? nullptr : &g_Context; }
inline udev* Unref(udev*) { return nullptr; }
inline udev_enumerate* EnumerateNew(udev*) { return new udev_enumerate; }
inline int MatchSubsystem(udev_enumerate*, const char*) { return 0; }
inline int MatchProperty(udev_enumerate*, const char*, const char*) { return 0; }
inline int Scan(udev_enumerate* enumeration)
{
    for (const FakeUdevDeviceData& data : g_Fake->devices)
    {
        auto found = data.properties.find("ID_INPUT_JOYSTICK");
        if (found != data.properties.end() && found->second == "1")
            enumeration->names.push_back(data.syspath);
    }
    return 0;
}
inline std::vector<udev_enumerate*> g_Scans;
inline udev_list_entry* EntryAt(udev_enumerate* enumeration, int index)
{
    if (index >= static_cast<int>(enumeration->names.size()))
        return nullptr;
    // Entries point into the enumeration's names by index; one enumeration at a time.
    g_Scans.assign(1, enumeration);
    if (g_Entries.size() < enumeration->names.size())
        g_Entries.resize(enumeration->names.size());
    g_Entries[index].index = index;
    return &g_Entries[index];
}
inline udev_list_entry* First(udev_enumerate* enumeration) { return EntryAt(enumeration, 0); }
inline udev_enumerate* EnumerateUnref(udev_enumerate* enumeration)
{
    delete enumeration;
    g_Scans.clear();
    return nullptr;
}
inline const char* EntryName(udev_list_entry* entry) { return g_Scans[0]->names[entry->index].c_str(); }
inline udev_list_entry* Next(udev_list_entry* entry) { return EntryAt(g_Scans[0], entry->index + 1); }
inline udev_device* FromSyspath(udev*, const char* syspath)
{
    for (const FakeUdevDeviceData& data : g_Fake->devices)
        if (data.syspath == syspath)
            return MakeDevice(data);
    return nullptr;
}
inline const char* Text(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }
inline const char* Devnode(udev_device* device) { return Text(device->data.devnode); }
inline const char* Devpath(udev_device* device) { return Text(device->data.syspath); }
inline const char* Sysname(udev_device* device) { return Text(device->data.devnode); }
inline const char* Sysnum(udev_device*) { return nullptr; }
inline const char* Syspath(udev_device* device) { return Text(device->data.syspath); }
inline const char* Action(udev_device* device) { return Text(device->data.action); }
inline const char* Property(udev_device* device, const char* name)
{
    auto found = device->data.properties.find(name);
    return found == device->data.properties.end() ? nullptr : found->second.c_str();
}
inline const char* Attribute(udev_device* device, const char* name)
{
    auto found = device->data.attributes.find(name);
    return found == device->data.attributes.end() ? nullptr : found->second.c_str();
}
inline udev_device* Parent(udev_device* device) { return device->parent; }
inline udev_device* DeviceUnref(udev_device* device)
{
    ++g_Fake->released;
    FreeDevice(device);
    return nullptr;
}
inline udev_monitor* MonitorNew(udev*, const char* name)
{
    ++g_Fake->monitorsMade;
    return g_Fake->monitorFails || std::string(name) != "udev" ? nullptr : &g_Monitor;
}
inline int MonitorFilter(udev_monitor*, const char*, const char*) { return 0; }
inline int MonitorFd(udev_monitor*) { return g_Fake->pipe[0]; }
inline udev_device* Receive(udev_monitor*)
{
    char byte = 0;
    if (read(g_Fake->pipe[0], &byte, 1) != 1 || g_Fake->events.empty())
        return nullptr;
    udev_device* device = MakeDevice(g_Fake->events.front());
    g_Fake->events.pop_front();
    return device;
}
inline int Enable(udev_monitor*) { return 0; }

inline const UdevFunctions kFunctions = {&New, &Unref, &EnumerateNew, &MatchSubsystem, &MatchProperty, &Scan, &First,
                                         &EnumerateUnref, &EntryName, &Next, &FromSyspath, &Devnode, &Devpath,
                                         &Sysname, &Sysnum, &Syspath, &Action, &Property, &Attribute, &Parent,
                                         &DeviceUnref, &MonitorNew, &MonitorFilter, &MonitorFd, &Receive, &Enable};
} // namespace FakeUdevCalls

FakeUdev::FakeUdev()
{
    FakeUdevCalls::g_Fake = this;
    if (::pipe(pipe) != 0)
        pipe[0] = pipe[1] = -1;
    SetJoystickUdevSource(kJoystickUdevGiven, &FakeUdevCalls::kFunctions);
}

FakeUdev::~FakeUdev()
{
    SetJoystickUdevSource(kJoystickUdevSystem);
    close(pipe[0]);
    close(pipe[1]);
    FakeUdevCalls::g_Fake = nullptr;
}

FakeUdevDeviceData& FakeUdev::AddJoystick(const std::string& syspath, const std::string& node)
{
    devices.emplace_back();
    FakeUdevDeviceData& data = devices.back();
    data.syspath = syspath;
    data.devnode = node;
    data.properties["ID_INPUT_JOYSTICK"] = "1";
    return data;
}

void FakeUdev::Queue(FakeUdevDeviceData data, const std::string& action)
{
    data.action = action;
    events.push_back(data);
    const char byte = 1;
    if (write(pipe[1], &byte, 1) != 1)
        events.pop_back();
}
