#pragma once
// The units through which mixer groups hear each other: "Send" copies its group's signal, scaled
// by a send level that glides over each block, into the side-chain buffer of a target effect;
// "Receive" adds its buffer into its own group; "Duck Volume" is a compressor whose detector listens
// to its buffer, so that one group lowers another. The effect host empties the side-chain buffers
// after their target has read them. The callbacks run on the kit's mixing thread; the main thread
// writes the send level and the Duck Volume's parameters as relaxed atomic words.

#include "Runtime/Audio/Core/AudioPluginInterface.h"

#include <atomic>
#include <cstdint>

namespace SoundKit
{
class DSP;
class DSPConnection;
}

// One per mixer effect, in the runtime's effect array; the Send and Receive units' effect data.
struct MixerEffectMemory
{
    SoundKit::DSP* unit;
    SoundKit::DSPConnection* wetConnection;
    SoundKit::DSPConnection* dryConnection;
    // Linear; for a Send the level its ramp heads for.
    std::atomic<float> wetLevel;
    // The level a Send's ramp reached at the end of its last block.
    float sendLevel;
    float* sideChain;
};

enum DuckVolumeParameter : int32_t
{
    kDuckVolumeThreshold,
    kDuckVolumeRatio,
    kDuckVolumeAttackTime,
    kDuckVolumeReleaseTime,
    kDuckVolumeMakeupGain,
    kDuckVolumeKnee,
    kDuckVolumeSidechainMix,
    kDuckVolumeParameterCount,
};

struct DuckVolumeState
{
    float envelope;
    float gain;
    // Indexed by DuckVolumeParameter.
    std::atomic<float> parameters[kDuckVolumeParameterCount];
};
static_assert(std::atomic<float>::is_always_lock_free, "parameters reach the mixing thread without a lock");

int32_t SendProcess(AudioEffectState* state, float* input, float* output, uint32_t frames, int32_t inChannels,
                    int32_t outChannels);
int32_t ReceiveProcess(AudioEffectState* state, float* input, float* output, uint32_t frames, int32_t inChannels,
                       int32_t outChannels);
// Replaces the effect data with a new DuckVolumeState (detector and gain zeroed, parameters at
// their defaults); release frees it.
int32_t DuckVolumeCreate(AudioEffectState* state);
int32_t DuckVolumeRelease(AudioEffectState* state);
// Clamps the value to the parameter's range (a ratio of 0 would make the slope infinite); an
// unknown index changes nothing.
int32_t DuckVolumeSetParameter(AudioEffectState* state, int32_t index, float value);
// Writes the detector level and the last gain, both in dB, into the first two floats.
int32_t DuckVolumeGetFloatBuffer(AudioEffectState* state, const char* name, float* buffer, int32_t count);
int32_t DuckVolumeProcess(AudioEffectState* state, float* input, float* output, uint32_t frames, int32_t inChannels,
                          int32_t outChannels);

const AudioEffectDefinition& GetSendDefinition();
const AudioEffectDefinition& GetReceiveDefinition();
const AudioEffectDefinition& GetDuckVolumeDefinition();
