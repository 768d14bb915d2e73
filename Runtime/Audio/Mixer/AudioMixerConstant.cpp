#include "Runtime/Audio/Mixer/AudioMixerConstant.h"

#include "Runtime/Serialize/BlobArray.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cstring>

namespace audio_mixer_constant
{
template<class TransferFunction>
inline constexpr bool kReadsBlobArrays =
    kIsStreamedBlobReader<TransferFunction> || std::is_same_v<TransferFunction, SafeBinaryReader>;

template<class T>
void FreeArray(RuntimeAllocator& allocator, OffsetPtr<T>& link)
{
    if (!link.IsNull())
        allocator.Deallocate(link.Get());
    link.Set(nullptr);
}

// The arrays an element holds of its own: none but an effect's parameters and a snapshot's values
// and transitions.
template<class T>
void FreeElementArrays(RuntimeAllocator&, T&)
{
}

void FreeElementArrays(RuntimeAllocator& allocator, EffectConstant& effect)
{
    FreeArray(allocator, effect.parameterIndices);
}

void FreeElementArrays(RuntimeAllocator& allocator, SnapshotConstant& snapshot)
{
    FreeArray(allocator, snapshot.values);
    FreeArray(allocator, snapshot.transitionTypes);
    FreeArray(allocator, snapshot.transitionIndices);
}

// Two arrays over one shared count. Writers write the count before each; readers read each with
// its own stored count and keep the smaller for both, so that no user indexes past either. The
// first array's elements past a shorter second were read with their own arrays, which nothing
// reaches once the count is cut: they are freed there.
template<class TransferFunction, class A, class B>
void TransferSharedCountArrays(TransferFunction& transfer, uint32_t& count, const char* countName,
                               OffsetPtr<A>& first, const char* firstName, OffsetPtr<B>& second,
                               const char* secondName)
{
    TransferBlobCount(transfer, count, countName);
    TransferBlobArray(transfer, MakeBlobArrayRef(transfer, first, count), firstName);
    if constexpr (kReadsBlobArrays<TransferFunction>)
    {
        uint32_t secondCount = count;
        TransferBlobArray(transfer, MakeBlobArrayRef(transfer, second, secondCount), secondName);
        if (secondCount < count)
        {
            RuntimeAllocator* allocator = transfer.GetTransferAllocator();
            if (A* elements = first.Get(); elements != nullptr && allocator != nullptr)
            {
                for (uint32_t i = secondCount; i < count; ++i)
                    FreeElementArrays(*allocator, elements[i]);
            }
            count = secondCount;
        }
    }
    else
        TransferBlobArray(transfer, MakeBlobArrayRef(transfer, second, count), secondName);
}

// A name buffer: its bytes, then zero padding to a multiple of 4.
template<class TransferFunction>
void TransferNameBuffer(TransferFunction& transfer, uint32_t& size, OffsetPtr<char>& buffer, const char* sizeName,
                        const char* name)
{
    TransferBlobCount(transfer, size, sizeName);
    TransferBlobArray(transfer, MakeBlobArrayRef(transfer, buffer, size), name);
    transfer.Align();
}

bool IsIndexOrNone(uint32_t index, uint32_t count)
{
    return index == kMixerNoIndex || index < count;
}

uint32_t CountTerminators(const char* buffer, uint32_t size)
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < size; ++i)
        count += buffer[i] == '\0' ? 1 : 0;
    return count;
}

} // namespace audio_mixer_constant

using namespace audio_mixer_constant;

template<class TransferFunction>
void GroupConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(parentConstantIndex, "parentConstantIndex");
    transfer.Transfer(volumeIndex, "volumeIndex");
    transfer.Transfer(pitchIndex, "pitchIndex");
    transfer.Transfer(mute, "mute");
    transfer.Transfer(solo, "solo");
    transfer.Transfer(bypassEffects, "bypassEffects");
    transfer.Align();
}

template<class TransferFunction>
void EffectConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(type, "type");
    transfer.Transfer(groupConstantIndex, "groupConstantIndex");
    transfer.Transfer(sendTargetEffectIndex, "sendTargetEffectIndex");
    transfer.Transfer(wetMixLevelIndex, "wetMixLevelIndex");
    transfer.Transfer(prevEffectIndex, "prevEffectIndex");
    transfer.Transfer(bypass, "bypass");
    transfer.Align();
    TransferBlobCount(transfer, numParameters, "numParameters");
    TransferBlobArray(transfer, MakeBlobArrayRef(transfer, parameterIndices, numParameters), "parameterIndices");
}

template<class TransferFunction>
void SnapshotConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(nameHash, "nameHash");
    TransferBlobCount(transfer, numValues, "numValues");
    TransferBlobArray(transfer, MakeBlobArrayRef(transfer, values, numValues), "values");
    // In memory only: the blob image keeps it where the record holds it.
    TransferBlobCount(transfer, defaultTransitionType, "defaultTransitionType");
    TransferSharedCountArrays(transfer, numTransitions, "numTransitions", transitionTypes, "transitionTypes",
                              transitionIndices, "transitionIndices");
}

