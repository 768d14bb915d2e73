// A native plug-in for the plug-in effect tests. It exports "ZanthGetAudioEffectDefinitions" with a
// gain effect, a spatializer, a side-chain target and records the host must not read (an older,
// smaller layout; too many parameters; an over-long name), and counts every callback for the tests
// to read back through ZanthAudioTestPluginCalls. The second build exports a gain effect of the
// same name and one of its own.

#include "Runtime/Audio/Core/AudioPluginInterface.h"
#include "Runtime/Audio/Core/Testing/AudioEffectTestPluginCalls.h"

#include <cstring>

namespace
{
AudioEffectTestPluginCalls g_Calls;
float g_Gain = 1.0f;

int32_t Create(AudioEffectState* state)
{
    ++g_Calls.creates;
    g_Calls.lastState = state;
    g_Calls.lastSampleRate = state->sampleRate;
    g_Calls.lastBufferSize = state->dspBufferSize;
    g_Calls.lastVersion = state->hostAPIVersion;
    return 0;
}

int32_t Release(AudioEffectState*)
{
    ++g_Calls.releases;
    return 0;
}

int32_t Reset(AudioEffectState*)
{
    ++g_Calls.resets;
    return 0;
}

int32_t ProcessGain(AudioEffectState* state, float* in, float* out, uint32_t length, int32_t inChannels, int32_t)
{
    ++g_Calls.processes;
    g_Calls.lastTick = state->currentDSPTick;
    for (uint32_t i = 0; i < length * static_cast<uint32_t>(inChannels); ++i)
        out[i] = in[i] * g_Gain;
    return 0;
}

[[maybe_unused]] int32_t ProcessSideChain(AudioEffectState* state, float* in, float* out, uint32_t length, int32_t inChannels, int32_t)
{
    ++g_Calls.processes;
    int zero = 1;
    for (uint32_t i = 0; i < length * static_cast<uint32_t>(inChannels); ++i)
    {
        if (state->sideChainBuffer[i] != 0.0f)
            zero = 0;
        out[i] = in[i];
        state->sideChainBuffer[i] = 1.0f;
    }
    g_Calls.sideChainWasZero = zero;
    return 0;
}

int32_t SetPosition(AudioEffectState*, uint32_t position)
{
    ++g_Calls.positions;
    g_Calls.lastPosition = position;
    return 0;
}

int32_t SetParameter(AudioEffectState*, int32_t index, float value)
{
    ++g_Calls.setParameters;
    g_Calls.lastParameter = index;
    g_Calls.lastValue = value;
    if (index == 0)
        g_Gain = value;
    // A refused value: the host turns any non-zero answer into its own "unsupported".
    return value > 3.5f ? 1 : 0;
}

int32_t GetParameter(AudioEffectState*, int32_t index, float* value, char* text)
{
    ++g_Calls.getParameters;
    if (value != nullptr)
        *value = index == 0 ? g_Gain : 0.0f;
    if (text != nullptr)
        strcpy(text, "gain");
    return 0;
}

[[maybe_unused]] AudioEffectParameterDefinition g_GainParameters[1] = {
    {"Gain", "dB", "Scales the signal.", 0.0f, 4.0f, 1.0f, 1.0f, 1.0f},
};

AudioEffectDefinition MakeDefinition(const char* name, uint64_t flags, AudioEffectProcessCallback process)
{
    AudioEffectDefinition definition = {};
    definition.structSize = sizeof(AudioEffectDefinition);
    definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
    definition.flags = flags;
    strncpy(definition.name, name, sizeof(definition.name));
    definition.create = &Create;
    definition.release = &Release;
    definition.reset = &Reset;
    definition.process = process;
    definition.setPosition = &SetPosition;
    definition.setFloatParameter = &SetParameter;
    definition.getFloatParameter = &GetParameter;
    return definition;
}

// Filled on the first call: a plug-in has no start-up code of its own.
#ifndef ZANTH_SECOND_TEST_PLUGIN
constexpr int kDefinitionCount = 6;
#else
constexpr int kDefinitionCount = 2;
#endif
AudioEffectDefinition g_Made[kDefinitionCount];
AudioEffectDefinition* g_Definitions[kDefinitionCount];
bool g_DefinitionsMade = false;

void MakeDefinitions()
{
    if (g_DefinitionsMade)
        return;
    g_DefinitionsMade = true;
#ifndef ZANTH_SECOND_TEST_PLUGIN
    g_Made[0] = MakeDefinition("Test Gain", 0, &ProcessGain);
    g_Made[0].numParameters = 1;
    g_Made[0].parameterDefinitions = g_GainParameters;
    g_Made[1] = MakeDefinition("Test Spatializer", 2, &ProcessGain);
    g_Made[2] = MakeDefinition("Test SideChain", 1, &ProcessSideChain);
    g_Made[3] = MakeDefinition("Old Layout", 0, &ProcessGain);
    g_Made[3].structSize = sizeof(AudioEffectDefinition) - 8;
    g_Made[4] = MakeDefinition("Too Many", 0, &ProcessGain);
    g_Made[4].numParameters = 257;
    g_Made[4].parameterDefinitions = g_GainParameters;
    // A name that fills its field without a terminator.
    g_Made[5] = MakeDefinition("", 0, &ProcessGain);
    memset(g_Made[5].name, 'L', sizeof(g_Made[5].name));
#else
    g_Made[0] = MakeDefinition("Test Gain", 0, &ProcessGain);
    g_Made[1] = MakeDefinition("Second Only", 0, &ProcessGain);
#endif
    for (int i = 0; i < kDefinitionCount; ++i)
        g_Definitions[i] = &g_Made[i];
}
} // namespace

extern "C" __attribute__((visibility("default"))) int ZanthGetAudioEffectDefinitions(void** definitions)
{
    MakeDefinitions();
    *definitions = g_Definitions;
    return kDefinitionCount;
}

extern "C" __attribute__((visibility("default"))) void* ZanthAudioTestPluginCalls()
{
    return &g_Calls;
}

extern "C" __attribute__((visibility("default"))) void ZanthAudioTestPluginReset()
{
    memset(&g_Calls, 0, sizeof(g_Calls));
    g_Gain = 1.0f;
}
