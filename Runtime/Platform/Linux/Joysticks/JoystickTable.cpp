#include "Runtime/Platform/Linux/Joysticks/JoystickTable.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Platform/Linux/Joysticks/BuiltinControllerMappings.h"
#include "Runtime/Platform/Linux/Joysticks/EventDeviceMapping.h"
#include "Runtime/Platform/Linux/ProcessServices.h"
#include "Runtime/Utilities/PathUtilities.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>

namespace
{
const int kMaxProbedNodes = 256;
const char kZeroGuid[] = "00000000000000000000000000000000";

struct JoystickTableState
{
    JoystickTable table;
    std::string sysfsRoot;
    JoystickUdevSource udevSource = kJoystickUdevSystem;
    const UdevFunctions* udevOverride = nullptr;
    // The functions in force for this discovery; null without libudev.
    const UdevFunctions* udevFunctions = nullptr;
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    bool monitorTried = false;
};

JoystickTableState* g_State = nullptr;

JoystickTableState& State()
{
    if (g_State == nullptr)
        g_State = ZANTH_NEW(JoystickTableState, kMemInput)();
    return *g_State;
}

void CloseDevice(JoystickDevice& device)
{
    if (device.fd >= 0)
        GetInputDeviceFunctions().close(device.fd);
    device.fd = -1;
}

std::vector<std::string> SplitFields(const std::string& text)
{
    std::vector<std::string> fields;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            fields.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

void StoreJoystick(JoystickDevice& device, int& counter)
{
    ConsolePrintf("Assigning joystick %d\n", counter);
    device.number = counter;
    device.active = true;
    ++counter;
    JoystickDevice& slot = JoystickAt(device.number);
    CloseDevice(slot);
    slot = std::move(device);
}

// Start-up matching of one mapping line without libudev: every event node with the line's GUID.
// eventGuids: the GUID of every probed event node, asked once per discovery (not once per line).
void MatchConfigurationByNodes(const std::string& configuration, const std::vector<std::string>& eventGuids, int& counter)
{
    JoystickTableState& state = State();
    ConsolePrintf("Parsing config %s\n", configuration.c_str());
    const std::vector<std::string> fields = SplitFields(configuration);
    const std::string guid = fields.empty() ? std::string() : fields[0];
    ConsolePrintf("Searching for joysticks with GUID %s\n", guid.c_str());
    if (guid.empty())
        return;
    char node[64];
    for (int n = 0; n < kMaxProbedNodes; ++n)
    {
        if (eventGuids[n] != guid)
            continue;
        snprintf(node, sizeof(node), "/dev/input/event%d", n);
        ConsolePrintf("Found %s\n", node);
        JoystickDevice device;
        if (!OpenEventDeviceWithMapping(node, fields, device))
        {
            // A device that opened but kept no mapping entry is not used.
            CloseDevice(device);
            continue;
        }
        char folder[PATH_MAX];
        snprintf(folder, sizeof(folder), "%s/sys/class/input/event%d/device", state.sysfsRoot.c_str(), n);
        DIR* directory = opendir(folder);
        if (directory == nullptr)
        {
            // The message names the system's folder, whatever root tests use.
            ConsolePrintf("Unable to open %s: no matching js device for %s\n", folder + state.sysfsRoot.size(), guid.c_str());
            CloseDevice(device);
            continue;
        }
        bool skipped = false;
        while (dirent* entry = readdir(directory))
        {
            if (!BeginsWith(entry->d_name, "js"))
                continue;
            const std::string jsNode = std::string("/dev/input/") + entry->d_name;
            std::vector<std::string>& claimed = state.table.configuredJsNodes;
            if (std::find(claimed.begin(), claimed.end(), jsNode) != claimed.end())
            {
                ConsolePrintf("Duplicate configuration for %s, skipping\n", jsNode.c_str());
                skipped = true;
            }
            else
            {
                ConsolePrintf("Marking %s as configured\n", jsNode.c_str());
                claimed.push_back(jsNode);
            }
            break;
        }
        closedir(directory);
        if (skipped)
        {
            CloseDevice(device);
            continue;
        }
        StoreJoystick(device, counter);
    }
}

void BuildControllerConfigs(std::vector<std::string>& configs)
{
    // A longer value is cut, so a runaway environment cannot make start-up parse megabytes.
    const size_t kMaxEnvironmentCharacters = 8191;
    if (const char* environment = getenv("SDL_GAMECONTROLLERCONFIG"))
    {
        const std::string text(environment, strnlen(environment, kMaxEnvironmentCharacters));
        size_t start = 0;
        while (start < text.size())
        {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            if (end > start)
                configs.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    }
    for (const char* line : kBuiltinControllerMappings)
        configs.push_back(line);
}

void ProbeJoystickNodes(int& counter)
{
    const std::vector<std::string>& claimed = State().table.configuredJsNodes;
    char node[64];
    for (int n = 0; n < kMaxProbedNodes; ++n)
    {
        snprintf(node, sizeof(node), "/dev/input/js%d", n);
        if (std::find(claimed.begin(), claimed.end(), node) != claimed.end())
            continue;
        JoystickDevice device;
        if (!OpenJoystickDevice(node, device))
            continue;
        device.guid = kZeroGuid;
        StoreJoystick(device, counter);
    }
}

// The physical path is compared only when known: two pads whose sysfs entries cannot be resolved
// are not the same pad.
bool ActivePadHasPhysicalPath(const std::string& physicalPath)
{
    if (physicalPath.empty())
        return false;
    for (const auto& entry : State().table.joystickDevices)
        if (entry.second.active && entry.second.physicalPath == physicalPath)
            return true;
    return false;
}

uint16_t ReadHexAttribute(const UdevFunctions& udev, udev_device* device, const char* name)
{
    for (udev_device* current = device; current != nullptr; current = udev.udev_device_get_parent(current))
    {
        const char* value = udev.udev_device_get_sysattr_value(current, name);
        if (value != nullptr)
            return static_cast<uint16_t>(strtoul(value, nullptr, 16));
    }
    return 0;
}

bool EnsureUdevContext()
{
    JoystickTableState& state = State();
    if (state.udevFunctions == nullptr)
        return false;
    if (state.context == nullptr)
        state.context = state.udevFunctions->udev_new();
    return state.context != nullptr;
}

const char* LastComponent(const char* node)
{
    return GetPathLastComponent(node, strlen(node));
}

void DisconnectNode(const char* node)
{
    ConsolePrintf("Disconnected device %s\n", node);
    const int count = static_cast<int>(State().table.joystickDevices.size());
    for (int number = 1; number <= count; ++number)
    {
        JoystickDevice& device = JoystickAt(number);
        if (!device.active || device.devicePath != node)
            continue;
        ConsolePrintf("Disabling joystick %d\n", number);
        device.active = false;
        CloseDevice(device);
        return;
    }
}

void ConnectEventNode(udev_device* received, const char* node)
{
    JoystickTable& table = State().table;
    const int count = static_cast<int>(table.joystickDevices.size());
    int number = count + 1;
    for (int candidate = 1; candidate <= count; ++candidate)
        if (!JoystickAt(candidate).active)
        {
            number = candidate;
            break;
        }

    const std::string guid = GetEventDeviceGuid(node);
    const std::string* configuration = nullptr;
    if (!guid.empty())
        for (const std::string& line : table.controllerConfigs)
        {
            const std::vector<std::string> fields = SplitFields(line);
            if (!fields.empty() && fields[0] == guid)
            {
                configuration = &line;
                break;
            }
        }

    const std::string physicalPath = GetUdevDevicePath(received);
    auto pending = physicalPath.empty() ? table.pendingJsDevices.end() : table.pendingJsDevices.find(physicalPath);
    if (configuration != nullptr)
    {
        ConsolePrintf("Connected new device %s\n", node);
        AddConfiguredUdevDevice(received, node, number, *configuration);
        if (pending != table.pendingJsDevices.end())
            table.pendingJsDevices.erase(pending);
        return;
    }
    if (pending == table.pendingJsDevices.end())
        return;
    JoystickDevice device = std::move(pending->second);
    table.pendingJsDevices.erase(pending);
    ConsolePrintf("Connected new device %s\n", device.devicePath.c_str());
    const std::string jsNode = device.devicePath;
    if (OpenJoystickDevice(jsNode.c_str(), device))
        StoreJoystick(device, number);
}

void PollUdevMonitor()
{
    JoystickTableState& state = State();
    if (state.udevFunctions == nullptr || state.context == nullptr)
        return;
    const UdevFunctions& udev = *state.udevFunctions;
    if (!state.monitorTried)
    {
        state.monitorTried = true;
        state.monitor = udev.udev_monitor_new_from_netlink(state.context, "udev");
        if (state.monitor != nullptr)
        {
            udev.udev_monitor_filter_add_match_subsystem_devtype(state.monitor, "input", nullptr);
            udev.udev_monitor_enable_receiving(state.monitor);
            const int descriptor = udev.udev_monitor_get_fd(state.monitor);
            const int flags = fcntl(descriptor, F_GETFL, 0);
            if (flags == -1 || fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) == -1)
                ConsolePrintf("Error setting device monitor to nonblocking mode: %s\n", strerror(errno));
        }
    }
    if (state.monitor == nullptr)
        return;
    pollfd watched = {};
    watched.fd = udev.udev_monitor_get_fd(state.monitor);
    watched.events = POLLIN | POLLPRI;
    while (poll(&watched, 1, 0) > 0 && (watched.revents & (POLLIN | POLLPRI)) != 0)
    {
        udev_device* received = udev.udev_monitor_receive_device(state.monitor);
        if (received == nullptr)
            break;
        const char* joystick = udev.udev_device_get_property_value(received, "ID_INPUT_JOYSTICK");
        const char* action = udev.udev_device_get_action(received);
        const char* node = udev.udev_device_get_devnode(received);
        if (joystick != nullptr && strcmp(joystick, "1") == 0 && action != nullptr && node != nullptr)
        {
            if (strcmp(action, "remove") == 0)
                DisconnectNode(node);
            else if (strcmp(action, "add") == 0 && BeginsWith(LastComponent(node), "js"))
            {
                JoystickDevice device = MakeUdevJoystickDevice(received, node);
                const std::string key = device.physicalPath;
                State().table.pendingJsDevices[key] = std::move(device);
            }
            else if (strcmp(action, "add") == 0 && BeginsWith(LastComponent(node), "event"))
                ConnectEventNode(received, node);
        }
        udev.udev_device_unref(received);
        watched.revents = 0;
    }
}
} // namespace

JoystickTable& GetJoystickTable()
{
    return State().table;
}

JoystickDevice& JoystickAt(int number)
{
    std::map<int, JoystickDevice>& devices = State().table.joystickDevices;
    auto found = devices.find(number);
    if (found != devices.end())
        return found->second;
    JoystickDevice& device = devices[number];
    device.number = number;
    device.fd = -1;
    return device;
}

bool EnumerateUdevJoysticks(const char* prefix, UdevJoystickCallback callback, int& counter, const std::string& configuration)
{
    if (!EnsureUdevContext())
        return false;
    const UdevFunctions& udev = *State().udevFunctions;
    udev_enumerate* enumeration = udev.udev_enumerate_new(State().context);
    if (enumeration == nullptr)
        return false;
    udev.udev_enumerate_add_match_subsystem(enumeration, "input");
    udev.udev_enumerate_add_match_property(enumeration, "ID_INPUT_JOYSTICK", "1");
    udev.udev_enumerate_scan_devices(enumeration);
    for (udev_list_entry* entry = udev.udev_enumerate_get_list_entry(enumeration); entry != nullptr;
         entry = udev.udev_list_entry_get_next(entry))
    {
        const char* syspath = udev.udev_list_entry_get_name(entry);
        udev_device* device = syspath != nullptr ? udev.udev_device_new_from_syspath(State().context, syspath) : nullptr;
        if (device == nullptr)
            continue;
        const char* node = udev.udev_device_get_devnode(device);
        if (node != nullptr && BeginsWith(LastComponent(node), prefix))
            callback(device, node, counter, configuration);
        udev.udev_device_unref(device);
    }
    udev.udev_enumerate_unref(enumeration);
    return true;
}

std::string GetUdevDevicePath(udev_device* device)
{
    const UdevFunctions* udev = State().udevFunctions;
    if (udev == nullptr)
        return std::string();
    const char* syspath = udev->udev_device_get_syspath(device);
    if (syspath == nullptr)
        return std::string();
    const std::string folder = std::string(syspath) + "/device";
    char resolved[4096];
    if (realpath(folder.c_str(), resolved) == nullptr)
        return std::string();
    return resolved;
}

JoystickDevice MakeUdevJoystickDevice(udev_device* device, const char* node)
{
    JoystickDevice record;
    record.active = false;
    record.configured = 0;
    record.fd = -1;
    record.devicePath = node;
    record.name = node;
    record.physicalPath = GetUdevDevicePath(device);
    const UdevFunctions& udev = *State().udevFunctions;
    const uint16_t vendor = ReadHexAttribute(udev, device, "idVendor");
    const uint16_t product = ReadHexAttribute(udev, device, "idProduct");
    record.guid = FormatJoystickGuid(0, vendor, product, 0);
    return record;
}

void AddUdevJsJoystick(udev_device* device, const char* node, int& counter, const std::string&)
{
    JoystickDevice record = MakeUdevJoystickDevice(device, node);
    if (ActivePadHasPhysicalPath(record.physicalPath))
        return;
    if (OpenJoystickDevice(node, record))
        StoreJoystick(record, counter);
}

void AddConfiguredUdevDevice(udev_device* device, const char* node, int& counter, const std::string& configuration)
{
    const std::vector<std::string> fields = SplitFields(configuration);
    if (fields.empty() || GetEventDeviceGuid(node) != fields[0])
        return;
    const std::string physicalPath = GetUdevDevicePath(device);
    if (ActivePadHasPhysicalPath(physicalPath))
    {
        ConsolePrintf("Duplicate configuration for %s, skipping\n", node);
        return;
    }
    ConsolePrintf("Found %s\n", node);
    JoystickDevice record;
    if (!OpenEventDeviceWithMapping(node, fields, record))
    {
        // Opened but without a usable mapping entry: not used, so not kept open.
        CloseDevice(record);
        return;
    }
    record.physicalPath = physicalPath;
    StoreJoystick(record, counter);
}

void SetJoystickSysfsRoot(const char* root)
{
    State().sysfsRoot = root != nullptr ? root : "";
}

void SetJoystickUdevSource(JoystickUdevSource source, const UdevFunctions* functions)
{
    JoystickTableState& state = State();
    state.udevSource = source;
    state.udevOverride = functions;
    state.udevFunctions = nullptr;
    state.context = nullptr;
    state.monitor = nullptr;
    state.monitorTried = false;
}

void InitJoystickTable()
{
    JoystickTableState& state = State();
    JoystickTable& table = state.table;
    int counter = 1;

    state.udevFunctions = nullptr;
    if (state.udevSource == kJoystickUdevGiven)
        state.udevFunctions = state.udevOverride;
    else if (state.udevSource == kJoystickUdevSystem && LoadUdevLibrary())
        state.udevFunctions = &GetUdevFunctions();
    if (state.udevFunctions != nullptr)
        ConsolePrintf("Using libudev for joystick management\n");

    // A second discovery must not leak the first one's descriptors.
    for (auto& entry : table.joystickDevices)
        CloseDevice(entry.second);
    table.joystickDevices.clear();
    table.pendingJsDevices.clear();
    table.configuredJsNodes.clear();
    table.controllerConfigs.clear();

    ConsolePrintf("\n\nImporting game controller configs\n");
    BuildControllerConfigs(table.controllerConfigs);
    const bool withUdev = state.udevFunctions != nullptr && EnsureUdevContext();
    std::vector<std::string> eventGuids;
    if (!withUdev)
    {
        eventGuids.resize(kMaxProbedNodes);
        char node[64];
        for (int n = 0; n < kMaxProbedNodes; ++n)
        {
            snprintf(node, sizeof(node), "/dev/input/event%d", n);
            eventGuids[n] = GetEventDeviceGuid(node);
        }
    }
    for (const std::string& configuration : table.controllerConfigs)
    {
        if (withUdev)
            EnumerateUdevJoysticks("event", &AddConfiguredUdevDevice, counter, configuration);
        else
            MatchConfigurationByNodes(configuration, eventGuids, counter);
    }

    if (withUdev)
        EnumerateUdevJoysticks("js", &AddUdevJsJoystick, counter, std::string());
    else
        ProbeJoystickNodes(counter);
}

void PollJoystickDevices()
{
    PollUdevMonitor();
    JoystickTable& table = State().table;
    const int count = static_cast<int>(table.joystickDevices.size());
    for (int number = 1; number <= count; ++number)
    {
        JoystickDevice& device = JoystickAt(number);
        if (!device.active)
            continue;
        if (device.configured == 1)
            ReadEventDeviceEvents(device);
        else
            ReadJoystickEvents(device);
    }
}

void GetJoystickNames(std::vector<std::string>& names)
{
    names.clear();
    const int count = static_cast<int>(State().table.joystickDevices.size());
    for (int number = 1; number <= count; ++number)
        names.push_back(JoystickAt(number).name);
}

bool IsJoystickPreconfigured(const char* name)
{
    const int count = static_cast<int>(State().table.joystickDevices.size());
    for (int number = 1; number <= count; ++number)
    {
        const JoystickDevice& device = JoystickAt(number);
        if (device.name == name)
            return device.configured == 1;
    }
    return false;
}

std::string GetJoystickAxisDisplayName(int joystick, int axis)
{
    char text[64];
    snprintf(text, sizeof(text), "joystick %d axis %d", joystick, axis);
    return text;
}
