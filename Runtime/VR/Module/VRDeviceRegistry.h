#pragma once
// The process-wide registry of VR devices: the descriptors that VR plug-ins and the engine's own
// "stereo" and "split" devices register through the VR plug-in interface, kept only when the build
// enables the name, looked up by name when the VR module picks a device. The interface table is
// published in the plug-in interface registry at runtime initialisation in every player, so
// plug-ins loaded later find it. Main thread only; no lock.

#include "Runtime/VR/Module/VRPluginInterface.h"

#include <cstddef>
#include <string_view>

// The name that means "no VR device wanted": choosing it ends a device search.
extern const char* const kVRNoneDeviceName;

// Names are equal when they are equal after lowering the ASCII letters; other bytes compare as they are.
bool VRDeviceNamesEqual(std::string_view a, std::string_view b);
// The descriptor's name as stored: up to its zero, at most 64 bytes when it has none.
std::string_view VRDeviceDescriptorName(const VRDeviceDescriptor& descriptor);

// Keeps a copy when the build settings' enabledVRDevices holds the name, else drops it silently.
// A record of the same name is replaced, and the name moves to the end of the order.
void RegisterVRDevice(const VRDeviceDescriptor& descriptor);
// The first record whose name equals the given one, or null. Valid until the next registration.
const VRDeviceDescriptor* FindVRDevice(std::string_view name);
// The records in registration order.
size_t GetVRDeviceCount();
const VRDeviceDescriptor* GetVRDevice(size_t index);

// The interface table the engine publishes, as a plug-in finds it in the plug-in interface
// registry; null before the publication (or after the registry is gone).
const VRPluginInterface* FindVRPluginInterface();
// Registers "stereo", then "split", then the "None" descriptor through the published table.
void RegisterBuiltinVRDevices();

// The runtime initialisation entry's work (order 0) and the process-exit clean-up, which frees the
// registry's storage. Tests call them to start from an empty registry.
void PublishVRPluginInterface();
void ClearVRDeviceRegistry();
