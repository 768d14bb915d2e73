// Writes the starting corpus of the GI data fuzzer into a folder, from the GI data writer: each of
// the floor system's eight files whole, cut every few bytes, and with each 32-bit word of its first
// bytes (prefix, fixed part, block headers and the counts behind them) in turn set to a huge and to a
// negative value; and visibility blocks of every length up to one header.
// Usage: gi-data-fuzz-seeds <folder>

#include "Tools/Fuzz/FuzzSeedFiles.h"
#include "Tools/Fuzz/GIDataFuzzInput.h"

#include <algorithm>

namespace
{
constexpr const char* kWriter = "gi-data-fuzz-seeds";
// Past the 8-byte prefix, a 128-byte fixed part (the largest) and the first block's header and
// counts.
constexpr size_t kDamagedBytes = 8 + 128 + 8 + 32;

bool GISeedSet(const std::string& folder, uint8_t kind, const std::vector<uint8_t>& bytes)
{
    const std::string name = GIDataFuzz::ExtensionOf(kind);
    bool ok = FuzzSeedFiles::Write(kWriter, folder, name + "-whole", kind, bytes);
    for (size_t cut = 1; cut < bytes.size(); cut += std::max<size_t>(1, bytes.size() / 24))
        ok = FuzzSeedFiles::Write(kWriter, folder, name + "-cut-" + std::to_string(cut), kind,
                                  std::vector<uint8_t>(bytes.begin(), bytes.end() - cut)) &&
             ok;
    for (size_t offset = 0; offset + 4 <= std::min(kDamagedBytes, bytes.size()); offset += 4)
        for (int32_t value : {int32_t(0x7FFFFFF0), int32_t(-5)})
        {
            std::vector<uint8_t> damaged = bytes;
            memcpy(damaged.data() + offset, &value, sizeof(value));
            ok = FuzzSeedFiles::Write(kWriter, folder,
                                      name + "-word-" + std::to_string(offset) + (value < 0 ? "-negative" : "-huge"),
                                      kind, damaged) &&
                 ok;
        }
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: gi-data-fuzz-seeds <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    GIDataWriter::Files files;
    if (!GIDataFuzz::BakeSystem(files))
    {
        fprintf(stderr, "%s: the floor system cannot be baked\n", kWriter);
        return 1;
    }
    bool ok = true;
    for (uint8_t kind = 0; kind < GIDataFuzz::kKindCount; ++kind)
        ok = GISeedSet(folder, kind, GIDataFuzz::BytesOf(files, kind)) && ok;
    // The kit's visibility header is 8 bytes: every shorter block, and the bare header.
    for (uint32_t length = 0; length <= 8; ++length)
    {
        std::vector<uint8_t> block(4 + length, 0);
        memcpy(block.data(), &length, 4);
        ok = FuzzSeedFiles::Write(kWriter, folder, "vis-length-" + std::to_string(length), GIDataFuzz::kVisibility, block) && ok;
    }
    return ok ? 0 : 1;
}
