#pragma once
// Finding a mixer's parts by identity: snapshots and exposed parameters by the CRC-32 of their
// names, groups and effects by GUID, groups by path; where sound routed to a group must go; and
// the script overrides of exposed parameters. Lookups that find nothing answer -1, null, an empty
// string, false or 0 and log nothing; indices given to the runtime queries are the lookups'.
// Main thread.

#include "Runtime/Audio/Mixer/AudioMixerConstant.h"

#include <string>
#include <vector>

namespace SoundKit
{
class ChannelGroup;
}
class AudioEffectHandle;
struct MixerRuntimeMemory;

int32_t FindSnapshotIndexByName(const AudioMixerConstant& constant, const char* name);
bool IsValidSnapshotIndex(const AudioMixerConstant& constant, int32_t index);
int32_t FindExposedParameterIndex(const AudioMixerConstant& constant, const char* name);
int32_t FindGroupIndexByGUID(const AudioMixerConstant& constant, const GUID& groupID);
int32_t FindEffectIndexByGUID(const AudioMixerConstant& constant, const GUID& effectID);
std::string GetGroupNameByGUID(const AudioMixerConstant& constant, const GUID& groupID);
// "/" before each name from the root down: /Master/Music/Drums.
std::string GetGroupPathByGUID(const AudioMixerConstant& constant, const GUID& groupID);
// The groups whose path contains the pattern (case-sensitive), depth first in index order.
void FindGroupsMatchingPath(const AudioMixerConstant& constant, const char* pattern, std::vector<GUID>& found);
AudioEffectHandle* FindPluginEffectForType(const AudioMixerConstant& constant, int32_t effectType);

// The mute group while the group is muted, else its own; null for an unknown group.
SoundKit::ChannelGroup* GetGroupOutputChannelGroup(const AudioMixerConstant& constant,
                                                   const MixerRuntimeMemory& runtime, const GUID& groupID);
float GetCurrentMixerValue(const MixerRuntimeMemory& runtime, uint32_t valueIndex);
// True when the effect's callback answered success (0).
bool GetEffectFloatBuffer(const AudioMixerConstant& constant, const MixerRuntimeMemory& runtime,
                          const GUID& effectID, const char* name, float* buffer, int32_t count);
// The kit's usage figure of the effect's unit; 0 for an unknown effect or one without a unit.
float GetEffectUnitUsage(const AudioMixerConstant& constant, const MixerRuntimeMemory& runtime, const GUID& effectID);

void SetExposedParameter(MixerRuntimeMemory& runtime, int32_t index, float value);
void ClearExposedParameter(MixerRuntimeMemory& runtime, int32_t index);
// The override, or without one the current value of the parameter it drives.
float GetExposedParameterValue(const MixerRuntimeMemory& runtime, int32_t index);
void ClearAllExposedParameters(const AudioMixerConstant& constant, MixerRuntimeMemory& runtime);
// False (nothing copied) unless count is the exposed parameter count.
bool CopyExposedParametersOut(const AudioMixerConstant& constant, const MixerRuntimeMemory& runtime, float* values,
                              uint32_t count);
bool CopyExposedParametersIn(const AudioMixerConstant& constant, const float* values, uint32_t count,
                             MixerRuntimeMemory& runtime);
