#include "Runtime/Audio/Mixer/AudioMixer.h"

#include "Runtime/Audio/Core/AudioMixerHooks.h"
#include "Runtime/Audio/Mixer/AudioMixerConstant.h"
#include "Runtime/Audio/Mixer/AudioMixerGroup.h"
#include "Runtime/Audio/Mixer/AudioMixerFastMath.h"
#include "Runtime/Audio/Mixer/AudioMixerLookups.h"
#include "Runtime/Audio/Mixer/AudioMixerRuntime.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cmath>
#include <limits>
#include <vector>

constinit ClassRecord g_AudioMixerClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                 kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace audio_mixer
{
// The mixer's texts, typos kept: tools match them.
const char* const kNotInitialized = "Mixer is not initialized";
const char* const kInvalidOutput = "Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.";
const char* const kCircularRouting = "Cannot set Output Mixer for AudioMixer: %s, creates curcular routing.";
const char* const kSnapshotMissing = "Snapshot name does not exist: %s";
const char* const kExposedMissing = "Exposed name does not exist: %s";
const char* const kNoRuntimeData = "Unable to generate valid runtime data for serialization of AudioMixer: %s.";

void LogError(const std::string& message)
{
    EmitLogMessage(message.c_str(), 0, "", 0, kLogModeError, 0, 0, 0);
}

template<class T>
T* Resolve(int32_t instanceID, const ClassRecord& record)
{
    Object* object = instanceID != 0 ? Object::FindByInstanceID(instanceID) : nullptr;
    return object != nullptr && object->IsDerivedFrom(record) ? static_cast<T*>(object) : nullptr;
}

AudioMixerGroup* ResolveGroup(const AudioMixerGroupReference& reference)
{
    return Resolve<AudioMixerGroup>(reference.instanceID, g_AudioMixerGroupClassRecord);
}

AudioManager* ManagerWithAudio()
{
    AudioManager* manager = GetAudioManagerOrNull();
    return manager != nullptr && !manager->IsAudioDisabled() ? manager : nullptr;
}

// AudioMixerHooks.
void ReleaseAllRuntimes()
{
    dynamic_array<Object*> mixers(kMemTempAlloc);
    CollectObjectsOfType(&g_AudioMixerClassRecord, mixers, false);
    for (Object* mixer : mixers)
        static_cast<AudioMixer*>(mixer)->ReleaseRuntime();
}

AudioMixer* MixerOfGroup(int32_t groupInstanceID)
{
    AudioMixerGroup* group = Resolve<AudioMixerGroup>(groupInstanceID, g_AudioMixerGroupClassRecord);
    return group != nullptr ? group->GetAudioMixer() : nullptr;
}

SoundKit::ChannelGroup* GroupChannelGroup(int32_t groupInstanceID)
{
    AudioMixerGroup* group = Resolve<AudioMixerGroup>(groupInstanceID, g_AudioMixerGroupClassRecord);
    AudioMixer* mixer = group != nullptr ? group->GetAudioMixer() : nullptr;
    return mixer != nullptr ? mixer->GetGroupChannelGroup(group->m_GroupID) : nullptr;
}

void WakeUpMixer(AudioMixer& mixer)
{
    mixer.WakeUp();
}
} // namespace audio_mixer

using namespace audio_mixer;

float AudioMixerSuspendThreshold(float decibels, bool enableSuspend)
{
    // The threshold in dB as a power ratio.
    return enableSuspend ? FastPow(10.0f, 0.1f * decibels) : 0.0f;
}

