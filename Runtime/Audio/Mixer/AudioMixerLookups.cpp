#include "Runtime/Audio/Mixer/AudioMixerLookups.h"

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Audio/Core/AudioEffects.h"
#include "Runtime/Audio/Mixer/AudioMixerRuntime.h"

#include <cstring>
#include <limits>

namespace
{
constexpr float kNoOverride = -std::numeric_limits<float>::infinity();

const char* GroupName(const AudioMixerConstant& constant, uint32_t group)
{
    const char* name = MixerBufferName(constant.groupNameBuffer.Get(), constant.groupNameBufferSize, group);
    return name != nullptr ? name : "";
}

uint32_t ExposedCount(const AudioMixerConstant& constant)
{
    return constant.exposedParameterIndices.IsNull() ? 0 : constant.numExposedParameters;
}

// Validated constants form a tree; the visited marks end the walk on any other data all the same.
void VisitMatchingGroups(const AudioMixerConstant& constant, int32_t at, const std::string& path,
                         const char* pattern, std::vector<uint8_t>& visited, std::vector<GUID>& found)
{
    if (at != -1 && path.find(pattern) != std::string::npos)
        found.push_back(constant.groupGUIDs[at]);
    for (uint32_t g = 0; g < constant.numGroups; ++g)
    {
        if (constant.groups[g].parentConstantIndex != at || visited[g] != 0)
            continue;
        visited[g] = 1;
        VisitMatchingGroups(constant, static_cast<int32_t>(g), path + "/" + GroupName(constant, g), pattern, visited,
                            found);
    }
}
} // namespace

int32_t FindSnapshotIndexByName(const AudioMixerConstant& constant, const char* name)
{
    if (constant.snapshots.IsNull())
        return -1;
    const uint32_t hash = MixerNameHash(name);
    for (uint32_t s = 0; s < constant.numSnapshots; ++s)
    {
        if (constant.snapshots[s].nameHash == hash)
            return static_cast<int32_t>(s);
    }
    return -1;
}

bool IsValidSnapshotIndex(const AudioMixerConstant& constant, int32_t index)
{
    return index >= 0 && static_cast<uint32_t>(index) < constant.numSnapshots;
}

int32_t FindExposedParameterIndex(const AudioMixerConstant& constant, const char* name)
{
    if (constant.exposedParameterNames.IsNull())
        return -1;
    const uint32_t hash = MixerNameHash(name);
    for (uint32_t x = 0; x < constant.numExposedParameters; ++x)
    {
        if (constant.exposedParameterNames[x] == hash)
            return static_cast<int32_t>(x);
    }
    return -1;
}

int32_t FindGroupIndexByGUID(const AudioMixerConstant& constant, const GUID& groupID)
{
    return FindMixerGroupIndex(constant, groupID);
}

int32_t FindEffectIndexByGUID(const AudioMixerConstant& constant, const GUID& effectID)
{
    if (constant.effectGUIDs.IsNull())
        return -1;
    for (uint32_t e = 0; e < constant.numEffects; ++e)
    {
        if (constant.effectGUIDs[e] == effectID)
            return static_cast<int32_t>(e);
    }
    return -1;
}

std::string GetGroupNameByGUID(const AudioMixerConstant& constant, const GUID& groupID)
{
    const int32_t group = FindGroupIndexByGUID(constant, groupID);
    return group < 0 ? std::string() : std::string(GroupName(constant, static_cast<uint32_t>(group)));
}

std::string GetGroupPathByGUID(const AudioMixerConstant& constant, const GUID& groupID)
{
    int32_t at = FindGroupIndexByGUID(constant, groupID);
    if (at < 0 || constant.groups.IsNull())
        return std::string();
    std::string path;
    // At most one step per group: a stored loop ends the walk instead of looping.
    for (uint32_t steps = 0; at != -1 && steps < constant.numGroups; ++steps)
    {
        path = std::string("/") + GroupName(constant, static_cast<uint32_t>(at)) + path;
        const int32_t parent = constant.groups[at].parentConstantIndex;
        at = parent >= 0 && static_cast<uint32_t>(parent) < constant.numGroups ? parent : -1;
    }
    return path;
}

void FindGroupsMatchingPath(const AudioMixerConstant& constant, const char* pattern, std::vector<GUID>& found)
{
    found.clear();
    if (constant.groups.IsNull() || constant.groupGUIDs.IsNull() || pattern == nullptr)
        return;
    std::vector<uint8_t> visited(constant.numGroups, 0);
    VisitMatchingGroups(constant, -1, std::string(), pattern, visited, found);
}

