#pragma once
// The fader and level meter unit that every mixer group carries: "VUFader" at the end of a group's
// chain and "EmbeddedFader" where the group's chain places its volume. One routine does the three
// jobs its state's flags select: ramping the group's gain towards its target over each block,
// metering up to eight channels with held peaks, and watching the overall level that decides when a
// mixer may suspend. The runtime owns the states; the kit's mixing thread runs FaderMeterProcess on
// them while the main thread writes the target gain, the flags and the hold-off and reads the
// meters, so those words are relaxed atomics.

#include "Runtime/Audio/Core/AudioPluginInterface.h"

#include <atomic>
#include <cstdint>

struct AudioMixerConstant;
struct GUID;
struct MixerRuntimeMemory;

enum : uint32_t
{
    kFaderMeterFlagGain = 1,
    kFaderMeterFlagMeter = 2,
    kFaderMeterFlagLevelWatch = 4,
};

constexpr int kFaderMeterChannels = 8;
// Eight channels and the frame maximum, each as a level and as a held level.
constexpr int kGroupMeterLevelCount = 18;

struct FaderChannelMeter
{
    float meanSquare;
    float meanSquareHold;
    int32_t holdCounter;
};

struct FaderMeterState
{
    std::atomic<float> targetGain;
    float currentGain;
    float levelCoefficient;
    float holdDecay;
    // Read by the main thread for suspension.
    std::atomic<float> overallLevel;
    int32_t holdSamples;
    std::atomic<uint32_t> flags;
    // Frames the level watch still waits before the mixer may suspend; -1 once suspended.
    std::atomic<int32_t> holdOff;
    FaderChannelMeter channelMeters[kFaderMeterChannels];
    float frameMeanSquare;
    float frameMeanSquareHold;
};
static_assert(std::atomic<float>::is_always_lock_free && std::atomic<int32_t>::is_always_lock_free &&
                  std::atomic<uint32_t>::is_always_lock_free,
              "the mixing thread shares these words with the main thread without a lock");

// The detector and hold coefficients for a sample rate.
void InitFaderMeterState(FaderMeterState& state, int sampleRate);
// Applies, meters and watches one interleaved block in place or from input to output (the output
// channel count is both buffers'); the state is the effect data. Always 0.
int32_t FaderMeterProcess(AudioEffectState* state, float* input, float* output, uint32_t frames,
                          int32_t inChannels, int32_t outChannels);
// The same on a state directly, for the runtime's tests and benchmarks.
void ProcessFaderMeter(FaderMeterState& state, const float* input, float* output, uint32_t frames, int32_t channels);

// "VUFader" and "EmbeddedFader": definitions of this host's record size, FaderMeterProcess only.
const AudioEffectDefinition& GetVUFaderDefinition();
const AudioEffectDefinition& GetEmbeddedFaderDefinition();

// The levels in dB of the group's fader (its embedded one when asked and it carries the gain):
// channels 0-7 and the frame maximum in 0-8, their held levels in 9-17; all -80 while the mixer is
// suspended. 0 (nothing written) for an unknown group, else the speaker mode's channel count.
int GetGroupMeterLevels(const AudioMixerConstant& constant, const MixerRuntimeMemory& runtime, const GUID& groupID,
                        bool useEmbeddedFader, float* levels);
