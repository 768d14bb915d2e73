#pragma once
// Writes Ogg movies the way an encoder would: a Theora stream of frames (each frame one solid
// colour, or the pixels a callback fills in) and a Vorbis stream of a sine tone, both optional,
// with the pages of the two streams interleaved by time and free comments on each stream.

#include "Tools/SoundBankWriter/SoundBankWriter.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct MovieWriterOptions
{
    // Video: frame count 0 writes no Theora stream.
    int width = 64;
    int height = 48;
    int framesPerSecond = 10;
    int frameCount = 0;
    // The colour of each frame (red, green, blue), when no pixel callback is given; the list
    // repeats when it is shorter than the frame count.
    std::vector<uint32_t> frameColors = {0xFF0000};
    // Fills one frame as RGB bytes, width x height x 3, top row first.
    std::function<void(int frame, std::vector<uint8_t>& rgb)> framePixels;
    // 0 = let the encoder choose; quality 0-63 applies then.
    int targetBitrate = 0;
    int quality = 48;
    std::vector<std::string> theoraComments;

    // Sound: seconds 0 writes no Vorbis stream.
    int channels = 1;
    int sampleRate = 22050;
    double audioSeconds = 0.0;
    float toneFrequency = 440.0f;
    std::vector<std::string> vorbisComments;
    // A codebook the sound's setup header carries after the encoder's own (none by default).
    SoundBankWriter::AddedCodebook addedVorbisCodebook;
    // A second Theora stream after the first (its frames all the other colour of frameColors).
    bool secondTheoraStream = false;
};

// The movie's bytes; empty when the encoders refuse the options.
std::vector<uint8_t> WriteMovie(const MovieWriterOptions& options);
// A movie whose second Theora header packet is overwritten with junk after its first byte.
std::vector<uint8_t> WriteMovieWithCorruptTheoraHeader(const MovieWriterOptions& options);

// Sets every whole Ogg page's checksum from its bytes, as a writer would (a page cut by the end of
// the bytes is left as it is; bytes between pages are skipped), so that a changed header reaches
// the decoder instead of being dropped with its page. The number of pages set.
int RecomputeOggPageChecksums(uint8_t* bytes, size_t size);
// Adds the codebook to the setup header of the first Vorbis stream in the bytes, in place and at
// their size: the vendor text of the comment header that shares the setup header's page gives the
// bytes the book takes (the page's checksum is set anew). False when the bytes hold no such page or
// its vendor text is too short for the book.
bool AddVorbisCodebookInPlace(uint8_t* bytes, size_t size, const SoundBankWriter::AddedCodebook& book);
// Changes the coded frame size of the first Theora stream in the bytes (its identification header's
// macroblock columns and rows, 16 pixels each) and sets that page's checksum anew; the picture size
// stays. False when the bytes hold no whole Theora identification page.
bool SetTheoraMacroblockCounts(uint8_t* bytes, size_t size, uint16_t columns, uint16_t rows);

// The reference decoder of the benchmarks: libtheora's own decoding of every packet of the movie's
// first Theora stream, handing each decoded picture's planes to the callback (luma, then the two
// chroma planes with their strides; picture width and height).
struct ReferencePicture
{
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
    int yStride;
    int uvStride;
    int width;
    int height;
};
// The number of pictures decoded; 0 when the bytes hold no Theora stream.
int DecodeMovieReference(const std::vector<uint8_t>& bytes, const std::function<void(const ReferencePicture&)>& picture);
