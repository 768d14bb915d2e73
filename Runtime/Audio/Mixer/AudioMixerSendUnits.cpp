#include "Runtime/Audio/Mixer/AudioMixerSendUnits.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
constexpr float kEnvelopeFloor = 1e-16f;
constexpr float kDuckDetectorFloor = 1e-11f;

const AudioEffectParameterDefinition kDuckVolumeParameters[kDuckVolumeParameterCount] = {
    {"Threshold", "dB", "Sidechain threshold above which ducking is applied", -80.0f, 0.0f, -10.0f, 1.0f, 1.0f},
    {"Ratio", "%", "Ducking ratio", 0.2f, 10.0f, 2.0f, 1.0f, 1.0f},
    {"Attack Time", "s", "Attack time for sidechain level detector", 0.0f, 10.0f, 0.1f, 1.0f, 3.0f},
    {"Release Time", "s", "Release time for sidechain level detector", 0.0f, 10.0f, 0.3f, 1.0f, 3.0f},
    {"Make-up Gain", "dB", "Make-up gain", -80.0f, 40.0f, 0.0f, 1.0f, 1.0f},
    {"Knee", "dB", "Sharpness of compression curve knee", 0.0f, 50.0f, 10.0f, 1.0f, 1.0f},
    {"Sidechain Mix", "%",
     "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain signal.", 0.0f, 1.0f,
     1.0f, 100.0f, 1.0f},
};

AudioEffectDefinition MakeDefinition(const char* name, uint64_t flags)
{
    AudioEffectDefinition definition = {};
    definition.structSize = sizeof(AudioEffectDefinition);
    definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
    definition.flags = flags;
    strncpy(definition.name, name, sizeof(definition.name) - 1);
    return definition;
}

AudioEffectDefinition MakeDuckVolumeDefinition()
{
    AudioEffectDefinition definition = MakeDefinition("Duck Volume", kAudioEffectFlagSideChainTarget);
    definition.numParameters = kDuckVolumeParameterCount;
    definition.parameterDefinitions = const_cast<AudioEffectParameterDefinition*>(kDuckVolumeParameters);
    definition.create = DuckVolumeCreate;
    definition.release = DuckVolumeRelease;
    definition.process = DuckVolumeProcess;
    definition.setFloatParameter = DuckVolumeSetParameter;
    definition.getFloatBuffer = DuckVolumeGetFloatBuffer;
    return definition;
}

float CoefficientForTime(float samples)
{
    return samples <= 0.0f ? 1.0f : 1.0f - powf(0.01f, 1.0f / samples);
}

void PassThrough(const float* input, float* output, uint32_t count)
{
    if (input != output)
        memmove(output, input, sizeof(float) * count);
}
} // namespace

int32_t SendProcess(AudioEffectState* state, float* input, float* output, uint32_t frames, int32_t inChannels, int32_t)
{
    const uint32_t count = frames * static_cast<uint32_t>(inChannels > 0 ? inChannels : 0);
    MixerEffectMemory* memory = static_cast<MixerEffectMemory*>(state->effectData);
    if (memory == nullptr || state->sideChainBuffer == nullptr || count == 0)
    {
        PassThrough(input, output, count);
        return 0;
    }
    float level = memory->sendLevel;
    const float step = (memory->wetLevel.load(std::memory_order_relaxed) - level) / static_cast<float>(count);
    float* sideChain = state->sideChainBuffer;
    for (uint32_t i = 0; i < count; ++i)
    {
        const float x = input[i];
        output[i] = x;
        sideChain[i] += x * level;
        level += step;
    }
    memory->sendLevel = level;
    return 0;
}

int32_t ReceiveProcess(AudioEffectState* state, float* input, float* output, uint32_t frames, int32_t inChannels, int32_t)
{
    const uint32_t count = frames * static_cast<uint32_t>(inChannels > 0 ? inChannels : 0);
    if (state->sideChainBuffer == nullptr)
    {
        PassThrough(input, output, count);
        return 0;
    }
    for (uint32_t i = 0; i < count; ++i)
        output[i] = input[i] + state->sideChainBuffer[i];
    return 0;
}

int32_t DuckVolumeCreate(AudioEffectState* state)
{
    void* block = NewWithLabel(sizeof(DuckVolumeState), kMemAudio, 16, __FILE__, __LINE__);
    if (block == nullptr)
        return 0;
    memset(block, 0, sizeof(DuckVolumeState));
    DuckVolumeState* duck = ::new (block) DuckVolumeState();
    // A zeroed ratio would make the slope infinite until the mixer's first values arrive, and the
    // kit refuses values outside a row, so a stored 0 never arrives: the unit starts at its defaults.
    for (int p = 0; p < kDuckVolumeParameterCount; ++p)
        duck->parameters[p].store(kDuckVolumeParameters[p].defaultValue, std::memory_order_relaxed);
    state->effectData = duck;
    return 0;
}

