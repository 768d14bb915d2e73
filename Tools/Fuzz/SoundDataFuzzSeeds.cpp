// Writes the starting corpus of the sound data fuzzer into a folder, from the bank writer: WAV files
// of every sample format, an Ogg Vorbis stream, and banks of PCM and Vorbis entries (one looping),
// each under every way a sound is made, with its truncations and each 32-bit word of its headers in
// turn set to a huge and to a negative value; an Ogg Vorbis stream whose setup header holds a
// codebook past what its set-up may take of the stack, alone and after a plain link, under every
// way; and bytes of no known container.
// Usage: sound-data-fuzz-seeds <folder>

#include "Platform/SoundKit/SoundKit.h"
#include "Tools/Fuzz/FuzzSeedFiles.h"
#include "Tools/SoundBankWriter/SoundBankWriter.h"

#include <algorithm>

namespace
{
constexpr const char* kWriter = "sound-data-fuzz-seeds";

// The container whole under each of the four ways, cut, and with its first headerBytes damaged.
bool SoundSeedSet(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes,
                  size_t headerBytes)
{
    bool ok = true;
    for (uint8_t mode = 0; mode < 4; ++mode)
        ok = FuzzSeedFiles::Write(kWriter, folder, name + "-mode-" + std::to_string(mode), mode, bytes) && ok;
    for (size_t cut = 1; cut < bytes.size(); cut += std::max<size_t>(1, bytes.size() / 16))
        ok = FuzzSeedFiles::Write(kWriter, folder, name + "-cut-" + std::to_string(cut), uint8_t(cut % 4),
                                  std::vector<uint8_t>(bytes.begin(), bytes.end() - cut)) &&
             ok;
    for (size_t offset = 0; offset + 4 <= std::min(headerBytes, bytes.size()); offset += 4)
    {
        for (int32_t value : {int32_t(0x7FFFFFF0), int32_t(-5)})
        {
            std::vector<uint8_t> damaged = bytes;
            memcpy(damaged.data() + offset, &value, sizeof(value));
            ok = FuzzSeedFiles::Write(kWriter, folder,
                                      name + "-word-" + std::to_string(offset) + (value < 0 ? "-negative" : "-huge"),
                                      uint8_t(offset / 4 % 4), damaged) &&
                 ok;
        }
    }
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: sound-data-fuzz-seeds <folder>\n");
        return 2;
    }
    using namespace SoundBankWriter;
    const std::string folder = argv[1];
    const int rate = 22050;
    const std::vector<float> mono = MakeSine(600, 1, rate, 440.0f, 0.5f);
    const std::vector<float> stereo = MakeSine(500, 2, rate, 300.0f, 0.25f);
    bool ok = true;
    const int32_t formats[] = {SoundKit::kFormatPCM8, SoundKit::kFormatPCM16, SoundKit::kFormatPCM24, SoundKit::kFormatPCM32,
                               SoundKit::kFormatPCMFloat};
    for (int32_t format : formats)
        ok = SoundSeedSet(folder, "wav-" + std::to_string(format), MakeWav(EncodePCM(stereo, format), format, 2, rate), 48) && ok;
    const std::vector<uint8_t> ogg = EncodeOggVorbis(stereo, 2, rate, 0.3f);
    ok = !ogg.empty() && SoundSeedSet(folder, "ogg", ogg, 64) && ok;
    // A setup header with a codebook of 2^20 entries, whose set-up would take 12 MiB of stack, alone
    // and as the second link of a chain.
    const std::vector<uint8_t> crafted = EncodeOggVorbis(stereo, 2, rate, 0.3f, 2, {1L << 20, false});
    std::vector<uint8_t> chained = ogg;
    chained.insert(chained.end(), crafted.begin(), crafted.end());
    for (uint8_t mode = 0; mode < 4; ++mode)
    {
        const std::string suffix = "-mode-" + std::to_string(mode);
        ok = FuzzSeedFiles::Write(kWriter, folder, "ogg-codebook-of-2-20-entries" + suffix, mode, crafted) && ok;
        ok = FuzzSeedFiles::Write(kWriter, folder, "ogg-chained-to-a-codebook-of-2-20-entries" + suffix, mode, chained) && ok;
    }
    BankEntry looping = MakePCMEntry(mono, SoundKit::kFormatPCM16, 1, rate);
    looping.loop = true;
    looping.loopStart = 100;
    looping.loopEnd = 400;
    const std::vector<uint8_t> bank = MakeBank({looping, MakePCMEntry(stereo, SoundKit::kFormatPCMFloat, 2, rate),
                                                MakeVorbisEntry(stereo, 2, rate, 0.3f)});
    // The 16-byte header and three 48-byte entry records.
    ok = SoundSeedSet(folder, "bank", bank, 16 + 3 * 48) && ok;
    ok = FuzzSeedFiles::Write(kWriter, folder, "unknown", 0, std::vector<uint8_t>(64, 7)) && ok;
    return ok ? 0 : 1;
}