AudioMixer::AudioMixer(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Allocator(label), m_Snapshots(kMemDynamicArray), m_MixerConstant(nullptr),
      m_Runtime(nullptr), m_SuspendThreshold(-80.0f), m_EnableSuspend(true), m_UpdateMode(0)
{
}

AudioMixer::~AudioMixer()
{
    // A mixer destroyed without its preparation still lets go of its kit groups and its place.
    UnloadRuntimeData();
    if (m_RegistryNode.IsLinked())
        m_RegistryNode.Unlink();
}

const ClassRecord* AudioMixer::GetClassRecord() const
{
    return &g_AudioMixerClassRecord;
}

void AudioMixer::PrepareForDestruction()
{
    UnloadRuntimeData();
    AudioManager* manager = GetAudioManagerOrNull();
    if (manager != nullptr)
        manager->UnloadMixersRoutedInto(*this);
    if (m_RegistryNode.IsLinked())
    {
        if (manager != nullptr)
            manager->RemoveMixer(*this);
        else
            m_RegistryNode.Unlink();
    }
    NamedObject::PrepareForDestruction();
}

void AudioMixer::AfterLoad(int32_t mode)
{
    NamedObject::AfterLoad(mode);
    AudioManager* manager = GetAudioManagerOrNull();
    if (manager != nullptr && !m_RegistryNode.IsLinked())
        manager->AddMixer(*this);
}

void AudioMixer::CheckConsistency()
{
    NamedObject::CheckConsistency();
    if (Resolve<AudioMixerSnapshot>(m_StartSnapshot.instanceID, g_AudioMixerSnapshotClassRecord) == nullptr &&
        !m_Snapshots.empty())
        m_StartSnapshot = m_Snapshots[0];
}

void AudioMixer::ResetToDefaults()
{
    m_SuspendThreshold = -80.0f;
    m_EnableSuspend = true;
}

template<class TransferFunction>
void AudioMixer::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_OutputGroup, "m_OutputGroup");
    transfer.Transfer(m_MasterGroup, "m_MasterGroup");
    transfer.Transfer(m_Snapshots, "m_Snapshots");
    transfer.Transfer(m_StartSnapshot, "m_StartSnapshot");
    transfer.Transfer(m_SuspendThreshold, "m_SuspendThreshold");
    transfer.Transfer(m_EnableSuspend, "m_EnableSuspend");
    transfer.Align();
    int32_t updateMode = m_UpdateMode;
    transfer.Transfer(updateMode, "m_UpdateMode");
    m_UpdateMode = updateMode;
    transfer.Align();

    RuntimeAllocator* previous = transfer.GetTransferAllocator();
    transfer.SetTransferAllocator(&m_Allocator);
    if constexpr (TransferFunction::kGeneratesTypeTree)
    {
        AudioMixerConstant local;
        transfer.Transfer(local, "m_MixerConstant");
    }
    else if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
    {
        // The constant holds no references.
    }
    else
    {
        if constexpr (TransferFunction::kIsReading)
        {
            // The runtime reads the constant's arrays: it goes before they are replaced. A streamed
            // read replaces every array, so the old ones are released first; the checked read keeps
            // what is not stored.
            ReleaseRuntime();
            if (m_MixerConstant != nullptr && !std::is_same_v<TransferFunction, SafeBinaryReader>)
                ClearMixerConstant(*m_MixerConstant, m_Allocator);
        }
        if (m_MixerConstant == nullptr)
        {
            if constexpr (TransferFunction::kIsWriting)
            {
                m_MixerConstant = GenerateRuntimeData();
                if (m_MixerConstant == nullptr)
                    LogError(FormatString(kNoRuntimeData, GetName()));
            }
            if (m_MixerConstant == nullptr)
                m_MixerConstant = CreateEmptyMixerConstant(m_Allocator);
        }
        if (m_MixerConstant != nullptr)
            transfer.Transfer(*m_MixerConstant, "m_MixerConstant");
    }
    transfer.SetTransferAllocator(previous);
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(AudioMixer);

bool AudioMixer::EnsureInitialized()
{
    AudioManager* manager = ManagerWithAudio();
    if (manager == nullptr)
        return false;
    if (m_Runtime != nullptr)
        return true;
    if (m_MixerConstant == nullptr)
        m_MixerConstant = GenerateRuntimeData();
    if (m_MixerConstant != nullptr && Initialize(*manager))
        return true;
    LogError(kNotInitialized);
    return false;
}

