#include "Runtime/Audio/Mixer/AudioMixerFader.h"

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Audio/Core/AudioManager.h"
#include "Runtime/Audio/Mixer/AudioMixerConstant.h"
#include "Runtime/Audio/Mixer/AudioMixerFastMath.h"
#include "Runtime/Audio/Mixer/AudioMixerLookups.h"
#include "Runtime/Audio/Mixer/AudioMixerRuntime.h"

#include <cmath>
#include <cstring>

namespace
{
// Added at every detector step so that the detectors never sink into denormals.
constexpr float kDetectorFloor = 1e-16f;
constexpr float kSilentLevel = -80.0f;

AudioEffectDefinition MakeFaderDefinition(const char* name)
{
    AudioEffectDefinition definition = {};
    definition.structSize = sizeof(AudioEffectDefinition);
    definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
    strncpy(definition.name, name, sizeof(definition.name) - 1);
    definition.process = FaderMeterProcess;
    return definition;
}

void ApplyGain(FaderMeterState& state, const float* input, float* output, uint32_t frames, int32_t channels)
{
    const float target = state.targetGain.load(std::memory_order_relaxed);
    const uint32_t flags = state.flags.load(std::memory_order_relaxed);
    if ((flags & kFaderMeterFlagGain) == 0 || fabsf(target - 1.0f) < 0.001f || frames == 0)
    {
        if (input != output)
            memmove(output, input, sizeof(float) * frames * static_cast<uint32_t>(channels));
        return;
    }
    float gain = state.currentGain;
    const float step = (target - state.currentGain) / static_cast<float>(frames);
    for (uint32_t frame = 0; frame < frames; ++frame)
    {
        const float* in = input + frame * static_cast<uint32_t>(channels);
        float* out = output + frame * static_cast<uint32_t>(channels);
        for (int32_t c = 0; c < channels; ++c)
            out[c] = in[c] * gain;
        gain += step;
    }
    state.currentGain = gain;
}

void Meter(FaderMeterState& state, const float* output, uint32_t frames, int32_t channels)
{
    const int32_t metered = channels < kFaderMeterChannels ? channels : kFaderMeterChannels;
    const float coefficient = state.levelCoefficient;
    for (uint32_t frame = 0; frame < frames; ++frame)
    {
        const float* samples = output + frame * static_cast<uint32_t>(channels);
        float frameMean = 0.0f;
        float frameHold = 0.0f;
        for (int32_t k = 0; k < metered; ++k)
        {
            FaderChannelMeter& meter = state.channelMeters[k];
            const float x = samples[k];
            meter.meanSquare += (x * x - meter.meanSquare) * coefficient + kDetectorFloor;
            if (meter.meanSquare > meter.meanSquareHold)
            {
                meter.meanSquareHold = meter.meanSquare;
                meter.holdCounter = state.holdSamples;
            }
            else if (--meter.holdCounter < 0)
                meter.meanSquareHold = meter.meanSquareHold * state.holdDecay + kDetectorFloor;
            if (meter.meanSquare > frameMean)
                frameMean = meter.meanSquare;
            if (meter.meanSquareHold > frameHold)
                frameHold = meter.meanSquareHold;
        }
        state.frameMeanSquare = frameMean;
        state.frameMeanSquareHold = frameHold;
    }
}

void WatchLevel(FaderMeterState& state, const float* output, uint32_t frames, int32_t channels)
{
    float level = state.overallLevel.load(std::memory_order_relaxed);
    for (uint32_t frame = 0; frame < frames; ++frame)
    {
        const float* samples = output + frame * static_cast<uint32_t>(channels);
        float peak = 0.0f;
        for (int32_t c = 0; c < channels; ++c)
            peak = fmaxf(peak, fabsf(samples[c]));
        level += (peak * peak - level) * state.levelCoefficient + kDetectorFloor;
    }
    state.overallLevel.store(level, std::memory_order_relaxed);
    // The main thread may have set -1 (suspended) meanwhile; only a running count goes down.
    int32_t holdOff = state.holdOff.load(std::memory_order_relaxed);
    while (holdOff > 0)
    {
        const int32_t next = holdOff > static_cast<int32_t>(frames) ? holdOff - static_cast<int32_t>(frames) : 0;
        if (state.holdOff.compare_exchange_weak(holdOff, next, std::memory_order_relaxed))
            break;
    }
}

float MeterDecibels(float meanSquare, float silence)
{
    const float rms = sqrtf(meanSquare);
    return rms < silence ? kSilentLevel : 20.0f * log10f(rms);
}

bool IsMasterSuspended(const MixerRuntimeMemory& runtime)
{
    SoundKit::ChannelGroup* master = runtime.groupChannelGroups[0];
    if (master == nullptr)
        return false;
    SoundKit::DSP* head = nullptr;
    master->getDSPHead(&head);
    if (head == nullptr)
        return false;
    bool active = false;
    return head->getActive(&active) != SoundKit::kOK || !active;
}
} // namespace

