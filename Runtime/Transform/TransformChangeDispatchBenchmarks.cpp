// The change dispatch's gather over 10,000 queued hierarchies of 16 nodes, every node changed, on
// 1 to 4 job workers (the waiting main thread helps), and with no job system at all. The anchor is
// the same walk as one plain loop on one thread: what clearing the bits and handing the slots over
// costs without queue, batches, jobs or callbacks. Re-marking the nodes and sweeping the caches
// between rounds is not timed.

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

    // Rounds start with the touched arrays out of every core's cache, as after a frame of other
    // work, rather than hot in the main thread's cache, from where every worker would have to pull
    // them over.
    void EvictCaches()
    {
        if (sweep.empty())
            sweep.assign(64u << 20 >> 3, 1);
        uint64_t sum = 0;
        for (uint64_t& word : sweep)
        {
            word += 1;
            sum += word;
        }
        benchmark::DoNotOptimize(sum);
    }

    std::vector<std::unique_ptr<BenchHierarchy>> hierarchies;
    std::vector<uint64_t> sweep;
};

void CountBenchSlots(void* userData, const TreeSlot*, uint32_t count)
{
    static_cast<std::atomic<uint64_t>*>(userData)->fetch_add(count, std::memory_order_relaxed);
}
}

static void BM_TransformChangeDispatch_Gather(benchmark::State& state)
{
    const int workers = static_cast<int>(state.range(0));
    if (workers > 0)
        CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", workers);
    TransformChangeDispatch::Create();
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    const int32_t system = dispatch->RegisterSystem(kTransformChangePosition);
    const uint32_t systemBit = 1u << system;

    BenchScene scene;
    std::atomic<uint64_t> slots(0);
    // One untimed round fills the job system's free lists.
    scene.MarkAll(systemBit, dispatch);
    dispatch->GatherChanges(system, &CountBenchSlots, &slots);
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.MarkAll(systemBit, dispatch);
        slots.store(0, std::memory_order_relaxed);
        scene.EvictCaches();
        state.ResumeTiming();
        dispatch->GatherChanges(system, &CountBenchSlots, &slots);
    }
    if (slots.load() != uint64_t(kBenchHierarchyCount) * kBenchNodesPerHierarchy)
        state.SkipWithError("the gather lost slots");
    state.SetItemsProcessed(state.iterations() * int64_t(kBenchHierarchyCount) * kBenchNodesPerHierarchy);

    TransformChangeDispatch::Destroy();
    if (workers > 0)
        DestroyMainJobWorkerPool();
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

static void BM_PlainLoopChangeScan(benchmark::State& state)
{
    const uint32_t systemBit = 1u;
    BenchScene scene;
    TreeSlot buffer[kTransformChangeBatchSize];
    std::atomic<uint64_t> slots(0);
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.MarkAll(systemBit, nullptr);
        slots.store(0, std::memory_order_relaxed);
        scene.EvictCaches();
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
    state.SetItemsProcessed(state.iterations() * int64_t(kBenchHierarchyCount) * kBenchNodesPerHierarchy);
}
BENCHMARK(BM_PlainLoopChangeScan)->UseRealTime()->Iterations(300)->Unit(benchmark::kMicrosecond);
