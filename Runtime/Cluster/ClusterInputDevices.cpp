#include "Runtime/Cluster/ClusterInputDevices.h"

#include "Platform/VRPNKit/VRPNKit.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Cluster/ClusterInputManager.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <new>

enum ClusterDeviceKind
{
    kButtonDevice = kClusterInputButton,
    kAnalogDevice = kClusterInputAxis,
    kTrackerDevice = kClusterInputTracker,
};

// The common head of the three device records: the owning remote first, then the values.
struct ClusterDeviceRecord
{
    int kind;
    vrpn_BaseRemote* remote;
};

struct ButtonDeviceRecord : ClusterDeviceRecord
{
    uint8_t buttons[kClusterDeviceItemCount];
};

struct AnalogDeviceRecord : ClusterDeviceRecord
{
    float channels[kClusterDeviceItemCount];
};

struct TrackerDeviceRecord : ClusterDeviceRecord
{
    // Position x, y, z, then orientation x, y, z, w.
    float sensors[kClusterDeviceItemCount][7];
};

namespace
{
constinit ClusterInputDeviceRegistry* g_Registry = nullptr;
constexpr int kDeviceUpdatePosition = 4;

template<class T, class... Args>
T* NewInputObject(Args&&... arguments)
{
    void* storage = NewWithLabel(sizeof(T), kMemClusterInput, 16, __FILE__, __LINE__);
    return storage != nullptr ? new (storage) T(std::forward<Args>(arguments)...) : nullptr;
}

template<class T>
void DeleteInputObject(T* object)
{
    if (object == nullptr)
        return;
    DeleteWithLabel(object, kMemClusterInput);
}

bool IsItemIndex(int index)
{
    return index >= 0 && index < kClusterDeviceItemCount;
}

void OnButtonChange(void* userData, const vrpn_BUTTONCB report)
{
    ButtonDeviceRecord& record = *static_cast<ButtonDeviceRecord*>(userData);
    // The server's button number is outside data: one beyond the record is dropped.
    if (IsItemIndex(report.button))
        record.buttons[report.button] = report.state != 0 ? 1 : 0;
}

void OnAnalogChange(void* userData, const vrpn_ANALOGCB report)
{
    AnalogDeviceRecord& record = *static_cast<AnalogDeviceRecord*>(userData);
    for (int i = 0; i < kClusterDeviceItemCount && i < report.num_channel; ++i)
        record.channels[i] = static_cast<float>(report.channel[i]);
}

void OnTrackerChange(void* userData, const vrpn_TRACKERCB report)
{
    TrackerDeviceRecord& record = *static_cast<TrackerDeviceRecord*>(userData);
    if (!IsItemIndex(report.sensor))
        return;
    float* sensor = record.sensors[report.sensor];
    for (int i = 0; i < 3; ++i)
        sensor[i] = static_cast<float>(report.pos[i]);
    for (int i = 0; i < 4; ++i)
        sensor[3 + i] = static_cast<float>(report.quat[i]);
}

void DestroyRecord(ClusterDeviceRecord* record)
{
    switch (record->kind)
    {
    case kButtonDevice:
        DeleteInputObject(static_cast<vrpn_Button_Remote*>(record->remote));
        DeleteInputObject(static_cast<ButtonDeviceRecord*>(record));
        break;
    case kAnalogDevice:
        DeleteInputObject(static_cast<vrpn_Analog_Remote*>(record->remote));
        DeleteInputObject(static_cast<AnalogDeviceRecord*>(record));
        break;
    default:
        DeleteInputObject(static_cast<vrpn_Tracker_Remote*>(record->remote));
        DeleteInputObject(static_cast<TrackerDeviceRecord*>(record));
        break;
    }
}

// A record reached under a key of another kind would be read as the wrong layout; keys carry the
// type word, so this only guards the record against a caller that mixes them.
template<class Record>
Record* AsKind(ClusterDeviceRecord* record, int kind)
{
    return record != nullptr && record->kind == kind ? static_cast<Record*>(record) : nullptr;
}
} // namespace

ClusterInputDeviceRegistry::~ClusterInputDeviceRegistry()
{
    for (auto& [key, record] : m_Devices)
        DestroyRecord(record);
    m_Devices.clear();
}

ClusterDeviceRecord* ClusterInputDeviceRegistry::Find(const std::string& key)
{
    auto found = m_Devices.find(key);
    return found != m_Devices.end() ? found->second : nullptr;
}

