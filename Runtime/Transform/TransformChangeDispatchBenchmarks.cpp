// The change dispatch's gather over 10,000 queued hierarchies of 16 nodes, every node changed, on
// 1 to 4 job workers (the waiting main thread helps), and with no job system at all. The anchor is
// the same walk as one plain loop on one thread: what clearing the bits and handing the slots over
// costs without queue, batches, jobs or callbacks. Re-marking the nodes between rounds is not timed.
//
// The main benchmark starts each round as a frame would: the nodes were just marked on the main
// thread, and the workers are back from other jobs and still looking for work. Two variants show
// what a round then costs on top, and neither is the gather's own scaling: with every worker
// asleep, a round of a few hundred microseconds mostly measures how long the system takes to wake
// threads; with the caches swept first, it measures how fast the memory delivers a few megabytes
// of scattered blocks, which more threads do not raise much.

#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <vector>

namespace
{
const uint32_t kBenchHierarchyCount = 10000;
const uint32_t kBenchNodesPerHierarchy = 16;

// The arrays a gather touches; the rest of the block stays null.
struct BenchHierarchy
{
    BenchHierarchy()
        : changed(kBenchNodesPerHierarchy, 0), next(kBenchNodesPerHierarchy, -1), subtreeSize(kBenchNodesPerHierarchy, 1)
    {
        for (uint32_t node = 0; node + 1 < kBenchNodesPerHierarchy; ++node)
            next[node] = static_cast<int32_t>(node + 1);
        subtreeSize[0] = kBenchNodesPerHierarchy;
        block = TransformHierarchy{};
        block.nodeCapacity = kBenchNodesPerHierarchy;
        block.freeListHead = -1;
        block.subtreeSize = subtreeSize.data();
        block.systemChanged = changed.data();
        block.nextInOrder = next.data();
        block.dispatchQueueIndex = -1;
    }

    TransformHierarchy block;
    std::vector<uint32_t> changed;
    std::vector<int32_t> next;
    std::vector<uint32_t> subtreeSize;
};

struct BenchScene
{
    BenchScene()
    {
        hierarchies.reserve(kBenchHierarchyCount);
        for (uint32_t i = 0; i < kBenchHierarchyCount; ++i)
            hierarchies.push_back(std::make_unique<BenchHierarchy>());
    }
    void MarkAll(uint32_t systemBit, TransformChangeDispatch* dispatch)
    {
        for (const auto& h : hierarchies)
        {
            for (uint32_t& bits : h->changed)
                bits |= systemBit;
            h->block.combinedSystemChanges |= systemBit;
            if (dispatch != nullptr)
                dispatch->QueueHierarchy(h->block);
        }
    }

    // Takes the touched arrays out of every core's cache. The sweep only reads: written, it would
    // leave the caches full of its own dirty lines, and the timed gather would pay for writing
    // them back.
    void EvictCaches()
    {
        if (sweep.empty())
            sweep.assign(64u << 20 >> 3, 1);
        uint64_t sum = 0;
        for (const uint64_t word : sweep)
            sum += word;
        benchmark::DoNotOptimize(sum);
    }

    std::vector<std::unique_ptr<BenchHierarchy>> hierarchies;
    std::vector<uint64_t> sweep;
};

// The slots each thread received, one cache line per thread: a system that consumes the batches
// keeps its results per thread, while one shared counter would turn the callback into a line that
// every thread fights for and measure that contention instead of the gather.
struct alignas(64) BenchSlotCount
{
    // Atomic only for the case of two threads sharing a line; uncontended it costs next to nothing.
    std::atomic<uint64_t> slots;
};

const uint32_t kBenchMaxThreads = 64;

struct BenchSlotCounts
{
    BenchSlotCount perThread[kBenchMaxThreads];
    std::atomic<uint32_t> threadsSeen;

