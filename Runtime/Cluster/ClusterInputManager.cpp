#include "Runtime/Cluster/ClusterInputManager.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Cluster/ClusterInputDevices.h"
#include "Runtime/Cluster/ClusterMessages.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/CacheWriter.h"

#include <cstring>
#include <iterator>
#include <new>

constinit ClassRecord g_ClusterInputManagerClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                          kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace
{
constexpr const char* kTypeWords[] = {"button", "axis", "tracker", "custom"};

bool HasName(const ClusterInput& input, const char* name)
{
    const size_t length = strlen(name);
    return input.m_Name.size() == length && memcmp(input.m_Name.c_str(), name, length) == 0;
}

ClusterInput* FindIn(dynamic_array<ClusterInput>& inputs, const char* name)
{
    for (ClusterInput& input : inputs)
    {
        if (HasName(input, name))
            return &input;
    }
    return nullptr;
}
} // namespace

const char* GetClusterInputTypeWord(int32_t type)
{
    return type >= 0 && type < static_cast<int32_t>(std::size(kTypeWords)) ? kTypeWords[type] : "";
}

// --- ClusterInput ---

ClusterInput::ClusterInput(const char* name, const char* deviceName, const char* serverUrl, int32_t index, int32_t type)
    : m_Name(name), m_DeviceName(deviceName), m_ServerUrl(serverUrl), m_Type(type), m_Index(index)
{
}

void ClusterInput::Edit(const char* deviceName, const char* serverUrl, int32_t index, int32_t type)
{
    m_DeviceName = deviceName;
    m_ServerUrl = serverUrl;
    m_Index = index;
    m_Type = type;
    m_KeyNeedsRebuild = true;
}

void ClusterInput::Update()
{
    ClusterInputDeviceRegistry* registry = GetClusterInputDeviceRegistry();
    if (registry == nullptr)
        return;
    if (m_KeyNeedsRebuild)
    {
        m_KeyNeedsRebuild = false;
        m_DeviceKey = std::string(GetClusterInputTypeWord(m_Type)) + m_DeviceName.c_str();
    }
    const char* device = m_DeviceName.c_str();
    const char* server = m_ServerUrl.c_str();
    switch (m_Type)
    {
    case kClusterInputButton:
        m_ButtonState = registry->ReadButton(m_DeviceKey, device, server, m_Index);
        break;
    case kClusterInputAxis:
        m_AxisValue = registry->ReadAxis(m_DeviceKey, device, server, m_Index);
        break;
    case kClusterInputTracker:
        m_TrackerPosition = registry->ReadTrackerPosition(m_DeviceKey, device, server, m_Index);
        m_TrackerRotation = registry->ReadTrackerRotation(m_DeviceKey, device, server, m_Index);
        break;
    default:
        break;
    }
}

bool ClusterInput::CheckConnection() const
{
    ClusterInputDeviceRegistry* registry = GetClusterInputDeviceRegistry();
    return registry != nullptr && registry->IsConnected(m_DeviceKey);
}

void ClusterInput::WriteValues(CachedWriter& writer) const
{
    const uint8_t button = m_ButtonState ? 1 : 0;
    writer.Write(&button, 1);
    writer.Write(&m_AxisValue, 4);
    writer.Write(&m_TrackerPosition, 12);
    writer.Write(&m_TrackerRotation, 16);
}

void ClusterInput::ReadValues(CachedReader& reader)
{
    uint8_t button = 0;
    reader.Read(&button, 1);
    m_ButtonState = button != 0;
    reader.Read(&m_AxisValue, 4);
    reader.Read(&m_TrackerPosition, 12);
    reader.Read(&m_TrackerRotation, 16);
}

// --- ClusterInputManager ---

ClusterInputManager::ClusterInputManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Inputs(kMemClusterInput), m_RuntimeInputs(kMemClusterInput)
{
}

ClusterInputManager::~ClusterInputManager() = default;

Object* ClusterInputManager::Produce(MemoryLabel label, ObjectCreationMode mode)
{
    void* storage = NewWithLabel(sizeof(ClusterInputManager), label, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    return new (storage) ClusterInputManager(label, mode);
}

const ClassRecord* ClusterInputManager::GetClassRecord() const
{
    return &g_ClusterInputManagerClassRecord;
}

template<class TransferFunction>
void ClusterInputManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.Transfer(m_Inputs, "m_Inputs");
}

IMPLEMENT_OBJECT_SERIALIZE(ClusterInputManager);

bool ClusterInputManager::AddInput(const char* name, const char* deviceName, const char* serverUrl, int32_t index,
                                   int32_t type)
{
    if (FindIn(m_Inputs, name) != nullptr)
    {
        ConsolePrintf(ClusterMessages::kInputExistsSerialized, name);
        return false;
    }
    if (FindIn(m_RuntimeInputs, name) != nullptr)
    {
        ConsolePrintf(ClusterMessages::kInputAddedBefore, name);
        return false;
    }
    m_RuntimeInputs.emplace_back(name, deviceName, serverUrl, index, type);
    return true;
}

bool ClusterInputManager::EditInput(const char* name, const char* deviceName, const char* serverUrl, int32_t index,
                                    int32_t type)
{
    if (FindIn(m_Inputs, name) != nullptr)
    {
        ConsolePrintf(ClusterMessages::kInputEditSerialized, name);
        return false;
    }
    if (ClusterInput* input = FindIn(m_RuntimeInputs, name))
    {
        input->Edit(deviceName, serverUrl, index, type);
        return true;
    }
    ConsolePrintf(ClusterMessages::kInputNotFound, name);
    return false;
}

ClusterInput* ClusterInputManager::FindInput(const char* name)
{
    if (ClusterInput* input = FindIn(m_Inputs, name))
        return input;
    return FindIn(m_RuntimeInputs, name);
}

void ClusterInputManager::UpdateInputs()
{
    for (ClusterInput& input : m_Inputs)
        input.Update();
    for (ClusterInput& input : m_RuntimeInputs)
        input.Update();
}

bool ClusterInputManager::CheckConnectionToServer(const char* name)
{
    const ClusterInput* input = FindInput(name);
    return input != nullptr && input->CheckConnection();
}

void ClusterInputManager::WriteValues(CachedWriter& writer) const
{
    for (const ClusterInput& input : m_Inputs)
        input.WriteValues(writer);
    for (const ClusterInput& input : m_RuntimeInputs)
        input.WriteValues(writer);
}

void ClusterInputManager::ReadValues(CachedReader& reader)
{
    for (ClusterInput& input : m_Inputs)
        input.ReadValues(reader);
    for (ClusterInput& input : m_RuntimeInputs)
        input.ReadValues(reader);
}

ClusterInputManager* GetClusterInputManagerOrNull()
{
    Object* manager = GetGlobalManagerOrNull(kClusterInputManagerSlot);
    return manager != nullptr && manager->IsDerivedFrom(g_ClusterInputManagerClassRecord)
               ? static_cast<ClusterInputManager*>(manager)
               : nullptr;
}

ClusterInputManager& GetClusterInputManager()
{
    return *GetClusterInputManagerOrNull();
}