bool AudioMixer::Initialize(AudioManager& manager)
{
    int32_t start = 0;
    if (AudioMixerSnapshot* snapshot =
            Resolve<AudioMixerSnapshot>(m_StartSnapshot.instanceID, g_AudioMixerSnapshotClassRecord))
    {
        start = FindSnapshotIndexByName(*m_MixerConstant, snapshot->GetName());
        if (start < 0)
        {
            LogError(FormatString(kSnapshotMissing, snapshot->GetName()));
            start = 0;
        }
    }
    m_Runtime = CreateMixerRuntime(m_MixerConstant, manager.GetFMODSystem(), m_Allocator, start, m_EnableSuspend);
    if (m_Runtime == nullptr)
        return false;
    ApplyGroupStates();
    UpdateEffectBypass(m_MixerConstant, m_Runtime);
    AudioMixer* output = GetOutputMixer();
    if (output != nullptr && output != this && !output->OutputChainReaches(this))
    {
        if (output->EnsureInitialized())
            output->ApplyOutputRouting();
    }
    ApplyOutputRouting();
    return true;
}

void AudioMixer::ApplyGroupStates()
{
    const AudioMixerConstant& constant = *m_MixerConstant;
    const uint32_t count = constant.numGroups;
    bool anySolo = false;
    for (uint32_t g = 0; g < count; ++g)
        anySolo = anySolo || constant.groups[g].solo;
    for (uint32_t g = 0; g < count; ++g)
    {
        // Validation made every chain reach the root within the group count.
        bool flagged = false;
        int32_t at = static_cast<int32_t>(g);
        for (uint32_t steps = 0; at >= 0 && steps <= count && !flagged; ++steps)
        {
            flagged = anySolo ? constant.groups[at].solo : constant.groups[at].mute;
            at = constant.groups[at].parentConstantIndex;
        }
        const bool muted = anySolo ? !flagged : flagged;
        SetGroupMuted(&constant, m_Runtime, static_cast<int32_t>(g), muted);
    }
}

AudioMixer* AudioMixer::GetOutputMixer() const
{
    AudioMixerGroup* group = ResolveGroup(m_OutputGroup);
    return group != nullptr ? group->GetAudioMixer() : nullptr;
}

int32_t AudioMixer::GetOutputMixerInstanceID() const
{
    AudioMixerGroup* group = ResolveGroup(m_OutputGroup);
    return group != nullptr ? group->m_AudioMixer.instanceID : 0;
}

bool AudioMixer::OutputChainReaches(const AudioMixer* target) const
{
    std::vector<const AudioMixer*> visited;
    for (const AudioMixer* at = GetOutputMixer(); at != nullptr; at = at->GetOutputMixer())
    {
        if (at == target)
            return true;
        for (const AudioMixer* seen : visited)
        {
            if (seen == at)
                return false;
        }
        visited.push_back(at);
    }
    return false;
}

void AudioMixer::ApplyOutputRouting()
{
    AudioManager* manager = ManagerWithAudio();
    if (manager == nullptr || m_Runtime == nullptr)
        return;
    SoundKit::ChannelGroup* target = manager->GetChannelGroup_FX_UseVolume();
    AudioMixerGroup* group = ResolveGroup(m_OutputGroup);
    AudioMixer* output = group != nullptr ? group->GetAudioMixer() : nullptr;
    if (output != nullptr)
    {
        if (output == this || output->OutputChainReaches(this))
            LogError(FormatString(kCircularRouting, GetName()));
        else if (output->EnsureInitialized())
        {
            SoundKit::ChannelGroup* channel = output->GetGroupChannelGroup(group->m_GroupID);
            if (channel != nullptr)
                target = channel;
            else
                LogError(FormatString(kInvalidOutput, GetName()));
        }
    }
    AttachMixerToOutput(m_MixerConstant, m_Runtime, target);
    manager->RerouteSourcesOfMixer(this);
}

