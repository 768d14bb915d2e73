// Reading a 4 MiB input workspace through the GI file stream beside fread into the same blocks
// (goal: within 1.3 times fread).

// goal BM_GIFileStream_ReadInputWorkspace <= 1.3 x BM_Fread_ReadInputWorkspace

#include "Runtime/GI/Enlighten/GIDataReaders.h"
#include "Runtime/GI/Enlighten/GIFileStream.h"

#include "Platform/GIKit/GIKitFormat.h"
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileSystem.h"
#include "Tools/GIDataWriter/GIDataWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// An input workspace of 4 MiB: 131,072 points.
std::string WriteLargeWorkspace()
{
    const int32_t points = 131072;
    const GIKit::InputHeaderRecord header{points, 1024, 512, 512};
    std::vector<uint8_t> headerBytes(sizeof(header));
    std::memcpy(headerBytes.data(), &header, sizeof(header));
    const std::vector<uint8_t> file = GIDataWriter::WriteStructureFile(
        GIKit::kDataMagic, GIKit::kInputWorkspaceVersion, std::vector<uint8_t>(16, 7),
        {GIDataWriter::RawBlock{GIKit::kBlockInputHeader, 0, 16, headerBytes},
         GIDataWriter::RawBlock{GIKit::kBlockInputPoints, 0, points * 28, std::vector<uint8_t>(size_t(points) * 28, 1)},
         GIDataWriter::RawBlock{GIKit::kBlockInputPointClusters, 0, points * 4, std::vector<uint8_t>(size_t(points) * 4, 0)},
         GIDataWriter::RawBlock{GIKit::kBlockInputPointTexels, 0, points * 8, std::vector<uint8_t>(size_t(points) * 8, 0)}});
    char pattern[] = "/tmp/zanth-gi-bench-XXXXXX";
    const char* folder = mkdtemp(pattern);
    const std::string path = std::string(folder != nullptr ? folder : "/tmp") + "/large.iws.sse";
    GIDataWriter::WriteFile(path, file);
    return path;
}

void BM_GIFileStream_ReadInputWorkspace(benchmark::State& state)
{
    // The program's other rows may have started the file system and go on using it: it is left as
    // this row found it.
    const bool fileSystemBefore = GetFileSystem() != nullptr;
    CreateFileSystem();
    GIKit::AnsiAllocator allocator(static_cast<int>(kMemGI));
    GIKit::SetAllocator(&allocator);
    const std::string path = WriteLargeWorkspace();
    for (auto _ : state)
    {
        File file;
        file.Open(path.c_str(), kFileOpenRead, 0);
        GIFileStream stream(&file);
        GIKit::InputWorkspace* workspace = ReadInputWorkspace(stream);
        benchmark::DoNotOptimize(workspace);
        GIKit::ReleaseInputWorkspace(workspace);
    }
    unlink(path.c_str());
    GIKit::SetAllocator(nullptr);
    if (!fileSystemBefore)
        DestroyFileSystem();
    state.SetBytesProcessed(int64_t(state.iterations()) * (4 << 20));
}
BENCHMARK(BM_GIFileStream_ReadInputWorkspace)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The anchor: the same prefix, fixed part, headers and blocks read with fread into blocks of the
// same allocator.
void BM_Fread_ReadInputWorkspace(benchmark::State& state)
{
    GIKit::AnsiAllocator allocator(static_cast<int>(kMemGI));
    GIKit::SetAllocator(&allocator);
    const std::string path = WriteLargeWorkspace();
    for (auto _ : state)
    {
        FILE* f = std::fopen(path.c_str(), "rb");
        uint32_t prefix[2];
        uint8_t guid[16];
        bool ok = std::fread(prefix, 4, 2, f) == 2 && std::fread(guid, 1, 16, f) == 16;
        void* blocks[4] = {};
        for (int i = 0; i < 4 && ok; ++i)
        {
            uint16_t type, extra;
            int32_t length;
            ok = std::fread(&type, 2, 1, f) == 1 && std::fread(&extra, 2, 1, f) == 1 && std::fread(&length, 4, 1, f) == 1;
            blocks[i] = GIKit::GeoAlignedMalloc(size_t(length), 16, __FILE__, __LINE__, "block");
            ok = ok && std::fread(blocks[i], 1, size_t(length), f) == size_t(length);
        }
        benchmark::DoNotOptimize(ok);
        std::fclose(f);
        for (void* b : blocks)
            GIKit::GeoAlignedFree(b, __FILE__, __LINE__, "block");
    }
    unlink(path.c_str());
    GIKit::SetAllocator(nullptr);
    state.SetBytesProcessed(int64_t(state.iterations()) * (4 << 20));
}
BENCHMARK(BM_Fread_ReadInputWorkspace)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
