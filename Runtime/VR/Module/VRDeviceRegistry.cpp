#include "Runtime/VR/Module/VRDeviceRegistry.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/PluginInterfaceRegistry.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <cstring>

const char* const kVRNoneDeviceName = "None";

namespace
{
typedef dynamic_array<VRDeviceDescriptor> DescriptorArray;

// Created on the first registration, so that a player without VR allocates nothing.
DescriptorArray* g_Devices = nullptr;

void RegisterVRDeviceByValue(VRDeviceDescriptor descriptor);
void RequestEyeTextureReallocationOfCurrentDevice();

const VRPluginInterface g_PluginInterface = {&RegisterVRDeviceByValue, &RequestEyeTextureReallocationOfCurrentDevice};

PluginInterfaceGUID VRPluginInterfaceGUID()
{
    const uint32_t words[4] = ZANTH_VR_PLUGIN_INTERFACE_GUID_WORDS;
    PluginInterfaceGUID guid;
    static_assert(sizeof(guid) == sizeof(words), "the identifier is 16 bytes");
    std::memcpy(&guid, words, sizeof(guid));
    return guid;
}

char LowerASCII(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsNameEnabled(std::string_view name)
{
    const BuildSettings* build = GetBuildSettingsPtr();
    if (build == nullptr)
        return false;
    for (const InlineString& enabled : build->enabledVRDevices)
        if (VRDeviceNamesEqual(std::string_view(enabled.c_str(), enabled.size()), name))
            return true;
    return false;
}

void RegisterVRDeviceByValue(VRDeviceDescriptor descriptor)
{
    RegisterVRDevice(descriptor);
}

void RequestEyeTextureReallocationOfCurrentDevice()
{
    if (VRDeviceInterface* device = GetVRInterface())
        device->InvalidateEyeTextures();
}

// The built-in devices: displays that are not head-mounted.
bool InitializeStereoDisplay(VRDeviceInfo* info)
{
    info->noHeadsetCulling = 1;
    info->negateEyeOffsets = 1;
    return true;
}

bool InitializeSplitDisplay(VRDeviceInfo* info)
{
    // Eye width and height stay 0, so the eye textures follow the screen.
    info->eyeTextureDesc.supportedLayouts = kVREyeTextureSeparate | kVREyeTextureDoubleWide;
    info->eyeTextureDesc.ringSize = 1;
    info->eyeTextureDesc.noWidthAlignment = 1;
    info->mirrorMode = 3;
    return true;
}

bool DisplayIsPresent()
{
    return true;
}

VRDeviceDescriptor MakeDescriptor(const char* name, const char* description)
{
    VRDeviceDescriptor descriptor;
    std::memset(&descriptor, 0, sizeof(descriptor));
    std::strncpy(descriptor.name, name, sizeof(descriptor.name) - 1);
    std::strncpy(descriptor.description, description, sizeof(descriptor.description) - 1);
    return descriptor;
}

void PublishEntry(void*)
{
    PublishVRPluginInterface();
}
void ClearEntry(void*)
{
    ClearVRDeviceRegistry();
}

// After the plug-in interface registry (order -1) exists.
RuntimeInitCleanupRegistrar g_VRPluginInterfaceRegistrar(&PublishEntry, &ClearEntry, 0, nullptr);
} // namespace

bool VRDeviceNamesEqual(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerASCII(a[i]) != LowerASCII(b[i]))
            return false;
    return true;
}

std::string_view VRDeviceDescriptorName(const VRDeviceDescriptor& descriptor)
{
    return std::string_view(descriptor.name, strnlen(descriptor.name, sizeof(descriptor.name)));
}

void RegisterVRDevice(const VRDeviceDescriptor& descriptor)
{
    const std::string_view name = VRDeviceDescriptorName(descriptor);
    if (!IsNameEnabled(name))
        return;
    if (g_Devices == nullptr)
        g_Devices = ZANTH_NEW(DescriptorArray, kMemVR)(kMemVR);
    for (size_t i = 0; i < g_Devices->size(); ++i)
    {
        if (VRDeviceNamesEqual(VRDeviceDescriptorName((*g_Devices)[i]), name))
        {
            g_Devices->erase(g_Devices->begin() + i);
            break;
        }
    }
    g_Devices->push_back(descriptor);
}

const VRDeviceDescriptor* FindVRDevice(std::string_view name)
{
    if (g_Devices == nullptr)
        return nullptr;
    for (const VRDeviceDescriptor& descriptor : *g_Devices)
        if (VRDeviceNamesEqual(VRDeviceDescriptorName(descriptor), name))
            return &descriptor;
    return nullptr;
}

size_t GetVRDeviceCount()
{
    return g_Devices != nullptr ? g_Devices->size() : 0;
}

const VRDeviceDescriptor* GetVRDevice(size_t index)
{
    return index < GetVRDeviceCount() ? &(*g_Devices)[index] : nullptr;
}

const VRPluginInterface* FindVRPluginInterface()
{
    PluginInterfaceRegistry* registry = GetPluginInterfaceTable();
    if (registry == nullptr || registry->GetInterface == nullptr)
        return nullptr;
    const PluginInterfaceGUID guid = VRPluginInterfaceGUID();
    return static_cast<const VRPluginInterface*>(registry->GetInterface(&guid));
}

void RegisterBuiltinVRDevices()
{
    const VRPluginInterface* plugin = FindVRPluginInterface();
    if (plugin == nullptr)
        return;

    VRDeviceDescriptor stereo = MakeDescriptor("stereo", "Stereo Display (non head-mounted)");
    stereo.stereoBackBuffer = 1;
    stereo.initialize = &InitializeStereoDisplay;
    stereo.isPresent = &DisplayIsPresent;
    plugin->RegisterVRDevice(stereo);

    VRDeviceDescriptor split = MakeDescriptor("split", "Split Stereo Display (non head-mounted)");
    split.flag260 = 1;
    split.initialize = &InitializeSplitDisplay;
    split.isPresent = &DisplayIsPresent;
    plugin->RegisterVRDevice(split);

    plugin->RegisterVRDevice(MakeDescriptor(kVRNoneDeviceName, kVRNoneDeviceName));
}

void PublishVRPluginInterface()
{
    PluginInterfaceRegistry* registry = GetPluginInterfaceTable();
    if (registry == nullptr || registry->RegisterInterface == nullptr)
        return;
    const PluginInterfaceGUID guid = VRPluginInterfaceGUID();
    registry->RegisterInterface(&guid, const_cast<VRPluginInterface*>(&g_PluginInterface));
}

void ClearVRDeviceRegistry()
{
    if (g_Devices == nullptr)
        return;
    DescriptorArray* devices = g_Devices;
    g_Devices = nullptr;
    ZANTH_DELETE(devices, kMemVR);
}