void InitFaderMeterState(FaderMeterState& state, int sampleRate)
{
    const float rate = static_cast<float>(sampleRate);
    const float span = 0.3f * rate;
    state.levelCoefficient = span <= 0.0f ? 1.0f : 1.0f - FastPow(1.0f - 0.99f, 1.0f / span);
    state.holdDecay = FastPow(10.0f, -0.5f / rate);
    state.holdSamples = static_cast<int32_t>(2.0f * rate);
}

void ProcessFaderMeter(FaderMeterState& state, const float* input, float* output, uint32_t frames, int32_t channels)
{
    if (channels <= 0)
        return;
    ApplyGain(state, input, output, frames, channels);
    const uint32_t flags = state.flags.load(std::memory_order_relaxed);
    if ((flags & kFaderMeterFlagMeter) != 0)
        Meter(state, output, frames, channels);
    if ((flags & kFaderMeterFlagLevelWatch) != 0)
        WatchLevel(state, output, frames, channels);
}

int32_t FaderMeterProcess(AudioEffectState* state, float* input, float* output, uint32_t frames, int32_t,
                          int32_t outChannels)
{
    if (state != nullptr && state->effectData != nullptr)
        ProcessFaderMeter(*static_cast<FaderMeterState*>(state->effectData), input, output, frames, outChannels);
    else if (input != output && outChannels > 0)
        memmove(output, input, sizeof(float) * frames * static_cast<uint32_t>(outChannels));
    return 0;
}

const AudioEffectDefinition& GetVUFaderDefinition()
{
    static const AudioEffectDefinition definition = MakeFaderDefinition("VUFader");
    return definition;
}

const AudioEffectDefinition& GetEmbeddedFaderDefinition()
{
    static const AudioEffectDefinition definition = MakeFaderDefinition("EmbeddedFader");
    return definition;
}

int GetGroupMeterLevels(const AudioMixerConstant& constant, const MixerRuntimeMemory& runtime, const GUID& groupID,
                        bool useEmbeddedFader, float* levels)
{
    static const float silence = FastPow(10.0f, -4.0f);
    const int32_t group = FindGroupIndexByGUID(constant, groupID);
    if (group < 0)
        return 0;
    AudioManager* manager = GetAudioManager();
    const int channelCount = manager != nullptr ? manager->GetSpeakerModeChannelCount() : 2;
    const FaderMeterState& embedded = runtime.embeddedFaderStates[group];
    const FaderMeterState& state =
        useEmbeddedFader && (embedded.flags.load(std::memory_order_relaxed) & kFaderMeterFlagGain) != 0
            ? embedded
            : runtime.groupFaderStates[group];
    if (IsMasterSuspended(runtime))
    {
        for (int k = 0; k < kGroupMeterLevelCount; ++k)
            levels[k] = kSilentLevel;
        return channelCount;
    }
    for (int k = 0; k < kFaderMeterChannels; ++k)
    {
        levels[k] = MeterDecibels(state.channelMeters[k].meanSquare, silence);
        levels[9 + k] = MeterDecibels(state.channelMeters[k].meanSquareHold, silence);
    }
    levels[8] = MeterDecibels(state.frameMeanSquare, silence);
    levels[17] = MeterDecibels(state.frameMeanSquareHold, silence);
    return channelCount;
}
