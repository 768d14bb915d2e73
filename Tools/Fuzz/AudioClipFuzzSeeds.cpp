// Writes the starting corpus of the audio clip fuzzer into a folder: clips over each window of the
// fuzzer's resource (a WAV decompressed on load, an Ogg Vorbis stream kept compressed, a bank's
// second entry streamed and one loaded in the background), each in the native and by-name kinds
// with its truncations and every 32-bit word in turn set to a huge and to a negative count; and the
// empty clip. Usage: audio-clip-fuzz-seeds <folder>

#include "Runtime/Audio/AudioClasses.h"
#include "Tools/Fuzz/AudioClipFuzzClip.h"
#include "Tools/Fuzz/FuzzSeedFiles.h"
#include "Tools/Fuzz/ObjectFuzzTarget.h"

namespace
{
struct ClipSeed
{
    const char* name;
    size_t window;
    int32_t loadType;
    int32_t subsound;
    bool background;
    int32_t compressionFormat;
};
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: audio-clip-fuzz-seeds <folder>\n");
        return 2;
    }
    ObjectFuzz::StartUp(RegisterAudioClasses);
    const std::string folder = argv[1];
    std::vector<AudioClipFuzzWindow> windows;
    AudioClipFuzzResource(windows);
    AudioClipFuzzClip* clip = AudioClipFuzzClip::Make();
    const std::vector<uint8_t> empty = FuzzSeedFiles::StreamOf(*clip);
    DestroyObjectNow(clip);
    const ClipSeed seeds[] = {{"wav-", 0, kDecompressOnLoad, 0, false, 0},
                              {"ogg-", 1, kCompressedInMemory, 0, false, 1},
                              {"bank-stream-", 2, kStreaming, 1, false, 1},
                              {"bank-background-", 2, kDecompressOnLoad, 0, true, 0}};
    bool ok = true;
    for (const ClipSeed& seed : seeds)
    {
        clip = AudioClipFuzzClip::Make();
        clip->SetName("Tone");
        clip->SetFields(seed.loadType, 2, 22050, 800.0f / 22050.0f, seed.subsound, true, seed.background,
                        seed.compressionFormat);
        clip->SetResource(kAudioClipFuzzResourceName, windows[seed.window].offset, windows[seed.window].size);
        ok = FuzzSeedFiles::WriteObjectSeeds("audio-clip-fuzz-seeds", folder, empty, FuzzSeedFiles::StreamOf(*clip), seed.name) &&
             ok;
        DestroyObjectNow(clip);
    }
    return ok ? 0 : 1;
}