void AudioMixer::SetOutputGroup(AudioMixerGroupReference reference)
{
    if (ManagerWithAudio() == nullptr || reference == m_OutputGroup)
        return;
    AudioMixerGroup* group = ResolveGroup(reference);
    AudioMixer* output = group != nullptr ? group->GetAudioMixer() : nullptr;
    if (output != nullptr && (output == this || output->OutputChainReaches(this)))
    {
        LogError(FormatString(kCircularRouting, GetName()));
        return;
    }
    m_OutputGroup = reference;
    if (m_Runtime != nullptr || EnsureInitialized())
        ApplyOutputRouting();
}

void AudioMixer::Update(float deltaTime)
{
    if (!EnsureInitialized())
        return;
    AudioManager* manager = GetAudioManagerOrNull();
    UpdateMixerRuntime(m_MixerConstant, m_Runtime, deltaTime, manager->GetFMODSystem(),
                       AudioMixerSuspendThreshold(m_SuspendThreshold, m_EnableSuspend));
}

void AudioMixer::WakeUp()
{
    std::vector<AudioMixer*> visited;
    for (AudioMixer* at = this; at != nullptr; at = at->GetOutputMixer())
    {
        for (AudioMixer* seen : visited)
        {
            if (seen == at)
                return;
        }
        visited.push_back(at);
        if (!at->EnsureInitialized())
            return;
        SetMixerSuspended(at->m_Runtime, false);
    }
}

SoundKit::ChannelGroup* AudioMixer::GetGroupChannelGroup(const GUID& groupID)
{
    if (!EnsureInitialized())
        return nullptr;
    return GetGroupOutputChannelGroup(*m_MixerConstant, *m_Runtime, groupID);
}

void AudioMixer::ReleaseRuntime()
{
    if (m_Runtime == nullptr)
        return;
    AudioManager* manager = GetAudioManagerOrNull();
    DestroyMixerRuntime(m_Runtime, m_MixerConstant, manager != nullptr ? manager->GetFMODSystem() : nullptr,
                               m_Allocator);
    m_Runtime = nullptr;
}

void AudioMixer::UnloadRuntimeData()
{
    ReleaseRuntime();
    FreeMixerConstant(m_MixerConstant, m_Allocator);
    m_MixerConstant = nullptr;
}

void AudioMixer::SetMixerConstant(AudioMixerConstant* constant)
{
    UnloadRuntimeData();
    m_MixerConstant = constant;
}

AudioMixerSnapshot* AudioMixer::FindSnapshot(const char* name) const
{
    for (const AudioMixerSnapshotReference& reference : m_Snapshots)
    {
        AudioMixerSnapshot* snapshot = Resolve<AudioMixerSnapshot>(reference.instanceID, g_AudioMixerSnapshotClassRecord);
        if (snapshot != nullptr && strcmp(snapshot->GetName(), name != nullptr ? name : "") == 0)
            return snapshot;
    }
    return nullptr;
}

int32_t AudioMixer::SnapshotIndex(AudioMixerSnapshot* snapshot)
{
    const int32_t index = FindSnapshotIndexByName(*m_MixerConstant, snapshot->GetName());
    if (index >= 0)
        return index;
    LogError(FormatString(kSnapshotMissing, snapshot->GetName()));
    return -1;
}

void AudioMixer::TransitionToSnapshot(AudioMixerSnapshot* snapshot, float time)
{
    if (!EnsureInitialized() || snapshot == nullptr)
        return;
    const int32_t index = SnapshotIndex(snapshot);
    ::TransitionToSnapshot(m_Runtime, static_cast<uint32_t>(index < 0 ? 0 : index), time);
}

