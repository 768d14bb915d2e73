#pragma once
// Native audio plug-in effects. A plug-in loaded by the player shell may export
// "ZanthGetAudioEffectDefinitions", which hands out an array of AudioEffectDefinition records; each
// becomes an AudioEffectRecord (a copy of the definition and a kit unit description whose callbacks
// wrap the plug-in's), kept by an AudioEffectHandle in the AudioManager's effect registry. Units are
// made from a handle with a per-instance AudioEffectState that the plug-in's callbacks receive. The
// same records wrap the kit's built-in unit types (their parameter descriptions translated) and the
// master clock unit the AudioManager builds itself.
//
// The plug-in records keep the field order of their 32-bit form; their sizes here are this host's
// sizeof. Registry, handles and unit creation: main thread. The process wrapper runs on the kit's
// mixer thread and reads the host state without a lock.

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Audio/Core/AudioPluginInterface.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>

// One converted definition, owned through a reference count: the kit's unit description with the
// wrapping callbacks, a private copy of the definition pointing at its own copy of the parameters,
// and the parameter descriptions with their texts.
class AudioEffectRecord
{
public:
    // Each returns a record with a reference count of 0.
    static AudioEffectRecord* InitFromDefinition(const AudioEffectDefinition& definition);
    // Probes a unit of the type on the AudioManager's system; failed is set (and the failure
    // logged) when it cannot be made.
    static AudioEffectRecord* InitFromBuiltinType(int32_t type, bool& failed);
    static AudioEffectRecord* InitFromDescription(const SoundKit::DSPDescription& description);

    void AddReference() { ++m_ReferenceCount; }
    // Frees the record when the count reaches 0.
    void Release();

    SoundKit::DSPDescription m_Description;
    AudioEffectDefinition m_Definition;
    SoundKit::DSPParameterDesc* m_ParameterDescriptions;
    AudioEffectParameterDefinition* m_Parameters;
    // One owned text per parameter, shared by both halves.
    char** m_ParameterTexts;
    int32_t m_ParameterCount;
    std::atomic<int32_t> m_ReferenceCount;

private:
    AudioEffectRecord();
    ~AudioEffectRecord();
    static AudioEffectRecord* Allocate(int32_t parameterCount);
};

// What the registry and the effects' creators hold.
class AudioEffectHandle
{
public:
    // A handle around a new record converted from the definition; type 0, present.
    void InitFromDefinition(const AudioEffectDefinition& definition);
    // A handle of a built-in type; failed when the type cannot be made.
    void InitFromBuiltinType(int32_t type);
    void Release();

    // A new unit on the system for this effect: a built-in type by type, a definition with a new
    // state carrying the effect data and side-chain buffer. When spatializerOut is given and the
    // state has spatializer data, its address goes there. Null on failure.
    SoundKit::DSP* CreateDSP(SoundKit::System* system, void* effectData, float* sideChainBuffer,
                             AudioEffectSpatializerData** spatializerOut);

    AudioEffectRecord* m_Record = nullptr;
    bool m_Failed = false;
    bool m_Present = true;
    int32_t m_BuiltinType = 0;
};

// Refreshes the registry from the loaded plug-ins and answers its array (null when empty); the count
// goes through the pointer when given. Nothing while audio is disabled.
AudioEffectHandle** CollectAudioEffectDefinitions(int* count);
// The first handle whose definition name equals the name exactly; a null or empty array searches
// the refreshed registry.
AudioEffectHandle* FindAudioEffectDefinition(const char* name, AudioEffectHandle** handles, int count);
// Refreshes, then appends every spatializer handle in registry order.
void CollectSpatializerDefinitions(dynamic_array<AudioEffectHandle*>& spatializers);
// Releases and frees every handle of the registry and empties it.
void ReleaseEffectRegistry(dynamic_array<AudioEffectHandle*>& registry);

// The kit-side wrappers of a record's callbacks (the kit calls them with the unit's state).
namespace AudioEffectWrappers
{
SoundKit::Result Create(SoundKit::DSPState* state);
SoundKit::Result Release(SoundKit::DSPState* state);
SoundKit::Result Reset(SoundKit::DSPState* state);
SoundKit::Result Read(SoundKit::DSPState* state, float* inBuffer, float* outBuffer, unsigned int length, int inChannels,
                      int outChannels);
SoundKit::Result SetPosition(SoundKit::DSPState* state, unsigned int position);
SoundKit::Result SetParameter(SoundKit::DSPState* state, int index, float value);
SoundKit::Result GetParameter(SoundKit::DSPState* state, int index, float* value, char* valueText);
} // namespace AudioEffectWrappers
