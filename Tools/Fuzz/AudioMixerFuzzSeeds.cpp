// Writes the starting corpus of the audio mixer fuzzer into a folder: a mixer over the fixture
// writer's three groups, with a fader on two of them and a low-pass of two parameters on the
// third, two snapshots and two exposed parameters, in the native and by-name kinds with its truncations and every 32-bit word in turn
// set to a huge and to a negative count; and the mixer as it is made.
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

namespace
{
// The constant as the mixer reads it from the writer's stored bytes, made with its allocator.
bool FillThreeGroupMixer(AudioMixer& mixer)
{
    AudioMixerWriter::Mixer description = AudioMixerWriter::ThreeGroupMixer();
    // The Effects group's effect becomes the kit's low-pass, its cut-off and resonance two values
    // more of every snapshot.
    for (AudioMixerWriter::Snapshot& snapshot : description.snapshots)
        snapshot.values.insert(snapshot.values.end(), {5000.0f, 1.0f});
    description.effects[2].type = SoundKit::kDSPTypeLowpass;
    description.effects[2].parameters = {5, 6};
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

std::vector<uint8_t> MixerStream(bool filled, bool& ok)
{
    AudioMixer* mixer = ObjectFuzz::NewObject<AudioMixer>(g_AudioMixerClassRecord);
    mixer->ResetToDefaults();
    mixer->SetName("FuzzMixer");
    if (filled && !FillThreeGroupMixer(*mixer))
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
    const std::vector<uint8_t> made = MixerStream(false, ok);
    const std::vector<uint8_t> full = MixerStream(true, ok);
    ok = FuzzSeedFiles::WriteObjectSeeds("audio-mixer-fuzz-seeds", argv[1], made, full) && ok;
    return ok ? 0 : 1;
}