AudioEffectHandle* FindPluginEffectForType(const AudioMixerConstant& constant, int32_t effectType)
{
    if (effectType < kMixerEffectFirstPlugin)
        return nullptr;
    const char* name = MixerBufferName(constant.pluginEffectNameBuffer.Get(), constant.pluginEffectNameBufferSize,
                                       static_cast<uint32_t>(effectType - kMixerEffectFirstPlugin));
    if (name == nullptr)
        return nullptr;
    int count = 0;
    AudioEffectHandle** handles = CollectAudioEffectDefinitions(&count);
    if (handles == nullptr || count == 0)
        return nullptr;
    return FindAudioEffectDefinition(name, handles, count);
}

SoundKit::ChannelGroup* GetGroupOutputChannelGroup(const AudioMixerConstant& constant,
                                                   const MixerRuntimeMemory& runtime, const GUID& groupID)
{
    const int32_t group = FindGroupIndexByGUID(constant, groupID);
    if (group < 0)
        return nullptr;
    return runtime.groupMuted[group] != 0 ? runtime.muteGroup : runtime.groupChannelGroups[group];
}

float GetCurrentMixerValue(const MixerRuntimeMemory& runtime, uint32_t valueIndex)
{
    return valueIndex < runtime.valueCount ? runtime.currentValues[valueIndex] : 0.0f;
}

bool GetEffectFloatBuffer(const AudioMixerConstant& constant, const MixerRuntimeMemory& runtime,
                          const GUID& effectID, const char* name, float* buffer, int32_t count)
{
    const int32_t effect = FindEffectIndexByGUID(constant, effectID);
    if (effect < 0)
        return false;
    SoundKit::DSP* unit = runtime.effectMemory[effect].unit;
    // Only the mixer's own and plug-in units carry an effect state.
    if (unit == nullptr || (constant.effects[effect].type > 0 && constant.effects[effect].type < kMixerEffectFirstPlugin))
        return false;
    void* userData = nullptr;
    if (unit->getUserData(&userData) != SoundKit::kOK || userData == nullptr)
        return false;
    AudioEffectState* state = static_cast<AudioEffectState*>(userData);
    if (state->record == nullptr || state->record->m_Definition.getFloatBuffer == nullptr)
        return false;
    // The callbacks answer 0 for success.
    return state->record->m_Definition.getFloatBuffer(state, name, buffer, count) == 0;
}

float GetEffectUnitUsage(const AudioMixerConstant& constant, const MixerRuntimeMemory& runtime, const GUID& effectID)
{
    const int32_t effect = FindEffectIndexByGUID(constant, effectID);
    if (effect < 0 || runtime.effectMemory[effect].unit == nullptr)
        return 0.0f;
    uint16_t usage = 0;
    // A failed query leaves the figure at 0, which is what the profiler shows for an idle unit.
    runtime.effectMemory[effect].unit->getUsage(&usage);
    return static_cast<float>(usage);
}

void SetExposedParameter(MixerRuntimeMemory& runtime, int32_t index, float value)
{
    if (index >= 0 && static_cast<uint32_t>(index) < ExposedCount(*runtime.constant))
        runtime.exposedValues[index] = value;
}

void ClearExposedParameter(MixerRuntimeMemory& runtime, int32_t index)
{
    SetExposedParameter(runtime, index, kNoOverride);
}

float GetExposedParameterValue(const MixerRuntimeMemory& runtime, int32_t index)
{
    if (index < 0 || static_cast<uint32_t>(index) >= ExposedCount(*runtime.constant))
        return kNoOverride;
    if (runtime.exposedValues[index] != kNoOverride)
        return runtime.exposedValues[index];
    return GetCurrentMixerValue(runtime, runtime.constant->exposedParameterIndices[index]);
}

void ClearAllExposedParameters(const AudioMixerConstant& constant, MixerRuntimeMemory& runtime)
{
    for (uint32_t x = 0; x < ExposedCount(constant); ++x)
        runtime.exposedValues[x] = kNoOverride;
}

bool CopyExposedParametersOut(const AudioMixerConstant& constant, const MixerRuntimeMemory& runtime, float* values,
                              uint32_t count)
{
    if (count != ExposedCount(constant))
        return false;
    if (count != 0)
        memcpy(values, runtime.exposedValues, sizeof(float) * count);
    return true;
}

bool CopyExposedParametersIn(const AudioMixerConstant& constant, const float* values, uint32_t count,
                             MixerRuntimeMemory& runtime)
{
    if (count != ExposedCount(constant))
        return false;
    if (count != 0)
        memcpy(runtime.exposedValues, values, sizeof(float) * count);
    return true;
}
