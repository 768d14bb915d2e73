// goal BM_BehaviourUpdateManager_Pass/1 <= 1.5 x BM_PlainArrayVirtualUpdate/1
// goal BM_BehaviourUpdateManager_Pass/16 <= 1.5 x BM_PlainArrayVirtualUpdate/16

#include "Runtime/BaseClasses/Behaviour.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <new>
#include <random>
#include <vector>

namespace
{
// A behaviour with a little state, joining one Update manager under its own execution order.
class BenchBehaviour : public Behaviour
{
public:
    BenchBehaviour(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode), m_Node(this) {}
    ~BenchBehaviour() override { BehaviourUpdateManager::RemoveBehaviour(m_Node); }
    void Update() override { ++updates; }
    void AddToManager() override {}
    void RemoveFromManager() override {}

    BehaviourListNode m_Node;
    int updates = 0;
    char state[128] = {};
};

// 10,000 behaviours spread over `orderCount` execution orders, made in shuffled order so that the
// list walk reaches memory apart, as in a loaded scene.
struct BehaviourSet
{
    enum { kBehaviourCount = 10000 };
    std::vector<BenchBehaviour*> behaviours;
    UpdateBehaviourManager manager;

    explicit BehaviourSet(int orderCount)
    {
        std::mt19937 random(2024);
        for (int i = 0; i < kBehaviourCount; ++i)
        {
            void* storage = NewWithLabel(sizeof(BenchBehaviour), kMemBaseObject, 16, __FILE__, __LINE__);
            behaviours.push_back(new (storage) BenchBehaviour(kMemBaseObject, kCreateUnregistered));
        }
        std::vector<BenchBehaviour*> order = behaviours;
        std::shuffle(order.begin(), order.end(), random);
        for (size_t i = 0; i < order.size(); ++i)
            manager.AddBehaviour(order[i]->m_Node, static_cast<int>(i % static_cast<size_t>(orderCount)));
        behaviours = order;
        // The first pass moves every behaviour from its pending list to its main list.
        manager.UpdateBehaviours();
    }
    ~BehaviourSet()
    {
        for (BenchBehaviour* behaviour : behaviours)
            DeleteUnregisteredObject(behaviour);
    }
};

void BM_BehaviourUpdateManager_Pass(benchmark::State& state)
{
    BehaviourSet set(static_cast<int>(state.range(0)));
    for (auto _ : state)
        set.manager.UpdateBehaviours();
    state.SetItemsProcessed(state.iterations() * BehaviourSet::kBehaviourCount);
}
BENCHMARK(BM_BehaviourUpdateManager_Pass)->Arg(1)->Arg(16);

// The anchor: the same behaviours called through a plain array in the pass's order, without any
// safety against additions or removals.
void BM_PlainArrayVirtualUpdate(benchmark::State& state)
{
    BehaviourSet set(static_cast<int>(state.range(0)));
    std::vector<Behaviour*> plain(set.behaviours.begin(), set.behaviours.end());
    for (auto _ : state)
    {
        for (Behaviour* behaviour : plain)
            behaviour->Update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * BehaviourSet::kBehaviourCount);
}
BENCHMARK(BM_PlainArrayVirtualUpdate)->Arg(1)->Arg(16);
}
