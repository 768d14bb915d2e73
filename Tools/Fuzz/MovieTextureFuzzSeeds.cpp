// Writes the starting corpus of the movie texture fuzzer into a folder, each seed an Ogg stream: the
// sample's movie (64 x 64 at ten frames a second, a second of red then a second of blue, video
// only), a movie with sound, the sample's movie with its header claiming a coded frame at the
// bound of 8192 columns, past it (1024 x 1024 macroblocks, 16384 a side) and far past it (2048 x
// 2047 macroblocks, whose decoder would take over 8 GB), and the movie with sound whose setup header
// carries a codebook at the stack budget of its set-up (21845 entries), past it (2^20 entries,
// 12 MiB of stack) and one whose tree of codes lacks one.
// Usage: movie-texture-fuzz-seeds <folder>

#include "Tools/MovieWriter/MovieWriter.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
bool WriteSeed(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = folder + "/" + name;
    FILE* file = fopen(path.c_str(), "wb");
    bool written = file != nullptr && !bytes.empty() && fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = file != nullptr && fclose(file) == 0 && written;
    if (!written)
        fprintf(stderr, "movie-texture-fuzz-seeds: cannot write %s\n", path.c_str());
    return written;
}

bool WriteClaimingSeed(const std::string& folder, const std::string& name, std::vector<uint8_t> movie, uint16_t columns,
                       uint16_t rows)
{
    return SetTheoraMacroblockCounts(movie.data(), movie.size(), columns, rows) && WriteSeed(folder, name, movie);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: movie-texture-fuzz-seeds <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    MovieWriterOptions sample;
    sample.width = 64;
    sample.height = 64;
    sample.framesPerSecond = 10;
    sample.frameCount = 20;
    sample.frameColors.assign(10, 0xFF0000u);
    sample.frameColors.insert(sample.frameColors.end(), 10, 0x0000FFu);
    const std::vector<uint8_t> movie = WriteMovie(sample);
    MovieWriterOptions sounding;
    sounding.frameCount = 4;
    sounding.audioSeconds = 0.4;
    sounding.vorbisComments = {"DURATION=0.4"};
    bool ok = WriteSeed(folder, "sample-movie", movie);
    ok = WriteSeed(folder, "video-and-sound", WriteMovie(sounding)) && ok;
    const struct
    {
        const char* name;
        SoundBankWriter::AddedCodebook book;
    } books[] = {{"video-and-sound-with-a-codebook-of-21845-entries", {21845, false}},
                 {"video-and-sound-with-a-codebook-of-2-20-entries", {1L << 20, false}},
                 {"video-and-sound-with-a-codebook-one-code-short", {3, true}}};
    for (const auto& book : books)
    {
        MovieWriterOptions crafted = sounding;
        crafted.addedVorbisCodebook = book.book;
        ok = WriteSeed(folder, book.name, WriteMovie(crafted)) && ok;
    }
    ok = WriteClaimingSeed(folder, "sample-movie-claiming-512-by-4-macroblocks", movie, 512, 4) && ok;
    ok = WriteClaimingSeed(folder, "sample-movie-claiming-1024-by-1024-macroblocks", movie, 1024, 1024) && ok;
    ok = WriteClaimingSeed(folder, "sample-movie-claiming-2048-by-2047-macroblocks", movie, 2048, 2047) && ok;
    return ok ? 0 : 1;
}
