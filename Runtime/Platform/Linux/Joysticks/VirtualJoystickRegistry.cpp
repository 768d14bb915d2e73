#include "Runtime/Platform/Linux/Joysticks/VirtualJoystickRegistry.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Platform/Linux/Joysticks/JoystickTable.h"
#include "Runtime/Platform/Linux/PlayerClock.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <cstring>

namespace
{
struct VirtualJoystickGlobals
{
    VirtualJoystickRegistry* registry;
    double (*clock)();
};
constinit VirtualJoystickGlobals g_VirtualJoysticks = {};

double Now()
{
    return g_VirtualJoysticks.clock != nullptr ? g_VirtualJoysticks.clock() : TimeSinceFirstCall();
}

void CreateVirtualJoystickRegistry(void*)
{
    if (g_VirtualJoysticks.registry == nullptr)
        g_VirtualJoysticks.registry = ZANTH_NEW(VirtualJoystickRegistry, kMemInput)();
}

void DestroyVirtualJoystickRegistry(void*)
{
    if (g_VirtualJoysticks.registry == nullptr)
        return;
    ZANTH_DELETE(g_VirtualJoysticks.registry, kMemInput);
    g_VirtualJoysticks.registry = nullptr;
}

RuntimeInitCleanupRegistrar g_VirtualJoystickRegistrar(&CreateVirtualJoystickRegistry, &DestroyVirtualJoystickRegistry, 0,
                                                       nullptr);
} // namespace

int VirtualJoystickRegistry::GetIndex(const char* name, bool addIfMissing)
{
    if (name == nullptr)
        return -1;
    int index = -1;
    for (size_t i = 0; i < virtualJoysticks.size(); ++i)
        if (virtualJoysticks[i].name == name)
        {
            index = static_cast<int>(i);
            break;
        }
    if (index < 0)
    {
        if (!addIfMissing)
            return -1;
        virtualJoysticks.push_back(Entry{name, true});
        index = static_cast<int>(virtualJoysticks.size()) - 1;
    }
    RefreshPhysicalNames();
    return index + static_cast<int>(physicalNames.size());
}

void VirtualJoystickRegistry::RefreshPhysicalNames()
{
    const double now = Now();
    if (now - lastPhysicalRefresh <= 1.0)
        return;
    physicalNames.clear();
    GetJoystickNames(physicalNames);
    lastPhysicalRefresh = now;
}

VirtualJoystickRegistry* GetVirtualJoystickRegistry()
{
    return g_VirtualJoysticks.registry;
}

int FindVirtualJoystick(const char* name)
{
    VirtualJoystickRegistry* registry = GetVirtualJoystickRegistry();
    return registry != nullptr ? registry->GetIndex(name, false) : -1;
}

int FindOrAddVirtualJoystick(const char* name)
{
    VirtualJoystickRegistry* registry = GetVirtualJoystickRegistry();
    return registry != nullptr ? registry->GetIndex(name, true) : -1;
}

void SetVirtualJoystickConnected(const char* name, bool connected)
{
    VirtualJoystickRegistry* registry = GetVirtualJoystickRegistry();
    if (registry == nullptr || name == nullptr)
        return;
    for (VirtualJoystickRegistry::Entry& entry : registry->virtualJoysticks)
        if (entry.name == name)
            entry.connected = connected;
}

void GetVirtualJoystickNames(std::vector<std::string>& names)
{
    names.clear();
    VirtualJoystickRegistry* registry = GetVirtualJoystickRegistry();
    if (registry == nullptr)
        return;
    for (const VirtualJoystickRegistry::Entry& entry : registry->virtualJoysticks)
        names.push_back(entry.connected ? entry.name : std::string());
}

void SetVirtualJoystickClock(double (*clock)())
{
    g_VirtualJoysticks.clock = clock;
}
