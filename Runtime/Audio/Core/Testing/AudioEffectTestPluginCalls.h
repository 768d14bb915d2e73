#pragma once
// What the plug-in effect tests' plug-in counts, as it lays the counters out: the plug-in exports
// them through "ZanthAudioTestPluginCalls" and the tests read them back.

#include <cstdint>

struct AudioEffectState;

struct AudioEffectTestPluginCalls
{
    int creates;
    int releases;
    int resets;
    int processes;
    int positions;
    int setParameters;
    int getParameters;
    uint32_t lastPosition;
    int lastParameter;
    float lastValue;
    AudioEffectState* lastState;
    // What the side-chain target found in its buffer when called.
    int sideChainWasZero;
    uint32_t lastSampleRate;
    uint32_t lastBufferSize;
    uint32_t lastVersion;
    uint64_t lastTick;
};
