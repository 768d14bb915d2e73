#pragma once
// The process-wide registry of cluster input devices: one tracker-client remote per device (a
// button, analog or tracker remote of Platform/VRPNKit), keyed by the input type's word followed by
// the device name, with the latest 32 buttons, channels or sensors its change reports stored. It
// exists only when the build settings enable cluster rendering, and only the master of the
// cluster polls it; slaves take the values from the master's sync block.
//
// Main thread only: the player loop's position 4, the bindings and the change handlers (which run
// inside the remotes' mainloop).
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <map>
#include <string>

enum
{
    kClusterDeviceItemCount = 32,
};

struct ClusterDeviceRecord;

class ClusterInputDeviceRegistry
{
public:
    ClusterInputDeviceRegistry() = default;
    // Destroys every remote and record.
    ~ClusterInputDeviceRegistry();
    ClusterInputDeviceRegistry(const ClusterInputDeviceRegistry&) = delete;
    ClusterInputDeviceRegistry& operator=(const ClusterInputDeviceRegistry&) = delete;

    ClusterDeviceRecord* Find(const std::string& key);

    // An empty server address, or an index outside 0..31, answers the read's default (false, 0,
    // (0, 0, 0), (0, 0, 0, 1)). A key without a device makes one of the read's kind, named
    // "<device>@<server>", and answers its first value.
    bool ReadButton(const std::string& key, const char* deviceName, const char* serverUrl, int index);
    float ReadAxis(const std::string& key, const char* deviceName, const char* serverUrl, int index);
    Vector3f ReadTrackerPosition(const std::string& key, const char* deviceName, const char* serverUrl, int sensor);
    Quaternionf ReadTrackerRotation(const std::string& key, const char* deviceName, const char* serverUrl, int sensor);

    // Whether the device's connection is up; false without a device.
    bool IsConnected(const std::string& key);

    // The per-frame servicing: nothing on a slave; else every input copies its device's values,
    // then every remote is serviced in key order (its reports land for the next frame's copy).
    void Update();
    // Services every remote once, without the inputs' copy.
    void ServiceRemotes();

private:
    ClusterDeviceRecord* Create(const std::string& key, int kind, const char* deviceName, const char* serverUrl);
    // The key's record when it is of the kind; a key without one makes it first.
    template<class Record>
    Record* FindOrCreate(const std::string& key, int kind, const char* deviceName, const char* serverUrl);

    std::map<std::string, ClusterDeviceRecord*> m_Devices;
};

void CreateClusterInputDeviceRegistry();
// Null while it does not exist.
ClusterInputDeviceRegistry* GetClusterInputDeviceRegistry();
void DestroyClusterInputDeviceRegistry();

// The module's engine moments: with "hasClusterRendering", the registry and position 4's hook;
// the clean-up destroys the registry.
void InitializeClusterInputDevices();
void CleanupClusterInputDevices();
// Position 4: the registry's Update, when it exists.
void ClusterInputDevicesHook();
