// The archive reader beside what it does at bottom, on the same blocks: LZ4 chunks of 128 KiB
// beside LZ4_decompress_safe (goal: 80 percent), plain blocks beside pread (70 percent), four
// threads on different blocks beside one (three times the bytes), a streamed LZMA block beside one
// LzmaDecode call (within 10 percent); and the threaded pipe beside a mutex and condition-variable
// ring of 4 x 32 KiB (at least as fast).

// goal BM_ArchiveStorageReader_ReadLz4Chunks <= 1.25 x BM_Lz4DecompressSafe_SameBlocks
// goal BM_ArchiveStorageReader_ReadPlainBlocks <= 1.43 x BM_Pread_SameBlocks
// goal BM_ArchiveStorageReader_ReadStreamedLzma <= 1.1 x BM_LzmaDecode_SameStream
// goal BM_ThreadedPipeStorage_Transfer <= 1 x BM_MutexConditionRing_Transfer

#include "Runtime/AssetBundles/Archive/ArchiveStorageReader.h"
#include "Runtime/AssetBundles/Archive/ThreadedPipeStorage.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Tools/ArchiveWriter/ArchiveWriter.h"

#include <LzmaDec.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <lz4.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
const uint64_t kArchiveBenchmarkDataSize = 16u << 20;
const uint32_t kArchiveBenchmarkChunk = 128 * 1024;

// One archive file per kind of block, written once into the temporary folder.
struct BenchmarkArchive
{
    std::string path;
    std::vector<uint8_t> file;
    ArchiveWriterLayout layout;
    ArchiveStorageReader* reader = nullptr;
};

// Every thread of a threaded benchmark asks for its archive before the run starts: the first one
// writes it while the others wait.
BenchmarkArchive& GetBenchmarkArchive(uint32_t kind, bool streamed)
{
    static std::mutex setupMutex;
    std::lock_guard<std::mutex> setupLock(setupMutex);
    static BenchmarkArchive archives[4];
    int slot = streamed ? 3 : static_cast<int>(kind);
    BenchmarkArchive& archive = archives[slot];
    if (archive.reader != nullptr)
        return archive;
    static std::vector<uint8_t> data = MakeCompressibleArchiveTestData(kArchiveBenchmarkDataSize, 2024);
    ArchiveWriter writer;
    writer.AddNode("data", 0, data.data(), data.size());
    ArchiveWriterBlockRun run;
    run.kind = kind;
    run.streamed = streamed;
    run.chunkSize = kArchiveBenchmarkChunk;
    writer.Options().runs.assign(1, run);
    archive.file = writer.Write();
    archive.layout = writer.GetLayout();
    archive.path = "/tmp/zanth-archive-benchmark-" + std::to_string(getpid()) + "-" + std::to_string(slot) + ".zanth3d";
    FILE* out = fopen(archive.path.c_str(), "wb");
    fwrite(archive.file.data(), 1, archive.file.size(), out);
    fclose(out);
    if (!HasFileSystem())
        CreateFileSystem();
    archive.reader = ZANTH_NEW(ArchiveStorageReader, kMemFile)();
    if (archive.reader->Initialize(archive.path.c_str(), 0) != 0)
        fprintf(stderr, "benchmark archive %s does not open\n", archive.path.c_str());
    // The file stays in the page cache, as a data archive read at start-up does; the name goes.
    remove(archive.path.c_str());
    return archive;
}

void SetArchiveBytes(benchmark::State& state, uint64_t bytesPerIteration)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytesPerIteration));
}

// Every 128 KiB chunk of the range through the reader, in order; the bytes copied, which the
// callers check, so that failing reads never pass for fast ones.
uint64_t ReadRange(ArchiveStorageReader& reader, uint64_t first, uint64_t end, std::vector<uint8_t>& buffer)
{
    uint64_t copied = 0;
    for (uint64_t at = first; at < end; at += kArchiveBenchmarkChunk)
    {
        uint64_t got = 0;
        if (!reader.Read(at, kArchiveBenchmarkChunk, buffer.data(), &got))
            break;
        benchmark::DoNotOptimize(buffer.data());
        copied += got;
    }
    return copied;
}

void ReadWholeStream(benchmark::State& state, ArchiveStorageReader& reader, std::vector<uint8_t>& buffer)
{
    if (ReadRange(reader, 0, reader.GetUncompressedSize(), buffer) != kArchiveBenchmarkDataSize)
        state.SkipWithError("the reader did not serve the whole stream");
}

void BM_ArchiveStorageReader_ReadLz4Chunks(benchmark::State& state)
{
    BenchmarkArchive& archive = GetBenchmarkArchive(2, false);
    std::vector<uint8_t> buffer(kArchiveBenchmarkChunk);
    for (auto _ : state)
        ReadWholeStream(state, *archive.reader, buffer);
    SetArchiveBytes(state, kArchiveBenchmarkDataSize);
}
BENCHMARK(BM_ArchiveStorageReader_ReadLz4Chunks)->Unit(benchmark::kMillisecond);

