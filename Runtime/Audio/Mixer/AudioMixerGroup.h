#pragma once
// AudioMixerGroup (class 273) and AudioMixerSnapshot (class 272): the named objects a mixer asset
// refers to. A group knows its mixer, its identifier in the mixer's constant and its child groups;
// a snapshot its mixer and its identifier. Objects made or copied at run time draw a fresh
// identifier; loaded ones keep theirs. Main thread.

#include "Runtime/Audio/Mixer/AudioMixerReferences.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <vector>

class AudioMixer;

class AudioMixerGroup : public NamedObject
{
public:
    AudioMixerGroup(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    // The name, "m_AudioMixer", "m_GroupID", "m_Children".
    DECLARE_OBJECT_SERIALIZE();
    // A group made or copied at run time (load mode bit 4) draws a new identifier.
    void AfterLoad(int32_t mode) override;

    // Appends the group once for each time its identifier is in the list, then walks each child in
    // order (depth first, each group before its children), loading children not in memory. A child
    // chain that comes back to a group already visited is not followed again.
    void CollectMatchingGroups(const std::vector<GUID>& groupIDs, dynamic_array<AudioMixerGroupReference>& found);
    // The mixer, or null when the reference does not resolve.
    AudioMixer* GetAudioMixer() const;

    AudioMixerReference m_AudioMixer;
    GUID m_GroupID;
    dynamic_array<AudioMixerGroupReference> m_Children;
};

class AudioMixerSnapshot : public NamedObject
{
public:
    AudioMixerSnapshot(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    // The name, "m_AudioMixer", "m_SnapshotID".
    DECLARE_OBJECT_SERIALIZE();
    // A snapshot made or copied at run time (load mode bit 4) draws a new identifier.
    void AfterLoad(int32_t mode) override;
    AudioMixer* GetAudioMixer() const;

    AudioMixerReference m_AudioMixer;
    GUID m_SnapshotID;
};

extern ClassRecord g_AudioMixerGroupClassRecord;
extern ClassRecord g_AudioMixerSnapshotClassRecord;
