#pragma once
// Writes what the sound kit opens, for its tests and benchmarks: PCM samples of each format from
// floats, WAV files, Ogg Vorbis streams, and the kit's bank container.
//
// The bank ("ZSBK", version 1, little-endian): a 16-byte header (signature, version, entry count,
// a reserved word), then one 48-byte record per entry (codec 0 PCM or 1 Vorbis, sample format,
// channels, frequency, length in frames, loop start, loop end, flags with bit 0 for a loop, the
// entry's data offset and length from the start of the bank as 64-bit words), then the entries'
// data, each at a multiple of 16 bytes.

#include <cstdint>
#include <string>
#include <vector>

namespace SoundBankWriter
{
// Interleaved floats in [-1, 1] as samples of a kit format (PCM8 is unsigned); values outside
// are clamped.
std::vector<uint8_t> EncodePCM(const std::vector<float>& samples, int32_t format);
// A codebook that a crafted Vorbis setup header carries after the encoder's own, which the sound
// never uses: `entries` entries in one ordered book (the fewest bits for the most entries), their
// code lengths making a complete tree; with oneCodeShort, the tree of one entry more with its last
// code left out, which the library reads but cannot decode with. By default of one dimension and no
// values; with lookup type 1, of `dimensions` and a lattice of values (the greatest v with v to the
// dimensions no more than the entries), with type 2 a value of each entry and dimension, each value
// a zero of one bit. Entries 0 adds none.
struct AddedCodebook
{
    long entries = 0;
    bool oneCodeShort = false;
    int lookupType = 0;
    long dimensions = 1;
};
// Adds the book to a Vorbis setup header packet, after its others; false when the packet is no
// setup header whose books read whole, or already has the most books a header holds.
bool AddVorbisCodebook(std::vector<uint8_t>& setup, const AddedCodebook& book);

// How the three header packets are laid on pages: the identification header on the first page
// always, the comment and setup headers flushed together onto the next (as encoders write them), or
// the setup header on a page of its own after the comment header's.
enum class HeaderPages
{
    kSetupWithComment,
    kSetupOnItsOwnPage,
};
// A whole Ogg Vorbis stream at a variable-bitrate quality (-0.1 to 1), its pages under the serial
// number (two streams of different numbers, one after the other, make a chained stream), its setup
// header with the added book; empty when the encoder refuses the layout.
std::vector<uint8_t> EncodeOggVorbis(const std::vector<float>& samples, int channels, int frequency, float quality,
                                     int serialNumber = 1, const AddedCodebook& added = {},
                                     HeaderPages headerPages = HeaderPages::kSetupWithComment);
// A RIFF WAVE file around PCM samples of the format (float as format tag 3).
std::vector<uint8_t> MakeWav(const std::vector<uint8_t>& samples, int32_t format, int channels, int frequency);

struct BankEntry
{
    uint32_t codec = 0;
    int32_t format = 0;
    int channels = 0;
    int frequency = 0;
    uint32_t lengthFrames = 0;
    bool loop = false;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    std::vector<uint8_t> data;
};

BankEntry MakePCMEntry(const std::vector<float>& samples, int32_t format, int channels, int frequency);
BankEntry MakeVorbisEntry(const std::vector<float>& samples, int channels, int frequency, float quality);
std::vector<uint8_t> MakeBank(const std::vector<BankEntry>& entries);

// A test signal: frames of a sine per channel (channel c at frequency × (c + 1)), at the amplitude.
std::vector<float> MakeSine(unsigned int frames, int channels, int rate, float frequency, float amplitude);
// Bytes of no format at all, the same for every run.
std::vector<uint8_t> MakeNoise(size_t count);

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
} // namespace SoundBankWriter
