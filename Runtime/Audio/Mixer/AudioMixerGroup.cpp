#include "Runtime/Audio/Mixer/AudioMixerGroup.h"

#include "Runtime/Audio/Mixer/AudioMixer.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"

#include <algorithm>

constinit ClassRecord g_AudioMixerGroupClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                      kClassRecordUnnumbered, 0, false, false, false, false, false};
constinit ClassRecord g_AudioMixerSnapshotClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                         kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace audio_mixer_group
{
AudioMixer* ResolveMixer(const AudioMixerReference& reference)
{
    Object* object = reference.instanceID != 0 ? Object::FindByInstanceID(reference.instanceID) : nullptr;
    return object != nullptr && object->IsDerivedFrom(g_AudioMixerClassRecord) ? static_cast<AudioMixer*>(object)
                                                                                 : nullptr;
}

// A child not in memory yet is loaded; ids below 1 name nothing.
AudioMixerGroup* ResolveChild(const AudioMixerGroupReference& child)
{
    if (child.instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(child.instanceID);
    if (object == nullptr && child.instanceID > 0)
        object = ReadObjectByInstanceID(child.instanceID);
    return object != nullptr && object->IsDerivedFrom(g_AudioMixerGroupClassRecord) ? static_cast<AudioMixerGroup*>(object)
                                                                                    : nullptr;
}

void Collect(AudioMixerGroup& group, const std::vector<GUID>& groupIDs, dynamic_array<AudioMixerGroupReference>& found,
             std::vector<const AudioMixerGroup*>& visited)
{
    // Stored child lists may loop back; a group already walked is not walked again.
    if (std::find(visited.begin(), visited.end(), &group) != visited.end())
        return;
    visited.push_back(&group);
    // Once per listing: an identifier that stands twice appends the group twice.
    for (const GUID& groupID : groupIDs)
    {
        if (groupID != group.m_GroupID)
            continue;
        AudioMixerGroupReference reference;
        reference.instanceID = group.GetInstanceID();
        found.push_back(reference);
    }
    for (const AudioMixerGroupReference& child : group.m_Children)
    {
        if (AudioMixerGroup* resolved = ResolveChild(child))
            Collect(*resolved, groupIDs, found, visited);
    }
}
} // namespace audio_mixer_group

using namespace audio_mixer_group;

AudioMixerGroup::AudioMixerGroup(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Children(kMemDynamicArray)
{
}

const ClassRecord* AudioMixerGroup::GetClassRecord() const
{
    return &g_AudioMixerGroupClassRecord;
}

template<class TransferFunction>
void AudioMixerGroup::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_AudioMixer, "m_AudioMixer");
    transfer.Transfer(m_GroupID, "m_GroupID");
    transfer.Transfer(m_Children, "m_Children");
}

IMPLEMENT_OBJECT_SERIALIZE(AudioMixerGroup);

void AudioMixerGroup::CollectMatchingGroups(const std::vector<GUID>& groupIDs,
                                            dynamic_array<AudioMixerGroupReference>& found)
{
    std::vector<const AudioMixerGroup*> visited;
    Collect(*this, groupIDs, found, visited);
}

void AudioMixerGroup::AfterLoad(int32_t mode)
{
    NamedObject::AfterLoad(mode);
    if ((mode & kAfterLoadCreatedByCode) != 0)
        CreateRandomGUID(m_GroupID);
}

AudioMixer* AudioMixerGroup::GetAudioMixer() const
{
    return ResolveMixer(m_AudioMixer);
}

AudioMixerSnapshot::AudioMixerSnapshot(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

const ClassRecord* AudioMixerSnapshot::GetClassRecord() const
{
    return &g_AudioMixerSnapshotClassRecord;
}

template<class TransferFunction>
void AudioMixerSnapshot::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_AudioMixer, "m_AudioMixer");
    transfer.Transfer(m_SnapshotID, "m_SnapshotID");
}

IMPLEMENT_OBJECT_SERIALIZE(AudioMixerSnapshot);

void AudioMixerSnapshot::AfterLoad(int32_t mode)
{
    NamedObject::AfterLoad(mode);
    if ((mode & kAfterLoadCreatedByCode) != 0)
        CreateRandomGUID(m_SnapshotID);
}

AudioMixer* AudioMixerSnapshot::GetAudioMixer() const
{
    return ResolveMixer(m_AudioMixer);
}
