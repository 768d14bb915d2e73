// File::ReadAt beside a plain pread of the same bytes, and a 64 MiB copy through the file system
// beside the system's cp; the copies by the wall clock, since cp runs in a child process.

// goal BM_File_ReadAt/4096 <= 1.5 x BM_Pread/4096
// goal BM_File_ReadAt/1048576 <= 1.5 x BM_Pread/1048576
// goal BM_FileEntry_Copy64MiB <= 1.5 x BM_Cp64MiB

#include "Runtime/Files/File.h"
#include "Runtime/Files/FileSystem.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
constexpr size_t kReadFileSize = 64u << 20;
constexpr size_t kCopyFileSize = 64u << 20;

int RemoveBenchmarkEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

// A folder with one file of the given size, filled with non-zero bytes; removed at the end.
class BenchmarkFolder
{
public:
    explicit BenchmarkFolder(size_t fileSize)
    {
        char pattern[] = "/tmp/zanth-files-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        m_Path = made != nullptr ? made : "";
        m_File = m_Path + "/source";
        std::vector<char> chunk(1 << 20);
        for (size_t i = 0; i < chunk.size(); ++i)
            chunk[i] = char(i * 31 + 7);
        FILE* file = fopen(m_File.c_str(), "wb");
        for (size_t written = 0; file != nullptr && written < fileSize; written += chunk.size())
            fwrite(chunk.data(), 1, chunk.size(), file);
        if (file != nullptr)
            fclose(file);
    }
    ~BenchmarkFolder()
    {
        if (!m_Path.empty())
            nftw(m_Path.c_str(), RemoveBenchmarkEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    const std::string& Path() const { return m_Path; }
    const std::string& File() const { return m_File; }

private:
    std::string m_Path;
    std::string m_File;
};

// Positions spread over the file, aligned to the read size.
uint64_t ReadPosition(size_t index, size_t readSize)
{
    size_t slots = kReadFileSize / readSize;
    return uint64_t((index * 7919) % slots) * readSize;
}

void BM_File_ReadAt(benchmark::State& state)
{
    CreateFileSystem();
    {
        BenchmarkFolder folder(kReadFileSize);
        size_t readSize = size_t(state.range(0));
        std::vector<char> buffer(readSize);
        File file;
        if (!file.Open(folder.File().c_str(), kFileOpenRead, 0))
            state.SkipWithError("open failed");
        size_t index = 0;
        for (auto _ : state)
        {
            uint64_t got = file.ReadAt(ReadPosition(index++, readSize), buffer.data(), readSize);
            benchmark::DoNotOptimize(got);
        }
        file.Close();
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(readSize));
    }
    DestroyFileSystem();
}
BENCHMARK(BM_File_ReadAt)->Arg(4096)->Arg(1 << 20);

void BM_Pread(benchmark::State& state)
{
    BenchmarkFolder folder(kReadFileSize);
    size_t readSize = size_t(state.range(0));
    std::vector<char> buffer(readSize);
    int descriptor = open(folder.File().c_str(), O_RDONLY);
    if (descriptor < 0)
        state.SkipWithError("open failed");
    size_t index = 0;
    for (auto _ : state)
    {
        ssize_t got = pread(descriptor, buffer.data(), readSize, off_t(ReadPosition(index++, readSize)));
        benchmark::DoNotOptimize(got);
    }
    close(descriptor);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(readSize));
}
BENCHMARK(BM_Pread)->Arg(4096)->Arg(1 << 20);

void BM_FileEntry_Copy64MiB(benchmark::State& state)
{
    CreateFileSystem();
    {
        BenchmarkFolder folder(kCopyFileSize);
        std::string destination = folder.Path() + "/copy";
        for (auto _ : state)
        {
            FileEntry from(folder.File().c_str());
            FileEntry to(destination.c_str());
            if (!from.Copy(to, 0))
                state.SkipWithError("copy failed");
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kCopyFileSize));
    }
    DestroyFileSystem();
}
BENCHMARK(BM_FileEntry_Copy64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Cp64MiB(benchmark::State& state)
{
    BenchmarkFolder folder(kCopyFileSize);
    std::string destination = folder.Path() + "/copy";
    for (auto _ : state)
    {
        char program[] = "cp";
        std::vector<char*> arguments = {program, const_cast<char*>(folder.File().c_str()),
                                        const_cast<char*>(destination.c_str()), nullptr};
        pid_t child = 0;
        int status = 0;
        if (posix_spawnp(&child, "cp", nullptr, nullptr, arguments.data(), environ) != 0 ||
            waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("cp failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kCopyFileSize));
}
BENCHMARK(BM_Cp64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