void AudioMixer::TransitionToSnapshots(AudioMixerSnapshot* const* snapshots, const float* weights, size_t count,
                                       float time)
{
    if (!EnsureInitialized())
        return;
    dynamic_array<int32_t> indices(kMemDynamicArray);
    indices.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
    {
        if (snapshots[i] == nullptr)
            return;
        indices[i] = SnapshotIndex(snapshots[i]);
        if (indices[i] < 0)
            return;
    }
    TransitionToWeightedSnapshots(m_MixerConstant, m_Runtime, indices.data(), weights, static_cast<int>(count), time);
}

int32_t AudioMixer::GetStartSnapshotIndex()
{
    AudioMixerSnapshot* snapshot = Resolve<AudioMixerSnapshot>(m_StartSnapshot.instanceID, g_AudioMixerSnapshotClassRecord);
    if (snapshot == nullptr || m_MixerConstant == nullptr)
        return 0;
    const int32_t index = SnapshotIndex(snapshot);
    return index < 0 ? 0 : index;
}

void AudioMixer::ResetToStartSnapshot()
{
    ClearAllFloats();
    if (!EnsureInitialized())
        return;
    ::TransitionToSnapshot(m_Runtime, static_cast<uint32_t>(GetStartSnapshotIndex()), 0.0f);
}

int32_t AudioMixer::ExposedIndex(const char* name)
{
    const int32_t index = FindExposedParameterIndex(*m_MixerConstant, name != nullptr ? name : "");
    if (index < 0)
        EmitLogMessage(FormatString(kExposedMissing, name != nullptr ? name : "").c_str(), 0, "", 0, kLogModeWarning,
                       GetInstanceID(), 0, 0);
    return index;
}

bool AudioMixer::SetFloat(const char* name, float value)
{
    if (!EnsureInitialized())
        return false;
    const int32_t index = ExposedIndex(name);
    if (index < 0)
        return false;
    ::SetExposedParameter(*m_Runtime, index, value);
    return true;
}

bool AudioMixer::ClearFloat(const char* name)
{
    return SetFloat(name, -std::numeric_limits<float>::infinity());
}

bool AudioMixer::GetFloat(const char* name, float* value)
{
    if (ManagerWithAudio() == nullptr || value == nullptr || !EnsureInitialized())
        return false;
    const int32_t index = ExposedIndex(name);
    if (index < 0)
        return false;
    const float current = GetExposedParameterValue(*m_Runtime, index);
    if (current == -std::numeric_limits<float>::infinity())
        return false;
    *value = current;
    return true;
}

void AudioMixer::ClearAllFloats()
{
    if (m_Runtime != nullptr)
        ::ClearAllExposedParameters(*m_MixerConstant, *m_Runtime);
}

void AudioMixer::FindMatchingGroups(const char* text, dynamic_array<AudioMixerGroupReference>& found)
{
    found.free_memory();
    // Not ready: nothing found, and no message.
    if (ManagerWithAudio() == nullptr || m_MixerConstant == nullptr)
        return;
    if (m_Runtime == nullptr && !Initialize(*GetAudioManagerOrNull()))
        return;
    std::vector<GUID> groupIDs;
    FindGroupsMatchingPath(*m_MixerConstant, text != nullptr ? text : "", groupIDs);
    if (AudioMixerGroup* master = ResolveGroup(m_MasterGroup))
        master->CollectMatchingGroups(groupIDs, found);
}

std::string AudioMixer::GetGroupName(const GUID& groupID) const
{
    return m_MixerConstant != nullptr ? GetGroupNameByGUID(*m_MixerConstant, groupID) : std::string();
}

std::string AudioMixer::GetGroupPath(const GUID& groupID) const
{
    return m_MixerConstant != nullptr ? GetGroupPathByGUID(*m_MixerConstant, groupID) : std::string();
}

bool AudioMixer::IsSuspended() const
{
    if (ManagerWithAudio() == nullptr || m_Runtime == nullptr)
        return false;
    return IsMixerSuspended(m_Runtime);
}

void InstallAudioMixerHooks()
{
    SetAudioMixerHooks(AudioMixerHooks{&ReleaseAllRuntimes, &MixerOfGroup, &GroupChannelGroup, &WakeUpMixer});
}