int32_t DuckVolumeRelease(AudioEffectState* state)
{
    if (state->effectData != nullptr)
        FreeWithLabel(state->effectData, kMemAudio);
    state->effectData = nullptr;
    return 0;
}

int32_t DuckVolumeSetParameter(AudioEffectState* state, int32_t index, float value)
{
    DuckVolumeState* duck = static_cast<DuckVolumeState*>(state->effectData);
    if (duck == nullptr || index < 0 || index >= kDuckVolumeParameterCount)
        return 0;
    const AudioEffectParameterDefinition& row = kDuckVolumeParameters[index];
    // Written so that NaN takes the minimum: the processing divides by the ratio and the knee.
    if (!(value >= row.min))
        value = row.min;
    else if (value > row.max)
        value = row.max;
    duck->parameters[index].store(value, std::memory_order_relaxed);
    return 0;
}

int32_t DuckVolumeGetFloatBuffer(AudioEffectState* state, const char*, float* buffer, int32_t)
{
    const DuckVolumeState* duck = static_cast<const DuckVolumeState*>(state->effectData);
    if (duck == nullptr || buffer == nullptr)
        return 0;
    buffer[0] = 10.0f * log10f(duck->envelope);
    buffer[1] = 20.0f * log10f(duck->gain);
    return 0;
}

int32_t DuckVolumeProcess(AudioEffectState* state, float* input, float* output, uint32_t frames, int32_t inChannels,
                          int32_t)
{
    const uint32_t count = frames * static_cast<uint32_t>(inChannels > 0 ? inChannels : 0);
    DuckVolumeState* duck = static_cast<DuckVolumeState*>(state->effectData);
    if (duck == nullptr)
    {
        PassThrough(input, output, count);
        return 0;
    }
    float parameters[kDuckVolumeParameterCount];
    for (int p = 0; p < kDuckVolumeParameterCount; ++p)
        parameters[p] = duck->parameters[p].load(std::memory_order_relaxed);
    const float rate = static_cast<float>(state->sampleRate);
    const float channels = static_cast<float>(inChannels);
    const float attack = CoefficientForTime(rate * parameters[kDuckVolumeAttackTime] * channels);
    const float release = CoefficientForTime(rate * parameters[kDuckVolumeReleaseTime] * channels);
    const float makeup = powf(10.0f, 0.05f * parameters[kDuckVolumeMakeupGain]);
    const float slope = (1.0f / parameters[kDuckVolumeRatio] - 1.0f) * 0.5f;
    const float knee = parameters[kDuckVolumeKnee];
    const float kneeSlope = slope * 0.025f / (knee > 0.0f ? knee : 1.0f);
    const float thresholdFactor = powf(10.0f, -0.1f * parameters[kDuckVolumeThreshold]);
    const float low = powf(10.0f, -0.1f * knee);
    const float high = 1.0f / low;
    const float mix = parameters[kDuckVolumeSidechainMix];
    const float* sideChain = state->sideChainBuffer;
    float envelope = duck->envelope;
    float gain = duck->gain;
    for (uint32_t i = 0; i < count; ++i)
    {
        const float x = input[i];
        const float c = sideChain != nullptr ? sideChain[i] : 0.0f;
        const float detected = (c - x) * mix + x;
        const float v = detected * detected + kDuckDetectorFloor;
        envelope += (envelope < v ? attack : release) * (v - envelope) + kEnvelopeFloor;
        const float q = envelope * thresholdFactor;
        if (q < low)
            gain = makeup;
        else if (q < high)
        {
            const float above = 10.0f * log10f(q) + knee;
            gain = powf(10.0f, kneeSlope * above * above) * makeup;
        }
        else
            gain = powf(q, slope) * makeup;
        output[i] = x * gain;
    }
    duck->envelope = envelope;
    duck->gain = gain;
    return 0;
}

const AudioEffectDefinition& GetSendDefinition()
{
    static const AudioEffectDefinition definition = [] {
        AudioEffectDefinition send = MakeDefinition("Send", 0);
        send.process = SendProcess;
        return send;
    }();
    return definition;
}

const AudioEffectDefinition& GetReceiveDefinition()
{
    static const AudioEffectDefinition definition = [] {
        AudioEffectDefinition receive = MakeDefinition("Receive", kAudioEffectFlagSideChainTarget);
        receive.process = ReceiveProcess;
        return receive;
    }();
    return definition;
}

const AudioEffectDefinition& GetDuckVolumeDefinition()
{
    static const AudioEffectDefinition definition = MakeDuckVolumeDefinition();
    return definition;
}
