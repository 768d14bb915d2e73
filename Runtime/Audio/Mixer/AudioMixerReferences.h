#pragma once
// Stored references among the mixer assets ("PPtr<AudioMixer>", "PPtr<AudioMixerGroup>",
// "PPtr<AudioMixerSnapshot>": a 32-bit file id and a 64-bit path id), held as the referenced object's
// instance id; 0 = none.

#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>

struct AudioMixerReferenceTag
{
    static constexpr const char* kTypeName = "PPtr<AudioMixer>";
};
struct AudioMixerGroupReferenceTag
{
    static constexpr const char* kTypeName = "PPtr<AudioMixerGroup>";
};
struct AudioMixerSnapshotReferenceTag
{
    static constexpr const char* kTypeName = "PPtr<AudioMixerSnapshot>";
};

template<class Tag>
struct AudioMixerAssetReference
{
    int32_t instanceID = 0;
    bool operator==(const AudioMixerAssetReference& other) const { return instanceID == other.instanceID; }
};

template<class Tag>
struct SerializeTraits<AudioMixerAssetReference<Tag>>
{
    static const char* GetTypeName() { return Tag::kTypeName; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(AudioMixerAssetReference<Tag>& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

typedef AudioMixerAssetReference<AudioMixerReferenceTag> AudioMixerReference;
typedef AudioMixerAssetReference<AudioMixerGroupReferenceTag> AudioMixerGroupReference;
typedef AudioMixerAssetReference<AudioMixerSnapshotReferenceTag> AudioMixerSnapshotReference;
