// Reads of a memory file through a file handle, beside plain memcpy of the same bytes from one
// buffer: the cost of the handle, the stream, the data object's lock and the 8192-byte blocks.

// goal BM_MemoryFileSystem_Read/256 <= 1.5 x BM_Memcpy_Read/256
// goal BM_MemoryFileSystem_Read/4096 <= 1.5 x BM_Memcpy_Read/4096
// goal BM_MemoryFileSystem_Read/65536 <= 1.5 x BM_Memcpy_Read/65536

#include "Runtime/Files/MemoryFileSystem.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
const size_t kFileBytes = 1 << 20;

std::vector<char> PatternForBenchmark()
{
    std::vector<char> bytes(kFileBytes);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    return bytes;
}

void BM_MemoryFileSystem_Read(benchmark::State& state)
{
    const size_t chunk = static_cast<size_t>(state.range(0));
    MemoryFileSystem memory("mem:/");
    std::vector<char> source = PatternForBenchmark();
    {
        FileHandle writer;
        writer.Open(FileEntry("mem:/bench.bin", &memory), kFileOpenWrite, 0);
        uint64_t written = 0;
        writer.Write(source.size(), source.data(), &written);
    }
    FileHandle reader;
    reader.Open(FileEntry("mem:/bench.bin", &memory), kFileOpenRead, 0);
    std::vector<char> destination(chunk);
    size_t position = 0;
    for (auto _ : state)
    {
        uint64_t got = 0;
        reader.ReadAt(position, chunk, destination.data(), &got);
        benchmark::DoNotOptimize(destination.data());
        position = position + chunk < kFileBytes ? position + chunk : 0;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(chunk));
}
BENCHMARK(BM_MemoryFileSystem_Read)->Arg(256)->Arg(4096)->Arg(65536);

void BM_Memcpy_Read(benchmark::State& state)
{
    const size_t chunk = static_cast<size_t>(state.range(0));
    std::vector<char> source = PatternForBenchmark();
    std::vector<char> destination(chunk);
    size_t position = 0;
    for (auto _ : state)
    {
        memcpy(destination.data(), source.data() + position, chunk);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
        position = position + chunk < kFileBytes ? position + chunk : 0;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(chunk));
}
BENCHMARK(BM_Memcpy_Read)->Arg(256)->Arg(4096)->Arg(65536);
} // namespace
