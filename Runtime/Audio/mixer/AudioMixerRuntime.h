#pragma once
// AudioMixerRuntime: what one mixer asset's constant becomes in the sound kit. Each group is a kit
// channel group under its parent's (group 0's is the mixer's master, connected under a target of the
// owner's choice), its fader the group volume in decibels and its pitch the group pitch, both read
// from the current parameter values. The values move from where they are towards a snapshot (or a
// weighted blend of snapshots) over a transition time, each parameter by its snapshot's transition
// type; exposed parameters may override the value they drive. Sources whose group is muted play into
// a silent channel group instead. A mixer whose output stays below a threshold suspends (its master
// unit goes inactive and pulls nothing) until woken.
//
// The runtime reads its constant but never owns it; every block it holds comes from the owner's
// RuntimeAllocator. Effects, sends, ducking and meters are not built: the constant's effects are
// read only by validation. Main thread only.

#include "Runtime/Audio/mixer/AudioMixerConstant.h"

#include <cstdint>
#include <string>
#include <vector>

namespace SoundKit
{
class System;
class ChannelGroup;
}

struct AudioMixerRuntime
{
    // Null when the constant fails ValidateMixerConstant, has no groups or no snapshots, names a start
    // snapshot it lacks, or the kit or the allocator refuses.
    static AudioMixerRuntime* Create(const AudioMixerConstant& constant, SoundKit::System* system,
                                     RuntimeAllocator& allocator, int32_t startSnapshot, bool enableSuspend);
    // Releases the channel groups and the runtime's memory; null does nothing.
    static void Destroy(AudioMixerRuntime* runtime, const AudioMixerConstant& constant, SoundKit::System* system,
                        RuntimeAllocator& allocator);
    // One frame: the transition advances by the delta time, overrides apply, changed values reach the
    // kit, and the mixer suspends when its last block's mean power is below the threshold (0 never).
    static void Update(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, float deltaTime,
                       SoundKit::System* system, float threshold);

    // The snapshot whose name hash is the name's, or -1.
    static int32_t FindSnapshot(const AudioMixerConstant& constant, const char* name);
    // An index out of range does nothing.
    static void TransitionToSnapshot(AudioMixerRuntime& runtime, int32_t index, float time);
    // Weights below 0 count as 0; the rest are divided by their sum (all 0: zero targets). Indices out
    // of range count as weight 0.
    static void TransitionToSnapshots(const AudioMixerConstant& constant, AudioMixerRuntime& runtime,
                                      const int32_t* indices, const float* weights, uint32_t count, float time);

    static void SetSuspended(AudioMixerRuntime& runtime, bool suspended);
    static bool IsSuspended(const AudioMixerRuntime& runtime);

    static int32_t FindExposedParameter(const AudioMixerConstant& constant, const char* name);
    // Indices out of range do nothing (and read as negative infinity).
    static void SetExposedParameter(AudioMixerRuntime& runtime, int32_t index, float value);
    static void ClearExposedParameter(AudioMixerRuntime& runtime, int32_t index);
    static void ClearAllExposedParameters(const AudioMixerConstant& constant, AudioMixerRuntime& runtime);
    // The override, or without one the current value of the parameter it drives.
    static float GetExposedParameter(const AudioMixerRuntime& runtime, int32_t index);

    // The group's channel group, the silent one while the group is muted; null for an unknown GUID.
    static SoundKit::ChannelGroup* GetGroupChannelGroup(const AudioMixerConstant& constant,
                                                        const AudioMixerRuntime& runtime, const GUID& groupID);
    // Makes the mixer's master a child of the target; a kit error is printed.
    static void ConnectMasterOutput(const AudioMixerConstant& constant, AudioMixerRuntime& runtime,
                                    SoundKit::ChannelGroup* target);
    // Records the group's muted state; an index out of range does nothing.
    static void SetGroupMuted(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, int32_t groupIndex,
                              bool muted);

    // The GUIDs of the groups whose path contains the text (case-sensitive).
    static void FindGroupsByPath(const AudioMixerConstant& constant, const char* text, std::vector<GUID>& found);
    // Empty when the GUID is unknown.
    static std::string GetGroupName(const AudioMixerConstant& constant, const GUID& groupID);
    // "/" followed by the names from the root down, joined by "/"; empty when unknown.
    static std::string GetGroupPath(const AudioMixerConstant& constant, const GUID& groupID);
    static void FreeConstant(AudioMixerConstant* constant, RuntimeAllocator& allocator);

    // The current value of a parameter (0 out of range), for the owner's queries and tests.
    static float GetParameterValue(const AudioMixerRuntime& runtime, uint32_t index);

    const AudioMixerConstant* constant;
    uint32_t groupCount;
    uint32_t valueCount;
    uint32_t exposedCount;
    // One per group; [0] is the master.
    SoundKit::ChannelGroup** groupChannels;
    // Where the sources of muted groups play.
    SoundKit::ChannelGroup* mutedChannel;
    bool* groupMuted;
    float* currentValues;
    float* startValues;
    float* targetValues;
    // The kit's last volume and pitch of each group, so that only changes are pushed.
    float* sentVolumes;
    float* sentPitches;
    // Each parameter's transition type towards the target.
    uint8_t* transitionTypes;
    bool allLinear;
    float* exposedOverrides;
    int32_t targetSnapshot;
    bool blendActive;
    float transitionTime;
    float transitionElapsed;
    // The DSP clock when the mixer last resumed: it suspends only on a block mixed since.
    uint64_t resumeClock;
};
