#pragma once
// What the seed writers share: one seed file (the kind byte the fuzzer reads first, then the bytes),
// an object's stream as the project writes it, and the set of seeds every stored-object fuzzer
// starts from: the empty and the filled object, the filled one by name, its truncations every 97
// bytes and each of its 32-bit words in turn set to a huge and to a negative count.

#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace FuzzSeedFiles
{
// False (and said on stderr, under the writer's name) when the file cannot be written.
inline bool Write(const char* writer, const std::string& folder, const std::string& name, uint8_t kind,
                  const std::vector<uint8_t>& bytes)
{
    const std::string path = folder + "/" + name;
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        fprintf(stderr, "%s: cannot write %s\n", writer, path.c_str());
        return false;
    }
    bool written = fwrite(&kind, 1, 1, file) == 1;
    written = written && (bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    fclose(file);
    return written;
}

template<class T>
std::vector<uint8_t> StreamOf(T& object)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(object, bytes, 0);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Seed names start with the prefix, so that one folder holds the sets of several filled objects.
inline bool WriteObjectSeeds(const char* writer, const std::string& folder, const std::vector<uint8_t>& empty,
                             const std::vector<uint8_t>& full, const std::string& prefix = std::string())
{
    bool ok = Write(writer, folder, prefix + "empty", 0, empty);
    ok = Write(writer, folder, prefix + "full", 0, full) && ok;
    ok = Write(writer, folder, prefix + "full-by-name", 2, full) && ok;
    for (size_t cut = 1; cut < full.size(); cut += 97)
        ok = Write(writer, folder, prefix + "cut-" + std::to_string(cut), 0,
                   std::vector<uint8_t>(full.begin(), full.end() - cut)) &&
             ok;
    for (size_t offset = 0; offset + 4 <= full.size(); offset += 4)
    {
        for (int32_t count : {int32_t(0x7FFFFFF0), int32_t(-5)})
        {
            std::vector<uint8_t> damaged = full;
            memcpy(damaged.data() + offset, &count, sizeof(count));
            ok = Write(writer, folder, prefix + "count-" + std::to_string(offset) + (count < 0 ? "-negative" : "-huge"),
                       uint8_t(offset % 2 == 0 ? 0 : 2), damaged) &&
                 ok;
        }
    }
    return ok;
}
} // namespace FuzzSeedFiles
