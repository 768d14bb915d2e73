// The command ring's two paths: small records written and read by two threads, and large blocks
// streamed in chunks, beside memcpy of the same bytes on one thread and beside the least ring two
// threads can share.

#include "Runtime/Threads/GfxCommandStream.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
const uint32_t kRingSize = 0x800000;
const uint32_t kRecordsPerIteration = 4096;
const uint32_t kStreamedBlock = 1 << 20;

struct SmallRecord
{
    uint32_t command;
    uint32_t arguments[3];
};
}

static void BM_GfxCommandStream_SmallRecords(benchmark::State& state)
{
    GfxCommandStream stream;
    stream.Create(GfxCommandStream::kModeThreaded, kRingSize);
    std::thread reader([&] {
        uint64_t sum = 0;
        for (;;)
        {
            SmallRecord record;
            stream.ReadValueType(record);
            if (record.command == 0)
                break;
            sum += record.arguments[0];
            // The render thread hands space back once per command batch, not per record.
            if ((record.arguments[1] & 63) == 0)
                stream.FlushRead();
        }
        stream.FlushRead();
        benchmark::DoNotOptimize(sum);
    });
    uint32_t serial = 0;
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kRecordsPerIteration; ++i)
        {
            ++serial;
            stream.WriteValueType(SmallRecord{1, {serial, i, 7}});
            // The device client publishes after each command that needs it; every 16 here.
            if ((i & 15) == 15)
                stream.FlushWrite();
        }
    }
    stream.WriteValueType(SmallRecord{0, {0, 0, 0}});
    stream.FlushWrite();
    reader.join();
    state.SetItemsProcessed(state.iterations() * kRecordsPerIteration);
    state.SetBytesProcessed(state.iterations() * kRecordsPerIteration * sizeof(SmallRecord));
}
BENCHMARK(BM_GfxCommandStream_SmallRecords)->UseRealTime();

static void BM_GfxCommandStream_StreamedBlocks(benchmark::State& state)
{
    GfxCommandStream stream;
    stream.Create(GfxCommandStream::kModeThreaded, kRingSize);
    std::vector<uint8_t> source(kStreamedBlock, 0x5A);
    const uint32_t chunkSize = state.range(0) != 0 ? static_cast<uint32_t>(state.range(0)) : stream.GetMaxChunkSize();
    std::thread reader([&] {
        std::vector<uint8_t> destination(kStreamedBlock);
        for (;;)
        {
            uint32_t more = 0;
            stream.ReadValueType(more);
            if (more == 0)
                break;
            stream.ReadStreamingData(destination.data(), kStreamedBlock, 16, chunkSize);
        }
        stream.FlushRead();
        benchmark::DoNotOptimize(destination.data());
    });
    for (auto _ : state)
    {
        stream.WriteValueType<uint32_t>(1);
        stream.WriteStreamingData(source.data(), kStreamedBlock, 16, chunkSize);
    }
    stream.WriteValueType<uint32_t>(0);
    stream.FlushWrite();
    reader.join();
    state.SetBytesProcessed(state.iterations() * kStreamedBlock);
}
// Chunk sizes: the device client's 4096, a cache-friendly 64 KiB, and half the ring (0).
BENCHMARK(BM_GfxCommandStream_StreamedBlocks)->Arg(4096)->Arg(65536)->Arg(0)->UseRealTime();

static void BM_Memcpy_Blocks(benchmark::State& state)
{
    std::vector<uint8_t> source(kStreamedBlock, 0x5A);
    std::vector<uint8_t> destination(kStreamedBlock);
    for (auto _ : state)
    {
        memcpy(destination.data(), source.data(), kStreamedBlock);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kStreamedBlock);
}
BENCHMARK(BM_Memcpy_Blocks)->UseRealTime();

// The same copy over the ring's footprint: successive blocks go to successive slots of a buffer as
// large as the ring, so the destination is out of cache as the ring's is.
static void BM_Memcpy_BlocksOverRingFootprint(benchmark::State& state)
{
    std::vector<uint8_t> source(kStreamedBlock, 0x5A);
    std::vector<uint8_t> ring(kRingSize);
    uint32_t slot = 0;
    for (auto _ : state)
    {
        memcpy(ring.data() + slot * kStreamedBlock, source.data(), kStreamedBlock);
        slot = (slot + 1) % (kRingSize / kStreamedBlock);
        benchmark::DoNotOptimize(ring.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kStreamedBlock);
}
BENCHMARK(BM_Memcpy_BlocksOverRingFootprint)->UseRealTime();

// The least ring two threads can share: positions published with a release store and read with an
// acquire load, chunks of the same sizes, no framing, no sleeping. Every chunk's bytes still move
// from the writer's core to the reader's, and the published position's line with them, so this bounds
// what any ring of these chunks gives on the machine, whatever its publish costs.
static void BM_BareTwoThreadRing_StreamedBlocks(benchmark::State& state)
{
    const uint32_t chunkSize = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> ring(kRingSize);
    std::vector<uint8_t> source(kStreamedBlock, 0x5A);
    alignas(64) std::atomic<uint64_t> written{0};
    alignas(64) std::atomic<uint64_t> read{0};
    alignas(64) std::atomic<bool> done{false};
    std::thread reader([&] {
        std::vector<uint8_t> destination(kStreamedBlock);
        uint64_t position = 0;
        uint64_t limit = 0;
        for (;;)
        {
            if (position == limit)
            {
                const bool finished = done.load(std::memory_order_acquire);
                limit = written.load(std::memory_order_acquire);
                if (position == limit)
                {
                    if (finished)
                        break;
                    continue;
                }
            }
            memcpy(destination.data() + position % kStreamedBlock, ring.data() + position % kRingSize, chunkSize);
            position += chunkSize;
            read.store(position, std::memory_order_release);
        }
        benchmark::DoNotOptimize(destination.data());
    });
    uint64_t position = 0;
    uint64_t limit = kRingSize;
    for (auto _ : state)
    {
        for (uint32_t offset = 0; offset < kStreamedBlock; offset += chunkSize)
        {
            while (position + chunkSize > limit)
                limit = read.load(std::memory_order_acquire) + kRingSize;
            memcpy(ring.data() + position % kRingSize, source.data() + offset, chunkSize);
            position += chunkSize;
            written.store(position, std::memory_order_release);
        }
    }
    done.store(true, std::memory_order_release);
    reader.join();
    state.SetBytesProcessed(state.iterations() * kStreamedBlock);
}
BENCHMARK(BM_BareTwoThreadRing_StreamedBlocks)->Arg(4096)->Arg(65536)->UseRealTime();