    void Clear()
    {
        for (BenchSlotCount& count : perThread)
            count.slots.store(0, std::memory_order_relaxed);
    }
    uint64_t Total() const
    {
        uint64_t total = 0;
        for (const BenchSlotCount& count : perThread)
            total += count.slots.load(std::memory_order_relaxed);
        return total;
    }
};

// The counter line of the calling thread, taken on its first batch for the counts it last used
// (every benchmark run has new counts and a new pool).
thread_local const BenchSlotCounts* t_BenchSlotOwner = nullptr;
thread_local uint32_t t_BenchSlotIndex = 0;

void CountBenchSlots(void* userData, const TreeSlot*, uint32_t count)
{
    BenchSlotCounts* counts = static_cast<BenchSlotCounts*>(userData);
    if (t_BenchSlotOwner != counts)
    {
        t_BenchSlotOwner = counts;
        t_BenchSlotIndex = counts->threadsSeen.fetch_add(1, std::memory_order_relaxed) % kBenchMaxThreads;
    }
    counts->perThread[t_BenchSlotIndex].slots.fetch_add(count, std::memory_order_relaxed);
}

// Brings every worker out of its sleep: each job holds its thread until all of them, the main
// thread's included, have started, so that no thread can run two of them.
struct BenchWakeBarrier
{
    std::atomic<uint32_t> arrived;
    uint32_t expected;
};

void HoldUntilAllArrived(void* userData, unsigned)
{
    BenchWakeBarrier* barrier = static_cast<BenchWakeBarrier*>(userData);
    barrier->arrived.fetch_add(1, std::memory_order_acq_rel);
    while (barrier->arrived.load(std::memory_order_acquire) < barrier->expected)
    {
    }
}

void WakeAllBenchWorkers(int workers)
{
    BenchWakeBarrier barrier;
    barrier.arrived.store(0, std::memory_order_relaxed);
    barrier.expected = static_cast<uint32_t>(workers) + 1;
    JobToken token;
    EnqueueJobForEach(token, &HoldUntilAllArrived, &barrier, barrier.expected);
    WaitJobToken(token);
}

enum BenchRoundStart
{
    kBenchRoundInFrame,
    kBenchRoundFromIdle,
    kBenchRoundColdMemory,
};

void RunDispatchGatherBenchmark(benchmark::State& state, BenchRoundStart roundStart)
{
    const int workers = static_cast<int>(state.range(0));
    if (workers > 0)
        CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", workers);
    TransformChangeDispatch::Create();
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    const int32_t system = dispatch->RegisterSystem(kTransformChangePosition);
    const uint32_t systemBit = 1u << system;

    BenchScene scene;
    BenchSlotCounts slots;
    slots.threadsSeen.store(0, std::memory_order_relaxed);
    slots.Clear();
    // One untimed round fills the job system's free lists.
    scene.MarkAll(systemBit, dispatch);
    dispatch->GatherChanges(system, &CountBenchSlots, &slots);
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.MarkAll(systemBit, dispatch);
        slots.Clear();
        if (roundStart == kBenchRoundColdMemory)
            scene.EvictCaches();
        if (roundStart != kBenchRoundFromIdle && workers > 0)
            WakeAllBenchWorkers(workers);
        state.ResumeTiming();
        dispatch->GatherChanges(system, &CountBenchSlots, &slots);
    }
    if (slots.Total() != uint64_t(kBenchHierarchyCount) * kBenchNodesPerHierarchy)
        state.SkipWithError("the gather lost slots");
    state.SetItemsProcessed(state.iterations() * int64_t(kBenchHierarchyCount) * kBenchNodesPerHierarchy);

    TransformChangeDispatch::Destroy();
    if (workers > 0)
        DestroyMainJobWorkerPool();
}
}

static void BM_TransformChangeDispatch_Gather(benchmark::State& state)
{
    RunDispatchGatherBenchmark(state, kBenchRoundInFrame);
}
BENCHMARK(BM_TransformChangeDispatch_Gather)
    ->ArgName("workers")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->UseRealTime()
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

static void BM_TransformChangeDispatch_GatherFromIdle(benchmark::State& state)
{
    RunDispatchGatherBenchmark(state, kBenchRoundFromIdle);
}
BENCHMARK(BM_TransformChangeDispatch_GatherFromIdle)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(4)
    ->UseRealTime()
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

static void BM_TransformChangeDispatch_GatherColdMemory(benchmark::State& state)
{
    RunDispatchGatherBenchmark(state, kBenchRoundColdMemory);
}
BENCHMARK(BM_TransformChangeDispatch_GatherColdMemory)
    ->ArgName("workers")
    ->Arg(0)
    ->Arg(1)
    ->Arg(4)
    ->UseRealTime()
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

static void BM_PlainLoopChangeScan(benchmark::State& state)
{
    const uint32_t systemBit = 1u;
    BenchScene scene;
    TreeSlot buffer[kTransformChangeBatchSize];
    BenchSlotCounts slots;
    slots.threadsSeen.store(0, std::memory_order_relaxed);
    slots.Clear();
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.MarkAll(systemBit, nullptr);
        slots.Clear();
        state.ResumeTiming();
        uint32_t buffered = 0;
        for (const auto& h : scene.hierarchies)
        {
            TransformHierarchy& block = h->block;
            for (int32_t node = 0; node != -1; node = block.nextInOrder[node])
            {
                if ((block.systemChanged[node] & systemBit) == 0)
                    continue;
                block.systemChanged[node] &= ~systemBit;
                buffer[buffered++] = TreeSlot{&block, node};
                if (buffered == kTransformChangeBatchSize)
                {
                    CountBenchSlots(&slots, buffer, buffered);
                    buffered = 0;
                }
            }
            block.combinedSystemChanges &= ~systemBit;
        }
        if (buffered != 0)
            CountBenchSlots(&slots, buffer, buffered);
        benchmark::DoNotOptimize(buffer);
    }
    if (slots.Total() != uint64_t(kBenchHierarchyCount) * kBenchNodesPerHierarchy)
        state.SkipWithError("the loop lost slots");
    state.SetItemsProcessed(state.iterations() * int64_t(kBenchHierarchyCount) * kBenchNodesPerHierarchy);
}
BENCHMARK(BM_PlainLoopChangeScan)->UseRealTime()->Iterations(300)->Unit(benchmark::kMicrosecond);
