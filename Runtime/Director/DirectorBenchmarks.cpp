// goal BM_Playable_PrepareFramePass <= 1.5 x BM_RecursiveLoop_PrepareFramePass
// goal BM_AssetReferenceStorage_AddRefRelease <= 1.5 x BM_StdUnorderedMap_IncrementErase

#include "Runtime/Director/AssetReference.h"
#include "Runtime/Director/Playable.h"

#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

namespace
{
// A playable whose prepare step does a little work the compiler cannot drop.
class CountingPlayable : public Playable
{
public:
    CountingPlayable() : Playable(kPlayableKindGeneric) {}
    void PrepareFrame(const FrameInfo& info) override { prepared += uint32_t(info.frameId) | 1u; }
    uint32_t prepared = 0;
};

// 10,000 playables, each with four inputs until the count is reached, breadth first.
struct PlayableTree
{
    PlayableTree()
    {
        CreatePlayableGraphData();
        const int kCount = 10000;
        nodes.reserve(kCount);
        nodes.push_back(NewPlayable<CountingPlayable>());
        for (int index = 1; index < kCount; ++index)
        {
            nodes.push_back(NewPlayable<CountingPlayable>());
            PlayableConnect(nodes.back(), nodes[size_t(index - 1) / 4], 0, -1);
        }
    }
    ~PlayableTree()
    {
        DestroyPlayable(nodes[0]);
        RunPlayableDeletionPass();
        DestroyPlayableGraphData();
    }
    std::vector<CountingPlayable*> nodes;
};

void PrepareVisit(void* userData, Playable* node, Playable*, void*, int32_t, int32_t)
{
    node->PrepareFrame(*static_cast<const FrameInfo*>(userData));
}

void BM_Playable_PrepareFramePass(benchmark::State& state)
{
    PlayableTree tree;
    FrameInfo info;
    info.frameId = 3;
    for (auto _ : state)
    {
        PlayableTraversalContext context{PrepareVisit, true, 0, true};
        VisitWeightedInputs(context, &info, tree.nodes[0], 1.0f, nullptr);
        benchmark::DoNotOptimize(context.signature);
    }
    benchmark::DoNotOptimize(tree.nodes[9999]->prepared);
    state.SetItemsProcessed(state.iterations() * int64_t(tree.nodes.size()));
}
BENCHMARK(BM_Playable_PrepareFramePass);

// The anchor: the same virtual call and weight product over the same tree, without the walk's
// worker-thread question, play-state test or shape signature.
void PlainPrepare(Playable* node, float weight, const FrameInfo& info)
{
    if (weight > 0.0f)
        node->PrepareFrame(info);
    for (const PlayablePort& port : node->GetConnections().inputs)
    {
        if (port.playable != nullptr)
            PlainPrepare(port.playable, port.weight * weight, info);
    }
}

void BM_RecursiveLoop_PrepareFramePass(benchmark::State& state)
{
    PlayableTree tree;
    FrameInfo info;
    info.frameId = 3;
    for (auto _ : state)
        PlainPrepare(tree.nodes[0], 1.0f, info);
    benchmark::DoNotOptimize(tree.nodes[9999]->prepared);
    state.SetItemsProcessed(state.iterations() * int64_t(tree.nodes.size()));
}
BENCHMARK(BM_RecursiveLoop_PrepareFramePass);

std::vector<int32_t> ReferenceIds()
{
    std::vector<int32_t> ids;
    for (int32_t index = 0; index < 1000; ++index)
        ids.push_back(-2 * (index * 7919 % 1000 + 1));
    return ids;
}

void BM_AssetReferenceStorage_AddRefRelease(benchmark::State& state)
{
    const std::vector<int32_t> ids = ReferenceIds();
    AssetReferenceStorage storage;
    for (auto _ : state)
    {
        for (int32_t id : ids)
            storage.AddRef(id);
        for (int32_t id : ids)
            storage.Release(id);
    }
    benchmark::DoNotOptimize(storage.GetBucketCount());
    state.SetItemsProcessed(state.iterations() * int64_t(ids.size()));
}
BENCHMARK(BM_AssetReferenceStorage_AddRefRelease);

void BM_StdUnorderedMap_IncrementErase(benchmark::State& state)
{
    const std::vector<int32_t> ids = ReferenceIds();
    std::unordered_map<int, int> counts;
    for (auto _ : state)
    {
        for (int32_t id : ids)
            ++counts[id];
        for (int32_t id : ids)
        {
            auto found = counts.find(id);
            if (--found->second <= 0)
                counts.erase(found);
        }
    }
    benchmark::DoNotOptimize(counts.size());
    state.SetItemsProcessed(state.iterations() * int64_t(ids.size()));
}
BENCHMARK(BM_StdUnorderedMap_IncrementErase);
} // namespace
