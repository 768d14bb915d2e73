// The block allocator serving a contact-churn mix beside glibc's malloc and free of the same sizes
// in the same order: blocks of 64 to 320 bytes made and freed interleaved, as contacts, fixtures and
// shapes come and go during play. The goal is the block allocator at least three times faster.

// goal BM_b2BlockAllocator_ContactChurn <= 1.5 x BM_GlibcMalloc_ContactChurn

#include "Runtime/Physics2D/Solver/Common/b2BlockAllocator.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace
{
const int32_t kChurnOperations = 8192;
const int32_t kChurnSlots = 512;

// One step of the mix: allocate `size` bytes into a slot, or free the slot's block (size 0).
struct ChurnStep
{
    int32_t slot;
    int32_t size;
};

// A fixed sequence over 512 slots: mostly allocations while few are live, mostly frees while many
// are, so the live count wanders around half the slots.
std::vector<ChurnStep> ContactChurnSequence()
{
    static const int32_t sizes[] = {64, 96, 128, 160, 192, 224, 256, 320};
    std::mt19937 random(5);
    std::vector<ChurnStep> steps;
    std::vector<int32_t> liveSize(kChurnSlots, 0);
    int32_t liveCount = 0;
    for (int32_t i = 0; i < kChurnOperations; ++i)
    {
        int32_t slot = static_cast<int32_t>(random() % kChurnSlots);
        if (liveSize[slot] != 0)
        {
            steps.push_back(ChurnStep{slot, 0});
            liveSize[slot] = 0;
            --liveCount;
        }
        else if (static_cast<int32_t>(random() % kChurnSlots) >= liveCount / 2)
        {
            int32_t size = sizes[random() % 8];
            steps.push_back(ChurnStep{slot, size});
            liveSize[slot] = size;
            ++liveCount;
        }
    }
    // Everything still live is freed at the end of the sequence.
    for (int32_t slot = 0; slot < kChurnSlots; ++slot)
    {
        if (liveSize[slot] != 0)
            steps.push_back(ChurnStep{slot, 0});
    }
    return steps;
}

void BM_b2BlockAllocator_ContactChurn(benchmark::State& state)
{
    std::vector<ChurnStep> steps = ContactChurnSequence();
    std::vector<void*> blocks(kChurnSlots, nullptr);
    std::vector<int32_t> sizes(kChurnSlots, 0);
    b2BlockAllocator allocator;
    for (auto _ : state)
    {
        for (const ChurnStep& step : steps)
        {
            if (step.size != 0)
            {
                blocks[step.slot] = allocator.Allocate(step.size);
                sizes[step.slot] = step.size;
            }
            else
            {
                allocator.Free(blocks[step.slot], sizes[step.slot]);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(steps.size()));
}
BENCHMARK(BM_b2BlockAllocator_ContactChurn);

void BM_GlibcMalloc_ContactChurn(benchmark::State& state)
{
    std::vector<ChurnStep> steps = ContactChurnSequence();
    std::vector<void*> blocks(kChurnSlots, nullptr);
    for (auto _ : state)
    {
        for (const ChurnStep& step : steps)
        {
            if (step.size != 0)
            {
                blocks[step.slot] = malloc(static_cast<size_t>(step.size));
            }
            else
            {
                free(blocks[step.slot]);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(steps.size()));
}
BENCHMARK(BM_GlibcMalloc_ContactChurn);
} // namespace
