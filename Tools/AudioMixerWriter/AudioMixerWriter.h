#pragma once
// AudioMixerWriter: the stored bytes of a mixer constant ("m_MixerConstant") from a description, in
// the layout the mixer asset reads: each array as its count and elements (shared counts once per
// array), groups and effects padded after their flags, name buffers padded to a multiple of 4.
// Written independently of the engine's transfer, so that its tests compare two implementations.

#include <cstdint>
#include <string>
#include <vector>

namespace AudioMixerWriter
{
struct Group
{
    std::string name;
    int32_t parent = -1;
    uint32_t volumeIndex = 0;
    uint32_t pitchIndex = 0;
    bool mute = false;
    bool solo = false;
    bool bypassEffects = false;
    uint32_t guid[4] = {0, 0, 0, 0};
};

struct Effect
{
    int32_t type = -1;
    uint32_t group = 0xFFFFFFFFu;
    uint32_t sendTarget = 0xFFFFFFFFu;
    uint32_t wetMixLevel = 0xFFFFFFFFu;
    uint32_t previous = 0xFFFFFFFFu;
    bool bypass = false;
    std::vector<uint32_t> parameters;
    uint32_t guid[4] = {0, 0, 0, 0};
};

struct Snapshot
{
    std::string name;
    std::vector<float> values;
    // (parameter index, transition type)
    std::vector<std::pair<uint32_t, uint32_t>> transitions;
    uint32_t guid[4] = {0, 0, 0, 0};
};

struct ExposedParameter
{
    std::string name;
    uint32_t parameter = 0;
};

struct Mixer
{
    std::vector<Group> groups;
    std::vector<Effect> effects;
    uint32_t sideChainBuffers = 0;
    std::vector<Snapshot> snapshots;
    std::vector<std::string> pluginNames;
    std::vector<ExposedParameter> exposed;
};

// The standard CRC-32 of a name, as snapshots and exposed parameters are found by.
uint32_t NameHash(const std::string& name);

// The stored bytes, little-endian unless bigEndian.
std::vector<uint8_t> WriteConstant(const Mixer& mixer, bool bigEndian = false);

// Three groups (Master, Music, Effects under Master), two snapshots ("Snapshot", "Quiet") of five
// values with one smooth transition, two exposed parameters ("MusicVolume", "MasterPitch"), one fader
// effect on each group.
Mixer ThreeGroupMixer();
} // namespace AudioMixerWriter
