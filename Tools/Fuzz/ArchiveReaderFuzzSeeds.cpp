// Writes the starting corpus of the archive reader fuzzer into a folder: archives of every layout
// made by the project's archive writer, with chunked and streamed blocks of every kind, blocks info
// plain, compressed and at the end. Usage: archive-reader-fuzz-seeds <folder>

#include "Tools/ArchiveWriter/ArchiveWriter.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: archive-reader-fuzz-seeds <folder>\n");
        return 2;
    }
    const ArchiveWriterLayoutKind layouts[] = {kArchiveWriterZanthFS, kArchiveWriterZanthWebCurrent, kArchiveWriterZanthWebStream,
                                               kArchiveWriterZanthRaw, kArchiveWriterZanthArchive};
    int written = 0;
    for (ArchiveWriterLayoutKind layout : layouts)
    {
        for (uint32_t kind = 0; kind <= 3; ++kind)
        {
            for (int variant = 0; variant < 3; ++variant)
            {
                ArchiveWriter writer;
                std::vector<uint8_t> text = MakeCompressibleArchiveTestData(3000 + 1000 * kind, kind + 1);
                writer.AddNode("globalgamemanagers", 4, text.data(), text.size());
                writer.AddNode("Data", 1, nullptr, 0);
                writer.AddNode("level0", 4, "level bytes");
                writer.Options().layout = layout;
                ArchiveWriterBlockRun run;
                run.kind = kind;
                run.streamed = variant == 1 || layout == kArchiveWriterZanthWebStream || layout == kArchiveWriterZanthRaw;
                run.chunkSize = 1024;
                writer.Options().runs.assign(1, run);
                writer.Options().blocksInfoKind = variant == 2 ? (kind == 0 ? 2 : kind) : 0;
                writer.Options().blocksInfoAtTheEnd = variant == 1;
                std::string path = std::string(argv[1]) + "/seed-" + std::to_string(written++) + ".zanth3d";
                if (!writer.WriteToPath(path))
                    fprintf(stderr, "archive-reader-fuzz-seeds: could not write %s\n", path.c_str());
            }
        }
    }
    return 0;
}
