#pragma once
// ClusterInputManager (class 236, global manager slot 18): the cluster inputs of a project, each a
// named value bound to one channel, button or sensor of a remote device, or set by scripts
// ("custom"). The project's inputs come from its settings (`m_Inputs`); scripts add more at run
// time. The master writes every input's values into the frame's sync block and each slave applies
// them in the same order, so master and slaves must hold the same inputs.
//
// Main thread only: the player loop, the frame synchronisation and the scripting bindings.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <string>

class CachedReader;
class CachedWriter;

extern ClassRecord g_ClusterInputManagerClassRecord;

enum ClusterInputType : int32_t
{
    kClusterInputButton = 0,
    kClusterInputAxis = 1,
    kClusterInputTracker = 2,
    kClusterInputCustom = 3,
};

enum
{
    // Bytes of one input in the sync block: button, axis, position, rotation.
    kClusterInputValueSize = 1 + 4 + 12 + 16,
};

// The device-key prefix of a type ("button", "axis", "tracker", "custom"); empty for any other number.
const char* GetClusterInputTypeWord(int32_t type);

// One input: its name, device and server, its four values (the type says which of them a device
// updates) and the key of its device, rebuilt before the next device read after an edit.
class ClusterInput
{
public:
    ClusterInput() = default;
    ClusterInput(const char* name, const char* deviceName, const char* serverUrl, int32_t index, int32_t type);

    static const char* GetTypeName() { return "ClusterInput"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    bool GetButton() const { return m_ButtonState; }
    float GetAxis() const { return m_AxisValue; }
    const Vector3f& GetTrackerPosition() const { return m_TrackerPosition; }
    const Quaternionf& GetTrackerRotation() const { return m_TrackerRotation; }
    // Whatever the type; the bindings keep scripts to custom inputs.
    void SetButton(bool value) { m_ButtonState = value; }
    void SetAxis(float value) { m_AxisValue = value; }
    void SetTrackerPosition(const Vector3f& value) { m_TrackerPosition = value; }
    void SetTrackerRotation(const Quaternionf& value) { m_TrackerRotation = value; }

    // The input's 33 bytes of the sync block, little-endian, unaligned.
    void WriteValues(CachedWriter& writer) const;
    void ReadValues(CachedReader& reader);

    // The master's copy of the device's current value (nothing for custom inputs or without the
    // device registry); the device key is rebuilt first after an edit.
    void Update();
    // Whether the device's server connection is up; false without the registry or before the
    // first update, when the key is still empty.
    bool CheckConnection() const;

    // Replaces device, server, index and type; the name and values stay.
    void Edit(const char* deviceName, const char* serverUrl, int32_t index, int32_t type);

    InlineString m_Name;
    InlineString m_DeviceName;
    InlineString m_ServerUrl;
    bool m_ButtonState = false;
    float m_AxisValue = 0.0f;
    Vector3f m_TrackerPosition{0.0f, 0.0f, 0.0f};
    Quaternionf m_TrackerRotation{0.0f, 0.0f, 0.0f, 1.0f};
    int32_t m_Type = kClusterInputButton;
    int32_t m_Index = 0;
    std::string m_DeviceKey;
    bool m_KeyNeedsRebuild = true;
};

template<class TransferFunction>
void ClusterInput::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_DeviceName, "m_DeviceName");
    transfer.Transfer(m_ServerUrl, "m_ServerUrl");
    // The stored order puts the index before the type, unlike the record.
    transfer.Transfer(m_Index, "m_Index");
    transfer.Transfer(m_Type, "m_Type");
    if constexpr (TransferFunction::kIsReading)
        m_KeyNeedsRebuild = true;
}

// A stored input takes at least its three string lengths, its index and its type.
template<>
struct SerializeTraits<ClusterInput>
{
    static const char* GetTypeName() { return ClusterInput::GetTypeName(); }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 20;

    template<class TransferFunction>
    static void Transfer(ClusterInput& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

class ClusterInputManager : public GlobalGameManager
{
public:
    ClusterInputManager(MemoryLabel label, ObjectCreationMode mode);
    ~ClusterInputManager() override;
    static Object* Produce(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    // "m_Inputs": the settings' inputs (name, device name, server address, index, type). The
    // run-time inputs and every value are never stored.
    DECLARE_OBJECT_SERIALIZE();

    // Appends a run-time input; false (printed) when either list has the name already.
    bool AddInput(const char* name, const char* deviceName, const char* serverUrl, int32_t index, int32_t type);
    // Changes a run-time input; false (printed) for a settings input or an unknown name.
    bool EditInput(const char* name, const char* deviceName, const char* serverUrl, int32_t index, int32_t type);
    // The first input with exactly this name, the settings' inputs first; null when none has it.
    ClusterInput* FindInput(const char* name);

    // Update on every input, the settings' inputs first.
    void UpdateInputs();
    // False for a name no input has.
    bool CheckConnectionToServer(const char* name);

    // Every input's 33 bytes, the settings' inputs first, with no count.
    void WriteValues(CachedWriter& writer) const;
    void ReadValues(CachedReader& reader);

    dynamic_array<ClusterInput>& GetInputs() { return m_Inputs; }
    dynamic_array<ClusterInput>& GetRuntimeInputs() { return m_RuntimeInputs; }

private:
    dynamic_array<ClusterInput> m_Inputs;
    dynamic_array<ClusterInput> m_RuntimeInputs;
};

// The manager of slot 18; the first form expects it to exist.
ClusterInputManager& GetClusterInputManager();
ClusterInputManager* GetClusterInputManagerOrNull();
