// Writes the starting corpus of the audio mixer fuzzer into a folder: a mixer over the fixture
// writer's three groups, with a fader on two of them and a low-pass of two parameters on the
// third, two snapshots and two exposed parameters, in the native and by-name kinds with its
// truncations and every 32-bit word in turn set to a huge and to a negative count; the mixer as it
// is made; and the three groups with a send from Music into a receive on Master, storing exactly the
// one side-chain buffer the receive reads, one more, and 2^21 - 1, whose slices would fill 16 GiB.
// Usage: audio-mixer-fuzz-seeds <folder>

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Audio/AudioClasses.h"
#include "Runtime/Audio/Mixer/AudioMixer.h"
#include "Runtime/Audio/Mixer/AudioMixerConstant.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Tools/AudioMixerWriter/AudioMixerWriter.h"
#include "Tools/Fuzz/FuzzSeedFiles.h"
#include "Tools/Fuzz/ObjectFuzzTarget.h"

#include <utility>

namespace
{
// The writer's three groups with the Effects group's effect turned into the kit's low-pass, its
// cut-off and resonance two values more of every snapshot.
AudioMixerWriter::Mixer LowPassMixer()
{
    AudioMixerWriter::Mixer description = AudioMixerWriter::ThreeGroupMixer();
    for (AudioMixerWriter::Snapshot& snapshot : description.snapshots)
        snapshot.values.insert(snapshot.values.end(), {5000.0f, 1.0f});
    description.effects[2].type = SoundKit::kDSPTypeLowpass;
    description.effects[2].parameters = {5, 6};
    return description;
}

// The writer's three groups with Music sending everything, at its wet level of value 5, to a
// receive on Master: one effect that reads a side-chain.
AudioMixerWriter::Mixer SideChainMixer(uint32_t storedBuffers)
{
    AudioMixerWriter::Mixer description = AudioMixerWriter::ThreeGroupMixer();
    for (AudioMixerWriter::Snapshot& snapshot : description.snapshots)
        snapshot.values.push_back(0.0f);
    AudioMixerWriter::Effect receive;
    receive.type = -4;
    receive.group = 0;
    receive.guid[1] = 0x2100;
    AudioMixerWriter::Effect send;
    send.type = -3;
    send.group = 1;
    send.sendTarget = static_cast<uint32_t>(description.effects.size());
    send.wetMixLevel = 5;
    send.guid[1] = 0x2101;
    description.effects.push_back(receive);
    description.effects.push_back(send);
    description.sideChainBuffers = storedBuffers;
    return description;
}

// The constant as the mixer reads it from the writer's stored bytes, made with its allocator.
bool FillMixer(AudioMixer& mixer, const AudioMixerWriter::Mixer& description)
{
    const std::vector<uint8_t> stored = AudioMixerWriter::WriteConstant(description);
    dynamic_array<uint8_t> bytes(stored.begin(), stored.end(), kMemTempAlloc);
    AudioMixerConstant* constant = CreateEmptyMixerConstant(mixer.GetAllocator());
    if (constant == nullptr)
        return false;
    MemoryCacheReader cache(bytes);
    StreamedBinaryReader reader(0, kMemTempAlloc);
    reader.SetTransferAllocator(&mixer.GetAllocator());
    reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
    constant->Transfer(reader);
    reader.GetCachedReader().End();
    mixer.SetMixerConstant(constant);
    return !reader.GetCachedReader().IsOutOfBounds() && ValidateMixerConstant(*constant).empty();
}

// The mixer's stream, filled from the description when there is one.
std::vector<uint8_t> MixerStream(const AudioMixerWriter::Mixer* description, bool& ok)
{
    AudioMixer* mixer = ObjectFuzz::NewObject<AudioMixer>(g_AudioMixerClassRecord);
    mixer->ResetToDefaults();
    mixer->SetName("FuzzMixer");
    if (description != nullptr && !FillMixer(*mixer, *description))
    {
        fprintf(stderr, "audio-mixer-fuzz-seeds: the fixture constant does not read back\n");
        ok = false;
    }
    const std::vector<uint8_t> stream = FuzzSeedFiles::StreamOf(*mixer);
    DestroyObjectNow(mixer);
    return stream;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: audio-mixer-fuzz-seeds <folder>\n");
        return 2;
    }
    ObjectFuzz::StartUp(RegisterAudioClasses);
    bool ok = true;
    const char* writer = "audio-mixer-fuzz-seeds";
    const std::vector<uint8_t> made = MixerStream(nullptr, ok);
    const AudioMixerWriter::Mixer lowPass = LowPassMixer();
    const std::vector<uint8_t> full = MixerStream(&lowPass, ok);
    ok = FuzzSeedFiles::WriteObjectSeeds(writer, argv[1], made, full) && ok;
    const std::pair<const char*, uint32_t> sideChains[] = {
        {"side-chain-exact", 1}, {"side-chain-one-spare", 2}, {"side-chain-16gib-spare", (1u << 21) - 1}};
    for (const auto& [name, buffers] : sideChains)
    {
        const AudioMixerWriter::Mixer description = SideChainMixer(buffers);
        ok = FuzzSeedFiles::Write(writer, argv[1], name, 0, MixerStream(&description, ok)) && ok;
    }
    return ok ? 0 : 1;
}