ClusterDeviceRecord* ClusterInputDeviceRegistry::Create(const std::string& key, int kind, const char* deviceName,
                                                        const char* serverUrl)
{
    const std::string name = std::string(deviceName) + "@" + serverUrl;
    ClusterDeviceRecord* record = nullptr;
    if (kind == kButtonDevice)
    {
        ButtonDeviceRecord* button = NewInputObject<ButtonDeviceRecord>();
        vrpn_Button_Remote* remote = NewInputObject<vrpn_Button_Remote>(name.c_str());
        if (button == nullptr || remote == nullptr)
            return nullptr;
        button->kind = kind;
        button->remote = remote;
        std::fill(std::begin(button->buttons), std::end(button->buttons), 0);
        remote->register_change_handler(button, &OnButtonChange);
        record = button;
    }
    else if (kind == kAnalogDevice)
    {
        AnalogDeviceRecord* analog = NewInputObject<AnalogDeviceRecord>();
        vrpn_Analog_Remote* remote = NewInputObject<vrpn_Analog_Remote>(name.c_str());
        if (analog == nullptr || remote == nullptr)
            return nullptr;
        analog->kind = kind;
        analog->remote = remote;
        std::fill(std::begin(analog->channels), std::end(analog->channels), 0.0f);
        remote->register_change_handler(analog, &OnAnalogChange);
        record = analog;
    }
    else
    {
        TrackerDeviceRecord* tracker = NewInputObject<TrackerDeviceRecord>();
        vrpn_Tracker_Remote* remote = NewInputObject<vrpn_Tracker_Remote>(name.c_str());
        if (tracker == nullptr || remote == nullptr)
            return nullptr;
        tracker->kind = kind;
        tracker->remote = remote;
        for (float* sensor : tracker->sensors)
        {
            std::fill(sensor, sensor + 7, 0.0f);
            sensor[6] = 1.0f;
        }
        remote->register_change_handler(tracker, &OnTrackerChange, -1);
        record = tracker;
    }
    m_Devices[key] = record;
    return record;
}

template<class Record>
Record* ClusterInputDeviceRegistry::FindOrCreate(const std::string& key, int kind, const char* deviceName,
                                                 const char* serverUrl)
{
    ClusterDeviceRecord* record = Find(key);
    if (record == nullptr)
        record = Create(key, kind, deviceName, serverUrl);
    return AsKind<Record>(record, kind);
}

bool ClusterInputDeviceRegistry::ReadButton(const std::string& key, const char* deviceName, const char* serverUrl,
                                            int index)
{
    if (*serverUrl == '\0')
        return false;
    ButtonDeviceRecord* button = FindOrCreate<ButtonDeviceRecord>(key, kButtonDevice, deviceName, serverUrl);
    return button != nullptr && IsItemIndex(index) && button->buttons[index] != 0;
}

float ClusterInputDeviceRegistry::ReadAxis(const std::string& key, const char* deviceName, const char* serverUrl,
                                           int index)
{
    if (*serverUrl == '\0')
        return 0.0f;
    AnalogDeviceRecord* analog = FindOrCreate<AnalogDeviceRecord>(key, kAnalogDevice, deviceName, serverUrl);
    return analog != nullptr && IsItemIndex(index) ? analog->channels[index] : 0.0f;
}

Vector3f ClusterInputDeviceRegistry::ReadTrackerPosition(const std::string& key, const char* deviceName,
                                                         const char* serverUrl, int sensor)
{
    if (*serverUrl == '\0')
        return Vector3f(0.0f, 0.0f, 0.0f);
    TrackerDeviceRecord* tracker = FindOrCreate<TrackerDeviceRecord>(key, kTrackerDevice, deviceName, serverUrl);
    if (tracker == nullptr || !IsItemIndex(sensor))
        return Vector3f(0.0f, 0.0f, 0.0f);
    const float* values = tracker->sensors[sensor];
    return Vector3f(values[0], values[1], values[2]);
}

Quaternionf ClusterInputDeviceRegistry::ReadTrackerRotation(const std::string& key, const char* deviceName,
                                                            const char* serverUrl, int sensor)
{
    if (*serverUrl == '\0')
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    TrackerDeviceRecord* tracker = FindOrCreate<TrackerDeviceRecord>(key, kTrackerDevice, deviceName, serverUrl);
    if (tracker == nullptr || !IsItemIndex(sensor))
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    const float* values = tracker->sensors[sensor];
    return Quaternionf(values[3], values[4], values[5], values[6]);
}

bool ClusterInputDeviceRegistry::IsConnected(const std::string& key)
{
    ClusterDeviceRecord* record = Find(key);
    if (record == nullptr)
        return false;
    vrpn_Connection* connection = record->remote->connectionPtr();
    return connection != nullptr && connection->connected() != 0;
}

void ClusterInputDeviceRegistry::Update()
{
    ClusterInterface* cluster = GetClusterInterface();
    if (cluster != nullptr && !cluster->IsMasterOfCluster())
        return;
    if (ClusterInputManager* manager = GetClusterInputManagerOrNull())
        manager->UpdateInputs();
    ServiceRemotes();
}

void ClusterInputDeviceRegistry::ServiceRemotes()
{
    for (auto& [key, record] : m_Devices)
        record->remote->mainloop();
}

void CreateClusterInputDeviceRegistry()
{
    if (g_Registry == nullptr)
        g_Registry = NewInputObject<ClusterInputDeviceRegistry>();
}

ClusterInputDeviceRegistry* GetClusterInputDeviceRegistry()
{
    return g_Registry;
}

void DestroyClusterInputDeviceRegistry()
{
    DeleteInputObject(g_Registry);
    g_Registry = nullptr;
}

void InitializeClusterInputDevices()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    if (settings == nullptr || !settings->hasClusterRendering)
        return;
    CreateClusterInputDeviceRegistry();
    SetPlayerLoopHook(kDeviceUpdatePosition, &ClusterInputDevicesHook);
}

void CleanupClusterInputDevices()
{
    DestroyClusterInputDeviceRegistry();
}

void ClusterInputDevicesHook()
{
    if (ClusterInputDeviceRegistry* registry = GetClusterInputDeviceRegistry())
        registry->Update();
}