template<class TransferFunction>
void AudioMixerConstant::Transfer(TransferFunction& transfer)
{
    TransferSharedCountArrays(transfer, numGroups, "numGroups", groups, "groups", groupGUIDs, "groupGUIDs");
    TransferSharedCountArrays(transfer, numEffects, "numEffects", effects, "effects", effectGUIDs, "effectGUIDs");
    transfer.Transfer(numSideChainBuffers, "numSideChainBuffers");
    TransferSharedCountArrays(transfer, numSnapshots, "numSnapshots", snapshots, "snapshots", snapshotGUIDs,
                              "snapshotGUIDs");
    TransferNameBuffer(transfer, groupNameBufferSize, groupNameBuffer, "groupNameBufferSize", "groupNameBuffer");
    TransferNameBuffer(transfer, snapshotNameBufferSize, snapshotNameBuffer, "snapshotNameBufferSize",
                       "snapshotNameBuffer");
    TransferNameBuffer(transfer, pluginEffectNameBufferSize, pluginEffectNameBuffer, "pluginEffectNameBufferSize",
                       "pluginEffectNameBuffer");
    TransferSharedCountArrays(transfer, numExposedParameters, "numExposedParameters", exposedParameterNames,
                              "exposedParameterNames", exposedParameterIndices, "exposedParameterIndices");
}

ZANTH_INSTANTIATE_BLOB_TRANSFER(GroupConstant);
ZANTH_INSTANTIATE_BLOB_TRANSFER(EffectConstant);
ZANTH_INSTANTIATE_BLOB_TRANSFER(SnapshotConstant);
ZANTH_INSTANTIATE_BLOB_TRANSFER(AudioMixerConstant);

AudioMixerConstant* CreateEmptyMixerConstant(RuntimeAllocator& allocator)
{
    return NewBlobRecord<AudioMixerConstant>(&allocator);
}

void FreeMixerConstant(AudioMixerConstant* constant, RuntimeAllocator& allocator)
{
    if (constant == nullptr)
        return;
    ClearMixerConstant(*constant, allocator);
    allocator.Deallocate(constant);
}

void ClearMixerConstant(AudioMixerConstant& constant, RuntimeAllocator& allocator)
{
    // Each effect's and each snapshot's own arrays before the arrays that hold them.
    if (EffectConstant* effects = constant.effects.Get())
    {
        for (uint32_t i = 0; i < constant.numEffects; ++i)
            FreeElementArrays(allocator, effects[i]);
    }
    if (SnapshotConstant* snapshots = constant.snapshots.Get())
    {
        for (uint32_t i = 0; i < constant.numSnapshots; ++i)
            FreeElementArrays(allocator, snapshots[i]);
    }
    FreeArray(allocator, constant.groups);
    FreeArray(allocator, constant.effects);
    FreeArray(allocator, constant.effectGUIDs);
    FreeArray(allocator, constant.groupGUIDs);
    FreeArray(allocator, constant.snapshots);
    FreeArray(allocator, constant.groupNameBuffer);
    FreeArray(allocator, constant.snapshotNameBuffer);
    FreeArray(allocator, constant.pluginEffectNameBuffer);
    FreeArray(allocator, constant.exposedParameterNames);
    FreeArray(allocator, constant.exposedParameterIndices);
    FreeArray(allocator, constant.snapshotGUIDs);
    constant = AudioMixerConstant();
}

