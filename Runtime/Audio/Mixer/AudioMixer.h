#pragma once
// AudioMixer (class 240): a mixer asset. It holds the group tree and snapshots compiled into an
// AudioMixerConstant (read from "m_MixerConstant", never generated here) and, once first used, a
// mixer runtime that turns it into kit channel groups. Every operation first applies the readiness
// rule (EnsureInitialized): with audio disabled it does nothing silently; otherwise a mixer without
// a runtime builds one from its constant, or logs "Mixer is not initialized" and does nothing.
//
// Its master output goes into a group of another mixer (m_OutputGroup) or the AudioManager's
// "FX_UseVol". Routing that would come back to this mixer is refused when set and, found in stored
// data, logged with the same message and replaced by the device output; every walk along the
// output chain stops at a mixer it has seen. The AudioManager lists every loaded mixer, updates it
// each frame and releases its runtime when the sound system stops. Main thread only.

#include "Runtime/Audio/Core/AudioManager.h"
#include "Runtime/Audio/Mixer/AudioMixerReferences.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/RuntimeAllocator.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <string>

namespace SoundKit
{
class ChannelGroup;
}

struct AudioMixerConstant;
struct MixerRuntimeMemory;
class AudioMixerGroup;
class AudioMixerSnapshot;

class AudioMixer : public NamedObject, public AudioManagedMixer
{
public:
    AudioMixer(MemoryLabel label, ObjectCreationMode mode);
    ~AudioMixer() override;
    const ClassRecord* GetClassRecord() const override;
    // Destroys the runtime and frees the constant, unloads the mixers routed into this one, and
    // leaves the AudioManager's list.
    void PrepareForDestruction() override;
    // Joins the AudioManager's list; the runtime is made on first use.
    void AfterLoad(int32_t mode) override;
    // A start snapshot that resolves to nothing becomes the first snapshot.
    void CheckConsistency() override;
    // Threshold -80 dB, suspension on.
    void ResetToDefaults() override;
    // "m_Name", "m_OutputGroup", "m_MasterGroup", "m_Snapshots", "m_StartSnapshot",
    // "m_SuspendThreshold", "m_EnableSuspend" (aligned), "m_UpdateMode" (aligned), then
    // "m_MixerConstant" (aligned) through the mixer's own allocator. Writing a mixer without a
    // constant logs "Unable to generate valid runtime data for serialization of AudioMixer: %s." and
    // writes (and keeps) the empty one; reading into a mixer without one makes the empty one first.
    DECLARE_OBJECT_SERIALIZE();

    // AudioManagedMixer.
    int GetUpdateMode() const override { return m_UpdateMode; }
    void UpdateMixer(float deltaTime) override { Update(deltaTime); }
    AudioMixer* GetAudioMixer() override { return this; }
    int32_t GetMixerInstanceID() const override { return GetInstanceID(); }

    // ---- Lifetime and routing -----------------------------------------------------------------
    bool EnsureInitialized();
    // One frame of the runtime, suspending below the threshold when suspension is on.
    void Update(float deltaTime);
    // This mixer and every mixer along its output chain leave suspension.
    void WakeUp();
    // Where a source whose output is the group plays; null with audio disabled or when not ready.
    SoundKit::ChannelGroup* GetGroupChannelGroup(const GUID& groupID);
    // Refuses a group of this mixer or of a mixer that outputs into it (logged); otherwise stores it
    // and, when ready, routes the output there.
    void SetOutputGroup(AudioMixerGroupReference group);
    AudioMixerGroupReference GetOutputGroup() const { return m_OutputGroup; }
    void ApplyOutputRouting();
    // The runtime goes; the constant stays for the next use.
    void ReleaseRuntime();
    // The runtime goes and the constant is freed: the mixer stays "not initialized".
    void UnloadRuntimeData() override;
    // The mixer that owns m_OutputGroup, or null; its instance id as the group holds it, or 0.
    AudioMixer* GetOutputMixer() const;
    int32_t GetOutputMixerInstanceID() const override;

    // ---- Snapshots, parameters, groups --------------------------------------------------------
    // The first snapshot of m_Snapshots with exactly the name; needs no runtime.
    AudioMixerSnapshot* FindSnapshot(const char* name) const;
    void TransitionToSnapshot(AudioMixerSnapshot* snapshot, float time);
    void TransitionToSnapshots(AudioMixerSnapshot* const* snapshots, const float* weights, size_t count, float time);
    int32_t GetStartSnapshotIndex();
    void ResetToStartSnapshot();
    // False (after a warning with the mixer as context) for an unknown name.
    bool SetFloat(const char* name, float value);
    bool ClearFloat(const char* name);
    bool GetFloat(const char* name, float* value);
    void ClearAllFloats();
    // The groups under m_MasterGroup whose path contains the text, depth first.
    void FindMatchingGroups(const char* text, dynamic_array<AudioMixerGroupReference>& found);
    // Empty when unknown or without a constant.
    std::string GetGroupName(const GUID& groupID) const;
    std::string GetGroupPath(const GUID& groupID) const;
    bool IsSuspended() const;
    // Never a constant here: the constant comes only from the stored data.
    AudioMixerConstant* GenerateRuntimeData() { return nullptr; }

    // ---- Fields ---------------------------------------------------------------------------------
    const AudioMixerConstant* GetMixerConstant() const { return m_MixerConstant; }
    // Takes a constant made with GetAllocator (the mixer frees it); for mixers made by code.
    void SetMixerConstant(AudioMixerConstant* constant);
    RuntimeAllocator& GetAllocator() { return m_Allocator; }
    bool HasRuntime() const { return m_Runtime != nullptr; }
    void SetMasterGroup(AudioMixerGroupReference group) { m_MasterGroup = group; }
    dynamic_array<AudioMixerSnapshotReference>& GetSnapshots() { return m_Snapshots; }
    void SetStartSnapshot(AudioMixerSnapshotReference snapshot) { m_StartSnapshot = snapshot; }
    float GetSuspendThreshold() const { return m_SuspendThreshold; }
    void SetSuspendThreshold(float decibels) { m_SuspendThreshold = decibels; }
    bool GetEnableSuspend() const { return m_EnableSuspend; }
    void SetEnableSuspend(bool enable) { m_EnableSuspend = enable; }
    void SetUpdateMode(int32_t mode) { m_UpdateMode = mode; }

private:
    bool Initialize(AudioManager& manager);
    void ApplyGroupStates();
    int32_t SnapshotIndex(AudioMixerSnapshot* snapshot);
    int32_t ExposedIndex(const char* name);
    bool OutputChainReaches(const AudioMixer* target) const;

    LabelRuntimeAllocator m_Allocator;
    AudioMixerGroupReference m_MasterGroup;
    dynamic_array<AudioMixerSnapshotReference> m_Snapshots;
    AudioMixerSnapshotReference m_StartSnapshot;
    AudioMixerConstant* m_MixerConstant;
    MixerRuntimeMemory* m_Runtime;
    AudioMixerGroupReference m_OutputGroup;
    float m_SuspendThreshold;
    bool m_EnableSuspend;
    int32_t m_UpdateMode;
};

extern ClassRecord g_AudioMixerClassRecord;

// The mean-square level below which a mixer suspends: 10^(decibels / 10) through the mixer's fast
// power (0 far below its range); 0 when suspension is off.
float AudioMixerSuspendThreshold(float decibels, bool enableSuspend);

// Installs what the audio manager and the sources ask of mixers (AudioMixerHooks); the mixer's
// class registration runs it.
void InstallAudioMixerHooks();