void BM_Lz4DecompressSafe_SameBlocks(benchmark::State& state)
{
    BenchmarkArchive& archive = GetBenchmarkArchive(2, false);
    std::vector<uint8_t> buffer(kArchiveBenchmarkChunk);
    for (auto _ : state)
    {
        for (const ArchiveWriterBlock& block : archive.layout.blocks)
        {
            int produced = LZ4_decompress_safe(reinterpret_cast<const char*>(archive.file.data() + block.storedPosition),
                                               reinterpret_cast<char*>(buffer.data()), static_cast<int>(block.compressedSize),
                                               static_cast<int>(buffer.size()));
            if (produced != static_cast<int>(block.uncompressedSize))
                state.SkipWithError("a block did not decode");
            benchmark::DoNotOptimize(produced);
        }
        benchmark::ClobberMemory();
    }
    SetArchiveBytes(state, kArchiveBenchmarkDataSize);
}
BENCHMARK(BM_Lz4DecompressSafe_SameBlocks)->Unit(benchmark::kMillisecond);

void BM_ArchiveStorageReader_ReadPlainBlocks(benchmark::State& state)
{
    BenchmarkArchive& archive = GetBenchmarkArchive(0, false);
    std::vector<uint8_t> buffer(kArchiveBenchmarkChunk);
    for (auto _ : state)
        ReadWholeStream(state, *archive.reader, buffer);
    SetArchiveBytes(state, kArchiveBenchmarkDataSize);
}
BENCHMARK(BM_ArchiveStorageReader_ReadPlainBlocks)->Unit(benchmark::kMillisecond);

void BM_Pread_SameBlocks(benchmark::State& state)
{
    BenchmarkArchive& archive = GetBenchmarkArchive(0, false);
    std::string path = archive.path + ".pread";
    FILE* out = fopen(path.c_str(), "wb");
    fwrite(archive.file.data(), 1, archive.file.size(), out);
    fclose(out);
    int file = open(path.c_str(), O_RDONLY);
    remove(path.c_str());
    std::vector<uint8_t> buffer(kArchiveBenchmarkChunk);
    for (auto _ : state)
    {
        for (const ArchiveWriterBlock& block : archive.layout.blocks)
        {
            ssize_t got = pread(file, buffer.data(), block.compressedSize, static_cast<off_t>(block.storedPosition));
            if (got != static_cast<ssize_t>(block.compressedSize))
                state.SkipWithError("a block did not read");
            benchmark::DoNotOptimize(got);
        }
    }
    close(file);
    SetArchiveBytes(state, kArchiveBenchmarkDataSize);
}
BENCHMARK(BM_Pread_SameBlocks)->Unit(benchmark::kMillisecond);

// Each thread reads its own quarter of the blocks (all of them, alone), through one shared reader.
void BM_ArchiveStorageReader_ThreadsOnDifferentBlocks(benchmark::State& state)
{
    BenchmarkArchive& archive = GetBenchmarkArchive(2, false);
    std::vector<uint8_t> buffer(kArchiveBenchmarkChunk);
    uint64_t total = archive.reader->GetUncompressedSize();
    uint64_t share = total / static_cast<uint64_t>(state.threads());
    uint64_t first = share * static_cast<uint64_t>(state.thread_index());
    for (auto _ : state)
    {
        if (ReadRange(*archive.reader, first, first + share, buffer) != share)
            state.SkipWithError("the reader did not serve the thread's share");
    }
    SetArchiveBytes(state, share);
}
BENCHMARK(BM_ArchiveStorageReader_ThreadsOnDifferentBlocks)->Threads(1)->Threads(4)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ArchiveStorageReader_ReadStreamedLzma(benchmark::State& state)
{
    BenchmarkArchive& archive = GetBenchmarkArchive(1, true);
    std::vector<uint8_t> buffer(kArchiveBenchmarkChunk);
    for (auto _ : state)
        ReadWholeStream(state, *archive.reader, buffer);
    SetArchiveBytes(state, kArchiveBenchmarkDataSize);
}
BENCHMARK(BM_ArchiveStorageReader_ReadStreamedLzma)->Unit(benchmark::kMillisecond);

