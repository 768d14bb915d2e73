#pragma once
// AudioMixerConstant: the runtime description of one mixer asset, a blob record (Serialize's
// RuntimeAllocator.h) whose arrays live in storage of the owning mixer's allocator: the tree of
// groups (group 0 the root), the effects on them, the snapshots with one value per mixer parameter
// and the transition type of each parameter, the identifiers and NUL-separated names of groups,
// snapshots and plug-in effects, and the exposed parameters found by the CRC-32 of their names.
// Every index that names a mixer parameter is a position in a snapshot's values.
//
// Records of this header have one transfer each, run in every transfer kind with the owner's
// allocator set on the transfer. Stored forms repeat each shared count before each array that uses
// it; when the two stored values differ, both arrays keep the smaller one. Reading checks no index:
// ValidateMixerConstant does, before a runtime is built on the constant.
//
// Plain data; whoever owns a constant reads and writes it on the main thread.

#include "Runtime/Serialize/OffsetPtr.h"
#include "Runtime/Utilities/GUID.h"

#include <cstdint>
#include <string>

class RuntimeAllocator;

// The "all ones" of an index that names nothing.
constexpr uint32_t kMixerNoIndex = 0xFFFFFFFFu;

struct GroupConstant
{
    // Group 0, the root, has -1.
    int32_t parentConstantIndex = -1;
    uint32_t volumeIndex = 0;
    uint32_t pitchIndex = 0;
    bool mute = false;
    bool solo = false;
    bool bypassEffects = false;

    static const char* GetTypeName() { return "GroupConstant"; }
    static constexpr uint32_t kMinimumStoredSize = 16;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Effect types besides the kit's built-in units (1-999) and the plug-ins (1000 and above: plug-in
// name number type - 1000).
enum MixerEffectType : int32_t
{
    kMixerEffectFader = -2,
    kMixerEffectSend = -3,
    kMixerEffectReceive = -4,
    kMixerEffectDuckVolume = -5,
    kMixerEffectFirstPlugin = 1000,
};

struct EffectConstant
{
    int32_t type = -1;
    uint32_t groupConstantIndex = kMixerNoIndex;
    uint32_t sendTargetEffectIndex = kMixerNoIndex;
    uint32_t wetMixLevelIndex = kMixerNoIndex;
    uint32_t prevEffectIndex = kMixerNoIndex;
    bool bypass = false;
    uint32_t numParameters = 0;
    OffsetPtr<uint32_t> parameterIndices;

    static const char* GetTypeName() { return "EffectConstant"; }
    static constexpr uint32_t kMinimumStoredSize = 28;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SnapshotConstant
{
    uint32_t nameHash = 0;
    uint32_t numValues = 0;
    OffsetPtr<float> values;
    // Not stored: 0 (linear) in every constant that is read.
    uint32_t defaultTransitionType = 0;
    uint32_t numTransitions = 0;
    OffsetPtr<uint32_t> transitionTypes;
    OffsetPtr<uint32_t> transitionIndices;

    static const char* GetTypeName() { return "SnapshotConstant"; }
    static constexpr uint32_t kMinimumStoredSize = 16;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct AudioMixerConstant
{
    uint32_t numGroups = 0;
    OffsetPtr<GroupConstant> groups;
    OffsetPtr<GUID> groupGUIDs;
    uint32_t numEffects = 0;
    OffsetPtr<EffectConstant> effects;
    OffsetPtr<GUID> effectGUIDs;
    uint32_t numSideChainBuffers = 0;
    uint32_t numSnapshots = 0;
    OffsetPtr<SnapshotConstant> snapshots;
    OffsetPtr<GUID> snapshotGUIDs;
    uint32_t groupNameBufferSize = 0;
    OffsetPtr<char> groupNameBuffer;
    uint32_t snapshotNameBufferSize = 0;
    OffsetPtr<char> snapshotNameBuffer;
    uint32_t pluginEffectNameBufferSize = 0;
    OffsetPtr<char> pluginEffectNameBuffer;
    uint32_t numExposedParameters = 0;
    OffsetPtr<uint32_t> exposedParameterNames;
    OffsetPtr<uint32_t> exposedParameterIndices;

    static const char* GetTypeName() { return "AudioMixerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The empty constant (every count and link zero) from the allocator, or null when it has no block.
AudioMixerConstant* CreateEmptyMixerConstant(RuntimeAllocator& allocator);
// Every array the constant reaches, then the record, through the allocator; null does nothing.
void FreeMixerConstant(AudioMixerConstant* constant, RuntimeAllocator& allocator);
// Every array the constant reaches, leaving the record empty.
void ClearMixerConstant(AudioMixerConstant& constant, RuntimeAllocator& allocator);

// Empty when a runtime may be built on the constant, else what is wrong with it: a group tree that
// does not hang from group 0, a parameter index past a snapshot's values or snapshots of different
// value counts, an effect index out of range, a name buffer short of its terminators.
std::string ValidateMixerConstant(const AudioMixerConstant& constant);

// The CRC-32 that snapshot and exposed-parameter names are found by.
uint32_t MixerNameHash(const char* name);
// Name number `index` of a NUL-separated buffer, or null when the buffer has no such whole name.
const char* MixerBufferName(const char* buffer, uint32_t size, uint32_t index);
// The index of the group with the identifier, or -1.
int32_t FindMixerGroupIndex(const AudioMixerConstant& constant, const GUID& groupID);
