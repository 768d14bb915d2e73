// Opening a serialized file of 2,000 types (with type trees) and 100,000 objects: header, metadata,
// type trees, object table and externals, through the file cache. The anchor reads the same file
// into memory with one read, the floor under any parse of it.


// goal BM_SerializedFile_OpenAndReadMetadata/17/0/7168 <= 1.5 x BM_SerializedFile_ReadWholeFileAnchor
// goal BM_SerializedFile_OpenAndReadMetadata/17/0/1048576 <= 1.5 x BM_SerializedFile_ReadWholeFileAnchor
// goal BM_SerializedFile_OpenAndReadMetadata/17/1/7168 <= 1.5 x BM_SerializedFile_ReadWholeFileAnchor
// goal BM_SerializedFile_OpenAndReadMetadata/15/0/7168 <= 1.5 x BM_SerializedFile_ReadWholeFileAnchor

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{
enum
{
    kBenchmarkTypeCount = 2000,
    kBenchmarkObjectCount = 100000,
};

// The stored layout of every benchmark type: a few scalars, a string and an array, like a small
// component.
struct BenchmarkComponent
{
    int32_t m_Enabled = 1;
    float m_Values[3] = {};
    InlineString m_Name;
    dynamic_array<int32_t> m_Indices;

    static const char* GetTypeName() { return "BenchmarkComponent"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Transfer(m_Values[0], "m_X");
        transfer.Transfer(m_Values[1], "m_Y");
        transfer.Transfer(m_Values[2], "m_Z");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Indices, "m_Indices");
    }
};

void StartFileServices()
{
    CreateFileSystem();
    if (GetAsyncReadManager() == nullptr)
        CreateAsyncReadManager();
}

// Writes the benchmark file for a version and byte order; the path, or empty on failure.
std::string WriteBenchmarkFile(uint32_t version, bool bigEndian)
{
    SerializedFileWriter writer;
    writer.SetFormatVersion(version);
    writer.SetBigEndian(bigEndian);
    BenchmarkComponent component;
    TypeTree tree(kMemTypeTree);
    {
        TypeTreeGenerator generator(tree, 0);
        generator.BeginField("Base", BenchmarkComponent::GetTypeName(), &component, 0);
        component.Transfer(generator);
        generator.EndField();
    }
    for (int i = 0; i < kBenchmarkTypeCount; ++i)
        writer.AddType(1000 + i, &tree);
    const uint8_t data[16] = {};
    for (int i = 0; i < kBenchmarkObjectCount; ++i)
        writer.AddRawObject(i + 1, i % kBenchmarkTypeCount, data, sizeof(data));
    for (int i = 0; i < 16; ++i)
        writer.AddExternal(("library/shared" + std::to_string(i) + ".assets").c_str(), GUID(0, 0, i, 0), 0);

    char pattern[] = "/tmp/zanth-sfile-bench-XXXXXX";
    int descriptor = mkstemp(pattern);
    if (descriptor < 0)
        return std::string();
    close(descriptor);
    return writer.WriteToPath(pattern) ? std::string(pattern) : std::string();
}

void BM_SerializedFile_OpenAndReadMetadata(benchmark::State& state)
{
    StartFileServices();
    const uint32_t version = static_cast<uint32_t>(state.range(0));
    const bool bigEndian = state.range(1) != 0;
    std::string path = WriteBenchmarkFile(version, bigEndian);
    if (path.empty())
    {
        state.SkipWithError("the benchmark file could not be written");
        return;
    }
    for (auto _ : state)
    {
        SerializedFile* file = ZANTH_NEW(SerializedFile, kMemSerialization)();
        int result = file->Open(path.c_str(), ResourceImageGroup(), state.range(2), 0);
        if (result != kSerializedFileOpenSuccess || file->GetObjects().size() != kBenchmarkObjectCount)
            state.SkipWithError("the benchmark file did not open");
        benchmark::DoNotOptimize(file->GetHighestLocalID());
        file->Release();
    }
    state.counters["objects/s"] =
        benchmark::Counter(double(kBenchmarkObjectCount), benchmark::Counter::kIsIterationInvariantRate);
    unlink(path.c_str());
}
BENCHMARK(BM_SerializedFile_OpenAndReadMetadata)
    ->Args({17, 0, 7168})
    ->Args({17, 0, 1 << 20})
    ->Args({17, 1, 7168})
    ->Args({15, 0, 7168})
    ->Unit(benchmark::kMillisecond);

void BM_SerializedFile_ReadWholeFileAnchor(benchmark::State& state)
{
    StartFileServices();
    std::string path = WriteBenchmarkFile(17, false);
    if (path.empty())
    {
        state.SkipWithError("the benchmark file could not be written");
        return;
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    for (auto _ : state)
    {
        File file;
        file.Open(path.c_str(), kFileOpenRead, 0);
        bytes.resize_uninitialized(static_cast<size_t>(file.GetSize()));
        benchmark::DoNotOptimize(file.ReadAt(0, bytes.data(), bytes.size()));
        file.Close();
    }
    state.counters["objects/s"] =
        benchmark::Counter(double(kBenchmarkObjectCount), benchmark::Counter::kIsIterationInvariantRate);
    unlink(path.c_str());
}
BENCHMARK(BM_SerializedFile_ReadWholeFileAnchor)->Unit(benchmark::kMillisecond);
}
