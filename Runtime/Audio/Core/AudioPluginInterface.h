#pragma once
// The records a native audio plug-in shares with the host: the effect and parameter definitions it
// exports through "ZanthGetAudioEffectDefinitions", the per-instance state its callbacks receive,
// the spatializer data of a spatializer instance and the process-wide host state. The fields keep
// the order of the records' 32-bit form; their sizes are this host's (the definition's size field
// tells the host which layout a plug-in was built with). Nothing here needs the engine, so a plug-in
// builds against this header alone.

#include <atomic>
#include <cstdint>

namespace SoundKit
{
class DSP;
}

struct AudioEffectState;

typedef int32_t (*AudioEffectCallback)(AudioEffectState* state);
typedef int32_t (*AudioEffectProcessCallback)(AudioEffectState* state, float* inBuffer, float* outBuffer,
                                              uint32_t length, int32_t inChannels, int32_t outChannels);
typedef int32_t (*AudioEffectSetPositionCallback)(AudioEffectState* state, uint32_t position);
typedef int32_t (*AudioEffectSetFloatParameterCallback)(AudioEffectState* state, int32_t index, float value);
typedef int32_t (*AudioEffectGetFloatParameterCallback)(AudioEffectState* state, int32_t index, float* value,
                                                        char* valueText);
typedef int32_t (*AudioEffectGetFloatBufferCallback)(AudioEffectState* state, const char* name, float* buffer,
                                                     int32_t count);

// One parameter of a plug-in effect.
struct AudioEffectParameterDefinition
{
    char name[16];
    char unit[16];
    const char* description;
    float min;
    float max;
    float defaultValue;
    float displayScale;
    float displayExponent;
};

enum : uint64_t
{
    kAudioEffectFlagSideChainTarget = 1,
    kAudioEffectFlagSpatializer = 2,
};

// What a plug-in exports per effect. A record whose size field is below this host's sizeof is
// not read.
struct AudioEffectDefinition
{
    uint32_t structSize;
    uint32_t parameterStructSize;
    // Copied with the record, not interpreted by the host.
    uint32_t copiedWords[3];
    uint32_t numParameters;
    uint64_t flags;
    char name[32];
    AudioEffectCallback create;
    AudioEffectCallback release;
    AudioEffectCallback reset;
    AudioEffectProcessCallback process;
    AudioEffectSetPositionCallback setPosition;
    AudioEffectParameterDefinition* parameterDefinitions;
    AudioEffectSetFloatParameterCallback setFloatParameter;
    AudioEffectGetFloatParameterCallback getFloatParameter;
    AudioEffectGetFloatBufferCallback getFloatBuffer;
};

// The process-wide record the AudioManager writes and every effect reads: frames mixed so far, the
// update flags (bit 0 set by every audio update, bit 1 while the player is paused), the output rate
// and the DSP buffer length. The main thread writes the last three each frame while effect units
// read them on the mixer thread: each is a word of its own, published with nothing else, so all
// four are relaxed atomics, laid out as the plain words a plug-in reads.
struct AudioHostState
{
    std::atomic<uint64_t> dspClock;
    std::atomic<uint32_t> flags;
    std::atomic<uint32_t> sampleRate;
    std::atomic<uint32_t> dspBufferLength;
};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the mixer advances the clock without a lock");
static_assert(std::atomic<uint32_t>::is_always_lock_free && sizeof(std::atomic<uint32_t>) == sizeof(uint32_t),
              "a plug-in reads the host's words as plain words");

AudioHostState& GetAudioHostState();

enum : uint32_t
{
    kAudioEffectStateFlagUpdated = 1,
    kAudioEffectStateFlagPaused = 2,
    kAudioEffectStateFlagMuted = 4,
    kAudioEffectStateFlagSideChainTarget = 8,
    // The interface version a plug-in sees.
    kAudioEffectHostAPIVersion = 66304,
};

// A spatializer instance's data, which the source that owns the unit fills.
struct AudioEffectSpatializerData
{
    float listenerMatrix[16];
    float sourceMatrix[16];
    float spatialBlend;
    float notWritten;
    float spread;
    float stereoPan;
    int32_t (*distanceAttenuationCallback)(AudioEffectState* state, float distance, float attenuation,
                                           float* attenuationOut);
};

class AudioEffectRecord;

// The state every plug-in callback receives. The fields up to `record` are the plug-in's view;
// `structSize` holds their size on this host.
struct AudioEffectState
{
    uint32_t structSize;
    uint32_t sampleRate;
    uint64_t currentDSPTick;
    uint64_t previousDSPTick;
    float* sideChainBuffer;
    void* effectData;
    uint32_t flags;
    AudioHostState* hostState;
    AudioEffectSpatializerData* spatializerData;
    uint32_t dspBufferSize;
    uint32_t hostAPIVersion;
    uint32_t reserved[7];

    // The host's own: a counted reference to the record and the unit made for this state.
    AudioEffectRecord* record;
    SoundKit::DSP* dsp;
};
