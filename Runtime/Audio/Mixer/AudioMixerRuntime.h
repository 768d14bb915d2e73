#pragma once
// The mixer runtime: what one mixer asset's constant becomes in the sound kit, and the per-mixer
// state that snapshots and scripts drive. Each group is a kit channel group nested like the group
// tree (group 0's under a silent "MuteGroup" until the owner routes it), carrying its effects and a
// "VUFader" unit that applies its gain and meters the master; Send, Receive and Duck Volume effects
// exchange signal through side-chain slices. Every parameter is one float of a flat value array
// that moves from its source towards a snapshot (or a weighted blend of snapshots) by the
// snapshot's transition types; exposed parameters override the value they drive; only values that
// changed reach the kit. A mixer in which nothing plays and whose master is quiet suspends.
//
// The runtime reads its constant but never owns it; every block it holds comes from the owner's
// RuntimeAllocator. Main thread only; the units read their states on the kit's mixing thread.

#include "Runtime/Audio/Mixer/AudioMixerConstant.h"
#include "Runtime/Audio/Mixer/AudioMixerFader.h"
#include "Runtime/Audio/Mixer/AudioMixerSendUnits.h"

#include <cstdint>

namespace SoundKit
{
class System;
class ChannelGroup;
class DSP;
}

struct MixerRuntimeMemory
{
    SoundKit::ChannelGroup** groupChannelGroups;
    // Null for a group whose gain an "EmbeddedFader" carries (other than the master).
    SoundKit::DSP** groupFaderUnits;
    FaderMeterState* embeddedFaderStates;
    FaderMeterState* groupFaderStates;
    MixerEffectMemory* effectMemory;
    uint32_t valueCount;
    // Where the running transition started.
    float* sourceValues;
    // This frame's values, exposed overrides included.
    float* currentValues;
    // What the kit last received; negative infinity after construction so that all are pushed.
    float* appliedValues;
    uint8_t* changedFlags;
    // One per exposed parameter; negative infinity when no script override is set.
    float* exposedValues;
    float transitionProgress;
    float transitionDuration;
    float* blendValues;
    uint8_t blendActive;
    uint32_t targetSnapshot;
    uint8_t* groupMuted;
    SoundKit::ChannelGroup* muteGroup;
    float* sideChainMemory;
    const AudioMixerConstant* constant;
};

// Null when the constant fails validation (the reason goes to the error text when given), has no
// group or no snapshot, has more side-chain readers than buffers, or the allocator refuses. A start
// snapshot out of range is clamped.
MixerRuntimeMemory* CreateMixerRuntime(const AudioMixerConstant* constant, SoundKit::System* system,
                                       RuntimeAllocator& allocator, int32_t startSnapshot, bool enableSuspend,
                                       std::string* error = nullptr);
// Releases units before channel groups; null does nothing.
void DestroyMixerRuntime(MixerRuntimeMemory* runtime, const AudioMixerConstant* constant, SoundKit::System* system,
                         RuntimeAllocator& allocator);
void AttachMixerToOutput(const AudioMixerConstant* constant, MixerRuntimeMemory* runtime,
                         SoundKit::ChannelGroup* output);

// One frame: progress, evaluation, overrides, changed values to the kit, then suspension against
// a mean-square threshold (0 never suspends).
void UpdateMixerRuntime(const AudioMixerConstant* constant, MixerRuntimeMemory* runtime, float elapsed,
                        SoundKit::System* system, float suspendThreshold);
// An index out of range does nothing (the owner resolves snapshots first).
void TransitionToSnapshot(MixerRuntimeMemory* runtime, uint32_t snapshotIndex, float duration);
// Weights below 0 count as 0 and the rest are divided by their sum; indices out of range add nothing.
void TransitionToWeightedSnapshots(const AudioMixerConstant* constant, MixerRuntimeMemory* runtime,
                                   const int32_t* snapshotIndices, const float* weights, int count, float duration);
// The kit result of activating or deactivating the master's head; 0 without a head.
int32_t SetMixerSuspended(MixerRuntimeMemory* runtime, bool suspend);
bool IsMixerSuspended(const MixerRuntimeMemory* runtime);
void UpdateEffectBypass(const AudioMixerConstant* constant, MixerRuntimeMemory* runtime);
// An index out of range does nothing.
void SetGroupMuted(const AudioMixerConstant* constant, MixerRuntimeMemory* runtime, int32_t groupIndex, bool muted);

// The steps of an update, for tests and benchmarks.
float EvaluateMixerValue(uint32_t transitionType, float source, float target, float progress);
void EvaluateMixerValues(const AudioMixerConstant* constant, MixerRuntimeMemory* runtime);
bool IsAnyChannelPlaying(SoundKit::ChannelGroup* group);
