#include "Tools/AudioMixerWriter/AudioMixerWriter.h"

#include "Runtime/Utilities/Crc32.h"

#include <cstring>

namespace AudioMixerWriter
{
namespace
{
class Bytes
{
public:
    explicit Bytes(bool bigEndian) : m_BigEndian(bigEndian) {}
    void U32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            m_Data.push_back(static_cast<uint8_t>(value >> (m_BigEndian ? 24 - 8 * i : 8 * i)));
    }
    void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
    void F32(float value)
    {
        uint32_t bits;
        memcpy(&bits, &value, 4);
        U32(bits);
    }
    void U8(uint8_t value) { m_Data.push_back(value); }
    void Pad()
    {
        while (m_Data.size() % 4 != 0)
            m_Data.push_back(0);
    }
    void Guid(const uint32_t (&guid)[4])
    {
        for (uint32_t word : guid)
            U32(word);
    }
    void Words(const std::vector<uint32_t>& words)
    {
        U32(static_cast<uint32_t>(words.size()));
        for (uint32_t word : words)
            U32(word);
    }
    void Names(const std::vector<std::string>& names)
    {
        std::string buffer;
        for (const std::string& name : names)
            buffer.append(name).push_back('\0');
        U32(static_cast<uint32_t>(buffer.size()));
        m_Data.insert(m_Data.end(), buffer.begin(), buffer.end());
        Pad();
    }
    std::vector<uint8_t> m_Data;

private:
    bool m_BigEndian;
};
} // namespace

uint32_t NameHash(const std::string& name)
{
    return Crc32Finish(Crc32Update(Crc32Init(), name.data(), name.size()));
}

std::vector<uint8_t> WriteConstant(const Mixer& mixer, bool bigEndian)
{
    Bytes out(bigEndian);
    const uint32_t groupCount = static_cast<uint32_t>(mixer.groups.size());
    out.U32(groupCount);
    for (const Group& group : mixer.groups)
    {
        out.I32(group.parent);
        out.U32(group.volumeIndex);
        out.U32(group.pitchIndex);
        out.U8(group.mute);
        out.U8(group.solo);
        out.U8(group.bypassEffects);
        out.Pad();
    }
    out.U32(groupCount);
    for (const Group& group : mixer.groups)
        out.Guid(group.guid);

    const uint32_t effectCount = static_cast<uint32_t>(mixer.effects.size());
    out.U32(effectCount);
    for (const Effect& effect : mixer.effects)
    {
        out.I32(effect.type);
        out.U32(effect.group);
        out.U32(effect.sendTarget);
        out.U32(effect.wetMixLevel);
        out.U32(effect.previous);
        out.U8(effect.bypass);
        out.Pad();
        out.Words(effect.parameters);
    }
    out.U32(effectCount);
    for (const Effect& effect : mixer.effects)
        out.Guid(effect.guid);

    out.U32(mixer.sideChainBuffers);

    const uint32_t snapshotCount = static_cast<uint32_t>(mixer.snapshots.size());
    out.U32(snapshotCount);
    for (const Snapshot& snapshot : mixer.snapshots)
    {
        out.U32(NameHash(snapshot.name));
        out.U32(static_cast<uint32_t>(snapshot.values.size()));
        for (float value : snapshot.values)
            out.F32(value);
        std::vector<uint32_t> types, indices;
        for (const std::pair<uint32_t, uint32_t>& transition : snapshot.transitions)
        {
            indices.push_back(transition.first);
            types.push_back(transition.second);
        }
        out.Words(types);
        out.Words(indices);
    }
    out.U32(snapshotCount);
    for (const Snapshot& snapshot : mixer.snapshots)
        out.Guid(snapshot.guid);

    std::vector<std::string> groupNames, snapshotNames;
    for (const Group& group : mixer.groups)
        groupNames.push_back(group.name);
    for (const Snapshot& snapshot : mixer.snapshots)
        snapshotNames.push_back(snapshot.name);
    out.Names(groupNames);
    out.Names(snapshotNames);
    out.Names(mixer.pluginNames);

    std::vector<uint32_t> exposedNames, exposedIndices;
    for (const ExposedParameter& parameter : mixer.exposed)
    {
        exposedNames.push_back(NameHash(parameter.name));
        exposedIndices.push_back(parameter.parameter);
    }
    out.Words(exposedNames);
    out.Words(exposedIndices);
    return out.m_Data;
}

Mixer ThreeGroupMixer()
{
    Mixer mixer;
    // Parameters: 0 Master volume, 1 Master pitch, 2 Music volume, 3 Music pitch, 4 Effects volume
    // (the Effects group shares the Master pitch).
    Group master;
    master.name = "Master";
    master.volumeIndex = 0;
    master.pitchIndex = 1;
    master.guid[0] = 0x1001;
    Group music;
    music.name = "Music";
    music.parent = 0;
    music.volumeIndex = 2;
    music.pitchIndex = 3;
    music.guid[0] = 0x1002;
    Group effects;
    effects.name = "Effects";
    effects.parent = 0;
    effects.volumeIndex = 4;
    effects.pitchIndex = 1;
    effects.mute = true;
    effects.guid[0] = 0x1003;
    mixer.groups = {master, music, effects};
    for (uint32_t g = 0; g < 3; ++g)
    {
        Effect fader;
        fader.type = -2;
        fader.group = g;
        fader.previous = 0xFFFFFFFFu;
        fader.guid[1] = 0x2000 + g;
        mixer.effects.push_back(fader);
    }
    Snapshot full;
    full.name = "Snapshot";
    full.values = {0.0f, 1.0f, -6.0206f, 1.0f, 0.0f};
    full.guid[2] = 0x3001;
    Snapshot quiet;
    quiet.name = "Quiet";
    quiet.values = {-80.0f, 1.0f, -80.0f, 0.5f, -20.0f};
    quiet.transitions = {{2, 1}};
    quiet.guid[2] = 0x3002;
    mixer.snapshots = {full, quiet};
    mixer.exposed = {{"MusicVolume", 2}, {"MasterPitch", 1}};
    return mixer;
}
} // namespace AudioMixerWriter
