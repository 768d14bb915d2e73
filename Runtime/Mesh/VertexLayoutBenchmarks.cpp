// A declaration lookup that hits, on 1 and 8 threads, beside the same sorted entries searched with
// std::lower_bound under a std::shared_mutex. The layout's cache holds 16 declarations; lookups
// cycle through their masks. The liveAllocationsAdded counter (blocks held after the loop that
// were not before) must stay 0.

// goal BM_VertexLayout_DeclarationHit/threads:1 <= 1.5 x BM_SharedMutexLowerBound_DeclarationHit/threads:1
// goal BM_VertexLayout_DeclarationHit/threads:8 <= 1.5 x BM_SharedMutexLowerBound_DeclarationHit/threads:8

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mesh/VertexData.h"
#include "Runtime/Mesh/VertexLayout.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <shared_mutex>
#include <vector>

namespace
{
const uint32_t kCachedMasks[16] = {0x01, 0x03, 0x05, 0x07, 0x09, 0x0B, 0x0D, 0x0F,
                                   0x81, 0x83, 0x85, 0x87, 0x89, 0x8B, 0x8D, 0x8F};

VertexDeclaration* FakeDeclaration(const VertexChannelLayout channels[kVertexChannelCount], bool)
{
    uintptr_t word = 16;
    for (int c = 0; c < kVertexChannelCount; ++c)
        word = word * 31 + channels[c].stream * 7 + channels[c].dimension;
    return reinterpret_cast<VertexDeclaration*>(word << 4);
}

uint32_t BenchmarkDefaultMask()
{
    return 134;
}

const VertexLayoutDeviceHooks kBenchmarkHooks = {&FakeDeclaration, &BenchmarkDefaultMask};

uint64_t CountAllocations()
{
    MemoryManager& manager = GetMemoryManager();
    uint64_t count = 0;
    for (int i = 0; i < manager.GetAllocatorCount(); ++i)
        if (BaseAllocator* allocator = manager.GetAllocator(i))
            count += allocator->GetNumberOfAllocations();
    return count;
}

struct SharedLayout
{
    MeshVertexFormatManager* registry;
    VertexLayout* layout;

    SharedLayout()
    {
        SetVertexLayoutDeviceHooks(&kBenchmarkHooks);
        registry = CreateMeshVertexFormatManager();
        layout = FindOrCreateVertexLayoutForMask(registry, 0x8F);
        for (uint32_t mask : kCachedMasks)
            layout->GetDeviceDeclaration(mask, nullptr);
    }
};

SharedLayout& GetSharedLayout()
{
    static SharedLayout shared;
    return shared;
}

void BM_VertexLayout_DeclarationHit(benchmark::State& state)
{
    VertexLayout* layout = GetSharedLayout().layout;
    const uint64_t before = state.thread_index() == 0 ? CountAllocations() : 0;
    uint32_t i = static_cast<uint32_t>(state.thread_index());
    for (auto _ : state)
        benchmark::DoNotOptimize(layout->GetDeviceDeclaration(kCachedMasks[i++ & 15], nullptr));
    if (state.thread_index() == 0)
        state.counters["liveAllocationsAdded"] = static_cast<double>(CountAllocations() - before);
}
BENCHMARK(BM_VertexLayout_DeclarationHit)->Threads(1)->Threads(8)->UseRealTime();

// The anchor: the same entries, the same order and the same key reduction.
struct AnchorEntry
{
    uint32_t channelMask;
    uint32_t secondLayoutID;
    VertexDeclaration* declaration;
};

struct AnchorCache
{
    std::vector<AnchorEntry> entries;
    std::shared_mutex mutex;
    uint32_t layoutMask = 0x8F;

    AnchorCache()
    {
        for (uint32_t mask : kCachedMasks)
            entries.push_back(AnchorEntry{mask, 0, GetSharedLayout().layout->GetDeviceDeclaration(mask, nullptr)});
        std::sort(entries.begin(), entries.end(),
                  [](const AnchorEntry& a, const AnchorEntry& b) { return a.channelMask < b.channelMask; });
    }

    VertexDeclaration* Find(uint32_t requested, uint32_t secondID)
    {
        const uint32_t mask = requested & (layoutMask | BenchmarkDefaultMask() | 0x78u);
        std::shared_lock<std::shared_mutex> lock(mutex);
        auto found = std::lower_bound(entries.begin(), entries.end(), 0, [&](const AnchorEntry& entry, int) {
            return entry.secondLayoutID != secondID ? entry.secondLayoutID < secondID : entry.channelMask < mask;
        });
        if (found != entries.end() && found->secondLayoutID == secondID && found->channelMask == mask)
            return found->declaration;
        return nullptr;
    }
};

AnchorCache& GetAnchorCache()
{
    static AnchorCache cache;
    return cache;
}

void BM_SharedMutexLowerBound_DeclarationHit(benchmark::State& state)
{
    AnchorCache& cache = GetAnchorCache();
    uint32_t i = static_cast<uint32_t>(state.thread_index());
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.Find(kCachedMasks[i++ & 15], 0));
}
BENCHMARK(BM_SharedMutexLowerBound_DeclarationHit)->Threads(1)->Threads(8)->UseRealTime();
} // namespace