std::string ValidateMixerConstant(const AudioMixerConstant& constant)
{
    const GroupConstant* groups = constant.groups.Get();
    const uint32_t groupCount = groups != nullptr ? constant.numGroups : 0;
    if (groupCount != 0 && groups[0].parentConstantIndex != -1)
        return "group 0 has a parent";
    // Every chain reaches the root within the group count, so the mute and solo walks end.
    for (uint32_t i = 1; i < groupCount; ++i)
    {
        uint32_t at = i;
        uint32_t steps = 0;
        while (at != 0 && steps <= groupCount)
        {
            const int32_t parent = groups[at].parentConstantIndex;
            if (parent < 0 || static_cast<uint32_t>(parent) >= groupCount)
                return FormatString("group %u has no parent in the mixer", at);
            at = static_cast<uint32_t>(parent);
            ++steps;
        }
        if (at != 0)
            return FormatString("the parents of group %u form a loop", i);
    }

    const SnapshotConstant* snapshots = constant.snapshots.Get();
    const uint32_t snapshotCount = snapshots != nullptr ? constant.numSnapshots : 0;
    uint32_t valueCount = 0;
    for (uint32_t s = 0; s < snapshotCount; ++s)
    {
        const uint32_t values = snapshots[s].values.IsNull() ? 0 : snapshots[s].numValues;
        if (s == 0)
            valueCount = values;
        else if (values != valueCount)
            return FormatString("snapshot %u has %u values, snapshot 0 %u", s, values, valueCount);
        const uint32_t transitions =
            snapshots[s].transitionIndices.IsNull() || snapshots[s].transitionTypes.IsNull() ? 0 : snapshots[s].numTransitions;
        for (uint32_t t = 0; t < transitions; ++t)
        {
            if (snapshots[s].transitionIndices[t] >= valueCount)
                return FormatString("a transition of snapshot %u names parameter %u", s, snapshots[s].transitionIndices[t]);
        }
    }
    // Without snapshots there are no values, and no index can name one.
    const auto isValue = [valueCount](uint32_t index) { return index < valueCount; };
    for (uint32_t g = 0; g < groupCount; ++g)
    {
        if (!isValue(groups[g].volumeIndex) || !isValue(groups[g].pitchIndex))
            return FormatString("group %u names a parameter past the snapshot values", g);
    }

    const EffectConstant* effects = constant.effects.Get();
    const uint32_t effectCount = effects != nullptr ? constant.numEffects : 0;
    const char* pluginNames = constant.pluginEffectNameBuffer.Get();
    const uint32_t pluginNamesSize = pluginNames != nullptr ? constant.pluginEffectNameBufferSize : 0;
    const uint32_t pluginNameCount = pluginNames != nullptr ? CountTerminators(pluginNames, pluginNamesSize) : 0;
    uint32_t sideChainUsers = 0;
    for (uint32_t e = 0; e < effectCount; ++e)
    {
        const EffectConstant& effect = effects[e];
        // Type 0 would be read as a plug-in with a name before the first one.
        if (effect.type == 0)
            return FormatString("effect %u has no type", e);
        if (effect.type == kMixerEffectReceive || effect.type == kMixerEffectDuckVolume)
            ++sideChainUsers;
        if (effect.groupConstantIndex >= groupCount ||
            !IsIndexOrNone(effect.sendTargetEffectIndex, effectCount) ||
            !IsIndexOrNone(effect.prevEffectIndex, effectCount))
            return FormatString("effect %u names a group or effect out of range", e);
        if (effect.wetMixLevelIndex != kMixerNoIndex && !isValue(effect.wetMixLevelIndex))
            return FormatString("effect %u names a parameter past the snapshot values", e);
        const uint32_t parameters = effect.parameterIndices.IsNull() ? 0 : effect.numParameters;
        for (uint32_t p = 0; p < parameters; ++p)
        {
            if (!isValue(effect.parameterIndices[p]))
                return FormatString("effect %u names a parameter past the snapshot values", e);
        }
        if (effect.type >= kMixerEffectFirstPlugin &&
            static_cast<uint32_t>(effect.type - kMixerEffectFirstPlugin) >= pluginNameCount)
            return FormatString("effect %u names a plug-in the mixer has no name for", e);
    }

    // Side-chain slices are handed out without a count of their own; plug-ins that take one are
    // counted again when the runtime knows the registered plug-ins.
    if (sideChainUsers > constant.numSideChainBuffers)
        return FormatString("%u effects read a side-chain, the mixer has %u buffers", sideChainUsers,
                            constant.numSideChainBuffers);

    const uint32_t exposedCount = constant.exposedParameterIndices.IsNull() || constant.exposedParameterNames.IsNull()
                                      ? 0
                                      : constant.numExposedParameters;
    for (uint32_t x = 0; x < exposedCount; ++x)
    {
        if (!isValue(constant.exposedParameterIndices[x]))
            return FormatString("exposed parameter %u names a parameter past the snapshot values", x);
    }

    const char* groupNames = constant.groupNameBuffer.Get();
    if (groupCount != 0 &&
        (groupNames == nullptr || CountTerminators(groupNames, constant.groupNameBufferSize) < groupCount))
        return "the group names lack their terminators";
    const char* snapshotNames = constant.snapshotNameBuffer.Get();
    if (snapshotCount != 0 &&
        (snapshotNames == nullptr || CountTerminators(snapshotNames, constant.snapshotNameBufferSize) < snapshotCount))
        return "the snapshot names lack their terminators";
    if (pluginNamesSize != 0 && pluginNames[pluginNamesSize - 1] != '\0')
        return "the plug-in names lack their terminators";
    return std::string();
}

uint32_t MixerNameHash(const char* name)
{
    return Crc32Finish(Crc32Update(Crc32Init(), name, name != nullptr ? strlen(name) : 0));
}

const char* MixerBufferName(const char* buffer, uint32_t size, uint32_t index)
{
    if (buffer == nullptr)
        return nullptr;
    uint32_t start = 0;
    for (uint32_t skipped = 0; skipped < index; ++skipped)
    {
        const void* end = memchr(buffer + start, '\0', size - start);
        if (end == nullptr)
            return nullptr;
        start = static_cast<uint32_t>(static_cast<const char*>(end) - buffer) + 1;
        if (start >= size)
            return nullptr;
    }
    // The name itself must end inside the buffer.
    return memchr(buffer + start, '\0', size - start) != nullptr ? buffer + start : nullptr;
}

int32_t FindMixerGroupIndex(const AudioMixerConstant& constant, const GUID& groupID)
{
    const GUID* ids = constant.groupGUIDs.Get();
    if (ids == nullptr)
        return -1;
    for (uint32_t i = 0; i < constant.numGroups; ++i)
    {
        if (ids[i] == groupID)
            return static_cast<int32_t>(i);
    }
    return -1;
}