void* AllocateForBenchmarkLzma(void*, size_t size)
{
    return MallocWithLabel(size, 16, kMemFile, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}

void FreeForBenchmarkLzma(void*, void* address)
{
    FreeWithLabel(address, kMemFile);
}

void BM_LzmaDecode_SameStream(benchmark::State& state)
{
    BenchmarkArchive& archive = GetBenchmarkArchive(1, true);
    const ArchiveWriterBlock& block = archive.layout.blocks[0];
    const uint8_t* stored = archive.file.data() + block.storedPosition;
    std::vector<uint8_t> output(block.uncompressedSize);
    ISzAlloc allocator = {AllocateForBenchmarkLzma, FreeForBenchmarkLzma};
    for (auto _ : state)
    {
        SizeT outputSize = output.size();
        SizeT codedSize = block.compressedSize - LZMA_PROPS_SIZE;
        ELzmaStatus status;
        SRes result = LzmaDecode(output.data(), &outputSize, stored + LZMA_PROPS_SIZE, &codedSize, stored, LZMA_PROPS_SIZE,
                                 LZMA_FINISH_ANY, &status, &allocator);
        if (result != SZ_OK || outputSize != output.size())
            state.SkipWithError("the stream did not decode");
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    SetArchiveBytes(state, kArchiveBenchmarkDataSize);
}
BENCHMARK(BM_LzmaDecode_SameStream)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// The pipe beside a ring

const uint64_t kPipeBenchmarkBytes = 64u << 20;
const size_t kPipeBenchmarkPiece = 16384;

void BM_ThreadedPipeStorage_Transfer(benchmark::State& state)
{
    std::vector<uint8_t> piece(kPipeBenchmarkPiece, 0x5A);
    std::vector<uint8_t> sink(kPipeBenchmarkPiece);
    for (auto _ : state)
    {
        ThreadedPipeStorage* pipe = ZANTH_NEW(ThreadedPipeStorage, kMemFile)(kMemFile);
        pipe->SetUnlimited(false);
        pipe->Reset(true);
        std::thread producer([&] {
            for (uint64_t sent = 0; sent < kPipeBenchmarkBytes; sent += kPipeBenchmarkPiece)
                pipe->Write(sent, kPipeBenchmarkPiece, piece.data());
            pipe->FinishWriting();
        });
        uint64_t received = 0;
        while (received < kPipeBenchmarkBytes)
        {
            received += pipe->Read(received, kPipeBenchmarkPiece, sink.data());
            pipe->ReleaseUpTo(received);
        }
        producer.join();
        pipe->Reset(false);
        pipe->Release();
        benchmark::DoNotOptimize(sink.data());
    }
    SetArchiveBytes(state, kPipeBenchmarkBytes);
}
BENCHMARK(BM_ThreadedPipeStorage_Transfer)->UseRealTime()->Unit(benchmark::kMillisecond);

// Four 32 KiB slots under one mutex and two condition variables.
class MutexConditionRing
{
public:
    MutexConditionRing() : m_Slots(4, std::vector<uint8_t>(32768)) {}

    void Write(const uint8_t* bytes, size_t size)
    {
        while (size != 0)
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_NotFull.wait(lock, [&] { return m_Count < m_Slots.size() * 32768; });
            size_t slot = (m_WritePosition / 32768) % m_Slots.size();
            size_t offset = m_WritePosition % 32768;
            size_t room = std::min<size_t>(32768 - offset, m_Slots.size() * 32768 - m_Count);
            size_t piece = std::min(room, size);
            lock.unlock();
            memcpy(m_Slots[slot].data() + offset, bytes, piece);
            lock.lock();
            m_WritePosition += piece;
            m_Count += piece;
            bytes += piece;
            size -= piece;
            m_NotEmpty.notify_one();
        }
    }

    size_t Read(uint8_t* bytes, size_t size)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_NotEmpty.wait(lock, [&] { return m_Count != 0; });
        size_t slot = (m_ReadPosition / 32768) % m_Slots.size();
        size_t offset = m_ReadPosition % 32768;
        size_t piece = std::min({size, m_Count, 32768 - offset});
        lock.unlock();
        memcpy(bytes, m_Slots[slot].data() + offset, piece);
        lock.lock();
        m_ReadPosition += piece;
        m_Count -= piece;
        m_NotFull.notify_one();
        return piece;
    }

private:
    std::vector<std::vector<uint8_t>> m_Slots;
    std::mutex m_Mutex;
    std::condition_variable m_NotFull;
    std::condition_variable m_NotEmpty;
    uint64_t m_WritePosition = 0;
    uint64_t m_ReadPosition = 0;
    size_t m_Count = 0;
};

void BM_MutexConditionRing_Transfer(benchmark::State& state)
{
    std::vector<uint8_t> piece(kPipeBenchmarkPiece, 0x5A);
    std::vector<uint8_t> sink(kPipeBenchmarkPiece);
    for (auto _ : state)
    {
        MutexConditionRing ring;
        std::thread producer([&] {
            for (uint64_t sent = 0; sent < kPipeBenchmarkBytes; sent += kPipeBenchmarkPiece)
                ring.Write(piece.data(), kPipeBenchmarkPiece);
        });
        uint64_t received = 0;
        while (received < kPipeBenchmarkBytes)
            received += ring.Read(sink.data(), kPipeBenchmarkPiece);
        producer.join();
        benchmark::DoNotOptimize(sink.data());
    }
    SetArchiveBytes(state, kPipeBenchmarkBytes);
}
BENCHMARK(BM_MutexConditionRing_Transfer)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace
